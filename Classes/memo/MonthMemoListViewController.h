#pragma once
// MonthMemoListViewController: the memos of one past month of a binder, the last step of the
// memo history. selectYear and selectMonth are the key paths of the chosen year and month folders;
// doManualViewWillAppear points the list at the month and titles it with the month and the year
// in the order of the interface language. No header, no history footer, no search item; a tap
// opens the memo in the binder memo editor, and the option menu opens or deletes it (after a
// confirmation; the month is listed again afterwards).
//
// Main thread only, as its base (its listing runs on a global queue).

#include <cstdint>
#include <string>

#include "Classes/memo/MemoListViewController.h"

class MonthMemoListViewController : public MemoListViewController {
public:
    static constexpr double kMonthTableHeight = 616;

    MonthMemoListViewController();
    std::string className() const override { return "MonthMemoListViewController"; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // The month folder and the title from selectYear and selectMonth.
    void doManualViewWillAppear();

    // 0 opens the memo, 1 asks whether to delete it, -1 nothing.
    void actionSheetTag(std::int64_t tag, std::int64_t buttonIndex) override;
    // The confirmation's OK (tag 2800, index 0) deletes currentFile and lists the month again.
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex) override;
    // Opens currentFile in the binder memo editor, editable.
    void editMemo() override;

    const std::string& selectYear() const { return selectYear_; }
    void setSelectYear(const std::string& path) { selectYear_ = path; }
    const std::string& selectMonth() const { return selectMonth_; }
    void setSelectMonth(const std::string& path) { selectMonth_ = path; }

private:
    std::string selectYear_;
    std::string selectMonth_;
};
