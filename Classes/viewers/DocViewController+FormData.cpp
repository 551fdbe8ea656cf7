// The form-data operations of the document viewer: the form's data file from the page's JSON,
// photos put into the form, re-packing the package, and saving it to the server. Forms are
// view-only in this design, so nothing on screen starts them; they work when called.
#include <sys/stat.h>

#include <cstdio>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/viewers/DocViewController.h"
#include "Classes/viewers/EHTMLFormData.h"
#include "Classes/viewers/Kolbrand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"

namespace {

bool isRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string readText(const std::string& path) {
    auto data = ns::FileManager::readFile(path);
    return data ? std::string(reinterpret_cast<const char*>(data->data()), data->size()) : std::string();
}

}  // namespace

std::optional<std::string> DocViewController::formDataFile() const {
    if (!formFolder_ || !isRealFolder(*formFolder_)) return std::nullopt;
    return *formFolder_ + kFormDataFile;
}

void DocViewController::repackForm() {
    if (!formFolder_ || localPath_.empty()) return;
    Kolbrand::encodezipFromPath(*formFolder_, localPath_, true);
}

void DocViewController::writeToLocalXML(const std::string& text) {
    auto file = formDataFile();
    if (!file) return;
    const std::string dataFolder = ns::deletingLastPathComponent(*file);
    // The data folder is made inside the form folder only as a real folder.
    if (!isRealFolder(dataFolder)) {
        struct stat st {};
        if (::lstat(dataFolder.c_str(), &st) == 0) return;
        if (!ns::FileManager::createDirectory(dataFolder, false)) return;
    }
    if (!ns::FileManager::writeFile(*file, EHTMLFormData::xmlFromJSONText(text), true)) {
        // What was typed stays in the form on screen and the package keeps the data saved
        // before: the person hears it and saves again.
        AlertView::alertWithTitle(ns::localizedString("message_save_failed_please_try_again"));
        return;
    }
    repackForm();
}

void DocViewController::writeToLocalImages(const ui::ImagePtr& image) {
    if (!image || !formFolder_ || !isRealFolder(*formFolder_)) return;
    auto jpeg = image->jpegData(1.0);
    if (!jpeg) return;
    char name[64];
    std::snprintf(name, sizeof name, "img%f.jpg", ns::now());
    const std::string newName = name;
    const std::string dataFile = *formFolder_ + kFormDataFile;
    // The picture first, then the data that names it: a write that fails leaves the form as it
    // was (never a name without its picture) and is said.
    const std::string photo = ns::appendingPathComponent(*formFolder_, newName);
    if (!ns::FileManager::writeFile(photo, *jpeg, true)) {
        AlertView::alertWithTitle(ns::localizedString("message_save_failed_please_try_again"));
        return;
    }
    std::optional<std::string> oldName;
    if (ns::FileManager::fileExists(dataFile)) {
        auto change = EHTMLFormData::withPhotoName(readText(dataFile), newName);
        // A data file that holds neither the photo element nor the closing root tag is left
        // as it is.
        if (change.text) {
            if (!ns::FileManager::writeFile(dataFile, *change.text, true)) {
                Path::deleteFile(photo);
                AlertView::alertWithTitle(ns::localizedString("message_save_failed_please_try_again"));
                return;
            }
            oldName = change.oldName;
        }
    }
    if (oldName && EHTMLFormData::isPlainFileName(*oldName) && *oldName != newName) {
        const std::string oldPath = ns::appendingPathComponent(*formFolder_, *oldName);
        if (Path::fileExistsAtPath(oldPath)) Path::deleteFile(oldPath);
    }
    repackForm();
    if (webView_) webView_->evaluateJavaScript(EHTMLFormData::changeImageScript(newName));
}

void DocViewController::openLocalImagesLoad() {
    if (photoPicker_ || !isViewLoaded()) return;
    auto picker = QMTImagePickerController::initImagePicker();
    picker->setDelegateQMT(ns::weakSelf<QMTImagePickerControllerDelegate>(this));
    // One photo, taken at the first tap.
    picker->setMaxSelectedCount(1);
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    auto popover = picker->popoverPresentationController();
    popover->setSourceView(view());
    popover->setSourceRect({0, 0, view()->bounds().width(), 110});
    popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
    photoPicker_ = picker;
    // A forced sign-out abandons the picker's export.
    if (auto config = commonAppDelegate::config()) config->setTmpQMTPickerController(picker);
    presentViewController(picker, true, {});
}

void DocViewController::qmtImagePickerControllerWillFinish(AssetTablePicker& grid) {
    (void)grid;
    if (photoPicker_) photoPicker_->dismissViewController(true, {});
}

void DocViewController::qmtImagePickerControllerDidCancel(QMTImagePickerController& picker) {
    if (auto config = commonAppDelegate::config()) config->setTmpQMTPickerController({});
    picker.dismissViewController(true, {});
    photoPicker_.reset();
}

void DocViewController::qmtImagePickerController(QMTImagePickerController& picker, const std::vector<ns::Value>& info) {
    (void)picker;
    if (auto config = commonAppDelegate::config()) config->setTmpQMTPickerController({});
    photoPicker_.reset();
    // Decoded off the main thread; the form takes the photo when it comes.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    ns::dispatch::globalAsync([weak, info] {
        ui::ImagePtr photo;
        for (const ns::Value& item : info) {
            const std::string path = item[QMTImagePickerController::kMediaURLKey].stringValue();
            if (!photo && item[QMTImagePickerController::kMediaTypeKey].stringValue() == QMTImagePickerController::kMediaTypePhoto) {
                if (auto data = ns::FileManager::readFile(path)) photo = ui::imageFromData(*data, kPickedPhotoLimits);
            }
            // The exported files are the viewer's: none is kept.
            if (!path.empty()) ns::FileManager::removeItem(path);
        }
        if (!photo) return;
        ns::dispatch::mainAsync([weak, photo] {
            if (auto viewer = std::dynamic_pointer_cast<DocViewController>(weak.lock())) viewer->writeToLocalImages(photo);
        });
    });
}

void DocViewController::openLocalCamera() {
    using ui::ImagePickerControllerSourceType;
    if (!ui::ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera)) {
        AlertView::alertWithTitle(ns::localizedString("title_error"), ns::localizedString("word_camera_not_exist"));
        return;
    }
    const ui::AuthorizationStatus status =
        ui::CaptureDeviceAuthorization::authorizationStatusForMediaType(ui::CaptureMediaType::Video);
    if (status == ui::AuthorizationStatus::Restricted || status == ui::AuthorizationStatus::Denied) {
        AlertView::alertWithMessage(ns::localizedString("messgae_privacy_camera_setting"));
        return;
    }
    auto camera = ui::ImagePickerController::make();
    camera->setSourceType(ImagePickerControllerSourceType::Camera);
    camera->setMediaTypes(ui::ImagePickerController::availableMediaTypesForSourceType(ImagePickerControllerSourceType::Camera));
    camera->setVideoQuality(ui::ImagePickerControllerQualityType::Type640x480);
    camera->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    camera->setCameraCaptureMode(ui::ImagePickerControllerCameraCaptureMode::Photo);
    camera->setDelegate(ns::weakSelf<ui::ImagePickerControllerDelegate>(this));
    // The local package stays while the camera covers the viewer.
    isEnterPhoto_ = true;
    presentViewController(camera, true, {});
}

void DocViewController::imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) {
    isEnterPhoto_ = false;
    picker.dismissViewController(true, {});
    if (const std::string movie = info.mediaPath(); !movie.empty()) ns::FileManager::removeItem(movie);
    writeToLocalImages(info.originalImage);
}

void DocViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    isEnterPhoto_ = false;
    picker.dismissViewController(true, {});
}

void DocViewController::saveAction() {
    if (!localPath_.empty()) {
        // Moved into the queue's folder and queued in one step.
        const auto answer = StorageServiceLogic::uploadFileByMovingFile(
            localPath_, fileuk_, kFormUploadType, displayName_, false, filetimestamp_, std::nullopt, std::string());
        if (answer.code == kUploadTooLarge) AlertView::alertWithTitle(ns::localizedString("message_upload_failed_maxsize2"));
        // Not queued: the form stays open with what was entered, for Save again (the queue said
        // why when it refused; the rest is said here).
        if (!answer.done()) {
            if (!answer.notQueued() && answer.code != kUploadTooLarge) StorageServiceLogic::alertUploadNotDone(answer);
            return;
        }
    }
    if (auto config = commonAppDelegate::config()) config->setIsAllowScreenOrientation(false);
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(true);
    SafeModalViewControllerPresenter::dismiss(presentedScreen(), true);
}
