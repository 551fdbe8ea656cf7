// The album tab: saving a photo (the location wait, the quality, one JPEG encoding with its
// metadata written in one pass, the queued upload) and uploading a movie.
#include "Classes/media/PhotoViewController.h"

#include <algorithm>
#include <cstdio>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/PhotoComment.h"
#include "Classes/media/GpsInfo.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/media/PhotoPickerController.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/uikit/controllers/DevicePermissions.h"

namespace {

std::string photoSaveText(const char* key) { return ns::localizedString(key); }

// The upload name of a new photo or movie: the time of saving and the extension.
std::string photoSaveName(const char* extension) { return Path::fileNameFromTime() + "." + extension; }

// What a photo awaiting its save bar is kept with.
constexpr const char* kPhotoWorkPixels = "png";
constexpr const char* kPhotoWorkQuality = "quality";
constexpr const char* kPhotoWorkTitle = "title";
constexpr const char* kPhotoWorkComment = "comment";
constexpr const char* kPhotoWorkName = "name";

}  // namespace

double PhotoViewController::jpegQualityFor(std::int64_t level, double longSide) {
    // The base quality is a single-precision value widened to double.
    const double base = longSide > 1680.0 ? static_cast<double>(0.4f) : static_cast<double>(0.7f);
    switch (level) {
        case 0:
            return 1.0;
        case 1:
            return base + 2 * (1 - base) / 3;
        case 2:
            return base + (1 - base) / 3;
        case 3:
            return base;
        default:
            return 1.0;
    }
}

std::string PhotoViewController::remotePathForName(const std::string& name) {
    auto settings = commonAppDelegate::settings();
    const std::string folder = settings ? settings->uploadFolderOfAlbum() : std::string(Path::kPhotosFolder);
    const std::string fileFolder = Path::filePathFromPath(folder).value_or(folder);
    const std::string remote = fileFolder + "/" + name;
    return Path::urlPathFromPath(remote).value_or(remote);
}

bool PhotoViewController::locationWanted() {
    auto record = commonAppDelegate::configDefine();
    return record && record->defaultRedirectSave() && CurrentNetworkStatus::reachable();
}

void PhotoViewController::itemSave(bool force) {
    // A tap during the location wait (the run loop turns) waits for the save under way.
    if (saving_ || !imageToSave_) return;
    if (!force && locationWanted()) {
        saving_ = true;
        bool failed = false;
        {
            GpsInfo fix;
            // Reckoned on the monotonic clock: a wall clock set meanwhile neither ends the wait nor
            // stretches it.
            const ns::Clock& clock = ns::clock();
            const double deadline = clock.monotonicNow() + kLocationWaitLimit;
            while (!fix.isFinish() && clock.monotonicNow() < deadline)
                ns::RunLoop::current().runOnce(kLocationWaitSlice);
            // A service that never answered counts as a failed fix.
            failed = !fix.isFinish() || fix.finishError().has_value();
        }
        saving_ = false;
        // The camera may have gone meanwhile (a sign-out): nothing is left to save.
        if (!imageToSave_) return;
        if (failed) {
            showTaggedAlert(kTagLocationFailed, std::string(), photoSaveText("messgae_failed_to_obtain_location_info"),
                            {photoSaveText("button_retry"), photoSaveText("button_save_without_update")},
                            photoSaveText("alert_cancel"));
            return;
        }
    }
    // The photo is let go of only once it is queued: on a refusal (a full or read-only disk, said
    // by the queue) the save bar stays over it, and Save again queues it.
    if (!saveImageToServer(force)) return;
    // Queued: what a sign-out kept of it goes.
    workSettled();
    addSubViewForIOS7Camera();
    removeSaveBar();
    dismissCameraAndReopen();
}

bool PhotoViewController::saveImageToServer(bool isForceSave) {
    if (!imageToSave_) return false;
    const std::string name = photoSaveName("jpg");
    const std::string remotePath = remotePathForName(name);
    const cg::Size size = imageToSave_->size();
    const double quality = jpegQualityFor(picSizeSelectedIndex_, std::max(size.width, size.height));
    auto tagged = encodePhoto(imageToSave_, quality, picCommentTitle_, picCommentContent_,
                              !isForceSave && locationWanted());
    if (!tagged) {
        AlertView::alertWithTitle(photoSaveText("title_error"), photoSaveText("message_photo_not_saved"));
        return false;
    }
    const auto answer = StorageServiceLogic::uploadImage(*tagged, remotePath, ns::Date::now(), nullptr);
    // One the queue refused was said by it.
    if (!answer.done()) {
        if (!answer.notQueued()) StorageServiceLogic::alertUploadNotDone(answer);
        return false;
    }
    imageToSave_.reset();
    return true;
}

std::optional<ns::Data> PhotoViewController::encodePhoto(const ui::ImagePtr& photo, double quality, const std::string& title,
                                                        const std::string& comment, bool withPlace) {
    if (!photo) return std::nullopt;
    // The picture as it is shown, with no orientation tag: an image holds its pixels turned
    // upright beside the stored ones (turned once, when it was made), so a photo taken sideways
    // is encoded straight from those, with no redraw and no copy of them.
    auto jpeg = photo->orientation() == ui::ImageOrientation::Up ? photo->jpegData(quality)
                                                                 : photo->normalized()->jpegData(quality);
    if (!jpeg) return std::nullopt;
    // The title and comment, and the place when wanted, in one pass over the metadata: the
    // compressed picture stays as encoded.
    cg::MetadataChanges changes;
    changes.userComment = makePhotoCommentXml(title, comment);
    if (withPlace) GpsInfo::addGPSChanges(changes);
    return cg::writeImageMetadata(*jpeg, changes);
}

void PhotoViewController::uploadMovie() {
    const std::string name = photoSaveName("mov");
    if (tempVideoFilePath_.empty() || !Path::fileExistsAtPath(tempVideoFilePath_)) {
        AlertView::alertWithTitle(photoSaveText("title_movie"), photoSaveText("message_movie_not_saved"));
        return;
    }
    // Moved into the queue's folder and queued in one step; one that could not be queued was said.
    const auto answer = StorageServiceLogic::uploadFileByMovingFile(tempVideoFilePath_, remotePathForName(name),
                                                                    kUploadType, name, true, std::nullopt, std::nullopt);
    // Not queued: the movie stays where it was taken (the queue said why).
    if (!answer.done()) {
        if (!answer.notQueued()) StorageServiceLogic::alertUploadNotDone(answer);
        return;
    }
    tempVideoFilePath_.clear();
}

// ---------------------------------------------------------------- unsaved work

std::optional<HeldWork> PhotoViewController::heldWork() const {
    if (!imageToSave_ || mediaType_ != ui::kMediaTypeImage) return std::nullopt;
    // Its pixels as they are shown, without loss; the quality is applied by the Save.
    auto pixels = imageToSave_->pngData();
    if (!pixels) return std::nullopt;
    const std::string name = takenName_.empty() ? photoSaveText("button_photo") : takenName_;
    ns::Value state = ns::Value::dictionary({{kPhotoWorkPixels, ns::Value(std::move(*pixels))},
                                             {kPhotoWorkQuality, picSizeSelectedIndex_},
                                             {kPhotoWorkTitle, picCommentTitle_},
                                             {kPhotoWorkComment, picCommentContent_},
                                             {kPhotoWorkName, name}});
    return HeldWork{kUnsavedWorkKind, name, std::move(state)};
}

void PhotoViewController::signedOut() {
    if (reopenTimer_) ns::RunLoop::main().cancelTimer(reopenTimer_);
    reopenTimer_ = 0;
    itemMenuCancel();
    removeSaveBar();
    if (imagePicker_) {
        imagePicker_->setDelegate({});
        if (imagePicker_->presentingViewController()) SafeModalViewControllerPresenter::dismiss(imagePicker_, false);
    }
    imagePicker_.reset();
    imageToSave_.reset();
    picCommentTitle_.clear();
    picCommentContent_.clear();
    takenName_.clear();
    workLeft();
}

bool PhotoViewController::restoreWork(const ns::Value& state) {
    const ns::Data* pixels = state[kPhotoWorkPixels].asData();
    auto photo = pixels ? ui::Image::fromData(*pixels) : nullptr;
    if (!photo) return false;
    using ui::ImagePickerControllerSourceType;
    if (!ui::ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera)) return false;
    if (ui::CaptureDeviceAuthorization::authorizationStatusForMediaType(ui::CaptureMediaType::Video) !=
        ui::AuthorizationStatus::Authorized)
        return false;
    auto host = presentingHost();
    if (!host) return false;
    // Whatever this screen showed before makes room for it.
    signedOut();
    sourceType_ = kSourceCamera;
    mediaType_ = ui::kMediaTypeImage;
    imageToSave_ = photo;
    const std::int64_t quality = state[kPhotoWorkQuality].integerValue();
    picSizeSelectedIndex_ = quality >= 0 && quality <= 3 ? quality : 1;
    picCommentTitle_ = state[kPhotoWorkTitle].stringValue();
    picCommentContent_ = state[kPhotoWorkComment].stringValue();
    takenName_ = state[kPhotoWorkName].stringValue();
    auto picker = makeCameraPicker();
    imagePicker_ = picker;
    std::weak_ptr<PhotoViewController> weak = self();
    // The save bar over the photo once the camera shows.
    SafeModalViewControllerPresenter::present(host, picker, false, [weak, picker] {
        auto s = weak.lock();
        if (s && s->imagePicker_ == picker && s->imageToSave_) s->addSaveImageView();
    });
    return true;
}
