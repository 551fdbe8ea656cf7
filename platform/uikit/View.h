#pragma once
// A rectangle on screen that draws itself, holds subviews and takes part in event handling.
//
// Geometry lives in the view's backing layer: frame, bounds, center and transform are views
// of the layer's bounds, position (the centre) and transform. frame is in the superview's
// coordinates, bounds in the view's own; with a transform other than the identity, frame is
// the bounding box of the transformed bounds.
//
// The tree: subviews are held strongly, the superview weakly. The window is the topmost
// ancestor whose isWindow() is true (ui::Window overrides it). A view's layer is a sublayer
// of its superview's layer, so that subviews and plain sublayers share one drawing order.
//
// Layout: setNeedsLayout() marks a view; a pass on the main run loop (and every render)
// calls layoutIfNeeded() from the top, which runs layoutSubviews() of the marked views
// parents first. Changing a view's bounds size resizes its subviews by their autoresizing
// masks and marks it for layout.
//
// Animations: see animate() below. The model (every getter) takes the final value at once;
// the layer's presentation() interpolates, driven by main run-loop timers on ns::clock().
//
// Everything here runs on the main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/ViewAnimation.h"
#include "platform/uikit/controllers/TraitCollection.h"

namespace cg {
class Context;
}

namespace ui {

class GestureRecognizer;  // defined with the controls
class MotionEffect;
class ViewController;  // defined with the controllers
class Window;          // defined with the controllers; a View whose isWindow() is true

enum class ViewContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

// Bits of View::autoresizingMask (combine with |).
struct ViewAutoresizing {
    static constexpr unsigned None = 0;
    static constexpr unsigned FlexibleLeftMargin = 1u << 0;
    static constexpr unsigned FlexibleWidth = 1u << 1;
    static constexpr unsigned FlexibleRightMargin = 1u << 2;
    static constexpr unsigned FlexibleTopMargin = 1u << 3;
    static constexpr unsigned FlexibleHeight = 1u << 4;
    static constexpr unsigned FlexibleBottomMargin = 1u << 5;
};

class View : public Responder {
public:
    View();
    explicit View(const cg::Rect& frame);
    ~View() override;

    // This view as a shared_ptr (the view must be held by one).
    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }
    std::shared_ptr<const View> sharedView() const {
        return std::static_pointer_cast<const View>(shared_from_this());
    }

    // ---------------------------------------------------------------- geometry
    cg::Rect frame() const;
    virtual void setFrame(const cg::Rect& frame);
    cg::Rect bounds() const;
    virtual void setBounds(const cg::Rect& bounds);
    cg::Point center() const;
    virtual void setCenter(cg::Point center);
    // The 2-D transform, applied about the centre.
    cg::AffineTransform transform() const;
    virtual void setTransform(const cg::AffineTransform& t);

    // The backing layer (never null).
    const std::shared_ptr<Layer>& layer() const { return layer_; }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant (depth first, subviews in order) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);

    // ---------------------------------------------------------------- the tree
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The window this view is in (nullptr when none). Callers include Window.h.
    template <class W = Window>
    std::shared_ptr<W> window() const {
        return std::static_pointer_cast<W>(windowView());
    }
    // The same as a View.
    std::shared_ptr<View> windowView() const;
    // True for windows (ui::Window).
    virtual bool isWindow() const { return false; }
    // True when this view is `view` or lies inside it.
    bool isDescendantOfView(const View* view) const;

    // Adding a view that has another superview moves it; adding a view to itself or to one of
    // its descendants is ignored. Adding a subview that is already here brings it to the front.
    void addSubview(const std::shared_ptr<View>& view);
    // index is clamped to the number of subviews.
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    // The sibling must be a subview; otherwise the view is added at the front (above) or
    // at the back (below).
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    // Swaps the subviews at the two indices (out of range: nothing happens).
    void exchangeSubview(std::size_t index1, std::size_t index2);

    // Hooks around tree changes; empty by default. `newSuperview`/`newWindow` may be null.
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(View* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }

    // The view controller whose root view this is (set by the controller; weak).
    std::shared_ptr<ViewController> viewController() const { return viewController_.lock(); }
    template <class VC>
    void setViewController(const std::shared_ptr<VC>& controller) {
        setViewControllerLinks(controller, std::static_pointer_cast<Responder>(controller));
    }
    void setViewController(std::nullptr_t) { setViewControllerLinks({}, {}); }

    // ---------------------------------------------------------------- appearance
    bool isHidden() const;
    void setHidden(bool hidden);
    double alpha() const;
    void setAlpha(double alpha);
    // A hint for drawing; kept, not used.
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    // nullopt: no background (clear).
    std::optional<Color> backgroundColor() const;
    virtual void setBackgroundColor(const std::optional<Color>& color);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    // The tint: this view's own, else the superview's, else the system blue.
    Color tintColor() const;
    void setTintColor(const std::optional<Color>& color);
    // Called on this view and its subviews when the effective tint changes.
    virtual void tintColorDidChange() {}
    ViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(ViewContentMode mode);

    // ---------------------------------------------------------------- traits
    // The traits the view is shown with: its view controller's when it is a controller's root
    // view, else its superview's, else the screen's. traitCollectionDidChange() is called on
    // the views of every window whose traits changed (a light/dark switch, a controller's
    // override), with the traits they had before, after the change; views that resolve
    // colours themselves (custom cells, drawn borders) refresh there.
    TraitCollection traitCollection() const;
    virtual void traitCollectionDidChange(const TraitCollection* previous) { (void)previous; }
    // Installed by the controllers: answers the traits of a view that is a controller's root
    // view or a window; nullopt passes the question on to the superview.
    using TraitCollectionHook = std::optional<TraitCollection> (*)(const View& view);
    static void setTraitCollectionHook(TraitCollectionHook hook);

    // ---------------------------------------------------------------- input
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool on) { multipleTouchEnabled_ = on; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }

    // The deepest visible, interactive descendant (or this view) containing the point, given
    // in this view's coordinates; nullptr when the point is outside, or when this view is
    // hidden, has alpha below 0.01 or ignores interaction. Subviews are tried front to back;
    // a subview outside this view's bounds is only reached when pointInside() says yes, so
    // with the default pointInside() parts of subviews sticking out are never hit.
    virtual std::shared_ptr<View> hitTest(cg::Point point, Event* event);
    virtual bool pointInside(cg::Point point, Event* event);

    // Gesture recognizers attached to the view, in the order added.
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    // Motion effects are kept, never applied (see MotionEffect.h).
    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const { return motionEffects_; }
    void addMotionEffect(const std::shared_ptr<MotionEffect>& effect);
    void removeMotionEffect(const std::shared_ptr<MotionEffect>& effect);
    // Called with (recognizer, view) when a recognizer is added to a view and with
    // (recognizer, nullptr) when it is removed, so that the recognizer can track its view.
    using GestureRecognizerHook = void (*)(GestureRecognizer& recognizer, View* view);
    static void setGestureRecognizerHook(GestureRecognizerHook hook);

    // Responder: the view controller when this is its root view, else the superview.
    std::shared_ptr<Responder> nextResponder() const override;
    // Makes the first responder inside this view (this view included) resign. With force the
    // answer of canResignFirstResponder() is not asked. True when none is left.
    bool endEditing(bool force);

    // ---------------------------------------------------------------- layout
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs the pending layout of this view's subtree, parents before children.
    void layoutIfNeeded();

    // The size the view would like within `size`; by default its current size.
    virtual cg::Size sizeThatFits(cg::Size size) const;
    // Resizes the view to sizeThatFits(current size), keeping its origin.
    void sizeToFit();

    // ---------------------------------------------------------------- drawing
    // Draws the view's own content into `context`, whose coordinates are the view's bounds
    // (clipped to `rect`). Called when the view is rendered; the default draws nothing.
    virtual void drawRect(cg::Context& context, const cg::Rect& rect);
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const cg::Rect& rect);
    bool needsDisplay() const;

    // The view as an image at the given scale (0: 1) after a layout pass.
    ImagePtr snapshotImage(double scale = 0);

    // ---------------------------------------------------------------- coordinates
    // `view` nullptr means this view's window (or the topmost ancestor when there is none).
    // Works between any two views of one tree, through transforms and bounds origins.
    cg::Point convertPointToView(cg::Point point, const View* view) const;
    cg::Point convertPointFromView(cg::Point point, const View* view) const;
    cg::Rect convertRectToView(const cg::Rect& rect, const View* view) const;
    cg::Rect convertRectFromView(const cg::Rect& rect, const View* view) const;

    // ---------------------------------------------------------------- animations
    // Runs `animations` at once; every animatable change it makes (frame, bounds, center,
    // alpha, transform, background colour, and the layer's opacity, transform, corner radius,
    // border and shadow values of a view's layer) becomes an animation of `duration` seconds
    // that starts after `delay`. `completion` is called from the main run loop when all of
    // them ended, with true, or with false when one of them was superseded by a later
    // animation of the same property or removed (the view left its superview).
    // Completions that fall due together are called in the order the animations were made.
    static void animate(double duration, double delay, unsigned options,
                        const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    // Replaces `from` by `to` in from's superview (or, with ShowHideTransitionViews, hides
    // `from` and shows `to`); the completion follows after `duration`.
    static void transition(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to,
                           double duration, unsigned options,
                           std::function<void(bool finished)> completion = {});
    // Runs `animations` on `view` (a content change); the completion follows after `duration`.
    static void transitionWithView(const std::shared_ptr<View>& view, double duration, unsigned options,
                                   const std::function<void()>& animations,
                                   std::function<void(bool finished)> completion = {});

    // The begin/commit style: the changes between the two calls form one animation.
    static void beginAnimations(const std::string& animationID = {}, void* context = nullptr);
    static void commitAnimations();
    static void setAnimationDuration(double seconds);  // default 0.2
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(ViewAnimationCurve curve);
    static void setAnimationRepeatCount(double count);
    static void setAnimationRepeatAutoreverses(bool on);
    static void setAnimationBeginsFromCurrentState(bool on);
    // The delegate's animationWillStart/animationDidStop are called (held weakly), and the
    // handlers given below, as set for the current begin/commit block.
    static void setAnimationDelegate(const std::weak_ptr<AnimationDelegate>& delegate);
    static void setAnimationWillStartSelector(std::function<void(const std::string&, void*)> handler);
    static void setAnimationDidStopSelector(std::function<void(const std::string&, bool, void*)> handler);
    // With animations disabled every change is immediate (completions still follow).
    static void setAnimationsEnabled(bool on);
    static bool areAnimationsEnabled();
    static void performWithoutAnimation(const std::function<void()>& actions);

protected:
    // For subclasses with a special backing layer (a gradient layer, say).
    View(const cg::Rect& frame, std::shared_ptr<Layer> layer);

private:
    friend class Layer;

    void setViewControllerLinks(std::weak_ptr<ViewController> controller,
                                std::weak_ptr<Responder> asResponder);
    void insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index);
    void detachFromSuperview(bool notify);
    // Called by the layer when the bounds size changed.
    void boundsSizeChanged(cg::Size oldSize, cg::Size newSize);
    void autoresize(cg::Size oldSuperSize, cg::Size newSuperSize);
    void notifyWillMoveToWindow(View* newWindow);
    void notifyDidMoveToWindow();
    void notifyTintChanged();

    std::shared_ptr<Layer> layer_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::vector<std::shared_ptr<MotionEffect>> motionEffects_;
    std::weak_ptr<ViewController> viewController_;
    std::weak_ptr<Responder> viewControllerResponder_;
    std::optional<Color> tintColor_;
    int tag_ = 0;
    unsigned autoresizingMask_ = ViewAutoresizing::None;
    ViewContentMode contentMode_ = ViewContentMode::ScaleToFill;
    bool opaque_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
};

}  // namespace ui
