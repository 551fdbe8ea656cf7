/*
 * Shows the memos of one past month by narrowing the base memo list: header, footer and right bar
 * button are taken away. The opener sets both key paths and then calls doManualViewWillAppear,
 * which turns them into the listing folder and the title. Option sheet answers go to the base's
 * answerOptionSheet, while opening and deleting act on the base's currentFile_.
 */
#include "Classes/memo/MonthMemoListViewController.h"

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/memo/BinderViews.h"
#include "Classes/memo/HistoryRules.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/NavigationItem.h"

MonthMemoListViewController::MonthMemoListViewController() { setHidesBottomBarWhenPushed(true); }

void MonthMemoListViewController::loadView() {
    MemoListViewController::loadView();
    headerView()->setHidden(true);
    // With the header hidden the table starts at the top edge.
    tableView()->setFrame({0, 0, columnWidth(), kMonthTableHeight});
    tableView()->setTableFooterView(nullptr);
    navigationItem()->setRightBarButtonItem(nullptr);
}

void MonthMemoListViewController::doManualViewWillAppear() {
    // Both paths must be set before this call, since nothing here reads them again later.
    setHomeDirPath(history::memoListingPath(selectMonth_));
    setTitle(history::monthScreenTitle("binder_monthly_old_messages", selectMonth_, selectYear_,
                                       isNonJapaneseLanguage()));
}

void MonthMemoListViewController::viewDidAppear(bool animated) {
    MemoListViewController::viewDidAppear(animated);
    // The month screen has no history footer.
    tableView()->setTableFooterView(nullptr);
}

void MonthMemoListViewController::viewWillDisappear(bool animated) {
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
    MemoListViewController::viewWillDisappear(animated);
}

void MonthMemoListViewController::actionSheetTag(std::int64_t tag, std::int64_t buttonIndex) {
    answerOptionSheet(tag, buttonIndex);
}

void MonthMemoListViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    // Other alerts and any button but the first end here, so only a confirmed deletion goes on.
    if (tag != kDeleteConfirmTag || buttonIndex != 0) return;
    deleteCurrentMemo([this] { refreshDataBackGroud(); });
}

void MonthMemoListViewController::editMemo() {
    if (!currentFile_) return;
    StorageServiceLogic::openMemoFile(currentFile_, false, nullptr, nullptr, std::nullopt);
}
