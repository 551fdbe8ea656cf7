// The album tab: picking photos and videos from the device's library and uploading them as
// exported, and the picker's registration for a forced sign-out.
#include "Classes/media/PhotoViewController.h"

#include <thread>

#include "Classes/data/AppConfig.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"

namespace {

std::string libraryText(const char* key) { return ns::localizedString(key); }

void alertAlbumMissing() {
    AlertView::alertWithTitle(libraryText("title_error"), libraryText("message_album_not_exist"));
}

}  // namespace

// Goes on to the picker when library access is granted in full or in part. A denial ends in an
// alert that points to the settings, since the device does not ask a second time; the undecided
// and restricted states both go through a request.
void PhotoViewController::albumClickStep1() {
    if (checkDisabled()) return;
    switch (ui::PhotoLibraryAuthorization::authorizationStatus()) {
        case ui::AuthorizationStatus::Denied:
            AlertView::alertWithTitle(libraryText("title_error"), libraryText("messgae_load_image_setting"));
            return;
        case ui::AuthorizationStatus::NotDetermined:
        case ui::AuthorizationStatus::Restricted: {
            std::weak_ptr<PhotoViewController> weak = self();
            // The answer arrives on a platform queue; both outcomes go on on the main thread.
            ui::PhotoLibraryAuthorization::requestAuthorization([weak](ui::AuthorizationStatus status) {
                ns::dispatch::mainAsync([weak, status] {
                    // The alert needs no tab, so a refusal is told even when the tab has gone
                    // meanwhile. Only the next step needs the tab and locks the weak pointer.
                    if (status != ui::AuthorizationStatus::Authorized) {
                        alertAlbumMissing();
                        return;
                    }
                    if (auto s = weak.lock()) s->albumClickStep2();
                });
            });
            return;
        }
        case ui::AuthorizationStatus::Authorized:
        case ui::AuthorizationStatus::Limited:
            albumClickStep2();
            return;
    }
}

void PhotoViewController::albumClickStep2() {
    // The movie question reads this later and closes and reopens the camera only for the camera
    // source.
    sourceType_ = kSourceSavedPhotos;
    if (photos::PhotoLibrary::folder().empty()) {
        alertAlbumMissing();
        return;
    }
    auto picker = QMTImagePickerController::initImagePicker();
    picker->setDelegateQMT(ns::weakSelf<QMTImagePickerControllerDelegate>(this));
    // The config's reference is weak and lets a sign-out find the open picker; libraryPicker_ is
    // the strong one that keeps it until reSetPopView.
    if (auto config = commonAppDelegate::config()) config->setTmpQMTPickerController(picker);
    setPhotoViewCtr1(self());
    libraryPicker_ = picker;
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    picker->setPreferredContentSize(cg::Size(320, 480));
    auto popover = picker->popoverPresentationController();
    popover->setBarButtonItem(buttonAlbum_);
    // A popover needs an anchor. The button is null when loadView found no tool bar, and the tab's
    // own view then takes its place.
    if (!buttonAlbum_) popover->setSourceView(view());
    popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
    presentViewController(picker, true, {});
}

// Only closes the picker. libraryPicker_ and the registration stay until the picked items arrive
// and reSetPopView drops them.
void PhotoViewController::qmtImagePickerControllerWillFinish(AssetTablePicker& grid) {
    (void)grid;
    if (libraryPicker_) libraryPicker_->dismissViewController(true, {});
}

void PhotoViewController::qmtImagePickerControllerDidCancel(QMTImagePickerController& picker) {
    picker.dismissViewController(true, {});
    reSetPopView();
}

void PhotoViewController::qmtImagePickerController(QMTImagePickerController& picker, const std::vector<ns::Value>& info) {
    (void)picker;
    // A copy of every item: the thread works on the list as it was when it started.
    finishInfo_ = info;
    // The detached thread captures its list and not the tab, so the tab may go away while items
    // are still being queued.
    std::thread([items = finishInfo_] { doUploadTask(items); }).detach();
    reSetPopView();
}

// Queues the items one after another and gives one alert at the end, however many failed. Of three
// items, one without an exported file, one queued and one refused by the queue, it returns 1 and
// counts one failure.
std::size_t PhotoViewController::doUploadTask(const std::vector<ns::Value>& items) {
    std::size_t queued = 0;
    std::size_t failed = 0;
    for (const ns::Value& item : items) {
        const std::string exported = item[QMTImagePickerController::kMediaURLKey].stringValue();
        // Whatever is not marked as a photo is named as a movie, with ".mov".
        const bool photo = item[QMTImagePickerController::kMediaTypeKey].stringValue() == QMTImagePickerController::kMediaTypePhoto;
        const std::string name = Path::fileNameFromTime() + (photo ? ".jpg" : ".mov");
        if (exported.empty()) {
            // Nothing to send for this item (the export failed); the others go on.
            ++failed;
            continue;
        }
        // Stays absent when the item carries no date, and the upload is then queued without a
        // creation time.
        std::optional<ns::Date> created;
        const ns::Value& date = item[QMTImagePickerController::kCreateDateKey];
        if (const ns::Date* when = date.asDate()) created = *when;
        // Moved into the queue's folder and queued in one step; one that could not be queued was said.
        const auto answer = StorageServiceLogic::uploadFileByMovingFile(
            exported, remotePathForName(name), kUploadType, name, true, std::nullopt, created);
        if (answer.done()) {
            ++queued;
        } else if (answer.outcome == StorageServiceLogic::UploadOutcome::noFile) {
            // Only a missing file is counted here. Other refusals were already told by the queue,
            // and counting them would alert twice.
            ++failed;
        }
    }
    if (failed > 0) AlertView::alertWithTitle(libraryText("title_error"), libraryText("message_picked_item_not_saved"));
    return queued;
}

// Forgets the picker in both places but does not close it; the callers have that done beforehand.
void PhotoViewController::reSetPopView() {
    if (auto config = commonAppDelegate::config()) config->setTmpQMTPickerController({});
    libraryPicker_.reset();
}
