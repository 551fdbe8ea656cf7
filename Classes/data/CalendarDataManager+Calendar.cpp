// The data manager's calendar state: today, the shown month and its neighbours, the month grid
// with its day kinds and marks, and the formatters of server times.
#include <algorithm>
#include <string>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarDays.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/StringFormat.h"

namespace {

// Indexed by month - 1. February stands at 28 here, and daysInMonth() answers 29 for leap years.
constexpr std::int64_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Six rows of seven days. A 31-day month that begins on Sunday needs 6 + 31 = 37 cells, more than
// five rows hold.
constexpr std::int64_t kGridCells = 42;
// The last day before the days a month's numbering skips.
constexpr std::int64_t kLastDayBeforeSkip = 4;

// The Julian day number of a date (a count of days; day 0 was a Monday), Julian up to
// 4 October 1582 and Gregorian from 15 October 1582.
std::int64_t julianDayNumber(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Counts years from March, which puts the leap day at the end of the year. January and
    // February get a = 1 and become months 10 and 11 of the year before; March is month 0.
    const std::int64_t a = (14 - month) / 12;
    const std::int64_t y = year + 4800 - a;
    const std::int64_t m = month + 12 * a - 3;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 31 for April (m =
    // 1) and 61 for May (m = 2). The integer division is what makes the 30 and 31 day months come
    // out right.
    const std::int64_t days = day + (153 * m + 2) / 5 + 365 * y + y / 4;
    const bool gregorian = year > 1582 || (year == 1582 && (month > 10 || (month == 10 && day >= 15)));
    // The two offsets make the numbering run on across the switch: 4 October 1582 gives 2299160 by
    // the Julian branch and 15 October gives 2299161 by the Gregorian one. Weekdays therefore
    // continue without a gap.
    return gregorian ? days - y / 100 + y / 400 - 32045 : days - 32083;
}

// The local components of a server time; none for a text without "GMT" or one that does not read.
std::optional<ns::DateComponents> serverTimeComponents(const std::string& text,
                                                       const ns::Calendar& calendar) {
    // Tested before parsing, so that a text which is already formatted for display falls out here
    // and the formatters can return it unchanged.
    if (!ns::containsStringCaseInsensitive(text, "GMT")) return std::nullopt;
    auto date = dateFromRFC1123(text);
    if (!date) return std::nullopt;
    using U = ns::CalendarUnit;
    return calendar.components(U::Year | U::Month | U::Day | U::Hour | U::Minute | U::Second, *date);
}

long value(const std::optional<std::int64_t>& v) {
    // The cast matches the %ld in the format strings, and a missing component prints as 0.
    return static_cast<long>(v.value_or(0));
}

// The days a month's numbering skips: the ten of October 1582 (4 October is followed by
// 15 October).
std::int64_t skippedDaysInMonth(std::int64_t year, std::int64_t month) {
    return year == 1582 && month == 10 ? 10 : 0;
}

}  // namespace

// ---- calendar arithmetic
//
// The calendar every date of the client is made and read in: Julian up to 4 October 1582,
// Gregorian from the next day, 15 October 1582 (the month lengths, the first weekdays and the
// grid follow it, so that a day the grid offers is a day the dates can be made of).

bool CalendarDataManager::isLeapYear(std::int64_t year) {
    // February 1582 came before the switch, so that year still follows the Julian rule. 1500 is a
    // leap year here, 1900 is not and 2000 is.
    if (year <= 1582) return year % 4 == 0;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::int64_t CalendarDataManager::daysInMonth(std::int64_t year, std::int64_t month) {
    // Also protects the table index below. The result is the number of the month's last day, which
    // for October 1582 is 31 although only 21 days exist; existingDaysInMonth() gives that count.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && isLeapYear(year)) return 29;
    return kMonthDays[month - 1];
}

std::int64_t CalendarDataManager::calendarDayOfWeek(std::int64_t year, std::int64_t month) {
    if (month < 1 || month > 12 || year < 1) return 0;
    // Day 0 of the count was a Monday, so adding 1 makes Sunday 0 and Saturday 6. For January 2024
    // the count is 2460311, a multiple of 7, and the result is 1, Monday. Arguments out of range
    // give 0 as well.
    return (julianDayNumber(year, month, 1) + 1) % 7;
}

std::int64_t calendardays::existingDaysInMonth(std::int64_t year, std::int64_t month) {
    return CalendarDataManager::daysInMonth(year, month) - skippedDaysInMonth(year, month);
}

std::int64_t calendardays::dayAtPosition(std::int64_t year, std::int64_t month, std::int64_t position) {
    // Positions count from 0, and 0 as an answer means there is no such day, since real days start
    // at 1.
    if (position < 0 || position >= existingDaysInMonth(year, month)) return 0;
    // In October 1582 position 3 is the 4th, position 4 is 4 + 1 + 10 = the 15th, and position 20
    // is the 31st. In other months this is simply position + 1.
    return position + 1 + (position >= kLastDayBeforeSkip ? skippedDaysInMonth(year, month) : 0);
}

std::int64_t calendardays::positionOfDay(std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t skipped = skippedDaysInMonth(year, month);
    if (day <= kLastDayBeforeSkip || skipped == 0) return day - 1;
    // The inverse of dayAtPosition(): the 15th gives 15 - 1 - 10 = 4. A skipped day such as the
    // 10th would give -1, and the lower bound moves it to 4, the position of the 15th.
    return std::max(day - 1 - skipped, kLastDayBeforeSkip);
}

void CalendarDataManager::updateMonthInfoWithYearMonth(MonthInfo& info, std::int64_t year,
                                                       std::int64_t month) {
    // Wraps by a single year, which is enough for selectMonth(), where the month is at most one
    // step outside 1 to 12. Month 0 of 2024 becomes December 2023, and month 13 becomes January
    // 2025.
    if (month < 1) {
        info.year = year - 1;
        info.month = 12;
    } else if (month >= 13) {
        info.year = year + 1;
        info.month = 1;
    } else {
        info.year = year;
        info.month = month;
    }
    // Computed from the wrapped year and month in info; the arguments may still hold month 0 or
    // 13.
    info.maxMonthDay = daysInMonth(info.year, info.month);
    info.firstDayInWeek = calendarDayOfWeek(info.year, info.month);
}

// ---- state

void CalendarDataManager::initCalendarState() {
    // Has to come first: goYearMonth() compares against the stored today to choose the selected
    // day.
    refreshTodayInfo();
    const TodayInfo today = todayInfo();
    goYearMonth(today.year, today.month);
}

void CalendarDataManager::refreshTodayInfo() {
    using U = ns::CalendarUnit;
    // Gregorian whatever the device's calendar (a Japanese-imperial one would give an era year).
    const auto parts =
        ns::Calendar::gregorian().components(U::Year | U::Month | U::Day | U::Weekday, ns::Date::now());
    TodayInfo today;
    today.year = parts.year.value_or(0);
    today.month = parts.month.value_or(0);
    today.mday = parts.day.value_or(0);
    // The calendar numbers weekdays from 1 for Sunday, while wday counts from 0, the same scale as
    // firstDayInWeek.
    today.wday = parts.weekday.value_or(1) - 1;
    std::lock_guard lock(lock_);
    todayInfo_ = today;
}

// Common end of all month changes. It expects a month from 1 to 12, because currentMonth_ keeps
// the argument as given and only the three month records are wrapped. The mark tables stay as they
// are; setMonthMarks() replaces them.
void CalendarDataManager::selectMonth(std::int64_t year, std::int64_t month, std::int64_t day) {
    MonthInfo current;
    MonthInfo last;
    MonthInfo next;
    updateMonthInfoWithYearMonth(current, year, month);
    updateMonthInfoWithYearMonth(last, year, month - 1);
    updateMonthInfoWithYearMonth(next, year, month + 1);
    // The records are worked out before the lock is taken and stored together, so redrawCalendar()
    // cannot pick up the new month with the old neighbours.
    std::lock_guard lock(lock_);
    currentYear_ = year;
    currentMonth_ = month;
    currentDay_ = day;
    curMonthInfo_ = current;
    lastMonthInfo_ = last;
    nextMonthInfo_ = next;
}

void CalendarDataManager::goYearMonth(std::int64_t year, std::int64_t month) {
    const TodayInfo today = todayInfo();
    // Opens today's month on today and other months on the 1st.
    selectMonth(year, month, year == today.year && month == today.month ? today.mday : 1);
}

void CalendarDataManager::goLastMonth(std::int64_t day) {
    std::int64_t year = currentYear();
    std::int64_t month = currentMonth() - 1;
    // Wrapped here because selectMonth() stores the month as passed: going back from January 2024
    // selects month 12 of 2023.
    if (month < 1) {
        month = 12;
        year -= 1;
    }
    selectMonth(year, month, day);
}

void CalendarDataManager::goNextMonth(std::int64_t day) {
    std::int64_t year = currentYear();
    std::int64_t month = currentMonth() + 1;
    // The opposite wrap: from December 2023 to month 1 of 2024.
    if (month > 12) {
        month = 1;
        year += 1;
    }
    selectMonth(year, month, day);
}

std::shared_ptr<CalendarDayButton> CalendarDataManager::getCalendarDayButton(const DayButtons& buttons,
                                                                             std::int64_t index) {
    // Buttons are keyed by the decimal text of their cell index, "0" to "41" for the grid. An
    // index without a button gives null, which callers have to check.
    auto found = buttons.find(ns::format("%ld", static_cast<long>(index)));
    return found == buttons.end() ? nullptr : found->second;
}

// Refreshes today, drops the old selection mark, copies the state under the lock, then fills the
// cells in order and stores where the selection and today were found. The buttons are changed
// without the lock held.
void CalendarDataManager::redrawCalendar(const DayButtons& buttons) {
    refreshTodayInfo();
    std::int64_t previousSelection = selectedIndex();
    if (previousSelection != -1) {
        // -1 stands for no selection. Only the flag is cleared here; the button shows it once the
        // loop below reaches that cell and calls updateButtonWithDayState().
        if (auto button = getCalendarDayButton(buttons, previousSelection)) button->isSelectedView = false;
    }
    TodayInfo today;
    MonthInfo current;
    MonthInfo last;
    MonthInfo next;
    std::int64_t selectedDay = 0;
    MarkTable morning, afternoon, prevMorning, prevAfternoon, nextMorning, nextAfternoon;
    {
        // One lock for the whole copy keeps the month records, selected day and marks from being
        // changed halfway through by another thread.
        std::lock_guard lock(lock_);
        today = todayInfo_;
        current = curMonthInfo_;
        last = lastMonthInfo_;
        next = nextMonthInfo_;
        selectedDay = currentDay_;
        morning = isHaveMorningEvent_;
        afternoon = isHaveAfternoonEvent_;
        prevMorning = isHavePrevMorningEvent_;
        prevAfternoon = isHavePrevAfternoonEvent_;
        nextMorning = isHaveNextMorningEvent_;
        nextAfternoon = isHaveNextAfternoonEvent_;
    }
    // Rows start on Monday: a month beginning on Sunday has six days of the month before.
    const std::int64_t lead = current.firstDayInWeek == 0 ? 6 : current.firstDayInWeek - 1;
    // Both start from the stored indices, so they keep their values when the loop finds no
    // matching cell, for example when today lies outside the shown month.
    std::int64_t selected = selectedIndex();
    std::int64_t todayCell = currentDayBtnIndex();
    // Marks of a table at an index; days past the table (a 31st of nothing) have none.
    auto mark = [](const MarkTable& table, std::int64_t index) {
        return index >= 0 && index < 31 ? table[static_cast<std::size_t>(index)] : false;
    };
    // A month whose numbering skips days (October 1582) has a cell for each day that exists.
    const std::int64_t cellsOfMonth = calendardays::existingDaysInMonth(current.year, current.month);
    for (std::int64_t i = 0; i < kGridCells; ++i) {
        auto b = getCalendarDayButton(buttons, i);
        // A missing button only leaves its cell out; the dates of the others depend on i alone.
        if (!b) continue;
        bool am = false;
        bool pm = false;
        if (i < lead) {
            b->year = last.year;
            b->month = last.month;
            // Counts up to the last day of the month before. With a month starting on Wednesday,
            // lead is 2, and after a 30-day month cells 0 and 1 get 30 - 2 + 0 + 1 = 29 and then
            // 30.
            b->day = last.maxMonthDay - lead + i + 1;
            b->dayFlag = CalendarDayButton::kDayOfMonthBefore;
            // Mark tables are indexed by day - 1, so the 1st is at index 0.
            am = mark(prevMorning, b->day - 1);
            pm = mark(prevAfternoon, b->day - 1);
        } else if (const std::int64_t n = i - lead; n >= cellsOfMonth) {
            b->year = next.year;
            b->month = next.month;
            b->day = n - cellsOfMonth + 1;
            b->dayFlag = CalendarDayButton::kDayOfMonthAfter;
            am = mark(nextMorning, b->day - 1);
            pm = mark(nextAfternoon, b->day - 1);
        } else {
            b->year = current.year;
            b->month = current.month;
            b->day = calendardays::dayAtPosition(current.year, current.month, n);
            // Rows start on Monday, so column 5 is Saturday and column 6 is Sunday.
            const std::int64_t column = i % 7;
            b->dayFlag = column == 6   ? CalendarDayButton::kSunday
                         : column == 5 ? CalendarDayButton::kSaturday
                                       : CalendarDayButton::kWeekday;
            // Comes after the weekday kind in order to replace it: today on a Sunday is flagged as
            // today. Only cells of the shown month are tested, so neighbouring days keep their
            // before or after kind.
            if (b->year == today.year && b->month == today.month && b->day == today.mday) {
                b->dayFlag = CalendarDayButton::kToday;
                todayCell = i;
            }
            // The selected day is a day of the shown month; the same number in a neighbouring
            // month's cells is not selected.
            if (b->day == selectedDay) {
                b->isSelectedView = true;
                selected = i;
            }
            am = mark(morning, b->day - 1);
            pm = mark(afternoon, b->day - 1);
        }
        b->morning = am;
        b->afternoon = pm;
        // Called last, once the date, kind, selection and marks of the cell are all set.
        b->updateButtonWithDayState();
    }
    // Written back after the loop, for the next redraw to know which button to deselect.
    std::lock_guard lock(lock_);
    selectedIndex_ = selected;
    currentDayBtnIndex_ = todayCell;
}

// ---- accessors

TodayInfo CalendarDataManager::todayInfo() const {
    // Copied out under the lock, as in the accessors below, so the caller's value does not change
    // when the stored one is replaced.
    std::lock_guard lock(lock_);
    return todayInfo_;
}
MonthInfo CalendarDataManager::curMonthInfo() const {
    std::lock_guard lock(lock_);
    return curMonthInfo_;
}
MonthInfo CalendarDataManager::lastMonthInfo() const {
    std::lock_guard lock(lock_);
    return lastMonthInfo_;
}
MonthInfo CalendarDataManager::nextMonthInfo() const {
    std::lock_guard lock(lock_);
    return nextMonthInfo_;
}
std::int64_t CalendarDataManager::currentYear() const {
    std::lock_guard lock(lock_);
    return currentYear_;
}
std::int64_t CalendarDataManager::currentMonth() const {
    std::lock_guard lock(lock_);
    return currentMonth_;
}
std::int64_t CalendarDataManager::currentDay() const {
    std::lock_guard lock(lock_);
    return currentDay_;
}
std::int64_t CalendarDataManager::selectedIndex() const {
    std::lock_guard lock(lock_);
    return selectedIndex_;
}
void CalendarDataManager::setSelectedIndex(std::int64_t v) {
    std::lock_guard lock(lock_);
    // Only records the cell. The next redrawCalendar() clears the selection flag of this button,
    // then stores the index of the cell it selects.
    selectedIndex_ = v;
}
std::int64_t CalendarDataManager::currentDayBtnIndex() const {
    std::lock_guard lock(lock_);
    return currentDayBtnIndex_;
}
CalendarDataManager::MarkTable CalendarDataManager::isHaveMorningEvent() const {
    std::lock_guard lock(lock_);
    return isHaveMorningEvent_;
}
CalendarDataManager::MarkTable CalendarDataManager::isHaveAfternoonEvent() const {
    std::lock_guard lock(lock_);
    return isHaveAfternoonEvent_;
}
CalendarDataManager::MarkTable CalendarDataManager::isHavePrevMorningEvent() const {
    std::lock_guard lock(lock_);
    return isHavePrevMorningEvent_;
}
CalendarDataManager::MarkTable CalendarDataManager::isHavePrevAfternoonEvent() const {
    std::lock_guard lock(lock_);
    return isHavePrevAfternoonEvent_;
}
CalendarDataManager::MarkTable CalendarDataManager::isHaveNextMorningEvent() const {
    std::lock_guard lock(lock_);
    return isHaveNextMorningEvent_;
}
CalendarDataManager::MarkTable CalendarDataManager::isHaveNextAfternoonEvent() const {
    std::lock_guard lock(lock_);
    return isHaveNextAfternoonEvent_;
}
void CalendarDataManager::setMonthMarks(const MarkTable& morning, const MarkTable& afternoon,
                                        const MarkTable& prevMorning, const MarkTable& prevAfternoon,
                                        const MarkTable& nextMorning, const MarkTable& nextAfternoon) {
    // All six tables change under one lock, so a redraw never mixes old and new marks. The buttons
    // show them after the next redrawCalendar().
    std::lock_guard lock(lock_);
    isHaveMorningEvent_ = morning;
    isHaveAfternoonEvent_ = afternoon;
    isHavePrevMorningEvent_ = prevMorning;
    isHavePrevAfternoonEvent_ = prevAfternoon;
    isHaveNextMorningEvent_ = nextMorning;
    isHaveNextAfternoonEvent_ = nextAfternoon;
}

// ---- formatters

std::string CalendarDataManager::gmtToShowTime(const std::string& text) {
    // With local time nine hours ahead and a Gregorian calendar, "Tue, 05 Mar 2024 00:07:09 GMT"
    // gives "2024-03-05 09:07"; the seconds are dropped.
    auto c = serverTimeComponents(text, ns::Calendar::currentCalendar());
    if (!c) return text;
    return ns::format("%04ld-%02ld-%02ld %02ld:%02ld", value(c->year), value(c->month), value(c->day),
                      value(c->hour), value(c->minute));
}

std::string CalendarDataManager::gmtToHHMMSS(const std::string& text) {
    auto c = serverTimeComponents(text, ns::Calendar::gregorian());
    if (!c) return text;
    // The localized format takes hour, minute and second as longs in this order, so its
    // placeholders have to fit.
    return ns::localizedFormat("timestamp_calendar_log", value(c->hour), value(c->minute), value(c->second));
}

std::string CalendarDataManager::gmtToShortTime(const std::string& text) {
    auto c = serverTimeComponents(text, ns::Calendar::currentCalendar());
    if (!c) return text;
    // Zero-padded to two digits each, so seven minutes past nine reads "09:07".
    return ns::format("%02ld:%02ld", value(c->hour), value(c->minute));
}

std::string CalendarDataManager::gmtToLongTime(const std::string& text) {
    auto c = serverTimeComponents(text, ns::Calendar::currentCalendar());
    if (!c) return text;
    // Passes six longs from year down to second; a translation of this key has to accept that
    // number and type.
    return ns::localizedFormat("custom_year_month_day2", value(c->year), value(c->month), value(c->day),
                               value(c->hour), value(c->minute), value(c->second));
}
