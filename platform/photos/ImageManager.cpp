/*
 * Serves pictures, picture file bytes and movie items for library assets, either on the caller's
 * thread or through queues that answer on the main thread. An asynchronous request registers an id
 * in a shared Requests record, does its work on a worker, then posts to the main thread, where the
 * handler runs only if the id is still pending. Cancelling is therefore just removing the id.
 * Workers hold the record and not the manager, and a count of images being made lets a manager
 * wait for them before it goes. The caching manager puts a least-recently-used store, bounded in
 * bytes, in front of the same decoding, and fills it ahead of need with prefetches that stop when
 * a generation number changes.
 */
#include "platform/photos/ImageManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/Dispatch.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/media/MovieHeader.h"
#include "platform/photos/LibraryPicture.h"

namespace photos {

namespace {

// Asynchronous image requests and prefetches: a few decodes at a time, whatever the number of
// requests (each may hold a picture of up to the thumbnail bound, several times over while it is
// converted and scaled).
ns::dispatch::Queue& imageManagerPictureQueue() {
    // Only the pointer is static, so no destructor runs at process exit while a worker may still
    // be using the queue.
    static auto* queue = new std::shared_ptr<ns::dispatch::Queue>(
        ns::dispatch::makeConcurrentQueue("photos.pictures", kImageDecodeWorkers));  // never destroyed
    return **queue;
}

ns::Error photosError(std::int64_t code, const std::string& description) {
    ns::Value info = ns::Value::dictionary({{ns::kLocalizedDescriptionKey, ns::Value(description)}});
    return ns::Error{kPhotosErrorDomain, code, info};
}

// The whole file when it is a regular file of at most `limit` bytes.
std::optional<ns::Data> readBoundedFile(const std::string& path, std::uint64_t limit) {
    // The unique_ptr closes the file on every return path below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    struct stat info;
    // The check is made on the open file and not on the path, so the size tested belongs to the
    // file that is then read. Directories, devices and pipes fail S_ISREG, and their reported size
    // would mean nothing as a bound.
    if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > limit)
        return std::nullopt;
    ns::Data bytes(static_cast<std::size_t>(info.st_size));
    // A short read, as when the file shrinks after the size was taken, counts as failure, so
    // callers never get a picture with a tail of zeros. An empty file gives empty data, not
    // nullopt.
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::nullopt;
    return bytes;
}

// Why an item has no local data: cloud-only, or its file is not readable.
std::optional<ns::Error> unavailable(const Asset& asset, ImageRequestInfo& info) {
    if (asset.isCloudOnly()) {
        // Set beside the error so that a handler can tell a cloud item from a broken one without
        // comparing error codes.
        info.inCloud = true;
        return photosError(kPhotosErrorNetworkAccessRequired, "The item is only in the cloud.");
    }
    // Only the presence of a path is tested here. A path whose file has gone is found later, by
    // whoever opens it.
    if (asset.filePath().empty()) return photosError(kPhotosErrorInvalidResource, "The item has no file.");
    return std::nullopt;
}

// The first picture of a Photo-JPEG movie: the first JPEG in its "mdat" box, read from at most
// kMaxFrameBytes of it.
constexpr std::size_t kMaxFrameBytes = 8u << 20;
// Bounds the walk in a file made of very many tiny boxes, since each one costs a seek and a read.
constexpr int kMaxTopLevelBoxes = 4096;

// Steps from one top-level box to the next until "mdat", then scans its first bytes for a JPEG
// start and decodes from there. Returns null when the file does not open, a box does not read or
// no JPEG is found; makeImage then shows the dark frame.
ui::ImagePtr firstMovieFrame(const std::string& path, cg::Size target, bool fill) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return nullptr;
    std::uint64_t offset = 0;
    for (int i = 0; i < kMaxTopLevelBoxes; ++i) {
        std::uint8_t header[16];
        if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0 || std::fread(header, 1, 8, file.get()) != 8)
            return nullptr;
        // A box starts with a big-endian 32-bit size that counts the header itself, then a
        // four-letter type. The bytes 00 00 00 18 mean 24 bytes in all, so a first box of that
        // size puts the next at offset 24.
        std::uint64_t size = (std::uint64_t{header[0]} << 24) | (std::uint64_t{header[1]} << 16) |
                             (std::uint64_t{header[2]} << 8) | header[3];
        std::uint64_t headerSize = 8;
        // A size of 1 means that the real size follows the type as 64 bits, which makes the header
        // 16 bytes long.
        if (size == 1) {
            if (std::fread(header + 8, 1, 8, file.get()) != 8) return nullptr;
            size = 0;
            for (int k = 8; k < 16; ++k) size = (size << 8) | header[k];
            headerSize = 16;
        }
        // A size of 0 means that the box runs to the end of the file, so no box can follow it.
        const bool runsToEnd = size == 0;
        // A size smaller than the header would make the payload subtraction below wrap round, and
        // a size of 0 read from the 64-bit field would leave the walk on the same box.
        if (!runsToEnd && size < headerSize) return nullptr;
        if (std::memcmp(header + 4, "mdat", 4) == 0) {
            const std::uint64_t payload = runsToEnd ? kMaxFrameBytes : std::min<std::uint64_t>(size - headerSize, kMaxFrameBytes);
            ns::Data bytes(static_cast<std::size_t>(payload));
            if (std::fseek(file.get(), static_cast<long>(offset + headerSize), SEEK_SET) != 0) return nullptr;
            // Cut to what was really read: the size asked for may go past the end of the file,
            // above all for a box that runs to the end.
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
            // Written as k + 3 <= size because size - 3 would wrap to a huge number when fewer
            // than three bytes were read.
            for (std::size_t k = 0; k + 3 <= bytes.size(); ++k) {
                // FF D8 is the JPEG start marker, and the FF after it begins the next marker;
                // asking for all three makes a chance match less likely.
                if (bytes[k] == 0xff && bytes[k + 1] == 0xd8 && bytes[k + 2] == 0xff) {
                    // The end of the JPEG is not looked for, so the decoder also gets whatever
                    // follows it in the bytes read.
                    const ns::Data frame(bytes.begin() + static_cast<std::ptrdiff_t>(k), bytes.end());
                    return decodePicture(frame, target, fill);
                }
            }
            return nullptr;
        }
        if (runsToEnd) return nullptr;
        offset += size;
    }
    return nullptr;
}

// A movie's stand-in picture when its frames cannot be read here: a dark frame of 4:3.
// A filling picture whose shape is more than kFillCutShape times longer than the target's, cut
// along its long side about its centre to that shape; else the picture itself.
ui::ImagePtr pictureCutToFill(const ui::ImagePtr& picture, cg::Size target) {
    // The negated comparisons also catch NaN, which would otherwise reach the division below.
    if (!picture || !(target.width > 0) || !(target.height > 0)) return picture;
    const int width = picture->pixelWidth(), height = picture->pixelHeight();
    if (width < 1 || height < 1) return picture;
    const double shape = target.width / target.height;
    int cutWidth = width, cutHeight = height;
    // Compares proportions without dividing by the picture's height. For a 100 by 100 target the
    // shape is 1, so a picture 30,000 by 10 is cut to 10 * kFillCutShape wide, rounded up. The
    // 1e-9 keeps rounding noise, such as 40.0000000001, from adding a pixel, and the clamp keeps
    // the cut within 1 and the picture's own side.
    if (width > height * shape * kFillCutShape)
        cutWidth = std::clamp(static_cast<int>(std::ceil(height * shape * kFillCutShape - 1e-9)), 1, width);
    else if (height > width / shape * kFillCutShape)
        cutHeight = std::clamp(static_cast<int>(std::ceil(width / shape * kFillCutShape - 1e-9)), 1, height);
    if (cutWidth == width && cutHeight == height) return picture;
    // The margin is split evenly and an odd pixel goes to the far side: cutting 1,000 to 401
    // leaves 299 before the cut and 300 after it.
    auto cut = picture->bitmap()->cropped(cg::Rect{static_cast<double>((width - cutWidth) / 2),
                                                   static_cast<double>((height - cutHeight) / 2),
                                                   static_cast<double>(cutWidth), static_cast<double>(cutHeight)});
    // When the crop fails the uncut picture is used, which costs more memory but still shows the
    // right thing.
    return cut ? ui::Image::withBitmap(std::move(cut), picture->scale()) : picture;
}

// Its 160 by 120 is only a source size: makeImage puts this frame through the same cutting and
// scaling as a decoded picture.
ui::ImagePtr darkFrame() {
    return ui::Image::render(cg::Size{160, 120}, 1.0, true, [](cg::Context& context) {
        context.setFillColor(0.12, 0.12, 0.14, 1.0);
        context.fillRect(cg::Rect{0, 0, 160, 120});
    });
}

}  // namespace

// ---------------------------------------------------------------- ImageManager

ImageManager& ImageManager::defaultManager() {
    // Never deleted, so its destructor never waits for decodes at process exit.
    static ImageManager* manager = new ImageManager();
    return *manager;
}

// Ids of requests not answered yet, and the manager while it lives: blocks under way hold this,
// never the manager itself.
struct ImageManager::Requests {
    // Guards owner, making and pending together; the counter is atomic and needs no lock.
    std::mutex mutex;
    // Signalled after each fall of making; stopRequests waits on it.
    std::condition_variable idle;
    ImageManager* owner = nullptr;
    int making = 0;  // images being made for the owner now
    std::atomic<ImageRequestID> counter{1};
    std::unordered_set<ImageRequestID> pending;

    ImageRequestID begin() {
        const ImageRequestID id = nextID();
        std::lock_guard lock(mutex);
        pending.insert(id);
        return id;
    }
    // A new id (1 ... INT32_MAX, then 1 again), not kept as pending.
    ImageRequestID nextID() {
        // The mask keeps the low 31 bits, so an id is never negative even after the counter has
        // wrapped.
        ImageRequestID id = counter.fetch_add(1, std::memory_order_relaxed) & 0x7fffffff;
        return id == 0 ? 1 : id;
    }
    // True (and forgotten) when the request was not cancelled.
    bool finish(ImageRequestID id) {
        // Erasing and testing in one step means that only one caller can win an id: either the
        // delivery, which then runs the handler, or a cancellation.
        std::lock_guard lock(mutex);
        return pending.erase(id) > 0;
    }
    bool isPending(ImageRequestID id) {
        std::lock_guard lock(mutex);
        return pending.count(id) > 0;
    }
};

ImageManager::ImageManager() : requests_(std::make_shared<Requests>()) { requests_->owner = this; }

ImageManager::~ImageManager() { stopRequests(); }

// Cuts the manager off from its blocks. Clearing owner under the lock means that no further block
// can raise making, so the count can only fall; the wait gives up the lock so that running blocks
// can lower it. Images finished after this are dropped, because their ids are gone. A second call,
// as when a caching manager's base is destroyed, finds nothing to wait for.
void ImageManager::stopRequests() {
    std::unique_lock lock(requests_->mutex);
    requests_->owner = nullptr;
    requests_->pending.clear();
    requests_->idle.wait(lock, [&] { return requests_->making == 0; });
}

// A decode already running is not interrupted: it finishes, and its result is dropped on the main
// thread. An id already answered is ignored.
void ImageManager::cancelImageRequest(ImageRequestID requestID) { requests_->finish(requestID); }

// Checks availability, decodes, cuts and scales, in that order. A null result comes with
// info.error set, and a movie that has a path gets a picture even when no frame can be read.
ui::ImagePtr ImageManager::makeImage(const AssetPtr& asset, cg::Size targetSize, ImageContentMode contentMode,
                                     ImageRequestResizeMode resizeMode, ImageRequestInfo& info) {
    if (auto error = unavailable(*asset, info)) {
        info.error = error;
        return nullptr;
    }
    // NaN sizes count as no target here too. A whole picture is decoded without
    // kLibraryThumbnailDecodeLimits and returned before any cutting or scaling.
    const bool whole = resizeMode == ImageRequestResizeMode::None || !(targetSize.width > 0) || !(targetSize.height > 0);
    const cg::Size decodeTarget = whole ? cg::Size{-1, -1} : targetSize;
    const bool fill = contentMode == ImageContentMode::AspectFill;
    ui::ImagePtr picture;
    if (asset->mediaType() == AssetMediaType::Video) {
        picture = firstMovieFrame(std::string(asset->filePath()), decodeTarget, fill);
        if (!picture) picture = darkFrame();
    } else {
        auto bytes = readBoundedFile(std::string(asset->filePath()), kMaxPictureFileBytes);
        if (bytes)
            picture = whole ? decodePicture(*bytes, decodeTarget, fill)
                            : decodePicture(*bytes, decodeTarget, fill, kLibraryThumbnailDecodeLimits);
    }
    if (!picture) {
        info.error = photosError(kPhotosErrorInvalidResource, "The picture cannot be read.");
        return nullptr;
    }
    if (whole) return picture;
    // Filling: a picture of an extreme shape (a cell high and 32,767 wide) fills at scale 1 and
    // would cost a thousand cells; what lies past the target's shape is never shown, so it is cut
    // before it is kept (an ordinary photo, within kFillCutShape, keeps its proportions). Cut
    // before it is scaled: the filling scale is the short side's either way, and the drawing
    // library draws nothing when it scales a picture of 32,767 pixels down.
    if (fill) picture = pictureCutToFill(picture, targetSize);
    // Measured after the cut, on the pixels that will really be scaled. In Fast mode a scale of
    // 0.6 keeps the decoder's picture, while 0.25 has it scaled down.
    const double scale = scaleToTarget(cg::Size{static_cast<double>(picture->pixelWidth()),
                                                static_cast<double>(picture->pixelHeight())},
                                       targetSize, fill);
    // Fast: what the decoder gave, unless it is far larger than asked (a PNG or HEIC decoded whole).
    if (!(resizeMode == ImageRequestResizeMode::Fast && scale >= 0.5)) picture = scaledPicture(picture, scale);
    return picture;
}

// The handler runs before the return when synchronous, else later on the main thread, and not at
// all once cancelled. A null asset or handler gives the invalid id, and nothing is called.
ImageRequestID ImageManager::requestImageForAsset(const AssetPtr& asset, cg::Size targetSize,
                                                  ImageContentMode contentMode, const ImageRequestOptions& options,
                                                  ImageResultHandler handler) {
    if (!asset || !handler) return kInvalidImageRequestID;
    const ImageRequestID id = requests_->begin();
    if (options.synchronous) {
        // The id ends before the work starts, so cancelling it from inside the handler changes
        // nothing.
        requests_->finish(id);
        ImageRequestInfo info;
        auto image = makeImage(asset, targetSize, contentMode, options.resizeMode, info);
        handler(image, info);
        return id;
    }
    imageManagerPictureQueue().async([requests = requests_, id, asset, targetSize, contentMode, options,
                                      handler = std::move(handler)] {
        ImageManager* owner = nullptr;
        {
            // Testing the owner and raising making must share one lock. Otherwise stopRequests
            // could see a count of 0 between the two and let the manager be destroyed just before
            // it is used.
            std::lock_guard lock(requests->mutex);
            // Cancelled, or the manager has gone, before it started.
            if (!requests->owner || !requests->pending.count(id)) return;
            owner = requests->owner;
            ++requests->making;
        }
        auto info = std::make_shared<ImageRequestInfo>();
        // Made without the lock, so other requests and cancellations go on during a long decode.
        // The raised count keeps the owner alive until it is lowered below; after that the owner
        // must not be touched.
        auto image = owner->makeImage(asset, targetSize, contentMode, options.resizeMode, *info);
        {
            std::lock_guard lock(requests->mutex);
            --requests->making;
        }
        requests->idle.notify_all();
        ns::dispatch::mainAsync([requests, id, image, info, handler] {
            // The id is tested again because it may have been cancelled, or the manager stopped,
            // during the decode or while this block waited its turn.
            if (requests->finish(id)) handler(image, *info);
        });
    });
    return id;
}

ImageRequestID ImageManager::requestImageDataForAsset(const AssetPtr& asset, const ImageRequestOptions& options,
                                                      ImageDataResultHandler handler) {
    if (!asset || !handler) return kInvalidImageRequestID;
    const ImageRequestID id = requests_->begin();
    // Captures the asset and nothing of the manager, so it can run on after the manager has gone
    // and need not be counted in making.
    auto work = [asset](std::optional<ns::Data>& data, std::string& type, ui::ImageOrientation& orientation,
                        ImageRequestInfo& info) {
        // Set before any early return, because the synchronous path passes in an uninitialised
        // variable.
        orientation = ui::ImageOrientation::Up;
        if (auto error = unavailable(*asset, info)) {
            info.error = error;
            return;
        }
        if (asset->mediaType() != AssetMediaType::Image) {
            info.error = photosError(kPhotosErrorInvalidResource, "The item is no picture.");
            return;
        }
        data = readBoundedFile(std::string(asset->filePath()), kMaxPictureFileBytes);
        // Only the header is checked and no pixels are decoded. Dropping the data here lets an
        // unreadable file and an unknown format share the error below.
        if (data && !hasDecodablePictureHeader(*data)) data.reset();
        if (!data) {
            info.error = photosError(kPhotosErrorInvalidResource, "The picture cannot be read.");
            return;
        }
        type = uniformTypeOfPictureFormat(pictureFormatOfData(*data));
        orientation = orientationOfPictureData(*data);
    };
    if (options.synchronous) {
        requests_->finish(id);
        std::optional<ns::Data> data;
        std::string type;
        ui::ImageOrientation orientation;
        ImageRequestInfo info;
        work(data, type, orientation, info);
        handler(std::move(data), type, orientation, info);
        return id;
    }
    ns::dispatch::globalAsync([requests = requests_, id, work, handler = std::move(handler)] {
        // Skips the file read for a request cancelled early. The id stays pending, since the
        // main-thread block must still claim it with finish.
        if (!requests->isPending(id)) return;
        struct Result {
            std::optional<ns::Data> data;
            std::string type;
            ui::ImageOrientation orientation = ui::ImageOrientation::Up;
            ImageRequestInfo info;
        };
        // Shared with the main-thread block, so the file's bytes are moved to the handler and not
        // copied on the way.
        auto result = std::make_shared<Result>();
        work(result->data, result->type, result->orientation, result->info);
        ns::dispatch::mainAsync([requests, id, result, handler] {
            if (requests->finish(id)) handler(std::move(result->data), result->type, result->orientation, result->info);
        });
    });
    return id;
}

ImageRequestID ImageManager::requestPlayerItemForVideo(const AssetPtr& asset, const VideoRequestOptions&,
                                                       PlayerItemResultHandler handler) {
    if (!asset || !handler) return kInvalidImageRequestID;
    const ImageRequestID id = requests_->begin();
    // The file checks and the header read happen off the caller's thread. A cancelled request
    // still does this work, but its handler is not called.
    ns::dispatch::globalAsync([requests = requests_, id, asset, handler = std::move(handler)] {
        auto info = std::make_shared<ImageRequestInfo>();
        std::shared_ptr<const PlayerItem> item;
        if (auto error = unavailable(*asset, *info)) {
            info->error = error;
        } else if (asset->mediaType() != AssetMediaType::Video) {
            info->error = photosError(kPhotosErrorInvalidResource, "The item is no movie.");
        } else {
            struct stat fileInfo;
            if (stat(asset->filePath().data(), &fileInfo) != 0 || !S_ISREG(fileInfo.st_mode)) {
                info->error = photosError(kPhotosErrorInvalidResource, "The movie's file is gone.");
            } else {
                auto made = std::make_shared<PlayerItem>();
                made->path = asset->filePath();
                made->url = "file://" + made->path;
                // A movie whose header does not read still gives an item; its duration just keeps
                // its default.
                if (auto header = media::readMovieHeaderOfFile(made->path)) made->duration = header->seconds();
                item = made;
            }
        }
        ns::dispatch::mainAsync([requests, id, item, info, handler] {
            if (requests->finish(id)) handler(item, *info);
        });
    });
    return id;
}

// Answers from the asset's own properties and opens no file, so a true answer does not promise
// that the picture decodes. The size bound for images is the one readBoundedFile applies; movies
// need none, as only a bounded part of them is read for a picture.
bool ImageManager::isLocallyAvailable(const Asset& asset) {
    if (asset.isCloudOnly() || asset.filePath().empty()) return false;
    switch (asset.mediaType()) {
        case AssetMediaType::Image: return asset.fileSize() > 0 && asset.fileSize() <= kMaxPictureFileBytes;
        case AssetMediaType::Video: return true;
        default: return false;
    }
}

ImageRequestID ImageManager::requestLocalAvailabilityForAsset(
    const AssetPtr& asset, const ImageRequestOptions& options,
    std::function<void(bool available, const ImageRequestInfo& info)> handler) {
    if (!asset || !handler) return kInvalidImageRequestID;
    ImageRequestInfo info;
    // Decided at the time of the call, even when the answer is delivered later.
    const bool available = isLocallyAvailable(*asset);
    if (!available) {
        info.inCloud = asset->isCloudOnly();
        info.error = asset->isCloudOnly()
                         ? photosError(kPhotosErrorNetworkAccessRequired, "The item is only in the cloud.")
                         : photosError(kPhotosErrorInvalidResource, "The item has no data here.");
    }
    // Answered at once: nothing to cancel, no id kept (a grid asks this of every item).
    if (options.synchronous) {
        handler(available, info);
        return requests_->nextID();
    }
    const ImageRequestID id = requests_->begin();
    ns::dispatch::mainAsync([requests = requests_, id, available, info, handler = std::move(handler)] {
        if (requests->finish(id)) handler(available, info);
    });
    return id;
}

// ---------------------------------------------------------------- CachingImageManager

struct CachingImageManager::Cache {
    // The key is kept here as well as in the map so that evicting from the end of the list can
    // find the map entry to erase.
    struct Entry {
        std::string key;
        ui::ImagePtr image;
        std::uint64_t bytes = 0;
    };
    // Guards all the fields below. Under it, each entry of the list has exactly one iterator in
    // byKey, and bytes is the sum of the entries' sizes; any change must keep the three in step.
    std::mutex mutex;
    std::list<Entry> order;  // most recent first
    std::uint64_t bytes = 0;  // of the images in `order`
    std::uint64_t budget = CachingImageManager::kCachedBytes;
    std::unordered_map<std::string, std::list<Entry>::iterator> byKey;
    std::uint64_t generation = 0;  // raised by stopCaching: prefetches of an older one stop

    // Joins everything that changes the resulting picture. The modification date makes an edited
    // item miss its old image, which then ages out. Sizes are rounded to a tenth, so widths of
    // 100.04 and 100.0 share one entry.
    static std::string keyOf(const Asset& asset, cg::Size target, ImageContentMode mode, ImageRequestResizeMode resize) {
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, "|%.1f|%.1f|%d|%d|%.6f", target.width, target.height,
                      static_cast<int>(mode), static_cast<int>(resize), asset.modificationDate().secondsSince1970);
        std::string key(asset.localIdentifier());
        return key.append(numbers);
    }
    ui::ImagePtr find(const std::string& key) {
        std::lock_guard lock(mutex);
        auto it = byKey.find(key);
        if (it == byKey.end()) return nullptr;
        // Counts as a use, so the entry moves to the front. Splicing relinks the node without
        // moving it, which keeps the iterator in byKey valid.
        order.splice(order.begin(), order, it->second);
        return it->second->image;
    }
    // Counts four bytes a pixel: 100 by 50 is 20,000. Each side is widened first because 40,000 by
    // 40,000 by 4 would overflow 32 bits.
    static std::uint64_t bytesOf(const ui::ImagePtr& image) {
        if (!image) return 0;
        return static_cast<std::uint64_t>(std::max(0, image->pixelWidth())) *
               static_cast<std::uint64_t>(std::max(0, image->pixelHeight())) * 4;
    }
    void put(const std::string& key, ui::ImagePtr image) {
        std::lock_guard lock(mutex);
        const std::uint64_t size = bytesOf(image);
        // An image larger than the whole budget is not kept (it would push out every other).
        if (size > budget) return;
        auto it = byKey.find(key);
        // A key may already be present, since a request and a prefetch can both miss it and make
        // the same image. The old size is taken off before the new one is added.
        if (it != byKey.end()) {
            bytes -= it->second->bytes;
            it->second->image = std::move(image);
            it->second->bytes = size;
            bytes += size;
            order.splice(order.begin(), order, it->second);
        } else {
            order.push_front(Entry{key, std::move(image), size});
            byKey[key] = order.begin();
            bytes += size;
        }
        // The least recently used go until the images fit the budget.
        while (bytes > budget && order.size() > 1) {
            // The size and the key are read before pop_back destroys them. With a budget of 100
            // and entries of 60, 30 and 40 from newest to oldest, the 40 goes and 90 stay. The new
            // image is never evicted, as it fits the budget by itself.
            bytes -= order.back().bytes;
            byKey.erase(order.back().key);
            order.pop_back();
        }
    }
};

CachingImageManager::CachingImageManager() : cache_(std::make_shared<Cache>()) {}
CachingImageManager::~CachingImageManager() {
    // Before the cache goes: no request makes an image into it any more.
    stopRequests();
    // Prefetches are not waited for: one that is making an image finishes it and stops at its next
    // asset. The cache itself is freed when the last holder lets go.
    stopCachingImagesForAllAssets();
}

std::size_t CachingImageManager::cachedImageCount() const {
    std::lock_guard lock(cache_->mutex);
    return cache_->order.size();
}

std::uint64_t CachingImageManager::cachedImageBytes() const {
    std::lock_guard lock(cache_->mutex);
    return cache_->bytes;
}

void CachingImageManager::setCacheBudgetForTesting(std::uint64_t bytes) {
    std::lock_guard lock(cache_->mutex);
    cache_->budget = bytes;
    // Unlike put, this may evict the last image too, since the new budget can be smaller than any
    // one of them.
    while (cache_->bytes > cache_->budget && !cache_->order.empty()) {
        cache_->bytes -= cache_->order.back().bytes;
        cache_->byKey.erase(cache_->order.back().key);
        cache_->order.pop_back();
    }
}

// The cache's lock is not held while the image is made. A hit leaves info as it was, and failures
// are not kept, so the next request tries again.
ui::ImagePtr CachingImageManager::makeImage(const AssetPtr& asset, cg::Size targetSize, ImageContentMode contentMode,
                                            ImageRequestResizeMode resizeMode, ImageRequestInfo& info) {
    const std::string key = Cache::keyOf(*asset, targetSize, contentMode, resizeMode);
    if (auto image = cache_->find(key)) return image;
    auto image = ImageManager::makeImage(asset, targetSize, contentMode, resizeMode, info);
    if (image) cache_->put(key, image);
    return image;
}

void CachingImageManager::startCachingImagesForAssets(const std::vector<AssetPtr>& assets, cg::Size targetSize,
                                                      ImageContentMode contentMode, const ImageRequestOptions& options) {
    std::uint64_t generation;
    {
        std::lock_guard lock(cache_->mutex);
        // Taken at the time of the call, so a later stop ends this prefetch even if it has not
        // started, while one asked for after the stop carries the new number and runs.
        generation = cache_->generation;
    }
    // Held weakly: a manager that goes stops its prefetch.
    std::weak_ptr<Cache> weakCache = cache_;
    // The whole list is one block, so a prefetch takes a single worker and makes its images in the
    // order given.
    imageManagerPictureQueue().async([weakCache, generation, assets, targetSize, contentMode,
                                      resize = options.resizeMode] {
        // A plain manager of the block's own: its decodes do not count in the caching manager's
        // making, so destroying that manager does not wait for the prefetch.
        ImageManager maker;
        for (const auto& asset : assets) {
            // Locked anew for each asset, so the prefetch keeps the cache alive for at most one
            // image after its manager has gone.
            auto cache = weakCache.lock();
            if (!cache) return;
            {
                std::lock_guard lock(cache->mutex);
                if (cache->generation != generation) return;
            }
            if (!asset) continue;
            const std::string key = Cache::keyOf(*asset, targetSize, contentMode, resize);
            // An image already held is not made again, and the look-up also marks it as recently
            // used.
            if (cache->find(key)) continue;
            ImageRequestInfo info;
            ImageRequestOptions sync;
            sync.synchronous = true;
            sync.resizeMode = resize;
            ui::ImagePtr made;
            // Synchronous, so the handler has run by the time this returns; that is why it may
            // capture made by reference and why made can be read on the next line.
            maker.requestImageForAsset(asset, targetSize, contentMode, sync,
                                       [&](ui::ImagePtr image, const ImageRequestInfo&) { made = std::move(image); });
            if (made) cache->put(key, made);
        }
    });
}

// Images already cached stay, and so does one that a prefetch is making now; only the assets after
// it are skipped.
void CachingImageManager::stopCachingImagesForAllAssets() {
    std::lock_guard lock(cache_->mutex);
    ++cache_->generation;
}

}  // namespace photos
