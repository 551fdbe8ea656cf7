#pragma once
// NewCalendarDataManager: the state of the calendar's week view, one object for the process
// (share()). It loads the week shown by the week list, Monday to Sunday, one day request each,
// sorts each day's events and repeats the events of several days on their later days of the
// week; it loads the week before for the week list's carry-in of earlier events; and it carries
// what the month page, the editors and the user pickers hand to each other.
//
// Days are calendar days: day k of a week is local midnight of its Monday plus k days (also
// across a daylight-saving change), the week before starts seven days earlier.
//
// Threading: share() may be called from any thread; the object is made once. The shown week's
// lists (headerList, eventList) are written and read on the main thread only; the week-before
// lists (lastWeekHeaderList, lastWeekEventList) are written and read only by the week list's
// carry-in thread. Two loads of one kind never overlap (the week list keeps its buttons disabled
// while it loads). The other fields are set and read on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class CalendarEventInfo;
class CompanionInfo;
namespace ui {
class ViewController;
}

class NewCalendarDataManager {
public:
    using EventList = std::vector<std::shared_ptr<CalendarEventInfo>>;
    using WeekEvents = std::vector<EventList>;
    // Result of both loads while the calendar is switched off by the server.
    static constexpr std::int64_t kCalendarDisabled = 17;

    // The one instance, made on the first call (init) and kept for the process; a sign-out does
    // not reset it.
    static NewCalendarDataManager& share();

    // From the data manager: dayOfWeek from the selected grid position, the current year, month
    // and day, currentDate their local midnight; empty lists.
    NewCalendarDataManager();
    void init();

    // Loads the week holding date (by dayOfWeek) into headerList and eventList, under the
    // activity overlay with its cancel button; 17 without a request while the calendar is off,
    // else the Sunday request's result. A failed day stays empty and the loop goes on.
    std::int64_t refreshEventList(ns::Date date);
    // Loads the week before into the last-week lists: no overlay, no repetition.
    std::int64_t refreshLastWeekEventList(ns::Date date);
    // The same for a date whose weekday (1 Monday ... 7 Sunday) the caller gives, so that a pass
    // on another thread reads nothing the main thread may change.
    std::int64_t refreshLastWeekEventList(ns::Date date, std::int64_t weekdayOfDate);

    // The days of the week holding date (dayOfWeek gives date's place in it), Monday first.
    std::vector<ns::Date> weekDays(ns::Date date) const;
    // The days of the week before.
    std::vector<ns::Date> lastWeekDays(ns::Date date) const;
    // The days of a week from a date and its weekday (1 Monday ... 7 Sunday).
    static std::vector<ns::Date> weekDaysOf(ns::Date date, std::int64_t weekdayOfDate);
    // The request path of a day, "/yyyy/mm/dd".
    static std::string dayPath(ns::Date day);
    // Repeats the events of several days on their later days of the week (in place).
    static WeekEvents repeatMultiDayEvents(const std::vector<ns::Date>& headers, const WeekEvents& days);

    // Local midnight of the date; none when the numbers form no date.
    static std::optional<ns::Date> dateWithYear(std::int64_t year, std::int64_t month, std::int64_t day);
    // Same local calendar day; false when either is absent.
    static bool isSameDay(const std::optional<ns::Date>& a, const std::optional<ns::Date>& b);

    // Order of a day's events: negative when a comes first. All-day first (two all-day by access
    // time), then by the "%02ld%02ld" begin text, ties by access time.
    static int calendarEventCompare(const CalendarEventInfo& a, const CalendarEventInfo& b);
    // Newest change first; an event without a readable access time after the dated ones.
    static int calendarEventAccessTimeCompare(const CalendarEventInfo& a, const CalendarEventInfo& b);
    // Sorts a day's list (stable: equal events keep the server's order).
    static void sortDay(EventList& list);

    std::int64_t oldYear = 0;
    std::int64_t oldMonth = 0;
    std::int64_t oldDay = 0;
    std::int64_t currentYear = 0;
    std::int64_t currentMonth = 0;
    std::int64_t currentDay = 0;
    std::optional<ns::Date> currentDate;
    std::int64_t dayOfWeek = 1;  // 1 Monday ... 7 Sunday
    std::vector<ns::Date> headerList;
    WeekEvents eventList;
    std::vector<ns::Date> lastWeekHeaderList;
    WeekEvents lastWeekEventList;
    std::shared_ptr<ui::ViewController> ncHandler;
    std::int64_t userSelectTag = 0;  // 1 participants, 0 substitute owner
    std::vector<std::shared_ptr<CompanionInfo>> userList;
    std::optional<std::string> selectBusyo;

private:
    // The days' requests, one after the other, into headers and events (both replaced), each day
    // sorted; the last day's result code.
    static std::int64_t loadWeek(const std::vector<ns::Date>& days, std::vector<ns::Date>& headers, WeekEvents& events);
    static bool calendarDisabled();
};
