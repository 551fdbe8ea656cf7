#pragma once
// ui::NavigationBar: the bar above a stack of navigation items; it shows the top item.
//
// Layout (the 44-point row, under a 30-point prompt row when the top item has a prompt):
// from the left, 8 points in, the back button — named after the item below the top one —
// unless the top item hides it or has left items that do not supplement it; then the top
// item's left items; from the right edge inwards its right items; the title (bold 17, or the
// title view) centred on the bar, pushed aside by the items and truncated between them.
//
// push and pop ask the delegate first (navigationBarShouldPushItem / ...ShouldPopItem) and
// tell it after; setItems asks nobody. Tapping the back button pops, through the same check.
// The stack never goes below one item by popping.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/View.h"
#include "platform/uikit/controls/BarStyle.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/controls/TitleTextAttributes.h"

namespace ui {

class NavigationBar;

class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate() = default;
    virtual bool navigationBarShouldPushItem(NavigationBar& bar, NavigationItem& item) {
        (void)bar;
        (void)item;
        return true;
    }
    virtual void navigationBarDidPushItem(NavigationBar& bar, NavigationItem& item) {
        (void)bar;
        (void)item;
    }
    virtual bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) {
        (void)bar;
        (void)item;
        return true;
    }
    virtual void navigationBarDidPopItem(NavigationBar& bar, NavigationItem& item) {
        (void)bar;
        (void)item;
    }
};

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kPromptHeight = 30;
    static constexpr double kMargin = 8;

    NavigationBar();
    explicit NavigationBar(const cg::Rect& frame);
    ~NavigationBar() override;

    // ---------------------------------------------------------------- the stack
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    // Ignored for nullptr, for an item already on the stack, or when the delegate refuses.
    void pushNavigationItem(const std::shared_ptr<NavigationItem>& item, bool animated = false);
    // The item popped; nullptr when only one is left or the delegate refuses.
    std::shared_ptr<NavigationItem> popNavigationItem(bool animated = false);
    std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    std::shared_ptr<NavigationItem> backItem() const;

    std::shared_ptr<NavigationBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<NavigationBarDelegate>& delegate) { delegate_ = delegate; }

    // ---------------------------------------------------------------- look
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(const std::optional<Color>& color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) { translucent_ = on; }
    std::optional<TitleTextAttributes> titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(const std::optional<TitleTextAttributes>& attributes);

    // ---------------------------------------------------------------- what is shown
    // The back button when one shows, else nullptr.
    std::shared_ptr<Button> backButton() const;
    // The back button's title: the back item's backBarButtonItem title, its backButtonTitle,
    // its title, or "Back".
    std::string backButtonTitle() const;
    // The label with the top item's title (hidden while a title view shows).
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Label> promptLabel() const { return promptLabel_; }

    // Called by NavigationItem when an item on the stack changed.
    void itemDidChange(NavigationItem& item);

    cg::Size sizeThatFits(cg::Size size) const override;
    void layoutSubviews() override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;

private:
    void rebuild();
    bool showsBackButton() const;
    void detachViews();

    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::weak_ptr<NavigationBarDelegate> delegate_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> barTint_;
    bool translucent_ = true;
    std::optional<TitleTextAttributes> titleAttributes_;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> promptLabel_;
    std::vector<std::shared_ptr<View>> shown_;  // item views placed now
};

}  // namespace ui
