/*
 * Table screen shared by the history lists, showing one row per record of a folder. Subclasses
 * supply the path, the way to list it, the row text and what a tap does, and they decide when
 * syncTable runs. The records kept by the last completed listing feed the row count, the cells and
 * the taps alike, so a row number is an index into them.
 */
#include "Classes/memo/HistoryListViewController.h"

#include "Classes/data/OverlayWait.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

// Set at construction because the flag has to be in place before the controller is pushed.
HistoryListViewController::HistoryListViewController() { setHidesBottomBarWhenPushed(true); }

HistoryListViewController::~HistoryListViewController() = default;

void HistoryListViewController::loadView() {
    VHViewController::loadView();
    // The frame comes from the subclass, so tableFrame() must be able to answer before the table
    // exists.
    myTableView_ = std::make_shared<ui::TableView>(tableFrame(), ui::TableViewStyle::Plain);
    myTableView_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    auto self = sharedController();
    myTableView_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(self));
    myTableView_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(myTableView_);
}

void HistoryListViewController::syncTable() {
    // The overlay's Cancel ends the read; the months shown then stay as they were.
    Records listed;
    // The listing goes into a local first, so a read that does not complete leaves the rows and
    // the table in step.
    if (!OverlayWait::readHere([&] { listed = listFolder(listingPath()); })) return;
    tableSource_.clear();
    // Null records are dropped here; the cell and tap methods rely on this when they use a record
    // without testing it.
    for (const auto& record : listed)
        if (record) tableSource_.push_back(record);
    if (myTableView_) myTableView_->reloadData();
}

long HistoryListViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

long HistoryListViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(tableSource_.size());
}

std::optional<double> HistoryListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return rowHeight();
}

std::shared_ptr<ui::TableViewCell> HistoryListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    const std::string identifier = cellIdentifier();
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // The sign is tested as well because -1 cast to size_t becomes a huge number. A row outside
    // the records gets empty text, which also clears what a reused cell showed before.
    cell->textLabel()->setText(indexPath.row >= 0 && row < tableSource_.size() ? rowText(*tableSource_[row]) : "");
    cell->textLabel()->setFont(ui::Font::systemFont(14));
    cell->textLabel()->setTextColor(appTintColor());
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    return cell;
}

void HistoryListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    // With 12 records, rows 0 to 11 reach chooseRecord; a tap on any other row is ignored.
    if (indexPath.row < 0 || row >= tableSource_.size()) return;
    chooseRecord(tableSource_[row]);
}
