#pragma once
// MonthChatListViewController: the messages of one past month of a chat room, the last step of
// the chat history. The month is the user default "select_month" (its listing path); the title
// names the month and the year in the order of the interface language. The navigation bar's
// search item searches the month folder (the server's search, then a case-insensitive test of
// each message text against the typed text; an empty text shows nothing); cancel shows the month
// again. A sent message ("CHATLIST_REFRESH_NOTIFICATION") reloads the list only when it shows the
// current month; "refreshStyleNotification" lays the search bar and the table out anew.
//
// Main thread only, as its base: the listing and the search block it behind the overlay. The
// search result is written under the rows' lock.

#include <memory>
#include <string>

#include "Classes/memo/ChatListViewController.h"
#include "platform/uikit/controls/SearchBar.h"

class MonthChatListViewController : public ChatListViewController, public ui::SearchBarDelegate {
public:
    static constexpr double kSearchBarHeight = 44;
    static constexpr double kSearchTableHeight = 576;

    MonthChatListViewController();
    std::string className() const override { return "MonthChatListViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // The search bar and the table laid out for the current column width, and the rows reloaded.
    void doRefreshStyleNotification();
    // A message was sent: the month is listed again when it is the current month.
    void refreshChatList();

    // The search.
    void searchChatContent();
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    void doSearchText(const std::string& text);
    // After a deletion: the search again in the search state.
    void refreshViewAfterContentDeleteAction() override;

    const std::shared_ptr<ui::SearchBar>& searchListBar() const { return searchListBar_; }
    bool isSearchResultStatus() const { return isSearchResultStatus_; }
    const std::string& searchKey() const { return searchKey_; }

private:
    void observe(const char* name, void (MonthChatListViewController::*handler)());

    std::shared_ptr<ui::SearchBar> searchListBar_;
    bool isSearchResultStatus_ = false;
    std::string searchKey_;
};
