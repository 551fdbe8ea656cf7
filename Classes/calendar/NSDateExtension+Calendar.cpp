#include "Classes/calendar/NSDateExtension+Calendar.h"

#include "Classes/data/CalendarDataManager.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/StringFormat.h"

std::int64_t calendarDaysInMonth(std::int64_t year, std::int64_t month) {
    return CalendarDataManager::daysInMonth(year, month);
}

std::optional<ns::Date> NSDateExtension::getDateFromYear(std::int64_t year, std::int64_t month, std::int64_t day) {
    // The text "yyyy/MM/dd" read strictly as a Gregorian date in the POSIX locale and the local
    // zone: a Japanese-imperial or Buddhist device calendar would otherwise read the year in
    // another era, and a lenient reading would turn 30 February into 1 March.
    if (year < 1 || year > 9999 || month < 0 || month > 99 || day < 0 || day > 99) return std::nullopt;
    if (year >= 1600) {
        // The same answer without a date formatter, whose making was most of the week list's
        // client time (this is asked for each event and day): the strict reading refuses what
        // is not a day of the month, and the Gregorian calendar gives the local midnight.
        if (month < 1 || month > 12 || day < 1 || day > calendarDaysInMonth(year, month)) return std::nullopt;
        ns::DateComponents components;
        components.year = year;
        components.month = month;
        components.day = day;
        return ns::Calendar::gregorian().dateFromComponents(components);
    }
    // Before the Gregorian reform the calendar's leap years are the Julian ones.
    const std::string text = ns::format("%04ld/%02ld/%02ld", static_cast<long>(year), static_cast<long>(month),
                                        static_cast<long>(day));
    const ns::DateFormatter formatter("yyyy/MM/dd", "en_US_POSIX", "", ns::Calendar::Gregorian);
    return formatter.parse(text);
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
