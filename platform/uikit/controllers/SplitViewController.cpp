#include "platform/uikit/controllers/SplitViewController.h"

#include <algorithm>

#include "platform/uikit/controllers/Screen.h"

namespace ui {

SplitViewController::SplitViewController() = default;
SplitViewController::~SplitViewController() = default;

void SplitViewController::loadView() {
    setView(makeRootView(Screen::main().bounds()));
    lastMode_ = displayMode();
    syncColumns();
}

std::shared_ptr<ViewController> SplitViewController::primaryViewController() const {
    return controllers_.empty() ? nullptr : controllers_[0];
}

std::shared_ptr<ViewController> SplitViewController::secondaryViewController() const {
    return controllers_.size() < 2 ? nullptr : controllers_[1];
}

void SplitViewController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& list) {
    std::vector<std::shared_ptr<ViewController>> next(list.begin(),
                                                      list.begin() + std::min<std::size_t>(list.size(), 2));
    bool onScreen = isAppearingOrVisible();
    auto old = controllers_;
    for (const auto& vc : old) {
        if (std::find(next.begin(), next.end(), vc) != next.end()) continue;
        bool shown = vc->isAppearingOrVisible();
        vc->willMoveToParentViewController(nullptr);
        if (onScreen && shown) vc->beginAppearanceTransition(false, false);
        if (auto v = vc->viewIfLoaded(); v && view_ && v->superview() == view_) v->removeFromSuperview();
        if (onScreen && shown) vc->endAppearanceTransition();
        vc->removeFromParentViewController();
    }
    controllers_ = next;
    auto self = sharedController();
    for (const auto& vc : controllers_) {
        if (vc->parentViewController() == self) continue;
        addChildViewController(vc);
        vc->didMoveToParentViewController(this);
    }
    if (isViewLoaded()) syncColumns();
}

void SplitViewController::showDetailViewController(const std::shared_ptr<ViewController>& controller) {
    auto primary = primaryViewController();
    if (!primary) {
        setViewControllers({controller});
        return;
    }
    setViewControllers({primary, controller});
}

SplitViewControllerDisplayMode SplitViewController::displayMode() const {
    if (preferredDisplayMode_ != SplitViewControllerDisplayMode::Automatic) return preferredDisplayMode_;
    cg::Rect b = view_ ? view_->bounds() : Screen::main().bounds();
    return b.width() > b.height() ? SplitViewControllerDisplayMode::AllVisible
                                  : SplitViewControllerDisplayMode::PrimaryHidden;
}

void SplitViewController::setPreferredDisplayMode(SplitViewControllerDisplayMode mode) {
    preferredDisplayMode_ = mode;
    if (isViewLoaded()) syncColumns();
}

void SplitViewController::setPreferredPrimaryColumnWidthFraction(double fraction) {
    fraction_ = fraction;
    if (view_) view_->setNeedsLayout();
}

void SplitViewController::setMinimumPrimaryColumnWidth(double width) {
    minimumWidth_ = width;
    if (view_) view_->setNeedsLayout();
}

void SplitViewController::setMaximumPrimaryColumnWidth(double width) {
    maximumWidth_ = width;
    if (view_) view_->setNeedsLayout();
}

double SplitViewController::primaryColumnWidth() const {
    cg::Rect b = view_ ? view_->bounds() : Screen::main().bounds();
    double w = fraction_ >= 0 ? fraction_ * b.width() : kDefaultPrimaryColumnWidth;
    if (maximumWidth_ >= 0) w = std::min(w, maximumWidth_);
    if (minimumWidth_ >= 0) w = std::max(w, minimumWidth_);
    return std::min(w, b.width());
}

bool SplitViewController::primaryShown(SplitViewControllerDisplayMode mode) const {
    return mode == SplitViewControllerDisplayMode::AllVisible ||
           mode == SplitViewControllerDisplayMode::PrimaryOverlay;
}

std::vector<std::shared_ptr<ViewController>> SplitViewController::childrenForAppearance() const {
    std::vector<std::shared_ptr<ViewController>> out;
    for (const auto& vc : controllers_) {
        auto v = vc->viewIfLoaded();
        if (v && view_ && v->superview() == view_) out.push_back(vc);
    }
    return out;
}

void SplitViewController::syncColumns() {
    if (!view_ || syncing_) return;
    syncing_ = true;
    auto mode = displayMode();
    if (mode != lastMode_) {
        if (auto d = delegate_.lock()) d->willChangeToDisplayMode(*this, mode);
        lastMode_ = mode;
    }
    bool onScreen = isAppearingOrVisible();
    auto primary = primaryViewController();
    auto secondary = secondaryViewController();
    struct Change {
        std::shared_ptr<ViewController> vc;
        bool appearing;
    };
    std::vector<Change> changes;
    auto want = [&](const std::shared_ptr<ViewController>& vc, bool shown) {
        if (!vc) return;
        auto v = vc->viewIfLoaded();
        bool in = v && v->superview() == view_;
        if (shown == in) return;
        if (onScreen) vc->beginAppearanceTransition(shown, false);
        changes.push_back({vc, shown});
        if (shown) {
            auto view = vc->view();
            if (vc == primary) {
                view_->addSubview(view);
            } else {
                view_->insertSubview(view, 0);
            }
        } else {
            v->removeFromSuperview();
        }
    };
    want(secondary, true);
    want(primary, primaryShown(mode));
    if (primary) {
        if (auto v = primary->viewIfLoaded(); v && v->superview() == view_) view_->bringSubviewToFront(v);
    }
    layoutColumns();
    if (onScreen) {
        for (const auto& c : changes) c.vc->endAppearanceTransition();
    }
    syncing_ = false;
}

void SplitViewController::layoutColumns() {
    if (!view_) return;
    cg::Rect b = view_->bounds();
    auto mode = displayMode();
    double pw = primaryColumnWidth();
    if (auto primary = primaryViewController()) {
        if (auto v = primary->viewIfLoaded(); v && v->superview() == view_)
            v->setFrame({b.minX(), b.minY(), pw, b.height()});
    }
    if (auto secondary = secondaryViewController()) {
        if (auto v = secondary->viewIfLoaded(); v && v->superview() == view_) {
            if (mode == SplitViewControllerDisplayMode::AllVisible) {
                v->setFrame({b.minX() + pw, b.minY(), std::max(0.0, b.width() - pw), b.height()});
            } else {
                v->setFrame(b);
            }
        }
    }
}

void SplitViewController::layoutContentViews() {
    if (!syncing_ && primaryShown(displayMode()) != primaryShown(lastMode_)) {
        syncColumns();
        return;
    }
    layoutColumns();
}

}  // namespace ui
