// The sort menu: which orders the sort button offers in the current place, the popover that
// offers them with the stored order checked, and applying a picked order (stored in the per-user
// settings record, shared by every browser, and every open layer re-sorted at once). Main
// thread only.
#include <algorithm>

#include "Classes/browser/FinderViewController.h"
#include "Classes/browser/SortSelectViewController.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

using Entry = FinderViewController::Entry;
using SortItem = SortSelectView::SortItem;

// The browser as the menu's delegate (the menu holds it weakly, the browser holds this).
class SortDelegateForwarder : public SortSelectViewDelegate {
public:
    explicit SortDelegateForwarder(std::weak_ptr<ui::Responder> browser) : browser_(std::move(browser)) {}
    void selectSort(const std::string& text) override {
        // The lock holds the browser for the length of the call, so it cannot go away in the
        // middle of re-sorting. A pick that arrives after it has gone is dropped.
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(browser_.lock())) self->selectSort(text);
    }
    void cancelSort() override {
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(browser_.lock())) self->cancelSort();
    }

private:
    std::weak_ptr<ui::Responder> browser_;
};

// Null entries are passed over; an empty layer, or one with folders alone, gives false.
bool holdsFile(const FinderViewController::Layer& layer) {
    return std::any_of(layer.begin(), layer.end(), [](const Entry& e) { return e && e->isFile(); });
}

}  // namespace

bool FinderViewController::isFileShown() const {
    // With the column view visible, a file in any layer counts; otherwise the current layer alone
    // decides.
    if (columnView_ && !columnView_->isHidden())
        return std::any_of(fileInfoTable_.begin(), fileInfoTable_.end(), holdsFile);
    // Guards the index below: with two layers only 0 and 1 pass, and anything else counts as
    // showing no file.
    if (currentLayer_ < 0 || currentLayer_ >= static_cast<std::int64_t>(fileInfoTable_.size())) return false;
    return holdsFile(fileInfoTable_[static_cast<std::size_t>(currentLayer_)]);
}

std::vector<SortItem> FinderViewController::offeredSortItems() const {
    const bool fileShown = isFileShown();
    const bool inTrash = currentDirInfo_ && currentDirInfo_->isTrashFolder();
    const bool shared = isShare();
    std::vector<SortItem> offered;
    for (const SortItem& item : SortSelectView::sortItems()) {
        const std::string key = item.key;
        bool offer = true;
        // This rule sets the offer and the later ones can only narrow it, so it has to come first.
        // Types 0 and 1 are offered everywhere; a type of 10 or more needs both a visible file and
        // a share.
        if (item.sortType >= 2) offer = fileShown;
        // Of the items with these types, those whose key contains "deleted" are for the trash and
        // the others for everywhere else, so the two kinds never appear together.
        if (item.sortType == 4 || item.sortType == 5)
            offer = offer && (key.find("deleted") != std::string::npos) == inTrash;
        if (item.sortType >= 10) offer = offer && shared;
        if (offer) offered.push_back(item);
    }
    return offered;
}

// Only the check mark falls back to 0; the stored order is left alone. A stored 10 is shown as 0
// outside a share and is checked again once the share offers it.
std::int64_t FinderViewController::checkedSortType(std::int64_t stored, const std::vector<SortItem>& offered) {
    const bool isOffered =
        std::any_of(offered.begin(), offered.end(), [stored](const SortItem& item) { return item.sortType == stored; });
    return isOffered ? stored : 0;
}

void FinderViewController::sortSelect(const std::shared_ptr<ui::View>& sender) {
    std::vector<std::string> texts;
    // The rows and the check mark are worked out from this one list, so a checked order is always
    // among the rows.
    const auto offered = offeredSortItems();
    for (const SortItem& item : offered) texts.push_back(ns::localizedString(item.key));
    auto record = commonAppDelegate::configDefine();

    auto menu = std::make_shared<SortSelectViewController>();
    const auto& list = menu->sortSelectView();
    list->setDataArray(texts);
    list->setSelectedSort(checkedSortType(record ? record->sortType() : 0, offered));
    // One height serves the list, its table and the popover, so they must be changed together.
    // Five rows give five times kRowHeight plus 88.
    const double height = SortSelectView::kRowHeight * static_cast<double>(texts.size()) + 88;
    list->setFrame({0, 0, SortSelectView::kWidth, height});
    list->setTableViewFrame(SortSelectView::kWidth, height);
    if (!sortDelegate_) sortDelegate_ = std::make_shared<SortDelegateForwarder>(weak_from_this());
    list->setDelegateSortSelectView(sortDelegate_);

    menu->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    menu->setPreferredContentSize({SortSelectView::kWidth, height});
    if (auto popover = menu->popoverPresentationController()) {
        popover->setSourceView(sender);
        if (sender) popover->setSourceRect(sender->bounds());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
    }
    sortMenu_ = menu;
    presentViewController(menu, true);
}

void FinderViewController::selectSort(const std::string& text) {
    auto record = commonAppDelegate::configDefine();
    if (record) {
        // The menu reports the localized text, which is mapped back to a type here. A text without
        // a type leaves the stored order as it was, yet the saving and redrawing below still run.
        if (auto sortType = SortSelectView::sortTypeOfText(text)) record->setSortType(*sortType);
        keepSetting(*record);
    }
    if (displayStyle() == kStyleCoverFlow) refreshCoverFlowView();
    refreshView(currentLayer_);
    // The path and the column tables can differ in length, so only the indexes present in both are
    // reloaded.
    const std::size_t n = std::min(selectPath_.size(), folderTable_.size());
    for (std::size_t i = 0; i < n; ++i) folderTable_[i]->reloadData();
}

bool FinderViewController::sortBtnEnable() const {
    if (!currentDirInfo_ || currentDirInfo_->isNullFileInfo()) return false;
    // Compared as optionals, so a folder without a uk differs from the offline folder and keeps
    // its sort button enabled.
    return currentDirInfo_->uk() != std::optional<std::string>("UK_OFFLINEFOLDER");
}
