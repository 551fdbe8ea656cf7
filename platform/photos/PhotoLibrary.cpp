#include "platform/photos/PhotoLibrary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/foundation/Localization.h"
#include "platform/media/MovieHeader.h"
#include "platform/photos/LibraryPicture.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/ImagePickerController.h"

namespace photos {

namespace {

constexpr std::string_view kCloudSuffix = ".cloud";
// Entries read of one folder at the most: a folder of a million files must not stall a fetch.
constexpr std::size_t kMaxFolderEntries = 100'000;
// The items of a folder read are made in blocks of this many (see readFolder).
constexpr std::size_t kPhotoItemsPerBlock = 256;
// Facts kept at the most; the whole cache is dropped past it.
constexpr std::size_t kMaxCachedFacts = 200'000;

struct LibraryState {
    std::mutex mutex;
    std::string folder;
};

LibraryState& state() {
    static LibraryState s;
    return s;
}

// Whether `text` ends with `suffix` (lowercase), in any case of ASCII letters.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const char* end = text.data() + text.size() - suffix.size();
    for (std::size_t k = 0; k < suffix.size(); ++k) {
        const char c = end[k];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != suffix[k]) return false;
    }
    return true;
}

struct ItemKind {
    AssetMediaType mediaType = AssetMediaType::Unknown;
    const std::string* uniformType = nullptr;
};

// An extension of up to four letters as one number (its bytes and its length), to be compared
// at once.
constexpr std::uint64_t photoExtensionCode(std::string_view extension) {
    std::uint64_t code = extension.size();
    for (const char c : extension) code = code << 8 | static_cast<unsigned char>(c);
    return code;
}

// The kinds of item a name's extension stands for, made once.
struct PhotoKindTable {
    std::string jpeg = "public.jpeg", png = "public.png", heic = "public.heic", heif = "public.heif",
                quickTime = "com.apple.quicktime-movie", mpeg4 = "public.mpeg-4";
    struct Entry {
        std::uint64_t extension;
        ItemKind kind;
    };
    Entry entries[7] = {
        {photoExtensionCode("jpg"), {AssetMediaType::Image, &jpeg}},
        {photoExtensionCode("jpeg"), {AssetMediaType::Image, &jpeg}},
        {photoExtensionCode("png"), {AssetMediaType::Image, &png}},
        {photoExtensionCode("heic"), {AssetMediaType::Image, &heic}},
        {photoExtensionCode("heif"), {AssetMediaType::Image, &heif}},
        {photoExtensionCode("mov"), {AssetMediaType::Video, &quickTime}},
        {photoExtensionCode("mp4"), {AssetMediaType::Video, &mpeg4}},
    };
    PhotoKindTable() = default;
    PhotoKindTable(const PhotoKindTable&) = delete;
    PhotoKindTable& operator=(const PhotoKindTable&) = delete;
};

// What a file name stands for, by its extension (any case of ASCII letters).
ItemKind kindOfName(std::string_view name) {
    static const PhotoKindTable table;
    constexpr std::size_t kLongestExtension = 4;
    const std::size_t dot = name.rfind('.');
    // A name that is only the extension (".jpg") is a hidden file, no item.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > kLongestExtension) return {};
    const std::size_t length = name.size() - dot - 1;
    std::uint64_t extension = length;
    for (std::size_t k = 0; k < length; ++k) {
        const char c = name[dot + 1 + k];
        extension = extension << 8 | static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    for (const auto& entry : table.entries)
        if (entry.extension == extension) return entry.kind;
    return {};
}

ns::Date dateOfTimespec(const timespec& t) {
    return ns::Date(static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9);
}

// What is read from a file's content: kept while the file's identity, size and time stay.
struct FileFacts {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtimeNanoseconds = 0;
    std::optional<ns::Date> dateTaken;
    double duration = 0;
};

// What was read of files, kept by the file's identity (device and inode): a file renamed or
// moved into another album keeps what was read of it. The facts lie side by side in one array; an
// open-addressed index into it (linear probing, at most half full) finds a file's in one or a few
// neighbouring slots, where a fetch of a folder would otherwise chase a bucket and a node of
// their own for each of its files.
class FileFactsTable {
public:
    const FileFacts* find(dev_t device, ino_t inode) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t at = slotOf(device, inode);; at = (at + 1) & (slots_.size() - 1)) {
            const std::uint32_t index = slots_[at];
            if (index == kFreeSlot) return nullptr;
            const FileFacts& facts = facts_[index];
            if (facts.inode == inode && facts.device == device) return &facts;
        }
    }
    // Keeps `facts` for its file, in place of what was kept of it.
    void put(const FileFacts& facts) {
        if ((facts_.size() + 1) * 2 > slots_.size()) reindex(std::max<std::size_t>(kFirstSlots, slots_.size() * 2));
        std::uint32_t& slot = slotFor(facts.device, facts.inode);
        if (slot == kFreeSlot) {
            slot = static_cast<std::uint32_t>(facts_.size());
            facts_.push_back(facts);
        } else {
            facts_[slot] = facts;
        }
    }
    std::size_t size() const { return facts_.size(); }
    // Forgets every file's facts and gives their memory back.
    void clear() {
        facts_ = {};
        slots_ = {};
    }

private:
    static constexpr std::uint32_t kFreeSlot = 0xffffffffu;
    static constexpr std::size_t kFirstSlots = 1024;

    std::size_t slotOf(dev_t device, ino_t inode) const {
        const std::uint64_t key = static_cast<std::uint64_t>(inode) ^ std::rotl(static_cast<std::uint64_t>(device), 32);
        return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> shift_);
    }
    // The file's slot, or the free one where it goes.
    std::uint32_t& slotFor(dev_t device, ino_t inode) {
        for (std::size_t at = slotOf(device, inode);; at = (at + 1) & (slots_.size() - 1)) {
            std::uint32_t& slot = slots_[at];
            if (slot == kFreeSlot || (facts_[slot].inode == inode && facts_[slot].device == device)) return slot;
        }
    }
    void reindex(std::size_t slots) {
        slots_.assign(slots, kFreeSlot);
        shift_ = 64 - std::countr_zero(slots);
        for (std::size_t k = 0; k < facts_.size(); ++k)
            slotFor(facts_[k].device, facts_[k].inode) = static_cast<std::uint32_t>(k);
    }

    std::vector<FileFacts> facts_;
    std::vector<std::uint32_t> slots_;  // a power of two of them, or none
    int shift_ = 64;
};

struct FactsCache {
    std::mutex mutex;
    FileFactsTable byFile;
};

FactsCache& factsCache() {
    static FactsCache cache;
    return cache;
}

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// What tells a file's content apart from another's: its identity, size and time.
struct PhotoFileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtimeNanoseconds = 0;
};

PhotoFileStamp photoStampOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim)};
}

bool sameFile(const FileFacts& facts, const PhotoFileStamp& stamp) {
    return facts.device == stamp.device && facts.inode == stamp.inode && facts.size == stamp.size &&
           facts.mtimeNanoseconds == stamp.mtimeNanoseconds;
}

// Reads what the file's content says (its date taken, its duration).
FileFacts readFacts(const std::string& path, const PhotoFileStamp& stamp, AssetMediaType mediaType) {
    FileFacts facts;
    facts.device = stamp.device;
    facts.inode = stamp.inode;
    facts.size = stamp.size;
    facts.mtimeNanoseconds = stamp.mtimeNanoseconds;
    if (mediaType == AssetMediaType::Image) {
        facts.dateTaken = dateTakenOfPictureFile(path);
    } else if (mediaType == AssetMediaType::Video) {
        if (auto header = media::readMovieHeaderOfFile(path)) facts.duration = header->seconds();
    }
    return facts;
}

// The files' facts read at once at the most: a picture's date is read by a picture decoder's
// helper (up to its processor and wall limits for a hostile one), so one slow picture holds one
// reader while the others go on; as many as helpers of that class may work at once.
constexpr std::size_t kFactsReadersAtOnce = 4;

// Calls read(k) for every k below `count`, kFactsReadersAtOnce at a time (this thread one of them).
void readFactsAFewAtATime(std::size_t count, const std::function<void(std::size_t)>& read) {
    std::atomic<std::size_t> next{0};
    const auto reader = [&] {
        for (std::size_t k = next++; k < count; k = next++) read(k);
    };
    std::vector<std::thread> others;
    for (std::size_t n = 1; n < std::min(count, kFactsReadersAtOnce); ++n) {
        try {
            others.emplace_back(reader);
        } catch (const std::system_error&) {
            break;  // no thread to be had: fewer readers
        }
    }
    reader();
    for (auto& other : others) other.join();
}

// Calls visit(name, info) for each entry of `folder` that is not hidden (at most
// kMaxFolderEntries are read); `name` is valid during the call.
template <typename Visit>
void forEachEntry(const std::string& folder, Visit visit) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    if (!dir) return;
    const int dirFd = dirfd(dir.get());
    std::size_t seen = 0;
    while (dirent* entry = readdir(dir.get())) {
        if (++seen > kMaxFolderEntries) break;
        const char* name = entry->d_name;
        if (name[0] == '\0' || name[0] == '.') continue;
        struct stat info;
        if (fstatat(dirFd, name, &info, 0) != 0) continue;
        visit(std::string_view(name), info);
    }
}

// Whether folder + "/" ends with `prefix`.
bool folderEndsWithPrefix(std::string_view folder, std::string_view prefix) {
    if (prefix.empty()) return true;
    if (prefix.back() != '/') return false;
    prefix.remove_suffix(1);
    return folder.ends_with(prefix);
}

// An item a pass's walk found, before it is made: plain numbers, its identifier in the pass's
// text.
struct FoundPhotoItem {
    std::size_t identifierAt = 0;  // in PhotoPass::text
    std::uint32_t identifierLength = 0;
    std::uint32_t folder = 0;  // in PhotoPass::folders
    PhotoFileStamp stamp;
    ns::Date modificationDate;
    ns::Date creationDate;
    double duration = 0;
    std::uint64_t fileSize = 0;
    const std::string* uniformType = nullptr;
    AssetMediaType mediaType = AssetMediaType::Unknown;
    bool cloudOnly = false;
};

// A folder a pass walked: an item's path is the folder's head, then its identifier from `cut` on
// (the head is the folder and "/", less the prefix when the path ends with the identifier; cut is
// then 0, else the prefix's length and the identifier is a text of its own).
struct PhotoPassFolder {
    std::size_t headAt = 0;  // in PhotoPass::text
    std::uint32_t headLength = 0;
    std::uint32_t cut = 0;
};

// Bytes a thread keeps of its last pass for the next one: about 4,000 items. A larger pass gives
// its memory back when it ends.
constexpr std::size_t kKeptPhotoPassBytes = 512 * 1024;

// What a fetch builds before it makes its items: the items found, the folders' heads and the
// identifiers in one text (each followed by a NUL, the whole by eight more), the fetch order's
// keys. One of them a thread, used again by its next fetch (a fetch calls nothing that fetches),
// so that a pass of a folder listed before allocates nothing of it.
struct PhotoPass {
    std::vector<FoundPhotoItem> found;
    std::vector<PhotoPassFolder> folders;
    std::string text;
    std::vector<std::size_t> unknown;

    std::string_view identifierOf(const FoundPhotoItem& item) const {
        return std::string_view(text).substr(item.identifierAt, item.identifierLength);
    }
    std::string_view headOf(const FoundPhotoItem& item) const {
        const PhotoPassFolder& folder = folders[item.folder];
        return std::string_view(text).substr(folder.headAt, folder.headLength);
    }
    std::string pathOf(const FoundPhotoItem& item) const {
        std::string path(headOf(item));
        path.append(identifierOf(item).substr(folders[item.folder].cut));
        return path;
    }
    std::size_t bytes() const {
        return found.capacity() * sizeof(FoundPhotoItem) + folders.capacity() * sizeof(PhotoPassFolder) +
               text.capacity() + unknown.capacity() * sizeof(std::size_t);
    }
};

// The thread's pass, emptied for a new fetch; given back (left as it is when small) by the
// lease's end.
class PhotoPassLease {
public:
    PhotoPassLease() : pass_(threadPass()) {
        pass_.found.clear();
        pass_.folders.clear();
        pass_.text.clear();
        pass_.unknown.clear();
    }
    ~PhotoPassLease() {
        if (pass_.bytes() > kKeptPhotoPassBytes) pass_ = PhotoPass{};
    }
    PhotoPassLease(const PhotoPassLease&) = delete;
    PhotoPassLease& operator=(const PhotoPassLease&) = delete;
    PhotoPass& pass() { return pass_; }

private:
    static PhotoPass& threadPass() {
        thread_local PhotoPass pass;
        return pass;
    }
    PhotoPass& pass_;
};

// Adds the items directly inside `folder` to the pass; `prefix` is the folder's path below the
// library ("" or "Album/"). Sub-folders go to *subfolders when asked for. The cache is looked at
// once for the whole folder; files it does not know (or that changed) are read outside its lock
// (unless `readContents` is false).
void readFolder(const std::string& folder, std::string_view prefix, PhotoPass& pass,
                std::vector<std::string>* subfolders, bool readContents) {
    // An item's path (folder + "/" + name) ends with its identifier (prefix + name) when the
    // folder + "/" ends with the prefix, as for every album the library lists: one text for both.
    PhotoPassFolder& walked = pass.folders.emplace_back();
    const auto folderIndex = static_cast<std::uint32_t>(pass.folders.size() - 1);
    walked.headAt = pass.text.size();
    pass.text.append(folder).append(1, '/');
    if (folderEndsWithPrefix(folder, prefix)) {
        pass.text.resize(pass.text.size() - prefix.size());
        walked.cut = 0;
    } else {
        walked.cut = static_cast<std::uint32_t>(prefix.size());
    }
    walked.headLength = static_cast<std::uint32_t>(pass.text.size() - walked.headAt);
    pass.text.push_back('\0');
    const std::size_t firstOfFolder = pass.found.size();
    forEachEntry(folder, [&](std::string_view name, const struct stat& info) {
        if (S_ISDIR(info.st_mode)) {
            if (subfolders) subfolders->emplace_back(name);
            return;
        }
        if (!S_ISREG(info.st_mode)) return;
        const bool cloudOnly = endsWithIgnoringCase(name, kCloudSuffix);
        const std::string_view itemName = cloudOnly ? name.substr(0, name.size() - kCloudSuffix.size()) : name;
        const ItemKind kind = kindOfName(itemName);
        if (kind.mediaType == AssetMediaType::Unknown) return;
        FoundPhotoItem& item = pass.found.emplace_back();
        item.identifierAt = pass.text.size();
        item.identifierLength = static_cast<std::uint32_t>(prefix.size() + itemName.size());
        item.folder = folderIndex;
        pass.text.append(prefix).append(itemName).push_back('\0');
        item.stamp = photoStampOf(info);
        item.modificationDate = dateOfTimespec(info.st_mtim);
        item.creationDate = item.modificationDate;
        item.cloudOnly = cloudOnly;
        item.mediaType = kind.mediaType;
        item.uniformType = kind.uniformType;
        if (!cloudOnly) item.fileSize = static_cast<std::uint64_t>(info.st_size);
    });

    auto& cache = factsCache();
    auto apply = [](FoundPhotoItem& item, const FileFacts& facts) {
        if (facts.dateTaken) item.creationDate = *facts.dateTaken;
        item.duration = facts.duration;
    };
    std::vector<std::size_t>& unknown = pass.unknown;
    unknown.clear();
    {
        std::lock_guard lock(cache.mutex);
        for (std::size_t i = firstOfFolder; i < pass.found.size(); ++i) {
            FoundPhotoItem& item = pass.found[i];
            if (item.cloudOnly) continue;
            const FileFacts* facts = cache.byFile.find(item.stamp.device, item.stamp.inode);
            if (facts && sameFile(*facts, item.stamp))
                apply(item, *facts);
            else
                unknown.push_back(i);
        }
    }
    if (readContents && !unknown.empty()) {
        std::vector<FileFacts> read(unknown.size());
        readFactsAFewAtATime(unknown.size(), [&](std::size_t k) {
            const FoundPhotoItem& item = pass.found[unknown[k]];
            read[k] = readFacts(pass.pathOf(item), item.stamp, item.mediaType);
        });
        std::lock_guard lock(cache.mutex);
        if (cache.byFile.size() + read.size() > kMaxCachedFacts) cache.byFile.clear();
        for (std::size_t k = 0; k < unknown.size(); ++k) {
            apply(pass.found[unknown[k]], read[k]);
            cache.byFile.put(read[k]);
        }
    }
}

// The eight bytes of `text` from `offset` on as one number, zeros past the text's end: numbers so
// made compare as the texts' bytes from `offset` on do, as far as eight bytes go. Eight bytes past
// `offset` must be readable (the pass's text ends with eight NULs).
std::uint64_t photoNameBytesFrom(std::string_view text, std::size_t offset) {
    std::uint64_t bytes = 0;
    const char* from = text.data() + std::min(offset, text.size());
    std::memcpy(&bytes, from, 8);
    bytes = __builtin_bswap64(bytes);
    const std::size_t left = offset < text.size() ? text.size() - offset : 0;
    return left >= 8 ? bytes : left == 0 ? 0 : bytes & ~(~0ull >> (8 * left));
}

// How many of the first `limit` bytes of `a` and `b` are alike, compared eight at a time: eight
// bytes past any of them must be readable (as in the pass's text).
std::size_t photoBytesAlike(const char* a, const char* b, std::size_t limit) {
    for (std::size_t alike = 0; alike < limit; alike += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a + alike, 8);
        std::memcpy(&y, b + alike, 8);
        if (const std::uint64_t differ = x ^ y; differ != 0) {
            // The first byte in memory is the number's lowest on a little-endian machine.
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
            return std::min(limit, alike + static_cast<std::size_t>(bit) / 8);
        }
    }
    return limit;
}

// A date as a number that orders as the dates do (the sign bit turned for positive ones, every
// bit for negative ones; 0 and -0 alike, as they compare equal).
std::uint64_t photoDateBits(ns::Date date) {
    const double seconds = date.secondsSince1970 == 0 ? 0.0 : date.secondsSince1970;
    const auto bits = std::bit_cast<std::uint64_t>(seconds);
    return bits >> 63 ? ~bits : bits | 1ull << 63;
}

// A block of a fetch's items: the items in one allocation and their paths and identifiers in
// another, kept while any of its items is (each item's pointer shares the block's count).
class PhotoItemBlock {
public:
    PhotoItemBlock(std::size_t capacity, std::size_t textBytes)
        : text_(std::make_unique_for_overwrite<char[]>(textBytes)),
          items_(std::allocator<Asset>().allocate(capacity)),
          capacity_(capacity) {}
    ~PhotoItemBlock() {
        std::destroy_n(items_, count_);
        std::allocator<Asset>().deallocate(items_, capacity_);
    }
    PhotoItemBlock(const PhotoItemBlock&) = delete;
    PhotoItemBlock& operator=(const PhotoItemBlock&) = delete;

    char* text() { return text_.get(); }
    // Makes the next item; its texts must lie in text().
    const Asset& add(const Asset::Fields& fields) {
        Asset* made = std::construct_at(items_ + count_, fields, Asset::TextsKeptByHolder{});
        ++count_;
        return *made;
    }

private:
    std::unique_ptr<char[]> text_;
    Asset* items_;
    std::size_t capacity_;
    std::size_t count_ = 0;
};

// The items found, in fetch order: by creation date, then by identifier (identifiers are unique:
// the order is total). The order is found on keys made once, without going back to the items for
// most comparisons: the date, and the identifier's first eight bytes past what every identifier
// begins with (a folder's items share its prefix and often a camera's "IMG_"); two keys alike in
// both compare the identifiers' rest. The items are then made in that order, in shared blocks of
// up to kPhotoItemsPerBlock: one allocation for a block's items and one for their texts rather
// than one an item; an item kept keeps the others of its block until it is let go.
std::vector<AssetPtr> itemsInFetchOrder(PhotoPass& pass) {
    std::vector<AssetPtr> items;
    const std::vector<FoundPhotoItem>& found = pass.found;
    if (found.empty()) return items;
    pass.text.append(8, '\0');
    const std::string_view first = pass.identifierOf(found[0]);
    std::size_t shared = first.size();
    for (std::size_t i = 1; i < found.size() && shared > 0; ++i) {
        const std::string_view other = pass.identifierOf(found[i]);
        shared = photoBytesAlike(first.data(), other.data(), std::min(shared, other.size()));
    }
    struct PhotoOrderKey {
        std::uint64_t date;
        std::uint64_t nameBytes;
        std::size_t index;
    };
    std::vector<PhotoOrderKey> keys;
    keys.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        keys.push_back(
            {photoDateBits(found[i].creationDate), photoNameBytesFrom(pass.identifierOf(found[i]), shared), i});
    const std::size_t restFrom = shared + 8;
    std::sort(keys.begin(), keys.end(), [&pass, &found, restFrom](const PhotoOrderKey& a, const PhotoOrderKey& b) {
        if (a.date != b.date) return a.date < b.date;
        if (a.nameBytes != b.nameBytes) return a.nameBytes < b.nameBytes;
        const std::string_view x = pass.identifierOf(found[a.index]), y = pass.identifierOf(found[b.index]);
        // Alike in their first restFrom bytes (or as far as the shorter goes, when it ends there).
        return x.substr(std::min(restFrom, x.size())) < y.substr(std::min(restFrom, y.size()));
    });
    items.reserve(found.size());
    for (std::size_t from = 0; from < keys.size(); from += kPhotoItemsPerBlock) {
        const std::size_t end = std::min(keys.size(), from + kPhotoItemsPerBlock);
        // Each item's path and a NUL, then its identifier and a NUL when the path does not end
        // with it.
        std::size_t textBytes = 0;
        for (std::size_t k = from; k < end; ++k) {
            const FoundPhotoItem& item = found[keys[k].index];
            const PhotoPassFolder& folder = pass.folders[item.folder];
            textBytes += folder.headLength + item.identifierLength - folder.cut + 1;
            if (folder.cut > 0) textBytes += item.identifierLength + 1;
        }
        auto block = std::make_shared<PhotoItemBlock>(end - from, textBytes);
        char* at = block->text();
        for (std::size_t k = from; k < end; ++k) {
            const FoundPhotoItem& item = found[keys[k].index];
            const PhotoPassFolder& folder = pass.folders[item.folder];
            const std::string_view head = pass.headOf(item), identifier = pass.identifierOf(item);
            Asset::Fields fields;
            char* const path = at;
            at = std::copy(head.begin(), head.end(), at);
            at = std::copy(identifier.begin() + folder.cut, identifier.end(), at);
            fields.path = std::string_view(path, static_cast<std::size_t>(at - path));
            *at++ = '\0';
            if (folder.cut > 0) {
                char* const own = at;
                at = std::copy(identifier.begin(), identifier.end(), at);
                fields.identifier = std::string_view(own, identifier.size());
                *at++ = '\0';
            } else {
                fields.identifier = fields.path.substr(fields.path.size() - identifier.size());
            }
            fields.mediaType = item.mediaType;
            fields.creationDate = item.creationDate;
            fields.modificationDate = item.modificationDate;
            fields.duration = item.duration;
            fields.cloudOnly = item.cloudOnly;
            fields.fileSize = item.fileSize;
            fields.uniformType = item.uniformType;
            items.emplace_back(block, &block->add(fields));
        }
    }
    return items;
}

// The items of the collection's folder (for the smart album, the library's folder and each
// first-level sub-folder), in fetch order.
std::vector<AssetPtr> photoItemsOf(const AssetCollection& collection, bool readContents) {
    PhotoPassLease lease;
    PhotoPass& pass = lease.pass();
    if (collection.assetCollectionType() == AssetCollectionType::SmartAlbum) {
        std::vector<std::string> albums;
        readFolder(collection.folderPath(), "", pass, &albums, readContents);
        for (const auto& album : albums)
            readFolder(collection.folderPath() + "/" + album, album + "/", pass, nullptr, readContents);
    } else {
        readFolder(collection.folderPath(), collection.localIdentifier() + "/", pass, nullptr, readContents);
    }
    return itemsInFetchOrder(pass);
}

bool accessAllowed() {
    const auto status = ui::PhotoLibraryAuthorization::authorizationStatus();
    return status == ui::AuthorizationStatus::Authorized || status == ui::AuthorizationStatus::Limited;
}

}  // namespace

// ---------------------------------------------------------------- PhotoLibrary

void PhotoLibrary::setFolder(const std::string& path) {
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        s.folder = path;
        while (s.folder.size() > 1 && s.folder.back() == '/') s.folder.pop_back();
    }
    // The device has a library exactly while it has a folder.
    ui::ImagePickerController::setPhotoLibraryAvailable(!path.empty());
}

std::string PhotoLibrary::folder() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.folder;
}

void PhotoLibrary::clearCache() {
    auto& cache = factsCache();
    std::lock_guard lock(cache.mutex);
    cache.byFile.clear();
}

// ---------------------------------------------------------------- Asset

Asset::Asset(const Fields& fields, TextsKeptByHolder)
    : path_(fields.path),
      identifier_(fields.identifier),
      creationDate_(fields.creationDate),
      modificationDate_(fields.modificationDate),
      duration_(fields.duration),
      fileSize_(fields.fileSize),
      uniformType_(fields.uniformType),
      mediaType_(fields.mediaType),
      cloudOnly_(fields.cloudOnly) {}

Asset::Asset(const Fields& fields) : Asset(fields, TextsKeptByHolder{}) {
    // The path and a NUL, then the identifier and a NUL unless it is the path's end.
    const bool identifierEndsPath = fields.path.ends_with(fields.identifier);
    const std::size_t bytes = fields.path.size() + 1 + (identifierEndsPath ? 0 : fields.identifier.size() + 1);
    ownText_ = std::make_unique_for_overwrite<char[]>(bytes);
    char* at = std::copy(fields.path.begin(), fields.path.end(), ownText_.get());
    *at++ = '\0';
    path_ = std::string_view(ownText_.get(), fields.path.size());
    if (identifierEndsPath) {
        identifier_ = path_.substr(path_.size() - fields.identifier.size());
    } else {
        char* const identifier = at;
        at = std::copy(fields.identifier.begin(), fields.identifier.end(), at);
        *at = '\0';
        identifier_ = std::string_view(identifier, fields.identifier.size());
    }
}

const std::string& Asset::noText() {
    static const std::string empty;
    return empty;
}

std::string Asset::originalFilename() const {
    const std::string_view identifier = localIdentifier();
    const auto slash = identifier.rfind('/');
    return std::string(slash == std::string_view::npos ? identifier : identifier.substr(slash + 1));
}

std::vector<AssetPtr> Asset::fetchAssetsInAssetCollection(const AssetCollection& collection) {
    if (!accessAllowed() || collection.folderPath().empty()) return {};
    return photoItemsOf(collection, true);
}

std::vector<AssetPtr> Asset::fetchAssetsInAssetCollectionAsListed(const AssetCollection& collection) {
    if (!accessAllowed() || collection.folderPath().empty()) return {};
    return photoItemsOf(collection, false);
}

void Asset::readContentsAFewAtATime(const std::vector<AssetPtr>& items, const std::function<bool()>& wanted,
                                    const std::function<void(std::size_t, AssetPtr)>& read) {
    readFactsAFewAtATime(items.size(), [&](std::size_t k) {
        const AssetPtr& item = items[k];
        if (!item || (wanted && !wanted())) return;
        struct stat info;
        if (item->isCloudOnly() || item->filePath().empty() || ::stat(item->filePath().data(), &info) != 0 ||
            !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != item->fileSize()) {
            read(k, item);
            return;
        }
        std::optional<FileFacts> facts;
        auto& cache = factsCache();
        {
            std::lock_guard lock(cache.mutex);
            const FileFacts* kept = cache.byFile.find(info.st_dev, info.st_ino);
            if (kept && sameFile(*kept, photoStampOf(info))) facts = *kept;
        }
        if (!facts) {
            facts = readFacts(std::string(item->filePath()), photoStampOf(info), item->mediaType());
            std::lock_guard lock(cache.mutex);
            if (cache.byFile.size() + 1 > kMaxCachedFacts) cache.byFile.clear();
            cache.byFile.put(*facts);
        }
        Fields fields;
        fields.path = item->path_;
        fields.identifier = item->identifier_;
        fields.mediaType = item->mediaType();
        fields.modificationDate = dateOfTimespec(info.st_mtim);
        fields.creationDate = facts->dateTaken ? *facts->dateTaken : fields.modificationDate;
        fields.duration = facts->duration;
        fields.cloudOnly = false;
        fields.fileSize = item->fileSize();
        fields.uniformType = item->uniformType_;
        read(k, std::make_shared<const Asset>(fields));
    });
}

std::vector<AssetPtr> Asset::fetchKeyAssetsInAssetCollection(const AssetCollection& collection) {
    return fetchAssetsInAssetCollection(collection);
}

std::vector<AssetPtr> Asset::fetchAssets() {
    const std::string root = PhotoLibrary::folder();
    if (root.empty()) return {};
    return fetchAssetsInAssetCollection(AssetCollection("", AssetCollectionType::SmartAlbum,
                                                        AssetCollectionSubtype::SmartAlbumUserLibrary, root));
}

// ---------------------------------------------------------------- AssetCollection

AssetCollection::AssetCollection(std::string localIdentifier, AssetCollectionType type,
                                 AssetCollectionSubtype subtype, std::string folderPath)
    : localIdentifier_(std::move(localIdentifier)), type_(type), subtype_(subtype), folderPath_(std::move(folderPath)) {}

std::string AssetCollection::localizedTitle() const {
    if (type_ == AssetCollectionType::SmartAlbum) return ns::localizedString("photos_album_user_library");
    return localIdentifier_;
}

std::vector<AssetCollectionPtr> AssetCollection::fetchAssetCollections(AssetCollectionType type,
                                                                       AssetCollectionSubtype subtype) {
    std::vector<AssetCollectionPtr> out;
    const std::string root = PhotoLibrary::folder();
    if (root.empty() || !accessAllowed()) return out;
    struct stat info;
    if (stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return out;
    if (type == AssetCollectionType::SmartAlbum) {
        if (subtype == AssetCollectionSubtype::SmartAlbumUserLibrary || subtype == AssetCollectionSubtype::Any)
            out.push_back(std::make_shared<const AssetCollection>(
                "", AssetCollectionType::SmartAlbum, AssetCollectionSubtype::SmartAlbumUserLibrary, root));
        return out;
    }
    if (subtype != AssetCollectionSubtype::AlbumRegular && subtype != AssetCollectionSubtype::Any) return out;
    std::vector<std::string> albums;
    forEachEntry(root, [&](std::string_view name, const struct stat& entryInfo) {
        if (S_ISDIR(entryInfo.st_mode)) albums.emplace_back(name);
    });
    std::sort(albums.begin(), albums.end());
    for (const auto& name : albums)
        out.push_back(std::make_shared<const AssetCollection>(name, AssetCollectionType::Album,
                                                              AssetCollectionSubtype::AlbumRegular, root + "/" + name));
    return out;
}

}  // namespace photos
