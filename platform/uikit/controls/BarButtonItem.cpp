#include "platform/uikit/controls/BarButtonItem.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Button.h"

namespace ui {
namespace {

constexpr double kFontSize = 17;
constexpr double kItemPadding = 8;
constexpr double kGlyph = 22;

const char* systemTitle(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done:
            return "Done";
        case BarButtonSystemItem::Cancel:
            return "Cancel";
        case BarButtonSystemItem::Edit:
            return "Edit";
        case BarButtonSystemItem::Save:
            return "Save";
        case BarButtonSystemItem::Undo:
            return "Undo";
        case BarButtonSystemItem::Redo:
            return "Redo";
        default:
            return nullptr;
    }
}

// The drawn glyph of a system item, as a template image (nullptr for the titled ones).
ImagePtr glyphFor(BarButtonSystemItem item) {
    using I = BarButtonSystemItem;
    if (systemTitle(item) || item == I::FlexibleSpace || item == I::FixedSpace) return nullptr;
    ImagePtr img = Image::render({kGlyph, kGlyph}, 2, false, [item](cg::Context& c) {
        c.setStrokeColor(Color::black());
        c.setFillColor(Color::black());
        c.setLineWidth(2);
        c.setLineCap(cg::LineCap::Round);
        const double m = kGlyph / 2;
        switch (item) {
            case I::Add:
                c.strokeLineSegments({{m, 3}, {m, kGlyph - 3}, {3, m}, {kGlyph - 3, m}});
                break;
            case I::Search:
                c.strokeEllipseInRect({3, 3, 12, 12});
                c.strokeLineSegments({{13.5, 13.5}, {19, 19}});
                break;
            case I::Refresh:
                c.addArc(m, m, 7, 0.3, 5.6, false);
                c.strokePath();
                c.strokeLineSegments({{m + 7, m - 5}, {m + 7, m}, {m + 7, m}, {m + 2, m}});
                break;
            case I::Stop:
            case I::Close:
                c.strokeLineSegments({{5, 5}, {17, 17}, {5, 17}, {17, 5}});
                break;
            case I::Trash:
                c.strokeRect({6, 7, 10, 12});
                c.strokeLineSegments({{3, 5}, {19, 5}, {9, 3}, {13, 3}});
                break;
            case I::Play:
                c.addLines({{6, 3}, {18, m}, {6, 19}});
                c.closePath();
                c.fillPath();
                break;
            case I::Pause:
                c.fillRect({5, 4, 4, 14});
                c.fillRect({13, 4, 4, 14});
                break;
            case I::Rewind:
            case I::FastForward: {
                bool back = item == I::Rewind;
                auto tri = [&](double x0, double x1) {
                    c.addLines({{x0, 5}, {x1, m}, {x0, 17}});
                    c.closePath();
                    c.fillPath();
                };
                if (back) {
                    tri(11, 2);
                    tri(20, 11);
                } else {
                    tri(2, 11);
                    tri(11, 20);
                }
                break;
            }
            case I::Compose:
                c.strokeRect({3, 6, 13, 13});
                c.strokeLineSegments({{9, 13}, {19, 3}});
                break;
            case I::Reply:
                c.strokeLineSegments({{9, 5}, {3, 11}, {3, 11}, {9, 17}});
                c.addArc(19, 19, 10, M_PI, 1.5 * M_PI, false);
                c.strokePath();
                break;
            case I::Action:
                c.strokeRect({5, 9, 12, 11});
                c.strokeLineSegments({{m, 2}, {m, 13}, {m, 2}, {7, 6}, {m, 2}, {15, 6}});
                break;
            case I::Organize:
                c.strokeRect({3, 7, 16, 11});
                c.strokeLineSegments({{3, 7}, {7, 4}, {7, 4}, {11, 4}});
                break;
            case I::Bookmarks:
                c.strokeRect({5, 3, 12, 16});
                c.strokeLineSegments({{8, 3}, {8, 19}});
                break;
            case I::Camera:
                c.strokeRect({2, 7, 18, 12});
                c.strokeEllipseInRect({7, 9, 8, 8});
                c.strokeLineSegments({{7, 7}, {9, 4}, {9, 4}, {13, 4}, {13, 4}, {15, 7}});
                break;
            case I::PageCurl:
                c.addLines({{4, 3}, {14, 3}, {18, 7}, {18, 19}, {4, 19}});
                c.closePath();
                c.strokePath();
                break;
            default:
                break;
        }
    });
    return img ? img->withRenderingMode(ImageRenderingMode::AlwaysTemplate) : nullptr;
}

}  // namespace

BarButtonItem::BarButtonItem() = default;

BarButtonItem::BarButtonItem(const std::string& title, BarButtonItemStyle style, Action action)
    : title_(title), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(ImagePtr image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Action action)
    : systemItem_(systemItem), action_(std::move(action)) {
    if (systemItem == BarButtonSystemItem::Done) style_ = BarButtonItemStyle::Done;
    image_ = glyphFor(systemItem);
}

BarButtonItem::BarButtonItem(const std::shared_ptr<View>& customView) : customView_(customView) {}

BarButtonItem::~BarButtonItem() = default;

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    return std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto item = std::make_shared<BarButtonItem>(BarButtonSystemItem::FixedSpace);
    item->setWidth(width);
    return item;
}

// ---------------------------------------------------------------- content

std::string BarButtonItem::title() const {
    if (!title_.empty() || !systemItem_) return title_;
    const char* t = systemTitle(*systemItem_);
    return t ? t : "";
}

void BarButtonItem::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

void BarButtonItem::setImage(ImagePtr image) {
    image_ = std::move(image);
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    style_ = style;
    changed();
}

void BarButtonItem::setWidth(double width) {
    width_ = std::max(0.0, width);
    changed();
}

void BarButtonItem::setCustomView(const std::shared_ptr<View>& view) {
    if (customView_ && customView_ != view) customView_->removeFromSuperview();
    customView_ = view;
    changed();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void BarButtonItem::setTintColor(const std::optional<Color>& color) {
    tint_ = color;
    changed();
}

void BarButtonItem::setPossibleTitles(std::set<std::string> titles) {
    possibleTitles_ = std::move(titles);
    changed();
}

void BarButtonItem::setTitleTextAttributes(const std::optional<TitleTextAttributes>& attributes,
                                           ControlState state) {
    titleAttributes_[state] = attributes;
    changed();
}

std::optional<TitleTextAttributes> BarButtonItem::titleTextAttributesForState(ControlState state) const {
    auto it = titleAttributes_.find(state);
    if (it != titleAttributes_.end() && it->second) return it->second;
    it = titleAttributes_.find(ControlStates::Normal);
    if (it != titleAttributes_.end()) return it->second;
    return std::nullopt;
}

void BarButtonItem::performAction() {
    if (!enabled_ || !action_) return;
    auto keep = weak_from_this().lock();
    auto action = action_;  // the action may replace itself
    action(*this);
}

// ---------------------------------------------------------------- for the bars

bool BarButtonItem::isSpace() const {
    return systemItem_ == BarButtonSystemItem::FlexibleSpace ||
           systemItem_ == BarButtonSystemItem::FixedSpace;
}

std::shared_ptr<View> BarButtonItem::view() const {
    if (isSpace()) return nullptr;
    if (customView_) return customView_;
    return button_;
}

void BarButtonItem::changed() {
    refreshButton();
    if (auto bar = bar_.lock()) bar->setNeedsLayout();
}

void BarButtonItem::refreshButton() {
    if (!button_) return;
    const bool done = style_ == BarButtonItemStyle::Done;
    Font font = done ? Font::boldSystemFont(kFontSize) : Font::systemFont(kFontSize);
    if (auto a = titleTextAttributesForState(ControlStates::Normal); a && a->font) font = *a->font;
    button_->titleLabel()->setFont(font);
    button_->setTitle(title(), ControlStates::Normal);
    button_->setImage(image_, ControlStates::Normal);
    button_->setTintColor(tint_);
    for (ControlState s : {ControlStates::Normal, ControlStates::Highlighted, ControlStates::Disabled}) {
        auto it = titleAttributes_.find(s);
        std::optional<Color> c;
        if (it != titleAttributes_.end() && it->second) c = it->second->foregroundColor;
        button_->setTitleColor(c, s);
    }
    button_->setEnabled(enabled_);
    button_->setTag(tag_);
    button_->setContentEdgeInsets({0, kItemPadding, 0, kItemPadding});
}

std::shared_ptr<View> BarButtonItem::makeView(const std::shared_ptr<View>& bar) {
    bar_ = bar;
    if (isSpace()) return nullptr;
    if (customView_) return customView_;
    if (!button_) {
        button_ = Button::make(ButtonType::System);
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        button_->addTarget(
            this,
            [weak](Control&, Event*) {
                if (auto item = weak.lock()) item->performAction();
            },
            ControlEvent::TouchUpInside);
    }
    refreshButton();
    return button_;
}

double BarButtonItem::layoutWidth() const {
    if (systemItem_ == BarButtonSystemItem::FlexibleSpace) return 0;
    if (systemItem_ == BarButtonSystemItem::FixedSpace) return width_;
    if (customView_) return customView_->frame().width();
    if (width_ > 0) return width_;
    const bool done = style_ == BarButtonItemStyle::Done;
    Font font = done ? Font::boldSystemFont(kFontSize) : Font::systemFont(kFontSize);
    if (auto a = titleTextAttributesForState(ControlStates::Normal); a && a->font) font = *a->font;
    double content = 0;
    if (image_) content += image_->size().width;
    std::string t = title();
    double text = t.empty() ? 0 : sizeWithFont(t, font).width;
    // The widest of the possible titles keeps the item from changing size.
    for (const auto& p : possibleTitles_) text = std::max(text, sizeWithFont(p, font).width);
    content += text;
    return std::ceil(content + 2 * kItemPadding);
}

}  // namespace ui
