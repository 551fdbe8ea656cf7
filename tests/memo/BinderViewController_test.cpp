// The binder tab against the emulator, driven by taps: its layout at both column widths (memo
// column, tables, separator, status toolbar), the binders in each binder order with the header's
// default binder and one listing per refresh, opening a binder into this month's memos, the
// binder search, the option menu's rename (empty name, a paste past 200, the open binder and
// another one) and delete (the open binder's column closes), the memo search (request path,
// case-insensitive title test, deletion of a hit runs it again), "REFRESH_CONTENT" after a
// memo is saved, and the status bar with its information area and notice icon.
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "Classes/data/AppConfig.h"
#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/frame/TabStatusBar.h"
#include "Classes/frame/TodayInfoView.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/memo/BinderMemoListViewController.h"
#include "Classes/memo/BinderViewController.h"
#include "Classes/memo/BinderViews.h"
#include "Classes/memo/FormerMemoViewController.h"
#include "Classes/memo/MemoBottomView.h"
#include "Classes/memo/MemoBinderStore.h"
#include "Classes/memo/SelectBinderViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/memo/MemoScreenTestSupport.h"
#include "tests/support/PortHold.h"
#include "tools/emulator/DemoMemoChat.h"

namespace {

using memotest::MemoScreenTest;
using ui::TestInput;
using Rect = cg::Rect;

// The split view and the right tab bar that the openers present from are the test's root.
class TabDelegate : public memotest::SplitViewDelegate {
public:
    std::shared_ptr<ui::ViewController> openerRightTabBarController() const override { return split.lock(); }
};

class BinderTabTest : public MemoScreenTest {
protected:
    void SetUp() override {
        MemoScreenTest::SetUp();
        auto delegate = std::make_shared<TabDelegate>();
        delegate->split = root_;
        replaceDelegate(delegate);
        // The demo binders and this month's memos; then the binders changed in this order.
        emu::seedDemoMemosAndChat(tree(), kCompany, std::time(nullptr));
        const auto now = static_cast<std::int64_t>(ns::now() * 1000);
        tree().setTimestamp(demo(), "/FOLDER/.MEMO./Site notes", now - 30'000);
        tree().setTimestamp(demo(), "/FOLDER/.MEMO./議事録", now - 20'000);
        tree().setTimestamp(demo(), "/FOLDER/.MEMO./Weekly plans", now - 10'000);
        manager_->setCurrentBinderName(std::nullopt);
        setStyle(0);
    }
    void TearDown() override {
        if (tab) {
            tab->view()->removeFromSuperview();
            tab.reset();
        }
        MemoScreenTest::TearDown();
    }

    void setStyle(std::int64_t style) {
        manager_->setCurrentBinderViewStyle(std::make_shared<const BinderViewStyle>(style));
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(style));
    }
    static std::string month() { return Path::partialCurrentMouthPathFromDate(); }
    static double columnWidth(std::int64_t style) { return double(BinderViewStyle(style).binderViewWidth()); }

    // The tab as the main window shows it: made by the module's factory for the binder tab kind,
    // its view in the window, then appearing and told it is the selected tab.
    void openTab() {
        tab = std::make_shared<BinderViewController>();
        ASSERT_EQ(tab->rightTabKind(), AppConfig::kRightTabBinder);
        root_->addChildViewController(tab);
        tab->view()->setFrame({0, 0, columnWidth(currentStyle) + 321, 768});
        root_->view()->addSubview(tab->view());
        tab->didMoveToParentViewController(root_.get());
        tab->viewWillAppear(false);
        tab->viewDidAppear(false);
        clearRequests();
        tab->doManualWillAppear();
        settle();
    }
    // Waits for the tab's and the memo list's listings to come back.
    void settle() {
        ASSERT_TRUE(waitFor([this] {
            return tab->pendingRequests() == 0 && (!tab->memoList() || tab->memoList()->pendingRequests() == 0);
        }));
        turn();
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& binder : tab->dataArray()) out.push_back(SelectBinderViewController::shownName(*binder));
        return out;
    }
    std::vector<std::string> memoTitles() const {
        std::vector<std::string> out;
        for (const auto& memo : tab->memoList()->dataArray())
            out.push_back(memoDisplayNameFromPath(memo->displayName().value_or("")));
        return out;
    }
    std::string header() const { return tab->headerView()->binderDefaultTitle()->text(); }
    static void tapRow(const std::shared_ptr<ui::TableView>& table, long row) {
        const Rect r = table->rectForRowAtIndexPath({0, row});
        TestInput::tap(table, {r.midX(), r.midY() - table->contentOffset().y});
        turn();
    }
    void openBinder(const std::string& name) {
        const auto all = rows();
        const auto at = std::find(all.begin(), all.end(), name);
        ASSERT_NE(at, all.end()) << name;
        tapRow(tab->bindertableView(), at - all.begin());
        settle();
    }
    // Taps the option button of a row, then the sheet's button titled `choice`.
    static void option(const std::shared_ptr<ui::TableView>& table, long row, const std::string& choice) {
        auto cell = std::dynamic_pointer_cast<VHBinderViewCell>(table->cellForRowAtIndexPath({0, row}));
        ASSERT_TRUE(cell);
        TestInput::tap(cell->optionBtn());
        turn();
        ASSERT_TRUE(answer(choice)) << ui::ScreenInspector::describeScreen();
    }
    std::vector<std::string> paths(const std::string& method, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& r : requests(method, prefix)) out.push_back(r.path);
        return out;
    }
    void search(const std::string& text) {
        TestInput::tap(tab->binderNavigationBar(), {300, 22});
        turn();
        ASSERT_TRUE(tab->searchBar());
        ASSERT_TRUE(tab->searchBar()->superview());
        tab->searchBar()->setText(text);
        TestInput::pressReturn();
        turn();
    }

    std::int64_t currentStyle = 0;
    std::shared_ptr<BinderViewController> tab;
};

TEST_F(BinderTabTest, LayoutAtBothWidths) {
    for (std::int64_t style : {0, 1}) {
        SCOPED_TRACE(style);
        currentStyle = style;
        setStyle(style);
        if (tab) tab->view()->removeFromSuperview();
        openTab();
        const double w = columnWidth(style);
        EXPECT_EQ(tab->binderNavigationBar()->frame(), (Rect{0, 64, 320, 44}));
        EXPECT_EQ(tab->headerView()->frame(), (Rect{0, 108, 320, 44}));
        EXPECT_EQ(tab->bindertableView()->frame(), (Rect{0, 152, 320, 572}));
        EXPECT_EQ(tab->labelLineBar()->frame(), (Rect{320, 64, 1, 660}));
        EXPECT_EQ(tab->bottomToolBar()->frame(), (Rect{0, 724, w + 321, 44}));
        EXPECT_EQ(w + 321, style == 0 ? 702 : 1024);
        EXPECT_FALSE(tab->nav());
        openBinder("Site notes");
        ASSERT_TRUE(tab->nav());
        EXPECT_EQ(tab->nav()->view()->frame(), (Rect{321, 64, w, 660}));
        EXPECT_EQ(tab->memoList()->tableView()->frame(), (Rect{0, 44, w, 572}));
        EXPECT_EQ(tab->memoList()->headerView()->frame(), (Rect{0, 0, w, 44}));
        EXPECT_EQ(tab->memoList()->headerView()->lineLabel()->frame().width(), 704);
        EXPECT_TRUE(tab->memoList()->tableView()->tableFooterView());
        snapshot(style == 0 ? "binder-tab-702.png" : "binder-tab-1024.png");
        ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
        turn();
        snapshot(style == 0 ? "binder-tab-702-dark.png" : "binder-tab-1024-dark.png");
        ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Light);
        turn();
    }
    // The left column shown again: the memo table and the toolbar follow, the column's frame not.
    setStyle(0);
    tab->refreshStyle();
    EXPECT_EQ(tab->memoList()->tableView()->frame(), (Rect{0, 44, 381, 572}));
    EXPECT_EQ(tab->bottomToolBar()->frame(), (Rect{0, 724, 702, 44}));
    EXPECT_EQ(tab->nav()->view()->frame(), (Rect{321, 64, 703, 660}));
}

TEST_F(BinderTabTest, BinderOrdersKeepTheNewestAsTheDefaultBinder) {
    struct Case {
        std::int64_t sortType;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {7, {"Weekly plans", "議事録", "Site notes"}},
        {0, {"Site notes", "Weekly plans", "議事録"}},
        {1, {"議事録", "Weekly plans", "Site notes"}},
    };
    openTab();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sortType);
        manager_->setBinderSortType(c.sortType);
        clearRequests();
        tab->doManualWillAppear();
        settle();
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(header(), "Weekly plans");
        EXPECT_EQ(paths("GET", "/MEMOCAT/"), std::vector<std::string>{"/MEMOCAT/.MEMO."}) << "one listing";
        auto cell = std::dynamic_pointer_cast<VHBinderViewCell>(tab->bindertableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->labTimeSize()->text(), c.rows[0]);
        EXPECT_EQ(cell->labName()->text().rfind(ns::localizedString("binder_update_time").substr(0, 3), 0), 0u);
    }
    // The header's button starts a memo in the newest binder, whichever is open.
    manager_->setBinderSortType(7);
    openBinder("Site notes");
    TestInput::tap(tab->headerView()->binderDefaultBtn());
    turn(0.5);
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>("Weekly plans"));
    EXPECT_TRUE(std::dynamic_pointer_cast<NewMemoEditViewController>(root_->presentedViewController()));
}

TEST_F(BinderTabTest, NoBinderOnTheServer) {
    for (const char* binder : {"Site notes", "議事録", "Weekly plans"}) tree().remove(demo(), std::string("/FOLDER/.MEMO./") + binder, {});
    manager_->setCurrentBinderName(std::string("Gone"));
    openTab();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(header(), ns::localizedString("word_default_binder"));
    EXPECT_FALSE(manager_->currentBinderName());
}

TEST_F(BinderTabTest, OpeningBindersShowsThisMonthsMemos) {
    openTab();
    clearRequests();
    openBinder("Site notes");
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>("Site notes"));
    EXPECT_EQ(tab->memoList()->homeDirPath(), "/MEMOCAT/.MEMO./Site notes/" + month());
    EXPECT_EQ(paths("GET", "/MEMOCAT/.MEMO./"), std::vector<std::string>{"/MEMOCAT/.MEMO./Site%20notes/" + month()});
    const auto titles = memoTitles();
    EXPECT_EQ(titles.size(), 2u);
    EXPECT_EQ(tab->memoList()->headerView()->binderDefaultTitle()->text(), "Site notes");
    for (const auto& memo : tab->memoList()->dataArray()) {
        EXPECT_TRUE(memo->isBinder());
        EXPECT_EQ(memo->fileExt(), 5);
    }
    openBinder("議事録");
    EXPECT_EQ(memoTitles(), std::vector<std::string>{"定例会議: 工程の確認と次回の予定"});
    // Shown again: the column hides until the next tap.
    tab->doManualWillAppear();
    settle();
    EXPECT_TRUE(tab->nav()->view()->isHidden());
    openBinder("Weekly plans");
    EXPECT_FALSE(tab->nav()->view()->isHidden());
}

TEST_F(BinderTabTest, BinderSearch) {
    openTab();
    clearRequests();
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"nothing like it", {}},
        {"site", {}},  // case matters
        {"Notes", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        search(c.text);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_FALSE(manager_->currentBinderName()) << "unchanged while nothing matches";
    }
    EXPECT_TRUE(paths("GET", "/MEMOCAT/").empty()) << "filtered without a request";
    EXPECT_FALSE(tab->nav()) << "no memo column opened";
    snapshot("binder-tab-search.png");
    // Matches while no binder is open: the first becomes current.
    search("e");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Weekly plans", "Site notes"}));
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>("Weekly plans"));
    // With a current binder a match leaves it.
    search("notes");
    EXPECT_EQ(rows(), std::vector<std::string>{"Site notes"});
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>("Weekly plans"));
    // Cancel: the whole list from the server.
    TestInput::tap(tab->searchBar()->cancelButton());
    settle();
    EXPECT_FALSE(tab->searchBar()->superview());
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(BinderTabTest, RenameBinders) {
    openTab();
    openBinder("Site notes");
    const auto renameRow = [&](const std::string& name) {
        const auto all = rows();
        option(tab->bindertableView(), std::find(all.begin(), all.end(), name) - all.begin(),
               ns::localizedString("menu_file_rename"));
        auto field = ui::ScreenInspector::alertTextField(0);
        EXPECT_TRUE(field);
        return field;
    };
    // An empty name: refused, nothing sent, the dialog state cleared.
    auto field = renameRow("Site notes");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "Site notes");
    EXPECT_EQ(field->tag(), BinderViewController::kRenameFieldTag);
    EXPECT_TRUE(commonAppDelegate::configDefine()->isShowRenameDialog());
    snapshot("binder-tab-rename.png");
    field->setText("");
    clearRequests();
    NeighbourServices::clearRecordedAlerts();
    ASSERT_TRUE(answer(ns::localizedString("alert_ok")));
    EXPECT_FALSE(commonAppDelegate::configDefine()->isShowRenameDialog());
    ASSERT_EQ(NeighbourServices::recordedAlerts().size(), 1u);
    EXPECT_EQ(NeighbourServices::recordedAlerts()[0].message.value_or(""),
              ns::localizedString("binder_rename_binder_enter_new_name"));
    EXPECT_TRUE(paths("PUT", "/MEMOCAT/").empty());

    // Past 200 units: the paste is cut to what fits.
    field = renameRow("Site notes");
    ASSERT_TRUE(field);
    TestInput::tap(field);
    field->setText(std::string(195, 'n'));
    field->setSelectedRange({195, 0});
    ASSERT_TRUE(TestInput::paste("0123456789"));
    EXPECT_EQ(field->text(), std::string(195, 'n') + "01234");
    ASSERT_TRUE(TestInput::typeText("x"));
    EXPECT_EQ(ns::utf16Length(field->text()), 200u);
    ASSERT_TRUE(answer(ns::localizedString("alert_cancel")));

    // The open binder: the memo column follows it.
    field = renameRow("Site notes");
    ASSERT_TRUE(field);
    field->setText("Site diary");
    clearRequests();
    ASSERT_TRUE(answer(ns::localizedString("alert_ok")));
    settle();
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>("Site diary"));
    EXPECT_EQ(tab->memoList()->homeDirPath(), "/MEMOCAT/.MEMO./Site diary/" + month());
    EXPECT_EQ(memoTitles().size(), 2u);
    EXPECT_TRUE(tree().find(demo(), "/FOLDER/.MEMO./Site diary").has_value());
    const auto renamed = rows();
    EXPECT_EQ(std::count(renamed.begin(), renamed.end(), "Site diary"), 1);

    // Another binder: it becomes current while the column keeps its path.
    field = renameRow("議事録");
    ASSERT_TRUE(field);
    field->setText("Minutes");
    ASSERT_TRUE(answer(ns::localizedString("alert_ok")));
    settle();
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>("Minutes"));
    EXPECT_EQ(tab->memoList()->homeDirPath(), "/MEMOCAT/.MEMO./Site diary/" + month());
}

TEST_F(BinderTabTest, DeletingTheOpenBinderClosesTheMemoColumn) {
    openTab();
    openBinder("Weekly plans");
    ASSERT_TRUE(tab->nav()->view()->superview());
    const auto all = rows();
    option(tab->bindertableView(), std::find(all.begin(), all.end(), "Weekly plans") - all.begin(),
           ns::localizedString("menu_file_delete"));
    EXPECT_EQ(alertMessage(), ns::localizedString("delete_binder_confirm"));
    ASSERT_TRUE(answer(ns::localizedString("alert_ok")));
    settle();
    EXPECT_FALSE(tree().find(demo(), "/FOLDER/.MEMO./Weekly plans").has_value());
    EXPECT_FALSE(manager_->currentBinderName());
    EXPECT_FALSE(tab->nav()->view()->superview());
    EXPECT_EQ(rows(), (std::vector<std::string>{"議事録", "Site notes"}));
    // The next tap attaches the column again.
    openBinder("Site notes");
    EXPECT_TRUE(tab->nav()->view()->superview());
}

TEST_F(BinderTabTest, MemoSearchAndDeletingAHit) {
    openTab();
    openBinder("Site notes");
    auto list = tab->memoList();
    // The search item of the column's navigation bar.
    auto bar = tab->nav()->navigationBar();
    TestInput::tap(bar, {bar->bounds().width() - 22, 22});
    turn();
    ASSERT_TRUE(list->searchBar() && list->searchBar()->superview());
    EXPECT_EQ(list->searchBar()->frame(), (Rect{0, 0, 381, 44}));
    snapshot("binder-memo-search.png");
    clearRequests();
    list->searchBar()->setText("Scaffold 検査");
    TestInput::pressReturn();
    settle();
    // The key encoded by the list and again by the facade, sent for the binder's folder.
    const auto sent = requests("GET", "/MEMOSEARCH/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/MEMOSEARCH/.MEMO./Site%20notes");
    EXPECT_EQ(sent[0].query, "filename=" + urlEncoded(urlEncoded("Scaffold 検査")));
    EXPECT_TRUE(list->isSearchResultStatus());
    EXPECT_TRUE(memoTitles().empty());

    TestInput::tap(list->searchBar());
    list->searchBar()->setText("Scaffold insp");
    TestInput::pressReturn();
    settle();
    ASSERT_EQ(memoTitles(), (std::vector<std::string>{"Scaffold inspection passed.", "Scaffold inspection passed."}));
    EXPECT_EQ(list->searchKey(), "Scaffold insp");

    // Deleting the hit runs the same search again.
    clearRequests();
    option(list->tableView(), 0, ns::localizedString("menu_file_delete"));
    EXPECT_EQ(alertMessage(), ns::localizedString("binder_delete_note_confirm"));
    ASSERT_TRUE(answer(ns::localizedString("alert_ok")));
    settle();
    // The hit's key path, escaped once more (its name holds the encoded title).
    const auto deleted = paths("DELETE", "/");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].rfind("/FILE/.MEMO./Site%20notes/", 0), 0u) << deleted[0];
    EXPECT_NE(deleted[0].find("Scaffold%2520inspection"), std::string::npos) << deleted[0];
    EXPECT_EQ(paths("GET", "/MEMOSEARCH/").size(), 1u);
    EXPECT_EQ(memoTitles().size(), 1u) << "the other month's hit stays";
    EXPECT_TRUE(list->isSearchResultStatus());

    // Leaving the tab ends the search state.
    tab->doManualWillDisAppear();
    EXPECT_FALSE(list->isSearchResultStatus());
    EXPECT_FALSE(list->searchBar()->superview());
}

TEST_F(BinderTabTest, FooterAndHistoryVisitEndTheSearchState) {
    openTab();
    openBinder("Site notes");
    auto list = tab->memoList();
    ASSERT_TRUE(list->formerMemoButton());
    EXPECT_EQ(list->formerMemoButton()->titleForState(ui::ControlStates::Normal),
              std::optional<std::string>(ns::localizedString("get_former_memo")));
    list->doSearch();
    list->searchBar()->setText("Scaffold");
    TestInput::pressReturn();
    settle();
    ASSERT_TRUE(list->isSearchResultStatus());
    EXPECT_EQ(memoTitles().size(), 2u) << "this month's and last month's";
    // The footer is as wide as the screen; its visible part is tapped.
    TestInput::tap(list->formerMemoButton(), {40, 21});
    turn(0.5);
    EXPECT_EQ(list->formerMemoRequests(), 1);
    EXPECT_TRUE(list->isNeedRefresh2());
    auto years = std::dynamic_pointer_cast<FormerMemoViewController>(tab->nav()->topViewController());
    ASSERT_TRUE(years) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(years->title(), ns::localizedString("binder_year_title"));
    // Back from the history: the month again, the bar gone.
    tab->nav()->popViewController(false);
    settle();
    EXPECT_FALSE(list->isSearchResultStatus());
    EXPECT_FALSE(list->searchBar()->superview());
    EXPECT_EQ(memoTitles().size(), 2u);
}

TEST_F(BinderTabTest, SavingAMemoReloadsBothLists) {
    openTab();
    openBinder("Weekly plans");
    tapRow(tab->memoList()->tableView(), 0);
    ASSERT_TRUE(waitFor([this] { return root_->presentedViewController() != nullptr; }));
    turn(0.3);
    clearRequests();
    // The editor's close posts "REFRESH_CONTENT".
    ns::NotificationCenter::defaultCenter().post(BinderViewController::kRefreshContentNotification);
    settle();
    EXPECT_EQ(paths("GET", "/MEMOCAT/.MEMO."),
              (std::vector<std::string>{"/MEMOCAT/.MEMO.", "/MEMOCAT/.MEMO./Weekly%20plans/" + month()}));

    // A new memo in the oldest binder makes it the newest: its time moves on and the header names it.
    const auto timeOf = [this](const std::string& name) {
        for (const auto& binder : tab->dataArray())
            if (SelectBinderViewController::shownName(*binder) == name) return dateFromRFC1123(binder->lastModifiedTime());
        return std::optional<ns::Date>();
    };
    const auto before = timeOf("Site notes");
    ASSERT_TRUE(before);
    EXPECT_EQ(header(), "Weekly plans");
    manager_->setCurrentBinderName(std::string("Site notes"));
    ASSERT_EQ(writeNewMemo("Scaffold checked.").code, CloudServiceResult::kSuccess);
    ns::NotificationCenter::defaultCenter().post(BinderViewController::kRefreshContentNotification);
    settle();
    EXPECT_EQ(header(), "Site notes");
    const auto after = timeOf("Site notes");
    ASSERT_TRUE(after);
    EXPECT_GT(*after, *before);
}

// A memo of a binder edited and saved while the server is gone, then opened again from its binder
// with the server back (its Save still waiting on the queue) and edited once more: it opens with
// the waiting text, and the memo ends in its binder, once, with both edits.
TEST_F(BinderTabTest, AMemoSavedWhileTheServerIsGoneIsEditedOnTopOfItsWaitingSave) {
    openTab();
    openBinder("Weekly plans");
    ASSERT_FALSE(tab->memoList()->dataArray().empty());
    const std::string key = tab->memoList()->dataArray()[0]->uk().value_or("");
    const std::string id = ns::lastPathComponent(key).substr(0, kMemoIdLength);
    const std::string original = tree().content(demo(), key).value_or("");
    ASSERT_FALSE(original.empty()) << key;
    const auto openFromTheList = [&]() -> std::shared_ptr<NewMemoEditViewController> {
        tapRow(tab->memoList()->tableView(), 0);
        EXPECT_TRUE(waitFor([this] { return root_->presentedViewController() != nullptr; }));
        turn(0.3);
        auto editor = std::dynamic_pointer_cast<NewMemoEditViewController>(root_->presentedViewController());
        if (!editor) {
            std::string said;
            for (const auto& alert : ui::ScreenInspector::presentedAlerts()) said += alert.info.title + " / " + alert.info.message + "\n";
            for (const auto& alert : NeighbourServices::recordedAlerts()) said += alert.message.value_or("") + "\n";
            ADD_FAILURE() << said << ui::ScreenInspector::describeScreen();
        }
        return editor;
    };
    const auto editAndSave = [&](const std::shared_ptr<NewMemoEditViewController>& editor, const std::string& added) {
        TestInput::tap(editor->oprationsView()->button(0));
        editor->detailTextField()->setSelectedRange({ns::utf16Length(editor->detailTextField()->text()), 0});
        EXPECT_TRUE(TestInput::typeText(added));
        const cg::Rect r = editor->toolbar()->frameForItem(*editor->buttonSave());
        TestInput::tap(editor->toolbar(), {r.midX(), r.midY()});
        turn(0.3);
        closeAlerts();
        EXPECT_TRUE(waitFor([&] { return root_->presentedViewController() == nullptr; }, 5));
    };
    auto editor = openFromTheList();
    ASSERT_TRUE(editor);
    const std::string shown = editor->detailTextField()->text();
    EXPECT_EQ(ns::replacingOccurrences(original, "\r\n", "\n"), shown);
    const auto port = static_cast<std::uint16_t>(emuServer_->port());
    emuServer_->stop();
    // Held while the server is gone, so that no other test process's server takes the port.
    testsupport::PortHold gone(port);
    editAndSave(editor, " v2");
    // The move failed with the server gone: the text waits on the queue.
    ASSERT_EQ(queuedUploads().size(), 1u);

    gone.release();
    emuServer_->start();
    NeighbourServices::clearRecordedAlerts();
    // The binders listed again (their listing failed while the server was gone).
    tab->doManualWillAppear();
    settle();
    openBinder("Weekly plans");
    editor = openFromTheList();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->detailTextField()->text(), shown + " v2") << "opened with the text its waiting Save keeps";
    editAndSave(editor, " v3");
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
    ASSERT_EQ(queuedUploads().size(), 2u);

    StorageServiceLogic::startBatch(true);
    ASSERT_TRUE(waitFor([&] { return queuedUploads().empty(); }));
    std::vector<std::string> ours;
    for (const auto& path : tree().listing(demo(), "/FOLDER/.MEMO."))
        if (path.find(id) != std::string::npos) ours.push_back("/FILE" + path);
    ASSERT_EQ(ours.size(), 1u) << ::testing::PrintToString(tree().listing(demo(), "/FOLDER/.MEMO."));
    EXPECT_EQ(ours[0].rfind("/FILE/.MEMO./Weekly plans/", 0), 0u) << ours[0];
    EXPECT_EQ(tree().content(demo(), ours[0]), std::optional<std::string>(original + " v2 v3"));
    (void)shown;
}

TEST_F(BinderTabTest, StatusBarAndNotice) {
    auto record = commonAppDelegate::configDefine();
    config_->setFinderShowUserName(true);
    config_->setFinderShowSpaceUsage(true);
    record->setFullName(std::string("Demo User"));
    record->setUsedSpaceSize(std::string("1048576"));
    record->setSpaceSize(std::string("10737418240"));
    StorageServiceLogic::startBatch(true);
    ASSERT_FALSE(StorageServiceLogic::isForceStop());
    openTab();
    auto bar = tab->statusBar();
    const double h = 44;
    const auto widthOf = [](const std::shared_ptr<ui::Label>& label) {
        return ui::sizeWithFont(label->text(), label->font()).width;
    };
    EXPECT_EQ(tab->spaceLabel()->text(), "1.0 MB / 10.0 GB  ");
    EXPECT_EQ(tab->userNameLabel()->text(), ns::localizedFormat("custom_user_name", std::string("Demo User")));
    const double m = std::max(widthOf(tab->userNameLabel()), widthOf(tab->spaceLabel()));
    EXPECT_DOUBLE_EQ(bar->informationAreaMaxLabelWidth(), m);
    EXPECT_EQ(tab->informationArea()->frame(), (Rect{702 - (m + h - 2), 0, m + h - 2, h}));
    EXPECT_EQ(tab->notificationIconView()->frame(), (Rect{m + h - 2 - 40, 2, 40, 40}));
    EXPECT_EQ(tab->userNameLabel()->frame(), (Rect{0, 0, m, h / 2}));
    EXPECT_EQ(tab->spaceLabel()->frame(), (Rect{0, (h - h / 2) / 2, m, h / 2}));
    EXPECT_TRUE(tab->userNameLabel()->isHidden());
    EXPECT_TRUE(tab->spaceLabel()->isHidden());

    // Neither text: only the icon is placed; the label rows are not laid out again (they only
    // follow the area's width, as flexible-width subviews do).
    const Rect nameFrame = tab->userNameLabel()->frame();
    record->setFullName(std::nullopt);
    record->setUsedSpaceSize(std::nullopt);
    tab->doManualWillAppear();
    settle();
    EXPECT_EQ(tab->informationArea()->frame(), (Rect{702 - 42, 0, 42, h}));
    EXPECT_EQ(tab->userNameLabel()->frame().origin, nameFrame.origin);
    EXPECT_EQ(tab->userNameLabel()->frame().height(), nameFrame.height());
    EXPECT_EQ(tab->notificationIconView()->frame(), (Rect{2, 2, 40, 40}));

    // The upload queue being stopped: the stopping text, shown and centred.
    StorageServiceLogic::forceStopBatch();
    ASSERT_TRUE(StorageServiceLogic::isForceStop());
    tab->doManualWillAppear();
    settle();
    EXPECT_EQ(tab->spaceLabel()->text(), ns::localizedString("button_upload_stoping"));
    EXPECT_FALSE(tab->spaceLabel()->isHidden());
    EXPECT_EQ(tab->spaceLabel()->frame().midY(), h / 2);
    snapshot("binder-tab-stopping.png");

    // A notice from a request's thread: stored there, the icon unread on the main thread.
    const auto read = ui::Image::named(TabStatusBar::kNoticeRead);
    const auto unread = ui::Image::named(TabStatusBar::kNoticeUnread);
    ASSERT_TRUE(read && unread);
    commonAppDelegate::settings()->setNotificationViewed(true);
    tab->refreshAnimatingNotification();
    EXPECT_EQ(tab->notificationIconView()->image(), read);
    const auto post = [](ns::Value info) {
        std::thread([info] {
            ns::Notification n;
            n.name = TabStatusBar::kNoticeChanged;
            n.userInfo = info;
            ns::NotificationCenter::defaultCenter().post(n);
        }).join();
    };
    post(ns::Value());  // no user info: nothing changes
    turn();
    EXPECT_EQ(tab->notificationIconView()->image(), read);
    EXPECT_TRUE(commonAppDelegate::settings()->notificationViewed());
    post(ns::Value::dictionary({{"Information", ns::Value("Maintenance tonight")}}));
    EXPECT_EQ(record->information(), std::optional<std::string>("Maintenance tonight")) << "stored on the posting thread";
    turn();
    EXPECT_EQ(tab->notificationIconView()->image(), unread);

    // Opening it: a popover of 667 x 665 on the area, arrow down; read.
    TestInput::tap(tab->informationArea());
    turn();
    auto notice = std::dynamic_pointer_cast<TodayInfoView>(root_->presentedViewController());
    ASSERT_TRUE(notice) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(notice->preferredContentSize(), (cg::Size{667, 665}));
    EXPECT_EQ(notice->popoverPresentationController()->sourceView(), tab->informationArea());
    EXPECT_EQ(notice->popoverPresentationController()->permittedArrowDirections(), ui::PopoverArrowDirection::Down);
    EXPECT_EQ(tab->notificationIconView()->image(), read);
    EXPECT_TRUE(commonAppDelegate::settings()->notificationViewed());
    snapshot("binder-tab-notice.png");
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    turn();
    snapshot("binder-tab-notice-dark.png");
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Light);
    turn();
    ui::ScreenInspector::tapOutside();
    turn();
    // Opening it again keeps it read; an empty notice keeps the read icon.
    TestInput::tap(tab->informationArea());
    turn();
    EXPECT_EQ(tab->notificationIconView()->image(), read);
    ui::ScreenInspector::tapOutside();
    post(ns::Value::dictionary({{"Information", ns::Value("")}}));
    turn();
    EXPECT_EQ(tab->notificationIconView()->image(), read);
}

// Each stalled read holds a server thread until the server stops: room for all of them.
class BinderTabStallTest : public BinderTabTest {
protected:
    BinderTabStallTest() { serverThreads_ = 6; }
};

// A server that takes the connection and never answers the tab's reads (the binders, the open
// binder's memos, a memo search), each made on a worker: the wait's overlay offers its Cancel,
// which ends it; the lists shown stay, nothing read is applied later, and nothing is said.
TEST_F(BinderTabStallTest, TheOverlaysCancelEndsAReadTheServerNeverAnswers) {
    struct Case {
        const char* name;
        const char* stalled;  // the request's path prefix
        std::function<void(BinderViewController&)> start;
    };
    const Case cases[] = {
        {"binders", "/MEMOCAT/.MEMO.", [](BinderViewController& tab) { tab.refreshDataBackGroud(); }},
        {"memos", "/MEMOCAT/.MEMO./Site%20notes/", [](BinderViewController& tab) { tab.memoList()->refreshDataBackGroud(); }},
        {"memo search", "/MEMOSEARCH/", [](BinderViewController& tab) { tab.memoList()->doSearchText("Scaffold"); }},
    };
    openTab();
    openBinder("Site notes");
    const auto binders = rows();
    const auto memos = memoTitles();
    ASSERT_EQ(binders.size(), 3u);
    ASSERT_EQ(memos.size(), 2u);
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emuServer_->setFault(c.stalled, emu::Fault{.stall = true});
        clearRequests();
        ui::ScreenInspector::clearAlertLog();
        const int withCancel = recorder_->overlayShown;

        c.start(*tab);
        EXPECT_EQ(recorder_->overlayShown, withCancel + 1) << "the wait's overlay offers no Cancel";
        ASSERT_TRUE(waitFor([&] { return !requests("GET", c.stalled).empty(); }));
        EXPECT_EQ(OverlayWait::liveCount(), 1u);

        std::make_shared<VarnholtHDSplitViewController>()->doCancel();
        EXPECT_FALSE(requestCancelFlag.load()) << "the Cancel left the process's flag up for the next request";
        // The worker comes back (its request ended by the Cancel) and what it has is dropped.
        settle();
        EXPECT_EQ(OverlayWait::liveCount(), 0u);
        EXPECT_EQ(rows(), binders);
        EXPECT_EQ(memoTitles(), memos);
        EXPECT_FALSE(tab->memoList()->isSearchResultStatus());
        EXPECT_EQ(requests("GET", "/MEMOCAT/.MEMO./").size(), std::string(c.stalled) == "/MEMOCAT/.MEMO./Site%20notes/" ? 1u : 0u)
            << "a read went out after the Cancel";
        EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());
        emuServer_->clearFaults();
    }
    // The server answering again, the next read lists the memos as they are now.
    const auto files = memoFiles("Site notes/" + month());
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(tree().remove(demo(), "/FOLDER" + files[0].substr(5), {}), emu::TreeError::None) << files[0];
    tab->memoList()->refreshDataBackGroud();
    settle();
    EXPECT_EQ(memoTitles().size(), 1u);
}

// A server that takes a change of the tab and holds it unanswered (the request time an hour): the
// overlay's Cancel ends it at once and says once that the change may or may not have reached the
// server; a binder's rename offers the typed name again, no request of the change goes out after
// the Cancel, the binders are read again, and the late answer changes nothing on screen.
TEST_F(BinderTabStallTest, TheOverlaysCancelEndsAChangeTheServerHolds) {
    struct Case {
        const char* name;
        const char* method;
        std::function<void()> open;   // up to the tap that sends the change
        std::function<void()> start;  // that tap
        std::optional<std::string> offeredAgain;
    };
    const auto binderOption = [this](const std::string& binder, const char* item) {
        const auto all = rows();
        option(tab->bindertableView(), std::find(all.begin(), all.end(), binder) - all.begin(), ns::localizedString(item));
    };
    const std::vector<Case> cases = {
        {"rename", "PUT",
         [&] {
             binderOption("議事録", "menu_file_rename");
             auto field = ui::ScreenInspector::alertTextField(0);
             ASSERT_TRUE(field);
             field->setText("Minutes");
         },
         [] { ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok"))); }, "Minutes"},
        {"memo delete", "DELETE", [&] { option(tab->memoList()->tableView(), 0, ns::localizedString("menu_file_delete")); },
         [] { ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok"))); }, std::nullopt},
        {"binder delete", "DELETE", [&] { binderOption("Weekly plans", "menu_file_delete"); },
         [] { ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok"))); }, std::nullopt},
    };
    openTab();
    openBinder("Site notes");
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        const auto binders = rows();
        const auto memos = memoTitles();
        clearRequests();
        ui::ScreenInspector::clearAlertLog();
        // The rename's late answer refuses it (offered again), the deletes' make them.
        const auto held = datatest::cancelHeldWrite(*emuServer_, c.method, "/", c.start, nullptr, c.offeredAgain ? 500 : 0);
        ASSERT_EQ(held.cancels, 1);
        EXPECT_EQ(held.liveAtCancel, 1u) << "the change offers no Cancel of its own";
        settle();
        EXPECT_EQ(OverlayWait::liveCount(), 0u);
        EXPECT_FALSE(requestCancelFlag.load());
        EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told";
        const auto since = datatest::requestsSince(*emuServer_, held);
        EXPECT_TRUE(std::any_of(since.begin(), since.end(), [](const std::string& r) { return r.rfind("GET /MEMOCAT/.MEMO.", 0) == 0; }))
            << "the list was not read again";
        EXPECT_EQ(std::count_if(since.begin(), since.end(), [&](const std::string& r) { return r.rfind(c.method, 0) == 0; }), 0)
            << "the change went on after the Cancel";
        EXPECT_EQ(rows(), binders);

        ASSERT_TRUE(datatest::answerLate(*emuServer_, held));
        ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
        EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{c.offeredAgain ? datatest::writeNotMadeLine()
                                                                                       : datatest::writeMadeLine()});
        ASSERT_TRUE(answer(ns::localizedString("alert_ok")));
        if (c.offeredAgain) {
            auto field = ui::ScreenInspector::alertTextField(0);
            ASSERT_TRUE(field) << "the typed name was dropped";
            EXPECT_EQ(field->text(), *c.offeredAgain);
            ASSERT_TRUE(answer(ns::localizedString("alert_cancel")));
        }
        settle();
        EXPECT_FALSE(ui::ScreenInspector::currentAlert());
        emuServer_->clearFaults();
        // The next case starts from what the server holds now.
        tab->refreshDataBackGroud();
        settle();
    }
}

}  // namespace
