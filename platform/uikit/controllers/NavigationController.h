#pragma once
// A stack of controllers with a navigation bar on top (and an optional toolbar at the bottom):
// the top controller's view fills the space under the bar, the bar shows the stack's
// navigation items (its back button pops), the toolbar shows the top controller's toolbar items.
//
// Appearance calls follow the platform's order. Push B over A (on screen):
//   B.willMoveToParent, B.viewDidLoad, delegate willShow B, A.viewWillDisappear,
//   B.viewWillAppear, A.viewDidDisappear, B.viewDidAppear, B.didMoveToParent, delegate didShow B.
// Pop B: B.willMoveToParent(nil), delegate willShow A, B.viewWillDisappear, A.viewWillAppear,
//   B.viewDidDisappear, A.viewDidAppear, B.didMoveToParent(nil), delegate didShow A.
// Popping several (popTo, popToRoot, setViewControllers) tells every leaving controller
// willMoveToParent(nil) first and didMoveToParent(nil) last, top first; only the top one and the
// new top hear appearance calls. isMovingTo/FromParentViewController hold during the move.
// Animated moves slide; a new operation while one is still sliding ends that one at once.
//
// Layout: the bar is 44 points high, 20 points down when the navigation controller's view
// starts at the top of a full-screen window and the status bar shows. The top controller's view
// starts under the bar, unless its edgesForExtendedLayout includes Top and the bar is
// translucent (then at the top); it ends over the toolbar on the same rule with Bottom.

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/controllers/ViewController.h"

namespace ui {

class NavigationController;
class NavigationBar;
class Toolbar;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController& nav, ViewController& controller,
                                        bool animated) {
        (void)nav;
        (void)controller;
        (void)animated;
    }
    virtual void didShowViewController(NavigationController& nav, ViewController& controller, bool animated) {
        (void)nav;
        (void)controller;
        (void)animated;
    }
};

class NavigationController : public ViewController {
public:
    static constexpr double kBarHeight = 44;
    static constexpr double kToolbarHeight = 44;
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kTransitionDuration = 0.35;

    NavigationController();
    // The platform's initWithRootViewController.
    explicit NavigationController(const std::shared_ptr<ViewController>& root);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers();
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers, bool animated);
    std::shared_ptr<ViewController> topViewController();
    // What is presented over the top controller, else the top controller.
    std::shared_ptr<ViewController> visibleViewController();

    virtual void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // The popped controller; nullptr with only the root left.
    virtual std::shared_ptr<ViewController> popViewController(bool animated);
    // The popped controllers, bottom first; empty when `controller` is the top or not in the stack.
    virtual std::vector<std::shared_ptr<ViewController>> popToViewController(
        const std::shared_ptr<ViewController>& controller, bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    std::shared_ptr<Toolbar> toolbar();
    // Hidden unless shown.
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    std::weak_ptr<NavigationControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void loadView() override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;
    void layoutContentViews() override;

private:
    friend class ViewController;
    friend class NavigationBarHandler;

    enum class Move { Push, Pop, Replace };

    void adoptPendingChildren() override;
    // Moves from the shown controller to the new top; `leaving` were taken off the stack (top
    // first) and hear willMove(nil) before and didMove(nil) after; `arriving` was added.
    void transition(Move move, std::vector<std::shared_ptr<ViewController>> leaving,
                    const std::shared_ptr<ViewController>& arriving, bool animated);
    void finishPendingTransition();
    void syncBars(bool animated);
    void refreshToolbar(bool animated);
    cg::Rect contentFrameFor(const ViewController& controller) const;
    double barTop() const;
    // Called when the bar's back button was tapped.
    bool handleBackTap();

    std::vector<std::shared_ptr<ViewController>> stack_;
    bool pendingAdoption_ = false;
    std::shared_ptr<NavigationBar> navigationBar_;
    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<void> barHandler_;
    bool navigationBarHidden_ = false;
    bool toolbarHidden_ = true;
    std::weak_ptr<ViewController> shown_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::function<void()> pendingFinish_;
};

}  // namespace ui
