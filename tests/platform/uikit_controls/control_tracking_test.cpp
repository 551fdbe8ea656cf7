// Control tracking and target-action: which touch events a control sends for which finger
// paths, and how controls and gesture recognizers share a touch.

#include <gtest/gtest.h>

#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Control.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::ControlEvent;
using ui::TestInput;

std::string eventName(ui::ControlEvents e) {
    switch (e) {
        case ControlEvent::TouchDown:
            return "down";
        case ControlEvent::TouchDownRepeat:
            return "repeat";
        case ControlEvent::TouchDragInside:
            return "drag-in";
        case ControlEvent::TouchDragOutside:
            return "drag-out";
        case ControlEvent::TouchDragEnter:
            return "enter";
        case ControlEvent::TouchDragExit:
            return "exit";
        case ControlEvent::TouchUpInside:
            return "up-in";
        case ControlEvent::TouchUpOutside:
            return "up-out";
        case ControlEvent::TouchCancel:
            return "cancel";
        default:
            return "other";
    }
}

class ControlTrackingTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        control = std::make_shared<ui::Control>(cg::Rect{100, 100, 40, 40});
        root->addSubview(control);
        for (int bit = 0; bit <= 8; ++bit) {
            ui::ControlEvents e = 1u << bit;
            control->addTarget(
                this,
                [this, e](ui::Control& c, ui::Event*) {
                    log.push_back(eventName(e) + (c.isHighlighted() ? "*" : ""));
                },
                e);
        }
    }
    std::shared_ptr<ui::Control> control;
};

TEST_F(ControlTrackingTest, FingerPathsGiveTheirEvents) {
    struct Path {
        const char* name;
        std::vector<cg::Point> points;  // in the control's coordinates
        Log events;                     // "*": highlighted when sent
    };
    const Path paths[] = {
        {"tap", {{20, 20}}, {"down*", "up-in"}},
        {"wander within the slop", {{20, 20}, {100, 20}}, {"down*", "drag-in*", "up-in"}},
        // Events of one move go out in the order of their bits: drag-in/out before enter/exit.
        {"leave and lift outside", {{20, 20}, {200, 20}}, {"down*", "drag-out", "exit", "up-out"}},
        {"leave and come back",
         {{20, 20}, {20, 150}, {20, 30}},
         {"down*", "drag-out", "exit", "drag-in*", "enter*", "up-in"}},
        {"just past the slop on the left", {{20, 20}, {-71, 20}}, {"down*", "drag-out", "exit", "up-out"}},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.name);
        log.clear();
        TestInput::wait(1);  // no tap count carried over
        TestInput::drag(control, p.points);
        EXPECT_EQ(log, p.events);
        EXPECT_FALSE(control->isHighlighted());
        EXPECT_FALSE(control->isTracking());
    }
}

TEST_F(ControlTrackingTest, RepeatCancelAndDisabled) {
    TestInput::doubleTap(control);
    EXPECT_EQ(log, (Log{"down*", "up-in", "down*", "repeat*", "up-in"}));

    log.clear();
    TestInput::wait(1);
    auto t = TestInput::touchDown(control, {5, 5});
    EXPECT_TRUE(control->isTracking());
    TestInput::touchCancel(t);
    EXPECT_EQ(log, (Log{"down*", "cancel"}));

    // A disabled control sends nothing; its touches go on to the superview.
    log.clear();
    auto parent = addLogging("parent", {0, 0, 300, 300});
    parent->addSubview(control);
    control->setEnabled(false);
    EXPECT_EQ(control->state(), ui::ControlStates::Disabled);
    TestInput::tap(control);
    EXPECT_EQ(log, (Log{"parent began", "parent ended"}));

    // Code may still send actions (as the platform allows).
    log.clear();
    control->sendActionsForControlEvents(ControlEvent::TouchUpInside | ControlEvent::TouchDown);
    EXPECT_EQ(log, (Log{"down", "up-in"}));
}

TEST_F(ControlTrackingTest, TargetsAreAddedRemovedAndListed) {
    auto button = std::make_shared<ui::Button>(cg::Rect{0, 0, 50, 50});
    int a = 0, b = 0;
    Log order;
    button->addTarget(
        &a, [&](ui::Control&, ui::Event*) { order.push_back("a-up"); }, ControlEvent::TouchUpInside,
        "tapped:");
    button->addTarget(
        &b, [&](ui::Control&, ui::Event*) { order.push_back("b-up"); }, ControlEvent::TouchUpInside);
    button->addTarget(
        &a, [&](ui::Control&, ui::Event*) { order.push_back("a-down"); }, ControlEvent::TouchDown,
        "pressed:");
    EXPECT_EQ(button->allTargets(), (std::vector<const void*>{&a, &b}));
    EXPECT_EQ(button->allControlEvents(), ControlEvent::TouchUpInside | ControlEvent::TouchDown);
    EXPECT_EQ(button->actionsForTarget(&a, ControlEvent::TouchDown), (std::vector<std::string>{"pressed:"}));

    button->sendActionsForControlEvents(ControlEvent::TouchUpInside | ControlEvent::TouchDown);
    EXPECT_EQ(order, (Log{"a-down", "a-up", "b-up"}));

    order.clear();
    button->removeTarget(&a, ControlEvent::TouchUpInside);
    button->sendActionsForControlEvents(ControlEvent::AllTouchEvents);
    EXPECT_EQ(order, (Log{"a-down", "b-up"}));
    button->removeTarget(nullptr);
    EXPECT_TRUE(button->allTargets().empty());
}

TEST_F(ControlTrackingTest, AButtonKeepsItsTapFromARecognizerAroundIt) {
    auto area = std::make_shared<ui::View>(cg::Rect{0, 0, 300, 300});
    root->addSubview(area);
    auto button = std::make_shared<ui::Button>(cg::Rect{10, 10, 80, 40});
    area->addSubview(button);
    int taps = 0, doubles = 0, presses = 0;
    button->addTarget(
        nullptr, [&](ui::Control&, ui::Event*) { ++presses; }, ControlEvent::TouchUpInside);
    auto tap = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++taps; });
    auto dbl = std::make_shared<ui::TapGestureRecognizer>([&](ui::GestureRecognizer&) { ++doubles; });
    dbl->setNumberOfTapsRequired(2);
    area->addGestureRecognizer(tap);
    area->addGestureRecognizer(dbl);

    TestInput::tap(button);
    TestInput::wait(1);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(taps, 0);

    TestInput::tap(area, {200, 200});
    EXPECT_EQ(taps, 1);

    // A double tap is not the button's gesture: the recognizer wins and the button's touch is
    // cancelled after the first tap's end was held back.
    TestInput::wait(1);
    presses = 0;
    TestInput::doubleTap(button);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(presses, 0);
}

}  // namespace
}  // namespace uitest
