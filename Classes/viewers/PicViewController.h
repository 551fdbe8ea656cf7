#pragma once
// PicViewController: the full-screen picture viewer. It opens on the thumbnail of a picture (at
// most 512 x 512), loads the whole file on "zoom", steps to the previous or next picture of the
// data manager's picture list ("last", "next"), zooms by pinching and shows or hides its title bar
// on a touch. A JPEG's title and comment (the photo comment of its EXIF data) are shown in the
// comment dialog and, where the record may be changed, edited and uploaded as a new copy of the
// JPEG over the server file. An offline copy opens at once in full size and each such opening
// is written to the offline access log.
//
// Layout: the screen's fixed figures, 1024 x 764 points in landscape and 764 x 1024 in portrait
// (the 768-point side less the status bar); the fit zoom scale zs, pinching from 0.8 zs to 3 zs.
//
// Files: a full picture is downloaded into the temporary store (lastPhotoPath); it is deleted at
// the next load and at closing unless the cache is on and the viewer is online.
//
// Main thread only. The storage facade makes it (initWithIsOffline), sets picIndex and calls
// loadImage: before presenting it. Delayed work (the 0.5 s load, the 0.2 s title toggle) and the
// 0.25 s progress timer hold the viewer weakly and end with it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/VHViewController.h"
#include "Classes/viewers/UITouchScrollView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controllers/Orientation.h"

class fileInformation;
class PicViewCommitDialogIOS7;
class VHActivityLabel;
namespace ui {
class BarButtonItem;
class Button;
class ImageView;
class NavigationBar;
class NavigationItem;
class SegmentedControl;
}  // namespace ui

class PicViewController : public VHViewController,
                          public ui::ScrollViewDelegate,
                          public TouchesDelegate,
                          public TessaraAlertViewDelegate {
public:
    // The layout area of the screen.
    static constexpr double kLongSide = 1024;
    static constexpr double kShortSide = 764;
    static constexpr double kScreenShortSide = 768;
    static constexpr double kTitleBarHeight = 44;
    static constexpr double kStripHeight = 20;
    static constexpr double kSegmentWidth = 30;
    static constexpr std::int64_t kThumbnailSize = 512;
    static constexpr double kLoadDelay = 0.5;
    static constexpr double kTitleToggleDelay = 0.2;
    static constexpr double kProgressInterval = 0.25;
    static constexpr double kHideSettleTime = 0.35;
    static constexpr double kTitleAnimation = 0.3;
    // The tags of the read-only and the editable comment dialog.
    static constexpr int kReadOnlyDialogTag = 1;
    static constexpr int kEditDialogTag = 2;

    // What a picture button asks for.
    enum class Segment { Last, Next, Zoom };

    static std::shared_ptr<PicViewController> initWithIsOffline(bool isOffline);
    explicit PicViewController(bool isOffline = false);
    ~PicViewController() override;
    std::string className() const override { return "PicViewController"; }

    // --- the screen
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return !isShowTitle_; }
    void viewWillTransitionToSize(cg::Size size, ui::TransitionCoordinator& coordinator) override;

    // --- opening and loading
    // The thumbnail of the record under the application's overlay (before the viewer shows).
    void loadImage(const std::shared_ptr<fileInformation>& record);
    // The action of the picture buttons: the segment tapped (the only one counts as "zoom").
    void changeImage();
    void changeImage(Segment segment);
    // full: the whole file; else the thumbnail of the picture at picIndex. The whole file is
    // decoded off the main thread: the loading indicator stays until fullPictureDecoded.
    void loadPic(bool full);
    // The whole picture of load number `load` decoded (nullptr: it was not), on the main thread.
    void fullPictureDecoded(std::uint64_t load, const std::shared_ptr<const ns::Data>& data,
                            const ui::ImagePtr& picture, std::int64_t result, ui::InterfaceOrientation orientation);
    // The end of a load: its alert, the indicator gone, the title, the segments.
    void finishLoad(bool full, std::int64_t result);
    void openOfflineImage();
    // The entry picIndex of the picture list; nullptr when the index is outside it.
    std::shared_ptr<fileInformation> currentInformation() const;
    bool isCommentReadOnly(const std::shared_ptr<const fileInformation>& record) const;

    // --- layout
    bool showImage(const ui::ImagePtr& image);
    bool showImageRotate(const ui::ImagePtr& image, ui::InterfaceOrientation orientation);
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view, double scale) override;
    void scrollViewDidZoom(ui::ScrollView& scrollView) override;

    // --- title bar
    void showhideTitle();
    void showTitle(bool animated);
    void hideTitle();
    void viewTouchesBegan(ui::View& view, const ui::TouchSet& touches, ui::Event* event) override;

    // --- wait overlay
    std::shared_ptr<ui::View> showActivitorInSubView(const std::shared_ptr<ui::View>& view);
    void hideActivitorInSubView(const std::shared_ptr<ui::View>& dimmingView);
    void startTimer();
    void stopTimer();
    void changePercent();
    // The wait box's cancel button: the storage client's shared cancel flag.
    void doCancel();

    // --- comment, saving, closing
    // Reads the shown picture's comment off the main thread, under the loading indicator, then
    // opens the comment dialog (over a thumbnail the whole picture is loaded first).
    void photoCommentOpen();
    // Whether the comment of the shown picture is being read for the dialog, or written into it.
    bool readingComment() const { return readingComment_; }
    bool commentBusy() const { return readingComment_ || savingComment_; }
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;
    void saveImage();
    // The open comment dialog centred again for the screen's orientation.
    void recentreCommentDialog();
    void goBack();

    // --- state
    bool isShowTitle() const { return isShowTitle_; }
    bool isHavePhotoComment() const { return isHavePhotoComment_; }
    bool isOffline() const { return isOffline_; }
    const std::optional<std::string>& lastPhotoPath() const { return lastPhotoPath_; }
    std::int64_t picIndex() const { return picIndex_; }
    void setPicIndex(std::int64_t index) { picIndex_ = index; }
    const std::optional<std::string>& displayName() const { return displayName_; }
    void setDisplayName(std::optional<std::string> name) { displayName_ = std::move(name); }
    double zs() const { return zs_; }
    const std::shared_ptr<const ns::Data>& imageData() const { return imageData_; }
    const ui::ImagePtr& imageRemote() const { return imageRemote_; }
    // Whether a picture (the whole one, or a thumbnail of the list's steps) is being decoded off
    // the main thread.
    bool decodingPicture() const { return decodingPicture_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<UITouchScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::NavigationBar>& navBar() const { return navBar_; }
    const std::shared_ptr<ui::View>& navViewBar() const { return navViewBar_; }
    const std::shared_ptr<ui::SegmentedControl>& seg() const { return seg_; }
    const std::shared_ptr<ui::View>& waitView() const { return waitView_; }
    const std::shared_ptr<ui::Button>& closeImage() const { return closeImage_; }
    const std::shared_ptr<VHActivityLabel>& activity() const { return activity_; }
    const std::shared_ptr<ui::BarButtonItem>& barButtonCommentEdit() const { return barButtonCommentEdit_; }
    const std::shared_ptr<ui::NavigationItem>& titleItem() const { return titleItem_; }
    const std::shared_ptr<PicViewCommitDialogIOS7>& picViewCommitDialogIOS7() const { return picViewCommitDialogIOS7_; }
    bool isProgressTimerRunning() const { return refreshTimer_ != 0; }

private:
    // The left side of the title bar for the current kind of picture (building step 2).
    void buildLeftItems(bool readOnly);
    void updateSegments();
    void setCommentButtonEnabled(bool enabled);
    // Asks for the thumbnail of the record: the server's is downloaded here and decoded off the
    // main thread, an offline copy's drawn off the main thread (decodingPicture meanwhile, which
    // `then` ends for a load still current). `then` gets, on the main thread
    // once the thumbnail is here and while the viewer is, the result code and the picture (nullptr
    // when there is none).
    using ThumbnailArrived = std::function<void(PicViewController&, std::int64_t, const ui::ImagePtr&)>;
    void downloadThumbnail(const std::shared_ptr<fileInformation>& record, ThumbnailArrived then);
    // The thumbnail that came made the viewer's picture: itself, or "pic_get_cancelled.png"; the
    // result code of the load.
    std::int64_t takeThumbnail(std::int64_t result, const ui::ImagePtr& thumbnail);
    void deleteDownloadedPicture();
    bool keepsDownloadedPicture() const;
    void writeOfflineAccessRecord(const std::shared_ptr<fileInformation>& record) const;
    ui::InterfaceOrientation currentOrientation() const;
    std::shared_ptr<PicViewController> self();
    void openCommentDialog(const std::optional<std::vector<std::string>>& comment);
    // The indicator of a comment's read or write gone.
    void endCommentWait();

    bool isShowTitle_ = false;
    bool isHavePhotoComment_ = false;
    bool isOffline_ = false;
    std::optional<std::string> lastPhotoPath_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<UITouchScrollView> scrollView_;
    std::shared_ptr<ui::NavigationBar> navBar_;
    std::shared_ptr<ui::View> navViewBar_;
    double zs_ = 1.0;
    std::shared_ptr<ui::SegmentedControl> seg_;
    std::int64_t picIndex_ = 0;
    std::optional<std::string> displayName_;
    std::shared_ptr<ui::View> waitView_;
    std::shared_ptr<ui::Button> closeImage_;
    ns::RunLoop::TimerId refreshTimer_ = 0;
    std::shared_ptr<VHActivityLabel> activity_;
    std::shared_ptr<const ns::Data> imageData_;
    // The comment button was tapped over a thumbnail: the whole JPEG (which holds the comment) is
    // being loaded, and the dialog opens once it is here.
    bool commentAfterFullLoad_ = false;
    bool readingComment_ = false;
    bool savingComment_ = false;
    std::shared_ptr<ui::View> commentWaitView_;
    std::shared_ptr<PicViewCommitDialogIOS7> picViewCommitDialogIOS7_;
    std::shared_ptr<ui::BarButtonItem> barButtonCommentEdit_;
    std::shared_ptr<ui::BarButtonItem> backButton_;
    std::shared_ptr<ui::NavigationItem> titleItem_;
    ui::ImagePtr imageRemote_;
    // Loads begun (the latest one's picture is the one shown) and whether its picture is being decoded.
    std::uint64_t pictureLoads_ = 0;
    // The load whose picture is still wanted, as the decodes under way read it on their threads (0
    // once the viewer closed): a picture of a load replaced or dropped is not decoded.
    std::shared_ptr<std::atomic<std::uint64_t>> wantedPictureLoad_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool decodingPicture_ = false;
};
