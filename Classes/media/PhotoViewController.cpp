// The album tab: the tab itself, the camera loop, the save bar, its menu and dialogs, and the
// alerts. Saving is in PhotoViewController+Save.cpp, the library road in
// PhotoViewController+Library.cpp.
#include "Classes/media/PhotoViewController.h"

#include <cmath>
#include <numbers>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/CameraPicToolBar.h"
#include "Classes/frame/PicViewCommitDialogIOS7.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/SelectDialogIOS7.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/media/GpsInfo.h"
#include "Classes/media/PhotoPickerController.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/Toolbar.h"

namespace {

std::string albumText(const char* key) { return ns::localizedString(key); }

// Holds the registered album weakly, so the registration never keeps a tab alive and
// photoViewCtr1() gives null once the tab has gone. The static sits inside the function, so it is
// made at the first use.
std::weak_ptr<PhotoViewController>& registeredAlbum() {
    static std::weak_ptr<PhotoViewController> album;
    return album;
}

constexpr double kAlbumButtonSide = 36;
constexpr double kMenuPanelWidth = 320;
// A row of 300 at x 10 leaves 10 points free on either side of the 320 wide panel.
constexpr double kMenuRowWidth = 300;
constexpr double kMenuRowX = 10;
constexpr double kMenuLabelRowHeight = 40;

}  // namespace

// ---------------------------------------------------------------- the tab

ui::Color PhotoViewController::saveBarTint() { return ui::Color::rgba(0.298, 0.49, 0.886, 1.0); }

PhotoViewController::PhotoViewController() {
    setHomeDirPath(kHomePath);
    setIdStr(albumText("button_album"));
    setRootPath("/FOLDER");
    setTabID("TABID_ALBUM");
    resetFileData();
    logFileInfoTable();
}

PhotoViewController::~PhotoViewController() {
    // A pending reopening is cancelled first, as there is no tab left for it to serve.
    if (reopenTimer_) ns::RunLoop::main().cancelTimer(reopenTimer_);
    // The picker registration goes with the tab (the sign-out finds no album then).
    if (auto config = commonAppDelegate::config()) {
        // The entry is cleared only while it still names this tab's picker; one registered by
        // another album since then is left alone.
        if (libraryPicker_ && config->tmpQMTPickerController().lock() == libraryPicker_)
            config->setTmpQMTPickerController({});
    }
    if (imagePicker_) imagePicker_->setDelegate({});
}

// The cast is unchecked because this object is itself a PhotoViewController. Callbacks in this
// class take the result as a weak pointer, so that a waiting timer, alert or button does not keep
// the tab alive.
std::shared_ptr<PhotoViewController> PhotoViewController::self() {
    return std::static_pointer_cast<PhotoViewController>(sharedController());
}

void PhotoViewController::setPhotoViewCtr1(const std::weak_ptr<PhotoViewController>& album) { registeredAlbum() = album; }
std::shared_ptr<PhotoViewController> PhotoViewController::photoViewCtr1() { return registeredAlbum().lock(); }

void PhotoViewController::loadView() {
    // The base runs first, as the tool bar is asked for right after it. Without a tool bar of the
    // expected type both icon buttons stay null, which albumClickStep2 allows for.
    FinderViewController::loadView();
    auto toolbar = std::dynamic_pointer_cast<ui::Toolbar>(toolBar());
    if (!toolbar) return;
    std::weak_ptr<PhotoViewController> weak = self();
    auto iconButton = [&](const char* image, void (PhotoViewController::*action)()) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->setFrame(cg::Rect(0, 0, kAlbumButtonSide, kAlbumButtonSide));
        button->setImage(ui::Image::named(image), ui::ControlStates::Normal);
        // The action is bound twice, to the touch on the inner button and to the bar item itself,
        // so that either way of triggering it reaches the same method. The image name doubles as
        // the name of the target's action.
        button->addTarget(this, [weak, action](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) ((*s).*action)();
        }, ui::ControlEvent::TouchUpInside, image);
        auto item = std::make_shared<ui::BarButtonItem>(std::static_pointer_cast<ui::View>(button));
        item->setAction([weak, action](ui::BarButtonItem&) {
            if (auto s = weak.lock()) ((*s).*action)();
        });
        return item;
    };
    buttonAlbum_ = iconButton("ic_menu_gallery", &PhotoViewController::albumClickStep1);
    deviceBtn_ = iconButton("ic_menu_camera", &PhotoViewController::deviceAction);
    toolbar->setItems({ui::BarButtonItem::flexibleSpace(), buttonAlbum_, deviceBtn_}, false);
}

// Shifts the base's edge to the left by the room the two icons take, so that the base's own
// buttons keep clear of them.
double PhotoViewController::rightButtonArrayLeft() const {
    return FinderViewController::rightButtonArrayLeft() - kToolBarButtonsRoom;
}

// The split view is preferred, then the window's root controller. The result is null when there is
// neither, so callers must check it before presenting.
std::shared_ptr<ui::ViewController> PhotoViewController::presentingHost() const {
    if (auto split = mainSplitViewController()) return split;
    auto delegate = commonAppDelegate::object();
    auto window = delegate ? delegate->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

// ---------------------------------------------------------------- the camera loop

void PhotoViewController::deviceAction() {
    if (checkDisabled()) return;
    // Set before the checks below; startNewPhotoPicker and the movie question read it later to
    // decide whether the camera opens again.
    sourceType_ = kSourceCamera;
    using ui::ImagePickerControllerSourceType;
    if (!ui::ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera)) {
        AlertView::alertWithTitle(albumText("title_error"), albumText("word_camera_not_exist"));
        return;
    }
    const auto status = ui::CaptureDeviceAuthorization::authorizationStatusForMediaType(ui::CaptureMediaType::Video);
    if (status == ui::AuthorizationStatus::Restricted || status == ui::AuthorizationStatus::Denied) {
        AlertView::alertWithMessage(albumText("messgae_privacy_camera_setting"));
        return;
    }
    auto picker = makeCameraPicker();
    // Stored before the permission is known, because the answer below compares against it to see
    // whether this request is still the current one.
    imagePicker_ = picker;
    if (status == ui::AuthorizationStatus::Authorized) {
        presentCamera(picker, true);
        return;
    }
    // Not asked yet: the device asks the user first; a refusal shows what the settings say.
    std::weak_ptr<PhotoViewController> weak = self();
    ui::CaptureDeviceAuthorization::requestAccessForMediaType(ui::CaptureMediaType::Video, [weak, picker](bool granted) {
        ns::dispatch::mainAsync([weak, picker, granted] {
            auto s = weak.lock();
            // The answer may come late. If the tab has gone, or a second tap or a sign-out has
            // replaced or dropped the picker meanwhile, it is ignored, and neither a camera nor an
            // alert appears.
            if (!s || s->imagePicker_ != picker) return;
            if (granted) {
                s->presentCamera(picker, true);
            } else {
                s->imagePicker_.reset();
                AlertView::alertWithMessage(albumText("messgae_privacy_camera_setting"));
            }
        });
    });
}

// Only makes and sets up the picker; the caller stores it in imagePicker_ and presents it. No
// capture mode is chosen here, unlike in startNewPhotoPicker, which carries on with the mode used
// last.
std::shared_ptr<PhotoPickerController> PhotoViewController::makeCameraPicker() {
    using ui::ImagePickerControllerSourceType;
    auto picker = PhotoPickerController::make();
    picker->setDelegate(ns::weakSelf<ui::ImagePickerControllerDelegate>(this));
    picker->setMediaTypes(ui::ImagePickerController::availableMediaTypesForSourceType(ImagePickerControllerSourceType::Camera));
    picker->setSourceType(ImagePickerControllerSourceType::Camera);
    picker->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    picker->setVideoQuality(ui::ImagePickerControllerQualityType::Type640x480);
    picker->setShowsCameraControls(true);
    return picker;
}

void PhotoViewController::presentCamera(const std::shared_ptr<PhotoPickerController>& picker, bool animated) {
    auto host = presentingHost();
    if (!host) return;
    SafeModalViewControllerPresenter::present(host, picker, animated);
}

void PhotoViewController::startNewPhotoPicker(const std::string& mediaType) {
    // The one-shot timer that led here is spent, so its number is dropped before anything else; a
    // later cancel would otherwise be aimed at a timer that has already fired.
    reopenTimer_ = 0;
    using ui::ImagePickerControllerSourceType;
    const auto source = sourceType_ == kSourceCamera ? ImagePickerControllerSourceType::Camera
                                                     : ImagePickerControllerSourceType::SavedPhotosAlbum;
    auto picker = PhotoPickerController::make();
    picker->setDelegate(ns::weakSelf<ui::ImagePickerControllerDelegate>(this));
    picker->setMediaTypes(ui::ImagePickerController::availableMediaTypesForSourceType(source));
    picker->setSourceType(source);
    picker->setVideoQuality(ui::ImagePickerControllerQualityType::Type640x480);
    picker->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    if (source == ImagePickerControllerSourceType::Camera) {
        // After a photo the camera opens for photos again; any other media type opens it for
        // video. The capture mode has a meaning for the camera source only, hence the test around
        // it.
        picker->setCameraCaptureMode(mediaType == ui::kMediaTypeImage ? ui::ImagePickerControllerCameraCaptureMode::Photo
                                                                      : ui::ImagePickerControllerCameraCaptureMode::Video);
    }
    imagePicker_ = picker;
    presentCamera(picker, false);
    auto delegate = commonAppDelegate::object();
    if (auto window = delegate ? delegate->window() : nullptr) {
        // The still goes only after the new camera has been presented without animation, so that
        // the screen behind does not show in between.
        if (auto still = window->viewWithTag(kFreezeFrameTag)) still->removeFromSuperview();
    }
}

void PhotoViewController::scheduleReopen() {
    // At most one reopening is pending: a second call replaces the first and starts the delay
    // anew.
    if (reopenTimer_) ns::RunLoop::main().cancelTimer(reopenTimer_);
    std::weak_ptr<PhotoViewController> weak = self();
    // Copied now, so the camera reopens for the medium of this round even if mediaType_ changes
    // before the timer fires.
    const std::string type = mediaType_;
    reopenTimer_ = ns::RunLoop::main().addTimer(kReopenDelay, false, [weak, type] {
        if (auto s = weak.lock()) s->startNewPhotoPicker(type);
    });
}

void PhotoViewController::closeCameraAndReopen() {
    // The still is taken from the camera's view, so it must come before the dismissal, which drops
    // imagePicker_.
    addSubViewForIOS7Camera();
    dismissCameraAndReopen();
}

void PhotoViewController::dismissCameraAndReopen() {
    if (imagePicker_) {
        // Without a delegate the closing picker can no longer report a photo or a cancel to this
        // tab while the next one is on its way.
        imagePicker_->setDelegate({});
        SafeModalViewControllerPresenter::dismiss(imagePicker_, false);
    }
    imagePicker_.reset();
    // The reopening is scheduled even when there was no picker to close, so the camera loop goes
    // on.
    scheduleReopen();
}

// Receives what the camera took. A photo is kept in imageToSave_ and gets the save bar over the
// camera, which stays open until Save or Cancel; a movie stays in its file, and an alert asks
// whether to upload it.
void PhotoViewController::imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) {
    (void)picker;
    mediaType_ = info.mediaType;
    if (mediaType_ == ui::kMediaTypeImage) {
        imageToSave_ = info.originalImage;
        // A new photo: the account signed in now is the one it is kept for.
        workBegun();
        // This name labels the photo when a sign-out keeps it as unsaved work. The upload does not
        // use it: saving makes a new name from the time of the save.
        takenName_ = StorageServiceLogic::uploadNamesAsKnown({Path::fileNameFromTime() + ".jpg"}).front();
        // The texts of the photo before must not pass to this one. The quality, in contrast,
        // starts from the stored setting, or from level 1 when there is no settings record.
        picCommentTitle_.clear();
        picCommentContent_.clear();
        auto record = commonAppDelegate::configDefine();
        picSizeSelectedIndex_ = record ? record->defaultPicSizeSelectedIndex() : 1;
        addSaveImageView();
        return;
    }
    // The alert is answered later, so the path is kept in a member for uploadMovie, which clears
    // it once the movie is queued.
    tempVideoFilePath_ = info.mediaPath();
    showTaggedAlert(kTagMovieQuestion, albumText("title_movie"), albumText("message_question_movie_save2"),
                    {albumText("button_save")}, albumText("alert_cancel"));
}

void PhotoViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    // A strong reference for the length of this method: imagePicker_ may be the last other owner,
    // and it is reset below.
    auto keep = picker.sharedController();
    picker.setDelegate({});
    SafeModalViewControllerPresenter::dismiss(keep, true);
    // Only the current picker is forgotten; a newer one that has already taken its place stays.
    if (keep == imagePicker_) imagePicker_.reset();
    // The loop ends: no photo waits, nothing opens again.
    removeSaveBar();
    // Asked nothing: a photo a sign-out kept stays kept for its account's next sign-in.
    if (imageToSave_) workLeft();
    // Dropped after the test above, which needs it to know whether a photo was waiting.
    imageToSave_.reset();
    // A reopening still pending from an earlier round would bring the camera back after the person
    // has left it.
    if (reopenTimer_) ns::RunLoop::main().cancelTimer(reopenTimer_);
    reopenTimer_ = 0;
}

// Lays a still of the camera's view over the window to cover the gap between closing one camera
// and opening the next; startNewPhotoPicker takes it away again by its tag. It needs a window and
// a picker whose view is loaded and does nothing otherwise, so it must run before the picker is
// dropped.
void PhotoViewController::addSubViewForIOS7Camera() {
    auto delegate = commonAppDelegate::object();
    auto window = delegate ? delegate->window() : nullptr;
    if (!window || !imagePicker_ || !imagePicker_->isViewLoaded()) return;
    // An earlier still is removed first, so that a single one bears the tag and the later removal
    // by tag leaves nothing behind.
    if (auto old = window->viewWithTag(kFreezeFrameTag)) old->removeFromSuperview();
    auto still = StorageServiceLogic::imageWithScreenContents(imagePicker_->view());
    if (!still) return;
    const cg::Size size = still->size();
    auto stillView = std::make_shared<ui::ImageView>(still);
    stillView->setFrame(cg::Rect(0, 0, size.width, size.height));
    auto container = std::make_shared<ui::View>(cg::Rect(0, 0, size.width, size.height));
    container->setTag(kFreezeFrameTag);
    container->addSubview(stillView);
    const cg::Rect bounds = window->bounds();
    const cg::Point centre(bounds.midX(), bounds.midY());
    // A still taken across the window's orientation is turned to lie as the interface does (the
    // window's coordinates here follow the interface, so a still of the same shape is not turned).
    const bool stillLandscape = size.width > size.height;
    // A square counts as not landscape, here and for the still. A still of 1024 by 768 in a window
    // of 768 by 1024 differs in shape, while one of 768 by 1024 does not.
    const bool windowLandscape = bounds.width() > bounds.height();
    const auto orientation = ui::Application::sharedApplication().statusBarOrientation();
    if (stillLandscape != windowLandscape && orientation == ui::InterfaceOrientation::Portrait) {
        container->setCenter(cg::Point(centre.y, centre.x));
        container->setTransform(cg::AffineTransform::makeRotation(-std::numbers::pi / 2));
    } else if (stillLandscape != windowLandscape && orientation == ui::InterfaceOrientation::PortraitUpsideDown) {
        container->setCenter(cg::Point(centre.y, centre.x));
        container->setTransform(cg::AffineTransform::makeRotation(std::numbers::pi / 2));
    } else {
        container->setCenter(centre);
    }
    window->addSubview(container);
}

// ---------------------------------------------------------------- the save bar

void PhotoViewController::buildSaveBar() {
    // The views are made without their final sizes; layoutSaveBar sets the frames once the
    // camera's size is known. The tag must be the one PhotoPickerController looks for on a turn,
    // or the bar would keep its old place.
    saveImageView_ = std::make_shared<ui::View>();
    saveImageView_->setTag(kSaveBarTag);
    auto background = std::make_shared<ui::ImageView>(ui::Image::named("take_photo_bar.jpg"));
    // The background is added before the tool bar and so lies behind it.
    saveImageView_->addSubview(background);
    auto toolbar = std::make_shared<CameraPicToolBar>(cg::Rect(0, PhotoPickerController::kSaveBarToolBarTop, 0,
                                                              PhotoPickerController::kSaveBarToolBarHeight));
    std::weak_ptr<PhotoViewController> weak = self();
    auto act = [weak](void (PhotoViewController::*action)()) {
        return [weak, action](ui::BarButtonItem&) {
            if (auto s = weak.lock()) ((*s).*action)();
        };
    };
    auto cancel = std::make_shared<ui::BarButtonItem>(albumText("alert_cancel"), ui::BarButtonItemStyle::Plain,
                                                      act(&PhotoViewController::itemCancelDialogShow));
    auto menu = std::make_shared<ui::BarButtonItem>(ui::Image::named("take_photo_menu.png"), ui::BarButtonItemStyle::Plain,
                                                    act(&PhotoViewController::itemShowMenu));
    // itemSave is overloaded, and the pointer's type picks the version without arguments, the only
    // shape act can take.
    void (PhotoViewController::*save)() = &PhotoViewController::itemSave;
    auto saveItem = std::make_shared<ui::BarButtonItem>(albumText("button_save_space"), ui::BarButtonItemStyle::Plain, act(save));
    saveBarItems_ = {cancel, menu, saveItem};
    for (const auto& item : saveBarItems_) item->setTintColor(saveBarTint());
    // The two flexible spaces share the free width, which puts Cancel at the left, the menu
    // between them and Save at the right.
    toolbar->setItems({cancel, ui::BarButtonItem::flexibleSpace(), menu, ui::BarButtonItem::flexibleSpace(), saveItem}, false);
    saveImageView_->addSubview(toolbar);
}

void PhotoViewController::addSaveImageView() {
    // The bar lives inside the camera's view, so without a picker there is nowhere to put it.
    if (!imagePicker_) return;
    auto camera = imagePicker_->view();
    if (!saveImageView_) buildSaveBar();
    const cg::Rect frame = camera->frame();
    // The frame may still lie in the other orientation, so only its two side lengths are used and
    // the status bar decides which one is the width. A frame of 1024 by 768 under a portrait
    // status bar gives 768 by 1024, and the bar starts at y 952.
    const double longSide = std::max(frame.width(), frame.height());
    const double shortSide = std::min(frame.width(), frame.height());
    const auto orientation = ui::Application::sharedApplication().statusBarOrientation();
    const bool landscape = orientation == ui::InterfaceOrientation::LandscapeLeft ||
                           orientation == ui::InterfaceOrientation::LandscapeRight;
    const cg::Size size = landscape ? cg::Size(longSide, shortSide) : cg::Size(shortSide, longSide);
    PhotoPickerController::layoutSaveBar(*saveImageView_, size);
    // The bar lies over the photo it saves, not over the live preview.
    if (auto old = camera->viewWithTag(kTakenPhotoTag)) old->removeFromSuperview();
    if (imageToSave_) {
        auto taken = std::make_shared<ui::ImageView>(imageToSave_);
        taken->setTag(kTakenPhotoTag);
        taken->setContentMode(ui::ViewContentMode::ScaleAspectFit);
        taken->setBackgroundColor(ui::Color::black());
        taken->setFrame(cg::Rect(0, 0, size.width, size.height));
        // The photo follows a turn through these flexible sides; the bar is laid out anew by
        // PhotoPickerController.
        taken->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
        camera->addSubview(taken);
    }
    // Added last, so that the bar lies in front of the photo and its buttons can be tapped.
    camera->addSubview(saveImageView_);
}

// Takes the photo and the bar off the camera and forgets the bar, so that the next photo gets a
// fresh one. The photo's view is found through imagePicker_, so a caller that keeps the camera
// open must call this before dropping the picker. Calling it with no bar up does no harm.
void PhotoViewController::removeSaveBar() {
    if (imagePicker_ && imagePicker_->isViewLoaded())
        if (auto taken = imagePicker_->view()->viewWithTag(kTakenPhotoTag)) taken->removeFromSuperview();
    if (saveImageView_) saveImageView_->removeFromSuperview();
    saveImageView_.reset();
    saveBarItems_.clear();
}

// The first button reaches itemCancel through alertViewTag; the alert's own cancel changes
// nothing, and the photo and its bar stay.
void PhotoViewController::itemCancelDialogShow() {
    showTaggedAlert(kTagDiscardQuestion, albumText("title_exit_not_save"), albumText("message_question_exit_not_save"),
                    {albumText("button_exit_not_save")}, albumText("alert_cancel"));
}

void PhotoViewController::itemCancel() {
    // The still is taken while the photo and the bar are on screen, so nothing seems to change
    // until the camera is back.
    addSubViewForIOS7Camera();
    removeSaveBar();
    imageToSave_.reset();
    // The person dropped it: what a sign-out kept of it goes too.
    workSettled();
    dismissCameraAndReopen();
}

// ---------------------------------------------------------------- the menu

void PhotoViewController::itemShowMenu() {
    // Builds the menu anew at each opening: a dark backing over the camera, and on it a centred
    // panel with the comment button, the quality button, the location switch and the close button.
    // The rows are stacked downwards, each placed by the height of the one before it.
    if (!imagePicker_) return;
    auto camera = imagePicker_->view();
    // A menu still open, or still fading out, is taken off at once, so two never lie over each
    // other.
    if (customMenuView_) customMenuView_->removeFromSuperview();
    if (customMenuBackView_) customMenuBackView_->removeFromSuperview();
    std::weak_ptr<PhotoViewController> weak = self();
    auto tapped = [weak](void (PhotoViewController::*action)()) {
        return [weak, action](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) ((*s).*action)();
        };
    };

    customMenuBackView_ = ui::Button::make(ui::ButtonType::Custom);
    // The backing is not laid out again on a turn; a fixed square covers a view of up to 1024
    // points a side in either orientation. It is a button so that a tap beside the panel is caught
    // here and does not reach the save bar.
    customMenuBackView_->setFrame(cg::Rect(0, 0, 1024, 1024));
    customMenuBackView_->setBackgroundColor(ui::Color::black());
    customMenuBackView_->addTarget(this, tapped(&PhotoViewController::cancelCustomMenuView), ui::ControlEvent::TouchUpInside,
                                   "cancelCustomMenuView:");

    auto panel = std::make_shared<ui::View>();
    panel->setBackgroundColor(VHCommonUI::getToolBarColor());
    panel->layer()->setCornerRadius(5.0);
    panel->layer()->setBorderWidth(1.0);
    panel->setTag(kMenuPanelTag);

    auto comment = VHButton::createNewVHButtonDefault();
    const double h = comment->frame().height();
    comment->setFrame(cg::Rect(kMenuRowX, 15, kMenuRowWidth, h));
    comment->setTitle(albumText("button_commit"), ui::ControlStates::Normal);
    comment->addTarget(this, tapped(&PhotoViewController::itemComment), ui::ControlEvent::TouchUpInside, "itemComment");
    panel->addSubview(comment);

    auto quality = VHButton::createNewVHButtonDefault();
    // With buttons 40 high, the comment row starts at y 15, this one at 60, the label at 105 and
    // the close button at 150.
    quality->setFrame(cg::Rect(kMenuRowX, 15 + h + 5, kMenuRowWidth, quality->frame().height()));
    quality->setTitle(albumText("button_image_quality_space"), ui::ControlStates::Normal);
    quality->addTarget(this, tapped(&PhotoViewController::itemSize), ui::ControlEvent::TouchUpInside, "itemSize");
    panel->addSubview(quality);

    auto label = VHLabel::createNewVHLabelBlackBig();
    label->setFont(ui::Font::boldSystemFont(17));
    label->setText(albumText("word_store_location"));
    label->setFrame(cg::Rect(kMenuRowX, quality->frame().maxY() + 5, kMenuRowWidth, kMenuLabelRowHeight));
    panel->addSubview(label);

    gpsSwitch_ = std::make_shared<ui::Switch>();
    auto record = commonAppDelegate::configDefine();
    // Shows the stored setting, or off when there is no settings record. The same setting decides
    // in locationWanted whether a save waits for a place.
    gpsSwitch_->setOn(record && record->defaultRedirectSave());
    const cg::Size switchSize = gpsSwitch_->frame().size;
    // 310 is the right edge of the rows, 10 plus 300. A switch of 50 by 30 would stand at x 260, 5
    // points below the top of the 40 high label row, and so be centred on it.
    gpsSwitch_->setFrame(cg::Rect(310 - switchSize.width, label->frame().minY() + (kMenuLabelRowHeight - switchSize.height) / 2,
                                  switchSize.width, switchSize.height));
    gpsSwitch_->addTarget(this, [weak](ui::Control& control, ui::Event*) {
        auto s = weak.lock();
        auto toggle = dynamic_cast<ui::Switch*>(&control);
        if (s && toggle) s->gpsSwitchChanged(toggle->isOn());
    }, ui::ControlEvent::ValueChanged, "gpsSwitchChanged:");
    panel->addSubview(gpsSwitch_);

    auto close = VHButton::createNewVHButtonRed();
    close->setFrame(cg::Rect(kMenuRowX, label->frame().maxY() + 5, kMenuRowWidth, close->frame().height()));
    close->setTitle(albumText("word_close"), ui::ControlStates::Normal);
    close->addTarget(this, tapped(&PhotoViewController::itemMenuCancel), ui::ControlEvent::TouchUpInside, "itemMenuCancel");
    panel->addSubview(close);

    // The height comes from the last row: a close button ending at y 190 gives a panel 205 high.
    panel->setFrame(cg::Rect(0, 0, kMenuPanelWidth, close->frame().maxY() + 5 + 10));
    // The centring comes after the frame is set, since setting a frame would move the panel back
    // to the corner.
    PhotoPickerController::centreMenuPanel(*panel, camera->bounds().size);
    customMenuView_ = panel;

    // Both start invisible for the fade below, and the backing is added first so that it lies
    // behind the panel.
    customMenuBackView_->setAlpha(0);
    customMenuView_->setAlpha(0);
    camera->addSubview(customMenuBackView_);
    camera->addSubview(customMenuView_);
    // The animation holds these very views and not the members, which may name another menu before
    // it ends.
    auto back = customMenuBackView_;
    ui::View::animate(kMenuFadeDuration, [panel, back] {
        panel->setAlpha(1.0);
        back->setAlpha(0.5);
    });
}

// Fades the menu out and forgets it when the fade has ended. The location request begun by the
// switch is dropped first, before the test for an open menu, so a sign-out, which also calls this,
// ends it in any case.
void PhotoViewController::itemMenuCancel() {
    firtstGPSInfo_.reset();
    auto panel = customMenuView_;
    auto back = customMenuBackView_;
    if (!panel && !back) return;
    std::weak_ptr<PhotoViewController> weak = self();
    ui::View::animate(kMenuFadeDuration,
                      [panel, back] {
                          if (panel) panel->setAlpha(0);
                          if (back) back->setAlpha(0);
                      },
                      [weak, panel, back](bool) {
                          // The captured views are removed whether or not the tab still exists;
                          // only the members need it.
                          if (panel) panel->removeFromSuperview();
                          if (back) back->removeFromSuperview();
                          auto s = weak.lock();
                          if (!s) return;
                          // A menu opened again meanwhile stays.
                          if (s->customMenuView_ == panel) s->customMenuView_.reset(), s->gpsSwitch_.reset();
                          // The backing is compared on its own, so that one belonging to a newer
                          // menu is not forgotten with the old panel.
                          if (s->customMenuBackView_ == back) s->customMenuBackView_.reset();
                      });
}

// Opens the dialog for title and comment, filled with what was entered for this photo before. The
// button order matters: index 0 saves and index 1 cancels, and tessaradialogButtonTouchUpInside
// relies on it.
void PhotoViewController::itemComment() {
    auto dialog = PicViewCommitDialogIOS7::init();
    dialog->setBackgroundColor(ui::Color::white());
    dialog->setDelegate(ns::weakSelf<TessaraAlertViewDelegate>(this));
    dialog->setTag(static_cast<int>(kTagCommentDialog));
    dialog->setTitle(albumText("button_commit_edit"));
    dialog->setButtonTitles({albumText("button_save_space"), albumText("alert_cancel")});
    dialog->titleField()->setText(picCommentTitle_);
    dialog->txtView()->setText(picCommentContent_);
    // The hint appears only while there is no comment, as it would otherwise lie under the text.
    dialog->commitField()->setPlaceholder(picCommentContent_.empty() ? albumText("message_please_input_comment") : std::string());
    // This member owns the dialog while it is shown. The picker gets only a weak reference, which
    // it uses to lay the dialog out again on a turn.
    commentDialog_ = dialog;
    if (imagePicker_) imagePicker_->setPicViewCommitDialogIOS7(dialog);
    dialog->show(ui::Application::sharedApplication().statusBarOrientation());
}

void PhotoViewController::itemSize() {
    auto dialog = std::make_shared<SingleSelectDialogIOS7>();
    dialog->setTag(static_cast<int>(kTagQualityDialog));
    dialog->setDelegate(ns::weakSelf<TessaraAlertViewDelegate>(this));
    dialog->setTitle(albumText("title_image_quality_setting"));
    dialog->setButtonTitles({albumText("button_save_space"), albumText("alert_cancel")});
    // The row chosen is the level given to jpegQualityFor, so the order must stay. For a photo
    // with a long side of 3000 the base is 0.4, and the four rows give about 1.0, 0.8, 0.6 and
    // 0.4.
    dialog->changeDataArrayVH({albumText("button_image_quality_level1"), albumText("button_image_quality_level2"),
                               albumText("button_image_quality_level3"), albumText("button_image_quality_level4")});
    dialog->setSelectIndex(picSizeSelectedIndex_);
    qualityDialog_ = dialog;
    if (imagePicker_) imagePicker_->setSingleSelectDialogIOS7(dialog);
    dialog->show(ui::Application::sharedApplication().statusBarOrientation());
}

// Answers both dialogs of the menu. Index 0 takes over what was chosen or typed; any other index
// changes nothing. In both cases the dialog is then closed and its references are dropped.
void PhotoViewController::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    const std::int64_t tag = dialog.tag();
    if (tag != kTagCommentDialog && tag != kTagQualityDialog) return;
    if (tag == kTagQualityDialog && buttonIndex == 0) {
        if (auto select = dynamic_cast<SingleSelectDialogIOS7*>(&dialog)) {
            picSizeSelectedIndex_ = select->selectIndex();
            // The choice holds for the current photo and is also stored as the default that the
            // next photo starts from.
            if (auto record = commonAppDelegate::configDefine()) {
                record->setDefaultPicSizeSelectedIndex(picSizeSelectedIndex_);
                keepSetting(*record);
            }
        }
    }
    if (tag == kTagCommentDialog && buttonIndex == 0) {
        if (auto commit = dynamic_cast<PicViewCommitDialogIOS7*>(&dialog)) {
            // The texts are read before the close below. They stay in the members until the save
            // puts them into the picture's metadata.
            picCommentTitle_ = commit->titleField()->text();
            picCommentContent_ = commit->txtView()->text();
        }
    }
    // The dialog stays alive through its close.
    std::shared_ptr<TessaraAlertView> keep = tag == kTagCommentDialog ? std::static_pointer_cast<TessaraAlertView>(commentDialog_)
                                                                      : std::static_pointer_cast<TessaraAlertView>(qualityDialog_);
    // The picker forgets the dialog before it closes, so that a turn during the close does not lay
    // it out again.
    if (imagePicker_) {
        if (tag == kTagCommentDialog) imagePicker_->setPicViewCommitDialogIOS7({});
        else imagePicker_->setSingleSelectDialogIOS7({});
    }
    dialog.close();
    if (tag == kTagCommentDialog) commentDialog_.reset();
    else qualityDialog_.reset();
}

void PhotoViewController::gpsSwitchChanged(bool on) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    // Stored at once and not when the menu closes, so a save made right afterwards already follows
    // the new setting.
    record->setDefaultRedirectSave(on);
    keepSetting(*record);
    if (on && record->firstUseGPS()) {
        // The flag is cleared and stored before the request starts, so this first request is made
        // once, whatever the person answers. Later switches only store the setting.
        record->setFirstUseGPS(false);
        keepSetting(*record);
        // The device asks for the permission while the menu is open.
        firtstGPSInfo_ = std::make_unique<GpsInfo>(GpsInfo::ForceStart{});
    }
}

// ---------------------------------------------------------------- alerts

void PhotoViewController::showTaggedAlert(std::int64_t tag, const std::string& title, const std::string& message,
                                          const std::vector<std::string>& buttons, const std::string& cancel) {
    // Maps the alert's answers to alertViewTag: a button reports its place in the list and the
    // cancel button reports -1. In the location alert, Retry is 0, saving without the place is 1
    // and Cancel is -1.
    std::weak_ptr<PhotoViewController> weak = self();
    std::vector<AlertView::Block> blocks;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The index is captured by value, as the loop has long ended when a button is tapped.
        blocks.push_back([weak, tag, i] {
            if (auto s = weak.lock()) s->alertViewTag(tag, static_cast<std::int64_t>(i));
        });
    }
    AlertView::alertWithTitle(title, message, buttons, blocks, cancel, [weak, tag] {
        if (auto s = weak.lock()) s->alertViewTag(tag, -1);
    });
}

// Carries on after an alert, by its tag. A new alert needs its own tag and case here, or its
// answers do nothing.
void PhotoViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    switch (tag) {
        case kTagDiscardQuestion:
            if (buttonIndex == 0) itemCancel();
            return;
        case kTagLocationFailed:
            // Retry runs the save anew, with the wait for a place; the second button forces it,
            // which skips the wait and leaves the place out. On Cancel the photo stays under its
            // save bar.
            if (buttonIndex == 0) itemSave(false);
            if (buttonIndex == 1) itemSave(true);
            return;
        case kTagMovieQuestion:
            if (buttonIndex == 0) uploadMovie();
            // Runs for Save and Cancel alike, so the camera comes back either way. The upload
            // comes first, while the movie's path is still the one just taken.
            if (sourceType_ == kSourceCamera) closeCameraAndReopen();
            return;
        default:
            return;
    }
}
