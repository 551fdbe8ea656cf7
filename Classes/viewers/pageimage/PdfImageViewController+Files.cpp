// The page files of the page-image viewer and the workers that derive the thumbnail and the
// low-quality image of each page, one at a time, the page nearest the current one first.
#include <algorithm>
#include <climits>
#include <cmath>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/viewers/pageimage/PdfImageViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/graphics/BitmapContext.h"

namespace {

constexpr double kLowQuality = 0.5;

// The derived pictures (tiles, thumbnails, low-quality images) replace their file whole, so a
// reader never sees a part of one; they are not waited for on the disk, since they are made
// again from the page and deleted when the viewer closes.
bool writeAtomically(const std::string& path, const std::optional<ns::Data>& bytes) {
    return !path.empty() && bytes && ns::replaceFile(path, *bytes, mode_t(0600));
}

// The image drawn at width x height points (one pixel a point, whole pixels rounded up), as
// VHCommonUI::resizeImage draws it, but straight into the bitmap that is encoded: an image
// context would hand over a copy of its pixels, megabytes for a page's low-quality image.
// `forJpeg`: an opaque page is drawn into an opaque bitmap, which costs less and gives the same
// JPEG (the PNG thumbnail keeps its alpha channel, as before).
ui::ImagePtr scaledImage(const ui::ImagePtr& image, double width, double height, bool forJpeg) {
    if (!image || !(width > 0) || !(height > 0)) return nullptr;
    auto pixels = [](double points) {
        return std::max(1, static_cast<int>(std::ceil(std::min(points, 32767.0) - 1e-9)));
    };
    const bool opaque = forJpeg && image->bitmap() && !image->bitmap()->hasAlpha();
    auto bitmap = std::make_shared<cg::Bitmap>(pixels(width), pixels(height),
                                               opaque ? cg::PixelFormat::RGB24 : cg::PixelFormat::ARGB32);
    {
        auto context = cg::drawingInto(*bitmap);
        // From the raw bitmap context's y-up space to an image context's y-down one.
        context->translate(0, bitmap->height());
        context->scaleBy(1, -1);
        image->draw(*context, cg::Rect{0, 0, width, height});
        context->flush();
    }
    return ui::Image::withBitmap(std::move(bitmap));
}

}  // namespace

// ---------------------------------------------------------------- page images

std::string PdfImageViewController::imageFileForPage(std::int64_t page, const std::string& fileName,
                                                     const std::string& categoryFolderName) {
    return Path::imageFileForPage(page, fileName, categoryFolderName);
}

std::string PdfImageViewController::imageFileForPage(std::int64_t page) {
    if (!fileInfo()) return "";
    const std::string uk = fileInfo()->uk().value_or("");
    if (isUseCache()) {
        // Where the storage client's GET cache keeps the page; "" (not cached) for a key that
        // would leave the cache folder.
        if (uk.empty()) return "";
        return Path::pdf2JPGFileNameBasedOnInCacheFolder(uk + "_p" + std::to_string(page), "jpg");
    }
    std::string name = fileInfo()->displayName().value_or("");
    // A server name that is not one safe name is replaced by the key's last component.
    if (!Path::isSafeName(name)) name = ns::lastPathComponent(uk);
    const std::string path = imageFileForPage(page, name, kCategoryPdfImage);
    if (path.empty()) return "";
    if (auto service = commonAppDelegate::cloudSrv()) {
        if (auto temp = service->dicLocalFileUK1Value(path); temp && !temp->empty()) return *temp;
    }
    return path;
}

std::string PdfImageViewController::imageFileForPage2(std::int64_t page) {
    return imageFileForPage(page);
}

namespace {

std::string besideBase(const std::string& pagePath, const std::string& suffix) {
    if (pagePath.empty()) return "";
    return ns::deletingPathExtension(pagePath) + suffix;
}

}  // namespace

std::string PdfImageViewController::thumbFilePathAtIndex(std::int64_t index) {
    return besideBase(pageFileOfDerivedImages(index), "_thumb.png");
}

std::string PdfImageViewController::lowQualityFilePathAtIndex(std::int64_t index) {
    return besideBase(pageFileOfDerivedImages(index), "_low.jpg");
}

std::string PdfImageViewController::tileFilePathForImageAtIndex(std::int64_t index, double scale,
                                                                std::int64_t row, std::int64_t col) {
    const std::string page = imageFileForPage(index);
    if (page.empty()) return "";
    const long milli = static_cast<long>(std::trunc(scale * 1000));
    return ns::deletingPathExtension(page) + "_" + std::to_string(milli) + "_" + std::to_string(col) + "_" +
           std::to_string(row) + ".png";
}

// ---------------------------------------------------------------- derived images

ui::ImagePtr PdfImageViewController::tileForImage(const ui::ImagePtr& image, std::int64_t row,
                                                  std::int64_t col, cg::Size tileSize) {
    if (!image || tileSize.width <= 0 || tileSize.height <= 0) return nullptr;
    const double x = static_cast<double>(col) * tileSize.width;
    const double y = static_cast<double>(row) * tileSize.height;
    return ui::Image::render(tileSize, 1, false, [&](cg::Context& ctx) {
        image->draw(ctx, cg::Point{-x, -y});
    });
}

bool PdfImageViewController::saveTile(const ui::ImagePtr& tile, std::int64_t index, double scale,
                                      std::int64_t row, std::int64_t col) {
    return tile && writeAtomically(tileFilePathForImageAtIndex(index, scale, row, col), tile->pngData());
}

bool PdfImageViewController::saveThumb(const ui::ImagePtr& thumb, std::int64_t index) {
    return thumb && writeAtomically(thumbFilePathAtIndex(index), thumb->pngData());
}

bool PdfImageViewController::saveLowQuality(const ui::ImagePtr& image, std::int64_t index) {
    return image && writeAtomically(lowQualityFilePathAtIndex(index), image->jpegData(kLowQuality));
}

cg::Size PdfImageViewController::lowQualitySizeOfImageSize(cg::Size size, double screenWidth) {
    if (size.width <= 0 || size.height <= 0 || screenWidth <= 0) return {0, 0};
    const double rw = size.width / screenWidth;
    const double rh = size.height / screenWidth;
    if (rw >= rh) return {screenWidth, size.height / rw};
    return {size.width / rh, screenWidth};
}

void PdfImageViewController::generateTilesForImage(const ui::ImagePtr& /*image*/, std::int64_t /*index*/) {
    // No tiles are written when a page arrives: the page views show whole images.
}

void PdfImageViewController::generateThumbForImage(const ui::ImagePtr& image, std::int64_t index) {
    auto config = commonAppDelegate::config();
    if (!image || !config || !config->pdfImageViewerShowThumbs()) return;
    const cg::Size size = ImageThumbView::thumbSizeOfImageSize(image->size());
    auto thumb = scaledImage(image, size.width, size.height, false);
    if (!thumb) return;
    // Kept as drawn too: the strip shows it without decoding the file on the main thread.
    keepThumb(thumb, index);
    saveThumb(thumb, index);
}

void PdfImageViewController::generateLowQualityForImage(const ui::ImagePtr& image, std::int64_t index) {
    if (!image) return;
    const cg::Size size = lowQualitySizeOfImageSize(image->size(), CommonAppConfig::getScreenWidth());
    saveLowQuality(scaledImage(image, size.width, size.height, true), index);
}

void PdfImageViewController::generateTilesForImageFile(const std::string& /*path*/, std::int64_t /*index*/) {}

void PdfImageViewController::generateThumbForImageFile(const std::string& path, std::int64_t index) {
    generateThumbForImage(imageFromFile(path), index);
}

void PdfImageViewController::generateLowQualityForImageFile(const std::string& path, std::int64_t index) {
    generateLowQualityForImage(imageFromFile(path), index);
}

void PdfImageViewController::generateAllForImage(const ui::ImagePtr& image, std::int64_t index) {
    generateTilesForImage(image, index);
    generateThumbForImage(image, index);
    generateLowQualityForImage(image, index);
    std::lock_guard<std::mutex> lock(generateAllMutex_);
    generatedPages_.push_back(index);
}

// ---------------------------------------------------------------- workers

std::int64_t PdfImageViewController::distanceFromCurrentPage(std::int64_t index) {
    return std::llabs(index - currentPageIndex());
}

std::int64_t PdfImageViewController::findNearestWaitingWorker() {
    std::int64_t nearest = -1;
    std::int64_t best = INT_MAX;
    for (std::int64_t page : waitingWorkers_) {
        const std::int64_t distance = distanceFromCurrentPage(page);
        if (distance < best) {
            best = distance;
            nearest = page;
        }
    }
    return nearest;
}

void PdfImageViewController::generateAllInBackgroundForImage(const ui::ImagePtr& image, std::int64_t index) {
    std::unique_lock<std::mutex> lock(generateAllMutex_);
    waitingWorkers_.push_back(index);
    nearestWaitingWorker_ = findNearestWaitingWorker();
    while (generateAllWorkerCount_ == 1 || nearestWaitingWorker_ != index) {
        lock.unlock();
        ns::sleepFor(kWorkerPoll);
        lock.lock();
        nearestWaitingWorker_ = findNearestWaitingWorker();
    }
    waitingWorkers_.erase(std::find(waitingWorkers_.begin(), waitingWorkers_.end(), index));
    nearestWaitingWorker_ = findNearestWaitingWorker();
    generateAllWorkerCount_ = 1;
    lock.unlock();

    generateAllForImage(image, index);

    lock.lock();
    generateAllWorkerCount_ = 0;
    generateAllCondition_.notify_all();
}

std::vector<std::int64_t> PdfImageViewController::waitingWorkers() {
    std::lock_guard<std::mutex> lock(generateAllMutex_);
    return waitingWorkers_;
}

std::vector<std::int64_t> PdfImageViewController::generatedPages() {
    std::lock_guard<std::mutex> lock(generateAllMutex_);
    return generatedPages_;
}
