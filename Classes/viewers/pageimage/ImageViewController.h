#pragma once
// ImageViewController: the base screen of the page viewers. A document is a horizontal row of
// page images paged one at a time, each page a zoomable page view (ImageScrollView). Around the
// pages the screen keeps its own navigation bar (back, page number, fix, annotation and slide
// buttons) that hides itself 5 s after the last use, an optional strip of page thumbnails
// (ImageThumbView), a go-to-page picker, an in-memory window of page objects around the page
// asked for last, and the annotation tool bar (PSEditBarView), whose commands it routes to the
// page in view.
//
// The base is never shown by itself: its subclasses (the server page-image viewer and the
// slide viewer) set the data source, the delegate and the page data sources in their loadView
// and fill the hooks (the virtual members under "hooks").
//
// Bars: navBarShowStatus is 0 (shown), 2 (a show or hide animation runs) or 1 (hidden); hide,
// show and toggle requests do nothing in state 2. isWillNavBarShowStatus is 1 from the start of
// a hide until the next show starts, and the status bar is hidden exactly while it is 1. The
// bars do not hide while fixed, while a move from the strip or the page picker is pending, or
// while isRotating; such a hide re-arms itself.
//
// Moves: dragging and deceleration set isMoving; the page in view becomes current when the
// deceleration ends. An animated move (strip, page picker) sets isMoving and isMovingAnimation;
// no pages are laid out on the way, and selectedRowWhenPageMove becomes current at its end.
//
// Threads: everything runs on the main thread except the page window's loads. imageAtIndex()
// hands the page's own load (unless the window holds it), the neighbours' loads and the trim to
// the global concurrent queue, so the data source's
// imageAtIndex() is called on the main thread and on background threads at once; the cache has
// its own lock, held only around one lookup, store or removal and never while the data source
// runs. The download notifications arrive on the workers' threads and hop to the main thread.
//
// Lifetimes: held by std::shared_ptr like every controller; the data sources and the delegate
// are held weakly; every callback it hands out captures it weakly. Background loads keep the
// screen alive while they run and hand their reference back to the main queue, so the screen is
// always destroyed on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/VHViewController.h"
#include "Classes/viewers/pageimage/ImageScrollView.h"
#include "Classes/viewers/pageimage/ImageThumbView.h"
#include "Classes/viewers/pageimage/PSTextEditorView.h"
#include "Classes/viewers/pageimage/PSXMLDataObject.h"
#include "Classes/viewers/pageimage/PageObject.h"
#include "Classes/viewers/pageimage/PhotoShopDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/scrolling/ScrollView.h"

class ImageViewController;
class PSEditBarView;
class PdfInfoModel;
class PhotoShopLayer;
class PickerDialogIOS7;
class TilingViewDataSource;
class fileInformation;

namespace ui {
class BarButtonItem;
class Button;
class NavigationBar;
}  // namespace ui

// Every operation is required.
class ImageViewControllerDataSource {
public:
    virtual ~ImageViewControllerDataSource() = default;
    virtual std::uint64_t imageCountForImageViewController(ImageViewController& viewer) = 0;
    // index in 0..count-1. Called on the main thread and on background threads, possibly at once.
    virtual PageObject imageAtIndex(std::uint64_t index, ImageViewController& viewer) = 0;
    // The bar title (asked for page 0 only), or nothing.
    virtual std::optional<std::string> titleForImageAtIndex(std::uint64_t index, ImageViewController& viewer) = 0;
};

class ImageViewControllerDelegate {
public:
    virtual ~ImageViewControllerDelegate() = default;
    // The back button was pressed; the delegate decides whether and how the screen closes.
    virtual void imageViewControllerGoBack(ImageViewController& viewer, ui::BarButtonItem& button) {
        (void)viewer;
        (void)button;
    }
};

class ImageViewController : public VHViewController,
                            public ui::ScrollViewDelegate,
                            public ImageScrollViewActionDelegate,
                            public ImageThumbViewDelegate,
                            public PhotoShopDelegate,
                            public PSTextEditorViewDelegate,
                            public TessaraAlertViewDelegate {
public:
    static constexpr int kPagePickerTag = 110;
    static constexpr double kHideDelay = 5.0;
    static constexpr double kHideDuration = 0.5;
    static constexpr double kShowDuration = 0.35;
    static constexpr double kPickerMoveDelay = 0.8;
    static constexpr double kPageGap = 10;
    static constexpr double kToolBarHeight = 48;
    static constexpr double kNavigationBarHeight = 40;
    static constexpr double kNotchedBottomInset = 34;
    static constexpr double kNotchedLandscapeNarrowing = 54;
    static constexpr const char* kApplicationDidBecomeActive = "APPLICATION_DID_BECOME_ACTIVE";
    static constexpr const char* kHideNavigationBarName = "hideNavigationBar";
    // The blue of the fix and annotation buttons when not active.
    static ui::Color buttonBlue();

    ImageViewController();
    ~ImageViewController() override;

    std::string className() const override { return "ImageViewController"; }

    // ---------------------------------------------------------------- the screen
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // A dialog or sheet over the viewer keeps the bars up (see the bars' source).
    void presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated,
                               std::function<void()> completion = {}) override;
    void viewWillDisappear(bool animated) override;
    void viewWillTransitionToSize(cg::Size size, ui::TransitionCoordinator& coordinator) override;
    bool prefersStatusBarHidden() const override { return isWillNavBarShowStatus_.load() == 1; }
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

    // ---------------------------------------------------------------- geometry and pages
    cg::Rect frameForPagingScrollView() const;
    cg::Rect frameForPageAtIndex(std::uint64_t index) const;
    void updateLayout();
    void tilePages();
    bool isDisplayingPageForIndex(std::uint64_t index) const;
    std::shared_ptr<ImageScrollView> dequeueRecycledPage();
    void configurePage(const std::shared_ptr<ImageScrollView>& page, std::uint64_t index);
    // Redisplays the visible pages of that index that have no image yet.
    void updateImageAtIndex(std::uint64_t index);
    void gotoPageAtIndex(std::uint64_t index, bool animated);
    void setCurrentPageIndex(std::int64_t index);
    std::int64_t currentPageIndex() const { return currentPageIndex_; }
    // The page view showing the current page, or nullptr.
    std::shared_ptr<ImageScrollView> currentPageView() const;

    // ---------------------------------------------------------------- the page window
    // The page's picture when the window holds it (none otherwise: it is loaded off the main
    // thread and shown on the page when it comes); starts the page's download and the loads of
    // its neighbours.
    PageObject imageAtIndex(std::uint64_t index);
    PageObject loadImageAtIndex(std::uint64_t index);
    std::optional<PageObject> cachedImageAtIndex(std::uint64_t index) const;
    void cacheImage(const PageObject& image, std::uint64_t index);
    void clearCachedImageAwayFromIndex(std::uint64_t index);
    // The page indexes held now, in order.
    std::vector<std::uint64_t> cachedIndexes() const;
    std::uint64_t imageCount();
    std::optional<std::string> titleForImageAtIndex(std::uint64_t index);
    // "current/count", the current page counted from 1.
    std::string pageNumberInfo();

    // ---------------------------------------------------------------- the bars
    void showNavigationBar();
    void hideNavigationBar();
    void toggleNavigationBarShowStatus();
    // A touch where the hiding bars are still drawn puts them back at once, so that it reaches
    // them (the hit test reads where they are going, not where they are seen).
    void rootViewWillHitTest(cg::Point point) override;
    void rescheduleHideNavigationBar();
    void refreshButtonItemForIOS7();
    void refreshPDFNoteItemForIOS7();

    // ---------------------------------------------------------------- actions
    void goBack(ui::BarButtonItem& button);
    void fixBar(ui::BarButtonItem& button);
    void goToPage(ui::BarButtonItem& button);
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;

    // ---------------------------------------------------------------- hooks (empty in the base)
    virtual void resetCurrentPageDialogCount() {}
    std::optional<std::string> gotSlideInfoFromPageNo(std::int64_t pageNo) override {
        (void)pageNo;
        return std::nullopt;
    }
    virtual bool canPressPSEdit() { return true; }
    virtual void showDialogDeleteXmlFile() {}
    virtual void startDownloadFromPage(std::int64_t index) { (void)index; }
    unsigned supportedInterfaceOrientations() const override;
    virtual void goToSlideUse(ui::Button& button) { (void)button; }
    virtual void refreshSlideStatus();
    virtual void goToSlideSave(ui::BarButtonItem& button) { (void)button; }
    virtual std::shared_ptr<PdfInfoModel> getcurrentPagePdfInfoModel() { return nullptr; }
    virtual std::vector<std::shared_ptr<ui::BarButtonItem>> createRightItems();

    // ---------------------------------------------------------------- annotation mode
    void goToPhotoEdit(ui::BarButtonItem& button);
    void forceGoToPhotoEdit();
    // The annotation document of psXmlDataArray (pages without items leave no trace).
    std::string createUploadXmlDataFromXmlDataArray() const;
    // YES for nothing, "" and the empty document.
    static bool isNullContentInXML(const std::optional<std::string>& text);

    // ScrollViewDelegate (the paging view).
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

    // ImageScrollViewActionDelegate (the pages).
    void viewGotSingleTapAtPoint(ImageScrollView& view, cg::Point tapPoint) override;
    // In annotation mode a tap brings the hidden bars back (the way out of the mode is on them).
    void viewGotTapWhileAnnotating(ImageScrollView& view, cg::Point tapPoint) override;
    void viewGotDoubleTapAtPoint(ImageScrollView& view, cg::Point tapPoint) override;
    void viewGotTwoFingerTapAtPoint(ImageScrollView& view, cg::Point tapPoint) override;
    bool isMoving() override { return isMoving_; }

    // ImageThumbViewDelegate (the strip).
    void imageThumbViewThumbTappedAtIndex(ImageThumbView& view, std::uint64_t index) override;
    void imageThumbViewDidAction(ImageThumbView& view, const std::string& action) override;
    bool isPsEditBarViewHidden() override;

    // PhotoShopDelegate.
    std::int32_t getCurrentPSEditStatus() override;
    bool getisPSEditing() override { return isPSEditing_; }
    void scrollCanMove() override;
    void scrollCannotMove() override;
    ui::Color getPsDrawColor() override;
    double getPsDrawLineWidth() override;
    double getPSDrawTextSize() override;
    std::int64_t getPSDrawTextType() override;
    ui::Color getPSDrawTextBackColor() override;
    void deleteCurrentSelectedView() override;
    void setCurrentPSEditStatusTo(std::int32_t status) override;
    std::shared_ptr<PSTextEditorViewDelegate> getPSTextEditorViewDelegate() override;
    std::shared_ptr<PSItemArray> getXmlDataImageArrayFromIndex(std::int64_t index, cg::Size imgSize) override;
    void undoStep() override;
    void redoStep() override;
    // Saving belongs to the page-image viewer.
    void savePSInfo() override {}
    void unselectedPSInfo() override;
    bool isViewFixedPSDelegate() override { return barFixed_; }
    void changeSelectedImageColorAndWidthPS() override;
    bool canShowLineWidthSelected() override;
    std::shared_ptr<PhotoShopLayer> getSimpleOnePSLayer() override;

    // PSTextEditorViewDelegate.
    std::int64_t getPSDrawTextTypeForTextEditor() override;
    double getPSDrawTextSizeForTextEditor() override;
    ui::Color getPSDrawColorForTextEditor() override;
    ui::Color getPSDrawTextBackColorForTextEditor() override;
    void setPSDrawTextTypeForTextEditor(std::int64_t type) override;
    void setPSDrawTextSizeForTextEditor(double size) override;
    void setPSDrawColorForTextEditor(const ui::Color& color) override;
    void setPSDrawTextBackColorForTextEditor(const ui::Color& color) override;
    void showCurrentEditingTextShowView(const std::string& text) override;
    ui::InterfaceOrientation getPDFViewControllerInterfaceOrientation() override;

    // ---------------------------------------------------------------- accessors
    std::shared_ptr<ImageViewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<ImageViewControllerDataSource> d) { dataSource_ = std::move(d); }
    std::shared_ptr<FullImageDataSource> fullImageDataSource() const { return fullImageDataSource_.lock(); }
    void setFullImageDataSource(std::weak_ptr<FullImageDataSource> d) { fullImageDataSource_ = std::move(d); }
    std::shared_ptr<TilingViewDataSource> tilingViewDataSource() const { return tilingViewDataSource_.lock(); }
    void setTilingViewDataSource(std::weak_ptr<TilingViewDataSource> d) { tilingViewDataSource_ = std::move(d); }
    std::shared_ptr<ImageViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ImageViewControllerDelegate> d) { delegate_ = std::move(d); }

    const std::shared_ptr<ui::NavigationBar>& navigationBar() const { return navigationBar_; }
    const std::shared_ptr<ui::View>& statusBarBackground() const { return statusBarBackground_; }
    const std::shared_ptr<ui::ScrollView>& pagingScrollView() const { return pagingScrollView_; }
    const std::shared_ptr<ImageThumbView>& imageThumbView() const { return imageThumbView_; }
    const std::shared_ptr<PSEditBarView>& psEditBarView() const { return psEditBarView_; }
    const std::shared_ptr<PickerDialogIOS7>& pickerDialogIOS7() const { return pickerDialogIOS7_; }
    const std::shared_ptr<ui::BarButtonItem>& barButtonItemBack() const { return barButtonItemBack_; }
    const std::shared_ptr<ui::BarButtonItem>& barButtonItemPageInfo() const { return barButtonItemPageInfo_; }
    const std::shared_ptr<ui::BarButtonItem>& barButtonItemFixBar() const { return barButtonItemFixBar_; }
    const std::shared_ptr<ui::BarButtonItem>& barButtonItemPhotoEditBar() const { return barButtonItemPhotoEditBar_; }
    const std::shared_ptr<ui::BarButtonItem>& barButtonItemSlideUse() const { return barButtonItemSlideUse_; }
    const std::shared_ptr<ui::Button>& slideUseButton() const { return slideUseButton_; }
    const std::shared_ptr<ui::BarButtonItem>& barButtonItemSlideSave() const { return barButtonItemSlideSave_; }
    const std::vector<std::shared_ptr<ImageScrollView>>& visiblePages() const { return visiblePages_; }
    const std::vector<std::shared_ptr<ImageScrollView>>& recycledPages() const { return recycledPages_; }
    std::int64_t selectedRowWhenPageMove() const { return selectedRowWhenPageMove_; }
    void setSelectedRowWhenPageMove(std::int64_t row) { selectedRowWhenPageMove_ = row; }
    const ZoomInfo& commonZoomInfo() const { return commonZoomInfo_; }
    const std::vector<std::string>& pagePickerDialogDataArray() const { return pagePickerDialogDataArray_; }
    int navBarShowStatus() const { return navBarShowStatus_.load(); }
    int isWillNavBarShowStatus() const { return isWillNavBarShowStatus_.load(); }
    bool barFixed() const { return barFixed_; }
    bool thumbViewActing() const { return thumbViewActing_; }
    bool selectPageActing() const { return selectPageActing_; }
    bool isMovingAnimation() const { return isMovingAnimation_; }
    bool isRotating() const { return isRotating_; }
    void setIsRotating(bool on) { isRotating_ = on; }
    std::int64_t currentPageDialogCount() const { return currentPageDialogCount_; }
    void setCurrentPageDialogCount(std::int64_t n) { currentPageDialogCount_ = n; }

    bool isPSEditing() const { return isPSEditing_; }
    void setIsPSEditing(bool on) { isPSEditing_ = on; }
    bool isFirstShowDialogDeleteXmlFile() const { return isFirstShowDialogDeleteXmlFile_; }
    void setIsFirstShowDialogDeleteXmlFile(bool on) { isFirstShowDialogDeleteXmlFile_ = on; }
    const std::vector<std::shared_ptr<PSXMLDataObject>>& psXmlDataArray() const { return psXmlDataArray_; }
    bool hasPsXmlDataArray() const { return hasPsXmlDataArray_; }
    void setPsXmlDataArray(std::optional<std::vector<std::shared_ptr<PSXMLDataObject>>> pages);
    const std::shared_ptr<PhotoShopLayer>& simpleOnePSLayer() const { return simpleOnePSLayer_; }
    bool isSlideMode1() const { return isSlideMode1_; }
    void setIsSlideMode1(bool on) { isSlideMode1_ = on; }
    bool isSlideMode2() const { return isSlideMode2_; }
    void setIsSlideMode2(bool on) { isSlideMode2_ = on; }
    bool isSlideMode3() const { return isSlideMode3_; }
    void setIsSlideMode3(bool on) { isSlideMode3_ = on; }
    std::optional<std::string> slideFileName() const;
    void setSlideFileName(std::optional<std::string> name);
    const std::shared_ptr<fileInformation>& slideFileInfoForSave() const { return slideFileInfoForSave_; }
    void setSlideFileInfoForSave(std::shared_ptr<fileInformation> info) { slideFileInfoForSave_ = std::move(info); }
    std::vector<std::shared_ptr<PdfInfoModel>>& arrayPdfInfoModelOriginal() { return arrayPdfInfoModelOriginal_; }
    std::vector<std::shared_ptr<PdfInfoModel>>& arrayPdfInfoModelEdit() { return arrayPdfInfoModelEdit_; }

protected:
    // The bottom inset of the screen: 34 on a notched screen, else 0.
    static double bottomInset();
    // Ends an animated move: lays out, hides the bars, clears the move flags and makes the
    // target page current.
    void finishAnimatedMove();
    // Moves the strip by dy (annotation mode) when there is one.
    void moveThumbStripBy(double dy);

    // Slots filled by the slide viewer.
    std::shared_ptr<ui::BarButtonItem> barButtonItemSlidedelete_;
    std::shared_ptr<ui::BarButtonItem> barButtonItemSlidechange_;
    std::shared_ptr<ui::BarButtonItem> barButtonItemSlideInfo_;
    std::shared_ptr<ui::BarButtonItem> barButtonItemSlideAdd_;

private:
    void buildBarButtons();
    void observeNotifications();
    void redisplayVisiblePages(std::uint64_t index, bool onlyWithoutImage);
    // Runs a page's load, a neighbour's or the trim on the global queue, keeping the screen alive.
    void runInBackground(std::function<void(ImageViewController& self)> work);
    // Loads the page's picture off the main thread and shows it on the page when it comes.
    void loadImageLater(std::uint64_t index);
    void showLoadedImage(std::uint64_t index, const PageObject& image);
    bool showsThumbStrip() const;

    std::weak_ptr<ImageViewControllerDataSource> dataSource_;
    std::weak_ptr<FullImageDataSource> fullImageDataSource_;
    std::weak_ptr<TilingViewDataSource> tilingViewDataSource_;
    std::weak_ptr<ImageViewControllerDelegate> delegate_;

    std::shared_ptr<ui::View> statusBarBackground_;
    std::shared_ptr<ui::NavigationBar> navigationBar_;
    std::shared_ptr<ui::ScrollView> pagingScrollView_;
    std::shared_ptr<ImageThumbView> imageThumbView_;
    std::shared_ptr<PSEditBarView> psEditBarView_;
    std::shared_ptr<PickerDialogIOS7> pickerDialogIOS7_;
    std::shared_ptr<ui::BarButtonItem> barButtonItemBack_;
    std::shared_ptr<ui::BarButtonItem> barButtonItemPageInfo_;
    std::shared_ptr<ui::BarButtonItem> barButtonItemFixBar_;
    std::shared_ptr<ui::BarButtonItem> barButtonItemPhotoEditBar_;
    std::shared_ptr<ui::Button> slideUseButton_;
    std::shared_ptr<ui::BarButtonItem> barButtonItemSlideUse_;
    std::shared_ptr<ui::BarButtonItem> barButtonItemSlideSave_;
    std::vector<std::shared_ptr<ImageScrollView>> visiblePages_;
    std::vector<std::shared_ptr<ImageScrollView>> recycledPages_;

    // Set on the main thread, read by the page workers (which pages to keep near it).
    std::atomic<std::int64_t> currentPageIndex_{0};
    std::int64_t selectedRowWhenPageMove_ = 0;
    mutable std::mutex imageCacheMutex_;
    std::map<std::uint64_t, PageObject> imageCache_;
    ZoomInfo commonZoomInfo_;
    std::vector<std::string> pagePickerDialogDataArray_;
    std::atomic<int> navBarShowStatus_{0};
    std::atomic<int> isWillNavBarShowStatus_{0};
    bool barFixed_ = false;
    // A dialog was shown over the viewer: until the next hide after it closed, which only re-arms
    // the timer (its closing, and a page move it made, count as a use).
    bool barsHeldByDialog_ = false;
    // Where the bars were when their hide began (the root view's coordinates), and the hide's
    // round: a hide taken back ends without its completion's effect.
    cg::Rect navigationBarHidFrom_;
    std::optional<cg::Rect> thumbStripHidFrom_;
    std::uint64_t barsHideRound_ = 0;
    bool thumbViewActing_ = false;
    bool selectPageActing_ = false;
    bool isMoving_ = false;
    bool isMovingAnimation_ = false;
    bool isRotating_ = false;
    std::int64_t currentPageDialogCount_ = 0;

    bool isPSEditing_ = false;
    bool isFirstShowDialogDeleteXmlFile_ = false;
    bool hasPsXmlDataArray_ = false;
    std::vector<std::shared_ptr<PSXMLDataObject>> psXmlDataArray_;
    std::shared_ptr<PhotoShopLayer> simpleOnePSLayer_;
    bool isSlideMode1_ = false;
    bool isSlideMode2_ = false;
    bool isSlideMode3_ = false;
    mutable std::mutex slideFileNameMutex_;
    std::optional<std::string> slideFileName_;
    std::shared_ptr<fileInformation> slideFileInfoForSave_;
    std::vector<std::shared_ptr<PdfInfoModel>> arrayPdfInfoModelOriginal_;
    std::vector<std::shared_ptr<PdfInfoModel>> arrayPdfInfoModelEdit_;

    ns::ObserverToken zoomObserver_;
    ns::ObserverToken downloadObserver_;
    ns::ObserverToken downloadObserver2_;
    ns::ObserverToken becomeActiveObserver_;
};
