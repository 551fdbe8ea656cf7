#include "platform/uikit/controllers/TabBar.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controllers/TabBarItem.h"

namespace ui {

namespace {
constexpr double kImageSize = 25;
constexpr double kTitleFontSize = 10;
}  // namespace

TabBar::TabBar() : TabBar(cg::Rect(0, 0, 320, kHeight)) {}

TabBar::TabBar(const cg::Rect& frame) : View(frame) {}

TabBar::~TabBar() {
    for (const auto& item : items_) item->onChange_ = nullptr;
}

void TabBar::setItems(const std::vector<std::shared_ptr<TabBarItem>>& items, bool animated) {
    (void)animated;
    for (const auto& item : items_) item->onChange_ = nullptr;
    items_ = items;
    std::weak_ptr<Responder> weak = weak_from_this();
    for (const auto& item : items_) {
        item->onChange_ = [weak] {
            if (auto r = weak.lock()) static_cast<View&>(*r).setNeedsDisplay();
        };
    }
    auto selected = selected_.lock();
    if (selected && std::find(items_.begin(), items_.end(), selected) == items_.end()) selected_.reset();
    setNeedsDisplay();
}

void TabBar::setSelectedItem(const std::shared_ptr<TabBarItem>& item) {
    if (item && std::find(items_.begin(), items_.end(), item) == items_.end()) {
        selected_.reset();
    } else {
        selected_ = item;
    }
    setNeedsDisplay();
}

void TabBar::setBarTintColor(std::optional<Color> color) {
    barTintColor_ = color;
    setNeedsDisplay();
}

void TabBar::setUnselectedItemTintColor(std::optional<Color> color) {
    unselectedTint_ = color;
    setNeedsDisplay();
}

cg::Rect TabBar::rectForItemAtIndex(std::size_t index) const {
    if (index >= items_.size()) return cg::Rect::zero();
    cg::Rect b = bounds();
    double w = b.width() / static_cast<double>(items_.size());
    return {b.minX() + w * static_cast<double>(index), b.minY(), w, b.height()};
}

std::optional<std::size_t> TabBar::indexAt(cg::Point point) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (rectForItemAtIndex(i).contains(point)) return i;
    }
    return std::nullopt;
}

cg::Size TabBar::sizeThatFits(cg::Size size) const {
    return {size.width, kHeight};
}

void TabBar::drawRect(cg::Context& ctx, const cg::Rect& rect) {
    (void)rect;
    cg::Rect b = bounds();
    ctx.setFillColor(
        barTintColor_.value_or(Color::dynamic(Color::rgb255(247, 247, 247), Color::rgb255(22, 22, 23))));
    ctx.fillRect(b);
    ctx.setFillColor(Color::separator());
    ctx.fillRect({b.minX(), b.minY(), b.width(), 0.5});

    auto selected = selected_.lock();
    Color unselected = unselectedTint_.value_or(Color::systemGray());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        cg::Rect slot = rectForItemAtIndex(i);
        bool isSelected = item == selected;
        Color colour = isSelected ? tintColor() : unselected;
        if (!item->isEnabled()) colour = colour.withAlphaComponent(0.4);
        const ImagePtr& image = isSelected ? item->selectedImage() : item->image();
        double titleTop = slot.minY() + 6;
        if (image) {
            cg::Rect imageRect{slot.midX() - kImageSize / 2, slot.minY() + 4, kImageSize, kImageSize};
            auto drawn =
                image->renderingMode() == ImageRenderingMode::AlwaysOriginal ? image : image->tinted(colour);
            drawn->draw(ctx, imageRect);
            titleTop = imageRect.maxY() + 2;
        } else {
            titleTop = slot.minY() + (slot.height() - 14) / 2;
        }
        TextAttributes attrs(Font::systemFont(kTitleFontSize), colour);
        attrs.alignment = TextAlignment::Center;
        attrs.lineBreakMode = LineBreakMode::TruncatingTail;
        drawText(ctx, item->title(), cg::Rect(slot.minX() + 2, titleTop, slot.width() - 4, 14), attrs);
        if (item->badgeValue()) {
            TextAttributes badgeAttrs(Font::systemFont(13), Color::white());
            badgeAttrs.alignment = TextAlignment::Center;
            double textW = sizeWithAttributes(*item->badgeValue(), badgeAttrs).width;
            double w = std::max(18.0, textW + 10);
            cg::Rect badge{slot.midX() + 6, slot.minY() + 2, w, 18};
            ctx.setFillColor(item->badgeColor().value_or(Color::systemRed()));
            ctx.fillEllipseInRect({badge.minX(), badge.minY(), std::min(w, 18.0), 18});
            if (w > 18) {
                ctx.fillRect({badge.minX() + 9, badge.minY(), w - 18, 18});
                ctx.fillEllipseInRect({badge.maxX() - 18, badge.minY(), 18, 18});
            }
            drawText(ctx, *item->badgeValue(), cg::Rect(badge.minX(), badge.minY() + 1, w, 16), badgeAttrs);
        }
    }
}

void TabBar::touchesBegan(const TouchSet& touches, Event* event) {
    (void)event;
    if (touches.empty()) return;
    pressedIndex_ = indexAt(touches.front()->locationInView(this));
}

void TabBar::touchesMoved(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
}

void TabBar::touchesCancelled(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    pressedIndex_.reset();
}

void TabBar::touchesEnded(const TouchSet& touches, Event* event) {
    (void)event;
    auto pressed = pressedIndex_;
    pressedIndex_.reset();
    if (touches.empty() || !pressed) return;
    auto index = indexAt(touches.front()->locationInView(this));
    if (!index || *index != *pressed) return;
    auto item = items_[*index];
    if (!item->isEnabled()) return;
    selected_ = item;
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->didSelectItem(*this, *item);
}

}  // namespace ui
