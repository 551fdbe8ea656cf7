#pragma once
// ui::Toolbar: a 44-point bar of bar button items laid out left to right.
//
// Each item takes its width (a title or image with 8 points of padding on each side, a
// custom view's own width, a fixed space's width); flexible spaces share what is left
// equally; without one the items pack to the left. The row starts and ends 8 points in from
// the edges, and each item's view is centred vertically. The bar draws its background (the
// bar tint, or the style's colour) with a hairline along its top.

#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/View.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/BarStyle.h"

namespace ui {

class Toolbar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kMargin = 8;

    Toolbar();
    explicit Toolbar(const cg::Rect& frame);
    ~Toolbar() override;

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style);
    std::optional<Color> barTintColor() const { return barTint_; }
    void setBarTintColor(const std::optional<Color>& color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) { translucent_ = on; }

    // Where the item sits in the bar after layout (a zero-width rect for spaces); a null rect
    // for an item not in the bar.
    cg::Rect frameForItem(const BarButtonItem& item) const;

    cg::Size sizeThatFits(cg::Size size) const override;
    void layoutSubviews() override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;

private:
    std::vector<cg::Rect> itemFrames() const;

    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> itemViews_;
    BarStyle barStyle_ = BarStyle::Default;
    std::optional<Color> barTint_;
    bool translucent_ = true;
};

}  // namespace ui
