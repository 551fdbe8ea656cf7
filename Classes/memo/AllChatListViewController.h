#pragma once
// AllChatListViewController: the message list of the current month of the room chosen in the
// chat tab. On top of ChatListViewController it keeps itself up to date while on screen (every
// 5 s an incremental listing of the month folder is merged in: new messages at the top, deleted
// ones taken out), searches all messages of the room by keyword, and opens the composer from its
// compose button. Messages sent from this device also come in through the composer's
// "CHATLIST_REFRESH_NOTIFICATION" and the upload queue's "BatchCommandCompleted".
//
// The chat tab keeps one for the whole process and calls resetViewController at each change of
// room, then either repeats the search (doSearchText(searchKey)) or loads the month (syncTable)
// and starts the refresh (startChatTimer).
//
// Threads. The refresh timer lives on the run loop of a global-queue worker, which runs
// (RunLoop::runWhileTimers) for as long as the timer does; every tick runs there. The timer
// handle is read and written under its own small lock from the main thread and the worker.
// "BatchCommandCompleted" arrives on the upload queue's batch thread; syncTable2 may run on a
// global queue. Locks: screenLock() for the whole of a refresh and of syncTable2 (listing
// included), rowsLock() inside it for every change of the rows, never the reverse. Nothing that
// holds either lock waits for the main thread: reloads and the scroll are queued on the main
// queue. Everything else runs on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Classes/memo/ChatListViewController.h"
#include "Classes/memo/ChatRoomListings.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controls/SearchBar.h"

namespace ui {
class BarButtonItem;
}

class AllChatListViewController : public ChatListViewController, public ui::SearchBarDelegate {
public:
    static constexpr double kRefreshInterval = 5.0;
    static constexpr double kTimerStartDelay = 5.0;
    static constexpr double kSearchBarHeight = 44;
    static constexpr std::int64_t kSearchClientError = 27;
    static constexpr std::int64_t kSearchBadRequest = 26;
    static constexpr const char* kDeletedMessagePrefix = "DELETEED_RESNAME_CHATPLAIN_";

    AllChatListViewController();
    ~AllChatListViewController() override;

    std::string className() const override { return "AllChatListViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The composer as a form sheet over the main window.
    void addNewChat();

    // ---- the refresh
    void startChatTimer();
    void stopTimer();
    bool isTimerRunning() const;
    // One incremental listing merged into the rows (any thread).
    void refreshChatList();
    // "CHATLIST_REFRESH_NOTIFICATION" and "BatchCommandCompleted": the search again while its
    // results are shown, else a refresh.
    void refreshChatList2();
    void batchCommandCompleted();
    // The month without an overlay, replacing the rows (any thread).
    void syncTable2() override;

    // ---- the search
    void searchChatContent();
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    void doSearchText(const std::string& keyword);
    // Leaves the search state as the chat tab does when it is left: flag off, key cleared, bar
    // hidden, the table back under the navigation bar.
    void endSearchState();

    void getFormerChat() override;
    void refreshViewAfterContentDeleteAction() override;

    bool isSearchResultStatus() const { return isSearchResultStatus_.load(); }
    std::string searchKey() const;
    bool isNeedRefresh2() const { return isNeedRefresh2_; }
    const std::shared_ptr<ui::SearchBar>& searchListBar() const { return searchListBar_; }
    const std::shared_ptr<ui::BarButtonItem>& searchItem() const { return searchItem_; }
    const std::shared_ptr<ui::BarButtonItem>& composeItem() const { return composeItem_; }
    std::recursive_mutex& screenLock() const { return screenLock_; }

    // What one listed row did to the shown rows.
    enum class MergeChange { None, Replaced, InsertedOrRemoved };
    // Merges a refresh answer (newest first, deletion markers included) into `shown`, taking the
    // listed rows oldest first: a row already shown (same key, timestamp and text) changes
    // nothing; a shown row with the same key but another timestamp or text is replaced in place;
    // a marker removes the message it names; any other row goes to the top. Answers the largest
    // change made.
    static MergeChange mergeRefreshedRows(Rows& shown, const Rows& listed);
    // The key of the message a deletion marker names ("/CHATPLAIN/" + the name after the
    // prefix); nothing for any other row.
    static std::optional<std::string> deletedMessageKey(const CalendarLogMemoInfo& row);
    // The rows a search shows: the hits, newest creation date first, whose text contains the
    // filter text (both lower-cased; an empty filter shows nothing).
    static Rows searchRows(Rows hits, const std::string& filterText);

    // Where the refresh gets its listing (refreshChatRoomLogs unless replaced; tests).
    using RefreshLister = std::function<std::optional<ChatLogRows>(const std::string& path)>;
    void setRefreshLister(RefreshLister lister);
    // Ticks of the refresh timer so far.
    std::int64_t timerTicks() const { return timerTicks_.load(); }

private:
    std::shared_ptr<AllChatListViewController> allChatSelf();
    void scheduleTimerStart();
    void cancelScheduledTimerStart();
    void showMonthAgain();
    void placeTable(double y, double height);
    void reloadOnMain(bool scrollToTop);
    void repeatSearchOrRefresh();

    // The running timer: the worker's run loop and the timer on it.
    struct RefreshTimer {
        ns::RunLoop* loop = nullptr;
        ns::RunLoop::TimerId id = 0;
    };
    mutable std::mutex timerLock_;
    std::optional<RefreshTimer> timer_;
    // Bumped by every start and stop: a start queued before a later stop makes no timer.
    std::uint64_t timerGeneration_ = 0;
    std::atomic<std::int64_t> timerTicks_{0};

    mutable std::recursive_mutex screenLock_;
    std::shared_ptr<ui::SearchBar> searchListBar_;
    std::shared_ptr<ui::BarButtonItem> searchItem_;
    std::shared_ptr<ui::BarButtonItem> composeItem_;
    std::atomic<bool> isSearchResultStatus_{false};
    mutable std::mutex searchKeyLock_;
    std::string searchKey_;
    bool isNeedRefresh2_ = false;
    mutable std::mutex listerLock_;
    RefreshLister refreshLister_;
};
