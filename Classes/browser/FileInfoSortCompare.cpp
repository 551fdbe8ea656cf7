#include "Classes/browser/FileInfoSortCompare.h"
#include "Classes/browser/SortedOrderStamp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/CollationKey.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"

namespace {

constexpr std::int64_t kFolderKind = 15;

using Entry = std::shared_ptr<fileInformation>;

// The fixed ranks, from the top; a rank is held when the test matches. `key` is the entry's uk
// (empty when absent).
bool isTodayEntry(const Entry& e, std::string_view key) {
    return e->fileExt() == kFolderKind &&
           (key == "UK_TODAYALBUM" || key == "UK_TODAYMEMO" || key == "UK_TODAYRECORDER");
}
bool isHomeEntry(const Entry& e, std::string_view key) {
    return e->fileExt() == kFolderKind && (key == "UK_MYALBUM" || key == "UK_MYMEMO" || key == "UK_MYRECORDER");
}

constexpr std::array<std::string_view, 15> kRankedKeys = {
    "UK_MYFOLDER",          "UK_SHAREFOLDER",        "UK_FVRTFOLDER",      "UK_SLIDEFOLDER",
    "UK_OFFLINEFOLDER",     "UK_OFFLINE_BRIEFCASEFOLDER", "UK_OFFLINE_MYFOLDER", "UK_OFFLINE_SHAREFOLDER",
    "UK_OFFLINE_FVRTFOLDER", "/FOLDER/BackupFolder", "/FOLDER/.Favorite.", "/FOLDER/.MySlide.",
    "/FOLDER/Memo",         "/FOLDER/Photos",        "/FOLDER/Recorder"};

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// An unreadable date sorts as the oldest, so files without a time gather at one end.
double modified(const std::optional<std::string>& lastModifiedTime) {
    auto date = dateFromRFC1123(lastModifiedTime);
    return date ? date->secondsSince1970 : -1e300;
}

// What the order reads of one entry, taken once per sort: a layer of 100,000 entries is sorted
// with about 1.7 million comparisons, and the shown name's table, its lowercasing and the
// collation of both names at each of them kept the main thread busy for seconds.
struct EntrySortFacts {
    bool present = false;  // a record, not a null entry
    int rank = kUnranked;  // today entries, home entries, then kRankedKeys, from the top
    bool folder = false;
    bool file = false;
    bool trash = false;
    bool share = false;
    bool folderKind = false;
    std::string nameKey;  // the collation key of the shown name, lowercased when not empty
    std::uint64_t size = 0;
    double modified = 0;
    std::string owner;

    static constexpr int kUnranked = 1 << 20;
};

int rankOf(const Entry& e, std::string_view key) {
    if (isTodayEntry(e, key)) return 0;
    if (isHomeEntry(e, key)) return 1;
    for (std::size_t i = 0; i < kRankedKeys.size(); ++i)
        if (key == kRankedKeys[i]) return 2 + static_cast<int>(i);
    return EntrySortFacts::kUnranked;
}

std::uint64_t orderStampMix(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::uint64_t orderStampMixText(std::uint64_t h, const std::optional<std::string>& text) {
    return orderStampMix(h, text ? std::hash<std::string>{}(*text) : 0x51ed270b27f1a3c5ULL);
}

// A digest of every value of an entry that factsOf reads, directly or through the shown name.
struct OrderInputs {
    std::optional<std::string> uk, displayName, folderid, lastModifiedTime, ownername;
    std::uint64_t fileType = 0, fileSize = 0;
    std::int64_t fileExt = 0;

    explicit OrderInputs(const fileInformation& e)
        : uk(e.uk()),
          displayName(e.displayName()),
          folderid(e.folderid()),
          lastModifiedTime(e.lastModifiedTime()),
          ownername(e.ownername()),
          fileType(e.fileType()),
          fileSize(e.fileSize()),
          fileExt(e.fileExt()) {}
    std::uint64_t digest() const {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        h = orderStampMixText(h, uk);
        h = orderStampMixText(h, displayName);
        h = orderStampMixText(h, folderid);
        h = orderStampMixText(h, lastModifiedTime);
        h = orderStampMixText(h, ownername);
        h = orderStampMix(h, fileType);
        h = orderStampMix(h, fileSize);
        h = orderStampMix(h, static_cast<std::uint64_t>(fileExt));
        return h;
    }
};

std::uint64_t orderInputsDigest(const Entry& e) {
    return e ? OrderInputs(*e).digest() : 0;
}

// The facts of one entry that an order by sortType reads (the modification time and the owner
// only for the sorts by them); with `digest`, also the digest of its order's inputs, from the same
// reads of its texts.
EntrySortFacts factsOf(const Entry& e, const std::optional<fileInformation::DisplayNameDictionary>& shownNames,
                       std::int64_t sortType, std::uint64_t* digest = nullptr) {
    EntrySortFacts f;
    f.present = e != nullptr;
    if (!e) {
        if (digest) *digest = 0;
        return f;
    }
    const OrderInputs inputs(*e);
    if (digest) *digest = inputs.digest();
    f.rank = rankOf(e, inputs.uk ? std::string_view(*inputs.uk) : std::string_view());
    f.folder = e->isFolder();
    f.file = e->isFile();
    f.trash = e->isTrashFolder();
    f.share = e->isShareFileOrFolder();
    f.folderKind = e->fileExt() == kFolderKind;
    const std::string name = e->displayNameShow(shownNames ? &*shownNames : nullptr).value_or("");
    f.nameKey = ns::localizedCompareKey(name.empty() ? name : ns::lowercase(name));
    f.size = e->fileSize();
    if (sortType == 4 || sortType == 5) f.modified = modified(inputs.lastModifiedTime);
    if (sortType == 10 || sortType == 11) f.owner = inputs.ownername.value_or("");
    return f;
}

int compareKeys(const std::string& a, const std::string& b) { return sign(a.compare(b)); }

// The order of two entries from their facts. Names: both lowercased when both are present and
// not empty, then the localized comparison (an empty name's key is the empty text's). Two entries
// of one fixed rank are not a strict order: the first asked goes first.
int compareFacts(const EntrySortFacts& a, const EntrySortFacts& b, std::int64_t sortType) {
    if (!a.present || !b.present) return a.present ? -1 : (b.present ? 1 : 0);
    if (a.rank != EntrySortFacts::kUnranked || b.rank != EntrySortFacts::kUnranked) {
        if (a.rank <= b.rank) return -1;
        return 1;
    }
    if (a.folder && b.file) return -1;
    if (a.file && b.folder) return 1;
    if (a.folder && b.folder) {
        if (a.trash) return 1;
        if (b.trash) return -1;
    }
    std::int64_t t = sortType;
    if ((t == 10 || t == 11) && !a.share && !b.share) t = 0;
    if (a.folderKind && b.folderKind && t != 1) return compareKeys(a.nameKey, b.nameKey);
    const bool bothFolders = a.folder && b.folder;
    switch (t) {
        case 0:
            return compareKeys(a.nameKey, b.nameKey);
        case 1:
            return -compareKeys(a.nameKey, b.nameKey);
        case 2:
        case 3: {
            if (bothFolders || a.size == b.size) return 0;
            const int ascending = a.size < b.size ? -1 : 1;
            return t == 2 ? ascending : -ascending;
        }
        case 4:
        case 5: {
            if (bothFolders || a.modified == b.modified) return 0;
            const int ascending = a.modified < b.modified ? -1 : 1;
            return t == 4 ? ascending : -ascending;
        }
        case 10:
        case 11: {
            if (bothFolders) return 0;
            const int ascending = sign(a.owner.compare(b.owner));
            return t == 10 ? ascending : -ascending;
        }
        default:
            return 0;
    }
}

}  // namespace

namespace {

// The brand's table of shown names, when a configuration is installed.
std::optional<fileInformation::DisplayNameDictionary> shownNameTable() {
    auto config = commonAppDelegate::config();
    return config ? std::optional(config->displaynameShowDic()) : std::nullopt;
}

}  // namespace

int fileInfoSortCompare(const Entry& a, const Entry& b, std::int64_t sortType) {
    const auto shownNames = shownNameTable();
    return compareFacts(factsOf(a, shownNames, sortType), factsOf(b, shownNames, sortType), sortType);
}

namespace {

// The order of list by its facts, as positions into facts (which holds one per entry of list).
std::vector<std::uint32_t> sortedFactOrder(const std::vector<EntrySortFacts>& facts, std::int64_t sortType) {
    const std::size_t n = facts.size();
    // A bottom-up merge sort: stable, and it reads only inside the list even when the
    // comparison is not a strict order (pairs of entries from different trees may not be).
    std::vector<std::uint32_t> order(n), buffer(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // The right one goes first only when it ranks strictly before the left one.
                if (compareFacts(facts[order[j]], facts[order[i]], sortType) < 0) buffer[k++] = order[j++];
                else buffer[k++] = order[i++];
            }
            while (i < mid) buffer[k++] = order[i++];
            while (j < hi) buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
    return order;
}

// The entries of list in the given order (positions into list).
std::vector<Entry> entriesInSortedOrder(std::vector<Entry> list, const std::vector<std::uint32_t>& order) {
    std::vector<Entry> out;
    out.reserve(list.size());
    for (const std::uint32_t at : order) out.push_back(std::move(list[at]));
    return out;
}

// The facts of every entry of list; with `digests`, each entry's digest as well (in list's order).
std::vector<EntrySortFacts> factsOfList(const std::vector<Entry>& list, std::int64_t sortType,
                                        std::vector<std::uint64_t>* digests = nullptr) {
    const auto shownNames = shownNameTable();
    std::vector<EntrySortFacts> facts;
    facts.reserve(list.size());
    if (digests) digests->resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        facts.push_back(factsOf(list[i], shownNames, sortType, digests ? &(*digests)[i] : nullptr));
    return facts;
}

// What the shown names are made with besides the entry: the brand's table, the language of the
// collation and of the fixed folder titles, and whether the trash shows its own title.
SortedOrderStamp::NameContext sortOrderNameContext() {
    return {shownNameTable(), ns::preferredLanguage(), NeighbourServices::canUseTrashByAppDelegate()};
}

}  // namespace

void sortFileInfos(std::vector<Entry>& list, std::int64_t sortType) {
    if (list.size() < 2) return;
    const std::vector<std::uint32_t> order = sortedFactOrder(factsOfList(list, sortType), sortType);
    list = entriesInSortedOrder(std::move(list), order);
}

SortedOrderStamp sortFileInfosStamped(std::vector<Entry>& list, std::int64_t sortType) {
    SortedOrderStamp stamp;
    stamp.taken_ = true;
    stamp.sortType_ = sortType;
    // The context is taken before the names are, so that a change while sorting is seen later.
    stamp.context_ = sortOrderNameContext();
    std::vector<std::uint64_t> digests;
    const std::vector<std::uint32_t> order = sortedFactOrder(factsOfList(list, sortType, &digests), sortType);
    list = entriesInSortedOrder(std::move(list), order);
    stamp.entries_.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) stamp.entries_.emplace_back(list[i].get(), digests[order[i]]);
    return stamp;
}

bool SortedOrderStamp::holdsFor(const std::vector<Entry>& list, std::int64_t sortType) const {
    if (!taken_ || sortType != sortType_ || list.size() > entries_.size()) return false;
    if (sortOrderNameContext() != context_) return false;
    std::size_t j = 0;
    for (const Entry& e : list) {
        while (j < entries_.size() && entries_[j].first != e.get()) ++j;
        if (j == entries_.size() || entries_[j].second != orderInputsDigest(e)) return false;
        ++j;
    }
    return true;
}

std::int64_t currentSortType() {
    auto record = commonAppDelegate::configDefine();
    return record ? record->sortType() : 0;
}
