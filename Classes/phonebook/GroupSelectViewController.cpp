/*
 * Builds a wheel with an OK and a Cancel button in code and feeds the wheel from the data
 * manager's group list. No copy of that list is stored: the row count and each title ask for it
 * again, so a row number is meaningful just against the list of that moment. The opener sets the
 * start row and the editor before the view loads; loadView puts the wheel on that row, and
 * viewWillAppear does so again before it reloads the wheel. Turning the wheel changes nothing
 * outside it, as the row is read when OK is tapped.
 */
#include "Classes/phonebook/GroupSelectViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHButton.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controls/Label.h"

namespace {

// Without a data manager the list is empty, so the wheel shows no rows instead of failing.
CalendarDataManager::PhoneGroupList choices() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->phoneGroupArray() : CalendarDataManager::PhoneGroupList{};
}

}  // namespace

void GroupSelectViewController::loadView() {
    VHViewController::loadView();
    view()->setFrame({0, 0, kWidth, kHeight});
    groupPickerView_ = std::make_shared<ui::PickerView>(cg::Rect(0, 20, kWidth, 180));
    groupPickerView_->setShowsSelectionIndicator(true);
    groupPickerView_->setDataSource(ns::weakSelf<ui::PickerViewDataSource>(this));
    groupPickerView_->setDelegate(ns::weakSelf<ui::PickerViewDelegate>(this));
    view()->addSubview(groupPickerView_);

    auto button = [this](const std::string& title, const cg::Rect& frame, void (GroupSelectViewController::*action)()) {
        auto b = VHButton::createNewVHButtonDefault();
        b->setTitle(title, ui::ControlStates::Normal);
        b->titleLabel()->setFont(ui::Font::systemFont(16));
        b->setFrame(frame);
        // The method pointer is captured by value because the parameter is gone when the tap
        // comes. The controller is bound weakly, so its own buttons do not keep it alive.
        b->addTarget(this, ns::weakly(this, [action](GroupSelectViewController& self, ui::Control&, ui::Event*) {
                         (self.*action)();
                     }),
                     ui::ControlEvent::TouchUpInside);
        view()->addSubview(b);
        return b;
    };
    groupOK_ = button("OK", {40, 210, 100, 30}, &GroupSelectViewController::groupSelected);
    groupCancel_ = button(ns::localizedString("alert_cancel"), {180, 210, 100, 30}, &GroupSelectViewController::cancelSelect);
    selectCurrentRow();
}

void GroupSelectViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    selectCurrentRow();
    auto config = commonAppDelegate::config();
    if (config && !config->hasGroup()) {
        if (auto manager = commonAppDelegate::calDataManger()) manager->updateGroupInfo();
    }
    // Reloaded last, so that the rows come from the list as updateGroupInfo left it.
    if (groupPickerView_) groupPickerView_->reloadAllComponents();
}

// A start row outside the list leaves the wheel where it is: with 3 choices, 0 to 2 are selected,
// while -1 and 3 are ignored.
void GroupSelectViewController::selectCurrentRow() {
    if (!groupPickerView_) return;
    // Counted as a signed number, so that a negative groupIndex_ compares as negative.
    const auto count = static_cast<std::int64_t>(choices().size());
    if (groupIndex_ >= 0 && groupIndex_ < count) groupPickerView_->selectRow(static_cast<int>(groupIndex_), 0, false);
}

int GroupSelectViewController::numberOfComponentsInPickerView(ui::PickerView&) { return 1; }

int GroupSelectViewController::numberOfRowsInComponent(ui::PickerView&, int) {
    return static_cast<int>(choices().size());
}

std::string GroupSelectViewController::titleForRow(ui::PickerView&, int row, int) {
    const auto groups = choices();
    // The list may have changed since the wheel asked for the row count, so the row is checked
    // against this copy. A row past the end or a null entry gives an empty title.
    if (row < 0 || static_cast<std::size_t>(row) >= groups.size() || !groups[static_cast<std::size_t>(row)]) return {};
    return groups[static_cast<std::size_t>(row)]->groupName().value_or("");
}

std::shared_ptr<ui::View> GroupSelectViewController::viewForRow(ui::PickerView& picker, int row, int component,
                                                                std::shared_ptr<ui::View> reusingView) {
    // The cast gives null both for no view and for a view of another kind; a new label is made
    // then. Everything is set again below, so a reused label keeps nothing of its former row.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusingView);
    if (!label) label = std::make_shared<ui::Label>();
    label->setFrame(cg::Rect(0, 0, 220, 25));
    label->setFont(ui::Font::boldSystemFont(20));
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setBackgroundColor(ui::Color::clear());
    label->setText(titleForRow(picker, row, component));
    return label;
}

std::optional<double> GroupSelectViewController::widthForComponent(ui::PickerView&, int) { return 240.0; }

void GroupSelectViewController::didSelectRow(ui::PickerView&, int, int) {}

void GroupSelectViewController::groupSelected() {
    // An editor that has gone meanwhile gets no answer, and the picker still closes. selectOver
    // runs before the dismissal, while the wheel can still be read.
    if (auto editor = phoneEditView(); editor && groupPickerView_)
        editor->selectOver(groupPickerView_->selectedRowInComponent(0));
    dismissViewController(true);
}

void GroupSelectViewController::cancelSelect() { dismissViewController(true); }
