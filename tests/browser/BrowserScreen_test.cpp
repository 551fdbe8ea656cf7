// The browser's screen against the emulator's demo data: the geometry of both layout styles, the
// list and column displays driven by touches, paging with the strip, bar dragging, style
// switching, and a picture of each display style.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/browser/ShareViewController.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/frame/PageSelectScrollView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/scrolling/PickerView.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/browser/BrowserTestSupport.h"

namespace browsertest {
namespace {

using Rect = cg::Rect;

class ScreenTest : public BrowserServerTest {
protected:
    void SetUp() override {
        BrowserServerTest::SetUp();
        useStyle(FinderViewStyle::kBesideLeftColumn);
        browser = std::make_shared<ShareViewController>();
        window_->setRootViewController(browser);
        browser->view();
        ui::ScreenInspector::settle();
    }
    void TearDown() override {
        window_->setRootViewController(root_);
        browser.reset();
        BrowserServerTest::TearDown();
    }
    void useStyle(std::int64_t style) { manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(style)); }
    // Taps row `row` of a table as a finger would.
    void tapRow(const std::shared_ptr<ui::TableView>& table, long row) {
        // A column off screen is scrolled into view first, as a person would.
        if (table != browser->listView()) browser->columnView()->scrollRectToVisible(table->frame(), false);
        const Rect r = table->rectForRowAtIndexPath({0, row});
        ui::TestInput::tap(table, {r.midX(), r.midY()});
    }
    void tapListNamed(const std::string& name) {
        const std::int64_t row = rowOf(*browser, browser->currentLayer(), name) - browser->currPage() * 24;
        ASSERT_GE(row, 0) << name;
        tapRow(browser->listView(), row);
    }
    void chooseStyle(std::int64_t index) {
        browser->styleSeg()->setSelectedSegmentIndex(index);
        browser->styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    }
    void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / name).string()));
        }
    }
    static Rect frame(const std::shared_ptr<ui::View>& v) { return v->frame(); }

    std::shared_ptr<ShareViewController> browser;
};

TEST_F(ScreenTest, GeometryOfBothLayoutStyles) {
    struct Expected {
        Rect toolBar, styleSeg, actionSeg, sortBtn, offlineBtn, pasteBtn, list, icon, bottom;
    };
    const Expected styles[] = {
        {{0, 64, 702, 44}, {10, 6, 150, 32}, {170, 6, 75, 32}, {255, 6, 60, 32}, {325, 6, 45, 32}, {571, 6, 75, 32},
         {0, 108, 702, 616}, {0, 108, 702, 576}, {0, 724, 702, 44}},
        {{0, 64, 1024, 60}, {10, 6, 200, 48}, {220, 6, 100, 48}, {330, 6, 80, 48}, {420, 6, 60, 48}, {868, 6, 100, 48},
         {0, 124, 1024, 600}, {0, 124, 1024, 560}, {0, 724, 1024, 44}},
    };
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        if (s == 1) {
            useStyle(FinderViewStyle::kFullWidth);
            browser->refreshStyle();
        }
        const Expected& e = styles[s];
        EXPECT_EQ(frame(browser->toolBar()), e.toolBar);
        EXPECT_EQ(frame(browser->styleSeg()), e.styleSeg);
        EXPECT_EQ(frame(browser->actionSeg()), e.actionSeg);
        EXPECT_EQ(frame(browser->sortBtn()), e.sortBtn);
        ASSERT_TRUE(browser->offlineBtn());
        EXPECT_EQ(frame(browser->offlineBtn()), e.offlineBtn);
        EXPECT_EQ(frame(browser->pasteBtn()), e.pasteBtn);
        EXPECT_TRUE(browser->pasteBtn()->isHidden());
        EXPECT_EQ(frame(browser->listView()), e.list);
        EXPECT_EQ(frame(browser->columnView()), e.list);
        EXPECT_EQ(frame(browser->iconView()), e.icon);
        EXPECT_EQ(frame(browser->bottomToolBar()), e.bottom);
        // Four columns, each table followed by its 25-point bar; the first widens for its longest
        // name, the empty ones keep 150, but for the last, which gives way where the widened
        // first pushed it past the right edge: no column or bar is cut there.
        const auto& tables = browser->folderTable();
        const auto& bars = browser->barTable();
        ASSERT_EQ(tables.size(), 4u);
        ASSERT_EQ(bars.size(), 4u);
        for (std::size_t i = 0; i < tables.size(); ++i) {
            EXPECT_EQ(tables[i]->rowHeight(), s == 0 ? 30 : 50);
            EXPECT_EQ(tables[i]->frame().height(), s == 0 ? 616 : 600);
            EXPECT_EQ(bars[i]->frame().origin.x, tables[i]->frame().maxX());
            EXPECT_EQ(bars[i]->frame().width(), 25);
            if (i > 0) {
                EXPECT_EQ(tables[i]->frame().origin.x, bars[i - 1]->frame().maxX());
            }
            if (i > 0 && i + 1 < tables.size()) {
                EXPECT_EQ(tables[i]->frame().width(), 150);
            }
        }
        EXPECT_GT(tables[0]->frame().width(), 150);
        const double viewWidth = browser->columnView()->frame().width();
        EXPECT_LE(bars.back()->frame().maxX(), viewWidth);
        EXPECT_TRUE(tables.back()->frame().width() == 150 || bars.back()->frame().maxX() == viewWidth)
            << tables.back()->frame().width();
        EXPECT_GE(tables.back()->frame().width(), FinderViewController::kMinimumColumnWidth);
        EXPECT_EQ(browser->columnView()->contentSize().width, bars.back()->frame().origin.x + 100);
    }
    // The starting display is the brand's (columns); the page picker is never shown.
    EXPECT_EQ(browser->displayStyle(), FinderViewController::kStyleColumns);
    EXPECT_FALSE(browser->pagePicker()->superview());
}

TEST_F(ScreenTest, ListTapsOpenFoldersAndTheStripPagesALargeFolder) {
    chooseStyle(FinderViewController::kStyleList);
    EXPECT_FALSE(browser->listView()->isHidden());
    EXPECT_TRUE(browser->columnView()->isHidden());
    EXPECT_EQ(browser->listView()->numberOfRowsInSection(0), 4) << "My folder, Share folder, Favourites, Offline";
    clearRequests();
    tapListNamed(ns::localizedString("folder_name_myfolder2"));
    tapListNamed("Reports");
    EXPECT_EQ(listingRequests(), (std::vector<std::string>{"/FOLDER", "/FOLDER/Reports"}));
    EXPECT_EQ(browser->currentLayer(), 2);
    // 60 entries: three pages of 24, the list 40 points shorter, the strip above the bottom bar.
    EXPECT_EQ(browser->listView()->numberOfRowsInSection(0), 24);
    EXPECT_EQ(frame(browser->listView()), (Rect{0, 108, 702, 576}));
    EXPECT_EQ(frame(browser->pageBar()), (Rect{0, 684, 702, 40}));
    EXPECT_EQ(browser->pageBar()->tabItems().size(), 3u);
    snapshot("browser-list-paged.png");
    const auto buttons = browser->pageBar()->pageButtons();
    ASSERT_EQ(buttons.size(), 3u);
    ui::TestInput::tap(buttons[2]);
    EXPECT_EQ(browser->currPage(), 2);
    EXPECT_EQ(browser->listView()->numberOfRowsInSection(0), 12);
    EXPECT_EQ(browser->lastThumbnailRequest().size(), 12u);
    // A file on page 3 is selected at its row of the whole layer and asked to open.
    tapRow(browser->listView(), 0);
    ASSERT_TRUE(browser->currentFileInfo());
    EXPECT_EQ(browser->currentFileInfo()->displayName(), std::optional<std::string>("report-49.txt"));
    ASSERT_EQ(browser->openRequestCount(), 1u);
    EXPECT_FALSE(browser->lastOpenRequest()->lockFirst);
    // A row past the entries of the last page is empty; nothing reaches the layer model.
    EXPECT_EQ(browser->listView()->numberOfRowsInSection(0), 12);
}

// A session opens files of listings read anew again and again: the browser counts the requests
// and keeps the last one only; the record of a file opened earlier (and with it its listing's block
// of records) is let go.
TEST_F(ScreenTest, FilesOpenedFromNewListingsAreNotKept) {
    chooseStyle(FinderViewController::kStyleList);
    auto back = [this] {
        browser->actionSeg()->setSelectedSegmentIndex(0);
        browser->actionSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        turnRunLoop();
    };
    // A zip package: no screen opens it.
    auto openPackage = [this] {
        tapListNamed("archive.zip");
        ui::ScreenInspector::settle();
        closeAlerts();
    };
    tapListNamed(ns::localizedString("folder_name_myfolder2"));
    tapListNamed("Opening");
    openPackage();
    ASSERT_TRUE(browser->lastOpenRequest());
    const std::weak_ptr<fileInformation> first = browser->lastOpenRequest()->file;
    for (int i = 0; i < 4; ++i) {
        back();
        tapListNamed("Opening");
        openPackage();
    }
    turnRunLoop();
    EXPECT_EQ(browser->openRequestCount(), 5u);
    ASSERT_TRUE(browser->lastOpenRequest());
    EXPECT_EQ(browser->lastOpenRequest()->file->displayName(), "archive.zip");
    EXPECT_NE(browser->lastOpenRequest()->file, first.lock());
    EXPECT_FALSE(browser->lastOpenRequest()->lockFirst);
    EXPECT_TRUE(first.expired()) << "the first file opened is still held";
}

// Back and forward in the list display: each folder opens at its top (also when tapped again) or,
// going back or forward, at the offset it had when it was left, never past the end of its rows (a short parent of a scrolled folder stayed
// scrolled past its rows, empty).
TEST_F(ScreenTest, ListBackAndForwardShowEachFolderAtItsOwnOffset) {
    chooseStyle(FinderViewController::kStyleList);
    const auto list = browser->listView();
    auto back = [this](std::int64_t segment) {
        browser->actionSeg()->setSelectedSegmentIndex(segment);
        browser->actionSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        turnRunLoop();
    };
    auto maxOffset = [&] { return list->contentOffsetRange().maxY(); };
    tapListNamed(ns::localizedString("folder_name_sharefolder2"));
    const auto parentRows = list->numberOfRowsInSection(0);
    tapListNamed("Projects");
    EXPECT_EQ(list->contentOffset().y, list->contentOffsetRange().minY()) << "a folder opened anew starts at its top";
    ASSERT_GT(maxOffset(), 100) << "Projects scrolls in the list";
    list->setContentOffset({0, maxOffset()}, false);
    const double projectsOffset = list->contentOffset().y;

    back(0);
    EXPECT_EQ(list->numberOfRowsInSection(0), parentRows);
    EXPECT_EQ(list->contentOffset().y, list->contentOffsetRange().minY());
    EXPECT_EQ(static_cast<long>(list->indexPathsForVisibleRows().size()), parentRows)
        << "every row of the Shared Folder is shown";
    snapshot("browser-list-back.png");

    back(1);
    EXPECT_EQ(list->contentOffset().y, projectsOffset) << "forward returns to where Projects was left";
    back(0);
    tapListNamed("Projects");
    EXPECT_EQ(list->contentOffset().y, list->contentOffsetRange().minY()) << "a folder tapped again opens at its top";
    back(0);
    back(0);
    EXPECT_EQ(list->contentOffset().y, list->contentOffsetRange().minY());
    EXPECT_EQ(list->numberOfRowsInSection(0), 4);
    EXPECT_EQ(list->indexPathsForVisibleRows().size(), 4u);
}

TEST_F(ScreenTest, ColumnsOpenFoldersAppendColumnsAndBarsResize) {
    auto tables = [this] { return browser->folderTable(); };
    ASSERT_EQ(tables().size(), 4u);
    clearRequests();
    tapRow(tables()[0], 0);  // My folder
    tapRow(tables()[1], rowOf(*browser, 1, "Archive"));
    tapRow(tables()[2], rowOf(*browser, 2, "2025"));
    tapRow(tables()[3], rowOf(*browser, 3, "Q1"));
    EXPECT_EQ(listingRequests(), (std::vector<std::string>{"/FOLDER", "/FOLDER/Archive", "/FOLDER/Archive/2025",
                                                            "/FOLDER/Archive/2025/Q1"}));
    ASSERT_EQ(tables().size(), 5u) << "a fifth level adds a column";
    EXPECT_GT(browser->columnView()->contentOffset().x, 0);
    snapshot("browser-columns.png");
    // Back to the second level: the extra column goes again.
    tapRow(tables()[1], rowOf(*browser, 1, "Notes"));
    EXPECT_EQ(tables().size(), 4u);

    // Drag the first bar's lower part 40 points right: its column and every later one move.
    browser->columnView()->setContentOffset({0, 0}, false);
    const auto bar = browser->barTable()[0];
    const double before = tables()[0]->frame().width();
    const double nextX = tables()[1]->frame().origin.x;
    const double mid = bar->bounds().midX();
    // The finger rests on the bar a moment before it moves, so the scroll view hands it over.
    auto touch = ui::TestInput::touchDown(bar, {mid, 600});
    ui::TestInput::wait(0.3);
    ui::TestInput::touchMove(touch, bar, {mid + 40, 600});
    ui::TestInput::touchUp(touch);
    EXPECT_NEAR(tables()[0]->frame().width(), before + 40, 1);
    EXPECT_NEAR(tables()[1]->frame().origin.x, nextX + 40, 1);
    // Higher up the bar does nothing.
    const double widened = tables()[0]->frame().width();
    touch = ui::TestInput::touchDown(bar, {bar->bounds().midX(), 300});
    ui::TestInput::wait(0.3);
    ui::TestInput::touchMove(touch, bar, {bar->bounds().midX() + 40, 300});
    ui::TestInput::touchUp(touch);
    EXPECT_NEAR(tables()[0]->frame().width(), widened, 0.01);
    // No column becomes narrower than 100.
    const double w = tables()[2]->frame().width();
    browser->columnExpansionHorizonByDiffValue(2, -(w - 99));
    EXPECT_EQ(tables()[2]->frame().width(), w);
    browser->columnExpansionHorizonByDiffValue(2, -(w - 100));
    EXPECT_EQ(tables()[2]->frame().width(), 100);
}

TEST_F(ScreenTest, EachDisplayStyleBesideTheColumnAndAtFullWidth) {
    tapRow(browser->folderTable()[0], 0);
    tapRow(browser->folderTable()[1], rowOf(*browser, 1, "Notes"));
    const char* names[] = {"grid", "list", "columns", "coverflow"};
    for (std::int64_t style = 0; style < 4; ++style) {
        chooseStyle(style);
        EXPECT_EQ(browser->iconView()->isHidden(), style != 0);
        EXPECT_EQ(browser->listView()->isHidden(), style != 1);
        EXPECT_EQ(browser->columnView()->isHidden(), style != 2);
        EXPECT_EQ(browser->coverFlowView()->isHidden(), style != 3);
        snapshot(std::string("browser-") + names[style] + "-beside.png");
    }
    // Full width ("rotate"): the layout follows the new style.
    useStyle(FinderViewStyle::kFullWidth);
    browser->refreshStyle();
    for (std::int64_t style = 0; style < 4; ++style) {
        chooseStyle(style);
        snapshot(std::string("browser-") + names[style] + "-full.png");
    }
    EXPECT_EQ(frame(browser->toolBar()), (Rect{0, 64, 1024, 60}));
}

TEST_F(ScreenTest, RedrawKeepsSelectionsAcrossAResortAndUpdatesTheToolBarTwice) {
    tapRow(browser->folderTable()[0], 0);
    const auto chosen = browser->fileInfoTable()[1][static_cast<std::size_t>(rowOf(*browser, 1, "Reports"))];
    tapRow(browser->folderTable()[1], rowOf(*browser, 1, "Reports"));
    commonAppDelegate::configDefine()->setSortType(1);
    browser->refreshView(0);
    EXPECT_EQ(browser->fileInfoTable()[1][static_cast<std::size_t>(browser->selectPath()[1])], chosen);
    EXPECT_EQ(browser->fileInfoTable()[2].front()->displayName(), std::optional<std::string>("report-60.txt"));
    // The clock stands from here on (the set-up's own second updates may have come or not).
    auto clock = std::make_shared<ns::ManualClock>(ns::now(), false);
    ns::ScopedClock scopedClock(clock);
    auto& loop = ns::RunLoop::current();
    browser->clearHookLog();
    const int before = browser->delayedToolBarUpdates();
    browser->updateToolBar();
    clock->advance(FinderViewController::kToolBarSecondUpdateDelay / 2);
    loop.runOnce(0);
    browser->updateToolBar();
    // Half a delay after the second request the first one's time has come, but it was replaced.
    clock->advance(FinderViewController::kToolBarSecondUpdateDelay * 0.6);
    loop.runOnce(0);
    EXPECT_EQ(browser->delayedToolBarUpdates() - before, 0);
    clock->advance(FinderViewController::kToolBarSecondUpdateDelay);
    loop.runOnce(0);
    EXPECT_EQ(browser->delayedToolBarUpdates() - before, 1) << "the pending second update is re-armed, not doubled";
    clock->advance(10 * FinderViewController::kToolBarSecondUpdateDelay);
    loop.runOnce(0);
    EXPECT_EQ(browser->delayedToolBarUpdates() - before, 1);
}

TEST_F(ScreenTest, LongPressOnARowOpensTheMenuSheetAndHandsTheChoiceOver) {
    chooseStyle(FinderViewController::kStyleList);
    tapListNamed(ns::localizedString("folder_name_myfolder2"));
    const long row = static_cast<long>(rowOf(*browser, 1, "readme.txt"));
    const Rect r = browser->listView()->rectForRowAtIndexPath({0, row});
    ui::TestInput::longPress(browser->listView(), {r.midX(), r.midY()}, 0.8);
    ui::ScreenInspector::settle();
    auto sheet = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, "readme.txt");
    EXPECT_EQ(browser->longTouchedInfo()->displayName(), std::optional<std::string>("readme.txt"));
    std::vector<std::string> expected;
    for (const auto& item : browser->longTouchMenu(browser->longTouchedInfo())) expected.push_back(item.title);
    expected.push_back(ns::localizedString("alert_cancel"));
    EXPECT_EQ(sheet->buttonTitles(), expected);
    snapshot("browser-long-touch-sheet.png");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("menu_file_copy")));
    testsupport::serveQueued();
    ASSERT_EQ(browser->menuHandOvers().size(), 1u);
    EXPECT_EQ(browser->menuHandOvers()[0].option->at("TITLE_MENU"), ns::localizedString("menu_file_copy"));

    // A press below the rows opens nothing.
    ui::TestInput::longPress(browser->listView(), {100, 600}, 0.8);
    ui::ScreenInspector::settle();
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
}

}  // namespace
}  // namespace browsertest
