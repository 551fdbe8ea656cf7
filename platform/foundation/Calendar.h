#pragma once
// ns::Calendar: dates broken into calendar fields and back, calendar arithmetic, over ICU.
//
//   ns::Calendar cal = ns::Calendar::currentCalendar();
//   ns::DateComponents c = cal.components(ns::CalendarUnit::Year | ns::CalendarUnit::Month |
//                                         ns::CalendarUnit::Day, ns::Date::now());
//   ns::Date nextMonth = *cal.dateByAddingUnit(ns::CalendarUnit::Month, 1, ns::Date::now());
//
// Identifier: "gregorian" (default), "iso8601" (Gregorian, weeks from Monday, the first week
// holds four days), "japanese" (years counted in eras), "buddhist", or any other calendar ICU
// knows ("hebrew", "islamic", "persian", "roc", ...). An unknown identifier is "gregorian".
// Time zone: an Olson name, "GMT", an offset ("GMT+09:00") or "" for the system's zone (TZ), as
// with DateFormatter. Locale: an ICU or BCP 47 name, "" for the system locale; it decides the
// first weekday and the minimum days in the first week unless they are set.
//
// Fields: month 1...12, day 1...31, weekday 1 = Sunday ... 7 = Saturday, hour 0...23. In the
// Japanese calendar the era counts from Taika (Reiwa is 236) and the year within the era.
//
// Wall times that a daylight-saving change skips are taken with the offset from before the change
// (2:30 on the spring-forward day is 3:30 daylight time); wall times it repeats are the first
// occurrence.
//
// A calendar is a value: copies are independent. One calendar may be shared between threads:
// every call holds an internal lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSString.h"
#include "platform/foundation/Value.h"

namespace ns {

enum class CalendarUnit : unsigned {
    None = 0,
    Era = 1u << 1,
    Year = 1u << 2,
    Month = 1u << 3,
    Day = 1u << 4,
    Hour = 1u << 5,
    Minute = 1u << 6,
    Second = 1u << 7,
    Weekday = 1u << 9,
    WeekdayOrdinal = 1u << 10,
    WeekOfMonth = 1u << 12,
    WeekOfYear = 1u << 13,
    YearForWeekOfYear = 1u << 14,
    Nanosecond = 1u << 15,
};

constexpr CalendarUnit operator|(CalendarUnit a, CalendarUnit b) {
    return static_cast<CalendarUnit>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr CalendarUnit operator&(CalendarUnit a, CalendarUnit b) {
    return static_cast<CalendarUnit>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool hasUnit(CalendarUnit set, CalendarUnit unit) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(unit)) != 0;
}

// Calendar fields, each one either set or undefined (empty). Which ones a calendar reads or
// fills depends on the call.
struct DateComponents {
    std::optional<std::int64_t> era;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> month;
    std::optional<std::int64_t> day;
    std::optional<std::int64_t> hour;
    std::optional<std::int64_t> minute;
    std::optional<std::int64_t> second;
    std::optional<std::int64_t> nanosecond;
    std::optional<std::int64_t> weekday;
    std::optional<std::int64_t> weekdayOrdinal;
    std::optional<std::int64_t> weekOfMonth;
    std::optional<std::int64_t> weekOfYear;
    std::optional<std::int64_t> yearForWeekOfYear;

    // The field of one unit (undefined for None or a mask of several units).
    std::optional<std::int64_t> valueForComponent(CalendarUnit unit) const;
    void setValue(std::optional<std::int64_t> value, CalendarUnit unit);

    bool operator==(const DateComponents&) const = default;
};

class Calendar {
public:
    static constexpr std::string_view Gregorian = "gregorian";
    static constexpr std::string_view ISO8601 = "iso8601";
    static constexpr std::string_view Japanese = "japanese";
    static constexpr std::string_view Buddhist = "buddhist";

    explicit Calendar(std::string_view identifier = Gregorian, std::string_view timeZone = "",
                      std::string_view locale = "");
    ~Calendar();
    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&& other) noexcept;
    Calendar& operator=(Calendar&& other) noexcept;

    // The user's calendar: the system locale's calendar (Gregorian for most), zone and locale.
    static Calendar currentCalendar();
    // The Gregorian calendar in the system's zone and locale.
    static Calendar gregorian();

    std::string calendarIdentifier() const;
    // The zone's ID ("Asia/Tokyo"); the system zone's ID when set to "".
    std::string timeZone() const;
    void setTimeZone(std::string_view timeZone);
    // The locale's name as given ("" for the system locale).
    std::string locale() const;
    void setLocale(std::string_view locale);
    // 1 = Sunday ... 7 = Saturday. Values outside 1...7 are ignored.
    int firstWeekday() const;
    void setFirstWeekday(int weekday);
    // 1...7. Values outside are ignored.
    int minimumDaysInFirstWeek() const;
    void setMinimumDaysInFirstWeek(int days);

    // The fields in `units` of the date; the others stay undefined.
    DateComponents components(CalendarUnit units, Date date) const;
    // One field of the date (0 for None or several units).
    std::int64_t component(CalendarUnit unit, Date date) const;
    // The difference from `from` to `to` in the given units, largest first (negative when `to`
    // is earlier). Units that do not measure a span (weekday, ...) are ignored.
    DateComponents components(CalendarUnit units, Date from, Date to) const;

    // The date of the given fields. Lenient: fields out of range carry over (month 13 is January
    // of the next year, day 0 the last day of the month before). Undefined fields take their
    // first value (year 1, month 1, day 1, midnight). Empty when the fields give no date.
    std::optional<Date> dateFromComponents(const DateComponents& components) const;
    // The date moved by each defined field in turn, largest unit first. Moving by months or years
    // keeps the day within the month (January 31 + 1 month is the last day of February); moving
    // by days keeps the wall time across daylight-saving changes; hours and smaller are elapsed
    // time.
    std::optional<Date> dateByAddingComponents(const DateComponents& components, Date date) const;
    std::optional<Date> dateByAddingUnit(CalendarUnit unit, std::int64_t value, Date date) const;

    // The values `smaller` takes within the `larger` unit that holds the date, e.g. (Day, Month)
    // -> {1, 30} in April, (Hour, Day) -> {0, 24}, (Month, Year) -> {1, 12}. {kNotFound, 0} for
    // a pair that makes no sense.
    Range rangeOfUnit(CalendarUnit smaller, CalendarUnit larger, Date date) const;

    // The first moment of the date's day (midnight, or the first wall time after a skipped one).
    Date startOfDayForDate(Date date) const;
    // Whether a and b fall on the same day.
    bool isDate(Date a, Date b) const;
    bool isDateInToday(Date date) const;  // "today" from the platform clock
    // The date's day at the given wall time; empty for values out of range. A wall time the day
    // skips moves to the first one after it.
    std::optional<Date> dateBySettingHour(int hour, int minute, int second, Date date) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ns
