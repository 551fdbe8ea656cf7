/*
 * Shows a chat room's messages and keeps them current. A repeating timer on a worker thread lists
 * the room, merges the differences into the rows and queues a table reload on the main thread. A
 * successful search replaces the rows with server hits and stops the timer; while that state
 * lasts, refreshes leave the rows alone and the search is repeated instead. Cancelling the search
 * lists the room again and schedules a new timer. Appearing schedules the timer and registers the
 * observers; disappearing undoes both. Where locks nest, screenLock_ is taken before rowsLock_ or
 * listerLock_.
 */
#include "Classes/memo/AllChatListViewController.h"

#include <algorithm>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/memo/BinderListRules.h"
#include "Classes/memo/ChatEditViewController.h"
#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/controls/BarButtonItem.h"

namespace {

constexpr std::int64_t kAllChatSearchOk = 1;
// The delayed start is found again by this name together with an empty value, so scheduling and
// cancelling must use the same pair.
constexpr const char* kStartChatTimerName = "startChatTimer:";

// A missing text equals an empty one, so a name that goes from absent to "" does not count as a
// change.
bool allChatSameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.value_or("") == b.value_or("");
}

// A row without file information or key gives an empty key; in a merge two such rows count as the
// same message.
std::string allChatKeyOf(const CalendarLogMemoInfo& row) {
    auto file = row.fileInfo();
    return file ? file->uk().value_or("") : std::string();
}

// Unlike the names, a missing timestamp differs from an empty one; two missing ones are equal.
std::optional<std::string> allChatTimestampOf(const CalendarLogMemoInfo& row) {
    auto file = row.fileInfo();
    return file ? file->timestamp() : std::nullopt;
}

}  // namespace

AllChatListViewController::AllChatListViewController() = default;

// The worker holds the screen only weakly, so a running timer does not keep the screen alive. It
// has to be cancelled here, or the worker would stay in its run loop serving ticks that do
// nothing.
AllChatListViewController::~AllChatListViewController() {
    ns::DelayedPerform::cancelPrevious(this);
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
    stopTimer();
}

std::shared_ptr<AllChatListViewController> AllChatListViewController::allChatSelf() {
    return std::static_pointer_cast<AllChatListViewController>(sharedController());
}

void AllChatListViewController::loadView() {
    ChatListViewController::loadView();
    // The screen owns the bar items and they own their handlers, so a strong reference in a
    // handler would form a cycle.
    std::weak_ptr<AllChatListViewController> weak = allChatSelf();
    searchItem_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->searchChatContent();
    });
    searchItem_->setTintColor(appTintColor());
    composeItem_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Compose, [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->addNewChat();
    });
    composeItem_->setTintColor(appTintColor());
    navigationItem()->setRightBarButtonItem(searchItem_);
    navigationItem()->setLeftBarButtonItem(composeItem_);
    auto manager = commonAppDelegate::calDataManger();
    // Refreshes and listings read this folder, and the search derives the room folder from it.
    // Without a manager or a room path the month path is built from an empty string.
    setHomeDirPath(currentMonthPath(manager ? manager->currentChatRoomFullPath().value_or("") : std::string()));
}

void AllChatListViewController::addNewChat() {
    auto composer = ChatEditViewController::make();
    composer->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    // The main window's split view (the delegate names it; a test host names its root).
    auto delegate = commonAppDelegate::object();
    auto presenter = delegate ? delegate->openerSplitViewController() : nullptr;
    // Without a delegate or a split view nothing opens.
    if (presenter) presenter->presentViewController(composer, true);
}

// ---------------------------------------------------------------- appearance

void AllChatListViewController::viewWillAppear(bool animated) {
    ChatListViewController::viewWillAppear(animated);
    scheduleTimerStart();
    std::weak_ptr<AllChatListViewController> weak = allChatSelf();
    auto& center = ns::NotificationCenter::defaultCenter();
    // Earlier registrations go first, so appearing twice without disappearing in between does not
    // handle each notice twice.
    center.removeObserversFor(this);
    // Posted on the upload queue's batch thread.
    center.addObserverFor(this, BatchThread::kBatchCommandCompletedNotification, nullptr,
                          [weak](const ns::Notification&) {
                              if (auto self = weak.lock()) self->batchCommandCompleted();
                          });
    // The application's end: the refresh worker leaves its run loop, so the end does not wait for
    // it (the room stays on screen to the last, and never disappears).
    center.addObserverFor(this, ui::ApplicationWillTerminateNotification, nullptr,
                          [weak](const ns::Notification&) {
                              if (auto self = weak.lock()) {
                                  self->cancelScheduledTimerStart();
                                  self->stopTimer();
                              }
                          });
    // Posted on the main thread by the composer once its message is sent.
    center.addObserverFor(this, ChatEditViewController::kChatListRefreshNotification, nullptr,
                          [weak](const ns::Notification&) {
                              if (auto self = weak.lock()) self->refreshChatList2();
                          });
    // Set by getFormerChat during a search: the next appearance drops the search and lists the
    // room again. The listing runs off the main thread, so the hits stay visible until the reload
    // queued by syncTable2.
    if (isNeedRefresh2_) {
        isNeedRefresh2_ = false;
        if (isSearchResultStatus()) {
            if (searchListBar_) searchListBar_->setHidden(true);
            isSearchResultStatus_ = false;
            placeTable(0, kTableHeight);
            ns::dispatch::globalAsync([weak] {
                if (auto self = weak.lock()) self->syncTable2();
            });
        }
    }
}

// The pending start is cancelled as well as the running timer; otherwise a start scheduled shortly
// before would still open a worker for a screen that has gone.
void AllChatListViewController::viewWillDisappear(bool animated) {
    cancelScheduledTimerStart();
    stopTimer();
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
    ChatListViewController::viewWillDisappear(animated);
}

void AllChatListViewController::scheduleTimerStart() {
    ns::DelayedPerform::performAfter(allChatSelf(), kStartChatTimerName, ns::Value(), kTimerStartDelay,
                                     [](AllChatListViewController& self, const ns::Value&) { self.startChatTimer(); });
}

// Affects only a start that has not run yet; once startChatTimer has been called, stopTimer is
// what ends it.
void AllChatListViewController::cancelScheduledTimerStart() {
    ns::DelayedPerform::cancelPrevious(this, kStartChatTimerName, ns::Value());
}

// ---------------------------------------------------------------- the refresh timer

void AllChatListViewController::startChatTimer() {
    // The generation ties a worker to its start. From generation 4, stopTimer makes it 5 and this
    // start takes 6; a stop before the worker gets its turn makes it 7, and the worker, still
    // holding 6, leaves without adding a timer.
    stopTimer();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(timerLock_);
        generation = ++timerGeneration_;
    }
    std::weak_ptr<AllChatListViewController> weak = allChatSelf();
    ns::dispatch::globalAsync([weak, generation] {
        // The run loop belongs to the thread that asks for it, so it must be fetched on the worker
        // and not by the caller.
        ns::RunLoop& loop = ns::RunLoop::current();
        {
            // Declared before the lock and therefore released after it: if this is the last
            // reference, the destructor calls stopTimer, which takes timerLock_ itself.
            auto self = weak.lock();
            if (!self) return;
            std::lock_guard lock(self->timerLock_);
            // Another start got there first, or a stop came after this start.
            if (self->timer_ || self->timerGeneration_ != generation) return;
            const auto id = loop.addTimer(kRefreshInterval, true, [weak] {
                if (auto screen = weak.lock()) {
                    ++screen->timerTicks_;
                    screen->refreshChatList();
                }
            });
            // Recorded under the same lock as the generation check, so a stop either comes before
            // the check and is noticed there, or finds the timer here and cancels it.
            self->timer_ = RefreshTimer{&loop, id};
        }
        // Serves the ticks until the timer is cancelled; the screen is held only during a tick.
        loop.runWhileTimers();
    });
}

// The generation rises even when no timer is set, which voids a start whose worker has not added
// its timer yet. Ticks do not hold timerLock_, so a refresh already under way may still finish
// after the stop.
void AllChatListViewController::stopTimer() {
    std::lock_guard lock(timerLock_);
    ++timerGeneration_;
    if (!timer_) return;
    // The worker stays in its run loop while the timer lives, so the loop is still there.
    timer_->loop->cancelTimer(timer_->id);
    timer_.reset();
}

bool AllChatListViewController::isTimerRunning() const {
    std::lock_guard lock(timerLock_);
    return timer_.has_value();
}

// An empty lister sends refreshes back to refreshChatRoomLogs. A refresh that has already copied
// the old lister finishes with it.
void AllChatListViewController::setRefreshLister(RefreshLister lister) {
    std::lock_guard lock(listerLock_);
    refreshLister_ = std::move(lister);
}

// A display name with the deletion prefix marks another message as deleted, and the rest of the
// name gives that message's key: the prefix followed by "m1" yields "/CHATPLAIN/m1". Other rows,
// including those without file information, yield nullopt.
std::optional<std::string> AllChatListViewController::deletedMessageKey(const CalendarLogMemoInfo& row) {
    auto file = row.fileInfo();
    const std::string name = file ? file->displayName().value_or("") : std::string();
    if (!ns::hasPrefix(name, kDeletedMessagePrefix)) return std::nullopt;
    return "/CHATPLAIN/" + name.substr(std::string(kDeletedMessagePrefix).size());
}

// Brings the shown rows up to date in place and reports the strongest change. It takes no lock
// itself; refreshChatList holds rowsLock_ around the call.
AllChatListViewController::MergeChange AllChatListViewController::mergeRefreshedRows(Rows& shown,
                                                                                   const Rows& listed) {
    MergeChange change = MergeChange::None;
    // Walking backwards while inserting at the front keeps the listed order: shown [C] with listed
    // [A, B] becomes [B, C], then [A, B, C].
    for (std::size_t n = listed.size(); n-- > 0;) {
        const auto& row = listed[n];
        if (!row) continue;
        const auto target = deletedMessageKey(*row);
        const std::string key = allChatKeyOf(*row);
        bool settled = false;
        for (auto it = shown.begin(); it != shown.end(); ++it) {
            const auto& present = *it;
            if (!present) continue;
            const std::string presentKey = allChatKeyOf(*present);
            // A deletion marker removes its message and never becomes a row. In a listing [marker
            // of M, M], M is inserted first and then removed by the marker; a marker whose message
            // is not shown changes nothing.
            if (target) {
                if (presentKey != *target) continue;
                shown.erase(it);
                change = MergeChange::InsertedOrRemoved;
                settled = true;
                // The erase has invalidated the iterator, so the loop must end here.
                break;
            }
            if (presentKey != key) continue;
            settled = true;
            if (allChatTimestampOf(*present) == allChatTimestampOf(*row) &&
                allChatSameText(present->fileName(), row->fileName()))
                break;  // already shown
            *it = row;  // the same message changed: one row, in place
            // A replacement must not lower an earlier InsertedOrRemoved, which decides whether the
            // table scrolls to the top.
            if (change == MergeChange::None) change = MergeChange::Replaced;
            break;
        }
        if (!settled && !target) {
            shown.insert(shown.begin(), row);
            change = MergeChange::InsertedOrRemoved;
        }
    }
    return change;
}

// Runs on the timer's worker, the batch thread or the main thread; screenLock_ lets one listing
// with its merge finish before the next begins.
void AllChatListViewController::refreshChatList() {
    std::lock_guard screen(screenLock_);
    RefreshLister lister;
    {
        std::lock_guard lock(listerLock_);
        // Copied so that the listing, which may take long, runs without listerLock_.
        lister = refreshLister_;
    }
    const std::optional<ChatLogRows> listed = lister ? lister(homeDirPath_) : refreshChatRoomLogs(homeDirPath_);
    // A failed or empty listing leaves the shown rows as they are; it does not clear the table.
    if (!listed || listed->empty()) return;
    MergeChange change = MergeChange::None;
    {
        // The search state is tested under the lock that doSearchText holds while it swaps the
        // rows and sets the flag. A refresh whose listing began before the search therefore cannot
        // merge room rows into the hits.
        std::lock_guard rows(rowsLock_);
        // Search results belong to the search: the refresh leaves them alone.
        if (isSearchResultStatus()) return;
        change = mergeRefreshedRows(dataArray_, *listed);
    }
    if (change != MergeChange::None) reloadOnMain(change == MergeChange::InsertedOrRemoved);
}

// Queued and not waited for: callers hold screenLock_, and the main thread may itself be waiting
// for that lock in syncTable2, so waiting here could deadlock.
void AllChatListViewController::reloadOnMain(bool scrollToTop) {
    std::weak_ptr<AllChatListViewController> weak = allChatSelf();
    ns::dispatch::mainAsync([weak, scrollToTop] {
        auto self = weak.lock();
        if (!self || !self->chatTableView_) return;
        self->chatTableView_->reloadData();
        // Counted after the reload, because the list may be empty by the time this runs and would
        // then have no first row to scroll to.
        if (scrollToTop && self->chatTableView_->numberOfRowsInSection(0) > 0)
            self->chatTableView_->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, true);
    });
}

// Hands over the whole listing in place of a merge, so search hits do not linger among the room's
// rows; an empty listing is taken over too.
void AllChatListViewController::syncTable2() {
    std::lock_guard screen(screenLock_);
    Rows rows = listChatRoomLogs(homeDirPath_, false);
    setDataArray(std::move(rows));
    reloadOnMain(false);
}

// A refresh would be refused during a search, so the stored key is searched again instead.
void AllChatListViewController::repeatSearchOrRefresh() {
    if (isSearchResultStatus()) {
        doSearchText(searchKey());
    } else {
        refreshChatList();
    }
}

void AllChatListViewController::refreshChatList2() { repeatSearchOrRefresh(); }

void AllChatListViewController::batchCommandCompleted() {
    // Arrives on the batch thread: the search touches the screen, so it runs on the main
    // thread; a refresh runs here. No overlay is hidden: this screen showed none.
    if (ns::RunLoop::isMainThread()) {
        repeatSearchOrRefresh();
        return;
    }
    if (isSearchResultStatus()) {
        std::weak_ptr<AllChatListViewController> weak = allChatSelf();
        ns::dispatch::mainAsync([weak] {
            // The state is tested again on the main thread: if the search has ended meanwhile,
            // this becomes a plain refresh.
            if (auto self = weak.lock()) self->repeatSearchOrRefresh();
        });
        return;
    }
    refreshChatList();
}

// ---------------------------------------------------------------- the search

void AllChatListViewController::placeTable(double y, double height) {
    if (!chatTableView_) return;
    const cg::Rect frame = chatTableView_->frame();
    chatTableView_->setFrame({frame.origin.x, y, frame.size.width, height});
}

// Opening the bar does not yet enter the search state: the rows stay and the timer runs on until a
// search succeeds.
void AllChatListViewController::searchChatContent() {
    if (!searchListBar_) {
        searchListBar_ = ui::SearchBar::make({0, 0, tableWidth_, kSearchBarHeight});
        searchListBar_->setDelegate(std::static_pointer_cast<ui::SearchBarDelegate>(allChatSelf()));
        searchListBar_->setShowsCancelButton(true);
        searchListBar_->setPlaceholder(ns::localizedString("chat_list_search"));
        view()->addSubview(searchListBar_);
    }
    if (!searchListBar_->superview()) view()->addSubview(searchListBar_);
    searchListBar_->setHidden(false);
    searchListBar_->setText("");
    searchListBar_->becomeFirstResponder();
    searchListBar_->setTintColor(appTintColor());
    // The top moves down by the bar's height and the table shrinks by the same amount, so its
    // lower edge stays in place.
    placeTable(kSearchBarHeight, kTableHeight - kSearchBarHeight);
}

void AllChatListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    doSearchText(bar.text());
}

void AllChatListViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    bar.setHidden(true);
    showMonthAgain();
}

// The flag is cleared first, since refreshes skip the rows while it is set. The search stopped the
// timer, so a new start is needed; cancelling before scheduling leaves just one pending.
void AllChatListViewController::showMonthAgain() {
    isSearchResultStatus_ = false;
    placeTable(0, kTableHeight);
    syncTable2();
    cancelScheduledTimerStart();
    scheduleTimerStart();
}

// Drops the state and the key and restores the layout, but neither lists the room nor restarts the
// timer; showMonthAgain does both.
void AllChatListViewController::endSearchState() {
    isSearchResultStatus_ = false;
    {
        std::lock_guard lock(searchKeyLock_);
        searchKey_.clear();
    }
    if (searchListBar_) {
        searchListBar_->resignFirstResponder();
        searchListBar_->setHidden(true);
    }
    placeTable(0, kTableHeight);
}

// Returns a copy, so the caller can use the key after the lock is released.
std::string AllChatListViewController::searchKey() const {
    std::lock_guard lock(searchKeyLock_);
    return searchKey_;
}

AllChatListViewController::Rows AllChatListViewController::searchRows(Rows hits, const std::string& filterText) {
    // The newest creation date first; equal or unreadable dates keep the server's order.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        const auto dateOf = [](const std::shared_ptr<CalendarLogMemoInfo>& row) {
            auto file = row ? row->fileInfo() : nullptr;
            return file ? dateFromRFC1123(file->creationdate()) : std::nullopt;
        };
        const auto da = dateOf(a);
        const auto db = dateOf(b);
        if (da && db) return *da > *db;
        // A dated row goes before an undated one and two undated rows count as equal, which gives
        // stable_sort the consistent ordering it requires. Hits with no date, day 1 and day 3 come
        // out as day 3, day 1, no date.
        return da.has_value() && !db.has_value();
    });
    Rows rows;
    // Null hits, sorted as undated above, are dropped here; the title filter keeps the sorted
    // order.
    for (const auto& hit : hits)
        if (hit && memo::memoTitleMatchesKey(hit->fileName().value_or(""), filterText)) rows.push_back(hit);
    return rows;
}

void AllChatListViewController::doSearchText(const std::string& keyword) {
    // The room's ".CHAT." folder: the month folder without its year and month.
    const std::string roomFolder = ns::deletingLastPathComponent(ns::deletingLastPathComponent(homeDirPath_));
    // The hits collect in a local list, so a cancelled or failed search leaves the rows, the state
    // and the stored key untouched.
    Rows hits;
    std::int64_t result = kSearchClientError;
    // The facade encodes the keyword once more: message names carry the text encoded. The
    // overlay's Cancel ends the search: the list shown stays, with nothing said.
    if (!OverlayWait::readHere(ns::localizedString("word_searching"), [&] {
            result = StorageServiceLogic::searchChatFolder(Path::urlPathFromPath(roomFolder).value_or(roomFolder),
                                                           urlEncoded(keyword), hits);
        }))
        return;
    // Any result but success keeps the present list; codes other than the two below end without a
    // message.
    if (result != kAllChatSearchOk) {
        if (result == kSearchClientError) AlertView::alertWithTitle(ns::localizedString("message_network_error_ex_css"));
        if (result == kSearchBadRequest) AlertView::alertWithTitle(ns::localizedString("message_error_bad_requst_400"));
        return;
    }
    // The filter uses what the bar holds now, which in a repeated search may differ from the
    // stored keyword.
    const std::string filterText = searchListBar_ ? searchListBar_->text() : keyword;
    Rows rows = searchRows(std::move(hits), filterText);
    {
        // Rows and flag change under one lock, so a refresh sees either the room's rows without
        // the flag or the hits with it. A search with no hits enters the state as well.
        std::lock_guard lock(rowsLock_);
        dataArray_ = std::move(rows);
        currentFile_.reset();
        isSearchResultStatus_ = true;
    }
    {
        std::lock_guard lock(searchKeyLock_);
        searchKey_ = keyword;
    }
    // A refresh still under way need not be awaited: the flag is already set, so it returns before
    // merging.
    stopTimer();
    if (chatTableView_) chatTableView_->reloadData();
}

void AllChatListViewController::getFormerChat() {
    // Marked before the base method runs, so an appearance that follows from it already finds the
    // mark.
    if (isSearchResultStatus()) isNeedRefresh2_ = true;
    ChatListViewController::getFormerChat();
}

// Merges do not touch search hits, so after a deletion the search is repeated to update them;
// outside a search nothing happens here.
void AllChatListViewController::refreshViewAfterContentDeleteAction() {
    if (isSearchResultStatus()) doSearchText(searchKey());
}
