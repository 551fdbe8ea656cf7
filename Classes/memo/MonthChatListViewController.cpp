/*
 * Lists one past month of a chat room on top of the base list and adds a search over that month's
 * folder. The month comes from stored defaults: viewWillAppear builds the title from them and
 * viewDidAppear sets homeDirPath_, which listing, refresh and search then read. A finished search
 * overwrites the base's dataArray_ under rowsLock_ and sets isSearchResultStatus_, so the table
 * shows results until the bar's cancel lists the month again. Notifications from other screens are
 * brought to the main thread before they touch the list.
 */
#include "Classes/memo/MonthChatListViewController.h"

#include <algorithm>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/memo/BinderListRules.h"
#include "Classes/memo/ChatEditViewController.h"
#include "Classes/memo/FormerChatViewController.h"
#include "Classes/memo/HistoryRules.h"
#include "Classes/memo/MemoListViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/NavigationItem.h"

namespace {

// Newest creation date first; a date that does not read goes after every dated row.
bool chatSearchCreationDateCompare(const std::shared_ptr<CalendarLogMemoInfo>& a,
                                   const std::shared_ptr<CalendarLogMemoInfo>& b) {
    // A null row, a row without file information and a date that cannot be parsed all end as no
    // date, so the comparison below has one missing case to handle.
    auto created = [](const std::shared_ptr<CalendarLogMemoInfo>& row) -> std::optional<ns::Date> {
        auto file = row ? row->fileInfo() : nullptr;
        return file ? dateFromRFC1123(file->creationdate()) : std::nullopt;
    };
    const auto left = created(a);
    const auto right = created(b);
    // With a date missing, a goes first only if it alone has one: dated against undated gives
    // true, undated against dated false, and two undated rows false both ways. That keeps the
    // ordering strict, as std::stable_sort requires, and leaves undated rows in the order the
    // server gave them.
    if (!left || !right) return left.has_value() && !right.has_value();
    return *left > *right;
}

}  // namespace

// Set at construction because the navigation controller reads it at the moment of the push; set
// later, the tab bar would stay for this screen.
MonthChatListViewController::MonthChatListViewController() { setHidesBottomBarWhenPushed(true); }

void MonthChatListViewController::loadView() {
    // The base goes first: the table that is coloured next comes from it and is used here without
    // a null test.
    ChatListViewController::loadView();
    chatTableView_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    if (auto back = navigationItem()->leftBarButtonItem()) back->setTintColor(appTintColor());
    // The controller holds its navigation item and so the search button; a strong pointer in the
    // button's action would close a cycle and keep the screen alive for good.
    std::weak_ptr<MonthChatListViewController> weak =
        std::static_pointer_cast<MonthChatListViewController>(sharedController());
    auto search = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->searchChatContent();
    });
    navigationItem()->setRightBarButtonItem(search);
}

void MonthChatListViewController::observe(const char* name, void (MonthChatListViewController::*handler)()) {
    std::weak_ptr<MonthChatListViewController> weak =
        std::static_pointer_cast<MonthChatListViewController>(sharedController());
    ns::NotificationCenter::defaultCenter().addObserverFor(this, name, nullptr, [weak, handler](const ns::Notification&) {
        // Posted by the chat tab and the composer, possibly off the main thread.
        VHCommon::runConfirmInMainThread([weak, handler] {
            // Locked only here, on the main thread: the screen may have gone between the posting
            // and this call, and then nothing happens.
            if (auto self = weak.lock()) ((*self).*handler)();
        });
    });
}

void MonthChatListViewController::viewWillAppear(bool animated) {
    ChatListViewController::viewWillAppear(animated);
    setTitle(history::monthScreenTitle("chat_monthly_old_messages", history::storedSelection(history::kSelectMonthKey),
                                       history::storedSelection(history::kSelectYearKey), isNonJapaneseLanguage()));
    observe(ChatHistoryListViewController::kRefreshStyleNotification,
            &MonthChatListViewController::doRefreshStyleNotification);
    observe(ChatEditViewController::kChatListRefreshNotification, &MonthChatListViewController::refreshChatList);
}

void MonthChatListViewController::viewDidAppear(bool animated) {
    // The path has to be in place before the base's viewDidAppear and syncTable, or they would
    // work on a folder other than the chosen month's.
    setHomeDirPath(history::chatListingPath(history::storedSelection(history::kSelectMonthKey)));
    ChatListViewController::viewDidAppear(animated);
    syncTable();
}

void MonthChatListViewController::doRefreshStyleNotification() {
    const double width = MemoListViewController::columnWidth();
    // The new width is stored before the reload at the end. The table keeps its own y and height,
    // so one pushed down by an open search bar stays below it.
    tableWidth_ = width;
    if (searchListBar_) searchListBar_->setFrame({0, 0, width, kSearchBarHeight});
    if (chatTableView_) {
        const cg::Rect frame = chatTableView_->frame();
        chatTableView_->setFrame({0, frame.origin.y, width, frame.size.height});
        chatTableView_->reloadData();
    }
}

void MonthChatListViewController::refreshChatList() {
    // The clock is read when the notification arrives, not when the screen opened: a June list
    // left open reloads on 30 June but no longer on 1 July.
    if (history::isCurrentMonthFolder(homeDirPath_, ns::Date::now())) syncTable();
}

void MonthChatListViewController::searchChatContent() {
    // The bar is made on the first search and only hidden by cancel; later searches show the same
    // one again with its text cleared.
    if (!searchListBar_) {
        searchListBar_ = ui::SearchBar::make({0, 0, MemoListViewController::columnWidth(), kSearchBarHeight});
        searchListBar_->setDelegate(std::static_pointer_cast<MonthChatListViewController>(sharedController()));
        searchListBar_->setShowsCancelButton(true);
        searchListBar_->setPlaceholder(ns::localizedString("chat_list_search"));
        view()->addSubview(searchListBar_);
    }
    searchListBar_->setHidden(false);
    searchListBar_->setText("");
    searchListBar_->becomeFirstResponder();
    searchListBar_->setTintColor(appTintColor());
    if (chatTableView_) {
        const cg::Rect frame = chatTableView_->frame();
        // The table starts under the bar and gets the shorter height: 44 + 576 puts its lower edge
        // at 620. Cancel undoes both, with y 0 and kTableHeight.
        chatTableView_->setFrame({frame.origin.x, kSearchBarHeight, frame.size.width, kSearchTableHeight});
    }
}

void MonthChatListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    doSearchText(bar.text());
}

void MonthChatListViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    bar.setHidden(true);
    // Cleared along with the bar, so that a deletion made afterwards does not run the old search
    // again through refreshViewAfterContentDeleteAction.
    isSearchResultStatus_ = false;
    if (chatTableView_) {
        const cg::Rect frame = chatTableView_->frame();
        chatTableView_->setFrame({frame.origin.x, 0, frame.size.width, kTableHeight});
    }
    syncTable2();
}

void MonthChatListViewController::doSearchText(const std::string& text) {
    // Results gather in a local list and reach dataArray_ only after the search has succeeded, so
    // a cancelled or failed search leaves the rows on screen untouched.
    Rows found;
    std::int64_t result = CloudServiceResult::kCancelled;
    // The names hold the text encoded; the facade encodes the keyword once more. The overlay's
    // Cancel ends the search: the list shown stays, with nothing said.
    if (!OverlayWait::readHere(ns::localizedString("word_searching"), [&] {
            // If the folder path cannot be encoded it is sent as it stands.
            result = StorageServiceLogic::searchChatFolder(Path::urlPathFromPath(homeDirPath_).value_or(homeDirPath_),
                                                           urlEncoded(text), found);
        }))
        return;
    if (result != CloudServiceResult::kSuccess) {
        MemoListViewController::alertSearchFailure(result);
        return;
    }
    // Sorted while still local, which keeps the time under the rows' lock down to the copying.
    std::stable_sort(found.begin(), found.end(), chatSearchCreationDateCompare);
    // The bar's text now, which the person may have changed while the search ran.
    const std::string typed = searchListBar_ ? searchListBar_->text() : text;
    {
        std::lock_guard lock(rowsLock_);
        dataArray_.clear();
        // The selected file belonged to the list being replaced and may not be among the results,
        // so the selection goes with it.
        currentFile_.reset();
        for (const auto& row : found)
            if (row && memo::memoTitleMatchesKey(row->fileName().value_or(""), typed)) dataArray_.push_back(row);
    }
    isSearchResultStatus_ = true;
    // This is the text the server was asked for, not the one typed since; a repeat after a
    // deletion sends it again.
    searchKey_ = text;
    if (chatTableView_) chatTableView_->reloadData();
}

void MonthChatListViewController::refreshViewAfterContentDeleteAction() {
    if (isSearchResultStatus_) doSearchText(searchKey_);
}
