// The contact's group: the group picker, choosing a group by row, by name or after an inline
// creation, the group editor laid over the form, and reading the groups again.
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/phonebook/GroupSelectViewController.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "Classes/phonebook/PhoneBookViewController.h"
#include "Classes/phonebook/PhoneGroupEditController.h"
#include "Classes/phonebook/PhoneGroupRules.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

std::shared_ptr<CalendarDataManager> manager() { return commonAppDelegate::calDataManger(); }

// The create-new row is known by its displayed text, not by its position or a key. The list has to
// build that row from the same localized string for this test to find it. A missing name never
// matches.
bool isCreateNewRow(const std::optional<std::string>& name) {
    return name && *name == ns::localizedString("create_new_phonegroup");
}

}  // namespace

// A department picked in the range part of the form wins over the one stored in the record, and
// just the first picked counts: {"D1", "D2"} gives "D1". With nothing picked the record's own
// value is returned, which may be absent.
std::optional<std::string> PhoneBookEditController::contactDepartment() const {
    if (shareRange_ && !shareRange_->selectArray().empty()) return shareRange_->selectArray().front();
    return phoneInfo_->shareTarget1();
}

void PhoneBookEditController::selectGroup(ui::View& anchor) {
    auto picker = std::make_shared<GroupSelectViewController>();
    // Row and editor are handed over before presenting, because the picker reads the row when its
    // view loads.
    picker->setGroupIndex(pickerRowIndex_);
    picker->setPhoneEditView(self());
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    picker->setPreferredContentSize({GroupSelectViewController::kWidth, GroupSelectViewController::kHeight});
    if (auto popover = picker->popoverPresentationController()) {
        popover->setSourceView(anchor.sharedView());
        popover->setSourceRect(anchor.bounds());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Left);
    }
    presentViewController(picker, true);
}

// Takes the wheel's row as the contact's group. With the choices A, B and create-new, row 1 shows
// B and reloads the form, while row 2 opens the group editor over it.
void PhoneBookEditController::selectOver(std::int64_t row) {
    pickerRowIndex_ = row;
    showGroup(row);
    if (isCreateNewRow(groupNameAt(row))) {
        addGroup();
        // The create-new row stays the current one while the group editor is open: selectOveride
        // steps back from it when no group was made.
        pickerRowIndex_ = row;
    } else if (editTableView_) {
        editTableView_->reloadData();
    }
}

// Chooses by name what selectOver chooses by row. The first group of that name wins, and a group
// without a name matches the empty string. An unknown name leaves the row and the label as they
// are, yet the form is still reloaded.
void PhoneBookEditController::selectOverWithName(const std::string& groupName) {
    if (auto data = manager()) {
        const auto groups = data->phoneGroupArray();
        for (std::size_t row = 0; row < groups.size(); ++row) {
            if (groups[row] && groups[row]->groupName().value_or("") == groupName) {
                pickerRowIndex_ = static_cast<std::int64_t>(row);
                showGroup(pickerRowIndex_);
                // The department of the group (none for a personal or company group), as an id.
                data->setCurrentBranchDepartName(groups[row]->shareTarget1().value_or(""));
                break;
            }
        }
    }
    if (isCreateNewRow(groupName)) {
        addGroup();
    } else if (editTableView_) {
        editTableView_->reloadData();
    }
}

// Ends the inline group creation: the group is the one that was made, or null when there is none.
void PhoneBookEditController::selectOveride(const std::shared_ptr<PhoneGroupItem>& group) {
    currentEditView_.reset();
    if (!group) {
        // Steps back from the create-new row to the choice above it: from row 2 of A, B,
        // create-new to row 1, which is B. selectOver then does the label and the reload, hence
        // the early return.
        if (pickerRowIndex_ >= 1) {
            selectOver(pickerRowIndex_ - 1);
            return;
        }
        // The create-new row was the only choice: no group.
        pickerRowIndex_ = 0;
        phoneInfo_->setGroupIndex(std::nullopt);
        if (groupSelectBtn_) groupSelectBtn_->setText(std::string());
        if (editTableView_) editTableView_->reloadData();
        return;
    }
    auto data = manager();
    // One copy serves both the search and the key lookup, so the row found fits the list it is
    // used on.
    const auto groups = data ? data->phoneGroupArray() : CalendarDataManager::PhoneGroupList{};
    pickerRowIndex_ = CalendarDataManager::getPhoneGroupRowByTargetItem(*group, groups);
    // The label names the group the save stores: the new group, or row 0 when the new group is
    // not among the choices of the contact's range.
    showGroup(pickerRowIndex_);
    const auto row = static_cast<std::size_t>(pickerRowIndex_);
    // The record keeps the group's key, not its row, since rows shift when the list changes. An
    // empty list, a null entry or a negative row, which becomes a huge number as size_t, stores no
    // group.
    phoneInfo_->setGroupIndex(row < groups.size() && groups[row] ? groups[row]->keyid() : std::nullopt);
    if (editTableView_) editTableView_->reloadData();
}

// Opens the group editor with a blank group that starts with the contact's own range and targets.
// Nothing happens when checkDisabled reports the phone book as switched off.
void PhoneBookEditController::addGroup() {
    if (checkDisabled()) return;
    const auto department = contactDepartment();
    if (auto data = manager()) {
        data->setCurrentEditGroupIndex(-1);
        data->setCurrentBranchDepartName(department.value_or(""));
    }
    auto editor = PhoneGroupEditController::initWithPhoneGroupItem(nullptr);
    editor->setIsFromPhoneBookEditView(true);
    editor->setPhoneEditView(self());
    editor->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    const auto& record = editor->phoneGroupInfo();
    const auto control = segControl();
    // The range on the form counts before the stored one, as it may have been changed without a
    // save yet. The record is filled before the editor's view is asked for, so the view can be
    // built from these values.
    record->setShareRange(control ? control->selectedSegmentIndex() : phoneInfo_->shareRange());
    record->setShareTarget1(department);
    record->setShareTarget2(phoneInfo_->shareTarget2());
    record->setShareTarget3(phoneInfo_->shareTarget3());
    currentEditView_ = editor;
    view()->addSubview(editor->view());
    // Laid over the form rather than presented: it is told itself that it appears.
    editor->viewWillAppear(false);
}

void PhoneBookEditController::refreshPhoneGroup() {
    auto settings = commonAppDelegate::configDefine();
    // Missing settings do not stop the read; just a set switch does.
    if (settings && settings->disablePhoneBookAndGroup() != 0) return;
    auto data = manager();
    if (!data) return;
    // The overlay's Cancel ends the read; the groups then stay as they were.
    auto wait = OverlayWait::start();
    std::int64_t result;
    {
        // The inner block ends the cancel scope before finish() is called, so the group read alone
        // runs under the overlay's cancel handle.
        RequestCancelScope scope(wait->cancel());
        result = data->refreshPhoneGroup();
    }
    if (!wait->finish()) result = 4;  // nothing to say
    switch (phonebook::groupEditorRefreshOutcome(result)) {
        case phonebook::GroupRefreshOutcome::Nothing: break;
        case phonebook::GroupRefreshOutcome::NetworkAlert:
            AlertView::alertWithTitle(ns::localizedString("Network Error"), ns::localizedString("Can't connect to network."));
            break;
        case phonebook::GroupRefreshOutcome::DeviceRefused:
            PhoneBookViewController::signOutRefusedDevice();
            break;
        case phonebook::GroupRefreshOutcome::Failed:
            AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_phonebookgroup_failed"));
            break;
    }

    // From here on the code runs after a failed or stopped read too: label and list are then set
    // for the chosen range from the groups already held.
    auto config = commonAppDelegate::config();
    const auto control = segControl();
    // A form without the range control is treated as range 0, the personal one.
    const std::int64_t range = control ? control->selectedSegmentIndex() : 0;
    auto label = authLabel();
    if (range == 1) {
        // The department is an id: the label gets the folder name looked up for it, while the list
        // is narrowed by the id itself. No department is passed on as an empty string.
        const std::string department = contactDepartment().value_or("");
        if (label) label->setText(data->getShareFolderName(department));
        data->reRangePhoneGroupListByPhoneitem(1, department);
    } else if (range == 2) {
        if (label && config) label->setText(config->shareRangeCompany());
        data->reRangePhoneGroupListByPhoneitem(2, std::string());
    } else if (range == 0) {
        if (label && config) label->setText(config->shareRangePerson());
        data->reRangePhoneGroupListByPhoneitem(0, std::string());
    }
    if (config && !config->hasGroup()) data->updateGroupInfo();
}
