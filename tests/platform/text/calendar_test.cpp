#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "tests/support/Dates.h"

namespace {

using ns::Calendar;
using ns::CalendarUnit;
using ns::Date;
using ns::DateComponents;

using testsupport::utc;

std::string iso(Date d) {
    const std::time_t t = static_cast<std::time_t>(d.secondsSince1970);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

constexpr auto kYMDHM =
    CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day | CalendarUnit::Hour | CalendarUnit::Minute;

TEST(CalendarTest, ComponentsOfOneMomentInSeveralZones) {
    struct Case {
        const char* zone;
        Date date;
        int year, month, day, hour, minute, weekday;
    };
    const Case cases[] = {
        // Just after New York springs forward (02:00 EST -> 03:00 EDT).
        {"America/New_York", utc(2026, 3, 8, 7, 30), 2026, 3, 8, 3, 30, 1},
        {"America/New_York", utc(2026, 3, 8, 6, 59), 2026, 3, 8, 1, 59, 1},
        {"Asia/Tokyo", utc(2026, 3, 8, 7, 30), 2026, 3, 8, 16, 30, 1},
        // Across midnight and the year end.
        {"Asia/Tokyo", utc(2026, 12, 31, 15, 0), 2027, 1, 1, 0, 0, 6},
        {"America/New_York", utc(2026, 12, 31, 15, 0), 2026, 12, 31, 10, 0, 5},
        {"GMT", utc(2024, 2, 29, 23, 59), 2024, 2, 29, 23, 59, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + iso(c.date));
        Calendar cal("gregorian", c.zone, "en_US");
        const DateComponents got = cal.components(kYMDHM | CalendarUnit::Weekday, c.date);
        EXPECT_EQ(got.year, c.year);
        EXPECT_EQ(got.month, c.month);
        EXPECT_EQ(got.day, c.day);
        EXPECT_EQ(got.hour, c.hour);
        EXPECT_EQ(got.minute, c.minute);
        EXPECT_EQ(got.weekday, c.weekday);
        EXPECT_FALSE(got.second.has_value()) << "only the asked units are filled";
        EXPECT_EQ(cal.component(CalendarUnit::Hour, c.date), c.hour);
    }
}

TEST(CalendarTest, AddingKeepsWallTimeForDaysAndClampsMonthEnds) {
    struct Case {
        const char* zone;
        Date from;
        CalendarUnit unit;
        int amount;
        Date expected;
    };
    const Case cases[] = {
        // Noon stays noon across the spring-forward and fall-back days: those days are 23 and 25 h.
        {"America/New_York", utc(2026, 3, 7, 17), CalendarUnit::Day, 1, utc(2026, 3, 8, 16)},
        {"America/New_York", utc(2026, 10, 31, 16), CalendarUnit::Day, 1, utc(2026, 11, 1, 17)},
        // Hours are elapsed time.
        {"America/New_York", utc(2026, 3, 7, 17), CalendarUnit::Hour, 24, utc(2026, 3, 8, 17)},
        // Month ends: January 31 + 1 month is the last day of February, leap or not.
        {"America/New_York", utc(2026, 1, 31, 17), CalendarUnit::Month, 1, utc(2026, 2, 28, 17)},
        {"America/New_York", utc(2024, 1, 31, 17), CalendarUnit::Month, 1, utc(2024, 2, 29, 17)},
        {"Asia/Tokyo", utc(2026, 3, 31, 3), CalendarUnit::Month, -1, utc(2026, 2, 28, 3)},
        {"Asia/Tokyo", utc(2024, 2, 29, 3), CalendarUnit::Year, 1, utc(2025, 2, 28, 3)},
        // Into the next year in Tokyo time.
        {"Asia/Tokyo", utc(2026, 12, 31, 14), CalendarUnit::Minute, 90, utc(2026, 12, 31, 15, 30)},
        {"Asia/Tokyo", utc(2026, 12, 31, 14), CalendarUnit::WeekOfYear, 1, utc(2027, 1, 7, 14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + iso(c.from) + " + " + std::to_string(c.amount));
        Calendar cal("gregorian", c.zone, "en_US");
        const auto got = cal.dateByAddingUnit(c.unit, c.amount, c.from);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(iso(*got), iso(c.expected));
    }

    // Several fields move largest first: Jan 31 + (1 month, 1 day) is Feb 28 + 1 day.
    Calendar ny("gregorian", "America/New_York", "en_US");
    DateComponents monthAndDay;
    monthAndDay.month = 1;
    monthAndDay.day = 1;
    EXPECT_EQ(iso(*ny.dateByAddingComponents(monthAndDay, utc(2026, 1, 31, 17))), iso(utc(2026, 3, 1, 17)));
    EXPECT_FALSE(
        ny.dateByAddingUnit(CalendarUnit::Year | CalendarUnit::Month, 1, utc(2026, 1, 1)).has_value());
}

TEST(CalendarTest, DateFromComponentsIsLenientAndResolvesDaylightSavingGaps) {
    struct Case {
        const char* what;
        DateComponents c;
        Date expected;
    };
    auto ymdhm = [](int y, int mo, int d, int h, int mi) {
        DateComponents c;
        c.year = y;
        c.month = mo;
        c.day = d;
        c.hour = h;
        c.minute = mi;
        return c;
    };
    const Case cases[] = {
        {"plain", ymdhm(2026, 12, 14, 9, 5), utc(2026, 12, 14, 14, 5)},
        {"month 13 rolls into the next year", ymdhm(2026, 13, 1, 0, 0), utc(2027, 1, 1, 5)},
        {"day 0 is the last of the month before", ymdhm(2024, 3, 0, 0, 0), utc(2024, 2, 29, 5)},
        {"April 31 is May 1", ymdhm(2026, 4, 31, 0, 0), utc(2026, 5, 1, 4)},
        {"minute 90 carries", ymdhm(2026, 1, 1, 0, 90), utc(2026, 1, 1, 6, 30)},
        // 02:30 does not exist on the spring-forward day: read with the offset before (EST).
        {"skipped wall time", ymdhm(2026, 3, 8, 2, 30), utc(2026, 3, 8, 7, 30)},
        // 01:30 happens twice on the fall-back day: the first one (EDT).
        {"repeated wall time", ymdhm(2026, 11, 1, 1, 30), utc(2026, 11, 1, 5, 30)},
    };
    Calendar cal("gregorian", "America/New_York", "en_US");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = cal.dateFromComponents(c.c);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(iso(*got), iso(c.expected));
    }

    // Week-based fields: Monday of ISO week 53 of 2026.
    Calendar isoCal("iso8601", "GMT", "en_US");
    DateComponents week;
    week.yearForWeekOfYear = 2026;
    week.weekOfYear = 53;
    week.weekday = 2;
    EXPECT_EQ(iso(*isoCal.dateFromComponents(week)), iso(utc(2026, 12, 28)));

    // Sub-second parts round-trip through nanoseconds.
    Calendar gmt("gregorian", "GMT", "en_US");
    DateComponents precise = ymdhm(1970, 1, 1, 0, 0);
    precise.second = 1;
    precise.nanosecond = 250'000'000;
    EXPECT_DOUBLE_EQ(gmt.dateFromComponents(precise)->secondsSince1970, 1.25);
    EXPECT_EQ(gmt.component(CalendarUnit::Nanosecond, Date(1.25)), 250'000'000);
}

TEST(CalendarTest, WeekNumbersFollowFirstWeekdayAndMinimumDays) {
    struct Case {
        Date date;
        int weekOfYear, yearForWeekOfYear, weekOfMonth;
    };
    struct Setup {
        const char* what;
        Calendar cal;
        int firstWeekday, minimumDays;
        std::vector<Case> cases;
    };
    Calendar monday("gregorian", "GMT", "en_US");
    monday.setFirstWeekday(2);
    monday.setMinimumDaysInFirstWeek(4);
    const Setup setups[] = {
        {"en_US: weeks from Sunday, any day starts week 1",
         Calendar("gregorian", "GMT", "en_US"),
         1,
         1,
         {{utc(2026, 1, 4), 2, 2026, 2},
          {utc(2027, 1, 1), 1, 2027, 1},
          {utc(2024, 12, 31), 1, 2025, 5},
          {utc(2026, 3, 2), 10, 2026, 1}}},
        {"ISO weeks set by hand",
         monday,
         2,
         4,
         {{utc(2026, 1, 4), 1, 2026, 1},
          {utc(2027, 1, 1), 53, 2026, 0},
          {utc(2024, 12, 31), 1, 2025, 5},
          {utc(2026, 3, 2), 10, 2026, 1}}},
        {"iso8601 calendar",
         Calendar("iso8601", "GMT", "en_US"),
         2,
         4,
         {{utc(2026, 1, 4), 1, 2026, 1}, {utc(2027, 1, 1), 53, 2026, 0}}},
        {"de_DE: Monday and four days from the locale",
         Calendar("gregorian", "GMT", "de_DE"),
         2,
         4,
         {{utc(2026, 1, 4), 1, 2026, 1}}},
    };
    constexpr auto kWeekUnits =
        CalendarUnit::WeekOfYear | CalendarUnit::YearForWeekOfYear | CalendarUnit::WeekOfMonth;
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.cal.firstWeekday(), s.firstWeekday);
        EXPECT_EQ(s.cal.minimumDaysInFirstWeek(), s.minimumDays);
        for (const Case& c : s.cases) {
            SCOPED_TRACE(iso(c.date));
            const DateComponents got = s.cal.components(kWeekUnits, c.date);
            EXPECT_EQ(got.weekOfYear, c.weekOfYear);
            EXPECT_EQ(got.yearForWeekOfYear, c.yearForWeekOfYear);
            EXPECT_EQ(got.weekOfMonth, c.weekOfMonth);
        }
    }
    // Out-of-range settings are ignored.
    monday.setFirstWeekday(8);
    monday.setMinimumDaysInFirstWeek(0);
    EXPECT_EQ(monday.firstWeekday(), 2);
    EXPECT_EQ(monday.minimumDaysInFirstWeek(), 4);
}

TEST(CalendarTest, JapaneseAndBuddhistYears) {
    Calendar japanese("japanese", "Asia/Tokyo", "ja_JP");
    EXPECT_EQ(japanese.calendarIdentifier(), "japanese");
    constexpr auto kEraYear =
        CalendarUnit::Era | CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day;
    // The last day of Heisei and the first of Reiwa (midnight in Tokyo is 15:00 UTC the day before).
    DateComponents heisei = japanese.components(kEraYear, utc(2019, 4, 30, 14, 59));
    EXPECT_EQ(heisei.era, 235);
    EXPECT_EQ(heisei.year, 31);
    DateComponents reiwa = japanese.components(kEraYear, utc(2019, 4, 30, 15, 0));
    EXPECT_EQ(reiwa.era, 236);
    EXPECT_EQ(reiwa.year, 1);
    EXPECT_EQ(reiwa.month, 5);
    EXPECT_EQ(reiwa.day, 1);
    EXPECT_EQ(japanese.component(CalendarUnit::Year, utc(2026, 12, 14)), 8);

    DateComponents c;
    c.era = 236;
    c.year = 8;
    c.month = 12;
    c.day = 14;
    EXPECT_EQ(iso(*japanese.dateFromComponents(c)), iso(utc(2026, 12, 13, 15)));

    Calendar buddhist("buddhist", "GMT", "th_TH");
    EXPECT_EQ(buddhist.component(CalendarUnit::Year, utc(2026, 12, 14)), 2569);

    EXPECT_EQ(Calendar("no-such-calendar", "GMT", "en_US").calendarIdentifier(), "gregorian");
    EXPECT_EQ(Calendar("iso8601", "GMT", "en_US").calendarIdentifier(), "iso8601");
}

TEST(CalendarTest, RangesOfUnits) {
    struct Case {
        CalendarUnit smaller, larger;
        Date date;
        ns::Range expected;
    };
    const Case cases[] = {
        {CalendarUnit::Day, CalendarUnit::Month, utc(2024, 2, 10), {1, 29}},
        {CalendarUnit::Day, CalendarUnit::Month, utc(2026, 2, 10), {1, 28}},
        {CalendarUnit::Day, CalendarUnit::Month, utc(2026, 4, 10), {1, 30}},
        {CalendarUnit::Day, CalendarUnit::Month, utc(2026, 12, 10), {1, 31}},
        {CalendarUnit::Day, CalendarUnit::Year, utc(2024, 6, 1), {1, 366}},
        {CalendarUnit::Month, CalendarUnit::Year, utc(2026, 6, 1), {1, 12}},
        {CalendarUnit::Hour, CalendarUnit::Day, utc(2026, 6, 1), {0, 24}},
        {CalendarUnit::Minute, CalendarUnit::Hour, utc(2026, 6, 1), {0, 60}},
        {CalendarUnit::Weekday, CalendarUnit::WeekOfMonth, utc(2026, 6, 1), {1, 7}},
        // March 2026 starts on a Sunday and runs over five weeks.
        {CalendarUnit::WeekOfMonth, CalendarUnit::Month, utc(2026, 3, 10), {1, 5}},
        {CalendarUnit::Year, CalendarUnit::Day, utc(2026, 6, 1), {}},
        {CalendarUnit::Day | CalendarUnit::Hour, CalendarUnit::Month, utc(2026, 6, 1), {}},
    };
    Calendar cal("gregorian", "GMT", "en_US");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<unsigned>(c.smaller) << " in "
                                          << static_cast<unsigned>(c.larger) << " at " << iso(c.date));
        EXPECT_EQ(cal.rangeOfUnit(c.smaller, c.larger, c.date), c.expected);
    }
}

TEST(CalendarTest, DaysStartAndCompareInTheCalendarsZone) {
    Calendar ny("gregorian", "America/New_York", "en_US");
    // Midnight before the spring-forward is still standard time.
    EXPECT_EQ(iso(ny.startOfDayForDate(utc(2026, 3, 8, 12))), iso(utc(2026, 3, 8, 5)));
    // 02:30 is skipped that day: setting it lands on the first moment after the gap.
    EXPECT_EQ(iso(*ny.dateBySettingHour(2, 30, 0, utc(2026, 3, 8, 12))), iso(utc(2026, 3, 8, 7)));
    EXPECT_EQ(iso(*ny.dateBySettingHour(23, 59, 59, utc(2026, 3, 8, 12))), iso(utc(2026, 3, 9, 3, 59, 59)));
    EXPECT_FALSE(ny.dateBySettingHour(24, 0, 0, utc(2026, 3, 8, 12)).has_value());

    // São Paulo skipped its midnight in 2018: the day started at 01:00.
    Calendar saoPaulo("gregorian", "America/Sao_Paulo", "pt_BR");
    EXPECT_EQ(iso(saoPaulo.startOfDayForDate(utc(2018, 11, 4, 15))), iso(utc(2018, 11, 4, 3)));

    // The same two moments are one day in Tokyo and two in New York.
    const Date a = utc(2026, 12, 13, 16), b = utc(2026, 12, 14, 14);
    EXPECT_TRUE(Calendar("gregorian", "Asia/Tokyo", "ja_JP").isDate(a, b));
    EXPECT_FALSE(ny.isDate(a, b));

    ns::ScopedClock clock(std::make_shared<ns::ManualClock>(utc(2026, 12, 14, 20).secondsSince1970));
    EXPECT_TRUE(ny.isDateInToday(utc(2026, 12, 14, 6)));
    EXPECT_FALSE(ny.isDateInToday(utc(2026, 12, 14, 4)));
}

TEST(CalendarTest, DifferencesBetweenDates) {
    Calendar cal("gregorian", "America/New_York", "en_US");
    constexpr auto kMonthDayHour = CalendarUnit::Month | CalendarUnit::Day | CalendarUnit::Hour;
    DateComponents forward = cal.components(kMonthDayHour, utc(2024, 1, 31, 17), utc(2024, 3, 1, 20));
    EXPECT_EQ(forward.month, 1);
    EXPECT_EQ(forward.day, 1);
    EXPECT_EQ(forward.hour, 3);
    DateComponents backward = cal.components(CalendarUnit::Day, utc(2026, 3, 9, 4), utc(2026, 3, 1, 5));
    EXPECT_EQ(backward.day, -8);
    // The spring-forward day is one day of 23 hours.
    DateComponents dst =
        cal.components(CalendarUnit::Day | CalendarUnit::Hour, utc(2026, 3, 8, 5), utc(2026, 3, 9, 4));
    EXPECT_EQ(dst.day, 1);
    EXPECT_EQ(dst.hour, 0);
}

TEST(CalendarTest, CopiesAreIndependentAndOneCalendarIsSharedAcrossThreads) {
    Calendar tokyo("gregorian", "Asia/Tokyo", "ja_JP");
    Calendar copy = tokyo;
    copy.setTimeZone("America/New_York");
    EXPECT_EQ(tokyo.timeZone(), "Asia/Tokyo");
    EXPECT_EQ(copy.timeZone(), "America/New_York");
    EXPECT_EQ(copy.locale(), "ja_JP");

    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                const Date d = utc(2026, 1 + (i + t) % 12, 1 + i % 28, 3);
                const DateComponents c = tokyo.components(kYMDHM, d);
                if (c.month != 1 + (i + t) % 12 || c.day != 1 + i % 28 || c.hour != 12) ++wrong[t];
                if (tokyo.dateFromComponents(c) != d) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// The system's Gregorian calendar is kept per thread between calls: a change of the system zone
// (TZ) is seen by the next call, and a change made to an answered copy is not.
TEST(CalendarTest, SystemGregorianFollowsZoneChangesAndCopiesStayApart) {
    const char* saved = std::getenv("TZ");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    const Date moment = utc(2026, 10, 24, 23, 30);  // Sunday 08:30 in Tokyo, 01:30 in Berlin
    struct Case {
        const char* zone;
        std::int64_t day;
        std::int64_t hour;
    };
    for (const Case& c : {Case{"Asia/Tokyo", 25, 8}, Case{"Europe/Berlin", 25, 1}, Case{"America/New_York", 24, 19},
                          Case{"Asia/Tokyo", 25, 8}}) {
        setenv("TZ", c.zone, 1);
        tzset();
        Calendar cal = Calendar::gregorian();
        EXPECT_EQ(cal.timeZone(), c.zone);
        const DateComponents got = cal.components(kYMDHM, moment);
        EXPECT_EQ(got.day, c.day) << c.zone;
        EXPECT_EQ(got.hour, c.hour) << c.zone;
        // A caller's change stays in its copy.
        cal.setTimeZone("GMT");
        EXPECT_EQ(Calendar::gregorian().timeZone(), c.zone);
        // Another thread opens its own for the same zone.
        std::string other;
        std::thread([&] { other = Calendar::gregorian().timeZone(); }).join();
        EXPECT_EQ(other, c.zone);
    }
    if (previous) {
        setenv("TZ", previous->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace

#include "platform/foundation/DateTemplate.h"

namespace {

TEST(DateTemplateTest, LocalePatternsAndDayNames) {
    EXPECT_EQ(ns::dateFormatFromTemplate("yMMMd", "en_US"), "MMM d, y");
    EXPECT_EQ(ns::dateFormatFromTemplate("yMMMd", "ja_JP"), "y年M月d日");
    // The hour of the locale's clock: 12 hours with a day period in en_US, 24 in ja_JP and de.
    EXPECT_EQ(ns::dateFormatFromTemplate("jm", "en_US"), "h:mm\u202Fa");  // a narrow no-break space
    EXPECT_EQ(ns::dateFormatFromTemplate("jm", "ja_JP"), "H:mm");
    EXPECT_EQ(ns::dateFormatFromTemplate("jm", "de_DE"), "HH:mm");

    EXPECT_EQ(ns::relativeDayName(0, "en_US"), "Today");
    EXPECT_EQ(ns::relativeDayName(1, "en_US"), "Tomorrow");
    EXPECT_EQ(ns::relativeDayName(0, "ja_JP"), "今日");
    EXPECT_EQ(ns::relativeDayName(5, "en_US"), "");
}

}  // namespace
