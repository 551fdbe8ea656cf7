// The sort menu and the search against the emulator: the orders the sort button offers in each
// place with the stored one checked, picking an order (every open layer re-sorted, kept across
// a new sign-in), the search bar (kinds, hits in place of the current layer, the layers of
// before the first search restored, no hits, failures, the request as the server sees it) and
// the length limits of the browser's text fields, all driven through the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Classes/browser/ShareViewController.h"
#include "Classes/browser/SortSelectViewController.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/data/ScopedRequestTime.h"

namespace browsertest {
namespace {

using Entry = FinderViewController::Entry;

using ns::labels::text;

// Overrides the overlay call with one that counts and also keeps each message, in order of
// arrival. The base version is not called, so both counters are raised here. The tests expect
// overlayDepth back at 0 after a search, while overlayTexts and overlayShown only grow until a
// test clears or compares them.
class SearchDelegate : public RecordingDelegate {
public:
    // Only overlays raised through this call leave a text. One raised by another route can still
    // raise overlayShown, which is how the cancel test tells the two apart.
    void showActivitor2(const std::string& message) override {
        ++overlayShown, ++overlayDepth;
        overlayTexts.push_back(message);
    }
    std::vector<std::string> overlayTexts;
};

// Opens hookLog() to the tests, so that the order in which the browser calls its own hooks can be
// checked after an action.
class SortSearchBrowser : public ShareViewController {
public:
    using FinderViewController::hookLog;
};

class SortAndSearchTest : public BrowserServerTest {
protected:
    // Runs the base set-up first, because the new delegate is filled from the objects it made. The
    // browser is then shown before the demo folders are added, so a test sees them once open()
    // lists them.
    void SetUp() override {
        BrowserServerTest::SetUp();
        auto delegate = std::make_shared<SearchDelegate>();
        delegate->setConfig(config_);
        delegate->setSettings(settings_);
        delegate->setWindow(window_);
        delegate->setCalDataManger(manager_);
        // These two come from the recorder the base made, so they have to be read before recorder_
        // is pointed at the new delegate below.
        delegate->setConfigDefine(recorder_->configDefine());
        delegate->setCloudSrv(recorder_->cloudSrv());
        commonAppDelegate::setObject(delegate);
        // The three pointers share one object: search_ reaches the overlay texts, while recorder_
        // and delegate_ keep the base fixture's helpers working on the delegate that is now
        // installed.
        search_ = delegate;
        recorder_ = delegate;
        delegate_ = delegate;
        config_->setCanUseTrash(true);
        // Type 0 is the name order, ascending. Each test starts from it unless it stores another
        // one.
        commonAppDelegate::configDefine()->setSortType(0);

        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
        browser = std::make_shared<SortSearchBrowser>();
        window_->setRootViewController(browser);
        browser->view();
        ui::ScreenInspector::settle();

        // The sizes are picked so that orders differ visibly: by name the files run a, b, c, but
        // by size, largest first, they run b (3000), c (200), a (10).
        tree().addFolder(demo(), "/FOLDER/Desk");
        tree().addFile(demo(), "/FILE/Desk/b-report.pdf", std::string(3000, 'b'));
        tree().addFile(demo(), "/FILE/Desk/a-notes.txt", std::string(10, 'a'));
        tree().addFile(demo(), "/FILE/Desk/c-report.txt", std::string(200, 'c'));
        // Plans gives the tests a third level. Its y-report-draft.txt holds 19 bytes against 4 in
        // z-plan.txt, and its name makes a search for "report" from Desk reach below Desk.
        tree().addFolder(demo(), "/FOLDER/Desk/Plans");
        tree().addFile(demo(), "/FILE/Desk/Plans/z-plan.txt", "plan");
        tree().addFile(demo(), "/FILE/Desk/Plans/y-report-draft.txt", "draft, a longer one");
        // A folder holding nothing but folders, for the case where the sort menu offers name
        // orders only.
        tree().addFolder(demo(), "/FOLDER/Folders");
        tree().addFolder(demo(), "/FOLDER/Folders/One");
        tree().addFolder(demo(), "/FOLDER/Folders/Two");
    }
    // The fixture's own root goes back into the window before the browser is released, so the
    // window no longer holds the browser when the base tears the rest down.
    void TearDown() override {
        window_->setRootViewController(root_);
        browser.reset();
        search_.reset();
        BrowserServerTest::TearDown();
    }

    static void turn() { turnRunLoop(); }
    // Setting the index from code sends no action, as in UIKit, so the value-changed event is sent
    // by hand to make the browser react as it would to a tap.
    void showStyle(std::int64_t style) {
        browser->styleSeg()->setSelectedSegmentIndex(style);
        browser->styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
        turn();
    }
    // Opens the folders by name from a root of the first layer.
    void open(std::int64_t root, const std::vector<std::string>& folders) {
        // Layer 0 lists the roots, and choosing one fills layer 1, so folder i is looked up in
        // layer i + 1. With root 0 and {"Desk", "Plans"}, Desk is chosen in layer 1 and Plans in
        // layer 2, and the files of Plans end up in layer 3.
        browser->updateFileDataForSelectLayer(0, root, false, false);
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const auto layer = static_cast<std::int64_t>(i) + 1;
            auto row = rowOf(*browser, layer, folders[i]);
            // The trash is listed under its server name or under the name it is shown with.
            for (std::size_t r = 0; row < 0 && r < browser->fileInfoTable()[static_cast<std::size_t>(layer)].size(); ++r)
                if (browser->fileInfoTable()[static_cast<std::size_t>(layer)][r]->uk().value_or("").ends_with("/" + folders[i]))
                    row = static_cast<std::int64_t>(r);
            // A fatal assertion leaves this helper only, not the test that called it: the caller
            // goes on with whatever layers were opened so far.
            ASSERT_GE(row, 0) << folders[i];
            browser->updateFileDataForSelectLayer(layer, row, false, false);
        }
        // The redraw comes once, after the last selection. Tests that count the sorts made on
        // redraws read their starting value after this call.
        browser->refreshView(0);
        turn();
    }
    // Follows currentLayer(), not the last layer: in the column style deeper columns can stay open
    // to the right of the current one.
    std::vector<std::string> currentNames() const {
        return names(browser->fileInfoTable()[static_cast<std::size_t>(browser->currentLayer())]);
    }
    std::vector<std::vector<std::string>> allNames() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& layer : browser->fileInfoTable()) out.push_back(names(layer));
        return out;
    }
    // Matches on the path, so both /SEARCH and /SHARESEARCH requests count, while listings made in
    // the same stretch are left out. The query is checked by the callers through target.
    std::vector<emu::Request> searches() const {
        std::vector<emu::Request> out;
        for (const auto& request : emuServer_->requests())
            if (request.path.find("SEARCH") != std::string::npos) out.push_back(request);
        return out;
    }
    // Writes a picture only when UI_SNAPSHOT_DIR is set. Otherwise it does nothing, and no test
    // result depends on the image's content.
    void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / name).string()));
        }
    }

    // ---- the sort menu
    std::shared_ptr<SortSelectViewController> openSortMenu() {
        // Goes through the button itself, so a disabled button or a missing action shows up here
        // as a missing menu.
        ui::TestInput::tap(browser->sortBtn());
        turn();
        auto menu = browser->sortSelectViewController();
        // Non-fatal checks, since GoogleTest's fatal ones need a function returning void. The
        // result can therefore be null, and callers assert it before using it.
        EXPECT_TRUE(menu);
        if (menu) {
            EXPECT_EQ(browser->presentedViewController(), menu);
        }
        return menu;
    }
    // The texts of the menu's rows, and the row carrying the checkmark (-1: none).
    static std::vector<std::string> rowTexts(const SortSelectViewController& menu, long* checked) {
        // The result is in row order, title and cancel rows included, so an index into it serves
        // as the row number for tapMenuRow.
        std::vector<std::string> out;
        auto table = menu.sortSelectView()->tableView();
        *checked = -1;
        for (long row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto cell = table->cellForRowAtIndexPath({0, row});
            if (!cell) continue;
            // The texts of the labels directly inside the cell are joined, so a row yields one
            // string however many labels it is built from.
            std::string shown;
            for (const auto& view : cell->contentView()->subviews())
                if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) shown += label->text();
            out.push_back(shown);
            // The mark is read from the cell's accessory, apart from the text, and a second one
            // fails the test while the later row is the one reported.
            if (cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark) {
                EXPECT_EQ(*checked, -1) << "one checkmark only";
                *checked = row;
            }
        }
        return out;
    }
    // Taps the middle of the row's rectangle, in the table's own coordinates, so the pick passes
    // through hit testing and the table's selection, not straight to the handler.
    void tapMenuRow(const SortSelectViewController& menu, long row) {
        auto table = menu.sortSelectView()->tableView();
        const auto r = table->rectForRowAtIndexPath({0, row});
        ui::TestInput::tap(table, {r.midX(), r.midY()});
        turn();
    }

    // ---- the search bar
    void tapSearchButton() {
        // A bar button item is not a view and has no frame of its own. The toolbar is asked where
        // it laid the item out, and the tap goes to the middle of that rectangle.
        auto toolbar = std::dynamic_pointer_cast<ui::Toolbar>(browser->toolBar());
        ASSERT_TRUE(toolbar);
        const auto r = toolbar->frameForItem(*browser->searchButton());
        ui::TestInput::tap(toolbar, {r.midX(), r.midY()});
        turn();
    }
    // Needs the bar open. Return starts the search. After a search that ended normally the field
    // is empty again, so calls can follow one another; after a cancelled one the old words are
    // still there and must be cleared first.
    void searchFor(const std::string& keyword) {
        ASSERT_TRUE(browser->searchBarShown());
        ASSERT_TRUE(ui::TestInput::typeInto(browser->searchTextField(), keyword));
        ASSERT_TRUE(ui::TestInput::pressReturn());
        turn();
    }

    // The same object as recorder_ and delegate_, kept with its own type for overlayTexts.
    std::shared_ptr<SearchDelegate> search_;
    std::shared_ptr<SortSearchBrowser> browser;
};

// ----------------------------------------------------------------------------- the sort menu

TEST_F(SortAndSearchTest, TheSortMenuOffersTheOrdersOfEachPlaceWithTheStoredOneChecked) {
    // Puts a file in the trash, so that the trash case opens a folder with something to sort.
    tree().addFile(demo(), "/FILE/.Trash./old.txt", "old");
    // The lists hold label keys, not shown texts. They are turned into text at the comparison, so
    // the test does not depend on the language in use.
    const std::vector<std::string> names2 = {"menu_sort_file_name_up", "menu_sort_file_name_down"};
    const std::vector<std::string> files = {"menu_sort_file_name_up",        "menu_sort_file_name_down",
                                            "menu_sort_file_size_up",        "menu_sort_file_size_down",
                                            "menu_sort_file_update_date_up", "menu_sort_file_update_date_down"};
    const std::vector<std::string> trash = {"menu_sort_file_name_up",        "menu_sort_file_name_down",
                                            "menu_sort_file_size_up",        "menu_sort_file_size_down",
                                            "menu_sort_file_deleted_ascend", "menu_sort_file_deleted_descend"};
    // The shared tree offers what any folder with files offers, plus the two owner orders at the
    // end, which makes eight.
    std::vector<std::string> shared = files;
    shared.push_back("menu_sort_file_owner_up");
    shared.push_back("menu_sort_file_owner_down");
    struct Case {
        const char* what;
        std::int64_t style;
        std::int64_t root;
        std::vector<std::string> path;
        std::int64_t stored;
        std::vector<std::string> keys;
        const char* checked;
    };
    // The stored number stands for an order, not for a row. Type 3 is size descending, so in Desk
    // that row is checked, but among folders only the menu has no such row and the mark falls to
    // name ascending. Type 10, an owner order, falls back the same way outside the shared tree.
    // Type 4 marks the ascending date row, which in the trash is the deletion date.
    const std::vector<Case> cases = {
        {"folders only, a size order stored", FinderViewController::kStyleList, 0, {"Folders"}, 3, names2, "menu_sort_file_name_up"},
        {"files", FinderViewController::kStyleList, 0, {"Desk"}, 3, files, "menu_sort_file_size_down"},
        {"a trash, date order stored", FinderViewController::kStyleList, 0, {".Trash."}, 4, trash, "menu_sort_file_deleted_ascend"},
        {"the shared tree", FinderViewController::kStyleList, 1, {"Projects"}, 11, shared, "menu_sort_file_owner_down"},
        {"an owner order outside the shared tree", FinderViewController::kStyleList, 0, {"Desk"}, 10, files, "menu_sort_file_name_up"},
        {"columns: a file in an earlier layer", FinderViewController::kStyleColumns, 0, {"Folders"}, 5, files, "menu_sort_file_update_date_down"},
    };
    // The browser is shared by the cases, so its layers are dropped before each one. The style is
    // set next, because the offered orders depend on it: in columns, files in an earlier layer
    // count too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        browser->resetFileData();
        showStyle(c.style);
        open(c.root, c.path);
        // Stored after the folder is open and just before the menu is built, so the check proves
        // that the menu reads the value when it is shown.
        commonAppDelegate::configDefine()->setSortType(c.stored);
        auto menu = openSortMenu();
        ASSERT_TRUE(menu);
        long checked = -1;
        const auto rows = rowTexts(*menu, &checked);
        // Rows 0 and 1 are the title and the cancel row. The orders start at row 2, which is why a
        // checked row below 2 is a failure.
        std::vector<std::string> expected = {text("word_sort_change"), text("alert_cancel")};
        for (const auto& key : c.keys) expected.push_back(text(key.c_str()));
        EXPECT_EQ(rows, expected);
        ASSERT_GE(checked, 2);
        EXPECT_EQ(rows[static_cast<std::size_t>(checked)], text(c.checked));
        EXPECT_EQ(commonAppDelegate::configDefine()->sortType(), c.stored) << "showing the menu changes nothing";
        // This comes to 44 points a row with the title and cancel rows counted: two orders give 88
        // + 88 = 176, eight give 352 + 88 = 440.
        const double height = 44.0 * static_cast<double>(c.keys.size()) + 88;
        EXPECT_EQ(menu->preferredContentSize(), (cg::Size{306, height}));
        EXPECT_EQ(menu->sortSelectView()->tableView()->frame(), (cg::Rect{0, 0, 306, height}));
        auto popover = menu->popoverPresentationController();
        ASSERT_TRUE(popover);
        // The arrow points up at the sort button, so the menu hangs below it.
        EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirection::Up);
        EXPECT_EQ(popover->sourceView(), browser->sortBtn());
        if (c.keys == trash) snapshot("sort-menu-trash.png");
        if (c.keys == shared) snapshot("sort-menu-shared.png");
        // The cancel row closes the menu and changes nothing.
        tapMenuRow(*menu, 1);
        EXPECT_FALSE(browser->presentedViewController());
        EXPECT_EQ(commonAppDelegate::configDefine()->sortType(), c.stored);
    }
}

TEST_F(SortAndSearchTest, PickingAnOrderResortsEveryLayerKeepsTheSelectionAndOutlastsASignIn) {
    showStyle(FinderViewController::kStyleColumns);
    open(0, {"Desk", "Plans"});
    // Selects a file in the deepest layer. The re-sort has to carry this selection by entry, since
    // a bare row number could end up on a different file.
    browser->updateFileDataForSelectLayer(3, rowOf(*browser, 3, "z-plan.txt"), false, false);
    turn();
    auto menu = openSortMenu();
    ASSERT_TRUE(menu);
    long checked = -1;
    const auto rows = rowTexts(*menu, &checked);
    // The row is found by its text, so the test does not rely on where the order sits in the menu.
    const auto at = std::find(rows.begin(), rows.end(), text("menu_sort_file_size_down"));
    ASSERT_NE(at, rows.end());
    tapMenuRow(*menu, static_cast<long>(at - rows.begin()));
    EXPECT_FALSE(browser->presentedViewController()) << "picking an order closes the menu";
    // Type 3 is size descending, the number stored for the row just tapped.
    EXPECT_EQ(commonAppDelegate::configDefine()->sortType(), 3);
    // Folders first, then the files by size, largest first, in every open layer.
    EXPECT_EQ(names(browser->fileInfoTable()[2]), (std::vector<std::string>{"Plans", "b-report.pdf", "c-report.txt", "a-notes.txt"}));
    EXPECT_EQ(names(browser->fileInfoTable()[3]), (std::vector<std::string>{"y-report-draft.txt", "z-plan.txt"}));
    // Plans stays at row 0 because folders come before files whatever the order. In the layer
    // below, z-plan.txt with 4 bytes follows the 19-byte draft, hence row 1 there.
    EXPECT_EQ(browser->selectPath()[2], 0);
    EXPECT_EQ(browser->selectPath()[3], 1) << "the selected file keeps its selection at its new row";
    EXPECT_EQ(browser->currentFileInfo()->displayName(), "z-plan.txt");
    // A text that is no order's changes nothing; the record is saved all the same.
    browser->selectSort("no such order");
    EXPECT_EQ(commonAppDelegate::configDefine()->sortType(), 3);

    // The order is the user's: a new data manager (a relaunch) and a sign-in keep it.
    makeManager();
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    EXPECT_EQ(commonAppDelegate::configDefine()->sortType(), 3);
}

TEST_F(SortAndSearchTest, TheSortButtonWantsARealFolder) {
    // Nothing has been opened yet, so this sees the button as it stands before any folder is
    // chosen.
    turn();
    EXPECT_FALSE(browser->sortBtn()->isEnabled()) << "no current folder";
    open(0, {"Desk"});
    EXPECT_TRUE(browser->sortBtn()->isEnabled());
    browser->resetFileData();
    // rowOf gives a negative number when the root list has no offline entry. That part is then
    // passed over, as the entry is not a condition of this test.
    const auto offline = rowOf(*browser, 0, text("folder_name_offlinefolder2"));
    if (offline >= 0) {
        browser->updateFileDataForSelectLayer(0, offline, false, false);
        turn();
        EXPECT_FALSE(browser->sortBtnEnable()) << "the offline root";
    }
    // A record with none of its fields set plays the null entry: it is a valid pointer, but it
    // names no folder that could be sorted.
    auto null = std::make_shared<fileInformation>();
    browser->changeCurrentDirInfo(null);
    turn();
    EXPECT_FALSE(browser->sortBtn()->isEnabled()) << "the null entry";
}

TEST_F(SortAndSearchTest, PickingAnOrderInTheCoverFlowRebuildsItFirst) {
    open(0, {"Desk"});
    showStyle(FinderViewController::kStyleCoverFlow);
    // Opening the folder and switching the style log hooks as well. Clearing here leaves only what
    // the pick itself causes, so the positions compared below belong to one action.
    browser->clearHookLog();
    // The order is passed as the text the menu shows, in the current language, not as a number.
    browser->selectSort(text("menu_sort_file_name_down"));
    const auto& log = browser->hookLog();
    const auto cover = std::find(log.begin(), log.end(), "refreshCoverFlowView");
    const auto redraw = std::find(log.begin(), log.end(), "updateToolBar");
    ASSERT_NE(cover, log.end());
    // The cover flow has to be rebuilt on the new order before the rest of the screen is redrawn.
    EXPECT_LT(cover - log.begin(), redraw - log.begin());
    // Descending order turns the files round but not the groups: the folder still leads, then c,
    // b, a.
    EXPECT_EQ(currentNames(), (std::vector<std::string>{"Plans", "c-report.txt", "b-report.pdf", "a-notes.txt"}));
}

// ----------------------------------------------------------------------------- sorting on redraws

TEST_F(SortAndSearchTest, ARedrawPassesOverLayersStillInTheirOrder) {
    showStyle(FinderViewController::kStyleColumns);
    open(0, {"Desk"});
    // redrawSorts() is a running count of sorts made during redraws. Only the difference from this
    // starting value says anything, as opening the folder may already have raised it.
    const auto sorts = browser->redrawSorts();
    browser->refreshView(0);
    EXPECT_EQ(browser->redrawSorts(), sorts) << "nothing changed since the last redraw";
    // A tapped folder's listing is sorted as it is read: its first redraw sorts nothing again.
    browser->updateFileDataForSelectLayer(2, rowOf(*browser, 2, "Plans"), false, false);
    browser->refreshView(0);
    EXPECT_EQ(browser->redrawSorts(), sorts);
    // An unchanged count alone would also fit a layer left unsorted, so the order itself is
    // checked too.
    EXPECT_EQ(allNames().back(), (std::vector<std::string>{"y-report-draft.txt", "z-plan.txt"}));
}

TEST_F(SortAndSearchTest, EveryChangeOfALayerOrOfItsOrderSortsItAgainOnTheNextRedraw) {
    using Layer = FinderViewController::Layer;
    // Returns the shared record, so a change made through it shows in the browser's layer. A
    // missing name is reported as a failure and answered with an empty record, which lets the
    // caller's next call go ahead without a null pointer.
    auto entryNamed = [](const Layer& layer, const std::string& name) {
        for (const auto& e : layer)
            if (e->displayName() == name) return e;
        ADD_FAILURE() << name;
        return std::make_shared<fileInformation>();
    };
    // Makes a separate record with the model's other attributes but its own name and key, so the
    // layer receives a different object and not a renamed one.
    auto newRecordLike = [](const Entry& model, const std::string& name) {
        auto fresh = std::make_shared<fileInformation>();
        fresh->copyObjectDeep(*model);
        fresh->setDisplayName(name);
        fresh->setUk("/FILE/Desk/" + name);
        return fresh;
    };
    // Puts the layer of "Desk" (the last one) through change.
    auto withDeskLayer = [this](const std::function<void(Layer&)>& change) {
        // Works on a copy of the table and hands it back with the same selection. Changes to which
        // entries a layer holds go in this way, unlike changes inside an entry, which reach the
        // browser through the shared record.
        auto table = browser->fileInfoTable();
        change(table.back());
        browser->setFileInfoTable(std::move(table), browser->selectPath());
    };
    auto dated = [](const Entry& e, const char* when) { e->setLastModifiedTime(std::string(when)); };
    struct Case {
        const char* what;
        std::int64_t sortType;
        std::function<void(const Layer&)> before;  // made before the order is taken
        std::function<void(const Layer&)> change;
        std::vector<std::string> shown;
        // Whether the redraw itself has to sort. It is false where the order already holds, either
        // because entries only went away or because the listing was sorted as it was read.
        bool sortedOnRedraw;
    };
    // The types used here are 0 and 1 for name ascending and descending, 2 for size ascending and
    // 4 for modification time ascending. In the size case a-notes.txt grows from 10 to 5000 bytes,
    // which moves it behind c (200) and b (3000). Each change moves at least one entry wherever a
    // sort is expected, so a skipped sort would show in the names as well as in the count.
    const Case cases[] = {
        {"a name changed in place (a rename on the device)", 0, nullptr,
         [&](const Layer& l) { entryNamed(l, "a-notes.txt")->setDisplayName("d-notes.txt"); },
         {"Plans", "b-report.pdf", "c-report.txt", "d-notes.txt"}, true},
        {"a size changed in place", 2, nullptr,
         [&](const Layer& l) { entryNamed(l, "a-notes.txt")->setFileSize(5000); },
         {"Plans", "c-report.txt", "b-report.pdf", "a-notes.txt"}, true},
        {"a modification time changed in place", 4,
         [&](const Layer& l) {
             // Gives the three files known times a year apart, so they stand as a, b, c before the
             // change. Moving a-notes.txt to 2005 then takes it past c-report.txt of 2003.
             dated(entryNamed(l, "a-notes.txt"), "Mon, 01 Jan 2001 00:00:00 GMT");
             dated(entryNamed(l, "b-report.pdf"), "Tue, 01 Jan 2002 00:00:00 GMT");
             dated(entryNamed(l, "c-report.txt"), "Wed, 01 Jan 2003 00:00:00 GMT");
         },
         [&](const Layer& l) { dated(entryNamed(l, "a-notes.txt"), "Sat, 01 Jan 2005 00:00:00 GMT"); },
         {"Plans", "b-report.pdf", "c-report.txt", "a-notes.txt"}, true},
        {"the sort type changed", 0, nullptr, [](const Layer&) { commonAppDelegate::configDefine()->setSortType(1); },
         {"Plans", "c-report.txt", "b-report.pdf", "a-notes.txt"}, true},
        {"the shown-name table changed", 0, nullptr,
         [&](const Layer& l) {
             // Maps the entry's key to another shown name while the record keeps its own. The
             // entry is therefore sorted as z-notes.txt and comes last, yet the expected list
             // still has a-notes.txt, the record's name.
             config_->setDisplaynameShowDic({{entryNamed(l, "a-notes.txt")->uk().value_or(""), "z-notes.txt"}});
         },
         {"Plans", "b-report.pdf", "c-report.txt", "a-notes.txt"}, true},
        {"the language changed", 0, nullptr, [](const Layer&) { ns::setPreferredLanguage("ja"); },
         {"Plans", "a-notes.txt", "b-report.pdf", "c-report.txt"}, true},
        {"an entry added to the layer", 0, nullptr,
         [&](const Layer& l) {
             // The model is the last entry, which is a file because folders come first. The new
             // record is pushed to the end although its name belongs before a-notes.txt, so only a
             // sort can bring it to its place.
             const Entry added = newRecordLike(l.back(), "0-new.txt");
             withDeskLayer([&](Layer& desk) { desk.push_back(added); });
         },
         {"Plans", "0-new.txt", "a-notes.txt", "b-report.pdf", "c-report.txt"}, true},
        {"an entry replaced by a record of another name", 0, nullptr,
         [&](const Layer& l) {
             const Entry replacement = newRecordLike(entryNamed(l, "a-notes.txt"), "e-notes.txt");
             // entryNamed returns its own copy of the pointer. std::replace takes the value to
             // look for by reference, so a reference into the layer would change as soon as the
             // first match was overwritten.
             withDeskLayer([&](Layer& desk) { std::replace(desk.begin(), desk.end(), entryNamed(desk, "a-notes.txt"), replacement); });
         },
         {"Plans", "b-report.pdf", "c-report.txt", "e-notes.txt"}, true},
        // Leaving entries out keeps the order of the rest.
        {"an entry left out", 0, nullptr,
         [&](const Layer&) {
             // Removes the middle file. What remains, a and c, is still in order, so a sort here
             // would be wasted work and would count as a failure.
             withDeskLayer([&](Layer& desk) { std::erase(desk, entryNamed(desk, "b-report.pdf")); });
         },
         {"Plans", "a-notes.txt", "c-report.txt"}, false},
        // Re-listed (after a new file, a rename or a delete on the server): sorted as it is read (last: it
        // changes the server for the cases after it).
        {"the folder listed again after a change on the server", 0, nullptr,
         [&](const Layer&) {
             // The new file is added on the server only, and the browser learns of it by listing
             // the folder again. That listing arrives sorted, so the name beginning with 0 is in
             // place without a sort on the redraw.
             tree().addFile(demo(), "/FILE/Desk/0-fresh.txt", "fresh");
             browser->refreshCurrentFolderAndTrySelectFileWithName(std::nullopt);
         },
         {"Plans", "0-fresh.txt", "a-notes.txt", "b-report.pdf", "c-report.txt"}, false},
    };
    // The language is a process-wide setting. It is put back before each case and once more after
    // the loop, so that later tests do not run in Japanese.
    const std::string language = ns::preferredLanguage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sort type, the shown names and the language are set before the folder is opened, so
        // what the previous case left behind cannot affect the order this one starts from.
        commonAppDelegate::configDefine()->setSortType(c.sortType);
        config_->setDisplaynameShowDic({});
        ns::setPreferredLanguage(language);
        browser->resetFileData();
        open(0, {"Desk"});
        // The prepared values need a redraw of their own. Without it the sort they cause would
        // fall after the count is taken and be credited to the change.
        if (c.before) {
            c.before(browser->fileInfoTable().back());
            browser->refreshView(0);
        }
        // Taken after the preparation and before the change, so the comparison below covers
        // exactly one change and one redraw.
        const auto sorts = browser->redrawSorts();
        c.change(browser->fileInfoTable().back());
        browser->refreshView(0);
        EXPECT_EQ(names(browser->fileInfoTable().back()), c.shown);
        EXPECT_EQ(browser->redrawSorts() > sorts, c.sortedOnRedraw);
    }
    ns::setPreferredLanguage(language);
}

// ----------------------------------------------------------------------------- search

TEST_F(SortAndSearchTest, TwoSearchesThenCloseBringBackTheLayersOfBeforeTheFirst) {
    showStyle(FinderViewController::kStyleColumns);
    open(0, {"Desk", "Plans"});
    browser->moveCurrentFolder(0);  // back to Desk: the Plans column stays open
    turn();
    // The current layer is 2 although layer 3 is still open. This is the state that must come back
    // later, and restoring only up to the current layer would lose the Plans column.
    ASSERT_EQ(browser->currentLayer(), 2);
    const auto before = allNames();
    const auto selectionBefore = browser->selectPath();
    // The roots, the listing of the first root, Desk and Plans.
    ASSERT_EQ(before.size(), 4u);

    tapSearchButton();
    EXPECT_TRUE(browser->searchBarShown());
    EXPECT_TRUE(browser->searchTextField()->isFirstResponder()) << "the keyword field takes the typing at once";
    EXPECT_EQ(browser->searchBar()->alpha(), 1);
    EXPECT_EQ(browser->searchTextField()->placeholder(), text("word_file_name_search"));
    snapshot("search-bar-open.png");
    // Requests from opening the folders and the bar are dropped, so the next check counts the
    // search alone.
    clearRequests();
    searchFor("report");
    EXPECT_EQ(search_->overlayTexts, (std::vector<std::string>{text("word_searching")}));
    // The overlay shown for the search has been taken down again by the time the run loop has
    // turned.
    EXPECT_EQ(recorder_->overlayDepth, 0);
    ASSERT_EQ(searches().size(), 1u);
    // The folder goes into the path and the keyword into the query, so the server limits the
    // search to Desk and what lies below it.
    EXPECT_EQ(searches()[0].target, "/SEARCH/Desk?filename=report");
    EXPECT_TRUE(browser->viewingSearchResult());
    ASSERT_EQ(browser->fileInfoTable().size(), 3u) << "the hits replace the current layer, deeper ones go";
    // The draft is in Plans, not in Desk itself, which shows that the search reaches into
    // subfolders. The hits follow the stored name order.
    EXPECT_EQ(currentNames(), (std::vector<std::string>{"b-report.pdf", "c-report.txt", "y-report-draft.txt"}));
    for (const auto& hit : browser->fileInfoTable()[2]) {
        EXPECT_TRUE(hit->isSearchResult());
        EXPECT_EQ(hit->canEdit(), 1) << "the demo user owns them";
    }
    // The count is formatted as a 64-bit number, hence the explicit type for the literal 3.
    EXPECT_EQ(browser->searchResultTextField()->text(), ns::localizedFormat("custom_search_result", std::int64_t{3}));
    // The keyword and the placeholder both make way once there are hits, so that nothing is drawn
    // together with the count.
    EXPECT_EQ(browser->searchTextField()->text(), "");
    EXPECT_EQ(browser->searchTextField()->placeholder(), "");
    EXPECT_EQ(browser->currentDirInfo()->displayName(), "Desk");
    snapshot("search-bar-hits.png");

    // Tapping into the keyword field hides the count; leaving it empty shows it again.
    ASSERT_TRUE(ui::TestInput::typeInto(browser->searchTextField(), ""));
    EXPECT_EQ(browser->searchResultTextField()->text(), "");
    EXPECT_EQ(browser->searchTextField()->placeholder(), text("word_file_name_search"));
    browser->searchTextField()->resignFirstResponder();
    EXPECT_EQ(browser->searchResultTextField()->text(), browser->originalSearchResult());
    EXPECT_EQ(browser->searchTextField()->placeholder(), "");
    // The count field never takes the keyboard.
    EXPECT_FALSE(browser->textFieldShouldBeginEditing(*browser->searchResultTextField()));

    // Searches again while hits are on show. The current folder is still Desk, and the layers put
    // aside by the first search must not be overwritten with its hits. The folder Plans matches as
    // well, so the match covers folders and ignores case.
    searchFor("plan");
    EXPECT_EQ(currentNames(), (std::vector<std::string>{"Plans", "z-plan.txt"}));
    ui::TestInput::tap(browser->closeButton());
    turn();
    EXPECT_FALSE(browser->searchBarShown());
    EXPECT_EQ(browser->searchBar()->alpha(), 0);
    EXPECT_FALSE(browser->viewingSearchResult());
    // The comparison is with the four layers from before "report", not with that search's hits,
    // which were the layers on screen when "plan" was searched.
    EXPECT_EQ(allNames(), before);
    EXPECT_EQ(browser->selectPath(), selectionBefore);
    EXPECT_EQ(browser->currentLayer(), 2);
    EXPECT_FALSE(browser->currentDirInfo()->isEmpty());
    EXPECT_EQ(browser->searchResultTextField()->text(), "");

    // The search button with an empty keyword closes the bar.
    tapSearchButton();
    ASSERT_TRUE(browser->searchBarShown());
    tapSearchButton();
    EXPECT_FALSE(browser->searchBarShown());
}

TEST_F(SortAndSearchTest, KeywordsReachTheServerEncodedOnce) {
    // Each name holds a character with a meaning of its own in a URL's query. Sent bare, the &
    // would cut the keyword short and the + could be read as a space.
    for (const char* name : {"R&D plan.txt", "a=b.txt", "c+d.txt", "why?.txt"})
        tree().addFile(demo(), std::string("/FILE/Desk/") + name, "x");
    open(0, {"Desk"});
    tapSearchButton();
    struct Case {
        const char* keyword;
        const char* query;
        std::vector<std::string> hits;
    };
    // Encoding once gives R%26D for "R&D"; a second pass would turn the percent sign into %25 and
    // give R%2526D. The hits prove that the server decoded the keyword back to what was typed. The
    // last two keywords match no name and end in the no-hits alert.
    for (const Case& c : {Case{"R&D", "filename=R%26D", {"R&D plan.txt"}},
                          Case{"a=b", "filename=a%3Db", {"a=b.txt"}},
                          Case{"c+d", "filename=c%2Bd", {"c+d.txt"}},
                          Case{"y?", "filename=y%3F", {"why?.txt"}},
                          Case{"&+", "filename=%26%2B", {}},
                          Case{"Desk/", "filename=Desk%2F", {}}}) {
        SCOPED_TRACE(c.keyword);
        clearRequests();
        searchFor(c.keyword);
        ASSERT_EQ(searches().size(), 1u);
        EXPECT_EQ(searches()[0].target, std::string("/SEARCH/Desk?") + c.query);
        EXPECT_EQ(currentNames(), c.hits);
        // An alert left open would stand in the way of the next keyword, so it is answered before
        // the loop goes on.
        if (ui::ScreenInspector::currentAlert()) {
            ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
        }
        turn();
        // The bar must outlast both outcomes, since the next round types straight into it.
        ASSERT_TRUE(browser->searchBarShown());
    }
}

TEST_F(SortAndSearchTest, NoHitsAlertsKeepsTheBarAndRestoresTheLayers) {
    open(0, {"Desk"});
    // Kept for the comparison after the alert: an empty result takes the layer's place for a while
    // and is undone only when the alert is answered.
    const auto before = allNames();
    tapSearchButton();
    searchFor("nothing-like-this");
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, text("message_search_result_not_one"));
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"OK"}));
    EXPECT_TRUE(currentNames().empty()) << "the empty hits show until the alert is answered";
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    turn();
    EXPECT_EQ(allNames(), before);
    EXPECT_FALSE(browser->viewingSearchResult());
    EXPECT_TRUE(browser->searchBarShown()) << "the bar stays open";
    EXPECT_FALSE(browser->currentDirInfo()->isEmpty());
}

TEST_F(SortAndSearchTest, AFailedSearchLeavesTheLayersAndEmptiesTheKeyword) {
    open(0, {"Desk"});
    const auto before = allNames();
    tapSearchButton();
    emu::Fault fault;
    fault.status = 500;
    // Makes the server answer searches with status 500 while other requests keep working. The
    // fault is lifted right after the search.
    emuServer_->setFault("/SEARCH", fault);
    searchFor("report");
    emuServer_->clearFaults();
    EXPECT_EQ(allNames(), before);
    EXPECT_FALSE(browser->viewingSearchResult());
    EXPECT_TRUE(browser->searchBarShown());
    // A failure clears the keyword, unlike a cancelled search, where the typed words stay.
    EXPECT_EQ(browser->searchTextField()->text(), "");
    EXPECT_EQ(browser->searchResultTextField()->text(), "");
    // The failed search raises no alert of its own, which sets it apart from a search without
    // hits.
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    EXPECT_EQ(recorder_->overlayDepth, 0);
}

// A server that takes the connection and never answers a search (made on the main thread): the
// wait's overlay, saying "Searching", offers its Cancel, pressed while the search waits, which
// ends it; the layers stay, the typed words stay in the field, and nothing is said.
TEST_F(SortAndSearchTest, TheOverlaysCancelEndsASearchTheServerNeverAnswers) {
    open(0, {"Desk"});
    const auto before = allNames();
    tapSearchButton();
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    // The server accepts the request but holds back the answer, so the search is still waiting
    // when the timer below looks.
    emuServer_->setFault("/SEARCH", emu::Fault{.stall = true});
    emuServer_->clearRequests();
    search_->overlayTexts.clear();
    // A starting value, as opening the folder and the bar may already have shown overlays.
    const int shown = recorder_->overlayShown;
    // Made only for its doCancel(), the action behind the Cancel. It is not put into the window.
    auto split = std::make_shared<VarnholtHDSplitViewController>();
    int cancels = 0;
    std::size_t liveAtCancel = 0;
    // searchFor() does not return while the search waits, so the press has to come from within.
    // The wait keeps the main run loop turning, and this timer fires on it every 0.01 seconds. It
    // presses once, and not before the server has received the request, so the cancel meets a
    // search that is under way.
    const auto timer = ns::RunLoop::main().addTimer(0.01, true, [&] {
        if (cancels == 0 && !emuServer_->requests().empty()) {
            ++cancels;
            liveAtCancel = OverlayWait::liveCount();
            split->doCancel();
        }
    });
    searchFor("report");
    // The timer's function refers to locals of this test and repeats, so it is stopped as soon as
    // the search is over.
    ns::RunLoop::main().cancelTimer(timer);
    EXPECT_EQ(cancels, 1);
    // Read at the moment of the press: exactly one wait was alive then, and below the count is
    // back to 0.
    EXPECT_EQ(liveAtCancel, 1u);
    // The overlay with the search's text, and its Cancel over it.
    EXPECT_EQ(recorder_->overlayShown, shown + 2) << "the search's overlay offers no Cancel";
    EXPECT_EQ(search_->overlayTexts, std::vector<std::string>{ns::localizedString("word_searching")});
    EXPECT_EQ(recorder_->overlayDepth, 0);
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    // The flag must be down again after the cancel, or it could end the next request before it
    // starts.
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_EQ(allNames(), before);
    EXPECT_FALSE(browser->viewingSearchResult());
    EXPECT_TRUE(browser->searchBarShown());
    EXPECT_EQ(browser->searchTextField()->text(), "report");
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());

    // The server answering again, the words search.
    emuServer_->clearFaults();
    // The cancelled search left "report" in the field, so it is emptied to have the keyword typed
    // just once.
    browser->searchTextField()->setText("");
    searchFor("report");
    EXPECT_TRUE(browser->viewingSearchResult());
    EXPECT_EQ(allNames().back().size(), 3u);
}

// A tapped folder's entries arrive marked with its listing (the marks are made on the listing
// worker): a folder the server lists read-only makes what lies below it read-only, and the mark
// goes once the server lists the folder writable again.
TEST_F(SortAndSearchTest, ATappedFoldersEntriesCarryTheReadOnlyMarkOfTheFolderAboveThem) {
    // Changes only the edit permission between the two rounds. The owner is Bob both times, so the
    // demo user's canEdit stays 0 and the read-only mark is tested apart from ownership.
    auto setProjectsWritable = [this](bool writable) {
        ASSERT_TRUE(tree().updateAttributes(demo(), "/SHAREFOLDER/Projects", [writable](emu::NodeAttributes& a) {
            a.owner = "bob";
            a.ownerName = "Bob Baker";
            a.editPermission = writable ? 1 : 0;
        }));
    };
    // Looks in layer 1, the listing of the shared root, by the end of the key. The return type is
    // spelled out because one branch returns a null pointer.
    auto projectsEntry = [this]() -> FinderViewController::Entry {
        for (const auto& e : browser->fileInfoTable()[1])
            if (e->uk().value_or("").ends_with("/Projects")) return e;
        return nullptr;
    };
    // Read-only comes first, so the second round proves that a mark already set is taken away
    // again and does not cling to the entries.
    for (const bool writable : {false, true}) {
        setProjectsWritable(writable);
        open(1, {"Projects"});
        const auto projects = projectsEntry();
        ASSERT_TRUE(projects);
        EXPECT_EQ(projects->isReadOnly(), !writable);
        EXPECT_EQ(projects->canEdit(), 0) << "Bob's";
        ASSERT_EQ(browser->fileInfoTable().size(), 3u);
        const auto& inside = browser->fileInfoTable()[2];
        // With an empty folder the loop below would check nothing and the test would pass without
        // proof.
        ASSERT_FALSE(inside.empty());
        for (const auto& e : inside)
            EXPECT_EQ(e->isReadOnly(), !writable) << (writable ? "writable: " : "read-only: ") << e->displayName().value_or("");
    }
}

TEST_F(SortAndSearchTest, InTheSharedTreeTheKindIsAskedAndTheOwnerSearchSendsTheOwner) {
    // Sets the author as well as the owner, so that plan.txt, which the owner search is to find,
    // joins the files of Bob's that the demo data already has.
    tree().updateAttributes(demo(), "/SHAREFILE/Projects/plan.txt", [](emu::NodeAttributes& a) {
        a.author = "bob";
        a.authorName = "Bob Baker";
        a.owner = "bob";
        a.ownerName = "Bob Baker";
    });
    open(1, {"Projects"});
    tapSearchButton();
    auto sheet = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, text("word_search"));
    // The bar waits for the answer: opening the sheet alone must not show it.
    EXPECT_FALSE(browser->searchBarShown());
    snapshot("search-kind-sheet.png");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("word_file_owner")));
    turn();
    ASSERT_TRUE(browser->searchBarShown());
    EXPECT_TRUE(browser->searchByAuthor());
    EXPECT_FALSE(browser->searchByFileName());
    EXPECT_EQ(browser->searchTextField()->placeholder(), text("word_owner_search"));
    clearRequests();
    searchFor("Bob B");
    ASSERT_EQ(searches().size(), 1u);
    // The owner kind changes the query's name to authname, and the shared tree has its own search
    // path. The space in the keyword is sent as %20.
    EXPECT_EQ(searches()[0].target, "/SHARESEARCH/Projects?authname=Bob%20B");
    // The demo data's files of Bob's, and the one made his here.
    EXPECT_EQ(currentNames(),
              (std::vector<std::string>{"brochure.pdf", "minutes.docx", "plan.txt", "scan-turned.pdf", "timetable.xlsx"}));
    EXPECT_EQ(browser->fileInfoTable()[2][0]->canEdit(), 0) << "someone else's";

    // Closed, the search button asks again; the name kind searches by file name.
    browser->closeSearch();
    turn();
    tapSearchButton();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(text("word_file_name")));
    turn();
    clearRequests();
    searchFor("plan");
    ASSERT_EQ(searches().size(), 1u);
    EXPECT_EQ(searches()[0].target, "/SHARESEARCH/Projects?filename=plan");
}

TEST_F(SortAndSearchTest, TheSearchButtonFollowsTheFolderAndTheNetwork) {
    turn();
    ASSERT_TRUE(browser->searchButton());
    EXPECT_FALSE(browser->searchButton()->isEnabled()) << "no current folder";
    open(0, {"Desk"});
    EXPECT_TRUE(browser->searchButton()->isEnabled());
    tapSearchButton();
    ASSERT_TRUE(browser->searchBarShown());
    // An offline copy as the current folder: disabled, the bar closed.
    auto offline = std::make_shared<fileInformation>();
    // Same key and name as the folder on the server. Only the offline mark differs, so the
    // disabled button can come from nothing else.
    offline->setUk(std::string("/FOLDER/Desk"));
    offline->setDisplayName(std::string("Desk"));
    offline->setIsOffLineMode(true);
    browser->changeCurrentDirInfo(offline);
    turn();
    EXPECT_FALSE(browser->searchButton()->isEnabled());
    EXPECT_FALSE(browser->searchBarShown());
    // No network: disabled.
    CurrentNetworkStatus::setDebug(true);
    // The layers are dropped and the root opened afresh after each change of the network state, so
    // the button is worked out again under the new state.
    browser->resetFileData();
    open(0, {});
    EXPECT_FALSE(browser->searchButton()->isEnabled());
    // The setting is process-wide, so it has to be turned back here for the rest of this test and
    // for the tests after it.
    CurrentNetworkStatus::setDebug(false);
    browser->resetFileData();
    open(0, {"Desk"});
    EXPECT_TRUE(browser->searchButton()->isEnabled());
}

// ----------------------------------------------------------------------------- typing limits

TEST_F(SortAndSearchTest, TypingAndPastingStopAtEachFieldsLimit) {
    // Opens Desk, which gives the make-folder dialog and the search a current folder and puts the
    // PDF to be renamed in layer 2.
    open(0, {"Desk"});
    const auto pdf = browser->fileInfoTable()[2][static_cast<std::size_t>(rowOf(*browser, 2, "b-report.pdf"))];
    // A record made by hand is enough here, because the rename dialog is only opened and cancelled
    // and the server is never asked about it.
    auto shortcut = std::make_shared<fileInformation>();
    shortcut->setDisplayName(std::string("abc.pdf.fvrt"));
    shortcut->setFileExt(21);
    shortcut->setUk(std::string("/FILE/Desk/abc.pdf.fvrt"));
    // Longer than the largest limit, 256, so the paste has to be cut in each case.
    const std::string longText(300, 'x');
    struct Case {
        const char* what;
        std::function<std::shared_ptr<ui::TextField>()> field;
        std::size_t limit;  // of the field's text
    };
    // Returns a function that opens the dialog only when its case runs. The target is captured by
    // copy, since the call that received it has long returned by then.
    const auto renameField = [this](const Entry& target) {
        return [this, target] {
            browser->setLongTouchedInfo(target);
            browser->showRenameDialog(target);
            turn();
            return ui::ScreenInspector::alertTextField(0);
        };
    };
    // The rename limits leave room for the part the user does not type, out of 200: ".pdf" takes 4
    // and leaves 196, ".pdf.fvrt" takes 9 and leaves 191. The make-folder field has the full 200,
    // and the keyword field has a limit of its own, 256.
    const std::vector<Case> cases = {
        {"the rename field of report.pdf counts the extension kept", renameField(pdf), 196},
        {"the rename field of a shortcut leaves room for its inner extension", renameField(shortcut), 191},
        {"the make-folder field", [this] {
             browser->setLongTouchedInfo(nullptr);
             browser->toMakeDir();
             turn();
             return ui::ScreenInspector::alertTextField(0);
         }, 200},
        {"the keyword field", [this] {
             // Taps the button only while the bar is closed, as a tap with an empty keyword would
             // close an open bar.
             if (!browser->searchBarShown()) tapSearchButton();
             return browser->searchTextField();
         }, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto field = c.field();
        ASSERT_TRUE(field);
        ASSERT_TRUE(ui::TestInput::typeInto(field, ""));
        // Paste a long text over everything: only the beginning that fits goes in.
        ASSERT_TRUE(ui::TestInput::performEditAction("selectAll:") || field->text().empty());
        ASSERT_TRUE(ui::TestInput::paste(longText));
        EXPECT_EQ(field->text(), std::string(c.limit, 'x'));
        // Typing more adds nothing; deleting and typing again fills the last place.
        ASSERT_TRUE(ui::TestInput::typeText("yz"));
        EXPECT_EQ(field->text().size(), c.limit);
        // With one character gone a single place is free: of "yz" the y goes in and the z is
        // dropped.
        ASSERT_TRUE(ui::TestInput::deleteBackward());
        ASSERT_TRUE(ui::TestInput::typeText("yz"));
        EXPECT_EQ(field->text(), std::string(c.limit - 1, 'x') + "y");
        // Characters beyond the basic plane count two units each.
        ASSERT_TRUE(ui::TestInput::deleteBackward(2));
        // Two places are free and the pasted text needs four, two for each character. The first
        // fits exactly, and the second is left out whole. The full text is compared and not its
        // size, because size() counts bytes and such a character takes four in UTF-8.
        ASSERT_TRUE(ui::TestInput::paste("\xF0\x9F\x93\x84\xF0\x9F\x93\x84"));
        EXPECT_EQ(field->text(), std::string(c.limit - 2, 'x') + "\xF0\x9F\x93\x84");
        field->resignFirstResponder();
        // The dialogs are cancelled: nothing is renamed or made.
        if (ui::ScreenInspector::currentAlert()) {
            // The keyword field has no dialog, so the cancel is pressed only when one is open. The
            // next case then starts from the plain screen.
            ASSERT_TRUE(ui::ScreenInspector::tapButton(text("alert_cancel")));
        }
        turn();
    }
}

}  // namespace
}  // namespace browsertest
