/*
 * Keeps the memo list on the current binder's current month and reloads it after a deletion or a
 * visit to the history. Reloading repeats the keyword search while results are shown and otherwise
 * lists the month.
 */
#include "Classes/memo/BinderMemoListViewController.h"

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/memo/MemoBinderStore.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"

void BinderMemoListViewController::viewWillAppear(bool animated) {
    // Set before the base class runs, so that its own appearance work already sees this month's
    // path.
    homeDirPath_ = currentMonthPath();
    MemoListViewController::viewWillAppear(animated);
    if (!isNeedRefresh2_) return;
    // Cleared before the search test, so one history visit causes at most one reload.
    isNeedRefresh2_ = false;
    if (!isSearchResultStatus_) return;
    endSearchState();
    refreshDataBackGroud();
}

void BinderMemoListViewController::viewDidDisappear(bool animated) {
    MemoListViewController::viewDidDisappear(animated);
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
}

void BinderMemoListViewController::actionSheetTag(std::int64_t tag, std::int64_t buttonIndex) {
    answerOptionSheet(tag, buttonIndex);
}

void BinderMemoListViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    if (tag != kDeleteConfirmTag || buttonIndex != 0) return;
    deleteCurrentMemo([this] {
        // The search flag is read when the deletion reports back, not when it was confirmed.
        if (isSearchResultStatus_)
            doSearchText(searchKey_);
        else
            refreshDataBackGroud();
        addTableFooter();
    });
}

void BinderMemoListViewController::getFormerMemo() {
    if (isSearchResultStatus_) isNeedRefresh2_ = true;
    MemoListViewController::getFormerMemo();
}
