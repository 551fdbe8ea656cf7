#include "platform/uikit/controls/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"

namespace ui {

Label::Label() : Label(cg::Rect{}) {}

Label::Label(const cg::Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
    setContentMode(ViewContentMode::Redraw);
}

Label::~Label() = default;

void Label::changed() {
    setNeedsDisplay();
    if (auto up = superview()) up->setNeedsLayout();
}

void Label::setText(const std::string& text) {
    if (text_ == text) return;
    text_ = text;
    changed();
}

void Label::setFont(const Font& font) {
    font_ = font;
    changed();
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    numberOfLines_ = std::max(0, lines);
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool on) {
    adjustsFontSize_ = on;
    setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor) {
    minimumScaleFactor_ = std::clamp(factor, 0.0, 1.0);
    setNeedsDisplay();
}

void Label::setMinimumFontSize(double size) {
    minimumFontSize_ = std::max(0.0, size);
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(const std::optional<Color>& color) {
    highlightedTextColor_ = color;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    setNeedsDisplay();
}

void Label::setShadowColor(const std::optional<Color>& color) {
    shadowColor_ = color;
    setNeedsDisplay();
}

void Label::setShadowOffset(cg::Size offset) {
    shadowOffset_ = offset;
    setNeedsDisplay();
}

Font Label::effectiveFont() const {
    const double width = bounds().width();
    if (!adjustsFontSize_ || numberOfLines_ != 1 || text_.empty() || width <= 0) return font_;
    const double size = font_.pointSize();
    double smallest = size;
    if (minimumScaleFactor_ > 0) {
        smallest = size * minimumScaleFactor_;
    } else if (minimumFontSize_ > 0) {
        smallest = std::min(size, minimumFontSize_);
    }
    double natural = sizeWithFont(text_, font_).width;
    if (natural <= width || smallest >= size) return font_;
    // Proportional first, then down in half points until it fits (glyph widths are not quite
    // proportional), never below the smallest size.
    double s = std::max(smallest, std::floor(size * width / natural * 2) / 2);
    Font f = font_.withSize(s);
    while (s > smallest && sizeWithFont(text_, f).width > width) {
        s = std::max(smallest, s - 0.5);
        f = font_.withSize(s);
    }
    return f;
}

Color Label::effectiveTextColor() const {
    Color c = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
    if (!enabled_) c = c.withAlphaComponent(c.alphaComponent() * 0.44);
    return c;
}

TextAttributes Label::textAttributes() const {
    TextAttributes a(effectiveFont(), effectiveTextColor());
    a.alignment = alignment_;
    a.lineBreakMode = lineBreakMode_;
    // More than one line always wraps by words; the mode then only says how the last line
    // that fits is cut (at its tail, where the line count stops it).
    if (numberOfLines_ != 1 && lineBreakMode_ != LineBreakMode::CharWrapping)
        a.lineBreakMode = LineBreakMode::WordWrapping;
    a.maximumNumberOfLines = numberOfLines_;
    return a;
}

cg::Size Label::sizeThatFits(cg::Size size) const {
    if (text_.empty()) return {0, 0};
    TextAttributes a = textAttributes();
    a.font = font_;
    double limit = 0;
    if (numberOfLines_ != 1) limit = size.width > 0 ? size.width : preferredMaxLayoutWidth_;
    if (numberOfLines_ == 1) a.lineBreakMode = LineBreakMode::Clipping;
    cg::Rect r = boundingRect(text_, {limit, 0}, StringDrawingUsesLineFragmentOrigin, a);
    return {std::ceil(r.width()), std::ceil(r.height())};
}

cg::Rect Label::textRectForBounds(const cg::Rect& bounds, int lines) const {
    if (text_.empty()) return {bounds.minX(), bounds.midY(), bounds.width(), 0};
    TextAttributes a = textAttributes();
    a.maximumNumberOfLines = lines;
    cg::Rect r =
        boundingRect(text_, {bounds.width(), bounds.height()}, StringDrawingUsesLineFragmentOrigin, a);
    double h = std::min(r.height(), bounds.height());
    return {bounds.minX(), bounds.minY() + (bounds.height() - h) / 2, bounds.width(), h};
}

void Label::drawTextInRect(cg::Context& context, const cg::Rect& rect) {
    if (text_.empty()) return;
    TextAttributes a = textAttributes();
    // The last line that fits is the one truncated.
    double lineHeight = a.font.lineHeight();
    int fitting =
        lineHeight > 0 ? std::max(1, static_cast<int>(std::floor(rect.height() / lineHeight + 1e-6))) : 1;
    a.maximumNumberOfLines = numberOfLines_ == 0 ? fitting : std::min(numberOfLines_, fitting);
    cg::Rect textRect = textRectForBounds(rect, a.maximumNumberOfLines);
    context.save();
    if (shadowColor_) context.setShadow(shadowOffset_, 0, *shadowColor_);
    drawText(context, text_, textRect, a);
    context.restore();
}

void Label::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    drawTextInRect(context, bounds());
}

}  // namespace ui
