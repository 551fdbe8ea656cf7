// What the screen shows and when it must be drawn again.
#include "app/ScreenImage.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "app/HostSession.h"
#include "platform/net/HttpRequest.h"
#include "platform/uikit/controls/TextField.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Animator.h"
#include "platform/uikit/controls/Label.h"
#include "tests/app/HostTestSupport.h"

namespace {

// Checks what the host computes from the window tree: the picture from renderScreen(), whether
// RedrawTracker wants another, which texts can be read on the screen, and whether the application
// is idle. The redraw tests repeat one cycle: change the views, ask needsRedraw(), render, then
// call didDraw() so that the next change is measured from a settled state. The animator and the
// main run loop are shared, and the tests turn the loop themselves, so an animation is waited for
// by running the loop up to a deadline.
class ScreenImageTest : public testsupport::HostTest {};

TEST_F(ScreenImageTest, DrawsTheVisibleWindowsAtTheirFramesOverBlack) {
    root->view()->setBackgroundColor(ui::Color::rgba(1, 0, 0, 1));
    auto alert = std::make_shared<ui::Window>(cg::Rect{100, 100, 50, 50});
    alert->setWindowLevel(ui::WindowLevel::Alert);
    alert->setBackgroundColor(ui::Color::rgba(0, 0, 1, 1));
    alert->setHidden(false);
    alert->makeKeyAndVisible();
    auto image = host::renderScreen(2.0);
    ASSERT_TRUE(image && image->bitmap());
    // At scale 2 the 1024-point screen is 2048 pixels wide. Pixel 250 is then point 125, inside
    // the alert's 100 to 150, and pixel 10 is point 5, outside it.
    EXPECT_EQ(image->pixelWidth(), 2048);
    EXPECT_EQ(image->bitmap()->pixelAt(10, 10), (cg::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image->bitmap()->pixelAt(250, 250), (cg::Pixel{0, 0, 255, 255}));
    alert->setHidden(true);
    // At scale 1 pixel 110 lies in the alert's old frame, so red there means the hidden window
    // wasn't drawn.
    EXPECT_EQ(host::renderScreen(1.0)->bitmap()->pixelAt(110, 110), (cg::Pixel{255, 0, 0, 255}));
}

TEST_F(ScreenImageTest, RedrawsOnlyWhenSomethingShownChanged) {
    auto label = std::make_shared<ui::Label>(cg::Rect{10, 10, 200, 30});
    root->view()->addSubview(label);
    host::RedrawTracker tracker;
    EXPECT_TRUE(tracker.needsRedraw()) << "the first picture";
    host::renderScreen();
    tracker.didDraw();
    EXPECT_FALSE(tracker.needsRedraw()) << "drawing itself (layout) is not a change";

    // Run-loop work that shows nothing new.
    ns::RunLoop::main().runOnce(0);
    EXPECT_FALSE(tracker.needsRedraw());

    // The rows run in order on the same views: once the second has hidden the label, its new frame
    // and its removal must still ask for a redraw.
    struct Change {
        const char* what;
        std::function<void()> make;
    } changes[] = {
        {"text", [&] { label->setText("hello"); }},
        {"hidden", [&] { label->setHidden(true); }},
        {"colour", [&] { root->view()->setBackgroundColor(ui::Color::rgba(0, 1, 0, 1)); }},
        {"frame", [&] { label->setFrame({20, 20, 100, 30}); }},
        {"removed", [&] { label->removeFromSuperview(); }},
    };
    for (const auto& c : changes) {
        c.make();
        EXPECT_TRUE(tracker.needsRedraw()) << c.what;
        host::renderScreen();
        // Each row starts from an acknowledged picture; otherwise the first change could keep
        // needsRedraw() true for the rest.
        tracker.didDraw();
        EXPECT_FALSE(tracker.needsRedraw()) << c.what;
    }
    tracker.invalidate();
    EXPECT_TRUE(tracker.needsRedraw()) << "resized or uncovered";
}

TEST_F(ScreenImageTest, AnimationsKeepRedrawingUntilTheyEnd) {
    host::RedrawTracker tracker;
    host::renderScreen();
    tracker.didDraw();
    auto view = root->view();
    ui::View::animate(0.5, [&] { view->setAlpha(0.2); });
    host::renderScreen();
    tracker.didDraw();
    // The picture just drawn has been acknowledged, so the request comes from the running
    // animation alone.
    EXPECT_TRUE(tracker.needsRedraw()) << "still moving";
    EXPECT_TRUE(ns::RunLoop::main().runUntil([] { return ui::Animator::shared().runningCount() == 0; }, ns::now() + 30));
    host::renderScreen();
    tracker.didDraw();
    EXPECT_FALSE(tracker.needsRedraw());
}

// A sheet that moves after it shows: the window drawn while the move began (under load its only
// frame) must be drawn again once the move is over, though nothing changed in the model since.
TEST_F(ScreenImageTest, TheEndOfAnAnimationIsDrawn) {
    auto sheet = std::make_shared<ui::View>(cg::Rect{100, 400, 100, 100});
    sheet->setBackgroundColor(ui::Color::rgba(0, 0, 1, 1));
    root->view()->setBackgroundColor(ui::Color::rgba(1, 1, 1, 1));
    root->view()->addSubview(sheet);
    host::RedrawTracker tracker;
    host::renderScreen();
    tracker.didDraw();

    // The sheet moves from y 400 to y 100, so its centre goes from (150, 450) to (150, 150), the
    // two pixels looked at below.
    ui::View::animate(0.2, [&] { sheet->setFrame({100, 100, 100, 100}); });
    auto first = host::renderScreen();
    tracker.didDraw();
    ASSERT_EQ(first->bitmap()->pixelAt(150, 450), (cg::Pixel{0, 0, 255, 255})) << "drawn where it began";
    // The move ends with no picture drawn in between.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([] { return ui::Animator::shared().runningCount() == 0; }, ns::now() + 30));
    // The frame was set before the first picture was acknowledged, so the end of the move alone
    // has to make the tracker ask.
    EXPECT_TRUE(tracker.needsRedraw()) << "the sheet's place changed on screen";
    auto next = host::renderScreen();
    tracker.didDraw();
    EXPECT_EQ(next->bitmap()->pixelAt(150, 150), (cg::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(next->bitmap()->pixelAt(150, 450), (cg::Pixel{255, 255, 255, 255}));
    EXPECT_FALSE(tracker.needsRedraw());
}

// A change made while the picture is drawn (here by a view's drawing; also a wait inside the
// drawing that runs the main run loop) is not in that picture: the window is drawn again.
TEST_F(ScreenImageTest, AChangeMadeWhileThePictureIsDrawnIsDrawnNextTime) {
    class ChangingView : public ui::View {
    public:
        using ui::View::View;
        std::shared_ptr<ui::View> other;
        void drawRect(cg::Context& context, const cg::Rect& rect) override {
            ui::View::drawRect(context, rect);
            if (other) other->setHidden(true);
        }
    };
    auto changing = std::make_shared<ChangingView>(cg::Rect{0, 0, 50, 50});
    auto other = std::make_shared<ui::View>(cg::Rect{100, 100, 50, 50});
    other->setBackgroundColor(ui::Color::rgba(0, 0, 1, 1));
    // Added first, so it is drawn before the changing view hides it and does appear in the
    // picture.
    root->view()->addSubview(other);
    root->view()->addSubview(changing);
    changing->other = other;
    host::RedrawTracker tracker;
    std::uint64_t laidOut = 0;
    // renderScreen() writes through the pointer a mark for the state it laid out. Handing that
    // mark to didDraw() acknowledges only that state, so the hiding made during the drawing stays
    // outstanding.
    auto image = host::renderScreen(1.0, &laidOut);
    tracker.didDraw(laidOut);
    ASSERT_TRUE(other->isHidden());
    EXPECT_TRUE(tracker.needsRedraw()) << "the hidden view is still in the picture";
    // Without its target the view changes nothing while drawing, so this round can settle.
    changing->other.reset();
    image = host::renderScreen(1.0, &laidOut);
    tracker.didDraw(laidOut);
    EXPECT_FALSE(tracker.needsRedraw());
    EXPECT_NE(image->bitmap()->pixelAt(120, 120), (cg::Pixel{0, 0, 255, 255}));
}

// The text an input script awaits counts where a person would read it, not where a view only
// holds it.
TEST_F(ScreenImageTest, AnAwaitedTextCountsOnlyWhereTheScreenShowsIt) {
    const auto label = [&](const std::shared_ptr<ui::View>& parent, cg::Rect frame, const std::string& text) {
        auto made = std::make_shared<ui::Label>(frame);
        made->setText(text);
        parent->addSubview(made);
        return made;
    };
    label(root->view(), {10, 10, 200, 30}, "Loading...");
    auto hidden = label(root->view(), {10, 50, 200, 30}, "Hidden label");
    hidden->setHidden(true);
    auto clear = label(root->view(), {10, 90, 200, 30}, "Clear label");
    clear->setAlpha(0);
    // The label inside isn't hidden itself, so the check has to look at its ancestors.
    auto hiddenParent = std::make_shared<ui::View>(cg::Rect{0, 200, 300, 100});
    hiddenParent->setHidden(true);
    root->view()->addSubview(hiddenParent);
    label(hiddenParent, {0, 0, 200, 30}, "Under a hidden view");
    auto clipping = std::make_shared<ui::View>(cg::Rect{0, 300, 100, 100});
    clipping->setClipsToBounds(true);
    root->view()->addSubview(clipping);
    // The clipping view is 100 points wide: a label starting at 200 is wholly cut off, while one
    // starting at 50 keeps 50 of its 200 points, and that part is enough to count.
    label(clipping, {200, 0, 200, 30}, "Clipped away");
    label(clipping, {50, 0, 200, 30}, "Partly clipped");
    label(root->view(), {2000, 10, 200, 30}, "Off the screen");
    auto secure = std::make_shared<ui::TextField>(cg::Rect{10, 500, 200, 30});
    secure->setSecureTextEntry(true);
    secure->setText("secret-word");
    root->view()->addSubview(secure);
    auto field = std::make_shared<ui::TextField>(cg::Rect{10, 550, 200, 30});
    field->setText("DEMO");
    root->view()->addSubview(field);
    // The label is visible within its window, so only the window's own state can rule it out.
    auto other = std::make_shared<ui::Window>(cg::Rect{0, 0, 1024, 768});
    label(other, {10, 10, 200, 30}, "In a hidden window");
    other->setHidden(true);

    // "Loading" is found within "Loading...", so part of a text is enough. The secure field's word
    // must not count, while the plain field's does.
    const struct {
        const char* text;
        bool shows;
    } cases[] = {{"Loading...", true},         {"Loading", true},          {"Hidden label", false},
                 {"Clear label", false},       {"Under a hidden view", false}, {"Clipped away", false},
                 {"Partly clipped", true},     {"Off the screen", false},  {"secret-word", false},
                 {"DEMO", true},               {"In a hidden window", false}, {"Nowhere", false}};
    for (const auto& c : cases) EXPECT_EQ(host::screenShowsText(c.text), c.shows) << c.text;
}

// `await idle`: nothing animates, the main thread waits for nothing and no request is under way.
TEST_F(ScreenImageTest, IdleIsNoAnimationNoNestedWaitAndNoRequestUnderWay) {
    host::HostEvent idle{host::HostEvent::Kind::Await};
    idle.awaited = host::HostEvent::Awaited::Idle;
    // Runs queued work until runOnce() reports none, with a limit of 100 turns so that work which
    // keeps queueing itself can't hang the test.
    const auto serveMainLoop = [] {
        for (int i = 0; i < 100 && ns::RunLoop::main().runOnce(0); ++i) {
        }
    };
    serveMainLoop();  // what the window's setting up queued
    EXPECT_TRUE(host::awaitedStateShows(idle));

    auto view = root->view();
    ui::View::animate(0.5, [&] { view->setAlpha(0.2); });
    EXPECT_FALSE(host::awaitedStateShows(idle)) << "an animation runs";
    EXPECT_TRUE(ns::RunLoop::main().runUntil([] { return ui::Animator::shared().runningCount() == 0; }, ns::now() + 30));
    // The end of the animation may leave work queued, and queued work alone counts as not idle.
    serveMainLoop();
    EXPECT_TRUE(host::awaitedStateShows(idle));

    // Looked at from the main run loop: in its outermost turn, and inside code that waits there.
    std::optional<bool> atTheTop, insideAWait;
    ns::RunLoop::main().perform([&] {
        atTheTop = host::awaitedStateShows(idle);
        // Queued only after the first look, as waiting work would make that look fail too. The
        // runUntil() below then runs this block one level down, within the outer block's turn.
        ns::RunLoop::main().perform([&] { insideAWait = host::awaitedStateShows(idle); });
        ns::RunLoop::main().runUntil([&] { return insideAWait.has_value(); }, ns::now() + 30);
    });
    ns::RunLoop::main().runOnce(0);
    // An optional that was never filled equals neither true nor false, so a block that didn't run
    // fails here.
    EXPECT_EQ(atTheTop, true);
    EXPECT_EQ(insideAWait, false) << "the main thread waits in a nested run";

    // A request to a loopback port that takes the connection and never answers: under way until
    // it is cancelled.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, so bind() picks a free one, which getsockname() reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections for a listening socket without accept(), so the request
    // connects and then waits for an answer.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    auto request = ns::net::HttpRequest::create("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    ASSERT_TRUE(request->start());
    EXPECT_FALSE(host::awaitedStateShows(idle)) << "a request is under way";
    request->cancel();
    // At most 6000 times 10 ms, one minute. The main loop isn't turned meanwhile, so the request
    // has to finish without it; anything queued there is served afterwards.
    for (int i = 0; i < 6000 && !request->isFinished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(request->isFinished());
    serveMainLoop();
    EXPECT_TRUE(host::awaitedStateShows(idle));

    // Work queued on the main run loop (a screen built on its next turn) is not idle either.
    ns::RunLoop::main().perform([] {});
    // The block does nothing: being queued is what counts, and a single turn clears it.
    EXPECT_FALSE(host::awaitedStateShows(idle)) << "work is queued";
    ns::RunLoop::main().runOnce(0);
    EXPECT_TRUE(host::awaitedStateShows(idle));
    ::close(listener);
}

}  // namespace
