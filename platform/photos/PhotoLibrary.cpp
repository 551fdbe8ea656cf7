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

// What a file name stands for, by its extension (any case of ASCII letters).
ItemKind kindOfName(std::string_view name) {
    static const std::string kJpeg = "public.jpeg", kPng = "public.png", kHeic = "public.heic",
                             kHeif = "public.heif", kQuickTime = "com.apple.quicktime-movie",
                             kMpeg4 = "public.mpeg-4";
    static const struct {
        std::uint64_t extension;
        ItemKind kind;
    } kKinds[] = {
        {photoExtensionCode("jpg"), {AssetMediaType::Image, &kJpeg}},
        {photoExtensionCode("jpeg"), {AssetMediaType::Image, &kJpeg}},
        {photoExtensionCode("png"), {AssetMediaType::Image, &kPng}},
        {photoExtensionCode("heic"), {AssetMediaType::Image, &kHeic}},
        {photoExtensionCode("heif"), {AssetMediaType::Image, &kHeif}},
        {photoExtensionCode("mov"), {AssetMediaType::Video, &kQuickTime}},
        {photoExtensionCode("mp4"), {AssetMediaType::Video, &kMpeg4}},
    };
    constexpr std::size_t kLongestExtension = 4;
    const std::size_t dot = name.rfind('.');
    // A name that is only the extension (".jpg") is a hidden file, no item.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > kLongestExtension) return {};
    char lowered[kLongestExtension];
    const std::size_t length = name.size() - dot - 1;
    for (std::size_t k = 0; k < length; ++k) {
        const char c = name[dot + 1 + k];
        lowered[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::uint64_t extension = photoExtensionCode(std::string_view(lowered, length));
    for (const auto& entry : kKinds)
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

// An item of a folder read, before it is made: its fields and its file's stamp.
struct FoundPhotoItem {
    Asset::Fields fields;
    PhotoFileStamp stamp;
};

std::string_view photoIdentifierOf(const Asset::Fields& fields) {
    return fields.identifierApart ? std::string_view(*fields.identifierApart)
                                  : std::string_view(fields.path).substr(fields.identifierStart);
}

// Whether folder + "/" ends with `prefix`.
bool folderEndsWithPrefix(std::string_view folder, std::string_view prefix) {
    if (prefix.empty()) return true;
    if (prefix.back() != '/') return false;
    prefix.remove_suffix(1);
    return folder.ends_with(prefix);
}

// Adds the items directly inside `folder` to `found`; `prefix` is the folder's path below the
// library ("" or "Album/"). Sub-folders go to *subfolders when asked for. The cache is looked at
// once for the whole folder; files it does not know (or that changed) are read outside its lock
// (unless `readContents` is false).
void readFolder(const std::string& folder, const std::string& prefix, std::vector<FoundPhotoItem>& found,
                std::vector<std::string>* subfolders, bool readContents = true) {
    // One text an item holds both its path (folder + "/" + name) and its identifier (prefix +
    // name) when the one ends with the other, as for every album the library lists.
    const bool identifierInPath = folderEndsWithPrefix(folder, prefix);
    const std::size_t firstOfFolder = found.size();
    if (found.capacity() < kPhotoItemsPerBlock) found.reserve(kPhotoItemsPerBlock);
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
        FoundPhotoItem& item = found.emplace_back();
        item.stamp = photoStampOf(info);
        Asset::Fields& fields = item.fields;
        fields.path.reserve(folder.size() + 1 + itemName.size());
        fields.path.append(folder).append(1, '/').append(itemName);
        if (identifierInPath) {
            fields.identifierStart = static_cast<std::uint32_t>(fields.path.size() - itemName.size() - prefix.size());
        } else {
            std::string identifier;
            identifier.reserve(prefix.size() + itemName.size());
            identifier.append(prefix).append(itemName);
            fields.identifierApart = std::make_shared<const std::string>(std::move(identifier));
        }
        fields.mediaType = kind.mediaType;
        fields.modificationDate = dateOfTimespec(info.st_mtim);
        fields.creationDate = fields.modificationDate;
        fields.cloudOnly = cloudOnly;
        fields.uniformType = kind.uniformType;
        if (!cloudOnly) fields.fileSize = static_cast<std::uint64_t>(info.st_size);
    });

    auto& cache = factsCache();
    std::vector<std::size_t> unknown;
    auto apply = [](Asset::Fields& fields, const FileFacts& facts) {
        if (facts.dateTaken) fields.creationDate = *facts.dateTaken;
        fields.duration = facts.duration;
    };
    {
        std::lock_guard lock(cache.mutex);
        for (std::size_t i = firstOfFolder; i < found.size(); ++i) {
            if (found[i].fields.cloudOnly) continue;
            const PhotoFileStamp& stamp = found[i].stamp;
            const FileFacts* facts = cache.byFile.find(stamp.device, stamp.inode);
            if (facts && sameFile(*facts, stamp))
                apply(found[i].fields, *facts);
            else
                unknown.push_back(i);
        }
    }
    if (readContents && !unknown.empty()) {
        std::vector<FileFacts> read(unknown.size());
        readFactsAFewAtATime(unknown.size(), [&](std::size_t k) {
            const FoundPhotoItem& item = found[unknown[k]];
            read[k] = readFacts(item.fields.path, item.stamp, item.fields.mediaType);
        });
        std::lock_guard lock(cache.mutex);
        if (cache.byFile.size() + read.size() > kMaxCachedFacts) cache.byFile.clear();
        for (std::size_t k = 0; k < unknown.size(); ++k) {
            apply(found[unknown[k]].fields, read[k]);
            cache.byFile.put(read[k]);
        }
    }
}

// The eight bytes of `text` from `offset` on as one number (zeros past its end): numbers so made
// compare as the texts' bytes from `offset` on do, as far as eight bytes go.
std::uint64_t photoNameBytesFrom(std::string_view text, std::size_t offset) {
    std::uint64_t bytes = 0;
    if (offset + 8 <= text.size()) {
        std::memcpy(&bytes, text.data() + offset, 8);
        return __builtin_bswap64(bytes);
    }
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t at = offset + k;
        bytes = bytes << 8 | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
    }
    return bytes;
}

// A date as a number that orders as the dates do (the sign bit turned for positive ones, every
// bit for negative ones; 0 and -0 alike, as they compare equal).
std::uint64_t photoDateBits(ns::Date date) {
    const double seconds = date.secondsSince1970 == 0 ? 0.0 : date.secondsSince1970;
    const auto bits = std::bit_cast<std::uint64_t>(seconds);
    return bits >> 63 ? ~bits : bits | 1ull << 63;
}

// The items found, in fetch order: by creation date, then by identifier (identifiers are unique:
// the order is total). The order is found on keys made once, without going back to the items for
// most comparisons: the date, and the identifier's first eight bytes past what every identifier
// begins with (a folder's items share its prefix and often a camera's "IMG_"); two keys alike in
// both compare the identifiers' rest. The items are then made in that order, in shared blocks of
// up to kPhotoItemsPerBlock: one allocation for a block rather than one an item; an item kept
// keeps the others of its block until it is let go.
std::vector<AssetPtr> itemsInFetchOrder(std::vector<FoundPhotoItem>& found) {
    std::vector<AssetPtr> items;
    if (found.empty()) return items;
    const std::string_view first = photoIdentifierOf(found[0].fields);
    std::size_t shared = first.size();
    for (std::size_t i = 1; i < found.size() && shared > 0; ++i) {
        const std::string_view other = photoIdentifierOf(found[i].fields);
        shared = static_cast<std::size_t>(
            std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(std::min(shared, other.size())),
                          other.begin())
                .first -
            first.begin());
    }
    struct PhotoOrderKey {
        std::uint64_t date;
        std::uint64_t nameBytes;
        std::size_t index;
    };
    std::vector<PhotoOrderKey> keys;
    keys.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        keys.push_back({photoDateBits(found[i].fields.creationDate),
                        photoNameBytesFrom(photoIdentifierOf(found[i].fields), shared), i});
    const std::size_t restFrom = shared + 8;
    std::sort(keys.begin(), keys.end(), [&found, restFrom](const PhotoOrderKey& a, const PhotoOrderKey& b) -> bool {
        if (a.date != b.date || a.nameBytes != b.nameBytes)
            return (a.date < b.date) | ((a.date == b.date) & (a.nameBytes < b.nameBytes));
        const std::string_view x = photoIdentifierOf(found[a.index].fields), y = photoIdentifierOf(found[b.index].fields);
        // Alike in their first restFrom bytes (or as far as the shorter goes, when it ends there).
        return x.substr(std::min(restFrom, x.size())) < y.substr(std::min(restFrom, y.size()));
    });
    items.reserve(found.size());
    for (std::size_t from = 0; from < keys.size(); from += kPhotoItemsPerBlock) {
        const std::size_t end = std::min(keys.size(), from + kPhotoItemsPerBlock);
        auto block = std::make_shared<std::vector<Asset>>();
        block->reserve(end - from);
        for (std::size_t k = from; k < end; ++k) block->emplace_back(std::move(found[keys[k].index].fields));
        for (const Asset& asset : *block) items.emplace_back(block, &asset);
    }
    return items;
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

Asset::Asset(Fields fields)
    : path_(std::move(fields.path)),
      identifierApart_(std::move(fields.identifierApart)),
      identifierStart_(std::min<std::uint32_t>(fields.identifierStart, static_cast<std::uint32_t>(path_.size()))),
      mediaType_(fields.mediaType),
      creationDate_(fields.creationDate),
      modificationDate_(fields.modificationDate),
      duration_(fields.duration),
      cloudOnly_(fields.cloudOnly),
      fileSize_(fields.fileSize),
      uniformType_(fields.uniformType) {}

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
    std::vector<FoundPhotoItem> found;
    if (collection.assetCollectionType() == AssetCollectionType::SmartAlbum) {
        std::vector<std::string> albums;
        readFolder(collection.folderPath(), "", found, &albums);
        for (const auto& album : albums) readFolder(collection.folderPath() + "/" + album, album + "/", found, nullptr);
    } else {
        readFolder(collection.folderPath(), collection.localIdentifier() + "/", found, nullptr);
    }
    return itemsInFetchOrder(found);
}

std::vector<AssetPtr> Asset::fetchAssetsInAssetCollectionAsListed(const AssetCollection& collection) {
    if (!accessAllowed() || collection.folderPath().empty()) return {};
    std::vector<FoundPhotoItem> found;
    if (collection.assetCollectionType() == AssetCollectionType::SmartAlbum) {
        std::vector<std::string> albums;
        readFolder(collection.folderPath(), "", found, &albums, false);
        for (const auto& album : albums)
            readFolder(collection.folderPath() + "/" + album, album + "/", found, nullptr, false);
    } else {
        readFolder(collection.folderPath(), collection.localIdentifier() + "/", found, nullptr, false);
    }
    return itemsInFetchOrder(found);
}

void Asset::readContentsAFewAtATime(const std::vector<AssetPtr>& items, const std::function<bool()>& wanted,
                                    const std::function<void(std::size_t, AssetPtr)>& read) {
    readFactsAFewAtATime(items.size(), [&](std::size_t k) {
        const AssetPtr& item = items[k];
        if (!item || (wanted && !wanted())) return;
        struct stat info;
        if (item->isCloudOnly() || item->filePath().empty() || ::stat(item->filePath().c_str(), &info) != 0 ||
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
            facts = readFacts(item->filePath(), photoStampOf(info), item->mediaType());
            std::lock_guard lock(cache.mutex);
            if (cache.byFile.size() + 1 > kMaxCachedFacts) cache.byFile.clear();
            cache.byFile.put(*facts);
        }
        Fields fields;
        fields.path = item->path_;
        fields.identifierStart = item->identifierStart_;
        fields.identifierApart = item->identifierApart_;
        fields.mediaType = item->mediaType();
        fields.modificationDate = dateOfTimespec(info.st_mtim);
        fields.creationDate = facts->dateTaken ? *facts->dateTaken : fields.modificationDate;
        fields.duration = facts->duration;
        fields.cloudOnly = false;
        fields.fileSize = item->fileSize();
        fields.uniformType = item->uniformType_;
        read(k, std::make_shared<const Asset>(std::move(fields)));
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
