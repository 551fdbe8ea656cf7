/*
 * Synthetic touches and passing time drive a ui::ScrollView through its gestures, and the tests
 * compare the resulting offset, zoom scale, state flags and delegate calls with worked-out values.
 * The fixture puts a scroll view under the root, turns points of its visible area into root
 * coordinates, and lets a shared recorder log the callbacks in order. A typical test sets the view
 * up, clears the log, performs a gesture, lets time pass with wait or settle, and compares.
 * Clearing comes after the set-up because a direct offset or zoom change is reported too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/PanGestureRecognizer.h"
#include "platform/uikit/controls/PinchGestureRecognizer.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/platform/uikit_scrolling/ScrollingFixture.h"

namespace {

using ui::TestInput;
using Calls = std::vector<std::string>;

// Records the delegate calls by name; runs of scrollViewDidScroll / DidZoom count as one entry.
class Recorder : public ui::ScrollViewDelegate {
public:
    // Tests compare this log as a whole, so an extra, lost or reordered callback fails them. Names
    // are appended in the order in which the scroll view calls.
    Calls calls;
    // Counts each didScroll call, including those the log folds into one entry. Clearing calls
    // does not reset it.
    int scrolls = 0;
    cg::Point lastVelocity;
    cg::Point lastTarget;
    double endZoomScale = 0;
    std::shared_ptr<ui::View> zoomView;
    // When set, it overwrites the target during willEndDragging. When empty, the scroll view's own
    // projection stands.
    std::optional<cg::Point> replaceTarget;
    bool allowTop = true;

    void scrollViewDidScroll(ui::ScrollView&) override {
        ++scrolls;
        once("scroll");
    }
    void scrollViewDidZoom(ui::ScrollView&) override { once("zoom"); }
    void scrollViewWillBeginDragging(ui::ScrollView&) override { calls.push_back("willBeginDragging"); }
    void scrollViewWillEndDragging(ui::ScrollView&, cg::Point velocity, cg::Point* target) override {
        lastVelocity = velocity;
        // Read before any replacement, so lastTarget holds what the scroll view proposed and not
        // what the delegate asked for.
        lastTarget = *target;
        if (replaceTarget) *target = *replaceTarget;
        calls.push_back("willEndDragging");
    }
    void scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ui::ScrollView&) override {
        calls.push_back("willBeginDecelerating");
    }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override {
        calls.push_back("didEndScrollingAnimation");
    }
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override { return zoomView; }
    void scrollViewWillBeginZooming(ui::ScrollView&, ui::View* view) override {
        // The view is compared by address. A wrong one is logged under a different name, which
        // makes the comparison of the whole log fail.
        calls.push_back(view == zoomView.get() ? "willBeginZooming" : "willBeginZooming(?)");
    }
    void scrollViewDidEndZooming(ui::ScrollView&, ui::View* view, double scale) override {
        endZoomScale = scale;
        calls.push_back(view == zoomView.get() ? "didEndZooming" : "didEndZooming(?)");
    }
    bool scrollViewShouldScrollToTop(ui::ScrollView&) override { return allowTop; }
    void scrollViewDidScrollToTop(ui::ScrollView&) override { calls.push_back("didScrollToTop"); }

private:
    // Looks at the last entry alone, so a run is broken by any other callback. A zoom that also
    // scrolls on every step is logged as zoom, scroll, zoom, scroll, while fifty scrolls in a row
    // give one entry.
    void once(const char* name) {
        if (calls.empty() || calls.back() != name) calls.push_back(name);
    }
};

// A plain content view that records its touches.
class TouchLog : public ui::View {
public:
    using View::View;
    Calls touches;
    void touchesBegan(const ui::TouchSet&, ui::Event*) override { touches.push_back("began"); }
    void touchesMoved(const ui::TouchSet&, ui::Event*) override {
        // Folds consecutive moves into one entry, so the expected logs do not depend on how many
        // moves a gesture has.
        if (touches.empty() || touches.back() != "moved") touches.push_back("moved");
    }
    void touchesEnded(const ui::TouchSet&, ui::Event*) override { touches.push_back("ended"); }
    void touchesCancelled(const ui::TouchSet&, ui::Event*) override { touches.push_back("cancelled"); }
};

// Base of these tests. Points passed to its helpers are relative to the top-left corner of the
// visible area and become root coordinates before they reach TestInput.
class ScrollViewTest : public uitest::ScrollingTest {
protected:
    // A 400 x 300 scroll view at (100, 100) of the root, with a recording delegate.
    std::shared_ptr<ui::ScrollView> make(cg::Size content) {
        auto sv = std::make_shared<ui::ScrollView>(cg::Rect{100, 100, 400, 300});
        sv->setContentSize(content);
        // Views made in the same test share this one recorder, so a test that must tell two views
        // apart gives one of them its own.
        sv->setDelegate(recorder);
        root->addSubview(sv);
        return sv;
    }
    // A path of `steps` equal moves in the scroll view's coordinates.
    static std::vector<cg::Point> path(cg::Point from, cg::Point to, int steps = 4) {
        std::vector<cg::Point> out;
        // Both ends are included, so there are steps + 1 points. From y 250 to 50 in 4 steps gives
        // 250, 200, 150, 100 and 50. Multiplying before dividing makes the last point land on the
        // end for such whole numbers.
        for (int i = 0; i <= steps; ++i)
            out.push_back({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        return out;
    }
    // A point of a view's visible area (relative to its frame, whatever its offset) in the root.
    cg::Point at(const std::shared_ptr<ui::View>& view, cg::Point p) const {
        // Starts from the frame and converts from the superview. Converting from the view itself
        // would bring its content offset into the result, and the finger would slide along with
        // the content.
        const cg::Point o = view->frame().origin;
        return view->superview()->convertPointToView({o.x + p.x, o.y + p.y}, root.get());
    }
    // Fingers placed on the visible area, so that they stay put while the content moves.
    std::shared_ptr<ui::Touch> down(const std::shared_ptr<ui::View>& view, cg::Point p) {
        return TestInput::touchDown(root, at(view, p));
    }
    void move(const std::shared_ptr<ui::Touch>& touch, const std::shared_ptr<ui::View>& view, cg::Point p) {
        TestInput::touchMove(touch, root, at(view, p));
    }
    void drag(const std::shared_ptr<ui::View>& view, cg::Point from, cg::Point to, double seconds,
              int steps = 4) {
        // The whole path is turned into root coordinates before the first touch, so scrolling
        // during the drag cannot shift the later points.
        TestInput::drag(root, path(at(view, from), at(view, to), steps), seconds);
    }
    // Two fingers on a horizontal line through the middle of the visible area, from one distance
    // apart to another in equal steps over 0.2 s.
    void pinch(const std::shared_ptr<ui::View>& view, double from, double to, int steps = 4) {
        const cg::Size size = view->bounds().size;
        // The fingers lie symmetrically about the middle, so their midpoint stays put and the
        // gesture has no panning part. In a view 400 wide, a distance of 100 puts them at x 150
        // and 250.
        auto fingers = [&](double d) {
            return std::vector<cg::Point>{at(view, {size.width / 2 - d / 2, size.height / 2}),
                                          at(view, {size.width / 2 + d / 2, size.height / 2})};
        };
        auto touches = TestInput::touchesDown(root, fingers(from));
        for (int i = 1; i <= steps; ++i) {
            // Time passes before each move, and the lift follows the last move directly. With 4
            // steps from 100 to 200 the distances are 125, 150, 175 and 200, at 0.05 s apart.
            wait(0.2 / steps);
            TestInput::touchesMove(touches, root, fingers(from + (to - from) * i / steps));
        }
        TestInput::touchesUp(touches);
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// ---------------------------------------------------------------- geometry

TEST_F(ScrollViewTest, OffsetRangeFollowsContentSizeAndInsetsAndDirectChangesAreNotClamped) {
    auto sv = make({1000, 2000});
    // The range holds the allowed offsets: 1000 - 400 = 600 across and 2000 - 300 = 1700 down.
    EXPECT_EQ(sv->contentOffsetRange(), (cg::Rect{0, 0, 600, 1700}));
    // The order is top, left, bottom, right. The range then starts at (-20, -10) and grows by both
    // insets of an axis: 600 + 20 + 40 = 660 and 1700 + 10 + 30 = 1740.
    sv->setContentInset({10, 20, 30, 40});
    EXPECT_EQ(sv->contentOffsetRange(), (cg::Rect{-20, -10, 660, 1740}));
    // Each axis is clamped by itself: x rises to -20, and y falls to -10 + 1740 = 1730.
    EXPECT_EQ(sv->clampedContentOffset({-100, 5000}), (cg::Point{-20, 1730}));

    // Content smaller than the view: an empty range at the top-left inset.
    sv->setContentSize({100, 100});
    EXPECT_EQ(sv->contentOffsetRange(), (cg::Rect{-20, -10, 0, 0}));

    // Neither the size nor the inset moves the offset; a direct offset is kept as given.
    recorder->calls.clear();
    sv->setContentOffset({-500, 900});
    EXPECT_EQ(sv->contentOffset(), (cg::Point{-500, 900}));
    EXPECT_EQ(sv->bounds().origin, (cg::Point{-500, 900}));
    // Setting the offset it already has must not be reported again.
    sv->setContentOffset({-500, 900});
    EXPECT_EQ(recorder->calls, (Calls{"scroll"}));
    // This counter was not cleared, so a total of 1 also shows that the size and inset changes
    // above reported no scroll.
    EXPECT_EQ(recorder->scrolls, 1);
}

TEST_F(ScrollViewTest, SubviewsAreReachedThroughTheOffsetAndIndicatorsAreNotSubviews) {
    auto sv = make({400, 2000});
    auto item = std::make_shared<ui::View>(cg::Rect{0, 600, 400, 100});
    sv->addSubview(item);
    EXPECT_EQ(sv->subviews().size(), 1u);
    // Hit-test points are in content coordinates. The item does contain y 650, but the visible
    // part is still 0 to 300.
    EXPECT_EQ(sv->hitTest({200, 650}, nullptr), nullptr);  // not on screen
    sv->setContentOffset({0, 500});
    EXPECT_EQ(sv->hitTest({200, 650}, nullptr), item);
    // Root (300, 250) is (200, 150) from the view's corner, and the offset of 500 makes that y 650
    // in the content.
    EXPECT_EQ(root->hitTest({300, 250}, nullptr), item);  // 150 into the visible area
    sv->flashScrollIndicators();
    EXPECT_TRUE(sv->isVerticalScrollIndicatorVisible());
    // A point on the indicator still finds the content below it.
    const cg::Rect ind = sv->verticalScrollIndicatorFrame();
    EXPECT_EQ(sv->hitTest({ind.midX(), 650}, nullptr), item);
}

// ---------------------------------------------------------------- dragging

TEST_F(ScrollViewTest, DragWithoutSpeedEndsWithoutDeceleration) {
    auto sv = make({400, 2000});
    auto touch = down(sv, {200, 250});
    // A finger that is down but has not moved is tracked without being a drag. The drag starts
    // with the move below.
    EXPECT_TRUE(sv->isTracking());
    EXPECT_FALSE(sv->isDragging());
    move(touch, sv, {200, 150});
    EXPECT_TRUE(sv->isDragging());
    move(touch, sv, {200, 50});  // content coordinates: the offset moved already
    TestInput::touchUp(touch);
    EXPECT_FALSE(sv->isTracking());
    EXPECT_FALSE(sv->isDragging());
    EXPECT_FALSE(sv->isDecelerating());
    // The finger went from y 250 to 50, and the content followed it one to one.
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 200}));
    EXPECT_EQ(recorder->calls, (Calls{"willBeginDragging", "scroll", "willEndDragging", "didEndDragging"}));
    // No wait separates the moves, and the expected speed at the lift is zero. The target is then
    // the offset already reached, and there is nothing to decelerate to.
    EXPECT_EQ(recorder->lastVelocity, (cg::Point{0, 0}));
    EXPECT_EQ(recorder->lastTarget, (cg::Point{0, 200}));
}

TEST_F(ScrollViewTest, FlickDeceleratesExponentiallyToTheProjectedOffset) {
    auto sv = make({400, 4000});
    // 200 points up in 0.1 s: 2 points per ms at the end.
    drag(sv, {200, 250}, {200, 50}, 0.1);
    EXPECT_TRUE(sv->isDecelerating());
    EXPECT_NEAR(recorder->lastVelocity.y, 2.0, 1e-4);  // the clock's doubles are not exact
    EXPECT_EQ(recorder->lastVelocity.x, 0);
    // The speed shrinks by the factor 0.998 each millisecond, and the remaining steps sum to v * r
    // / (1 - r) = 998 points on top of the 200 dragged. That is well inside the range, which ends
    // at 3700, so no edge interferes.
    const double expected = 200 + 2.0 * 0.998 / 0.002;  // 1198
    EXPECT_NEAR(recorder->lastTarget.y, expected, 0.05);

    // Half a second in, the offset is where the exponential curve says (within one frame).
    wait(0.5);
    // After 500 ms about 0.3675 of the way is left, so the offset should be near 831.
    const double at = 200 + 998 * (1 - std::pow(0.998, 500));
    // The tolerance is the distance covered in one sixtieth of a second at the speed of 480 ms,
    // about 12.8 points, plus 1 for rounding.
    EXPECT_NEAR(sv->contentOffset().y, at, 2.0 * 1000 * std::pow(0.998, 480) / 60 + 1);
    settle();
    EXPECT_FALSE(sv->isDecelerating());
    // The curve only approaches its target, yet the resting offset must equal the announced one
    // exactly.
    EXPECT_EQ(sv->contentOffset(), recorder->lastTarget);
    // The scroll entry appears twice because the callbacks at the lift separate the dragged
    // scrolls from the decelerating ones.
    EXPECT_EQ(recorder->calls,
              (Calls{"willBeginDragging", "scroll", "willEndDragging", "didEndDragging(decelerate)",
                     "willBeginDecelerating", "scroll", "didEndDecelerating"}));
}

TEST_F(ScrollViewTest, DecelerationEndsAtTheDelegatesTargetOrAtTheEdge) {
    struct Case {
        const char* name;
        double start;
        double rate;
        std::optional<cg::Point> replace;
        double expected;
    };
    const Case cases[] = {
        {"delegate's target", 0, ui::ScrollViewDecelerationRate::Normal, cg::Point{0, 640}, 640},
        {"projection past the end", 1000, ui::ScrollViewDecelerationRate::Normal, std::nullopt, 1700},
        {"fast rate", 0, ui::ScrollViewDecelerationRate::Fast, std::nullopt, 200 + 2.0 * 0.99 / 0.01},
    };
    // The same flick drags 200 points and ends at 2 points per ms. From 1000 it projects to 1200 +
    // 998 = 2198, which the edge cuts to 1700. The fast rate adds 2 * 0.99 / 0.01 = 198 and rests
    // at 398.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sv = make({400, 2000});
        sv->setDecelerationRate(c.rate);
        sv->setContentOffset({0, c.start});
        // Assigned in every round, so an empty value also removes the replacement left by the
        // round before.
        recorder->replaceTarget = c.replace;
        recorder->calls.clear();
        drag(sv, {200, 250}, {200, 50}, 0.1);
        settle();
        EXPECT_NEAR(sv->contentOffset().y, c.expected, 0.01);
        EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");
        // The next round makes a view with the same frame, so the finished one leaves the root
        // first.
        sv->removeFromSuperview();
    }
}

TEST_F(ScrollViewTest, TouchDownStopsDecelerationWithoutItsEndCallback) {
    auto sv = make({400, 4000});
    drag(sv, {200, 250}, {200, 50}, 0.1);
    wait(0.3);
    ASSERT_TRUE(sv->isDecelerating());
    auto touch = down(sv, {200, 150});
    EXPECT_FALSE(sv->isDecelerating());
    EXPECT_TRUE(sv->isTracking());
    const cg::Point held = sv->contentOffset();
    // If the deceleration were merely paused or still running on its timer, this second would move
    // the offset away from the held value.
    wait(1.0);
    EXPECT_EQ(sv->contentOffset(), held);
    TestInput::touchUp(touch);
    settle();
    EXPECT_EQ(sv->contentOffset(), held);
    EXPECT_FALSE(sv->isTracking());
    // Neither the stopped deceleration nor the motionless touch adds a callback, so the last
    // scroll stays at the end of the log.
    EXPECT_EQ(recorder->calls.back(), "scroll");
    for (const auto& c : recorder->calls) EXPECT_NE(c, "didEndDecelerating");
}

TEST_F(ScrollViewTest, DragPastAnEdgeRubberBandsAndReturns) {
    auto sv = make({400, 2000});
    auto touch = down(sv, {200, 50});
    move(touch, sv, {200, 150});  // 100 down at the top: half of it shows
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, -50}));
    TestInput::touchUp(touch);
    EXPECT_EQ(recorder->lastTarget, (cg::Point{0, 0}));
    EXPECT_TRUE(sv->isDecelerating());
    // Halfway through the return the offset must lie strictly between -50 and the edge, which
    // rules out a jump. By 0.35 s in total it has arrived.
    wait(0.15);
    EXPECT_LT(sv->contentOffset().y, 0);
    EXPECT_GT(sv->contentOffset().y, -50);
    wait(0.2);
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 0}));
    EXPECT_FALSE(sv->isDecelerating());
    EXPECT_EQ(recorder->calls,
              (Calls{"willBeginDragging", "scroll", "willEndDragging", "didEndDragging(decelerate)",
                     "willBeginDecelerating", "scroll", "didEndDecelerating"}));

    // Without bounces the offset stops at the edge and nothing follows the lift.
    recorder->calls.clear();
    sv->setBounces(false);
    // The offset is already at the top edge and the finger pulls further down, so nothing changes
    // and no scroll is logged, although the drag itself is still reported.
    drag(sv, {200, 50}, {200, 250}, 0);
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 0}));
    EXPECT_EQ(recorder->calls, (Calls{"willBeginDragging", "willEndDragging", "didEndDragging"}));
}

TEST_F(ScrollViewTest, OnlyScrollableAxesMoveAndDirectionalLockKeepsTheFirstAxis) {
    auto sv = make({1000, 2000});
    drag(sv, {300, 250}, {200, 50}, 0);
    EXPECT_EQ(sv->contentOffset(), (cg::Point{100, 200}));

    sv->setContentOffset({0, 0});
    sv->setDirectionalLockEnabled(true);
    // The path has 200 points of vertical and 100 of horizontal movement. The lock keeps the
    // larger axis and drops the other for the whole drag.
    drag(sv, {300, 250}, {200, 50}, 0);
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 200}));

    // Content as wide as the view: a diagonal drag moves only vertically.
    auto narrow = make({400, 2000});
    // This view was added later with the same frame as the first and lies over it, so the drag is
    // expected to reach this one.
    drag(narrow, {300, 250}, {200, 50}, 0);
    EXPECT_EQ(narrow->contentOffset(), (cg::Point{0, 200}));
}

TEST_F(ScrollViewTest, ContentNoLargerThanTheViewMovesOnlyWithAlwaysBounce) {
    auto sv = make({400, 100});
    drag(sv, {200, 50}, {200, 250}, 0);
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 0}));
    EXPECT_TRUE(recorder->calls.empty());

    sv->setAlwaysBounceVertical(true);
    drag(sv, {200, 50}, {200, 250}, 0);
    // The range is empty, so all of the 200 points pulled are past the edge, and half of them
    // show.
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, -100}));
    settle();
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 0}));
    EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, ScrollDisabledIgnoresDrags) {
    auto sv = make({400, 2000});
    sv->setScrollEnabled(false);
    // Scrolling is switched off at the recognizer itself, which is why not even willBeginDragging
    // is logged.
    EXPECT_FALSE(sv->panGestureRecognizer()->isEnabled());
    drag(sv, {200, 250}, {200, 50}, 0.1);
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 0}));
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(ScrollViewTest, DragBeginningEndsEditingWhenDismissingOnDrag) {
    auto sv = make({400, 2000});
    auto field = std::make_shared<ui::TextField>(cg::Rect{20, 20, 200, 30});
    sv->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The finger starts in content at y 250, clear of the field at 20 to 50, so the touch itself
    // does not involve the field. The default mode leaves the editing alone.
    drag(sv, {200, 250}, {200, 150}, 0);
    EXPECT_TRUE(field->isFirstResponder());
    sv->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    drag(sv, {200, 250}, {200, 150}, 0);
    EXPECT_FALSE(field->isFirstResponder());
}

// A vertical list inside a horizontally paging scroll view: each drag goes to the one that can take it.
TEST_F(ScrollViewTest, NestedScrollViewsShareDragsByAxis) {
    // The content is as high as the view, so this one can move only sideways. The inner list is as
    // wide as its view and can move only vertically.
    auto outer = make({1200, 300});
    outer->setPagingEnabled(true);
    // A recorder of its own shows which of the two views took a drag.
    auto innerRecorder = std::make_shared<Recorder>();
    auto inner = std::make_shared<ui::ScrollView>(cg::Rect{0, 0, 400, 300});
    inner->setContentSize({400, 1000});
    inner->setDelegate(innerRecorder);
    outer->addSubview(inner);

    // A sideways drag of 250 passes half of the 400 wide page, so the outer view goes on to page 1
    // after the lift.
    drag(inner, {300, 150}, {50, 150}, 0);
    EXPECT_EQ(inner->contentOffset(), (cg::Point{0, 0}));
    EXPECT_TRUE(innerRecorder->calls.empty());
    EXPECT_EQ(recorder->calls.front(), "willBeginDragging");
    settle();
    EXPECT_EQ(outer->contentOffset(), (cg::Point{400, 0}));

    recorder->calls.clear();
    // Brings the inner view back on screen. With the outer offset still at 400, the points
    // computed for the next drag would lie 400 to the left.
    outer->setContentOffset({0, 0});
    // The reset above is itself reported as a scroll, and the check below wants an empty log.
    recorder->calls.clear();
    // Ten points of sideways slip on a 200 point vertical drag must not wake the outer view or
    // move the inner one sideways.
    drag(inner, {200, 250}, {210, 50}, 0);
    EXPECT_EQ(inner->contentOffset(), (cg::Point{0, 200}));
    EXPECT_EQ(outer->contentOffset(), (cg::Point{0, 0}));
    EXPECT_TRUE(recorder->calls.empty());
}

// ---------------------------------------------------------------- paging

TEST_F(ScrollViewTest, PagingSettlesOnAPageAndMovesAtMostOnePage) {
    struct Case {
        const char* name;
        double from, to, seconds;
        double startPage;
        double expected;
    };
    const Case cases[] = {
        {"slow drag past half a page", 350, 100, 0, 0, 400},
        {"slow drag under half a page", 350, 200, 0, 0, 0},
        {"short flick", 250, 190, 0.02, 0, 400},
        {"short flick back", 190, 250, 0.02, 2, 400},
        {"long flick", 390, 10, 0.05, 0, 400},
        {"flick at the last page", 300, 100, 0.05, 3, 1200},
    };
    // Pages are 400 wide and the last starts at 1200. A slow drag of 250 passes the half at 200
    // and goes on, while one of 150 goes back. A flick of 60 points in 0.02 s turns the page
    // despite the short way, and from page 2 it turns back to 400. The long flick would coast over
    // several pages but stops at the next, and the last page has none after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sv = make({1600, 300});
        sv->setPagingEnabled(true);
        sv->setContentOffset({c.startPage * 400, 0});
        recorder->calls.clear();
        drag(sv, {c.from, 150}, {c.to, 150}, c.seconds);
        EXPECT_EQ(recorder->lastTarget, (cg::Point{c.expected, 0}));
        // Holds for the slow drags too: the way from the lift to the page counts as a
        // deceleration, with its usual callbacks.
        EXPECT_TRUE(sv->isDecelerating());
        wait(0.35);
        EXPECT_FALSE(sv->isDecelerating());
        EXPECT_EQ(sv->contentOffset(), (cg::Point{c.expected, 0}));
        EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");
        sv->removeFromSuperview();
    }
}

TEST_F(ScrollViewTest, PagingIgnoresTheDelegatesTarget) {
    auto sv = make({1600, 300});
    sv->setPagingEnabled(true);
    // This lies between two pages. The drag of 250 alone decides, and the view rests on page 1.
    recorder->replaceTarget = cg::Point{123, 0};
    drag(sv, {350, 150}, {100, 150}, 0);
    settle();
    EXPECT_EQ(sv->contentOffset(), (cg::Point{400, 0}));
}

// ---------------------------------------------------------------- animated changes

TEST_F(ScrollViewTest, AnimatedOffsetStepsThenEndsAndIsSupersededSilently) {
    auto sv = make({400, 2000});
    sv->setContentOffset({0, 600}, true);
    EXPECT_TRUE(sv->isAnimatingScroll());
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 0}));  // moves on the timer
    wait(0.15);
    EXPECT_NEAR(sv->contentOffset().y, 300, 40);  // ease-in-out: about half way at half time
    EXPECT_TRUE(sv->isVerticalScrollIndicatorVisible());
    wait(0.2);
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 600}));
    EXPECT_FALSE(sv->isAnimatingScroll());
    // Enough separate calls to show that the offset moved in small steps. The log cannot show
    // this, since it folds them into one entry.
    EXPECT_GE(recorder->scrolls, 15);
    EXPECT_EQ(recorder->calls, (Calls{"scroll", "didEndScrollingAnimation"}));

    // A second animation replaces the first; only it ends with the callback.
    recorder->calls.clear();
    sv->setContentOffset({0, 0}, true);
    wait(0.1);
    sv->setContentOffset({0, 1000}, true);
    settle();
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 1000}));
    // One scroll entry covers both animations because no callback came between them. An end
    // callback from the replaced one would split the run.
    EXPECT_EQ(recorder->calls, (Calls{"scroll", "didEndScrollingAnimation"}));

    // A plain change ends a running animation without its callback.
    recorder->calls.clear();
    sv->setContentOffset({0, 0}, true);
    wait(0.1);
    // The running animation must not write to the offset after this, or settle would end at 0
    // instead of 50.
    sv->setContentOffset({0, 50});
    settle();
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 50}));
    EXPECT_EQ(recorder->calls, (Calls{"scroll"}));
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeast) {
    struct Case {
        const char* name;
        cg::Rect rect;
        cg::Point expected;
    };
    // The view shows (0, 500)-(400, 800) of a 1000 x 2000 content.
    const Case cases[] = {
        {"below", {10, 900, 50, 50}, {0, 650}},
        {"above", {10, 300, 50, 50}, {0, 300}},
        {"right", {500, 600, 50, 50}, {150, 500}},
        {"visible", {10, 600, 50, 50}, {0, 500}},
        {"taller than the view", {0, 900, 100, 400}, {0, 900}},
        {"past the end", {0, 1990, 10, 50}, {0, 1700}},
    };
    // Each axis moves by itself, and just far enough. The rect below ends at 950, so the offset
    // becomes 950 - 300 = 650, and the one to the right ends at 550, giving 550 - 400 = 150. A
    // rect higher than the view is aligned at its top. The last one would need 1740 and stops at
    // the edge, 1700.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sv = make({1000, 2000});
        sv->setContentOffset({0, 500});
        recorder->calls.clear();
        sv->scrollRectToVisible(c.rect, false);
        EXPECT_EQ(sv->contentOffset(), c.expected);
        // A rect that already shows causes no callback. An unanimated move gives a single scroll
        // and no end callback.
        EXPECT_EQ(recorder->calls.size(), c.expected == (cg::Point{0, 500}) ? 0u : 1u);
        sv->removeFromSuperview();
    }

    auto sv = make({1000, 2000});
    recorder->calls.clear();
    sv->scrollRectToVisible({0, 900, 50, 50}, true);
    settle();
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 650}));
    EXPECT_EQ(recorder->calls, (Calls{"scroll", "didEndScrollingAnimation"}));
}

TEST_F(ScrollViewTest, ScrollToTopAsksTheDelegateAndReportsAfterTheAnimation) {
    auto sv = make({400, 2000});
    // Moves the top of the range to -20, so scrolling to the top has to end there and not at 0.
    sv->setContentInset({20, 0, 0, 0});
    sv->setContentOffset({0, 800});
    recorder->allowTop = false;
    // The delegate's refusal and the switched-off property are each tried alone, and either one is
    // enough to keep the view where it is.
    EXPECT_FALSE(sv->scrollToTop());
    sv->setScrollsToTop(false);
    recorder->allowTop = true;
    EXPECT_FALSE(sv->scrollToTop());
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 800}));

    sv->setScrollsToTop(true);
    recorder->calls.clear();
    EXPECT_TRUE(sv->scrollToTop());
    settle();
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, -20}));
    // The animation to the top reports its end with this callback in place of
    // didEndScrollingAnimation.
    EXPECT_EQ(recorder->calls, (Calls{"scroll", "didScrollToTop"}));
}

// ---------------------------------------------------------------- zoom

class ScrollViewZoomTest : public ScrollViewTest {
protected:
    void SetUp() override {
        // Has to come first, because make adds the new view to the fixture's root.
        ScrollViewTest::SetUp();
        sv = make({400, 300});
        image = std::make_shared<ui::View>(cg::Rect{0, 0, 400, 300});
        sv->addSubview(image);
        recorder->zoomView = image;
        // The limits lie on both sides of the starting scale of 1, so tests can zoom either way.
        // The image fills the view exactly, which makes every offset at scale 1 zero.
        sv->setMinimumZoomScale(0.5);
        sv->setMaximumZoomScale(3);
    }
    std::shared_ptr<ui::ScrollView> sv;
    std::shared_ptr<ui::View> image;
};

TEST_F(ScrollViewZoomTest, ZoomScaleScalesTheZoomingViewAboutTheMiddle) {
    // The image point in the middle, (200, 150), moves to (400, 300) in the scaled content. Taking
    // off half the view leaves the offset (200, 150).
    sv->setZoomScale(2);
    EXPECT_EQ(sv->zoomScale(), 2);
    EXPECT_EQ(image->transform(), cg::AffineTransform::makeScale(2, 2));
    // The image grows to the right and down: its frame stays at the content's origin, which keeps
    // the offset arithmetic simple.
    EXPECT_EQ(image->frame(), (cg::Rect{0, 0, 800, 600}));
    EXPECT_EQ(sv->contentSize(), (cg::Size{800, 600}));
    EXPECT_EQ(sv->contentOffset(), (cg::Point{200, 150}));  // the middle (200, 150) stays in the middle
    EXPECT_EQ(recorder->calls, (Calls{"zoom", "scroll"}));

    // A direct zoom is clamped to the limits, unlike a direct offset, which is kept as given.
    sv->setZoomScale(10);
    EXPECT_EQ(sv->zoomScale(), 3);
    sv->setMinimumZoomScale(0.25);
    sv->setMaximumZoomScale(2);
    EXPECT_EQ(sv->zoomScale(), 3);  // the limits alone change nothing

    // Zooming out below the view keeps the offset in range.
    sv->setZoomScale(0.25);
    EXPECT_EQ(sv->zoomScale(), 0.25);
    EXPECT_EQ(sv->contentSize(), (cg::Size{100, 75}));
    // Keeping the middle in place would need a negative offset. The content of 100 x 75 is smaller
    // than the view, so the range is the single point (0, 0).
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 0}));
}

TEST_F(ScrollViewZoomTest, ZoomToRectFillsTheViewWithinTheLimits) {
    // The rect is half as wide and half as high as the view, which gives scale 2, and its corner
    // (100, 75) becomes the offset (200, 150).
    sv->zoomToRect({100, 75, 200, 150}, false);
    EXPECT_EQ(sv->zoomScale(), 2);
    EXPECT_EQ(sv->contentOffset(), (cg::Point{200, 150}));

    // A small rect asks for 4x: the limit is 3, centred on the rect.
    recorder->calls.clear();
    sv->zoomToRect({100, 75, 100, 75}, true);
    EXPECT_TRUE(sv->isAnimatingScroll());
    settle();
    EXPECT_EQ(sv->zoomScale(), 3);
    // The rect is in the image's own unscaled coordinates even though the view is at scale 2 when
    // asked. Its centre (150, 112.5) times 3, less half the view, gives (250, 187.5).
    EXPECT_EQ(sv->contentOffset(), (cg::Point{150 * 3 - 200, 112.5 * 3 - 150}));
    EXPECT_EQ(recorder->endZoomScale, 3);
    EXPECT_EQ(recorder->calls.back(), "didEndZooming");
}

TEST_F(ScrollViewZoomTest, PinchIsEnabledOnlyWithAZoomingViewAndARange) {
    EXPECT_TRUE(sv->pinchGestureRecognizer()->isEnabled());
    // Both limits are now 0.5, which leaves no range to zoom in. The recognizer follows the change
    // at once.
    sv->setMaximumZoomScale(0.5);
    EXPECT_FALSE(sv->pinchGestureRecognizer()->isEnabled());
    sv->setMaximumZoomScale(3);
    // Only the delegate's answer changes here, without a call to the scroll view. The test
    // therefore checks the recognizer after a pinch and not right away.
    recorder->zoomView = nullptr;
    pinch(sv, 100, 200);
    EXPECT_FALSE(sv->pinchGestureRecognizer()->isEnabled());
    EXPECT_EQ(sv->zoomScale(), 1);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(ScrollViewZoomTest, PinchZoomsAboutTheFingers) {
    pinch(sv, 100, 200);
    EXPECT_EQ(sv->zoomScale(), 2);
    EXPECT_EQ(sv->contentSize(), (cg::Size{800, 600}));
    // The fingers' midpoint (200, 150) of the view stays on the same content point.
    EXPECT_EQ(sv->contentOffset(), (cg::Point{200, 150}));
    EXPECT_FALSE(sv->isZooming());
    EXPECT_EQ(recorder->endZoomScale, 2);
    // Each of the four moves zooms and then corrects the offset, which gives four pairs. There are
    // no drag callbacks because the midpoint of the fingers does not move.
    EXPECT_EQ(recorder->calls, (Calls{"willBeginZooming", "zoom", "scroll", "zoom", "scroll", "zoom",
                                      "scroll", "zoom", "scroll", "didEndZooming"}));
}

TEST_F(ScrollViewZoomTest, FingersMovingTogetherWhilePinchingAlsoPan) {
    // The gesture doubles a scale of 2, and the result of 4 must stay below the limit so that no
    // damping enters the numbers.
    sv->setMaximumZoomScale(5);
    sv->setZoomScale(2);  // the image's (200, 150) in the middle
    recorder->calls.clear();
    // 100 apart around the middle, then 200 apart around a point 50 to the right and 30 down.
    auto fingers = TestInput::touchesDown(root, {at(sv, {150, 150}), at(sv, {250, 150})});
    wait(0.05);
    // The fingers are now 150 apart around (250, 165). That is 1.5 times the starting distance, so
    // the scale is 3 for the moment.
    TestInput::touchesMove(fingers, root, {at(sv, {175, 165}), at(sv, {325, 165})});
    wait(0.05);
    TestInput::touchesMove(fingers, root, {at(sv, {150, 180}), at(sv, {350, 180})});
    EXPECT_TRUE(sv->isZooming());
    // The last distance of 200 is twice the first, so the starting scale of 2 becomes 4. The
    // factor is taken from the start of the pinch and not from move to move.
    EXPECT_EQ(sv->zoomScale(), 4);
    // The image's (200, 150) is between the fingers again.
    EXPECT_EQ(sv->contentOffset(), (cg::Point{4 * 200 - 250, 4 * 150 - 180}));
    TestInput::touchesUp(fingers);
    settle();
    // The offset (4 * 200 - 250, 4 * 150 - 180) is within the range, so lifting the fingers has
    // nothing to correct.
    EXPECT_EQ(sv->contentOffset(), (cg::Point{550, 420}));
    // The drag ended without a deceleration of its own: the pinch decided where to rest.
    EXPECT_EQ(recorder->calls,
              (Calls{"willBeginDragging", "scroll", "willBeginZooming", "zoom", "scroll", "zoom", "scroll",
                     "willEndDragging", "didEndDragging", "didEndZooming"}));
}

TEST_F(ScrollViewZoomTest, PinchPastTheLimitIsDampedAndBouncesBack) {
    auto fingers = TestInput::touchesDown(root, {at(sv, {150, 150}), at(sv, {250, 150})});
    // This step stays within the limits at scale 2, so the pinch is under way before the next one
    // overshoots.
    TestInput::touchesMove(fingers, root, {at(sv, {100, 150}), at(sv, {300, 150})});
    TestInput::touchesMove(fingers, root, {at(sv, {-100, 150}), at(sv, {500, 150})});  // 6x asked for
    EXPECT_TRUE(sv->isZooming());
    const double during = sv->zoomScale();
    // Past the limit the scale still follows the fingers, but by less than they ask for: above 3,
    // yet under 4.8.
    EXPECT_GT(during, 3);
    EXPECT_LT(during, 6 * 0.8);
    TestInput::touchesUp(fingers);
    EXPECT_FALSE(sv->isZooming());
    EXPECT_TRUE(sv->isZoomBouncing());
    // The end of the zoom is held back until the bounce is over, so that the delegate hears the
    // final scale and not the overshoot.
    EXPECT_EQ(recorder->calls.back(), "scroll");
    wait(0.35);
    EXPECT_FALSE(sv->isZoomBouncing());
    EXPECT_EQ(sv->zoomScale(), 3);
    EXPECT_EQ(sv->contentSize(), (cg::Size{1200, 900}));
    EXPECT_EQ(recorder->endZoomScale, 3);
    EXPECT_EQ(recorder->calls.back(), "didEndZooming");
    const cg::Rect range = sv->contentOffsetRange();
    // The second part accepts an offset exactly at the far corner, which a contains test that
    // leaves out the far edges would reject.
    EXPECT_TRUE(range.contains(sv->contentOffset()) ||
                sv->contentOffset() == (cg::Point{range.maxX(), range.maxY()}));

    // Without bouncesZoom the pinch stops at the limit; only the offset returns into range.
    sv->setZoomScale(1);
    sv->setBouncesZoom(false);
    recorder->calls.clear();
    // Asks for 0.2, below the minimum of 0.5.
    pinch(sv, 100, 20);
    EXPECT_EQ(sv->zoomScale(), 0.5);
    EXPECT_FALSE(sv->isZoomBouncing());
    // At 0.5 the content is 200 x 150, smaller than the view. Keeping the pinched point in place
    // would need the offset (-100, -75), so a return to (0, 0) is still due and the end callback
    // waits for it.
    EXPECT_NE(recorder->calls.back(), "didEndZooming");
    settle();
    EXPECT_EQ(sv->zoomScale(), 0.5);
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 0}));
    EXPECT_EQ(recorder->calls.back(), "didEndZooming");
    EXPECT_EQ(recorder->endZoomScale, 0.5);
}

TEST_F(ScrollViewZoomTest, ATouchDuringTheZoomBounceStillLeavesTheScaleAtTheLimit) {
    for (bool drags : {false, true}) {
        SCOPED_TRACE(drags ? "drag" : "touch");
        // Both rounds use the same view, and the first leaves it at scale 3. The log is cleared
        // afterwards because this change is reported.
        sv->setZoomScale(1);
        recorder->calls.clear();
        pinch(sv, 100, 400);  // 4x asked for, past the limit of 3
        ASSERT_TRUE(sv->isZoomBouncing());
        // The bounce takes up to 0.35 s, so the finger comes down in the middle of it, with the
        // scale still off the limit.
        wait(0.1);
        auto touch = down(sv, {200, 150});
        if (drags) {
            move(touch, sv, {200, 100});  // the drag begins while the bounce still runs
            EXPECT_TRUE(sv->isDragging());
            move(touch, sv, {200, 50});
        } else {
            // Holding the finger past the usual length of the bounce shows whether a motionless
            // touch leaves the scale stuck above 3.
            wait(0.5);
        }
        TestInput::touchUp(touch);
        settle();
        EXPECT_EQ(sv->zoomScale(), 3);
        EXPECT_EQ(sv->contentSize(), (cg::Size{1200, 900}));
        EXPECT_EQ(recorder->endZoomScale, 3);
        // Exactly one: the interruption must neither swallow the end callback nor let both the
        // touch and the bounce send it.
        EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "didEndZooming"), 1);
    }
}

// ---------------------------------------------------------------- content touches

TEST_F(ScrollViewTest, QuickTapOnAButtonInsideStillTaps) {
    auto sv = make({400, 2000});
    auto button = std::make_shared<ui::Button>(cg::Rect{100, 100, 200, 60});
    int taps = 0;
    button->addTarget(
        nullptr, [&](ui::Control&, ui::Event*) { ++taps; }, ui::ControlEvent::TouchUpInside);
    sv->addSubview(button);
    // The finger is up again before the delay for content touches has run out. The held-back touch
    // must still reach the button, or short taps would be lost.
    TestInput::tap(root, at(sv, {200, 130}));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(ScrollViewTest, DragFromAButtonScrollsAndDoesNotTapIt) {
    auto sv = make({400, 2000});
    auto button = std::make_shared<ui::Button>(cg::Rect{100, 100, 200, 60});
    int taps = 0, downs = 0;
    button->addTarget(
        nullptr, [&](ui::Control&, ui::Event*) { ++taps; }, ui::ControlEvent::TouchUpInside);
    button->addTarget(
        nullptr, [&](ui::Control&, ui::Event*) { ++downs; }, ui::ControlEvent::TouchDown);
    sv->addSubview(button);
    auto touch = down(sv, {200, 130});
    // Shorter than the delay, so the drag begins while the button has not yet heard of the touch.
    wait(0.05);
    move(touch, sv, {200, 100});
    move(touch, sv, {200, 40});
    TestInput::touchUp(touch);
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 90}));
    // The touch was withheld and not cancelled afterwards, so the button has not even seen it go
    // down and has no highlight to undo.
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ScrollViewTest, ContentTouchesAreDelayedUntilNoDragBegins) {
    auto sv = make({400, 2000});
    auto content = std::make_shared<TouchLog>(cg::Rect{0, 0, 400, 2000});
    sv->addSubview(content);

    auto touch = down(sv, {200, 150});
    // Still silent after 0.1 s and informed after 0.2 s: the check fixes the delay between these
    // two and not to an exact value.
    wait(0.1);
    EXPECT_TRUE(content->touches.empty());
    wait(0.1);
    EXPECT_EQ(content->touches, (Calls{"began"}));
    TestInput::touchUp(touch);
    EXPECT_EQ(content->touches, (Calls{"began", "ended"}));

    // Without the delay the content hears at once.
    content->touches.clear();
    sv->setDelaysContentTouches(false);
    touch = down(sv, {200, 150});
    EXPECT_EQ(content->touches, (Calls{"began"}));
    TestInput::touchUp(touch);
    EXPECT_EQ(content->touches, (Calls{"began", "ended"}));
}

TEST_F(ScrollViewTest, DragAfterTheContentHeardCancelsItUnlessCancellingIsOff) {
    for (bool canCancel : {true, false}) {
        SCOPED_TRACE(canCancel ? "can cancel" : "cannot cancel");
        auto sv = make({400, 2000});
        sv->setCanCancelContentTouches(canCancel);
        auto content = std::make_shared<TouchLog>(cg::Rect{0, 0, 400, 2000});
        sv->addSubview(content);
        auto touch = down(sv, {200, 250});
        // Long enough for the delay to run out, so the content already has its began when the drag
        // starts. That is the case in which the setting matters.
        wait(0.2);
        move(touch, sv, {200, 150});
        move(touch, sv, {200, 100});
        TestInput::touchUp(touch);
        if (canCancel) {
            EXPECT_EQ(content->touches, (Calls{"began", "cancelled"}));
            EXPECT_GT(sv->contentOffset().y, 0);
        } else {
            // The content keeps the touch to its end, so the scroll view gives up the drag and
            // stays at 0. The touch belongs to one of them, not to both.
            EXPECT_EQ(content->touches, (Calls{"began", "moved", "ended"}));
            EXPECT_EQ(sv->contentOffset().y, 0);
        }
        sv->removeFromSuperview();
    }
}

// A scroll view that records the touches it gets itself.
class LoggingScrollView : public ui::ScrollView {
public:
    using ScrollView::ScrollView;
    // The overrides record without calling the base class, and the view must scroll all the same.
    // Moves are not recorded.
    Calls touches;
    void touchesBegan(const ui::TouchSet&, ui::Event*) override { touches.push_back("began"); }
    void touchesEnded(const ui::TouchSet&, ui::Event*) override { touches.push_back("ended"); }
    void touchesCancelled(const ui::TouchSet&, ui::Event*) override { touches.push_back("cancelled"); }
};

TEST_F(ScrollViewTest, TouchesOnTheScrollViewItselfAreNotDelayedButCancelledByADrag) {
    auto sv = std::make_shared<LoggingScrollView>(cg::Rect{100, 100, 400, 300});
    sv->setContentSize({400, 2000});
    root->addSubview(sv);
    auto touch = down(sv, {200, 250});
    EXPECT_EQ(sv->touches, (Calls{"began"}));
    // The view's own touch handling is cancelled as soon as its pan takes over, just as a
    // subview's would be.
    move(touch, sv, {200, 150});
    EXPECT_EQ(sv->touches, (Calls{"began", "cancelled"}));
    TestInput::touchUp(touch);
    // A cancelled touch is finished for its view, so the lift adds no ended.
    EXPECT_EQ(sv->touches, (Calls{"began", "cancelled"}));
    EXPECT_EQ(sv->contentOffset(), (cg::Point{0, 100}));
}

// A subclass that refuses touches for one view and keeps another's when a drag begins.
class PickyScrollView : public ui::ScrollView {
public:
    using ScrollView::ScrollView;
    // Both pointers are plain and do not own. The test holds the views, and null matches no view,
    // so an unset pointer changes nothing.
    ui::View* refused = nullptr;
    ui::View* kept = nullptr;
    bool touchesShouldBegin(const ui::TouchSet&, ui::Event*, ui::View* view) override {
        return view != refused;
    }
    bool touchesShouldCancelInContentView(ui::View* view) override { return view != kept; }
};

TEST_F(ScrollViewTest, SubclassDecidesWhichContentTouchesBeginAndWhichAreCancelled) {
    auto sv = std::make_shared<PickyScrollView>(cg::Rect{100, 100, 400, 300});
    sv->setContentSize({400, 2000});
    root->addSubview(sv);
    auto refused = std::make_shared<TouchLog>(cg::Rect{0, 0, 400, 100});
    auto kept = std::make_shared<TouchLog>(cg::Rect{0, 100, 400, 200});
    sv->addSubview(refused);
    sv->addSubview(kept);
    sv->refused = refused.get();
    sv->kept = kept.get();

    // Held longer than the delay, so the empty log comes from the refusal and not from a touch
    // that was too short.
    TestInput::longPress(root, at(sv, {200, 50}), 0.3);
    EXPECT_TRUE(refused->touches.empty());

    // Content y 200 is inside the kept view, which covers 100 to 300. Its touch cannot be
    // cancelled, so the move goes to it and the scroll view stays still.
    auto touch = down(sv, {200, 200});
    wait(0.2);
    move(touch, sv, {200, 100});
    TestInput::touchUp(touch);
    EXPECT_EQ(kept->touches, (Calls{"began", "moved", "ended"}));
    EXPECT_EQ(sv->contentOffset().y, 0);
}

// ---------------------------------------------------------------- indicators

TEST_F(ScrollViewTest, IndicatorsShowWhileDraggingAndHideAfterwards) {
    auto sv = make({400, 2000});
    EXPECT_FALSE(sv->isVerticalScrollIndicatorVisible());
    auto touch = down(sv, {200, 250});
    move(touch, sv, {200, 150});
    EXPECT_TRUE(sv->isVerticalScrollIndicatorVisible());
    EXPECT_FALSE(sv->isHorizontalScrollIndicatorVisible());  // the content is not wider

    // Thickness 2.5, 3 from the right edge; the track is 294 long, the visible part 300 / 2000
    // of it (44.1), at 100 / 1700 of the way down the rest of the track.
    const cg::Rect f = sv->verticalScrollIndicatorFrame();
    // The positions are compared in content coordinates, in which the visible area starts at the
    // offset. Here x has no offset, while y below carries the 100 scrolled.
    EXPECT_DOUBLE_EQ(f.minX(), 400 - 3 - 2.5);
    EXPECT_DOUBLE_EQ(f.width(), 2.5);
    EXPECT_NEAR(f.height(), 44.1, 1e-9);
    EXPECT_NEAR(f.minY(), 100 + 3 + (294 - 44.1) * 100 / 1700, 1e-9);  // content coordinates

    // It shrinks past an edge, down to 7.
    move(touch, sv, {200, 310});  // 60 past the top (30 shown)
    EXPECT_EQ(sv->contentOffset().y, -30);
    // Each point shown past the edge takes one off the length: 44.1 - 30 = 14.1.
    EXPECT_NEAR(sv->verticalScrollIndicatorFrame().height(), 44.1 - 30, 1e-9);
    EXPECT_NEAR(sv->verticalScrollIndicatorFrame().minY(), -30 + 3, 1e-9);
    // The finger is now 250 past its start and the view shows 125 of it. The full length would be
    // used up, so the minimum applies.
    move(touch, sv, {200, 500});
    EXPECT_EQ(sv->verticalScrollIndicatorFrame().height(), 7);

    // Hidden half a second after the return ended.
    TestInput::touchUp(touch);
    // Ends the return to the edge but not the half second after it. Hiding is timed from the end
    // of the motion, so the indicator still shows.
    wait(0.35);
    EXPECT_FALSE(sv->isDecelerating());
    EXPECT_TRUE(sv->isVerticalScrollIndicatorVisible());
    wait(0.6);
    EXPECT_FALSE(sv->isVerticalScrollIndicatorVisible());

    sv->setShowsVerticalScrollIndicator(false);
    // With the property off, even an explicit flash must not bring the indicator back.
    sv->flashScrollIndicators();
    EXPECT_FALSE(sv->isVerticalScrollIndicatorVisible());
}

TEST_F(ScrollViewTest, IndicatorsDrawAboveTheContent) {
    auto sv = make({1000, 2000});
    auto content = std::make_shared<ui::View>(cg::Rect{0, 0, 1000, 2000});
    content->setBackgroundColor(ui::Color::rgba(1, 1, 1, 1));
    sv->addSubview(content);
    sv->setIndicatorStyle(ui::ScrollViewIndicatorStyle::Black);
    sv->flashScrollIndicators();
    EXPECT_TRUE(sv->isHorizontalScrollIndicatorVisible());
    // At scale 1 and offset (0, 0), one pixel is one point and content coordinates equal image
    // coordinates, so the indicator frames can be used to pick pixels.
    auto image = sv->snapshotImage(1);
    ASSERT_TRUE(image);
    const cg::Rect v = sv->verticalScrollIndicatorFrame();
    const cg::Rect h = sv->horizontalScrollIndicatorFrame();
    // Black at half strength over white, in the middle of each indicator; plain white elsewhere.
    auto at = [&](double x, double y) { return image->pixelAt(static_cast<int>(x), static_cast<int>(y)); };
    EXPECT_TRUE(at(v.midX(), v.midY()).near({128, 128, 128, 255}, 3)) << at(v.midX(), v.midY());
    EXPECT_TRUE(at(h.midX(), h.midY()).near({128, 128, 128, 255}, 3)) << at(h.midX(), h.midY());
    EXPECT_EQ(at(200, 150), (cg::Pixel{255, 255, 255, 255}));
    // An indicator that was only flashed hides by itself, without a drag or deceleration to end
    // first.
    wait(0.6);
    EXPECT_FALSE(sv->isVerticalScrollIndicatorVisible());
}

// ---------------------------------------------------------------- lifetime

// A delegate that takes the scroll view off screen from one of its callbacks, as a screen that
// closes itself does; nothing else holds the view by then.
class Closer : public ui::ScrollViewDelegate {
public:
    // Names the callback that closes the view. The other callbacks compare their own name with it
    // and do nothing.
    std::string when;
    std::shared_ptr<ui::View> zoomView;
    int calls = 0;
    void scrollViewDidScroll(ui::ScrollView& sv) override {
        const bool atEnd = sv.contentOffset().y >= 600;
        // Both scroll variants pass the wanted name itself, since the choice between them is made
        // here. The variant for the end waits for the animation's last step at 600.
        if (when == "didScroll" || (atEnd && when == "didScroll at the end")) close(sv, when.c_str());
    }
    void scrollViewDidZoom(ui::ScrollView& sv) override { close(sv, "didZoom"); }
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override { return zoomView; }
    void scrollViewWillEndDragging(ui::ScrollView& sv, cg::Point, cg::Point*) override {
        close(sv, "willEndDragging");
    }
    void scrollViewDidEndDragging(ui::ScrollView& sv, bool) override { close(sv, "didEndDragging"); }
    void scrollViewWillBeginDecelerating(ui::ScrollView& sv) override { close(sv, "willBeginDecelerating"); }

private:
    void close(ui::ScrollView& sv, const char* name) {
        // After the first removal the superview is gone, so later callbacks of the same gesture do
        // not count, and calls stays at 1.
        if (when != name || !sv.superview()) return;
        ++calls;
        // This can drop the last owner of the view, so it is the final statement, and nothing here
        // uses sv afterwards.
        sv.removeFromSuperview();
    }
};

TEST_F(ScrollViewTest, ADelegateMayReleaseTheViewFromItsCallbacks) {
    enum class Motion { Animation, Zoom, Flick, DragOnContent };
    struct Case {
        const char* when;
        Motion motion;
    };
    const Case cases[] = {
        {"didScroll", Motion::Animation},
        {"didScroll at the end", Motion::Animation},
        {"didZoom", Motion::Zoom},
        {"didScroll", Motion::Flick},
        {"willEndDragging", Motion::DragOnContent},
        {"didEndDragging", Motion::DragOnContent},
        {"willBeginDecelerating", Motion::DragOnContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        auto closer = std::make_shared<Closer>();
        auto sv = std::make_shared<ui::ScrollView>(cg::Rect{100, 100, 400, 300});
        sv->setContentSize({400, 4000});
        auto content = std::make_shared<TouchLog>(cg::Rect{0, 0, 400, 4000});
        sv->addSubview(content);
        root->addSubview(sv);
        // Watches the view without keeping it alive, so the end of the test can tell whether it
        // was really destroyed.
        std::weak_ptr<ui::ScrollView> weak = sv;
        switch (c.motion) {
            case Motion::Animation:
                // The offset moves on a timer, so the closing delegate installed below is there
                // before the first step.
                sv->setContentOffset({0, 600}, true);
                break;
            case Motion::Zoom:
                closer->zoomView = content;
                // The zoom needs a delegate that names the zooming view, so it is set before the
                // switch ends. The callback to close on is chosen later, so starting the animation
                // cannot close the view.
                sv->setDelegate(closer);
                sv->setMaximumZoomScale(3);
                sv->setZoomScale(2, true);
                break;
            case Motion::Flick:
                // The finger has already lifted when the closing delegate arrives, so the first
                // scroll it hears comes from the deceleration.
                drag(sv, {200, 250}, {200, 50}, 0.1);
                break;
            case Motion::DragOnContent:
                break;
        }
        sv->setDelegate(closer);
        closer->when = c.when;
        if (c.motion == Motion::DragOnContent) {
            // The path needs the live view for its conversion, so it is computed before the
            // reference is given up.
            const std::vector<cg::Point> fingers = path(at(sv, {200, 250}), at(sv, {200, 50}));
            // From here the root's subview list keeps the view alive, and the callback removes it
            // from there in the middle of the touch handling.
            sv.reset();
            TestInput::drag(root, fingers, 0.1);
        }
        // The same release for the cases driven by a timer, and without effect after a drag on the
        // content.
        sv.reset();
        settle();
        EXPECT_EQ(closer->calls, 1);
        // No timer, recognizer or remaining touch may hold on to the view once everything has
        // settled.
        EXPECT_TRUE(weak.expired());
    }
}

}  // namespace
