// Presentation chains, refused presentations, frames by style, popovers.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

namespace {

using testsupport::CallLog;
using ui::ModalPresentationStyle;
using ui::ScreenInspector;

// Checks how controllers are presented and dismissed over one another on a 1024 by 768 screen.
// Recording controllers write their appearance calls into one shared log, and the completions
// write there too, so a single comparison covers both the calls and their order. The presentation
// chain, the top controller and the warnings are read from the static ScreenInspector, which is
// why tests that loop over cases reset the application before each one. Unanimated presentations
// finish inside the call; animated ones need finishAnimations before their end state can be
// checked.
class PresentationTest : public testsupport::ControllerTest {
protected:
    // The closure holds its own copy of the log pointer and the text, so it stays valid when a
    // completion runs after the calling statement has ended.
    std::function<void()> logged(const std::string& what) {
        return [log = log, what] { log->push_back(what); };
    }
    std::shared_ptr<testsupport::RecordingController> makeStyled(const std::string& name,
                                                                 ModalPresentationStyle s) {
        auto vc = make(name);
        vc->setModalPresentationStyle(s);
        return vc;
    }
};

TEST_F(PresentationTest, NestedPresentationsFormAChain) {
    auto a = make("A");
    auto child = make("child");
    // The usual containment order: add the child, add its view, then tell the child that it has
    // moved.
    a->addChildViewController(child);
    a->view()->addSubview(child->view());
    child->didMoveToParentViewController(a.get());
    show(a);
    auto b = makeStyled("B", ModalPresentationStyle::FormSheet);
    auto c = makeStyled("C", ModalPresentationStyle::FormSheet);

    // A child asks its container to present; the answer of presentedViewController is shared.
    child->presentViewController(b, false,
                                 [&] { b->presentViewController(c, false, logged("nested done")); });

    // A does not appear in the log: a form sheet leaves its presenter on screen, so A gets no
    // disappearance calls.
    EXPECT_EQ(*log, (CallLog{"B.viewDidLoad", "B.viewWillAppear", "B.viewDidAppear", "C.viewDidLoad",
                             "C.viewWillAppear", "C.viewDidAppear", "nested done"}));
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(child->presentedViewController(), b);
    // The child made the request, but the presenter is A, the container; only the question about
    // what is presented gets the same answer from both.
    EXPECT_EQ(b->presentingViewController(), a);
    EXPECT_EQ(b->presentedViewController(), c);
    EXPECT_EQ(c->presentingViewController(), b);
    EXPECT_EQ(ScreenInspector::presentationChain(),
              (std::vector<std::shared_ptr<ui::ViewController>>{a, b, c}));
    EXPECT_EQ(ScreenInspector::topViewController(), c);
    // The responder chain runs from a presented controller to its presenter, and from the root
    // controller to the window and the application.
    EXPECT_EQ(c->nextResponder(), b);
    EXPECT_EQ(a->nextResponder(), window);
    EXPECT_EQ(window->nextResponder(), ui::Application::sharedApplicationPtr());
}

// Presents another controller as soon as it is on screen.
class Chaining : public testsupport::RecordingController {
public:
    using RecordingController::RecordingController;
    // Set before this controller is presented; it is used once and then empty.
    std::shared_ptr<ui::ViewController> next;
    void viewDidAppear(bool animated) override {
        RecordingController::viewDidAppear(animated);
        // The exchange empties the field before presenting, so a later viewDidAppear, such as the
        // one after the next controller is dismissed, does not present it again.
        if (auto n = std::exchange(next, nullptr)) presentViewController(n, false);
    }
};

TEST_F(PresentationTest, APresentedControllerMayPresentFromItsViewDidAppear) {
    auto a = make("A");
    show(a);
    auto b = std::make_shared<Chaining>("B", log);
    b->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    b->next = makeStyled("C", ModalPresentationStyle::FullScreen);
    // B is animated while C, started from B's viewDidAppear, is not, so the second presentation
    // runs while the first is still finishing.
    a->presentViewController(b, true, logged("completion"));
    finishAnimations();
    // C's whole presentation is nested in B.viewDidAppear. That is why B.viewDidDisappear comes
    // before A.viewDidDisappear, and B's completion comes last although C was asked for later.
    EXPECT_EQ(*log, (CallLog{"B.viewDidLoad", "A.viewWillDisappear(animated)", "B.viewWillAppear(animated)",
                             "B.viewDidAppear(animated)", "C.viewDidLoad", "B.viewWillDisappear",
                             "C.viewWillAppear", "C.viewDidAppear", "B.viewDidDisappear",
                             "A.viewDidDisappear(animated)", "completion"}));
    EXPECT_TRUE(ScreenInspector::warnings().empty());
    EXPECT_EQ(ScreenInspector::topViewController()->title(), "C");
    // Only the top of the chain is in the window.
    EXPECT_EQ(a->view()->window(), nullptr);
    EXPECT_EQ(b->view()->window(), nullptr);
}

TEST_F(PresentationTest, DismissingFromThePresenterOrThePresentedRemovesTheRightPart) {
    struct Case {
        const char* name;
        // Index into the array of the three controllers below.
        int dismisser;  // 0: A, 1: B, 2: C
        CallLog expected;
        // Counts the root too: 1 means that only A is left, 2 means A and B.
        std::size_t chainLeft;
    };
    const std::vector<Case> cases = {
        {"from the root presenter: everything above it",
         0,
         {"C.viewWillDisappear", "B.viewWillDisappear", "C.viewDidDisappear", "B.viewDidDisappear",
          "completion"},
         1},
        {"from the middle: what it presents",
         1,
         {"C.viewWillDisappear", "C.viewDidDisappear", "completion"},
         2},
        {"from the top, which presents nothing: itself",
         2,
         {"C.viewWillDisappear", "C.viewDidDisappear", "completion"},
         2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case needs a fresh chain; the controllers left over from the previous case would
        // otherwise still be presented.
        ui::ApplicationDriver::reset();
        auto a = make("A");
        show(a);
        auto b = makeStyled("B", ModalPresentationStyle::FormSheet);
        auto c = makeStyled("C", ModalPresentationStyle::PageSheet);
        a->presentViewController(b, false);
        b->presentViewController(c, false);
        // Drops the calls made while presenting, so the expected lists hold the dismissal alone.
        log->clear();
        std::shared_ptr<ui::ViewController> who[] = {a, b, c};
        who[k.dismisser]->dismissViewController(false, logged("completion"));
        // Where two controllers go, both get their will calls before either gets a did call, and
        // the upper one goes first each time.
        EXPECT_EQ(*log, k.expected);
        EXPECT_EQ(ScreenInspector::presentationChain().size(), k.chainLeft);
        EXPECT_EQ(c->presentingViewController(), nullptr);
        // C goes in all three cases. viewIfLoaded reads the view without loading one, and it is
        // not null here because C has been on screen.
        EXPECT_EQ(c->viewIfLoaded()->window(), nullptr);
    }
}

TEST_F(PresentationTest, PresentationsThatCannotHappenAreLoggedAndDropped) {
    auto a = make("A");
    show(a);
    auto b = makeStyled("B", ModalPresentationStyle::FormSheet);
    a->presentViewController(b, false);
    log->clear();

    struct Case {
        const char* name;
        // Kept as a closure so that the attempt runs only after the warnings are cleared, which
        // makes the one warning found its own.
        std::function<void()> attempt;
        const char* warningPart;
    };
    // Never shown, so its view is in no window when it tries to present.
    auto offscreen = make("offscreen");
    const std::vector<Case> cases = {
        {"presenter already presents",
         [&] { a->presentViewController(make("X"), false, logged("completion")); },
         "which is already presenting"},
        {"presenter not in a window",
         [&] { offscreen->presentViewController(make("Y"), false, logged("completion")); },
         "not in the window hierarchy"},
        {"controller already presented", [&] { b->presentViewController(b, false, logged("completion")); },
         "already presented or active"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInspector::clearWarnings();
        c.attempt();
        // An ASSERT, because the next line reads the first element.
        ASSERT_EQ(ScreenInspector::warnings().size(), 1u);
        EXPECT_NE(ScreenInspector::warnings()[0].find(c.warningPart), std::string::npos)
            << ScreenInspector::warnings()[0];
    }
    // Checked once for all attempts, as the log was last cleared before them. Even viewDidLoad is
    // missing, so a refused controller's view is not loaded.
    EXPECT_TRUE(log->empty()) << "no appearance calls and no completion";
    EXPECT_EQ(ScreenInspector::presentationChain(), (std::vector<std::shared_ptr<ui::ViewController>>{a, b}));

    // While a presentation is still animating, another one from its presenter is dropped too.
    b->dismissViewController(false);
    a->presentViewController(makeStyled("slow", ModalPresentationStyle::FormSheet), true);
    ScreenInspector::clearWarnings();
    // A is asked to dismiss while the form is still coming in. The request is refused with one
    // warning, and the form is on top once the animation ends.
    a->dismissViewController(false, logged("completion"));
    EXPECT_EQ(ScreenInspector::warnings().size(), 1u);
    finishAnimations();
    EXPECT_EQ(ScreenInspector::topViewController()->title(), "slow");
}

// The queued form waits for a busy presenter instead of dropping the request: behind a
// presented screen and behind a running presentation, in the order asked, each completion once.
TEST_F(PresentationTest, AQueuedPresentationWaitsForThePresenterAndIsNeverDropped) {
    auto a = make("A");
    show(a);
    auto alert = makeStyled("alert", ModalPresentationStyle::FormSheet);
    // No finishAnimations follows, so both requests below arrive while this presentation is still
    // running.
    a->presentViewController(alert, true);  // still animating
    auto first = makeStyled("first", ModalPresentationStyle::FullScreen);
    auto second = makeStyled("second", ModalPresentationStyle::FormSheet);
    a->presentViewControllerAfterCurrent(first, true, logged("first shown"));
    a->presentViewControllerAfterCurrent(second, false, logged("second shown"));
    finishAnimations();
    EXPECT_EQ(a->presentedViewController(), alert);
    // The animation has ended, but the alert is still up. The queue waits for the presenter to be
    // free, not merely for the animation to finish.
    EXPECT_EQ(a->queuedPresentationCount(), 2u);

    log->clear();
    alert->dismissViewController(false);
    finishAnimations();
    // Dismissing the alert lets only the head of the queue through; the second request now waits
    // behind the first.
    EXPECT_EQ(a->presentedViewController(), first);
    EXPECT_EQ(std::count(log->begin(), log->end(), "first shown"), 1);
    EXPECT_EQ(std::count(log->begin(), log->end(), "second shown"), 0);

    first->dismissViewController(false);
    finishAnimations();
    EXPECT_EQ(a->presentedViewController(), second);
    // The log has not been cleared since the alert was dismissed, so a count of 1 rules out a
    // repeated completion as well as a missing one.
    EXPECT_EQ(std::count(log->begin(), log->end(), "second shown"), 1);
    EXPECT_EQ(a->queuedPresentationCount(), 0u);
    EXPECT_TRUE(ScreenInspector::warnings().empty());

    // A free presenter presents at once.
    second->dismissViewController(false);
    auto now = makeStyled("now", ModalPresentationStyle::FormSheet);
    a->presentViewControllerAfterCurrent(now, false);
    // Checked without finishAnimations: with a free presenter and an empty queue the controller is
    // presented inside the call.
    EXPECT_EQ(a->presentedViewController(), now);
}

TEST_F(PresentationTest, AFullScreenControllerThatHidTheStatusBarGivesItBackWhenDismissed) {
    // A player that hides the status bar while it is shown; the screen under it does not.
    class Hiding : public testsupport::RecordingController {
    public:
        using RecordingController::RecordingController;
        bool prefersStatusBarHidden() const override { return true; }
    };
    auto a = make("A");
    show(a);
    auto player = std::make_shared<Hiding>("P", log);
    player->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    a->presentViewController(player, false);
    // The update is requested by hand only on the way in. Nothing asks for it after the dismissal,
    // so the dismissal itself has to bring the bar back.
    player->setNeedsStatusBarAppearanceUpdate();
    EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden());
    player->dismissViewController(false);
    EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());
}

TEST_F(PresentationTest, NothingToDismissDoesNothing) {
    auto a = make("A");
    show(a);
    // A is the root with nothing above it and no presenter below it, so there is neither something
    // to remove nor itself to take away. The completion is not called either.
    a->dismissViewController(false, logged("completion"));
    EXPECT_TRUE(log->empty());
    EXPECT_TRUE(ScreenInspector::warnings().empty());
}

TEST_F(PresentationTest, StylesPlaceThePresentedView) {
    struct Case {
        ModalPresentationStyle style;
        cg::Size preferred;
        cg::Rect frame;
        bool presenterStaysInWindow;
    };
    // Form sheets are centred: 540 by 620 gives x = (1024 - 540) / 2 = 242 and y = (768 - 620) / 2
    // = 74, and a preferred 400 by 300 gives 312 and 234. A page sheet is 768 wide, so x = 128,
    // and it runs from y = 20 to the bottom, 748 high. Automatic gives the same frame as the page
    // sheet.
    const std::vector<Case> cases = {
        {ModalPresentationStyle::FullScreen, {}, {0, 0, 1024, 768}, false},
        {ModalPresentationStyle::OverFullScreen, {}, {0, 0, 1024, 768}, true},
        {ModalPresentationStyle::FormSheet, {}, {242, 74, 540, 620}, true},
        {ModalPresentationStyle::FormSheet, {400, 300}, {312, 234, 400, 300}, true},
        {ModalPresentationStyle::PageSheet, {}, {128, 20, 768, 748}, true},
        {ModalPresentationStyle::Automatic, {}, {128, 20, 768, 748}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        ui::ApplicationDriver::reset();
        auto a = make("A");
        show(a);
        auto b = makeStyled("B", c.style);
        b->setPreferredContentSize(c.preferred);
        a->presentViewController(b, false);
        // Converting to a null view gives window coordinates, so the comparison does not depend on
        // the views in between.
        EXPECT_EQ(b->view()->convertRectToView(b->view()->bounds(), nullptr), c.frame);
        // FullScreen takes the presenter's view out of the window; OverFullScreen has the same
        // frame but leaves it there.
        EXPECT_EQ(a->view()->window() != nullptr, c.presenterStaysInWindow);
        // The container spans the whole screen for every style, even where the presented view is
        // smaller.
        EXPECT_EQ(b->presentationController()->containerView()->frame(), cg::Rect(0, 0, 1024, 768));
    }
}

TEST_F(PresentationTest, PopoverSitsNextToItsAnchorOnThePermittedSide) {
    struct Case {
        const char* name;
        // A set of permitted directions combined with bitwise or; the arrow field below holds the
        // one that must be chosen.
        unsigned directions;
        cg::Rect sourceRect;
        cg::Rect frame;
        unsigned arrow;
    };
    using D = ui::PopoverArrowDirection;
    const double h = ui::PopoverPresentationController::kArrowHeight;
    // The popover is centred on the anchor and then kept 10 points inside the screen. In the first
    // case the anchor's centre is x = 120, so 120 - 150 = -30 becomes 10. In the second it is 520,
    // which gives 370. In the third the anchor ends at y = 740, and 200 points do not fit below
    // that on a 768-point screen, so it goes above.
    const std::vector<Case> cases = {
        {"arrow up: below the anchor", D::Up, {100, 100, 40, 40}, {10, 140 + h, 300, 200}, D::Up},
        {"arrow down: above the anchor",
         D::Down,
         {500, 600, 40, 40},
         {370, 600 - h - 200, 300, 200},
         D::Down},
        {"no room below: the next permitted side",
         D::Up | D::Down,
         {500, 700, 40, 40},
         {370, 700 - h - 200, 300, 200},
         D::Down},
        {"arrow left: to the right", D::Left, {100, 300, 40, 40}, {140 + h, 220, 300, 200}, D::Left},
        {"no arrow: centred on the anchor", 0, {511, 383, 2, 2}, {362, 284, 300, 200}, D::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ApplicationDriver::reset();
        auto a = make("A");
        show(a);
        auto b = makeStyled("B", ModalPresentationStyle::Popover);
        b->setPreferredContentSize({300, 200});
        // The popover controller exists before the presentation, and the anchor and directions are
        // set on it first because the presentation places the view from them.
        auto popover = b->popoverPresentationController();
        ASSERT_NE(popover, nullptr);
        popover->setSourceView(a->view());
        popover->setSourceRect(c.sourceRect);
        popover->setPermittedArrowDirections(c.directions);
        a->presentViewController(b, false);
        EXPECT_EQ(b->view()->frame(), c.frame);
        EXPECT_EQ(popover->arrowDirection(), c.arrow);
        // The content is horizontally compact although the screen is 1024 points wide: the class
        // follows the popover, not the window.
        EXPECT_EQ(b->traitCollection().horizontalSizeClass, ui::UserInterfaceSizeClass::Compact);
    }
}

TEST_F(PresentationTest, PopoverFromABarButtonItemHangsBelowTheItem) {
    auto a = make("A");
    auto item = std::make_shared<ui::BarButtonItem>("Sort", ui::BarButtonItemStyle::Plain);
    a->navigationItem()->setRightBarButtonItem(item);
    auto nav = std::make_shared<ui::NavigationController>(a);
    show(nav);
    // The item has a view only once the navigation bar shows it, so nav must be on screen first;
    // the next line dereferences that view.
    ASSERT_NE(item->view(), nullptr);
    cg::Rect itemRect = item->view()->convertRectToView(item->view()->bounds(), nullptr);

    auto menu = makeStyled("menu", ModalPresentationStyle::Popover);
    menu->setPreferredContentSize({200, 150});
    // The item takes the place of a source view and rectangle; no directions are set, and the
    // arrow must still point up at it.
    menu->popoverPresentationController()->setBarButtonItem(item);
    a->presentViewController(menu, false);
    EXPECT_EQ(menu->popoverPresentationController()->arrowDirection(), ui::PopoverArrowDirection::Up);
    cg::Rect frame = menu->view()->frame();
    EXPECT_EQ(frame.minY(), itemRect.maxY() + ui::PopoverPresentationController::kArrowHeight);
    // 1024 - 10 = 1014, the same margin that held the popover at x = 10 on the left.
    EXPECT_EQ(frame.maxX(), 1014) << "kept 10 points inside the screen's right edge";
}

class PopoverWatcher : public ui::PopoverPresentationControllerDelegate {
public:
    // The answer to the question whether a tap outside may dismiss; the test changes it between
    // taps while the same popover stays up.
    bool allow = true;
    // Raised only by the did-dismiss call, so a refused tap must leave it unchanged.
    int dismissed = 0;
    bool popoverPresentationControllerShouldDismissPopover(ui::PopoverPresentationController&) override {
        return allow;
    }
    void popoverPresentationControllerDidDismissPopover(ui::PopoverPresentationController&) override {
        ++dismissed;
    }
};

TEST_F(PresentationTest, TapOutsideAPopoverDismissesItUnlessTheDelegateObjects) {
    auto a = make("A");
    show(a);
    auto b = makeStyled("B", ModalPresentationStyle::Popover);
    b->setPreferredContentSize({300, 200});
    auto watcher = std::make_shared<PopoverWatcher>();
    b->popoverPresentationController()->setSourceView(a->view());
    b->popoverPresentationController()->setSourceRect({100, 100, 40, 40});
    b->popoverPresentationController()->setPopoverDelegate(watcher);
    a->presentViewController(b, false);

    watcher->allow = false;
    // Well outside: the popover is 300 wide from x = 10 and hangs just below the anchor, which
    // ends at y = 140.
    ui::TestInput::tap(window, {900, 700});
    EXPECT_EQ(a->presentedViewController(), b);

    // A tap inside the popover is the popover's own.
    ui::TestInput::tap(b->view());
    EXPECT_EQ(a->presentedViewController(), b);

    watcher->allow = true;
    ui::TestInput::tap(window, {900, 700});
    finishAnimations();
    EXPECT_EQ(a->presentedViewController(), nullptr);
    // Exactly one after three taps: neither the refused tap nor the one inside the popover was
    // reported as a dismissal.
    EXPECT_EQ(watcher->dismissed, 1);
}

TEST_F(PresentationTest, PresentingFromAPushedControllerPresentsFromTheNavigationController) {
    auto a = make("A");
    auto nav = std::make_shared<ui::NavigationController>(a);
    show(nav);
    auto b = makeStyled("B", ModalPresentationStyle::FullScreen);
    a->presentViewController(b, false);
    // A made the request, but its navigation controller is the presenter; A still reports B as
    // presented.
    EXPECT_EQ(b->presentingViewController(), nav);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(a->navigationController(), nav);
    // B is presented over the navigation controller, not pushed onto it, so it does not belong to
    // that stack.
    EXPECT_EQ(b->navigationController(), nullptr);
    b->dismissViewController(false);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // Full screen had taken the presenter's view out of the window; the dismissal must put it
    // back.
    EXPECT_EQ(a->view()->window(), window);
}

}  // namespace
