// What the screen shows and when it must be drawn again.
#include "app/ScreenImage.h"

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Animator.h"
#include "platform/uikit/controls/Label.h"
#include "tests/app/HostTestSupport.h"

namespace {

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
    EXPECT_EQ(image->pixelWidth(), 2048);
    EXPECT_EQ(image->bitmap()->pixelAt(10, 10), (cg::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image->bitmap()->pixelAt(250, 250), (cg::Pixel{0, 0, 255, 255}));
    alert->setHidden(true);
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

    ui::View::animate(0.2, [&] { sheet->setFrame({100, 100, 100, 100}); });
    auto first = host::renderScreen();
    tracker.didDraw();
    ASSERT_EQ(first->bitmap()->pixelAt(150, 450), (cg::Pixel{0, 0, 255, 255})) << "drawn where it began";
    // The move ends with no picture drawn in between.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([] { return ui::Animator::shared().runningCount() == 0; }, ns::now() + 30));
    EXPECT_TRUE(tracker.needsRedraw()) << "the sheet's place changed on screen";
    auto next = host::renderScreen();
    tracker.didDraw();
    EXPECT_EQ(next->bitmap()->pixelAt(150, 150), (cg::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(next->bitmap()->pixelAt(150, 450), (cg::Pixel{255, 255, 255, 255}));
    EXPECT_FALSE(tracker.needsRedraw());
}

}  // namespace
