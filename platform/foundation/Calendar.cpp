/*
 * Converts between dates and calendar fields by driving one ICU calendar held in Impl. A public
 * call that works on a date takes Impl's mutex, loads the date into the ICU calendar (or clears
 * it), then reads, sets or adds fields there. That calendar is therefore scratch state that const
 * methods change too, and nothing may rely on the time a former call left in it. Impl's helpers
 * take no lock, so their callers must hold it, except while an object is being constructed. The
 * settings are also stored beside the ICU calendar, so that rebuild can open a new one with the
 * same choices.
 */
#include "platform/foundation/Calendar.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

#include "platform/foundation/IcuSupport.h"

namespace ns {

namespace {

using icusupport::makeTimeZone;

// ICU counts time in milliseconds since 1970 and Date in seconds, so 1.5 s is 1500.0 for ICU.
constexpr double kMillis = 1000.0;

// ICU's set and add take 32-bit amounts while components hold 64 bits. Callers test this before
// the narrowing cast, so 2147483648 is refused instead of turning into a negative number.
bool fitsInt32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// The ICU field of one unit; UCAL_FIELD_COUNT for units without one (nanosecond, several).
UCalendarDateFields fieldOf(CalendarUnit unit) {
    switch (unit) {
        case CalendarUnit::Era:
            return UCAL_ERA;
        case CalendarUnit::Year:
            return UCAL_YEAR;
        case CalendarUnit::Month:
            return UCAL_MONTH;
        case CalendarUnit::Day:
            return UCAL_DATE;
        case CalendarUnit::Hour:
            return UCAL_HOUR_OF_DAY;
        case CalendarUnit::Minute:
            return UCAL_MINUTE;
        case CalendarUnit::Second:
            return UCAL_SECOND;
        case CalendarUnit::Weekday:
            return UCAL_DAY_OF_WEEK;
        case CalendarUnit::WeekdayOrdinal:
            return UCAL_DAY_OF_WEEK_IN_MONTH;
        case CalendarUnit::WeekOfMonth:
            return UCAL_WEEK_OF_MONTH;
        case CalendarUnit::WeekOfYear:
            return UCAL_WEEK_OF_YEAR;
        case CalendarUnit::YearForWeekOfYear:
            return UCAL_YEAR_WOY;
        // None, Nanosecond and masks of several units end here. UCAL_FIELD_COUNT is not a field,
        // so it must not be passed on to ICU; the loops avoid that by walking fixed lists of units
        // that have one.
        default:
            return UCAL_FIELD_COUNT;
    }
}

// The units that map onto ICU fields, in the order they are read and added (largest first).
constexpr CalendarUnit kFieldUnits[] = {
    CalendarUnit::Era,   CalendarUnit::Year,           CalendarUnit::YearForWeekOfYear,
    CalendarUnit::Month, CalendarUnit::WeekOfYear,     CalendarUnit::WeekOfMonth,
    CalendarUnit::Day,   CalendarUnit::WeekdayOrdinal, CalendarUnit::Weekday,
    CalendarUnit::Hour,  CalendarUnit::Minute,         CalendarUnit::Second,
};

// Months are 0-based in ICU.
std::int64_t fromIcuValue(CalendarUnit unit, std::int32_t v) {
    // ICU's January is 0, so a month read as 0 becomes 1; other units pass unchanged.
    return unit == CalendarUnit::Month ? v + 1 : v;
}
std::int64_t toIcuValue(CalendarUnit unit, std::int64_t v) {
    return unit == CalendarUnit::Month ? v - 1 : v;
}

// The nanoseconds past the whole second of a date.
std::int64_t nanosecondsOf(Date date) {
    // Using floor keeps the fraction positive before 1970: -0.25 has the floor -1, which leaves
    // 0.75 and gives 750,000,000. The remainder covers a fraction so near 1 that it rounds to
    // 1,000,000,000, which would be outside the field's range, and makes it 0.
    const double s = date.secondsSince1970;
    return std::llround((s - std::floor(s)) * 1e9) % 1'000'000'000;
}

}  // namespace

// The switch compares the whole value, so a mask such as Year | Month matches no case and gives
// empty. An unset field gives empty as well, and the caller cannot tell the two apart.
std::optional<std::int64_t> DateComponents::valueForComponent(CalendarUnit unit) const {
    switch (unit) {
        case CalendarUnit::Era:
            return era;
        case CalendarUnit::Year:
            return year;
        case CalendarUnit::Month:
            return month;
        case CalendarUnit::Day:
            return day;
        case CalendarUnit::Hour:
            return hour;
        case CalendarUnit::Minute:
            return minute;
        case CalendarUnit::Second:
            return second;
        case CalendarUnit::Nanosecond:
            return nanosecond;
        case CalendarUnit::Weekday:
            return weekday;
        case CalendarUnit::WeekdayOrdinal:
            return weekdayOrdinal;
        case CalendarUnit::WeekOfMonth:
            return weekOfMonth;
        case CalendarUnit::WeekOfYear:
            return weekOfYear;
        case CalendarUnit::YearForWeekOfYear:
            return yearForWeekOfYear;
        default:
            return std::nullopt;
    }
}

// An empty value clears the field. A mask of several units changes nothing and reports nothing;
// dateByAddingUnit detects that by reading the value back.
void DateComponents::setValue(std::optional<std::int64_t> value, CalendarUnit unit) {
    switch (unit) {
        case CalendarUnit::Era:
            era = value;
            break;
        case CalendarUnit::Year:
            year = value;
            break;
        case CalendarUnit::Month:
            month = value;
            break;
        case CalendarUnit::Day:
            day = value;
            break;
        case CalendarUnit::Hour:
            hour = value;
            break;
        case CalendarUnit::Minute:
            minute = value;
            break;
        case CalendarUnit::Second:
            second = value;
            break;
        case CalendarUnit::Nanosecond:
            nanosecond = value;
            break;
        case CalendarUnit::Weekday:
            weekday = value;
            break;
        case CalendarUnit::WeekdayOrdinal:
            weekdayOrdinal = value;
            break;
        case CalendarUnit::WeekOfMonth:
            weekOfMonth = value;
            break;
        case CalendarUnit::WeekOfYear:
            weekOfYear = value;
            break;
        case CalendarUnit::YearForWeekOfYear:
            yearForWeekOfYear = value;
            break;
        default:
            break;
    }
}

// The state behind one Calendar. The methods use cal without testing it, so rebuild or a clone has
// to fill it before anything else runs.
struct Calendar::Impl {
    mutable std::mutex mutex;
    std::string identifier;  // as asked; "" for the locale's own calendar
    // The name as asked, needed again by rebuild; Calendar::timeZone reports the ID of the zone
    // ICU uses instead.
    std::string timeZone;
    std::string locale;
    std::optional<int> firstWeekday;  // set explicitly, else from the locale
    std::optional<int> minimumDays;
    std::unique_ptr<icu::Calendar> cal;
    std::string resolved;  // the identifier of the calendar opened

    // Opens a new ICU calendar from the stored names and applies the stored settings to it. It
    // must run after a change of identifier or locale, as neither can be changed on an open ICU
    // calendar.
    void rebuild() {
        const icu::Locale loc = icusupport::localeWithCalendar(locale, identifier);
        UErrorCode status = U_ZERO_ERROR;
        // ICU takes ownership of the zone, hence the release; the fallback below has to make a
        // second zone because this one is already given away.
        cal.reset(icu::Calendar::createInstance(makeTimeZone(timeZone).release(), loc, status));
        if (U_FAILURE(status) || !cal) {
            // An identifier ICU cannot open: the Gregorian calendar of the locale.
            status = U_ZERO_ERROR;
            cal.reset(icu::Calendar::createInstance(makeTimeZone(timeZone).release(),
                                                    icusupport::localeWithCalendar(locale, "gregorian"),
                                                    status));
        }
        resolved = cal->getType();
        // ICU opens the ISO 8601 calendar as a Gregorian one with ISO weeks.
        if (identifier == ISO8601 && resolved == Gregorian) resolved = ISO8601;
        // Lenient mode lets fields out of range carry over, so month 13 becomes January of the
        // next year instead of an error.
        cal->setLenient(true);
        // When clocks go back and 1:30 happens twice, this picks the earlier one; ICU's own
        // default is the later.
        cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        cal->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
        // A new calendar starts with the week rules of its locale, so explicit choices are applied
        // last. The setters admit only 1 to 7, which keeps both casts in range.
        if (firstWeekday) cal->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(*firstWeekday));
        if (minimumDays) cal->setMinimalDaysInFirstWeek(static_cast<uint8_t>(*minimumDays));
    }

    // Has to come before get, add, fieldDifference or the actual-limit calls, which all work from
    // the time the ICU calendar currently holds.
    void setTime(Date date) const {
        UErrorCode status = U_ZERO_ERROR;
        cal->setTime(date.secondsSince1970 * kMillis, status);
    }
    // ICU puts off the work of set until the time is asked for, so fields that give no date show
    // up as a failure here and not at the set call.
    std::optional<Date> time() const {
        UErrorCode status = U_ZERO_ERROR;
        const UDate ms = cal->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return Date(ms / kMillis);
    }
    std::int32_t get(UCalendarDateFields field) const {
        UErrorCode status = U_ZERO_ERROR;
        return cal->get(field, status);
    }
    // The fields of a are copied out before b is loaded, since both dates pass through the same
    // ICU calendar. The era is compared too because years restart with it in the Japanese
    // calendar: year 1, day 200 exists in more than one era.
    bool sameDay(Date a, Date b) const {
        setTime(a);
        const auto era = get(UCAL_ERA), year = get(UCAL_YEAR), day = get(UCAL_DAY_OF_YEAR);
        setTime(b);
        return era == get(UCAL_ERA) && year == get(UCAL_YEAR) && day == get(UCAL_DAY_OF_YEAR);
    }
    // The date's day at a wall time (lenient, so 24:00 is the next midnight); a skipped wall time
    // moves to the first valid one.
    std::optional<Date> atWallTime(Date date, int hour, int minute, int second) const {
        setTime(date);
        cal->set(UCAL_HOUR_OF_DAY, hour);
        cal->set(UCAL_MINUTE, minute);
        cal->set(UCAL_SECOND, second);
        // Without this the date's own fraction of a second would stay in the result.
        cal->set(UCAL_MILLISECOND, 0);
        // With a jump from 0:00 to 1:00, a request for 0:30 gives 1:00 under this option but 1:30
        // under the usual one. The time must be computed before the option is put back, because
        // ICU resolves the wall time only then.
        cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        auto result = time();
        cal->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
        return result;
    }
};

Calendar::Calendar(std::string_view identifier, std::string_view timeZone, std::string_view locale)
    : impl_(std::make_unique<Impl>()) {
    impl_->identifier = identifier;
    impl_->timeZone = timeZone;
    impl_->locale = locale;
    impl_->rebuild();
}

Calendar::~Calendar() = default;

// Only the source is locked, as no other thread can see the new Impl yet. The clone carries ICU's
// settings along, so no rebuild is needed, and the new object gets a mutex of its own.
Calendar::Calendar(const Calendar& other) : impl_(std::make_unique<Impl>()) {
    std::lock_guard lock(other.impl_->mutex);
    impl_->identifier = other.impl_->identifier;
    impl_->timeZone = other.impl_->timeZone;
    impl_->locale = other.impl_->locale;
    impl_->firstWeekday = other.impl_->firstWeekday;
    impl_->minimumDays = other.impl_->minimumDays;
    impl_->cal.reset(other.impl_->cal->clone());
    impl_->resolved = other.impl_->resolved;
}

// The copy is complete before this object changes, so a copy that throws leaves it as it was. The
// move then swaps, and the old state is destroyed with the local copy.
Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other) {
        Calendar copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Calendar::Calendar(Calendar&& other) noexcept : impl_(std::move(other.impl_)) {
    // A moved-from calendar stays usable: the Gregorian calendar of the system.
    other.impl_ = std::make_unique<Impl>();
    other.impl_->identifier = Gregorian;
    other.impl_->rebuild();
}

// Swapping keeps both objects with a valid Impl and opens no calendar. Unlike after the move
// constructor, the source ends up with this object's former calendar.
Calendar& Calendar::operator=(Calendar&& other) noexcept {
    if (this != &other) std::swap(impl_, other.impl_);
    return *this;
}

// The empty identifier leaves the kind of calendar to the locale, whereas the constructor's
// default argument would force the Gregorian one.
Calendar Calendar::currentCalendar() {
    return Calendar("", "", "");
}

namespace {

// What the system's zone and locale are read from: ICU reads the zone from TZ (the process's
// fallback, /etc/localtime, it reads once) and the locale is ICU's default.
std::string systemZoneAndLocaleKey() {
    // An unset TZ gives "-" and an empty one "TZ=", so the two count as different. The line break
    // below keeps the zone and the locale name from running together.
    const char* zone = std::getenv("TZ");
    std::string key = zone ? std::string("TZ=") + zone : std::string("-");
    key += '\n';
    key += icu::Locale::getDefault().getName();
    return key;
}

}  // namespace

Calendar Calendar::gregorian() {
    // Opening an ICU calendar (the locale's calendar data, the zone's rules) costs many times a
    // copy, and date code asks for this calendar per date. Each thread keeps the one it opened
    // last with the zone and locale it was opened in, and opens a new one when either changed.
    struct Cached {
        std::string key;
        std::optional<Calendar> calendar;
    };
    // One cache per thread needs no lock of its own.
    thread_local Cached cached;
    std::string key = systemZoneAndLocaleKey();
    if (!cached.calendar || cached.key != key) {
        cached.calendar.emplace(Gregorian, "", "");
        cached.key = std::move(key);
    }
    // This returns a copy, so a caller that changes the zone or first weekday of its calendar does
    // not alter the cached one.
    return *cached.calendar;
}

// Gives the calendar that was really opened: an identifier ICU could not open reads as "gregorian"
// here, not as the name that was asked for.
std::string Calendar::calendarIdentifier() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->resolved;
}

std::string Calendar::timeZone() const {
    std::lock_guard lock(impl_->mutex);
    return icusupport::timeZoneID(impl_->cal->getTimeZone());
}

// The zone can be replaced on the open calendar, so this skips the costly rebuild. The name is
// stored as well, or a later setLocale would bring the old zone back.
void Calendar::setTimeZone(std::string_view timeZone) {
    std::lock_guard lock(impl_->mutex);
    impl_->timeZone = timeZone;
    impl_->cal->adoptTimeZone(makeTimeZone(impl_->timeZone).release());
}

std::string Calendar::locale() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->locale;
}

// The locale supplies the week rules and, with an empty identifier, the kind of calendar, so the
// ICU calendar is opened anew. A first weekday or minimum days set explicitly survive this.
void Calendar::setLocale(std::string_view locale) {
    std::lock_guard lock(impl_->mutex);
    impl_->locale = locale;
    impl_->rebuild();
}

// Asks ICU and not the stored option, which is empty while the locale's value is in force.
int Calendar::firstWeekday() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cal->getFirstDayOfWeek();
}

void Calendar::setFirstWeekday(int weekday) {
    if (weekday < 1 || weekday > 7) return;
    std::lock_guard lock(impl_->mutex);
    // Stored for the next rebuild and applied at once to the open calendar; either step alone
    // would lose the setting now or later.
    impl_->firstWeekday = weekday;
    impl_->cal->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(weekday));
}

int Calendar::minimumDaysInFirstWeek() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->cal->getMinimalDaysInFirstWeek();
}

// Decides which week is week 1. With weeks from Monday and a minimum of 4, a January 1 on a Friday
// has only three days in its week, so that week still belongs to the year before; with a minimum
// of 1 it is week 1.
void Calendar::setMinimumDaysInFirstWeek(int days) {
    if (days < 1 || days > 7) return;
    std::lock_guard lock(impl_->mutex);
    impl_->minimumDays = days;
    impl_->cal->setMinimalDaysInFirstWeek(static_cast<uint8_t>(days));
}

DateComponents Calendar::components(CalendarUnit units, Date date) const {
    DateComponents out;
    std::lock_guard lock(impl_->mutex);
    impl_->setTime(date);
    for (CalendarUnit unit : kFieldUnits) {
        if (hasUnit(units, unit)) out.setValue(fromIcuValue(unit, impl_->get(fieldOf(unit))), unit);
    }
    // Taken from the Date itself, because ICU's finest field is the millisecond.
    if (hasUnit(units, CalendarUnit::Nanosecond)) out.nanosecond = nanosecondsOf(date);
    return out;
}

// Takes no lock itself: components does, and a std::mutex must not be locked twice by one thread.
std::int64_t Calendar::component(CalendarUnit unit, Date date) const {
    return components(unit, date).valueForComponent(unit).value_or(0);
}

DateComponents Calendar::components(CalendarUnit units, Date from, Date to) const {
    // Whole years, then months, weeks, days, ... each counted from where the larger ones end.
    static constexpr std::pair<CalendarUnit, UCalendarDateFields> kSpans[] = {
        {CalendarUnit::Era, UCAL_ERA},
        {CalendarUnit::Year, UCAL_YEAR},
        {CalendarUnit::Month, UCAL_MONTH},
        {CalendarUnit::WeekOfYear, UCAL_WEEK_OF_YEAR},
        {CalendarUnit::WeekOfMonth, UCAL_WEEK_OF_YEAR},
        {CalendarUnit::Day, UCAL_DATE},
        {CalendarUnit::Hour, UCAL_HOUR_OF_DAY},
        {CalendarUnit::Minute, UCAL_MINUTE},
        {CalendarUnit::Second, UCAL_SECOND},
    };
    DateComponents out;
    std::lock_guard lock(impl_->mutex);
    impl_->setTime(from);
    const UDate target = to.secondsSince1970 * kMillis;
    // The order of the table matters, as each unit counts only what the larger ones left over.
    // Both week units use the same ICU field, so when both are asked for, WeekOfYear gets the
    // weeks and WeekOfMonth gets 0.
    for (const auto& [unit, field] : kSpans) {
        if (!hasUnit(units, unit)) continue;
        UErrorCode status = U_ZERO_ERROR;
        // fieldDifference also moves the calendar forward by the amount it counts. From January 15
        // to March 20 with Month and Day, it counts 2 months, stands at March 15 and then counts 5
        // days; with Day alone the same span is 64 days in a common year.
        const std::int32_t n = impl_->cal->fieldDifference(target, field, status);
        out.setValue(U_FAILURE(status) ? 0 : n, unit);
    }
    if (hasUnit(units, CalendarUnit::Nanosecond)) {
        // The calendar now stands where the last counted unit ended, so this is all that remains.
        // It can exceed a second: from 10 s to 12.5 s with only Nanosecond asked for, it gives
        // 2,500,000,000.
        const double rest = to.secondsSince1970 - impl_->time().value_or(to).secondsSince1970;
        out.nanosecond = std::llround(rest * 1e9);
    }
    return out;
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents& c) const {
    std::lock_guard lock(impl_->mutex);
    icu::Calendar& cal = *impl_->cal;
    // Drops the date a former call left behind; otherwise its fields would fill in for those
    // undefined here.
    cal.clear();
    // ICU settles conflicting fields by the ones set last: week fields go first so that a given
    // month and day win over them.
    static constexpr CalendarUnit kOrder[] = {
        CalendarUnit::YearForWeekOfYear,
        CalendarUnit::WeekOfYear,
        CalendarUnit::WeekOfMonth,
        CalendarUnit::WeekdayOrdinal,
        CalendarUnit::Weekday,
        CalendarUnit::Era,
        CalendarUnit::Year,
        CalendarUnit::Month,
        CalendarUnit::Day,
        CalendarUnit::Hour,
        CalendarUnit::Minute,
        CalendarUnit::Second,
    };
    // A cleared ICU calendar would take 1970 as its year. This is skipped when a week-based year
    // is given, so that the two do not compete.
    if (!c.year && !c.yearForWeekOfYear) cal.set(UCAL_YEAR, 1);
    for (CalendarUnit unit : kOrder) {
        const auto value = c.valueForComponent(unit);
        if (!value) continue;
        const std::int64_t v = toIcuValue(unit, *value);
        // Returning with the fields half set is harmless to later calls, as they clear the
        // calendar or load their own date first.
        if (!fitsInt32(v)) return std::nullopt;
        cal.set(fieldOf(unit), static_cast<std::int32_t>(v));
    }
    auto date = impl_->time();
    if (!date) return std::nullopt;
    // Nanoseconds are added to the finished Date, since ICU has no field for them: 500,000,000
    // adds half a second.
    return c.nanosecond ? date->addingTimeInterval(static_cast<double>(*c.nanosecond) / 1e9) : *date;
}

std::optional<Date> Calendar::dateByAddingComponents(const DateComponents& c, Date date) const {
    std::lock_guard lock(impl_->mutex);
    impl_->setTime(date);
    // Larger units go first, and the result depends on it. In a common year, January 30 plus 1
    // month and 1 day goes to February 28 and then March 1; adding the day first would end on
    // February 28.
    for (CalendarUnit unit : kFieldUnits) {
        const auto value = c.valueForComponent(unit);
        if (!value || *value == 0) continue;
        // The value is an amount and not a position, so it does not pass through toIcuValue: month
        // 1 here means one month further, not January.
        if (!fitsInt32(*value)) return std::nullopt;
        // Weekdays and weekday ordinals move by days and weeks.
        UCalendarDateFields field = fieldOf(unit);
        // A weekday of 3 moves three days, and a weekday ordinal of 2 moves two weeks.
        if (unit == CalendarUnit::Weekday) field = UCAL_DATE;
        if (unit == CalendarUnit::WeekdayOrdinal || unit == CalendarUnit::WeekOfMonth)
            field = UCAL_WEEK_OF_YEAR;
        if (unit == CalendarUnit::YearForWeekOfYear) field = UCAL_YEAR;
        UErrorCode status = U_ZERO_ERROR;
        impl_->cal->add(field, static_cast<std::int32_t>(*value), status);
        if (U_FAILURE(status)) return std::nullopt;
    }
    auto result = impl_->time();
    if (result && c.nanosecond)
        *result = result->addingTimeInterval(static_cast<double>(*c.nanosecond) / 1e9);
    return result;
}

std::optional<Date> Calendar::dateByAddingUnit(CalendarUnit unit, std::int64_t value, Date date) const {
    DateComponents c;
    c.setValue(value, unit);
    // setValue ignores a mask or None, so the value reads back empty. Without this test the
    // components would be blank and the date would come back unmoved, as if the addition had
    // worked.
    if (!c.valueForComponent(unit)) return std::nullopt;  // not one single unit
    return dateByAddingComponents(c, date);
}

// Looks the pair up in a fixed table and asks ICU for the field's limits at this date. A pair not
// in the table, or a failure in ICU, gives the default Range.
Range Calendar::rangeOfUnit(CalendarUnit smaller, CalendarUnit larger, Date date) const {
    using U = CalendarUnit;
    struct Pair {
        U smaller;
        U larger;
        UCalendarDateFields field;
    };
    // The pairs read as the actual minimum and maximum of one field while the larger unit holds.
    static constexpr Pair kPairs[] = {
        {U::Year, U::Era, UCAL_YEAR},
        {U::Month, U::Year, UCAL_MONTH},
        {U::Day, U::Month, UCAL_DATE},
        {U::Day, U::Year, UCAL_DAY_OF_YEAR},
        {U::WeekOfMonth, U::Month, UCAL_WEEK_OF_MONTH},
        {U::WeekOfYear, U::Year, UCAL_WEEK_OF_YEAR},
        {U::WeekOfYear, U::YearForWeekOfYear, UCAL_WEEK_OF_YEAR},
        {U::WeekdayOrdinal, U::Month, UCAL_DAY_OF_WEEK_IN_MONTH},
        {U::Hour, U::Day, UCAL_HOUR_OF_DAY},
        {U::Minute, U::Hour, UCAL_MINUTE},
        {U::Second, U::Minute, UCAL_SECOND},
        {U::Weekday, U::WeekOfMonth, UCAL_DAY_OF_WEEK},
        {U::Weekday, U::WeekOfYear, UCAL_DAY_OF_WEEK},
    };
    for (const Pair& p : kPairs) {
        if (p.smaller != smaller || p.larger != larger) continue;
        // Locked only once a pair matches, as the table itself is constant.
        std::lock_guard lock(impl_->mutex);
        impl_->setTime(date);
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t lo = impl_->cal->getActualMinimum(p.field, status);
        const std::int32_t hi = impl_->cal->getActualMaximum(p.field, status);
        if (U_FAILURE(status) || hi < lo) break;
        const std::int64_t first = fromIcuValue(smaller, lo);
        if (first < 0) break;
        // The length uses ICU's raw limits, where the month offset cancels out. Months of a
        // Gregorian year are 0 to 11 in ICU, which gives a start of 1 and a length of 12; days in
        // April are 1 to 30, which gives 1 and 30.
        return Range{static_cast<std::size_t>(first), static_cast<std::size_t>(hi - lo + 1)};
    }
    return Range{};
}

Date Calendar::startOfDayForDate(Date date) const {
    std::lock_guard lock(impl_->mutex);
    // If ICU cannot compute the time, the date comes back unchanged, as this method has no empty
    // result.
    return impl_->atWallTime(date, 0, 0, 0).value_or(date);
}

bool Calendar::isDate(Date a, Date b) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sameDay(a, b);
}

bool Calendar::isDateInToday(Date date) const {
    return isDate(date, Date::now());
}

std::optional<Date> Calendar::dateBySettingHour(int hour, int minute, int second, Date date) const {
    // Checked here because the lenient calendar would accept 24:00 or minute 75 and roll over into
    // the next day or hour.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    std::lock_guard lock(impl_->mutex);
    return impl_->atWallTime(date, hour, minute, second);
}

}  // namespace ns
