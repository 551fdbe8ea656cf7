// StorageServiceLogic: file kinds by name, their icons, the listing filter and prefixed names.
#include "Classes/data/StorageServiceLogic.h"

#include <algorithm>

#include "Classes/data/AppConfig.h"
#include "Classes/data/FileKind.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"

namespace {

// Pairs an extension, written in lower case without its dot, with the kind it stands for. The
// tables are scanned from the top and the first match wins, so a new rule must be lower-case ASCII
// or the byte comparison will miss it.
struct ExtensionRule {
    const char* extension;
    std::int64_t kind;
};

// In the order names are typed; "fvrt" is decided between slist and xbd.
constexpr ExtensionRule kRulesBeforeShortCut[] = {
    {"jpg", FileKind::kPicture}, {"jpeg", FileKind::kPicture}, {"jpe", FileKind::kPicture},
    {"png", FileKind::kPicture}, {"gif", FileKind::kPicture},  {"bmp", FileKind::kPicture},
    {"tif", FileKind::kPicture}, {"tiff", FileKind::kPicture}, {"txt", FileKind::kText},
    {"caf", FileKind::kAudio},   {"mp3", FileKind::kAudio},    {"mov", FileKind::kMovie},
    {"3gp", FileKind::kMovie},   {"mp4", FileKind::kMovie},    {"m4v", FileKind::kMovie},
    {"wav", FileKind::kMovie},   {"m4a", FileKind::kMovie},    {"qt", FileKind::kMovie},
    {"ppt", FileKind::kPresentation}, {"pptx", FileKind::kPresentation}, {"doc", FileKind::kWord},
    {"docx", FileKind::kWord},   {"xls", FileKind::kSpreadsheet}, {"xlsx", FileKind::kSpreadsheet},
    {"csv", FileKind::kCsv},     {"pdf", FileKind::kPdf},      {"slist", FileKind::kSlideList},
};
// Kept out of both tables because its kind also depends on the brand's configuration, which a
// constant table cannot express.
constexpr const char* kShortCutExtension = "fvrt";
constexpr ExtensionRule kRulesAfterShortCut[] = {
    {"xbd", FileKind::kXbd},   {"xdw", FileKind::kXdw},     {"htm", FileKind::kHtml},
    {"html", FileKind::kHtml}, {"ehtml", FileKind::kEhtml},
};

// Serves the extensions that hold a non-ASCII byte; the ASCII ones are compared without it.
bool sameExtension(std::string_view a, std::string_view b) {
    return ns::caseInsensitiveCompare(a, b) == 0;
}

// With no configuration at hand the answer is no, and a ".fvrt" name is then typed as kOther.
bool brandHasShortCut() {
    auto config = commonAppDelegate::config();
    return config && config->hasShortCut();
}

// ".png" is the last four characters of every icon name.
constexpr std::size_t kIconSuffixLength = 4;
// Compared exactly and case-sensitively with the extension of a shortcut's target, unlike the
// extensions in the tables.
constexpr const char* kFolderTargetExtension = "folder";
constexpr const char* kOtherIcon = "icon_other.png";
constexpr const char* kFolderIcon = "icon_folder.png";

// Puts the mark in front of the suffix: "icon_word.png" has 13 characters, so the cut is at 9 and
// the result is "icon_word_fvrt.png". The base icon must have at least four characters, because
// the subtraction is unsigned.
std::string shortCutIcon(const std::string& baseIcon) {
    const std::size_t cut = baseIcon.size() - kIconSuffixLength;
    return baseIcon.substr(0, cut) + "_fvrt" + baseIcon.substr(cut);
}

}  // namespace

// Takes the extension of the last path component alone, so a dot in a parent folder's name plays
// no part: "a.b/Photo.JPG" gives "JPG", then "jpg", then kPicture. A name without an extension, or
// with one that no rule knows, is kOther.
std::int64_t StorageServiceLogic::getFileTypeByFileName(std::string_view name) {
    std::string extension = ns::pathExtension(ns::lastPathComponent(name));
    if (extension.empty()) return FileKind::kOther;
    // The rules are lower-case ASCII. An extension all of ASCII is brought to lower case once and
    // compared byte by byte (a listing names every one of 100,000 entries); any other goes through
    // the full case folding, which brings some other letters to ASCII ones (the Kelvin sign to k).
    const bool ascii = std::all_of(extension.begin(), extension.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Changes only the letters A to Z and leaves digits and signs alone, without depending on the
    // process locale.
    if (ascii) {
        for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // Holds the extension by reference and is made after the lower-casing, so each comparison sees
    // the converted text.
    const auto same = [&extension, ascii](const char* rule) {
        return ascii ? extension == rule : sameExtension(extension, rule);
    };
    for (const auto& rule : kRulesBeforeShortCut) {
        if (same(rule.extension)) return rule.kind;
    }
    // The configuration is asked only once the extension has matched. When the brand has no
    // shortcuts the search goes on, finds no "fvrt" in the second table and ends in kOther.
    if (same(kShortCutExtension) && brandHasShortCut()) return FileKind::kShortCut;
    for (const auto& rule : kRulesAfterShortCut) {
        if (same(rule.extension)) return rule.kind;
    }
    return FileKind::kOther;
}

// Stores the kind in the record itself. The folder test comes before the name, so a folder called
// "trip.jpg" stays a folder; a file without a display name is typed from the empty string and
// becomes kOther.
void StorageServiceLogic::setFileType(const std::shared_ptr<fileInformation>& info) {
    if (!info) return;
    if (info->isFolder()) {
        info->setFileExt(FileKind::kFolder);
        return;
    }
    info->setFileExt(getFileTypeByFileName(info->displayName().value_or("")));
}

// Maps each kind to a fixed icon, and useOption matters for kFolder alone. A kind without a case
// of its own gets the general icon.
std::string StorageServiceLogic::fileImageNameOfType(std::int64_t kind, bool useOption) {
    switch (kind) {
        case FileKind::kScheduleLog: return "icon_schedule_log.png";
        case FileKind::kPicture: return "icon_picture.png";
        case FileKind::kMovie: return "icon_movie.png";
        case FileKind::kCallLog: return "icon_call_log.png";
        case FileKind::kText: return "icon_memo.png";
        case FileKind::kAudio: return "icon_audio.png";
        case FileKind::kWord: return "icon_word.png";
        case FileKind::kPdf: return "icon_pdf.png";
        case FileKind::kXbd: return "icon_xbd.png";
        case FileKind::kXdw: return "icon_xdw.png";
        case FileKind::kSpreadsheet: return "icon_excel.png";
        case FileKind::kPresentation: return "icon_powerpoint.png";
        case FileKind::kFolder: return useOption ? "icon_folder_log.png" : kFolderIcon;
        case FileKind::kUpload: return "ic_menu_upload.png";
        // Only the kind is known here, not the target, so the mark goes on the general icon:
        // "icon_other_fvrt.png". getFileImageByFileName handles shortcuts itself to get the
        // target's icon.
        case FileKind::kShortCut: return shortCutIcon(kOtherIcon);
        case FileKind::kHtml: return "icon_html.png";
        case FileKind::kEhtml: return "icon_ehtml.png";
        case FileKind::kCsv: return "icon_csv.png";
        case FileKind::kOfflineFolderUpdated: return "icon_folder_offline_upd.png";
        case FileKind::kOfflineFolderDeleted: return "icon_folder_offline_del.png";
        case FileKind::kSlideList: return "icon_slide.png";
        default: return kOtherIcon;
    }
}

// A shortcut shows its target's icon with the mark added: "report.docx.fvrt" becomes
// "report.docx", which gives "icon_word.png" and then "icon_word_fvrt.png". The method calls
// itself for the target, and each call drops five characters, so nested shortcuts come to an end.
std::string StorageServiceLogic::getFileImageByFileName(std::string_view name, bool useOption) {
    const std::int64_t kind = getFileTypeByFileName(name);
    if (kind != FileKind::kShortCut) return fileImageNameOfType(kind, useOption);
    // The shortcut's target: the name without its ".fvrt" (the extension matched, so the last
    // five characters are ASCII).
    const std::string_view target = name.substr(0, name.size() - 5);
    // A folder target is recognised here because "folder" is in neither table and would otherwise
    // get the general icon: "Box.folder.fvrt" gives "icon_folder_fvrt.png".
    const std::string baseIcon = ns::pathExtension(ns::lastPathComponent(target)) == kFolderTargetExtension
                                     ? std::string(kFolderIcon)
                                     : getFileImageByFileName(target, false);
    return shortCutIcon(baseIcon);
}

// True means the entry is kept. A null record passes as well, so callers that go on to use the
// record must test for null themselves.
bool StorageServiceLogic::filterFile(const std::shared_ptr<const fileInformation>& info) {
    if (!info) return true;
    const auto fullPath = info->fullPath();
    const auto displayName = info->displayName();
    // Both conditions are needed: an item with the same name outside the backup folder stays
    // visible, and so do the backup folder's other items.
    const bool hidden = fullPath && ns::hasPrefix(*fullPath, kBackupFolderPrefix) && displayName &&
                        *displayName == kSyncCtrlName;
    return !hidden;
}

// Drops a fixed number of UTF-16 units, not bytes, and decodes the rest. An absent name or one
// shorter than the prefix comes back unchanged, while one exactly as long as the prefix leaves an
// empty rest to decode.
std::optional<std::string> StorageServiceLogic::getCustomDisplayName(const std::optional<std::string>& name) {
    if (!name || ns::utf16Length(*name) < kCustomDisplayNamePrefixLength) return name;
    return urlDecoded(ns::substringFromIndex(*name, kCustomDisplayNamePrefixLength));
}
