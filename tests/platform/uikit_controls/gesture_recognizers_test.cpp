// Each recognizer's recognition and failure cases, as a table of inputs and the states its
// action saw, plus the values the continuous ones report.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/uikit/controls/LongPressGestureRecognizer.h"
#include "platform/uikit/controls/PanGestureRecognizer.h"
#include "platform/uikit/controls/PinchGestureRecognizer.h"
#include "platform/uikit/controls/SwipeGestureRecognizer.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::TestInput;
using S = ui::GestureRecognizerState;
using ViewPtr = std::shared_ptr<ui::View>;

// Counts the touches a recognizer was offered, so that a case where nothing happened can be
// told from one where the recognizer never took part.
class Counter : public ui::GestureRecognizerDelegate {
public:
    int touches = 0;
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::Touch&) override {
        ++touches;
        return true;
    }
};

struct Case {
    const char* name;
    std::function<std::shared_ptr<ui::GestureRecognizer>()> make;
    std::function<void(const ViewPtr&)> input;
    std::vector<S> states;  // what the action saw, in order; empty: it failed
};

template <class R>
std::function<std::shared_ptr<ui::GestureRecognizer>()> make(std::function<void(R&)> setup = {}) {
    return [setup] {
        auto r = std::make_shared<R>();
        if (setup) setup(*r);
        return r;
    };
}

std::vector<S> continuous(int changes) {
    std::vector<S> s{S::Began};
    for (int i = 0; i < changes; ++i) s.push_back(S::Changed);
    s.push_back(S::Ended);
    return s;
}

const std::vector<S> kRecognized{S::Recognized};
const std::vector<S> kFailed{};

void dragBy(const ViewPtr& v, double dx, double dy, int steps = 4, double seconds = 0) {
    std::vector<cg::Point> path;
    for (int i = 0; i <= steps; ++i) path.push_back({100 + dx * i / steps, 100 + dy * i / steps});
    TestInput::drag(v, path, seconds);
}

std::vector<Case> cases() {
    using Tap = ui::TapGestureRecognizer;
    using Press = ui::LongPressGestureRecognizer;
    using Pan = ui::PanGestureRecognizer;
    using Pinch = ui::PinchGestureRecognizer;
    using Swipe = ui::SwipeGestureRecognizer;
    auto twoTaps = [](Tap& t) { t.setNumberOfTapsRequired(2); };
    auto twoFingers = [](Tap& t) { t.setNumberOfTouchesRequired(2); };
    return {
        {"tap", make<Tap>(), [](const ViewPtr& v) { TestInput::tap(v); }, kRecognized},
        {"tap wobbling within 10 points", make<Tap>(), [](const ViewPtr& v) { dragBy(v, 8, 0); },
         kRecognized},
        {"tap moved too far", make<Tap>(), [](const ViewPtr& v) { dragBy(v, 30, 0); }, kFailed},
        {"tap with two fingers, one required", make<Tap>(),
         [](const ViewPtr& v) { TestInput::tapWithFingers(v, 2); }, kFailed},
        {"two-finger tap", make<Tap>(twoFingers), [](const ViewPtr& v) { TestInput::tapWithFingers(v, 2); },
         kRecognized},
        {"two-finger tap given one", make<Tap>(twoFingers), [](const ViewPtr& v) { TestInput::tap(v); },
         kFailed},
        {"double tap", make<Tap>(twoTaps), [](const ViewPtr& v) { TestInput::doubleTap(v); }, kRecognized},
        {"double tap given one", make<Tap>(twoTaps),
         [](const ViewPtr& v) {
             TestInput::tap(v);
             TestInput::wait(0.4);
             TestInput::tap(v);
         },
         kFailed},
        {"double tap far apart", make<Tap>(twoTaps),
         [](const ViewPtr& v) {
             TestInput::tap(v, {20, 20});
             TestInput::tap(v, {150, 150});
         },
         kFailed},

        {"long press", make<Press>(), [](const ViewPtr& v) { TestInput::longPress(v, 0.6); }, continuous(0)},
        {"long press released early", make<Press>(), [](const ViewPtr& v) { TestInput::longPress(v, 0.4); },
         kFailed},
        {"long press of 0.8 s held 0.79 s", make<Press>([](Press& p) { p.setMinimumPressDuration(0.8); }),
         [](const ViewPtr& v) { TestInput::longPress(v, 0.79); }, kFailed},
        {"long press moved before it began", make<Press>(),
         [](const ViewPtr& v) {
             auto t = TestInput::touchDown(v, {100, 100});
             TestInput::touchMove(t, v, {115, 100});
             TestInput::wait(0.6);
             TestInput::touchUp(t);
         },
         kFailed},
        {"long press then dragged", make<Press>(),
         [](const ViewPtr& v) {
             auto t = TestInput::touchDown(v, {100, 100});
             TestInput::wait(0.6);
             TestInput::touchMove(t, v, {150, 100});
             TestInput::touchMove(t, v, {180, 100});
             TestInput::touchUp(t);
         },
         continuous(2)},
        {"long press after a tap", make<Press>([](Press& p) { p.setNumberOfTapsRequired(1); }),
         [](const ViewPtr& v) {
             TestInput::tap(v);
             TestInput::longPress(v, 0.6);
         },
         continuous(0)},

        {"pan", make<Pan>(), [](const ViewPtr& v) { dragBy(v, 100, 0); }, continuous(3)},
        {"pan within the hysteresis", make<Pan>(), [](const ViewPtr& v) { dragBy(v, 6, 0); }, kFailed},
        {"pan given a tap", make<Pan>(), [](const ViewPtr& v) { TestInput::tap(v); }, kFailed},
        {"pan needing two fingers given one", make<Pan>([](Pan& p) { p.setMinimumNumberOfTouches(2); }),
         [](const ViewPtr& v) { dragBy(v, 100, 0); }, kFailed},

        {"pinch out", make<Pinch>(), [](const ViewPtr& v) { TestInput::pinch(v, 50, 150, 4); },
         continuous(3)},
        {"pinch in", make<Pinch>(), [](const ViewPtr& v) { TestInput::pinch(v, 150, 50, 4); }, continuous(3)},
        {"pinch given one finger", make<Pinch>(), [](const ViewPtr& v) { dragBy(v, 100, 0); }, kFailed},
        {"pinch barely moving", make<Pinch>(), [](const ViewPtr& v) { TestInput::pinch(v, 100, 104, 2); },
         kFailed},

        {"swipe right", make<Swipe>(),
         [](const ViewPtr& v) { TestInput::swipe(v, ui::SwipeDirections::Right); }, kRecognized},
        {"swipe left, right expected", make<Swipe>(),
         [](const ViewPtr& v) { TestInput::swipe(v, ui::SwipeDirections::Left); }, kFailed},
        {"swipe up or down, up given",
         make<Swipe>([](Swipe& s) { s.setDirection(ui::SwipeDirections::Up | ui::SwipeDirections::Down); }),
         [](const ViewPtr& v) { TestInput::swipe(v, ui::SwipeDirections::Up); }, kRecognized},
        {"swipe too slow", make<Swipe>(),
         [](const ViewPtr& v) { TestInput::swipe(v, ui::SwipeDirections::Right, 120, 1.0); }, kFailed},
        {"swipe too short", make<Swipe>(),
         [](const ViewPtr& v) { TestInput::swipe(v, ui::SwipeDirections::Right, 30); }, kFailed},
        {"swipe diagonal", make<Swipe>(), [](const ViewPtr& v) { dragBy(v, 80, 80); }, kFailed},
        {"two-finger swipe given one", make<Swipe>([](Swipe& s) { s.setNumberOfTouchesRequired(2); }),
         [](const ViewPtr& v) { TestInput::swipe(v, ui::SwipeDirections::Right); }, kFailed},
    };
}

class RecognizerTableTest : public InputTest {};

TEST_F(RecognizerTableTest, EachCase) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<ui::View>(cg::Rect{0, 0, 300, 300});
        view->setMultipleTouchEnabled(true);
        root->addSubview(view);
        auto counter = std::make_shared<Counter>();
        auto r = c.make();
        r->setDelegate(counter);
        std::vector<S> seen;
        r->addTarget(nullptr, [&](ui::GestureRecognizer& g) { seen.push_back(g.state()); });
        view->addGestureRecognizer(r);

        c.input(view);
        TestInput::wait(1.0);  // lets pending taps time out

        EXPECT_GT(counter->touches, 0);
        EXPECT_EQ(seen, c.states);
        EXPECT_EQ(r->state(), S::Possible);
        view->removeFromSuperview();
        ui::TouchDispatcher::shared().resetTapHistory();
    }
}

TEST_F(RecognizerTableTest, PanReportsTranslationAndVelocityInTheViewsCoordinates) {
    auto view = std::make_shared<ui::View>(cg::Rect{50, 50, 300, 300});
    root->addSubview(view);
    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    std::vector<cg::Point> translations;
    cg::Point velocity;
    pan->addTarget(nullptr, [&](ui::GestureRecognizer&) {
        translations.push_back(pan->translationInView(view.get()));
        velocity = pan->velocityInView(view.get());
        if (pan->state() == S::Changed && translations.size() == 2) pan->setTranslation({0, 0}, view.get());
    });
    view->addGestureRecognizer(pan);

    // 20 points every 0.1 s to the right, 10 down.
    TestInput::drag(view, {{100, 100}, {120, 110}, {140, 120}, {160, 130}}, 0.3);
    ASSERT_EQ(translations.size(), 4u);
    EXPECT_EQ(translations[0], (cg::Point{20, 10}));
    EXPECT_EQ(translations[1], (cg::Point{40, 20}));
    EXPECT_EQ(translations[2], (cg::Point{20, 10}));  // measured from the reset
    EXPECT_NEAR(velocity.x, 200, 0.01);               // clock seconds near 1.7e9 carry rounding
    EXPECT_NEAR(velocity.y, 100, 0.01);

    // In a scaled view the same finger movement reads half as long.
    translations.clear();
    view->setTransform(cg::AffineTransform::makeScale(2, 2));
    TestInput::drag(view, {{50, 50}, {60, 50}});
    ASSERT_FALSE(translations.empty());
    EXPECT_NEAR(translations.back().x, 10, 1e-9);
}

TEST_F(RecognizerTableTest, PinchReportsScaleAndVelocity) {
    auto view = std::make_shared<ui::View>(cg::Rect{0, 0, 400, 300});
    root->addSubview(view);
    auto pinch = std::make_shared<ui::PinchGestureRecognizer>();
    double lastScale = 0, lastVelocity = 0;
    pinch->addTarget(nullptr, [&](ui::GestureRecognizer&) {
        lastScale = pinch->scale();
        lastVelocity = pinch->velocity();
    });
    view->addGestureRecognizer(pinch);

    TestInput::pinch(view, 100, 200, 4, 0.4);
    EXPECT_NEAR(lastScale, 2.0, 1e-9);
    EXPECT_NEAR(lastVelocity, 0.25 / 0.1, 1e-3);  // a quarter of the start distance each 0.1 s
    EXPECT_EQ(pinch->scale(), 1.0);               // reset after it ended
}

TEST_F(RecognizerTableTest, ARecognizerMayWaitOnAnotherThroughItsDelegate) {
    auto view = std::make_shared<ui::View>(cg::Rect{0, 0, 300, 300});
    root->addSubview(view);
    struct WaitForSwipe : ui::GestureRecognizerDelegate {
        ui::GestureRecognizer* swipe = nullptr;
        bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(ui::GestureRecognizer&,
                                                                      ui::GestureRecognizer& other) override {
            return &other == swipe;
        }
    };
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>();
    auto pan = std::make_shared<ui::PanGestureRecognizer>();
    auto hooks = std::make_shared<WaitForSwipe>();
    hooks->swipe = swipe.get();
    pan->setDelegate(hooks);
    std::vector<std::string> log;
    swipe->addTarget(nullptr, [&](ui::GestureRecognizer&) { log.push_back("swipe"); });
    pan->addTarget(nullptr, [&](ui::GestureRecognizer& g) {
        log.push_back(g.state() == S::Began   ? "pan began"
                      : g.state() == S::Ended ? "pan ended"
                                              : "pan changed");
    });
    view->addGestureRecognizer(pan);
    view->addGestureRecognizer(swipe);

    TestInput::swipe(view, ui::SwipeDirections::Right);
    EXPECT_EQ(log, (std::vector<std::string>{"swipe"}));

    // A slow drag: the swipe fails on the clock, then the pan catches up with what it saw.
    log.clear();
    TestInput::drag(view, {{20, 100}, {40, 100}, {60, 100}, {80, 100}, {100, 100}, {120, 100}}, 1.0);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "pan began");
    EXPECT_EQ(log.back(), "pan ended");
}

}  // namespace
}  // namespace uitest
