#pragma once
// BinderMemoListViewController: the current-month memo list that fills the memo column of the
// binder tab. Its option menu opens a memo or deletes it (after a confirmation; the list is
// listed or searched again afterwards), every appearance points it at the current month of the
// current binder, and a visit to the memo history begun in the search state ends that state
// when the list appears again (isNeedRefresh2).
//
// Main thread only, as its base.

#include <cstdint>
#include <string>

#include "Classes/memo/MemoListViewController.h"

class BinderMemoListViewController : public MemoListViewController {
public:
    std::string className() const override { return "BinderMemoListViewController"; }

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // 0 opens the memo, 1 asks whether to delete it, -1 nothing.
    void actionSheetTag(std::int64_t tag, std::int64_t buttonIndex) override;
    // The confirmation's OK (tag 2800, index 0) deletes currentFile.
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex) override;
    void getFormerMemo() override;

    bool isNeedRefresh2() const { return isNeedRefresh2_; }

private:
    bool isNeedRefresh2_ = false;
};
