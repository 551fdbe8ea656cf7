// The contact editor's share range (the contact kind of the share-range block) and the choice of
// the contact's group among the groups of the chosen range.
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

// The contact editor's block: no listing of its own, one department, the first department's
// name as the label, the picker from the middle of the control, a relayout after each choice;
// its change test is the editor's own.
ShareRangeVariant contactVariant() {
    ShareRangeVariant variant;
    variant.listsShareFolder = false;
    variant.maxIndex = 1;
    variant.labelSource = ShareRangeVariant::LabelSource::FirstDepartmentName;
    variant.anchor = ShareRangeVariant::Anchor::CentredSquareArrowLeft;
    variant.layout = ShareRangeVariant::Layout::Relayout;
    variant.comparedTargets = 0;
    variant.comparesChosenDepartments = false;
    return variant;
}

}  // namespace

std::shared_ptr<VHSegmentedControl> PhoneBookEditController::segControl() const {
    return shareRange_ ? shareRange_->segControl() : nullptr;
}

std::shared_ptr<ui::Label> PhoneBookEditController::authLabel() const {
    return shareRange_ ? shareRange_->authLabel() : nullptr;
}

std::shared_ptr<ui::Switch> PhoneBookEditController::permissionBtn() const {
    return shareRange_ ? shareRange_->permissionBtn() : nullptr;
}

void PhoneBookEditController::loadAuthCtrl2(const std::shared_ptr<PhoneBookItem>& record) {
    shareRange_ = ShareRangeBlock::create(ns::weakSelf<ShareRangeHost>(this), contactVariant());
    // Builds the label, the control on the record's range (no action runs) and the switch.
    shareRange_->loadAuthCtrl(record);
    auto label = shareRange_->authLabel();
    cg::Rect frame = label->frame();
    frame.origin.x = 40;
    label->setFrame(frame);

    auto& center = ns::NotificationCenter::defaultCenter();
    authDoneObserver_ = ns::ObserverToken(
        center, center.addObserver(ShareRangeBlock::kChgAuthDone,
                                   ns::weakly(this, [](PhoneBookEditController& self, const ns::Notification&) {
                                       self.resetGroupInfo(self.onChgAuthDone2());
                                   })));

    // The group choices of the record's range, and the record's group among them.
    const std::int64_t range = shareRange_->segControl()->selectedSegmentIndex();
    auto manager = commonAppDelegate::calDataManger();
    if (manager) {
        const std::string target = range == 1 ? record->shareTarget1().value_or("") : std::string();
        manager->reRangePhoneGroupListByPhoneitem(range, target);
        pickerRowIndex_ = CalendarDataManager::getPhoneGroupRowByIndex(record->groupIndex().value_or(""),
                                                                       manager->phoneGroupArray());
    }
    showGroup(pickerRowIndex_);
    if (const auto name = groupNameAt(pickerRowIndex_)) oldGroupName_ = *name;

    if (phoneBookIndex_ == kNewContact) {
        // A new contact keeps the range the phone book gave it.
        shareRange_->segControl()->setEnabled(false);
        shareRange_->segControl()->setUserInteractionEnabled(false);
    }
}

std::optional<std::string> PhoneBookEditController::onChgAuthDone2() {
    std::string text;
    std::optional<std::string> last;
    const auto& rows = shareRange_->branchArray();
    const auto& listing = shareRange_->branchDetailInfo();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i]->isEmpty()) continue;
        text += rows[i]->dirName().value_or("") + " ";
        last = i < listing.size() && listing[i] ? listing[i]->folderid() : std::nullopt;
    }
    shareRange_->authLabel()->setText(text);
    return last;
}

bool PhoneBookEditController::resetGroupInfo(const std::optional<std::string>& target) {
    if (auto manager = commonAppDelegate::calDataManger()) {
        const auto control = segControl();
        manager->reRangePhoneGroupListByPhoneitem(control ? control->selectedSegmentIndex() : 0, target.value_or(""));
    }
    pickerRowIndex_ = 0;
    showGroup(0);
    return true;
}

std::optional<std::string> PhoneBookEditController::groupNameAt(std::int64_t row) const {
    auto manager = commonAppDelegate::calDataManger();
    if (!manager || row < 0) return std::nullopt;
    const auto groups = manager->phoneGroupArray();
    if (static_cast<std::size_t>(row) >= groups.size() || !groups[static_cast<std::size_t>(row)]) return std::nullopt;
    return groups[static_cast<std::size_t>(row)]->groupName().value_or("");
}

void PhoneBookEditController::showGroup(std::int64_t row) {
    if (groupSelectBtn_) groupSelectBtn_->setText(groupNameAt(row).value_or(""));
}

std::shared_ptr<ui::ViewController> PhoneBookEditController::shareRangePresenter() { return self(); }

void PhoneBookEditController::shareRangeRelayout() { layoutALLViews(); }

void PhoneBookEditController::shareRangeTargetChanged(const std::optional<std::string>& folderId) {
    resetGroupInfo(folderId);
}
