#pragma once
// PhotoViewController: the album tab. A file browser fixed to the album folder "/FOLDER/Photos"
// of the personal tree, with two tool-bar buttons:
//
//  - the camera button opens the camera in a loop: after each photo is saved or dropped, and
//    after each movie is answered, the camera closes (a still of it covering the window, view tag
//    200001) and opens again 2.0 s later, until the user cancels the camera itself;
//  - the album button opens the multi-pick photo and video picker in a popover; what is picked
//    is uploaded as exported, on a thread of its own.
//
// A photo taken waits under the save bar (view tag 3333 in the camera view): Cancel asks to drop
// it (alert 2202), the menu (panel 132421) sets its title and comment (dialog 2203), its
// quality level (dialog 2204, also stored as the next default) and whether the place is stored,
// and Save encodes it once as JPEG at the level's quality, writes the title and comment and, with
// the location switch on and the network reachable, the GPS tags into its metadata, and queues
// its upload into the album's upload folder. The location wait turns the main run loop in
// 0.05 s slices and gives up after 30 s; a failed fix asks (alert 2205) to retry, save without
// the place, or cancel. A movie asks (alert 2) whether to upload it.
//
// A photo awaiting its save bar is unsaved work (HoldsUnsavedWork, kind "photo"), the account's
// signed in when it was taken: a sign-out keeps its pixels (PNG), its quality level, title and
// comment, and the album lets go of it and of its camera (signedOut()), so that no other account
// finds it there. At that account's next sign-in restoreWork() shows it again under its save bar;
// its keep goes once its Save is queued, or once the person drops it (the camera's own cancel,
// which asks nothing, leaves it kept).
//
// Main thread only, but for doUploadTask (a background thread of its own per pick). Held by
// std::shared_ptr like every controller; timers, blocks and dialogs hold it weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/browser/FinderViewController.h"
#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/UnsavedWork.h"
#include "Classes/media/QMTImagePickerController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controllers/ImagePickerController.h"

class GpsInfo;
class PhotoPickerController;
class PicViewCommitDialogIOS7;
class SingleSelectDialogIOS7;
namespace ui {
class BarButtonItem;
class Button;
class Switch;
class View;
}  // namespace ui

class PhotoViewController : public FinderViewController,
                            public ui::ImagePickerControllerDelegate,
                            public QMTImagePickerControllerDelegate,
                            public TessaraAlertViewDelegate,
                            public HoldsUnsavedWork {
public:
    static constexpr const char* kUnsavedWorkKind = "photo";

    // Alerts, dialogs and views.
    static constexpr std::int64_t kTagMovieQuestion = 2;
    static constexpr std::int64_t kTagDiscardQuestion = 2202;
    static constexpr std::int64_t kTagCommentDialog = 2203;
    static constexpr std::int64_t kTagQualityDialog = 2204;
    static constexpr std::int64_t kTagLocationFailed = 2205;
    static constexpr int kSaveBarTag = 3333;
    static constexpr int kMenuPanelTag = 132421;
    static constexpr int kFreezeFrameTag = 200001;
    // The photo just taken, held over the camera's preview under the save bar until it is saved
    // or dropped (the preview itself has moved on to what the lens sees next).
    static constexpr int kTakenPhotoTag = 3334;

    static constexpr double kReopenDelay = 2.0;
    static constexpr double kMenuFadeDuration = 0.35;
    static constexpr double kLocationWaitSlice = 0.05;
    // A location service that never answers is given up after this long (a failed fix).
    static constexpr double kLocationWaitLimit = 30.0;
    // The room the album and camera buttons take at the right of the tool bar.
    static constexpr double kToolBarButtonsRoom = 86.0;
    static constexpr std::int64_t kUploadType = 5;
    static constexpr std::int64_t kSourceCamera = 1;
    static constexpr std::int64_t kSourceSavedPhotos = 2;
    static constexpr const char* kHomePath = "/FOLDER/Photos";

    // The save bar's tint.
    static ui::Color saveBarTint();
    // The JPEG quality of a level (0 best ... 3) for a picture whose longer side is longSide
    // pixels; any other level is 1.0.
    static double jpegQualityFor(std::int64_t level, double longSide);
    // The remote path of a new upload named so in the album's upload folder, percent-encoded.
    static std::string remotePathForName(const std::string& name);

    // init: the album's home, title, root and tab id, and its first layer.
    PhotoViewController();
    ~PhotoViewController() override;

    std::string className() const override { return "PhotoViewController"; }
    TabKind tabKind() const override { return TabKind::Album; }

    void loadView() override;
    double rightButtonArrayLeft() const override;

    // ---- the camera loop
    void deviceAction();
    // Opens the camera again for the media type (without animation) and takes the still away.
    void startNewPhotoPicker(const std::string& mediaType);
    void imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    // The still of the camera over the window (view tag 200001).
    void addSubViewForIOS7Camera();

    // ---- the save bar and its menu
    void addSaveImageView();
    void itemCancelDialogShow();
    void itemCancel();
    void itemShowMenu();
    void itemMenuCancel();
    void cancelCustomMenuView() { itemMenuCancel(); }
    void itemComment();
    void itemSize();
    void gpsSwitchChanged(bool on);
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;

    // ---- saving
    void itemSave() { itemSave(false); }
    void itemSave(bool force);
    // The photo as it is shown (its upright pixels, no orientation tag), encoded once as JPEG at
    // the quality, with the title and comment and, withPlace, the GPS tags of the last fix
    // written into its metadata.
    static std::optional<ns::Data> encodePhoto(const ui::ImagePtr& photo, double quality, const std::string& title,
                                               const std::string& comment, bool withPlace);
    // Encodes imageToSave and queues its upload. True once it is queued (the photo is let go of
    // then); false when it was not (the person was told), the photo kept for another Save.
    [[nodiscard]] bool saveImageToServer(bool isForceSave);
    // The alerts' answers (index -1: the cancel button).
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex);

    // ---- the library
    void albumClickStep1();
    void albumClickStep2();
    void qmtImagePickerControllerWillFinish(AssetTablePicker& grid) override;
    void qmtImagePickerControllerDidCancel(QMTImagePickerController& picker) override;
    void qmtImagePickerController(QMTImagePickerController& picker, const std::vector<ns::Value>& info) override;
    // Uploads the picked items in order (any thread): each moved to a random name and queued
    // with its asset's creation date. Answers how many were queued.
    static std::size_t doUploadTask(const std::vector<ns::Value>& items);
    // Forgets the picker held for a forced sign-out.
    void reSetPopView();

    // ---- unsaved work
    // The photo awaiting its save bar (also through a location wait: the save then finds nothing
    // left once a sign-out took it); nullopt when none waits.
    std::optional<HeldWork> heldWork() const override;
    // A sign-out: the photo, its save bar and the camera go (kept by then for its account), and
    // the camera loop ends.
    void signedOut();
    // Opens the camera with the photo of `state` (what heldWork() answered) under its save bar.
    // False when it cannot (no camera, no permission, a record not a photo's): it stays kept.
    [[nodiscard]] bool restoreWork(const ns::Value& state);

    // The album registered with the application for the sign-out (the frame cannot name it).
    static void setPhotoViewCtr1(const std::weak_ptr<PhotoViewController>& album);
    static std::shared_ptr<PhotoViewController> photoViewCtr1();

    // ---- state (tests and the inspector)
    const std::string& mediaType() const { return mediaType_; }
    const std::string& tempVideoFilePath() const { return tempVideoFilePath_; }
    const ui::ImagePtr& imageToSave() const { return imageToSave_; }
    const std::vector<ns::Value>& finishInfo() const { return finishInfo_; }
    const std::string& picCommentTitle() const { return picCommentTitle_; }
    const std::string& picCommentContent() const { return picCommentContent_; }
    std::int64_t picSizeSelectedIndex() const { return picSizeSelectedIndex_; }
    std::int64_t sourceType() const { return sourceType_; }
    const std::shared_ptr<PhotoPickerController>& imagePicker() const { return imagePicker_; }
    const std::shared_ptr<ui::View>& saveImageView() const { return saveImageView_; }
    const std::shared_ptr<ui::View>& customMenuView() const { return customMenuView_; }
    const std::shared_ptr<ui::Button>& customMenuBackView() const { return customMenuBackView_; }
    const std::shared_ptr<ui::BarButtonItem>& deviceBtn() const { return deviceBtn_; }
    const std::shared_ptr<ui::BarButtonItem>& buttonAlbum() const { return buttonAlbum_; }
    // The save bar's items: cancel, menu, save (nullptr before the first bar).
    const std::vector<std::shared_ptr<ui::BarButtonItem>>& saveBarItems() const { return saveBarItems_; }
    const std::shared_ptr<ui::Switch>& gpsSwitch() const { return gpsSwitch_; }
    bool holdsFirstGpsInfo() const { return firtstGPSInfo_ != nullptr; }
    const std::shared_ptr<PicViewCommitDialogIOS7>& commentDialog() const { return commentDialog_; }
    const std::shared_ptr<SingleSelectDialogIOS7>& qualityDialog() const { return qualityDialog_; }
    const std::shared_ptr<QMTImagePickerController>& libraryPicker() const { return libraryPicker_; }
    bool reopenPending() const { return reopenTimer_ != 0; }

private:
    std::shared_ptr<PhotoViewController> self();
    // The screen the camera and the picker are presented from: the main split view, else the
    // window's root.
    std::shared_ptr<ui::ViewController> presentingHost() const;
    // A camera picker with its controls, this screen its delegate.
    std::shared_ptr<PhotoPickerController> makeCameraPicker();
    void presentCamera(const std::shared_ptr<PhotoPickerController>& picker, bool animated);
    // Still over the window, camera closed without animation, camera again after 2.0 s.
    void closeCameraAndReopen();
    // The camera closed without animation and forgotten; opened again after 2.0 s.
    void dismissCameraAndReopen();
    void scheduleReopen();
    void removeSaveBar();
    void buildSaveBar();
    void showTaggedAlert(std::int64_t tag, const std::string& title, const std::string& message,
                         const std::vector<std::string>& buttons, const std::string& cancel);
    void uploadMovie();
    static bool locationWanted();

    std::string mediaType_;
    std::string tempVideoFilePath_;
    ui::ImagePtr imageToSave_;
    std::vector<ns::Value> finishInfo_;
    std::string picCommentTitle_;
    std::string picCommentContent_;
    // The name the person knows the waiting photo by ("Photo (2026-12-25 08:48:21)", its moment).
    std::string takenName_;
    std::shared_ptr<ui::BarButtonItem> deviceBtn_;
    std::shared_ptr<ui::BarButtonItem> buttonAlbum_;
    std::int64_t sourceType_ = kSourceCamera;
    std::shared_ptr<PhotoPickerController> imagePicker_;
    std::shared_ptr<ui::View> saveImageView_;
    std::vector<std::shared_ptr<ui::BarButtonItem>> saveBarItems_;
    std::int64_t picSizeSelectedIndex_ = 1;
    std::shared_ptr<ui::View> customMenuView_;
    std::shared_ptr<ui::Button> customMenuBackView_;
    std::shared_ptr<ui::Switch> gpsSwitch_;
    std::unique_ptr<GpsInfo> firtstGPSInfo_;
    std::shared_ptr<PicViewCommitDialogIOS7> commentDialog_;
    std::shared_ptr<SingleSelectDialogIOS7> qualityDialog_;
    std::shared_ptr<QMTImagePickerController> libraryPicker_;
    ns::RunLoop::TimerId reopenTimer_ = 0;
    // A save in progress (the location wait turns the run loop: a second tap waits its turn).
    bool saving_ = false;
};
