// The data manager's calendar: month lengths and first weekdays (the 1582 change included), the
// month moves, the 6 x 7 grid with its day kinds, selection and marks, the server-time
// formatters, the day-list comparators, and the day lists and marks fetched from the emulator.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CalendarLogInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "tests/data/GroupwareTestSupport.h"
#include "tests/support/ScopedDefaultLocale.h"

namespace {

using Buttons = CalendarDataManager::DayButtons;

// A cell that counts its redraws.
class Cell : public CalendarDayButton {
public:
    void updateButtonWithDayState() override { ++redraws; }
    int redraws = 0;
};

Buttons makeButtons() {
    Buttons buttons;
    for (int i = 0; i < 42; ++i) buttons[std::to_string(i)] = std::make_shared<Cell>();
    return buttons;
}

const CalendarDayButton& cell(const Buttons& buttons, int i) {
    return *buttons.at(std::to_string(i));
}

TEST(CalendarArithmeticTest, MonthLengthsAndFirstWeekdays) {
    struct Case {
        std::int64_t year, month, days, firstWeekday;
    };
    const Case cases[] = {
        {1, 1, 31, 6},     // the first day of the era: a Saturday
        {1500, 2, 29, 6},  // Julian leap year
        {1582, 9, 30, 6},  // the last Julian month
        {1582, 10, 31, 1},  // the month of the change: 4 October is followed by 15 October
        {1700, 2, 28, 1},  // Gregorian: no leap year, as the dates are made
        {1752, 2, 29, 2},  {1752, 9, 30, 5},
        {1752, 10, 31, 0}, {1753, 2, 28, 4}, {1900, 2, 28, 4},  // Gregorian: no leap year
        {2000, 1, 31, 6},  {2000, 2, 29, 2}, {2024, 9, 30, 0},  // begins on a Sunday
        {2024, 7, 31, 1},                                       // begins on a Monday
        {2100, 2, 28, 1},  {2025, 4, 30, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalendarDataManager::daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
        EXPECT_EQ(CalendarDataManager::calendarDayOfWeek(c.year, c.month), c.firstWeekday)
            << c.year << "-" << c.month;
    }
    // From 1583 on every month agrees with the Gregorian calendar.
    using namespace std::chrono;
    for (int y = 1583; y <= 2400; y += 7) {
        for (unsigned m = 1; m <= 12; ++m) {
            const weekday first{sys_days{year{y} / month{m} / 1}};
            const auto last = (year{y} / month{m} / std::chrono::last).day();
            ASSERT_EQ(CalendarDataManager::calendarDayOfWeek(y, m), first.c_encoding()) << y << "-" << m;
            ASSERT_EQ(CalendarDataManager::daysInMonth(y, m), static_cast<unsigned>(last)) << y << "-" << m;
        }
    }
    MonthInfo info;
    CalendarDataManager::updateMonthInfoWithYearMonth(info, 2025, 0);
    EXPECT_EQ(info, (MonthInfo{2024, 12, 0, 0, 31}));
    CalendarDataManager::updateMonthInfoWithYearMonth(info, 2024, 13);
    EXPECT_EQ(info, (MonthInfo{2025, 1, 3, 0, 31}));
    CalendarDataManager::updateMonthInfoWithYearMonth(info, 1752, 9);
    EXPECT_EQ(info, (MonthInfo{1752, 9, 5, 0, 30}));
}

class CalendarStateTest : public datatest::GroupwareTest {
protected:
    void SetUp() override {
        GroupwareTest::SetUp();
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    }
    void TearDown() override {
        if (savedTz_) {
            setenv("TZ", savedTz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        GroupwareTest::TearDown();
    }
    std::optional<std::string> savedTz_;
};

TEST_F(CalendarStateTest, StartsOnTodayAndMovesBetweenMonths) {
    makeManager();
    const TodayInfo today = manager_->todayInfo();
    EXPECT_GE(today.year, 2024);
    EXPECT_EQ(manager_->currentYear(), today.year);
    EXPECT_EQ(manager_->currentMonth(), today.month);
    EXPECT_EQ(manager_->currentDay(), today.mday);

    manager_->goYearMonth(2024, 12);
    if (today.year != 2024 || today.month != 12) {
        EXPECT_EQ(manager_->currentDay(), 1);
    }
    manager_->goNextMonth(31);
    EXPECT_EQ(manager_->currentYear(), 2025);
    EXPECT_EQ(manager_->currentMonth(), 1);
    EXPECT_EQ(manager_->currentDay(), 31);
    EXPECT_EQ(manager_->lastMonthInfo().month, 12);
    EXPECT_EQ(manager_->nextMonthInfo().month, 2);
    manager_->goLastMonth(15);
    EXPECT_EQ(manager_->currentYear(), 2024);
    EXPECT_EQ(manager_->currentMonth(), 12);
    EXPECT_EQ(manager_->currentDay(), 15);
    manager_->goYearMonth(today.year, today.month);
    EXPECT_EQ(manager_->currentDay(), today.mday);
}

TEST_F(CalendarStateTest, GridFillsEveryCell) {
    makeManager();
    manager_->goYearMonth(2024, 9);  // begins on a Sunday: six days of August lead
    CalendarDataManager::MarkTable none{}, morning{}, afternoon{}, prevMorning{}, nextAfternoon{};
    morning[0] = true;        // 1 September
    afternoon[29] = true;     // 30 September
    prevMorning[30] = true;   // 31 August
    nextAfternoon[5] = true;  // 6 October
    manager_->setMonthMarks(morning, afternoon, prevMorning, none, none, nextAfternoon);
    auto buttons = makeButtons();
    manager_->redrawCalendar(buttons);

    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cell(buttons, i).dayFlag, CalendarDayButton::kDayOfMonthBefore);
        EXPECT_EQ(cell(buttons, i).month, 8);
        EXPECT_EQ(cell(buttons, i).day, 26 + i);
    }
    EXPECT_TRUE(cell(buttons, 5).morning);  // 31 August
    EXPECT_EQ(cell(buttons, 6).day, 1);
    EXPECT_EQ(cell(buttons, 6).dayFlag, CalendarDayButton::kSunday);
    EXPECT_TRUE(cell(buttons, 6).morning);
    EXPECT_TRUE(cell(buttons, 6).isSelectedView);  // another month than today's: the first
    EXPECT_EQ(manager_->selectedIndex(), 6);
    EXPECT_EQ(cell(buttons, 7).dayFlag, CalendarDayButton::kWeekday);
    EXPECT_EQ(cell(buttons, 12).dayFlag, CalendarDayButton::kSaturday);  // 7 September
    EXPECT_EQ(cell(buttons, 35).day, 30);
    EXPECT_TRUE(cell(buttons, 35).afternoon);
    EXPECT_EQ(cell(buttons, 36).dayFlag, CalendarDayButton::kDayOfMonthAfter);
    EXPECT_EQ(cell(buttons, 36).year, 2024);
    EXPECT_EQ(cell(buttons, 36).month, 10);
    EXPECT_EQ(cell(buttons, 41).day, 6);
    EXPECT_TRUE(cell(buttons, 41).afternoon);
    for (const auto& [key, button] : buttons) EXPECT_EQ(static_cast<Cell&>(*button).redraws, 1) << key;

    // A month beginning on Monday has no leading cells.
    manager_->goYearMonth(2024, 7);
    manager_->redrawCalendar(buttons);
    EXPECT_EQ(cell(buttons, 0).day, 1);
    EXPECT_EQ(cell(buttons, 0).month, 7);
    EXPECT_FALSE(cell(buttons, 6).isSelectedView);  // the old selection is cleared
    EXPECT_TRUE(cell(buttons, 0).isSelectedView);

    // Day 31 carried into February: no cell is selected.
    manager_->goYearMonth(2025, 1);
    manager_->goNextMonth(31);
    manager_->redrawCalendar(buttons);
    int selected = 0;
    for (const auto& [key, button] : buttons) selected += button->isSelectedView ? 1 : 0;
    EXPECT_EQ(selected, 0);

    // October 1582 has a cell for each day that exists: 4 October is followed by 15 October.
    CalendarDataManager::MarkTable october{};
    october[14] = true;  // 15 October
    manager_->goYearMonth(1582, 10);
    manager_->setMonthMarks(october, none, none, none, none, none);
    manager_->redrawCalendar(buttons);
    const std::vector<int> days = {1, 2, 3, 4, 15, 16, 17, 30, 31, 1};
    const std::vector<int> cells = {0, 1, 2, 3, 4, 5, 6, 19, 20, 21};
    for (std::size_t k = 0; k < cells.size(); ++k) EXPECT_EQ(cell(buttons, cells[k]).day, days[k]) << cells[k];
    EXPECT_TRUE(cell(buttons, 4).morning);
    EXPECT_FALSE(cell(buttons, 14).morning);
    EXPECT_EQ(cell(buttons, 20).month, 10);
    EXPECT_EQ(cell(buttons, 21).month, 11);

    // Today's month: today's cell has its own kind and is selected.
    const TodayInfo today = manager_->todayInfo();
    manager_->goYearMonth(today.year, today.month);
    manager_->redrawCalendar(buttons);
    const auto todayCell = manager_->currentDayBtnIndex();
    ASSERT_GE(todayCell, 0);
    EXPECT_EQ(cell(buttons, static_cast<int>(todayCell)).dayFlag, CalendarDayButton::kToday);
    EXPECT_EQ(cell(buttons, static_cast<int>(todayCell)).day, today.mday);
    EXPECT_EQ(manager_->selectedIndex(), todayCell);
}

// Today is a Gregorian date also on a device set to the Japanese-imperial calendar.
TEST_F(CalendarStateTest, TodayIsGregorianWhateverTheDeviceCalendar) {
    testsupport::ScopedDefaultLocale device("ja_JP@calendar=japanese");
    ASSERT_TRUE(device.ok());
    makeManager();
    manager_->refreshTodayInfo();
    const auto seconds = static_cast<std::time_t>(ns::Date::now().secondsSince1970);
    std::tm local{};
    localtime_r(&seconds, &local);
    EXPECT_EQ(manager_->todayInfo().year, local.tm_year + 1900);
    EXPECT_EQ(manager_->todayInfo().month, local.tm_mon + 1);
}

TEST_F(CalendarStateTest, ServerTimesInLocalTime) {
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const std::string stamp = "Sun, 06 Nov 1994 20:49:37 GMT";
    EXPECT_EQ(CalendarDataManager::gmtToShowTime(stamp), "1994-11-07 05:49");
    EXPECT_EQ(CalendarDataManager::gmtToShortTime(stamp), "05:49");
    EXPECT_EQ(CalendarDataManager::gmtToHHMMSS(stamp),
              ns::localizedFormat("timestamp_calendar_log", 5, 49, 37));
    EXPECT_EQ(CalendarDataManager::gmtToLongTime(stamp),
              ns::localizedFormat("custom_year_month_day2", 1994, 11, 7, 5, 49, 37));
    EXPECT_EQ(CalendarDataManager::gmtToShowTime("Sun, 06 Nov 1994 20:49:37 gmt"), "1994-11-07 05:49");
    // Without the letters GMT (or unreadable): unchanged.
    EXPECT_EQ(CalendarDataManager::gmtToShowTime("2024-05-13 10:00"), "2024-05-13 10:00");
    EXPECT_EQ(CalendarDataManager::gmtToLongTime("GMT soon"), "GMT soon");
}

TEST(DayListOrderTest, Comparators) {
    auto timed = [](std::int64_t hour, std::int64_t minute, std::int64_t endHour) {
        auto e = std::make_shared<CalendarEventInfo>();
        e->setBeginHour(hour);
        e->setBeginMin(minute);
        e->setEndyear(2025);
        e->setEndmonth(3);
        e->setEndday(5);
        e->setEndHour(endHour);
        return e;
    };
    auto allDay = [](const char* accessTime) {
        auto e = std::make_shared<CalendarEventInfo>();
        e->setIsAllday(true);
        e->setAccessTime(std::string(accessTime));
        return e;
    };
    auto ten = allDay("Mon, 13 May 2024 10:00:00 GMT");
    auto eleven = allDay("Mon, 13 May 2024 11:00:00 GMT");
    EXPECT_LT(CalendarDataManager::eventStartTimeCompare(*eleven, *ten), 0);  // newest access first
    EXPECT_GT(CalendarDataManager::eventStartTimeCompare(*ten, *eleven), 0);
    EXPECT_LT(CalendarDataManager::eventStartTimeCompare(*ten, *timed(0, 0, 1)), 0);  // all-day first
    EXPECT_GT(CalendarDataManager::eventStartTimeCompare(*timed(0, 0, 1), *ten), 0);
    EXPECT_LT(CalendarDataManager::eventStartTimeCompare(*timed(9, 5, 10), *timed(9, 30, 10)), 0);
    EXPECT_LT(CalendarDataManager::eventStartTimeCompare(*timed(9, 0, 10), *timed(9, 0, 11)), 0);  // by end
    EXPECT_EQ(CalendarDataManager::eventStartTimeCompare(*timed(9, 0, 10), *timed(9, 0, 10)), 0);
}

TEST_F(CalendarStateTest, DayListsAndMarksFromTheServer) {
    signIn();
    auto add = [](std::int64_t month, std::int64_t day, std::int64_t hour, std::int64_t minute, bool allDay) {
        auto e = std::make_shared<CalendarEventInfo>();
        e->setStartyear(2025);
        e->setStartmonth(month);
        e->setStartday(day);
        e->setBeginHour(hour);
        e->setBeginMin(minute);
        e->setIsAllday(allDay);
        return StorageServiceLogic::uploadCalendarEvent(e, 2025, month, day, e->halfDayWord() == "AM", true);
    };
    ASSERT_EQ(add(3, 5, 14, 0, false), 1);
    ASSERT_EQ(add(3, 5, 9, 5, false), 1);
    ASSERT_EQ(add(3, 5, 0, 0, true), 1);
    ASSERT_EQ(add(2, 10, 8, 0, false), 1);
    ASSERT_EQ(add(4, 1, 16, 0, false), 1);
    manager_->goYearMonth(2025, 4);
    manager_->goLastMonth(5);  // 5 March 2025

    ASSERT_EQ(manager_->refreshEventList(), 1);
    auto events = manager_->eventListArray();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0]->isAllday());
    EXPECT_EQ(events[1]->beginHour(), 9);
    EXPECT_EQ(events[2]->beginHour(), 14);
    std::size_t dayReads = 0;
    for (const auto& r : requestsTo("/SCHEDULE/2025/03/05")) dayReads += r.method == "GET" ? 1 : 0;
    EXPECT_EQ(dayReads, 1u);

    manager_->refreshEventSummary();
    EXPECT_TRUE(manager_->isHaveMorningEvent()[4]);
    EXPECT_TRUE(manager_->isHaveAfternoonEvent()[4]);
    EXPECT_TRUE(manager_->isHavePrevMorningEvent()[9]);
    EXPECT_TRUE(manager_->isHaveNextAfternoonEvent()[0]);
    EXPECT_FALSE(manager_->isHaveNextMorningEvent()[0]);
    // A month whose request fails shows no marks; the others keep theirs.
    failNext("/SCHEDULE/2025/04", 500);
    manager_->refreshEventSummary();
    EXPECT_FALSE(manager_->isHaveNextAfternoonEvent()[0]);
    EXPECT_TRUE(manager_->isHavePrevMorningEvent()[9]);

    // Loaded on a worker (as the day list does), the overlay is left to the caller on the main
    // thread: the worker touches no screen.
    const int shownBefore = overlay_->shown;
    std::int64_t workerResult = 0;
    std::thread worker([this, &workerResult] { workerResult = manager_->refreshEventList(); });
    worker.join();
    EXPECT_EQ(workerResult, 1);
    EXPECT_EQ(manager_->eventListArray().size(), 3u);
    // Whatever the worker handed to the main queue has run.
    bool drained = false;
    ns::dispatch::mainAsync([&drained] { drained = true; });
    ASSERT_TRUE(ns::RunLoop::current().runUntil([&drained] { return drained; }, ns::clock().now() + 30));
    EXPECT_EQ(overlay_->offMainThread, 0);
    EXPECT_EQ(overlay_->shown, shownBefore);

    // A failed fetch of the day the list is of keeps the events the person had; of another day,
    // it leaves no events (those held were not that day's).
    const auto held = manager_->eventListArray();
    failNext("/SCHEDULE/2025/03/05", 500);
    EXPECT_EQ(manager_->refreshEventList(), 2);
    EXPECT_EQ(manager_->eventListArray(), held) << "a failed fetch changed the day's events";
    EXPECT_EQ(overlay_->shown, overlay_->hidden);
    manager_->goNextMonth(1);  // 1 April 2025
    failNext("/SCHEDULE/2025/04/01", 500);
    EXPECT_EQ(manager_->refreshEventList(), 2);
    EXPECT_TRUE(manager_->eventListArray().empty());
    manager_->goLastMonth(5);

    // The day's log, fetched in the background and handed over on the main thread.
    records_->addLogEntry("ACME", "2025/03/05", emu::LogEntry{"file", "upload", "a.txt", "", "", ""});
    bool done = false;
    EXPECT_EQ(manager_->refreshLogList([&done] { done = true; }), 0);
    ASSERT_TRUE(ns::RunLoop::current().runUntil([&done] { return done; }, ns::clock().now() + 30));
    auto rows = manager_->logListArray();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->fileName(), "a.txt");
    EXPECT_EQ(overlay_->shown, overlay_->hidden);

    // The calendar switched off: 17 and no request.
    commonAppDelegate::configDefine()->setDisableCalendar(1);
    server_->server().clearRequests();
    EXPECT_EQ(manager_->refreshEventList(), 17);
    EXPECT_EQ(manager_->refreshLogList(nullptr), 17);
    manager_->refreshEventSummary();
    EXPECT_TRUE(server_->server().requests().empty());
    EXPECT_TRUE(manager_->isHaveMorningEvent()[4]);
}

TEST_F(CalendarStateTest, SharedFoldersAndTheirNames) {
    signIn();
    server_->tree().addFolder({"ACME", "ann"}, "/SHAREFOLDER/Projects");
    ASSERT_EQ(manager_->refreshShareFolder(false), 1);
    auto folders = manager_->shareFolderArray();
    ASSERT_EQ(folders.size(), 1u);
    const std::string id = folders[0]->folderid().value_or("");
    EXPECT_EQ(manager_->getShareFolderName(id), "Projects");
    EXPECT_EQ(manager_->getShareFolderName(""), "");
    auto config = commonAppDelegate::config();
    EXPECT_EQ(manager_->getShareFolderName("no-such-id"),
              ns::localizedFormat("custom_get_name_failed", config->departmentToSelect()));

    // The user's folder, by display name compared as plain text (capitals first).
    server_->tree().addFile({"ACME", "ann"}, "/FILE/docs/b.txt", "b");
    server_->tree().addFile({"ACME", "ann"}, "/FILE/docs/Z.txt", "z");
    server_->tree().addFile({"ACME", "ann"}, "/FILE/docs/a.txt", "a");
    ASSERT_EQ(manager_->refreshFileList("/docs"), 1);
    std::vector<std::string> names;
    for (const auto& info : manager_->fileArray()) names.push_back(info->displayName().value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"Z.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(requestsTo("/FOLDER/docs").size(), 1u);

    // NO with a list: nothing sent; YES: always fetched; a failure keeps the list.
    server_->server().clearRequests();
    EXPECT_EQ(manager_->refreshShareFolder(false), 1);
    EXPECT_TRUE(requestsTo("/SHAREFOLDER").empty());
    // The refresh is silent: a failure shows no alert.
    NeighbourServices::clearRecordedAlerts();
    failNext("/SHAREFOLDER", 500);
    EXPECT_NE(manager_->refreshShareFolder(true), 1);
    EXPECT_EQ(manager_->shareFolderArray().size(), 1u);
    EXPECT_FALSE(requestsTo("/SHAREFOLDER").empty());
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

TEST_F(CalendarStateTest, OnlyTheLatestLogLoadIsApplied) {
    signIn();
    records_->addLogEntry("ACME", "2025/02/05", emu::LogEntry{"file", "upload", "left-day.txt", "", "", ""});
    records_->addLogEntry("ACME", "2025/03/06", emu::LogEntry{"file", "upload", "shown-day.txt", "", "", ""});
    emu::Fault slow;
    slow.delaySeconds = 0.5;
    slow.times = 1;
    server_->server().setFault("/LOG/2025/02/05", slow);
    manager_->goYearMonth(2025, 1);
    manager_->goNextMonth(5);
    int leftDone = 0;
    int shownDone = 0;
    ASSERT_EQ(manager_->refreshLogList([&leftDone] { ++leftDone; }), 0);
    // The user moves on to 6 March before the slow answer for 5 February arrives.
    manager_->goNextMonth(6);
    EXPECT_EQ(manager_->currentDay(), 6);
    ASSERT_EQ(manager_->refreshLogList([&shownDone] { ++shownDone; }), 0);
    ASSERT_TRUE(ns::RunLoop::current().runUntil([&] { return shownDone == 1 && overlay_->shown == overlay_->hidden; },
                                                ns::clock().now() + 30));
    ns::RunLoop::current().runUntil([] { return false; }, ns::clock().now() + 1);
    EXPECT_EQ(leftDone, 0);
    auto rows = manager_->logListArray();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->fileName(), "shown-day.txt");
    EXPECT_EQ(overlay_->shown, overlay_->hidden);
}

}  // namespace
