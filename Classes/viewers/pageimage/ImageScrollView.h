#pragma once
// ImageScrollView: one page of the paging page viewer, a zoomable scroll view over one page
// image, and (in thumbnail mode) one thumbnail of the page thumbnail strip.
//
// Display states, each entered by displayImage() or by the delayed full image:
//   loading  a spinner (thumbnail: over a translucent backing, with the page-number label);
//            no scrolling, zoom pinned to 1
//   error    the failure marker: the thumbnail picture (tag 334) or a three-line message
//            (tag 335); no scrolling, zoom pinned to 1
//   preview  a plain image view of the image the viewer had at hand, zoomed by the record
//   full     1.0 s after the preview, only while this page is the viewer's current one: the
//            full page image on a new annotation canvas (a plain image view without the
//            annotation editor), zoomed by the record but never wider than the width fit
// `nonreusable` is true exactly while a cross-dissolve of this page runs.
//
// Zoom. The named scales of the current image and bounds are kept in a fixed order
// (allFitScale, hFitScale, vFitScale, acturalSizeScale, minScale, maxScale, midScale); the
// first name whose value lies within 0.01 of a zoom scale names it. The zoom state is kept in
// a record of three texts (scaleName, contentOffset "{x, y}", contentSize "{w, h}") that is
// posted as "notificationZoomInfoUpdated" after each zoom and scroll, so the next pages open
// alike: fit names relative to their own size, free zooms as the same absolute scale.
//
// Touches. While annotating (fewer than two touches in the event, the annotation editor says
// it edits and the content view is the canvas), the select, text, line, curve and rectangle
// tools get the touches on the canvas; the drag tool and all other touches go to tap
// detection: a single tap is reported 0.35 s after the lift, a double tap zooms one named step
// up around the tap, a two-finger tap one step down.
//
// Main thread only. Build it with `make`; the action delegate, the data sources and the
// annotation editor are held weakly. The page is its own scroll delegate.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/viewers/pageimage/PageObject.h"
#include "Classes/viewers/pageimage/TapReading.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/scrolling/ScrollView.h"

class ImageScrollView;
class PhotoShopDelegate;
class TilingViewDataSource;
class UIImageViewForPSEdit;

namespace ui {
class ActivityIndicatorView;
class Label;
}  // namespace ui

// The zoom-info record: "scaleName", "contentOffset", "contentSize".
using ZoomInfo = std::map<std::string, std::string>;

// The page viewer, the slide viewer or the thumbnail strip. Every operation is optional.
class ImageScrollViewActionDelegate {
public:
    virtual ~ImageScrollViewActionDelegate() = default;
    virtual void viewGotSingleTapAtPoint(ImageScrollView& view, cg::Point tapPoint) {
        (void)view;
        (void)tapPoint;
    }
    virtual void viewGotDoubleTapAtPoint(ImageScrollView& view, cg::Point tapPoint) {
        (void)view;
        (void)tapPoint;
    }
    virtual void viewGotTwoFingerTapAtPoint(ImageScrollView& view, cg::Point tapPoint) {
        (void)view;
        (void)tapPoint;
    }
    // A touch on the page in annotation mode that ended where it began: a tap, not a stroke.
    virtual void viewGotTapWhileAnnotating(ImageScrollView& view, cg::Point tapPoint) {
        (void)view;
        (void)tapPoint;
    }
    // The slide's source and page text for a page, or nothing.
    virtual std::optional<std::string> gotSlideInfoFromPageNo(std::int64_t pageNo) {
        (void)pageNo;
        return std::nullopt;
    }
    // The pages are being paged or dragged.
    virtual bool isMoving() { return false; }
};

// Where the full page image comes from. Every operation is optional.
class FullImageDataSource {
public:
    virtual ~FullImageDataSource() = default;
    // The page the viewer shows; -1 when it cannot say.
    virtual std::int64_t viewerCurrentPageIndex() { return -1; }
    // The full image of a page (an image, the failure marker or nothing).
    virtual PageObject imageScrollView(ImageScrollView& view, std::uint64_t index) {
        (void)view;
        (void)index;
        return {};
    }
};

class ImageScrollView : public ui::ScrollView, public ui::ScrollViewDelegate {
public:
    static constexpr int kThumbErrorTag = 334;
    static constexpr int kPageErrorLabelTag = 335;
    static constexpr double kFullImageDelay = 1.0;
    static constexpr double kSingleTapDelay = 0.35;
    static constexpr double kCrossDissolveDuration = 0.35;
    static constexpr const char* kZoomInfoUpdatedNotification = "notificationZoomInfoUpdated";

    // initWithFrame: (init is the zero rectangle).
    static std::shared_ptr<ImageScrollView> make(const cg::Rect& frame = {});
    explicit ImageScrollView(const cg::Rect& frame);  // use make
    ~ImageScrollView() override;

    // ---------------------------------------------------------------- zoom scales
    void configureForImageSize(cg::Size imageSize, cg::Size boundsSize);
    float minScale() const;
    float maxScale() const;
    float biggerZoomScale() const;
    float smallerZoomScale() const;
    float legalizedZoomScale(float scale) const;
    std::string scaleNameFromZoomScale(float scale) const;
    float zoomScaleFromZoomInfo(const ZoomInfo& info) const;
    float lowQualityZoomScaleFromZoomInfo(const ZoomInfo& info) const;
    // The named scale, when the table holds the name.
    std::optional<float> scaleNamed(const std::string& name) const;
    const std::vector<std::pair<std::string, float>>& scales() const { return scales_; }

    cg::Point centerPointInImageView() const;
    cg::Point legalizedContentOffset(cg::Point offset) const;

    // ---------------------------------------------------------------- content
    // options: a dictionary; "pageindex" (a number) gives the page-number label its text.
    void displayImage(const PageObject& content, const ZoomInfo& zoomInfo, const ns::Value& options = {});
    void transitionToImageView();
    void transitionToFullImageViewFromOldImageView(const std::shared_ptr<ui::View>& oldView);
    // Loads the whole page off the main thread and shows it (showFullImage) in place of the
    // low-quality picture when it comes, if the page still shows that.
    void delayDisplayImageWithZoomInfo(const ZoomInfo& zoomInfo);
    void showFullImage(const PageObject& full, const ZoomInfo& zoomInfo);
    // Records the zoom state and posts it (outside thumbnail mode, while content is shown).
    void updateZoomInfo();
    std::int64_t viewerCurrentPageIndex();
    PageObject fullIamgeAtIndex(std::uint64_t index);
    bool isMoving();
    // The page-number label (thumbnail mode only).
    void addIndexPageView(const std::shared_ptr<ui::View>& unused = nullptr);
    // Called when the application becomes active again; nothing to do.
    void resetImageView() {}
    // The page went out of view: its picture (up to a whole page) goes with its view, and a whole
    // page still being loaded for it is not shown; the next displayImage shows another.
    void letPictureGo();

    // ---------------------------------------------------------------- taps
    void handleSingleTap();
    void handleDoubleTap();
    void handleTwoFingerTap();

    // ---------------------------------------------------------------- annotation commands
    void deleteSelectedViewForPS();
    void undoStepForPS();
    void redoStepForPS();
    // Commits the text of the item being edited (nothing or "": the item goes).
    void showCurrentEditingTextShowViewInImageScroll(const std::optional<std::string>& text);
    void unselectedPSInfoForPS();
    void updateCurrentColorAndWidth(const std::optional<ui::Color>& color, double width);
    bool canShowLineWidthSelectedImage() const;

    // ---------------------------------------------------------------- view
    void setFrame(const cg::Rect& frame) override;
    void layoutSubviews() override;
    void willMoveToSuperview(ui::View* newSuperview) override;
    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, ui::Event* event) override;

    // ScrollViewDelegate.
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view, double scale) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // ---------------------------------------------------------------- record texts
    // "{x, y}" / "{w, h}" with the shortest decimals that read back the same.
    static std::string zoomInfoPointText(cg::Point p);
    static std::string zoomInfoSizeText(cg::Size s);
    static ns::Value zoomInfoValue(const ZoomInfo& info);
    static ZoomInfo zoomInfoFromValue(const ns::Value& value);

    // ---------------------------------------------------------------- accessors
    bool isThumb() const { return isThumb_; }
    void setIsThumb(bool on);
    bool hasImage() const { return hasImage_; }
    bool nonreusable() const { return dissolvesRunning_ > 0; }
    std::uint64_t index() const { return index_; }
    void setIndex(std::uint64_t index) { index_ = index; }
    std::shared_ptr<ImageScrollViewActionDelegate> actionDelegate() const { return actionDelegate_.lock(); }
    void setActionDelegate(std::weak_ptr<ImageScrollViewActionDelegate> d) { actionDelegate_ = std::move(d); }
    std::shared_ptr<TilingViewDataSource> tilingViewDataSource() const { return tilingViewDataSource_.lock(); }
    void setTilingViewDataSource(std::weak_ptr<TilingViewDataSource> d) { tilingViewDataSource_ = std::move(d); }
    std::shared_ptr<FullImageDataSource> fullImageDataSource() const { return fullImageDataSource_.lock(); }
    void setFullImageDataSource(std::weak_ptr<FullImageDataSource> d) { fullImageDataSource_ = std::move(d); }
    std::shared_ptr<PhotoShopDelegate> psDelegate() const { return psDelegate_.lock(); }
    void setPsDelegate(std::weak_ptr<PhotoShopDelegate> d) { psDelegate_ = std::move(d); }
    const std::shared_ptr<ui::View>& imageView() const { return imageView_; }
    // The content view when it is the annotation canvas.
    std::shared_ptr<UIImageViewForPSEdit> canvas() const;
    const std::shared_ptr<ui::Label>& indexPageView() const { return indexPageView_; }
    const std::shared_ptr<ui::View>& activityBackground() const { return activityBackground_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
    const ZoomInfo& zoomInfo() const { return zoomInfo_; }
    cg::Size imageSize() const { return imageSize_; }
    cg::Point tapLocation() const { return taps_.location(); }
    bool multipleTouches() const { return taps_.multipleTouches(); }
    bool twoFingerTapIsPossible() const { return taps_.twoFingerTapIsPossible(); }
    bool isAllowPSTouch() const { return isAllowPSTouch_; }

private:
    bool contentShown() const;
    bool annotating(ui::Event* event) const;
    std::size_t touchesOnThisView(ui::Event* event, std::size_t fallback) const;
    void tapDetectionBegan(ui::Event* event);
    void tapDetectionEnded(const ui::TouchSet& touches, ui::Event* event);
    void crossDissolve(const std::shared_ptr<ui::View>& from, const std::shared_ptr<ui::View>& to,
                       const std::shared_ptr<ui::View>& backing);
    void pinZoom();
    void applyZoomScale(double scale);
    void redrawCanvas() const;
    void zoomAroundTap(float scale);

    TapReading taps_;
    bool isAllowPSTouch_ = false;
    // Where the annotating touch went down, in this view.
    std::optional<cg::Point> annotationTouchStart_;
    bool isThumb_ = false;
    bool hasImage_ = false;
    int dissolvesRunning_ = 0;
    std::uint64_t index_ = 0;
    // Whole-page loads asked for (the latest one's is the one shown; a display begins anew).
    std::uint64_t fullImageLoads_ = 0;
    std::weak_ptr<ImageScrollViewActionDelegate> actionDelegate_;
    std::weak_ptr<TilingViewDataSource> tilingViewDataSource_;
    std::weak_ptr<FullImageDataSource> fullImageDataSource_;
    std::weak_ptr<PhotoShopDelegate> psDelegate_;
    std::shared_ptr<ui::View> imageView_;
    std::shared_ptr<ui::Label> indexPageView_;
    std::vector<std::pair<std::string, float>> scales_;
    std::shared_ptr<ui::View> activityBackground_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    ZoomInfo zoomInfo_;
    cg::Size imageSize_;
};
