// The text annotation item: measuring in both fonts, hit test and drag, its XML element.

#include <gtest/gtest.h>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/viewers/pageimage/PSStraightLineView.h"
#include "Classes/viewers/pageimage/PSTextShowLayer.h"
#include "platform/graphics/Text.h"
#include "platform/xml/XmlDocument.h"
#include "tests/viewers/AnnotationTestSupport.h"

namespace {

// Installs a brand configuration whose server version enables font types or not.
class FontTypeConfig {
public:
    // Both fixed versions stand for one side of the switch: 2.5.0 makes the item write its font
    // element, 2.4.0 leaves it out. The delegate is installed globally, so the object has to live
    // as long as the code that reads the configuration.
    explicit FontTypeConfig(bool enabled) {
        auto delegate = std::make_shared<AppDelegateShared>();
        config_ = std::make_shared<OemConfig>();
        config_->setCurrentServerVersion(std::string(enabled ? "2.5.0" : "2.4.0"));
        delegate->setConfig(config_);
        commonAppDelegate::setObject(delegate);
    }
    // Clears the global delegate instead of putting back an earlier one, so two of these must not
    // be nested: the end of the inner one would leave the outer one without a delegate.
    ~FontTypeConfig() { commonAppDelegate::setObject(nullptr); }

private:
    std::shared_ptr<OemConfig> config_;
};

// Red text on half transparent yellow is what the colour and pixel checks below count on. The
// position and the measured size stay unset; a test sets them itself or lets drawInContext()
// measure.
std::shared_ptr<PSTextShowLayer> textItem(const std::string& text, std::int64_t type, double size) {
    auto item = std::make_shared<PSTextShowLayer>();
    item->setText(text);
    item->setTextFontType(type);
    item->setTextFontSize(size);
    item->setTextColor(ui::Color::red());
    item->setBackColor(ui::Color::rgba(1, 1, 0, 0.5));
    return item;
}

// An unset text differs from an empty one: text() and both colours hold no value until they are
// set.
TEST(PSTextShowLayer, Defaults) {
    PSTextShowLayer item;
    EXPECT_EQ(item.textFontSize(), 6);
    EXPECT_EQ(item.textFontType(), 0);
    EXPECT_FALSE(item.text());
    EXPECT_FALSE(item.textColor());
    EXPECT_FALSE(item.backColor());
    EXPECT_TRUE(item.drawsOnlyMiddleHandleRow());
}

// Type 7 is there to show that a type other than 0 gives mincho, not just type 1. The expected
// sizes come from measuring single lines, so they hold for whichever font metrics the platform
// supplies.
TEST(PSTextShowLayer, BlocksMeasuredInBothFonts) {
    for (std::int64_t type : {0, 1, 7}) {
        const ui::Font font = PSTextShowLayer::fontFor(type, 20);
        EXPECT_EQ(font.fontName() == PSTextShowLayer::kMinchoFontName, type != 0);
        const double line = font.lineHeight();
        const cg::Size ab = ui::sizeWithAttributes("ab", ui::TextAttributes(font));
        const cg::Size cdef = ui::sizeWithAttributes("cdef", ui::TextAttributes(font));
        const std::string longLine(400, 'w');
        const cg::Size longSize = ui::sizeWithAttributes(longLine, ui::TextAttributes(font));
        // A block is as wide as its widest line and as high as its lines together. "ab\n\ncdef"
        // has the width of "cdef" and three lines of height, the middle one a bare line height. An
        // empty text still gets one line height, with width 0.
        struct Case {
            std::string text;
            double width, height;
        } cases[] = {
            {"ab", ab.width, ab.height},
            {"ab\n\ncdef", cdef.width, ab.height + line + cdef.height},  // the empty line: a line height
            {"ab\n", ab.width, ab.height + line},                        // a trailing line break
            {"", 0, line},
            {longLine, longSize.width, longSize.height},                 // never wrapped
        };
        for (const auto& c : cases) {
            const cg::Size size = PSTextShowLayer::measureText(c.text, font);
            EXPECT_NEAR(size.width, c.width, 1e-6) << type << " " << c.text.size();
            EXPECT_NEAR(size.height, c.height, 1e-6) << type << " " << c.text.size();
            // Drawing stores the same size.
            auto item = textItem(c.text, type, 20);
            auto ctx = cg::Context::makeImage({50, 50});
            item->drawInContext(*ctx);
            EXPECT_NEAR(item->currentSize().width, c.width, 1e-6);
            EXPECT_NEAR(item->currentSize().height, c.height, 1e-6);
        }
        // Guards the long case itself: 400 letters in one line must be wider than 2000, and a
        // height below two lines proves that the reference measurement did not wrap either.
        EXPECT_GT(longSize.width, 2000);
        EXPECT_LT(longSize.height, 2 * line);
    }
    // Gothic and mincho are different faces.
    const double gothic = ui::sizeWithAttributes("Hamburgefonts", ui::TextAttributes(PSTextShowLayer::fontFor(0, 40))).width;
    const double mincho = ui::sizeWithAttributes("Hamburgefonts", ui::TextAttributes(PSTextShowLayer::fontFor(1, 40))).width;
    // Equal widths would mean that both types end up with the same face, which the name check
    // above would not reveal.
    EXPECT_GT(std::abs(gothic - mincho), 1.0);
}

// The body is 10 x 8 at (100, 100), so its centre is (105, 104) and the widened body covers x 93
// to 117 and y 92 to 116. The squares on the sides reach from 88 to 112 and from 98 to 122. That
// makes (88, 104) a hit on the very edge, while 86 and 123 miss on the sides and y = 117 misses
// below. Status 9 is the move and -1 a miss, which is also the answer for an unselected item.
TEST(PSTextShowLayer, PressStatusAndDrag) {
    auto canvas = std::make_shared<RecordingCanvas>();
    auto item = textItem("x", 0, 10);
    item->setDelegate(canvas);
    item->setStartPt({100, 100});
    item->setCurrentSize({10, 8});  // narrower and lower than the handle size 24
    struct Case {
        cg::Point q;
        int expected;
    } cases[] = {
        {{105, 104}, 9}, {{93, 92}, 9},    // the body widened to 24 x 24 around its centre
        {{88, 104}, 9},                    // the left side square (centre (100, 104))
        {{121, 104}, 9},                   // the right side square (centre (110, 104))
        {{105, 117}, -1}, {{123, 104}, -1}, {{86, 104}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(item->getPSSelectViewPressStatus(c.q), -1) << "unselected";
        item->setIsSelected(true);
        EXPECT_EQ(item->getPSSelectViewPressStatus(c.q), c.expected) << c.q.x << "," << c.q.y;
        item->setIsSelected(false);
    }

    // A drag shifts the drawing; startPt moves only at the lift.
    item->setIsSelected(true);
    item->setCurrentPressStatus(9);
    item->setPSSelectViewPressStatusUseStartPoint({105, 104});
    item->setPSSelectViewPressStatusUseMovePoint({155, 124});
    EXPECT_EQ(item->startPt().x, 100);
    // The shift counts from the press point, not from the last move: (165, 134) - (105, 104) =
    // (60, 30) takes the start from (100, 100) to (160, 130).
    item->setPSSelectViewPressStatusUseEndPoint({165, 134});
    EXPECT_EQ(item->startPt().x, 160);
    EXPECT_EQ(item->startPt().y, 130);
    // The press status of a side handle is the move: no stretch can start.
    item->setCurrentPressStatus(3);
    item->setPSSelectViewPressStatusUseStartPoint({160, 134});
    item->setPSSelectViewPressStatusUseEndPoint({100, 134});
    // As a move, this drag would have brought x back to 100; with status 3 the item stays where it
    // is.
    EXPECT_EQ(item->startPt().x, 160);
}

// Yellow has a red component of 1 and blue has 0, so the check on the background would notice if
// the new colour reached it. The width of 9 must not become the font size, which stays 10.
TEST(PSTextShowLayer, ColourFromTheToolBarChangesTheTextColourOnly) {
    auto item = textItem("x", 0, 10);
    item->updateCurrentColorAndWidthBase(ui::Color::blue(), 9);
    EXPECT_EQ(item->textColor()->blueComponent(), 1);
    EXPECT_EQ(item->backColor()->redComponent(), 1);
    EXPECT_EQ(item->textFontSize(), 10);
}

// The item covers (100, 100) to (150, 120). The first band ends at x = 160 and holds both corners.
// The second ends exactly at 150, which counts as outside, and the third starts at 120, right of
// the left-top corner.
TEST(PSTextShowLayer, RubberBandNeedsBothCorners) {
    auto canvas = std::make_shared<RecordingCanvas>();
    auto item = textItem("x", 0, 10);
    item->setDelegate(canvas);
    item->setStartPt({100, 100});
    item->setCurrentSize({50, 20});
    EXPECT_TRUE(item->viewIsInRect({90, 90, 70, 40}));
    EXPECT_FALSE(item->viewIsInRect({90, 90, 60, 40}));  // the right-bottom corner on the far edge
    EXPECT_FALSE(item->viewIsInRect({120, 90, 70, 40}));
}

// Numbers are cut, not rounded: 0.5 * 255 = 127.5 becomes 127 and size 20.7 becomes 20. Position
// and size are cut separately, so the right edge is 10 + 50 = 60, where cutting the sum 10.6 +
// 50.9 = 61.5 would give 61. Colours are written with alpha first. The "]]>" in the text would end
// a CDATA section, so it is split over two sections, which the parser joins again.
TEST(PSTextShowLayer, ElementWithAndWithoutFontType) {
    auto item = textItem("a]]>b\nc", 1, 20.7);
    item->setTextColor(ui::Color::rgba(1, 0.5, 0, 1));
    item->setBackColor(ui::Color::rgba(0, 0, 1, 1));
    item->setStartPt({10.6, 20.4});
    item->setCurrentSize({50.9, 30.2});
    // The y of the start element is the top plus an ascender. It comes from the system font at the
    // uncut size 20.7, although this item has type 1.
    const int ascender = static_cast<int>(20 + ui::Font::systemFont(20.7).ascender());
    const std::string common =
        "<item type=\"text\"><color>255,255,127,0</color><weight>20</weight>"
        "<text><![CDATA[a]]]><![CDATA[]>b\nc]]></text><start>10," + std::to_string(ascender) +
        "</start><lefttop>10,20</lefttop><righttop>60,20</righttop><rightbottom>60,50</rightbottom>"
        "<leftbottom>10,50</leftbottom><bgcolor>255,0,0,255</bgcolor>";
    {
        FontTypeConfig config(true);
        std::string xml;
        item->writeXMLString(&xml);
        EXPECT_EQ(xml, common + "<font>1</font></item>");
        auto doc = ns::XmlDocument::parse(xml);
        ASSERT_TRUE(doc);
        auto back = PSTextShowLayer::parseFromXmlData(doc->root());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back->text(), "a]]>b\nc");
        EXPECT_EQ(back->textFontType(), 1);
        EXPECT_EQ(back->textFontSize(), 20);
        EXPECT_EQ(back->startPt().x, 10);
        // The position is read from lefttop; taken from the start element, y would be too large by
        // the ascender.
        EXPECT_EQ(back->startPt().y, 20);
        EXPECT_EQ(back->currentSize().width, 50);  // rightbottom relative to lefttop
        EXPECT_EQ(back->currentSize().height, 30);
        EXPECT_EQ(back->backColor()->blueComponent(), 1);
    }
    {
        FontTypeConfig config(false);
        std::string xml;
        item->writeXMLString(&xml);
        EXPECT_EQ(xml, common + "</item>");
        auto doc = ns::XmlDocument::parse(xml);
        auto back = PSTextShowLayer::parseFromXmlData(doc->root());
        // With no font element in the XML the type falls back to 0, so the item's type 1 is lost
        // here.
        EXPECT_EQ(back->textFontType(), 0);
    }
}

// The rectangle comes from both corners whichever element comes first, and what is read writes
// and reads back the same: a corner is never written past what the reader holds (an int), not
// even for an item whose measured size reaches past it.
TEST(PSTextShowLayer, TheRectangleComesFromBothCornersAndWritesBackAsRead) {
    FontTypeConfig config(false);
    const auto parse = [](const std::string& xml) {
        auto doc = ns::XmlDocument::parse(xml);
        return doc ? PSTextShowLayer::parseFromXmlData(doc->root()) : nullptr;
    };
    const auto written = [](const PSTextShowLayer& item) {
        std::string xml;
        item.writeXMLString(&xml);
        return xml;
    };
    // The size is right-bottom minus left-top, computed beyond the range of an int: 50 -
    // (-2147483648) = 2147483698. Corners in reverse order give a negative size, 10 - 60 = -50,
    // which is kept as it is so that writing reaches the same corner again.
    struct Case {
        const char* name;
        std::string corners;
        cg::Rect rect;
    } cases[] = {
        {"left-top first", "<lefttop>10,20</lefttop><rightbottom>60,50</rightbottom>", {10, 20, 50, 30}},
        {"right-bottom first", "<rightbottom>60,50</rightbottom><lefttop>10,20</lefttop>", {10, 20, 50, 30}},
        {"right-bottom first, at an int's end",
         "<rightbottom>2147483647,50</rightbottom><lefttop>9,-2147483648</lefttop>",
         {9, -2147483648.0, 2147483638, 2147483698}},
        {"right-bottom left of and above left-top",
         "<lefttop>60,50</lefttop><rightbottom>10,20</rightbottom>",
         {60, 50, -50, -30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Colour, weight and background are left out on purpose: the reader has to return an item
        // without them.
        const auto item = parse("<item type=\"text\"><text>a</text>" + c.corners + "</item>");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->startPt(), c.rect.origin);
        EXPECT_EQ(item->currentSize(), c.rect.size);
        const std::string xml = written(*item);
        const auto back = parse(xml);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->startPt(), c.rect.origin);
        EXPECT_EQ(back->currentSize(), c.rect.size);
        // Comparing the second output with the first also covers the elements that the corners do
        // not show.
        EXPECT_EQ(written(*back), xml);
    }

    // Measured wider than the int's range leaves room for: the corner is written at its end, and
    // the item reads back with the size that fits.
    auto wide = textItem("a", 0, 20);
    wide->setStartPt({2147483640, 10});
    wide->setCurrentSize({100, 30});
    const std::string xml = written(*wide);
    EXPECT_NE(xml.find("<rightbottom>2147483647,40</rightbottom>"), std::string::npos) << xml;
    const auto back = parse(xml);
    ASSERT_TRUE(back);
    // The uncapped corner would be 2147483640 + 100, past the end of an int. Capped, it leaves
    // 2147483647 - 2147483640 = 7 for the width; the height is untouched, as 10 + 30 = 40 fits.
    EXPECT_EQ(back->currentSize(), (cg::Size{7, 30}));
    EXPECT_EQ(written(*back), xml);
}

// Draws over an opaque white page, because the expected pixel values depend on it: the half
// transparent yellow only gives a known blue value on a known ground.
TEST(PSTextShowLayer, PageWithTextItemsInBothFonts) {
    auto canvas = std::make_shared<RecordingCanvas>();
    auto ctx = cg::Context::makeImage({600, 400});
    ctx->setFillColor(1, 1, 1, 1);
    ctx->fillRect({0, 0, 600, 400});
    ctx->setLineCap(cg::LineCap::Round);

    auto gothic = textItem("Gothic text\n\n注釈のテキスト", 0, 28);
    gothic->setStartPt({40, 40});
    auto mincho = textItem("Mincho text\n明朝の注釈", 1, 28);
    mincho->setStartPt({40, 220});
    mincho->setBackColor(ui::Color::rgba(0.8, 0.9, 1, 1));
    mincho->setTextColor(ui::Color::blue());
    mincho->setDelegate(canvas);
    mincho->setIsSelected(true);
    auto line = std::make_shared<PSStraightLineView>();
    line->setDrawColor(ui::Color::red());
    line->setStartPoint({350, 60});
    line->setEndPoint({550, 300});
    // Drawing also measures, so the sizes that the pixel checks use exist only after this loop.
    for (auto item : std::vector<std::shared_ptr<PSDrawBaseView>>{gothic, mincho, line}) item->drawInContext(*ctx);
    writeSnapshot(*ctx, "annotation_text_items");

    // The background fits the block exactly; the selected item shows the middle row of handles.
    const cg::Size g = gothic->currentSize();
    // In the empty middle line, at both ends of the block.
    const cg::Pixel inside = ctx->pixelAt(41, static_cast<int>(40 + g.height / 2));
    // Yellow and white differ in blue alone: half of 255 and half of 0 give 127.5, hence 127 with
    // a tolerance of 1. The empty middle line keeps glyphs away from the sampled points.
    EXPECT_NEAR(inside.b, 127, 1) << inside;  // yellow at 50 % over white
    const cg::Pixel insideRight = ctx->pixelAt(static_cast<int>(40 + g.width - 1), static_cast<int>(40 + g.height / 2));
    EXPECT_NEAR(insideRight.b, 127, 1) << insideRight;
    const cg::Pixel outside = ctx->pixelAt(static_cast<int>(40 + g.width + 2), static_cast<int>(40 + g.height / 2));
    EXPECT_EQ(outside.b, 255) << outside;
    const cg::Size m = mincho->currentSize();
    auto isGrey = [](cg::Pixel p) { return p.r > 100 && p.r < 160 && p.g > 100 && p.g < 160 && p.b > 100 && p.b < 160; };
    // A handle is 24 wide and centred on the block's left edge at x = 40, so 40 - 12 is its outer
    // edge, outside the block's own background.
    EXPECT_TRUE(isGrey(ctx->pixelAt(static_cast<int>(40 - 12), static_cast<int>(220 + m.height / 2))));
    EXPECT_FALSE(isGrey(ctx->pixelAt(40 - 12, 220)));  // no top-left handle
    // Red glyph pixels in the first line of the gothic block.
    int red = 0;
    for (int x = 40; x < 40 + static_cast<int>(g.width); ++x) {
        for (int y = 40; y < 70; ++y) {
            const cg::Pixel p = ctx->pixelAt(x, y);
            // The yellow ground is as red as the glyphs but has full green, so the limit on green
            // keeps it out of the count, along with faint edge pixels.
            red += (p.r > 200 && p.g < 80) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 100);
}

}  // namespace
