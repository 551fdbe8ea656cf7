#pragma once
// ui::ScrollView: a view whose bounds origin (the content offset) moves over a larger content,
// by dragging, by flicking with deceleration, page by page, and by pinching to zoom.
//
// Geometry. contentOffset is bounds().origin; subviews are laid out in content coordinates.
// The offset may move within
//     minX = -adjustedInset.left,  maxX = max(minX, contentSize.width + adjustedInset.right - width)
// and likewise vertically; the content is larger than the view along an axis when that range is
// not empty. Setting contentSize or contentInset never moves the offset by itself; setting the
// offset directly (setContentOffset, bounds) is never clamped either, as on the platform.
// adjustedContentInset() is contentInset (this layer has no safe-area insets and no bars that
// overlap a scroll view; contentInsetAdjustmentBehavior is kept and reported, nothing more).
//
// Dragging. panGestureRecognizer() is the scroll view's own pan (begins after 10 points).
// It fails at once when its first movement runs mainly along an axis this view cannot scroll
// (content not larger and no alwaysBounce on that axis), so that a scroll view inside another
// leaves such drags to the outer one; otherwise the deepest scroll view takes the drag. A touch
// that comes down stops a deceleration or an offset animation at once (without their end
// callbacks, as on the platform) and makes isTracking() true until it lifts. While dragging the
// offset follows the finger; past an edge it moves at half the finger's speed when bounces()
// (else it stops at the edge); with directionalLockEnabled only the axis of the first
// movement moves. When the finger lifts:
//     scrollViewWillEndDragging(velocity, &target)   velocity in points per millisecond
//     scrollViewDidEndDragging(willDecelerate)
//     [scrollViewWillBeginDecelerating, scrollViewDidScroll..., scrollViewDidEndDecelerating]
// The target is the offset the deceleration will end at: without paging the offset projected by
// the deceleration rate (distance = velocity * rate / (1 - rate), velocity in points per ms)
// and clamped to the range; with paging a page offset (a multiple of the view's width and height,
// clamped to the range): the page nearest to the offset, or the next one in the direction of the
// flick when the finger moved faster than 0.5 points per ms, never more than one page from the
// page where the drag began.
// The delegate may change the target (not with paging). willDecelerate is false only when the
// offset already equals the target. Deceleration is exponential (the speed drops by the rate
// every millisecond) and ends within half a point of the target; a deceleration to a page, and
// the return from beyond an edge, take 0.3 s with an ease-out curve.
//
// Animated changes. setContentOffset(p, true), scrollRectToVisible(r, true) and
// zoomToRect / setZoomScale(s, true) move the model over 0.3 s (ease-in-out) in steps of a
// main run-loop timer at 60 Hz on ns::clock(), calling scrollViewDidScroll (and DidZoom) at each
// step, then scrollViewDidEndScrollingAnimation (offset) or scrollViewDidEndZooming (zoom).
// A new animated or plain change of the offset ends a running animation without its end
// callback. Unanimated changes call scrollViewDidScroll once when the offset changed.
//
// Zooming. The zooming view is the delegate's viewForZoomingInScrollView (nullptr: no zoom).
// zoomScale s sets that view's transform to scale(s) about its centre and moves its frame origin
// to where it was, and sets contentSize to its frame size. A pinch zooms about the midpoint of the
// fingers (that content point stays under them): scrollViewWillBeginZooming(view),
// scrollViewDidZoom at each change, and, after the fingers lift, scrollViewDidEndZooming(view,
// scale). Past the limits a pinch goes on at a damped rate when bouncesZoom() (and returns to the
// limit over 0.3 s before DidEndZooming, isZoomBouncing() meanwhile; a touch does not stop that
// return, a drag completes it at once), else stops at the limit; an offset left outside the range
// returns with it. Two fingers moving together also pan (the pan and the pinch run at once; while
// zooming the pinch alone places the content). setZoomScale clamps to the limits and keeps the
// point at the middle of the view fixed as far as the offset range at the new scale allows;
// setting the limits does not change zoomScale. pinchGestureRecognizer() is enabled only while a
// zooming view exists and minimumZoomScale < maximumZoomScale.
//
// Touches for the content. With delaysContentTouches (default on) a touch on a subview reaches
// it only once 0.15 s passed without a drag beginning, or when the touch lifts first (a quick
// tap still taps). When a drag begins, the content's touches are cancelled if
// canCancelContentTouches (default on); touchesShouldCancelInContentView lets a subclass keep a
// view's touches (the default keeps a Control's). touchesShouldBegin lets a subclass refuse.
// Touches on the scroll view itself (no subview hit) reach its touchesBegan/... as for any view,
// and are cancelled when a drag or pinch begins.
//
// Indicators. Plain sublayers of the scroll view's layer (not subviews: subviews() holds only
// what was added), on top of the content; shown along each axis that can scroll while dragging,
// decelerating, animating and after flashScrollIndicators(), hidden 0.5 s after that ends.
// Thickness 2.5, 3 from the edge (plus scrollIndicatorInsets), length the visible fraction of
// the track, at least 36 (shrinking down to 7 while beyond an edge). Style: Default (black at
// 35 % opacity), Black, White.
//
// Main thread only.

#include <functional>
#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/View.h"

namespace ui {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class GestureRecognizer;
class ScrollView;

enum class ScrollViewIndicatorStyle { Default, Black, White };
enum class ScrollViewKeyboardDismissMode { None, OnDrag, Interactive };
enum class ScrollViewContentInsetAdjustmentBehavior { Automatic, ScrollableAxes, Never, Always };

// The platform's two rates: the speed left after one millisecond.
struct ScrollViewDecelerationRate {
    static constexpr double Normal = 0.998;
    static constexpr double Fast = 0.99;
};

// Every method is optional; the defaults do nothing (or answer the standard value).
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;

    virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidZoom(ScrollView& scrollView) { (void)scrollView; }

    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { (void)scrollView; }
    // velocity in points per millisecond; the delegate may change *targetContentOffset.
    virtual void scrollViewWillEndDragging(ScrollView& scrollView, cg::Point velocity,
                                           cg::Point* targetContentOffset) {
        (void)scrollView;
        (void)velocity;
        (void)targetContentOffset;
    }
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {
        (void)scrollView;
        (void)willDecelerate;
    }
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { (void)scrollView; }

    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView& scrollView) {
        (void)scrollView;
        return nullptr;
    }
    virtual void scrollViewWillBeginZooming(ScrollView& scrollView, View* view) {
        (void)scrollView;
        (void)view;
    }
    virtual void scrollViewDidEndZooming(ScrollView& scrollView, View* view, double scale) {
        (void)scrollView;
        (void)view;
        (void)scale;
    }

    // A tap on the status bar; this layer has none, scrollToTop() stands for it.
    virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) {
        (void)scrollView;
        return true;
    }
    virtual void scrollViewDidScrollToTop(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidChangeAdjustedContentInset(ScrollView& scrollView) { (void)scrollView; }
};

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const cg::Rect& frame);
    ~ScrollView() override;

    // ---------------------------------------------------------------- delegate
    // Held weakly. A subclass that is its own delegate calls setDelegate(this) (kept as a plain
    // pointer: the view outlives its own calls).
    std::shared_ptr<ScrollViewDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<ScrollViewDelegate>& delegate);
    void setDelegate(ScrollViewDelegate* self);

    // ---------------------------------------------------------------- content
    cg::Point contentOffset() const { return bounds().origin; }
    void setContentOffset(cg::Point offset);
    virtual void setContentOffset(cg::Point offset, bool animated);
    cg::Size contentSize() const { return contentSize_; }
    virtual void setContentSize(cg::Size size);
    EdgeInsets contentInset() const { return contentInset_; }
    virtual void setContentInset(const EdgeInsets& insets);
    EdgeInsets adjustedContentInset() const { return contentInset_; }
    ScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return insetBehavior_; }
    void setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior b) { insetBehavior_ = b; }
    // The offset range described above (origin = smallest offset, size = span, never negative).
    cg::Rect contentOffsetRange() const;
    // The offset moved into the range.
    cg::Point clampedContentOffset(cg::Point offset) const;
    // For a screen that replaced its content with less (a reload, a reset to the first level): an
    // offset past the end of the content comes back to the end, unless a finger is on the view or
    // it decelerates or animates (their own bounce brings it back). setContentSize alone never
    // moves the offset, as the platform's does not. True when it moved.
    bool bringOffsetBackWithinContent();

    // Scrolls the least that makes the rect (content coordinates) visible; a rect larger than
    // the view shows its top-left part. Nothing happens when it is visible already.
    void scrollRectToVisible(const cg::Rect& rect, bool animated);
    // What a status-bar tap does: asks the delegate, scrolls animated to the top of the range,
    // then scrollViewDidScrollToTop. False when scrollsToTop is off or the delegate refused.
    bool scrollToTop();

    // ---------------------------------------------------------------- behaviour
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool on) { pagingEnabled_ = on; }
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool on) { directionalLock_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate) { decelerationRate_ = rate; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
    // OnDrag and Interactive end editing inside the view when a drag begins.
    void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { keyboardDismissMode_ = mode; }

    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool on);
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool on);
    // Asked for the view hit by a touch before it gets it (default true).
    virtual bool touchesShouldBegin(const TouchSet& touches, Event* event, View* view);
    // Asked when a drag begins (default: true unless the view is a Control).
    virtual bool touchesShouldCancelInContentView(View* view);

    // ---------------------------------------------------------------- state
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isZooming() const { return zooming_; }
    bool isZoomBouncing() const { return zoomBouncing_; }
    // True while an offset or zoom animation of this view runs.
    bool isAnimatingScroll() const;

    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }

    // ---------------------------------------------------------------- zoom
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale);
    void setZoomScale(double scale, bool animated);
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double scale);
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double scale);
    bool bouncesZoom() const { return bouncesZoom_; }
    void setBouncesZoom(bool on) { bouncesZoom_ = on; }
    // Zooms so that the rect (in the zooming view's own coordinates) fills the view as far as the
    // limits allow, centred.
    void zoomToRect(const cg::Rect& rect, bool animated);
    // The delegate's viewForZoomingInScrollView now (nullptr: no delegate or no zoom).
    std::shared_ptr<View> zoomingView() const;

    // ---------------------------------------------------------------- indicators
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on);
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on);
    ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
    void setIndicatorStyle(ScrollViewIndicatorStyle style);
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& insets);
    void flashScrollIndicators();
    // Where an indicator is drawn now (content coordinates) and whether it shows; for tests and
    // for screens that draw their own.
    bool isHorizontalScrollIndicatorVisible() const;
    bool isVerticalScrollIndicatorVisible() const;
    cg::Rect horizontalScrollIndicatorFrame() const;
    cg::Rect verticalScrollIndicatorFrame() const;

    // ---------------------------------------------------------------- view
    void setFrame(const cg::Rect& frame) override;
    void setBounds(const cg::Rect& bounds) override;
    void layoutSubviews() override;
    // Subviews reached through the content offset; the indicators never take touches.
    std::shared_ptr<View> hitTest(cg::Point point, Event* event) override;

protected:
    // Called whenever the offset changed (before the delegate's scrollViewDidScroll); a
    // subclass (a table) lays out its content here. Default: nothing.
    virtual void contentOffsetDidChange() {}
    // The delegate's didScroll / didZoom, for subclasses that must add to them.
    void notifyDidScroll();
    void notifyDidZoom();

private:
    struct Motion;
    struct Impl;
    void setUp();

    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    std::unique_ptr<Impl> impl_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    ScrollViewDelegate* selfDelegate_ = nullptr;

    cg::Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    ScrollViewContentInsetAdjustmentBehavior insetBehavior_ =
        ScrollViewContentInsetAdjustmentBehavior::Automatic;
    ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
    ScrollViewKeyboardDismissMode keyboardDismissMode_ = ScrollViewKeyboardDismissMode::None;
    double decelerationRate_ = ScrollViewDecelerationRate::Normal;
    double zoomScale_ = 1.0;
    double minimumZoomScale_ = 1.0;
    double maximumZoomScale_ = 1.0;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool directionalLock_ = false;
    bool bounces_ = true;
    bool bouncesZoom_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool scrollsToTop_ = true;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool zooming_ = false;
    bool zoomBouncing_ = false;
};

}  // namespace ui
