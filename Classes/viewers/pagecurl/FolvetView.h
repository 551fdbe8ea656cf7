#pragma once
// FolvetView: shows a document one page or one two-page spread at a time and turns pages with a
// leaf that follows the finger. The leaf lifts from its free edge, its back shows (the same page
// mirrored and washed out with single pages, the next page with spreads), shadows fall on the
// pages around it, and the page below appears. It turns sideways (right to left) or upwards
// (bottom to top); tap areas a third of a page deep along the free edges turn a page with one
// tap and show a brief hint; gotoPage() animates a jump. The delegate hears of turns and of the
// start and end of a drag, so that an enclosing zoom view can stop scrolling meanwhile.
//
// It knows nothing about documents: a data source gives the page count and draws a page into a
// bitmap context; FolvetCache keeps the images and renders ahead on background threads.
//
// Drawing is done by eleven plain layers, bottom to top: leftPage (holding leftPageOverlay),
// bottomPage (holding bottomPageShadow), topPage (holding topPageOverlay), topPageReverse
// (holding topPageReverseImage, topPageReverseOverlay, topPageReverseShading), topPageShadow.
// Their frames and contents change inside layer transactions with actions disabled, except the
// finger-driven moves (0.07 s) and the finishing moves (0.25 s), which animate.
//
// Indices count from 0; with spreads the current index is the second page of the spread and
// always even (index 0 shows the first page alone on the second side). `pageIndexToGo` has all
// bits set when no turn is in progress.
//
// Main thread only (the cache renders ahead on its own threads through the data source). The
// data source and the delegate are held weakly.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "Classes/viewers/pagecurl/FolvetCache.h"
#include "platform/uikit/GradientLayer.h"
#include "platform/uikit/View.h"

namespace cg {
class Context;
}
namespace ui {
class TextField;
}

class FolvetView;

// Both required. renderPageAtIndex may be called on background threads.
class FolvetViewDataSource {
public:
    virtual ~FolvetViewDataSource() = default;
    virtual std::uint64_t numberOfPagesInFolvetView(FolvetView& view) = 0;
    // Draws the page into a bitmap context whose clip is the whole bitmap (y up).
    virtual void renderPageAtIndex(std::uint64_t index, cg::Context& context) = 0;
};

// All optional.
class FolvetViewDelegate {
public:
    virtual ~FolvetViewDelegate() = default;
    virtual void folvetViewWillTurnToPageAtIndex(FolvetView& view, std::uint64_t index) {
        (void)view;
        (void)index;
    }
    virtual void folvetViewDidTurnToPageAtIndex(FolvetView& view, std::uint64_t index) {
        (void)view;
        (void)index;
    }
    virtual void folvetViewEnableScrollAndZoom(FolvetView& view, bool enable) {
        (void)view;
        (void)enable;
    }
};

class FolvetView : public ui::View {
public:
    static constexpr std::uint64_t kNoPage = std::numeric_limits<std::uint64_t>::max();
    static constexpr double kDragThreshold = 10;
    static constexpr double kFingerMoveDuration = 0.07;
    static constexpr double kTurnDuration = 0.25;
    static constexpr double kHintFadeDuration = 1.0;
    static constexpr double kHintAlpha = 0.4;
    static constexpr double kShadowExtent = 80;
    static constexpr double kShadingExtent = 100;
    static constexpr double kHintFontSize = 80;

    // Makes the view, then runs setUpLayers and initialize (use this, not the constructor).
    static std::shared_ptr<FolvetView> initWithFrame(const cg::Rect& frame);
    explicit FolvetView(const cg::Rect& frame = {});
    ~FolvetView() override;

    void setUpLayers();
    void initialize();
    void setUpLayersForViewingMode();
    void setUpLayersForViewingMode_leftRightMode();
    void setUpLayersForViewingMode_topBottomMode();
    void setUpLayersForViewingMode_leftRightMode_singlePage();
    void setUpLayersForViewingMode_leftRightMode_doublePages();
    void setUpLayersForViewingMode_topBottomMode_singlePage();
    void setUpLayersForViewingMode_topBottomMode_doublePages();
    void setLayerFrames();
    void getImages();
    // Shows the page's image in the layer, or nothing when the index is not a page.
    void setPageContents(ui::Layer& layer, std::uint64_t index);

    // ---------------------------------------------------------------- data
    void reloadData();
    std::shared_ptr<FolvetViewDataSource> dataSource() const { return pageCache_->dataSource(); }
    void setDataSource(std::weak_ptr<FolvetViewDataSource> dataSource) { pageCache_->setDataSource(std::move(dataSource)); }
    std::shared_ptr<FolvetViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<FolvetViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // ---------------------------------------------------------------- state
    std::int32_t mode() const { return mode_; }
    void setMode(std::int32_t mode);
    std::uint64_t currentPageIndex() const { return currentPageIndex_; }
    void setCurrentPageIndex(std::uint64_t index);
    // Page number counted from 1; a number outside 1 to the page count does nothing.
    void gotoPage(std::int64_t pageNumber);
    void endGotoPage();
    double leafEdge() const { return leafEdge_; }
    // Clamped to 0...1.
    void setLeafEdge(double edge);
    // The effective direction (see topBottomModeInSinglePage).
    bool topBottomMode() const;
    void setTopBottomMode(bool on);
    // With single pages: 1 forces sideways, 2 upwards; anything else follows topBottomMode.
    std::int64_t topBottomModeInSinglePage() const { return topBottomModeInSinglePage_; }
    void setTopBottomModeInSinglePage(std::int64_t value);
    bool backgroundRendering() const { return backgroundRendering_; }
    void setBackgroundRendering(bool on) { backgroundRendering_ = on; }
    double targetWidth() const;
    void setTargetWidth(double width) { targetWidth_ = width; }

    bool isValidPageIndex(std::uint64_t index) const { return index < numberOfPages_; }
    bool hasPrevPage() const { return currentPageIndex_ >= numberOfVisiblePages_; }
    bool hasNextPage() const;
    bool touchedNextPage() const { return nextPageRect_.contains(touchBeganPoint_); }
    bool touchedPrevPage() const { return prevPageRect_.contains(touchBeganPoint_); }
    double dragThreshold() const { return kDragThreshold; }

    std::uint64_t pageIndexToGo() const { return pageIndexToGo_; }
    std::uint64_t numberOfVisiblePages() const { return numberOfVisiblePages_; }
    std::uint64_t numberOfPages() const { return numberOfPages_; }
    cg::Size pageSize() const { return pageSize_; }
    const std::shared_ptr<FolvetCache>& pageCache() const { return pageCache_; }
    cg::Point touchBeganPoint() const { return touchBeganPoint_; }
    bool touchIsActive() const { return touchIsActive_; }
    bool interactionLocked() const { return interactionLocked_; }
    bool dragCancelled() const { return dragCancelled_; }
    cg::Rect nextPageRect() const { return nextPageRect_; }
    cg::Rect prevPageRect() const { return prevPageRect_; }
    const std::shared_ptr<ui::TextField>& nextPageHint() const { return nextPageHint_; }
    const std::shared_ptr<ui::TextField>& prevPageHint() const { return prevPageHint_; }

    // ---------------------------------------------------------------- layers
    const std::shared_ptr<ui::Layer>& topPage() const { return topPage_; }
    const std::shared_ptr<ui::Layer>& topPageOverlay() const { return topPageOverlay_; }
    const std::shared_ptr<ui::GradientLayer>& topPageShadow() const { return topPageShadow_; }
    const std::shared_ptr<ui::Layer>& topPageReverse() const { return topPageReverse_; }
    const std::shared_ptr<ui::Layer>& topPageReverseImage() const { return topPageReverseImage_; }
    const std::shared_ptr<ui::Layer>& topPageReverseOverlay() const { return topPageReverseOverlay_; }
    const std::shared_ptr<ui::GradientLayer>& topPageReverseShading() const { return topPageReverseShading_; }
    const std::shared_ptr<ui::Layer>& bottomPage() const { return bottomPage_; }
    const std::shared_ptr<ui::GradientLayer>& bottomPageShadow() const { return bottomPageShadow_; }
    const std::shared_ptr<ui::Layer>& leftPage() const { return leftPage_; }
    const std::shared_ptr<ui::Layer>& leftPageOverlay() const { return leftPageOverlay_; }

    // ---------------------------------------------------------------- view
    void layoutSubviews() override;
    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
    // Ends like a touch lifted where it was last seen.
    void touchesCancelled(const ui::TouchSet& touches, ui::Event* event) override;

    void didTurnPage();
    void hideHint();
    void willTurnToPageAtIndex(std::uint64_t index);
    void didTurnToPageAtIndex(std::uint64_t index);
    void enableScrollAndZoom(bool enable);

private:
    // Runs `changes` in a layer transaction: animated over `duration`, or at once when 0.
    static void inTransaction(double duration, const std::function<void()>& changes);
    void moveLeafAnimated(double edge, double duration);
    void finishTouch(cg::Point endPoint);
    void scheduleDidTurnPage();

    std::shared_ptr<ui::Layer> topPage_;
    std::shared_ptr<ui::Layer> topPageOverlay_;
    std::shared_ptr<ui::GradientLayer> topPageShadow_;
    std::shared_ptr<ui::Layer> topPageReverse_;
    std::shared_ptr<ui::Layer> topPageReverseImage_;
    std::shared_ptr<ui::Layer> topPageReverseOverlay_;
    std::shared_ptr<ui::GradientLayer> topPageReverseShading_;
    std::shared_ptr<ui::Layer> bottomPage_;
    std::shared_ptr<ui::GradientLayer> bottomPageShadow_;
    std::shared_ptr<ui::Layer> leftPage_;
    std::shared_ptr<ui::Layer> leftPageOverlay_;
    double leafEdge_ = 1;
    std::uint64_t pageIndexToGo_ = kNoPage;
    std::uint64_t numberOfVisiblePages_ = 1;
    cg::Size pageSize_;
    std::shared_ptr<FolvetCache> pageCache_;
    cg::Point touchBeganPoint_;
    bool touchIsActive_ = false;
    cg::Rect nextPageRect_;
    cg::Rect prevPageRect_;
    bool interactionLocked_ = false;
    std::shared_ptr<ui::TextField> nextPageHint_;
    std::shared_ptr<ui::TextField> prevPageHint_;
    bool dragCancelled_ = false;
    std::weak_ptr<FolvetViewDelegate> delegate_;
    std::int32_t mode_ = 0;
    double targetWidth_ = 0;
    std::uint64_t currentPageIndex_ = 0;
    bool backgroundRendering_ = false;
    bool topBottomMode_ = false;
    std::int64_t topBottomModeInSinglePage_ = 0;
    std::uint64_t numberOfPages_ = 0;
    // Where the current touch was last seen (for a cancelled sequence).
    std::optional<cg::Point> lastTouchPoint_;
};
