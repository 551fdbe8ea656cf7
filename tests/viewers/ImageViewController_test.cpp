// The paging page viewer over a test subclass that serves a folder of page images: the geometry
// of its views on each screen and after a turn, the bars' state machine on the manual clock,
// paging by touch, moves from the strip and the page picker, the page window and its background
// loads, late pages redisplayed by the rule of each download notification, and the screen
// rendered to PNGs (UI_SNAPSHOT_DIR).
#include <gtest/gtest.h>

#include "Classes/viewers/pageimage/PSEditBarView.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/Animator.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "tests/viewers/PageViewerTestSupport.h"

namespace {

using ui::InterfaceOrientation;
using ui::TestInput;

class PageViewerTest : public PageViewerFixture {};

// ---------------------------------------------------------------- geometry

TEST_F(PageViewerTest, ViewsAreLaidOutForEachScreen) {
    struct Case {
        const char* what;
        cg::Size portraitScreen;
        InterfaceOrientation orientation;
        cg::Rect paging;
        cg::Rect navigationBar;
        cg::Rect toolBar;
        cg::Rect strip;
        bool statusBarStrip;
    };
    const Case cases[] = {
        {"tablet landscape", {768, 1024}, InterfaceOrientation::LandscapeRight, {-10, 20, 1044, 748}, {0, 20, 1024, 40},
         {0, 720, 1024, 48}, {0, 676, 1024, 92}, true},
        {"tablet portrait", {768, 1024}, InterfaceOrientation::Portrait, {-10, 20, 788, 1004}, {0, 20, 768, 40},
         {0, 976, 768, 48}, {0, 932, 768, 92}, true},
        {"notched portrait", {375, 812}, InterfaceOrientation::Portrait, {-10, 0, 395, 812}, {0, 44, 375, 40},
         {0, 764, 375, 48}, {0, 686, 375, 92}, false},
        {"notched landscape", {375, 812}, InterfaceOrientation::LandscapeRight, {-10, 0, 832, 375}, {0, 44, 812, 40},
         {0, 327, 812, 48}, {0, 283, 812, 92}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Screen::main().setPortraitSize(c.portraitScreen);
        ui::Screen::main().setInterfaceOrientation(c.orientation);
        open(12);
        snapshotView(*window, std::string("page-viewer-") + c.what);
        EXPECT_EQ(viewer->pagingScrollView()->frame(), c.paging);
        const cg::Size page = c.paging.size;
        EXPECT_EQ(viewer->pagingScrollView()->contentSize(), (cg::Size{page.width * 12, page.height}));
        // Page 0 fills the screen; the 20-point gaps lie outside it.
        ASSERT_EQ(visibleIndexes(), (std::set<std::uint64_t>{0}));
        EXPECT_EQ(onScreen(*visiblePage(0)), (cg::Rect{0, c.paging.minY(), page.width - 20, page.height}));
        EXPECT_EQ(viewer->frameForPageAtIndex(3), (cg::Rect{page.width * 3 + 10, 0, page.width - 20, page.height}));
        EXPECT_EQ(onScreen(*viewer->navigationBar()), c.navigationBar);
        EXPECT_EQ(onScreen(*viewer->psEditBarView()), c.toolBar);
        EXPECT_TRUE(viewer->psEditBarView()->isHidden());
        EXPECT_EQ(onScreen(*viewer->imageThumbView()), c.strip);
        EXPECT_EQ(viewer->statusBarBackground() != nullptr, c.statusBarStrip);
        // The paging view lies behind everything else.
        EXPECT_EQ(viewer->view()->subviews().front(), viewer->pagingScrollView());
        // The bar title comes from page 0, the page number from the current page.
        EXPECT_EQ(viewer->navigationBar()->topItem()->title(), "handbook.pdf");
        EXPECT_EQ(viewer->barButtonItemPageInfo()->title(), "1/12");
        SafeModalViewControllerPresenter::resetForTesting();
        ui::ScreenInspector::settle();
        window.reset();
        ui::ApplicationDriver::reset();
    }
}

TEST_F(PageViewerTest, TurningKeepsTheCurrentPageWhole) {
    ui::Screen::main().setPortraitSize({768, 1024});
    ui::Screen::main().setInterfaceOrientation(InterfaceOrientation::LandscapeRight);
    open(12);
    viewer->setSelectedRowWhenPageMove(5);
    viewer->gotoPageAtIndex(5, true);
    TestInput::wait(0.5);
    ASSERT_EQ(viewer->currentPageIndex(), 5);

    ASSERT_TRUE(ui::ApplicationDriver::rotate(ui::DeviceOrientation::Portrait));
    settle(0.5);
    EXPECT_EQ(viewer->currentPageIndex(), 5);
    EXPECT_EQ(viewer->pagingScrollView()->frame(), (cg::Rect{-10, 20, 788, 1004}));
    EXPECT_EQ(viewer->pagingScrollView()->contentOffset(), (cg::Point{788 * 5, 0}));
    EXPECT_EQ(visibleIndexes(), (std::set<std::uint64_t>{5}));
    EXPECT_EQ(onScreen(*visiblePage(5)), (cg::Rect{0, 20, 768, 1004}));
    EXPECT_EQ(onScreen(*viewer->psEditBarView()), (cg::Rect{0, 976, 768, 48}));
    EXPECT_EQ(viewer->imageThumbView()->selectedIndex(), 5u);

    // An open page picker re-centres with the screen.
    viewer->goToPage(*viewer->barButtonItemPageInfo());
    ASSERT_NE(viewer->pickerDialogIOS7(), nullptr);
    ASSERT_TRUE(ui::ApplicationDriver::rotate(ui::DeviceOrientation::LandscapeLeft));
    settle(0.5);
    auto panel = viewer->pickerDialogIOS7()->dialogView();
    const cg::Rect shown = onScreen(*panel);
    EXPECT_NEAR(shown.midX(), 512, 1);
    EXPECT_EQ(viewer->pagingScrollView()->contentOffset(), (cg::Point{1044 * 5, 0}));
}

TEST_F(PageViewerTest, NotchedLandscapeMovesToTheNarrowedSlot) {
    ui::Screen::main().setPortraitSize({375, 812});
    ui::Screen::main().setInterfaceOrientation(InterfaceOrientation::LandscapeRight);
    open(12);
    ASSERT_EQ(viewer->pagingScrollView()->bounds().size.width, 832);
    // Forward: the least scroll that shows (832 * 4 + 54 .. + 724) ends 54 points short of the slot.
    viewer->gotoPageAtIndex(4, false);
    EXPECT_EQ(viewer->pagingScrollView()->contentOffset().x, 832 * 4 - 54);
    // Back: it starts 54 points inside the slot.
    viewer->gotoPageAtIndex(2, false);
    EXPECT_EQ(viewer->pagingScrollView()->contentOffset().x, 832 * 2 + 54);
    // Without animation the current page stays.
    EXPECT_EQ(viewer->currentPageIndex(), 0);
}

// ---------------------------------------------------------------- the bars

TEST_F(PageViewerTest, BarsHideByThemselvesAndTheStatusBarFollows) {
    open(12);
    auto bar = viewer->navigationBar();
    auto strip = viewer->imageThumbView();
    const cg::Rect barShown = bar->frame();
    const cg::Rect stripShown = strip->frame();
    TestInput::wait(4.9);
    EXPECT_EQ(viewer->navBarShowStatus(), 0);
    TestInput::wait(0.2);
    // The hide runs: the status bar goes at its start.
    EXPECT_EQ(viewer->navBarShowStatus(), 2);
    EXPECT_EQ(viewer->isWillNavBarShowStatus(), 1);
    EXPECT_TRUE(ui::Application::sharedApplication().isStatusBarHidden());
    // A window drawn while the bars move (its last picture, if nothing else happens) is told to
    // draw again once they are gone: a stale picture would show bars that take no clicks.
    const std::uint64_t drawnWhileHiding = ui::Layer::changeCount();
    viewer->showNavigationBar();  // ignored while the animation runs
    viewer->toggleNavigationBarShowStatus();
    TestInput::wait(0.5);
    EXPECT_EQ(viewer->navBarShowStatus(), 1);
    EXPECT_EQ(ui::Animator::shared().runningCount(), 0u);
    EXPECT_NE(ui::Layer::changeCount(), drawnWhileHiding);
    EXPECT_EQ(bar->frame(), (cg::Rect{barShown.origin.x, barShown.minY() - 40, barShown.size.width, 40}));
    EXPECT_EQ(bar->alpha(), 0);
    EXPECT_EQ(strip->frame().minY(), 768);
    EXPECT_EQ(strip->alpha(), 0);
    snapshotView(*window, "page-viewer-bars-hidden");

    // A single tap shows them again, and they hide 5 s later.
    viewer->viewGotSingleTapAtPoint(*visiblePage(0), {10, 10});
    EXPECT_EQ(viewer->navBarShowStatus(), 2);
    EXPECT_EQ(viewer->isWillNavBarShowStatus(), 0);
    EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());
    TestInput::wait(0.4);
    EXPECT_EQ(viewer->navBarShowStatus(), 0);
    EXPECT_EQ(bar->frame(), barShown);
    EXPECT_EQ(strip->frame(), stripShown);
    EXPECT_EQ(bar->alpha(), 1);
    TestInput::wait(4.5);
    EXPECT_EQ(viewer->navBarShowStatus(), 0);
    TestInput::wait(0.2);
    EXPECT_EQ(viewer->navBarShowStatus(), 2);
}

// The hide moves the bars at once in their model values and draws them going for 0.5 s: a press
// where a person still sees them reaches them (the bars put back at once); one on the page below
// them leaves the hide going.
TEST_F(PageViewerTest, APressOnTheBarsWhileTheyHideReachesThem) {
    struct Row {
        const char* what;
        bool onBack;  // else a press on the page below the bars
        double into;  // seconds into the hide
    };
    const Row rows[] = {{"Back at the hide's start", true, 0.05},
                        {"Back late in the hide", true, 0.4},
                        {"the page", false, 0.2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        open(3);
        auto bar = viewer->navigationBar();
        const cg::Rect barShown = bar->frame();
        auto back = viewer->barButtonItemBack()->view();
        ASSERT_NE(back, nullptr);
        const cg::Point backSeen = back->convertPointToView({back->bounds().midX(), back->bounds().midY()}, nullptr);
        const cg::Point pageSeen{barShown.midX(), barShown.maxY() + 200};
        TestInput::wait(5.0);
        ASSERT_EQ(viewer->navBarShowStatus(), 2);
        ASSERT_EQ(viewer->isWillNavBarShowStatus(), 1);
        TestInput::wait(row.into);
        auto press = TestInput::touchDown(window, row.onBack ? backSeen : pageSeen);
        // Below the bars the hide goes on.
        EXPECT_EQ(viewer->navBarShowStatus(), row.onBack ? 0 : 2);
        TestInput::touchUp(press);
        if (row.onBack) {
            EXPECT_EQ(viewer->backPresses, 1);
            EXPECT_EQ(viewer->navBarShowStatus(), 0);
            EXPECT_EQ(bar->frame(), barShown);
            EXPECT_EQ(bar->alpha(), 1);
            EXPECT_EQ(viewer->imageThumbView()->alpha(), 1);
            EXPECT_FALSE(ui::Application::sharedApplication().isStatusBarHidden());
            // The taken-back hide's end changes nothing; the bars hide again 5 s after the press.
            TestInput::wait(1.0);
            EXPECT_EQ(viewer->navBarShowStatus(), 0);
            TestInput::wait(4.5);
            EXPECT_EQ(viewer->navBarShowStatus(), 2);
        } else {
            EXPECT_EQ(viewer->backPresses, 0);
        }
        SafeModalViewControllerPresenter::resetForTesting();
        ui::ScreenInspector::settle();
        window.reset();
        ui::ApplicationDriver::reset();
    }
}

TEST_F(PageViewerTest, BarStateMachine) {
    // Each row starts with the bars shown, 1 s after the screen appeared, and checks the state
    // `after` seconds later (2: a hide started, 0: still shown).
    struct Row {
        const char* what;
        std::function<void(TestPageViewer&, PageViewerTest&)> act;
        double after;
        int status;
    };
    const Row rows[] = {
        {"nothing: the first hide comes 5 s after appearing", [](auto&, auto&) {}, 4.1, 2},
        {"a double tap hides", [](TestPageViewer& v, auto& t) { v.viewGotDoubleTapAtPoint(*t.visiblePage(0), {}); }, 0, 2},
        {"a two-finger tap hides", [](TestPageViewer& v, auto& t) { v.viewGotTwoFingerTapAtPoint(*t.visiblePage(0), {}); },
         0, 2},
        {"a single tap on shown bars hides", [](TestPageViewer& v, auto& t) { v.viewGotSingleTapAtPoint(*t.visiblePage(0), {}); },
         0, 2},
        {"a strip action re-arms the 5 s", [](TestPageViewer& v, auto&) { v.imageThumbViewDidAction(*v.imageThumbView(), "DidScroll"); },
         4.9, 0},
        {"fixed: the timer does not hide", [](TestPageViewer& v, auto&) { v.fixBar(*v.barButtonItemFixBar()); }, 12, 0},
        {"fixed: a double tap does not hide",
         [](TestPageViewer& v, auto& t) {
             v.fixBar(*v.barButtonItemFixBar());
             v.viewGotDoubleTapAtPoint(*t.visiblePage(0), {});
         },
         0, 0},
        {"fixed: a single tap only re-arms",
         [](TestPageViewer& v, auto& t) {
             v.fixBar(*v.barButtonItemFixBar());
             v.viewGotSingleTapAtPoint(*t.visiblePage(0), {});
         },
         6, 0},
        {"fixed: scrolling does not hide",
         [](TestPageViewer& v, auto&) {
             v.fixBar(*v.barButtonItemFixBar());
             v.pagingScrollView()->setContentOffset({300, 0});
         },
         0, 0},
        {"unfixed again: the timer hides",
         [](TestPageViewer& v, auto&) {
             v.fixBar(*v.barButtonItemFixBar());
             v.fixBar(*v.barButtonItemFixBar());
         },
         5.1, 2},
        {"scrolling hides", [](TestPageViewer& v, auto&) { v.pagingScrollView()->setContentOffset({300, 0}); }, 0, 2},
        {"a dialog over the viewer keeps them",
         [](TestPageViewer& v, auto&) { v.presentViewController(std::make_shared<ui::ViewController>(), false); }, 12, 0},
        {"a page move made by a dialog does not hide",
         [](TestPageViewer& v, auto&) {
             v.presentViewController(std::make_shared<ui::ViewController>(), false);
             v.dismissViewController(false);
             v.pagingScrollView()->setContentOffset({300, 0});
         },
         4.9, 0},
        {"the dialog closed: shown at least 5 s more",
         [](TestPageViewer& v, auto&) {
             v.presentViewController(std::make_shared<ui::ViewController>(), false);
             TestInput::wait(9);
             v.dismissViewController(false);
             TestInput::wait(5);
             ASSERT_EQ(v.navBarShowStatus(), 0);
         },
         6, 1},
        {"while rotating nothing hides",
         [](TestPageViewer& v, auto&) {
             v.setIsRotating(true);
             v.hideNavigationBar();
         },
         11, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        open(12);
        TestInput::wait(1.0);
        ASSERT_EQ(viewer->navBarShowStatus(), 0);
        row.act(*viewer, *this);
        TestInput::wait(row.after);
        EXPECT_EQ(viewer->navBarShowStatus(), row.status);
        SafeModalViewControllerPresenter::resetForTesting();
        ui::ScreenInspector::settle();
        window.reset();
    }
}

TEST_F(PageViewerTest, FixButtonStyleAndTints) {
    open(12);
    auto fix = viewer->barButtonItemFixBar();
    EXPECT_EQ(fix->style(), ui::BarButtonItemStyle::Plain);
    EXPECT_EQ(fix->tintColor(), ImageViewController::buttonBlue());
    tapItem(fix);
    EXPECT_TRUE(viewer->barFixed());
    EXPECT_EQ(fix->style(), ui::BarButtonItemStyle::Done);
    EXPECT_EQ(fix->tintColor(), ui::Color::white());
    tapItem(fix);
    EXPECT_FALSE(viewer->barFixed());
    EXPECT_EQ(fix->style(), ui::BarButtonItemStyle::Plain);
    EXPECT_EQ(fix->tintColor(), ImageViewController::buttonBlue());
    EXPECT_EQ(viewer->barButtonItemPhotoEditBar()->tintColor(), ImageViewController::buttonBlue());
    EXPECT_EQ(viewer->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
}

TEST_F(PageViewerTest, CancelledPickerKeepsTheBarsUpUntilAMoveEnds) {
    open(12);
    tapItem(viewer->barButtonItemPageInfo());
    auto picker = viewer->pickerDialogIOS7();
    ASSERT_NE(picker, nullptr);
    auto cancel = findButton(picker, ns::localizedString("alert_cancel"));
    ASSERT_NE(cancel, nullptr);
    TestInput::tap(cancel);
    TestInput::wait(0.5);
    EXPECT_EQ(viewer->pickerDialogIOS7(), nullptr);
    EXPECT_TRUE(viewer->selectPageActing());
    TestInput::wait(16);
    EXPECT_EQ(viewer->navBarShowStatus(), 0);
    EXPECT_EQ(viewer->currentPageIndex(), 0);
    // A move from the strip ends it: the hide re-armed at its end goes through.
    viewer->imageThumbViewThumbTappedAtIndex(*viewer->imageThumbView(), 2);
    TestInput::wait(0.5);
    EXPECT_FALSE(viewer->selectPageActing());
    EXPECT_EQ(viewer->currentPageIndex(), 2);
    EXPECT_EQ(viewer->navBarShowStatus(), 0);
    TestInput::wait(5);
    EXPECT_NE(viewer->navBarShowStatus(), 0);
}

// ---------------------------------------------------------------- paging and moves

TEST_F(PageViewerTest, SwipesAttachPagesAndSettleOnTheNextOne) {
    open(10);
    const int resetsBefore = viewer->dialogCountResets;
    auto paging = viewer->pagingScrollView();
    const cg::Point middle{paging->bounds().size.width / 2, 300};
    auto touch = TestInput::touchDown(paging, middle);
    TestInput::touchMove(touch, paging, {middle.x - 60, middle.y});
    TestInput::touchMove(touch, paging, {middle.x - 200, middle.y});
    // Mid-drag two pages show, and the page has not changed yet.
    EXPECT_EQ(visibleIndexes(), (std::set<std::uint64_t>{0, 1}));
    EXPECT_TRUE(viewer->isMoving());
    EXPECT_EQ(viewer->currentPageIndex(), 0);
    EXPECT_EQ(viewer->dialogCountResets, resetsBefore + 1);
    TestInput::touchMove(touch, paging, {middle.x - 600, middle.y});
    TestInput::touchUp(touch);
    TestInput::wait(1.0);
    EXPECT_EQ(paging->contentOffset(), (cg::Point{1044, 0}));
    EXPECT_EQ(visibleIndexes(), (std::set<std::uint64_t>{1}));
    EXPECT_EQ(viewer->currentPageIndex(), 1);
    EXPECT_FALSE(viewer->isMoving());
    EXPECT_EQ(viewer->barButtonItemPageInfo()->title(), "2/10");
    EXPECT_EQ(viewer->imageThumbView()->selectedIndex(), 1u);
    // The page view of page 0 went to the recycled set and is reused.
    EXPECT_EQ(viewer->recycledPages().size(), 1u);
}

TEST_F(PageViewerTest, StripTapMovesWithAnimationAndSetsThePageAtTheEnd) {
    open(12);
    auto strip = viewer->imageThumbView();
    ASSERT_GE(strip->visibleThumbs().size(), 7u);
    std::shared_ptr<ImageScrollView> thumb;
    for (const auto& t : strip->visibleThumbs()) {
        if (t->index() == 6) thumb = t;
    }
    ASSERT_NE(thumb, nullptr);
    TestInput::tap(thumb);
    TestInput::wait(0.4);  // the thumbnail reports its single tap 0.35 s after the lift
    EXPECT_TRUE(viewer->thumbViewActing());
    EXPECT_TRUE(viewer->isMovingAnimation());
    EXPECT_EQ(viewer->selectedRowWhenPageMove(), 6);
    // Nothing is laid out on the way.
    EXPECT_EQ(visibleIndexes(), (std::set<std::uint64_t>{0}));
    EXPECT_EQ(viewer->currentPageIndex(), 0);
    TestInput::wait(0.5);
    EXPECT_FALSE(viewer->isMovingAnimation());
    EXPECT_FALSE(viewer->thumbViewActing());
    EXPECT_FALSE(viewer->isMoving());
    EXPECT_EQ(visibleIndexes(), (std::set<std::uint64_t>{6}));
    EXPECT_EQ(viewer->currentPageIndex(), 6);
    EXPECT_EQ(viewer->barButtonItemPageInfo()->title(), "7/12");
}

TEST_F(PageViewerTest, PagePickerMovesThereWithAnimation) {
    open(12);
    tapItem(viewer->barButtonItemPageInfo());
    auto picker = viewer->pickerDialogIOS7();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->tag(), ImageViewController::kPagePickerTag);
    EXPECT_TRUE(viewer->selectPageActing());
    ASSERT_EQ(viewer->pagePickerDialogDataArray().size(), 12u);
    EXPECT_EQ(viewer->pagePickerDialogDataArray()[0], ns::localizedFormat("custom_page_number", 1L));
    EXPECT_EQ(viewer->pagePickerDialogDataArray()[11], ns::localizedFormat("custom_page_number", 12L));
    EXPECT_EQ(picker->pickerView()->selectedRowInComponent(0), 0);
    TestInput::wait(0.5);
    snapshotView(*window, "page-viewer-page-picker");

    picker->pickerView()->selectRow(8, 0, false);
    auto ok = findButton(picker, ns::localizedString("alert_ok"));
    ASSERT_NE(ok, nullptr);
    TestInput::tap(ok);
    EXPECT_EQ(viewer->pickerDialogIOS7(), nullptr);
    EXPECT_FALSE(viewer->pagingScrollView()->isScrollEnabled());
    TestInput::wait(0.7);
    EXPECT_EQ(viewer->pagingScrollView()->contentOffset().x, 0);  // 0.8 s after the choice
    TestInput::wait(0.2);
    EXPECT_TRUE(viewer->pagingScrollView()->isScrollEnabled());
    EXPECT_TRUE(viewer->isMovingAnimation());
    EXPECT_EQ(viewer->currentPageIndex(), 0);
    TestInput::wait(0.5);
    EXPECT_EQ(viewer->currentPageIndex(), 8);
    EXPECT_FALSE(viewer->selectPageActing());
    EXPECT_EQ(visibleIndexes(), (std::set<std::uint64_t>{8}));

    // Choosing the page already shown ends the move at once instead of leaving the screen moving.
    tapItem(viewer->barButtonItemPageInfo());
    picker = viewer->pickerDialogIOS7();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->pickerView()->selectedRowInComponent(0), 8);
    TestInput::tap(findButton(picker, ns::localizedString("alert_ok")));
    TestInput::wait(1.0);
    EXPECT_FALSE(viewer->isMovingAnimation());
    EXPECT_FALSE(viewer->isMoving());
    EXPECT_FALSE(viewer->selectPageActing());
    EXPECT_EQ(viewer->currentPageIndex(), 8);
    // ... so paging goes on laying out pages.
    viewer->pagingScrollView()->setContentOffset({1044 * 9, 0});
    EXPECT_EQ(visibleIndexes().count(9), 1u);
}

TEST_F(PageViewerTest, BackButtonAsksTheDelegate) {
    open(3);
    tapItem(viewer->barButtonItemBack());
    EXPECT_EQ(viewer->backPresses, 1);
    EXPECT_EQ(viewer->barButtonItemBack()->title(), ns::localizedString("button_back"));
}

// No page past the last is laid out or asked for: in a drag that bounces past the last page, and
// when the list loses pages while a later one is shown (the data source checks each request).
TEST_F(PageViewerTest, NothingPastTheLastPageIsLaidOutOrAskedFor) {
    open(3);
    TestInput::wait(0.4);  // page 0's picture came with its dissolve, which keeps the page meanwhile
    viewer->gotoPageAtIndex(2, false);
    settle();
    auto paging = viewer->pagingScrollView();
    const double width = paging->bounds().size.width;
    const cg::Point middle{width / 2, 300};
    auto touch = TestInput::touchDown(paging, middle);
    TestInput::touchMove(touch, paging, {middle.x - 200, middle.y});
    TestInput::touchMove(touch, paging, {middle.x - 700, middle.y});
    for (std::uint64_t index : visibleIndexes()) EXPECT_LT(index, 3u);
    TestInput::touchUp(touch);
    TestInput::wait(1.0);
    settle();
    EXPECT_EQ(visibleIndexes(), (std::set<std::uint64_t>{2}));
    for (const auto& [index, loads] : viewer->loadsPerPage()) EXPECT_LT(index, 3u) << loads;

    // An offset past the end, as a bounce leaves it for a moment.
    paging->setContentOffset({3.5 * width, 0});
    viewer->tilePages();
    for (std::uint64_t index : visibleIndexes()) EXPECT_LT(index, 3u);

    // The list drops to two pages while the third is shown.
    viewer->setCount(2);
    viewer->resetCounts();
    paging->setContentOffset({2 * width, 0});
    viewer->tilePages();
    settle();
    for (std::uint64_t index : visibleIndexes()) EXPECT_LT(index, 2u);
    for (const auto& [index, loads] : viewer->loadsPerPage()) EXPECT_LT(index, 2u) << loads;
}

TEST_F(PageViewerTest, NoPagesLaysOutNothing) {
    open(0);
    EXPECT_TRUE(viewer->visiblePages().empty());
    EXPECT_EQ(viewer->titleRequests.front(), 0u);
    EXPECT_EQ(viewer->barButtonItemPageInfo()->title(), "1/0");
    EXPECT_TRUE(viewer->loadsPerPage().empty());
}

// ---------------------------------------------------------------- the page window

TEST_F(PageViewerTest, PageWindowLoadsNeighboursAndTrimsFarPages) {
    open(20);
    settle();
    // Page 0 has only one neighbour.
    EXPECT_EQ(viewer->cachedIndexes(), (std::vector<std::uint64_t>{0, 1}));
    auto loads = viewer->loadsPerPage();
    EXPECT_EQ(loads.count(1), 1u);
    EXPECT_GE(viewer->backgroundLoads(), 1);
    EXPECT_EQ(viewer->downloadStarts.front(), 0);

    viewer->gotoPageAtIndex(2, false);
    settle();
    EXPECT_EQ(viewer->cachedIndexes(), (std::vector<std::uint64_t>{0, 1, 2, 3}));
    // A cached page is not asked for again.
    viewer->resetCounts();
    viewer->imageAtIndex(2);
    settle();
    EXPECT_EQ(viewer->loadsPerPage().count(2), 0u);

    viewer->gotoPageAtIndex(9, false);
    settle();
    EXPECT_EQ(viewer->cachedIndexes(), (std::vector<std::uint64_t>{8, 9, 10}));
    EXPECT_EQ(viewer->downloadStarts.back(), 9);

    // The last page preloads only the one before it.
    viewer->gotoPageAtIndex(19, false);
    settle();
    EXPECT_EQ(viewer->cachedIndexes(), (std::vector<std::uint64_t>{18, 19}));
    for (const auto& [index, count] : viewer->loadsPerPage()) {
        EXPECT_LT(index, 20u);
        (void)count;
    }
}

TEST_F(PageViewerTest, LatePagesAreRedisplayedByTheRuleOfEachNotification) {
    open(6, {0});
    auto page = visiblePage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->hasImage());
    settle();
    EXPECT_EQ(viewer->cachedIndexes(), (std::vector<std::uint64_t>{1}));  // nothing stored for nothing

    // The first kind redisplays a page without an image.
    viewer->arrive(0, ImageThumbView::kImageDidDownloadNotification);
    settle();
    EXPECT_TRUE(page->hasImage());
    EXPECT_EQ(page->imageSize(), (cg::Size{300, 400}));

    struct Case {
        const char* what;
        const char* notification;
        cg::Size shown;
    };
    // The page then gets another image: the first kind leaves a page with an image alone, the
    // second kind always redisplays (a replaced page image).
    const Case cases[] = {
        {"first kind, page has an image", ImageThumbView::kImageDidDownloadNotification, {300, 400}},
        {"second kind", ImageThumbView::kImageDidDownloadNotification2, {400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer->clearCachedImageAwayFromIndex(100);  // empties the window so the new image is read
        viewer->arrive(0, c.notification, folder.preview(1));
        settle();
        EXPECT_EQ(page->imageSize(), c.shown);
    }
}

TEST_F(PageViewerTest, ZoomPostedByAPageIsGivenToTheNextPages) {
    open(6);
    EXPECT_EQ(viewer->commonZoomInfo(), (ZoomInfo{{"scaleName", "allFitScale"}}));
    const ZoomInfo widthFit{{"scaleName", "hFitScale"}, {"contentOffset", "{0, 0}"}, {"contentSize", "{1024, 1365}"}};
    ns::Notification note;
    note.name = ImageScrollView::kZoomInfoUpdatedNotification;
    note.objectValue = ImageScrollView::zoomInfoValue(widthFit);
    ns::NotificationCenter::defaultCenter().post(note);
    EXPECT_EQ(viewer->commonZoomInfo(), widthFit);
}

}  // namespace

namespace {

TEST_F(PageViewerTest, LayoutRefitsAnOpenTextPanel) {
    open(4);
    auto panel = PSTextEditorView::initWithFrame({0, 0, 300, 200});
    viewer->view()->addSubview(panel);
    viewer->updateLayout();
    EXPECT_EQ(panel->frame(), (cg::Rect{0, 0, 1024, 768}));
    panel->removeFromSuperview();
}

TEST_F(PageViewerTest, ClosedViewerGoesWithItsTimersAndObservers) {
    open(8);
    viewer->gotoPageAtIndex(3, false);  // background loads in flight
    std::weak_ptr<TestPageViewer> weak = viewer;
    SafeModalViewControllerPresenter::dismiss(viewer, false);
    viewer.reset();
    settle(0.1);
    EXPECT_TRUE(weak.expired());
    // Nothing of it runs afterwards: a download notification and the hide time pass quietly.
    ns::Notification note;
    note.name = ImageThumbView::kImageDidDownloadNotification2;
    note.objectValue = ns::Value(3LL);
    ns::NotificationCenter::defaultCenter().post(note);
    TestInput::wait(6);
}

}  // namespace
