#pragma once
// The year and month lists of a binder's memo history, pushed from the binder's memo list:
// FormerMemoViewController lists the year folders of the current binder ("/MEMOCAT/.MEMO./" +
// binder), YearMemoViewController the month folders of the chosen year (its selectYear), and a
// tap on a month pushes that month's memos (MonthMemoListViewController). Both lists fill the
// right side of the screen (its width less the left column, its height less the status bar),
// with a one-point footer so that no separators are drawn below the rows; each lists its folder
// whenever it appears.
//
// Main thread only.

#include <memory>
#include <string>

#include "Classes/memo/HistoryListViewController.h"

class MemoHistoryListViewController : public HistoryListViewController {
public:
    void loadView() override;
    void viewDidAppear(bool animated) override;

protected:
    Records listFolder(const std::string& path) const override;
    cg::Rect tableFrame() const override;
    double rowHeight() const override { return 40; }
};

class FormerMemoViewController : public MemoHistoryListViewController {
public:
    FormerMemoViewController();
    std::string className() const override { return "FormerMemoViewController"; }
    // "year_jp" with the year folder's number.
    std::string rowText(const fileInformation& record) const override;

protected:
    std::string listingPath() const override;
    std::string cellIdentifier() const override { return "SettingCellFormerMemo"; }
    void chooseRecord(const std::shared_ptr<fileInformation>& record) override;
};

class YearMemoViewController : public MemoHistoryListViewController {
public:
    std::string className() const override { return "YearMemoViewController"; }
    void viewWillAppear(bool animated) override;
    // The long name of the month folder's number.
    std::string rowText(const fileInformation& record) const override;

    // The key path of the chosen year folder.
    const std::string& selectYear() const { return selectYear_; }
    void setSelectYear(const std::string& path) { selectYear_ = path; }

protected:
    std::string listingPath() const override;
    std::string cellIdentifier() const override { return "SettingCellYearMemo"; }
    void chooseRecord(const std::shared_ptr<fileInformation>& record) override;

private:
    std::string selectYear_;
};
