#pragma once
// ui::Label: a read-only text of one font and colour, drawn through the text layer.
//
// The text is laid out in the label's width, at most numberOfLines lines (0: as many as fit),
// broken and truncated by lineBreakMode (default: truncating the tail), aligned by
// textAlignment and centred vertically in the bounds. A label takes no touches by default
// (userInteractionEnabled off) and has no background.
//
// adjustsFontSizeToFitWidth shrinks the font of a one-line label whose text is wider than the
// bounds, down to minimumScaleFactor of its size (or minimumFontSize; with neither set it
// does not shrink). sizeThatFits answers the size of the text: one line, however wide, when
// numberOfLines is 1; wrapped within the given width otherwise.

#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/View.h"

namespace ui {

class Label : public View {
public:
    Label();
    explicit Label(const cg::Rect& frame);
    ~Label() override;

    const std::string& text() const { return text_; }
    virtual void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);

    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor);
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size);

    std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const std::optional<Color>& color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // A disabled label draws its text faded.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // A shadow under the text (none by default); offset in points, down is positive.
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(const std::optional<Color>& color);
    cg::Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(cg::Size offset);

    // The width multi-line text wraps at in sizeThatFits when none is given (0: none).
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double width) { preferredMaxLayoutWidth_ = width; }

    // The font the text is drawn with now (smaller than font() when it was fitted to the width).
    Font effectiveFont() const;
    // The colour the text is drawn with now (highlighted, disabled).
    Color effectiveTextColor() const;
    // The attributes the text is drawn and measured with.
    TextAttributes textAttributes() const;

    cg::Size sizeThatFits(cg::Size size) const override;
    // Where the text goes in `bounds`, for at most `lines` lines (0: no limit).
    virtual cg::Rect textRectForBounds(const cg::Rect& bounds, int lines) const;
    virtual void drawTextInRect(cg::Context& context, const cg::Rect& rect);
    void drawRect(cg::Context& context, const cg::Rect& rect) override;

private:
    void changed();

    std::string text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::label();
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
    double minimumFontSize_ = 0;
    std::optional<Color> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    std::optional<Color> shadowColor_;
    cg::Size shadowOffset_{0, -1};
    double preferredMaxLayoutWidth_ = 0;
};

}  // namespace ui
