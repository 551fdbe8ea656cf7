/*
 * Runs a table of departments with check marks and passes the confirmed folder ids to a delegate.
 * The department list and the selected ids can arrive in either order, because each setter
 * rebuilds the per-row marks from both. A tap in single choice changes the ids and derives the
 * marks from them; in multiple choice it changes the marks alone, and the ids catch up when the
 * check button is pressed. Confirming sets a flag that viewWillDisappear reads to tell a confirmed
 * exit from a cancelled one.
 */
#include "Classes/frame/TagListViewController.h"

#include <algorithm>

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {
constexpr double kTagListWidth = 320;
constexpr double kHeight = 280;
constexpr long kMinimumRows = 5;
}  // namespace

TagListViewController::TagListViewController() = default;

std::string TagListViewController::departmentLabel() const {
    // Without a configuration the label is empty, and the titles and alerts are still formatted
    // with it.
    auto config = commonAppDelegate::config();
    return config ? config->departmentToSelect() : std::string{};
}

void TagListViewController::setSelectArray(std::vector<std::string> folderIds) {
    selectArray_ = std::move(folderIds);
    markFromSelection();
}

void TagListViewController::setDataArray(std::vector<std::shared_ptr<fileInformation>> departments) {
    dataArray_ = std::move(departments);
    markFromSelection();
}

void TagListViewController::markFromSelection() {
    // Keeps marks_ exactly as long as dataArray_, so a row that passes isDepartmentRow can index
    // both.
    marks_.assign(dataArray_.size(), false);
    for (std::size_t i = 0; i < dataArray_.size(); ++i) {
        // A null department or one without a folder id is never marked here, whatever selectArray_
        // holds.
        const auto id = dataArray_[i] ? dataArray_[i]->folderid() : std::nullopt;
        marks_[i] = id && std::find(selectArray_.begin(), selectArray_.end(), *id) != selectArray_.end();
    }
    // The table exists only after loadView, so the setters may be called before the view is
    // loaded; the marks then wait in marks_.
    if (tagListTable_) tagListTable_->reloadData();
}

void TagListViewController::loadView() {
    VHViewController::loadView();
    const std::string label = departmentLabel();
    setTitle(ns::localizedFormat("custom_select", label));

    tagListTable_ =
        std::make_shared<ui::TableView>(cg::Rect{0, 0, kTagListWidth, kHeight}, ui::TableViewStyle::Grouped);
    tagListTable_->setDataSource(static_cast<ui::TableViewDataSource*>(this));
    tagListTable_->setDelegate(static_cast<ui::TableViewDelegate*>(this));
    tagListTable_->setAllowsSelectionDuringEditing(true);
    view()->addSubview(tagListTable_);

    // Added after the table so that it lies above it, near the top right corner: 270 + 35 = 305,
    // which is 15 points inside the 320 wide list.
    exitBtn_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    exitBtn_->setFrame({270, 0, 35, 35});
    exitBtn_->setBackgroundImage(VHCommonUI::createDarkModeImage("btn_check_on"), ui::ControlStates::Normal);
    exitBtn_->setBackgroundColor(ui::Color::clear());
    exitBtn_->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { exitBtnClick(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside, "exitBtnClick:");
    view()->addSubview(exitBtn_);
}

long TagListViewController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    const auto count = static_cast<long>(dataArray_.size());
    // Three departments give 5 rows, two of them blank; six give 6. Row numbers can therefore
    // exceed dataArray_, and row handlers must check isDepartmentRow first.
    return count >= 6 ? count : kMinimumRows;
}

std::string TagListViewController::titleForHeaderInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return ns::localizedFormat("custom_list", departmentLabel());
}

std::shared_ptr<ui::TableViewCell> TagListViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    (void)tableView;
    // Each request builds a new cell, so no text or check mark from another row can linger; the
    // padding rows rely on this when they return early.
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const long row = indexPath.row;
    if (!isDepartmentRow(row)) return cell;
    const auto& department = dataArray_[static_cast<std::size_t>(row)];
    cell->textLabel()->setText(department ? department->displayName().value_or("") : std::string{});
    cell->setAccessoryType(marks_[static_cast<std::size_t>(row)] ? ui::TableViewCellAccessoryType::Checkmark
                                                                 : ui::TableViewCellAccessoryType::None);
    return cell;
}

void TagListViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                    const ui::IndexPath& indexPath) {
    const long row = indexPath.row;
    if (!isDepartmentRow(row)) return;
    if (isSingleChoice()) {
        const auto& tapped = dataArray_[static_cast<std::size_t>(row)];
        const std::string text = tapped ? tapped->displayName().value_or("") : std::string{};
        // Clearing first makes the tap replace the earlier choice. markFromSelection then redraws
        // all rows, which removes the old check mark; tapping the chosen row again does not clear
        // it.
        selectArray_.clear();
        for (const auto& department : dataArray_) {
            if (!department || department->displayName().value_or("") != text) continue;
            if (auto id = department->folderid()) selectArray_.push_back(*id);
        }
        markFromSelection();
        return;
    }
    const auto at = static_cast<std::size_t>(row);
    // Only the mark flips here; selectArray_ keeps its old ids until exitBtnClick. If the table
    // returns no cell, cellForRowAtIndexPath draws the mark later from marks_.
    marks_[at] = !marks_[at];
    if (auto cell = tableView.cellForRowAtIndexPath(indexPath)) {
        cell->setAccessoryType(marks_[at] ? ui::TableViewCellAccessoryType::Checkmark
                                          : ui::TableViewCellAccessoryType::None);
    }
}

void TagListViewController::exitBtnClick(ui::Button& sender) {
    (void)sender;
    const std::string label = departmentLabel();
    const auto marked = static_cast<std::int64_t>(std::count(marks_.begin(), marks_.end(), true));
    if (marked == 0) {
        AlertView::alertWithTitle(ns::localizedFormat("custom_selected_error", label),
                                  ns::localizedFormat("word_please_select_one", label, label));
        return;
    }
    // The limit itself is allowed: with maxIndex_ at 3, three marks pass and four are refused.
    if (marked > maxIndex_) {
        AlertView::alertWithTitle(ns::localizedFormat("custom_selected_error", label),
                                  ns::localizedFormat("custom_can_select_count", label, maxIndex_));
        return;
    }
    // In single choice the tap has already filled selectArray_. Otherwise it is rebuilt in row
    // order, so earlier ids that match no row drop out, as do missing and empty ids.
    if (!isSingleChoice()) {
        selectArray_.clear();
        for (std::size_t i = 0; i < dataArray_.size(); ++i) {
            if (!marks_[i] || !dataArray_[i]) continue;
            const auto id = dataArray_[i]->folderid();
            if (id && !id->empty()) selectArray_.push_back(*id);
        }
    }
    // Must be set before the delegate call and the dismissal, since either may make the view
    // disappear, and viewWillDisappear would then report a cancel.
    doneFlg_ = true;
    if (auto delegate = delegateSelf()) {
        delegate->selectArrayResult(selectArray_);
        delegate->dismissPopoverAndAnimated();
    }
    dismissViewController(true);
}

void TagListViewController::viewWillDisappear(bool animated) {
    VHViewController::viewWillDisappear(animated);
    if (!doneFlg_) ns::NotificationCenter::defaultCenter().post(kChgAuthCancel);
}
