#include "platform/uikit/controls/NavigationBar.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"

namespace ui {
namespace {

constexpr double kNavigationBarTitleFontSize = 17;

ImagePtr chevron() {
    static ImagePtr image = [] {
        ImagePtr img = Image::render({12, 21}, 2, false, [](cg::Context& c) {
            c.setStrokeColor(Color::black());
            c.setLineWidth(3);
            c.setLineCap(cg::LineCap::Round);
            c.setLineJoin(cg::LineJoin::Round);
            c.addLines({{10, 2}, {2, 10.5}, {10, 19}});
            c.strokePath();
        });
        return img ? img->withRenderingMode(ImageRenderingMode::AlwaysTemplate) : nullptr;
    }();
    return image;
}

}  // namespace

NavigationBar::NavigationBar() : NavigationBar(cg::Rect{}) {}

NavigationBar::NavigationBar(const cg::Rect& frame) : View(frame) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystemFont(kNavigationBarTitleFontSize));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    promptLabel_ = std::make_shared<Label>();
    promptLabel_->setFont(Font::systemFont(13));
    promptLabel_->setTextAlignment(TextAlignment::Center);
}

NavigationBar::~NavigationBar() = default;

// ---------------------------------------------------------------- the stack

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated) {
    (void)animated;
    for (auto& item : items_) item->bar_.reset();
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    items_ = std::move(items);
    auto self = std::static_pointer_cast<NavigationBar>(weak_from_this().lock());
    for (auto& item : items_) item->bar_ = self;
    rebuild();
}

void NavigationBar::pushNavigationItem(const std::shared_ptr<NavigationItem>& item, bool animated) {
    (void)animated;
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) return;
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->navigationBarShouldPushItem(*this, *item)) return;
    items_.push_back(item);
    item->bar_ = std::static_pointer_cast<NavigationBar>(keep);
    rebuild();
    if (auto d = delegate()) d->navigationBarDidPushItem(*this, *item);
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItem(bool animated) {
    (void)animated;
    if (items_.size() < 2) return nullptr;
    auto keep = weak_from_this().lock();
    auto top = items_.back();
    if (auto d = delegate(); d && !d->navigationBarShouldPopItem(*this, *top)) return nullptr;
    // The delegate may have changed the stack itself.
    auto it = std::find(items_.begin(), items_.end(), top);
    if (it == items_.end()) return nullptr;
    items_.erase(it);
    top->bar_.reset();
    rebuild();
    if (auto d = delegate()) d->navigationBarDidPopItem(*this, *top);
    return top;
}

void NavigationBar::itemDidChange(NavigationItem& item) {
    auto top = topItem();
    auto back = backItem();
    if (top.get() == &item || back.get() == &item) rebuild();
}

// ---------------------------------------------------------------- look

void NavigationBar::setBarStyle(BarStyle style) {
    barStyle_ = style;
    rebuild();
    setNeedsDisplay();
}

void NavigationBar::setBarTintColor(const std::optional<Color>& color) {
    barTint_ = color;
    setNeedsDisplay();
}

void NavigationBar::setTitleTextAttributes(const std::optional<TitleTextAttributes>& attributes) {
    titleAttributes_ = attributes;
    rebuild();
}

// ---------------------------------------------------------------- what is shown

bool NavigationBar::showsBackButton() const {
    auto top = topItem();
    if (!top || !backItem() || top->hidesBackButton()) return false;
    return top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton();
}

std::shared_ptr<Button> NavigationBar::backButton() const {
    return showsBackButton() ? backButton_ : nullptr;
}

std::string NavigationBar::backButtonTitle() const {
    auto back = backItem();
    if (!back) return {};
    if (auto b = back->backBarButtonItem(); b && !b->title().empty()) return b->title();
    if (!back->backButtonTitle().empty()) return back->backButtonTitle();
    if (!back->title().empty()) return back->title();
    return "Back";
}

void NavigationBar::detachViews() {
    for (auto& v : shown_) {
        if (v && v->superview().get() == this) v->removeFromSuperview();
    }
    shown_.clear();
}

void NavigationBar::rebuild() {
    detachViews();
    auto self = std::static_pointer_cast<View>(weak_from_this().lock());
    auto top = topItem();
    auto show = [&](const std::shared_ptr<View>& v) {
        if (!v) return;
        shown_.push_back(v);
        if (self) addSubview(v);
    };

    if (showsBackButton()) {
        if (!backButton_) {
            backButton_ = Button::make(ButtonType::System);
            backButton_->titleLabel()->setFont(Font::systemFont(kNavigationBarTitleFontSize));
            backButton_->setImage(chevron(), ControlStates::Normal);
            backButton_->setTitleEdgeInsets({0, 6, 0, -6});
            backButton_->setContentEdgeInsets({0, 0, 0, 14});
            backButton_->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
            std::weak_ptr<Responder> weak = weak_from_this();
            backButton_->addTarget(
                this,
                [weak](Control&, Event*) {
                    if (auto bar = std::static_pointer_cast<NavigationBar>(weak.lock()))
                        bar->popNavigationItem(true);
                },
                ControlEvent::TouchUpInside);
        }
        backButton_->setTitle(backButtonTitle(), ControlStates::Normal);
        show(backButton_);
    }
    if (top) {
        for (auto& item : top->leftBarButtonItems()) show(item->makeView(self));
        for (auto& item : top->rightBarButtonItems()) show(item->makeView(self));
        if (auto tv = top->titleView()) show(tv);
    }

    titleLabel_->setText(top ? top->title() : "");
    Color titleColor = barStyle_ == BarStyle::Default ? Color::label() : Color::white();
    Font titleFont = Font::boldSystemFont(kNavigationBarTitleFontSize);
    if (titleAttributes_) {
        if (titleAttributes_->foregroundColor) titleColor = *titleAttributes_->foregroundColor;
        if (titleAttributes_->font) titleFont = *titleAttributes_->font;
    }
    titleLabel_->setTextColor(titleColor);
    titleLabel_->setFont(titleFont);
    if (top && !top->titleView()) show(titleLabel_);
    promptLabel_->setText(top ? top->prompt() : "");
    promptLabel_->setTextColor(titleColor);
    if (top && !top->prompt().empty()) show(promptLabel_);
    setNeedsLayout();
    setNeedsDisplay();
}

cg::Size NavigationBar::sizeThatFits(cg::Size size) const {
    auto top = topItem();
    double h = kHeight + (top && !top->prompt().empty() ? kPromptHeight : 0);
    return {size.width > 0 ? size.width : bounds().width(), h};
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    auto self = std::static_pointer_cast<View>(shared_from_this());
    for (auto& v : shown_) {
        if (v && v->superview().get() != this) addSubview(v);
    }
    const cg::Rect b = bounds();
    auto top = topItem();
    const bool prompt = top && !top->prompt().empty();
    const double rowTop = prompt ? b.minY() + kPromptHeight : b.minY();
    const double rowHeight = std::max(0.0, b.maxY() - rowTop);
    auto place = [&](const std::shared_ptr<View>& v, double x, double w) {
        double h = rowHeight;
        bool custom = v != backButton_ && !std::dynamic_pointer_cast<Button>(v);
        if (custom) h = std::min(rowHeight, v->frame().height());
        v->setFrame({x, rowTop + (rowHeight - h) / 2, w, h});
    };

    double left = b.minX() + kMargin;
    double right = b.maxX() - kMargin;
    if (showsBackButton()) {
        double w = backButton_->sizeThatFits({0, 0}).width;
        place(backButton_, left, w);
        left += w;
    }
    if (top) {
        for (auto& item : top->leftBarButtonItems()) {
            auto v = item->makeView(self);
            double w = item->layoutWidth();
            if (v) place(v, left, w);
            left += w;
        }
        for (auto& item : top->rightBarButtonItems()) {
            auto v = item->makeView(self);
            double w = item->layoutWidth();
            if (v) place(v, right - w, w);
            right -= w;
        }
    }
    // The title: centred on the bar, moved into the free span when the items are in the way.
    auto centre = [&](double w) {
        w = std::min(w, std::max(0.0, right - left));
        double x = b.midX() - w / 2;
        if (x < left) x = left;
        if (x + w > right) x = right - w;
        return std::pair<double, double>{x, w};
    };
    if (top && top->titleView()) {
        auto tv = top->titleView();
        auto [x, w] = centre(tv->frame().width());
        double h = std::min(rowHeight, tv->frame().height());
        tv->setFrame({x, rowTop + (rowHeight - h) / 2, w, h});
    } else {
        auto [x, w] = centre(titleLabel_->sizeThatFits({0, 0}).width);
        titleLabel_->setFrame({x, rowTop, w, rowHeight});
    }
    if (prompt)
        promptLabel_->setFrame({b.minX() + kMargin, b.minY(), b.width() - 2 * kMargin, kPromptHeight});
}

void NavigationBar::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    const cg::Rect b = bounds();
    Color fill =
        barStyle_ == BarStyle::Default ? Color::rgba(0.97, 0.97, 0.97, 1) : Color::rgba(0.1, 0.1, 0.1, 1);
    if (barTint_) fill = *barTint_;
    context.setFillColor(fill);
    context.fillRect(b);
    context.setFillColor(Color::rgba(0, 0, 0, 0.3));
    context.fillRect({b.minX(), b.maxY() - 0.5, b.width(), 0.5});
}

}  // namespace ui
