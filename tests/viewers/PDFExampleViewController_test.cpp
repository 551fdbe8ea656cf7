// The page-curl PDF viewer with PDF files made for the test: the layout the first page's shape
// chooses on each screen orientation, the page-number texts, pages drawn as poppler draws them,
// an unreadable file, the deletion rule on closing, and the screen driven by touches, with turns
// caught half way rendered to PNGs (UI_SNAPSHOT_DIR).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/PickerDialogIOS7.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/viewers/pagecurl/PDFExampleViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using ui::InterfaceOrientation;
using ui::TestInput;
using testsupport::TempDir;

// The first two numbers are width and height, the third the page's rotation in degrees.
// kTurnedTall is stored as 595 x 842 but is shown 842 x 595 once its quarter turn is applied, so a
// viewer that read only the stored size would take it for a tall page.
const pdffixtures::Page kTall{595, 842, 0};
const pdffixtures::Page kWide{842, 595, 0};
const pdffixtures::Page kTurnedTall{595, 842, 90};

// Gives each test its own application delegate, configuration and settings, installed through
// commonAppDelegate because the viewer is handed only a display name and the offline flag. The
// usual order in a test is makeFile(), open(), then either calling the viewer directly or
// present() for one driven by touches.
class PdfViewerTest : public ::testing::Test {
protected:
    // The shared delegate and the screen orientation outlive a test, so both are remembered here
    // before the test replaces them and put back in TearDown.
    void SetUp() override {
        previous_ = commonAppDelegate::object();
        app = std::make_shared<AppDelegateShared>();
        config = std::make_shared<AppConfig>();
        record = std::make_shared<ConfigInfo>();
        settings = std::make_shared<Settings>();
        app->setConfig(config);
        app->setConfigDefine(record);
        app->setSettings(settings);
        commonAppDelegate::setObject(app);
        orientation_ = ui::Screen::main().interfaceOrientation();
    }
    // Presented screens are taken down before the globals are restored, so that the viewer still
    // finds this test's delegate while it goes. Tests that never called present() have no window
    // and skip the middle part.
    void TearDown() override {
        SafeModalViewControllerPresenter::resetForTesting();
        if (window) {
            ui::ScreenInspector::settle();
            window.reset();
            ui::ApplicationDriver::reset();
        }
        ui::Screen::main().setInterfaceOrientation(orientation_);
        commonAppDelegate::setObject(previous_);
    }

    // Writes the pages to a file that becomes the current local path.
    std::string makeFile(const std::string& name, const std::vector<pdffixtures::Page>& pages) {
        // Must run before open(), which passes no path: the viewer gets its file from the
        // settings. Calling it again with the same name writes the file anew, which the loops over
        // cases rely on.
        const std::string path = (dir / name).string();
        EXPECT_TRUE(pdffixtures::write(path, pages));
        settings->setLocalPathOfCurrentFile(path);
        return path;
    }
    // The orientation is set before the viewer is made because the layout is chosen during
    // creation; tests read mode() straight after this call, with no view loaded.
    std::shared_ptr<PDFExampleViewController> open(InterfaceOrientation orientation, bool isOffline = false) {
        ui::Screen::main().setInterfaceOrientation(orientation);
        return PDFExampleViewController::initWithDisplayName("handbook.pdf", isOffline);
    }
    // Presents the viewer full screen in a window of the screen's size and lets it settle.
    void present(const std::shared_ptr<PDFExampleViewController>& viewer) {
        window = std::make_shared<ui::Window>();
        root = std::make_shared<VHViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        app->setWindow(window);
        viewer->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        SafeModalViewControllerPresenter::present(root, viewer, false);
        settle();
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // after the failure is recorded.
    static void settle() {
        ASSERT_TRUE(ui::ScreenInspector::settle()) << ui::ScreenInspector::describeScreen();
        TestInput::wait(0.6);
    }
    static std::string pageTitle(const PDFExampleViewController& viewer) { return viewer.buttonTitle()->title(); }

    // Declared first and so destroyed last, after the delegate, settings and window below.
    TempDir dir;
    std::shared_ptr<AppDelegateShared> app;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<ConfigInfo> record;
    std::shared_ptr<Settings> settings;
    // Null until present() runs; TearDown takes that as the sign that there is no screen to clear
    // away.
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<VHViewController> root;

private:
    std::shared_ptr<AppDelegateShared> previous_;
    InterfaceOrientation orientation_ = InterfaceOrientation::LandscapeRight;
};

TEST_F(PdfViewerTest, TheFirstPagesShapeChoosesModeAndDirection) {
    struct Case {
        const char* name;
        pdffixtures::Page first;
        InterfaceOrientation screen;
        std::int32_t mode;
        bool upwards;
    };
    // Mode 1 shows two pages at once and is expected where page and screen differ in shape: a tall
    // page on a wide screen, or a wide page on a tall one. The direction depends on the page
    // alone: wide pages turn upwards on either orientation.
    const Case cases[] = {
        {"tall on landscape: spreads side by side", kTall, InterfaceOrientation::LandscapeLeft, 1, false},
        {"tall on portrait: single pages", kTall, InterfaceOrientation::Portrait, 0, false},
        {"wide on landscape: single pages upwards", kWide, InterfaceOrientation::LandscapeRight, 0, true},
        {"wide on portrait: two stacked", kWide, InterfaceOrientation::PortraitUpsideDown, 1, true},
        {"tall turned a quarter counts as wide", kTurnedTall, InterfaceOrientation::LandscapeRight, 0, true},
        {"orientation unknown counts as landscape", kTall, InterfaceOrientation::Unknown, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second page is tall in every case, so the wide cases also show that only the first
        // page decides.
        makeFile("first.pdf", {c.first, kTall});
        auto viewer = open(c.screen);
        EXPECT_EQ(viewer->folvetView()->mode(), c.mode);
        EXPECT_EQ(viewer->folvetView()->topBottomMode(), c.upwards);
        // For kTurnedTall the rectangle has to come out 842 wide and 595 high, which makes it wide
        // like the upwards cases.
        EXPECT_EQ(viewer->rotatedFirstPageRect().width() > viewer->rotatedFirstPageRect().height(), c.upwards);
    }
    // The brand's override of the direction with single pages.
    config->setPdfViewerTopBottomModeInSinglePage(2);
    makeFile("first.pdf", {kTall});
    // A tall page on a portrait screen turned sideways in the table above; with the override at 2
    // the same layout has to turn upwards.
    auto viewer = open(InterfaceOrientation::Portrait);
    EXPECT_EQ(viewer->folvetView()->topBottomModeInSinglePage(), 2);
    EXPECT_TRUE(viewer->folvetView()->topBottomMode());
}

TEST_F(PdfViewerTest, PageNumbersNameThePageOrTheSpread) {
    struct Case {
        std::size_t count;
        InterfaceOrientation screen;
        std::uint64_t number;
        const char* title;
    };
    // On a spread the number given is that of the right-hand page, and the title names it with the
    // page before, leaving out whichever does not exist. Number 3 of 5 gives 2-3, number 1 has no
    // page 0 beside it and gives 1, and number 5 of 4 leaves just 4. In portrait the number stands
    // alone.
    const Case cases[] = {
        {5, InterfaceOrientation::LandscapeLeft, 1, "1/5"},   {5, InterfaceOrientation::LandscapeLeft, 3, "2-3/5"},
        {5, InterfaceOrientation::LandscapeLeft, 5, "4-5/5"}, {4, InterfaceOrientation::LandscapeLeft, 5, "4/4"},
        {4, InterfaceOrientation::LandscapeLeft, 2, "1-2/4"}, {4, InterfaceOrientation::Portrait, 3, "3/4"},
    };
    for (const Case& c : cases) {
        makeFile("numbers.pdf", std::vector<pdffixtures::Page>(c.count, kTall));
        auto viewer = open(c.screen);
        viewer->loadViewIfNeeded();
        viewer->displayPageNumber(c.number);
        EXPECT_EQ(pageTitle(*viewer), c.title) << c.count << " " << c.number;
    }
}

TEST_F(PdfViewerTest, PagesAreDrawnAsPopplerDrawsThemUntilTheViewerGoes) {
    const std::string path = makeFile("drawn.pdf", {kTall, kTurnedTall, kWide});
    auto viewer = open(InterfaceOrientation::LandscapeLeft);
    viewer->loadViewIfNeeded();
    // The viewer is not presented here, so the test connects the data source itself; without one,
    // renderPageAtIndex draws nothing, as the end of this test checks.
    viewer->folvetView()->setDataSource(viewer);
    const int width = 300, height = 360;
    // Each call draws into a fresh bitmap with the clip opened to its full size, so no page shows
    // through from an earlier one.
    auto draw = [&](std::uint64_t index) {
        auto context = cg::Context::makeBitmap(width, height);
        context->clipToRect({0, 0, width, height});
        viewer->renderPageAtIndex(index, *context);
        return context->makeBitmapImage();
    };
    for (int index = 0; index < 3; ++index) {
        auto ours = draw(static_cast<std::uint64_t>(index));
        auto bare = pdffixtures::renderWithPoppler(path, index, width, height);
        ASSERT_NE(bare, nullptr);
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!ours->pixelAt(x, y).near(bare->pixelAt(x, y), 4)) ++differing;
        // Allows half a percent of the pixels to differ: 300 x 360 is 108000, so up to 540. A
        // pixel counts as differing only beyond a tolerance of 4.
        EXPECT_LE(differing, width * height / 200) << "page " << index;
        // Without this check two empty bitmaps would agree and the comparison would pass.
        EXPECT_GT(ours->pixelAt(width / 2, height / 2).a, 0) << "page " << index;  // something was drawn
    }
    // An empty clip draws nothing; once the data source is cleared nothing is drawn either.
    auto clipped = cg::Context::makeBitmap(width, height);
    clipped->clipToRect({0, 0, 0, 0});
    viewer->renderPageAtIndex(0, *clipped);
    viewer->folvetView()->setDataSource({});
    // draw(0) runs after the data source was cleared, while the clipped bitmap was drawn before,
    // so each covers one of the two reasons for drawing nothing. Every seventh pixel in both
    // directions is sampled.
    for (const auto& bitmap : {clipped->makeBitmapImage(), draw(0)}) {
        for (int y = 0; y < height; y += 7)
            for (int x = 0; x < width; x += 7) ASSERT_EQ(bitmap->pixelAt(x, y).a, 0);
    }
}

TEST_F(PdfViewerTest, AnUnreadableFileHasNoPagesAndIsStillClosedByTheRule) {
    // A file that is no PDF, and one whose open would take the PDF library 800 MB and seconds
    // (refused by the check before it is opened here).
    const std::string broken = (dir / "broken.pdf").string();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the viewer opens the file.
    std::ofstream(broken) << "%PDF-1.7\nnothing else";
    const std::string runaway = (dir / "runaway.pdf").string();
    ASSERT_TRUE(pdffixtures::writeWithObjectNumbered(runaway, 20'000'000));
    for (const std::string& path : {broken, runaway}) {
        SCOPED_TRACE(path);
        // Set directly, as makeFile() would write a readable PDF over the file under test.
        settings->setLocalPathOfCurrentFile(path);
        auto viewer = open(InterfaceOrientation::Portrait);
        EXPECT_EQ(viewer->pdfDoc(), nullptr);
        // With no first page to measure, the layout falls back to single pages turned sideways.
        EXPECT_EQ(viewer->folvetView()->mode(), 0);
        EXPECT_FALSE(viewer->folvetView()->topBottomMode());
        // With the cache off, closing deletes the file, which is what the last check of the loop
        // looks for.
        record->setCacheOn(0);
        present(viewer);
        EXPECT_EQ(viewer->folvetView()->numberOfPages(), 0u);
        // With no pages a touch must neither move the index nor leave the view locked as if a turn
        // were still running.
        auto touch = TestInput::touchDown(viewer->folvetView(), {1950, 700});
        TestInput::touchUp(touch);
        settle();
        EXPECT_EQ(viewer->folvetView()->currentPageIndex(), 0u);
        EXPECT_FALSE(viewer->folvetView()->interactionLocked());
        viewer->cancelAction();
        settle();
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(PdfViewerTest, ClosingDeletesTheFileUnlessItIsAnOnlineCacheFile) {
    struct Case {
        std::int64_t cacheOn;
        bool offline;
        bool kept;
    };
    // The file survives in a single combination: cache on and not opened offline.
    const Case cases[] = {{1, false, true}, {1, true, false}, {0, false, false}, {0, true, false}};
    for (const Case& c : cases) {
        // Written again on each pass, since the pass before may have deleted it.
        const std::string path = makeFile("closing.pdf", {kTall, kTall});
        record->setCacheOn(c.cacheOn);
        auto viewer = open(InterfaceOrientation::Portrait, c.offline);
        viewer->loadViewIfNeeded();
        // The appearance calls are made by hand, so the closing rule is tested without a window or
        // animation.
        viewer->viewWillAppear(false);
        viewer->viewWillDisappear(false);
        EXPECT_EQ(std::filesystem::exists(path), c.kept) << c.cacheOn << " " << c.offline;
        EXPECT_EQ(viewer->folvetView()->dataSource(), nullptr);
        EXPECT_EQ(viewer->folvetView()->delegate(), nullptr);
    }
}

// Searches depth first, the view itself before its subviews, and returns the first button whose
// title matches exactly, or null.
std::shared_ptr<ui::Button> findButton(const std::shared_ptr<ui::View>& view, const std::string& title) {
    if (auto button = std::dynamic_pointer_cast<ui::Button>(view); button && button->currentTitle() == title) return button;
    for (const auto& sub : view->subviews())
        if (auto found = findButton(sub, title)) return found;
    return nullptr;
}

TEST_F(PdfViewerTest, TheScreenTurnsPagesByTapDragAndThePicker) {
    makeFile("handbook.pdf", std::vector<pdffixtures::Page>(5, kTall));
    auto viewer = open(InterfaceOrientation::LandscapeRight);
    present(viewer);
    auto pages = viewer->folvetView();
    ASSERT_EQ(pages->mode(), 1);
    EXPECT_EQ(viewer->fileName()->text(), "handbook.pdf");
    EXPECT_EQ(pageTitle(*viewer), "1/5");
    EXPECT_DOUBLE_EQ(viewer->scrollView()->zoomScale(), 0.5);
    // The screen is 1024 x 768 and the toolbar takes 33, leaving 735; doubled, that is a content
    // size of 2048 x 1470. Touch positions below are in these doubled coordinates.
    EXPECT_EQ(pages->bounds().size, (cg::Size{2048, 2 * (768 - 33.0)}));  // shown at half size
    EXPECT_EQ(viewer->toolbar()->frame(), (cg::Rect{0, 0, 1024, 33}));
    EXPECT_EQ(viewer->view()->bounds().origin.y, -20);  // below the status bar

    // A tap in the forward area (the right sixth), then a drag back released past the middle.
    const double height = pages->bounds().size.height;
    // The scroll view hands a touch to its content 0.15 s after it came down (or when it lifts).
    auto touch = TestInput::touchDown(pages, {2000, height / 2});
    // Longer than the 0.15 s delay, so the page view has the touch before the checks. While the
    // finger is down, scrolling is off and the smallest zoom is raised, so the scroll view does
    // not compete for the drag.
    TestInput::wait(0.2);
    EXPECT_FALSE(viewer->scrollView()->isScrollEnabled());
    EXPECT_DOUBLE_EQ(viewer->scrollView()->minimumZoomScale(), 1.0);
    TestInput::touchUp(touch);
    EXPECT_TRUE(viewer->scrollView()->isScrollEnabled());
    settle();
    EXPECT_EQ(pageTitle(*viewer), "2-3/5");
    // 40 lies at the left edge, where a turn back begins, and 1500 is past the middle at 1024, so
    // releasing there completes the turn.
    touch = TestInput::touchDown(pages, {40, height / 2});
    TestInput::wait(0.2);
    TestInput::touchMove(touch, pages, {1500, height / 2});
    TestInput::touchUp(touch);
    settle();
    EXPECT_EQ(pages->currentPageIndex(), 0u);
    EXPECT_EQ(pageTitle(*viewer), "1/5");
    // Forward released before the middle stays.
    touch = TestInput::touchDown(pages, {2000, height / 2});
    TestInput::wait(0.2);
    // 1800 has not reached the middle at 1024, so the leaf falls back and the index stays.
    TestInput::touchMove(touch, pages, {1800, height / 2});
    TestInput::touchUp(touch);
    settle();
    EXPECT_EQ(pages->currentPageIndex(), 0u);

    // The picker: rows are the page numbers, the current index preselected; OK jumps.
    viewer->gotoPageAction();
    auto dialog = viewer->pickerDialogIOS7();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->tag(), FolvetViewController::kPageDialogTag);
    EXPECT_EQ(dialog->dataArray().size(), 5u);
    EXPECT_EQ(dialog->selectedRow(), 0);
    // Row 3 is page 4. On a spread the current index belongs to the right-hand page, so the jump
    // ends at index 4, page 5, and the title reads 4-5/5.
    dialog->pickerView()->selectRow(3, 0, false);
    // Looked up by its localized title, so the test does not depend on the language it runs in.
    auto ok = findButton(dialog->dialogView(), ns::localizedString("alert_ok"));
    ASSERT_NE(ok, nullptr);
    TestInput::tap(ok);
    settle();
    EXPECT_EQ(viewer->pickerDialogIOS7(), nullptr);
    EXPECT_EQ(pages->currentPageIndex(), 4u);
    EXPECT_EQ(pageTitle(*viewer), "4-5/5");

    // Cancel closes the viewer.
    viewer->cancelAction();
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PdfViewerTest, TurnsCaughtHalfWay) {
    struct Case {
        const char* name;
        pdffixtures::Page page;
        InterfaceOrientation screen;
    };
    // Both directions, each with single pages and with spreads; the names also become the PNG file
    // names.
    const Case cases[] = {
        {"pagecurl_sideways_single", kTall, InterfaceOrientation::Portrait},
        {"pagecurl_sideways_spread", kTall, InterfaceOrientation::LandscapeRight},
        {"pagecurl_upwards_single", kWide, InterfaceOrientation::LandscapeRight},
        {"pagecurl_upwards_spread", kWide, InterfaceOrientation::Portrait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeFile("turning.pdf", std::vector<pdffixtures::Page>(4, c.page));
        auto viewer = open(c.screen);
        present(viewer);
        auto pages = viewer->folvetView();
        const cg::Size size = pages->bounds().size;
        const bool upwards = pages->topBottomMode();
        // Sideways turns start near the right edge and upwards turns near the bottom edge, then
        // move to 60 percent of the width or height.
        const cg::Point start = upwards ? cg::Point{size.width / 2, size.height - 100} : cg::Point{size.width - 10, size.height / 2};
        const cg::Point half = upwards ? cg::Point{size.width / 2, size.height * 0.6} : cg::Point{size.width * 0.6, size.height / 2};
        auto touch = TestInput::touchDown(pages, start);
        TestInput::wait(0.2);
        TestInput::touchMove(touch, pages, half);
        TestInput::wait(0.1);
        // leafEdge() is a fraction of the page view's size along the turning direction, so a
        // finger at 0.6 of it gives 0.6 in all four cases.
        EXPECT_NEAR(pages->leafEdge(), 0.6, 1e-9);
        // The back of the leaf and the page below are showing.
        EXPECT_GT(upwards ? pages->topPageReverse()->frame().size.height : pages->topPageReverse()->frame().size.width, 0);
        EXPECT_NE(pages->bottomPage()->contents(), nullptr);
        // Pictures are written only when the variable is set; the checks run either way.
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window, (std::filesystem::path(keep) / (std::string(c.name) + ".png")).string()));
        }
        TestInput::touchUp(touch);
        settle();
        viewer->cancelAction();
        settle();
        // The next pass presents in a new window, so this one and the driver's state are dropped
        // first, as TearDown does. After the last pass the window is null and TearDown skips that
        // step.
        window.reset();
        ui::ApplicationDriver::reset();
    }
}

}  // namespace
