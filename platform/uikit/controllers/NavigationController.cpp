#include "platform/uikit/controllers/NavigationController.h"

#include <algorithm>

#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/Transitions.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/controls/Toolbar.h"

namespace ui {

// Takes the bar's back-button taps to the navigation controller, which pops (and so updates
// the bar itself).
class NavigationBarHandler : public NavigationBarDelegate {
public:
    explicit NavigationBarHandler(NavigationController* nav) : nav_(nav) {}
    bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) override {
        (void)bar;
        (void)item;
        return nav_->handleBackTap();
    }

private:
    NavigationController* nav_;  // owns this handler
};

NavigationController::NavigationController() = default;

NavigationController::NavigationController(const std::shared_ptr<ViewController>& root) {
    if (!root) return;
    stack_.push_back(root);
    root->pendingParent_ = this;
    pendingAdoption_ = true;
}

NavigationController::~NavigationController() {
    for (const auto& vc : stack_) {
        if (vc->pendingParent_ == this) vc->pendingParent_ = nullptr;
    }
}

void NavigationController::adoptPendingChildren() {
    if (!pendingAdoption_) return;
    pendingAdoption_ = false;
    auto stack = stack_;
    for (const auto& vc : stack) {
        if (vc->pendingParent_ != this) continue;
        addChildViewController(vc);
        vc->didMoveToParentViewController(this);
    }
}

const std::vector<std::shared_ptr<ViewController>>& NavigationController::viewControllers() {
    adoptPendingChildren();
    return stack_;
}

std::shared_ptr<ViewController> NavigationController::topViewController() {
    adoptPendingChildren();
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() {
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    if (!navigationBar_) {
        cg::Rect b = view_ ? view_->bounds() : Screen::main().bounds();
        navigationBar_ = std::make_shared<NavigationBar>(cg::Rect(0, 0, b.width(), kBarHeight));
        navigationBar_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
        auto handler = std::make_shared<NavigationBarHandler>(this);
        navigationBar_->setDelegate(handler);
        barHandler_ = handler;
    }
    return navigationBar_;
}

std::shared_ptr<Toolbar> NavigationController::toolbar() {
    if (!toolbar_) {
        cg::Rect b = view_ ? view_->bounds() : Screen::main().bounds();
        toolbar_ =
            std::make_shared<Toolbar>(cg::Rect(0, b.height() - kToolbarHeight, b.width(), kToolbarHeight));
        toolbar_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleTopMargin);
        toolbar_->setHidden(toolbarHidden_);
    }
    return toolbar_;
}

void NavigationController::loadView() {
    adoptPendingChildren();
    auto root = makeRootView(Screen::main().bounds());
    setView(root);
    root->addSubview(navigationBar());
    root->addSubview(toolbar());
    navigationBar_->setHidden(navigationBarHidden_);
    toolbar_->setHidden(toolbarHidden_);
    syncBars(false);
    if (auto top = topViewController()) {
        auto v = top->view();
        v->setFrame(contentFrameFor(*top));
        root->insertSubview(v, 0);
        shown_ = top;
    }
}

// ---------------------------------------------------------------- the stack

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool animated) {
    adoptPendingChildren();
    if (!controller) return;
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        Transitions::warn("Pushing the same view controller instance more than once is not supported.");
        return;
    }
    if (auto parent = controller->parentViewController(); parent && parent.get() != this) {
        Transitions::warn("A view controller that is the child of another container cannot be pushed.");
        return;
    }
    finishPendingTransition();
    stack_.push_back(controller);
    controller->movingToParent_ = true;
    addChildViewController(controller);
    transition(Move::Push, {}, controller, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    adoptPendingChildren();
    if (stack_.size() < 2) return nullptr;
    finishPendingTransition();
    auto top = stack_.back();
    stack_.pop_back();
    top->movingFromParent_ = true;
    top->willMoveToParentViewController(nullptr);
    transition(Move::Pop, {top}, nullptr, animated);
    return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
    adoptPendingChildren();
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    finishPendingTransition();
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    std::vector<std::shared_ptr<ViewController>> leaving(popped.rbegin(), popped.rend());
    for (const auto& vc : leaving) {
        vc->movingFromParent_ = true;
        vc->willMoveToParentViewController(nullptr);
    }
    transition(Move::Pop, leaving, nullptr, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    adoptPendingChildren();
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers,
                                              bool animated) {
    adoptPendingChildren();
    finishPendingTransition();
    auto old = stack_;
    std::vector<std::shared_ptr<ViewController>> leaving;
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        if (std::find(controllers.begin(), controllers.end(), *it) == controllers.end())
            leaving.push_back(*it);
    }
    std::vector<std::shared_ptr<ViewController>> next;
    for (const auto& vc : controllers) {
        if (vc && std::find(next.begin(), next.end(), vc) == next.end()) next.push_back(vc);
    }
    for (const auto& vc : leaving) {
        vc->movingFromParent_ = vc == shown_.lock();
        vc->willMoveToParentViewController(nullptr);
    }
    stack_ = next;
    std::shared_ptr<ViewController> arriving;
    auto self = sharedController();
    for (const auto& vc : stack_) {
        if (vc->parentViewController() == self) continue;
        if (vc == stack_.back()) {
            vc->movingToParent_ = true;
            arriving = vc;
        }
        addChildViewController(vc);
        if (vc != stack_.back()) vc->didMoveToParentViewController(this);
    }
    transition(Move::Replace, leaving, arriving, animated);
}

// ---------------------------------------------------------------- moving between controllers

void NavigationController::finishPendingTransition() {
    auto finish = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    if (finish) finish();
}

void NavigationController::transition(Move move, std::vector<std::shared_ptr<ViewController>> leaving,
                                      const std::shared_ptr<ViewController>& arriving, bool animated) {
    auto self = std::static_pointer_cast<NavigationController>(sharedController());
    auto from = shown_.lock();
    auto to = stack_.empty() ? nullptr : stack_.back();
    bool loaded = isViewLoaded();
    bool onScreen = isAppearingOrVisible();
    bool changes = from != to;
    animated = animated && onScreen && from && to && changes;
    if (loaded && to) to->loadViewIfNeeded();
    auto delegate = delegate_.lock();
    if (delegate && to && changes) delegate->willShowViewController(*this, *to, animated);
    if (onScreen && changes) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    std::shared_ptr<View> fromView = from ? from->viewIfLoaded() : nullptr;
    if (fromView && fromView->superview() != view_) fromView.reset();
    if (loaded && to && changes) {
        auto v = to->view();
        v->setFrame(contentFrameFor(*to));
        if (fromView && move != Move::Pop) {
            view_->insertSubviewAbove(v, fromView);
        } else if (fromView) {
            view_->insertSubviewBelow(v, fromView);
        } else {
            view_->insertSubview(v, 0);
        }
    }
    shown_ = to;
    syncBars(animated);
    if (loaded) {
        view_->setNeedsLayout();
        view_->layoutIfNeeded();
    }

    std::weak_ptr<NavigationControllerDelegate> weakDelegate = delegate_;
    auto finish = [self, from, to, fromView, leaving, arriving, onScreen, changes, animated, weakDelegate] {
        if (fromView && fromView->superview() == self->view_ && changes) fromView->removeFromSuperview();
        if (onScreen && changes) {
            if (from) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        if (arriving) {
            arriving->movingToParent_ = false;
            arriving->didMoveToParentViewController(self.get());
        }
        for (const auto& vc : leaving) {
            vc->movingFromParent_ = false;
            vc->removeFromParentViewController();
        }
        auto d = weakDelegate.lock();
        if (d && to && changes) d->didShowViewController(*self, *to, animated);
    };
    if (!animated) {
        finish();
        return;
    }

    double width = view_->bounds().width();
    auto toView = to->view();
    cg::Rect toFinal = toView->frame();
    cg::Rect fromStart = fromView ? fromView->frame() : cg::Rect();
    bool forward = move != Move::Pop;
    toView->setFrame(toFinal.offsetBy(forward ? width : -width * 0.3, 0));
    Transitions::begin();
    auto done = std::make_shared<bool>(false);
    auto end = [done, finish] {
        if (*done) return;
        *done = true;
        Transitions::end();
        finish();
    };
    pendingFinish_ = end;
    std::weak_ptr<NavigationController> weakSelf = self;
    View::animate(
        kTransitionDuration,
        [toView, toFinal, fromView, fromStart, forward, width] {
            toView->setFrame(toFinal);
            if (fromView) fromView->setFrame(fromStart.offsetBy(forward ? -width * 0.3 : width, 0));
        },
        [weakSelf, end](bool) {
            end();
            if (auto s = weakSelf.lock()) s->pendingFinish_ = nullptr;
        });
}

// ---------------------------------------------------------------- bars and layout

void NavigationController::syncBars(bool animated) {
    if (navigationBar_) {
        std::vector<std::shared_ptr<NavigationItem>> items;
        items.reserve(stack_.size());
        for (const auto& vc : stack_) items.push_back(vc->navigationItem());
        navigationBar_->setItems(items, animated);
    }
    refreshToolbar(animated);
}

void NavigationController::refreshToolbar(bool animated) {
    if (!toolbar_) return;
    auto top = stack_.empty() ? nullptr : stack_.back();
    toolbar_->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>>{}, animated);
}

bool NavigationController::handleBackTap() {
    if (stack_.size() > 1) popViewController(true);
    return false;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    navigationBarHidden_ = hidden;
    if (!view_) return;
    navigationBar_->setHidden(hidden);
    view_->setNeedsLayout();
    if (animated && isAppearingOrVisible()) {
        auto v = view_;
        View::animate(0.2, [v] { v->layoutIfNeeded(); });
    } else {
        view_->layoutIfNeeded();
    }
}

void NavigationController::setToolbarHidden(bool hidden, bool animated) {
    toolbarHidden_ = hidden;
    if (toolbar_) toolbar_->setHidden(hidden);
    if (!view_) return;
    view_->setNeedsLayout();
    if (animated && isAppearingOrVisible()) {
        auto v = view_;
        View::animate(0.2, [v] { v->layoutIfNeeded(); });
    } else {
        view_->layoutIfNeeded();
    }
}

double NavigationController::barTop() const {
    if (!view_ || Application::sharedApplication().isStatusBarHidden()) return 0;
    if (!view_->windowView()) return 0;
    cg::Point origin = view_->convertPointToView({0, 0}, nullptr);
    return origin.y < 0.5 ? kStatusBarHeight : 0;
}

cg::Rect NavigationController::contentFrameFor(const ViewController& controller) const {
    cg::Rect b = view_ ? view_->bounds() : Screen::main().bounds();
    unsigned edges = controller.edgesForExtendedLayout();
    double top = 0;
    if (!navigationBarHidden_) {
        bool under = (edges & RectEdge::Top) && navigationBar_ && navigationBar_->isTranslucent();
        top = under ? 0 : barTop() + kBarHeight;
    }
    double bottom = b.height();
    if (!toolbarHidden_) {
        bool under = (edges & RectEdge::Bottom) && toolbar_ && toolbar_->isTranslucent();
        bottom = under ? b.height() : b.height() - kToolbarHeight;
    }
    return {b.minX(), b.minY() + top, b.width(), std::max(0.0, bottom - top)};
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
    if (auto shown = shown_.lock()) return {shown};
    return {};
}

void NavigationController::layoutContentViews() {
    if (!view_) return;
    cg::Rect b = view_->bounds();
    if (navigationBar_) {
        navigationBar_->setFrame({b.minX(), b.minY() + barTop(), b.width(), kBarHeight});
        navigationBar_->setHidden(navigationBarHidden_);
    }
    if (toolbar_) {
        toolbar_->setFrame({b.minX(), b.maxY() - kToolbarHeight, b.width(), kToolbarHeight});
        toolbar_->setHidden(toolbarHidden_);
    }
    if (pendingFinish_) return;
    if (auto shown = shown_.lock()) {
        if (auto v = shown->viewIfLoaded(); v && v->superview() == view_)
            v->setFrame(contentFrameFor(*shown));
    }
}

}  // namespace ui
