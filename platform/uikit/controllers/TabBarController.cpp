#include "platform/uikit/controllers/TabBarController.h"

#include <algorithm>

#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/TabBarItem.h"

namespace ui {

TabBarController::TabBarController() = default;
TabBarController::~TabBarController() = default;

void TabBarController::loadView() {
    auto root = makeRootView(Screen::main().bounds());
    cg::Rect b = root->bounds();
    tabBar_ = std::make_shared<TabBar>(cg::Rect(0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight));
    tabBar_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleTopMargin);
    root->addSubview(tabBar_);
    setView(root);
    tabBar_->setDelegate(std::static_pointer_cast<TabBarController>(sharedController()));
    refreshTabBar();
    if (selected_ != NotFound) show(selected_);
}

std::shared_ptr<TabBar> TabBarController::tabBar() {
    loadViewIfNeeded();
    return tabBar_;
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    return selected_ < controllers_.size() ? controllers_[selected_] : nullptr;
}

void TabBarController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers,
                                          bool animated) {
    (void)animated;
    auto self = sharedController();
    auto previous = selectedViewController();
    auto old = controllers_;
    for (const auto& vc : old) {
        if (std::find(controllers.begin(), controllers.end(), vc) != controllers.end()) continue;
        if (vc == shown_.lock()) continue;  // leaves in show() below, with its appearance calls
        vc->willMoveToParentViewController(nullptr);
        if (auto v = vc->viewIfLoaded(); v && view_ && v->superview() == view_) v->removeFromSuperview();
        vc->removeFromParentViewController();
    }
    controllers_ = controllers;
    for (const auto& vc : controllers_) {
        if (vc->parentViewController() == self) continue;
        addChildViewController(vc);
        vc->didMoveToParentViewController(this);
    }
    auto it = std::find(controllers_.begin(), controllers_.end(), previous);
    selected_ = controllers_.empty()
                    ? NotFound
                    : (it != controllers_.end() ? static_cast<std::size_t>(it - controllers_.begin()) : 0);
    refreshTabBar();
    auto shown = shown_.lock();
    if (isViewLoaded()) show(selected_);
    if (shown && std::find(controllers_.begin(), controllers_.end(), shown) == controllers_.end()) {
        shown->willMoveToParentViewController(nullptr);
        shown->removeFromParentViewController();
    }
}

void TabBarController::setSelectedIndex(std::size_t index) {
    if (index >= controllers_.size() || index == selected_) return;
    selected_ = index;
    if (tabBar_) tabBar_->setSelectedItem(controllers_[index]->tabBarItem());
    if (isViewLoaded()) show(index);
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    auto it = std::find(controllers_.begin(), controllers_.end(), controller);
    if (it != controllers_.end()) setSelectedIndex(static_cast<std::size_t>(it - controllers_.begin()));
}

void TabBarController::refreshTabBar() {
    if (!tabBar_) return;
    std::vector<std::shared_ptr<TabBarItem>> items;
    items.reserve(controllers_.size());
    for (const auto& vc : controllers_) items.push_back(vc->tabBarItem());
    tabBar_->setItems(items);
    if (auto sel = selectedViewController()) tabBar_->setSelectedItem(sel->tabBarItem());
}

cg::Rect TabBarController::contentFrame() const {
    cg::Rect b = view_ ? view_->bounds() : Screen::main().bounds();
    if (!tabBar_ || tabBar_->isHidden()) return b;
    return {b.minX(), b.minY(), b.width(), std::max(0.0, b.height() - TabBar::kHeight)};
}

void TabBarController::show(std::size_t index) {
    auto old = shown_.lock();
    auto next = index < controllers_.size() ? controllers_[index] : nullptr;
    if (old == next) {
        view_->setNeedsLayout();
        return;
    }
    bool onScreen = isAppearingOrVisible();
    bool animated = false;
    if (onScreen && next) next->beginAppearanceTransition(true, animated);
    if (onScreen && old) old->beginAppearanceTransition(false, animated);
    if (next) {
        auto v = next->view();
        v->setFrame(contentFrame());
        view_->insertSubviewBelow(v, tabBar_);
    }
    if (old) {
        if (auto v = old->viewIfLoaded(); v && v->superview() == view_) v->removeFromSuperview();
    }
    shown_ = next;
    view_->setNeedsLayout();
    view_->layoutIfNeeded();
    if (onScreen && old) old->endAppearanceTransition();
    if (onScreen && next) next->endAppearanceTransition();
}

std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const {
    if (auto shown = shown_.lock()) return {shown};
    return {};
}

void TabBarController::layoutContentViews() {
    if (!view_) return;
    cg::Rect b = view_->bounds();
    if (tabBar_) tabBar_->setFrame({b.minX(), b.maxY() - TabBar::kHeight, b.width(), TabBar::kHeight});
    if (auto shown = shown_.lock()) {
        if (auto v = shown->viewIfLoaded(); v && v->superview() == view_) v->setFrame(contentFrame());
    }
}

void TabBarController::didSelectItem(TabBar& bar, TabBarItem& item) {
    std::size_t index = NotFound;
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
        if (controllers_[i]->tabBarItem().get() == &item) index = i;
    }
    if (index == NotFound) return;
    auto vc = controllers_[index];
    auto d = delegate_.lock();
    if (d && !d->shouldSelectViewController(*this, *vc)) {
        if (auto sel = selectedViewController()) bar.setSelectedItem(sel->tabBarItem());
        return;
    }
    setSelectedIndex(index);
    if (d) d->didSelectViewController(*this, *vc);
}

}  // namespace ui
