/*
 * Shows the sort menu as a table: a title row, a cancel row, then one row for each text in
 * dataArray_. The rows carry localized texts rather than sort numbers, and the table in sortItems
 * links the two, for the checkmark as well as for turning a text back into its type. A tap passes
 * the text to one delegate, while closing goes through a second one. The owner has to call
 * setTableViewFrame before the table can appear.
 */
#include "Classes/browser/SortSelectView.h"

#include <algorithm>

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHViewUtils.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "SortSelectCell";
constexpr int kLabelTag = 1;
// Room kept free on both sides of the centred text for the checkmark.
constexpr double kCheckmarkRoom = 36;

}  // namespace

// Types 4 and 5 are listed twice, once with the update date texts and once with the deletion
// texts. A text therefore leads to one type, but a type alone does not tell which text is shown.
const std::vector<SortSelectView::SortItem>& SortSelectView::sortItems() {
    static const std::vector<SortItem> items = {
        {0, "menu_sort_file_name_up"},         {1, "menu_sort_file_name_down"},
        {2, "menu_sort_file_size_up"},         {3, "menu_sort_file_size_down"},
        {4, "menu_sort_file_update_date_up"},  {5, "menu_sort_file_update_date_down"},
        {4, "menu_sort_file_deleted_ascend"},  {5, "menu_sort_file_deleted_descend"},
        {10, "menu_sort_file_owner_up"},       {11, "menu_sort_file_owner_down"},
    };
    return items;
}

// Compares with the texts as localized at the moment of the call, so a text kept from another
// language may find nothing. The first match wins.
std::optional<std::int64_t> SortSelectView::sortTypeOfText(const std::string& text) {
    for (const SortItem& item : sortItems())
        if (ns::localizedString(item.key) == text) return item.sortType;
    return std::nullopt;
}

SortSelectView::SortSelectView(const cg::Rect& frame) : ui::View(frame) {
    tableView_ = std::make_shared<ui::TableView>(cg::Rect{}, ui::TableViewStyle::Plain);
    tableView_->setDataSource(static_cast<ui::TableViewDataSource*>(this));
    tableView_->setDelegate(static_cast<ui::TableViewDelegate*>(this));
    tableView_->setRowHeight(kRowHeight);
    // The table becomes the view's subview once the view is owned (setTableViewFrame), as adding
    // a subview needs its parent's shared pointer.
}

// The table is added on the first call only; later calls just resize it, so this can be called on
// each layout.
void SortSelectView::setTableViewFrame(double width, double height) {
    if (!tableView_->superview()) addSubview(tableView_);
    tableView_->setFrame({0, 0, width, height});
}

// Goes on past the first item of the selected type, as two items can share it: with type 4
// selected, both the update date text and the deletion text count as checked, whichever of them
// the menu shows.
bool SortSelectView::isChecked(const std::string& text) const {
    for (const SortItem& item : sortItems())
        if (item.sortType == selectedSort_ && ns::localizedString(item.key) == text) return true;
    return false;
}

long SortSelectView::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView, (void)section;
    return static_cast<long>(dataArray_.size()) + kHeadRows;
}

std::optional<double> SortSelectView::heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    (void)tableView, (void)indexPath;
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> SortSelectView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    std::shared_ptr<ui::Label> label;
    if (cell) {
        label = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(kLabelTag));
    } else {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    }
    // Covers a new cell and also a reused one in which no label with this tag was found.
    if (!label) {
        label = std::make_shared<ui::Label>();
        label->setTag(kLabelTag);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setBackgroundColor(ui::Color::clear());
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.6);
        cell->contentView()->addSubview(label);
    }
    // Set each time because the table's width may have changed since the cell was made. A width of
    // 320 leaves 320 - 72 = 248 points for the text; below 72 the width is held at 0 instead of
    // turning negative.
    label->setFrame({kCheckmarkRoom, 0, std::max(0.0, tableView.frame().width() - 2 * kCheckmarkRoom), kRowHeight});
    const long row = indexPath.row;
    std::string text;
    if (row == 0) {
        text = ns::localizedString("word_sort_change");
        label->setTextColor(ui::Color::gray());
        label->setFont(ui::Font::systemFont(14));
    } else if (row == 1) {
        text = ns::localizedString("alert_cancel");
        label->setTextColor(ui::Color::red());
        label->setFont(ui::Font::systemFont(20));
    } else {
        // Row numbers include the head rows, so they are taken off to get the index into
        // dataArray_. A row past the end shows an empty text.
        const auto item = static_cast<std::size_t>(row - kHeadRows);
        text = item < dataArray_.size() ? dataArray_[item] : std::string();
        label->setTextColor(appTintColor());
        label->setFont(ui::Font::systemFont(20));
    }
    label->setText(text);
    // Written for every row, with None as well as Checkmark, since a reused cell would otherwise
    // keep the mark of its former row. The head rows are never marked.
    cell->setAccessoryType(row >= kHeadRows && isChecked(text) ? ui::TableViewCellAccessoryType::Checkmark
                                                               : ui::TableViewCellAccessoryType::None);
    return cell;
}

void SortSelectView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    (void)tableView;
    const long row = indexPath.row;
    // The title row only names the menu, so a tap on it does nothing.
    if (row == 0) return;
    if (row == 1) {
        if (auto closer = delegateSortSelectView2()) closer->cancelSort2();
        return;
    }
    const auto item = static_cast<std::size_t>(row - kHeadRows);
    if (item >= dataArray_.size()) return;
    // The delegate may close the menu and release this view: keep it for the rest of the tap.
    auto keep = shared_from_this();
    // The choice is reported before the menu is asked to close. On an iPad cancelSort2 follows the
    // choice as well; on other devices only selectSort is called here. Each delegate is looked up
    // just before its use and may be absent.
    if (auto delegate = delegateSortSelectView()) delegate->selectSort(dataArray_[item]);
    if (commonAppDelegate::isIPad())
        if (auto closer = delegateSortSelectView2()) closer->cancelSort2();
}
