// The contact editor's card photo: the four buttons, the photo picker and the camera.
#include "Classes/phonebook/PhoneBookEditController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/phonebook/ContactCardImage.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/ImageView.h"

namespace {

// A picked file larger than this is no picture the card can hold (a movie, most likely), and
// is not read into memory.
constexpr std::uint64_t kMaxPickedCardFileBytes = 128u << 20;

void alertCardImageNotReadable() {
    AlertView::alertWithTitle(ns::localizedString("title_error"), ns::localizedString("message_image_not_readable"));
}

// The picture of the picker's first item; nullptr when it is none that can be read. Every
// exported file is the editor's and is removed.
std::shared_ptr<const ui::Image> pickedCardPicture(const std::vector<ns::Value>& info) {
    std::shared_ptr<const ui::Image> picture;
    for (std::size_t i = 0; i < info.size(); ++i) {
        const std::string path = info[i][QMTImagePickerController::kMediaURLKey].stringValue();
        // The loop passes over all items although item 0 alone can become the picture, because the
        // files of the others have to be removed as well. A video in first place is not decoded
        // but is removed too.
        if (i == 0 && !path.empty() &&
            info[i][QMTImagePickerController::kMediaTypeKey].stringValue() != QMTImagePickerController::kMediaTypeVideo) {
            // The size is asked before the file is read, so an oversized file never reaches
            // memory. The limit is 128 * 1,048,576 = 134,217,728 bytes, and a file of exactly that
            // size is still read. A file whose size can't be told is skipped and gives no picture.
            const auto size = ns::FileManager::fileSize(path);
            if (size && *size <= kMaxPickedCardFileBytes) {
                if (const auto bytes = ns::FileManager::readFile(path)) picture = phonebook::decodePickedCardImage(*bytes);
            }
        }
        // Removed after the decoding, which needs the file, and whether or not a picture came of
        // it.
        if (!path.empty()) ns::FileManager::removeItem(path);
    }
    return picture;
}

}  // namespace

// ---------------------------------------------------------------- the image operations

std::shared_ptr<const ui::Image> PhoneBookEditController::fitToCard(const std::shared_ptr<const ui::Image>& image) {
    return phonebook::fitToCard(image);
}

std::shared_ptr<const ui::Image> PhoneBookEditController::rotateImage(const std::shared_ptr<const ui::Image>& image,
                                                                      std::int64_t orient) {
    return phonebook::rotateCardImage(image, orient);
}

// The last step for a picture from either the photo picker or the camera. The picture must already
// be upright, as nothing here turns it. No picture, one outside the card's bounds and a failed
// conversion all end the same way: one alert, false, and the card left as it was. The bounds are
// tested before the conversion starts.
bool PhoneBookEditController::takeUprightPhoto(const std::shared_ptr<const ui::Image>& upright) {
    const auto photo = upright && phonebook::isWithinCardBounds(*upright) ? phonebook::cardPhotoFromUpright(upright)
                                                                          : nullptr;
    if (!photo) {
        alertCardImageNotReadable();
        return false;
    }
    setCardImage(photo);
    return true;
}

// ---------------------------------------------------------------- the buttons

void PhoneBookEditController::leftClick() {
    // The placeholder card is no photo: there is nothing to turn.
    if (!cardImage_) return;
    auto turned = rotateImage(cardImage_, 3);  // right: a quarter turn clockwise
    // A failed turn leaves both the picture and the change flag alone.
    if (!turned) return;
    cardImage_ = std::move(turned);
    // Without this flag the turn would be lost: isContentsChanged would not count it and
    // writeFormIntoRecord would leave the stored photo. Four turns bring the picture round to
    // where it began and still count as a change.
    cardImageChanged_ = true;
    ui::View::beginAnimations(kImageShowAnimation);
    ui::View::setAnimationDuration(kImageShowDuration);
    ui::View::setAnimationCurve(ui::ViewAnimationCurve::EaseOut);
    // The button gets a fitted copy while cardImage_ keeps the turned picture itself, so the next
    // turn does not start from the fitted one. Setting it between begin and commit makes the
    // change part of the animation.
    if (cardPicBtn_) cardPicBtn_->setImage(fitToCard(cardImage_));
    ui::View::commitAnimations();
}

// No picture stands for a deleted photo: once the change is flagged, writeFormIntoRecord stores an
// empty string for it.
void PhoneBookEditController::deleteClick() { setCardImage(nullptr); }

// Settles the permission for the photo library; albumClickStep2 then shows the picker. The work is
// split because the person's answer can come long after this method has returned, whereas a
// permission already given leads on at once.
void PhoneBookEditController::albumClickStep1() {
    using ui::AuthorizationStatus;
    switch (ui::PhotoLibraryAuthorization::authorizationStatus()) {
        case AuthorizationStatus::NotDetermined:
        case AuthorizationStatus::Restricted: {
            std::weak_ptr<PhoneBookEditController> weak = self();
            ui::PhotoLibraryAuthorization::requestAuthorization([weak](AuthorizationStatus status) {
                if (status != AuthorizationStatus::Authorized) {
                    AlertView::alertWithTitle(ns::localizedString("title_error"),
                                              ns::localizedString("message_album_not_exist"));
                    return;
                }
                // The picker has to be presented on the main thread. The editor is held weakly
                // over the wait, so closing it while the question is open just drops the answer.
                VHCommon::runInMainThread([weak] {
                    if (auto editor = weak.lock()) editor->albumClickStep2();
                });
            });
            return;
        }
        // A refusal already given is not asked about again; an alert is all that follows.
        case AuthorizationStatus::Denied:
            AlertView::alertWithTitle(ns::localizedString("title_error"),
                                      ns::localizedString("messgae_load_image_setting"));
            return;
        case AuthorizationStatus::Authorized:
        case AuthorizationStatus::Limited:
            albumClickStep2();
            return;
    }
}

// Expects the permission to be settled by albumClickStep1 and checks just that the device has a
// photo library at all.
void PhoneBookEditController::albumClickStep2() {
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerControllerSourceType::PhotoLibrary)) {
        AlertView::alertWithTitle(ns::localizedString("title_error"), ns::localizedString("message_album_not_exist"));
        return;
    }
    auto picker = QMTImagePickerController::initImagePicker();
    picker->setDelegateQMT(ns::weakSelf<QMTImagePickerControllerDelegate>(this));
    // The picker's result is a list, but the card holds one picture, so one is the most that can
    // be selected.
    picker->setMaxSelectedCount(1);
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    picker->setPreferredContentSize(cg::Size(kPickerWidth, kPickerHeight));
    auto popover = picker->popoverPresentationController();
    popover->setBarButtonItem(buttonAlbum_);
    popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
    // Held before presenting, because the picker's answers work through this member: one dismisses
    // it, the others release it.
    photoPicker_ = picker;
    auto config = commonAppDelegate::config();
    // Held there while shown: a forced sign-out abandons the picker's export.
    if (config) config->setTmpQMTPickerController(picker);
    // The flag is up just while the present call runs; it is down again when this method returns,
    // with the picker still on screen.
    if (config) config->setIsOpenUIPopoverController(true);
    presentViewController(picker, true, {});
    if (config) config->setIsOpenUIPopoverController(false);
}

// Ends the editor's hold on the photo picker, on cancel as well as on a result.
void PhoneBookEditController::releasePhotoPicker() {
    if (auto config = commonAppDelegate::config()) {
        // The shared slot is emptied just when it still refers to this picker, so one put there
        // since by another screen stays. The comparison needs photoPicker_, which is why the
        // member is reset afterwards.
        if (config->tmpQMTPickerController().lock() == photoPicker_) config->setTmpQMTPickerController({});
    }
    photoPicker_.reset();
}

void PhoneBookEditController::deviceAction() {
    using ui::ImagePickerControllerSourceType;
    // Checked before the permission, so that a device without a camera is told so and the person
    // is not asked for an access of no use.
    if (!ui::ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera)) {
        AlertView::alertWithTitle(ns::localizedString("title_error"), ns::localizedString("word_camera_not_exist"));
        return;
    }
    const auto status = ui::CaptureDeviceAuthorization::authorizationStatusForMediaType(ui::CaptureMediaType::Video);
    // Both states end here with the hint at the privacy setting. With Authorized handled next,
    // what remains below is the state in which the question is still to be put.
    if (status == ui::AuthorizationStatus::Restricted || status == ui::AuthorizationStatus::Denied) {
        AlertView::alertWithMessage(ns::localizedString("messgae_privacy_camera_setting"));
        return;
    }
    if (status == ui::AuthorizationStatus::Authorized) {
        presentCamera(false);
        return;
    }
    // Not asked yet: the device asks the person first and keeps the answer; a refusal says
    // where the setting is.
    std::weak_ptr<PhoneBookEditController> weak = self();
    ui::CaptureDeviceAuthorization::requestAccessForMediaType(
        ui::CaptureMediaType::Video, [weak](bool granted) {
            // Moved to the main thread for the alert and the camera. The editor is looked up there
            // and not earlier, since it may close between the answer and this step.
            VHCommon::runInMainThread([weak, granted] {
                auto editor = weak.lock();
                if (!editor) return;
                if (!granted) {
                    AlertView::alertWithMessage(ns::localizedString("messgae_privacy_camera_setting"));
                    return;
                }
                // Not for an editor that has closed, nor twice; the prompt may still be on its way
                // out, so the camera waits for it.
                if (editor->cameraPicker_ || !editor->isViewLoaded() || !editor->view()->windowView()) return;
                editor->presentCamera(true);
            });
        });
}

// Shows the camera for one photo. afterCurrent is true when the permission prompt has just been
// answered, and false when nothing had to be asked.
void PhoneBookEditController::presentCamera(bool afterCurrent) {
    using ui::ImagePickerControllerSourceType;
    auto camera = ui::ImagePickerController::make();
    camera->setSourceType(ImagePickerControllerSourceType::Camera);
    // The editor holds the camera through cameraPicker_, so a strong link back would keep both
    // alive.
    camera->setDelegate(ns::weakSelf<ui::ImagePickerControllerDelegate>(this));
    camera->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    camera->setVideoQuality(ui::ImagePickerControllerQualityType::Type640x480);
    camera->setShowsCameraControls(true);
    // Also marks that a camera is open: deviceAction tests it before presenting after the prompt.
    // Both camera answers clear it, or that path would never open the camera again.
    cameraPicker_ = camera;
    if (afterCurrent) {
        presentViewControllerAfterCurrent(camera, true, {});
    } else {
        presentViewController(camera, true, {});
    }
}

// ---------------------------------------------------------------- the photo picker's answers

void PhoneBookEditController::qmtImagePickerControllerWillFinish(AssetTablePicker& grid) {
    (void)grid;
    // The export goes on; the picker stays held until its result comes.
    if (photoPicker_) photoPicker_->dismissViewController(true, {});
}

void PhoneBookEditController::qmtImagePickerControllerDidCancel(QMTImagePickerController& picker) {
    // Dismissed before the release, which gives up the editor's hold on the picker. No result
    // follows a cancel, so nothing has to be kept for later.
    picker.dismissViewController(true, {});
    releasePhotoPicker();
}

void PhoneBookEditController::qmtImagePickerController(QMTImagePickerController& picker,
                                                       const std::vector<ns::Value>& info) {
    (void)picker;
    // Comes before the test for an empty result, so an abandoned export releases the picker as
    // well.
    releasePhotoPicker();
    // Nothing chosen (or the export abandoned): nothing changes.
    if (info.empty()) return;
    // Decoded off the main thread; the card takes it when it comes.
    std::weak_ptr<PhoneBookEditController> weak = self();
    // The list is copied into the task, because the caller's reference need not outlast this call.
    // The task runs even when the editor has closed, so the exported files are still removed.
    ns::dispatch::globalAsync([weak, info] {
        auto picture = pickedCardPicture(info);
        ns::dispatch::mainAsync([weak, picture = std::move(picture)] {
            auto editor = weak.lock();
            if (!editor) return;
            if (!picture) {
                alertCardImageNotReadable();
                return;
            }
            // Checks the bounds and raises its own alert, so the returned value is not needed
            // here.
            editor->takeUprightPhoto(picture);
        });
    });
}

// ---------------------------------------------------------------- the camera's answers

void PhoneBookEditController::afterCameraDismissed() {
    // Presents an empty controller and takes it down within the same call, both without animation.
    // This runs as the completion of the camera's dismissal, when the camera is no longer in the
    // way of another presentation.
    auto blank = std::make_shared<ui::ViewController>();
    presentViewController(blank, false, {});
    blank->dismissViewController(false, {});
}

void PhoneBookEditController::imagePickerController(ui::ImagePickerController& picker,
                                                    const ui::ImagePickerMediaInfo& info) {
    // A movie is never asked for; should one come, its file is not kept.
    if (const std::string movie = info.mediaPath(); !movie.empty()) ns::FileManager::removeItem(movie);
    // The picture is taken as a shared pointer before the camera is let go, so it lives on without
    // it. Anything but an image gives null: the camera then closes with no alert and the card
    // stays.
    const auto original = info.mediaType == ui::kMediaTypeImage ? info.originalImage : nullptr;
    cameraPicker_.reset();
    std::weak_ptr<PhoneBookEditController> weak = self();
    SafeModalViewControllerPresenter::dismiss(picker.sharedController(), true, [weak] {
        if (auto editor = weak.lock()) editor->afterCameraDismissed();
    });
    if (!original) return;
    // Held to the card's bounds before the upright redraw takes its memory.
    if (!phonebook::isWithinCardBounds(*original)) {
        alertCardImageNotReadable();
        return;
    }
    // The raw photo is turned upright here. takeUprightPhoto then tests the bounds a second time,
    // now on the redrawn picture.
    takeUprightPhoto(CalendarDataManager::scaleAndRotateImage(original));
}

// Closes the camera by the same path as a taken photo and leaves the card and its change flag
// alone.
void PhoneBookEditController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    cameraPicker_.reset();
    std::weak_ptr<PhoneBookEditController> weak = self();
    SafeModalViewControllerPresenter::dismiss(picker.sharedController(), true, [weak] {
        if (auto editor = weak.lock()) editor->afterCameraDismissed();
    });
}
