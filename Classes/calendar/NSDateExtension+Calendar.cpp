#include "Classes/calendar/NSDateExtension+Calendar.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarDays.h"

std::int64_t calendarDaysInMonth(std::int64_t year, std::int64_t month) {
    return CalendarDataManager::daysInMonth(year, month);
}

std::optional<ns::Date> NSDateExtension::getDateFromYear(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Gregorian whatever the device's calendar, and strict: 30 February, or a day that the change
    // from the Julian calendar skipped (5 to 14 October 1582), is no date. The month lengths and
    // the conversion follow the same calendar, so a day that exists is that day.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > calendarDaysInMonth(year, month))
        return std::nullopt;
    // The calendar would carry a skipped day to a later one.
    if (calendardays::dayAtPosition(year, month, calendardays::positionOfDay(year, month, day)) != day)
        return std::nullopt;
    ns::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    return ns::Calendar::gregorian().dateFromComponents(components);
}

std::optional<ns::Date> NSDateExtension::startOfDayAfter(ns::Date date, std::int64_t days) {
    const ns::Calendar calendar = ns::Calendar::gregorian();
    ns::DateComponents day = calendar.components(
        ns::CalendarUnit::Year | ns::CalendarUnit::Month | ns::CalendarUnit::Day, date);
    if (!day.day) return std::nullopt;
    // The calendar carries a day past the month's end into the next month (and back).
    day.day = *day.day + days;
    return calendar.dateFromComponents(day);
}

bool NSDateExtension::isSameDay(ns::Date a, ns::Date b) {
    const ns::DateComponents ca = getComponents(a);
    const ns::DateComponents cb = getComponents(b);
    return ca.year == cb.year && ca.month == cb.month && ca.day == cb.day;
}

ns::DateComponents NSDateExtension::getComponents(ns::Date date) {
    return ns::Calendar::gregorian().components(
        ns::CalendarUnit::Year | ns::CalendarUnit::Month | ns::CalendarUnit::Day, date);
}

ns::DateComponents NSDateExtension::getComponentsWeekDay(ns::Date date) {
    return ns::Calendar::gregorian().components(ns::CalendarUnit::Year | ns::CalendarUnit::Month |
                                                    ns::CalendarUnit::Day | ns::CalendarUnit::Weekday,
                                                date);
}
