/*
 * Loads a department's users into a table, tracks ticks as row numbers and hands the ticked users
 * to the first screen of the navigation stack. The read finishes before the table exists, so rows
 * never change while the screen is up. Taps update ticked_ first and the cells from it, and that
 * set also decides whether the add button is enabled. The mode and the resulting user list live in
 * the shared calendar data manager, which other screens can reach too.
 */
#include "Classes/calendar/UserSelectViewController.h"

#include "Classes/calendar/DepartmentUserList.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/calendar/UserPickerStack.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

// Takes a localization key, not display text, and gives both button states the same title.
std::shared_ptr<ui::Button> userSelectMakeButton(const cg::Rect& frame, const std::string& titleKey) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::System);
    button->setFrame(frame);
    button->setTitle(ns::localizedString(titleKey), ui::ControlStates::Normal);
    button->setTitle(ns::localizedString(titleKey), ui::ControlStates::Highlighted);
    return button;
}

}  // namespace

void UserSelectViewController::loadView() {
    ui::ViewController::loadView();
    setEdgesForExtendedLayout(ui::RectEdge::None);
    // Its own cancel button leads back to the root screen; the bar shows only the title.
    navigationItem()->setHidesBackButton(true);
    // Row 0 is only a starting value for the single-tick mode: nothing is ticked yet, so the add
    // button starts out disabled.
    selectIndex_ = 0;
    setPreferredContentSize({UserPickerStack::kWidth, UserPickerStack::kListHeight});
    setTitle(ns::localizedString("select_user"));
    view()->setBackgroundColor(ui::Color::white());

    auto& week = NewCalendarDataManager::share();
    auto record = commonAppDelegate::configDefine();
    // The overlay's Cancel ends the read (the list is then empty).
    auto wait = OverlayWait::start();
    {
        // The scope connects requests made inside the braces to the overlay's cancel, and it ends
        // before finish() is called.
        RequestCancelScope scope(wait->cancel());
        dataArray_ = fetchDepartmentUserList(record ? record->kigyoID().value_or("") : std::string{},
                                             week.selectBusyo.value_or(""));
    }
    // A false result drops whatever the read returned, so a cancelled read does not leave a
    // partial list.
    if (!wait->finish()) dataArray_.clear();

    myTable_ = std::make_shared<ui::TableView>(cg::Rect(0, 0, UserPickerStack::kWidth, UserPickerStack::kListHeight));
    myTable_->setBackgroundColor(ui::Color::white());
    // Data source and delegate are passed as weak references because this screen owns the table;
    // strong ones would form a cycle.
    myTable_->setDataSource(ns::weakSelf<ui::TableViewDataSource>(this));
    myTable_->setDelegate(ns::weakSelf<ui::TableViewDelegate>(this));
    view()->addSubview(myTable_);

    // The buttons sit right under the table, at y 176. They span x 30 to 120 and 200 to 290,
    // leaving 30 points free at both sides of the 320 point width.
    addBtn_ = userSelectMakeButton(
        cg::Rect(30, UserPickerStack::kListHeight, 90, UserPickerStack::kButtonHeight), "title_status_add");
    addBtn_->setEnabled(false);
    addBtn_->addTarget(this, ns::weakly(this, [](UserSelectViewController& self, ui::Control&, ui::Event*) {
                           self.addCompanionAction();
                       }),
                       ui::ControlEvent::TouchUpInside, "addCompanionAction:");
    view()->addSubview(addBtn_);

    cancelBtn_ = userSelectMakeButton(
        cg::Rect(200, UserPickerStack::kListHeight, 90, UserPickerStack::kButtonHeight), "alert_cancel");
    cancelBtn_->addTarget(this, ns::weakly(this, [](UserSelectViewController& self, ui::Control&, ui::Event*) {
                              self.closeBtnAction();
                          }),
                          ui::ControlEvent::TouchUpInside, "closeBtnAction:");
    view()->addSubview(cancelBtn_);
}

long UserSelectViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(dataArray_.size());
}

std::optional<double> UserSelectViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 44.0;
}

// Only draws the state it is given; ticked_ remains the record. The unticked branch matters for
// reused cells, which may still carry the tick of an earlier row.
void UserSelectViewController::showTick(ui::TableViewCell& cell, bool ticked) const {
    if (!ticked) {
        cell.setAccessoryView(nullptr);
        return;
    }
    auto tick = std::make_shared<ui::ImageView>(cg::Rect(0, 0, kTickWidth, kTickHeight));
    tick->setImage(VHCommonUI::createDarkModeImage("bookmark"));
    cell.setAccessoryView(tick);
}

std::shared_ptr<ui::TableViewCell> UserSelectViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(ui::Color::white());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
        cell->textLabel()->setFont(ui::Font::boldSystemFont(15));
    }
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A negative row turns into a huge unsigned value and fails the size test, so it shows empty
    // text like any row past the end. The conditional yields a temporary shared_ptr, whose life
    // the const reference extends to the end of the function.
    const auto& user = row < dataArray_.size() ? dataArray_[row] : nullptr;
    cell->textLabel()->setText(user ? user->user_nm().value_or("") : std::string{});
    // Set on every call, since a dequeued cell still shows the state of the row it served before.
    showTick(*cell, ticked_.count(indexPath.row) != 0);
    return cell;
}

void UserSelectViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const long row = indexPath.row;
    if (row < 0 || static_cast<std::size_t>(row) >= dataArray_.size()) return;
    const std::int64_t mode = NewCalendarDataManager::share().userSelectTag;
    std::vector<long> changed;
    // erase() returns how many entries it removed: 1 means the row was ticked and is now cleared,
    // 0 means it was not, so it is inserted.
    if (mode == 1) {
        if (!ticked_.erase(row)) ticked_.insert(row);
        changed = {row};
    } else if (mode == 0) {
        // Erasing before inserting keeps a second tap on the same row ticked, so this mode can
        // move its tick but not remove it. Example: the first tap on row 3 erases 0 (nothing
        // there), inserts 3 and refreshes rows 0 and 3; a tap on row 5 then erases 3 and refreshes
        // 3 and 5.
        ticked_.erase(selectIndex_);
        ticked_.insert(row);
        // Must read selectIndex_ before the next line overwrites it, or the old row's cell would
        // keep its tick on screen.
        changed = {selectIndex_, row};
        selectIndex_ = row;
    }
    for (long at : changed) {
        // A row without a cell at the moment is skipped; cellForRowAtIndexPath draws its tick from
        // ticked_ when the row is next shown.
        if (auto cell = tableView.cellForRowAtIndexPath(ui::IndexPath::forRow(at, 0))) {
            showTick(*cell, ticked_.count(at) != 0);
        }
    }
    addBtn_->setEnabled(!ticked_.empty());
}

void UserSelectViewController::addCompanionAction() {
    auto& week = NewCalendarDataManager::share();
    week.userList.clear();
    // The set iterates in ascending order, so users come out in row order whatever the order of
    // the taps: ticking 4, then 1 gives 1, 4.
    for (long row : ticked_) {
        if (static_cast<std::size_t>(row) < dataArray_.size()) week.userList.push_back(dataArray_[static_cast<std::size_t>(row)]);
    }
    auto stack = navigationController();
    if (!stack) return;
    const auto& controllers = stack->viewControllers();
    // The cast gives null when the first screen does not implement UserPickerRoot; nothing is
    // handed over then, but the stack still pops.
    auto root = controllers.empty() ? nullptr : std::dynamic_pointer_cast<UserPickerRoot>(controllers.front());
    if (root && week.userSelectTag == 1) {
        root->addSelectCompanion(week.userList);
    } else if (root && week.userSelectTag == 0 && !week.userList.empty()) {
        root->refreshSubstitutionInfo(week.userList.front());
    }
    // Pops after the handover, so the root screen already has the new users when it comes back
    // into view.
    stack->popToRootViewController(true);
}

void UserSelectViewController::closeBtnAction() {
    if (auto stack = navigationController()) stack->popToRootViewController(true);
}
