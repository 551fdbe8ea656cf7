// The date picker driven as a person would: spinning its wheels, plus the values set from code.

#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/DatePicker.h"
#include "tests/platform/uikit_scrolling/ScrollingFixture.h"
#include "tests/support/Dates.h"

namespace {

using ui::DatePicker;
using ui::DatePickerColumn;
using ui::DatePickerMode;
using Columns = std::vector<DatePickerColumn>;
using Titles = std::vector<std::string>;

using testsupport::utc;

// Monday 2026-12-14, 09:05 in New York, 23:05 in Tokyo.
const ns::Date kMonday = utc(2026, 12, 14, 14, 5);

class DatePickerTest : public uitest::ScrollingTest {
protected:
    // A picker in `zone` and `locale` showing `date`, on screen, counting ValueChanged.
    std::shared_ptr<DatePicker> makePicker(DatePickerMode mode, const std::string& locale = "en_US",
                                           const std::string& zone = "America/New_York",
                                           ns::Date date = kMonday) {
        auto dp = std::make_shared<DatePicker>(cg::Rect{100, 100, 320, 216});
        dp->setCalendar(ns::Calendar("gregorian", zone, locale));
        dp->setLocale(locale);
        dp->setDatePickerMode(mode);
        dp->setDate(date);
        dp->addTarget(
            nullptr, [this](ui::Control&, ui::Event*) { ++changes; }, ui::ControlEvent::ValueChanged);
        root->addSubview(dp);
        root->layoutIfNeeded();
        return dp;
    }

    // The title shown in the band of each wheel, left to right.
    static Titles selectedTitles(const DatePicker& dp) {
        auto picker = dp.pickerView();
        picker->layoutIfNeeded();
        Titles titles;
        for (int c = 0; c < picker->numberOfComponents(); ++c) {
            auto label = std::dynamic_pointer_cast<ui::Label>(
                picker->viewForRow(picker->selectedRowInComponent(c), c));
            titles.push_back(label ? label->text() : "<no label>");
        }
        return titles;
    }
    static int selectedRow(const DatePicker& dp, DatePickerColumn column) {
        return dp.pickerView()->selectedRowInComponent(dp.componentForColumn(column));
    }

    // Drags a wheel by `rows` rows (positive: towards later rows), ending with the finger nearly
    // at rest, and lets the wheels settle.
    void spin(const DatePicker& dp, DatePickerColumn column, int rows) {
        auto picker = dp.pickerView();
        const int c = dp.componentForColumn(column);
        ASSERT_GE(c, 0);
        const cg::Rect f = picker->frameForComponent(c);
        const cg::Rect band = picker->selectionBandForComponent(c);
        const double x = f.origin.x + f.size.width / 2, from = band.origin.y + band.size.height / 2 + 48;
        const double distance = rows * picker->rowSizeForComponent(c).height;
        const int steps = std::max(1, static_cast<int>(std::abs(distance) / 8));
        std::vector<cg::Point> path;
        for (int i = 0; i <= steps; ++i) path.push_back({x, from - distance * i / steps});
        ui::TestInput::drag(picker, path, 0.1 * steps);
        settle();
    }

    // The date's wall time in New York as "2026-12-14 09:05:00".
    static std::string newYork(ns::Date date) {
        ns::Calendar cal("gregorian", "America/New_York", "en_US");
        const auto c =
            cal.components(ns::CalendarUnit::Year | ns::CalendarUnit::Month | ns::CalendarUnit::Day |
                               ns::CalendarUnit::Hour | ns::CalendarUnit::Minute | ns::CalendarUnit::Second,
                           date);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                      static_cast<long long>(*c.year), static_cast<long long>(*c.month),
                      static_cast<long long>(*c.day), static_cast<long long>(*c.hour),
                      static_cast<long long>(*c.minute), static_cast<long long>(*c.second));
        return buf;
    }

    int changes = 0;
};

// ---------------------------------------------------------------- wheels and texts

TEST_F(DatePickerTest, WheelsFollowTheModeTheLocaleAndTheTimeZone) {
    struct Case {
        DatePickerMode mode;
        const char* locale;
        const char* zone;
        Columns columns;
        Titles titles;
    };
    using C = DatePickerColumn;
    const Case cases[] = {
        {DatePickerMode::Date,
         "en_US",
         "America/New_York",
         {C::Month, C::DayOfMonth, C::Year},
         {"December", "14", "2026"}},
        {DatePickerMode::Date,
         "ja_JP",
         "Asia/Tokyo",
         {C::Year, C::Month, C::DayOfMonth},
         {"2026", "12月", "14"}},
        {DatePickerMode::DateAndTime,
         "en_US",
         "America/New_York",
         {C::Day, C::Hour, C::Minute, C::AmPm},
         {"Mon Dec 14", "9", "05", "AM"}},
        // The same moment in Tokyo is late in the evening: 12 hours in English, 24 in Japanese.
        {DatePickerMode::DateAndTime,
         "en_US",
         "Asia/Tokyo",
         {C::Day, C::Hour, C::Minute, C::AmPm},
         {"Mon Dec 14", "11", "05", "PM"}},
        {DatePickerMode::DateAndTime,
         "ja_JP",
         "Asia/Tokyo",
         {C::Day, C::Hour, C::Minute},
         {"12月14日(月)", "23", "05"}},
        {DatePickerMode::Time, "en_US", "America/New_York", {C::Hour, C::Minute, C::AmPm}, {"9", "05", "AM"}},
        {DatePickerMode::Time, "de_DE", "Europe/Berlin", {C::Hour, C::Minute}, {"15", "05"}},
        {DatePickerMode::CountDownTimer,
         "en_US",
         "America/New_York",
         {C::CountDownHours, C::CountDownMinutes},
         {"0", "01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone + " mode " +
                     std::to_string(static_cast<int>(c.mode)));
        auto dp = makePicker(c.mode, c.locale, c.zone);
        EXPECT_EQ(dp->columns(), c.columns);
        EXPECT_EQ(dp->pickerView()->numberOfComponents(), static_cast<int>(c.columns.size()));
        EXPECT_EQ(selectedTitles(*dp), c.titles);
        if (int hour = dp->componentForColumn(C::Hour); hour >= 0) {
            EXPECT_EQ(dp->pickerView()->numberOfRowsInComponent(hour), c.columns.back() == C::AmPm ? 12 : 24);
        }
        dp->removeFromSuperview();
    }
}

TEST_F(DatePickerTest, TodayAndTheZoneOfTheWheels) {
    // The fixture's clock: 2023-11-14 22:13:20 UTC, 17:13 in New York, 07:13 the next day in Tokyo.
    auto dp = makePicker(DatePickerMode::DateAndTime, "en_US", "America/New_York", ns::Date::now());
    EXPECT_EQ(selectedTitles(*dp), (Titles{"Today", "5", "13", "PM"}));
    auto nextDay = std::dynamic_pointer_cast<ui::Label>(
        dp->pickerView()->viewForRow(selectedRow(*dp, DatePickerColumn::Day) + 1, 0));
    ASSERT_TRUE(nextDay);
    EXPECT_EQ(nextDay->text(), "Wed Nov 15");

    // The picker's own zone wins over the calendar's; "" goes back to the calendar's.
    dp->setTimeZone("Asia/Tokyo");
    EXPECT_EQ(selectedTitles(*dp), (Titles{"Today", "7", "13", "AM"}));
    dp->setTimeZone("");
    EXPECT_EQ(selectedTitles(*dp), (Titles{"Today", "5", "13", "PM"}));
    EXPECT_EQ(changes, 0);
}

// ---------------------------------------------------------------- values from code

TEST_F(DatePickerTest, DatesFromCodeAreClampedAndSendNothing) {
    auto dp = makePicker(DatePickerMode::Date);
    const ns::Date min = utc(2026, 12, 10, 13), max = utc(2026, 12, 20, 23);
    dp->setMinimumDate(min);
    dp->setMaximumDate(max);
    EXPECT_EQ(dp->date(), kMonday);  // already inside

    dp->setDate(utc(2026, 1, 1));
    EXPECT_EQ(dp->date(), min);
    EXPECT_EQ(selectedTitles(*dp), (Titles{"December", "10", "2026"}));
    dp->setDate(utc(2030, 1, 1), true);
    EXPECT_EQ(dp->date(), max);
    EXPECT_EQ(selectedRow(*dp, DatePickerColumn::DayOfMonth), 19);  // at once, the wheel still turning
    settle();
    EXPECT_EQ(selectedTitles(*dp), (Titles{"December", "20", "2026"}));
    // A minimum later than the date moves the date.
    dp->setMaximumDate(std::nullopt);
    dp->setMinimumDate(utc(2026, 12, 25));
    EXPECT_EQ(dp->date(), *dp->minimumDate());
    dp->setMinimumDate(std::nullopt);
    dp->setDate(utc(1999, 7, 4, 16));
    EXPECT_EQ(selectedTitles(*dp), (Titles{"July", "4", "1999"}));
    settle();
    EXPECT_EQ(changes, 0);
}

TEST_F(DatePickerTest, AMinimumLaterThanTheMaximumLeavesBothOutOfForce) {
    auto dp = makePicker(DatePickerMode::DateAndTime);
    dp->setMinimumDate(utc(2026, 12, 20));  // moves the date there
    dp->setMaximumDate(utc(2026, 12, 10));
    EXPECT_EQ(dp->date(), utc(2026, 12, 20));
    EXPECT_EQ(dp->pickerView()->numberOfRowsInComponent(dp->componentForColumn(DatePickerColumn::Day)),
              2 * DatePicker::kOpenDayRange + 1);
    EXPECT_EQ(selectedTitles(*dp), (Titles{"Sat Dec 19", "7", "00", "PM"}));
    dp->setDate(utc(2027, 3, 1, 17));
    EXPECT_EQ(dp->date(), utc(2027, 3, 1, 17));
    spin(*dp, DatePickerColumn::Hour, 1);
    EXPECT_EQ(newYork(dp->date()), "2027-03-01 13:00:00");

    // Once the range is sound again it applies.
    dp->setMaximumDate(utc(2026, 12, 31));
    EXPECT_EQ(dp->date(), utc(2026, 12, 31));
}

TEST_F(DatePickerTest, MinuteIntervalRoundsTheWheelsUntilTheyMove) {
    struct Case {
        int minute;
        Titles shown;
    };
    const Case cases[] = {
        {7, {"Mon Dec 14", "10", "00", "AM"}},
        {8, {"Mon Dec 14", "10", "15", "AM"}},
        {53, {"Mon Dec 14", "11", "00", "AM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minute);
        auto dp = makePicker(DatePickerMode::DateAndTime, "en_US", "America/New_York",
                             utc(2026, 12, 14, 15, c.minute, 30));
        dp->setMinuteInterval(15);
        EXPECT_EQ(dp->pickerView()->numberOfRowsInComponent(dp->componentForColumn(DatePickerColumn::Minute)),
                  4);
        EXPECT_EQ(selectedTitles(*dp), c.shown);
        EXPECT_EQ(dp->date(), utc(2026, 12, 14, 15, c.minute, 30));  // kept until the wheels move
        dp->removeFromSuperview();
    }

    auto dp =
        makePicker(DatePickerMode::DateAndTime, "en_US", "America/New_York", utc(2026, 12, 14, 15, 8, 30));
    for (int ignored : {0, 7, 45, 60}) dp->setMinuteInterval(ignored);
    EXPECT_EQ(dp->minuteInterval(), 1);
    dp->setMinuteInterval(15);
    spin(*dp, DatePickerColumn::Hour, 1);
    EXPECT_EQ(newYork(dp->date()), "2026-12-14 11:15:00");
    EXPECT_EQ(changes, 1);
}

// ---------------------------------------------------------------- spinning

TEST_F(DatePickerTest, SpinningDateWheelsSnapsToTheMonthsLastDay) {
    auto dp = makePicker(DatePickerMode::Date, "en_US", "America/New_York", utc(2026, 11, 14, 14, 5));
    spin(*dp, DatePickerColumn::DayOfMonth, 17);  // to 31: November has 30 days
    EXPECT_EQ(newYork(dp->date()), "2026-11-30 09:05:00");
    EXPECT_EQ(selectedRow(*dp, DatePickerColumn::DayOfMonth), 29);
    EXPECT_EQ(changes, 1);

    spin(*dp, DatePickerColumn::Month, 1);
    EXPECT_EQ(newYork(dp->date()), "2026-12-30 09:05:00");
    spin(*dp, DatePickerColumn::DayOfMonth, 1);
    spin(*dp, DatePickerColumn::Year, -2);
    spin(*dp, DatePickerColumn::Month, -10);  // February 31, 2024: the 29th
    EXPECT_EQ(newYork(dp->date()), "2024-02-29 09:05:00");
    EXPECT_EQ(selectedTitles(*dp), (Titles{"February", "29", "2024"}));
    EXPECT_EQ(changes, 5);

    // A spin that comes back to the same date changes nothing.
    spin(*dp, DatePickerColumn::DayOfMonth, 2);  // the 31st again
    EXPECT_EQ(newYork(dp->date()), "2024-02-29 09:05:00");
    EXPECT_EQ(changes, 5);

    // Disabled, the wheels do not turn.
    dp->setEnabled(false);
    spin(*dp, DatePickerColumn::Month, 3);
    EXPECT_EQ(newYork(dp->date()), "2024-02-29 09:05:00");
    EXPECT_EQ(changes, 5);
}

TEST_F(DatePickerTest, SpinsPastTheLimitsSpringBackToTheNearestAllowedDate) {
    const ns::Date min = utc(2026, 12, 10, 13, 7), max = utc(2026, 12, 20, 23);  // 08:07 and 18:00
    auto dp = makePicker(DatePickerMode::Date);
    dp->setMinimumDate(min);
    dp->setMaximumDate(max);

    spin(*dp, DatePickerColumn::DayOfMonth, -6);  // December 8
    EXPECT_EQ(dp->date(), min);
    EXPECT_EQ(selectedTitles(*dp), (Titles{"December", "10", "2026"}));
    spin(*dp, DatePickerColumn::DayOfMonth, 14);  // December 24
    EXPECT_EQ(dp->date(), max);
    EXPECT_EQ(selectedTitles(*dp), (Titles{"December", "20", "2026"}));
    EXPECT_EQ(changes, 2);

    // With a 15-minute interval the wheels come back to the first step after the minimum.
    auto timed =
        makePicker(DatePickerMode::DateAndTime, "en_US", "America/New_York", utc(2026, 12, 10, 14, 15));
    timed->setMinuteInterval(15);
    timed->setMinimumDate(min);
    timed->setMaximumDate(max);
    EXPECT_EQ(timed->pickerView()->numberOfRowsInComponent(0), 11);  // December 10 to 20
    spin(*timed, DatePickerColumn::Hour, -2);                        // 07:15
    EXPECT_EQ(newYork(timed->date()), "2026-12-10 08:15:00");
    EXPECT_EQ(selectedTitles(*timed), (Titles{"Thu Dec 10", "8", "15", "AM"}));
    EXPECT_EQ(changes, 3);
}

TEST_F(DatePickerTest, SpinningDayHourAndPeriodWheels) {
    auto dp = makePicker(DatePickerMode::DateAndTime);
    spin(*dp, DatePickerColumn::AmPm, 1);
    EXPECT_EQ(newYork(dp->date()), "2026-12-14 21:05:00");
    spin(*dp, DatePickerColumn::Day, 2);
    EXPECT_EQ(newYork(dp->date()), "2026-12-16 21:05:00");
    spin(*dp, DatePickerColumn::Hour, -9);  // 12 PM
    EXPECT_EQ(newYork(dp->date()), "2026-12-16 12:05:00");
    spin(*dp, DatePickerColumn::Minute, 40);
    EXPECT_EQ(selectedTitles(*dp), (Titles{"Wed Dec 16", "12", "45", "PM"}));
    EXPECT_EQ(newYork(dp->date()), "2026-12-16 12:45:00");
    EXPECT_EQ(changes, 4);

    // Time mode keeps the day and moves the time.
    auto time = makePicker(DatePickerMode::Time);
    spin(*time, DatePickerColumn::Hour, 2);
    EXPECT_EQ(newYork(time->date()), "2026-12-14 11:05:00");
    EXPECT_EQ(changes, 5);
}

TEST_F(DatePickerTest, CountDownDurationInWholeMinutes) {
    auto dp = makePicker(DatePickerMode::CountDownTimer);
    struct Case {
        double set, kept;
        Titles shown;
    };
    const Case cases[] = {
        {5400, 5400, {"1", "30"}},
        {125.5, 120, {"0", "02"}},
        {0, 60, {"0", "01"}},
        {100000, 86340, {"23", "59"}},
    };
    for (const Case& c : cases) {
        dp->setCountDownDuration(c.set);
        EXPECT_EQ(dp->countDownDuration(), c.kept) << c.set;
        EXPECT_EQ(selectedTitles(*dp), c.shown) << c.set;
    }

    dp->setCountDownDuration(3600 + 20 * 60);
    dp->setMinuteInterval(5);
    EXPECT_EQ(selectedTitles(*dp), (Titles{"1", "20"}));
    spin(*dp, DatePickerColumn::CountDownHours, -1);
    EXPECT_EQ(dp->countDownDuration(), 20 * 60);
    EXPECT_EQ(changes, 1);
    // Down to zero: the minutes move on to the first step.
    spin(*dp, DatePickerColumn::CountDownMinutes, -4);
    EXPECT_EQ(dp->countDownDuration(), 5 * 60);
    EXPECT_EQ(selectedTitles(*dp), (Titles{"0", "05"}));
    EXPECT_EQ(changes, 2);
}

}  // namespace
