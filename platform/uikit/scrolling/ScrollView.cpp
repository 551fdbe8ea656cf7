/*
 * Scrolls and zooms content by moving the origin of the view's own bounds. The pan and pinch
 * recognizers feed Impl, which applies a drag or pinch directly and hands what remains after the
 * fingers lift to a single timed Motion, stepped by the main run loop. Offset changes from all of
 * these pass through setBounds, which refreshes the indicators, calls contentOffsetDidChange and
 * tells the delegate. Starting a motion stops the previous one and drops its end callback, except
 * that a drag first completes a zoom bounce. Delegate calls may change the offset or start a
 * motion, so the code rereads its state after them.
 */
#include "platform/uikit/scrolling/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Animator.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/Control.h"
#include "platform/uikit/controls/GestureRecognizer.h"
#include "platform/uikit/controls/PanGestureRecognizer.h"
#include "platform/uikit/controls/PinchGestureRecognizer.h"

namespace ui {
namespace {

using S = GestureRecognizerState;

// Only the pace of redrawing: positions are computed from elapsed time, so a late tick skips ahead
// and does not slow the motion.
constexpr double kTickInterval = 1.0 / 60.0;
constexpr double kAnimationDuration = 0.3;
// Seconds for which ContentGate keeps a touch from the content while it may still turn into a
// drag.
constexpr double kContentTouchDelay = 0.15;
constexpr double kIndicatorHideDelay = 0.5;
constexpr double kIndicatorThickness = 2.5;
constexpr double kIndicatorEdge = 3.0;
constexpr double kIndicatorMinLength = 36.0;
// The length an indicator may shrink to while the offset is past an edge; in range
// kIndicatorMinLength applies.
constexpr double kIndicatorMinLengthBeyondEdge = 7.0;
// Large enough to draw the indicators in front of content with ordinary z positions.
constexpr double kIndicatorZPosition = 1e6;
constexpr double kPagingFlickSpeed = 0.5;  // points per ms
// The exponential curve only approaches its full distance, so a motion counts as arrived once it
// is this near on both axes.
constexpr double kDecelerationEndDistance = 0.5;
constexpr double kZoomDamping = 0.5;  // exponent of the scale beyond a limit

// Where a rubber band shows a raw position past an edge, and back.
double rubberBand(double raw, double lo, double hi) {
    // Half of the distance past an edge is shown: with hi at 500, a raw 540 appears as 520.
    if (raw < lo) return lo - (lo - raw) / 2;
    if (raw > hi) return hi + (raw - hi) / 2;
    return raw;
}
// Inverse of rubberBand, for a drag that catches content already past an edge: a shown 520 with hi
// at 500 is a raw 540, so the first move continues without a jump.
double unRubberBand(double shown, double lo, double hi) {
    if (shown < lo) return lo - (lo - shown) * 2;
    if (shown > hi) return hi + (shown - hi) * 2;
    return shown;
}

bool contains(const TouchSet& set, const std::shared_ptr<Touch>& t) {
    return std::find(set.begin(), set.end(), t) != set.end();
}

cg::Point lerp(cg::Point a, cg::Point b, double f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

}  // namespace

// A running change of the offset (and possibly the zoom) driven by the main run loop.
struct ScrollView::Motion {
    enum class Kind { Animation, Deceleration, Zoom };
    // EaseInOut serves moves asked for by code, EaseOut paging and returns to a limit, Exponential
    // a free flick from within the range.
    enum class Curve { EaseInOut, EaseOut, Exponential };
    Kind kind = Kind::Animation;
    Curve curve = Curve::EaseInOut;
    // Set by startMotion from ns::now(), in seconds.
    double start = 0;
    double duration = kAnimationDuration;
    cg::Point from;
    cg::Point to;
    // Exponential: the whole distance the speed would carry the offset, per axis.
    cg::Point projection;
    // The share of the speed left after one millisecond; step raises it to the number of
    // milliseconds elapsed.
    double rate = ScrollViewDecelerationRate::Normal;
    // Zoom.
    double scaleFrom = 1;
    double scaleTo = 1;
    // What to say when it ends (the end callbacks); not called when it is superseded.
    std::function<void()> onEnd;
};

// The state and logic behind one ScrollView, which owns it. Recognizers and run loop callbacks
// hold plain pointers to it, so the view's destructor has to detach or cancel them before it goes.
struct ScrollView::Impl {
    // ------------------------------------------------------------ recognizers

    // The scroll view's pan: also tells the scroll view when fingers come down and lift.
    class Pan : public PanGestureRecognizer {
    public:
        explicit Pan(Impl* impl) : impl_(impl) {}
        void detach() { impl_ = nullptr; }
        void touchesBegan(const TouchSet& touches, Event* event) override {
            // Comes before the base class handles the touch, so a finger put down on moving
            // content stops it whether or not a pan follows.
            if (impl_) impl_->touchDown();
            PanGestureRecognizer::touchesBegan(touches, event);
        }
        void touchesEnded(const TouchSet& touches, Event* event) override {
            // The lifting touches still count in this->touches(), so tracking ends when they are
            // all that is left: 2 held and 1 lifting goes on, 1 and 1 ends it.
            if (impl_ && this->touches().size() <= touches.size()) impl_->owner.tracking_ = false;
            PanGestureRecognizer::touchesEnded(touches, event);
        }
        void touchesCancelled(const TouchSet& touches, Event* event) override {
            if (impl_ && this->touches().size() <= touches.size()) impl_->owner.tracking_ = false;
            PanGestureRecognizer::touchesCancelled(touches, event);
        }
        void reset() override {
            PanGestureRecognizer::reset();
            if (impl_) impl_->panReset();
        }

    private:
        Impl* impl_;
    };

    // Holds the content's touchesBegan for a moment: fails (delivering them) after the delay
    // or when the fingers lift, loses to the pan and the pinch (which then drop them). When
    // touchesShouldBegin refused a touch it holds it to the end and recognizes, dropping it.
    class ContentGate : public GestureRecognizer {
    public:
        ContentGate() {
            setDelaysTouchesBegan(true);
            setName("ScrollViewContentTouches");
        }
        // Set by gateShouldReceive when touchesShouldBegin said no, and cleared by reset for the
        // next touch sequence.
        bool refused = false;

        void touchesBegan(const TouchSet& touches, Event* event) override {
            (void)touches;
            (void)event;
            // One timer covers the whole sequence, so a second finger does not extend the wait. A
            // refused touch needs none, as it is to be dropped and not delivered late.
            if (refused || timer_ != 0) return;
            // The recognizer may be gone when the timer fires, so the callback must not hold a
            // plain pointer.
            std::weak_ptr<GestureRecognizer> weak = weak_from_this();
            timer_ = ns::RunLoop::main().performAfter(kContentTouchDelay, [weak] {
                auto self = std::static_pointer_cast<ContentGate>(weak.lock());
                if (!self) return;
                self->timer_ = 0;
                if (!self->refused && self->state() == S::Possible) self->setState(S::Failed);
            });
        }
        void touchesEnded(const TouchSet& touches, Event* event) override {
            (void)event;
            // Waits for the last finger before deciding.
            if (this->touches().size() > touches.size()) return;
            // Recognizing drops the held touches, failing releases them to the content. A quick
            // tap thus reaches its target even when it lifts before the delay is over.
            setState(refused ? S::Ended : S::Failed);
        }
        void touchesCancelled(const TouchSet& touches, Event* event) override {
            (void)touches;
            (void)event;
            setState(S::Failed);
        }
        void reset() override {
            GestureRecognizer::reset();
            cancelTimer();
            refused = false;
        }
        // Recognizing a refused touch must not stop the pan or other recognizers.
        bool canPreventGestureRecognizer(const GestureRecognizer& other) const override {
            (void)other;
            return false;
        }
        void cancelTimer() {
            if (timer_ != 0) ns::RunLoop::main().cancelTimer(timer_);
            timer_ = 0;
        }

    private:
        ns::RunLoop::TimerId timer_ = 0;
    };

    // The scroll view's answers for its own recognizers.
    class RecognizerRules : public GestureRecognizerDelegate {
    public:
        explicit RecognizerRules(Impl* impl) : impl_(impl) {}
        void detach() { impl_ = nullptr; }
        bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override {
            if (!impl_) return false;
            if (&recognizer == impl_->owner.pan_.get()) return impl_->panShouldBegin();
            if (&recognizer == impl_->owner.pinch_.get()) return impl_->canZoom();
            return true;
        }
        bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, Touch& touch) override {
            if (!impl_) return false;
            if (&recognizer == impl_->gate.get()) return impl_->gateShouldReceive(touch);
            return true;
        }
        bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
            GestureRecognizer& recognizer, GestureRecognizer& other) override {
            if (!impl_) return false;
            GestureRecognizer* pan = impl_->owner.pan_.get();
            GestureRecognizer* pinch = impl_->owner.pinch_.get();
            // Two fingers may drag and zoom at once; this delegate allows no other pair.
            return (&recognizer == pan && &other == pinch) || (&recognizer == pinch && &other == pan);
        }

    private:
        Impl* impl_;
    };

    explicit Impl(ScrollView& o) : owner(o) {}

    ScrollView& owner;
    // The same object as owner.pan_, kept under its own type so that detach can be called.
    std::shared_ptr<Pan> pan;
    std::shared_ptr<ContentGate> gate;
    std::shared_ptr<RecognizerRules> rules;

    // There is at most one motion, whether animation, deceleration or zoom; empty means at rest or
    // moved by fingers.
    std::optional<Motion> motion;
    ns::RunLoop::TimerId motionTimer = 0;
    unsigned long motionGeneration = 0;  // changes whenever a motion starts or stops

    // Dragging.
    cg::Point dragRawStart;  // the offset at the start, without the rubber band
    cg::Point dragTranslationStart;
    cg::Point dragStartOffset;
    // The axis a drag is held to when directional lock is on, chosen once in beginDrag; None lets
    // both axes move.
    enum class Lock { None, Horizontal, Vertical } lock = Lock::None;

    // Pinching.
    std::weak_ptr<View> pinchView;
    cg::Point pinchAnchor;  // the zooming view's own point under the fingers
    // The zoom scale when the pinch began; the recognizer's scale is a factor applied to it.
    double pinchStartScale = 1;
    double pinchScale = 1;
    cg::Point pinchMid;  // where the fingers are, relative to the visible area

    // Indicators.
    std::shared_ptr<Layer> horizontalIndicator;
    std::shared_ptr<Layer> verticalIndicator;
    ns::RunLoop::TimerId hideTimer = 0;
    bool flashing = false;

    // ------------------------------------------------------------ geometry

    bool canScrollX() const {
        // Content that fits has a range of zero width and then scrolls only if it is set to bounce
        // regardless.
        return owner.contentOffsetRange().size.width > 0 || owner.alwaysBounceHorizontal_;
    }
    bool canScrollY() const {
        return owner.contentOffsetRange().size.height > 0 || owner.alwaysBounceVertical_;
    }
    // An axis that cannot scroll does not count, so an offset that code has set there is not
    // pulled back.
    bool outOfRange(cg::Point p) const {
        const cg::Rect r = owner.contentOffsetRange();
        const bool x = canScrollX() && (p.x < r.origin.x || p.x > r.origin.x + r.size.width);
        const bool y = canScrollY() && (p.y < r.origin.y || p.y > r.origin.y + r.size.height);
        return x || y;
    }
    // Clamps the axes that scroll; the others stay.
    cg::Point clampScrollable(cg::Point p) const {
        const cg::Point c = owner.clampedContentOffset(p);
        return {canScrollX() ? c.x : p.x, canScrollY() ? c.y : p.y};
    }
    // Moves without clamping; callers limit p where they need to. Going through setBounds is what
    // updates the indicators and sends the scroll notifications.
    void moveTo(cg::Point p) {
        cg::Rect b = owner.bounds();
        b.origin = p;
        owner.setBounds(b);
    }

    // ------------------------------------------------------------ motion

    void stopMotion() {
        if (motionTimer != 0) ns::RunLoop::main().cancelTimer(motionTimer);
        motionTimer = 0;
        if (!motion) return;
        // Lets step notice that a delegate call stopped or replaced the motion it is working on.
        ++motionGeneration;
        // Discards onEnd without calling it; finishZoomBounce takes it out beforehand because it
        // still has to run.
        motion.reset();
        owner.decelerating_ = false;
        owner.zoomBouncing_ = false;
        scheduleHideIndicators();
    }

    void startMotion(Motion m) {
        stopMotion();
        // The clock starts here, so the time spent preparing the motion does not count.
        m.start = ns::now();
        ++motionGeneration;
        motion = std::move(m);
        showIndicators();
        motionTimer = ns::RunLoop::main().addTimer(kTickInterval, true, [this] { step(); });
    }

    void step() {
        if (!motion) return;
        // The delegate's calls below may release the view (a screen that closes itself).
        const std::shared_ptr<Responder> keep = owner.weak_from_this().lock();
        Motion& m = *motion;
        const double elapsed = ns::now() - m.start;
        bool done = false;
        cg::Point p;
        double scale = m.scaleTo;
        if (m.curve == Motion::Curve::Exponential) {
            // The share of the projected distance covered so far. With a rate of 0.998, one second
            // leaves 0.998^1000, about 0.135, of it, so the factor is about 0.865.
            const double factor = 1 - std::pow(m.rate, elapsed * 1000.0);
            auto axis = [&](double from, double to, double proj) {
                if (proj == 0) return to;
                double v = from + proj * factor;
                // An axis whose target is nearer than its projection stops there: from 100 to 150
                // with a projection of 100, it arrives when the factor reaches 0.5.
                if ((proj > 0 && v > to) || (proj < 0 && v < to)) v = to;
                return v;
            };
            p = {axis(m.from.x, m.to.x, m.projection.x), axis(m.from.y, m.to.y, m.projection.y)};
            done = std::fabs(m.to.x - p.x) < kDecelerationEndDistance &&
                   std::fabs(m.to.y - p.y) < kDecelerationEndDistance;
        } else {
            // A duration of zero counts as finished at the first tick.
            const double t = m.duration > 0 ? elapsed / m.duration : 1;
            done = t >= 1;
            const double f =
                Animator::curveValue(m.curve == Motion::Curve::EaseOut ? ViewAnimationCurve::EaseOut
                                                                       : ViewAnimationCurve::EaseInOut,
                                     std::min(t, 1.0));
            p = lerp(m.from, m.to, f);
            scale = m.scaleFrom + (m.scaleTo - m.scaleFrom) * f;
        }
        // Lands exactly on the target, since the deceleration ends up to half a point short of it.
        if (done) p = m.to;
        // The delegate's calls below may stop this motion or start another.
        const unsigned long generation = motionGeneration;
        if (m.kind == Motion::Kind::Zoom) {
            if (auto zv = owner.zoomingView()) {
                applyScale(*zv, done ? m.scaleTo : scale);
                owner.notifyDidZoom();
            }
        }
        // notifyDidZoom may have stopped or replaced the motion; m and p then belong to something
        // that is over.
        if (generation != motionGeneration) return;
        moveTo(p);
        if (!done || generation != motionGeneration) return;
        // The callback is taken out and the motion cleared before it runs, so that a new motion
        // started inside it is not wiped out afterwards.
        auto onEnd = std::move(motion->onEnd);
        if (motionTimer != 0) ns::RunLoop::main().cancelTimer(motionTimer);
        motionTimer = 0;
        motion.reset();
        scheduleHideIndicators();
        if (onEnd) onEnd();
    }

    // Starts the deceleration that ends at `target` (the finger has lifted).
    void decelerate(cg::Point velocity, cg::Point target, bool free) {
        Motion m;
        m.kind = Motion::Kind::Deceleration;
        m.from = owner.contentOffset();
        m.to = target;
        // A flick that starts inside the range slows down exponentially; from beyond an edge, or
        // when paging, the target is reached on a curve of fixed duration.
        if (free && !outOfRange(m.from)) {
            m.curve = Motion::Curve::Exponential;
            m.rate = std::clamp(owner.decelerationRate_, 0.0, 0.999999);
            // The sum of rate + rate^2 + ..., the points covered per unit of starting speed. At a
            // rate of 0.998 it is 0.998 / 0.002 = 499, so 1 point per ms carries 499 points.
            // endDrag projects with the same formula, which lets the comparison below recognize an
            // unchanged target.
            const double carry = m.rate / (1 - m.rate);
            const cg::Point natural =
                clampScrollable({m.from.x + velocity.x * carry, m.from.y + velocity.y * carry});
            // A target of the delegate's own is reached as if the speed had been the one that
            // carries there; the projected one stops at an edge.
            m.projection = {target.x == natural.x ? velocity.x * carry : target.x - m.from.x,
                            target.y == natural.y ? velocity.y * carry : target.y - m.from.y};
        } else {
            m.curve = Motion::Curve::EaseOut;
        }
        m.onEnd = [this] {
            owner.decelerating_ = false;
            if (auto d = owner.delegate()) d->scrollViewDidEndDecelerating(owner);
        };
        startMotion(std::move(m));
        // Set after startMotion, because stopMotion inside it clears the flag when it replaces a
        // running motion.
        owner.decelerating_ = true;
    }

    // ------------------------------------------------------------ dragging

    void touchDown() {
        owner.tracking_ = true;
        // A zoom bounce is no scroll to catch: it runs on to the limit (a drag ends it sooner).
        if (motion && !owner.zoomBouncing_) stopMotion();
    }

    // Ends a zoom bounce at once at its limit, with its end callback.
    void finishZoomBounce() {
        if (!motion || !owner.zoomBouncing_) return;
        const double s = motion->scaleTo;
        // The end scale and the callback are copied out first, as stopMotion destroys the motion
        // that holds them.
        auto onEnd = std::move(motion->onEnd);
        stopMotion();
        if (auto zv = owner.zoomingView()) {
            applyScale(*zv, s);
            owner.notifyDidZoom();
        }
        if (onEnd) onEnd();
    }

    void panReset() {
        owner.tracking_ = false;
        // A touch that stopped a motion beyond an edge and lifted without dragging: back in range.
        if (!owner.dragging_ && !owner.zooming_ && !motion && outOfRange(owner.contentOffset())) {
            const cg::Point target = clampScrollable(owner.contentOffset());
            decelerateFromEdge(target);
        }
    }

    void decelerateFromEdge(cg::Point target) {
        // No speed and not free, so the content eases back over the default duration.
        decelerate({}, target, false);
        if (auto d = owner.delegate()) d->scrollViewWillBeginDecelerating(owner);
    }

    bool panShouldBegin() {
        const cg::Point t = owner.pan_->translationInView(&owner);
        // The larger movement decides: a translation of (3, -12) is vertical, and the pan does not
        // begin if the view cannot scroll that way.
        const bool horizontal = std::fabs(t.x) > std::fabs(t.y);
        if (horizontal ? !canScrollX() : !canScrollY()) return false;
        // A content view that already has its touches keeps them unless they may be cancelled.
        for (const auto& touch : owner.pan_->touches()) {
            auto v = touch->view();
            if (!v || v.get() == &owner || !v->isDescendantOfView(&owner)) continue;
            // While the gate is still Possible the content has not been given this touch, so there
            // is nothing to cancel and nobody to ask.
            const bool held = gate && gate->state() == S::Possible && contains(gate->touches(), touch);
            if (held) continue;
            // The content already has the touch: the drag may take it over only if both the
            // setting and the per-view question allow it.
            if (!owner.canCancelContentTouches_ || !owner.touchesShouldCancelInContentView(v.get()))
                return false;
        }
        return true;
    }

    bool gateShouldReceive(Touch& touch) {
        auto v = touch.view();
        // A touch on the scroll view itself has no content waiting for it, so it is not held.
        if (!v || v.get() == &owner) return false;
        // Touches are held by shared_ptr elsewhere; a non-owning one serves for the question.
        const TouchSet set{std::shared_ptr<Touch>(std::shared_ptr<Touch>(), &touch)};
        if (!owner.touchesShouldBegin(set, nullptr, v.get())) {
            // The gate takes the touch, now marked as refused, and holds it to its end so that the
            // content does not get it.
            gate->refused = true;
            return true;
        }
        // With scrolling off no drag can begin, so there is nothing to wait for.
        return owner.delaysContentTouches_ && owner.scrollEnabled_;
    }

    void onPan() {
        const std::shared_ptr<Responder> keep = owner.weak_from_this().lock();  // as in step()
        switch (owner.pan_->state()) {
            case S::Began:
                beginDrag();
                break;
            case S::Changed:
                moveDrag();
                break;
            case S::Ended:
                endDrag(false);
                break;
            case S::Cancelled:
                endDrag(true);
                break;
            default:
                break;
        }
    }

    // Takes the present offset and finger position as a new start for a drag that outlives a
    // pinch. The pinch moved the offset meanwhile, and measuring from the old start would make the
    // content jump.
    void rebaseDrag() {
        const cg::Rect r = owner.contentOffsetRange();
        const cg::Point o = owner.contentOffset();
        dragRawStart = {unRubberBand(o.x, r.origin.x, r.origin.x + r.size.width),
                        unRubberBand(o.y, r.origin.y, r.origin.y + r.size.height)};
        dragTranslationStart = owner.pan_->translationInView(&owner);
    }

    void beginDrag() {
        // Must precede stopMotion, which would drop the end callback of the bounce.
        finishZoomBounce();
        stopMotion();
        if (owner.keyboardDismissMode_ != ScrollViewKeyboardDismissMode::None) owner.endEditing(true);
        owner.dragging_ = true;
        dragStartOffset = owner.contentOffset();
        const cg::Rect r = owner.contentOffsetRange();
        dragRawStart = {
            owner.bounces_ ? unRubberBand(dragStartOffset.x, r.origin.x, r.origin.x + r.size.width)
                           : dragStartOffset.x,
            owner.bounces_ ? unRubberBand(dragStartOffset.y, r.origin.y, r.origin.y + r.size.height)
                           : dragStartOffset.y};
        // The offset follows the finger from where it came down.
        dragTranslationStart = {};
        lock = Lock::None;
        if (owner.directionalLock_) {
            const cg::Point t = owner.pan_->translationInView(&owner);
            // A tie goes to the vertical axis.
            lock = std::fabs(t.x) > std::fabs(t.y) ? Lock::Horizontal : Lock::Vertical;
        }
        if (auto d = owner.delegate()) d->scrollViewWillBeginDragging(owner);
        showIndicators();
        // Applies the distance the finger covered before the pan was recognized, without waiting
        // for the next move.
        moveDrag();
    }

    void moveDrag() {
        // While two fingers zoom, pinchChanged sets the offset, and the pan must not compete with
        // it.
        if (!owner.dragging_ || owner.zooming_) return;
        const cg::Point t = owner.pan_->translationInView(&owner);
        const cg::Rect r = owner.contentOffsetRange();
        cg::Point p = owner.contentOffset();
        auto axis = [&](double rawStart, double moved, double lo, double hi) {
            // The content follows the finger, so the offset runs against it: start 100 and a
            // finger moved by -30 give 130.
            const double raw = rawStart - moved;
            return owner.bounces_ ? rubberBand(raw, lo, hi) : std::clamp(raw, lo, hi);
        };
        if (canScrollX() && lock != Lock::Vertical)
            p.x = axis(dragRawStart.x, t.x - dragTranslationStart.x, r.origin.x, r.origin.x + r.size.width);
        if (canScrollY() && lock != Lock::Horizontal)
            p.y = axis(dragRawStart.y, t.y - dragTranslationStart.y, r.origin.y, r.origin.y + r.size.height);
        moveTo(p);
    }

    cg::Point pageTarget(cg::Point velocity) const {
        const cg::Point o = owner.contentOffset();
        const cg::Size page = owner.bounds().size;
        cg::Point target = o;
        auto axis = [](double offset, double start, double size, double v) {
            const double current = offset / size;
            const double startPage = std::round(start / size);
            double p = std::round(current);
            // A flick goes to the next page border in its direction, a slow release to the nearest
            // page. With pages of 320 and an offset of 400 (1.25 pages), a flick forward gives
            // page 2 and a slow release page 1.
            if (v > kPagingFlickSpeed) p = std::floor(current) + 1;
            if (v < -kPagingFlickSpeed) p = std::ceil(current) - 1;
            // However far the drag went, it ends at most one page from the page it started on.
            return std::clamp(p, startPage - 1, startPage + 1) * size;
        };
        if (canScrollX() && page.width > 0) target.x = axis(o.x, dragStartOffset.x, page.width, velocity.x);
        if (canScrollY() && page.height > 0) target.y = axis(o.y, dragStartOffset.y, page.height, velocity.y);
        return clampScrollable(target);
    }

    void endDrag(bool cancelled) {
        if (!owner.dragging_) return;
        cg::Point velocity;
        // While two fingers still zoom, the pinch decides where the content comes to rest.
        if (!cancelled && !owner.zooming_) {
            const cg::Point finger = owner.pan_->velocityInView(&owner);
            // The finger's speed is in points per second; the offset's is in points per
            // millisecond with the opposite sign, so -800 becomes 0.8.
            if (canScrollX() && lock != Lock::Vertical) velocity.x = -finger.x / 1000.0;
            if (canScrollY() && lock != Lock::Horizontal) velocity.y = -finger.y / 1000.0;
        }
        const cg::Point o = owner.contentOffset();
        cg::Point target;
        if (owner.zooming_) {
            // The target is the present offset, so no deceleration starts under the running pinch.
            target = o;
        } else if (owner.pagingEnabled_) {
            target = pageTarget(velocity);
        } else {
            const double rate = std::clamp(owner.decelerationRate_, 0.0, 0.999999);
            const double carry = rate / (1 - rate);
            target = clampScrollable({o.x + velocity.x * carry, o.y + velocity.y * carry});
        }
        auto d = owner.delegate();
        if (d) {
            cg::Point proposed = target;
            d->scrollViewWillEndDragging(owner, velocity, &proposed);
            // With paging on, the delegate's change is ignored. Otherwise its point is taken as it
            // is, without clamping.
            if (!owner.pagingEnabled_) target = proposed;
        }
        owner.dragging_ = false;
        // Reads the offset again, because the delegate may have moved it in
        // scrollViewWillEndDragging.
        const bool willDecelerate = !(owner.contentOffset() == target);
        d = owner.delegate();
        if (d) d->scrollViewDidEndDragging(owner, willDecelerate);
        // The delegate may have started a motion of its own in the call above, and that one is
        // left to run.
        if (!willDecelerate || owner.dragging_ || motion) {
            scheduleHideIndicators();
            return;
        }
        decelerate(velocity, target, !owner.pagingEnabled_);
        d = owner.delegate();
        if (d) d->scrollViewWillBeginDecelerating(owner);
    }

    // ------------------------------------------------------------ zooming

    bool canZoom() const {
        // Equal limits leave nothing to zoom, and without a view from the delegate there is
        // nothing to scale.
        return owner.minimumZoomScale_ < owner.maximumZoomScale_ && owner.zoomingView() != nullptr;
    }
    void updatePinchEnabled() {
        if (owner.pinch_) owner.pinch_->setEnabled(canZoom());
    }

    // Sets the zooming view's scale keeping its frame origin, and the content size.
    void applyScale(View& zv, double s) {
        const cg::Point origin = zv.frame().origin;
        zv.setTransform(cg::AffineTransform::makeScale(s, s));
        const cg::Rect f = zv.frame();
        const cg::Point c = zv.center();
        // The transform scales about the centre, which shifts the frame: a 100 by 100 view at (0,
        // 0) scaled by 2 spans from -50 to 150. Moving the centre from 50 to 100 puts its origin
        // back at 0.
        zv.setCenter({c.x + origin.x - f.origin.x, c.y + origin.y - f.origin.y});
        owner.zoomScale_ = s;
        owner.setContentSize(zv.frame().size);
    }
    // A point of the zooming view's own space and where it lies in the content at scale s.
    static cg::Point toZoomSpace(const View& zv, double s, cg::Point content) {
        const cg::Rect f = zv.frame();
        const cg::Rect b = zv.bounds();
        return {(content.x - f.origin.x) / s + b.origin.x, (content.y - f.origin.y) / s + b.origin.y};
    }
    // Reverses toZoomSpace: with frame and bounds at 0, content x = 150 at scale 1.5 is the view's
    // own 100, and at scale 2 that point lies at 200.
    static cg::Point fromZoomSpace(const View& zv, double s, cg::Point u) {
        const cg::Rect f = zv.frame();
        const cg::Rect b = zv.bounds();
        return {f.origin.x + (u.x - b.origin.x) * s, f.origin.y + (u.y - b.origin.y) * s};
    }
    // The offset range the content would have at scale s.
    cg::Point clampForScale(const View& zv, double s, cg::Point p) const {
        // Swaps the content size in just for the calculation and puts it back. Writing the member
        // directly avoids the indicator update that setContentSize makes.
        const cg::Size saved = owner.contentSize_;
        const cg::Rect b = zv.bounds();
        auto& self = const_cast<ScrollView&>(owner);
        self.contentSize_ = {b.size.width * s, b.size.height * s};
        const cg::Point c = owner.clampedContentOffset(p);
        self.contentSize_ = saved;
        return c;
    }

    void zoomTo(View& zv, double s, cg::Point offset, bool animated) {
        stopMotion();
        if (!animated) {
            applyScale(zv, s);
            // An immediate zoom sends this notice alone; scrollViewDidEndZooming comes only at the
            // end of an animated one.
            owner.notifyDidZoom();
            moveTo(offset);
            return;
        }
        Motion m;
        m.kind = Motion::Kind::Zoom;
        m.curve = Motion::Curve::EaseInOut;
        m.from = owner.contentOffset();
        m.to = offset;
        m.scaleFrom = owner.zoomScale_;
        m.scaleTo = s;
        // The zoomed view may be gone before the animation ends; the delegate then gets a null
        // view.
        std::weak_ptr<View> weak = zv.sharedView();
        m.onEnd = [this, weak, s] {
            auto v = weak.lock();
            if (auto d = owner.delegate()) d->scrollViewDidEndZooming(owner, v.get(), s);
        };
        startMotion(std::move(m));
    }

    // Beyond a limit only the square root of the excess shows: with a maximum of 2, a raw scale of
    // 8 is four times too large and appears as 2 * 2 = 4. Without bouncesZoom_ the scale stops at
    // the limit.
    double dampedScale(double raw) const {
        const double lo = owner.minimumZoomScale_, hi = std::max(lo, owner.maximumZoomScale_);
        if (!owner.bouncesZoom_) return std::clamp(raw, lo, hi);
        if (raw > hi) return hi * std::pow(raw / hi, kZoomDamping);
        if (raw < lo && lo > 0) return lo * std::pow(raw / lo, kZoomDamping);
        return raw;
    }

    void onPinch() {
        const std::shared_ptr<Responder> keep = owner.weak_from_this().lock();  // as in step()
        auto& pinch = *owner.pinch_;
        switch (pinch.state()) {
            case S::Began: {
                auto zv = owner.zoomingView();
                if (!zv) return;
                stopMotion();
                owner.zooming_ = true;
                pinchView = zv;
                pinchStartScale = owner.zoomScale_;
                pinchScale = owner.zoomScale_;
                const cg::Point mid = pinch.locationInView(&owner);
                const cg::Point o = owner.contentOffset();
                // locationInView includes the offset; taking it off gives the place in the visible
                // area, which does not change when the content moves.
                pinchMid = {mid.x - o.x, mid.y - o.y};
                pinchAnchor = toZoomSpace(*zv, owner.zoomScale_, mid);
                if (auto d = owner.delegate()) d->scrollViewWillBeginZooming(owner, zv.get());
                showIndicators();
                pinchChanged();
                break;
            }
            case S::Changed:
                pinchChanged();
                break;
            case S::Ended:
            case S::Cancelled:
                pinchEnded();
                break;
            default:
                break;
        }
    }

    void pinchChanged() {
        auto zv = pinchView.lock();
        if (!zv || !owner.zooming_) return;
        auto& pinch = *owner.pinch_;
        // With one finger left, the middle would jump to that finger, so the last middle of two is
        // kept.
        if (pinch.numberOfTouches() >= 2) {
            const cg::Point mid = pinch.locationInView(&owner);
            const cg::Point o = owner.contentOffset();
            pinchMid = {mid.x - o.x, mid.y - o.y};
        }
        pinchScale = dampedScale(pinchStartScale * pinch.scale());
        applyScale(*zv, pinchScale);
        owner.notifyDidZoom();
        // Places the anchor under the fingers again: anchor 100 at scale 2 lies at 200, so fingers
        // at 150 need an offset of 50. The result may lie outside the range until pinchEnded
        // brings it back.
        const cg::Point c = fromZoomSpace(*zv, pinchScale, pinchAnchor);
        moveTo({c.x - pinchMid.x, c.y - pinchMid.y});
    }

    void pinchEnded() {
        if (!owner.zooming_) return;
        owner.zooming_ = false;
        auto zv = pinchView.lock();
        // The remaining finger goes on dragging from the offset the pinch has left.
        if (owner.dragging_) rebaseDrag();
        if (!zv) return;
        const double s = std::clamp(owner.zoomScale_, owner.minimumZoomScale_,
                                    std::max(owner.minimumZoomScale_, owner.maximumZoomScale_));
        const cg::Point c = fromZoomSpace(*zv, s, pinchAnchor);
        // Limited by the range at the final scale, not by the content size of the present, perhaps
        // overstretched one.
        const cg::Point target = clampForScale(*zv, s, {c.x - pinchMid.x, c.y - pinchMid.y});
        // Nothing has to spring back, so the end is reported at once and no motion starts.
        if (s == owner.zoomScale_ && target == owner.contentOffset()) {
            scheduleHideIndicators();
            if (auto d = owner.delegate()) d->scrollViewDidEndZooming(owner, zv.get(), s);
            return;
        }
        Motion m;
        m.kind = Motion::Kind::Zoom;
        m.curve = Motion::Curve::EaseOut;
        m.from = owner.contentOffset();
        m.to = target;
        m.scaleFrom = owner.zoomScale_;
        m.scaleTo = s;
        std::weak_ptr<View> weak = zv;
        m.onEnd = [this, weak, s] {
            // A motion that runs to its end is cleared by step without stopMotion, so the flag has
            // to be reset here.
            owner.zoomBouncing_ = false;
            auto v = weak.lock();
            if (auto d = owner.delegate()) d->scrollViewDidEndZooming(owner, v.get(), s);
        };
        // True only if the scale itself springs back; when just the offset returns, a finger can
        // stop it like any scroll.
        const bool scaleReturns = s != owner.zoomScale_;
        startMotion(std::move(m));
        // Set after startMotion, whose stopMotion would clear it again.
        owner.zoomBouncing_ = scaleReturns;
    }

    // ------------------------------------------------------------ indicators

    Color indicatorColor() const {
        switch (owner.indicatorStyle_) {
            case ScrollViewIndicatorStyle::Black:
                return Color::rgba(0, 0, 0, 0.5);
            case ScrollViewIndicatorStyle::White:
                return Color::rgba(1, 1, 1, 0.5);
            case ScrollViewIndicatorStyle::Default:
                break;
        }
        return Color::rgba(0, 0, 0, 0.35);
    }

    std::shared_ptr<Layer> makeIndicator(const char* name) {
        auto l = std::make_shared<Layer>();
        l->setName(name);
        l->setZPosition(kIndicatorZPosition);
        l->setCornerRadius(kIndicatorThickness / 2);
        l->setBackgroundColor(indicatorColor());
        l->setHidden(true);
        // As a sublayer of the scroll view's own layer it shifts with the offset, so its frame is
        // recomputed on each offset change.
        owner.layer()->addSublayer(l);
        return l;
    }

    bool active() const { return owner.dragging_ || owner.zooming_ || motion.has_value(); }

    void showIndicators() {
        if (hideTimer != 0) ns::RunLoop::main().cancelTimer(hideTimer);
        hideTimer = 0;
        const cg::Rect r = owner.contentOffsetRange();
        // An axis with no range gets no indicator, even if its flag is on and it can bounce.
        horizontalIndicator->setHidden(!(owner.showsHorizontal_ && r.size.width > 0));
        verticalIndicator->setHidden(!(owner.showsVertical_ && r.size.height > 0));
        updateIndicators();
    }

    void scheduleHideIndicators() {
        if (hideTimer != 0) ns::RunLoop::main().cancelTimer(hideTimer);
        hideTimer = ns::RunLoop::main().performAfter(kIndicatorHideDelay, [this] {
            hideTimer = 0;
            // A drag, zoom or motion is under way; its end schedules the hiding again.
            if (active()) return;
            horizontalIndicator->setHidden(true);
            verticalIndicator->setHidden(true);
        });
    }

    // One indicator along an axis: {start, length} on the track.
    static std::pair<double, double> indicatorSpan(double trackStart, double track, double visible,
                                                   double total, double offset, double lo, double span) {
        // The length has the ratio of the visible part to the whole: 480 of 960 on a track of 474
        // gives 237. It is at least kIndicatorMinLength but no longer than the track.
        double length = total > 0 ? track * std::min(1.0, visible / total) : track;
        length = std::min(track, std::max(length, kIndicatorMinLength));
        double beyond = 0;
        if (offset < lo) beyond = lo - offset;
        if (offset > lo + span) beyond = offset - (lo + span);
        // Past an edge the indicator loses one point for each point of overshoot, down to the
        // smaller minimum.
        length = std::max(std::min(length, kIndicatorMinLengthBeyondEdge), length - beyond);
        // The indicator travels over the track minus its own length: halfway through the range, a
        // length of 237 on a track of 474 starts 118.5 along it. Clamping keeps it at the end
        // while the offset overshoots.
        const double fraction = span > 0 ? std::clamp((offset - lo) / span, 0.0, 1.0) : 0.0;
        return {trackStart + fraction * (track - length), length};
    }

    cg::Rect verticalFrame() const {
        const cg::Rect b = owner.bounds();
        const EdgeInsets& in = owner.indicatorInsets_;
        const EdgeInsets ci = owner.adjustedContentInset();
        const cg::Rect r = owner.contentOffsetRange();
        // Starts from the bounds' current origin, which cancels the shift of the content and keeps
        // the indicator still on screen.
        const double top = b.minY() + kIndicatorEdge + in.top;
        const double track = std::max(0.0, b.height() - 2 * kIndicatorEdge - in.top - in.bottom);
        auto [y, len] = indicatorSpan(top, track, b.height(), owner.contentSize_.height + ci.top + ci.bottom,
                                      b.origin.y, r.origin.y, r.size.height);
        return {b.maxX() - kIndicatorEdge - in.right - kIndicatorThickness, y, kIndicatorThickness, len};
    }

    cg::Rect horizontalFrame() const {
        const cg::Rect b = owner.bounds();
        const EdgeInsets& in = owner.indicatorInsets_;
        const EdgeInsets ci = owner.adjustedContentInset();
        const cg::Rect r = owner.contentOffsetRange();
        const double left = b.minX() + kIndicatorEdge + in.left;
        const double track = std::max(0.0, b.width() - 2 * kIndicatorEdge - in.left - in.right);
        auto [x, len] = indicatorSpan(left, track, b.width(), owner.contentSize_.width + ci.left + ci.right,
                                      b.origin.x, r.origin.x, r.size.width);
        return {x, b.maxY() - kIndicatorEdge - in.bottom - kIndicatorThickness, len, kIndicatorThickness};
    }

    void updateIndicators() {
        // The layers are made at the end of setUp; a call before that has nothing to place.
        if (!horizontalIndicator) return;
        if (!horizontalIndicator->isHidden()) horizontalIndicator->setFrame(horizontalFrame());
        if (!verticalIndicator->isHidden()) verticalIndicator->setFrame(verticalFrame());
    }
};

// ---------------------------------------------------------------- construction

ScrollView::ScrollView() : View() {
    setUp();
}

ScrollView::ScrollView(const cg::Rect& frame) : View(frame) {
    setUp();
}

ScrollView::~ScrollView() {
    impl_->stopMotion();
    // Must follow stopMotion, which may itself have scheduled this timer. The recognizers are
    // shared objects that can outlive the view, so the calls below cut their links to it.
    if (impl_->hideTimer != 0) ns::RunLoop::main().cancelTimer(impl_->hideTimer);
    impl_->pan->detach();
    impl_->gate->cancelTimer();
    impl_->rules->detach();
    pan_->removeTarget(this);
    pinch_->removeTarget(this);
}

void ScrollView::setUp() {
    impl_ = std::make_unique<Impl>(*this);
    setClipsToBounds(true);
    impl_->rules = std::make_shared<Impl::RecognizerRules>(impl_.get());
    impl_->pan = std::make_shared<Impl::Pan>(impl_.get());
    impl_->gate = std::make_shared<Impl::ContentGate>();
    // pan_ and impl_->pan are one object; the public member just sees it as an ordinary pan
    // recognizer.
    pan_ = impl_->pan;
    pan_->setName("ScrollViewPan");
    pinch_ = std::make_shared<PinchGestureRecognizer>();
    pinch_->setName("ScrollViewPinch");
    for (const std::shared_ptr<GestureRecognizer>& gr :
         {std::static_pointer_cast<GestureRecognizer>(pan_),
          std::static_pointer_cast<GestureRecognizer>(pinch_),
          std::static_pointer_cast<GestureRecognizer>(impl_->gate)}) {
        gr->setDelegate(impl_->rules);
    }
    Impl* impl = impl_.get();
    // Registered under this, the key with which the destructor removes both targets; the captured
    // plain pointer is valid until then.
    pan_->addTarget(this, [impl](GestureRecognizer&) { impl->onPan(); });
    pinch_->addTarget(this, [impl](GestureRecognizer&) { impl->onPinch(); });
    addGestureRecognizer(impl_->gate);
    addGestureRecognizer(pan_);
    addGestureRecognizer(pinch_);
    // Off until updatePinchEnabled finds a zooming view and two different limits.
    pinch_->setEnabled(false);
    impl_->horizontalIndicator = impl_->makeIndicator("horizontalScrollIndicator");
    impl_->verticalIndicator = impl_->makeIndicator("verticalScrollIndicator");
}

// ---------------------------------------------------------------- delegate

std::shared_ptr<ScrollViewDelegate> ScrollView::delegate() const {
    // The view is its own delegate: a non-owning pointer.
    if (selfDelegate_)
        return std::shared_ptr<ScrollViewDelegate>(std::shared_ptr<ScrollViewDelegate>(), selfDelegate_);
    return delegate_.lock();
}

void ScrollView::setDelegate(const std::weak_ptr<ScrollViewDelegate>& delegate) {
    // The two setters clear each other's member, so delegate() cannot answer with a delegate that
    // has been replaced.
    selfDelegate_ = nullptr;
    delegate_ = delegate;
    // Whether a pinch is possible depends on the view this delegate names for zooming.
    impl_->updatePinchEnabled();
}

void ScrollView::setDelegate(ScrollViewDelegate* self) {
    delegate_.reset();
    selfDelegate_ = self;
    impl_->updatePinchEnabled();
}

std::shared_ptr<View> ScrollView::zoomingView() const {
    if (auto d = delegate()) return d->viewForZoomingInScrollView(const_cast<ScrollView&>(*this));
    return nullptr;
}

// ---------------------------------------------------------------- content

void ScrollView::setContentOffset(cg::Point offset) {
    setContentOffset(offset, false);
}

void ScrollView::setContentOffset(cg::Point offset, bool animated) {
    // Stops a running motion even if the offset turns out to be unchanged, and its end callback is
    // not called. The new offset is not clamped either.
    impl_->stopMotion();
    if (!animated) {
        impl_->moveTo(offset);
        return;
    }
    // No motion starts here, so scrollViewDidEndScrollingAnimation does not come; a caller that
    // waits for it must check first.
    if (offset == contentOffset()) return;
    Motion m;
    m.kind = Motion::Kind::Animation;
    m.curve = Motion::Curve::EaseInOut;
    m.from = contentOffset();
    m.to = offset;
    Impl* impl = impl_.get();
    m.onEnd = [impl] {
        if (auto d = impl->owner.delegate()) d->scrollViewDidEndScrollingAnimation(impl->owner);
    };
    impl_->startMotion(std::move(m));
}

void ScrollView::setContentSize(cg::Size size) {
    if (size == contentSize_) return;
    // The offset is left alone even if it now lies beyond the content;
    // bringOffsetBackWithinContent is there to correct that.
    contentSize_ = size;
    impl_->updateIndicators();
}

void ScrollView::setContentInset(const EdgeInsets& insets) {
    if (insets == contentInset_) return;
    contentInset_ = insets;
    impl_->updateIndicators();
    // Sent only for a real change, after the new insets are in place. The offset stays as it was.
    if (auto d = delegate()) d->scrollViewDidChangeAdjustedContentInset(*this);
}

cg::Rect ScrollView::contentOffsetRange() const {
    const cg::Rect b = bounds();
    const EdgeInsets in = adjustedContentInset();
    const double minX = -in.left;
    const double minY = -in.top;
    // Never below the minimum, so content that fits gives a range of size zero. Vertically,
    // content of 1000 in a view of 480 with insets of 20 above and 10 below can be scrolled from
    // -20 to 530.
    const double maxX = std::max(minX, contentSize_.width + in.right - b.size.width);
    const double maxY = std::max(minY, contentSize_.height + in.bottom - b.size.height);
    return {minX, minY, maxX - minX, maxY - minY};
}

cg::Point ScrollView::clampedContentOffset(cg::Point p) const {
    const cg::Rect r = contentOffsetRange();
    return {std::clamp(p.x, r.origin.x, r.origin.x + r.size.width),
            std::clamp(p.y, r.origin.y, r.origin.y + r.size.height)};
}

bool ScrollView::bringOffsetBackWithinContent() {
    // A motion or a finger is still placing the offset and must not be interrupted.
    if (isTracking() || isDragging() || isDecelerating() || isAnimatingScroll()) return false;
    const cg::Rect range = contentOffsetRange();
    const cg::Point at = contentOffset();
    // Corrects only an offset past the far end, as when content has shrunk; one before the start
    // is kept.
    const cg::Point back{std::min(at.x, range.maxX()), std::min(at.y, range.maxY())};
    if (back == at) return false;
    setContentOffset(back, false);
    return true;
}

void ScrollView::scrollRectToVisible(const cg::Rect& rect, bool animated) {
    if (rect.isNull()) return;
    const cg::Rect b = bounds();
    auto axis = [](double offset, double size, double lo, double hi) {
        // A rectangle larger than the view, or starting before it, is aligned at its start; one
        // reaching past the end moves just far enough. In a view of 480 at offset 0, a span from
        // 500 to 600 gives 600 - 480 = 120.
        if (hi - lo > size || lo < offset) return lo;
        if (hi > offset + size) return hi - size;
        return offset;
    };
    cg::Point target = {axis(b.origin.x, b.size.width, rect.minX(), rect.maxX()),
                        axis(b.origin.y, b.size.height, rect.minY(), rect.maxY())};
    target = clampedContentOffset(target);
    if (target == contentOffset()) return;
    setContentOffset(target, animated);
}

bool ScrollView::scrollToTop() {
    if (!scrollsToTop_) return false;
    if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this)) return false;
    // Keeps the horizontal offset; the top lies at minus the top inset, not at zero.
    const cg::Point target{contentOffset().x, contentOffsetRange().origin.y};
    Impl* impl = impl_.get();
    auto done = [impl] {
        if (auto d = impl->owner.delegate()) d->scrollViewDidScrollToTop(impl->owner);
    };
    impl_->stopMotion();
    // Already there: the delegate is told all the same, and true is returned.
    if (target == contentOffset()) {
        done();
        return true;
    }
    Motion m;
    m.kind = Motion::Kind::Animation;
    m.curve = Motion::Curve::EaseInOut;
    m.from = contentOffset();
    m.to = target;
    m.onEnd = done;
    impl_->startMotion(std::move(m));
    return true;
}

// ---------------------------------------------------------------- behaviour

void ScrollView::setScrollEnabled(bool on) {
    scrollEnabled_ = on;
    // Disables dragging only; code can still move the offset. The gate reads the flag too and then
    // stops delaying the content's touches.
    pan_->setEnabled(on);
}

void ScrollView::setDelaysContentTouches(bool on) {
    delaysContentTouches_ = on;
}

void ScrollView::setCanCancelContentTouches(bool on) {
    canCancelContentTouches_ = on;
}

bool ScrollView::touchesShouldBegin(const TouchSet& touches, Event* event, View* view) {
    (void)touches;
    (void)event;
    (void)view;
    return true;
}

bool ScrollView::touchesShouldCancelInContentView(View* view) {
    // A control keeps a touch it has already received, so such a drag does not scroll; other views
    // give theirs up.
    return dynamic_cast<Control*>(view) == nullptr;
}

bool ScrollView::isAnimatingScroll() const {
    // True for animations asked for by code, and for the return of the offset alone after a pinch;
    // decelerations and bounces of the scale do not count.
    return impl_->motion && impl_->motion->kind != Motion::Kind::Deceleration && !zoomBouncing_;
}

// ---------------------------------------------------------------- zoom

void ScrollView::setZoomScale(double scale) {
    setZoomScale(scale, false);
}

void ScrollView::setZoomScale(double scale, bool animated) {
    auto zv = zoomingView();
    if (!zv) return;
    const double s = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    const cg::Rect b = bounds();
    // The point in the middle of the visible area is remembered in the view's own space, so that
    // it stays in the middle at the new scale.
    const cg::Point anchor = Impl::toZoomSpace(*zv, zoomScale_, {b.midX(), b.midY()});
    const cg::Point c = Impl::fromZoomSpace(*zv, s, anchor);
    // Near an edge the range wins over the centring.
    const cg::Point offset = impl_->clampForScale(*zv, s, {c.x - b.size.width / 2, c.y - b.size.height / 2});
    if (s == zoomScale_ && offset == contentOffset()) return;
    impl_->zoomTo(*zv, s, offset, animated);
}

void ScrollView::setMinimumZoomScale(double scale) {
    // The current scale is kept even if it lies outside the new limit; only the possibility to
    // pinch is updated.
    minimumZoomScale_ = scale;
    impl_->updatePinchEnabled();
}

void ScrollView::setMaximumZoomScale(double scale) {
    maximumZoomScale_ = scale;
    impl_->updatePinchEnabled();
}

void ScrollView::zoomToRect(const cg::Rect& rect, bool animated) {
    auto zv = zoomingView();
    if (!zv || rect.isNull()) return;
    const cg::Size size = bounds().size;
    double s = zoomScale_;
    // The smaller ratio makes the whole rectangle fit: 100 by 100 in a view of 320 by 480 gives
    // 3.2, not 4.8. A rectangle without area keeps the scale and is just centred.
    if (rect.width() > 0 && rect.height() > 0)
        s = std::min(size.width / rect.width(), size.height / rect.height());
    s = std::clamp(s, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    const cg::Point c = Impl::fromZoomSpace(*zv, s, {rect.midX(), rect.midY()});
    const cg::Point offset = impl_->clampForScale(*zv, s, {c.x - size.width / 2, c.y - size.height / 2});
    if (s == zoomScale_ && offset == contentOffset()) return;
    impl_->zoomTo(*zv, s, offset, animated);
}

// ---------------------------------------------------------------- indicators

void ScrollView::setShowsHorizontalScrollIndicator(bool on) {
    showsHorizontal_ = on;
    // Turning it off takes effect at once; turning it on shows nothing until the next drag, motion
    // or flash.
    if (!on) impl_->horizontalIndicator->setHidden(true);
}

void ScrollView::setShowsVerticalScrollIndicator(bool on) {
    showsVertical_ = on;
    if (!on) impl_->verticalIndicator->setHidden(true);
}

void ScrollView::setIndicatorStyle(ScrollViewIndicatorStyle style) {
    indicatorStyle_ = style;
    impl_->horizontalIndicator->setBackgroundColor(impl_->indicatorColor());
    impl_->verticalIndicator->setBackgroundColor(impl_->indicatorColor());
}

void ScrollView::setScrollIndicatorInsets(const EdgeInsets& insets) {
    indicatorInsets_ = insets;
    impl_->updateIndicators();
}

void ScrollView::flashScrollIndicators() {
    impl_->showIndicators();
    // During a drag, zoom or motion the hiding is left to the end of that activity.
    if (!impl_->active()) impl_->scheduleHideIndicators();
}

bool ScrollView::isHorizontalScrollIndicatorVisible() const {
    return !impl_->horizontalIndicator->isHidden();
}

bool ScrollView::isVerticalScrollIndicatorVisible() const {
    return !impl_->verticalIndicator->isHidden();
}

cg::Rect ScrollView::horizontalScrollIndicatorFrame() const {
    // Computed from the present geometry, so it answers even while the indicator is hidden.
    return impl_->horizontalFrame();
}

cg::Rect ScrollView::verticalScrollIndicatorFrame() const {
    return impl_->verticalFrame();
}

// ---------------------------------------------------------------- view

void ScrollView::setFrame(const cg::Rect& frame) {
    View::setFrame(frame);
    impl_->updateIndicators();
}

void ScrollView::setBounds(const cg::Rect& b) {
    const cg::Point old = bounds().origin;
    View::setBounds(b);
    impl_->updateIndicators();
    // A change of size alone is not a scroll. The subclass hook runs before the delegate, so a
    // subclass has adapted its content by the time the delegate looks at it.
    if (!(old == b.origin)) {
        contentOffsetDidChange();
        notifyDidScroll();
    }
}

void ScrollView::layoutSubviews() {
    View::layoutSubviews();
    impl_->updateIndicators();
}

std::shared_ptr<View> ScrollView::hitTest(cg::Point point, Event* event) {
    // The pinch follows the delegate's current answer for the zooming view.
    impl_->updatePinchEnabled();
    return View::hitTest(point, event);
}

void ScrollView::notifyDidScroll() {
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::notifyDidZoom() {
    if (auto d = delegate()) d->scrollViewDidZoom(*this);
}

}  // namespace ui
