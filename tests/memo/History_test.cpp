// The chat and memo history against the emulator, driven by taps from the footers of the
// current-month lists: the year and month lists (their rows, frames and cells on screen), the
// chosen year and month handed on, a past month with its title in English and Japanese, the chat
// month's refresh (only for the current month) and search (the month folder searched, rows whose
// text lacks the typed text dropped), and a memo deleted in a past month; and the rules apart from
// the screens: month names, listing paths, titles and the current-month test.
#include <gtest/gtest.h>

#include <ctime>

#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/memo/BinderMemoListViewController.h"
#include "Classes/memo/BinderViews.h"
#include "Classes/memo/FormerChatViewController.h"
#include "Classes/memo/FormerMemoViewController.h"
#include "Classes/memo/HistoryRules.h"
#include "Classes/memo/MemoBinderStore.h"
#include "Classes/memo/MonthChatListViewController.h"
#include "Classes/memo/MonthMemoListViewController.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/memo/ChatTestSupport.h"
#include "tests/support/Dates.h"
#include "tools/emulator/DemoMemoChat.h"

namespace {

using ui::TestInput;
using Rect = cg::Rect;

// The binder column's width with the left column shown (view style 0).
const double kColumn = double(BinderViewStyle(0).binderViewWidth());

// "yyyy/MM" of the month `back` months before now.
std::string monthBefore(int back) { return testsupport::monthFolderBefore(std::time(nullptr), back); }

// The texts of the cells on screen, top to bottom.
std::vector<std::string> shownRows(const std::shared_ptr<ui::TableView>& table) {
    // Layout runs first because visibleCells() reports only laid-out cells. Rows outside the
    // visible part of the table are missing from the result, so an absent text means "not on
    // screen" and not necessarily "not in the data".
    table->layoutIfNeeded();
    std::vector<std::string> out;
    for (const auto& cell : table->visibleCells()) out.push_back(cell->textLabel()->text());
    return out;
}

// Switches the interface language (string tables and the preferred-language setting) for a scope.
class InterfaceLanguage {
public:
    // Sets both the stored "AppleLanguages" preference and the string tables' language, so that
    // code reading either one agrees.
    explicit InterfaceLanguage(const std::string& language) {
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Value::array({language}), "AppleLanguages");
        ns::setPreferredLanguage(language);
    }
    // Goes back to English and an unset preference instead of the values found on entry. Scopes
    // must therefore not be nested: the end of an inner one would also end the outer one's
    // language.
    ~InterfaceLanguage() {
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey("AppleLanguages");
        ns::setPreferredLanguage("en");
    }
};

// Seeds the demo memos and chat relative to the present time, holds the screen under test in a
// presented navigation controller, and walks the chat history by taps. Tests count requests
// exactly, so they clear the log just before the step they measure.
class HistoryTest : public chattest::ChatScreenTest {
protected:
    // The base fixture comes first because the tree, the manager and the room are set up there.
    // The stored year and month are removed because user defaults can outlast a test, and a
    // leftover selection could make a check pass without any tap. The log is cleared last so that
    // nothing from the preparation is counted.
    void SetUp() override {
        ChatScreenTest::SetUp();
        emu::seedDemoMemosAndChat(tree(), kCompany, std::time(nullptr));
        manager_->setCurrentBinderViewStyle(std::make_shared<const BinderViewStyle>(0));
        auto defaults = ns::UserDefaults::standardUserDefaults();
        defaults->removeObjectForKey(history::kSelectYearKey);
        defaults->removeObjectForKey(history::kSelectMonthKey);
        clearRequests();
    }
    // The presented screens go before the base fixture takes down what they work with. The pointer
    // is null when a test presented nothing or has already dismissed its screen.
    void TearDown() override {
        if (navigation) {
            navigation->dismissViewController(false);
            navigation.reset();
        }
        ChatScreenTest::TearDown();
    }

    // A screen in a navigation controller presented full screen, as the tabs' panels hold them.
    void showInNavigation(const std::shared_ptr<ui::ViewController>& screen) {
        navigation = std::make_shared<ui::NavigationController>(screen);
        navigation->navigationBar()->setBarTintColor(VHCommonUI::getToolBarColor());
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        SafeModalViewControllerPresenter::present(root_, navigation, false);
        turn();
    }
    // Serves the run loop for half a second so that a push started by the last tap can finish,
    // then casts the top screen. The result is null if another kind of screen is on top, so
    // callers check it before use.
    template <typename Screen>
    std::shared_ptr<Screen> top() {
        turn(0.5);
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    }
    // Taps the row showing `text`.
    static void tapRowShowing(HistoryListViewController& list, const std::string& text) {
        // The row is looked up in the table's source by the text the list would show, and the
        // first match is taken. Its rectangle is in content coordinates, so the scroll offset is
        // subtracted to get the point to tap: a row with its middle at 100 in a table scrolled by
        // 30 is tapped at 70. Nothing is scrolled here, so the row must already be on screen.
        const auto& table = list.myTableView();
        for (std::size_t i = 0; i < list.tableSource().size(); ++i) {
            if (list.rowText(*list.tableSource()[i]) != text) continue;
            const Rect r = table->rectForRowAtIndexPath({0, static_cast<long>(i)});
            TestInput::tap(table, {r.midX(), r.midY() - table->contentOffset().y});
            return;
        }
        // ADD_FAILURE records the failure but does not stop the test. The caller carries on, and
        // its next top() finds the old screen, which usually gives null.
        ADD_FAILURE() << "no row " << text << " in " << ::testing::PrintToString(shownRows(table));
    }
    // The current-month chat list with its footer, and a tap on the footer's button.
    std::shared_ptr<FormerChatViewController> openChatHistory() {
        // The list is presented before its footer is added and its rows are loaded. The footer's
        // button is found by position, as the last subview, so a view added behind it in the
        // footer would break this helper. A missing footer or another kind of view there gives
        // null.
        auto list = std::make_shared<ChatListViewController>();
        showInNavigation(list);
        list->addTableFooter();
        list->syncTable();
        turn();
        auto footer = list->chatTableView()->tableFooterView();
        auto button = footer ? std::dynamic_pointer_cast<ui::Button>(footer->subviews().back()) : nullptr;
        if (!button) return nullptr;
        // Cleared just before the tap, so a caller sees only the requests made by opening the
        // years and not those of the current-month list.
        clearRequests();
        TestInput::tap(button, {40, 30});
        EXPECT_EQ(list->formerChatRequests(), 1);
        return top<FormerChatViewController>();
    }
    // Down to the month `back` months before now.
    std::shared_ptr<MonthChatListViewController> openChatMonth(int back) {
        // Repeats the user's path from the footer through the year and month rows, and gives null
        // as soon as a screen on the way is not the expected one. For "2025/04" the first four
        // characters give the year row and "04" becomes 4, which picks the row with April's full
        // name. Both row texts are built from localized strings, so the walk also works in another
        // interface language.
        auto years = openChatHistory();
        if (!years) return nullptr;
        const std::string month = monthBefore(back);
        tapRowShowing(*years, month.substr(0, 4) + ns::localizedString("word_year_only"));
        auto months = top<YearChatViewController>();
        if (!months) return nullptr;
        tapRowShowing(*months, getLocalizedMonthName(std::stoi(month.substr(5))));
        return top<MonthChatListViewController>();
    }
    // Reads the list's data, not its cells, so rows that are scrolled out of view count too. An
    // unset name becomes "(unset)", which makes it show up as a mismatch instead of being dropped.
    static std::vector<std::string> texts(const ChatListViewController& list) {
        std::vector<std::string> out;
        for (const auto& row : list.dataArray()) out.push_back(row->fileName().value_or("(unset)"));
        return out;
    }
    // The paths come in the order in which requests() gives them. Comparing the whole vector
    // checks both the path and that no further request with this prefix was sent.
    std::vector<std::string> paths(const std::string& method, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& r : requests(method, prefix)) out.push_back(r.path);
        return out;
    }
    // Ends in the light style again, so whatever follows starts from the same appearance. The turn
    // after each switch lets the screens take on the new style before the next picture.
    void snapshotBothStyles(const std::string& name) {
        snapshot(name + ".png");
        ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
        turn();
        snapshot(name + "-dark.png");
        ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Light);
        turn();
    }

    // Owns the presented stack and is null while nothing is shown. A test that presents a second
    // time dismisses and resets it first.
    std::shared_ptr<ui::NavigationController> navigation;
};

// Follows one past month from the footer to its messages, checking at each level the title, the
// request sent, the rows and the stored selection.
TEST_F(HistoryTest, ChatHistoryDownToAPastMonth) {
    // Thirteen months back lies in an earlier calendar year whatever today's month is: from
    // 2026/01 it is 2024/12, from 2026/12 it is 2025/11. The year row is thus never the current
    // year's, and the month is never the current one.
    const std::string past = monthBefore(13);
    const std::string year = past.substr(0, 4);
    auto years = openChatHistory();
    ASSERT_TRUE(years) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(years->title(), ns::localizedString("chat_year_title"));
    EXPECT_TRUE(years->hidesBottomBarWhenPushed());
    EXPECT_EQ(paths("GET", "/CHATROOM/Projects/.CHAT."), (std::vector<std::string>{"/CHATROOM/Projects/.CHAT."}));
    // The years on the server, each as its folder's name and "word_year_only".
    const auto shownYears = shownRows(years->myTableView());
    // In English "word_year_only" is a single space, hence the trailing blank in the expected row.
    // Searching for the text leaves the order and any further years open.
    EXPECT_NE(std::find(shownYears.begin(), shownYears.end(), year + " "), shownYears.end())
        << ::testing::PrintToString(shownYears);
    EXPECT_NE(std::find(shownYears.begin(), shownYears.end(), monthBefore(0).substr(0, 4) + " "), shownYears.end());
    EXPECT_EQ(years->myTableView()->frame(), (Rect{0, 0, kColumn, 664}));
    EXPECT_EQ(years->myTableView()->rectForRowAtIndexPath({0, 0}).height(), 40);
    auto cell = years->myTableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "SettingCellFormerChat");
    EXPECT_EQ(cell->textLabel()->textColor(), appTintColor());
    snapshotBothStyles("chat-history-years");

    // The wider column: the table follows the style notification while the list is on screen.
    manager_->setCurrentBinderViewStyle(std::make_shared<const BinderViewStyle>(1));
    // The new style is set before the post, so that the width is already in place when the table
    // answers the notification.
    ns::NotificationCenter::defaultCenter().post(ChatHistoryListViewController::kRefreshStyleNotification);
    turn();
    EXPECT_EQ(years->myTableView()->frame(), (Rect{0, 0, double(BinderViewStyle(1).binderViewWidth()), 664}));
    // Back to the narrow column, so that the rest of the test runs with the width the fixture
    // starts from.
    manager_->setCurrentBinderViewStyle(std::make_shared<const BinderViewStyle>(0));
    ns::NotificationCenter::defaultCenter().post(ChatHistoryListViewController::kRefreshStyleNotification);
    turn();

    // A year: its key path kept for the next screens, its months listed.
    clearRequests();
    tapRowShowing(*years, year + " ");
    auto months = top<YearChatViewController>();
    ASSERT_TRUE(months) << ui::ScreenInspector::describeScreen();
    // The selection is kept in its "/SHAREFOLDER" form, while the request below goes to
    // "/CHATROOM". The listing path is derived from the stored key path at the time of the read.
    EXPECT_EQ(history::storedSelection(history::kSelectYearKey), "/SHAREFOLDER/Projects/.CHAT./" + year);
    EXPECT_EQ(paths("GET", "/CHATROOM"), (std::vector<std::string>{"/CHATROOM/Projects/.CHAT./" + year}));
    EXPECT_EQ(months->title(), ns::localizedString("chat_month_title"));
    const std::string monthName = getLocalizedMonthName(std::stoi(past.substr(5)));
    const auto shownMonths = shownRows(months->myTableView());
    EXPECT_NE(std::find(shownMonths.begin(), shownMonths.end(), monthName), shownMonths.end())
        << ::testing::PrintToString(shownMonths);
    EXPECT_EQ(months->myTableView()->rectForRowAtIndexPath({0, 0}).height(), 44);
    EXPECT_EQ(months->myTableView()->cellForRowAtIndexPath({0, 0})->reuseIdentifier(), "SettingCellYearChat");
    snapshotBothStyles("chat-history-months");

    // The month: its messages, titled with the short month name and the year.
    clearRequests();
    // The row carries the full month name, but the title checked below uses the short one. For
    // "2025/04" that is "April" in the row and "Messages of Apr 2025" on the screen.
    tapRowShowing(*months, monthName);
    auto month = top<MonthChatListViewController>();
    ASSERT_TRUE(month) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(history::storedSelection(history::kSelectMonthKey), "/SHAREFOLDER/Projects/.CHAT./" + past);
    EXPECT_EQ(month->homeDirPath(), "/CHATROOM/Projects/.CHAT./" + past);
    EXPECT_EQ(paths("GET", "/CHATROOM"), (std::vector<std::string>{"/CHATROOM/Projects/.CHAT./" + past}));
    EXPECT_EQ(month->title(), "Messages of " + getLocalizedShortMonthName(std::stoi(past.substr(5))) + " " + year);
    EXPECT_EQ(texts(*month), (std::vector<std::string>{"Welcome, everyone.", "Kick-off: the project room is open."}));
    auto search = month->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->systemItem(), ui::BarButtonSystemItem::Search);
    snapshotBothStyles("chat-history-past-month");

    // The chosen year and month outlive the screens.
    ns::UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(history::storedSelection(history::kSelectMonthKey), "/SHAREFOLDER/Projects/.CHAT./" + past);
}

TEST_F(HistoryTest, PastMonthTitlesInJapaneseNameTheYearFirst) {
    // Must be in force before any screen opens: the helper finds rows by localized text, so a
    // switch halfway would leave it looking for names the lists don't show.
    InterfaceLanguage japanese("ja");
    const std::string past = monthBefore(13);
    auto month = openChatMonth(13);
    ASSERT_TRUE(month) << ui::ScreenInspector::describeScreen();
    // The conversion to a number drops the leading zero, because the Japanese title names the
    // month without it: "04" appears as 4月.
    const int number = std::stoi(past.substr(5));
    EXPECT_EQ(month->title(), past.substr(0, 4) + "年" + std::to_string(number) + "月のメッセージ");
    snapshot("chat-history-past-month-ja.png");
}

TEST_F(HistoryTest, ChatMonthRefreshesOnlyWhenItIsTheCurrentMonth) {
    for (int back : {0, 13}) {
        SCOPED_TRACE(back);
        auto month = openChatMonth(back);
        ASSERT_TRUE(month) << ui::ScreenInspector::describeScreen();
        clearRequests();
        // A message was sent (posted off the main thread as a batch may).
        std::thread([] {
            // The join makes sure the post has been made before the run loop is served; the turn
            // that follows then gives the main thread the chance to handle it.
            ns::NotificationCenter::defaultCenter().post(ChatEditViewController::kChatListRefreshNotification);
        }).join();
        turn();
        // The current month reads its folder exactly once. A past month cannot receive the new
        // message, so it must send nothing.
        EXPECT_EQ(paths("GET", "/CHATROOM").size(), back == 0 ? 1u : 0u);
        // The next pass presents from the same root, so this stack has to go first. A
        // current-month screen still alive could also answer the second post and spoil the
        // expected count of zero.
        navigation->dismissViewController(false);
        navigation.reset();
        turn();
    }
}

TEST_F(HistoryTest, SearchInAPastMonth) {
    const std::string past = monthBefore(13);
    auto month = openChatMonth(13);
    ASSERT_TRUE(month) << ui::ScreenInspector::describeScreen();
    // Both messages must be there before the search; the check after Cancel compares with this
    // number.
    ASSERT_EQ(month->dataArray().size(), 2u);
    // The search button is tapped by position, 30 points in from the bar's right edge, so the real
    // touch path is tested and not just the button's action.
    TestInput::tap(month->navigationController()->navigationBar(),
                   {month->navigationController()->navigationBar()->bounds().width() - 30, 22});
    turn();
    auto bar = month->searchListBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->frame(), (Rect{0, 0, kColumn, 44}));
    EXPECT_EQ(bar->placeholder(), ns::localizedString("chat_list_search"));
    // The search bar takes the top 44 points and the table gives up exactly that height: 620 - 44
    // = 576. After Cancel it has its 620 points again.
    EXPECT_EQ(month->chatTableView()->frame(), (Rect{0, 44, kColumn, 576}));

    struct Case {
        const char* typed;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"", {}},
        // Every name holds "chat" (its tag): the server answers both, neither text holds it.
        {"chat", {}},
        // Capitals find the small letters; the month folder alone is searched.
        {"KICK-OFF", {"Kick-off: the project room is open."}},
    };
    // All cases run on the same screen, so each search starts from the rows left by the one
    // before. The last case must find its message although the list is empty by then, which shows
    // that the search asks the server and doesn't just filter the shown rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        clearRequests();
        // The field is tapped first so that it has the focus and the Return key reaches it.
        // Setting the text replaces what the previous case typed.
        TestInput::tap(bar->searchTextField());
        bar->setText(c.typed);
        TestInput::pressReturn();
        turn();
        EXPECT_EQ(texts(*month), c.shown);
        EXPECT_TRUE(month->isSearchResultStatus());
        EXPECT_EQ(month->searchKey(), c.typed);
        // True for a non-empty text only. For the empty one just the empty result and the search
        // state are checked, and nothing is said about requests.
        if (*c.typed) {
            const auto sent = paths("GET", "/CHATSEARCH");
            // Stops the test unless there is exactly one request, which also keeps the index below
            // in range.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], "/CHATSEARCH/Projects/.CHAT./" + past);
        }
    }
    snapshotBothStyles("chat-history-past-month-search");

    // Cancel: the bar hidden, the table back, the month again without the overlay.
    TestInput::tap(bar->searchTextField());
    TestInput::tap(bar->cancelButton());
    turn();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(month->isSearchResultStatus());
    EXPECT_EQ(month->chatTableView()->frame(), (Rect{0, 0, kColumn, 620}));
    // The last search left one row, so two rows show that the full month is back.
    EXPECT_EQ(month->dataArray().size(), 2u);
}

// Each stalled read holds a server thread until the server stops: room for all of them.
class HistoryStallTest : public HistoryTest {
protected:
    // Set in the constructor because googletest runs it before SetUp, so the number is already in
    // place when the fixture is prepared.
    HistoryStallTest() { serverThreads_ = 6; }
};

// A server that takes the connection and never answers the history's reads (the years' listing,
// a past month's search), each made on the main thread: the wait's overlay offers its Cancel,
// pressed while the read waits, which ends it; the rows shown stay and nothing is said.
TEST_F(HistoryStallTest, TheOverlaysCancelEndsAReadTheServerNeverAnswers) {
    auto month = openChatMonth(13);
    ASSERT_TRUE(month) << ui::ScreenInspector::describeScreen();
    // The four screens are the current-month list, the years, the months and the month. Index 1 is
    // the years' screen, which stays alive beneath the others, so its reload can be started
    // without going back.
    const auto stack = navigation->viewControllers();
    ASSERT_EQ(stack.size(), 4u);
    auto years = std::dynamic_pointer_cast<FormerChatViewController>(stack[1]);
    ASSERT_TRUE(years);
    // What both lists show is noted before any read is stalled, and each case must leave both
    // unchanged, not only the list it started from.
    const auto shownYears = shownRows(years->myTableView());
    const auto shownMonth = texts(*month);
    ASSERT_FALSE(shownYears.empty());
    ASSERT_EQ(shownMonth.size(), 2u);

    struct Case {
        const char* name;
        const char* stalled;  // the request's path prefix
        std::function<void()> start;
    };
    const Case cases[] = {
        {"years", "/CHATROOM/Projects/.CHAT.", [&] { years->syncTable(); }},
        {"month search", "/CHATSEARCH", [&] { month->doSearchText("KICK-OFF"); }},
    };
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    auto split = std::make_shared<VarnholtHDSplitViewController>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectTheOverlaysCancelEnds(*split, c.stalled, c.start);
        turn();
        EXPECT_EQ(shownRows(years->myTableView()), shownYears);
        EXPECT_EQ(texts(*month), shownMonth);
        // A search that was cancelled while waiting must not leave the month marked as showing
        // search results, or its ordinary rows would pass for a result.
        EXPECT_FALSE(month->isSearchResultStatus());
        EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());
        // Lifts the stall after each case, so that the next one starts with a responding server
        // and the final search can be answered.
        emuServer_->clearFaults();
    }
    // The server answering again, the search finds the month's message.
    month->doSearchText("KICK-OFF");
    turn();
    EXPECT_EQ(texts(*month), std::vector<std::string>{"Kick-off: the project room is open."});
}

// ---------------------------------------------------------------- the memo history

TEST_F(HistoryTest, MemoHistoryDownToAPastMonthAndADeletion) {
    // The memo counterpart of the chat walk: it starts from the binder list's history button, and
    // ends by deleting the only memo of the past month.
    const std::string past = monthBefore(13);
    const std::string year = past.substr(0, 4);
    // The binder is chosen before its list is created, since its name is part of each listing path
    // checked below.
    manager_->setCurrentBinderName(std::string("Weekly plans"));
    auto list = std::make_shared<BinderMemoListViewController>();
    showInNavigation(list);
    list->refreshDataBackGroud();
    // The refresh runs in the background. Waiting until nothing is pending keeps a late request
    // from landing in the log after it is cleared.
    ASSERT_TRUE(waitFor([&] { return list->pendingRequests() == 0; }));
    clearRequests();
    TestInput::tap(list->formerMemoButton(), {40, 21});
    EXPECT_EQ(list->formerMemoRequests(), 1);
    auto years = top<FormerMemoViewController>();
    ASSERT_TRUE(years) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(years->title(), ns::localizedString("binder_year_title"));
    // The request carries the binder's name percent-encoded, whereas the key path handed to the
    // next screen, checked further down, keeps the plain space.
    EXPECT_EQ(paths("GET", "/MEMOCAT"), (std::vector<std::string>{"/MEMOCAT/.MEMO./Weekly%20plans"}));
    const auto shownYears = shownRows(years->myTableView());
    // Memo years are shown as the bare folder name, without the suffix the chat years have.
    EXPECT_NE(std::find(shownYears.begin(), shownYears.end(), year), shownYears.end())
        << ::testing::PrintToString(shownYears);
    EXPECT_EQ(years->myTableView()->frame(), (Rect{0, 0, 1024 - 320, 768 - 20}));
    ASSERT_TRUE(years->myTableView()->tableFooterView());
    EXPECT_EQ(years->myTableView()->tableFooterView()->frame().height(), 1);
    EXPECT_EQ(years->myTableView()->cellForRowAtIndexPath({0, 0})->reuseIdentifier(), "SettingCellFormerMemo");
    snapshotBothStyles("memo-history-years");

    clearRequests();
    tapRowShowing(*years, year);
    auto months = top<YearMemoViewController>();
    ASSERT_TRUE(months) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(months->selectYear(), "/FOLDER/.MEMO./Weekly plans/" + year);
    EXPECT_EQ(months->title(), ns::localizedString("binder_month_title"));
    EXPECT_EQ(paths("GET", "/MEMOCAT"), (std::vector<std::string>{"/MEMOCAT/.MEMO./Weekly%20plans/" + year}));
    const std::string monthName = getLocalizedMonthName(std::stoi(past.substr(5)));
    const auto shownMonths = shownRows(months->myTableView());
    EXPECT_NE(std::find(shownMonths.begin(), shownMonths.end(), monthName), shownMonths.end());
    EXPECT_EQ(months->myTableView()->cellForRowAtIndexPath({0, 0})->reuseIdentifier(), "SettingCellYearMemo");
    snapshotBothStyles("memo-history-months");

    tapRowShowing(*months, monthName);
    auto month = top<MonthMemoListViewController>();
    ASSERT_TRUE(month) << ui::ScreenInspector::describeScreen();
    ASSERT_TRUE(waitFor([&] { return month->pendingRequests() == 0; }));
    turn();
    // The home path is the unencoded listing path. It is made from the chosen month's "/FOLDER"
    // key path by exchanging the leading folder for "/MEMOCAT".
    EXPECT_EQ(month->homeDirPath(), "/MEMOCAT/.MEMO./Weekly plans/" + past);
    EXPECT_EQ(month->title(), "Memos of " + getLocalizedShortMonthName(std::stoi(past.substr(5))) + " " + year);
    ASSERT_EQ(month->dataArray().size(), 1u);
    // The record's display name is the memo's file name; the readable text has to be extracted
    // from it before it can be compared.
    EXPECT_EQ(memoDisplayNameFromPath(month->dataArray()[0]->displayName().value_or("")),
              "Kick-off of the year: budget and staffing.");
    EXPECT_TRUE(month->headerView()->isHidden());
    EXPECT_EQ(month->tableView()->frame(), (Rect{0, 0, kColumn, 616}));
    EXPECT_FALSE(month->tableView()->tableFooterView()) << "no history footer in a past month";
    EXPECT_FALSE(month->navigationItem()->rightBarButtonItem());
    snapshotBothStyles("memo-history-past-month");

    // Deleting the memo: confirmed, the file goes and the month lists again without it.
    const auto before = memoFiles("Weekly plans");
    clearRequests();
    auto cell = std::dynamic_pointer_cast<VHBinderViewCell>(month->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    // The cell's option button opens a menu. The first answer picks its delete entry, the second
    // confirms the alert, and only then is the file removed.
    TestInput::tap(cell->optionBtn());
    turn();
    ASSERT_TRUE(answer(ns::localizedString("menu_file_delete"))) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(alertMessage(), ns::localizedString("binder_delete_note_confirm"));
    ASSERT_TRUE(answer(ns::localizedString("alert_ok")));
    ASSERT_TRUE(waitFor([&] { return month->pendingRequests() == 0; }));
    turn();
    EXPECT_EQ(requests("DELETE", "/").size(), 1u);
    // One listing of the same month and no other: the deletion reloads this folder without
    // touching the year or the binder above it.
    EXPECT_EQ(paths("GET", "/MEMOCAT"), (std::vector<std::string>{"/MEMOCAT/.MEMO./Weekly%20plans/" + past}));
    EXPECT_TRUE(month->dataArray().empty());
    EXPECT_EQ(memoFiles("Weekly plans").size(), before.size() - 1);
}

TEST_F(HistoryTest, PastMonthMemoOpensEditableInTheBinderMemoEditor) {
    // In January the previous month belongs to the year before. The year path below is therefore
    // cut from this string and not taken from today's date.
    const std::string past = monthBefore(1);
    manager_->setCurrentBinderName(std::string("Site notes"));
    auto month = std::make_shared<MonthMemoListViewController>();
    // Sets by hand what the year and month screens would have handed on. Both come before the
    // appearance step and the refresh, so that these already work on the chosen month.
    month->setSelectYear("/FOLDER/.MEMO./Site notes/" + past.substr(0, 4));
    month->setSelectMonth("/FOLDER/.MEMO./Site notes/" + past);
    month->doManualViewWillAppear();
    showInNavigation(month);
    // The editor is presented over the screen holding the list.
    auto delegate = std::make_shared<memotest::SplitViewDelegate>();
    // The navigation controller takes the split view's place in the delegate, so the editor is
    // presented on it and can be found there below.
    delegate->split = navigation;
    replaceDelegate(delegate);
    month->refreshDataBackGroud();
    ASSERT_TRUE(waitFor([&] { return month->pendingRequests() == 0; }));
    turn();
    ASSERT_EQ(month->dataArray().size(), 2u);
    // Keeps the record itself, so the check at the end can tell that the tapped row's own file
    // became the current one.
    const auto first = month->dataArray()[0];
    const Rect r = month->tableView()->rectForRowAtIndexPath({0, 0});
    TestInput::tap(month->tableView(), {r.midX() - 100, r.midY()});
    ASSERT_TRUE(waitFor([&] { return navigation->presentedViewController() != nullptr; }, 60))
        << ui::ScreenInspector::describeScreen();
    turn(0.5);
    auto editor = std::dynamic_pointer_cast<NewMemoEditViewController>(navigation->presentedViewController());
    ASSERT_TRUE(editor) << ui::ScreenInspector::describeScreen();
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_EQ(month->currentFile(), first);
    snapshotBothStyles("memo-history-past-month-editor");
}

// ---------------------------------------------------------------- the rules

TEST(HistoryRulesTest, MonthNamesAndTitles) {
    // This test has no fixture to set the language, so it chooses one explicitly before each group
    // of checks and returns to English at the end. The checks are EXPECTs, so a failed one doesn't
    // skip that last step.
    ns::setPreferredLanguage("en");
    struct Case {
        std::int64_t month;
        const char* shortName;
        const char* longName;
    };
    // Months outside 1 to 12 give empty names instead of failing, on both sides of the range: 0
    // and -1 below it, 13 above it.
    for (const Case& c : {Case{1, "Jan", "January"}, Case{5, "May", "May"}, Case{12, "Dec", "December"},
                          Case{0, "", ""}, Case{13, "", ""}, Case{-1, "", ""}}) {
        SCOPED_TRACE(c.month);
        EXPECT_EQ(getLocalizedShortMonthName(c.month), c.shortName);
        EXPECT_EQ(getLocalizedMonthName(c.month), c.longName);
    }
    // "05" and "5" are both May; the year is the year folder's name; Japanese puts it first.
    for (const char* month : {"/SHAREFOLDER/Projects/.CHAT./2025/05", "/SHAREFOLDER/Projects/.CHAT./2025/5"}) {
        EXPECT_EQ(history::monthScreenTitle("chat_monthly_old_messages", month, "/SHAREFOLDER/Projects/.CHAT./2025",
                                            true),
                  "Messages of May 2025");
    }
    ns::setPreferredLanguage("ja");
    EXPECT_EQ(history::monthScreenTitle("binder_monthly_old_messages", "/FOLDER/.MEMO./a/2024/11",
                                        "/FOLDER/.MEMO./a/2024", false),
              "2024年11月のメモ");
    ns::setPreferredLanguage("zh-Hans");
    EXPECT_EQ(history::monthScreenTitle("binder_monthly_old_messages", "/FOLDER/.MEMO./a/2024/11",
                                        "/FOLDER/.MEMO./a/2024", true),
              "2024年11月的备忘录");
    ns::setPreferredLanguage("en");
}

TEST(HistoryRulesTest, ListingPathsAndTheCurrentMonth) {
    // Only the leading folder is exchanged, and a path already in listing form comes back
    // unchanged, so converting twice does no harm. The memo rule likewise leaves a path outside
    // "/FOLDER" as it is.
    EXPECT_EQ(history::chatListingPath("/SHAREFOLDER/Projects/.CHAT./2025"), "/CHATROOM/Projects/.CHAT./2025");
    EXPECT_EQ(history::chatListingPath("/CHATROOM/Projects/.CHAT./2025"), "/CHATROOM/Projects/.CHAT./2025");
    EXPECT_EQ(history::memoListingPath("/FOLDER/.MEMO./Site notes/2025/03"), "/MEMOCAT/.MEMO./Site notes/2025/03");
    EXPECT_EQ(history::memoListingPath("/SHAREFOLDER/x"), "/SHAREFOLDER/x");

    ns::DateComponents parts;
    // Noon in the middle of the month keeps the date in May whatever time zone it is read in.
    parts.year = 2026, parts.month = 5, parts.day = 14, parts.hour = 12;
    const ns::Date may = ns::Calendar::gregorian().dateFromComponents(parts).value();
    struct Case {
        const char* path;
        bool current;
    };
    // Year and month must both match, with or without the leading zero: "2025/05" has the right
    // month in the wrong year. A path with no year, such as "05", and an empty one count as not
    // current.
    for (const Case& c : {Case{"/CHATROOM/Projects/.CHAT./2026/05", true}, Case{"/CHATROOM/Projects/.CHAT./2026/5", true},
                          Case{"/CHATROOM/Projects/.CHAT./2026/04", false}, Case{"/CHATROOM/Projects/.CHAT./2025/05", false},
                          Case{"05", false}, Case{"", false}}) {
        SCOPED_TRACE(c.path);
        // The date is passed in instead of being read from the clock, so the expected answers hold
        // on any day the test runs.
        EXPECT_EQ(history::isCurrentMonthFolder(c.path, may), c.current);
    }
}

}  // namespace
