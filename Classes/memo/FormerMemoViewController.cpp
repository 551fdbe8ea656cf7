/*
 * Walks a binder's memo history from years to months to the memos of one month. Each list reads
 * its folder when it appears, and a tap hands the chosen folder's key to the next controller
 * through its setters. The selection thus lives in the controllers themselves, and it has to be
 * set before the next screen is pushed, because that screen builds its path from it.
 */
#include "Classes/memo/FormerMemoViewController.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/memo/HistoryRules.h"
#include "Classes/memo/MemoBinderStore.h"
#include "Classes/memo/MonthMemoListViewController.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NumberReading.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/Screen.h"

namespace {

// The width of the left column beside the memo history, and the status bar's height above it.
constexpr double kMemoHistoryLeftColumn = 320;
constexpr double kMemoHistoryStatusBar = 20;

}  // namespace

void MemoHistoryListViewController::loadView() {
    HistoryListViewController::loadView();
    // The base loadView makes the table, so it has to run first.
    myTableView_->setTableFooterView(std::make_shared<ui::View>(cg::Rect{0, 0, tableFrame().width(), 1}));
}

void MemoHistoryListViewController::viewDidAppear(bool animated) {
    syncTable();
    HistoryListViewController::viewDidAppear(animated);
}

HistoryListViewController::Records MemoHistoryListViewController::listFolder(const std::string& path) const {
    return listFolderWithActivity(path);
}

cg::Rect MemoHistoryListViewController::tableFrame() const {
    const cg::Rect screen = ui::Screen::main().bounds();
    // Taken from the screen bounds at each call: a 1024 by 768 screen gives a table of 704 by 748.
    return {0, 0, screen.width() - kMemoHistoryLeftColumn, screen.height() - kMemoHistoryStatusBar};
}

// ---------------------------------------------------------------- the years

FormerMemoViewController::FormerMemoViewController() { setTitle(ns::localizedString("binder_year_title")); }

std::string FormerMemoViewController::listingPath() const {
    auto manager = commonAppDelegate::calDataManger();
    // The separator is part of the prefix, so the binder name is added bare: "Work" gives
    // "/MEMOCAT/.MEMO./Work". Without a manager or a current binder the path ends at the "/".
    return "/MEMOCAT/.MEMO./" + (manager ? manager->currentBinderName().value_or("") : std::string());
}

std::string FormerMemoViewController::rowText(const fileInformation& record) const {
    // The folder name is turned into a number first, since the format takes a number and not text.
    return ns::localizedFormat("year_jp", ns::integerValue(record.displayName().value_or("")));
}

void FormerMemoViewController::chooseRecord(const std::shared_ptr<fileInformation>& record) {
    auto months = std::make_shared<YearMemoViewController>();
    // The key must be in place before the push, as the month list builds its listing path from it
    // on appearing. A record without a key passes "".
    months->setSelectYear(record->uk().value_or(""));
    if (auto navigation = navigationController()) navigation->pushViewController(months, true);
}

// ---------------------------------------------------------------- the months of a year

void YearMemoViewController::viewWillAppear(bool animated) {
    setTitle(ns::localizedString("binder_month_title"));
    MemoHistoryListViewController::viewWillAppear(animated);
}

// Depends on setSelectYear having been called; until then selectYear_ is empty.
std::string YearMemoViewController::listingPath() const { return history::memoListingPath(selectYear_); }

std::string YearMemoViewController::rowText(const fileInformation& record) const {
    return getLocalizedMonthName(ns::integerValue(record.displayName().value_or("")));
}

void YearMemoViewController::chooseRecord(const std::shared_ptr<fileInformation>& record) {
    auto month = std::make_shared<MonthMemoListViewController>();
    month->setSelectYear(selectYear_);
    month->setSelectMonth(record->uk().value_or(""));
    // Called by hand once both keys are set and before the push, so the month screen already has
    // its year and month here.
    month->doManualViewWillAppear();
    auto navigation = navigationController();
    // Without a navigation controller the month is not shown, and the refresh and footer steps
    // below are skipped.
    if (!navigation) return;
    navigation->pushViewController(month, true);
    month->refreshDataBackGroud();
    month->addTableFooter();
}
