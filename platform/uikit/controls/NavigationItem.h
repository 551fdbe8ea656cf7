#pragma once
// ui::NavigationItem: what a navigation bar shows while the item is on top of its stack: a
// title (or a title view), a prompt above it, bar button items on the left and on the right,
// and how the item is named on the back button of the item pushed after it.
//
// Changes to an item on a bar's stack show on that bar at once.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/View.h"
#include "platform/uikit/controls/BarButtonItem.h"

namespace ui {

class NavigationBar;

class NavigationItem : public std::enable_shared_from_this<NavigationItem> {
public:
    explicit NavigationItem(const std::string& title = {});
    ~NavigationItem();
    NavigationItem(const NavigationItem&) = delete;
    NavigationItem& operator=(const NavigationItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(const std::shared_ptr<View>& view);
    // Empty: no prompt.
    const std::string& prompt() const { return prompt_; }
    void setPrompt(const std::string& prompt);

    // The item whose title the back button shows when this item is below the top one.
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return backItem_; }
    void setBackBarButtonItem(const std::shared_ptr<BarButtonItem>& item);
    // The back button's title when there is no backBarButtonItem (empty: the title).
    const std::string& backButtonTitle() const { return backButtonTitle_; }
    void setBackButtonTitle(const std::string& title);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);
    // Whether the left items stand beside the back button rather than in its place.
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool on);

    // The left items from the left edge inwards; the right ones from the right edge inwards.
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    // The first of each list; setting one replaces the list (nullptr empties it).
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const {
        return left_.empty() ? nullptr : left_.front();
    }
    void setLeftBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated = false);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const {
        return right_.empty() ? nullptr : right_.front();
    }
    void setRightBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated = false);

    // The bar whose stack holds the item (set by the bar).
    std::shared_ptr<NavigationBar> navigationBar() const { return bar_.lock(); }

private:
    friend class NavigationBar;
    void changed();

    std::string title_;
    std::shared_ptr<View> titleView_;
    std::string prompt_;
    std::shared_ptr<BarButtonItem> backItem_;
    std::string backButtonTitle_;
    bool hidesBackButton_ = false;
    bool supplementBack_ = false;
    std::vector<std::shared_ptr<BarButtonItem>> left_;
    std::vector<std::shared_ptr<BarButtonItem>> right_;
    std::weak_ptr<NavigationBar> bar_;
};

}  // namespace ui
