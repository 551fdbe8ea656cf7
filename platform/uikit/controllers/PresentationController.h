#pragma once
// Manages one modal presentation: where the presented controller's view goes inside a
// container view that covers the window, the dimming behind sheets, and the transitions in
// and out. ViewController::presentViewController/dismissViewController run through the two
// static operations at the bottom.
//
// Frames by style, in a window of size W x H:
//  - FullScreen, OverFullScreen, Custom: the whole window; FullScreen takes the presenter's
//    view out of the window once the presentation ended (it comes back on dismissal);
//  - CurrentContext, OverCurrentContext: the presenter's view (the nearest ancestor of the
//    requester that defines a presentation context, else the root of its parents);
//  - FormSheet: the preferred content size, or 540 x 620, centred, over a dimming view;
//  - PageSheet: 768 wide (at most W), from y = 20 to the bottom, centred, over a dimming view;
//  - Popover: see PopoverPresentationController.

#include <functional>
#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controllers/ViewController.h"

namespace ui {

class PresentationController;

// Told about dismissals the user starts (a tap outside a popover). Empty defaults.
class AdaptivePresentationControllerDelegate {
public:
    virtual ~AdaptivePresentationControllerDelegate() = default;
    // The style to use in a compact environment (never asked on the tablet's regular screen).
    virtual ModalPresentationStyle adaptivePresentationStyleForPresentationController(
        PresentationController& pc) {
        (void)pc;
        return ModalPresentationStyle::None;
    }
    virtual bool presentationControllerShouldDismiss(PresentationController& pc) {
        (void)pc;
        return true;
    }
    virtual void presentationControllerWillDismiss(PresentationController& pc) { (void)pc; }
    virtual void presentationControllerDidDismiss(PresentationController& pc) { (void)pc; }
    virtual void presentationControllerDidAttemptToDismiss(PresentationController& pc) { (void)pc; }
};

class PresentationController : public std::enable_shared_from_this<PresentationController> {
public:
    PresentationController(const std::shared_ptr<ViewController>& presented, ModalPresentationStyle style);
    virtual ~PresentationController();
    PresentationController(const PresentationController&) = delete;
    PresentationController& operator=(const PresentationController&) = delete;

    std::shared_ptr<ViewController> presentedViewController() const { return presented_.lock(); }
    // nullptr until presented.
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    // The style in effect (Automatic already resolved).
    ModalPresentationStyle presentationStyle() const { return style_; }
    // The view covering the window that holds the presented view; nullptr when not presented.
    std::shared_ptr<View> containerView() const { return container_; }
    std::shared_ptr<View> presentedView() const;

    std::weak_ptr<AdaptivePresentationControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<AdaptivePresentationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Where the presented view goes, in the container's coordinates.
    virtual cg::Rect frameOfPresentedViewInContainerView() const;
    // True for FullScreen (and CurrentContext): the presenter's view leaves the window.
    virtual bool shouldRemovePresentersView() const;
    virtual bool shouldPresentInFullscreen() const;

    // A tap outside the presented view: a popover asks its delegates and dismisses; other
    // styles tell the delegate of the attempt and stay.
    virtual void handleOutsideTap();

    // ---------------------------------------------------------------- the operations
    static void present(const std::shared_ptr<ViewController>& requester,
                        const std::shared_ptr<ViewController>& controller, bool animated,
                        std::function<void()> completion);
    // Presents at once when the presenter is free, else queues the request on the presenter.
    static void presentAfterCurrent(const std::shared_ptr<ViewController>& requester,
                                    const std::shared_ptr<ViewController>& controller, bool animated,
                                    std::function<void()> completion);
    static void dismiss(const std::shared_ptr<ViewController>& requester, bool animated,
                        std::function<void()> completion);
    // Starts the first request queued on `presenter` once it presents nothing and no transition
    // of it runs.
    static void runQueued(const std::shared_ptr<ViewController>& presenter);

    // Run after a dismissal started by a tap outside has ended (the alert controller runs its
    // cancel action here).
    void setOutsideDismissHandler(std::function<void()> handler) {
        outsideDismissHandler_ = std::move(handler);
    }

    static constexpr double kTransitionDuration = 0.3;

protected:
    // Places the dimming view and the presented view; subclasses add their own pieces.
    virtual void layoutContainer();
    // Builds the container's own pieces (the dimming view for sheets) before the presented view
    // is added above them.
    virtual void prepareContainer();
    // The animations in and out (the final state is set by the caller).
    virtual void animateIn(std::function<void()> done);
    virtual void animateOut(std::function<void()> done);
    double dimmingAlpha() const;
    // The presenter's view for the context styles, in the container's coordinates.
    cg::Rect contextFrame() const;

    std::weak_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    ModalPresentationStyle style_;
    std::shared_ptr<View> container_;
    std::shared_ptr<View> dimmingView_;
    std::weak_ptr<AdaptivePresentationControllerDelegate> delegate_;
    std::function<void()> outsideDismissHandler_;

private:
    friend class PresentationContainerView;
    friend class ViewController;

    void makeContainer(const cg::Rect& bounds);
    // The presenter's topmost view in the window (its root view, or its own container).
    std::shared_ptr<View> presenterWindowView() const;
    void removePresenterView();
    void restorePresenterView();

    std::shared_ptr<View> removedPresenterView_;
    std::weak_ptr<View> removedPresenterSuperview_;
};

}  // namespace ui
