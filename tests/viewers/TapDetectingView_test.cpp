// Tap detection: single, double and two-finger taps, driven by synthetic touches on the manual clock.

#include <gtest/gtest.h>

#include "Classes/viewers/pageimage/TapDetectingView.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/controls/TestInput.h"

namespace {

// Checks a tap view by sending it synthetic touches, moving time on with waits and comparing what
// its delegate was told. The fixture puts the view in a root view and attaches this recording
// delegate, which appends every callback to one list in order of arrival. Nothing clears that
// list, so each check covers the whole gesture history of the test, including taps reported twice
// or under the wrong kind.
struct RecordingTapDelegate : TapDetectingViewDelegate {
    struct Tap {
        std::string kind;
        cg::Point at;
    };
    std::vector<Tap> taps;
    void tapDetectingViewGotSingleTapAtPoint(TapDetectingView&, cg::Point p) override { taps.push_back({"single", p}); }
    void tapDetectingViewGotDoubleTapAtPoint(TapDetectingView&, cg::Point p) override { taps.push_back({"double", p}); }
    void tapDetectingViewGotTwoFingerTapAtPoint(TapDetectingView&, cg::Point p) override {
        taps.push_back({"two", p});
    }
};

class TapDetectingViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::make_shared<ui::View>(cg::Rect(0, 0, 400, 400));
        // Offset from the root's origin, so view and root coordinates differ: a touch at {10, 20}
        // in the view must be reported as {10, 20}, not {60, 70}.
        view = std::make_shared<TapDetectingView>(cg::Rect(50, 50, 300, 300));
        root->addSubview(view);
        delegate = std::make_shared<RecordingTapDelegate>();
        view->setDelegate(delegate);
        ui::TestInput::wait(1.0);  // no earlier tap counts towards a double tap
    }
    // Compares the full history in order; an empty list means no tap of any kind so far. The size
    // assertion returns from this helper before a shorter list could be indexed, but the calling
    // test carries on.
    void expectTaps(const std::vector<RecordingTapDelegate::Tap>& expected) {
        ASSERT_EQ(delegate->taps.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(delegate->taps[i].kind, expected[i].kind);
            EXPECT_NEAR(delegate->taps[i].at.x, expected[i].at.x, 1e-9);
            EXPECT_NEAR(delegate->taps[i].at.y, expected[i].at.y, 1e-9);
        }
    }

    // Declared first, so it is in place before the views are made and is destroyed after them.
    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    std::shared_ptr<ui::View> root;
    std::shared_ptr<TapDetectingView> view;
    std::shared_ptr<RecordingTapDelegate> delegate;
};

TEST_F(TapDetectingViewTest, BuiltForTaps) {
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_TRUE(view->isMultipleTouchEnabled());
    EXPECT_TRUE(view->twoFingerTapIsPossible());
    EXPECT_FALSE(view->multipleTouches());
}

TEST_F(TapDetectingViewTest, SingleTapIsReportedAfterTheDelay) {
    auto t = ui::TestInput::touchDown(view, {10, 20});
    ui::TestInput::touchUp(t);
    // Brackets the delay: nothing may be reported after 0.3 s, and the tap must be there by 0.4 s.
    ui::TestInput::wait(0.3);
    expectTaps({});
    ui::TestInput::wait(0.1);
    expectTaps({{"single", {10, 20}}});
    ui::TestInput::wait(1.0);
    expectTaps({{"single", {10, 20}}});
}

TEST_F(TapDetectingViewTest, DoubleTapWithoutSingleTap) {
    auto first = ui::TestInput::touchDown(view, {10, 20});
    ui::TestInput::touchUp(first);
    ui::TestInput::wait(0.1);
    auto second = ui::TestInput::touchDown(view, {12, 21});
    // Stops here unless the second touch, 0.1 s later and slightly displaced, counts as a double
    // tap; the checks below depend on it.
    ASSERT_EQ(second->tapCount(), 2);
    ui::TestInput::touchUp(second);
    // The position is that of the second touch, and the report comes on lifting, without a wait.
    expectTaps({{"double", {12, 21}}});
    // Outlasts the single-tap delay, to show that the first tap's pending report was dropped.
    ui::TestInput::wait(1.0);
    expectTaps({{"double", {12, 21}}});
}

TEST_F(TapDetectingViewTest, TwoFingersLiftedTogether) {
    auto touches = ui::TestInput::touchesDown(view, {{10, 10}, {30, 50}});
    EXPECT_TRUE(view->multipleTouches());
    ui::TestInput::touchesUp(touches);
    // The point reported is midway between the fingers: (10 + 30) / 2 = 20 and (10 + 50) / 2 = 30.
    expectTaps({{"two", {20, 30}}});
    EXPECT_FALSE(view->multipleTouches());
    ui::TestInput::wait(1.0);
    expectTaps({{"two", {20, 30}}});
}

TEST_F(TapDetectingViewTest, TwoFingersLiftedOneAfterTheOther) {
    auto touches = ui::TestInput::touchesDown(view, {{10, 10}, {30, 50}});
    ui::TestInput::touchUp(touches[0]);
    expectTaps({});
    // The remaining finger moves before lifting, so the midpoint uses each finger's last position:
    // {10, 10} and {50, 70} give {30, 40}.
    ui::TestInput::touchMove(touches[1], view, {50, 70});
    ui::TestInput::touchUp(touches[1]);
    expectTaps({{"two", {30, 40}}});
    ui::TestInput::wait(1.0);
    expectTaps({{"two", {30, 40}}});
}

TEST_F(TapDetectingViewTest, ThirdFingerRulesOutTheTwoFingerTap) {
    auto touches = ui::TestInput::touchesDown(view, {{10, 10}, {30, 50}});
    auto third = ui::TestInput::touchDown(view, {100, 100});
    EXPECT_FALSE(view->twoFingerTapIsPossible());
    ui::TestInput::touchUp(third);
    ui::TestInput::touchesUp(touches);  // two fingers lift together: still no two-finger tap
    ui::TestInput::wait(1.0);
    expectTaps({});
    // The gesture is ruled out only until the last finger has lifted.
    EXPECT_TRUE(view->twoFingerTapIsPossible());

    // The next gesture starts afresh.
    auto again = ui::TestInput::touchesDown(view, {{100, 100}, {140, 100}});
    ui::TestInput::touchesUp(again);
    expectTaps({{"two", {120, 100}}});
}

TEST_F(TapDetectingViewTest, CancelResetsTheGesture) {
    auto touches = ui::TestInput::touchesDown(view, {{10, 10}, {30, 50}});
    auto third = ui::TestInput::touchDown(view, {100, 100});
    EXPECT_FALSE(view->twoFingerTapIsPossible());
    // Fingers are cancelled one by one; the state must be back to its initial values once none is
    // left.
    ui::TestInput::touchCancel(third);
    ui::TestInput::touchCancel(touches[0]);
    ui::TestInput::touchCancel(touches[1]);
    EXPECT_TRUE(view->twoFingerTapIsPossible());
    EXPECT_FALSE(view->multipleTouches());
    ui::TestInput::wait(1.0);
    expectTaps({});
}

TEST_F(TapDetectingViewTest, ClosedViewReportsNoPendingTap) {
    auto t = ui::TestInput::touchDown(view, {10, 20});
    ui::TestInput::touchUp(t);
    // Both the root's hold on the view and the fixture's own are given up while the single tap is
    // still waiting for its delay. The delegate stays alive in the fixture, so a late report would
    // be recorded.
    view->removeFromSuperview();
    view.reset();
    ui::TestInput::wait(1.0);
    expectTaps({});
}

}  // namespace
