#include "platform/uikit/controllers/PresentationController.h"

#include <algorithm>

#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/Transitions.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Keyboard.h"

namespace ui {

// The view that covers the window during a presentation. It lays out the presented view
// through its presentation controller and takes the touches that land outside it.
class PresentationContainerView : public View {
public:
    explicit PresentationContainerView(const cg::Rect& frame) : View(frame) {}

    std::weak_ptr<PresentationController> controller;

    void layoutSubviews() override {
        if (auto pc = controller.lock()) pc->layoutContainer();
    }

    std::shared_ptr<View> hitTest(cg::Point point, Event* event) override {
        auto pc = controller.lock();
        if (auto popover = std::dynamic_pointer_cast<PopoverPresentationController>(pc)) {
            // Touches on passthrough views reach them through the popover's container.
            auto hit = View::hitTest(point, event);
            if (hit && hit.get() == this && popover->isPassthroughPoint(convertPointToView(point, nullptr))) {
                for (const auto& v : popover->passthroughViews()) {
                    cg::Point local = v->convertPointFromView(convertPointToView(point, nullptr), nullptr);
                    if (auto inner = v->hitTest(local, event)) return inner;
                }
            }
            return hit;
        }
        return View::hitTest(point, event);
    }

    void touchesBegan(const TouchSet& touches, Event* event) override {
        (void)touches;
        (void)event;
    }
    void touchesMoved(const TouchSet& touches, Event* event) override {
        (void)touches;
        (void)event;
    }
    void touchesCancelled(const TouchSet& touches, Event* event) override {
        (void)touches;
        (void)event;
    }
    void touchesEnded(const TouchSet& touches, Event* event) override {
        (void)touches;
        (void)event;
        if (auto pc = controller.lock()) pc->handleOutsideTap();
    }
};

namespace {

std::string describe(const std::shared_ptr<ViewController>& vc) {
    return Transitions::describe(vc.get());
}

ModalPresentationStyle resolve(ModalPresentationStyle style) {
    if (style == ModalPresentationStyle::Automatic || style == ModalPresentationStyle::None) {
        return ModalPresentationStyle::PageSheet;
    }
    return style;
}

bool isAncestorOrSelf(const std::shared_ptr<ViewController>& maybeAncestor,
                      std::shared_ptr<ViewController> vc) {
    for (; vc; vc = vc->parentViewController()) {
        if (vc == maybeAncestor) return true;
    }
    return false;
}

}  // namespace

PresentationController::PresentationController(const std::shared_ptr<ViewController>& presented,
                                               ModalPresentationStyle style)
    : presented_(presented), style_(resolve(style)) {}

PresentationController::~PresentationController() = default;

std::shared_ptr<View> PresentationController::presentedView() const {
    auto vc = presented_.lock();
    return vc ? vc->viewIfLoaded() : nullptr;
}

bool PresentationController::shouldRemovePresentersView() const {
    return style_ == ModalPresentationStyle::FullScreen || style_ == ModalPresentationStyle::CurrentContext;
}

bool PresentationController::shouldPresentInFullscreen() const {
    return style_ == ModalPresentationStyle::FullScreen || style_ == ModalPresentationStyle::OverFullScreen ||
           style_ == ModalPresentationStyle::Custom;
}

cg::Rect PresentationController::contextFrame() const {
    auto presenter = presenting_.lock();
    auto view = presenter ? presenter->viewIfLoaded() : nullptr;
    if (!view || !container_) return container_ ? container_->bounds() : Screen::main().bounds();
    return view->convertRectToView(view->bounds(), container_.get());
}

cg::Rect PresentationController::frameOfPresentedViewInContainerView() const {
    cg::Rect b = container_ ? container_->bounds() : Screen::main().bounds();
    switch (style_) {
        case ModalPresentationStyle::FormSheet: {
            cg::Size s{540, 620};
            if (auto vc = presented_.lock()) {
                cg::Size p = vc->preferredContentSize();
                if (p.width > 0) s.width = p.width;
                if (p.height > 0) s.height = p.height;
            }
            s.width = std::min(s.width, b.width());
            s.height = std::min(s.height, b.height());
            return {b.minX() + (b.width() - s.width) / 2, b.minY() + (b.height() - s.height) / 2, s.width,
                    s.height};
        }
        case ModalPresentationStyle::PageSheet: {
            double w = std::min(768.0, b.width());
            double top = std::min(20.0, b.height());
            return {b.minX() + (b.width() - w) / 2, b.minY() + top, w, b.height() - top};
        }
        case ModalPresentationStyle::CurrentContext:
        case ModalPresentationStyle::OverCurrentContext:
            return contextFrame();
        default:
            return b;
    }
}

double PresentationController::dimmingAlpha() const {
    switch (style_) {
        case ModalPresentationStyle::FormSheet:
        case ModalPresentationStyle::PageSheet:
            return 0.4;
        default:
            return 0;
    }
}

void PresentationController::prepareContainer() {
    if (dimmingAlpha() > 0) {
        dimmingView_ = std::make_shared<View>(container_->bounds());
        dimmingView_->setBackgroundColor(Color::rgba(0, 0, 0, dimmingAlpha()));
        dimmingView_->setUserInteractionEnabled(false);
        container_->addSubview(dimmingView_);
    }
}

void PresentationController::layoutContainer() {
    if (!container_) return;
    if (dimmingView_) dimmingView_->setFrame(container_->bounds());
    if (auto view = presentedView(); view && view->superview() == container_) {
        view->setFrame(frameOfPresentedViewInContainerView());
    }
}

void PresentationController::makeContainer(const cg::Rect& bounds) {
    auto container = std::make_shared<PresentationContainerView>(bounds);
    container->controller = weak_from_this();
    container->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    container_ = container;
    prepareContainer();
}

void PresentationController::animateIn(std::function<void()> done) {
    auto view = presentedView();
    auto vc = presented_.lock();
    if (!view || !vc) {
        done();
        return;
    }
    cg::Rect final = view->frame();
    bool fade = vc->modalTransitionStyle() != ModalTransitionStyle::CoverVertical;
    double dimAlpha = dimmingView_ ? dimmingView_->alpha() : 0;
    if (dimmingView_) dimmingView_->setAlpha(0);
    if (fade) {
        view->setAlpha(0);
    } else {
        view->setFrame(final.offsetBy(0, container_->bounds().height() - final.minY()));
    }
    auto dim = dimmingView_;
    View::animate(
        kTransitionDuration,
        [view, final, fade, dim, dimAlpha] {
            if (fade) {
                view->setAlpha(1);
            } else {
                view->setFrame(final);
            }
            if (dim) dim->setAlpha(dimAlpha);
        },
        [done = std::move(done)](bool) { done(); });
}

void PresentationController::animateOut(std::function<void()> done) {
    auto view = presentedView();
    auto vc = presented_.lock();
    if (!view || !vc || !container_) {
        done();
        return;
    }
    bool fade = vc->modalTransitionStyle() != ModalTransitionStyle::CoverVertical;
    cg::Rect start = view->frame();
    double drop = container_->bounds().height() - start.minY();
    auto dim = dimmingView_;
    View::animate(
        kTransitionDuration,
        [view, start, drop, fade, dim] {
            if (fade) {
                view->setAlpha(0);
            } else {
                view->setFrame(start.offsetBy(0, drop));
            }
            if (dim) dim->setAlpha(0);
        },
        [done = std::move(done)](bool) { done(); });
}

void PresentationController::handleOutsideTap() {
    auto d = delegate_.lock();
    if (d) d->presentationControllerDidAttemptToDismiss(*this);
}

std::shared_ptr<View> PresentationController::presenterWindowView() const {
    auto presenter = presenting_.lock();
    if (!presenter) return nullptr;
    if (style_ == ModalPresentationStyle::CurrentContext) return presenter->viewIfLoaded();
    if (presenter->presentationController_ && presenter->presenting_.lock()) {
        return presenter->presentationController_->container_;
    }
    return presenter->viewIfLoaded();
}

// Starts the first request that waits on `presenter` when it has become free.
void PresentationController::runQueued(const std::shared_ptr<ViewController>& presenter) {
    if (!presenter || presenter->queuedPresentations_.empty()) return;
    if (presenter->presented_ || presenter->transitionInFlight_) return;
    auto next = std::move(presenter->queuedPresentations_.front());
    presenter->queuedPresentations_.erase(presenter->queuedPresentations_.begin());
    auto requester = next.requester.lock();
    if (!requester) requester = presenter;
    PresentationController::presentAfterCurrent(requester, next.controller, next.animated,
                                                std::move(next.completion));
}

void PresentationController::removePresenterView() {
    auto view = presenterWindowView();
    if (!view) return;
    auto superview = view->superview();
    if (!superview) return;
    removedPresenterView_ = view;
    removedPresenterSuperview_ = superview;
    view->removeFromSuperview();
}

void PresentationController::restorePresenterView() {
    auto view = std::move(removedPresenterView_);
    removedPresenterView_.reset();
    auto superview = removedPresenterSuperview_.lock();
    if (!view || !superview) return;
    if (container_ && container_->superview() == superview) {
        superview->insertSubviewBelow(view, container_);
    } else {
        superview->addSubview(view);
    }
}

// ---------------------------------------------------------------- presenting

void PresentationController::present(const std::shared_ptr<ViewController>& requester,
                                     const std::shared_ptr<ViewController>& controller, bool animated,
                                     std::function<void()> completion) {
    if (!requester || !controller) return;
    ModalPresentationStyle style = resolve(controller->modalPresentationStyle());
    auto presenter = requester->presenterFor(style);
    auto window = presenter ? presenter->hostWindow() : nullptr;
    if (!window || !presenter->viewIfLoaded() || !presenter->viewIfLoaded()->windowView()) {
        Transitions::warn("Attempt to present " + describe(controller) + " on " + describe(presenter) +
                          " whose view is not in the window hierarchy.");
        return;
    }
    if (presenter->presented_) {
        Transitions::warn("Attempt to present " + describe(controller) + " on " + describe(presenter) +
                          " which is already presenting " + describe(presenter->presented_) + ".");
        return;
    }
    if (controller->presenting_.lock() || controller->parentViewController() ||
        isAncestorOrSelf(controller, presenter) || controller->windowOfRoot_.lock()) {
        Transitions::warn("Application tried to present modally a view controller " + describe(controller) +
                          " that is already presented or active.");
        return;
    }
    if (presenter->transitionInFlight_) {
        Transitions::warn("Attempt to present " + describe(controller) + " on " + describe(presenter) +
                          " while a presentation is in progress.");
        return;
    }

    auto pc = controller->presentationController();
    pc->style_ = style;
    pc->presenting_ = presenter;
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    controller->beingPresented_ = true;
    controller->transitionInFlight_ = true;
    auto view = controller->view();
    if (auto popover = std::dynamic_pointer_cast<PopoverPresentationController>(pc)) {
        if (auto d = popover->popoverDelegate()) d->prepareForPopoverPresentation(*popover);
    }
    controller->presentationWillBegin();

    bool removes = pc->shouldRemovePresentersView();
    pc->makeContainer(window->bounds());
    if (removes) presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    window->addPresentationContainer(pc->container_);
    pc->container_->addSubview(view);
    pc->container_->setNeedsLayout();
    window->layoutIfNeeded();

    auto finish = [pc, presenter, controller, removes, completion = std::move(completion)] {
        controller->transitionInFlight_ = false;
        if (removes) pc->removePresenterView();
        controller->endAppearanceTransition();
        if (removes) presenter->endAppearanceTransition();
        controller->beingPresented_ = false;
        if (completion) completion();
        runQueued(controller);
    };
    if (!animated) {
        finish();
        return;
    }
    Transitions::begin();
    pc->animateIn([finish = std::move(finish)] {
        Transitions::end();
        finish();
    });
}

void PresentationController::presentAfterCurrent(const std::shared_ptr<ViewController>& requester,
                                                 const std::shared_ptr<ViewController>& controller, bool animated,
                                                 std::function<void()> completion) {
    if (!requester || !controller) return;
    auto presenter = requester->presenterFor(resolve(controller->modalPresentationStyle()));
    if (presenter && (presenter->presented_ || presenter->transitionInFlight_)) {
        presenter->queuedPresentations_.push_back({requester, controller, animated, std::move(completion)});
        return;
    }
    present(requester, controller, animated, std::move(completion));
}

// ---------------------------------------------------------------- dismissing

void PresentationController::dismiss(const std::shared_ptr<ViewController>& requester, bool animated,
                                     std::function<void()> completion) {
    if (!requester) return;
    auto root = requester->rootAncestor();
    std::shared_ptr<ViewController> base;
    if (root->presented_) {
        base = root;
    } else if (auto p = root->presenting_.lock()) {
        base = p;
    } else {
        return;
    }
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto c = base->presented_; c; c = c->presented_) chain.push_back(c);
    bool busy = base->transitionInFlight_;
    for (const auto& c : chain) busy = busy || c->transitionInFlight_;
    if (busy) {
        Transitions::warn("Attempt to dismiss from view controller " + describe(base) +
                          " while a presentation or dismiss is in progress!");
        return;
    }

    for (const auto& c : chain) {
        c->beingDismissed_ = true;
        c->transitionInFlight_ = true;
    }
    std::vector<std::shared_ptr<ViewController>> leaving;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->isAppearingOrVisible()) {
            leaving.push_back(*it);
            (*it)->beginAppearanceTransition(false, animated);
        }
        // A keyboard the sheet kept up goes with it.
        if (auto v = (*it)->viewIfLoaded()) Keyboard::viewsWillLeaveScreen(*v);
    }
    auto bottom = chain.front()->presentationController_;
    bool baseReappears = bottom && bottom->removedPresenterView_ != nullptr;
    if (baseReappears) {
        bottom->restorePresenterView();
        base->beginAppearanceTransition(true, animated);
        if (auto w = base->hostWindow()) w->layoutIfNeeded();
    }

    auto finish = [base, chain, leaving, baseReappears, completion = std::move(completion)] {
        for (const auto& c : chain) c->transitionInFlight_ = false;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            auto pc = (*it)->presentationController_;
            if (pc && pc->container_) pc->container_->removeFromSuperview();
        }
        if (baseReappears) base->endAppearanceTransition();
        for (const auto& c : leaving) c->endAppearanceTransition();
        base->presented_.reset();
        for (const auto& c : chain) {
            c->presented_.reset();
            c->presenting_.reset();
            c->beingDismissed_ = false;
            if (auto pc = c->presentationController_) {
                pc->presenting_.reset();
                pc->container_.reset();
                pc->dimmingView_.reset();
                pc->removedPresenterView_.reset();
            }
            c->presentationDidEnd();
        }
        // The screen shown again decides the status bar (a full-screen player that hid it is gone).
        base->setNeedsStatusBarAppearanceUpdate();
        if (completion) completion();
        runQueued(base);
    };
    auto topPc = chain.back()->presentationController_;
    if (!animated || !topPc) {
        finish();
        return;
    }
    Transitions::begin();
    topPc->animateOut([finish = std::move(finish)] {
        Transitions::end();
        finish();
    });
}

}  // namespace ui
