// The current-month message list: the merge of a refresh answer (a table of cases), the search's
// rows, and, on a manual clock, the refresh timer on its worker (the first tick one period after
// the start, none before an access time is known, a delayed start cancelled by leaving, a search
// stopping it and cancel starting it again after the delay) and the notifications that repeat
// the search or refresh, one of them posted from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/memo/AllChatListViewController.h"
#include "Classes/memo/ChatEditViewController.h"
#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "tests/memo/ChatTestSupport.h"
#include "tools/emulator/Protocol.h"

namespace {

using chattest::ChatScreenTest;
using Rows = ChatListViewController::Rows;
using Change = AllChatListViewController::MergeChange;

// A listed message row: key, timestamp and text (a marker when the name is the deletion prefix
// followed by the deleted message's key without "/CHATPLAIN/").
std::shared_ptr<CalendarLogMemoInfo> message(const std::string& key, const std::string& timestamp,
                                             const std::string& text, const std::string& displayName = "") {
    auto file = std::make_shared<fileInformation>();
    file->setUk(key);
    file->setTimestamp(timestamp);
    file->setDisplayName(displayName.empty() ? key : displayName);
    auto row = std::make_shared<CalendarLogMemoInfo>();
    row->setFileInfo(file);
    if (displayName.empty()) row->setFileName(text);
    return row;
}
std::shared_ptr<CalendarLogMemoInfo> marker(const std::string& deletedKey) {
    return message("/CHATPLAIN/x/.CHAT./gone-" + deletedKey, "9", "",
                   AllChatListViewController::kDeletedMessagePrefix + deletedKey.substr(std::string("/CHATPLAIN/").size()));
}
std::vector<std::string> keysOf(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row->fileInfo()->uk().value_or("") + "=" + row->fileName().value_or(""));
    return out;
}

TEST(AllChatMergeTest, RefreshAnswersMergeIntoTheShownRows) {
    const auto a = message("/CHATPLAIN/r/a", "1", "first");
    const auto b = message("/CHATPLAIN/r/b", "2", "second");
    struct Case {
        const char* name;
        Rows listed;  // newest first, as the refresh answers
        Change change;
        std::vector<std::string> shown;  // after the merge, top first
    };
    const Case cases[] = {
        {"two new messages: the newer on top",
         {message("/CHATPLAIN/r/d", "4", "fourth"), message("/CHATPLAIN/r/c", "3", "third")},
         Change::InsertedOrRemoved,
         {"/CHATPLAIN/r/d=fourth", "/CHATPLAIN/r/c=third", "/CHATPLAIN/r/b=second", "/CHATPLAIN/r/a=first"}},
        {"a marker removes the message it names", {marker("/CHATPLAIN/r/a")}, Change::InsertedOrRemoved,
         {"/CHATPLAIN/r/b=second"}},
        {"a marker of a message not shown changes nothing", {marker("/CHATPLAIN/r/zz")}, Change::None,
         {"/CHATPLAIN/r/b=second", "/CHATPLAIN/r/a=first"}},
        {"rows already shown change nothing", {b, a}, Change::None, {"/CHATPLAIN/r/b=second", "/CHATPLAIN/r/a=first"}},
        {"a changed row replaces the shown one in place", {message("/CHATPLAIN/r/a", "5", "first, edited")},
         Change::Replaced, {"/CHATPLAIN/r/b=second", "/CHATPLAIN/r/a=first, edited"}},
        {"a new message and a marker in one answer",
         {message("/CHATPLAIN/r/c", "3", "third"), marker("/CHATPLAIN/r/b")}, Change::InsertedOrRemoved,
         {"/CHATPLAIN/r/c=third", "/CHATPLAIN/r/a=first"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows shown = {b, a};
        EXPECT_EQ(AllChatListViewController::mergeRefreshedRows(shown, c.listed), c.change);
        EXPECT_EQ(keysOf(shown), c.shown);
    }
    // The last row removed: an empty list.
    Rows one = {a};
    EXPECT_EQ(AllChatListViewController::mergeRefreshedRows(one, {marker("/CHATPLAIN/r/a")}), Change::InsertedOrRemoved);
    EXPECT_TRUE(one.empty());
    EXPECT_EQ(AllChatListViewController::deletedMessageKey(*marker("/CHATPLAIN/r/a")),
              std::optional<std::string>("/CHATPLAIN/r/a"));
    EXPECT_EQ(AllChatListViewController::deletedMessageKey(*a), std::nullopt);
}

TEST(AllChatSearchRowsTest, NewestFirstFilteredByTheLowerCasedText) {
    const auto hit = [](const std::string& text, std::int64_t at) {
        auto row = message("/CHATPLAIN/r/" + text, "1", text);
        row->fileInfo()->setCreationdate(emu::httpDate(at));
        return row;
    };
    const Rows hits = {hit("older Planning notes", 1'700'000'000), hit("ÉTÉ plan", 1'700'000'500),
                       hit("nothing", 1'700'000'900), hit("the PLANET", 1'700'000'100)};
    const auto texts = [](const Rows& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row->fileName().value_or(""));
        return out;
    };
    EXPECT_EQ(texts(AllChatListViewController::searchRows(hits, "PLAN")),
              (std::vector<std::string>{"ÉTÉ plan", "the PLANET", "older Planning notes"}));
    EXPECT_EQ(texts(AllChatListViewController::searchRows(hits, "été")), (std::vector<std::string>{"ÉTÉ plan"}));
    EXPECT_TRUE(AllChatListViewController::searchRows(hits, "").empty());
}

// The list in a navigation controller over the test's root, on a clock that moves only when
// the test moves it.
class ChatTimerTest : public ChatScreenTest {
protected:
    void SetUp() override {
        ChatScreenTest::SetUp();
        manager_->setChatContentLastRequestTime(std::nullopt);
        list = std::make_shared<AllChatListViewController>();
        navigation = std::make_shared<ui::NavigationController>(list);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        SafeModalViewControllerPresenter::present(root_, navigation, false);
        turn();
        // The appearance scheduled a start on the system clock; the tests start it themselves.
        ns::DelayedPerform::cancelPrevious(list.get());
        manualClock = std::make_shared<ns::ManualClock>(ns::now(), false);
        scopedClock = std::make_unique<ns::ScopedClock>(manualClock);
    }
    void TearDown() override {
        list->stopTimer();
        ns::DelayedPerform::cancelPrevious(list.get());
        scopedClock.reset();
        ChatScreenTest::TearDown();
    }
    static bool pump(const std::function<bool()>& done, int milliseconds = 30000) {
        return chattest::pumpUntil(done, milliseconds);
    }
    void advance(double seconds) {
        manualClock->advance(seconds);
        pump(nullptr, 60);
    }
    // The refresh answers from a fixed list, counted.
    void answerRefreshesWith(Rows rows) {
        list->setRefreshLister([this, rows](const std::string& path) -> std::optional<ChatLogRows> {
            listedPath = path;
            ++refreshListings;
            return rows;
        });
    }

    std::shared_ptr<AllChatListViewController> list;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ns::ManualClock> manualClock;
    std::unique_ptr<ns::ScopedClock> scopedClock;
    std::atomic<int> refreshListings{0};
    std::string listedPath;
};

TEST_F(ChatTimerTest, TheFirstTickComesOnePeriodAfterTheStartAndStopEndsTheTicks) {
    answerRefreshesWith({message("/CHATPLAIN/r/new", "1", "from alice")});
    list->startChatTimer();
    ASSERT_TRUE(pump([&] { return list->isTimerRunning(); }));
    advance(AllChatListViewController::kRefreshInterval - 0.1);
    EXPECT_EQ(list->timerTicks(), 0);
    advance(0.2);
    ASSERT_TRUE(pump([&] { return list->timerTicks() == 1 && !list->dataArray().empty(); }));
    EXPECT_EQ(listedPath, list->homeDirPath());
    EXPECT_EQ(keysOf(list->dataArray()), (std::vector<std::string>{"/CHATPLAIN/r/new=from alice"}));
    // The merge's reload reached the table on the main queue.
    ASSERT_TRUE(pump([&] { return list->chatTableView()->numberOfRowsInSection(0) == 1; }));
    advance(AllChatListViewController::kRefreshInterval);
    ASSERT_TRUE(pump([&] { return list->timerTicks() == 2; }));
    EXPECT_EQ(list->dataArray().size(), 1u);  // the same row again changes nothing

    // A second start replaces the running timer; stop ends the ticks.
    list->startChatTimer();
    ASSERT_TRUE(pump([&] { return list->isTimerRunning(); }));
    list->stopTimer();
    EXPECT_FALSE(list->isTimerRunning());
    const auto ticks = list->timerTicks();
    advance(3 * AllChatListViewController::kRefreshInterval);
    EXPECT_EQ(list->timerTicks(), ticks);
}

TEST_F(ChatTimerTest, TicksSendNoRequestBeforeAnAccessTimeIsKnown) {
    list->startChatTimer();
    ASSERT_TRUE(pump([&] { return list->isTimerRunning(); }));
    clearRequests();
    advance(AllChatListViewController::kRefreshInterval + 0.1);
    ASSERT_TRUE(pump([&] { return list->timerTicks() == 1; }));
    advance(AllChatListViewController::kRefreshInterval);
    ASSERT_TRUE(pump([&] { return list->timerTicks() == 2; }));
    EXPECT_TRUE(requests("GET", "/CHATROOM").empty());
    EXPECT_TRUE(list->dataArray().empty());

    // Once the server gave an access time, a tick lists with it.
    const std::string accessTime = std::to_string(static_cast<std::int64_t>(ns::now() * 1000));
    manager_->setChatContentLastRequestTime(accessTime);
    advance(AllChatListViewController::kRefreshInterval);
    ASSERT_TRUE(pump([&] { return list->timerTicks() == 3 && !requests("GET", "/CHATROOM").empty(); }));
    EXPECT_EQ(requests("GET", "/CHATROOM").front().header("x-qvr-last-access-time"), accessTime);
}

TEST_F(ChatTimerTest, TheDelayedStartWaitsFiveSecondsAndLeavingCancelsIt) {
    list->viewWillAppear(false);
    advance(AllChatListViewController::kTimerStartDelay - 0.1);
    EXPECT_FALSE(list->isTimerRunning());
    // Leaving before the delay ends: no timer, then or later.
    list->viewWillDisappear(false);
    advance(1);
    pump(nullptr, 100);
    EXPECT_FALSE(list->isTimerRunning());

    list->viewWillAppear(false);
    advance(AllChatListViewController::kTimerStartDelay + 0.1);
    EXPECT_TRUE(pump([&] { return list->isTimerRunning(); }));
    list->viewWillDisappear(false);
    EXPECT_FALSE(list->isTimerRunning());
}

TEST_F(ChatTimerTest, ASearchStopsTheTimerAndCancelStartsItAfterTheDelay) {
    answerRefreshesWith({message("/CHATPLAIN/r/new", "1", "from alice")});
    list->startChatTimer();
    ASSERT_TRUE(pump([&] { return list->isTimerRunning(); }));
    list->searchChatContent();
    list->searchListBar()->setText("plan");
    // The search's request waits for the server: let the clock fly meanwhile.
    manualClock->setAutoAdvance(true);
    list->searchBarSearchButtonClicked(*list->searchListBar());
    manualClock->setAutoAdvance(false);
    EXPECT_TRUE(list->isSearchResultStatus());
    EXPECT_EQ(list->searchKey(), "plan");
    EXPECT_FALSE(list->isTimerRunning());
    EXPECT_FALSE(requests("GET", "/CHATSEARCH/Projects/.CHAT.").empty());

    // While results are shown a refresh merges nothing.
    list->refreshChatList();
    EXPECT_TRUE(keysOf(list->dataArray()).empty() ||
                keysOf(list->dataArray()).front() != "/CHATPLAIN/r/new=from alice");

    manualClock->setAutoAdvance(true);
    list->searchBarCancelButtonClicked(*list->searchListBar());
    manualClock->setAutoAdvance(false);
    EXPECT_FALSE(list->isSearchResultStatus());
    EXPECT_EQ(list->searchKey(), "plan");  // kept for the next search
    EXPECT_FALSE(list->isTimerRunning());
    advance(AllChatListViewController::kTimerStartDelay - 0.1);
    EXPECT_FALSE(list->isTimerRunning());
    advance(0.2);
    EXPECT_TRUE(pump([&] { return list->isTimerRunning(); }));
}

TEST_F(ChatTimerTest, SentMessagesRefreshOrRepeatTheSearch) {
    answerRefreshesWith({message("/CHATPLAIN/r/mine", "1", "sent here")});
    list->viewWillAppear(false);
    // Only the notices refresh here: the timer that the appearance schedules would tick too once
    // the clock runs by itself for the search below (on a busy machine, often enough to count).
    ns::DelayedPerform::cancelPrevious(list.get());
    // The upload queue's batch thread says its commands went out.
    std::thread batch([] { ns::NotificationCenter::defaultCenter().post(BatchThread::kBatchCommandCompletedNotification); });
    batch.join();
    EXPECT_EQ(refreshListings.load(), 1);
    EXPECT_EQ(keysOf(list->dataArray()), (std::vector<std::string>{"/CHATPLAIN/r/mine=sent here"}));
    // The composer's notice, on the main thread.
    ns::NotificationCenter::defaultCenter().post(ChatEditViewController::kChatListRefreshNotification);
    EXPECT_EQ(refreshListings.load(), 2);

    // With search results shown both repeat the search instead.
    list->searchChatContent();
    list->searchListBar()->setText("sent");
    manualClock->setAutoAdvance(true);
    list->searchBarSearchButtonClicked(*list->searchListBar());
    const auto searches = requests("GET", "/CHATSEARCH").size();
    std::thread batch2([] { ns::NotificationCenter::defaultCenter().post(BatchThread::kBatchCommandCompletedNotification); });
    batch2.join();
    ASSERT_TRUE(waitFor([&] { return requests("GET", "/CHATSEARCH").size() == searches + 1; }, 60));
    ns::NotificationCenter::defaultCenter().post(ChatEditViewController::kChatListRefreshNotification);
    EXPECT_EQ(requests("GET", "/CHATSEARCH").size(), searches + 2);
    manualClock->setAutoAdvance(false);
    EXPECT_EQ(refreshListings.load(), 2);
    list->viewWillDisappear(false);
}

}  // namespace
