#include "platform/uikit/controls/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"

namespace ui {
namespace {

constexpr double kGlyphSize = 22.0;
constexpr double kTitleFontSize = 15.0;

}  // namespace

Button::Button(ButtonType type) : Control(cg::Rect{}), type_(type) {
    setOpaque(false);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFont(kTitleFontSize));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncatingMiddle);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ViewContentMode::ScaleToFill);
    if (isGlyphType()) setFrame({0, 0, kGlyphSize, kGlyphSize});
    updateContent();
}

Button::Button(const cg::Rect& frame) : Button(ButtonType::Custom) {
    setFrame(frame);
}

Button::~Button() = default;

std::shared_ptr<Button> Button::make(ButtonType type) {
    return std::make_shared<Button>(type);
}

bool Button::isGlyphType() const {
    return type_ == ButtonType::DetailDisclosure || type_ == ButtonType::InfoLight ||
           type_ == ButtonType::InfoDark || type_ == ButtonType::ContactAdd || type_ == ButtonType::Close;
}

// ---------------------------------------------------------------- per-state content

namespace {

// Whether a per-state entry holds something (setting nothing for a state clears it).
template <class T>
bool present(const std::optional<T>& v) {
    return v.has_value();
}
bool present(const ImagePtr& v) {
    return v != nullptr;
}

}  // namespace

template <class T>
std::optional<T> Button::lookup(const std::map<ControlState, T>& m, ControlState state) {
    auto it = m.find(state);
    if (it != m.end() && present(it->second)) return it->second;
    it = m.find(ControlStates::Normal);
    if (it != m.end() && present(it->second)) return it->second;
    return std::nullopt;
}

void Button::setTitle(const std::optional<std::string>& title, ControlState state) {
    titles_[state] = title;
    updateContent();
}

void Button::setTitleColor(const std::optional<Color>& color, ControlState state) {
    titleColors_[state] = color;
    updateContent();
}

void Button::setTitleShadowColor(const std::optional<Color>& color, ControlState state) {
    shadowColors_[state] = color;
    updateContent();
}

void Button::setImage(ImagePtr image, ControlState state) {
    images_[state] = std::move(image);
    updateContent();
}

void Button::setBackgroundImage(ImagePtr image, ControlState state) {
    backgrounds_[state] = std::move(image);
    updateContent();
}

std::optional<std::string> Button::titleForState(ControlState state) const {
    auto v = lookup(titles_, state);
    return v ? *v : std::nullopt;
}

std::optional<Color> Button::titleColorForState(ControlState state) const {
    auto v = lookup(titleColors_, state);
    return v ? *v : std::nullopt;
}

std::optional<Color> Button::titleShadowColorForState(ControlState state) const {
    auto v = lookup(shadowColors_, state);
    return v ? *v : std::nullopt;
}

ImagePtr Button::imageForState(ControlState state) const {
    return lookup(images_, state).value_or(nullptr);
}

ImagePtr Button::backgroundImageForState(ControlState state) const {
    return lookup(backgrounds_, state).value_or(nullptr);
}

Color Button::currentTitleColor() const {
    const ControlState s = state();
    if (titleColors_.count(s) && titleColors_.at(s)) return *titleColors_.at(s);
    std::optional<Color> normal = titleColorForState(ControlStates::Normal);
    if (type_ == ButtonType::Custom) return normal.value_or(Color::white());
    if (!isEnabled()) return Color::white(0.56);
    Color c = normal.value_or(tintColor());
    if (isHighlighted()) c = c.withAlphaComponent(c.alphaComponent() * 0.2);
    return c;
}

std::shared_ptr<Label> Button::titleLabel() {
    if (!titleLabel_->superview() && !weak_from_this().expired()) setNeedsLayout();
    return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
    if (!imageView_->superview() && !weak_from_this().expired()) setNeedsLayout();
    return imageView_;
}

void Button::updateContent() {
    auto title = currentTitle();
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setTextColor(currentTitleColor());
    auto shadow = currentTitleShadowColor();
    bool flip = reversesShadow_ && isHighlighted();
    if (flip != shadowFlipped_) {
        cg::Size o = titleLabel_->shadowOffset();
        titleLabel_->setShadowOffset({-o.width, -o.height});
        shadowFlipped_ = flip;
    }
    titleLabel_->setShadowColor(shadow);

    ImagePtr image = currentImage();
    const ControlState s = state();
    bool explicitForState = images_.count(s) && images_.at(s);
    imageView_->setAlpha(1.0);
    if (image && type_ == ButtonType::System &&
        image->renderingMode() != ImageRenderingMode::AlwaysOriginal) {
        image = image->tinted(currentTitleColor());
    } else if (image && type_ == ButtonType::Custom && !explicitForState) {
        if (isHighlighted() && adjustsWhenHighlighted_) {
            ImagePtr src = image;
            image = Image::render(src->size(), src->scale(), false, [&](cg::Context& ctx) {
                src->draw(ctx, cg::Rect{{0, 0}, src->size()});
                ctx.setBlendMode(cg::BlendMode::SourceAtop);
                ctx.setFillColor(Color::rgba(0, 0, 0, 0.3));
                ctx.fillRect({{0, 0}, src->size()});
            });
        } else if (!isEnabled() && adjustsWhenDisabled_) {
            imageView_->setAlpha(0.45);
        }
    }
    imageView_->setImage(image);
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::stateDidChange() {
    Control::stateDidChange();
    updateContent();
}

void Button::tintColorDidChange() {
    updateContent();
}

// ---------------------------------------------------------------- layout and look

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::setShowsTouchWhenHighlighted(bool on) {
    showsTouch_ = on;
    setNeedsDisplay();
}

void Button::setAdjustsImageWhenHighlighted(bool on) {
    adjustsWhenHighlighted_ = on;
    updateContent();
}

void Button::setAdjustsImageWhenDisabled(bool on) {
    adjustsWhenDisabled_ = on;
    updateContent();
}

void Button::setReversesTitleShadowWhenHighlighted(bool on) {
    reversesShadow_ = on;
    updateContent();
}

cg::Size Button::titleSize() const {
    if (titleLabel_->text().empty()) return {0, 0};
    return titleLabel_->sizeThatFits({0, 0});
}

cg::Size Button::imageSize() const {
    ImagePtr img = currentImage();
    return img ? img->size() : cg::Size{0, 0};
}

cg::Rect Button::backgroundRectForBounds(const cg::Rect& bounds) const {
    return bounds;
}

cg::Rect Button::contentRectForBounds(const cg::Rect& bounds) const {
    return contentInsets_.inset(bounds);
}

void Button::placeContent(const cg::Rect& content, cg::Rect* imageRect, cg::Rect* titleRect) const {
    const cg::Size img = imageSize();
    const cg::Size natural = titleSize();
    using H = ControlContentHorizontalAlignment;
    using V = ControlContentVerticalAlignment;
    // Each element is placed as part of the [image, title] pair laid out in the content rect
    // moved in by that element's own insets, so an inset shifts its element the way the
    // alignment would shift the pair: fully at an aligned edge, by half when centred.
    auto pairStart = [&](const cg::Rect& area, double total) {
        switch (contentHorizontalAlignment()) {
            case H::Left:
            case H::Leading:
            case H::Fill:
                return area.origin.x;
            case H::Right:
            case H::Trailing:
                return area.origin.x + area.size.width - total;
            case H::Center:
                break;
        }
        return area.origin.x + (area.size.width - total) / 2;
    };
    auto place = [&](const cg::Rect& area, double h, double* y, double* height) {
        switch (contentVerticalAlignment()) {
            case V::Fill:
                *y = area.origin.y;
                *height = std::max(0.0, area.size.height);
                return;
            case V::Top:
                *y = area.origin.y;
                break;
            case V::Bottom:
                *y = area.origin.y + area.size.height - h;
                break;
            case V::Center:
                *y = area.origin.y + (area.size.height - h) / 2;
                break;
        }
        *height = h;
    };
    if (imageRect) {
        const cg::Rect area = imageInsets_.inset(content);
        double titleW = std::min(natural.width, std::max(0.0, area.size.width - img.width));
        // An image larger than its area is scaled down to fit, keeping its proportions.
        double scale = 1;
        if (img.width > 0 && img.height > 0) {
            scale = std::min({1.0, std::max(0.0, area.size.width) / img.width,
                              std::max(0.0, area.size.height) / img.height});
        }
        double w = img.width * scale, h = img.height * scale;
        double y = 0, height = 0;
        place(area, h, &y, &height);
        *imageRect = {pairStart(area, w + titleW), y, w, height};
    }
    if (titleRect) {
        const cg::Rect area = titleInsets_.inset(content);
        double w = std::min(natural.width, std::max(0.0, area.size.width - img.width));
        if (contentHorizontalAlignment() == H::Fill) w = std::max(0.0, area.size.width - img.width);
        double y = 0, height = 0;
        place(area, natural.height, &y, &height);
        *titleRect = {pairStart(area, img.width + w) + img.width, y, w, height};
    }
}

cg::Rect Button::titleRectForContentRect(const cg::Rect& contentRect) const {
    cg::Rect r;
    placeContent(contentRect, nullptr, &r);
    return r;
}

cg::Rect Button::imageRectForContentRect(const cg::Rect& contentRect) const {
    cg::Rect r;
    placeContent(contentRect, &r, nullptr);
    return r;
}

cg::Size Button::sizeThatFits(cg::Size size) const {
    (void)size;
    cg::Size img = imageSize();
    cg::Size title = titleSize();
    double w = img.width + title.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(img.height, title.height) + contentInsets_.top + contentInsets_.bottom;
    if (ImagePtr bg = currentBackgroundImage()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    if (isGlyphType() && title.width == 0) {
        w = std::max(w, kGlyphSize);
        h = std::max(h, kGlyphSize);
    }
    return {std::ceil(w), std::ceil(h)};
}

void Button::layoutSubviews() {
    Control::layoutSubviews();
    bool hasTitle = !titleLabel_->text().empty();
    bool hasImage = imageView_->image() != nullptr;
    if (hasImage && imageView_->superview().get() != this) addSubview(imageView_);
    if (hasTitle && titleLabel_->superview().get() != this) addSubview(titleLabel_);
    cg::Rect content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
    imageView_->setHidden(!hasImage);
    titleLabel_->setHidden(!hasTitle);
}

void Button::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    if (ImagePtr bg = currentBackgroundImage()) bg->draw(context, backgroundRectForBounds(bounds()));
    if (isGlyphType()) drawGlyph(context);
    if (showsTouch_ && isHighlighted()) {
        cg::Rect b = bounds();
        const double r = 20;
        context.save();
        context.setFillColor(Color::rgba(1, 1, 1, 0.6));
        context.fillEllipseInRect({b.midX() - r, b.midY() - r, 2 * r, 2 * r});
        context.restore();
    }
}

void Button::drawGlyph(cg::Context& context) const {
    cg::Rect b = bounds();
    const double d = std::min({kGlyphSize, b.width(), b.height()});
    cg::Rect c{b.midX() - d / 2, b.midY() - d / 2, d, d};
    Color ink = type_ == ButtonType::InfoLight ? Color::white() : currentTitleColor();
    context.save();
    context.setStrokeColor(ink);
    context.setFillColor(ink);
    context.setLineWidth(1.5);
    context.strokeEllipseInRect(c.insetBy(1, 1));
    const double cx = c.midX(), cy = c.midY(), arm = d * 0.25;
    switch (type_) {
        case ButtonType::ContactAdd:
            context.strokeLineSegments({{cx - arm, cy}, {cx + arm, cy}, {cx, cy - arm}, {cx, cy + arm}});
            break;
        case ButtonType::Close:
            context.strokeLineSegments(
                {{cx - arm, cy - arm}, {cx + arm, cy + arm}, {cx - arm, cy + arm}, {cx + arm, cy - arm}});
            break;
        default:  // the information "i"
            context.fillEllipseInRect({cx - 1.25, cy - arm - 1.25, 2.5, 2.5});
            context.strokeLineSegments({{cx, cy - arm * 0.3}, {cx, cy + arm}});
            break;
    }
    context.restore();
}

bool Button::preventsGestureRecognizer(const GestureRecognizer& recognizer) const {
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
    return tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
}

}  // namespace ui
