/*
 * Drives a controller through loading, appearance, containment, rotation and trait changes. The
 * root view reports layout passes, hit tests and window moves to its controller, which turns them
 * into hooks for subclasses. Appearance is a four-state machine: a begin call sends the will-hooks
 * down to the children, and the matching end call sends the did-hooks to those left in that phase.
 * Parents own their children and presenters own what they present, while the links back up are
 * weak; walks over those links find the window, the traits and the enclosing containers.
 * Presenting and dismissing are handed to PresentationController.
 */
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/ControllerHooks.h"

#include <algorithm>

#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controllers/PresentationController.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/SplitViewController.h"
#include "platform/uikit/controllers/TabBarController.h"
#include "platform/uikit/controllers/TabBarItem.h"
#include "platform/uikit/controllers/TransitionCoordinator.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/NavigationItem.h"

namespace ui {

// The root view made by loadView(): it tells its controller about layout passes and about
// moves into and out of a window (so that a child whose view is added by hand to a visible
// parent appears).
class ControllerRootView : public View {
public:
    using View::View;

    // With a controller attached, its layout hooks replace the base pass; View::layoutSubviews()
    // runs only for a root view whose controller is gone or was detached by setView().
    void layoutSubviews() override {
        auto vc = viewController();
        if (!vc) {
            View::layoutSubviews();
            return;
        }
        vc->rootViewLayout();
    }
    std::shared_ptr<View> hitTest(cg::Point point, Event* event) override {
        // The controller hears of the touch before the subviews are searched, so a view it puts
        // back in place can be found by this same hit test. Points outside the view are not
        // reported.
        if (auto vc = viewController(); vc && pointInside(point, event)) vc->rootViewWillHitTest(point);
        return View::hitTest(point, event);
    }
    void willMoveToWindow(View* newWindow) override {
        if (auto vc = viewController()) vc->rootViewWillMoveToWindow(newWindow);
    }
    void didMoveToWindow() override {
        if (auto vc = viewController()) vc->rootViewDidMoveToWindow();
    }
};

ViewController::ViewController() {
    installControllerHooks();
}

ViewController::~ViewController() = default;

// ---------------------------------------------------------------- the view

std::shared_ptr<View> ViewController::makeRootView(const cg::Rect& frame) {
    auto view = std::make_shared<ControllerRootView>(frame);
    view->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    return view;
}

std::shared_ptr<View> ViewController::view() {
    // loadingView_ stops recursion: a loadView() override that calls view() gets the current
    // view_, possibly null, instead of starting a second load. The flag is cleared before
    // viewDidLoad(), when view_ is set and view() simply returns it.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        loadingView_ = false;
        // Covers a loadView() override that set no view, so viewDidLoad() has a root view to work
        // with.
        if (!view_) setView(makeRootView(Screen::main().bounds()));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(const std::shared_ptr<View>& view) {
    if (view_ == view) return;
    // The old view may have been given to another controller meanwhile; its link is cut only while
    // it still points here.
    if (view_ && view_->viewController().get() == this) view_->setViewController(nullptr);
    view_ = view;
    if (view_) view_->setViewController(sharedController());
}

void ViewController::loadViewIfNeeded() {
    (void)view();
}

void ViewController::loadView() {
    setView(makeRootView(Screen::main().bounds()));
}

void ViewController::rootViewLayout() {
    viewWillLayoutSubviews();
    layoutContentViews();
    viewDidLayoutSubviews();
}

// ---------------------------------------------------------------- appearance

bool ViewController::isAppearingOrVisible() const {
    return appearState_ == AppearState::Appearing || appearState_ == AppearState::Appeared;
}

bool ViewController::isVisible() const {
    return appearState_ == AppearState::Appeared;
}

std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const {
    std::vector<std::shared_ptr<ViewController>> out;
    // Works from view_ and viewIfLoaded(), so asking which children are on screen does not load a
    // view.
    if (!view_) return out;
    for (const auto& c : children_) {
        auto v = c->viewIfLoaded();
        if (v && v->isDescendantOfView(view_.get())) out.push_back(c);
    }
    return out;
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    // Keeps this controller alive while the hooks run, since one of them may drop the last other
    // reference. lock() gives null rather than throwing when no shared_ptr owns the object.
    auto keep = weak_from_this().lock();
    if (isAppearing) {
        // A turn-around is let through: from Disappearing the state goes back to Appearing, and
        // the next endAppearanceTransition() sends viewDidAppear.
        if (isAppearingOrVisible()) return;
        loadViewIfNeeded();
        appearState_ = AppearState::Appearing;
        // Remembered for the did-hook, because endAppearanceTransition() takes no flag.
        appearAnimated_ = animated;
        viewWillAppear(animated);
        // The view is laid out before it appears, taking in what viewWillAppear changed.
        if (view_) view_->setNeedsLayout();
    } else {
        if (!isAppearingOrVisible()) return;
        appearState_ = AppearState::Disappearing;
        appearAnimated_ = animated;
        viewWillDisappear(animated);
    }
    if (!shouldAutomaticallyForwardAppearanceMethods()) return;
    // childrenForAppearance() returns a new list, so a hook that changes children_ does not
    // disturb this loop.
    for (const auto& child : childrenForAppearance()) child->beginAppearanceTransition(isAppearing, animated);
}

void ViewController::endAppearanceTransition() {
    auto keep = weak_from_this().lock();
    AppearState pending;
    if (appearState_ == AppearState::Appearing) {
        // The state changes before the hook runs, so isVisible() is already true inside
        // viewDidAppear().
        appearState_ = AppearState::Appeared;
        pending = AppearState::Appearing;
        viewDidAppear(appearAnimated_);
    } else if (appearState_ == AppearState::Disappearing) {
        appearState_ = AppearState::Disappeared;
        pending = AppearState::Disappearing;
        viewDidDisappear(appearAnimated_);
    } else {
        return;
    }
    if (!shouldAutomaticallyForwardAppearanceMethods()) return;
    // Children are picked by their state, not by childrenForAppearance(): one that was told
    // viewWillDisappear may have had its view taken out by now and would be missed. A child in
    // another phase is left alone. The copy allows hooks to add or remove children.
    auto children = children_;
    for (const auto& child : children) {
        if (child->appearState_ == pending) child->endAppearanceTransition();
    }
}

void ViewController::rootViewWillMoveToWindow(View* window) {
    auto parent = parent_.lock();
    // Serves a child whose view is added or removed by hand under a visible parent. A parent that
    // is itself in transition forwards the calls on its own, so it is left out here.
    // autoAppearance_ records that the did-half is still owed, which rootViewDidMoveToWindow()
    // delivers.
    if (!parent || parent->appearState_ != AppearState::Appeared || autoAppearance_) return;
    if (!parent->shouldAutomaticallyForwardAppearanceMethods()) return;
    // Starts from the settled states only, so a child whose container has already begun a
    // transition is not told twice.
    if (window && appearState_ == AppearState::Disappeared) {
        autoAppearance_ = true;
        beginAppearanceTransition(true, false);
    } else if (!window && appearState_ == AppearState::Appeared) {
        autoAppearance_ = true;
        beginAppearanceTransition(false, false);
    }
}

void ViewController::rootViewDidMoveToWindow() {
    // Insets that depend on the place in the window (the status bar) are worked out again.
    if (view_) view_->setNeedsLayout();
    // Ends only a transition begun by rootViewWillMoveToWindow(). Without this test, a window move
    // in the middle of a container's animation would send the did-hooks early. The flag is cleared
    // first, so a hook that moves the view again can start a new automatic transition.
    if (!autoAppearance_) return;
    autoAppearance_ = false;
    endAppearanceTransition();
}

// ---------------------------------------------------------------- title and items

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    // Items not made yet need no update: they take title_ when first asked for.
    if (navigationItem_) navigationItem_->setTitle(title);
    if (tabBarItem_) tabBarItem_->setTitle(title);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = std::make_shared<TabBarItem>(title_);
    return tabBarItem_;
}

void ViewController::setTabBarItem(const std::shared_ptr<TabBarItem>& item) {
    tabBarItem_ = item;
    if (auto tabs = tabBarController()) tabs->refreshTabBar();
}

void ViewController::setToolbarItems(const std::vector<std::shared_ptr<BarButtonItem>>& items,
                                     bool animated) {
    toolbarItems_ = items;
    // The bar is refreshed only when this is the top controller of its direct parent; otherwise
    // the items are just stored.
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(parent_.lock())) {
        if (nav->topViewController().get() == this) nav->refreshToolbar(animated);
    }
}

// ---------------------------------------------------------------- editing

void ViewController::setEditing(bool editing, bool animated) {
    (void)animated;
    editing_ = editing;
    // The button is updated here rather than in its own action, so it also follows direct calls to
    // setEditing(). An override has to call this base version to keep the button in step.
    if (editButtonItem_) {
        editButtonItem_->setTitle(editing ? "Done" : "Edit");
        editButtonItem_->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain);
    }
}

std::shared_ptr<BarButtonItem> ViewController::editButtonItem() {
    if (!editButtonItem_) {
        // The controller owns the item, so a strong reference in the item's action would form a
        // cycle and neither would be freed.
        std::weak_ptr<ViewController> weak = sharedController();
        editButtonItem_ = std::make_shared<BarButtonItem>(
            editing_ ? "Done" : "Edit", editing_ ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain,
            [weak](BarButtonItem&) {
                if (auto self = weak.lock()) {
                    self->setEditing(!self->isEditing(), true);
                }
            });
    }
    return editButtonItem_;
}

// ---------------------------------------------------------------- containment

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    // Cleared before the hooks run, so a parentViewController() call from one of them does not ask
    // the pending container to link its children.
    child->pendingParent_ = nullptr;
    auto old = child->parent_.lock();
    // Adding a child again keeps its place in children_ and sends no second willMove hook.
    if (old.get() == this) return;
    // A controller has one parent at a time: leaving the old one sends didMove(nullptr) before the
    // willMove for the new one.
    if (old) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = sharedController();
}

void ViewController::removeFromParentViewController() {
    // The parent's list may hold the last reference; this one keeps the object alive until the
    // didMove hook has returned.
    auto keep = sharedController();
    auto parent = parent_.lock();
    if (!parent) return;
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<ViewController> ViewController::parentViewController() const {
    if (auto p = parent_.lock()) return p;
    // Asking for the parent makes the container link the children its constructor took, then
    // parent_ is read again. pendingParent_ is a raw pointer, so it has to be cleared before that
    // container is destroyed.
    if (pendingParent_) pendingParent_->adoptPendingChildren();
    return parent_.lock();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // Goes through parentViewController() rather than parent_, so containers with unlinked
    // children link them on the way up. The search starts at the parent: a navigation controller
    // does not find itself.
    for (auto p = parentViewController(); p; p = p->parentViewController()) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    }
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController()) {
        if (auto tabs = std::dynamic_pointer_cast<TabBarController>(p)) return tabs;
    }
    return nullptr;
}

std::shared_ptr<SplitViewController> ViewController::splitViewController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController()) {
        if (auto split = std::dynamic_pointer_cast<SplitViewController>(p)) return split;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::rootAncestor() {
    auto vc = sharedController();
    while (auto p = vc->parentViewController()) vc = p;
    return vc;
}

std::shared_ptr<const ViewController> ViewController::rootAncestor() const {
    return const_cast<ViewController*>(this)->rootAncestor();
}

std::shared_ptr<Window> ViewController::hostWindow() const {
    auto root = rootAncestor();
    // The root's recorded window comes first, then the window this view sits in, then that of the
    // root's view. A controller whose own view is not loaded or not inserted can thus still find
    // its container's window. The casts rely on windowView() returning a Window.
    if (auto w = root->windowOfRoot_.lock()) return w;
    if (view_) {
        if (auto w = view_->windowView()) return std::static_pointer_cast<Window>(w);
    }
    if (root->view_) {
        if (auto w = root->view_->windowView()) return std::static_pointer_cast<Window>(w);
    }
    return nullptr;
}

// ---------------------------------------------------------------- presentation

std::shared_ptr<ViewController> ViewController::presenterFor(ModalPresentationStyle style) {
    // The current-context styles stop at the nearest controller, this one included, that defines a
    // presentation context. Example: C sits in N, N sits in T, and only N defines a context.
    // OverCurrentContext asked of C gives N, FullScreen gives T; if none defined a context, both
    // would give T.
    if (style == ModalPresentationStyle::CurrentContext ||
        style == ModalPresentationStyle::OverCurrentContext) {
        for (auto vc = sharedController(); vc; vc = vc->parent_.lock()) {
            if (vc->definesPresentationContext_) return vc;
        }
    }
    return rootAncestor();
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    PresentationController::present(sharedController(), controller, animated, std::move(completion));
}

void ViewController::presentViewControllerAfterCurrent(const std::shared_ptr<ViewController>& controller,
                                                       bool animated, std::function<void()> completion) {
    PresentationController::presentAfterCurrent(sharedController(), controller, animated, std::move(completion));
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    PresentationController::dismiss(sharedController(), animated, std::move(completion));
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    if (presented_) return presented_;
    // A request made to a child can end up on its container, because presenterFor() climbs the
    // parent chain, so the ancestors are searched too.
    for (auto vc = parent_.lock(); vc; vc = vc->parent_.lock()) {
        if (vc->presented_) return vc->presented_;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    if (auto p = presenting_.lock()) return p;
    for (auto vc = parent_.lock(); vc; vc = vc->parent_.lock()) {
        if (auto p = vc->presenting_.lock()) return p;
    }
    return nullptr;
}

void ViewController::setModalPresentationStyle(ModalPresentationStyle style) {
    modalPresentationStyle_ = style;
    // An unused presentation controller was made for the old style, so it is dropped and made anew
    // on demand. Whatever was configured on it goes too: set the style first. Once presented it
    // stays, as it manages what is on screen.
    if (presentationController_ && !presenting_.lock()) presentationController_.reset();
}

void ViewController::setPreferredContentSize(cg::Size size) {
    preferredContentSize_ = size;
    if (presentationController_) {
        // A new size asks the container for a layout pass; without a presentation controller or
        // container the value is just stored.
        if (auto container = presentationController_->containerView()) container->setNeedsLayout();
    }
}

std::shared_ptr<PresentationController> ViewController::makePresentationController(
    ModalPresentationStyle style) {
    if (style == ModalPresentationStyle::Popover) {
        return std::make_shared<PopoverPresentationController>(sharedController());
    }
    return std::make_shared<PresentationController>(sharedController(), style);
}

std::shared_ptr<PresentationController> ViewController::presentationController() {
    // modalPresentationStyle() is virtual, so the style can change without
    // setModalPresentationStyle() being called, and the kind of the cached object is checked again
    // here. Example: a plain one is cached and the style is now Popover, so isPopover is false,
    // popover is true, and a popover controller replaces it. While presenting_ is alive the object
    // is kept whatever the style.
    ModalPresentationStyle style = modalPresentationStyle();
    bool popover = style == ModalPresentationStyle::Popover;
    if (presentationController_ && !presenting_.lock()) {
        bool isPopover =
            std::dynamic_pointer_cast<PopoverPresentationController>(presentationController_) != nullptr;
        if (isPopover != popover) presentationController_.reset();
    }
    if (!presentationController_) presentationController_ = makePresentationController(style);
    return presentationController_;
}

std::shared_ptr<PopoverPresentationController> ViewController::popoverPresentationController() {
    // Tested first, so that asking with another style does not create a presentation controller as
    // a side effect.
    if (modalPresentationStyle() != ModalPresentationStyle::Popover) return nullptr;
    return std::dynamic_pointer_cast<PopoverPresentationController>(presentationController());
}

// ---------------------------------------------------------------- orientation

InterfaceOrientation ViewController::preferredInterfaceOrientationForPresentation() const {
    return Screen::main().interfaceOrientation();
}

InterfaceOrientation ViewController::interfaceOrientation() const {
    return Screen::main().interfaceOrientation();
}

void ViewController::viewWillTransitionToSize(cg::Size size, TransitionCoordinator& coordinator) {
    if (coordinator.isRotation()) {
        InterfaceOrientation from = coordinator.fromOrientation();
        InterfaceOrientation to = coordinator.toOrientation();
        double duration = coordinator.transitionDuration();
        willRotateToInterfaceOrientation(to, duration);
        // The blocks hold the controller weakly: one released during the rotation is not kept
        // alive by the coordinator and gets no further hooks.
        std::weak_ptr<ViewController> weak = sharedController();
        coordinator.animateAlongsideTransition(
            [weak, to, duration](TransitionCoordinator&) {
                if (auto self = weak.lock()) self->willAnimateRotationToInterfaceOrientation(to, duration);
            },
            [weak, from](TransitionCoordinator&) {
                if (auto self = weak.lock()) self->didRotateFromInterfaceOrientation(from);
            });
    }
    // Each child receives the same size, not its own share of it, and registers its own rotation
    // hooks if its override calls this base version. The copy keeps the loop valid when an
    // override changes children_.
    auto children = children_;
    for (const auto& child : children) child->viewWillTransitionToSize(size, coordinator);
}

// ---------------------------------------------------------------- traits

TraitCollection ViewController::traitCollection() const {
    TraitCollection t;
    // The ancestors' overrides are resolved by the recursion before this controller's own is
    // applied, so the nearest one wins. Example: under a Dark parent, an Unspecified child answers
    // Dark and a Light child answers Light. Nothing is cached; each call walks the chain again.
    if (auto parent = parent_.lock()) {
        t = parent->traitCollection();
    } else if (auto presenter = presenting_.lock()) {
        t = presenter->traitCollection();
        if (presentationController_ &&
            presentationController_->presentationStyle() == ModalPresentationStyle::Popover) {
            // Only the size classes are replaced; the rest still comes from the presenter.
            // Children inside the popover get the compact classes through their parent.
            t.horizontalSizeClass = UserInterfaceSizeClass::Compact;
            t.verticalSizeClass = UserInterfaceSizeClass::Compact;
        }
    } else {
        t = TraitCollection::current();
    }
    if (overrideStyle_ != UserInterfaceStyle::Unspecified) t.userInterfaceStyle = overrideStyle_;
    return t;
}

void ViewController::setOverrideUserInterfaceStyle(UserInterfaceStyle style) {
    if (style == overrideStyle_) return;
    // traitCollection() is computed on demand, so the old values must be collected before
    // overrideStyle_ changes; before[i] belongs to tree[i]. Presented controllers are in the list
    // because they inherit through presenting_. The list also keeps the whole tree alive while the
    // hooks run.
    std::vector<std::shared_ptr<ViewController>> tree;
    collectTree(tree);
    std::vector<TraitCollection> before;
    before.reserve(tree.size());
    for (const auto& vc : tree) before.push_back(vc->traitCollection());
    ViewTraitSnapshot views;
    for (const auto& vc : tree) views.add(vc->viewIfLoaded());
    overrideStyle_ = style;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        // A controller shielded by its own override is not told. Example: this one goes from Light
        // to Dark while a child overrides with Light; the child's traits are equal before and
        // after, so it is skipped.
        if (tree[i]->traitCollection() != before[i]) {
            if (auto v = tree[i]->viewIfLoaded()) v->setNeedsDisplay();
            tree[i]->traitCollectionDidChange(&before[i]);
        }
    }
    // Comes after the loop, so the views are notified once the controllers have reacted.
    views.notifyChanged();
}

void ViewController::collectTree(std::vector<std::shared_ptr<ViewController>>& out) {
    out.push_back(sharedController());
    auto children = children_;
    for (const auto& c : children) c->collectTree(out);
    if (presented_) presented_->collectTree(out);
}

// ---------------------------------------------------------------- status bar, keyboard, responder

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    auto window = hostWindow();
    std::shared_ptr<ViewController> top = window ? window->rootViewController() : rootAncestor();
    // A window without a root controller has nobody to ask, and the status bar stays as it is.
    if (!top) return;
    // Follows the whole chain of presentations and keeps the last one that covers the full screen.
    // Example: the root presents S, and S presents F. If only F is full screen, S is passed over
    // and F decides; if neither is, the root decides.
    for (auto p = top->presented_; p; p = p->presented_) {
        auto pc = p->presentationController_;
        if (pc && pc->shouldPresentInFullscreen()) top = p;
    }
    auto& app = Application::sharedApplication();
    app.setStatusBarStyle(top->preferredStatusBarStyle());
    app.setStatusBarHidden(top->prefersStatusBarHidden());
}

bool ViewController::disablesAutomaticKeyboardDismissal() const {
    // Compares the style as set: Automatic is not resolved here and answers false.
    return modalPresentationStyle() == ModalPresentationStyle::FormSheet;
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
    // A window's root goes straight to its window, ahead of its view's superview. view_ is used
    // instead of view(), so that walking the responder chain does not load a view; null ends the
    // chain.
    if (auto w = windowOfRoot_.lock()) return w;
    if (auto p = presenting_.lock()) return p;
    if (view_) {
        if (auto s = view_->superview()) return s;
    }
    return nullptr;
}

}  // namespace ui
