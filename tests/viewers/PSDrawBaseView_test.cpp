// The annotation item base: hit test, gestures, move limit, rubber band, value readers.

#include <gtest/gtest.h>

#include <cmath>

#include "Classes/viewers/pageimage/PSStraightLineView.h"
#include "Classes/viewers/pageimage/PSStraightRectView.h"
#include "tests/viewers/AnnotationTestSupport.h"

namespace {

// Takes annotation items through a touch: the hit test turns a point into a press status, and that
// status steers a start step, the moves and an end step, after which the tests look at the item's
// points. Stretches, corner gestures and moves work on base values kept in the item, where U marks
// a value that is not in use. A recording canvas plays the page: it supplies the proportion and
// bounds and counts the redraws asked for. The static readers of stored text need no item and are
// tested by themselves.
constexpr double U = PSDrawBaseView::kUnset;

// A rectangle item whose box is (x, y, w, h), corners in the drawing order.
std::shared_ptr<PSStraightRectView> rectItem(double x, double y, double w, double h,
                                             const std::shared_ptr<RecordingCanvas>& canvas) {
    auto item = std::make_shared<PSStraightRectView>();
    // The corners run clockwise on screen: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
    // They are written through the reference that getpoints() returns.
    item->getpoints() = {cg::Point(x, y), cg::Point(x + w, y), cg::Point(x + w, y + h), cg::Point(x, y + h)};
    item->setDrawColor(ui::Color::red());
    item->setDelegate(canvas);
    return item;
}

// Compares each coordinate separately and allows 1e-3, because scaled and rotated points come out
// of floating-point arithmetic. The text names the table row that failed.
void expectNear(cg::Point actual, cg::Point expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
}

// Press status -1 means that no gesture is chosen. The largest point starts at U in both
// coordinates, so it cannot be taken for a real position, and the colour is empty until one is
// set.
TEST(PSDrawBaseView, NewItemIsUnselectedWithoutGesture) {
    PSStraightLineView line;
    EXPECT_FALSE(line.isSelected());
    EXPECT_EQ(line.currentPressStatus(), -1);
    EXPECT_EQ(line.max_float_point().x, U);
    EXPECT_EQ(line.max_float_point().y, U);
    EXPECT_EQ(line.lineWidth(), 3);
    EXPECT_FALSE(line.drawColor());
}

// Nine squares are centred on a 3 by 3 grid over the box and numbered row by row. At p = 1 their
// side is 24, so for the box (10, 10, 100, 50) square 0 covers -2 up to but not including 22.
// Points outside the squares give 9 while they lie in the box grown by 12 on each side, here x
// from -2 to 122, and -1 beyond that. The centre would be 4, but it counts as body and gives 9.
TEST(PSDrawBaseView, HitTestTable) {
    auto canvas = std::make_shared<RecordingCanvas>();
    struct Case {
        cg::Rect box;
        double p;
        cg::Point q;
        int expected;
    } cases[] = {
        {{10, 10, 100, 50}, 1, {10, 10}, 0},
        {{10, 10, 100, 50}, 1, {60, 10}, 1},
        {{10, 10, 100, 50}, 1, {110, 10}, 2},
        {{10, 10, 100, 50}, 1, {10, 35}, 3},
        {{10, 10, 100, 50}, 1, {60, 35}, 9},  // the centre square is never hit
        {{10, 10, 100, 50}, 1, {110, 35}, 5},
        {{10, 10, 100, 50}, 1, {10, 60}, 6},
        {{10, 10, 100, 50}, 1, {60, 70}, 7},
        {{10, 10, 100, 50}, 1, {110, 60}, 8},
        {{10, 10, 100, 50}, 1, {-2, -2}, 0},   // on the square's top-left edge: inside
        {{10, 10, 100, 50}, 1, {22, 22}, 9},   // right and bottom edges of square 0 are outside
        {{10, 10, 100, 50}, 1, {60, 80}, -1},
        {{10, 10, 100, 50}, 1, {122, 35}, -1}, // the body's right edge is outside
        {{10, 10, 100, 50}, 1, {-3, 35}, -1},
        {{10, 10, 100, 50}, 2, {-13, -13}, 0}, // S = 48 at p = 2
        // A box smaller than one square: the lowest index that contains the point wins.
        {{100, 100, 10, 10}, 1, {105, 105}, 0},
        {{100, 100, 10, 10}, 1, {112, 100}, 1},
        {{100, 100, 10, 10}, 1, {119, 115}, 5},
        {{100, 100, 10, 10}, 1, {119, 119}, 8},
        {{100, 100, 10, 10}, 1, {100, 121}, 6},
    };
    for (const auto& c : cases) {
        // The proportion must be in place before the hit test, since the squares grow with it. At
        // p = 2 square 0 starts at 10 - 24 = -14, so (-13, -13) hits it; at p = 1 it starts at -2
        // and the point would miss.
        canvas->proportion = c.p;
        auto item = rectItem(c.box.origin.x, c.box.origin.y, c.box.size.width, c.box.size.height, canvas);
        item->setIsSelected(true);
        EXPECT_EQ(item->getPSSelectViewPressStatus(c.q), c.expected) << c.q.x << "," << c.q.y;
        // Only a selected item can be hit. The same point is tried again without the selection, so
        // even a row that hit a handle has to give -1.
        item->setIsSelected(false);
        EXPECT_EQ(item->getPSSelectViewPressStatus(c.q), -1) << "unselected " << c.q.x << "," << c.q.y;
    }
}

// A move gesture uses only the start and end of the finger's path; the base values for stretching
// and corners have to stay at U. The end step puts the path back to U, so nothing is carried into
// the next gesture.
TEST(PSDrawBaseView, StartResetsAndEndClearsGestureValues) {
    auto canvas = std::make_shared<RecordingCanvas>();
    auto item = rectItem(0, 0, 100, 100, canvas);
    item->setCurrentPressStatus(9);
    item->setPSSelectViewPressStatusUseStartPoint({50, 50});
    EXPECT_EQ(item->baseLineY(), U);
    EXPECT_EQ(item->baseLineX(), U);
    EXPECT_EQ(item->basePointCenter().x, U);
    expectNear(item->basePointMoveStart(), {50, 50}, "move start");
    // The end of the path starts at the touch-down point, which makes the shift zero until the
    // first move.
    expectNear(item->basePointMoveEnd(), {50, 50}, "move end");
    item->setPSSelectViewPressStatusUseMovePoint({60, 70});
    // One redraw after one move also shows that the start step asks for none.
    EXPECT_EQ(canvas->redraws, 1);
    item->setPSSelectViewPressStatusUseEndPoint({60, 70});
    EXPECT_EQ(item->basePointMoveStart().x, U);
    EXPECT_EQ(item->basePointMoveEnd().x, U);

    // Press status 4 and -1 do nothing and ask no redraw.
    for (int status : {4, -1}) {
        item->setCurrentPressStatus(status);
        item->setPSSelectViewPressStatusUseStartPoint({10, 10});
        item->setPSSelectViewPressStatusUseMovePoint({20, 20});
    }
    EXPECT_EQ(canvas->redraws, 2);  // the end step's move counted once
}

// The three kinds of gesture: points after the end step, for a box (0, 100, 100, 50) or
// (0, 0, 100, 100).
TEST(PSDrawBaseView, GestureTable) {
    // The page is 600 by 800. Several stretch and corner rows take the finger off it, such as x =
    // -50 for the left edge, and still take effect, so the limit tested further down does not hold
    // these gestures back.
    auto canvas = std::make_shared<RecordingCanvas>();
    canvas->bounds = {0, 0, 600, 800};
    struct Case {
        const char* what;
        cg::Rect box;
        int status;
        cg::Point down;
        cg::Point to;
        cg::Point point;     // a point of the item (a corner) ...
        cg::Point expected;  // ... and where it goes
    } cases[] = {
        {"top edge up", {0, 100, 100, 50}, 1, {50, 100}, {50, 80}, {0, 100}, {0, 80}},
        {"top edge up, bottom stays", {0, 100, 100, 50}, 1, {50, 100}, {50, 80}, {0, 150}, {0, 150}},
        {"top edge across the bottom mirrors", {0, 100, 100, 50}, 1, {50, 100}, {50, 170}, {100, 100}, {100, 170}},
        {"bottom edge down", {0, 100, 100, 50}, 7, {50, 150}, {50, 200}, {100, 150}, {100, 200}},
        {"bottom edge down, top stays", {0, 100, 100, 50}, 7, {50, 150}, {50, 200}, {100, 100}, {100, 100}},
        {"left edge", {0, 100, 100, 50}, 3, {0, 125}, {-50, 125}, {0, 150}, {-50, 150}},
        {"right edge", {0, 100, 100, 50}, 5, {100, 125}, {150, 125}, {100, 100}, {150, 100}},
        {"right edge, left stays", {0, 100, 100, 50}, 5, {100, 125}, {150, 125}, {0, 100}, {0, 100}},
        {"corner scale 2", {0, 0, 100, 100}, 8, {100, 100}, {200, 200}, {100, 0}, {200, 0}},
        {"corner rotate 90", {0, 0, 100, 100}, 8, {100, 100}, {-100, 100}, {100, 0}, {0, 100}},
        {"corner rotate 90, fixed corner", {0, 0, 100, 100}, 8, {100, 100}, {-100, 100}, {0, 0}, {0, 0}},
        {"top-left corner about bottom-right", {0, 0, 100, 100}, 0, {0, 0}, {50, 50}, {0, 0}, {50, 50}},
        {"top-right corner", {0, 0, 100, 100}, 2, {100, 0}, {200, -100}, {100, 0}, {200, -100}},
        {"bottom-left corner", {0, 0, 100, 100}, 6, {0, 100}, {-100, 200}, {0, 100}, {-100, 200}},
        {"finger on the fixed corner collapses", {0, 0, 100, 100}, 8, {100, 100}, {0, 0}, {100, 100}, {0, 0}},
        {"move", {100, 100, 100, 100}, 9, {150, 150}, {180, 190}, {100, 100}, {130, 140}},
    };
    // The status is given directly, without a hit test. A stretch scales about the opposite edge:
    // with the top at 100, the bottom at 150 and the finger at 170, the factor is (170 - 150) /
    // (100 - 150) = -0.4, and the top lands at 150 + 0.4 * 50 = 170. A corner gesture scales and
    // turns about the opposite corner: from (100, 100) to (-100, 100) about (0, 0) the distance
    // stays the same and the angle grows by 90 degrees, so (100, 0) goes to (0, 100).
    for (const auto& c : cases) {
        auto item = rectItem(c.box.origin.x, c.box.origin.y, c.box.size.width, c.box.size.height, canvas);
        item->setIsSelected(true);
        std::size_t index = 0;
        // The corner is looked up by its coordinates before the gesture changes them. Its index
        // stays the same afterwards, even when the box is mirrored or turned.
        for (; index < 4; ++index) {
            if (item->points()[index].x == c.point.x && item->points()[index].y == c.point.y) break;
        }
        // A row whose point is not a corner leaves the index at 4; stopping here keeps the later
        // access within the list.
        ASSERT_LT(index, 4u) << c.what;
        runGesture(*item, c.status, c.down, {c.to});
        expectNear(item->points()[index], c.expected, c.what);
    }
}

TEST(PSDrawBaseView, StretchOfAPointInsideTheBox) {
    auto canvas = std::make_shared<RecordingCanvas>();
    PSStraightLineView line;
    line.setDelegate(canvas);
    line.setStartPoint({0, 100});
    line.setEndPoint({100, 150});
    line.setIsSelected(true);
    line.setCurrentPressStatus(1);
    line.setPSSelectViewPressStatusUseStartPoint({50, 100});
    line.setPSSelectViewPressStatusUseMovePoint({50, 80});
    // exePoint maps a point as the running gesture would. The bottom stays at 150 while the height
    // goes from 50 to 70, a factor of 1.4. The point lies 25 above the bottom, so it ends 35 above
    // it, at 115; x is untouched.
    expectNear(line.exePoint({10, 125}), {10, 115}, "middle point");
    // The end step has to write the same mapping into the stored ends that the preview showed.
    line.setPSSelectViewPressStatusUseEndPoint({50, 80});
    expectNear(line.startPoint(), {0, 80}, "top");
    expectNear(line.endPoint(), {100, 150}, "bottom");
}

// A stretch divides by the height or width of the box and a corner gesture by the distance to the
// opposite corner. Where that is zero there is no usable factor, so the points must stay as they
// were.
TEST(PSDrawBaseView, BoxesWithoutExtentIgnoreStretchAndCorners) {
    auto canvas = std::make_shared<RecordingCanvas>();
    // A horizontal line: top and bottom handles do nothing.
    for (int status : {1, 7}) {
        PSStraightLineView line;
        line.setDelegate(canvas);
        line.setStartPoint({10, 20});
        line.setEndPoint({110, 20});
        runGesture(line, status, {60, 20}, {{60, 50}, {60, 90}});
        expectNear(line.startPoint(), {10, 20}, "start");
        expectNear(line.endPoint(), {110, 20}, "end");
    }
    // A box of one point: a corner gesture has no scale and is ignored.
    for (int status : {0, 2, 6, 8}) {
        PSStraightLineView dot;
        dot.setDelegate(canvas);
        dot.setStartPoint({40, 40});
        dot.setEndPoint({40, 40});
        runGesture(dot, status, {40, 40}, {{90, 10}, {200, 300}});
        expectNear(dot.startPoint(), {40, 40}, "dot");
        expectNear(dot.endPoint(), {40, 40}, "dot");
        // The finger goes down on the fixed corner itself, at distance 0. A NaN kept here would
        // spread to every point it is multiplied with.
        EXPECT_FALSE(std::isnan(dot.baseDisScale()));
    }
}

// The move area is the page less a margin of 15 on each side: x from 15 to 585 and y from 15 to
// 785. A step is refused when it is beyond a limit and further out than the last accepted point.
TEST(PSDrawBaseView, MoveLimitRefusesOnlyFurtherOut) {
    auto canvas = std::make_shared<RecordingCanvas>();
    canvas->bounds = {0, 0, 600, 800};
    auto item = rectItem(100, 100, 100, 100, canvas);
    const cg::Rect r = item->getMoveNeedInRect();
    EXPECT_EQ(r.origin.x, 15);
    EXPECT_EQ(r.origin.y, 15);
    EXPECT_EQ(r.size.width, 570);
    EXPECT_EQ(r.size.height, 770);

    struct Step {
        cg::Point finger;
        cg::Point end;  // basePointMoveEnd after the step
    } steps[] = {
        {{3, 400}, {5, 400}},      // touched down outside the area: further out is refused
        {{8, 400}, {8, 400}},      // back towards it is followed
        {{580, 400}, {580, 400}},
        {{590, 400}, {580, 400}},  // beyond the right limit and further out: refused
        {{570, 400}, {570, 400}},
        {{700, 400}, {570, 400}},
        {{300, 790}, {570, 400}},  // beyond the bottom limit
        {{300, 785}, {300, 785}},  // on it
        {{300, 10}, {300, 785}},   // beyond the top limit
        {{300, 15}, {300, 15}},
    };
    item->setCurrentPressStatus(9);
    item->setPSSelectViewPressStatusUseStartPoint({5, 400});
    // The steps share one gesture, so their order matters: each is judged against the end point
    // the previous ones left. A refused step is dropped whole: (300, 790) fails on y alone, yet x
    // stays at 570 too.
    for (const auto& s : steps) {
        item->setPSSelectViewPressStatusUseMovePoint(s.finger);
        expectNear(item->basePointMoveEnd(), s.end, std::to_string(s.finger.x) + "," + std::to_string(s.finger.y));
    }
}

// A side of the band that passes the margin of 15 is pushed far out, so that items sticking out of
// the page can still be caught. The push is ten times the page size: a left side at 5 goes to 5 -
// 6000 = -5995 and the width grows to 6050, which leaves the right side at 55.
TEST(PSDrawBaseView, RubberBandRectangleTable) {
    auto canvas = std::make_shared<RecordingCanvas>();
    canvas->bounds = {0, 0, 600, 800};
    PSStraightLineView item;
    item.setDelegate(canvas);
    struct Case {
        cg::Rect in;
        cg::Rect out;
    } cases[] = {
        {{5, 100, 50, 50}, {-5995, 100, 6050, 50}},
        {{100, 100, 50, 50}, {100, 100, 50, 50}},
        {{100, 10, 50, 50}, {100, -7990, 50, 8050}},
        {{550, 100, 40, 50}, {550, 100, 6040, 50}},
        {{100, 700, 50, 90}, {100, 700, 50, 8090}},
        {{15, 15, 570, 770}, {15, 15, 570, 770}},  // exactly on the margins: unchanged
    };
    for (const auto& c : cases) {
        const cg::Rect r = item.getBorderRect(c.in);
        EXPECT_EQ(r.origin.x, c.out.origin.x);
        EXPECT_EQ(r.origin.y, c.out.origin.y);
        EXPECT_EQ(r.size.width, c.out.size.width);
        EXPECT_EQ(r.size.height, c.out.size.height);
    }
}

// Colours are stored as alpha, red, green, blue and need exactly four fields, points exactly two.
// Blanks are dropped and each field is read as a whole number, so 12.9 gives 12 and x gives 0.
TEST(PSDrawBaseView, ValueReaders) {
    struct ColorCase {
        std::optional<std::string> text;
        std::optional<std::array<double, 4>> rgba;
    } colors[] = {
        {"255,12,34,56", std::array<double, 4>{12 / 255.0, 34 / 255.0, 56 / 255.0, 1}},
        {" 255 , 12,34 ,56 ", std::array<double, 4>{12 / 255.0, 34 / 255.0, 56 / 255.0, 1}},
        {"127,255,127,0", std::array<double, 4>{1, 127 / 255.0, 0, 127 / 255.0}},
        {"255,12.9,x,56", std::array<double, 4>{12 / 255.0, 0, 56 / 255.0, 1}},
        {"12,34,56", std::nullopt},
        {"1,2,3,4,5", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : colors) {
        auto color = PSDrawBaseView::parsecolorFromXmlString(c.text);
        // Malformed and missing text both give an empty colour rather than black. The check has to
        // stop the test on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(color.has_value(), c.rgba.has_value()) << c.text.value_or("(missing)");
        if (!color) continue;
        EXPECT_NEAR(color->redComponent(), (*c.rgba)[0], 1e-6);
        EXPECT_NEAR(color->greenComponent(), (*c.rgba)[1], 1e-6);
        EXPECT_NEAR(color->blueComponent(), (*c.rgba)[2], 1e-6);
        EXPECT_NEAR(color->alphaComponent(), (*c.rgba)[3], 1e-6);
    }

    struct PointCase {
        std::optional<std::string> text;
        cg::Point point;
    } points[] = {
        {"12,34", {12, 34}}, {"12.7,3", {12, 3}}, {"1,2,3", {0, 0}}, {"", {0, 0}}, {std::nullopt, {0, 0}},
        {" -5 , 7", {-5, 7}}, {"a,9", {0, 9}}, {"99999999999,1", {2147483647, 1}}, {"12", {0, 0}},
    };
    for (const auto& c : points) {
        // A wrong number of fields gives (0, 0), while a bad field costs only its own coordinate:
        // "a,9" is (0, 9). Values too large for 32 bits stop at 2147483647.
        cg::Point p = PSDrawBaseView::parsePointFromXmlString(c.text);
        EXPECT_EQ(p.x, c.point.x) << c.text.value_or("(missing)");
        EXPECT_EQ(p.y, c.point.y) << c.text.value_or("(missing)");
        cg::Point boxed = PSDrawBaseView::parsePointNSValueFromXmlString(c.text);
        EXPECT_EQ(boxed.x, p.x);
        EXPECT_EQ(boxed.y, p.y);
    }

    EXPECT_EQ(PSDrawBaseView::parseweightFromXmlString(std::string("3.5")), 3);
    // Blanks inside the number are dropped as well, so the two digits join to 12.
    EXPECT_EQ(PSDrawBaseView::parseweightFromXmlString(std::string(" 1 2")), 12);
    EXPECT_EQ(PSDrawBaseView::parseweightFromXmlString(std::string("")), 0);
    EXPECT_EQ(PSDrawBaseView::parseweightFromXmlString(std::nullopt), 0);
    EXPECT_EQ(PSDrawBaseView::parseweightFromXmlString(std::string("-4x")), -4);
    EXPECT_EQ(PSDrawBaseView::parseweightFromXmlString(std::string("5000000000")), 2147483647);

    EXPECT_EQ(PSDrawBaseView::parseIntegerFromXmlString(std::string(" 1")), 1);
    // This reader works in 64 bits: the value that the weight reader cuts to 2147483647 comes
    // through whole, and only larger ones stop at INT64_MAX.
    EXPECT_EQ(PSDrawBaseView::parseIntegerFromXmlString(std::string("5000000000")), 5000000000LL);
    EXPECT_EQ(PSDrawBaseView::parseIntegerFromXmlString(std::string("99999999999999999999")), INT64_MAX);
    EXPECT_EQ(PSDrawBaseView::parseIntegerFromXmlString(std::string("x")), 0);
    // The text comes back unchanged, even with the sequence that would close a CDATA section.
    EXPECT_EQ(PSDrawBaseView::parseTextFromXmlString(std::string("a]]>b")), "a]]>b");
}

}  // namespace
