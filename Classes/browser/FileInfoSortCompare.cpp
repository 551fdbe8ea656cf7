#include "Classes/browser/FileInfoSortCompare.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/NSString.h"

namespace {

constexpr std::int64_t kFolderKind = 15;

using Entry = std::shared_ptr<fileInformation>;

// The fixed ranks, from the top; a rank is held when the test matches.
bool keyIs(const Entry& e, std::string_view key) { return e->uk().value_or("") == key; }

bool isTodayEntry(const Entry& e) {
    return e->fileExt() == kFolderKind &&
           (keyIs(e, "UK_TODAYALBUM") || keyIs(e, "UK_TODAYMEMO") || keyIs(e, "UK_TODAYRECORDER"));
}
bool isHomeEntry(const Entry& e) {
    return e->fileExt() == kFolderKind &&
           (keyIs(e, "UK_MYALBUM") || keyIs(e, "UK_MYMEMO") || keyIs(e, "UK_MYRECORDER"));
}

constexpr std::array<std::string_view, 15> kRankedKeys = {
    "UK_MYFOLDER",          "UK_SHAREFOLDER",        "UK_FVRTFOLDER",      "UK_SLIDEFOLDER",
    "UK_OFFLINEFOLDER",     "UK_OFFLINE_BRIEFCASEFOLDER", "UK_OFFLINE_MYFOLDER", "UK_OFFLINE_SHAREFOLDER",
    "UK_OFFLINE_FVRTFOLDER", "/FOLDER/BackupFolder", "/FOLDER/.Favorite.", "/FOLDER/.MySlide.",
    "/FOLDER/Memo",         "/FOLDER/Photos",        "/FOLDER/Recorder"};

// -1 / 1 when the fixed ranks decide, 0 when they do not.
int compareRanks(const Entry& a, const Entry& b) {
    if (isTodayEntry(a)) return -1;
    if (isTodayEntry(b)) return 1;
    if (isHomeEntry(a)) return -1;
    if (isHomeEntry(b)) return 1;
    const std::string ka = a->uk().value_or("");
    const std::string kb = b->uk().value_or("");
    for (std::string_view key : kRankedKeys) {
        if (ka == key) return -1;
        if (kb == key) return 1;
    }
    return 0;
}

std::optional<std::string> shownName(const Entry& e) {
    auto config = commonAppDelegate::config();
    if (!config) return e->displayNameShow(nullptr);
    const auto dic = config->displaynameShowDic();
    return e->displayNameShow(&dic);
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Ascending name order: both names lowercased when both are present and not empty, else as
// they are; then the localized comparison.
int compareNames(const Entry& a, const Entry& b) {
    const std::string na = shownName(a).value_or("");
    const std::string nb = shownName(b).value_or("");
    if (!na.empty() && !nb.empty()) return sign(ns::localizedCompare(ns::lowercase(na), ns::lowercase(nb)));
    return sign(ns::localizedCompare(na, nb));
}

// An unreadable date sorts as the oldest, so files without a time gather at one end.
double modified(const Entry& e) {
    auto date = dateFromRFC1123(e->lastModifiedTime());
    return date ? date->secondsSince1970 : -1e300;
}

}  // namespace

int fileInfoSortCompare(const Entry& a, const Entry& b, std::int64_t sortType) {
    if (!a || !b) return a ? -1 : (b ? 1 : 0);
    if (int rank = compareRanks(a, b)) return rank;

    if (a->isFolder() && b->isFile()) return -1;
    if (a->isFile() && b->isFolder()) return 1;
    if (a->isFolder() && b->isFolder()) {
        if (a->isTrashFolder()) return 1;
        if (b->isTrashFolder()) return -1;
    }

    std::int64_t t = sortType;
    if ((t == 10 || t == 11) && !a->isShareFileOrFolder() && !b->isShareFileOrFolder()) t = 0;

    if (a->fileExt() == kFolderKind && b->fileExt() == kFolderKind && t != 1) return compareNames(a, b);

    const bool bothFolders = a->isFolder() && b->isFolder();
    switch (t) {
        case 0:
            return compareNames(a, b);
        case 1:
            return -compareNames(a, b);
        case 2:
        case 3: {
            if (bothFolders) return 0;
            const std::uint64_t sa = a->fileSize();
            const std::uint64_t sb = b->fileSize();
            if (sa == sb) return 0;
            const int ascending = sa < sb ? -1 : 1;
            return t == 2 ? ascending : -ascending;
        }
        case 4:
        case 5: {
            if (bothFolders) return 0;
            const double da = modified(a);
            const double db = modified(b);
            if (da == db) return 0;
            const int ascending = da < db ? -1 : 1;
            return t == 4 ? ascending : -ascending;
        }
        case 10:
        case 11: {
            if (bothFolders) return 0;
            const int ascending = sign(a->ownername().value_or("").compare(b->ownername().value_or("")));
            return t == 10 ? ascending : -ascending;
        }
        default:
            return 0;
    }
}

void sortFileInfos(std::vector<Entry>& list, std::int64_t sortType) {
    // A bottom-up merge sort: stable, and it reads only inside the list even when the
    // comparison is not a strict order (pairs of entries from different trees may not be).
    const std::size_t n = list.size();
    if (n < 2) return;
    std::vector<Entry> buffer(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // The right one goes first only when it ranks strictly before the left one.
                if (fileInfoSortCompare(list[j], list[i], sortType) < 0) buffer[k++] = list[j++];
                else buffer[k++] = list[i++];
            }
            while (i < mid) buffer[k++] = list[i++];
            while (j < hi) buffer[k++] = list[j++];
        }
        list.swap(buffer);
    }
}

std::int64_t currentSortType() {
    auto record = commonAppDelegate::configDefine();
    return record ? record->sortType() : 0;
}
