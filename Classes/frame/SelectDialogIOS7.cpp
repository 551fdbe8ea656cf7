/*
 * Shows a list of entries with check buttons in a dialog and tracks which rows are chosen. The
 * base class owns the table, the entries and the cell handling, while the subclasses decide what
 * is chosen, what a tap changes and how special rows look. New entries resize the dialog and
 * reload the table, which gets its cells from makeCell and has fillCell write their content. A tap
 * goes through clickBtn to toggleRow, and a reload then redraws the marks from the stored
 * selection. In the variants with an extra first row, row 0 stands for all entries and entry i
 * sits in row i + 1.
 */
#include "Classes/frame/SelectDialogIOS7.h"

#include <algorithm>

#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {
// Used both for the table's rows and for the dialog's height; the two must agree, because the
// table does not scroll and would cut off rows that do not fit.
constexpr double kSelectDialogIOS7RowHeight = 44;
constexpr double kSelectDialogIOS7Width = 280;
}  // namespace

// ---------------------------------------------------------------- SelectDialogBase

SelectDialogBase::SelectDialogBase(std::string reuseIdentifier, bool hasAllRow)
    : reuseIdentifier_(std::move(reuseIdentifier)), hasAllRow_(hasAllRow) {
    // The height of 200, 44 for the heading and 156 for the table, holds only until
    // changeDataArrayVH sizes both to the entries.
    auto content = std::make_shared<ui::View>(cg::Rect{0, 0, kSelectDialogIOS7Width, 200});
    titleLabel_ = std::make_shared<ui::Label>(cg::Rect{0, 0, kSelectDialogIOS7Width, 44});
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setFont(ui::Font::boldSystemFont(18));
    content->addSubview(titleLabel_);

    tableview_ = std::make_shared<ui::TableView>(cg::Rect{0, 44, kSelectDialogIOS7Width, 156},
                                                 ui::TableViewStyle::Plain);
    tableview_->setDataSource(static_cast<ui::TableViewDataSource*>(this));
    tableview_->setDelegate(static_cast<ui::TableViewDelegate*>(this));
    tableview_->setScrollEnabled(false);
    tableview_->setRowHeight(kSelectDialogIOS7RowHeight);
    content->addSubview(tableview_);
    setContainerView(content);
    setButtonTitles({ns::localizedString("alert_ok"), ns::localizedString("alert_cancel")});
}

void SelectDialogBase::setTitle(const std::string& title) { titleLabel_->setText(title); }

void SelectDialogBase::changeDataArrayVH(std::vector<std::string> entries) {
    dataArrayVH_ = std::move(entries);
    const double n = static_cast<double>(dataArrayVH_.size());
    // The constant covers the heading, plus the extra first row where there is one. Three entries
    // give 132 + 44 = 176, or 132 + 88 = 220 with that row; the table gets what is left below the
    // heading, 132 or 176. The stored selection is not touched, so row numbers chosen for an
    // earlier list stay in force until the owner sets new ones.
    const double height = kSelectDialogIOS7RowHeight * n + (hasAllRow_ ? 88 : 44);
    containerView()->setFrame({0, 0, kSelectDialogIOS7Width, height});
    tableview_->setFrame({0, 44, kSelectDialogIOS7Width, height - 44});
    tableview_->reloadData();
}

long SelectDialogBase::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return static_cast<long>(dataArrayVH_.size()) + (hasAllRow_ ? 1 : 0);
}

std::optional<double> SelectDialogBase::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return kSelectDialogIOS7RowHeight;
}

ui::Color SelectDialogBase::entryBackground() const { return VHCommonUI::dynamicWhiteColor(); }

// Creates only the fixed parts and leaves texts and marks to fillCell, since a cell can serve
// different rows over time. The tags are how fillCell and clickBtn find the parts again.
std::shared_ptr<ui::TableViewCell> SelectDialogBase::makeCell() {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, reuseIdentifier_);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto label = std::make_shared<ui::Label>(cg::Rect{44, 0, 236, 44});
    label->setTag(kTextLabelTag);
    label->setBackgroundColor(ui::Color::clear());
    cell->contentView()->addSubview(label);

    auto check = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    check->setTag(kCheckButtonTag);
    // 13 + 18 + 13 = 44, so the button is centred in a square at the row's left end, and the label
    // takes the remaining 236 of the 280 points.
    check->setFrame({13, 13, 18, 18});
    check->setImage(VHCommonUI::createDarkModeImage(offImageName()), ui::ControlStates::Normal);
    check->setImage(VHCommonUI::createDarkModeImage(onImageName()), ui::ControlStates::Selected);
    check->addTarget(this, [this](ui::Control& sender, ui::Event*) { clickBtn(static_cast<ui::Button&>(sender)); },
                     ui::ControlEvent::TouchUpInside, "clickBtn:");
    cell->contentView()->addSubview(check);
    return cell;
}

std::shared_ptr<ui::TableViewCell> SelectDialogBase::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                           const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(reuseIdentifier_);
    if (!cell) cell = makeCell();
    fillCell(*cell, indexPath.row);
    return cell;
}

// Called for new and reused cells alike, so whatever one kind of row changes must be set again for
// the others, or a reused cell would keep the look of its former row.
void SelectDialogBase::fillCell(ui::TableViewCell& cell, long row) {
    if (auto check = std::dynamic_pointer_cast<ui::Button>(cell.contentView()->viewWithTag(kCheckButtonTag))) {
        check->setSelected(isRowChosen(row));
    }
    // With the extra first row, row 0 becomes entry -1 and fails the range check below; its label
    // is left for the subclass to fill.
    const long entry = hasAllRow_ ? row - 1 : row;
    auto label = std::dynamic_pointer_cast<ui::Label>(cell.contentView()->viewWithTag(kTextLabelTag));
    if (label && entry >= 0 && static_cast<std::size_t>(entry) < dataArrayVH_.size()) {
        label->setText(dataArrayVH_[static_cast<std::size_t>(entry)]);
        label->setFont(ui::Font::systemFont(17));
        label->setTextColor(VHCommonUI::dynamicBlackColor());
    }
    cell.setBackgroundColor(entryBackground());
}

// The button does not know its row, so the rows are searched for the cell that holds this very
// button. Rows for which the table returns no cell are skipped.
void SelectDialogBase::clickBtn(ui::Button& sender) {
    const long rows = numberOfRowsInSection(*tableview_, 0);
    for (long row = 0; row < rows; ++row) {
        auto cell = tableview_->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        if (cell && cell->contentView()->viewWithTag(kCheckButtonTag).get() == &sender) {
            toggleRow(row);
            break;
        }
    }
    // The whole table is reloaded, since one tap can change the marks of other rows too, as the
    // row for all entries does.
    tableview_->reloadData();
}

// ---------------------------------------------------------------- SingleSelectDialogIOS7

SingleSelectDialogIOS7::SingleSelectDialogIOS7() : SelectDialogBase("SingleSelectDialogIOS7Cell", false) {}

// The index is stored without a range check; the reload redraws the check marks.
void SingleSelectDialogIOS7::setSelectIndex(std::int64_t index) {
    selectIndex_ = index;
    tableview()->reloadData();
}

// ---------------------------------------------------------------- MultiSelectDialogIOS7

MultiSelectDialogIOS7::MultiSelectDialogIOS7() : SelectDialogBase("MultiSelectDialogIOS7Cell", false) {}

MultiSelectDialogIOS7::MultiSelectDialogIOS7(std::string reuseIdentifier, bool hasAllRow)
    : SelectDialogBase(std::move(reuseIdentifier), hasAllRow) {}

// The values are table rows, not entry numbers: where there is a row for all entries, the first
// entry is row 1. They are stored as given, and row 0 is not added when the list covers all the
// entries.
void MultiSelectDialogIOS7::setSelectedIndexs(std::vector<std::int64_t> rows) {
    selectedIndexs_ = std::move(rows);
    tableview()->reloadData();
}

bool MultiSelectDialogIOS7::isRowChosen(long row) const {
    return std::find(selectedIndexs_.begin(), selectedIndexs_.end(), row) != selectedIndexs_.end();
}

// Newly chosen rows go to the end, so the list is in the order of tapping and not sorted. Only the
// first match is erased, so a row must not be in the list twice, or it would still count as
// chosen.
void MultiSelectDialogIOS7::toggleRow(long row) {
    auto found = std::find(selectedIndexs_.begin(), selectedIndexs_.end(), row);
    if (found != selectedIndexs_.end()) {
        selectedIndexs_.erase(found);
    } else {
        selectedIndexs_.push_back(row);
    }
}

// ---------------------------------------------------------------- MultiSelectDialogHaveALLIOS7

MultiSelectDialogHaveALLIOS7::MultiSelectDialogHaveALLIOS7()
    : MultiSelectDialogIOS7("MultiSelectDialogHaveALLIOS7Cell", true) {}

MultiSelectDialogHaveALLIOS7::MultiSelectDialogHaveALLIOS7(std::string reuseIdentifier)
    : MultiSelectDialogIOS7(std::move(reuseIdentifier), true) {}

ui::Color MultiSelectDialogHaveALLIOS7::entryBackground() const { return VHCommonUI::dynamicWhiteColor(); }

// Keeps row 0 in step with the entries: it is chosen exactly when every entry row is. The base
// call has already flipped the tapped row, so the code below sees the new state.
void MultiSelectDialogHaveALLIOS7::toggleRow(long row) {
    MultiSelectDialogIOS7::toggleRow(row);
    const auto entries = static_cast<std::size_t>(dataArrayVH().size());
    auto removeAll = [this] {
        selectedIndexs_.erase(std::remove(selectedIndexs_.begin(), selectedIndexs_.end(), 0), selectedIndexs_.end());
    };
    if (row != 0) {
        // The size equals the entry count in two cases. With 3 entries, choosing row 3 after 1 and
        // 2 gives {1, 2, 3} without row 0, so 0 is added. Clearing row 2 from {0, 1, 2, 3} leaves
        // {0, 1, 3}, also three items but with row 0 in it, so 0 is taken out and {1, 3} remains.
        if (selectedIndexs_.size() == entries) {
            if (isRowChosen(0)) {
                removeAll();
            } else {
                selectedIndexs_.push_back(0);
            }
        } else {
            removeAll();
        }
        return;
    }
    // Read before the list is cleared, as the flipped state of row 0 decides whether it is filled
    // again.
    const bool allChosen = isRowChosen(0);
    selectedIndexs_.clear();
    if (allChosen) {
        // The bound is inclusive because row 0 comes on top of the entries: 3 entries give rows 0,
        // 1, 2 and 3.
        for (std::size_t r = 0; r <= entries; ++r) selectedIndexs_.push_back(static_cast<std::int64_t>(r));
    }
}

// The base fill comes first: it sets the mark for each row and resets font, colours and
// background, so that a cell once used for row 0 loses its grey when it serves an entry. The row 0
// look is then laid over it.
void MultiSelectDialogHaveALLIOS7::fillCell(ui::TableViewCell& cell, long row) {
    MultiSelectDialogIOS7::fillCell(cell, row);
    if (row != 0) return;
    auto label = std::dynamic_pointer_cast<ui::Label>(cell.contentView()->viewWithTag(kTextLabelTag));
    if (!label) return;
    label->setText(ns::localizedString(isRowChosen(0) ? "label_all_select_off" : "label_all_select_on"));
    label->setFont(ui::Font::boldSystemFont(17));
    label->setTextColor(VHCommonUI::dynamicBlackColor());
    cell.setBackgroundColor(ui::Color::gray());
}

// ---------------------------------------------------------------- MultiSelectDialogHaveALLInfoIOS7

MultiSelectDialogHaveALLInfoIOS7::MultiSelectDialogHaveALLInfoIOS7()
    : MultiSelectDialogHaveALLIOS7("MultiSelectDialogHaveALLInfoIOS7Cell") {}

// Adds a sideways scroller in the lower half of the row, y 22 to 44, to the usual cell; fillCell
// shrinks the normal label to the upper half to make room.
std::shared_ptr<ui::TableViewCell> MultiSelectDialogHaveALLInfoIOS7::makeCell() {
    auto cell = MultiSelectDialogHaveALLIOS7::makeCell();
    auto scroll = std::make_shared<ui::ScrollView>(cg::Rect{44, 22, 236, 22});
    scroll->setTag(kInfoScrollTag);
    auto inner = std::make_shared<ui::Label>(cg::Rect{0, 0, 236, 22});
    inner->setTag(kInfoLabelTag);
    inner->setFont(ui::Font::systemFont(17));
    inner->setBackgroundColor(ui::Color::clear());
    scroll->addSubview(inner);
    cell->contentView()->addSubview(scroll);
    return cell;
}

void MultiSelectDialogHaveALLInfoIOS7::fillCell(ui::TableViewCell& cell, long row) {
    MultiSelectDialogHaveALLIOS7::fillCell(cell, row);
    auto label = std::dynamic_pointer_cast<ui::Label>(cell.contentView()->viewWithTag(kTextLabelTag));
    auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(cell.contentView()->viewWithTag(kInfoScrollTag));
    if (!label || !scroll) return;
    // Row 0 has a single line, so its label gets the full height back and the scroller is hidden;
    // the entry branch undoes both, as the cell may be reused either way.
    if (row == 0) {
        label->setFrame({44, 0, 236, 44});
        scroll->setHidden(true);
        return;
    }
    const auto entry = static_cast<std::size_t>(row - 1);
    label->setFrame({44, 0, 236, 22});
    label->setFont(ui::Font::systemFont(17));
    // Replaces the entry text the base put here: the info goes in the upper line and the entry
    // itself moves into the scroller. An info list shorter than the entries leaves the upper line
    // empty.
    label->setText(entry < infoArray_.size() ? infoArray_[entry] : std::string{});
    scroll->setHidden(false);
    if (auto inner = std::dynamic_pointer_cast<ui::Label>(scroll->viewWithTag(kInfoLabelTag))) {
        const std::string text = entry < dataArrayVH().size() ? dataArrayVH()[entry] : std::string{};
        inner->setText(text);
        inner->setFont(ui::Font::systemFont(17));
        // The very wide limit keeps the text from wrapping, so the result is its full single-line
        // width.
        const cg::Size measured = ui::boundingRect(text, {100000, 10000}, ui::StringDrawingUsesLineFragmentOrigin,
                                                   ui::TextAttributes(inner->font()))
                                      .size;
        // At least as wide as the scroller: text 180 points wide still gets 236 and does not
        // scroll, while text 400 wide gets 400 and can be scrolled.
        const cg::Size size{std::max(measured.width, scroll->frame().width()), measured.height};
        inner->setFrame({0, 0, size.width, size.height});
        scroll->setContentSize(size);
    }
}
