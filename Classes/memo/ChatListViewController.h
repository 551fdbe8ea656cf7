#pragma once
// ChatListViewController: the messages of one month of the current chat room, newest first, one
// VHChatListCell row per message file, and every action on a message: read the whole message,
// copy its text, delete one's own message, open its attachment (a file, or a folder of the shared
// tree in the folder tab). A base class: the current-month list and the past-month list are built
// on it (they replace syncTable2, refreshViewAfterContentDeleteAction and getFormerChat).
//
// The rows are the month listing's CalendarLogMemoInfo records (ChatRoomListings.h). Subclasses
// change them from a background thread: every read and change of the rows takes rowsLock()
// (lock order: a subclass's screen lock first, then this one), and the table's height and cell
// answer an empty row for an index that vanished between the count and the drawing.
//
// Buttons of row i carry the tag 2000 + i; a tag outside the rows does nothing. Every action
// works on currentFile, the row on which it was started. Before a message is opened or read,
// its author's name goes to the user default "chat_authorname", where the message viewer reads
// it.
//
// Main thread only, apart from the rows under their lock. The listings, the download and the
// deletion are synchronous and turn the main run loop while they wait.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/scrolling/TableView.h"

namespace ui {
class AlertController;
class Button;
class View;
}  // namespace ui
class CalendarLogMemoInfo;

class ChatListViewController : public VHViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    using Rows = std::vector<std::shared_ptr<CalendarLogMemoInfo>>;
    static constexpr double kTableHeight = 620;
    static constexpr std::int64_t kSheetTag = 100;
    static constexpr std::size_t kCopyFromRowLimit = 255;
    static constexpr std::size_t kMessageTextLimit = 100'000;

    ChatListViewController();
    ~ChatListViewController() override;

    std::string className() const override { return "ChatListViewController"; }

    // ---- loading and lifecycle
    // Empties the rows and takes the title and the month folder from the current room and month
    // again; the caller loads next.
    void resetViewController();
    void loadView() override;
    void addTableFooter();
    // The month under the overlay, and without it.
    virtual void syncTable();
    virtual void syncTable2();
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- the table
    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;

    // ---- row actions (sender: the row's button)
    void optionOpenMenu(ui::Button& sender);
    void optionAttach(ui::Button& sender);
    void doReadMoreAction();
    void doContentCopyAction();
    void doContentDeleteConfirm();
    void doContentDeleteAction();
    // After a successful deletion; nothing here.
    virtual void refreshViewAfterContentDeleteAction() {}
    // Button 0 opens the current row's attachment; any other index does nothing.
    void actionSheetTag(std::int64_t tag, std::int64_t buttonIndex);
    // The attachment sheet as a popover from the centre of the top-most screen, no arrow.
    void showiPadSheetControllerMainThread(const std::shared_ptr<ui::AlertController>& controller);
    // The room's message history: the screen of the installed factory (setFormerChatScreenFactory)
    // pushed, animated; every request is counted.
    virtual void getFormerChat();
    using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
    static void setFormerChatScreenFactory(ScreenFactory factory);
    int formerChatRequests() const { return formerChatRequests_; }

    // ---- the rows
    std::recursive_mutex& rowsLock() const { return rowsLock_; }
    Rows dataArray() const;
    void setDataArray(Rows rows);
    const std::string& homeDirPath() const { return homeDirPath_; }
    void setHomeDirPath(std::string path) { homeDirPath_ = std::move(path); }
    const std::shared_ptr<CalendarLogMemoInfo>& currentFile() const { return currentFile_; }
    bool isShowingAlertController() const { return isShowingAlertController_; }
    const std::shared_ptr<ui::TableView>& chatTableView() const { return chatTableView_; }
    double tableWidth() const { return tableWidth_; }

    // The time-and-author line of a row: "chat_my_message" for the signed-in user's own message
    // (else the author's name) after the time ("chat_time_today" with hour and minute on the same
    // day as `now`, else "chat_time_past" with year, month, day, hour and minute) and two blanks.
    static std::string timeAndMemberText(const std::shared_ptr<CalendarLogMemoInfo>& row, const std::string& userName,
                                         ns::Date now);
    // "/CHATROOM" + room + "/.CHAT./" + yyyy/MM of the current month.
    static std::string currentMonthPath(const std::string& roomFullPath);

protected:
    // The row of a button's tag (nothing outside the rows); it becomes the current row.
    std::shared_ptr<CalendarLogMemoInfo> takeRowOfTag(std::int64_t tag);
    void storeAuthorName(const std::shared_ptr<CalendarLogMemoInfo>& row) const;
    std::shared_ptr<ChatListViewController> chatListSelf();

    std::string homeDirPath_;
    Rows dataArray_;
    mutable std::recursive_mutex rowsLock_;
    std::shared_ptr<CalendarLogMemoInfo> currentFile_;
    bool isShowingAlertController_ = false;
    std::shared_ptr<ui::TableView> chatTableView_;
    double tableWidth_ = 0;
    int formerChatRequests_ = 0;

private:
    void takeTitleAndMonth();
};
