// The calendar's date helpers: days of a month across the change from the Julian calendar, strict
// dates at local midnight in three zones, Gregorian fields whatever calendar the device uses.
#include <gtest/gtest.h>

#include "Classes/calendar/NSDateExtension+Calendar.h"
#include "tests/calendar/CalendarTestSupport.h"
#include "tests/support/ScopedDefaultLocale.h"

namespace {

using caltest::ScopedTimeZone;

TEST(CalendarDaysInMonth, LeapRulesAndMonthsOutsideTheYear) {
    struct Case {
        int year, month, days;
    };
    const Case cases[] = {
        {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {1700, 2, 28},  // Gregorian from 1582
        {1500, 2, 29}, {1582, 2, 28}, {1600, 2, 29}, {1752, 2, 29}, {1753, 2, 28},  // Julian before
        {1800, 2, 28}, {2024, 4, 30}, {1752, 9, 30},  {2024, 1, 31},
        {2024, 12, 31}, {2024, 0, 0}, {2024, 13, 0}, {2024, -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calendarDaysInMonth(c.year, c.month), c.days) << c.year << "/" << c.month;
    }
}

TEST(CalendarDates, DateFromYearMonthDayIsLocalMidnightOrNone) {
    for (const char* zone : {"Asia/Tokyo", "UTC", "Europe/Berlin"}) {
        ScopedTimeZone tz(zone);
        struct Case {
            int year, month, day;
            bool exists;
        };
        const Case cases[] = {
            {2024, 3, 5, true},   {2024, 2, 29, true},  {2024, 2, 30, false}, {2023, 2, 29, false},
            {2024, 13, 1, false}, {2024, 0, 10, false}, {2024, 4, 31, false}, {2024, 12, 31, true},
            {2024, 3, 31, true},  // the spring change in Berlin: midnight still exists
            {2024, 10, 27, true}, {2024, 1, 0, false},
            // The month lengths and the conversion are one calendar: what does not exist is none.
            {1700, 2, 29, false}, {1700, 3, 1, true}, {1500, 2, 29, true}, {1582, 10, 4, true},
            {1582, 10, 5, false}, {1582, 10, 10, false}, {1582, 10, 14, false}, {1582, 10, 15, true},
        };
        for (const auto& c : cases) {
            auto date = NSDateExtension::getDateFromYear(c.year, c.month, c.day);
            ASSERT_EQ(date.has_value(), c.exists) << zone << " " << c.year << "/" << c.month << "/" << c.day;
            if (!date) continue;
            if (c.year >= 1900) {  // the C library counts proleptic Gregorian days
                EXPECT_EQ(date->secondsSince1970, caltest::localMidnight(c.year, c.month, c.day).secondsSince1970)
                    << zone << " " << c.year << "/" << c.month << "/" << c.day;
            }
            auto parts = NSDateExtension::getComponents(*date);
            EXPECT_EQ(parts.year, c.year);
            EXPECT_EQ(parts.month, c.month);
            EXPECT_EQ(parts.day, c.day);
        }
        // Across the change the days follow each other: 4 and 15 October 1582 are one day apart.
        EXPECT_EQ(NSDateExtension::getDateFromYear(1582, 10, 15)->secondsSince1970 -
                      NSDateExtension::getDateFromYear(1582, 10, 4)->secondsSince1970,
                  86400.0)
            << zone;
    }
}

TEST(CalendarDates, GregorianWeekdays) {
    ScopedTimeZone tz("Europe/Berlin");
    struct Case {
        int year, month, day, weekday;  // 1 Sunday ... 7 Saturday
    };
    const Case cases[] = {{2024, 3, 5, 3}, {2024, 3, 1, 6}, {2024, 9, 1, 1}, {2014, 8, 13, 4}, {2000, 1, 1, 7},
                          {2024, 10, 27, 1}};
    for (const auto& c : cases) {
        auto date = NSDateExtension::getDateFromYear(c.year, c.month, c.day);
        ASSERT_TRUE(date);
        auto parts = NSDateExtension::getComponentsWeekDay(*date);
        EXPECT_EQ(parts.weekday, c.weekday) << c.year << "/" << c.month << "/" << c.day;
        EXPECT_EQ(parts.year, c.year);
    }
}

// A device set to the Japanese-imperial or Buddhist calendar reads the same Gregorian dates.
TEST(CalendarDates, DeviceCalendarDoesNotChangeTheYear) {
    ScopedTimeZone tz("Asia/Tokyo");
    for (const char* locale : {"ja_JP@calendar=japanese", "th_TH@calendar=buddhist"}) {
        testsupport::ScopedDefaultLocale device(locale);
        ASSERT_TRUE(device.ok());
        ASSERT_NE(ns::Calendar::currentCalendar().calendarIdentifier(), "gregorian") << locale;
        auto date = NSDateExtension::getDateFromYear(2024, 3, 5);
        ASSERT_TRUE(date) << locale;
        EXPECT_EQ(date->secondsSince1970, caltest::localMidnight(2024, 3, 5).secondsSince1970) << locale;
        auto parts = NSDateExtension::getComponentsWeekDay(*date);
        EXPECT_EQ(parts.year, 2024) << locale;
        EXPECT_EQ(parts.weekday, 3) << locale;
        EXPECT_FALSE(NSDateExtension::getDateFromYear(2024, 2, 30)) << locale;
    }
}

}  // namespace
