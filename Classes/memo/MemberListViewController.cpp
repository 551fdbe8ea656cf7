/*
 * Shows the members of the current chat room as a plain one-column table. Construction sets the
 * access list path and the title; each appearance then lists that path under the overlay, filters
 * the entries, swaps them in and reloads the table, whose callbacks read the stored rows. Each
 * access to the stored rows takes the mutex. Resetting changes the path and clears the rows but
 * leaves the table as drawn until it is reloaded.
 */
#include "Classes/memo/MemberListViewController.h"

#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/memo/ChatRoomListings.h"
#include "Classes/memo/MemoListViewController.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

// An entry counts as switched off only when its file information, its options and a text "flg" are
// all present and the text is exactly "0". Anything missing or of another type leaves the member
// in the list.
bool memberIsSwitchedOff(const BinderLogDirectoryInfo& row) {
    auto file = row.fileInfo();
    auto option = file ? file->option() : nullptr;
    if (!option) return false;
    const auto flag = option->find("flg");
    if (flag == option->end()) return false;
    const std::string* text = flag->second.asString();
    return text && *text == "0";
}

}  // namespace

MemberListViewController::MemberListViewController() { initialize(); }

MemberListViewController::~MemberListViewController() = default;

void MemberListViewController::initialize() {
    // The constructor has already run this once, so later calls do nothing; pointing at another
    // room goes through resetViewController.
    if (initialized_) return;
    initialized_ = true;
    setHidesBottomBarWhenPushed(true);
    takeRoom();
}

void MemberListViewController::takeRoom() {
    auto manager = commonAppDelegate::calDataManger();
    // With no manager or no current room the path is just "/ACL".
    homeDirPath_ = "/ACL" + (manager ? manager->currentChatRoomFullPath().value_or("") : std::string());
    setTitle(ns::localizedString("word_member_title"));
    // The lock covers the rows only; homeDirPath_ is written outside it and relies on main thread
    // use.
    std::lock_guard lock(rowsLock_);
    tableSource_.clear();
}

void MemberListViewController::resetViewController() { takeRoom(); }

void MemberListViewController::loadView() {
    VHViewController::loadView();
    memberTableView_ =
        std::make_shared<ui::TableView>(cg::Rect{0, 0, MemoListViewController::columnWidth(), kTableHeight}, ui::TableViewStyle::Plain);
    memberTableView_->setRowHeight(kRowHeight);
    memberTableView_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    view()->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    auto self = sharedController();
    memberTableView_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(self));
    memberTableView_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(memberTableView_);
}

void MemberListViewController::viewDidAppear(bool animated) {
    VHViewController::viewDidAppear(animated);
    // Listing on each appearance picks up membership changes made while the screen was covered.
    syncTable();
}

// Null entries are dropped too, so the stored rows hold no null pointers.
MemberListViewController::Rows MemberListViewController::activeMembers(const Rows& listed) {
    Rows members;
    for (const auto& row : listed)
        if (row && !memberIsSwitchedOff(*row)) members.push_back(row);
    return members;
}

void MemberListViewController::syncTable() {
    // The overlay's Cancel ends the read; the members shown then stay as they were.
    Rows members;
    // The result goes into a local list with the mutex free: the run loop turns during the wait,
    // and a table callback on this same thread would block for good on a mutex held here.
    if (!OverlayWait::readHere([&] { members = activeMembers(listBinderLogDirectoriesWithActivity(homeDirPath_)); }))
        return;
    {
        // The inner block releases the mutex before reloadData, because the row callbacks lock it
        // themselves and it is not recursive.
        std::lock_guard lock(rowsLock_);
        tableSource_ = std::move(members);
    }
    if (memberTableView_) memberTableView_->reloadData();
}

// Returns a copy, so a caller can walk it while a new listing replaces the rows; the row objects
// themselves are shared.
MemberListViewController::Rows MemberListViewController::tableSource() const {
    std::lock_guard lock(rowsLock_);
    return tableSource_;
}

void MemberListViewController::refreshStyle() {
    // Before loadView there is no table and nothing to restyle. Afterwards only the frame and the
    // drawn cells change; the members are not listed again.
    if (!memberTableView_) return;
    memberTableView_->setFrame({0, 0, MemoListViewController::columnWidth(), kTableHeight});
    memberTableView_->reloadData();
}

long MemberListViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

long MemberListViewController::numberOfRowsInSection(ui::TableView&, long) {
    std::lock_guard lock(rowsLock_);
    return static_cast<long>(tableSource_.size());
}

std::optional<double> MemberListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> MemberListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    std::shared_ptr<BinderLogDirectoryInfo> row;
    {
        std::lock_guard lock(rowsLock_);
        // The rows may have been emptied since the table last counted them, so an index beyond the
        // end gives a blank cell instead of a read out of bounds.
        if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < tableSource_.size())
            row = tableSource_[static_cast<std::size_t>(indexPath.row)];
    }
    auto file = row ? row->fileInfo() : nullptr;
    cell->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    cell->textLabel()->setTextColor(VHCommonUI::dynamicBlackColor());
    cell->textLabel()->setText(file ? file->ownername().value_or("") : std::string());
    // None is set explicitly because a reused cell may still carry the checkmark of its earlier
    // row.
    cell->setAccessoryType(cell->isSelected() ? ui::TableViewCellAccessoryType::Checkmark
                                              : ui::TableViewCellAccessoryType::None);
    return cell;
}
