#include "platform/uikit/controls/NavigationItem.h"

#include <algorithm>

#include "platform/uikit/controls/NavigationBar.h"

namespace ui {

NavigationItem::NavigationItem(const std::string& title) : title_(title) {}

NavigationItem::~NavigationItem() = default;

void NavigationItem::changed() {
    if (auto bar = bar_.lock()) bar->itemDidChange(*this);
}

void NavigationItem::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

void NavigationItem::setTitleView(const std::shared_ptr<View>& view) {
    if (titleView_ && titleView_ != view) titleView_->removeFromSuperview();
    titleView_ = view;
    changed();
}

void NavigationItem::setPrompt(const std::string& prompt) {
    prompt_ = prompt;
    changed();
}

void NavigationItem::setBackBarButtonItem(const std::shared_ptr<BarButtonItem>& item) {
    backItem_ = item;
    changed();
}

void NavigationItem::setBackButtonTitle(const std::string& title) {
    backButtonTitle_ = title;
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool animated) {
    (void)animated;
    hidesBackButton_ = hides;
    changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool on) {
    supplementBack_ = on;
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
    (void)animated;
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    left_ = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items,
                                            bool animated) {
    (void)animated;
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    right_ = std::move(items);
    changed();
}

void NavigationItem::setLeftBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated) {
    setLeftBarButtonItems(item ? std::vector<std::shared_ptr<BarButtonItem>>{item}
                               : std::vector<std::shared_ptr<BarButtonItem>>{},
                          animated);
}

void NavigationItem::setRightBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated) {
    setRightBarButtonItems(item ? std::vector<std::shared_ptr<BarButtonItem>>{item}
                                : std::vector<std::shared_ptr<BarButtonItem>>{},
                           animated);
}

}  // namespace ui
