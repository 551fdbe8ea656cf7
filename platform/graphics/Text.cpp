/*
 * Turns each measuring or drawing call into a LayoutRequest, lets the shared TextEngine lay the
 * text out, and reads the result in a callback. The lines handed to the callback belong to layouts
 * the engine owns and may drop later, so numbers are copied out and drawing is finished before the
 * callback returns. The engine holds its non-recursive mutex meanwhile, so a callback must not
 * call the engine again.
 */
#include "platform/graphics/Text.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/TextEngine.h"

namespace ui {

namespace {

using detail::LaidOutText;
using detail::LayoutRequest;
using detail::TextEngine;

bool truncates(LineBreakMode m) {
    return m == LineBreakMode::TruncatingHead || m == LineBreakMode::TruncatingMiddle ||
           m == LineBreakMode::TruncatingTail;
}

// The number of lines of the given height that fit in `height` (at least one; no limit for 0).
int linesFitting(double height, double lineHeight) {
    if (height <= 0 || lineHeight <= 0) return 0;
    // The small term absorbs rounding, so a height of 59.9999999 still holds three lines of 20. A
    // height of 50 gives 2, and 10 gives 0, raised to 1.
    return std::max(1, static_cast<int>(std::floor(height / lineHeight + 1e-6)));
}

// Zero or less means no limit, so a plain minimum would be wrong: (0, 3) gives 3, (2, 3) gives 2,
// (0, 0) stays 0.
int combineLimits(int a, int b) {
    if (a <= 0) return b;
    if (b <= 0) return a;
    return std::min(a, b);
}

// Negative spacing counts as zero, the same clamp the engine applies to the line height it
// reports.
double lineHeightOf(const TextAttributes& attrs) {
    return attrs.font.lineHeight() + std::max(0.0, attrs.lineSpacing);
}

void drawLines(cg::Context& ctx, const LaidOutText& laid, double left, double top, double boxWidth,
               TextAlignment alignment, const Color& color) {
    cairo_t* cr = ctx.cairo();
    // The path is not part of cairo's saved state, and the moves below would alter it, so the
    // caller's path is copied here and put back at the end.
    cairo_path_t* saved = cairo_copy_path(cr);
    cairo_new_path(cr);
    ctx.paint([&] {
        RGBA c = color.components();
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        for (std::size_t i = 0; i < laid.lines.size(); ++i) {
            const auto& line = laid.lines[i];
            double x = left;
            if (alignment == TextAlignment::Center)
                x += (boxWidth - line.width) / 2;
            else if (alignment == TextAlignment::Right)
                x += boxWidth - line.width;
            // With top 100, line height 20 and ascent 15, the third line (i = 2) has its baseline
            // at 155.
            const double baseline = top + static_cast<double>(i) * laid.lineHeight + laid.ascent;
            // Subtracting the offset puts the left edge of the line's logical box, not its origin,
            // at x.
            cairo_move_to(cr, x - line.xOffset, baseline);
            pango_cairo_show_layout_line(cr, line.line);
        }
    });
    cairo_new_path(cr);
    cairo_append_path(cr, saved);
    cairo_path_destroy(saved);
}

}  // namespace

cg::Size sizeWithAttributes(std::string_view text, const TextAttributes& attrs) {
    TextAttributes one = attrs;
    // One line per paragraph, never wrapped.
    one.lineBreakMode = LineBreakMode::Clipping;
    cg::Size size;
    LayoutRequest req;
    req.measureOnly = true;
    TextEngine::shared().layout(text, one, req, [&](const LaidOutText& laid) {
        size = {laid.width(), laid.height()};
    });
    return size;
}

cg::Size sizeWithFont(std::string_view text, const Font& font) {
    return sizeWithAttributes(text, TextAttributes(font));
}

cg::Rect boundingRect(std::string_view text, cg::Size size, unsigned options, const TextAttributes& attrs) {
    TextAttributes a = attrs;
    LayoutRequest req;
    req.measureOnly = true;
    if (options & StringDrawingUsesLineFragmentOrigin) {
        req.width = size.width;
        // A maximum of 3 with a height of 50 and lines of 20 gives min(3, 2) = 2.
        req.maxLines =
            combineLimits(attrs.maximumNumberOfLines, linesFitting(size.height, lineHeightOf(attrs)));
        // This takes effect only when the limit drops lines and the width is positive; the last
        // kept line is then measured with its ellipsis.
        req.truncateLast =
            (options & StringDrawingTruncatesLastVisibleLine) || attrs.maximumNumberOfLines > 0;
    } else {
        // One line, measured from the baseline; a truncating mode still cuts it to the width.
        req.width = truncates(attrs.lineBreakMode) ? size.width : 0;
        req.maxLines = 1;
        if (!truncates(attrs.lineBreakMode)) a.lineBreakMode = LineBreakMode::Clipping;
    }
    cg::Rect r;
    // An ascent of 15 puts the top at -15, so the baseline lies at y = 0. Empty text has no lines
    // and gives a zero rect.
    TextEngine::shared().layout(text, a, req, [&](const LaidOutText& laid) {
        if (options & StringDrawingUsesLineFragmentOrigin)
            r = cg::Rect(0, 0, laid.width(), laid.height());
        else
            r = cg::Rect(0, laid.lines.empty() ? 0 : -laid.ascent, laid.width(), laid.height());
    });
    return r;
}

int numberOfLines(std::string_view text, cg::Size size, const TextAttributes& attrs) {
    LayoutRequest req;
    req.measureOnly = true;
    req.width = size.width;
    req.maxLines = combineLimits(attrs.maximumNumberOfLines, linesFitting(size.height, lineHeightOf(attrs)));
    int n = 0;
    TextEngine::shared().layout(text, attrs, req,
                                [&](const LaidOutText& laid) { n = static_cast<int>(laid.lines.size()); });
    return n;
}

CaretPosition caretPosition(std::string_view text, double width, const TextAttributes& attrs, std::size_t index) {
    LayoutRequest req;
    req.width = width;
    TextAttributes laidOut = attrs;
    // Every line must be present, or a caret beyond the cap would land on the wrong one.
    laidOut.maximumNumberOfLines = 0;
    CaretPosition at;
    TextEngine::shared().layout(text, laidOut, req, [&](const LaidOutText& laid) {
        if (laid.lines.empty()) return;
        const int target = static_cast<int>(std::min(index, text.size()));
        // The caret belongs to the last line that starts at or before it.
        std::size_t chosen = 0;
        for (std::size_t i = 1; i < laid.lines.size(); ++i) {
            if (laid.lines[i].line->start_index > target) break;
            chosen = i;
        }
        const auto& line = laid.lines[chosen];
        int xPos = 0;
        // FALSE asks for the leading edge of the character at this byte, in pango units.
        pango_layout_line_index_to_x(line.line, target, FALSE, &xPos);
        at.line = static_cast<int>(chosen);
        at.x = std::max(0.0, static_cast<double>(xPos) / PANGO_SCALE - line.xOffset);
        at.lineWidth = line.width;
    });
    return at;
}

void drawText(cg::Context& ctx, std::string_view text, cg::Point point, const TextAttributes& attrs) {
    TextAttributes one = attrs;
    one.lineBreakMode = LineBreakMode::Clipping;
    TextEngine::shared().layout(text, one, LayoutRequest{}, [&](const LaidOutText& laid) {
        // The box is as wide as the widest line, so alignment only shifts shorter lines against
        // it.
        drawLines(ctx, laid, point.x, point.y, laid.width(), attrs.alignment, attrs.color);
    });
}

void drawText(cg::Context& ctx, std::string_view text, const cg::Rect& rect, const TextAttributes& attrs) {
    if (rect.isNull()) return;
    // A negative width would reach the engine as no limit, so the rect is normalised first.
    const cg::Rect r = rect.standardized();
    LayoutRequest req;
    req.width = r.width();
    req.maxLines = combineLimits(attrs.maximumNumberOfLines, linesFitting(r.height(), lineHeightOf(attrs)));
    // Without an explicit maximum, lines that do not fit the height are left out with no ellipsis.
    req.truncateLast = attrs.maximumNumberOfLines > 0;
    TextEngine::shared().layout(text, attrs, req, [&](const LaidOutText& laid) {
        const bool clip = attrs.lineBreakMode == LineBreakMode::Clipping;
        // Clipping is laid out without a width limit, so its lines can run past the rect and the
        // context has to cut them.
        if (clip) {
            ctx.save();
            ctx.clipToRect(r);
        }
        drawLines(ctx, laid, r.minX(), r.minY(), r.width(), attrs.alignment, attrs.color);
        if (clip) ctx.restore();
    });
}

}  // namespace ui
