#pragma once
// The year and month lists of a chat room's message history, pushed from the room's message list
// in the chat tab's panel: FormerChatViewController lists the year folders of the room
// ("/CHATROOM" + room + "/.CHAT."), YearChatViewController the month folders of the chosen year,
// and a tap on a month pushes the month's messages (MonthChatListViewController). The chosen year
// and month go to the user defaults "select_year" and "select_month", where the next screen reads
// them. Both lists are as wide as the binder column of the current view style and follow
// "refreshStyleNotification" while they are on screen; each lists its folder whenever it appears.
//
// Main thread only.

#include <memory>
#include <string>

#include "Classes/memo/ChatRoomViewController.h"
#include "Classes/memo/HistoryListViewController.h"

class ChatHistoryListViewController : public HistoryListViewController {
public:
    // Posted by the chat tab when its layout style changes.
    static constexpr const char* kRefreshStyleNotification = ChatRoomViewController::kRefreshStyleNotification;
    static constexpr double kTableHeight = 664;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The table to (0, 0, binder column width, 664).
    void refreshTableFrame();

protected:
    Records listFolder(const std::string& path) const override;
    cg::Rect tableFrame() const override;
};

class FormerChatViewController : public ChatHistoryListViewController {
public:
    FormerChatViewController();
    std::string className() const override { return "FormerChatViewController"; }
    // The year folder's name followed by "word_year_only".
    std::string rowText(const fileInformation& record) const override;

protected:
    std::string listingPath() const override;
    std::string cellIdentifier() const override { return "SettingCellFormerChat"; }
    double rowHeight() const override { return 40; }
    void chooseRecord(const std::shared_ptr<fileInformation>& record) override;
};

class YearChatViewController : public ChatHistoryListViewController {
public:
    YearChatViewController();
    std::string className() const override { return "YearChatViewController"; }
    // The long name of the month folder's number.
    std::string rowText(const fileInformation& record) const override;

protected:
    std::string listingPath() const override;
    std::string cellIdentifier() const override { return "SettingCellYearChat"; }
    double rowHeight() const override { return 44; }
    void chooseRecord(const std::shared_ptr<fileInformation>& record) override;
};
