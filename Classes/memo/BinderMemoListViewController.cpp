#include "Classes/memo/BinderMemoListViewController.h"

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/memo/MemoBinderStore.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"

void BinderMemoListViewController::viewWillAppear(bool animated) {
    homeDirPath_ = currentMonthPath();
    MemoListViewController::viewWillAppear(animated);
    if (!isNeedRefresh2_) return;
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
    if (tag != kOptionSheetTag) return;
    if (buttonIndex == 0) {
        editMemo();
    } else if (buttonIndex == 1) {
        std::weak_ptr<BinderMemoListViewController> weak =
            std::static_pointer_cast<BinderMemoListViewController>(selfPointer());
        AlertView::alertWithTitle(ns::localizedString("alert"), ns::localizedString("binder_delete_note_confirm"),
                                  ns::localizedString("alert_ok"),
                                  [weak] {
                                      if (auto s = weak.lock()) s->alertViewTag(kDeleteConfirmTag, 0);
                                  },
                                  ns::localizedString("alert_cancel"), nullptr);
    }
}

void BinderMemoListViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    if (tag != kDeleteConfirmTag || buttonIndex != 0 || !currentFile_) return;
    showOverlayWithCancel(ns::localizedString("word_deleting"));
    const std::string uk = currentFile_->uk().value_or("");
    deleteMemoFile(Path::urlPathFromPath(uk).value_or(uk), true);
    if (isSearchResultStatus_)
        doSearchText(searchKey_);
    else
        refreshDataBackGroud();
    addTableFooter();
    commonAppDelegate::hideActivitor();
}

void BinderMemoListViewController::getFormerMemo() {
    if (isSearchResultStatus_) isNeedRefresh2_ = true;
    MemoListViewController::getFormerMemo();
}
