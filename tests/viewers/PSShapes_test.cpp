// Line, rectangle and curve items: their XML elements, drawing, redraw areas and rubber bands.

#include <gtest/gtest.h>

#include <cmath>

#include "Classes/viewers/pageimage/PSCurveView.h"
#include "Classes/viewers/pageimage/PSStraightLineView.h"
#include "Classes/viewers/pageimage/PSStraightRectView.h"
#include "platform/xml/XmlDocument.h"
#include "tests/viewers/AnnotationTestSupport.h"

namespace {

ns::XmlNode parsedItem(const std::string& xml, std::optional<ns::XmlDocument>& holder) {
    holder = ns::XmlDocument::parse(xml);
    return holder ? holder->root() : ns::XmlNode();
}

std::string xmlOf(const PSDrawBaseView& item) {
    std::string xml;
    item.writeXMLString(&xml);
    return xml;
}

TEST(PSShapes, ItemElementsAreByteExact) {
    PSStraightLineView line;
    line.setDrawColor(ui::Color::rgba(1.0, 0.5, 0.0, 1));
    line.setLineWidth(3.9);
    line.setStartPoint({12.9, -3.7});
    line.setEndPoint({110, 20});
    EXPECT_EQ(xmlOf(line),
              "<item type=\"line\"><color>255,255,127,0</color><weight>3</weight><start>12,-3</start>"
              "<end>110,20</end></item>");

    PSStraightRectView rect;
    rect.setDrawColor(ui::Color::rgba(0, 0, 1, 1));
    rect.setLineWidth(6);
    rect.getpoints() = {cg::Point(10, 10), cg::Point(50, 10), cg::Point(50, 40), cg::Point(10, 40)};
    EXPECT_EQ(xmlOf(rect),
              "<item type=\"rect\"><color>255,0,0,255</color><weight>6</weight><lefttop>10,10</lefttop>"
              "<righttop>50,10</righttop><rightbottom>50,40</rightbottom><leftbottom>10,40</leftbottom></item>");

    PSCurveView curve;
    curve.setDrawColor(ui::Color::rgba(0, 1, 0, 1));
    struct Case {
        std::vector<cg::Point> points;
        const char* children;
    } cases[] = {
        {{{1, 2}, {3, 4}, {5, 6}, {7, 8}},
         "<start>1,2</start><middle>3,4</middle><middle>5,6</middle><end>7,8</end>"},
        {{{1, 2}, {3, 4}}, "<start>1,2</start><end>3,4</end>"},
        {{{1, 2}}, "<start>1,2</start>"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        curve.setPointArray(c.points);
        EXPECT_EQ(xmlOf(curve), std::string("<item type=\"curvilinear\"><color>255,0,255,0</color><weight>3</weight>") +
                                    c.children + "</item>");
    }
    // Nothing for a missing text.
    line.writeXMLString(nullptr);
}

TEST(PSShapes, ItemElementsReadBackToEqualItems) {
    std::optional<ns::XmlDocument> doc;

    PSStraightLineView line;
    line.setDrawColor(ui::Color::rgba(1.0, 0.5, 0.0, 1));
    line.setLineWidth(4);
    line.setStartPoint({10, 20});
    line.setEndPoint({-110, 2000});
    auto lineBack = PSStraightLineView::parseFromXmlData(parsedItem(xmlOf(line), doc));
    ASSERT_TRUE(lineBack);
    EXPECT_EQ(xmlOf(*lineBack), xmlOf(line));
    EXPECT_NEAR(lineBack->drawColor()->greenComponent(), 127 / 255.0, 1e-6);
    EXPECT_EQ(lineBack->drawColor()->alphaComponent(), 1.0);

    // A rotated rectangle keeps its corners in its own order.
    PSStraightRectView rect;
    rect.setDrawColor(ui::Color::rgba(0, 0, 1, 1));
    rect.getpoints() = {cg::Point(0, 0), cg::Point(0, 100), cg::Point(-50, 100), cg::Point(-50, 0)};
    auto rectBack = PSStraightRectView::parseFromXmlData(parsedItem(xmlOf(rect), doc));
    ASSERT_TRUE(rectBack);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rectBack->points()[i].x, rect.points()[i].x);
        EXPECT_EQ(rectBack->points()[i].y, rect.points()[i].y);
    }

    for (std::vector<cg::Point> points : {std::vector<cg::Point>{{1, 2}, {3, 4}, {5, 6}},
                                          std::vector<cg::Point>{{1, 2}, {3, 4}}, std::vector<cg::Point>{{7, 8}}}) {
        PSCurveView curve;
        curve.setDrawColor(ui::Color::rgba(0, 1, 0, 1));
        curve.setPointArray(points);
        auto back = PSCurveView::parseFromXmlData(parsedItem(xmlOf(curve), doc));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->pointArray().size(), points.size());
        EXPECT_EQ(xmlOf(*back), xmlOf(curve));
    }

    // An item without a colour (a malformed one) writes none and reads back without one.
    PSStraightLineView colourless;
    auto colourlessBack = PSStraightLineView::parseFromXmlData(parsedItem(xmlOf(colourless), doc));
    ASSERT_TRUE(colourlessBack);
    EXPECT_FALSE(colourlessBack->drawColor());

    EXPECT_FALSE(PSStraightLineView::parseFromXmlData(ns::XmlNode()));
    EXPECT_FALSE(PSCurveView::parseFromXmlData(ns::XmlNode()));
    EXPECT_FALSE(PSStraightRectView::parseFromXmlData(ns::XmlNode()));
}

TEST(PSShapes, ReaderRulesForChildren) {
    std::optional<ns::XmlDocument> doc;
    // The later child wins; unknown and misnamed children are skipped; curve points append in
    // document order whatever their name; malformed values fall back.
    auto line = PSStraightLineView::parseFromXmlData(parsedItem(
        "<item type=\"line\"><color>255,1,2</color><start>1,1</start><start>5,6</start><Start>9,9</Start>"
        "<junk>x</junk><weight></weight></item>",
        doc));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->drawColor());
    EXPECT_EQ(line->startPoint().x, 5);
    EXPECT_EQ(line->startPoint().y, 6);
    EXPECT_EQ(line->endPoint().x, 0);
    EXPECT_EQ(line->lineWidth(), 0);

    auto curve = PSCurveView::parseFromXmlData(parsedItem(
        "<item type=\"curvilinear\"><end>3,3</end><middle>2,2</middle><start>1,1</start><middle>1,2,3</middle></item>",
        doc));
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->pointArray().size(), 4u);
    EXPECT_EQ(curve->pointArray()[0].x, 3);
    EXPECT_EQ(curve->pointArray()[2].x, 1);
    EXPECT_EQ(curve->pointArray()[3].x, 0);
    EXPECT_EQ(curve->lineWidth(), 3);  // no weight: the default stays
}

TEST(PSShapes, NeedDisplayRectAndSelectionBox) {
    PSStraightLineView line;
    line.setLineWidth(3);
    cg::Rect r = line.getNeedDisplayRect({0, 0, 10, 10}, {5, 5, 10, 10});
    EXPECT_EQ(r.origin.x, -3);
    EXPECT_EQ(r.origin.y, -3);
    EXPECT_EQ(r.size.width, 21);
    EXPECT_EQ(r.size.height, 21);
    PSCurveView curve;
    curve.setLineWidth(0.5);
    r = curve.getNeedDisplayRect({10, 10, 0, 0}, {0, 20, 5, 5});
    EXPECT_EQ(r.origin.x, -0.5);
    EXPECT_EQ(r.origin.y, 9.5);
    EXPECT_EQ(r.size.width, 11);
    EXPECT_EQ(r.size.height, 16);

    cg::Rect empty = curve.getCurrentSelectRect();
    EXPECT_EQ(empty.size.width, 0);
    EXPECT_EQ(empty.origin.x, 0);
    curve.setPointArray({{5, 9}, {1, 30}, {8, 2}});
    cg::Rect box = curve.getCurrentSelectRect();
    EXPECT_EQ(box.origin.x, 1);
    EXPECT_EQ(box.origin.y, 2);
    EXPECT_EQ(box.size.width, 7);
    EXPECT_EQ(box.size.height, 28);
}

TEST(PSShapes, RubberBandCatchesItemsWhollyInside) {
    auto canvas = std::make_shared<RecordingCanvas>();
    canvas->bounds = {0, 0, 600, 800};
    PSStraightLineView line;
    line.setDelegate(canvas);
    line.setStartPoint({100, 100});
    line.setEndPoint({200, 150});
    EXPECT_TRUE(line.viewIsInRect({90, 90, 120, 70}));
    EXPECT_FALSE(line.viewIsInRect({90, 90, 110, 70}));   // the right end is outside
    EXPECT_FALSE(line.viewIsInRect({100, 100, 100, 50})); // right and bottom edges are outside
    // A line sticking out of the page is caught by a band that reaches the margin.
    line.setStartPoint({-40, 100});
    EXPECT_TRUE(line.viewIsInRect({5, 90, 300, 100}));
    EXPECT_FALSE(line.viewIsInRect({20, 90, 300, 100}));

    PSCurveView empty;
    empty.setDelegate(canvas);
    EXPECT_TRUE(empty.viewIsInRect({300, 300, 1, 1}));

    PSStraightRectView rect;
    rect.setDelegate(canvas);
    rect.getpoints() = {cg::Point(100, 100), cg::Point(200, 100), cg::Point(200, 200), cg::Point(100, 200)};
    EXPECT_TRUE(rect.viewIsInRect({50, 50, 200, 200}));
    EXPECT_FALSE(rect.viewIsInRect({150, 50, 200, 200}));
}

TEST(PSShapes, UpdateColourAndWidth) {
    PSStraightRectView rect;
    rect.updateCurrentColorAndWidthBase(ui::Color::blue(), 6);
    EXPECT_EQ(rect.lineWidth(), 6);
    EXPECT_EQ(rect.drawColor()->blueComponent(), 1);
    PSCurveView curve;
    curve.updateCurrentColorAndWidthBase(ui::Color::blue(), 6);
    EXPECT_EQ(curve.lineWidth(), 6);
    PSStraightLineView line;
    line.updateCurrentColorAndWidthBase(ui::Color::blue(), 6);
    EXPECT_EQ(line.lineWidth(), 6);
    EXPECT_EQ(line.drawColor()->redComponent(), 0);
}

TEST(PSShapes, CurvePathThroughMidpoints) {
    auto ctx = cg::Context::makeImage({100, 100});
    PSCurveView::drawCurveFromPointArray(*ctx, {{0, 0}, {10, 0}, {20, 10}});
    const auto elements = ctx->currentPath().elements();
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].type, cg::Path::ElementType::MoveTo);
    // Quadratic segments become cubic ones with the same ends: (0,0)->(5,0), then ->(15,5).
    EXPECT_NEAR(elements[1].points[2].x, 5, 1e-9);
    EXPECT_NEAR(elements[1].points[2].y, 0, 1e-9);
    EXPECT_NEAR(elements[2].points[2].x, 15, 1e-9);
    EXPECT_NEAR(elements[2].points[2].y, 5, 1e-9);
    // The second segment's control point (10, 0) as a cubic: 2/3 of the way from each end
    // (cairo keeps path points in fixed point).
    EXPECT_NEAR(elements[2].points[0].x, 5 + 2.0 / 3.0 * 5, 1e-2);
    EXPECT_NEAR(elements[2].points[1].y, 5 - 2.0 / 3.0 * 5, 1e-2);

    auto one = cg::Context::makeImage({10, 10});
    PSCurveView::drawCurveFromPointArray(*one, {{1, 1}});
    EXPECT_TRUE(one->isPathEmpty());
}

TEST(PSShapes, MovingALineShiftsTheDrawingAndTheEndsAtLiftOff) {
    auto canvas = std::make_shared<RecordingCanvas>();
    PSStraightLineView line;
    line.setDelegate(canvas);
    line.setDrawColor(ui::Color::red());
    line.setStartPoint({100, 100});
    line.setEndPoint({200, 100});
    line.setIsSelected(true);
    // The middle of a horizontal line is its top and bottom handle; beside it, the body.
    EXPECT_EQ(line.getPSSelectViewPressStatus({150, 100}), 1);
    line.setCurrentPressStatus(line.getPSSelectViewPressStatus({130, 100}));
    ASSERT_EQ(line.currentPressStatus(), 9);
    line.setPSSelectViewPressStatusUseStartPoint({130, 100});
    line.setPSSelectViewPressStatusUseMovePoint({160, 140});
    EXPECT_EQ(line.startPoint().x, 100);  // only the drawing moves

    auto ctx = cg::Context::makeImage({300, 300});
    line.drawInContext(*ctx);
    EXPECT_GT(ctx->pixelAt(160, 140).a, 200);  // the shifted line
    EXPECT_EQ(ctx->pixelAt(160, 100).r, 0);      // not the old place (selection fill is grey)

    line.setPSSelectViewPressStatusUseEndPoint({160, 140});
    line.setCurrentPressStatus(-1);
    EXPECT_EQ(line.startPoint().x, 130);
    EXPECT_EQ(line.startPoint().y, 140);
    EXPECT_EQ(line.endPoint().x, 230);
    EXPECT_EQ(line.endPoint().y, 140);
}

// Drawing: each kind into an image context, looked at through pixel probes.
class PSShapesDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        canvas = std::make_shared<RecordingCanvas>();
        ctx = cg::Context::makeImage({600, 400});
        ctx->setFillColor(1, 1, 1, 1);
        ctx->fillRect({0, 0, 600, 400});
        ctx->setLineCap(cg::LineCap::Round);
    }
    static bool isRed(cg::Pixel p) { return p.r > 200 && p.g < 60 && p.b < 60; }
    static bool isWhite(cg::Pixel p) { return p.r > 245 && p.g > 245 && p.b > 245; }

    std::shared_ptr<RecordingCanvas> canvas;
    std::unique_ptr<cg::Context> ctx;
};

TEST_F(PSShapesDrawing, LinesRotatedRectangleAndCurve) {
    auto line = [&](cg::Point a, cg::Point b) {
        auto l = std::make_shared<PSStraightLineView>();
        l->setDrawColor(ui::Color::red());
        l->setLineWidth(4);
        l->setStartPoint(a);
        l->setEndPoint(b);
        return l;
    };
    auto horizontal = line({10, 20}, {110, 20});
    auto vertical = line({10, 40}, {10, 140});
    auto dot = line({60, 80}, {60, 80});  // equal ends: not drawn
    auto colourless = line({30, 160}, {110, 160});
    colourless->setDrawColor(std::nullopt);

    // A rectangle rotated by 90 degrees about its top-left corner through the corner gesture.
    auto rect = std::make_shared<PSStraightRectView>();
    rect->setDelegate(canvas);
    rect->setDrawColor(ui::Color::red());
    rect->setLineWidth(4);
    rect->getpoints() = {cg::Point(300, 50), cg::Point(400, 50), cg::Point(400, 100), cg::Point(300, 100)};
    rect->setIsSelected(true);
    runGesture(*rect, 8, {400, 100}, {{250, 150}});
    rect->setIsSelected(false);
    // The corners after a rotation of +90 degrees (clockwise on screen) about (300, 50).
    EXPECT_NEAR(rect->points()[1].x, 300, 1e-3);
    EXPECT_NEAR(rect->points()[1].y, 150, 1e-3);
    EXPECT_NEAR(rect->points()[2].x, 250, 1e-3);
    cg::Rect box = rect->getCurrentSelectRect();
    EXPECT_NEAR(box.origin.x, 250, 1e-3);
    EXPECT_NEAR(box.size.width, 50, 1e-3);
    EXPECT_NEAR(box.size.height, 100, 1e-3);

    auto flat = std::make_shared<PSStraightRectView>();  // point 1 and 3 share a y: not drawn
    flat->setDrawColor(ui::Color::red());
    flat->getpoints() = {cg::Point(450, 300), cg::Point(550, 300), cg::Point(550, 300), cg::Point(450, 300)};

    auto curve = std::make_shared<PSCurveView>();
    curve->setDrawColor(ui::Color::red());
    curve->setLineWidth(4);
    std::vector<cg::Point> wave;
    for (int i = 0; i <= 40; ++i) wave.emplace_back(50 + i * 10, 300 + 40 * std::sin(i / 4.0));
    curve->setPointArray(wave);
    auto single = std::make_shared<PSCurveView>();
    single->setDrawColor(ui::Color::red());
    single->setPointArray({{500, 50}});

    for (auto item : std::vector<std::shared_ptr<PSDrawBaseView>>{horizontal, vertical, dot, colourless, rect, flat,
                                                                  curve, single}) {
        item->drawInContext(*ctx);
    }
    writeSnapshot(*ctx, "annotation_shapes");

    EXPECT_TRUE(isRed(ctx->pixelAt(60, 20)));
    EXPECT_TRUE(isRed(ctx->pixelAt(10, 90)));
    EXPECT_TRUE(isWhite(ctx->pixelAt(60, 80)));   // the dot
    EXPECT_TRUE(isWhite(ctx->pixelAt(70, 160)));  // no colour
    EXPECT_TRUE(isRed(ctx->pixelAt(300, 100)));   // the rotated rectangle's right side
    EXPECT_TRUE(isRed(ctx->pixelAt(250, 100)));   // its left side
    EXPECT_TRUE(isRed(ctx->pixelAt(275, 150)));   // its bottom
    EXPECT_TRUE(isWhite(ctx->pixelAt(350, 75)));  // where it was before
    EXPECT_TRUE(isWhite(ctx->pixelAt(500, 300))); // the flat rectangle
    EXPECT_TRUE(isWhite(ctx->pixelAt(500, 50)));  // the curve of one point
    // The curve passes through the midpoints of its samples.
    const cg::Point mid{(wave[10].x + wave[11].x) / 2, (wave[10].y + wave[11].y) / 2};
    EXPECT_TRUE(isRed(ctx->pixelAt(static_cast<int>(std::lround(mid.x)), static_cast<int>(std::lround(mid.y)))));
}

TEST_F(PSShapesDrawing, SelectedItemWithHandles) {
    auto rect = std::make_shared<PSStraightRectView>();
    rect->setDelegate(canvas);
    rect->setDrawColor(ui::Color::blue());
    rect->setLineWidth(3);
    rect->getpoints() = {cg::Point(100, 100), cg::Point(300, 100), cg::Point(300, 250), cg::Point(100, 250)};
    rect->setIsSelected(true);
    rect->drawInContext(*ctx);
    writeSnapshot(*ctx, "annotation_selected");

    // The grey outline of the handle squares (side 24, width 3) around each grid point: the
    // left side of each square.
    auto isGrey = [](cg::Pixel p) { return p.r > 100 && p.r < 160 && p.g > 100 && p.g < 160 && p.b > 100 && p.b < 160; };
    for (cg::Point g : {cg::Point(100, 100), cg::Point(200, 100), cg::Point(300, 175), cg::Point(200, 175),
                        cg::Point(200, 250)}) {
        EXPECT_TRUE(isGrey(ctx->pixelAt(static_cast<int>(g.x - 12), static_cast<int>(g.y + 6)))) << g.x << "," << g.y;
    }
    // The light fill of the box (0.8 grey at 30 %) over white.
    cg::Pixel inside = ctx->pixelAt(150, 140);
    EXPECT_GT(inside.r, 225);
    EXPECT_LT(inside.r, 250);
    EXPECT_TRUE(isWhite(ctx->pixelAt(150, 270)));
}

TEST_F(PSShapesDrawing, CornerGestureInProgressKeepsStrokeAndHandlesOnScreen) {
    auto rect = std::make_shared<PSStraightRectView>();
    rect->setDelegate(canvas);
    rect->setDrawColor(ui::Color::red());
    rect->setLineWidth(4);
    rect->getpoints() = {cg::Point(50, 50), cg::Point(150, 50), cg::Point(150, 150), cg::Point(50, 150)};
    rect->setIsSelected(true);
    rect->setCurrentPressStatus(8);
    rect->setPSSelectViewPressStatusUseStartPoint({150, 150});
    rect->setPSSelectViewPressStatusUseMovePoint({250, 250});  // scale 2 about (50, 50)
    rect->drawInContext(*ctx);
    writeSnapshot(*ctx, "annotation_corner_gesture");

    // The preview: the right side at x = 250, drawn 4 points wide, not 8.
    auto redRun = [&](int y) {
        int n = 0;
        for (int x = 235; x < 265; ++x) n += isRed(ctx->pixelAt(x, y)) ? 1 : 0;
        return n;
    };
    EXPECT_GE(redRun(150), 3);
    EXPECT_LE(redRun(150), 5);
    EXPECT_TRUE(isWhite(ctx->pixelAt(150, 100)) || !isRed(ctx->pixelAt(150, 100)));  // the old right side

    // The preview and the points after the end step agree; the width is unchanged.
    rect->setPSSelectViewPressStatusUseEndPoint({250, 250});
    EXPECT_NEAR(rect->points()[2].x, 250, 1e-3);
    EXPECT_NEAR(rect->points()[2].y, 250, 1e-3);
    EXPECT_EQ(rect->lineWidth(), 4);
}

TEST_F(PSShapesDrawing, StretchPreviewMatchesTheEndStep) {
    auto line = std::make_shared<PSStraightLineView>();
    line->setDelegate(canvas);
    line->setDrawColor(ui::Color::red());
    line->setLineWidth(4);
    line->setStartPoint({100, 100});
    line->setEndPoint({300, 200});
    line->setIsSelected(true);
    line->setCurrentPressStatus(5);
    line->setPSSelectViewPressStatusUseStartPoint({300, 150});
    line->setPSSelectViewPressStatusUseMovePoint({500, 150});
    line->drawInContext(*ctx);
    EXPECT_TRUE(isRed(ctx->pixelAt(300, 150)));   // the middle of the stretched line (100,100)-(500,200)
    EXPECT_FALSE(isRed(ctx->pixelAt(200, 150)));  // the middle of the old one
    line->setPSSelectViewPressStatusUseEndPoint({500, 150});
    EXPECT_EQ(line->endPoint().x, 500);
    EXPECT_EQ(line->startPoint().x, 100);
}

}  // namespace
