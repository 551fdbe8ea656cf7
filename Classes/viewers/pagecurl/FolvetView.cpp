/*
 * Drives the page turn from one number, leafEdge_, the fraction of the turning page that still
 * lies flat: 1 is at rest, 0 is fully turned. A touch or a jump first sets pageIndexToGo_, then
 * getImages() and setLeafEdge() prepare the layers without animation. The end of a touch, or
 * endGotoPage(), starts the last animation and schedules didTurnPage(), which commits or drops the
 * turn and returns to rest through setCurrentPageIndex(). Both directions share the same layers: a
 * backward turn is the earlier page's forward turn, started at edge 0 and run towards 1.
 * setUpLayers() must run before initialize(), and nothing that uses the page cache may run before
 * initialize() has made it.
 */
#include "Classes/viewers/pagecurl/FolvetView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/Transaction.h"
#include "platform/uikit/controls/TextField.h"

namespace {

// Both hints read this one key, so the next and the previous area show the same text.
constexpr const char* kHintKey = "word_area_is_address";

ui::Color blackAt(double alpha) {
    return ui::Color::rgba(0, 0, 0, alpha);
}

// White shows while a page has no image. The mask crops the image and the sublayers when the leaf
// makes the layer narrower than the page.
std::shared_ptr<ui::Layer> whitePage() {
    auto layer = std::make_shared<ui::Layer>();
    layer->setBackgroundColor(ui::Color::white());
    layer->setMasksToBounds(true);
    return layer;
}

// The dark end is the gradient's start point. Each viewing mode aims a shadow by placing that
// start at the fold or at the leaf's free edge.
std::shared_ptr<ui::GradientLayer> shadowLayer() {
    auto layer = std::make_shared<ui::GradientLayer>();
    layer->setColors({blackAt(0.6), ui::Color::clear()});
    return layer;
}

// The frame stays empty until layoutSubviews() sizes the hint to its tap area, and alpha 0 keeps
// it unseen until touchesBegan() shows it.
std::shared_ptr<ui::TextField> hintField() {
    auto hint = std::make_shared<ui::TextField>(cg::Rect{});
    hint->setEnabled(false);
    // Only shown: touches go to the page-curl view below it.
    hint->setUserInteractionEnabled(false);
    hint->setBackgroundColor(ui::Color::black());
    hint->setAlpha(0);
    hint->setTextColor(ui::Color::white());
    hint->setFont(ui::Font::boldSystemFont(FolvetView::kHintFontSize));
    hint->setAdjustsFontSizeToFitWidth(true);
    hint->setTextAlignment(ui::TextAlignment::Center);
    hint->setText(ns::localizedString(kHintKey));
    return hint;
}

cg::Rect boundsOf(const ui::Layer& layer) {
    return cg::Rect{0, 0, layer.bounds().size.width, layer.bounds().size.height};
}

}  // namespace

FolvetView::FolvetView(const cg::Rect& frame) : ui::View(frame) {}

// A delayed didTurnPage() or endGotoPage() may still be waiting; it is withdrawn so that it cannot
// reach a destroyed view.
FolvetView::~FolvetView() {
    ns::DelayedPerform::cancelPrevious(this);
}

std::shared_ptr<FolvetView> FolvetView::initWithFrame(const cg::Rect& frame) {
    auto view = std::make_shared<FolvetView>(frame);
    // The hints join the view as subviews, which needs the view held already.
    view->setUpLayers();
    view->initialize();
    return view;
}

// ---------------------------------------------------------------- set-up

void FolvetView::setUpLayers() {
    topPage_ = whitePage();
    topPageOverlay_ = std::make_shared<ui::Layer>();
    topPageOverlay_->setBackgroundColor(blackAt(0.2));
    topPageShadow_ = shadowLayer();
    topPageReverse_ = whitePage();
    topPageReverseImage_ = std::make_shared<ui::Layer>();
    topPageReverseImage_->setMasksToBounds(true);
    topPageReverseOverlay_ = std::make_shared<ui::Layer>();
    topPageReverseShading_ = shadowLayer();
    bottomPage_ = whitePage();
    bottomPageShadow_ = shadowLayer();
    leftPage_ = whitePage();
    leftPageOverlay_ = std::make_shared<ui::Layer>();
    leftPageOverlay_->setBackgroundColor(blackAt(0.2));

    leftPage_->addSublayer(leftPageOverlay_);
    bottomPage_->addSublayer(bottomPageShadow_);
    topPage_->addSublayer(topPageOverlay_);
    topPageReverse_->addSublayer(topPageReverseImage_);
    topPageReverse_->addSublayer(topPageReverseOverlay_);
    topPageReverse_->addSublayer(topPageReverseShading_);
    auto own = layer();
    // The order of adding is the stacking order. The leaf's back has to come after leftPage_,
    // because in a spread it swings over that page once the edge drops below 0.5.
    own->addSublayer(leftPage_);
    own->addSublayer(bottomPage_);
    own->addSublayer(topPage_);
    own->addSublayer(topPageReverse_);
    own->addSublayer(topPageShadow_);
    // With single pages the leaf's back moves out past the view's near side as it turns, so
    // without clipping it would be drawn over whatever lies next to the view.
    setClipsToBounds(true);

    setUpLayersForViewingMode();
    setLeafEdge(1);
}

// Creates the cache that dataSource(), reloadData() and getImages() call through, so a view made
// by the constructor alone cannot serve them.
void FolvetView::initialize() {
    mode_ = 0;
    numberOfVisiblePages_ = 1;
    backgroundRendering_ = false;
    topBottomMode_ = false;
    pageCache_ = FolvetCache::initWithPageSize(bounds().size);
    nextPageHint_ = hintField();
    prevPageHint_ = hintField();
    addSubview(nextPageHint_);
    addSubview(prevPageHint_);
}

// Sets only what depends on direction and mode: gradient directions, gravity, mirroring and the
// wash over the back. Frames and images are left to setLayerFrames() and getImages().
void FolvetView::setUpLayersForViewingMode() {
    inTransaction(0, [&] {
        const bool upwards = topBottomMode();
        if (upwards) {
            setUpLayersForViewingMode_topBottomMode();
            if (mode_ == 0) {
                setUpLayersForViewingMode_topBottomMode_singlePage();
            } else {
                setUpLayersForViewingMode_topBottomMode_doublePages();
            }
        } else {
            setUpLayersForViewingMode_leftRightMode();
            if (mode_ == 0) {
                setUpLayersForViewingMode_leftRightMode_singlePage();
            } else {
                setUpLayersForViewingMode_leftRightMode_doublePages();
            }
        }
    });
}

void FolvetView::setUpLayersForViewingMode_leftRightMode() {
    topPageShadow_->setStartPoint({1, 0.5});
    topPageShadow_->setEndPoint({0, 0.5});
    topPageReverseShading_->setStartPoint({1, 0.5});
    topPageReverseShading_->setEndPoint({0, 0.5});
    bottomPageShadow_->setStartPoint({0, 0.5});
    bottomPageShadow_->setEndPoint({1, 0.5});
    // The flat part shrinks from its right side while its left side stays put. Left gravity keeps
    // the image still and lets the mask crop it instead of moving it with the leaf.
    topPage_->setContentsGravity(ui::ContentsGravity::Left);
    leftPage_->setContentsGravity(ui::ContentsGravity::Left);
}

void FolvetView::setUpLayersForViewingMode_topBottomMode() {
    topPageShadow_->setStartPoint({0.5, 1});
    topPageShadow_->setEndPoint({0.5, 0});
    topPageReverseShading_->setStartPoint({0.5, 1});
    topPageReverseShading_->setEndPoint({0.5, 0});
    bottomPageShadow_->setStartPoint({0.5, 0});
    bottomPageShadow_->setEndPoint({0.5, 1});
    // The upward counterpart of Left: the page's edge at the smaller y stays put. Core Animation
    // names gravity for y pointing up, hence Bottom.
    topPage_->setContentsGravity(ui::ContentsGravity::Bottom);
    leftPage_->setContentsGravity(ui::ContentsGravity::Bottom);
}

void FolvetView::setUpLayersForViewingMode_leftRightMode_singlePage() {
    // The back shows the page's own outer strip. Right gravity picks the strip, and the mirroring
    // puts the page's outer edge at the leaf's free edge: for a 400 wide page folded at 300, the
    // strip 300 to 400 appears with 400 on the left.
    topPageReverseImage_->setContentsGravity(ui::ContentsGravity::Right);
    topPageReverseOverlay_->setBackgroundColor(ui::Color::rgba(1, 1, 1, 0.8));
    topPageReverseImage_->setAffineTransform(cg::AffineTransform::makeScale(-1, 1));
}

void FolvetView::setUpLayersForViewingMode_leftRightMode_doublePages() {
    // In a spread the back carries a page of its own, to be read normally, so there is no
    // mirroring and the wash is fully transparent. Left gravity ties that page's left edge to the
    // leaf's free edge.
    topPageReverseImage_->setContentsGravity(ui::ContentsGravity::Left);
    topPageReverseOverlay_->setBackgroundColor(ui::Color::rgba(1, 1, 1, 0));
    topPageReverseImage_->setAffineTransform(cg::AffineTransform{});
}

void FolvetView::setUpLayersForViewingMode_topBottomMode_singlePage() {
    topPageReverseImage_->setContentsGravity(ui::ContentsGravity::Top);
    topPageReverseOverlay_->setBackgroundColor(ui::Color::rgba(1, 1, 1, 0.8));
    topPageReverseImage_->setAffineTransform(cg::AffineTransform::makeScale(1, -1));
}

void FolvetView::setUpLayersForViewingMode_topBottomMode_doublePages() {
    // Bottom plays the part that Left has sideways: it ties the image to the leaf's free edge,
    // which moves upwards.
    topPageReverseImage_->setContentsGravity(ui::ContentsGravity::Bottom);
    topPageReverseOverlay_->setBackgroundColor(ui::Color::rgba(1, 1, 1, 0));
    topPageReverseImage_->setAffineTransform(cg::AffineTransform{});
}

// ---------------------------------------------------------------- geometry

void FolvetView::setLayerFrames() {
    const cg::Rect b = bounds();
    const double e = leafEdge_;
    const bool upwards = topBottomMode();
    const bool spreads = mode_ != 0;
    cg::Rect first;  // the spread's first page
    // With single pages the whole view turns; with spreads only the second half does, while the
    // first half holds the still page.
    cg::Rect turning = b;
    if (upwards) {
        const double half = b.size.height / 2;
        first = cg::Rect{b.origin.x, b.origin.y, b.size.width, half};
        if (spreads) turning = cg::Rect{b.origin.x, b.origin.y + half, b.size.width, half};
    } else {
        const double half = b.size.width / 2;
        first = cg::Rect{b.origin.x, b.origin.y, half, b.size.height};
        if (spreads) turning = cg::Rect{b.origin.x + half, b.origin.y, half, b.size.height};
    }
    const cg::Rect& r = turning;
    if (upwards) {
        topPage_->setFrame({r.origin.x, r.origin.y, r.size.width, r.size.height * e});
        topPageReverse_->setFrame(
            {r.origin.x, r.origin.y + r.size.height * (2 * e - 1), r.size.width, r.size.height * (1 - e)});
        bottomPage_->setFrame(r);
        // Reads the frame just given to the leaf's back, so it has to follow that call. The shadow
        // ends where the free edge begins.
        topPageShadow_->setFrame({0, topPageReverse_->frame().origin.y - kShadowExtent, bottomPage_->frame().size.width,
                                  kShadowExtent});
        topPageReverseShading_->setFrame({0, topPageReverse_->bounds().size.height - kShadingExtent,
                                          topPageReverse_->bounds().size.width, kShadingExtent + 2});
        bottomPageShadow_->setFrame({0, r.size.height * e, bottomPage_->frame().size.width, kShadowExtent});
    } else {
        // Measured from r's left side, with a width of 400 and e = 0.75: the flat part covers 0 to
        // 300 and the back 200 to 300, as the outer 100 is folded over at 300. At e = 0 the back
        // covers -400 to 0, which in a spread is exactly the first page's half.
        topPage_->setFrame({r.origin.x, r.origin.y, r.size.width * e, r.size.height});
        topPageReverse_->setFrame(
            {r.origin.x + r.size.width * (2 * e - 1), r.origin.y, r.size.width * (1 - e), r.size.height});
        bottomPage_->setFrame(r);
        topPageShadow_->setFrame({topPageReverse_->frame().origin.x - kShadowExtent, 0, kShadowExtent,
                                  bottomPage_->frame().size.height});
        // In the back's own coordinates, with the dark end at the fold. A back 60 wide gives an
        // origin of -40; what sticks out on either side, including the extra 2, is cut by the
        // back's mask.
        topPageReverseShading_->setFrame({topPageReverse_->bounds().size.width - kShadingExtent, 0, kShadingExtent + 2,
                                          topPageReverse_->bounds().size.height});
        // A sublayer of bottomPage_, so the fold is given without r's origin.
        bottomPageShadow_->setFrame({r.size.width * e, 0, kShadowExtent, bottomPage_->frame().size.height});
    }
    // These cover their parents, so they can only be sized after the parents' frames are set
    // above.
    topPageReverseImage_->setFrame(boundsOf(*topPageReverse_));
    topPageReverseOverlay_->setFrame(boundsOf(*topPageReverse_));
    topPageOverlay_->setFrame(boundsOf(*topPage_));
    leftPage_->setHidden(!spreads);
    leftPageOverlay_->setHidden(!spreads);
    if (spreads) {
        leftPage_->setFrame(first);
        leftPageOverlay_->setFrame(boundsOf(*leftPage_));
    }
}

// Moves the whole leaf: every frame and shadow strength follows from this value. Callers that want
// no implicit animation, or a timed one, wrap the call in inTransaction(). NaN counts as 1, the
// leaf at rest.
void FolvetView::setLeafEdge(double edge) {
    leafEdge_ = std::clamp(std::isnan(edge) ? 1.0 : edge, 0.0, 1.0);
    // Shadows reach full strength after the first quarter of the turn: edge 1 gives 0, 0.9 gives
    // 0.4, and 0.75 or less gives 1. At rest nothing darkens the page.
    const double shade = std::min(1.0, 4 * (1 - leafEdge_));
    topPageShadow_->setOpacity(shade);
    bottomPageShadow_->setOpacity(shade);
    topPageOverlay_->setOpacity(shade);
    leftPageOverlay_->setOpacity(shade);
    setLayerFrames();
}

// ---------------------------------------------------------------- contents

void FolvetView::setPageContents(ui::Layer& target, std::uint64_t index) {
    // getImages() relies on this check: its subtractions may wrap below 0 to a huge index, and
    // kNoPage is huge too, so both end up here as an empty layer.
    if (!isValidPageIndex(index)) {
        target.setContents(nullptr);
        return;
    }
    target.setContents(pageCache_->cachedImageForPageIndex(index));
}

void FolvetView::getImages() {
    const std::uint64_t c = currentPageIndex_;
    const std::uint64_t g = pageIndexToGo_;
    // Sorting the two indices makes one layout serve both directions. In a spread, going from 4 to
    // 6 or from 6 to 4 gives left 3, top 4, back 5 and bottom 6. With single pages 2 and 3, top
    // and back both show 2 and the bottom shows 3. With no turn in progress hi is kNoPage, so the
    // back and the bottom stay empty.
    const std::uint64_t lo = std::min(c, g);
    const std::uint64_t hi = std::max(c, g);
    if (mode_ != 0) {
        setPageContents(*leftPage_, lo - 1);
    } else {
        leftPage_->setContents(nullptr);
    }
    setPageContents(*topPage_, lo);
    setPageContents(*topPageReverseImage_, hi - 1);
    setPageContents(*bottomPage_, hi);
}

void FolvetView::reloadData() {
    // Old images go first and the new count is stored before setCurrentPageIndex(), which fetches
    // images and checks indices against that count. Without a data source the count is 0 and the
    // layers are emptied.
    pageCache_->flush();
    auto source = dataSource();
    numberOfPages_ = source ? source->numberOfPagesInFolvetView(*this) : 0;
    setCurrentPageIndex(0);
}

// ---------------------------------------------------------------- state

bool FolvetView::topBottomMode() const {
    // The single-page override applies only in mode 0; with spreads the plain setting decides.
    if (mode_ == 0) {
        if (topBottomModeInSinglePage_ == 1) return false;
        if (topBottomModeInSinglePage_ == 2) return true;
    }
    return topBottomMode_;
}

void FolvetView::setTopBottomMode(bool on) {
    topBottomMode_ = on;
    setUpLayersForViewingMode();
}

void FolvetView::setTopBottomModeInSinglePage(std::int64_t value) {
    topBottomModeInSinglePage_ = value;
    setUpLayersForViewingMode();
}

double FolvetView::targetWidth() const {
    return std::max(28.0, bounds().size.width / 5);
}

// In a spread the even current index is the second page, so the next spread begins one further on.
// With 6 pages and index 4, page 5 still exists and the turn goes to 6, whose second side stays
// empty; from 6 there is no next.
bool FolvetView::hasNextPage() const {
    if (numberOfVisiblePages_ == 1) return currentPageIndex_ + 1 < numberOfPages_;
    const std::uint64_t step = currentPageIndex_ % 2 == 0 ? 1 : 2;
    return currentPageIndex_ + step < numberOfPages_;
}

void FolvetView::setCurrentPageIndex(std::uint64_t index) {
    currentPageIndex_ = index;
    // Spreads keep an even index, so an odd one moves up to the second page of the same spread: 3
    // becomes 4, shown beside 3.
    if (mode_ != 0 && currentPageIndex_ % 2 == 1) ++currentPageIndex_;
    pageIndexToGo_ = kNoPage;
    // After a forward turn this swaps the image from the bottom layer to the top one and lays the
    // leaf flat again in one step without animation, so the picture on screen does not change.
    inTransaction(0, [&] {
        getImages();
        setLeafEdge(1);
    });
    pageCache_->minimizeToPageIndex(currentPageIndex_, mode_);
}

void FolvetView::setMode(std::int32_t mode) {
    mode_ = mode;
    if (mode != 0) {
        numberOfVisiblePages_ = 2;
        if (currentPageIndex_ % 2 == 1) ++currentPageIndex_;
    } else {
        numberOfVisiblePages_ = 1;
        // Rounding up for spreads can pass the last page: with 6 pages, index 5 becomes 6. Going
        // back to single pages brings it to 5 again. The count is tested first because 0 - 1 would
        // wrap.
        if (numberOfPages_ > 0 && currentPageIndex_ > numberOfPages_ - 1) currentPageIndex_ = numberOfPages_ - 1;
    }
    setUpLayersForViewingMode();
    // Switching between single pages and spreads changes the page size, and layoutSubviews() then
    // sets the frames, images and tap areas anew.
    setNeedsLayout();
}

// ---------------------------------------------------------------- layout

void FolvetView::layoutSubviews() {
    ui::View::layoutSubviews();
    const cg::Size size = bounds().size;
    cg::Size page = size;
    if (mode_ != 0) {
        if (topBottomMode()) {
            page.height = size.height / 2;
        } else {
            page.width = size.width / 2;
        }
    }
    // Everything below depends on the size of one page, so a layout pass that leaves it unchanged
    // does not disturb a turn in progress.
    if (page == pageSize_) return;
    pageSize_ = page;
    inTransaction(0, [&] { setLayerFrames(); });
    // The cache is told the new size before getImages() asks it for images.
    pageCache_->setPageSize(page);
    inTransaction(0, [&] { getImages(); });
    if (topBottomMode()) {
        const double a = page.height / 3;
        nextPageRect_ = cg::Rect{0, size.height - a, size.width, a};
        prevPageRect_ = cg::Rect{0, 0, size.width, a};
    } else {
        // A third of one page, not of the view: a spread 600 wide has pages of 300, so the areas
        // are 0 to 100 and 500 to 600.
        const double a = page.width / 3;
        nextPageRect_ = cg::Rect{size.width - a, 0, a, size.height};
        prevPageRect_ = cg::Rect{0, 0, a, size.height};
    }
    nextPageHint_->setFrame(nextPageRect_);
    prevPageHint_->setFrame(prevPageRect_);
}

// ---------------------------------------------------------------- touches

void FolvetView::touchesBegan(const ui::TouchSet& touches, ui::Event* /*event*/) {
    // Locked while a finishing animation runs. touchIsActive_ is already false then, so the later
    // moves and the end of this touch do not move the leaf either.
    if (interactionLocked_ || touches.empty()) return;
    touchBeganPoint_ = touches.front()->locationInView(this);
    lastTouchPoint_ = touchBeganPoint_;
    if (touchedPrevPage() && hasPrevPage()) {
        // Cannot wrap, as hasPrevPage() requires the index to be at least the number of visible
        // pages.
        pageIndexToGo_ = currentPageIndex_ - numberOfVisiblePages_;
        inTransaction(0, [&] {
            getImages();
            // Going back starts with the earlier leaf fully turned, which looks the same as the
            // current page at rest; the drag then brings it back.
            setLeafEdge(0);
        });
        touchIsActive_ = true;
        prevPageHint_->setAlpha(kHintAlpha);
    } else if (touchedNextPage() && hasNextPage()) {
        pageIndexToGo_ = currentPageIndex_ + numberOfVisiblePages_;
        inTransaction(0, [&] { getImages(); });
        touchIsActive_ = true;
        nextPageHint_->setAlpha(kHintAlpha);
    } else {
        touchIsActive_ = false;
    }
    enableScrollAndZoom(!touchIsActive_);
}

void FolvetView::touchesMoved(const ui::TouchSet& touches, ui::Event* /*event*/) {
    if (touches.empty()) return;
    const cg::Point point = touches.front()->locationInView(this);
    lastTouchPoint_ = point;
    hideHint();
    if (!touchIsActive_) return;
    const cg::Size size = bounds().size;
    double edge = leafEdge_;
    if (topBottomMode()) {
        if (size.height > 0) edge = point.y / size.height;
    } else {
        // Divided by the whole view, also in spreads. There the leaf's free edge lies at half +
        // half * (2e - 1), which is width * e, so it stays under the finger; with single pages it
        // is the fold that does. Values outside 0 to 1 are clamped in setLeafEdge().
        if (size.width > 0) edge = point.x / size.width;
    }
    moveLeafAnimated(edge, kFingerMoveDuration);
}

void FolvetView::touchesEnded(const ui::TouchSet& touches, ui::Event* /*event*/) {
    if (touches.empty()) return;
    finishTouch(touches.front()->locationInView(this));
}

void FolvetView::touchesCancelled(const ui::TouchSet& touches, ui::Event* /*event*/) {
    // The system took the touch away: end as if it had lifted where it was last seen.
    const cg::Point point = lastTouchPoint_ ? *lastTouchPoint_
                                            : (touches.empty() ? touchBeganPoint_ : touches.front()->locationInView(this));
    finishTouch(point);
}

void FolvetView::finishTouch(cg::Point endPoint) {
    lastTouchPoint_.reset();
    hideHint();
    if (!touchIsActive_) return;
    touchIsActive_ = false;
    enableScrollAndZoom(true);

    const double distance = std::hypot(endPoint.x - touchBeganPoint_.x, endPoint.y - touchBeganPoint_.y);
    // Sent before it is known whether the drag went far enough, so a delegate can hear of a coming
    // turn that is then dropped without a matching "did turn".
    willTurnToPageAtIndex(pageIndexToGo_);
    // Holds off new touches until didTurnPage() runs, since a new touch would replace
    // pageIndexToGo_ and the images during the animation.
    interactionLocked_ = true;
    scheduleDidTurnPage();
    dragCancelled_ = false;

    const bool forward = pageIndexToGo_ > currentPageIndex_;
    double target = 1;
    if (distance > kDragThreshold) {
        // A forward leaf starts at 1 and a backward one at 0; released on its starting half, it
        // falls back. Forward at 0.7 is cancelled and returns to 1, forward at 0.3 goes on to 0.
        if ((forward && leafEdge_ > 0.5) || (!forward && leafEdge_ < 0.5)) dragCancelled_ = true;
        target = leafEdge_ < 0.5 ? 0 : 1;
    } else {
        // A movement of 10 or less counts as a tap and always completes the turn, in the direction
        // of the area where the touch began.
        target = touchedNextPage() ? 0 : 1;
    }
    moveLeafAnimated(target, kTurnDuration);
}

void FolvetView::scheduleDidTurnPage() {
    // The delay equals the length of the finishing animation, so the images are exchanged when the
    // leaf should have arrived.
    auto self = std::static_pointer_cast<FolvetView>(sharedView());
    ns::DelayedPerform::performAfter(self, "didTurnPage", ns::Value(), kTurnDuration,
                                     [](FolvetView& view, const ns::Value&) { view.didTurnPage(); });
}

void FolvetView::didTurnPage() {
    interactionLocked_ = false;
    if (dragCancelled_) {
        dragCancelled_ = false;
        // Setting the same index again clears pageIndexToGo_, restores the images and lays the
        // leaf flat. The delegate gets no "did turn" call.
        setCurrentPageIndex(currentPageIndex_);
        return;
    }
    // Has to be read before setCurrentPageIndex(), which changes the current index and resets
    // pageIndexToGo_.
    const bool forward = pageIndexToGo_ > currentPageIndex_;
    if (pageIndexToGo_ != kNoPage) setCurrentPageIndex(pageIndexToGo_);
    const std::uint64_t c = currentPageIndex_;
    const bool spreads = numberOfVisiblePages_ == 2;
    auto ahead = [&](std::uint64_t index) {
        if (isValidPageIndex(index)) pageCache_->precacheImageForPageIndex(index);
    };
    if (forward) {
        ahead(c + 1);
        if (spreads) ahead(c + 2);
    } else if (spreads) {
        // The previous spread: from index 6, showing 5 and 6, it is 4 and 3. Near the start the
        // subtraction wraps to a huge index, which ahead() skips.
        ahead(c - 2);
        ahead(c - 3);
    } else {
        ahead(c - 1);
    }
    didTurnToPageAtIndex(c);
}

// ---------------------------------------------------------------- jumps

void FolvetView::gotoPage(std::int64_t pageNumber) {
    if (pageNumber < 1 || static_cast<std::uint64_t>(pageNumber) > numberOfPages_) return;
    const auto p = static_cast<std::uint64_t>(pageNumber);
    // In spreads, pages 2 and 3 both lead to index 2 and pages 4 and 5 to index 4, while page 1
    // leads to 0, where it stands alone.
    const std::uint64_t g = mode_ == 0 ? p - 1 : 2 * (p / 2);
    if (g == currentPageIndex_) return;
    pageIndexToGo_ = g;
    inTransaction(0, [&] {
        getImages();
        // A backward jump starts from the turned leaf, which still shows the current page. The
        // animation waits for endGotoPage(), so the page changes 0.25 s + 0.25 s after the call.
        if (g < currentPageIndex_) setLeafEdge(0);
    });
    auto self = std::static_pointer_cast<FolvetView>(sharedView());
    ns::DelayedPerform::performAfter(self, "endGotoPage", ns::Value(), kTurnDuration,
                                     [](FolvetView& view, const ns::Value&) { view.endGotoPage(); });
}

void FolvetView::endGotoPage() {
    willTurnToPageAtIndex(pageIndexToGo_);
    const bool forward = pageIndexToGo_ > currentPageIndex_;
    moveLeafAnimated(forward ? 0 : 1, kTurnDuration);
    scheduleDidTurnPage();
}

// ---------------------------------------------------------------- hints and events

void FolvetView::hideHint() {
    // A touch shows at most one hint, so fading the visible one is enough. The lambda holds its
    // own pointer to the hint.
    auto hint = nextPageHint_->alpha() != 0 ? nextPageHint_ : prevPageHint_;
    ui::View::animate(kHintFadeDuration, [hint] { hint->setAlpha(0); });
}

void FolvetView::willTurnToPageAtIndex(std::uint64_t index) {
    if (auto d = delegate()) d->folvetViewWillTurnToPageAtIndex(*this, index);
}

void FolvetView::didTurnToPageAtIndex(std::uint64_t index) {
    if (auto d = delegate()) d->folvetViewDidTurnToPageAtIndex(*this, index);
}

void FolvetView::enableScrollAndZoom(bool enable) {
    if (auto d = delegate()) d->folvetViewEnableScrollAndZoom(*this, enable);
}

// ---------------------------------------------------------------- transactions

void FolvetView::inTransaction(double duration, const std::function<void()>& changes) {
    // Layer changes animate by themselves unless actions are disabled, so a duration of 0 turns
    // them off. `changes` runs before this returns, which lets callers capture locals by
    // reference.
    ui::Transaction::begin();
    if (duration > 0) {
        ui::Transaction::setAnimationDuration(duration);
    } else {
        ui::Transaction::setDisableActions(true);
    }
    changes();
    ui::Transaction::commit();
}

void FolvetView::moveLeafAnimated(double edge, double duration) {
    inTransaction(duration, [&] { setLeafEdge(edge); });
}
