#include "platform/graphics/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"

namespace {

using cg::Rect;
using cg::Size;
using ui::Font;
using ui::LineBreakMode;
using ui::TextAttributes;

constexpr unsigned kLineFragment = ui::StringDrawingUsesLineFragmentOrigin | ui::StringDrawingUsesFontLeading;

// The box of the pixels with any ink (alpha above a threshold); null when there are none.
Rect inkBox(const cg::Context& ctx, int threshold = 40) {
    int x1 = ctx.pixelWidth(), y1 = ctx.pixelHeight(), x2 = -1, y2 = -1;
    for (int y = 0; y < ctx.pixelHeight(); ++y)
        for (int x = 0; x < ctx.pixelWidth(); ++x)
            if (ctx.pixelAt(x, y).a > threshold) {
                x1 = std::min(x1, x), x2 = std::max(x2, x);
                y1 = std::min(y1, y), y2 = std::max(y2, y);
            }
    if (x2 < 0) return Rect::null();
    return Rect(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

TEST(FontTest, MetricsAreConsistentAndScaleWithSize) {
    const Font f = Font::systemFont(17);
    EXPECT_GT(f.ascender(), 0);
    EXPECT_LT(f.descender(), 0);
    EXPECT_DOUBLE_EQ(f.lineHeight(), f.ascender() - f.descender() + f.leading());
    EXPECT_GT(f.capHeight(), f.xHeight());
    EXPECT_LT(f.capHeight(), f.ascender());
    // Twice the size, twice the metrics.
    const Font big = f.withSize(34);
    EXPECT_NEAR(big.lineHeight(), 2 * f.lineHeight(), 0.01);
    EXPECT_NEAR(big.ascender(), 2 * f.ascender(), 0.01);
    // The fixed families give fixed metrics: Liberation Sans' ascent and descent per em.
    EXPECT_NEAR(Font::systemFont(100).ascender(), 90.5, 0.1);
    EXPECT_NEAR(Font::systemFont(100).descender(), -21.2, 0.1);
}

TEST(FontTest, NamedFontsFallBackToTheSystemFamilies) {
    struct Case {
        const char* name;
        bool bold, italic;
    } cases[] = {
        {"HiraMinProN-W3", false, false}, {"HiraKakuProN-W6", true, false},
        {"Helvetica-Bold", true, false},  {"Helvetica-Oblique", false, true},
        {"NoSuchFont", false, false},     {"Arial-BoldItalicMT", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Font f = Font::named(c.name, 14);
        EXPECT_EQ(f.fontName(), c.name);
        EXPECT_EQ(f.pointSize(), 14);
        EXPECT_EQ(f.isBold(), c.bold);
        EXPECT_EQ(f.isItalic(), c.italic);
        EXPECT_NEAR(f.lineHeight(), Font::systemFont(14).lineHeight(), 0.5);
    }
    EXPECT_EQ(Font::systemFont(0).pointSize(), Font::kSystemFontSize);
    EXPECT_EQ(Font::boldSystemFont(12).fontName(), ".SystemFont-Bold");
    EXPECT_NE(Font::boldSystemFont(12), Font::systemFont(12));
}

TEST(TextMeasureTest, SizeOfOneLine) {
    const Font f = Font::systemFont(17);
    const Size hello = ui::sizeWithFont("Hello", f);
    const Size helloWorld = ui::sizeWithFont("Hello world", f);
    EXPECT_GT(hello.width, 0);
    EXPECT_GT(helloWorld.width, hello.width);
    EXPECT_DOUBLE_EQ(hello.height, f.lineHeight());
    EXPECT_GT(ui::sizeWithFont("Hello", Font::boldSystemFont(17)).width, hello.width);
    EXPECT_NEAR(ui::sizeWithFont("Hello", f.withSize(34)).width, 2 * hello.width, 0.05);
    // Same text, same size, every time (and on every machine with these fonts).
    EXPECT_EQ(ui::sizeWithFont("Hello", f), hello);
    EXPECT_NEAR(hello.width, 38.74, 0.05);

    EXPECT_EQ(ui::sizeWithFont("", f), Size(0, 0));
    // Newlines still break; the widest line counts.
    const Size two = ui::sizeWithFont("Hello\nHello world", f);
    EXPECT_DOUBLE_EQ(two.height, 2 * f.lineHeight());
    EXPECT_DOUBLE_EQ(two.width, helloWorld.width);
    // Invalid UTF-8 is measured, not rejected.
    EXPECT_GT(ui::sizeWithFont(std::string("ab\xff\xfe"
                                           "cd"),
                               f)
                  .width,
              0);
}

TEST(TextMeasureTest, BoundingRectWrapsWithinTheWidth) {
    const TextAttributes attrs(Font::systemFont(14));
    const std::string text = "The quick brown fox jumps over the lazy dog and keeps running far away";
    const double lh = attrs.font.lineHeight();
    const Rect wide = ui::boundingRect(text, Size(2000, 0), kLineFragment, attrs);
    const Rect medium = ui::boundingRect(text, Size(200, 0), kLineFragment, attrs);
    const Rect narrow = ui::boundingRect(text, Size(80, 0), kLineFragment, attrs);
    EXPECT_EQ(wide.origin, cg::Point(0, 0));
    EXPECT_DOUBLE_EQ(wide.height(), lh);
    EXPECT_GT(medium.height(), wide.height());
    EXPECT_GT(narrow.height(), medium.height());
    EXPECT_LE(medium.width(), 200);
    EXPECT_LE(narrow.width(), 80);
    // Heights are whole lines.
    const double lines = narrow.height() / lh;
    EXPECT_NEAR(lines, std::round(lines), 1e-9);
    EXPECT_EQ(ui::numberOfLines(text, Size(80, 0), attrs), static_cast<int>(std::round(lines)));

    // A word longer than the width is broken inside (word wrapping falls back to characters).
    const Rect longWord =
        ui::boundingRect("Supercalifragilisticexpialidocious", Size(60, 0), kLineFragment, attrs);
    EXPECT_LE(longWord.width(), 60);
    EXPECT_GT(longWord.height(), lh);

    // The height limit counts only the lines that fit (at least one).
    EXPECT_DOUBLE_EQ(ui::boundingRect(text, Size(80, 2.5 * lh), kLineFragment, attrs).height(), 2 * lh);
    EXPECT_DOUBLE_EQ(ui::boundingRect(text, Size(80, 1), kLineFragment, attrs).height(), lh);

    // Without the line-fragment origin: one line, origin at the baseline.
    const Rect baseline = ui::boundingRect(text, Size(80, 0), 0, attrs);
    EXPECT_DOUBLE_EQ(baseline.height(), lh);
    EXPECT_DOUBLE_EQ(baseline.origin.y, -attrs.font.ascender());
    EXPECT_DOUBLE_EQ(baseline.width(), wide.width());
}

TEST(TextMeasureTest, LineBreakModes) {
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta";
    const double width = 120;
    auto measure = [&](LineBreakMode mode, int maxLines = 0) {
        TextAttributes a(Font::systemFont(15));
        a.lineBreakMode = mode;
        a.maximumNumberOfLines = maxLines;
        return ui::boundingRect(text, Size(width, 0), kLineFragment, a);
    };
    const double lh = Font::systemFont(15).lineHeight();
    const Rect word = measure(LineBreakMode::WordWrapping);
    const Rect chars = measure(LineBreakMode::CharWrapping);
    EXPECT_GT(word.height(), lh);
    // Breaking anywhere never needs more lines than breaking between words.
    EXPECT_LE(chars.height(), word.height());
    EXPECT_GT(chars.width(), width - 15);  // char wrapping fills its lines

    // The truncating modes and clipping do not wrap.
    for (LineBreakMode m :
         {LineBreakMode::TruncatingHead, LineBreakMode::TruncatingMiddle, LineBreakMode::TruncatingTail}) {
        const Rect r = measure(m);
        EXPECT_DOUBLE_EQ(r.height(), lh);
        EXPECT_LE(r.width(), width);
    }
    const Rect clipped = measure(LineBreakMode::Clipping);
    EXPECT_DOUBLE_EQ(clipped.height(), lh);
    EXPECT_GT(clipped.width(), width);  // measured whole; drawing clips it

    // A line limit keeps that many lines.
    EXPECT_DOUBLE_EQ(measure(LineBreakMode::WordWrapping, 2).height(), 2 * lh);
    EXPECT_LE(measure(LineBreakMode::WordWrapping, 2).width(), width);
}

// Texts that are only measured share one reused layout; drawn ones are kept laid out. Each
// measurement, taken right after others of other settings, is what the same text gives once it
// has been drawn with those settings.
TEST(TextMeasureTest, MeasuringInTurnWithOtherSettingsAgreesWithTheDrawnLayout) {
    struct Case {
        LineBreakMode mode;
        Font font;
        double width;
        int maxLines;
        ui::TextAlignment alignment;
    };
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
    const Case cases[] = {
        {LineBreakMode::TruncatingTail, Font::systemFont(15), 90, 0, ui::TextAlignment::Left},
        {LineBreakMode::WordWrapping, Font::systemFont(15), 90, 0, ui::TextAlignment::Left},
        {LineBreakMode::CharWrapping, Font::boldSystemFont(19), 130, 0, ui::TextAlignment::Justified},
        {LineBreakMode::TruncatingMiddle, Font::systemFont(11), 60, 0, ui::TextAlignment::Left},
        {LineBreakMode::WordWrapping, Font::systemFont(15), 300, 2, ui::TextAlignment::Center},
        {LineBreakMode::Clipping, Font::systemFont(15), 90, 0, ui::TextAlignment::Left},
    };
    auto attrsOf = [](const Case& c) {
        TextAttributes a(c.font);
        a.lineBreakMode = c.mode;
        a.maximumNumberOfLines = c.maxLines;
        a.alignment = c.alignment;
        return a;
    };
    std::vector<Rect> measured;
    std::vector<int> lines;
    for (const Case& c : cases) {
        measured.push_back(ui::boundingRect(text, Size(c.width, 0), kLineFragment, attrsOf(c)));
        lines.push_back(ui::numberOfLines(text, Size(c.width, 0), attrsOf(c)));
    }
    auto ctx = cg::Context::makeImage(Size(320, 200));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const TextAttributes a = attrsOf(cases[i]);
        ui::drawText(*ctx, text, Rect(0, 0, cases[i].width, 200), a);
        EXPECT_EQ(ui::boundingRect(text, Size(cases[i].width, 0), kLineFragment, a), measured[i]);
        EXPECT_EQ(ui::numberOfLines(text, Size(cases[i].width, 0), a), lines[i]);
    }
    // The settings made a difference: the wrapped text is taller than the truncated one.
    EXPECT_GT(measured[1].height(), measured[0].height());
}

TEST(TextMeasureTest, ChineseAndJapaneseUseTheCjkFont) {
    // IPAGothic's ideographs are one em wide; a missing-glyph box would not be.
    const Font f = Font::systemFont(20);
    EXPECT_NEAR(ui::sizeWithFont("日本語", f).width, 60, 0.01);
    EXPECT_NEAR(ui::sizeWithFont("中文", f).width, 40, 0.01);
    // Mixed text measures as the sum of its parts.
    EXPECT_NEAR(ui::sizeWithFont("abc日本", f).width, ui::sizeWithFont("abc", f).width + 40, 0.5);
}

TEST(TextMeasureTest, MeasuringAndDrawingFromSeveralThreadsAgree) {
    // Background drawing (tiled pages, thumbnails) measures text off the main thread.
    const TextAttributes attrs(Font::systemFont(13));
    const std::string text = "Measured on many threads at once, always the same";
    const Rect expected = ui::boundingRect(text, Size(150, 0), kLineFragment, attrs);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            auto ctx = cg::Context::makeImage(Size(160, 80));
            for (int i = 0; i < 50; ++i) {
                if (ui::boundingRect(text, Size(150, 0), kLineFragment, attrs) != expected) ++mismatches[t];
                ui::drawText(*ctx, text, Rect(0, 0, 150, 80), attrs);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(TextDrawTest, CjkGlyphsAreRealGlyphsNotBoxes) {
    // "一" is a single horizontal stroke: wide and flat. A missing-glyph box would be as tall as
    // the line with ink on its sides.
    auto ctx = cg::Context::makeImage(Size(60, 60));
    ui::drawText(*ctx, "一", cg::Point(5, 5), TextAttributes(Font::systemFont(40)));
    const Rect ink = inkBox(*ctx);
    ASSERT_FALSE(ink.isNull()) << "nothing drawn";
    EXPECT_GT(ink.width(), 25);
    EXPECT_LT(ink.height(), 8);

    // "口" is a box drawn by the font: it has an empty middle, where "田" has its cross.
    auto a = cg::Context::makeImage(Size(60, 60));
    auto b = cg::Context::makeImage(Size(60, 60));
    ui::drawText(*a, "口", cg::Point(5, 5), TextAttributes(Font::systemFont(40)));
    ui::drawText(*b, "田", cg::Point(5, 5), TextAttributes(Font::systemFont(40)));
    const Rect box = inkBox(*a);
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(a->pixelAt(static_cast<int>(box.midX()), static_cast<int>(box.midY())).a, 0);
    EXPECT_GT(b->pixelAt(static_cast<int>(box.midX()), static_cast<int>(box.midY())).a, 100);
}

TEST(TextDrawTest, DrawsInItsColourWithinTheRectAndAligned) {
    struct Case {
        ui::TextAlignment alignment;
        double expectedCentre;  // where the ink's middle should fall in a 200-wide rect at x = 10
    } cases[] = {
        {ui::TextAlignment::Left, -1},
        {ui::TextAlignment::Center, 110},
        {ui::TextAlignment::Right, -1},
    };
    TextAttributes attrs(Font::systemFont(20), ui::Color::red());
    const double textWidth = ui::sizeWithAttributes("Hello", attrs).width;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        auto ctx = cg::Context::makeImage(Size(220, 40));
        attrs.alignment = c.alignment;
        ui::drawText(*ctx, "Hello", Rect(10, 5, 200, 30), attrs);
        const Rect ink = inkBox(*ctx);
        ASSERT_FALSE(ink.isNull());
        EXPECT_GE(ink.minY(), 5);
        EXPECT_LE(ink.maxY(), 35);
        EXPECT_NEAR(ink.width(), textWidth, 4);
        if (c.alignment == ui::TextAlignment::Left) {
            EXPECT_NEAR(ink.minX(), 10, 3);
        } else if (c.alignment == ui::TextAlignment::Right) {
            EXPECT_NEAR(ink.maxX(), 210, 3);
        } else {
            EXPECT_NEAR(ink.midX(), c.expectedCentre, 2);
        }
        // Solid strokes carry the colour.
        bool sawRed = false;
        for (int y = 0; y < 40 && !sawRed; ++y)
            for (int x = 0; x < 220; ++x)
                if (ctx->pixelAt(x, y) == cg::Pixel{255, 0, 0, 255}) sawRed = true;
        EXPECT_TRUE(sawRed);
    }
}

TEST(TextDrawTest, WrappedTextDrawsOnTheLinesItMeasures) {
    TextAttributes attrs(Font::systemFont(16));
    const std::string text = "one two three four five six seven eight";
    const Rect measured = ui::boundingRect(text, Size(100, 0), kLineFragment, attrs);
    auto ctx = cg::Context::makeImage(Size(120, 200));
    ui::drawText(*ctx, text, Rect(0, 0, 100, 200), attrs);
    const Rect ink = inkBox(*ctx);
    ASSERT_FALSE(ink.isNull());
    EXPECT_LE(ink.maxX(), 101);
    EXPECT_LE(ink.maxY(), measured.height() + 1);  // antialiasing may touch the next pixel row
    EXPECT_GT(ink.maxY(), measured.height() - attrs.font.lineHeight());  // the last line has ink

    // Lines that do not fit in the rect's height are not drawn.
    auto shortCtx = cg::Context::makeImage(Size(120, 200));
    ui::drawText(*shortCtx, text, Rect(0, 0, 100, attrs.font.lineHeight() * 1.5), attrs);
    EXPECT_LE(inkBox(*shortCtx).maxY(), attrs.font.lineHeight() + 1);

    // Text takes the context's alpha, and drawing leaves the current path alone.
    auto faded = cg::Context::makeImage(Size(120, 40));
    faded->addRect(Rect(0, 0, 3, 3));
    faded->setAlpha(0.5);
    ui::drawText(*faded, "Hello", cg::Point(0, 0), TextAttributes(Font::boldSystemFont(30)));
    int maxAlpha = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) maxAlpha = std::max<int>(maxAlpha, faded->pixelAt(x, y).a);
    EXPECT_NEAR(maxAlpha, 128, 2);
    EXPECT_EQ(faded->pathBoundingBox(), Rect(0, 0, 3, 3));
}

TEST(TextDrawTest, ClippingModeClipsToTheRect) {
    TextAttributes attrs(Font::systemFont(20));
    attrs.lineBreakMode = LineBreakMode::Clipping;
    auto ctx = cg::Context::makeImage(Size(200, 40));
    ui::drawText(*ctx, "A long line that does not fit", Rect(0, 0, 50, 40), attrs);
    const Rect ink = inkBox(*ctx, 0);
    ASSERT_FALSE(ink.isNull());
    EXPECT_LE(ink.maxX(), 50);

    TextAttributes tail(Font::systemFont(20));
    tail.lineBreakMode = LineBreakMode::TruncatingTail;
    auto ctx2 = cg::Context::makeImage(Size(200, 40));
    ui::drawText(*ctx2, "A long line that does not fit", Rect(0, 0, 80, 40), tail);
    EXPECT_LE(inkBox(*ctx2, 0).maxX(), 81);
}

}  // namespace
