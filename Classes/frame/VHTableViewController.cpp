/*
 * Shows a list of texts in a table and reports the row that was tapped. The owner supplies the
 * texts, enabled flags, font and table size through setters that only store them, so they should
 * be set before the table is built and filled. loadView and enableScrollTableView both reach
 * addTableView, and the first to arrive creates the table. On a tap, the way the menu is presented
 * decides whether the delegate is called directly or from the end of the dismissal.
 */
#include "Classes/frame/VHTableViewController.h"

#include "Classes/frame/PopoverArrowBand.h"
#include "Classes/frame/VHViewUtils.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {
constexpr double kVHTableRowHeight = 44;
}  // namespace

VHTableViewController::VHTableViewController() : fontTableCell_(ui::Font::systemFont(20)) {}

void VHTableViewController::loadView() {
    ui::ViewController::loadView();
    addTableView();
}

void VHTableViewController::addTableView() {
    if (tableView_) return;
    const double top = popoverArrowBand();
    // The table is stored before view() is called: should that call load the view, loadView comes
    // back here and the guard above stops a second table. The size is read only now, so a later
    // setTableViewSize does not resize the table.
    tableView_ = std::make_shared<ui::TableView>(
        cg::Rect{0, top, tableViewSize_.width, tableViewSize_.height}, ui::TableViewStyle::Plain);
    view()->addSubview(tableView_);
    tableView_->setDelegate(static_cast<ui::TableViewDelegate*>(this));
    tableView_->setDataSource(static_cast<ui::TableViewDataSource*>(this));
}

void VHTableViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The opener sizes the popover for the rows alone; the arrow's band comes on top of them.
    setPreferredContentSize(popoverSizeHoldingRows(preferredContentSize(), tableViewSize_.height));
}

void VHTableViewController::enableScrollTableView(bool enable) {
    addTableView();
    tableView_->setScrollEnabled(enable);
}

bool VHTableViewController::isRowEnabled(long row) const {
    // A short array is allowed: with two entries, true and false, and four rows, only row 1 is
    // disabled.
    if (row < 0 || static_cast<std::size_t>(row) >= enableArray_.size()) return true;
    return enableArray_[static_cast<std::size_t>(row)];
}

long VHTableViewController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return static_cast<long>(dataArray_.size());
}

std::optional<double> VHTableViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                     const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return kVHTableRowHeight;
}

std::shared_ptr<ui::TableViewCell> VHTableViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        // The label is made once per cell and stays with it through reuse, found again by its tag.
        auto label =
            std::make_shared<ui::Label>(cg::Rect{0, 0, tableView.frame().width(), kVHTableRowHeight});
        label->setTag(kMenuLabelTag);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(appTintColor());
        label->setFont(ui::Font::systemFont(20));
        label->setBackgroundColor(ui::Color::clear());
        cell->contentView()->addSubview(label);
    }
    // Text, font and colour are set for new and reused cells alike, since a reused cell still
    // shows the values of its former row.
    if (auto label = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(kMenuLabelTag))) {
        const auto row = static_cast<std::size_t>(indexPath.row);
        label->setText(row < dataArray_.size() ? dataArray_[row] : std::string{});
        label->setFont(fontTableCell_);
        label->setTextColor(isRowEnabled(indexPath.row) ? appTintColor() : ui::Color::gray());
    }
    return cell;
}

void VHTableViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                    const ui::IndexPath& indexPath) {
    (void)tableView;
    const long row = indexPath.row;
    if (!isRowEnabled(row)) return;
    // The text is copied now because the array may be replaced before the delegate is called. A
    // negative row becomes a huge unsigned number, fails the size test and gives nullopt.
    const std::optional<std::string> text = static_cast<std::size_t>(row) < dataArray_.size()
                                                ? std::optional(dataArray_[static_cast<std::size_t>(row)])
                                                : std::nullopt;
    // Both tests are needed: a menu with the popover style that nobody presented has nothing to
    // dismiss.
    const bool inPopover =
        presentingViewController() && modalPresentationStyle() == ui::ModalPresentationStyle::Popover;
    if (!inPopover) {
        if (auto delegate = dele()) delegate->didSelectRowWithMenuTitle(text, row);
        return;
    }
    // The delegate hears of the choice once the popover has gone.
    std::weak_ptr<ui::Responder> weakSelf = weak_from_this();
    std::weak_ptr<VHTableViewControllerDelete> delegate = dele_;
    VHCommon::runInMainThread([weakSelf, delegate, text, row] {
        auto self = std::static_pointer_cast<VHTableViewController>(weakSelf.lock());
        // If the menu is gone by now, the choice is dropped and the delegate hears nothing.
        if (!self) return;
        // The completion holds the delegate, text and row but not the menu, so it does not keep
        // the menu alive.
        self->dismissViewController(true, [delegate, text, row] {
            if (auto owner = delegate.lock()) owner->didSelectRowWithMenuTitle(text, row);
        });
    });
}
