#pragma once
// ChatRoomViewController: the chat tab of the main window's right tab bar. A 320-point column
// lists the rooms the user belongs to ("/CHATROOMLIST"; rooms in a trash hidden), with a filter
// by name and a menu per room (its members; copy its path). Choosing a room opens, right of the
// column, a navigation panel whose root is the room's member list with the room's messages of
// this month pushed on it. The shared status bar (TabStatusBar) runs along the bottom.
//
// The main window makes one at start (through the factory MemoModule installs for the chat tab)
// and calls its tab hooks: doManualWillAppear when the tab is shown (the rooms are listed
// again, the panel hidden until a room is chosen), doManualWillDisAppear when it is left (the
// panel removed, a message search ended), refreshStyle when the left column is hidden or shown
// (the panel takes the new width; "refreshStyleNotification" tells the history screens).
//
// Main thread only: the room and member listings block it under the overlay while the run loop
// turns. The shown rows change under their own lock. The message list and the member list are
// made once and kept for the life of the tab.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/TabScreenViewController.h"
#include "platform/uikit/controls/SearchBar.h"
#include "platform/uikit/scrolling/TableView.h"

class AllChatListViewController;
class BinderLogDirectoryInfo;
class MemberListViewController;
class TabStatusBar;

namespace ui {
class Button;
class ImageView;
class Label;
class NavigationBar;
class NavigationController;
class View;
}  // namespace ui

class ChatRoomViewController : public TabScreenViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::SearchBarDelegate {
public:
    using Rows = std::vector<std::shared_ptr<BinderLogDirectoryInfo>>;
    static constexpr const char* kRoomListPath = "/CHATROOMLIST";
    static constexpr const char* kRefreshStyleNotification = "refreshStyleNotification";
    static constexpr double kColumnWidth = 320;
    static constexpr double kRowHeight = 60;
    static constexpr double kPanelTop = 64;
    static constexpr double kPanelHeight = 660;
    static constexpr double kTableTop = 108;
    static constexpr double kTableHeight = 616;
    static constexpr double kStatusBarTop = 724;
    // The room order of the data manager's chatSortType (context 1).
    static constexpr std::int64_t kSortNameUp = 0;
    static constexpr std::int64_t kSortNameDown = 1;

    ChatRoomViewController();
    ~ChatRoomViewController() override;

    std::string className() const override { return "ChatRoomViewController"; }
    std::int64_t rightTabKind() const override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Tab hooks.
    void doManualWillAppear() override;
    void doManualWillDisAppear() override;
    void refreshStyle() override;
    void startAnimatingNotification() override;

    // The rooms: listed under the overlay, sorted, trash rooms left out; and (after a cancelled
    // filter) listed without the overlay, every room shown.
    void syncTable();
    void syncTable2();

    // The name filter.
    void searchChatRoom();
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

    // The room menu of the row whose menu button is `sender`, and its members entry.
    void showMenuChatRoom(ui::Button& sender);
    void memberUrl(long row);
    void copyPathOfRoom(long row);

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // Status bar operations, as the tab's own.
    void updateStatusBar();
    void layoutInformationArea();
    void refreshAnimatingNotification();

    // ---- rules apart from the screen
    // The location line of a room: its full path without the leading "/" and without the room
    // itself ("/Sales/2024/Team" shows "Sales/2024"); nothing and "" stay as they are.
    static std::optional<std::string> getShowFullPath(const std::optional<std::string>& fullPath);
    // < 0 when `a` goes first: with context 1, names ascending (sort type 0), descending (1),
    // else the later update time text first; any other context, the later update first.
    static int chatRoomSortCompare(const BinderLogDirectoryInfo& a, const BinderLogDirectoryInfo& b, int context,
                                   std::int64_t sortType);
    static void sortRooms(Rows& rooms, std::int64_t sortType);
    // The rooms outside any trash ("/.Trash./" in the path).
    static Rows roomsOutsideTrash(const Rows& rooms);
    // The rooms whose name contains `text` (case and diacritics count; "" matches nothing).
    static Rows roomsNamed(const Rows& rooms, const std::string& text);
    // "/" + the shared folder's shown name, joined with the room's full path.
    static std::string copyPathText(const std::string& roomFullPath);

    const std::string& homeDirPath() const { return homeDirPath_; }
    Rows tableSource() const;
    const Rows& fillerArray() const { return fillerArray_; }
    const std::shared_ptr<ui::NavigationBar>& chatRoomNavigationBar() const { return chatRoomNavigationBar_; }
    const std::shared_ptr<ui::TableView>& chatRoomTableView() const { return chatRoomTableView_; }
    const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<ui::Label>& labelLine() const { return labelLine_; }
    const std::shared_ptr<ui::NavigationController>& nav() const { return nav_; }
    const std::shared_ptr<AllChatListViewController>& allChatListViewController() const { return allChat_; }
    const std::shared_ptr<MemberListViewController>& memberListViewController() const { return members_; }
    const std::shared_ptr<TabStatusBar>& statusBar() const { return statusBar_; }
    std::shared_ptr<ui::View> bottomToolBar() const;
    std::shared_ptr<ui::Button> informationArea() const;
    // The panel's frame at the current width: (321, 64, w, 660).
    static cg::Rect panelFrame();

private:
    std::shared_ptr<ChatRoomViewController> selfPointer();
    std::shared_ptr<BinderLogDirectoryInfo> roomAt(long row) const;
    void replaceShownRooms(Rows rows);
    void makeMemberListAndPanel();
    void showPanel();
    void hidePanel();
    void loadRooms(bool withActivity, bool hideTrash);

    std::string homeDirPath_;
    mutable std::mutex tableSourceLock_;
    Rows tableSource_;
    Rows fillerArray_;
    std::shared_ptr<ui::NavigationBar> chatRoomNavigationBar_;
    std::shared_ptr<ui::TableView> chatRoomTableView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::Label> labelLine_;
    std::shared_ptr<TabStatusBar> statusBar_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<AllChatListViewController> allChat_;
    std::shared_ptr<MemberListViewController> members_;
};
