#include "platform/photos/PhotoLibrary.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/foundation/Localization.h"
#include "platform/media/MovieHeader.h"
#include "platform/photos/LibraryPicture.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/ImagePickerController.h"

namespace photos {

namespace {

constexpr const char* kCloudSuffix = ".cloud";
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

// Whether `text` ends with `suffix`, in any case of ASCII letters.
bool endsWithIgnoringCase(std::string_view text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return text.size() >= n && strncasecmp(text.data() + text.size() - n, suffix, n) == 0;
}

struct ItemKind {
    AssetMediaType mediaType = AssetMediaType::Unknown;
    const char* uniformType = "";
};

// What a file name stands for, by its extension.
ItemKind kindOfName(std::string_view name) {
    static const struct {
        const char* extension;
        ItemKind kind;
    } kKinds[] = {
        {".jpg", {AssetMediaType::Image, "public.jpeg"}},
        {".jpeg", {AssetMediaType::Image, "public.jpeg"}},
        {".png", {AssetMediaType::Image, "public.png"}},
        {".heic", {AssetMediaType::Image, "public.heic"}},
        {".heif", {AssetMediaType::Image, "public.heif"}},
        {".mov", {AssetMediaType::Video, "com.apple.quicktime-movie"}},
        {".mp4", {AssetMediaType::Video, "public.mpeg-4"}},
    };
    for (const auto& entry : kKinds)
        // A name that is only the extension (".jpg") is a hidden file, no item.
        if (name.size() > std::strlen(entry.extension) && endsWithIgnoringCase(name, entry.extension)) return entry.kind;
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

// Kept by the file's identity (device and inode): a file renamed or moved into another album
// keeps what was read of it.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};
struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 0x9e3779b97f4a7c15ull ^
                                          static_cast<std::uint64_t>(id.device));
    }
};
struct FactsCache {
    std::mutex mutex;
    std::unordered_map<FileIdentity, FileFacts, FileIdentityHash> byFile;
};

FactsCache& factsCache() {
    static FactsCache cache;
    return cache;
}

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool sameFile(const FileFacts& facts, const struct stat& info) {
    return facts.device == info.st_dev && facts.inode == info.st_ino && facts.size == info.st_size &&
           facts.mtimeNanoseconds == nanoseconds(info.st_mtim);
}

// Reads what the file's content says (its date taken, its duration).
FileFacts readFacts(const std::string& path, const struct stat& info, AssetMediaType mediaType) {
    FileFacts facts;
    facts.device = info.st_dev;
    facts.inode = info.st_ino;
    facts.size = info.st_size;
    facts.mtimeNanoseconds = nanoseconds(info.st_mtim);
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
// kMaxFolderEntries are read).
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
        visit(std::string(name), info);
    }
}

// The items directly inside `folder`; `prefix` is the folder's path below the library ("" or
// "Album/"). Sub-folders go to *subfolders when asked for. The cache is looked at once for the
// whole folder; files it does not know (or that changed) are read outside its lock.
void readFolder(const std::string& folder, const std::string& prefix, std::vector<AssetPtr>& items,
                std::vector<std::string>* subfolders, bool readContents = true) {
    struct Found {
        Asset::Fields fields;
        struct stat info;
    };
    std::vector<Found> found;
    found.reserve(256);
    forEachEntry(folder, [&](const std::string& name, const struct stat& info) {
        if (S_ISDIR(info.st_mode)) {
            if (subfolders) subfolders->push_back(name);
            return;
        }
        if (!S_ISREG(info.st_mode)) return;
        const bool cloudOnly = endsWithIgnoringCase(name, kCloudSuffix);
        const std::string_view itemName =
            cloudOnly ? std::string_view(name).substr(0, name.size() - std::strlen(kCloudSuffix)) : std::string_view(name);
        const ItemKind kind = kindOfName(itemName);
        if (kind.mediaType == AssetMediaType::Unknown) return;
        Found& item = found.emplace_back();
        item.info = info;
        Asset::Fields& fields = item.fields;
        fields.localIdentifier.reserve(prefix.size() + itemName.size());
        fields.localIdentifier.append(prefix).append(itemName);
        fields.mediaType = kind.mediaType;
        fields.modificationDate = dateOfTimespec(info.st_mtim);
        fields.creationDate = fields.modificationDate;
        fields.cloudOnly = cloudOnly;
        fields.uniformType = kind.uniformType;
        if (!cloudOnly) {
            fields.filePath.reserve(folder.size() + 1 + name.size());
            fields.filePath.append(folder).append("/").append(name);
            fields.fileSize = static_cast<std::uint64_t>(info.st_size);
        }
    });

    auto& cache = factsCache();
    std::vector<std::size_t> unknown;
    auto apply = [](Asset::Fields& fields, const FileFacts& facts) {
        if (facts.dateTaken) fields.creationDate = *facts.dateTaken;
        fields.duration = facts.duration;
    };
    {
        std::lock_guard lock(cache.mutex);
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i].fields.cloudOnly) continue;
            auto it = cache.byFile.find(FileIdentity{found[i].info.st_dev, found[i].info.st_ino});
            if (it != cache.byFile.end() && sameFile(it->second, found[i].info))
                apply(found[i].fields, it->second);
            else
                unknown.push_back(i);
        }
    }
    if (readContents && !unknown.empty()) {
        std::vector<FileFacts> read(unknown.size());
        readFactsAFewAtATime(unknown.size(), [&](std::size_t k) {
            const Found& item = found[unknown[k]];
            read[k] = readFacts(item.fields.filePath, item.info, item.fields.mediaType);
        });
        std::lock_guard lock(cache.mutex);
        if (cache.byFile.size() + read.size() > kMaxCachedFacts) cache.byFile.clear();
        for (std::size_t k = 0; k < unknown.size(); ++k) {
            apply(found[unknown[k]].fields, read[k]);
            cache.byFile[FileIdentity{read[k].device, read[k].inode}] = read[k];
        }
    }
    // Items share blocks of up to kPhotoItemsPerBlock: one allocation for a block rather than one an
    // item; an item kept keeps the others of its block until it is let go.
    items.reserve(items.size() + found.size());
    for (std::size_t first = 0; first < found.size(); first += kPhotoItemsPerBlock) {
        const std::size_t end = std::min(found.size(), first + kPhotoItemsPerBlock);
        auto block = std::make_shared<std::vector<Asset>>();
        block->reserve(end - first);
        for (std::size_t i = first; i < end; ++i) block->emplace_back(std::move(found[i].fields));
        for (const Asset& asset : *block) items.emplace_back(block, &asset);
    }
}

void sortItems(std::vector<AssetPtr>& items) {
    // Identifiers are unique: the order is total.
    std::sort(items.begin(), items.end(), [](const AssetPtr& a, const AssetPtr& b) {
        if (a->creationDate() != b->creationDate()) return a->creationDate() < b->creationDate();
        return a->localIdentifier() < b->localIdentifier();
    });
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
    : localIdentifier_(std::move(fields.localIdentifier)),
      mediaType_(fields.mediaType),
      creationDate_(fields.creationDate),
      modificationDate_(fields.modificationDate),
      duration_(fields.duration),
      cloudOnly_(fields.cloudOnly),
      filePath_(std::move(fields.filePath)),
      fileSize_(fields.fileSize),
      uniformType_(std::move(fields.uniformType)) {}

std::string Asset::originalFilename() const {
    const auto slash = localIdentifier_.rfind('/');
    return slash == std::string::npos ? localIdentifier_ : localIdentifier_.substr(slash + 1);
}

std::vector<AssetPtr> Asset::fetchAssetsInAssetCollection(const AssetCollection& collection) {
    std::vector<AssetPtr> items;
    if (!accessAllowed() || collection.folderPath().empty()) return items;
    if (collection.assetCollectionType() == AssetCollectionType::SmartAlbum) {
        std::vector<std::string> albums;
        readFolder(collection.folderPath(), "", items, &albums);
        for (const auto& album : albums) readFolder(collection.folderPath() + "/" + album, album + "/", items, nullptr);
    } else {
        readFolder(collection.folderPath(), collection.localIdentifier() + "/", items, nullptr);
    }
    sortItems(items);
    return items;
}

std::vector<AssetPtr> Asset::fetchAssetsInAssetCollectionAsListed(const AssetCollection& collection) {
    std::vector<AssetPtr> items;
    if (!accessAllowed() || collection.folderPath().empty()) return items;
    if (collection.assetCollectionType() == AssetCollectionType::SmartAlbum) {
        std::vector<std::string> albums;
        readFolder(collection.folderPath(), "", items, &albums, false);
        for (const auto& album : albums)
            readFolder(collection.folderPath() + "/" + album, album + "/", items, nullptr, false);
    } else {
        readFolder(collection.folderPath(), collection.localIdentifier() + "/", items, nullptr, false);
    }
    sortItems(items);
    return items;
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
            auto it = cache.byFile.find(FileIdentity{info.st_dev, info.st_ino});
            if (it != cache.byFile.end() && sameFile(it->second, info)) facts = it->second;
        }
        if (!facts) {
            facts = readFacts(item->filePath(), info, item->mediaType());
            std::lock_guard lock(cache.mutex);
            if (cache.byFile.size() + 1 > kMaxCachedFacts) cache.byFile.clear();
            cache.byFile[FileIdentity{facts->device, facts->inode}] = *facts;
        }
        Fields fields;
        fields.localIdentifier = item->localIdentifier();
        fields.mediaType = item->mediaType();
        fields.modificationDate = dateOfTimespec(info.st_mtim);
        fields.creationDate = facts->dateTaken ? *facts->dateTaken : fields.modificationDate;
        fields.duration = facts->duration;
        fields.cloudOnly = false;
        fields.filePath = item->filePath();
        fields.fileSize = item->fileSize();
        fields.uniformType = item->uniformTypeIdentifier();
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
    forEachEntry(root, [&](const std::string& name, const struct stat& entryInfo) {
        if (S_ISDIR(entryInfo.st_mode)) albums.push_back(name);
    });
    std::sort(albums.begin(), albums.end());
    for (const auto& name : albums)
        out.push_back(std::make_shared<const AssetCollection>(name, AssetCollectionType::Album,
                                                              AssetCollectionSubtype::AlbumRegular, root + "/" + name));
    return out;
}

}  // namespace photos
