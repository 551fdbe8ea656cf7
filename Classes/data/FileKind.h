#pragma once
// FileKind: the kind codes of file records (the integer fileExt of fileInformation). The code
// decides a row's icon, the viewer that opens the file and the menu entries that apply;
// StorageServiceLogic types names by extension and gives the icons.

#include <cstdint>

struct FileKind {
    FileKind() = delete;

    static constexpr std::int64_t kOther = 0;
    static constexpr std::int64_t kScheduleLog = 1;
    static constexpr std::int64_t kPicture = 2;
    static constexpr std::int64_t kMovie = 3;
    static constexpr std::int64_t kCallLog = 4;
    static constexpr std::int64_t kText = 5;
    static constexpr std::int64_t kAudio = 6;
    static constexpr std::int64_t kWord = 7;
    static constexpr std::int64_t kPdf = 8;
    static constexpr std::int64_t kXbd = 9;
    static constexpr std::int64_t kXdw = 10;
    static constexpr std::int64_t kSpreadsheet = 11;
    static constexpr std::int64_t kPresentation = 14;
    static constexpr std::int64_t kFolder = 15;
    static constexpr std::int64_t kUpload = 16;
    static constexpr std::int64_t kShortCut = 21;
    static constexpr std::int64_t kHtml = 22;
    static constexpr std::int64_t kEhtml = 23;
    static constexpr std::int64_t kCsv = 24;
    static constexpr std::int64_t kOfflineFolderUpdated = 25;
    static constexpr std::int64_t kOfflineFolderDeleted = 26;
    static constexpr std::int64_t kSlideList = 27;
};
