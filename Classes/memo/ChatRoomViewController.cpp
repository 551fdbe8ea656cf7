/*
 * Shows the chat rooms in a left column and, beside it, a panel with the messages or members of
 * the chosen room. A listing is sorted and kept in fillerArray_ as the full set, then copied to
 * tableSource_, which the table reads under a lock; a search narrows only that copy. Choosing a
 * room first stores its path in the calendar data manager, where writeChatMessage also looks it
 * up, and then prepares the panel. The member list is the root of the panel's navigation stack and
 * the message list is pushed above it. Panel screens are made on first use and reset for later
 * rooms.
 */
#include "Classes/memo/ChatRoomViewController.h"

#include <algorithm>

#include "Classes/data/AppConfig.h"
#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/SheetView.h"
#include "Classes/frame/TabStatusBar.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHNavigationController.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/memo/AllChatListViewController.h"
#include "Classes/memo/ChatRoomListings.h"
#include "Classes/memo/MemoListViewController.h"
#include "Classes/memo/MemberListViewController.h"
#include "Classes/memo/VHChatRoomListCell.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"

namespace {

// Read at each load, so a changed sort type takes effect with the next listing.
std::int64_t chatRoomSortType() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->chatSortType() : 7;
}

// A room without a record gives an empty path. Such a room passes the trash filter, since an empty
// text contains no trash folder.
std::string chatRoomFullPathOf(const BinderLogDirectoryInfo& room) {
    auto file = room.fileInfo();
    return file ? file->fullPath().value_or("") : std::string();
}

// Must run before the panel's screens are reset or loaded, so that the room they work for is
// already the new one. Both ways into the panel, didSelectRowAtIndexPath and memberUrl, keep this
// order.
void setCurrentChatRoom(const std::string& fullPath) {
    if (auto manager = commonAppDelegate::calDataManger()) manager->setCurrentChatRoomFullPath(fullPath);
}

int chatRoomTextOrder(const std::string& a, const std::string& b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace

ChatRoomViewController::ChatRoomViewController() : homeDirPath_(kRoomListPath) {}

ChatRoomViewController::~ChatRoomViewController() = default;

std::int64_t ChatRoomViewController::rightTabKind() const { return AppConfig::kRightTabChatRooms; }

std::shared_ptr<ChatRoomViewController> ChatRoomViewController::selfPointer() {
    return std::static_pointer_cast<ChatRoomViewController>(sharedController());
}

cg::Rect ChatRoomViewController::panelFrame() {
    // The extra 1 leaves room for labelLine_, the line one unit wide that loadView places at
    // kColumnWidth between the rooms and the panel.
    return {kColumnWidth + 1, kPanelTop, MemoListViewController::columnWidth(), kPanelHeight};
}

// ---------------------------------------------------------------- rules

std::optional<std::string> ChatRoomViewController::getShowFullPath(const std::optional<std::string>& fullPath) {
    // Gives the folder that holds the room, for display without the leading slash: "/team/room"
    // becomes "team/room" and then "team". A missing or empty path is handed back unchanged.
    if (!fullPath || fullPath->empty()) return fullPath;
    std::string path = *fullPath;
    if (path.front() == '/') path.erase(0, 1);
    return ns::deletingLastPathComponent(path);
}

// Names are compared only with context 1 and one of the two name sort types. Any other combination
// falls through to the update time, compared as text with the operands swapped, so the larger text
// comes first. The descending name order works by the same swap: for rooms "A" and "B" it compares
// "B" with "A", gets a positive result and puts "B" first.
int ChatRoomViewController::chatRoomSortCompare(const BinderLogDirectoryInfo& a, const BinderLogDirectoryInfo& b,
                                                int context, std::int64_t sortType) {
    if (context == 1 && sortType == kSortNameUp)
        return ns::localizedCompare(a.binderName().value_or(""), b.binderName().value_or(""));
    if (context == 1 && sortType == kSortNameDown)
        return ns::localizedCompare(b.binderName().value_or(""), a.binderName().value_or(""));
    return chatRoomTextOrder(b.updateTime().value_or(""), a.updateTime().value_or(""));
}

void ChatRoomViewController::sortRooms(Rows& rooms, std::int64_t sortType) {
    // The stable sort keeps rooms with equal names or times in listing order, so they do not
    // change places from one load to the next.
    std::stable_sort(rooms.begin(), rooms.end(), [sortType](const auto& a, const auto& b) {
        return a && b && chatRoomSortCompare(*a, *b, 1, sortType) < 0;
    });
}

ChatRoomViewController::Rows ChatRoomViewController::roomsOutsideTrash(const Rows& rooms) {
    Rows kept;
    // Both slashes belong to the pattern, so it matches a folder on the way to the room:
    // "/.Trash./room" is dropped, while a room path that merely ends in "/.Trash." stays.
    for (const auto& room : rooms)
        if (room && !ns::containsString(chatRoomFullPathOf(*room), "/.Trash./")) kept.push_back(room);
    return kept;
}

ChatRoomViewController::Rows ChatRoomViewController::roomsNamed(const Rows& rooms, const std::string& text) {
    Rows found;
    for (const auto& room : rooms)
        if (room && ns::containsString(room->binderName().value_or(""), text)) found.push_back(room);
    return found;
}

std::string ChatRoomViewController::copyPathText(const std::string& roomFullPath) {
    // Joined as path components because a room path can bring its own leading slash, which plain
    // concatenation after another slash would double.
    return ns::appendingPathComponent("/" + ns::localizedString("folder_name_sharefolder2"), roomFullPath);
}

// ---------------------------------------------------------------- the screen

void ChatRoomViewController::loadView() {
    TabScreenViewController::loadView();
    auto self = selfPointer();
    // The button's action is owned by a bar that this controller owns. Capturing a strong pointer
    // there would form a cycle and keep the controller alive.
    std::weak_ptr<ChatRoomViewController> weak = self;

    chatRoomNavigationBar_ = std::make_shared<ui::NavigationBar>(cg::Rect{0, kPanelTop, kColumnWidth, 44});
    auto item = std::make_shared<ui::NavigationItem>(ns::localizedString("folder_name_chat_room"));
    auto search = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) s->searchChatRoom();
    });
    search->setTintColor(appTintColor());
    item->setRightBarButtonItem(search);
    chatRoomNavigationBar_->setItems({item});
    chatRoomNavigationBar_->setTintColor(appTintColor());
    chatRoomNavigationBar_->setBarTintColor(VHCommonUI::getToolBarColor());
    view()->addSubview(chatRoomNavigationBar_);

    chatRoomTableView_ =
        std::make_shared<ui::TableView>(cg::Rect{0, kTableTop, kColumnWidth, kTableHeight}, ui::TableViewStyle::Plain);
    chatRoomTableView_->setRowHeight(kRowHeight);
    chatRoomTableView_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    chatRoomTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    chatRoomTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(chatRoomTableView_);

    labelLine_ = std::make_shared<ui::Label>(cg::Rect{kColumnWidth, kPanelTop, 1, kPanelHeight});
    labelLine_->setBackgroundColor(ui::Color::gray());
    labelLine_->setAlpha(0.5);
    view()->addSubview(labelLine_);

    // The width adds up the room column, the line of 1 and the panel, so the bar runs under both
    // halves of the screen.
    statusBar_ = TabStatusBar::build(view(), {0, kStatusBarTop, MemoListViewController::columnWidth() + kColumnWidth + 1, 44},
                                     std::static_pointer_cast<ui::ViewController>(self));
    updateStatusBar();
    layoutInformationArea();
    statusBar_->startAnimatingNotification();
}

void ChatRoomViewController::viewWillAppear(bool animated) {
    TabScreenViewController::viewWillAppear(animated);
    // Repeated at every appearance, because the outer navigation bar may have been shown again
    // meanwhile. This screen brings its own bar, chatRoomNavigationBar_.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

void ChatRoomViewController::viewDidAppear(bool animated) {
    TabScreenViewController::viewDidAppear(animated);
    if (statusBar_) statusBar_->bottomToolBar()->bringSubviewToFront(statusBar_->informationArea());
}

void ChatRoomViewController::hidePanel() {
    // No panel exists until the first room is chosen.
    if (!nav_) return;
    nav_->view()->setHidden(true);
    // Only the view leaves the screen. nav_ and its stack are kept, so showPanel can bring the
    // same screens back without rebuilding them.
    if (nav_->view()->superview()) nav_->view()->removeFromSuperview();
}

// Needs nav_, so callers run makeMemberListAndPanel first. Adding the view only when it has no
// superview leaves an already visible panel at its place in the view order.
void ChatRoomViewController::showPanel() {
    nav_->view()->setHidden(false);
    if (!nav_->view()->superview()) view()->addSubview(nav_->view());
}

void ChatRoomViewController::doManualWillAppear() {
    record("doManualWillAppear");
    hidePanel();
    updateStatusBar();
    layoutInformationArea();
    refreshAnimatingNotification();
    // Last, because the listing returns only when the read has ended or been cancelled. By then
    // the panel is hidden and the status bar is up to date.
    syncTable();
}

void ChatRoomViewController::doManualWillDisAppear() {
    record("doManualWillDisAppear");
    hidePanel();
    // The message list may not exist yet, while the panel has to be hidden in either case.
    if (!allChat_) return;
    if (allChat_->isSearchResultStatus()) allChat_->endSearchState();
    if (allChat_->searchListBar()) allChat_->searchListBar()->setHidden(true);
    if (auto table = allChat_->chatTableView()) {
        const cg::Rect frame = table->frame();
        // Puts the table back at the top with its full height, the layout without a search bar.
        // Otherwise the next room could open with a gap where the hidden bar was.
        table->setFrame({frame.origin.x, 0, frame.size.width, AllChatListViewController::kTableHeight});
    }
}

void ChatRoomViewController::refreshStyle() {
    record("refreshStyle");
    const cg::Rect panel = panelFrame();
    if (nav_) nav_->view()->setFrame(panel);
    // Asking a controller for its view loads it, so screens not loaded yet are skipped. Either
    // pointer may also still be null.
    for (const std::shared_ptr<ui::ViewController>& screen :
         {std::static_pointer_cast<ui::ViewController>(allChat_), std::static_pointer_cast<ui::ViewController>(members_)})
        if (screen && screen->isViewLoaded()) screen->view()->setFrame(panel);
    if (allChat_ && allChat_->isViewLoaded()) {
        if (allChat_->searchListBar())
            allChat_->searchListBar()->setFrame({0, 0, panel.width(), AllChatListViewController::kSearchBarHeight});
        if (auto table = allChat_->chatTableView()) {
            const cg::Rect frame = table->frame();
            // Only the left edge and the width follow the new panel. The vertical position and
            // height are kept, because an open search may have moved the table down.
            table->setFrame({0, frame.origin.y, panel.width(), frame.size.height});
            table->reloadData();
        }
    }
    if (members_) members_->refreshStyle();
    // Posted after the panel's own frames are set, so an observer that reads them finds the new
    // sizes.
    ns::NotificationCenter::defaultCenter().post(kRefreshStyleNotification);
    // The status bar is built in loadView. A style change before that has nothing left to lay out.
    if (!statusBar_) return;
    auto manager = commonAppDelegate::calDataManger();
    auto finderStyle = manager ? manager->currentFinderViewStyle() : nullptr;
    const FinderViewStyle style = finderStyle ? *finderStyle : FinderViewStyle(0);
    // The bar's frame is set before its content is updated and laid out below, since the
    // information area has to fit the new width.
    statusBar_->bottomToolBar()->setFrame(
        {0, double(style.bottomToolBarTop()) + kPanelTop, double(style.findViewWidth()), TabStatusBar::kToolbarHeight});
    updateStatusBar();
    layoutInformationArea();
}

void ChatRoomViewController::startAnimatingNotification() {
    record("startAnimatingNotification");
    if (statusBar_) statusBar_->startAnimatingNotification();
}

// ---------------------------------------------------------------- the rooms

void ChatRoomViewController::replaceShownRooms(Rows rows) {
    {
        // The lock covers only the assignment. reloadData makes the table ask for row counts and
        // cells, and those methods take the same lock, so holding it across the reload could block
        // the thread on itself.
        std::lock_guard lock(tableSourceLock_);
        tableSource_ = std::move(rows);
    }
    if (chatRoomTableView_) chatRoomTableView_->reloadData();
}

void ChatRoomViewController::loadRooms(bool withActivity, bool hideTrash) {
    Rows shown;
    {
        std::lock_guard lock(tableSourceLock_);
        // The shown rows are moved out for the length of the read, so a table that asks meanwhile
        // gets no rows. They stay in a local variable so that a cancel can restore them, and the
        // full set is treated likewise below.
        shown.swap(tableSource_);
    }
    Rows filler;
    filler.swap(fillerArray_);
    Rows rooms;
    if (!withActivity) {
        rooms = listBinderLogDirectories(homeDirPath_, false);
    } else if (!OverlayWait::readHere([&] { rooms = listBinderLogDirectoriesWithActivity(homeDirPath_); })) {
        // The overlay's Cancel ended the read: the rooms shown stay as they were.
        fillerArray_ = std::move(filler);
        replaceShownRooms(std::move(shown));
        return;
    }
    // A failed listing arrives here as an empty list and empties the table. Only a cancelled read
    // puts the earlier rooms back.
    if (!rooms.empty()) sortRooms(rooms, chatRoomSortType());
    // The full set is stored before it is shown, and replaceShownRooms receives a copy. Searches
    // can then start from fillerArray_ again, however far the shown rows have been narrowed.
    fillerArray_ = hideTrash ? roomsOutsideTrash(rooms) : rooms;
    replaceShownRooms(fillerArray_);
}

// Reads under the overlay, where the user can cancel, and leaves out rooms in the trash.
void ChatRoomViewController::syncTable() { loadRooms(true, true); }

// Reads without overlay or cancel and lists the rooms as they come, those in the trash included.
void ChatRoomViewController::syncTable2() { loadRooms(false, false); }

ChatRoomViewController::Rows ChatRoomViewController::tableSource() const {
    // The copy is made under the lock, so the caller can walk through it while a load replaces the
    // list.
    std::lock_guard lock(tableSourceLock_);
    return tableSource_;
}

std::shared_ptr<BinderLogDirectoryInfo> ChatRoomViewController::roomAt(long row) const {
    std::lock_guard lock(tableSourceLock_);
    // Row numbers can outlive the list they were taken from, for instance in an open menu. Callers
    // must therefore expect a null result and do nothing with it.
    if (row < 0 || static_cast<std::size_t>(row) >= tableSource_.size()) return nullptr;
    return tableSource_[static_cast<std::size_t>(row)];
}

void ChatRoomViewController::searchChatRoom() {
    // Made once and reused. Adding it again after a cancel puts it back on screen, with the text
    // cleared for a new search.
    if (!searchBar_) {
        searchBar_ = ui::SearchBar::make({0, kTableTop, kColumnWidth, 44});
        searchBar_->setDelegate(std::static_pointer_cast<ui::SearchBarDelegate>(selfPointer()));
        searchBar_->setShowsCancelButton(true);
        searchBar_->setTintColor(appTintColor());
        searchBar_->setPlaceholder(ns::localizedString("chat_room_search"));
    }
    view()->addSubview(searchBar_);
    searchBar_->setText("");
    searchBar_->becomeFirstResponder();
    const cg::Rect frame = chatRoomTableView_->frame();
    // The table starts 44 lower and is 44 shorter, so its bottom edge stays where it was. Working
    // from the constants and not from the current frame keeps a second tap on the search button
    // from moving it further.
    chatRoomTableView_->setFrame({frame.origin.x, kTableTop + 44, frame.size.width, kTableHeight - 44});
}

void ChatRoomViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    // Searches the full set and not the rows on screen, so a second search is not limited to the
    // hits of the first.
    replaceShownRooms(roomsNamed(fillerArray_, bar.text()));
}

void ChatRoomViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    bar.removeFromSuperview();
    const cg::Rect frame = chatRoomTableView_->frame();
    chatRoomTableView_->setFrame({frame.origin.x, kTableTop, frame.size.width, kTableHeight});
    // The rooms are listed anew after a search instead of being copied back from fillerArray_, so
    // changes made in the meantime appear too.
    syncTable2();
}

long ChatRoomViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

long ChatRoomViewController::numberOfRowsInSection(ui::TableView&, long) {
    std::lock_guard lock(tableSourceLock_);
    return static_cast<long>(tableSource_.size());
}

std::optional<double> ChatRoomViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> ChatRoomViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath) {
    auto room = roomAt(indexPath.row);
    // The row count and the cell are asked for under separate locks, so the list can shrink
    // between the two calls. Such a row gets an empty cell whose button does nothing.
    if (!room) return VHChatRoomListCell::folderListCellFromTableView(&tableView, "", "", {}, 0);
    std::weak_ptr<ChatRoomViewController> weak = selfPointer();
    auto file = room->fileInfo();
    // The row passed here has to end up as the button's tag, because showMenuChatRoom finds the
    // room through it.
    return VHChatRoomListCell::folderListCellFromTableView(
        &tableView, getShowFullPath(file ? file->fullPath() : std::nullopt).value_or(""),
        room->binderName().value_or(""),
        [weak](ui::Button& sender) {
            if (auto s = weak.lock()) s->showMenuChatRoom(sender);
        },
        indexPath.row);
}

// ---------------------------------------------------------------- the panel

void ChatRoomViewController::makeMemberListAndPanel() {
    const cg::Rect panel = panelFrame();
    // Made before the navigation controller, which needs it as its root screen. That is why
    // popToRootViewController leads to the members.
    if (!members_) {
        members_ = std::make_shared<MemberListViewController>();
        members_->view()->setFrame(panel);
    }
    if (!nav_) {
        nav_ = std::make_shared<VHNavigationController>(members_);
        nav_->navigationBar()->setBarTintColor(VHCommonUI::getToolBarColor());
        // Follows the containment order of UIKit: the child is added first, then its view, and
        // didMoveToParentViewController closes the step.
        addChildViewController(nav_);
        nav_->view()->setFrame(panel);
        view()->addSubview(nav_->view());
        nav_->didMoveToParentViewController(this);
        // The history lists' tables reach below the panel; the status bar stays on top of them.
        if (statusBar_) view()->bringSubviewToFront(statusBar_->bottomToolBar());
    }
}

void ChatRoomViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    auto room = roomAt(indexPath.row);
    // The list may have been replaced since the tap. Nothing has been changed at this point, so
    // the current room stays as it was.
    if (!room) return;
    setCurrentChatRoom(chatRoomFullPathOf(*room));
    const cg::Rect panel = panelFrame();
    // The first choice builds the message list and gives it its footer. Later choices reuse it, so
    // it must be reset or it would still hold the earlier room's messages.
    if (!allChat_) {
        allChat_ = std::make_shared<AllChatListViewController>();
        allChat_->view()->setFrame(panel);
        allChat_->addTableFooter();
    } else {
        allChat_->resetViewController();
    }
    // Noted before the next call, which creates nav_. A member list made just now has nothing to
    // reset.
    const bool firstPanel = !nav_;
    makeMemberListAndPanel();
    // The members under the messages belong to the room chosen, not to an earlier one.
    if (!firstPanel) members_->resetViewController();
    // The stack should end as members below and messages on top. With the members on top, the
    // messages are pushed. With the messages on top, nothing changes. Anything else is first
    // popped down to the members, so that the message list is not pushed while it is already in
    // the stack.
    auto top = nav_->topViewController();
    if (top == members_) {
        nav_->pushViewController(allChat_, false);
    } else if (top != allChat_) {
        // A history screen is on top.
        nav_->popToRootViewController(false);
        nav_->pushViewController(allChat_, false);
    }
    showPanel();
    // A list still in its search state repeats that search, now for the new room. Only the normal
    // listing starts the timer.
    if (allChat_->isSearchResultStatus()) {
        allChat_->doSearchText(allChat_->searchKey());
    } else {
        allChat_->syncTable();
        allChat_->startChatTimer();
    }
}

void ChatRoomViewController::showMenuChatRoom(ui::Button& sender) {
    const long row = sender.tag();
    auto room = roomAt(row);
    if (!room) return;
    std::weak_ptr<ChatRoomViewController> weak = selfPointer();
    // The actions keep the row number and look the room up again when they run. The weak pointer
    // lets the screen go away while the sheet is open, and the action then does nothing.
    SheetView::sheetWithTitle(room->binderName(), std::nullopt,
                              {ns::localizedString("chat_menu_view_members"),
                               ns::localizedString("menu_copy_path_to_clipboard")},
                              {[weak, row] {
                                   if (auto s = weak.lock()) s->memberUrl(row);
                               },
                               [weak, row] {
                                   if (auto s = weak.lock()) s->copyPathOfRoom(row);
                               }},
                              ns::localizedString("button_cancel_japanese"), [] {});
}

void ChatRoomViewController::copyPathOfRoom(long row) {
    auto room = roomAt(row);
    if (!room) return;
    ui::Pasteboard::general().setString(copyPathText(chatRoomFullPathOf(*room)));
}

void ChatRoomViewController::memberUrl(long row) {
    auto room = roomAt(row);
    if (!room) return;
    // As with a tap on the room itself, the room is stored first, because the member list is reset
    // and loaded right after.
    setCurrentChatRoom(chatRoomFullPathOf(*room));
    makeMemberListAndPanel();
    members_->resetViewController();
    // A root screen that is already on top, as it is just after the panel was made, will not
    // appear again through a pop, so its listing has to be started by hand.
    if (nav_->topViewController() == members_) {
        members_->syncTable();
    } else {
        // Its reappearance lists the new room's members.
        nav_->popToRootViewController(false);
    }
    showPanel();
}

// ---------------------------------------------------------------- the status bar

void ChatRoomViewController::updateStatusBar() {
    // The status bar exists only after loadView, while style changes and tab switches can call in
    // earlier. The helpers below check for it for the same reason.
    if (statusBar_) statusBar_->updateStatusBar();
}

void ChatRoomViewController::layoutInformationArea() {
    if (statusBar_) statusBar_->layoutInformationArea();
}

void ChatRoomViewController::refreshAnimatingNotification() {
    if (statusBar_) statusBar_->refreshAnimatingNotification();
}

std::shared_ptr<ui::View> ChatRoomViewController::bottomToolBar() const {
    // Null until loadView has built the status bar, so callers have to check the result. The same
    // holds for informationArea.
    return statusBar_ ? statusBar_->bottomToolBar() : nullptr;
}

std::shared_ptr<ui::Button> ChatRoomViewController::informationArea() const {
    return statusBar_ ? statusBar_->informationArea() : nullptr;
}
