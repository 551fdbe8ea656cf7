// Touch delivery: hit testing, the responder chain, and how gesture recognizers share the
// touches with the views they sit on.

#include <gtest/gtest.h>

#include "platform/uikit/controls/Control.h"
#include "platform/uikit/controls/LongPressGestureRecognizer.h"
#include "platform/uikit/controls/PanGestureRecognizer.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::TestInput;
using S = ui::GestureRecognizerState;

class TouchDeliveryTest : public InputTest {};

TEST_F(TouchDeliveryTest, TheHitViewGetsEveryPhaseAndWhatItPassesOnClimbsTheChain) {
    auto outer = addLogging("outer", {50, 50, 200, 200});
    auto inner = addLogging("inner", {10, 10, 100, 100}, outer);
    auto covered = addLogging("covered", {10, 150, 50, 40}, outer);
    auto hidden = addLogging("hidden", {10, 150, 50, 40}, outer);
    hidden->setHidden(true);

    TestInput::drag(inner, {{20, 20}, {30, 25}});
    EXPECT_EQ(log, (Log{"inner began", "inner moved", "inner ended"}));

    log.clear();
    inner->passesOn = true;
    TestInput::tap(inner);
    EXPECT_EQ(log, (Log{"inner began", "outer began", "inner ended", "outer ended"}));

    // A hidden view on top is not hit; the one below it is.
    log.clear();
    TestInput::tap(covered);
    EXPECT_EQ(log, (Log{"covered began", "covered ended"}));

    // Without user interaction the view and its subviews are skipped: the touch lands on outer.
    log.clear();
    inner->setUserInteractionEnabled(false);
    TestInput::tap(outer, {20, 20});
    EXPECT_EQ(log, (Log{"outer began", "outer ended"}));

    // Outside the root nothing is hit and nothing is delivered.
    log.clear();
    TestInput::tap(root, {500, 500});
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchDeliveryTest, TouchLocationsAndTapCounts) {
    auto v = addLogging("v", {100, 100, 100, 100});
    auto t = TestInput::touchDown(v, {10, 20});
    EXPECT_EQ(t->locationInView(v.get()), (cg::Point{10, 20}));
    EXPECT_EQ(t->locationInView(nullptr), (cg::Point{110, 120}));
    EXPECT_EQ(t->view(), v);
    TestInput::touchMove(t, v, {15, 20});
    EXPECT_EQ(t->previousLocationInView(v.get()), (cg::Point{10, 20}));
    TestInput::touchUp(t);

    // Quick taps on one spot count up; after a pause, or far away, the count starts again.
    TestInput::tap(v, {15, 20});
    EXPECT_EQ(v->lastTapCount, 2);
    TestInput::tap(v, {15, 20});
    EXPECT_EQ(v->lastTapCount, 3);
    TestInput::tap(v, {90, 90});
    EXPECT_EQ(v->lastTapCount, 1);
    TestInput::wait(0.5);
    TestInput::tap(v, {90, 90});
    EXPECT_EQ(v->lastTapCount, 1);
}

TEST_F(TouchDeliveryTest, AViewWithoutMultipleTouchGetsOnlyItsFirstTouch) {
    auto v = addLogging("v", {0, 0, 200, 200});
    auto first = TestInput::touchDown(v, {10, 10});
    auto second = TestInput::touchDown(v, {50, 50});
    TestInput::touchesUp({first, second});
    EXPECT_EQ(log, (Log{"v began", "v ended"}));
    EXPECT_EQ(v->lastCount, 1u);

    log.clear();
    v->setMultipleTouchEnabled(true);
    auto both = TestInput::touchesDown(v, {{10, 10}, {50, 50}});
    EXPECT_EQ(v->lastCount, 2u);
    TestInput::touchesUp(both);
    EXPECT_EQ(log, (Log{"v began", "v ended"}));
}

TEST_F(TouchDeliveryTest, ARecognizedTapCancelsTheViewsTouchesUnlessToldNotTo) {
    auto v = addLogging("v", {0, 0, 200, 200});
    std::vector<S> seen;
    auto tap = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer& r) {
        seen.push_back(r.state());
        log.push_back("tap");
    });
    v->addGestureRecognizer(tap);
    EXPECT_EQ(tap->view(), v);

    TestInput::tap(v, {30, 40});
    EXPECT_EQ(log, (Log{"v began", "tap", "v cancelled"}));
    EXPECT_EQ(seen, (std::vector<S>{S::Recognized}));
    EXPECT_EQ(tap->locationInView(v.get()), (cg::Point{30, 40}));
    EXPECT_EQ(tap->state(), S::Possible);  // reset after the event

    log.clear();
    tap->setCancelsTouchesInView(false);
    TestInput::tap(v);
    EXPECT_EQ(log, (Log{"v began", "tap", "v ended"}));

    // A drag is no tap: the recognizer fails and the view gets its touches as usual.
    log.clear();
    TestInput::drag(v, {{10, 10}, {80, 10}});
    EXPECT_EQ(log, (Log{"v began", "v moved", "v ended"}));

    // Disabled or removed, it sees nothing.
    log.clear();
    tap->setEnabled(false);
    TestInput::tap(v);
    tap->setEnabled(true);
    v->removeGestureRecognizer(tap);
    TestInput::tap(v);
    EXPECT_EQ(log, (Log{"v began", "v ended", "v began", "v ended"}));
    EXPECT_EQ(tap->view(), nullptr);
}

TEST_F(TouchDeliveryTest, DelaysTouchesBeganHoldsTheViewUntilTheRecognizerFails) {
    auto v = addLogging("v", {0, 0, 200, 200});
    auto tap =
        std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { log.push_back("tap"); });
    tap->setDelaysTouchesBegan(true);
    v->addGestureRecognizer(tap);

    TestInput::tap(v);
    EXPECT_EQ(log, (Log{"tap"}));  // the view never knew

    log.clear();
    auto t = TestInput::touchDown(v, {10, 10});
    EXPECT_TRUE(log.empty());
    TestInput::touchMove(t, v, {60, 10});  // the tap fails: the held began comes, then the move
    EXPECT_EQ(log, (Log{"v began", "v moved"}));
    TestInput::touchUp(t);
    EXPECT_EQ(log.back(), "v ended");
}

TEST_F(TouchDeliveryTest, AViewFreedWhenItsLastTouchEndsTakesItsRecognizersWithIt) {
    // The touch holds the last reference to a view taken out while a finger was on it; freeing
    // it withdraws its recognizer from the dispatcher in the middle of the dispatcher's clean-up.
    std::weak_ptr<ui::View> gone;
    std::shared_ptr<ui::Touch> t;
    {
        auto v = addLogging("v", {0, 0, 200, 200});
        v->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>());
        t = TestInput::touchDown(v, {10, 10});
        v->removeFromSuperview();
        gone = v;
    }
    EXPECT_FALSE(gone.expired()) << "the touch keeps its view";
    TestInput::touchUp(t);
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(log, (Log{"v began", "v ended"}));
    EXPECT_EQ(ui::TouchDispatcher::shared().activeTouchCount(), 0u);
}

TEST_F(TouchDeliveryTest, SingleTapWaitsForDoubleTapToFail) {
    auto v = addLogging("v", {0, 0, 200, 200});
    auto single =
        std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { log.push_back("single"); });
    auto dbl =
        std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { log.push_back("double"); });
    dbl->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(dbl);
    v->addGestureRecognizer(single);
    v->addGestureRecognizer(dbl);

    TestInput::doubleTap(v);
    // The view's ends were held (delaysTouchesEnded) and turn into cancellations.
    EXPECT_EQ(log, (Log{"v began", "v began", "double", "v cancelled"}));
    TestInput::wait(1.0);
    EXPECT_EQ(log.size(), 4u);  // the single tap never fires

    log.clear();
    TestInput::tap(v);
    EXPECT_EQ(log, (Log{"v began"}));
    TestInput::wait(0.3);
    EXPECT_EQ(log, (Log{"v began"}));
    TestInput::wait(0.1);  // the double tap gave up: now the single one recognizes
    EXPECT_EQ(log, (Log{"v began", "single", "v cancelled"}));
}

class Hooks : public ui::GestureRecognizerDelegate {
public:
    bool begin = true;
    bool receive = true;
    bool together = false;
    int asked = 0;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override {
        ++asked;
        return begin;
    }
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::Touch&) override { return receive; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        ui::GestureRecognizer&, ui::GestureRecognizer&) override {
        return together;
    }
};

TEST_F(TouchDeliveryTest, DelegateDecidesBeginReceiptAndSimultaneity) {
    auto outer = addLogging("outer", {0, 0, 300, 300});
    auto inner = addLogging("inner", {0, 0, 100, 100}, outer);
    auto hooks = std::make_shared<Hooks>();
    auto innerTap =
        std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { log.push_back("itap"); });
    auto outerTap =
        std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { log.push_back("otap"); });
    innerTap->setDelegate(hooks);
    innerTap->setCancelsTouchesInView(false);
    outerTap->setCancelsTouchesInView(false);
    inner->addGestureRecognizer(innerTap);
    outer->addGestureRecognizer(outerTap);

    // The deepest recognizer goes first and keeps the other out.
    TestInput::tap(inner);
    EXPECT_EQ(log, (Log{"inner began", "itap", "inner ended"}));

    log.clear();
    hooks->together = true;
    TestInput::wait(1);
    TestInput::tap(inner);
    EXPECT_EQ(log, (Log{"inner began", "itap", "otap", "inner ended"}));

    log.clear();
    hooks->together = false;
    hooks->begin = false;
    TestInput::wait(1);
    TestInput::tap(inner);
    EXPECT_EQ(log, (Log{"inner began", "otap", "inner ended"}));
    EXPECT_GE(hooks->asked, 1);

    log.clear();
    hooks->begin = true;
    hooks->receive = false;
    int asked = hooks->asked;
    TestInput::wait(1);
    TestInput::tap(inner);
    EXPECT_EQ(log, (Log{"inner began", "otap", "inner ended"}));
    EXPECT_EQ(hooks->asked, asked);  // never got a touch, so never asked to begin
}

TEST_F(TouchDeliveryTest, LongPressBeginsOnTheClockAndCancelsTheViewsTouch) {
    auto v = addLogging("v", {0, 0, 200, 200});
    std::vector<S> seen;
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([&](ui::GestureRecognizer& r) {
        seen.push_back(r.state());
        log.push_back("press");
    });
    press->setMinimumPressDuration(0.8);
    v->addGestureRecognizer(press);

    auto t = TestInput::touchDown(v, {50, 50});
    TestInput::wait(0.7);
    EXPECT_TRUE(seen.empty());
    TestInput::wait(0.15);
    EXPECT_EQ(seen, (std::vector<S>{S::Began}));
    EXPECT_EQ(log, (Log{"v began", "press", "v cancelled"}));
    TestInput::touchMove(t, v, {90, 50});
    TestInput::touchUp(t);
    EXPECT_EQ(seen, (std::vector<S>{S::Began, S::Changed, S::Ended}));
    EXPECT_EQ(press->locationInView(v.get()), (cg::Point{90, 50}));
    EXPECT_EQ(log.size(), 5u);  // the view heard nothing more
}

TEST_F(TouchDeliveryTest, ARecognizedPanKeepsNewTouchesFromTheViewAndCancelAllCancelsIt) {
    auto v = addLogging("v", {0, 0, 300, 300});
    v->setMultipleTouchEnabled(true);
    std::vector<S> seen;
    auto pan = std::make_shared<ui::PanGestureRecognizer>(
        [&](ui::GestureRecognizer& r) { seen.push_back(r.state()); });
    pan->setMaximumNumberOfTouches(2);
    v->addGestureRecognizer(pan);

    auto t = TestInput::touchDown(v, {10, 10});
    TestInput::touchMove(t, v, {40, 10});
    EXPECT_EQ(log, (Log{"v began", "v cancelled"}));
    auto second = TestInput::touchDown(v, {100, 100});
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(ui::TouchDispatcher::shared().activeTouchCount(), 2u);
    ui::TouchDispatcher::shared().cancelAllTouches();
    EXPECT_EQ(ui::TouchDispatcher::shared().activeTouchCount(), 0u);
    EXPECT_EQ(seen.front(), S::Began);
    EXPECT_EQ(seen.back(), S::Cancelled);
}

// A control's action that waits in a nested run of the main run loop (a request, with a Cancel
// button on the screen) gets the input taken there at once: the tap on Cancel reaches its
// button while the action still waits. The finger whose lift sent the action leaves the event
// then: later events carry their own touches only.
TEST_F(TouchDeliveryTest, InputTakenWhileAnActionWaitsInANestedRunIsDeliveredAtOnce) {
    clock->setAutoAdvance(true);  // a wait that nothing ends runs to its bound at once
    auto cancel = std::make_shared<ui::Control>(cg::Rect{200, 100, 60, 40});
    root->addSubview(cancel);
    bool cancelled = false;
    std::size_t touchesInEvent = 0;
    cancel->addTarget(
        this,
        [&](ui::Control&, ui::Event* event) {
            cancelled = true;
            touchesInEvent = event ? event->allTouches().size() : 0;
        },
        ui::ControlEvent::TouchUpInside);
    auto start = std::make_shared<ui::Control>(cg::Rect{20, 100, 60, 40});
    root->addSubview(start);
    bool endedByCancel = false;
    start->addTarget(
        this,
        [&](ui::Control&, ui::Event*) {
            ns::RunLoop::main().perform([&] { TestInput::tap(cancel); });
            endedByCancel = ns::RunLoop::main().runUntil([&] { return cancelled; }, ns::now() + 10);
        },
        ui::ControlEvent::TouchUpInside);

    TestInput::tap(start);
    EXPECT_TRUE(endedByCancel) << "the tap on Cancel was delivered while the action waited";
    EXPECT_EQ(ui::TouchDispatcher::shared().activeTouchCount(), 0u);

    cancelled = false;
    TestInput::wait(1);
    TestInput::tap(cancel);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(touchesInEvent, 1u) << "no finger of the earlier taps is left in the event";
}

}  // namespace
}  // namespace uitest
