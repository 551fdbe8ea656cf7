/*
 * Shows the net-print registrations from dataArray_, which refreshData fills from the data manager
 * and refreshView draws. Appearing on screen, the refresh item and a deletion all run that pair in
 * this order. A delete tap passes through optionClick, askDeleteItem, alertViewTag and deleteItem,
 * with the chosen key waiting in delItemId_ while the question is open. A tap on a printable row
 * opens its page thumbnails in a navigation controller of their own.
 */
#include "Classes/media/NetPrintInfoListViewController.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/NetPrintInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHNavigationController.h"
#include "Classes/media/NetPrintPhotoViewController.h"
#include "Classes/media/SharingRules.h"
#include "Classes/media/VHNetPrintListCell.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/Orientation.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"

namespace {

constexpr int kDeleteQuestionTag = 1;
// In seconds: the deletion starts after alertViewTag has returned, not inside the alert's button
// handler.
constexpr double kDeleteDelay = 0.01;

}  // namespace

NetPrintInfoListViewController::NetPrintInfoListViewController() {
    setTitle(ns::localizedString("word_print_numbers_list"));
    dataArray_.reserve(3);
}

void NetPrintInfoListViewController::loadView() {
    VHViewController::loadView();
    // The table fills the sheet (540 x 576 as a form sheet).
    tableView_ = std::make_shared<ui::TableView>(view()->bounds());
    tableView_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    // Weak in both roles: the controller owns the table, so a strong data source or delegate would
    // close a cycle.
    tableView_->setDataSource(ns::weakSelf<ui::TableViewDataSource>(this));
    tableView_->setDelegate(ns::weakSelf<ui::TableViewDelegate>(this));
    view()->addSubview(tableView_);
    refreshItem_ = std::make_shared<ui::BarButtonItem>(
        ui::BarButtonSystemItem::Refresh,
        ns::weakly(this, [](NetPrintInfoListViewController& self, ui::BarButtonItem&) { self.refreshDataAndView(); }));
    navigationItem()->setRightBarButtonItem(refreshItem_);
    cancelItem_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("alert_cancel"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](NetPrintInfoListViewController& self, ui::BarButtonItem&) { self.clickBack(); }));
    navigationItem()->setLeftBarButtonItem(cancelItem_);
}

void NetPrintInfoListViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    // The refresh and cancel items sit in this bar, so a hidden bar would leave the sheet without
    // either.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
}

void NetPrintInfoListViewController::viewDidAppear(bool animated) {
    VHViewController::viewDidAppear(animated);
    // This also runs when the full-screen thumbnails close, which is the case that the flag in
    // refreshData catches.
    refreshDataAndView();
}

unsigned NetPrintInfoListViewController::supportedInterfaceOrientations() const {
    return ui::InterfaceOrientationMask::Landscape;
}

void NetPrintInfoListViewController::refreshDataAndView() {
    refreshData();
    refreshView();
}

void NetPrintInfoListViewController::refreshData() {
    auto manager = commonAppDelegate::calDataManger();
    if (!manager) return;
    // The flag skips one loading only. If it is false, this call sets it to true and returns with
    // dataArray_ untouched, and the next call reads from the server.
    if (!manager->netprintArrayNeedRefresh()) {
        // Back from the thumbnails: the rows stay; the next loading asks the server again.
        manager->setNetprintArrayNeedRefresh(true);
        return;
    }
    auto navigation = navigationController();
    auto bar = navigation ? navigation->navigationBar() : nullptr;
    // While the read waits, taps on the bar could start a second read or close the sheet under the
    // first, so the bar takes none until the read is over.
    if (bar) bar->setUserInteractionEnabled(false);
    // The destructor switches the bar on again however the function is left, an exception
    // included. It holds the bar by shared pointer, so the bar outlives the wait even if the
    // navigation controller goes away.
    struct Restore {
        std::shared_ptr<ui::NavigationBar> bar;
        ~Restore() {
            if (bar) bar->setUserInteractionEnabled(true);
        }
    } restore{bar};
    // The overlay's Cancel ends the read; the registrations shown then stay as they were.
    if (OverlayWait::readHere([&] { manager->updateNetPrintInfo(); })) dataArray_ = manager->netPrintArray();
}

void NetPrintInfoListViewController::refreshView() {
    if (tableView_) tableView_->reloadData();
}

// Rows and button tags both come through here, and a tag may stem from a cell drawn before the
// list got shorter. With three records, 0 to 2 give a record while -1 and 3 give nullptr, which
// callers take as nothing to do.
std::shared_ptr<NetPrintInfo> NetPrintInfoListViewController::recordAt(long row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= dataArray_.size()) return nullptr;
    return dataArray_[static_cast<std::size_t>(row)];
}

long NetPrintInfoListViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(dataArray_.size());
}

std::optional<double> NetPrintInfoListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return VHNetPrintListCell::kRowHeight;
}

std::shared_ptr<ui::TableViewCell> NetPrintInfoListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                         const ui::IndexPath& indexPath) {
    auto info = recordAt(indexPath.row);
    // The table needs a cell for each row it asks about, so a row without a record gets a blank
    // one.
    if (!info) return std::make_shared<ui::TableViewCell>();
    std::weak_ptr<NetPrintInfoListViewController> weak =
        std::static_pointer_cast<NetPrintInfoListViewController>(sharedController());
    return VHNetPrintListCell::folderListCellFromTableView(
        tableView, sharing::registrationFirstLine(info->resultCode().value_or(""), info->printID().value_or("")),
        info->fileName().value_or(""), sharing::registrationUploadLine(info->uploadDate().value_or("")),
        sharing::registrationEndLine(info->endDate().value_or("")),
        [weak](int tag) {
            if (auto self = weak.lock()) self->optionClick(tag);
        },
        static_cast<int>(indexPath.row));
}

void NetPrintInfoListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    auto info = recordAt(indexPath.row);
    if (!info || !sharing::opensThumbnails(info->resultCode().value_or(""))) return;
    const auto addresses = sharing::splitThumbnails(info->thumbnail().value_or(""));
    std::weak_ptr<ui::ViewController> weak = sharedController();
    // The block owns a copy of the addresses and only a weak pointer to the list, so it depends
    // neither on the record, which a reload may replace, nor on the sheet still being there.
    VHCommon::runInMainThread([weak, addresses] {
        auto self = weak.lock();
        if (!self) return;
        auto grid = std::make_shared<NetPrintPhotoViewController>(addresses);
        auto navigation = std::make_shared<VHNavigationController>(grid);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        SafeModalViewControllerPresenter::present(self, navigation, true);
    });
}

// ---------------------------------------------------------------- deletion

void NetPrintInfoListViewController::optionClick(int tag) {
    auto info = recordAt(tag);
    if (!info) return;
    // The key is remembered instead of the row, since a reload during the question can move the
    // records: row 1 may then be another registration. A record without a key cannot be deleted,
    // so no question appears.
    delItemId_ = info->key().value_or("");
    if (!delItemId_.empty()) askDeleteItem();
}

void NetPrintInfoListViewController::askDeleteItem() {
    std::weak_ptr<NetPrintInfoListViewController> weak =
        std::static_pointer_cast<NetPrintInfoListViewController>(sharedController());
    // OK reports button 0 under the question's tag. Cancel has no action, so delItemId_ keeps its
    // key until the next delete tap overwrites it.
    AlertView::alertWithTitle(
        ns::localizedString("message_question_delete_ok"), std::nullopt, "OK",
        [weak] {
            if (auto self = weak.lock()) self->alertViewTag(kDeleteQuestionTag, 0);
        },
        ns::localizedString("alert_cancel"), nullptr);
}

void NetPrintInfoListViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    if (tag != kDeleteQuestionTag || buttonIndex != 0) return;
    auto self = std::static_pointer_cast<NetPrintInfoListViewController>(sharedController());
    // The key travels with the delayed call, so a later change of delItemId_ does not redirect a
    // deletion already confirmed.
    ns::DelayedPerform::performAfter(self, "deleteItem:", ns::Value(delItemId_), kDeleteDelay,
                                     [](NetPrintInfoListViewController& list, const ns::Value& key) {
                                         list.deleteItem(key.stringValue());
                                     });
}

void NetPrintInfoListViewController::deleteItem(const std::string& key) {
    // Stopped by the overlay's Cancel (said), the registrations are read again all the same.
    if (auto path = sharing::registrationDeletePath(key)) {
        std::weak_ptr<NetPrintInfoListViewController> weakList =
            std::static_pointer_cast<NetPrintInfoListViewController>(sharedController());
        (void)OverlayWrite::here([&] { StorageServiceLogic::deleteFile(*path); },
                                 {.relist = [weakList] {
                                     if (auto self = weakList.lock()) {
                                         self->refreshData();
                                         self->refreshView();
                                     }
                                 }});
    }
    // No row is removed from dataArray_ by hand: a deleted registration disappears when a
    // completed read brings a list without it.
    refreshData();
    refreshView();
}

void NetPrintInfoListViewController::clickBack() {
    auto navigation = navigationController();
    // The sheet on screen is the navigation controller around this list, so that is what gets
    // dismissed; the list itself is named only when it has none.
    SafeModalViewControllerPresenter::dismiss(
        navigation ? std::static_pointer_cast<ui::ViewController>(navigation) : sharedController(), true);
}
