#include "platform/photos/PhotoLibrary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/Localization.h"
#include "platform/media/MovieHeader.h"
#include "platform/photos/LibraryPicture.h"
#include "platform/uikit/controllers/DevicePermissions.h"

namespace photos {

namespace {

constexpr const char* kCloudSuffix = ".cloud";
// Entries read of one folder at the most: a folder of a million files must not stall a fetch.
constexpr std::size_t kMaxFolderEntries = 100'000;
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

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct ItemKind {
    AssetMediaType mediaType = AssetMediaType::Unknown;
    const char* uniformType = "";
};

// What a file name stands for, by its extension.
ItemKind kindOfName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    const std::string extension = lowercase(name.substr(dot + 1));
    if (extension == "jpg" || extension == "jpeg") return {AssetMediaType::Image, "public.jpeg"};
    if (extension == "png") return {AssetMediaType::Image, "public.png"};
    if (extension == "heic") return {AssetMediaType::Image, "public.heic"};
    if (extension == "heif") return {AssetMediaType::Image, "public.heif"};
    if (extension == "mov") return {AssetMediaType::Video, "com.apple.quicktime-movie"};
    if (extension == "mp4") return {AssetMediaType::Video, "public.mpeg-4"};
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

struct FactsCache {
    std::mutex mutex;
    std::unordered_map<std::string, FileFacts> byPath;
};

FactsCache& factsCache() {
    static FactsCache cache;
    return cache;
}

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileFacts factsOf(const std::string& path, const struct stat& info, AssetMediaType mediaType) {
    auto& cache = factsCache();
    {
        std::lock_guard lock(cache.mutex);
        auto it = cache.byPath.find(path);
        if (it != cache.byPath.end() && it->second.device == info.st_dev && it->second.inode == info.st_ino &&
            it->second.size == info.st_size && it->second.mtimeNanoseconds == nanoseconds(info.st_mtim))
            return it->second;
    }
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
    std::lock_guard lock(cache.mutex);
    if (cache.byPath.size() >= kMaxCachedFacts) cache.byPath.clear();
    cache.byPath[path] = facts;
    return facts;
}

// The items directly inside `folder`; `prefix` is the folder's path below the library ("" or
// "Album/"). Sub-folders go to *subfolders when asked for.
void readFolder(const std::string& folder, const std::string& prefix, std::vector<AssetPtr>& items,
                std::vector<std::string>* subfolders) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    if (!dir) return;
    const int dirFd = dirfd(dir.get());
    std::size_t seen = 0;
    while (dirent* entry = readdir(dir.get())) {
        if (++seen > kMaxFolderEntries) break;
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat info;
        if (fstatat(dirFd, name.c_str(), &info, 0) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (subfolders) subfolders->push_back(name);
            continue;
        }
        if (!S_ISREG(info.st_mode)) continue;
        const bool cloudOnly = endsWith(lowercase(name), kCloudSuffix);
        const std::string itemName = cloudOnly ? name.substr(0, name.size() - std::string(kCloudSuffix).size()) : name;
        const ItemKind kind = kindOfName(itemName);
        if (kind.mediaType == AssetMediaType::Unknown) continue;
        const std::string path = folder + "/" + name;
        Asset::Fields fields;
        fields.localIdentifier = prefix + itemName;
        fields.mediaType = kind.mediaType;
        fields.modificationDate = dateOfTimespec(info.st_mtim);
        fields.creationDate = fields.modificationDate;
        fields.cloudOnly = cloudOnly;
        fields.uniformType = kind.uniformType;
        if (!cloudOnly) {
            fields.filePath = path;
            const FileFacts facts = factsOf(path, info, kind.mediaType);
            if (facts.dateTaken) fields.creationDate = *facts.dateTaken;
            fields.duration = facts.duration;
        }
        items.push_back(std::make_shared<const Asset>(std::move(fields)));
    }
}

void sortItems(std::vector<AssetPtr>& items) {
    std::stable_sort(items.begin(), items.end(), [](const AssetPtr& a, const AssetPtr& b) {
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
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.folder = path;
    while (s.folder.size() > 1 && s.folder.back() == '/') s.folder.pop_back();
}

std::string PhotoLibrary::folder() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.folder;
}

void PhotoLibrary::clearCache() {
    auto& cache = factsCache();
    std::lock_guard lock(cache.mutex);
    cache.byPath.clear();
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
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(root.c_str()), &closedir);
    if (!dir) return out;
    std::size_t seen = 0;
    while (dirent* entry = readdir(dir.get())) {
        if (++seen > kMaxFolderEntries) break;
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat entryInfo;
        if (fstatat(dirfd(dir.get()), name.c_str(), &entryInfo, 0) == 0 && S_ISDIR(entryInfo.st_mode))
            albums.push_back(name);
    }
    std::sort(albums.begin(), albums.end());
    for (const auto& name : albums)
        out.push_back(std::make_shared<const AssetCollection>(name, AssetCollectionType::Album,
                                                              AssetCollectionSubtype::AlbumRegular, root + "/" + name));
    return out;
}

}  // namespace photos
