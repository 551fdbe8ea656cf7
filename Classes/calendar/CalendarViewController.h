#pragma once
// CalendarViewController: the month calendar page, the first tab of the main window's left
// column. From top to bottom: a bar with the today button, the month control (previous month,
// the month's title, next month) and the create button; the weekday strip; the 6 x 7 grid of day
// cells, weeks starting on Monday; the list bar (the selected date, the name of the list shown,
// the list-menu button); and the selected day's list (events, log, photos, memos or recordings).
//
// The calendar state (shown month, selected day, today, marks, the day lists) is the data
// manager's; the page keeps only its views, the kind of list shown (eventLogIndex), the rows it
// shows (dataArray, a snapshot taken by refreshData), the day folder of the file lists and the
// file last opened. The day's events and log are loaded on background queues; each load carries
// a generation number and only the latest load's answer is applied and drawn, so a slow answer
// for a day the user has already left is dropped.
//
// Main thread only. Made once by create() (which registers the page as the application
// delegate's calView and as observer of its four notifications) and held by the main window's
// left tab; callbacks, observers and the menus hold it weakly.
//
// Day lists, rows and their actions: CalendarViewController+DayLists.cpp.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/calendar/CalendarDayButtonCell.h"
#include "Classes/calendar/MonthSelectViewController.h"
#include "Classes/frame/CalendarPage.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/frame/VHTableViewController.h"
#include "Classes/frame/TabScreenViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/scrolling/TableView.h"

class CalendarEventInfo;
class CalendarLogInfo;
class NCEventListViewController;
class fileInformation;
namespace ns::dispatch {
class Queue;
}

class CalendarViewController : public TabScreenViewController,
                               public CalendarPage,
                               public CalendarDayButtonDelegate,
                               public MonthSelectReceiver,
                               public VHTableViewControllerDelete,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    static constexpr const char* kHideEventListViewNotification = "HIDE_EVENT_LIST_VIEW_NOTIFICATION";
    static constexpr const char* kRefreshAllCalendarNotification = "NotificationRefreshAllCalendar";
    static constexpr const char* kCurrentLocaleDidChangeNotification = "NSCurrentLocaleDidChangeNotification";
    static constexpr int kWeekdayImageTag = 3330;  // 3330 Monday ... 3336 Sunday
    static constexpr std::int64_t kOptionSheetTag = 100;
    static constexpr std::int64_t kDeleteQuestionTag = 1100;
    static constexpr double kColumnWidth = 320;

    CalendarViewController();
    ~CalendarViewController() override;
    // The page, registered as calView and as observer of "APPLICATION_DID_BECOME_ACTIVE", the
    // significant time change, the locale change and "NotificationRefreshAllCalendar".
    static std::shared_ptr<CalendarViewController> create();

    std::string className() const override { return "CalendarViewController"; }
    void loadView() override;

    // ---- the page (month, days, titles)
    void doManualWillAppear() override;
    void refreshAllCalendar() override;
    void toggleCalendarButton(CalendarDayButtonCell& sender) override;
    // The month control's value changed: 0 previous month, 1 the picker, 2 next month.
    void changeYearMonth();
    void changeYearMonthOver(std::int64_t index) override;
    void goToday();
    void refreshEventView();
    void refreshYearMonth();
    void refreshButtonTextBtnTitle();
    void refreshImageFromRegion();
    void onApplicationDidBecomeActive();
    void onSignificantTimeChange();
    // True (after the alert "message_capability_not_provided") when the server switched the
    // calendar off.
    bool checkDisabled();
    void addCurrentDayEvent();
    void resetSegIndex();
    // Hands the shown date to the week data and slides the week list in over the right column
    // (made once, on the first call, and kept).
    void showWeekEventList();
    std::shared_ptr<NCEventListViewController> eventListController;

    // ---- the day lists (CalendarViewController+DayLists.cpp)
    void clickEventLogBtn();
    std::vector<std::string> eventLogDataArray() const;
    void didSelectRowWithMenuTitle(const std::optional<std::string>& title, std::int64_t indexRow) override;
    void toggleEventLog();
    void refreshEventListBackGroud();
    void refreshData();
    void refreshView();
    void optionClick(ui::Button& sender);
    void optionClickEvent(std::int64_t row, ui::Button& button);
    void actionSheetTag(std::int64_t tag, std::int64_t index);
    void alertViewTag(std::int64_t tag, std::int64_t index);
    void documentEdit();

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- views and state
    std::shared_ptr<ui::View> viewToolBar;
    std::shared_ptr<ui::Button> todayBtn;
    std::shared_ptr<ui::SegmentedControl> segmentedControl;
    std::shared_ptr<ui::Button> createBtn;
    std::shared_ptr<ui::View> dayTitleBack;
    std::map<std::string, std::shared_ptr<ui::ImageView>> dicdayTitle;
    std::shared_ptr<ui::View> gridBack;
    std::map<std::string, std::shared_ptr<CalendarDayButton>> dicdailyBtn;
    std::shared_ptr<ui::View> eventToolBar;
    std::shared_ptr<ui::Button> buttonTextBtn;
    std::shared_ptr<VHLabel> eventLogLabel;
    std::shared_ptr<ui::Button> eventLogBtn;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::View> bottomToolBar;

    std::int64_t eventLogIndex = 0;
    // One row of the day list: a log or event record, or a file of a day folder.
    struct DayListRow {
        std::shared_ptr<CalendarLogInfo> record;
        std::shared_ptr<fileInformation> file;
    };
    std::vector<DayListRow> dataArray;
    std::string currPath;
    std::shared_ptr<fileInformation> currentFileInfo;
    std::int32_t curTRegion = 0;

    // The cell of a grid position (null before the view is built).
    std::shared_ptr<CalendarDayButtonCell> cellAt(std::int64_t index) const;

private:
    void registerObservers();
    void redrawCalendar();
    // Resets the list to events; reload: also load them (not when refreshEventView just did).
    void resetToEvents(bool reload);
    void presentEditor(std::int64_t eventType);
    // The event of a row of the shown snapshot, when the data manager's list still holds it at
    // some position (answered in position).
    std::shared_ptr<CalendarEventInfo> listedEvent(std::int64_t row, std::int64_t* position) const;
    std::shared_ptr<CalendarLogInfo> logRowAt(std::int64_t row) const;
    std::shared_ptr<ui::TableViewCell> emptyFileRow(ui::TableView& tableView);

    std::vector<ns::ObserverToken> observers_;
    // The event whose option menu is open: the delete acts only while it is still listed.
    std::weak_ptr<CalendarEventInfo> optionEvent_;
    std::shared_ptr<ns::dispatch::Queue> eventQueue_;
    std::uint64_t eventLoadGeneration_ = 0;
};
