#pragma once
// The calendar's date helpers: the days of a month, a date from year, month and day, and the
// Gregorian fields of a date. Every step reads and writes Gregorian dates in the local time zone,
// whatever calendar the device is set to, so a date built here and the fields read back agree.
// Stateless; any thread.

#include <cstdint>
#include <optional>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Value.h"

// Days of a month (Julian leap rule up to 1582, Gregorian after); 0 for a month outside 1-12.
std::int64_t calendarDaysInMonth(std::int64_t year, std::int64_t month);

class NSDateExtension {
public:
    NSDateExtension() = delete;
    // Local midnight at the start of that day; none when the numbers form no date (30 February,
    // 10 October 1582, month 13, day 0, a year below 1 or above 9999).
    static std::optional<ns::Date> getDateFromYear(std::int64_t year, std::int64_t month, std::int64_t day);
    // The start of the calendar day `days` days after the date's own day (before it when
    // negative): local midnight, or the first wall time of a day whose midnight a daylight-saving
    // change skips. Days are counted on the calendar, never as 24-hour steps, so a day that starts
    // at 01:00 does not move the days after it.
    static std::optional<ns::Date> startOfDayAfter(ns::Date date, std::int64_t days);
    // Whether a and b fall on the same calendar day (Gregorian, local time zone).
    static bool isSameDay(ns::Date a, ns::Date b);
    // Year, month and day of the date (Gregorian, local time zone).
    static ns::DateComponents getComponents(ns::Date date);
    // Year, month, day and weekday (1 Sunday ... 7 Saturday).
    static ns::DateComponents getComponentsWeekDay(ns::Date date);
};
