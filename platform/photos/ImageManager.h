#pragma once
// Pixels and data of the photo library's items (PhotoLibrary.h).
//
// Image requests give a picture at a target size in pixels:
//   - content mode: AspectFill scales the picture until it covers the target, AspectFit until
//     it fits inside; the picture keeps its proportions and is never made larger than it is,
//     except that a filling picture whose shape is more than kFillCutShape times longer than the
//     target's (an extreme shape, a cell high and 32,767 wide, which fills at scale 1) is cut
//     along its long side about its centre to that shape: what a cell keeps of it is at most
//     kFillCutShape times the cell's pixels. kMaximumSize asks for the whole picture.
//   - resize mode: Exact gives exactly that scale; Fast may give a larger picture (a JPEG
//     decoded at the smallest of libjpeg's scales at or above the target, without the scaling
//     pass); None gives the whole picture.
//   JPEG is decoded with libjpeg's DCT scaling at the smallest scale at or above the target and
//   then scaled with cairo; PNG and HEIC (libheif) are decoded whole and scaled. What is decoded
//   for a target size is held to kLibraryThumbnailDecodeLimits (LibraryPicture.h): a PNG or HEIC
//   past them gives no image at a target size, only whole. Pictures come
//   upright (the EXIF orientation of a JPEG, the transformations of a HEIC applied). A movie's
//   image is its first frame when that is a JPEG (Photo-JPEG movies), else a dark frame.
// Image data requests give a picture's bytes as stored, with their type ("public.jpeg",
// "public.png", "public.heic", "public.heif", told from the bytes), when the bytes are a picture
// of these kinds whose header gives a size the decoder takes (the pixels are not decoded).
// Player item requests give a movie's player item (its file, for media::Player).
// Local availability requests answer, without reading any file, whether the item is on the
// device as its fetch saw it: a picture file of at most kMaxPictureFileBytes (not empty) or a
// movie file; cloud-only items are not. This is the cheap form of "does a data or player item
// request give something" for a grid that must know it of every item before it shows; a file
// that turns out damaged still gives no image and no data later.
//
// Library files are outside input: pictures are decoded within the decoder's bounds
// (cg::codec::decodableSize, checked on the header before pixels are taken), files over
// kMaxPictureFileBytes are not read, and a file that cannot be read or decoded gives no image
// and no data (the result handler gets nullptr / nullopt with an error in the info). Cloud-only
// items give nothing and say so (info.inCloud) unless network access is allowed, and there is
// no network here, so they give nothing either way.
//
// Threads: requests from any thread. A synchronous request runs its handler on the calling
// thread before it returns; an asynchronous one does the work on the global queue and runs the
// handler on the main queue. Asynchronous image requests and prefetches share a queue of their
// own that decodes at most kImageDecodeWorkers pictures at a time, however many a grid asks for
// (ns::dispatch::makeConcurrentQueue, drained with the global queues). A cancelled asynchronous
// request never runs its handler. Each request runs its handler exactly once, unless it is
// cancelled or its manager goes first.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/photos/PhotoLibrary.h"

namespace photos {

// The largest picture file an image or data request reads.
inline constexpr std::uint64_t kMaxPictureFileBytes = 64u << 20;
// The whole picture, whatever its size.
inline constexpr cg::Size kImageManagerMaximumSize{-1, -1};
// Pictures decoded at once for asynchronous image requests and prefetches, all managers together.
inline constexpr int kImageDecodeWorkers = 2;

// Errors given in ImageRequestInfo::error and by the resource manager.
inline constexpr const char* kPhotosErrorDomain = "PHPhotosErrorDomain";
enum PhotosErrorCode : std::int64_t {
    kPhotosErrorInvalidResource = 3302,        // the file is gone, cannot be read or decoded
    kPhotosErrorNetworkAccessRequired = 3164,  // the item is only in the cloud
    kPhotosErrorNotAuthorized = 3311,          // the library's permission is not given
    kPhotosErrorFileExists = 516,              // a resource write onto a file that exists
    kPhotosErrorWrite = 512,                   // the copy could not be written
};

enum class ImageContentMode { AspectFit = 0, AspectFill = 1 };
// How many times longer than the target's a filling picture's shape may be (see the head).
inline constexpr double kFillCutShape = 2.0;
enum class ImageRequestResizeMode { None = 0, Fast = 1, Exact = 2 };

struct ImageRequestOptions {
    bool synchronous = false;
    ImageRequestResizeMode resizeMode = ImageRequestResizeMode::Fast;
    bool networkAccessAllowed = false;
};

struct VideoRequestOptions {
    bool networkAccessAllowed = false;
};

// What the handler learns besides the result.
struct ImageRequestInfo {
    bool inCloud = false;           // the item is only in the cloud
    std::optional<ns::Error> error; // why there is no result
};

// A movie ready to be played: its file, for media::Player::playerWithURL.
struct PlayerItem {
    std::string url;   // "file://" + path
    std::string path;
    double duration = 0;  // seconds, from the container's header
};

using ImageRequestID = std::int32_t;
inline constexpr ImageRequestID kInvalidImageRequestID = 0;

using ImageResultHandler = std::function<void(ui::ImagePtr image, const ImageRequestInfo& info)>;
// data: the bytes as stored; dataUTI: their type; orientation: the EXIF orientation of a JPEG
// (the bytes are not turned), Up otherwise.
using ImageDataResultHandler = std::function<void(std::optional<ns::Data> data, const std::string& dataUTI,
                                                  ui::ImageOrientation orientation, const ImageRequestInfo& info)>;
using PlayerItemResultHandler =
    std::function<void(std::shared_ptr<const PlayerItem> item, const ImageRequestInfo& info)>;

class ImageManager {
public:
    // The shared manager.
    static ImageManager& defaultManager();
    ImageManager();
    virtual ~ImageManager();
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    // The picture of `asset` at `targetSize` pixels (kImageManagerMaximumSize: all of it).
    ImageRequestID requestImageForAsset(const AssetPtr& asset, cg::Size targetSize, ImageContentMode contentMode,
                                        const ImageRequestOptions& options, ImageResultHandler handler);
    // The bytes of a picture as stored, with their type. Reads the whole file.
    ImageRequestID requestImageDataForAsset(const AssetPtr& asset, const ImageRequestOptions& options,
                                            ImageDataResultHandler handler);
    // The player item of a movie (nullptr for a picture, a missing file, a cloud-only item).
    // Asynchronous.
    ImageRequestID requestPlayerItemForVideo(const AssetPtr& asset, const VideoRequestOptions& options,
                                             PlayerItemResultHandler handler);
    // Whether the item is on the device (see above); asynchronous unless options.synchronous.
    ImageRequestID requestLocalAvailabilityForAsset(const AssetPtr& asset, const ImageRequestOptions& options,
                                                    std::function<void(bool available, const ImageRequestInfo& info)> handler);
    // The same answer at once.
    static bool isLocallyAvailable(const Asset& asset);
    // An asynchronous request whose handler has not run yet never runs it.
    void cancelImageRequest(ImageRequestID requestID);

protected:
    // The image of a request, made on the requesting thread (synchronous) or a global queue.
    // The caching manager looks in its cache first.
    virtual ui::ImagePtr makeImage(const AssetPtr& asset, cg::Size targetSize, ImageContentMode contentMode,
                                   ImageRequestResizeMode resizeMode, ImageRequestInfo& info);
    // Requests still running on a global queue make no image after this (and nothing answers
    // them); it returns once none is making one. Each manager's destructor calls it first, so
    // a manager may go while its requests are under way.
    void stopRequests();

private:
    // The requests' state, shared with the blocks under way.
    struct Requests;
    std::shared_ptr<Requests> requests_;
};

// An image manager that keeps the images it made (for a grid's thumbnails), at most
// kCachedBytes of their pixels, the least recently used going first (an image larger than the
// budget is handed over, not kept). startCachingImages makes the images of the assets ahead of
// the requests, on a global queue.
class CachingImageManager : public ImageManager {
public:
    // About 500 grid cells of 150 x 150 pixels.
    static constexpr std::uint64_t kCachedBytes = 48ull << 20;
    CachingImageManager();
    ~CachingImageManager() override;

    void startCachingImagesForAssets(const std::vector<AssetPtr>& assets, cg::Size targetSize,
                                     ImageContentMode contentMode, const ImageRequestOptions& options);
    void stopCachingImagesForAllAssets();
    std::size_t cachedImageCount() const;
    // The bytes of the images kept (4 a pixel).
    std::uint64_t cachedImageBytes() const;
    // Another budget than kCachedBytes (tests); images past it go at once.
    void setCacheBudgetForTesting(std::uint64_t bytes);

protected:
    ui::ImagePtr makeImage(const AssetPtr& asset, cg::Size targetSize, ImageContentMode contentMode,
                           ImageRequestResizeMode resizeMode, ImageRequestInfo& info) override;

private:
    struct Cache;
    std::shared_ptr<Cache> cache_;
};

}  // namespace photos
