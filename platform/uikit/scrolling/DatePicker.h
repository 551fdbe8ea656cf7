#pragma once
// ui::DatePicker: a control for choosing a date, a time, both, or a count-down duration on
// spinning wheels.
//
// Modes and wheels (a PickerView filling the control; the date picker is its data source and
// delegate):
//   Date            month, day and year, in the locale's order (en_US: month day year; ja_JP:
//                   year month day). The day wheel always has 31 rows; a day the month lacks
//                   snaps back to the month's last day.
//   DateAndTime     one wheel of days ("Mon Dec 14", "Today" for today), then hour and minute,
//                   with an AM/PM wheel where the locale keeps a 12-hour clock (placed where the
//                   locale writes the day period). The default.
//   Time            hour and minute (and AM/PM); the day stays the date's.
//   CountDownTimer  hours 0...23 and minutes 0...59 in steps of minuteInterval.
// Wheels are plain ranges, they do not repeat cyclically. The year wheel runs from the minimum
// date's year (else 1) to the maximum date's (else 9999); the day wheel of DateAndTime covers
// the days between the minimum and maximum dates, or 1000 days either side of the date when
// open-ended (it moves along when setDate goes past its ends). With a calendar of eras (the
// Japanese one) the year wheel counts years of the date's era.
//
// Values. date is clamped into [minimumDate, maximumDate] (both optional; while the minimum is
// later than the maximum neither applies). setDate moves the wheels (animated or not) and sends
// nothing; ValueChanged goes out when the person's spin or tap changed the date (or the count-down
// duration). When a spin lands outside the limits the wheels move back (animated) to the nearest
// allowed date, and that is the new value. The wheels show the date's minute rounded to the
// nearest multiple of minuteInterval; date keeps what was set until the person moves a wheel, then
// it takes the wheels' value (seconds zero).
//
// minuteInterval: 1 by default; a value outside 1...30 or not dividing 60 is ignored.
// countDownDuration: seconds, kept in whole minutes, from one minute (0 becomes 60) to 23:59.
// locale: "" for the system locale; decides the order, texts and 12/24-hour clock.
// calendar: a copy; the current calendar by default. timeZone: "" for the calendar's own zone.
// preferredDatePickerStyle is kept; datePickerStyle is always Wheels.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/controls/Control.h"
#include "platform/uikit/scrolling/PickerView.h"

namespace ui {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };
enum class DatePickerStyle { Automatic, Wheels, Compact, Inline };

// What a wheel of the date picker holds.
enum class DatePickerColumn {
    Month,
    DayOfMonth,
    Year,
    Day,  // the days of DateAndTime
    Hour,
    Minute,
    AmPm,
    CountDownHours,
    CountDownMinutes,
};

class DatePicker : public Control, private PickerViewDataSource, private PickerViewDelegate {
public:
    static constexpr cg::Size kDefaultSize = PickerView::kDefaultSize;
    static constexpr int kOpenDayRange = 1000;  // days either side without limits

    DatePicker();
    // A zero-sized frame becomes kDefaultSize at the same origin.
    explicit DatePicker(const cg::Rect& frame);
    ~DatePicker() override;

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode);

    ns::Date date() const { return date_; }
    void setDate(ns::Date date, bool animated = false);

    std::optional<ns::Date> minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<ns::Date> date);
    std::optional<ns::Date> maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<ns::Date> date);

    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int minutes);

    std::string locale() const { return locale_; }
    void setLocale(const std::string& locale);
    const ns::Calendar& calendar() const { return calendar_; }
    void setCalendar(const ns::Calendar& calendar);
    std::string timeZone() const { return timeZone_; }
    void setTimeZone(const std::string& timeZone);

    double countDownDuration() const { return countDownDuration_; }
    void setCountDownDuration(double seconds);

    DatePickerStyle preferredDatePickerStyle() const { return preferredStyle_; }
    void setPreferredDatePickerStyle(DatePickerStyle style) { preferredStyle_ = style; }
    DatePickerStyle datePickerStyle() const { return DatePickerStyle::Wheels; }

    // The wheels, left to right, and the picker view that shows them.
    const std::vector<DatePickerColumn>& columns() const { return columns_; }
    // The picker component of a column; -1 when the mode has no such wheel.
    int componentForColumn(DatePickerColumn column) const;
    const std::shared_ptr<PickerView>& pickerView() const { return picker_; }

    // ---------------------------------------------------------------- view
    void setEnabled(bool enabled) override;
    void didMoveToSuperview() override;
    cg::Size sizeThatFits(cg::Size size) const override;
    void layoutSubviews() override;

private:
    // PickerViewDataSource / PickerViewDelegate.
    int numberOfComponentsInPickerView(PickerView& pickerView) override;
    int numberOfRowsInComponent(PickerView& pickerView, int component) override;
    std::optional<double> widthForComponent(PickerView& pickerView, int component) override;
    std::string titleForRow(PickerView& pickerView, int row, int component) override;
    void didSelectRow(PickerView& pickerView, int row, int component) override;

    // The calendar in the zone the wheels show.
    ns::Calendar displayCalendar() const;
    // The limits in force: neither while the minimum is later than the maximum.
    bool limitsApply() const;
    std::optional<ns::Date> lowerLimit() const;
    std::optional<ns::Date> upperLimit() const;
    ns::Date clamped(ns::Date date) const;
    // The date the wheels show for `date` (minute rounded to the interval).
    ns::Date shownDate(ns::Date date) const;
    // Rebuilds the columns, the row ranges and texts, and reloads the picker.
    void rebuild();
    void computeRanges();
    // Moves every wheel to show `date` (or the count-down duration).
    void showDate(ns::Date date, bool animated);
    void showDuration(bool animated);
    // The date the wheels show now, clamping a day the month lacks (nullopt: no date mode).
    ns::Date dateFromWheels(bool* dayClamped) const;
    int rowOf(DatePickerColumn column) const;
    std::string number(int value, bool twoDigits) const;
    // The picker view becomes a subview once the control is in a view tree or laid out (adding a
    // subview needs the control's shared_ptr, which the constructor does not have yet).
    void attachPicker();

    std::shared_ptr<PickerView> picker_;
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    DatePickerStyle preferredStyle_ = DatePickerStyle::Automatic;
    ns::Date date_;
    std::optional<ns::Date> minimumDate_;
    std::optional<ns::Date> maximumDate_;
    int minuteInterval_ = 1;
    std::string locale_;
    ns::Calendar calendar_;
    std::string timeZone_;
    double countDownDuration_ = 0;

    // Derived at rebuild.
    std::vector<DatePickerColumn> columns_;
    bool twelveHour_ = false;
    std::string amSymbol_, pmSymbol_;
    bool paddedHours_ = false;                      // "00"..."23"
    std::unique_ptr<ns::DateFormatter> dayFormat_;  // the days of DateAndTime
    std::vector<std::string> monthNames_;
    std::int64_t firstYear_ = 1, lastYear_ = 9999;
    std::int64_t era_ = 1;  // the era the year wheel counts in
    ns::Date firstDay_;     // the start of the first row's day of the Day wheel
    int dayRows_ = 0;
    double laidOutWidth_ = -1;
};

}  // namespace ui
