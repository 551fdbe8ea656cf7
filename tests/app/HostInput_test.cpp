// Desktop input to the application: fingers, pinch, wheel, text and editing keys, through a
// window scaled to half size with a margin.
#include "app/HostInput.h"

#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/app/HostTestSupport.h"

namespace {

using host::HostEvent;
using host::HostKey;
using Kind = host::HostEvent::Kind;

// Records the touches it sees.
class TouchRecorder : public ui::View {
public:
    using View::View;
    void touchesBegan(const ui::TouchSet& touches, ui::Event*) override {
        for (const auto& t : touches) began.push_back(t->locationInView(this));
        if (auto then = std::exchange(onBegan, nullptr)) then();
    }
    void touchesMoved(const ui::TouchSet& touches, ui::Event*) override { moved += static_cast<int>(touches.size()); }
    void touchesEnded(const ui::TouchSet& touches, ui::Event*) override { ended += static_cast<int>(touches.size()); }
    std::vector<cg::Point> began;
    std::function<void()> onBegan;  // once, inside the next touchesBegan
    int moved = 0;
    int ended = 0;
};

class HostInputTest : public testsupport::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        auto view = root->view();
        button = std::make_shared<ui::Button>(cg::Rect{100, 100, 200, 50});
        button->addTarget(nullptr, [this](ui::Control&, ui::Event*) { ++taps; }, ui::ControlEvent::TouchUpInside);
        field = std::make_shared<ui::TextField>(cg::Rect{100, 200, 300, 40});
        scroll = std::make_shared<ui::ScrollView>(cg::Rect{600, 100, 300, 300});
        scroll->setContentSize({300, 1000});
        // Behind the others, over the whole screen.
        recorder = std::make_shared<TouchRecorder>(cg::Rect{0, 0, 1024, 768});
        recorder->setMultipleTouchEnabled(true);
        for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{recorder, button, field, scroll})
            view->addSubview(v);
    }

    // The window is 1124 x 384: the screen at half size, 50 pixels of margin left and right.
    cg::Point px(double x, double y) const { return viewport.toWindow({x, y}); }
    void send(Kind kind, cg::Point screen, bool pinch = false) {
        cg::Point p = px(screen.x, screen.y);
        router.handle(HostEvent::pointer(kind, p.x, p.y, pinch));
    }

    host::Viewport viewport{1124, 384};
    host::InputRouter router{viewport};
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::TextField> field;
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<TouchRecorder> recorder;
    int taps = 0;
};

TEST_F(HostInputTest, TheLeftButtonIsOneFingerAtTheScaledPoint) {
    send(Kind::PointerDown, {150, 120});
    EXPECT_EQ(router.fingersDown(), 1u);
    send(Kind::PointerUp, {150, 120});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(router.fingersDown(), 0u);

    // In the margin: no touch at all.
    router.handle(HostEvent::pointer(Kind::PointerDown, 10, 60));
    EXPECT_EQ(router.fingersDown(), 0u);
    router.handle(HostEvent::pointer(Kind::PointerUp, 10, 60));
    EXPECT_EQ(taps, 1);

    // Dragged off the button and out of the window: no tap, the finger stays on the screen's edge.
    send(Kind::PointerDown, {150, 520});
    router.handle(HostEvent::pointer(Kind::PointerMove, -400, 1000));
    router.handle(HostEvent::pointer(Kind::PointerUp, -400, 1000));
    ASSERT_EQ(recorder->began.size(), 1u);
    EXPECT_EQ(recorder->began[0], (cg::Point{150, 520}));
    EXPECT_EQ(recorder->moved, 1);
    EXPECT_EQ(recorder->ended, 1);
}

// Input taken while a press or a lift is still being delivered (its handler waits in a nested
// run of the main run loop, where the window's next events are handled) keeps one pointer one
// finger: a release that comes while the press is delivered lifts the finger right after it, and
// a press that comes while the lift is delivered (a button's action waiting for a request) is a
// new finger.
TEST_F(HostInputTest, InputTakenWhileAPressOrALiftIsDeliveredKeepsOneFingerForOnePointer) {
    recorder->onBegan = [&] { send(Kind::PointerUp, {150, 520}); };
    send(Kind::PointerDown, {150, 520});
    EXPECT_EQ(router.fingersDown(), 0u) << "the release taken during the press lifted the finger";
    EXPECT_EQ(recorder->ended, 1);

    int started = 0;
    auto waits = std::make_shared<ui::Button>(cg::Rect{100, 300, 200, 50});
    waits->addTarget(
        nullptr,
        [&](ui::Control&, ui::Event*) {
            if (++started > 1) return;
            send(Kind::PointerDown, {150, 120});
            send(Kind::PointerUp, {150, 120});
        },
        ui::ControlEvent::TouchUpInside);
    root->view()->addSubview(waits);
    send(Kind::PointerDown, {150, 320});
    send(Kind::PointerUp, {150, 320});
    EXPECT_EQ(started, 1);
    EXPECT_EQ(taps, 1) << "the click taken during the action reached the other button";
    EXPECT_EQ(router.fingersDown(), 0u);
}

TEST_F(HostInputTest, ThePinchKeyAddsAMirroredSecondFinger) {
    send(Kind::PointerDown, {100, 600}, true);
    EXPECT_EQ(router.fingersDown(), 2u);
    ASSERT_EQ(recorder->began.size(), 2u);
    EXPECT_EQ(recorder->began[0], (cg::Point{100, 600}));
    // Mirrored through the screen's centre (512, 384).
    EXPECT_EQ(recorder->began[1], (cg::Point{924, 168}));
    send(Kind::PointerMove, {90, 610});
    EXPECT_EQ(recorder->moved, 2);
    send(Kind::PointerUp, {90, 610});
    EXPECT_EQ(recorder->ended, 2);
    EXPECT_EQ(router.fingersDown(), 0u);
}

TEST_F(HostInputTest, TheWheelScrollsTheScrollViewUnderThePointerWithinItsRange) {
    cg::Point over = px(750, 250);
    router.handle(HostEvent::wheel(over.x, over.y, 0, -3));  // towards the user: down
    EXPECT_EQ(scroll->contentOffset(), (cg::Point{0, 120}));
    router.handle(HostEvent::wheel(over.x, over.y, 0, -100));
    EXPECT_EQ(scroll->contentOffset(), (cg::Point{0, 700})) << "stops at the end";
    router.handle(HostEvent::wheel(over.x, over.y, 0, 100));
    EXPECT_EQ(scroll->contentOffset(), (cg::Point{0, 0}));
    // Elsewhere nothing scrolls.
    cg::Point away = px(150, 120);
    router.handle(HostEvent::wheel(away.x, away.y, 0, -3));
    EXPECT_EQ(scroll->contentOffset(), (cg::Point{0, 0}));

    // Content that shrank below the scroll position and now fits: any step brings it back.
    scroll->setContentOffset({0, 600}, false);
    scroll->setContentSize({300, 100});
    router.handle(HostEvent::wheel(over.x, over.y, 0, -1));
    EXPECT_EQ(scroll->contentOffset(), (cg::Point{0, 0}));
}

TEST_F(HostInputTest, TextAndEditingKeysGoToTheFirstResponder) {
    // Nothing takes text yet: ignored.
    router.handle(HostEvent::typed("lost"));
    send(Kind::PointerDown, {200, 220});
    send(Kind::PointerUp, {200, 220});
    ASSERT_TRUE(field->isFirstResponder());
    router.handle(HostEvent::typed("héllo"));
    router.handle(HostEvent::pressed(HostKey::Backspace));
    EXPECT_EQ(field->text(), "héll");
    router.handle(HostEvent::pressed(HostKey::SelectAll));
    router.handle(HostEvent::pressed(HostKey::Cut));
    EXPECT_EQ(field->text(), "");
    router.handle(HostEvent::pressed(HostKey::Paste));
    router.handle(HostEvent::pressed(HostKey::Paste));
    EXPECT_EQ(field->text(), "héllhéll");
    EXPECT_FALSE(router.handle(HostEvent{Kind::Quit}));
    EXPECT_TRUE(router.handle(HostEvent::resized(2048, 1536)));
    EXPECT_EQ(viewport.scale(), 2.0);
}

// A field left first responder in a screen that went (hidden, faded out, or taken out of the
// window) takes no key: what is typed with no field in sight goes nowhere.
TEST_F(HostInputTest, KeysTypedWithNoVisibleFieldGoNowhere) {
    struct Case {
        const char* what;
        std::function<void()> hide;
        std::function<void()> show;
    };
    auto container = field->superview();
    const Case cases[] = {
        {"the field hidden", [&] { field->setHidden(true); }, [&] { field->setHidden(false); }},
        {"its screen hidden", [&] { container->setHidden(true); }, [&] { container->setHidden(false); }},
        {"out of the window", [&] { field->removeFromSuperview(); }, [&] { container->addSubview(field); }},
        {"the field faded out", [&] { field->setAlpha(0); }, [&] { field->setAlpha(1); }},
        {"its screen faded out", [&] { container->setAlpha(0); }, [&] { container->setAlpha(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field->setText("kept");
        send(Kind::PointerDown, {200, 220});
        send(Kind::PointerUp, {200, 220});
        ASSERT_TRUE(field->isFirstResponder());
        c.hide();
        router.handle(HostEvent::typed("secret"));
        router.handle(HostEvent::pressed(HostKey::Backspace));
        router.handle(HostEvent::pressed(HostKey::Paste));
        EXPECT_EQ(field->text(), "kept");
        c.show();
        field->resignFirstResponder();
    }
}

}  // namespace
