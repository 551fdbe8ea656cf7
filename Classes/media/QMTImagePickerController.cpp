/*
 * Exports chosen photo-library items one at a time into randomly named files and returns one
 * dictionary per picture or video, in input order. selectedAssetsBefore drives the loop: it
 * fetches each item through loadVideoByPHAsset or loadUIImageByPHAsset, posts progress to the main
 * queue and then looks at isWillBack_, the atomic flag through which another thread can end the
 * run. selectedAssetsAfter and cancelImagePicker pass the outcome to the weakly held delegate, and
 * do nothing when it is gone.
 */
#include "Classes/media/QMTImagePickerController.h"

#include "Classes/data/commonAppDelegate.h"
#include "Classes/media/AlbumPickerController.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/photos/AssetResource.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/LibraryPicture.h"
#include "platform/uikit/controls/NavigationBar.h"

namespace {

// The pause after each item (lets the overlay show the progress before the next file is read).
constexpr double kItemPause = 0.05;

// Only these two exact identifiers count; data of another type, such as "public.png", is exported
// unchanged.
bool isHeif(const std::string& dataUTI) { return dataUTI == "public.heic" || dataUTI == "public.heif"; }

}  // namespace

std::shared_ptr<QMTImagePickerController> QMTImagePickerController::initImagePicker() {
    return initImagePicker2(-1);
}

std::shared_ptr<QMTImagePickerController> QMTImagePickerController::initImagePicker2(std::int64_t maxSelectCount) {
    auto picker = std::make_shared<QMTImagePickerController>();
    // Building is a separate step because shared_from_this throws until a shared_ptr owns the
    // object, so the constructor cannot do it.
    picker->build(maxSelectCount);
    return picker;
}

QMTImagePickerController::QMTImagePickerController() = default;

void QMTImagePickerController::build(std::int64_t maxSelectCount) {
    auto albums = std::make_shared<AlbumPickerController>();
    albums->setParent(std::static_pointer_cast<QMTImagePickerController>(shared_from_this()));
    albums->setMaxSelectCount(maxSelectCount);
    setViewControllers({albums}, false);
    // The lists start below the bar (their tables are not inset for a bar drawn over them).
    navigationBar()->setTranslucent(false);
    isWillBack_ = false;
    // The limit given to build goes to the album list alone. This separate value starts at -1, so
    // initImagePicker2(1) does not by itself switch on the one-tap pick.
    maxSelectedCount_ = -1;
}

void QMTImagePickerController::cancelImagePicker() {
    // The delegate may release the owner's reference during the call; this one keeps the picker
    // alive until the method returns.
    auto keep = shared_from_this();
    if (auto delegate = delegateQMT()) delegate->qmtImagePickerControllerDidCancel(*this);
}

std::vector<ns::Value> QMTImagePickerController::selectedAssetsBefore(const std::vector<photos::AssetPtr>& assets) {
    std::vector<ns::Value> result;
    // Every file this run has written, so that an abandoned run leaves none behind.
    std::vector<std::string> written;
    const std::size_t count = assets.size();
    for (std::size_t i = 0; i < count; ++i) {
        const photos::AssetPtr& asset = assets[i];
        ns::Value item = ns::Value::dictionary({{kCreateDateKey, ns::Value(asset->creationDate())}});
        const std::string path =
            Path::fullPathOfTempFile(Path::randomName() + "." + kExportExtension, Path::kCategoryBin);
        if (asset->mediaType() == photos::AssetMediaType::Video) {
            item.set(kMediaTypeKey, kMediaTypeVideo);
            // Only a successful copy is noted for the clean-up, but the path enters the dictionary
            // either way, so its presence does not prove that a file exists.
            if (loadVideoByPHAsset(asset, path)) written.push_back(path);
            item.set(kMediaURLKey, path);
            result.push_back(std::move(item));
        } else if (asset->mediaType() == photos::AssetMediaType::Image) {
            item.set(kMediaTypeKey, kMediaTypePhoto);
            const std::optional<ns::Data> data = loadUIImageByPHAsset(asset);
            // The flag is read again here because it may have been set while the picture was
            // loading; the write is then skipped.
            if (data && !isWillBack_ && ns::FileManager::writeFile(path, *data, false)) written.push_back(path);
            item.set(kMediaURLKey, path);
            result.push_back(std::move(item));
        }

        // Skipped media types count as well: four assets give 0.25, 0.5, 0.75 and 1.0. The casts
        // avoid an integer division, which would give 0 until the last item.
        const auto progress = static_cast<float>(static_cast<double>(i + 1) / static_cast<double>(count));
        ns::dispatch::mainAsync([progress] { commonAppDelegate::showActivitor2Process(progress); });
        ns::RunLoop::current().runOnce(kItemPause);

        // The check follows the item's work, so a flag set before the run still lets the first
        // item be processed.
        if (isWillBack_) {
            for (const std::string& file : written) ns::FileManager::removeItem(file);
            return {};
        }
    }
    return result;
}

void QMTImagePickerController::selectedAssetsAfter(const std::vector<ns::Value>& info) {
    auto keep = shared_from_this();
    if (auto delegate = delegateQMT()) delegate->qmtImagePickerController(*this, info);
}

std::optional<ns::Data> QMTImagePickerController::loadUIImageByPHAsset(const photos::AssetPtr& asset) {
    photos::ImageRequestOptions options;
    options.synchronous = true;
    options.resizeMode = photos::ImageRequestResizeMode::Exact;
    options.networkAccessAllowed = false;
    std::optional<ns::Data> result;
    // The request is synchronous, so the handler has run before the call returns; that is what
    // makes capturing the local result by reference valid.
    photos::ImageManager::defaultManager().requestImageDataForAsset(
        asset, options,
        [&result](std::optional<ns::Data> data, const std::string& dataUTI, ui::ImageOrientation,
                  const photos::ImageRequestInfo&) {
            if (!data) return;
            result = isHeif(dataUTI) ? photos::jpegDataFromPictureData(*data) : std::move(data);
        });
    return result;
}

bool QMTImagePickerController::loadVideoByPHAsset(const photos::AssetPtr& asset, const std::string& dataFilePath) {
    const std::vector<photos::AssetResource> resources = photos::AssetResource::assetResourcesForAsset(asset);
    const photos::AssetResource* chosen = nullptr;
    // There is no break, so the last matching resource wins when an asset has several.
    for (const auto& resource : resources) {
        if (resource.type == photos::AssetResourceType::Video || resource.type == photos::AssetResourceType::PairedVideo)
            chosen = &resource;
    }
    // The media type is tested too, because a Live Photo is an image that carries a paired video
    // and must not be copied as a movie.
    if (!chosen || asset->mediaType() != photos::AssetMediaType::Video) return false;
    // The item is delivered only once its file is complete.
    const std::optional<ns::Error> error = photos::AssetResourceManager::defaultManager().writeDataForAssetResourceAndWait(
        *chosen, dataFilePath, photos::AssetResourceRequestOptions{});
    return !error;
}
