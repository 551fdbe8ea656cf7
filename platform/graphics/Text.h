#pragma once
// Measuring and drawing plain text (UTF-8) in one font and colour, through pango.
//
// Layout is deterministic: fixed font families (Font.h), no hinting, glyph positions not
// rounded, so the same text measures the same on every machine with the same fonts.
//
// Measuring follows the platform's string-drawing rules:
//  - sizeWithAttributes: one line per paragraph ("\n" still breaks), never wrapped; the width of
//    the widest line, the height of the lines (font line height each).
//  - boundingRect(size, options, attrs): with UsesLineFragmentOrigin the text is laid out in
//    lines no wider than size.width (0 or less: no limit) by the line-break mode, and only the
//    lines that fit in size.height are counted (at least one; 0 or less: no limit); the rect's
//    origin is (0, 0). Without that option the text is one line and the rect's origin is at
//    (0, -ascender) — relative to the baseline. UsesFontLeading adds the font's leading to each
//    line (our fonts have none, so it changes nothing today). Widths and heights are not rounded
//    up; callers that size views round them up themselves, as on the platform.
//  - Line-break modes: WordWrapping breaks between words and inside a word too long for a
//    line; CharWrapping between any characters; Clipping and the Truncating modes do not
//    wrap (one line per paragraph), the Truncating modes put an ellipsis at the head, middle
//    or tail of a line wider than the width.
//  - maximumNumberOfLines (0: no limit) caps the lines, the last one truncated at the tail
//    when the mode wraps (what a label with a line count does).
//
// Drawing: drawText(ctx, text, point) draws one line (per paragraph) with the top of its line
// box at the point; drawText(ctx, text, rect) lays the text out as boundingRect would in
// rect.size with the rect's alignment and draws it from the rect's top, clipped to the rect.
// Text takes the context's alpha, blend mode and clip; the colour comes from the attributes.

#include <cstddef>
#include <string_view>
#include <utility>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

namespace cg {
class Context;
}  // namespace cg

namespace ui {

// Natural is left for left-to-right text.
enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode {
    WordWrapping,
    CharWrapping,
    Clipping,
    TruncatingHead,
    TruncatingTail,
    TruncatingMiddle
};

enum StringDrawingOptions : unsigned {
    StringDrawingUsesLineFragmentOrigin = 1u << 0,
    StringDrawingUsesFontLeading = 1u << 1,
    StringDrawingTruncatesLastVisibleLine = 1u << 5,
};

struct TextAttributes {
    Font font;  // the system font at 17 points unless set
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
    int maximumNumberOfLines = 0;
    // Extra space between lines, in points.
    double lineSpacing = 0;

    TextAttributes() = default;
    explicit TextAttributes(Font f, Color c = Color::black()) : font(std::move(f)), color(c) {}
};

cg::Size sizeWithAttributes(std::string_view text, const TextAttributes& attrs);
cg::Size sizeWithFont(std::string_view text, const Font& font);
cg::Rect boundingRect(std::string_view text, cg::Size size, unsigned options, const TextAttributes& attrs);
// The number of lines boundingRect with the line-fragment origin would lay out.
int numberOfLines(std::string_view text, cg::Size size, const TextAttributes& attrs);

// Where the caret before byte `index` of the text stands when the text is laid out as
// boundingRect with the line-fragment origin lays it out in `width`: the line (0 first) and the
// x from the line's start (left-aligned). A caret at a wrap stands at the start of the next
// line; an index past the end stands after the last character. lineWidth is the width of the
// caret's line.
struct CaretPosition {
    int line = 0;
    double x = 0;
    double lineWidth = 0;
};
CaretPosition caretPosition(std::string_view text, double width, const TextAttributes& attrs, std::size_t index);

void drawText(cg::Context& ctx, std::string_view text, cg::Point point, const TextAttributes& attrs);
void drawText(cg::Context& ctx, std::string_view text, const cg::Rect& rect, const TextAttributes& attrs);

}  // namespace ui
