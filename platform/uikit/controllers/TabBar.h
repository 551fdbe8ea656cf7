#pragma once
// The bar of tabs along the bottom of a tab bar controller: one equal-width slot per item
// (image above title), the selected one in the tint colour, badges in red at the top right. A
// tap on an enabled item selects it and tells the delegate.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/View.h"

namespace ui {

class TabBar;
class TabBarItem;

class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    virtual void didSelectItem(TabBar& tabBar, TabBarItem& item) {
        (void)tabBar;
        (void)item;
    }
};

class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    TabBar();
    explicit TabBar(const cg::Rect& frame);
    ~TabBar() override;

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(const std::vector<std::shared_ptr<TabBarItem>>& items, bool animated = false);
    // nullptr when none; selecting an item that is not in the bar selects nothing.
    std::shared_ptr<TabBarItem> selectedItem() const { return selected_.lock(); }
    void setSelectedItem(const std::shared_ptr<TabBarItem>& item);

    std::weak_ptr<TabBarDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TabBarDelegate> delegate) { delegate_ = std::move(delegate); }

    // nullopt: the default bar background.
    std::optional<Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color);
    std::optional<Color> unselectedItemTintColor() const { return unselectedTint_; }
    void setUnselectedItemTintColor(std::optional<Color> color);

    // The slot of the item at `index`, in the bar's coordinates (empty when out of range).
    cg::Rect rectForItemAtIndex(std::size_t index) const;

    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    cg::Size sizeThatFits(cg::Size size) const override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;

private:
    std::optional<std::size_t> indexAt(cg::Point point) const;

    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::weak_ptr<TabBarItem> selected_;
    std::weak_ptr<TabBarDelegate> delegate_;
    std::optional<Color> barTintColor_;
    std::optional<Color> unselectedTint_;
    std::optional<std::size_t> pressedIndex_;
};

}  // namespace ui
