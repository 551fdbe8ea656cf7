#include "platform/uikit/controls/Toolbar.h"

#include <algorithm>

#include "platform/graphics/Context.h"

namespace ui {

Toolbar::Toolbar() : Toolbar(cg::Rect{}) {}

Toolbar::Toolbar(const cg::Rect& frame) : View(frame) {}

Toolbar::~Toolbar() = default;

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
    (void)animated;
    for (auto& v : itemViews_) {
        if (v && v->superview().get() == this) v->removeFromSuperview();
    }
    itemViews_.clear();
    items_ = std::move(items);
    items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
    auto self = std::static_pointer_cast<View>(weak_from_this().lock());
    for (auto& item : items_) {
        auto v = item->makeView(self);
        itemViews_.push_back(v);
        if (v && self) addSubview(v);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void Toolbar::setBarStyle(BarStyle style) {
    barStyle_ = style;
    setNeedsDisplay();
}

void Toolbar::setBarTintColor(const std::optional<Color>& color) {
    barTint_ = color;
    setNeedsDisplay();
}

std::vector<cg::Rect> Toolbar::itemFrames() const {
    const cg::Rect b = bounds();
    std::vector<double> widths;
    double used = 0;
    int flexible = 0;
    for (const auto& item : items_) {
        double w = item->layoutWidth();
        widths.push_back(w);
        used += w;
        if (item->isFlexibleSpace()) ++flexible;
    }
    double share = flexible > 0 ? std::max(0.0, b.width() - 2 * kMargin - used) / flexible : 0;
    std::vector<cg::Rect> frames;
    double x = b.minX() + kMargin;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        double w = items_[i]->isFlexibleSpace() ? share : widths[i];
        double h = b.height();
        if (auto custom = items_[i]->customView()) h = std::min(h, custom->frame().height());
        frames.push_back({x, b.midY() - h / 2, w, h});
        x += w;
    }
    return frames;
}

cg::Rect Toolbar::frameForItem(const BarButtonItem& item) const {
    auto frames = itemFrames();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == &item) return frames[i];
    }
    return cg::Rect::null();
}

cg::Size Toolbar::sizeThatFits(cg::Size size) const {
    return {size.width > 0 ? size.width : bounds().width(), kHeight};
}

void Toolbar::layoutSubviews() {
    View::layoutSubviews();
    auto self = std::static_pointer_cast<View>(shared_from_this());
    auto frames = itemFrames();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // An item may have changed its view (a new custom view) since it was added.
        auto v = items_[i]->makeView(self);
        if (itemViews_[i] != v) {
            if (itemViews_[i] && itemViews_[i]->superview().get() == this)
                itemViews_[i]->removeFromSuperview();
            itemViews_[i] = v;
        }
        if (!v) continue;
        if (v->superview().get() != this) addSubview(v);
        v->setFrame(frames[i]);
    }
}

void Toolbar::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    const cg::Rect b = bounds();
    Color fill =
        barStyle_ == BarStyle::Default ? Color::rgba(0.97, 0.97, 0.97, 1) : Color::rgba(0.1, 0.1, 0.1, 1);
    if (barTint_) fill = *barTint_;
    context.setFillColor(fill);
    context.fillRect(b);
    context.setFillColor(Color::rgba(0, 0, 0, 0.3));
    context.fillRect({b.minX(), b.minY(), b.width(), 0.5});
}

}  // namespace ui
