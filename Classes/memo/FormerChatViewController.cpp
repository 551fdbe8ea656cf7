/*
 * Walks a chat room's message history from years to months to the messages of one month. The
 * shared base ties each list to the chat tab's layout: it listens for style changes between
 * appearing and disappearing, and lists its folder once the view is up. A tap stores the chosen
 * folder's key and then pushes the next screen, which is built without arguments. The stored
 * selection is therefore the link between the screens, and it must be written before the push.
 */
#include "Classes/memo/FormerChatViewController.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/memo/ChatRoomListings.h"
#include "Classes/memo/HistoryRules.h"
#include "Classes/memo/MemoListViewController.h"
#include "Classes/memo/MonthChatListViewController.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberReading.h"
#include "platform/uikit/controllers/NavigationController.h"

void ChatHistoryListViewController::viewWillAppear(bool animated) {
    HistoryListViewController::viewWillAppear(animated);
    // The observer holds a weak pointer, so a registered block does not keep the screen alive by
    // itself.
    std::weak_ptr<ChatHistoryListViewController> weak =
        std::static_pointer_cast<ChatHistoryListViewController>(sharedController());
    ns::NotificationCenter::defaultCenter().addObserverFor(
        this, kRefreshStyleNotification, nullptr, [weak](const ns::Notification&) {
            // The chat tab may post from any thread.
            VHCommon::runConfirmInMainThread([weak] {
                // The screen may be gone by the time this block gets its turn on the main thread;
                // the lock then fails and nothing is done.
                if (auto self = weak.lock()) self->refreshTableFrame();
            });
        });
    // Style changes posted while the screen was away were not observed, so the current width is
    // applied on each appearance.
    refreshTableFrame();
}

void ChatHistoryListViewController::viewDidAppear(bool animated) {
    HistoryListViewController::viewDidAppear(animated);
    syncTable();
}

void ChatHistoryListViewController::viewWillDisappear(bool animated) {
    HistoryListViewController::viewWillDisappear(animated);
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
}

void ChatHistoryListViewController::refreshTableFrame() {
    // Before loadView there is no table; it then takes its frame from tableFrame() when it is
    // made.
    if (myTableView_) myTableView_->setFrame(tableFrame());
}

HistoryListViewController::Records ChatHistoryListViewController::listFolder(const std::string& path) const {
    return listChatFolderWithActivity(path);
}

cg::Rect ChatHistoryListViewController::tableFrame() const {
    // The column width is asked for on each call, which is how refreshTableFrame picks up a
    // changed style.
    return {0, 0, MemoListViewController::columnWidth(), kTableHeight};
}

// ---------------------------------------------------------------- the years

FormerChatViewController::FormerChatViewController() { setTitle(ns::localizedString("chat_year_title")); }

// The room path brings its own leading "/": "/Sales/Team" gives "/CHATROOM/Sales/Team/.CHAT.".
// Without a manager or a current room the path is "/CHATROOM/.CHAT.".
std::string FormerChatViewController::listingPath() const {
    auto manager = commonAppDelegate::calDataManger();
    const std::string room = manager ? manager->currentChatRoomFullPath().value_or("") : std::string();
    return "/CHATROOM" + room + "/.CHAT.";
}

std::string FormerChatViewController::rowText(const fileInformation& record) const {
    return record.displayName().value_or("") + ns::localizedString("word_year_only");
}

void FormerChatViewController::chooseRecord(const std::shared_ptr<fileInformation>& record) {
    // YearChatViewController::listingPath reads this key when the pushed screen lists its folder.
    history::storeSelection(history::kSelectYearKey, record->uk().value_or(""));
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<YearChatViewController>(), true);
}

// ---------------------------------------------------------------- the months of a year

YearChatViewController::YearChatViewController() { setTitle(ns::localizedString("chat_month_title")); }

std::string YearChatViewController::listingPath() const {
    // Built from the stored year at each listing, so a later change of that selection changes the
    // folder read.
    return history::chatListingPath(history::storedSelection(history::kSelectYearKey));
}

std::string YearChatViewController::rowText(const fileInformation& record) const {
    return getLocalizedMonthName(ns::integerValue(record.displayName().value_or("")));
}

void YearChatViewController::chooseRecord(const std::shared_ptr<fileInformation>& record) {
    // The year key stays as stored by the previous screen; a month is chosen within it.
    history::storeSelection(history::kSelectMonthKey, record->uk().value_or(""));
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<MonthChatListViewController>(), true);
}
