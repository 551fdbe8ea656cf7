/*
 * Lists strings in a popover and hands the index of the tapped row to its delegate. The table's
 * height, the row count and the preferred size all come from pickerArray_, so the array should be
 * filled before the view loads: the table's frame is computed just once, in viewDidLoad.
 */
#include "Classes/frame/GroupSelectPoPover.h"

#include "Classes/frame/PopoverArrowBand.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {
constexpr double kWidth = 150;
constexpr double kGroupSelectPoPoverRowHeight = 44;
}  // namespace

void GroupSelectPoPover::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const double top = popoverArrowBand();
    const double height = kGroupSelectPoPoverRowHeight * static_cast<double>(pickerArray_.size());
    // The table starts below the arrow's band and is as high as its rows: three entries give 3 *
    // 44 = 132.
    tb_ = std::make_shared<ui::TableView>(cg::Rect{0, top, kWidth, height}, ui::TableViewStyle::Plain);
    tb_->setDelegate(static_cast<ui::TableViewDelegate*>(this));
    tb_->setDataSource(static_cast<ui::TableViewDataSource*>(this));
    // From iOS 11 on, scroll views can inset their content for the safe area by themselves; the
    // frame already leaves room for the band, so that is turned off.
    if (systemVersionFloat() >= 11) {
        tb_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    }
    view()->addSubview(tb_);
}

void GroupSelectPoPover::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The opener sizes the popover for the rows alone; the arrow's band comes on top of them.
    setPreferredContentSize(popoverSizeHoldingRows(
        preferredContentSize(), kGroupSelectPoPoverRowHeight * static_cast<double>(pickerArray_.size())));
}

long GroupSelectPoPover::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return static_cast<long>(pickerArray_.size());
}

std::optional<double> GroupSelectPoPover::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return kGroupSelectPoPoverRowHeight;
}

std::shared_ptr<ui::TableViewCell> GroupSelectPoPover::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                             const ui::IndexPath& indexPath) {
    // A reused cell still carries its former row's text and checkmark, so everything below is set
    // on every call, including the None accessory.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row outside the array gets an empty text; a negative one becomes a huge unsigned number
    // and fails the same test.
    cell->textLabel()->setText(row < pickerArray_.size() ? pickerArray_[row] : std::string{});
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    cell->textLabel()->setFont(ui::Font::boldSystemFont(15));
    cell->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    // The checkmark needs isNCPoPover_ as well as the matching row; otherwise selectedRow_ has no
    // effect here.
    const bool checked = isNCPoPover_ && indexPath.row == selectedRow_;
    cell->setAccessoryType(checked ? ui::TableViewCellAccessoryType::Checkmark
                                   : ui::TableViewCellAccessoryType::None);
    return cell;
}

void GroupSelectPoPover::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    (void)tableView;
    // The owner gets the row before the dismissal starts; with no delegate the popover just
    // closes.
    if (auto owner = delegate()) owner->passValue(indexPath.row);
    dismissViewController(true);
}
