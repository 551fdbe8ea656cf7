// The chat tab against the emulator with the demo rooms, driven by taps: the layout at both
// widths (column, panel, the location strip of a long path, the search bars' moves), the rooms
// (trash hidden, then shown after a cancelled filter), the name filter, the room menu (members
// without the switched-off entries; the copied path), choosing rooms (the panel's stack, the
// member list re-pointed, a history screen on top popped, a search repeated or ended), and the
// messages of the room kept up to date while alice writes and deletes (--demo-chat's writer).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>

#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/frame/TabStatusBar.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/memo/AllChatListViewController.h"
#include "Classes/memo/FormerChatViewController.h"
#include "Classes/memo/ChatRoomViewController.h"
#include "Classes/memo/MemberListViewController.h"
#include "Classes/memo/VHChatRoomListCell.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/memo/ChatTestSupport.h"
#include "tools/emulator/DemoChatWriter.h"
#include "tools/emulator/DemoMemoChat.h"

namespace {

std::string lastPathComponentOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

using chattest::ChatScreenTest;
using ui::TestInput;
using Rect = cg::Rect;


class ChatTabTest : public ChatScreenTest {
protected:
    void SetUp() override {
        ChatScreenTest::SetUp();
        emu::seedDemoMemosAndChat(tree(), kCompany, std::time(nullptr));
        // A room deep down, whose location is wider than the strip.
        const std::string deep = "/Engineering/Regional offices/North district/Bridge renovation programme";
        tree().addFolder(demo(), "/SHAREFOLDER" + deep + "/Weekly coordination");
        tree().setChatRoom(kCompany, deep + "/Weekly coordination");
        const auto now = static_cast<std::int64_t>(ns::now() * 1000);
        tree().setTimestamp(demo(), "/SHAREFOLDER/Projects", now - 10'000);
        tree().setTimestamp(demo(), "/SHAREFOLDER/Engineering/Site team", now - 20'000);
        tree().setTimestamp(demo(), "/SHAREFOLDER" + deep + "/Weekly coordination", now - 30'000);
        manager_->setCurrentChatRoomFullPath(std::nullopt);
        setStyle(1);
    }
    void TearDown() override {
        ChatListViewController::setFormerChatScreenFactory({});
        if (tab) {
            tab->doManualWillDisAppear();
            if (auto list = tab->allChatListViewController()) list->stopTimer();
            tab->view()->removeFromSuperview();
            tab.reset();
        }
        ChatScreenTest::TearDown();
    }

    void setStyle(std::int64_t style) {
        currentStyle = style;
        manager_->setCurrentBinderViewStyle(std::make_shared<const BinderViewStyle>(style));
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(style));
    }
    double panelWidth() const { return double(BinderViewStyle(currentStyle).binderViewWidth()); }

    // The tab as the main window shows it: its view in the window, appearing, then told it is the
    // selected tab.
    void openTab() {
        tab = std::make_shared<ChatRoomViewController>();
        ASSERT_EQ(tab->rightTabKind(), AppConfig::kRightTabChatRooms);
        root_->addChildViewController(tab);
        tab->view()->setFrame({0, 0, panelWidth() + 321, 768});
        root_->view()->addSubview(tab->view());
        tab->didMoveToParentViewController(root_.get());
        tab->viewWillAppear(false);
        tab->viewDidAppear(false);
        clearRequests();
        tab->doManualWillAppear();
        turn();
    }
    std::vector<std::string> roomNames() const {
        std::vector<std::string> out;
        for (const auto& room : tab->tableSource()) out.push_back(room->binderName().value_or(""));
        return out;
    }
    long rowOf(const std::string& name) const {
        const auto names = roomNames();
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : static_cast<long>(at - names.begin());
    }
    std::shared_ptr<VHChatRoomListCell> roomCell(long row) const {
        tab->chatRoomTableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<VHChatRoomListCell>(tab->chatRoomTableView()->cellForRowAtIndexPath({0, row}));
    }
    void chooseRoom(const std::string& name) {
        const long row = rowOf(name);
        ASSERT_GE(row, 0) << name;
        const Rect r = tab->chatRoomTableView()->rectForRowAtIndexPath({0, row});
        TestInput::tap(tab->chatRoomTableView(), {r.midX() - 60, r.midY() - tab->chatRoomTableView()->contentOffset().y});
        turn(0.3);
    }
    void roomMenu(const std::string& name, const std::string& choice) {
        auto cell = roomCell(rowOf(name));
        ASSERT_TRUE(cell) << name;
        TestInput::tap(cell->optionBtn());
        turn();
        auto sheet = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title, name);
        ASSERT_TRUE(answer(choice)) << ui::ScreenInspector::describeScreen();
        turn(0.3);
    }
    void filter(const std::string& text) {
        if (!tab->searchBar() || !tab->searchBar()->superview()) {
            TestInput::tap(tab->chatRoomNavigationBar(), {300, 22});
            turn();
        }
        ASSERT_TRUE(tab->searchBar() && tab->searchBar()->superview());
        tab->searchBar()->setText(text);
        TestInput::pressReturn();
        turn();
    }
    std::vector<std::string> members() const {
        std::vector<std::string> out;
        for (const auto& row : tab->memberListViewController()->tableSource())
            out.push_back(row->fileInfo()->ownername().value_or(""));
        return out;
    }
    std::vector<std::string> messages(const AllChatListViewController& list) const {
        std::vector<std::string> out;
        for (const auto& row : list.dataArray()) out.push_back(row->fileName().value_or(""));
        return out;
    }
    std::vector<std::string> paths(const std::string& method, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& r : requests(method, prefix)) out.push_back(r.path);
        return out;
    }
    std::vector<std::shared_ptr<ui::ViewController>> panelStack() const { return tab->nav()->viewControllers(); }
    void snapshots(const std::string& name) {
        snapshot(name + ".png");
        ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
        turn();
        snapshot(name + "-dark.png");
        ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Light);
        turn();
    }

    std::int64_t currentStyle = 1;
    std::shared_ptr<ChatRoomViewController> tab;
};

TEST_F(ChatTabTest, LayoutAtBothWidths) {
    for (std::int64_t style : {0, 1}) {
        SCOPED_TRACE(style);
        setStyle(style);
        if (tab) {
            tab->doManualWillDisAppear();
            tab->view()->removeFromSuperview();
        }
        openTab();
        const double w = panelWidth();
        EXPECT_EQ(w + 321, style == 0 ? 702 : 1024);
        EXPECT_EQ(tab->chatRoomNavigationBar()->frame(), (Rect{0, 64, 320, 44}));
        EXPECT_EQ(tab->chatRoomTableView()->frame(), (Rect{0, 108, 320, 616}));
        EXPECT_EQ(tab->labelLine()->frame(), (Rect{320, 64, 1, 660}));
        EXPECT_EQ(tab->bottomToolBar()->frame(), (Rect{0, 724, w + 321, 44}));
        EXPECT_FALSE(tab->nav());
        // The deep room's location scrolls inside its strip; the room at the top has none.
        auto deep = roomCell(rowOf("Weekly coordination"));
        ASSERT_TRUE(deep);
        EXPECT_EQ(deep->labDownText()->text(), "Engineering/Regional offices/North district/Bridge renovation programme");
        EXPECT_EQ(deep->scView()->frame(), (Rect{10, 30, 280, 30}));
        EXPECT_GT(deep->scView()->contentSize().width, 280);
        EXPECT_EQ(deep->labUpText()->frame(), (Rect{10, 10, 280, 20}));
        auto top = roomCell(rowOf("Projects"));
        ASSERT_TRUE(top);
        EXPECT_EQ(top->labDownText()->text(), "");
        EXPECT_FALSE(top->optionBtn()->isHidden());

        chooseRoom("Projects");
        ASSERT_TRUE(tab->nav());
        EXPECT_EQ(tab->nav()->view()->frame(), (Rect{321, 64, w, 660}));
        auto list = tab->allChatListViewController();
        EXPECT_EQ(list->chatTableView()->frame(), (Rect{0, 0, w, 620}));
        // The message search bar pushes the table down and back.
        list->searchChatContent();
        EXPECT_EQ(list->searchListBar()->frame(), (Rect{0, 0, w, 44}));
        EXPECT_EQ(list->chatTableView()->frame(), (Rect{0, 44, w, 576}));
        list->searchBarCancelButtonClicked(*list->searchListBar());
        EXPECT_TRUE(list->searchListBar()->isHidden());
        EXPECT_EQ(list->chatTableView()->frame(), (Rect{0, 0, w, 620}));
        snapshots(style == 0 ? "chat-tab-messages-702" : "chat-tab-messages-1024");
    }
    // The room filter's bar pushes the room table down, and cancel puts it back.
    TestInput::tap(tab->chatRoomNavigationBar(), {300, 22});
    turn();
    ASSERT_TRUE(tab->searchBar());
    EXPECT_EQ(tab->searchBar()->frame(), (Rect{0, 108, 320, 44}));
    EXPECT_EQ(tab->chatRoomTableView()->frame(), (Rect{0, 152, 320, 572}));
    tab->searchBarCancelButtonClicked(*tab->searchBar());
    EXPECT_EQ(tab->chatRoomTableView()->frame(), (Rect{0, 108, 320, 616}));

    // The left column shown again: the panel, the message table and the toolbar follow.
    int styleNotes = 0;
    ns::ObserverToken note(ns::NotificationCenter::defaultCenter(),
                           ns::NotificationCenter::defaultCenter().addObserver(
                               ChatRoomViewController::kRefreshStyleNotification,
                               [&](const ns::Notification&) { ++styleNotes; }));
    setStyle(0);
    tab->refreshStyle();
    EXPECT_EQ(tab->nav()->view()->frame(), (Rect{321, 64, 381, 660}));
    EXPECT_EQ(tab->allChatListViewController()->chatTableView()->frame(), (Rect{0, 0, 381, 620}));
    EXPECT_EQ(tab->memberListViewController()->memberTableView()->frame(), (Rect{0, 0, 381, 616}));
    EXPECT_EQ(tab->bottomToolBar()->frame(), (Rect{0, 724, 702, 44}));
    EXPECT_EQ(styleNotes, 1);
}

TEST_F(ChatTabTest, RoomsFilterAndCancel) {
    openTab();
    // Latest update first; the room in a trash is not shown.
    EXPECT_EQ(roomNames(), (std::vector<std::string>{"Projects", "Site team", "Weekly coordination"}));
    EXPECT_EQ(paths("GET", "/CHATROOMLIST").size(), 1u);
    snapshots("chat-tab-rooms");

    struct Case {
        std::string text;
        std::vector<std::string> rooms;
    };
    const Case cases[] = {
        {"Site", {"Site team"}},
        {"SITE", {}},          // capitals do not find lower-case letters
        {"nothing here", {}},  // no match: an empty table
        {"o", {"Projects", "Weekly coordination"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        filter(c.text);
        EXPECT_EQ(roomNames(), c.rooms);
        EXPECT_EQ(paths("GET", "/CHATROOMLIST").size(), 1u);  // the filter lists nothing
    }
    // Cancel lists the rooms again, the trash room included.
    tab->searchBarCancelButtonClicked(*tab->searchBar());
    turn();
    EXPECT_EQ(paths("GET", "/CHATROOMLIST").size(), 2u);
    EXPECT_EQ(roomNames().size(), 4u);
    EXPECT_GE(rowOf("Spring campaign"), 0);
    // Rows outside the table are ignored by the menu and the selection.
    ui::Button stray;
    stray.setTag(9);
    tab->showMenuChatRoom(stray);
    tab->didSelectRowAtIndexPath(*tab->chatRoomTableView(), {0, 9});
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    EXPECT_FALSE(tab->nav());
}

TEST_F(ChatTabTest, NoRooms) {
    for (const char* room : {"/Projects", "/Engineering/Site team", "/Sales/.Trash./Spring campaign",
                             "/Engineering/Regional offices/North district/Bridge renovation programme/Weekly coordination"})
        tree().setChatRoom(kCompany, room, false);
    openTab();
    EXPECT_EQ(paths("GET", "/CHATROOMLIST").size(), 1u);
    EXPECT_TRUE(roomNames().empty());
    EXPECT_EQ(tab->chatRoomTableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
}

TEST_F(ChatTabTest, RoomMenuShowsMembersAndCopiesThePath) {
    openTab();
    roomMenu("Site team", ns::localizedString("menu_copy_path_to_clipboard"));
    EXPECT_EQ(ui::Pasteboard::general().string(),
              std::optional<std::string>("/" + ns::localizedString("folder_name_sharefolder2") + "/Engineering/Site team"));
    EXPECT_FALSE(tab->nav());

    // Members of a room: the switched-off entry ("flg" "0") is left out; only the member list shows.
    roomMenu("Projects", ns::localizedString("chat_menu_view_members"));
    ASSERT_TRUE(tab->nav());
    EXPECT_FALSE(tab->nav()->view()->isHidden());
    EXPECT_EQ(panelStack().size(), 1u);
    EXPECT_EQ(tab->memberListViewController()->homeDirPath(), "/ACL/Projects");
    EXPECT_EQ(members(), (std::vector<std::string>{"Demo User", "Alice Example"}));
    EXPECT_EQ(tab->memberListViewController()->title(), ns::localizedString("word_member_title"));
    snapshots("chat-tab-members");

    // The members of another room while a room's messages are shown: the member list alone.
    chooseRoom("Projects");
    EXPECT_EQ(panelStack().size(), 2u);
    roomMenu("Site team", ns::localizedString("chat_menu_view_members"));
    EXPECT_EQ(panelStack().size(), 1u);
    const auto team = members();
    EXPECT_EQ(std::set<std::string>(team.begin(), team.end()), (std::set<std::string>{"Demo User", "Alice Example", "Chen Wei"}));
}

TEST(MemberListRulesTest, SwitchedOffEntriesAreLeftOut) {
    const auto entry = [](const std::string& name, std::optional<std::string> flag) {
        auto file = std::make_shared<fileInformation>();
        file->setOwnername(name);
        auto option = std::make_shared<fileInformation::OptionDictionary>();
        if (flag) (*option)["flg"] = ns::Value(*flag);
        file->setOption(option);
        auto row = std::make_shared<BinderLogDirectoryInfo>();
        row->setFileInfo(file);
        return row;
    };
    const MemberListViewController::Rows listed = {entry("on", "1"), entry("off", "0"), entry("unflagged", std::nullopt),
                                                   entry("zero-ish", "00")};
    std::vector<std::string> names;
    for (const auto& row : MemberListViewController::activeMembers(listed))
        names.push_back(row->fileInfo()->ownername().value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"on", "unflagged", "zero-ish"}));
    EXPECT_TRUE(MemberListViewController::activeMembers({entry("off", "0"), entry("off too", "0")}).empty());
}

TEST(ChatRoomRulesTest, LocationOrderAndCopiedPath) {
    EXPECT_EQ(ChatRoomViewController::getShowFullPath(std::string("/Sales/2024/Team")), std::optional<std::string>("Sales/2024"));
    EXPECT_EQ(ChatRoomViewController::getShowFullPath(std::string("/Team")), std::optional<std::string>(""));
    EXPECT_EQ(ChatRoomViewController::getShowFullPath(std::string("")), std::optional<std::string>(""));
    EXPECT_EQ(ChatRoomViewController::getShowFullPath(std::nullopt), std::nullopt);
    EXPECT_EQ(ChatRoomViewController::copyPathText("/Sales/2024/Team"),
              "/" + ns::localizedString("folder_name_sharefolder2") + "/Sales/2024/Team");

    const auto room = [](const std::string& name, const std::string& updated) {
        auto row = std::make_shared<BinderLogDirectoryInfo>();
        row->setBinderName(name);
        row->setUpdateTime(updated);
        return row;
    };
    struct Case {
        std::int64_t sortType;
        std::vector<std::string> order;
    };
    const Case cases[] = {{0, {"alpha", "Beta", "gamma"}}, {1, {"gamma", "Beta", "alpha"}}, {7, {"Beta", "gamma", "alpha"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sortType);
        ChatRoomViewController::Rows rooms = {room("gamma", "2026/03/01 10:00:00"), room("alpha", "2026/01/01 10:00:00"),
                                              room("Beta", "2026/04/01 10:00:00")};
        ChatRoomViewController::sortRooms(rooms, c.sortType);
        std::vector<std::string> names;
        for (const auto& r : rooms) names.push_back(r->binderName().value_or(""));
        EXPECT_EQ(names, c.order);
    }
}

// The refresh worker serves its timer in a run loop of its own while the room shows; the room is
// still on screen when the application ends, and the end waits for the global queues to run dry.
TEST_F(ChatTabTest, TheApplicationsEndStopsTheRefreshWorker) {
    openTab();
    chooseRoom("Projects");
    auto list = tab->allChatListViewController();
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitFor([&] { return list->isTimerRunning(); }, 60));
    ns::NotificationCenter::defaultCenter().post(ui::ApplicationWillTerminateNotification);
    EXPECT_FALSE(list->isTimerRunning());
    EXPECT_TRUE(ns::dispatch::drainGlobalQueues(60));
}

TEST_F(ChatTabTest, ChoosingRoomsArrangesThePanel) {
    // The message history behind the footer, as MemoModule installs it.
    ChatListViewController::setFormerChatScreenFactory([] { return std::make_shared<FormerChatViewController>(); });
    openTab();
    chooseRoom("Projects");
    auto list = tab->allChatListViewController();
    ASSERT_TRUE(list);
    EXPECT_EQ(panelStack(), (std::vector<std::shared_ptr<ui::ViewController>>{tab->memberListViewController(), list}));
    EXPECT_EQ(manager_->currentChatRoomFullPath(), std::optional<std::string>("/Projects"));
    EXPECT_EQ(list->title(), "Projects");
    EXPECT_TRUE(list->chatTableView()->tableFooterView());
    const auto projects = messages(*list);
    EXPECT_NE(std::find(projects.begin(), projects.end(), "Good morning, team!"), projects.end());
    EXPECT_TRUE(waitFor([&] { return list->isTimerRunning(); }, 60));
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->searchItem());
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem(), list->composeItem());

    // Another room: the messages and the members under them are that room's.
    chooseRoom("Site team");
    EXPECT_EQ(panelStack().size(), 2u);
    EXPECT_EQ(messages(*list), (std::vector<std::string>{"Thanks, noted.", "Site team: crane arrives at 7."}));
    EXPECT_EQ(tab->memberListViewController()->homeDirPath(), "/ACL/Engineering/Site team");

    // The history on top (the footer's years, then a year's months): choosing a room brings the
    // panel back to [members, messages].
    auto footer = list->chatTableView()->tableFooterView();
    ASSERT_TRUE(footer);
    auto historyButton = std::dynamic_pointer_cast<ui::Button>(footer->subviews().back());
    ASSERT_TRUE(historyButton);
    historyButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    turn(0.5);
    auto years = std::dynamic_pointer_cast<FormerChatViewController>(tab->nav()->topViewController());
    ASSERT_TRUE(years) << ui::ScreenInspector::describeScreen();
    ASSERT_FALSE(years->tableSource().empty());
    // The years' table reaches below the panel (views do not clip): the status bar is drawn over it.
    const auto& layers = tab->view()->subviews();
    const auto panelAt = std::find(layers.begin(), layers.end(), tab->nav()->view());
    const auto barAt = std::find(layers.begin(), layers.end(), tab->bottomToolBar());
    ASSERT_NE(panelAt, layers.end());
    ASSERT_NE(barAt, layers.end());
    EXPECT_GT(barAt - layers.begin(), panelAt - layers.begin());
    years->didSelectRowAtIndexPath(*years->myTableView(), {0, 0});
    turn(0.5);
    ASSERT_EQ(panelStack().size(), 4u);
    EXPECT_TRUE(std::dynamic_pointer_cast<YearChatViewController>(tab->nav()->topViewController()));
    chooseRoom("Projects");
    EXPECT_EQ(panelStack(), (std::vector<std::shared_ptr<ui::ViewController>>{tab->memberListViewController(), list}));
    EXPECT_EQ(list->homeDirPath(), "/CHATROOM/Projects/.CHAT./" + month());

    // Going back from the messages shows the members of the room chosen.
    tab->nav()->popViewController(false);
    turn(0.3);
    EXPECT_EQ(members(), (std::vector<std::string>{"Demo User", "Alice Example"}));
}

TEST_F(ChatTabTest, SearchIsRepeatedForANewRoomAndEndedWhenTheTabIsLeft) {
    openTab();
    chooseRoom("Projects");
    auto list = tab->allChatListViewController();
    list->searchChatContent();
    list->searchListBar()->setText("PLAN");
    TestInput::pressReturn();
    turn(0.3);
    ASSERT_TRUE(list->isSearchResultStatus());
    // This month's and last month's message: the search covers the whole room.
    EXPECT_EQ(messages(*list), (std::vector<std::string>(2, "The plan is in the shared folder.")));
    EXPECT_FALSE(list->isTimerRunning());

    // A room chosen in the search state searches that room again.
    const auto before = paths("GET", "/CHATSEARCH").size();
    chooseRoom("Site team");
    EXPECT_EQ(paths("GET", "/CHATSEARCH").size(), before + 1);
    EXPECT_TRUE(list->isSearchResultStatus());
    EXPECT_TRUE(messages(*list).empty());

    // Leaving the tab ends the search; back on it, a room shows its month again.
    tab->doManualWillDisAppear();
    EXPECT_FALSE(list->isSearchResultStatus());
    EXPECT_EQ(list->searchKey(), "");
    EXPECT_TRUE(list->searchListBar()->isHidden());
    EXPECT_EQ(list->chatTableView()->frame().origin.y, 0);
    EXPECT_FALSE(tab->nav()->view()->superview());
    tab->doManualWillAppear();
    turn();
    EXPECT_TRUE(tab->nav()->view()->isHidden() || !tab->nav()->view()->superview());
    chooseRoom("Projects");
    EXPECT_FALSE(list->isSearchResultStatus());
    EXPECT_GE(messages(*list).size(), 8u);
}

// alice writes every few seconds and now and then deletes an earlier message of hers: the open
// room's list takes the new message in at the top, and the deleted one out, within one refresh.
TEST_F(ChatTabTest, AlicesMessagesComeAndGoWithTheRefresh) {
    // A clock that flies while the room opens, then moves only by the test's hand.
    auto clock = std::make_shared<ns::ManualClock>(ns::now(), true);
    ns::ScopedClock scopedClock(clock);
    openTab();
    chooseRoom("Projects");
    auto list = tab->allChatListViewController();
    clock->setAutoAdvance(false);
    // The appearance's delayed start comes and restarts the timer.
    clock->advance(AllChatListViewController::kTimerStartDelay + 0.1);
    ASSERT_TRUE(chattest::pumpUntil([&] { return list->isTimerRunning(); }));
    // The month listing handed the access time over.
    ASSERT_TRUE(manager_->chatContentLastRequestTime());
    // Whichever start came while the clock flew, the timer starts afresh at the standing clock's
    // time, so that its periods are the test's.
    list->startChatTimer();
    ASSERT_TRUE(chattest::pumpUntil([&] { return list->isTimerRunning(); }));
    // Each refresh notes the clock's time: the clock stands while the test waits, so the refreshes
    // of one moment are those noted at its time, whenever the worker gets to run them (a tick of
    // the earlier timer, late on a busy machine, is noted at a time before).
    struct Refreshes {
        std::mutex lock;
        std::vector<double> times;
    };
    auto refreshes = std::make_shared<Refreshes>();
    list->setRefreshLister([refreshes](const std::string& path) {
        {
            std::lock_guard hold(refreshes->lock);
            refreshes->times.push_back(ns::now());
        }
        return refreshChatRoomLogs(path);
    });
    const auto refreshesAt = [&](double time) {
        std::lock_guard hold(refreshes->lock);
        return std::count(refreshes->times.begin(), refreshes->times.end(), time);
    };
    emu::DemoChatWriter alice(endpoint(), kCompany);
    std::vector<std::string> written;
    const auto textOf = [](const std::string& file) {
        const std::string name = lastPathComponentOf(file);
        return urlDecoded(name.substr(36, name.size() - 72)).value_or("");
    };
    for (int i = 0; i < emu::DemoChatWriter::kDeleteEvery; ++i) {
        const auto ticksBefore = list->timerTicks();
        const auto step = alice.step(std::time(nullptr));
        written.push_back(step.written);
        const std::string shown = textOf(step.written);
        // Nine tenths of a period: no refresh yet (the worker gets a moment to show one that is due).
        clock->advance(AllChatListViewController::kRefreshInterval * 0.9);
        const double early = clock->now();
        chattest::pumpUntil(nullptr, 50);
        // The whole period: one refresh brings it. The clock stands until that refresh has run: work
        // of the room's opening that a busy machine runs late may show the message first.
        clock->advance(AllChatListViewController::kRefreshInterval * 0.1);
        const double period = clock->now();
        ASSERT_TRUE(chattest::pumpUntil([&] {
            return refreshesAt(period) >= 1 && !messages(*list).empty() && messages(*list).front() == shown;
        })) << shown;
        EXPECT_EQ(refreshesAt(early), 0) << "a refresh before the period was over";
        EXPECT_EQ(refreshesAt(period), 1);
        EXPECT_GE(list->timerTicks() - ticksBefore, 1);
        if (step.deleted) {
            EXPECT_EQ(*step.deleted, written.front());
            const auto rows = messages(*list);
            EXPECT_EQ(std::find(rows.begin(), rows.end(), textOf(*step.deleted)), rows.end());
        }
    }
    list->setRefreshLister(nullptr);
    clock->setAutoAdvance(true);
    snapshots("chat-tab-refreshed");
}

// Each stalled read holds a server thread until the server stops: room for all of them.
class ChatTabStallTest : public ChatTabTest {
protected:
    ChatTabStallTest() { serverThreads_ = 6; }
};

// A server that takes the connection and never answers the tab's reads, each made on the main
// thread (the rooms, the room's messages, its members, a search of the room): the wait's
// overlay offers its Cancel, pressed while the read waits, which ends it; the lists shown stay
// and nothing is said.
TEST_F(ChatTabStallTest, TheOverlaysCancelEndsAReadTheServerNeverAnswers) {
    openTab();
    roomMenu("Projects", ns::localizedString("chat_menu_view_members"));
    chooseRoom("Projects");
    auto list = tab->allChatListViewController();
    ASSERT_TRUE(list);
    list->stopTimer();
    auto memberList = tab->memberListViewController();
    ASSERT_TRUE(memberList);
    memberList->syncTable();
    const auto rooms = roomNames();
    const auto shownMembers = members();
    const auto shownMessages = messages(*list);
    ASSERT_FALSE(rooms.empty());
    ASSERT_EQ(shownMembers.size(), 2u);
    ASSERT_GE(shownMessages.size(), 8u);

    struct Case {
        const char* name;
        const char* stalled;  // the request's path prefix
        std::function<void()> start;
    };
    const Case cases[] = {
        {"rooms", "/CHATROOMLIST", [&] { tab->syncTable(); }},
        {"messages", "/CHATROOM/Projects", [&] { list->syncTable(); }},
        {"members", "/ACL/", [&] { memberList->syncTable(); }},
        {"search", "/CHATSEARCH", [&] { list->doSearchText("PLAN"); }},
    };
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    auto split = std::make_shared<VarnholtHDSplitViewController>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectTheOverlaysCancelEnds(*split, c.stalled, c.start);
        turn();
        EXPECT_EQ(roomNames(), rooms);
        EXPECT_EQ(members(), shownMembers);
        EXPECT_EQ(messages(*list), shownMessages);
        EXPECT_FALSE(list->isSearchResultStatus());
        EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());
        emuServer_->clearFaults();
    }
    // The server answering again, the search finds the room's messages.
    list->doSearchText("PLAN");
    turn();
    EXPECT_TRUE(list->isSearchResultStatus());
    EXPECT_EQ(messages(*list), (std::vector<std::string>(2, "The plan is in the shared folder.")));
}

}  // namespace
