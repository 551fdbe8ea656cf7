/*
 * Builds a fixed-size table with an add and a close button below it, and keeps the table in step
 * with one vector, dataArray_. Replacing the list or adding chosen users changes the vector first
 * and then reloads the whole table, while a row deletion erases one entry and animates just that
 * row away. The table reads its row count and names back from the same vector through the data
 * source methods. Nothing is reported while the list is being edited; the delegate receives the
 * vector as it stands when the close button is pressed.
 */
#include "Classes/calendar/CompanionViewController.h"

#include <algorithm>

#include "Classes/calendar/BushoSelectViewController.h"
#include "Classes/data/CompanionInfo.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

std::shared_ptr<ui::Button> makeButton(const cg::Rect& frame, const std::string& titleKey) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::System);
    button->setFrame(frame);
    button->setTitle(ns::localizedString(titleKey), ui::ControlStates::Normal);
    button->setTitle(ns::localizedString(titleKey), ui::ControlStates::Highlighted);
    return button;
}

// A null user and a user without an id both give "", so callers can compare ids without checking
// for either case.
std::string idOf(const std::shared_ptr<CompanionInfo>& user) { return user ? user->user_id().value_or("") : ""; }

}  // namespace

void CompanionViewController::loadView() {
    ui::ViewController::loadView();
    setEdgesForExtendedLayout(ui::RectEdge::None);
    setPreferredContentSize({UserPickerStack::kWidth, UserPickerStack::kListHeight});
    setTitle(ns::localizedString("add_companion"));
    view()->setBackgroundColor(ui::Color::white());

    myTable_ = std::make_shared<ui::TableView>(cg::Rect(0, 0, UserPickerStack::kWidth, UserPickerStack::kListHeight));
    myTable_->setBackgroundColor(ui::Color::white());
    // The screen owns the table, so the table gets only weak references back; strong ones would
    // form a cycle that keeps both alive.
    myTable_->setDataSource(ns::weakSelf<ui::TableViewDataSource>(this));
    myTable_->setDelegate(ns::weakSelf<ui::TableViewDelegate>(this));
    view()->addSubview(myTable_);

    addBtn_ = makeButton(cg::Rect(10, UserPickerStack::kListHeight, 90, UserPickerStack::kButtonHeight), "title_status_add");
    addBtn_->addTarget(this, ns::weakly(this, [](CompanionViewController& self, ui::Control&, ui::Event*) {
                           self.addCompanionAction();
                       }),
                       ui::ControlEvent::TouchUpInside, "addCompanionAction:");
    view()->addSubview(addBtn_);

    closeBtn_ = makeButton(cg::Rect(200, UserPickerStack::kListHeight, 90, UserPickerStack::kButtonHeight), "word_close");
    closeBtn_->addTarget(this, ns::weakly(this, [](CompanionViewController& self, ui::Control&, ui::Event*) {
                             self.closeBtnAction();
                         }),
                         ui::ControlEvent::TouchUpInside, "closeBtnAction:");
    view()->addSubview(closeBtn_);
}

void CompanionViewController::refreshList(const std::vector<std::shared_ptr<CompanionInfo>>& participants) {
    dataArray_ = participants;
    // The table exists only after loadView. A list handed over earlier is just stored, and the
    // table reads it once it is built.
    if (myTable_) myTable_->reloadData();
}

void CompanionViewController::addCompanionAction() {
    if (auto stack = navigationController()) stack->pushViewController(std::make_shared<BushoSelectViewController>(), true);
}

// Appends in the order given and leaves the entries already listed where they are. The check runs
// against the growing list, so duplicates within users are caught too: with A listed, adding B, B,
// A gives A, B.
void CompanionViewController::addSelectCompanion(const std::vector<std::shared_ptr<CompanionInfo>>& users) {
    for (const auto& user : users) {
        if (!user) continue;
        const std::string id = idOf(user);
        // The comparison is on the id alone, and a missing id counts as "". Once one entry without
        // an id is listed, a further one is taken as already present.
        const bool listed =
            std::any_of(dataArray_.begin(), dataArray_.end(), [&](const auto& other) { return idOf(other) == id; });
        if (!listed) dataArray_.push_back(user);
    }
    if (myTable_) myTable_->reloadData();
}

void CompanionViewController::closeBtnAction() {
    // The delegate is locked for the length of the call; if it is already gone, the press has no
    // effect.
    if (auto receiver = delegate_.lock()) receiver->selectCompanionArrayResult(dataArray_);
}

long CompanionViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(dataArray_.size());
}

std::optional<double> CompanionViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return 44.0;
}

std::shared_ptr<ui::TableViewCell> CompanionViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    // The label is built once per cell and found again by its tag, so a reused cell needs only new
    // text. The label's width is fixed here from the table's width, with 14 points left free on
    // each side.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        auto name = std::make_shared<ui::Label>(cg::Rect(14, 0, tableView.frame().width() - 28, 44));
        name->setFont(ui::Font::boldSystemFont(15));
        name->setTag(kNameLabelTag);
        cell->contentView()->addSubview(name);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(ui::Color::white());
    }
    // A negative row turns into a huge unsigned value, so the single upper bound check below
    // rejects it as well.
    const auto row = static_cast<std::size_t>(indexPath.row);
    // Mixing an element with nullptr makes the conditional yield a temporary shared_ptr, which the
    // const reference keeps alive until the method returns.
    const auto& user = row < dataArray_.size() ? dataArray_[row] : nullptr;
    if (auto name = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(kNameLabelTag))) {
        // The text is set even when there is no user or name; otherwise a reused cell would go on
        // showing its previous row's name.
        name->setText(user ? user->user_nm().value_or("") : std::string{});
    }
    return cell;
}

bool CompanionViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return true; }

ui::TableViewCellEditingStyle CompanionViewController::editingStyleForRowAtIndexPath(ui::TableView&,
                                                                                    const ui::IndexPath&) {
    return ui::TableViewCellEditingStyle::Delete;
}

std::string CompanionViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView&,
                                                                                      const ui::IndexPath&) {
    return ns::localizedString("menu_file_delete");
}

void CompanionViewController::commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                                 const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete) return;
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= dataArray_.size()) return;
    // The entry must leave the vector before the table is told. UIKit-style tables compare the row
    // count before and after a deletion, and a count that has not dropped by one is an
    // inconsistency.
    dataArray_.erase(dataArray_.begin() + static_cast<std::ptrdiff_t>(row));
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
}
