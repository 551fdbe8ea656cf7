// The desktop window's host on SDL's display-less video driver: the window stays live while the
// main thread waits in a nested run of the main run loop (a synchronous request and its
// "Loading..." overlay): it is drawn there, and the clicks, resizes and the close taken there go
// through the same handling as at the top.
#include "app/SdlWindowHost.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ApplicationMain.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

// The test's time-out for a wait that the host should end (it ends in a part of a second); the
// old host, which took no input inside nested waits, ran every such wait to this end.
constexpr double kWaitBound = 60;

// As a request's wait (RestStorageServiceAdaptor::waitForRequest): ends when the cancel flag is
// raised, and takes it (one raised flag ends one wait). Answers whether it was cancelled.
bool hostTestRequestWait() {
    const bool cancelled = ns::RunLoop::main().runUntil([] { return requestCancelFlag.load(); }, ns::now() + kWaitBound);
    return cancelled && requestCancelFlag.exchange(false);
}

// What the application does on its way out: a request's wait that nothing cancels runs to its
// end (here a short one). Answers whether it was cancelled.
bool hostTestRequestOnTheWayOut() {
    const bool cancelled = ns::RunLoop::main().runUntil([] { return requestCancelFlag.load(); }, ns::now() + 0.2);
    return cancelled && requestCancelFlag.exchange(false);
}

class SdlWindowHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ns::RunLoop::setMainThread();
        requestCancelFlag.store(false);
        ui::ApplicationDriver::reset();
        window = std::make_shared<ui::Window>(cg::Rect{0, 0, 1024, 768});
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->view()->setBackgroundColor(ui::Color::rgba(1, 1, 1, 1));
        std::string error;
        ASSERT_TRUE(host.open(error)) << error;
        host.update();  // the first frame shows the window
    }
    void TearDown() override {
        host.applicationWillExit();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        requestCancelFlag.store(false);
        window->endEditing(true);
        window.reset();
        root.reset();
        ui::ApplicationDriver::reset();
        for (int i = 0; i < 100 && ns::RunLoop::main().runOnce(0); ++i) {
        }
    }

    // A button that counts its taps.
    std::shared_ptr<ui::Button> addButton(const std::shared_ptr<ui::View>& parent, const cg::Rect& frame,
                                          std::function<void()> action) {
        auto button = std::make_shared<ui::Button>(frame);
        button->setBackgroundColor(ui::Color::rgba(0.5, 0.5, 0.5, 1));
        button->addTarget(
            this, [action = std::move(action)](ui::Control&, ui::Event*) { action(); }, ui::ControlEvent::TouchUpInside);
        parent->addSubview(button);
        return button;
    }

    // The left button going down or up at the window's pixel, as the window system queues it.
    void pushButton(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(host.window());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // A click of the left button at the window's pixel.
    void click(int x, int y) {
        pushButton(SDL_MOUSEBUTTONDOWN, x, y);
        pushButton(SDL_MOUSEBUTTONUP, x, y);
    }

    // The pixel the window shows (what was last drawn into it).
    std::optional<cg::Pixel> shown(int x, int y) {
        SDL_Renderer* renderer = SDL_GetRenderer(host.window());
        if (!renderer) return std::nullopt;
        Uint32 pixel = 0;
        SDL_Rect one{x, y, 1, 1};
        if (SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) != 0) return std::nullopt;
        return cg::Pixel{static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                         static_cast<std::uint8_t>(pixel), 255};
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    host::HostSession session{host::HostOptions{}};
    host::SdlWindowHost host{session};
};

const cg::Pixel kOverlayRed{255, 0, 0, 255};

// A button's action shows a covering overlay with a Cancel button and waits, as a synchronous
// request does, until Cancel is pressed; the click on Cancel comes while it waits. The overlay is
// on screen while it waits, the click reaches Cancel (and not the button beneath the overlay),
// and the wait ends by it.
TEST_F(SdlWindowHostTest, AClickTakenInsideANestedWaitReachesTheOverlaysCancelAndTheOverlayIsDrawn) {
    auto overlay = std::make_shared<ui::View>(cg::Rect{0, 0, 1024, 768});
    overlay->setBackgroundColor(ui::Color::rgba(1, 0, 0, 1));
    overlay->setUserInteractionEnabled(true);
    overlay->setHidden(true);
    int beneathTaps = 0;
    addButton(root->view(), {600, 600, 200, 60}, [&] { ++beneathTaps; });
    bool cancelled = false;
    std::optional<cg::Pixel> shownWhileWaiting;
    addButton(overlay, {400, 350, 200, 60}, [&] {
        shownWhileWaiting = shown(50, 50);
        cancelled = true;
    });
    bool waitEndedByCancel = false;
    int waits = 0;
    addButton(root->view(), {100, 100, 200, 60}, [&] {
        ++waits;
        overlay->setHidden(false);
        // The person clicks Cancel, and beneath the overlay, while the request runs.
        ns::RunLoop::main().performAfter(0.05, [&] {
            click(500, 380);
            click(700, 630);
        });
        waitEndedByCancel = ns::RunLoop::main().runUntil([&] { return cancelled; }, ns::now() + kWaitBound);
        overlay->setHidden(true);
    });
    root->view()->addSubview(overlay);

    click(200, 130);
    EXPECT_TRUE(host.waitForEvents(1));
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(waitEndedByCancel) << "the click on Cancel was taken while the action waited";
    EXPECT_EQ(beneathTaps, 0) << "the overlay takes the clicks meant for what lies beneath it";
    ASSERT_TRUE(shownWhileWaiting);
    EXPECT_EQ(*shownWhileWaiting, kOverlayRed) << "the overlay was drawn while the action waited";

    // Back at the top the window shows the screen without the overlay, and input goes on as
    // before: no finger is left down, and what the overlay covered takes clicks again.
    host.update();
    EXPECT_NE(shown(50, 50), kOverlayRed);
    EXPECT_EQ(session.input().fingersDown(), 0u);
    click(700, 630);
    EXPECT_TRUE(host.waitForEvents(1));
    EXPECT_EQ(beneathTaps, 1);
    EXPECT_EQ(waits, 1);
}

// A resize while the main thread waits is taken there and the next picture, drawn inside the
// wait, is at the window's new size.
TEST_F(SdlWindowHostTest, AResizeInsideANestedWaitIsDrawnAtTheNewSizeWithinTheWait) {
    root->view()->setBackgroundColor(ui::Color::rgba(1, 0, 0, 1));
    SDL_SetWindowSize(host.window(), 512, 384);  // the window system reports the new size
    // A wait of the main thread in slices (as a request's), until the new size is taken and drawn.
    const auto slices = ns::RunLoop::main().addTimer(0.05, true, [] {});
    EXPECT_TRUE(ns::RunLoop::main().runUntil(
        [&] { return session.viewport().scale() == 0.5 && !session.redraw().needsRedraw(); }, ns::now() + kWaitBound));
    ns::RunLoop::main().cancelTimer(slices);
    EXPECT_DOUBLE_EQ(session.viewport().scale(), 0.5);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(SDL_GetRenderer(host.window()), &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(shown(500, 370), kOverlayRed) << "drawn at the new size while waiting";
    EXPECT_FALSE(session.redraw().needsRedraw());
}

// The window is closed while the main thread waits for a request: the window goes at once, the
// request ends as cancelled (the flag its wait watches is raised, as the overlay's Cancel raises
// it), so do requests the code makes while it unwinds, input for the closed window is dropped,
// and back at the top the application ends with no flag left raised for what it does on its way
// out, though the code paused once more after its last request (a wait that takes no flag).
TEST_F(SdlWindowHostTest, ACloseInsideANestedWaitCancelsTheRequestAndEndsTheApplicationAtTheTop) {
    int taps = 0;
    addButton(root->view(), {100, 100, 200, 60}, [&] { ++taps; });
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = SDL_GetWindowID(host.window());
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    EXPECT_TRUE(hostTestRequestWait()) << "the close ended the request's wait as cancelled";
    EXPECT_TRUE(SDL_GetWindowFlags(host.window()) & SDL_WINDOW_HIDDEN) << "the window went at once";

    click(200, 130);
    EXPECT_TRUE(hostTestRequestWait()) << "a request made while the waits unwind is cancelled too";
    EXPECT_EQ(taps, 0) << "input for the closed window is dropped";
    ns::RunLoop::main().runUntil(ns::now() + 0.05);  // a pause on the way back up

    EXPECT_FALSE(host.waitForEvents(0)) << "back at the top the application ends";
    EXPECT_FALSE(hostTestRequestOnTheWayOut()) << "what the application does on its way out is not cancelled";
}

// The same close, and the application is told to end (exitApplication: a snapshot taken, a
// sign-out) before its loop reaches the host's wait again: its way out (terminate) is not
// cancelled either.
TEST_F(SdlWindowHostTest, ACloseInsideANestedWaitLeavesNoCancelForTheWayOutWhenTheApplicationEndsFirst) {
    class Delegate : public ui::ApplicationDelegate {
    public:
        explicit Delegate(std::shared_ptr<ui::Window> window) : window_(std::move(window)) {}
        std::shared_ptr<ui::Window> window() const override { return window_; }
        void applicationWillTerminate(ui::Application&) override { cancelledOnTheWayOut = hostTestRequestOnTheWayOut(); }
        std::optional<bool> cancelledOnTheWayOut;

    private:
        std::shared_ptr<ui::Window> window_;
    };
    auto delegate = std::make_shared<Delegate>(window);
    bool closeCancelled = false;
    ns::RunLoop::main().perform([&] {
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.windowID = SDL_GetWindowID(host.window());
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&close);
        closeCancelled = hostTestRequestWait();
        ui::exitApplication(0);
        ns::RunLoop::main().runUntil(ns::now() + 0.05);  // a pause on the way back up
    });
    EXPECT_EQ(ui::applicationMain(delegate, host), 0);
    EXPECT_TRUE(closeCancelled);
    EXPECT_EQ(delegate->cancelledOnTheWayOut, false);
}

// Keys typed into one text field, then, 0.3 s after the last key, a click on another whose button
// comes up 60 to 150 ms after it went down (the main loop turning and drawing in between, as the
// window system gives a person's click): the clicked field takes the caret before the next key.
TEST_F(SdlWindowHostTest, AClickOnAnotherTextFieldTakesTheNextKeysWhateverTheMousesTiming) {
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped{clock};
    // The fields in a form that scrolls, as the contact editor's are (its touches held for a
    // moment in case a drag begins).
    auto form = std::make_shared<ui::ScrollView>(cg::Rect{0, 0, 1024, 768});
    form->setContentSize({1024, 1500});
    root->view()->addSubview(form);
    auto makeField = [&](double y) {
        auto field = std::make_shared<ui::TextField>(cg::Rect{100, y, 300, 40});
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        form->addSubview(field);
        return field;
    };
    const auto first = makeField(100);
    const auto second = makeField(200);
    auto type = [&](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(host.window());
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        SDL_PushEvent(&e);
        host.waitForEvents(0);
    };
    // The main loop's turn: what is due runs, what changed is drawn.
    auto pass = [&](double seconds) {
        clock->advance(seconds);
        for (int i = 0; i < 20 && ns::RunLoop::main().runOnce(0); ++i) {
        }
        host.update();
    };
    struct Case {
        double held;
        const std::shared_ptr<ui::TextField>* into;
    };
    const Case cases[] = {{0.06, &second}, {0.15, &first}, {0.1, &second}, {0.12, &first}, {0.0, &second}};
    first->becomeFirstResponder();
    std::string expectFirst, expectSecond;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        const std::string key(1, static_cast<char>('a' + n++));
        type(key.c_str());
        (ui::Responder::currentFirstResponder().get() == first.get() ? expectFirst : expectSecond) += key;
        pass(0.3);
        const cg::Point at = (*c.into)->convertPointToView((*c.into)->bounds().center(), nullptr);
        pushButton(SDL_MOUSEBUTTONDOWN, static_cast<int>(at.x), static_cast<int>(at.y));
        host.waitForEvents(0);
        pass(c.held);
        pushButton(SDL_MOUSEBUTTONUP, static_cast<int>(at.x), static_cast<int>(at.y));
        host.waitForEvents(0);
        EXPECT_TRUE((*c.into)->isFirstResponder());
        type("1");
        (c.into == &first ? expectFirst : expectSecond) += "1";
        pass(0.05);
    }
    EXPECT_EQ(first->text(), expectFirst);
    EXPECT_EQ(second->text(), expectSecond);
}

}  // namespace
