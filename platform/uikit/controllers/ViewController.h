#pragma once
// A view controller: owns one view tree (its root view, loaded lazily), is told when that view
// appears and disappears, holds child controllers, and presents other controllers modally.
//
// The appearance calls follow the platform's order:
//  - present B from A (full screen): B.viewDidLoad, A.viewWillDisappear, B.viewWillAppear,
//    B.viewWillLayoutSubviews, B.viewDidLayoutSubviews, B.viewDidAppear, A.viewDidDisappear,
//    then the completion. Other styles (form sheet, page sheet, popover, over full screen,
//    custom, the alert controller) leave A on screen, so A hears nothing.
//  - dismiss B: B.viewWillDisappear, A.viewWillAppear, A.viewDidAppear, B.viewDidDisappear,
//    then the completion.
//  - containers forward the calls to the children that are on screen in them (a navigation
//    controller to its top controller, a tab bar controller to the selected one, a split view
//    controller to its visible columns), the container first.
// Every will-call is balanced by its did-call; a controller that is already appearing or
// visible is not told again.
//
// Presenting follows the platform's rules: the controller that presents is the top of the
// parent chain of the receiver (a child asks its container); a controller whose view is not in
// a window, one that already presents another controller, or one in the middle of a
// presentation cannot present: the request is logged as a warning (ScreenInspector::warnings())
// and dropped, and the completion is not called. presentViewControllerAfterCurrent() is the
// form that is never dropped for a busy presenter: while the presenter presents another
// controller or is in a transition, the request waits on the presenter and runs once that
// controller has been dismissed (or the transition has ended), in the order asked. Dismissing from the presenter dismisses what
// it presents and everything above; dismissing from a presented controller that presents
// nothing asks its presenter. With animated = false everything happens before the call
// returns; with animated = true the will-calls happen at once and the did-calls and the
// completion follow from the main run loop when the animation ends (ns::clock()).
//
// Controllers are held by std::shared_ptr: view(), presenting and containment use
// shared_from_this(), so none of them may be called from a constructor.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Orientation.h"
#include "platform/uikit/controllers/TraitCollection.h"

namespace ui {

class NavigationController;
class TabBarController;
class SplitViewController;
class NavigationItem;
class BarButtonItem;
class TabBarItem;
class PresentationController;
class PopoverPresentationController;
class TransitionCoordinator;
class Window;

enum class ModalPresentationStyle {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
    None = -1,
    // Resolves to PageSheet when presented (the platform's default since version 13).
    Automatic = -2
};

enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

// Bits of edgesForExtendedLayout (combine with |).
struct RectEdge {
    static constexpr unsigned None = 0;
    static constexpr unsigned Top = 1u << 0;
    static constexpr unsigned Left = 1u << 1;
    static constexpr unsigned Bottom = 1u << 2;
    static constexpr unsigned Right = 1u << 3;
    static constexpr unsigned All = Top | Left | Bottom | Right;
};

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;

    std::shared_ptr<ViewController> sharedController() {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }

    // ---------------------------------------------------------------- the view
    // The root view, loaded on first use (loadView, then viewDidLoad).
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    // Replaces the root view (nullptr unloads it; the next view() loads it again).
    void setView(const std::shared_ptr<View>& view);
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded();
    // Creates the root view: a plain view of the screen's size that resizes with its
    // superview. Subclasses call this first or call setView() themselves.
    virtual void loadView();
    virtual void viewDidLoad() {}

    // ---------------------------------------------------------------- appearance
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // Around the root view's layoutSubviews() (for the root view made by loadView()).
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // For custom containers that forward appearance by hand (and used by the built-in ones).
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    // True after viewWillAppear and before viewWillDisappear (the view is, or is coming, on screen).
    bool isAppearingOrVisible() const;
    // True after viewDidAppear and before viewWillDisappear.
    bool isVisible() const;

    // ---------------------------------------------------------------- title and items
    const std::string& title() const { return title_; }
    // Also the title of the navigation item and of the tab bar item.
    virtual void setTitle(const std::string& title);
    // Made on first use; its title is the controller's.
    std::shared_ptr<NavigationItem> navigationItem();
    // Made on first use, with the controller's title.
    std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(const std::shared_ptr<TabBarItem>& item);
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(const std::vector<std::shared_ptr<BarButtonItem>>& items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool on) { hidesBottomBarWhenPushed_ = on; }

    // ---------------------------------------------------------------- editing
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    // An Edit/Done item that toggles editing.
    std::shared_ptr<BarButtonItem> editButtonItem();

    // ---------------------------------------------------------------- containment
    std::shared_ptr<ViewController> parentViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Calls child->willMoveToParentViewController(this); the caller adds the child's view and
    // calls child->didMoveToParentViewController(this).
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Calls didMoveToParentViewController(nullptr); the caller calls
    // willMoveToParentViewController(nullptr) first and removes the view.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }

    // The nearest ancestor of each kind (this controller's own parent chain), or nullptr.
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;
    std::shared_ptr<SplitViewController> splitViewController() const;

    // ---------------------------------------------------------------- presentation
    virtual void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                       std::function<void()> completion = {});
    virtual void dismissViewController(bool animated, std::function<void()> completion = {});
    // As presentViewController, but waits for a presenter that is busy (see the header comment).
    void presentViewControllerAfterCurrent(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion = {});
    // Requests waiting on this controller as a presenter.
    std::size_t queuedPresentationCount() const { return queuedPresentations_.size(); }
    // What this controller, or the nearest ancestor, presents.
    std::shared_ptr<ViewController> presentedViewController() const;
    // What presented this controller, or its nearest ancestor that was presented.
    std::shared_ptr<ViewController> presentingViewController() const;

    virtual ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style);
    ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }
    cg::Size preferredContentSize() const { return preferredContentSize_; }
    virtual void setPreferredContentSize(cg::Size size);
    bool definesPresentationContext() const { return definesPresentationContext_; }
    void setDefinesPresentationContext(bool on) { definesPresentationContext_ = on; }
    bool isModalInPresentation() const { return modalInPresentation_; }
    void setModalInPresentation(bool on) { modalInPresentation_ = on; }

    // The object that manages this controller's presentation: made on first use for the
    // current style (a popover controller for Popover), kept while presented.
    std::shared_ptr<PresentationController> presentationController();
    // The same when the style is Popover; nullptr otherwise.
    std::shared_ptr<PopoverPresentationController> popoverPresentationController();

    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }

    // ---------------------------------------------------------------- orientation and size
    // InterfaceOrientationMask bits; All unless overridden.
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMask::All; }
    virtual bool shouldAutorotate() const { return true; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const;
    InterfaceOrientation interfaceOrientation() const;
    // Called before the size of the controller's view changes (a rotation). The default
    // passes the call to the children and, when the orientation turns, calls the rotation
    // hooks below: willRotate now, willAnimateRotation inside the animation and didRotate
    // when it ended.
    virtual void viewWillTransitionToSize(cg::Size size, TransitionCoordinator& coordinator);
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation to, double duration) {
        (void)to;
        (void)duration;
    }
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation to, double duration) {
        (void)to;
        (void)duration;
    }
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from) { (void)from; }

    // ---------------------------------------------------------------- traits
    // The parent's (or presenter's, or the screen's) traits; a popover is compact both ways;
    // overrideUserInterfaceStyle() replaces the style.
    TraitCollection traitCollection() const;
    virtual void traitCollectionDidChange(const TraitCollection* previous) { (void)previous; }
    UserInterfaceStyle overrideUserInterfaceStyle() const { return overrideStyle_; }
    void setOverrideUserInterfaceStyle(UserInterfaceStyle style);

    // ---------------------------------------------------------------- status bar and layout
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    // Applies the top full-screen controller's wishes to the application's status bar.
    void setNeedsStatusBarAppearanceUpdate();
    unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges; }
    bool extendedLayoutIncludesOpaqueBars() const { return extendedLayoutIncludesOpaqueBars_; }
    void setExtendedLayoutIncludesOpaqueBars(bool on) { extendedLayoutIncludesOpaqueBars_ = on; }
    bool automaticallyAdjustsScrollViewInsets() const { return automaticallyAdjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool on) { automaticallyAdjustsScrollViewInsets_ = on; }
    virtual bool disablesAutomaticKeyboardDismissal() const;

    // Appends every controller reachable from this one: itself, then its children's trees in
    // order, then the tree of what it presents.
    void collectTree(std::vector<std::shared_ptr<ViewController>>& out);

    // Responder: the presenter for a presented controller, else the root view's superview, else
    // the window whose root this is.
    std::shared_ptr<Responder> nextResponder() const override;

protected:
    // The children on screen inside this controller's view, which appear and disappear with
    // it. By default, the children whose views lie inside this controller's view.
    virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;
    // Called while the root view (made by makeRootView) lays out, between
    // viewWillLayoutSubviews() and viewDidLayoutSubviews(). Containers place their children here.
    virtual void layoutContentViews() {}
    // A touch's hit test reaches the root view (made by makeRootView) at point, in its own
    // coordinates, before any subview is tried. Hit testing reads the views' model values, so a
    // view that an animation is taking away no longer takes touches while it is still drawn: a
    // controller whose views move away may put them back here first.
    virtual void rootViewWillHitTest(cg::Point point) { (void)point; }
    // A root view that reports its layout and its moves between windows to this controller.
    static std::shared_ptr<View> makeRootView(const cg::Rect& frame);

private:
    friend class Window;
    friend class PresentationController;
    friend class PopoverPresentationController;
    friend class NavigationController;
    friend class TabBarController;
    friend class SplitViewController;
    friend class AlertController;
    friend class ApplicationDriver;
    friend class ScreenInspector;
    friend class ControllerRootView;
    friend class TransitionCoordinator;

    enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };

    // The top of the parent chain.
    std::shared_ptr<ViewController> rootAncestor();
    std::shared_ptr<const ViewController> rootAncestor() const;
    // The window this controller's view is in, or the window whose root this is.
    std::shared_ptr<Window> hostWindow() const;
    // The controller that presents for a request made to this one (see the header comment).
    std::shared_ptr<ViewController> presenterFor(ModalPresentationStyle style);
    void rootViewWillMoveToWindow(View* window);
    void rootViewDidMoveToWindow();
    void rootViewLayout();
    // Hooks for the built-in subclasses: the presentation controller to make for a style, and
    // the start and end of a presentation of this controller.
    virtual std::shared_ptr<PresentationController> makePresentationController(ModalPresentationStyle style);
    virtual void presentationWillBegin() {}
    virtual void presentationDidEnd() {}
    // A container made with its children in its constructor (before it could link them)
    // links them here, on first use.
    virtual void adoptPendingChildren() {}

    std::shared_ptr<View> view_;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
    std::shared_ptr<BarButtonItem> editButtonItem_;
    std::weak_ptr<ViewController> parent_;
    // The container whose constructor took this controller and has not linked it yet.
    ViewController* pendingParent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;

    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    struct QueuedPresentation {
        std::weak_ptr<ViewController> requester;
        std::shared_ptr<ViewController> controller;
        bool animated = false;
        std::function<void()> completion;
    };
    std::vector<QueuedPresentation> queuedPresentations_;
    std::shared_ptr<PresentationController> presentationController_;
    std::weak_ptr<Window> windowOfRoot_;

    AppearState appearState_ = AppearState::Disappeared;
    bool appearAnimated_ = false;
    bool autoAppearance_ = false;
    bool loadingView_ = false;

    ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::Automatic;
    ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::CoverVertical;
    cg::Size preferredContentSize_;
    UserInterfaceStyle overrideStyle_ = UserInterfaceStyle::Unspecified;
    unsigned edgesForExtendedLayout_ = RectEdge::All;
    bool extendedLayoutIncludesOpaqueBars_ = false;
    bool automaticallyAdjustsScrollViewInsets_ = true;
    bool hidesBottomBarWhenPushed_ = false;
    bool editing_ = false;
    bool definesPresentationContext_ = false;
    bool modalInPresentation_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    // A presentation or dismissal of this controller has not reached its did-calls yet; no
    // other one may start from it meanwhile (from viewDidAppear on, it may).
    bool transitionInFlight_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
};

}  // namespace ui
