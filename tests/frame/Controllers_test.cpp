// The base controllers and the modal tracker: the screen background, the pop hook, the
// orientations of the top screen, and presenting and dismissing through the tracker.
#include <gtest/gtest.h>

#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHNavigationController.h"
#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controllers/Orientation.h"
#include "tests/frame/FrameTestSupport.h"

namespace frametest {
namespace {

using Tracker = SafeModalViewControllerPresenter;

// A screen whose class name and orientations are chosen per test, and which counts its pop hook
// calls. The name matters to the tracker: dismissing all screens spares one that reports itself as
// "LoginViewController", so a test can stand in for the sign-in screen without building it.
class Screen : public VHViewController {
public:
    explicit Screen(std::string name = "VHViewController", unsigned orientations = ui::InterfaceOrientationMask::All)
        : name_(std::move(name)), orientations_(orientations) {}
    std::string className() const override { return name_; }
    unsigned supportedInterfaceOrientations() const override { return orientations_; }
    void willPopViewControllerAnimated() override { ++popHooks; }
    int popHooks = 0;

private:
    std::string name_;
    unsigned orientations_;
};

class ControllersTest : public FrameTest {};

TEST_F(ControllersTest, TheBaseScreenHasTheApplicationsBackgroundAndNoExtendedEdges) {
    auto screen = std::make_shared<VHViewController>();
    // The background and layout settings are read only after the view has been loaded.
    screen->loadViewIfNeeded();
    EXPECT_EQ(screen->edgesForExtendedLayout(), ui::RectEdge::None);
    EXPECT_FALSE(screen->automaticallyAdjustsScrollViewInsets());
    ASSERT_TRUE(screen->view()->backgroundColor());
    // The colour is dynamic, so it is resolved for each interface style: white in light, black in
    // dark.
    const ui::Color bg = *screen->view()->backgroundColor();
    EXPECT_EQ(bg.resolved(ui::UserInterfaceStyle::Light), ui::Color::white());
    EXPECT_EQ(bg.resolved(ui::UserInterfaceStyle::Dark), ui::Color::black());

    auto shot = snapshot(*window, "frame-base-screen.png");
    EXPECT_TRUE(near(shot->pixelAt(500, 400), 255, 255, 255));
}

TEST_F(ControllersTest, TheNavigationControllerCallsThePopHookAndFollowsItsTopScreen) {
    auto first = std::make_shared<Screen>("A", ui::InterfaceOrientationMask::All);
    auto second = std::make_shared<Screen>("B", ui::InterfaceOrientationMask::Portrait);
    auto nav = std::make_shared<VHNavigationController>(first);
    Tracker::present(root, nav, false);
    settle();
    nav->pushViewController(second, false);
    // The mask comes from the pushed screen, not from the first one, which allows all
    // orientations.
    EXPECT_EQ(nav->supportedInterfaceOrientations(), ui::InterfaceOrientationMask::Portrait);
    EXPECT_EQ(nav->preferredStatusBarStyle(), ui::StatusBarStyle::Default);
    EXPECT_EQ(nav->popViewController(false), second);
    EXPECT_EQ(second->popHooks, 1);
    // The hook goes to the screen being popped, not to the one uncovered beneath it.
    EXPECT_EQ(first->popHooks, 0);

    // A screen that is not a VHViewController is popped without the hook.
    auto plain = std::make_shared<ui::ViewController>();
    nav->pushViewController(plain, false);
    EXPECT_EQ(nav->popViewController(false), plain);
    EXPECT_EQ(first->popHooks, 0);
}

TEST_F(ControllersTest, TheTrackerPresentsAControllerOnceAndForgetsItWhenDismissed) {
    auto sheet = std::make_shared<Screen>();
    int completions = 0;
    Tracker::present(root, sheet, true, [&] { ++completions; });
    // Asked again before the first presentation has settled. The repeat is dropped together with
    // its completion, so the count ends at 1, not 2.
    Tracker::present(root, sheet, true, [&] { ++completions; });
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(Tracker::trackedControllers().size(), 1u);
    EXPECT_TRUE(ui::ScreenInspector::warnings().empty()) << ui::ScreenInspector::describeScreen();

    Tracker::dismiss(sheet, false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(Tracker::trackedControllers().empty());
}

TEST_F(ControllersTest, AStaleEntryIsDroppedAndTheControllerPresentedAgain) {
    auto sheet = std::make_shared<Screen>();
    Tracker::present(root, sheet, false);
    // Bypasses the tracker, which therefore still holds its entry for a screen no longer shown.
    sheet->dismissViewController(false);  // closed another way
    EXPECT_EQ(Tracker::trackedControllers().size(), 1u);
    // An entry alone must not block presenting: the stale one is replaced, so the sheet shows
    // again and the set still holds one item, not two.
    Tracker::present(root, sheet, false);
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(Tracker::trackedControllers().size(), 1u);
}

TEST_F(ControllersTest, DismissingAnUntrackedControllerLeavesTheSetAsItWas) {
    auto tracked = std::make_shared<Screen>();
    Tracker::present(root, tracked, false);
    auto other = std::make_shared<Screen>();
    // Presented directly, so the tracker has no entry for this screen, yet dismissing it through
    // the tracker must still close it.
    tracked->presentViewController(other, false);
    Tracker::dismiss(other, false);
    EXPECT_EQ(tracked->presentedViewController(), nullptr);
    EXPECT_EQ(Tracker::trackedControllers(), std::vector<std::shared_ptr<ui::ViewController>>{tracked});
}

TEST_F(ControllersTest, DismissAllCallsTheCompletionPerScreenAndKeepsTheSignInScreens) {
    int calls = 0;
    // With nothing tracked the completion still runs, so a caller that continues from it is not
    // left waiting.
    Tracker::dismissAllViewControllerAnimated(false, [&] { ++calls; });
    EXPECT_EQ(calls, 1);  // empty set: once

    auto login = std::make_shared<Screen>("LoginViewController");
    Tracker::present(root, login, false);
    calls = 0;
    Tracker::dismissAllViewControllerAnimated(false, [&] { ++calls; });
    // Unlike the empty set, a set holding only the sign-in screen dismisses nothing and never
    // calls the completion.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(root->presentedViewController(), login);

    // Two tracked screens, each over its own window's root.
    auto otherRoot = std::make_shared<VHViewController>();
    auto otherWindow = std::make_shared<ui::Window>();
    otherWindow->setRootViewController(otherRoot);
    otherWindow->makeKeyAndVisible();
    // Making the second window key took that role from the fixture's window, so it is handed back
    // before presenting.
    window->makeKeyAndVisible();
    auto one = std::make_shared<Screen>();
    auto two = std::make_shared<Screen>();
    // The root is already presenting the sign-in screen, so this one goes on top of it, and the
    // other uses the second window's root.
    Tracker::present(login, one, false);
    Tracker::present(otherRoot, two, false);
    // The three are the sign-in screen and the two just presented.
    ASSERT_EQ(Tracker::trackedControllers().size(), 3u) << ui::ScreenInspector::describeScreen();
    // The counter is still 0 here, so the 2 expected below is one call for each dismissed screen,
    // with none for the sign-in screen.
    Tracker::dismissAllViewControllerAnimated(false, [&] { ++calls; });
    settle();
    EXPECT_EQ(calls, 2);
    // Closing the screen above the sign-in screen must not take the sign-in screen down with it.
    EXPECT_EQ(root->presentedViewController(), login);
    EXPECT_EQ(login->presentedViewController(), nullptr);
    EXPECT_EQ(otherRoot->presentedViewController(), nullptr);
    EXPECT_EQ(Tracker::trackedControllers(), std::vector<std::shared_ptr<ui::ViewController>>{login});
}

TEST_F(ControllersTest, TheTopControllerFollowsThePresentedChain) {
    EXPECT_EQ(VHCommonUI::getAppCurrentTopViewController(), root);
    auto sheet = std::make_shared<Screen>();
    Tracker::present(root, sheet, false);
    EXPECT_EQ(VHCommonUI::getAppCurrentTopViewController(), sheet);
    // The search starts from the delegate's window. Without one the result is null, even though
    // the sheet is still presented.
    delegate->setWindow(nullptr);
    EXPECT_EQ(VHCommonUI::getAppCurrentTopViewController(), nullptr);
}

}  // namespace
}  // namespace frametest
