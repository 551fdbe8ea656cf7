#pragma once
// The device's photo library, kept in a folder: what a person (or a test) puts there is what
// the screens see.
//
//   <library folder>/              the user-library smart album: every item below
//     beach.jpg, note.png ...      items of the library outside any album
//     Trip/                        a regular album, named after the sub-folder
//       day1.heic, walk.mov ...    its items (they are in the smart album too)
//       sunset.jpg.cloud           an item kept only in the cloud: "sunset.jpg", no data here
//
// Items are pictures (.jpg/.jpeg, .png, .heic, .heif) and movies (.mov, .mp4), told apart by
// the name's extension (any case); other files, hidden files (a leading ".") and folders below
// the first level are not items. The folder is read again at every fetch, so files added or
// removed while the program runs show at the next fetch.
//
// An item's creation date is the date the picture was taken (its EXIF date, read as the device's
// local time), else the file's modification time; a movie's duration comes from its container's
// header (media::readMovieHeaderOfFile). What is read from a file's content is kept per file
// (device and inode), size and modification time, so a second fetch of an unchanged folder
// reads no file again.
//
// Fetch order: items by creation date, oldest first (ties by path); albums by name.
//
// Access follows the photo library's permission (ui::PhotoLibraryAuthorization): without
// Authorized or Limited every fetch is empty, as on a device the user has not allowed.
//
// Pixels, data, player items and files of an item are asked of photos::ImageManager
// (ImageManager.h) and photos::AssetResourceManager (AssetResource.h).
//
// Threads: fetches from any thread; assets and collections are immutable values shared as
// shared_ptr<const ...>.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace photos {

// The library's folder, set by the host (--photos DIR) or a test; "" (the start) is a device
// with no photo library: every fetch is empty, and the image picker's library sources are not
// available (setFolder tells ui::ImagePickerController).
class PhotoLibrary {
public:
    static void setFolder(const std::string& path);
    static std::string folder();
    // Forgets what was read from files' contents (tests that rewrite a file within the same
    // second and size).
    static void clearCache();
};

enum class AssetMediaType { Unknown = 0, Image = 1, Video = 2, Audio = 3 };

class Asset;
using AssetPtr = std::shared_ptr<const Asset>;
class AssetCollection;
using AssetCollectionPtr = std::shared_ptr<const AssetCollection>;

// One item of the library, as it was at its fetch.
class Asset {
public:
    // The item's path below the library folder, the ".cloud" marker left out ("Trip/walk.mov"):
    // the same item has the same identifier in every album it shows in. A view into the item's
    // own text: valid while the item is.
    std::string_view localIdentifier() const { return identifier_; }
    AssetMediaType mediaType() const { return mediaType_; }
    // When the picture was taken, else when the file was last changed.
    ns::Date creationDate() const { return creationDate_; }
    ns::Date modificationDate() const { return modificationDate_; }
    // Seconds; 0 for pictures and for movies whose header could not be read.
    double duration() const { return duration_; }
    // True for "<name>.cloud": the item has no data, no player item and no resource file here.
    bool isCloudOnly() const { return cloudOnly_; }
    // The item's file ("" for a cloud-only item). A view into the item's own text, valid while
    // the item is; a NUL follows it, so its data() is the path as a C string.
    std::string_view filePath() const { return cloudOnly_ ? std::string_view("") : path_; }
    // The file's size at the fetch (0 for a cloud-only item).
    std::uint64_t fileSize() const { return fileSize_; }
    // The file name as the user gave it ("walk.mov").
    std::string originalFilename() const;
    // The type the name stands for: "public.jpeg", "public.png", "public.heic", "public.heif",
    // "com.apple.quicktime-movie" or "public.mpeg-4".
    const std::string& uniformTypeIdentifier() const { return uniformType_ ? *uniformType_ : noText(); }

    // Every item of the collection, in fetch order (a collection's items are read again).
    static std::vector<AssetPtr> fetchAssetsInAssetCollection(const AssetCollection& collection);
    // The items that stand for the collection in a list of albums: all of its items here.
    static std::vector<AssetPtr> fetchKeyAssetsInAssetCollection(const AssetCollection& collection);
    // Every item of the library (the smart album's items).
    static std::vector<AssetPtr> fetchAssets();
    // The collection's items as its folder lists them, no file's content read: what was read of
    // a file before is used, else its creation date is its modification time and a movie's
    // duration 0. In fetch order of those dates.
    static std::vector<AssetPtr> fetchAssetsInAssetCollectionAsListed(const AssetCollection& collection);
    // Reads what each item's file says (its date taken, its duration; kept for the next fetch),
    // a few items at a time as a fetch does, on this thread and a few of its own; read(k, item)
    // gets items[k] as read (itself when it has no file, or its file changed since), from any of
    // those threads, as each is done. Stops asking items once `wanted` says no.
    static void readContentsAFewAtATime(const std::vector<AssetPtr>& items, const std::function<bool()>& wanted,
                                        const std::function<void(std::size_t, AssetPtr)>& read);

    // For the library's own reading; use the fetches.
    struct Fields {
        // The item's file (for a cloud-only item the marker's path without ".cloud") and its
        // identifier, which may be the path's end.
        std::string_view path;
        std::string_view identifier;
        AssetMediaType mediaType = AssetMediaType::Unknown;
        ns::Date creationDate;
        ns::Date modificationDate;
        double duration = 0;
        bool cloudOnly = false;
        std::uint64_t fileSize = 0;
        // One of the library's own type names (nullptr: "").
        const std::string* uniformType = nullptr;
    };
    // An item that keeps a copy of the fields' texts.
    explicit Asset(const Fields& fields);
    // An item whose texts are kept for it by what holds it, for as long as the item is, each
    // followed by a NUL: the items of a fetch, made in blocks that keep their texts in one
    // allocation (PhotoLibrary.cpp).
    struct TextsKeptByHolder {};
    Asset(const Fields& fields, TextsKeptByHolder);
    // An item's views point into its own text or its holder's: it is neither copied nor moved.
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

private:
    static const std::string& noText();

    std::string_view path_;
    std::string_view identifier_;
    // The texts of an item made on its own (the path, then the identifier unless it is the
    // path's end); null for an item whose holder keeps them.
    std::unique_ptr<char[]> ownText_;
    ns::Date creationDate_;
    ns::Date modificationDate_;
    double duration_;
    std::uint64_t fileSize_;
    const std::string* uniformType_;
    AssetMediaType mediaType_;
    bool cloudOnly_;
};

enum class AssetCollectionType { Album = 1, SmartAlbum = 2 };
enum class AssetCollectionSubtype {
    AlbumRegular = 2,
    SmartAlbumUserLibrary = 209,
    Any = 0x7fffffff,
};

// An album: the whole library (the user-library smart album) or one first-level sub-folder (a
// regular album).
class AssetCollection {
public:
    // "" for the smart album, the sub-folder's name for an album.
    const std::string& localIdentifier() const { return localIdentifier_; }
    // The album's name; the smart album's is the localized text of "photos_album_user_library".
    std::string localizedTitle() const;
    AssetCollectionType assetCollectionType() const { return type_; }
    AssetCollectionSubtype assetCollectionSubtype() const { return subtype_; }
    // The folder the album reads.
    const std::string& folderPath() const { return folderPath_; }

    // The albums of that type and subtype (Any: every subtype of the type), in fetch order:
    // SmartAlbum + SmartAlbumUserLibrary (or Any) gives the one smart album (when the library
    // has a folder); Album + AlbumRegular (or Any) one album per first-level sub-folder.
    static std::vector<AssetCollectionPtr> fetchAssetCollections(AssetCollectionType type,
                                                                 AssetCollectionSubtype subtype);

    AssetCollection(std::string localIdentifier, AssetCollectionType type, AssetCollectionSubtype subtype,
                    std::string folderPath);

private:
    std::string localIdentifier_;
    AssetCollectionType type_;
    AssetCollectionSubtype subtype_;
    std::string folderPath_;
};

}  // namespace photos
