/*
 * Shows the list of departments as a step of the user picker's navigation stack. loadView takes
 * the folders from the calendar data manager and builds the table and the cancel button; the table
 * callbacks then answer from dataArray_. Picking a row stores its folder id in the shared
 * NewCalendarDataManager and pushes the user selection screen, while cancel returns to the root of
 * the stack.
 */
#include "Classes/calendar/BushoSelectViewController.h"

#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/calendar/UserPickerStack.h"
#include "Classes/calendar/UserSelectViewController.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/TableViewCell.h"

void BushoSelectViewController::loadView() {
    ui::ViewController::loadView();
    setEdgesForExtendedLayout(ui::RectEdge::None);
    // Its own cancel button leads back to the root screen; the bar shows only the title.
    navigationItem()->setHidesBackButton(true);
    setTitle(ns::localizedString("word_department_select"));
    setPreferredContentSize({UserPickerStack::kWidth, UserPickerStack::kListHeight});
    view()->setBackgroundColor(ui::Color::white());
    // Fetched before the table gets its data source, because row counts and cell texts are
    // answered from dataArray_.
    if (auto manager = commonAppDelegate::calDataManger()) dataArray_ = manager->shareFolderArray();

    myTable_ = std::make_shared<ui::TableView>(cg::Rect(0, 0, UserPickerStack::kWidth, UserPickerStack::kListHeight));
    myTable_->setBackgroundColor(ui::Color::white());
    // The controller holds the table, so the table gets only weak references back; the button
    // handler below is bound weakly for the same reason.
    myTable_->setDataSource(ns::weakSelf<ui::TableViewDataSource>(this));
    myTable_->setDelegate(ns::weakSelf<ui::TableViewDelegate>(this));
    view()->addSubview(myTable_);

    cancelBtn_ = std::make_shared<ui::Button>(ui::ButtonType::System);
    cancelBtn_->setFrame(cg::Rect(0, UserPickerStack::kListHeight, UserPickerStack::kWidth, UserPickerStack::kButtonHeight));
    cancelBtn_->setTitle(ns::localizedString("alert_cancel"), ui::ControlStates::Normal);
    cancelBtn_->setTitle(ns::localizedString("alert_cancel"), ui::ControlStates::Highlighted);
    cancelBtn_->addTarget(this, ns::weakly(this, [](BushoSelectViewController& self, ui::Control&, ui::Event*) {
                              self.closeBtnAction();
                          }),
                          ui::ControlEvent::TouchUpInside, "closeBtnAction:");
    view()->addSubview(cancelBtn_);
}

void BushoSelectViewController::closeBtnAction() {
    // Pops past any screens in between, straight to the root; without a navigation controller
    // nothing happens.
    if (auto stack = navigationController()) stack->popToRootViewController(true);
}

long BushoSelectViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(dataArray_.size());
}

std::optional<double> BushoSelectViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 44.0;
}

std::shared_ptr<ui::TableViewCell> BushoSelectViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    // The fixed look is set once, when a cell is made. The text is set on every pass below, since
    // a reused cell still shows its former department.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        cell->setBackgroundColor(ui::Color::white());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
        cell->textLabel()->setFont(ui::Font::boldSystemFont(15));
    }
    const auto row = static_cast<std::size_t>(indexPath.row);
    // The conditional yields a temporary, not a reference into the array; binding it to a const
    // reference keeps it alive to the end of the function. A row past the end and an empty entry
    // both give a blank text.
    const auto& department = row < dataArray_.size() ? dataArray_[row] : nullptr;
    cell->textLabel()->setText(department ? department->displayName().value_or("") : std::string{});
    return cell;
}

void BushoSelectViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Comes before the checks, so the highlight is also removed from a row that leads nowhere.
    tableView.deselectRowAtIndexPath(indexPath, false);
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= dataArray_.size() || !dataArray_[row]) return;
    // The next controller is constructed without arguments, so the chosen department is handed
    // over through this shared field and has to be stored before the push.
    NewCalendarDataManager::share().selectBusyo = dataArray_[row]->folderid();
    if (auto stack = navigationController()) stack->pushViewController(std::make_shared<UserSelectViewController>(), true);
}
