/*
 * Keeps one record's share range in step across a segmented control, a label, a permission switch
 * and a list of chosen department ids. loadAuthCtrl builds it: the record's targets and the folder
 * listing come first, then the controls are created and the form is fitted to the range. After
 * that selectAuth handles segment changes: ranges 0 and 2 take effect at once, while range 1 opens
 * a picker whose answer arrives later in selectArrayResult. The ids in selectArray_ are the shared
 * state: they preset the picker, are what saveAuthInfo writes, and can be compared with the record
 * by isShareRangeChanged. Every message to the host goes through a weak pointer and is dropped
 * once the host is gone.
 */
#include "Classes/frame/ShareRangeBlock.h"

#include <algorithm>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"

namespace {

// Any value other than 0 or 1 yields the company text, so callers that may hold -1 must screen it
// first. Empty without a config.
std::string rangeTitle(std::int64_t range) {
    auto config = commonAppDelegate::config();
    if (!config) return {};
    if (range == 0) return ns::format("%@", config->shareRangePerson());
    if (range == 1) return ns::format("%@", config->shareRangeDepartment());
    return ns::format("%@", config->shareRangeCompany());
}

// The record's non-empty targets, 1 to 3.
std::vector<std::string> storedTargets(const CalendarLogInfo& record) {
    // Gaps close up: targets "A", "" and "C" give {"A", "C"}, so a position in the result is not a
    // target number.
    std::vector<std::string> out;
    for (const auto& target : {record.shareTarget1(), record.shareTarget2(), record.shareTarget3()}) {
        if (target && !target->empty()) out.push_back(*target);
    }
    return out;
}

}  // namespace

// Only the two heights differ from the struct's defaults.
ShareRangeVariant ShareRangeVariant::event() {
    ShareRangeVariant variant;
    variant.formHeight = 480;
    variant.formHeightWithoutSwitch = 440;
    return variant;
}

ShareRangeBlock::ShareRangeBlock(std::weak_ptr<ShareRangeHost> host, ShareRangeVariant variant)
    : host_(std::move(host)), variant_(variant) {}

std::shared_ptr<ShareRangeBlock> ShareRangeBlock::create(std::weak_ptr<ShareRangeHost> host,
                                                         ShareRangeVariant variant) {
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    return std::shared_ptr<ShareRangeBlock>(new ShareRangeBlock(std::move(host), variant));
}

void ShareRangeBlock::loadAuthCtrl(const std::shared_ptr<CalendarLogInfo>& record) {
    // A null record is replaced by a blank one, so the code below can read record_ without checks.
    record_ = record ? record : std::make_shared<CalendarLogInfo>();
    branchArray_.clear();
    selectArray_.clear();
    refreshContents();

    auto& center = ns::NotificationCenter::defaultCenter();
    doneObserver_ = ns::ObserverToken(
        center, center.addObserver(kChgAuthDone, ns::weakly(this, [](ShareRangeBlock& self, const ns::Notification&) {
                                       self.onChgAuthDone();
                                   })));
    cancelObserver_ = ns::ObserverToken(
        center, center.addObserver(kChgAuthCancel, ns::weakly(this, [](ShareRangeBlock& self, const ns::Notification&) {
                                       self.onChgAuthCancel();
                                   })));

    authLabel_ = std::make_shared<ui::Label>(cg::Rect(0, 0, kLabelWidth, 44));
    authLabel_->setBackgroundColor(ui::Color::clear());
    authLabel_->setTextColor(VHCommonUI::dynamicBlackColor());

    segControl_ = std::make_shared<VHSegmentedControl>(std::vector<std::string>{rangeTitle(0), rangeTitle(1), rangeTitle(2)});
    segControl_->setFrame(cg::Rect(0, 0, 3 * kSegmentWidth, 30));
    for (std::size_t i = 0; i < 3; ++i) segControl_->setWidth(kSegmentWidth, i);
    segControl_->setMomentary(false);
    // No action is attached yet: this selection runs nothing.
    const std::int64_t range = record_->shareRange();
    segControl_->setSelectedSegmentIndex(range);
    // Read back from the control rather than taken from the record, so the label describes the
    // segment that is really selected.
    setLabelForOpening(segControl_->selectedSegmentIndex());
    segControl_->addTarget(this, ns::weakly(this, [](ShareRangeBlock& self, ui::Control& sender, ui::Event*) {
                               self.selectAuth(static_cast<VHSegmentedControl&>(sender));
                           }),
                           ui::ControlEvent::ValueChanged, "selectAuth:");

    permissionBtn_ = std::make_shared<ui::Switch>(cg::Rect(0, 0, 100, 30));
    permissionBtn_->setBackgroundColor(ui::Color::clear());
    // Any non-zero value counts as on. isPermission_ then mirrors the switch through
    // permissionClick; saveAuthInfo does not write it, so the owner has to read isPermission().
    isPermission_ = record_->editpermission() != 0;
    permissionBtn_->setOn(isPermission_);
    permissionBtn_->addTarget(this, ns::weakly(this, [](ShareRangeBlock& self, ui::Control& sender, ui::Event*) {
                                  self.permissionClick(static_cast<ui::Switch&>(sender));
                              }),
                              ui::ControlEvent::TouchUpInside, "permissionClick:");

    // Only the owner may change the sharing.
    const bool mayChange = record_->canedit() != 0;
    segControl_->setEnabled(mayChange);
    permissionBtn_->setEnabled(mayChange);
    // Must come after the switch is created, because followRange hides or shows it without a null
    // check.
    followRange(segControl_->selectedSegmentIndex());
}

bool ShareRangeBlock::refreshContents() {
    branchArray_.clear();
    // Refilled from the record, so a choice made in the picker but not yet saved is discarded
    // here.
    selectArray_ = record_ ? storedTargets(*record_) : std::vector<std::string>{};
    // Without a listing branchDetailInfo_ stays empty, which also makes isShareRangeChanged skip
    // its row comparison.
    if (!variant_.listsShareFolder) return true;
    // Under the overlay its Cancel ends the listing (no departments are then listed, as on failure).
    auto wait = variant_.listingShowsActivity ? OverlayWait::start() : nullptr;
    branchDetailInfo_.clear();
    std::int64_t result;
    {
        // The braces end the cancel scope before finish() is called, so it covers this one request
        // only.
        RequestCancelScope scope(wait ? wait->cancel() : nullptr);
        result = StorageServiceLogic::getFolderInfoOnLine(std::string(kShareFolderPath), branchDetailInfo_);
    }
    // Any value but 1 would do here: it makes a cancelled listing count as failed even if the
    // request itself returned 1.
    if (wait && !wait->finish()) result = 4;
    if (result == 1) {
        for (const auto& entry : branchDetailInfo_) {
            if (!entry || !entry->isFolder()) continue;
            auto row = std::make_shared<CalendarLogDirectoryInfo>();
            row->setLogType(15);
            row->setDirName(ns::format("%@", entry->displayName().value_or("")));
            const auto id = entry->folderid();
            // In these rows isEmpty means "chosen". With targets "A" and "C" and folders A, B, C
            // the flags become true, false, true; an entry without an id is never flagged.
            row->setIsEmpty(id && std::find(selectArray_.begin(), selectArray_.end(), *id) != selectArray_.end());
            branchArray_.push_back(std::move(row));
        }
    }
    return true;
}

void ShareRangeBlock::setLabelForOpening(std::int64_t range) {
    switch (range) {
    case 1:
        if (variant_.labelSource == ShareRangeVariant::LabelSource::RangeDetail) {
            onChgAuthDone();
            // Set last, so the record's own detail is what the label shows; a record without one
            // leaves it empty.
            authLabel_->setText(record_->sharerangedetail().value_or(""));
        } else {
            // Only the first target is named, even if the record has more.
            authLabel_->setText(departmentName(record_->shareTarget1().value_or("")));
        }
        break;
    case 0:
    case 2:
        authLabel_->setText(rangeTitle(range));
        break;
    // Covers a control with no segment selected (-1).
    default:
        authLabel_->setText("");
        break;
    }
}

std::string ShareRangeBlock::departmentName(const std::string& folderId) const {
    // An empty id is answered here without asking the manager.
    if (folderId.empty()) return {};
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->getShareFolderName(folderId) : std::string{};
}

void ShareRangeBlock::selectAuth(VHSegmentedControl& sender) {
    const std::int64_t range = sender.selectedSegmentIndex();
    if (range == 1) {
        // The host hears nothing about the target yet; selectArrayResult tells it once departments
        // are chosen.
        openPicker();
    } else if (range == 0 || range == 2) {
        // selectArray_ is left alone, so going back to departments presets the picker with the
        // earlier choice.
        authLabel_->setText(rangeTitle(range));
        if (auto host = host_.lock()) host->shareRangeTargetChanged(std::nullopt);
    }
    followRange(range);
}

void ShareRangeBlock::openPicker() {
    auto host = host_.lock();
    auto presenter = host ? host->shareRangePresenter() : nullptr;
    // Without a live host or a presenter no picker opens.
    if (!presenter) return;
    auto picker = std::make_shared<TagListViewController>();
    auto manager = commonAppDelegate::calDataManger();
    picker->setDataArray(manager ? manager->shareFolderArray() : CalendarDataManager::FileList{});
    picker->setSelectArray(selectArray_);
    picker->setMaxIndex(variant_.maxIndex);
    picker->setDelegateSelf(ns::weakSelf<TagListViewControllerDelegate>(this));
    // In UIKit a controller has a popover controller only while its style is Popover, so the style
    // is set before asking for it.
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    picker->setPreferredContentSize({kPickerWidth, kPickerHeight});
    auto popover = picker->popoverPresentationController();
    popover->setSourceView(segControl_);
    const cg::Rect bounds = segControl_->bounds();
    if (variant_.anchor == ShareRangeVariant::Anchor::ControlBoundsArrowDown) {
        popover->setSourceRect(bounds);
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Down);
    } else {
        // For a 300 by 30 control with its origin at 0 this is (149, 14, 2, 2).
        popover->setSourceRect(cg::Rect(bounds.midX() - 1, bounds.midY() - 1, 2, 2));
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Left);
    }
    // picker_ is weak: the local pointer keeps the picker alive until it is presented, and
    // picker() returns null once it is released.
    picker_ = picker;
    presenter->presentViewController(picker, true);
}

void ShareRangeBlock::followRange(std::int64_t range) {
    permissionBtn_->setHidden(range == 0);
    auto host = host_.lock();
    if (!host) return;
    switch (variant_.layout) {
    case ShareRangeVariant::Layout::TableReloadAndContentSize:
        // With the event variant, range 0 gives 540 by 440 and the others 540 by 480.
        host->shareRangeReloadRows(cg::Size(kFormWidth, range == 0 ? variant_.formHeightWithoutSwitch : variant_.formHeight));
        break;
    case ShareRangeVariant::Layout::Relayout:
        host->shareRangeRelayout();
        break;
    case ShareRangeVariant::Layout::PanelRows:
        // An index outside 0 to 2, such as -1, leaves the panel as it is.
        if (range >= 0 && range <= 2) host->shareRangePanelRows(range == 0 ? 4 : 5);
        break;
    }
}

void ShareRangeBlock::selectArrayResult(const std::vector<std::string>& folderIds) {
    selectArray_.clear();
    std::string text;
    std::optional<std::string> last;
    auto manager = commonAppDelegate::calDataManger();
    // Walks the manager's list, not folderIds, which fixes the order. With the list A, B, C and
    // the ids {C, A, X}, selectArray_ becomes {A, C}, the label names A then C, and last is C.
    for (const auto& entry : manager ? manager->shareFolderArray() : CalendarDataManager::FileList{}) {
        const auto id = entry ? entry->folderid() : std::nullopt;
        if (!id || std::find(folderIds.begin(), folderIds.end(), *id) == folderIds.end()) continue;
        text += entry->displayName().value_or("") + " ";
        selectArray_.push_back(*id);
        last = id;
    }
    authLabel_->setText(text);
    // If nothing matched, last is empty and the host gets the same message as for range 0 or 2.
    if (auto host = host_.lock()) host->shareRangeTargetChanged(last);
}

void ShareRangeBlock::onChgAuthDone() {
    if (!variant_.doneRewritesLabel) return;
    std::string text;
    for (const auto& row : branchArray_) {
        if (row->isEmpty()) text += row->dirName().value_or("") + " ";
    }
    authLabel_->setText(text);
}

void ShareRangeBlock::onChgAuthCancel() {
    // The observers are registered before the control is built, so it may not exist yet.
    if (!segControl_) return;
    // Going from range 0 to departments and cancelling restores 0, and selectAuth then resets the
    // label, hides the switch and informs the host. With equal indexes nothing is set and no
    // action runs.
    if (segControl_->selectedSegmentIndex() != segControl_->oldSelectedSegmentIndex()) {
        // Setting the index sends the value-changed action: selectAuth runs for the restored range.
        segControl_->setSelectedSegmentIndex(segControl_->oldSelectedSegmentIndex());
    }
}

void ShareRangeBlock::saveAuthInfo(CalendarLogInfo& record) const {
    record.setShareRange(segControl_ ? segControl_->selectedSegmentIndex() : record.shareRange());
    // Missing positions are cleared: one chosen id sets target 1 and empties 2 and 3. Ids beyond
    // the third are not stored.
    const auto target = [this](std::size_t i) -> std::optional<std::string> {
        if (i < selectArray_.size()) return selectArray_[i];
        return std::nullopt;
    };
    record.setShareTarget1(target(0));
    record.setShareTarget2(target(1));
    record.setShareTarget3(target(2));
}

void ShareRangeBlock::permissionClick(ui::Switch& sender) { isPermission_ = sender.isOn(); }

bool ShareRangeBlock::isShareRangeChanged() const {
    if (!record_ || !segControl_) return false;
    // The controls are disabled for such a record, so it never counts as changed.
    if (record_->canedit() == 0) return false;
    if (segControl_->selectedSegmentIndex() != record_->shareRange()) return true;
    // The ranges are equal from here on, and departments matter only for range 1.
    if (record_->shareRange() != 1) return false;
    if (variant_.comparesChosenDepartments) {
        if (variant_.comparesFirstChosenOnly) {
            // No choice and no stored target both read as "", so they compare equal.
            const std::string first = selectArray_.empty() ? std::string() : selectArray_.front();
            if (first != record_->shareTarget1().value_or("")) return true;
        } else if (selectArray_ != storedTargets(*record_)) {
            return true;
        }
    }
    if (branchDetailInfo_.empty() || variant_.comparedTargets <= 0) return false;
    const std::vector<std::optional<std::string>> targets = {record_->shareTarget1(), record_->shareTarget2(),
                                                             record_->shareTarget3()};
    // The k-th row belongs to the k-th folder entry of the listing.
    std::size_t row = 0;
    int compared = 0;
    for (const auto& entry : branchDetailInfo_) {
        // Must skip the same entries as the loop in refreshContents, or rows and entries drift
        // apart.
        if (!entry || !entry->isFolder()) continue;
        // After a cancelled listing there may be entries but no rows.
        if (row >= branchArray_.size()) break;
        if (branchArray_[row++]->isEmpty()) {
            if (entry->folderid().value_or("") != targets[static_cast<std::size_t>(compared)].value_or("")) return true;
            // The cap of 3 keeps the index inside targets whatever the variant asks for.
            if (++compared >= std::min(variant_.comparedTargets, 3)) break;
        }
    }
    return false;
}
