/*
 * Shows the signed-in account's part of the shared upload queue as a table and lets the user hold
 * it, restart it or remove entries. Rows are not cached: the count, the names and the entries are
 * read from the queue again at each refresh, through three readers that apply the same account
 * filter under the queue lock, so a row number points at the same entry in all of them while the
 * queue stands still. Refreshes come from a repeating timer, from notifications and from user
 * actions. The started and stopped notifications switch the button's title and the timer together.
 */
#include "Classes/media/SendingViewController.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/media/VHUploadListCell.h"
#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/Toolbar.h"

namespace {

// Falls back to the beside-left-column style when there is no data manager or it has no current
// style, so layout gets a width in either case.
double sendingTabWidth() {
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentFinderViewStyle() : nullptr;
    return double((style ? *style : FinderViewStyle(FinderViewStyle::kBesideLeftColumn)).findViewWidth());
}

std::string sendingCountText(std::size_t count) {
    return ns::format(ns::localizedString("custom_sending_mail_counts"), static_cast<std::int64_t>(count));
}

// A name whose percent-coding does not decode is shown as it stands.
std::string sendingDecodedNameOf(const TaskInfo& entry) {
    const std::string shown = entry.displayName().value_or("");
    return ns::percentDecode(shown).value_or(shown);
}

}  // namespace

// ---------------------------------------------------------------- rows

SendingViewController::Row SendingViewController::rowForEntry(const TaskInfo* entry) {
    Row row;
    // The untouched Row has empty strings and 0 percent, which is what a cell draws when its entry
    // has gone.
    if (!entry) return row;
    row.name = sendingDecodedNameOf(*entry);
    // The lookup gets the decoded name, so an escaped character in the extension does not reach
    // it: "a%2Epdf" is looked up as "a.pdf".
    row.iconName = StorageServiceLogic::getFileImageByFileName(row.name, true);
    row.size = CalendarDataManager::formatFileSize(static_cast<std::int64_t>(entry->filesize()));
    // Truncated rather than rounded, so an unfinished upload does not read as complete: 0.996
    // gives 99.6 and then 99. The next line clamps the result to 0..100, so a progress of 1.2
    // shows 100 and -0.1 shows 0.
    const double percent = std::trunc(double(entry->progress()) * 100.0);
    row.percent = percent < 0 ? 0 : percent > 100 ? 100 : static_cast<std::int64_t>(percent);
    return row;
}

// The names of the signed-in account's uploads as the list shows them, in its order: each as the
// person knows it, told apart from the others (StorageServiceLogic::uploadNamesAsKnown).
std::vector<std::string> SendingViewController::shownNames() {
    auto client = commonAppDelegate::cloudSrv();
    auto queue = client ? client->batchQueue() : nullptr;
    if (!queue) return {};
    const auto account = client->sendingAccount();
    std::vector<std::string> names;
    {
        // The lock covers the copying of the names alone; telling them apart happens after it is
        // released, so the upload thread does not wait for that work.
        std::lock_guard lock(client->batchLock());
        for (const auto& entry : *queue)
            if (entry && sameAccount(entry->queuedBy(), account)) names.push_back(sendingDecodedNameOf(*entry));
    }
    return StorageServiceLogic::uploadNamesAsKnown(names);
}

// The list shows the signed-in account's uploads alone: another account's are neither shown
// here nor offered to deletion.
std::size_t SendingViewController::queueCount() {
    auto client = commonAppDelegate::cloudSrv();
    auto queue = client ? client->batchQueue() : nullptr;
    if (!queue) return 0;
    const auto account = client->sendingAccount();
    std::lock_guard lock(client->batchLock());
    // This condition must stay the same as in shownNames and entryAt. If the count took in entries
    // the others skip, the table would ask for rows that have no entry.
    return static_cast<std::size_t>(std::count_if(queue->begin(), queue->end(), [&](const auto& entry) {
        return entry && sameAccount(entry->queuedBy(), account);
    }));
}

// Walks the queue to the index-th entry of the signed-in account. The returned shared_ptr keeps
// the entry alive after the lock is released, even if the upload thread takes it out of the queue
// meanwhile.
std::shared_ptr<TaskInfo> SendingViewController::entryAt(std::size_t index) {
    auto client = commonAppDelegate::cloudSrv();
    auto queue = client ? client->batchQueue() : nullptr;
    if (!queue) return nullptr;
    const auto account = client->sendingAccount();
    std::lock_guard lock(client->batchLock());
    for (const auto& entry : *queue) {
        if (!entry || !sameAccount(entry->queuedBy(), account)) continue;
        // The index drops just for matching entries. With a queue of accounts A, B, A, account A
        // signed in and index 1: the first A compares 1 and leaves 0, B is skipped above, and the
        // second A compares 0 and is returned.
        if (index-- == 0) return entry;
    }
    return nullptr;
}

// ---------------------------------------------------------------- life

std::shared_ptr<SendingViewController> SendingViewController::make() {
    auto tab = std::make_shared<SendingViewController>();
    // Done here because registering needs the owning shared_ptr, which a constructor cannot
    // supply. A tab created without make() is therefore not known to the data manager.
    if (auto manager = commonAppDelegate::calDataManger()) manager->setSendingView(tab);
    return tab;
}

SendingViewController::SendingViewController() = default;

SendingViewController::~SendingViewController() {
    // The data manager holds the tab weakly: its registration ends with the tab.
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
    // The repeating timer belongs to the run loop and would otherwise go on firing after the tab
    // is gone, each time finding its weak pointer empty.
    if (refreshTimer_) ns::RunLoop::main().cancelTimer(refreshTimer_);
}

std::int64_t SendingViewController::rightTabKind() const { return AppConfig::kRightTabSending; }

void SendingViewController::loadView() {
    TabScreenViewController::loadView();
    const double width = sendingTabWidth();

    toolBar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, kTop, width, kTopBarHeight});
    view()->addSubview(toolBar_);
    retryControl_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{ns::localizedString("word_stop")});
    // A momentary segment does not stay selected, so a second tap on the same segment counts as a
    // change again and raises ValueChanged.
    retryControl_->setMomentary(true);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    retryControl_->addTarget(
        this,
        [weak](ui::Control&, ui::Event*) {
            if (auto self = std::dynamic_pointer_cast<SendingViewController>(weak.lock())) self->retry();
        },
        ui::ControlEvent::ValueChanged, "retry:");
    toolBar_->addSubview(retryControl_);

    bottomToolBar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, kBottomBarTop, width, kBottomBarHeight});
    view()->addSubview(bottomToolBar_);
    pathInfoLabel_ = std::make_shared<ui::Label>();
    pathInfoLabel_->setBackgroundColor(ui::Color::clear());
    pathInfoLabel_->setFont(ui::Font::systemFont(16));
    pathInfoLabel_->setText(ns::localizedString("word_sending_mail_count_zero"));
    bottomToolBar_->addSubview(pathInfoLabel_);

    createTableView();
    // Must follow createTableView: the layout tests just the top bar for null and then uses the
    // control, the table and the bottom bar unchecked.
    layoutForWidth(width);
    refreshView();
    startTimer();
    observeQueue();
    // The observers are registered before the state is read, so a start or stop that falls in
    // between is not missed. If the queue is held, onEndUpload cancels the timer started above; if
    // not, the startTimer call inside onStartUpload finds it running and changes nothing.
    if (StorageServiceLogic::isForceStop()) {
        onEndUpload();
    } else {
        onStartUpload();
    }
}

void SendingViewController::createTableView() {
    // The width of 0 is a placeholder that layoutForWidth replaces. The table starts at 64 + 44 =
    // 108 and ends at 108 + 624 = 732, which leaves 4 points above the bottom bar at 736.
    tableInfoView_ = std::make_shared<ui::TableView>(cg::Rect{0, kTop + kTopBarHeight, 0, kTableHeight},
                                                     ui::TableViewStyle::Plain);
    tableInfoView_->setSeparatorInset(ui::EdgeInsets{0, 20, 0, 0});
    tableInfoView_->setCellLayoutMarginsFollowReadableWidth(false);
    tableInfoView_->setRowHeight(VHUploadListCell::kRowHeight);
    // Data source and delegate are handed over as weak references, since the controller owns the
    // table and strong ones would keep both alive for good.
    tableInfoView_->setDataSource(ns::weakSelf<ui::TableViewDataSource>(this));
    tableInfoView_->setDelegate(ns::weakSelf<ui::TableViewDelegate>(this));
    view()->addSubview(tableInfoView_);
}

void SendingViewController::layoutForWidth(double width) {
    // No top bar means loadView has not run yet, so a style refresh that early has nothing to
    // place.
    if (!toolBar_) return;
    toolBar_->setFrame({0, kTop, width, kTopBarHeight});
    retryControl_->setFrame({width - kControlRightDistance, 7, 60, 28});
    tableInfoView_->setFrame({0, kTop + kTopBarHeight, width, kTableHeight});
    bottomToolBar_->setFrame({0, kBottomBarTop, width, kBottomBarHeight});
    // The label gives up 102 points of the width, and the lower bound keeps a narrow tab from
    // producing a negative size: 702 gives 600, while 90 gives 0.
    pathInfoLabel_->setFrame({5, 5, std::max(0.0, width - 102), 24});
}

void SendingViewController::observeQueue() {
    auto& center = ns::NotificationCenter::defaultCenter();
    // Clears this object's earlier registrations first, so a repeated call does not make one
    // notification run its work twice.
    center.removeObserversFor(this);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Posted on the main thread by the control, on the upload thread when the queue stops
    // itself: the work is done on the main thread either way.
    auto onMain = [weak](void (SendingViewController::*work)()) {
        return [weak, work](const ns::Notification&) {
            VHCommon::runConfirmInMainThread([weak, work] {
                if (auto self = std::dynamic_pointer_cast<SendingViewController>(weak.lock())) ((*self).*work)();
            });
        };
    };
    center.addObserverFor(this, CloudService::kBatchStartedNotification, nullptr,
                          onMain(&SendingViewController::onStartUpload));
    center.addObserverFor(this, CloudService::kBatchStoppedNotification, nullptr,
                          onMain(&SendingViewController::onEndUpload));
    // A sent entry has left the queue: its row goes at once rather than at the next tick.
    center.addObserverFor(this, BatchThread::kBatchCommandCompletedNotification, nullptr,
                          onMain(&SendingViewController::refreshView));
}

// ---------------------------------------------------------------- actions

void SendingViewController::retry() {
    if (!retryControl_) return;
    // The button's title serves as the state, so it has to be compared with the same localized key
    // that onStartUpload sets. The title is not changed here: it follows when the started or
    // stopped notification arrives, so a request without such a notification leaves the button as
    // it was.
    if (retryControl_->titleForSegmentAtIndex(0).value_or("") == ns::localizedString("word_stop")) {
        StorageServiceLogic::forceStopBatch();
    } else {
        StorageServiceLogic::startBatch(true);
    }
    refreshView();
}

void SendingViewController::onStartUpload() {
    if (retryControl_) retryControl_->setTitle(ns::localizedString("word_stop"), 0);
    startTimer();
}

void SendingViewController::onEndUpload() {
    if (retryControl_) retryControl_->setTitle(ns::localizedString("word_open_again"), 0);
    stopTimer();
}

void SendingViewController::startTimer() {
    // A running timer is kept. Both loadView and onStartUpload come through here, and a second
    // timer would overwrite the stored id and leave the first with no way to cancel it.
    if (refreshTimer_) return;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    refreshTimer_ = ns::RunLoop::main().addTimer(kRefreshInterval, true, [weak] {
        if (auto self = std::dynamic_pointer_cast<SendingViewController>(weak.lock())) self->refreshView();
    });
}

void SendingViewController::stopTimer() {
    if (refreshTimer_) ns::RunLoop::main().cancelTimer(refreshTimer_);
    // Zero marks "no timer". Without this reset startTimer would take the cancelled id for a
    // running timer, and the rows would stop updating after the next start.
    refreshTimer_ = 0;
}

void SendingViewController::refreshView() {
    // The label stands for the whole loaded view: loadView creates the label and the table before
    // its first refresh, so the table needs no check of its own.
    if (!pathInfoLabel_) return;
    // The count and the rows are read under separate locks, so an upload that ends in between can
    // leave the label one ahead of the table until the next refresh.
    pathInfoLabel_->setText(sendingCountText(queueCount()));
    tableInfoView_->reloadData();
}

// The timer is off while the queue is held, so the rows are read again when the tab comes back
// into view.
void SendingViewController::doManualWillAppear() { refreshView(); }

void SendingViewController::refreshStyle() {
    layoutForWidth(sendingTabWidth());
    refreshView();
}

// ---------------------------------------------------------------- the table

long SendingViewController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return static_cast<long>(queueCount());
}

std::shared_ptr<ui::TableViewCell> SendingViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                               const ui::IndexPath& indexPath) {
    // The sign is checked before the cast, because a negative row would turn into a huge unsigned
    // index.
    auto entry = indexPath.row >= 0 ? entryAt(static_cast<std::size_t>(indexPath.row)) : nullptr;
    Row row = rowForEntry(entry.get());
    if (entry) {
        // The full list of names is needed for a single cell, since a name is told apart by
        // comparing it with the others. The queue may shrink between the two reads; if the row is
        // then past the end of the list, the plain decoded name from rowForEntry stays.
        const auto names = shownNames();
        if (static_cast<std::size_t>(indexPath.row) < names.size()) row.name = names[static_cast<std::size_t>(indexPath.row)];
    }
    const ui::ImagePtr icon = row.iconName.empty() ? nullptr : ui::Image::named(row.iconName);
    return VHUploadListCell::folderListCellFromTableView(tableView, icon, row.name, row.size, row.percent);
}

std::optional<double> SendingViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return VHUploadListCell::kRowHeight;
}

bool SendingViewController::canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    // Rows can be removed just while the queue is held; while it runs, an entry may be in the
    // middle of being sent.
    return StorageServiceLogic::isForceStop();
}

void SendingViewController::commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                               const ui::IndexPath& indexPath) {
    (void)tableView;
    if (style != ui::TableViewCellEditingStyle::Delete || indexPath.row < 0) return;
    // The queue may have been started again while the button showed: an entry that may be on
    // its way to the server is left alone.
    if (StorageServiceLogic::isForceStop()) {
        // The entry is looked up again from the row number, and nothing is cancelled if the queue
        // has become shorter than that.
        if (auto entry = entryAt(static_cast<std::size_t>(indexPath.row))) StorageServiceLogic::cancelCommand(entry);
    }
    // Also runs when nothing was cancelled, so the table goes back to what the queue really holds.
    refreshView();
}

std::string SendingViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                                 const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return ns::localizedString("menu_file_delete");
}

void SendingViewController::willBeginEditingRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // A row that is scrolled out of view has no cell; the cast then gives null and the row is
    // skipped.
    if (auto cell = std::dynamic_pointer_cast<VHUploadListCell>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->changeCellWhenEditBegin(tableView);
}

void SendingViewController::didEndEditingRowAtIndexPath(ui::TableView& tableView,
                                                        const std::optional<ui::IndexPath>& indexPath) {
    if (!indexPath) return;
    if (auto cell = std::dynamic_pointer_cast<VHUploadListCell>(tableView.cellForRowAtIndexPath(*indexPath)))
        cell->changeCellWhenEditEnd(tableView);
}
