#include "platform/uikit/scrolling/DatePicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DateTemplate.h"

namespace ui {

namespace {

using ns::CalendarUnit;

cg::Rect withDefaultSize(const cg::Rect& frame) {
    if (frame.size.width == 0 && frame.size.height == 0) return {frame.origin, DatePicker::kDefaultSize};
    return frame;
}

// The pattern without its quoted literals, to find where fields stand.
std::string unquoted(const std::string& pattern) {
    std::string out;
    bool quoted = false;
    for (char c : pattern) {
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        out.push_back(quoted ? ' ' : c);
    }
    return out;
}

// The pattern with its commas (outside quotes) dropped and the blanks they leave joined:
// "EEE, MMM d" -> "EEE MMM d".
std::string withoutCommas(const std::string& pattern) {
    std::string out;
    bool quoted = false;
    for (char c : pattern) {
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == ',') continue;
        if (!quoted && c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    return out;
}

std::size_t positionOf(const std::string& pattern, const std::string& letters) {
    const std::size_t p = pattern.find_first_of(letters);
    return p == std::string::npos ? pattern.size() : p;
}

constexpr auto kDateUnits = CalendarUnit::Era | CalendarUnit::Year | CalendarUnit::Month | CalendarUnit::Day |
                            CalendarUnit::Hour | CalendarUnit::Minute | CalendarUnit::Second;

constexpr double kMaximumCountDown = 23 * 3600 + 59 * 60;

}  // namespace

DatePicker::DatePicker() : DatePicker(cg::Rect{}) {}

DatePicker::DatePicker(const cg::Rect& frame)
    : Control(withDefaultSize(frame)), calendar_(ns::Calendar::currentCalendar()) {
    picker_ = std::make_shared<PickerView>(cg::Rect{{0, 0}, bounds().size});
    picker_->setDataSource(static_cast<PickerViewDataSource*>(this));
    picker_->setDelegate(static_cast<PickerViewDelegate*>(this));
    date_ = ns::Date::now();
    countDownDuration_ = 60;
    rebuild();
}

DatePicker::~DatePicker() {
    picker_->setDataSource(static_cast<PickerViewDataSource*>(nullptr));
    picker_->setDelegate(static_cast<PickerViewDelegate*>(nullptr));
}

// ---------------------------------------------------------------- settings

void DatePicker::setDatePickerMode(DatePickerMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    rebuild();
}

void DatePicker::setDate(ns::Date date, bool animated) {
    date_ = clamped(date);
    if (mode_ == DatePickerMode::DateAndTime) {
        const ns::Calendar cal = displayCalendar();
        const auto row =
            cal.components(CalendarUnit::Day, firstDay_, cal.startOfDayForDate(shownDate(date_))).day;
        if (!row || *row < 0 || *row >= dayRows_) {
            // Past the ends of the day wheel: centre it on the new date.
            rebuild();
            return;
        }
    }
    if (mode_ == DatePickerMode::Date) {
        const auto era = displayCalendar().component(CalendarUnit::Era, shownDate(date_));
        if (era != era_) {
            rebuild();
            return;
        }
    }
    showDate(date_, animated);
}

void DatePicker::setMinimumDate(std::optional<ns::Date> date) {
    minimumDate_ = date;
    date_ = clamped(date_);
    rebuild();
}

void DatePicker::setMaximumDate(std::optional<ns::Date> date) {
    maximumDate_ = date;
    date_ = clamped(date_);
    rebuild();
}

void DatePicker::setMinuteInterval(int minutes) {
    if (minutes < 1 || minutes > 30 || 60 % minutes != 0 || minutes == minuteInterval_) return;
    minuteInterval_ = minutes;
    rebuild();
}

void DatePicker::setLocale(const std::string& locale) {
    locale_ = locale;
    rebuild();
}

void DatePicker::setCalendar(const ns::Calendar& calendar) {
    calendar_ = calendar;
    rebuild();
}

void DatePicker::setTimeZone(const std::string& timeZone) {
    timeZone_ = timeZone;
    rebuild();
}

void DatePicker::setCountDownDuration(double seconds) {
    countDownDuration_ = std::clamp(std::floor(seconds / 60) * 60, 60.0, kMaximumCountDown);
    if (mode_ == DatePickerMode::CountDownTimer) showDuration(false);
}

int DatePicker::componentForColumn(DatePickerColumn column) const {
    auto it = std::find(columns_.begin(), columns_.end(), column);
    return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
}

// ---------------------------------------------------------------- dates

ns::Calendar DatePicker::displayCalendar() const {
    ns::Calendar cal = calendar_;
    if (!timeZone_.empty()) cal.setTimeZone(timeZone_);
    return cal;
}

bool DatePicker::limitsApply() const {
    return !(minimumDate_ && maximumDate_ && *minimumDate_ > *maximumDate_);
}

std::optional<ns::Date> DatePicker::lowerLimit() const {
    return limitsApply() ? minimumDate_ : std::nullopt;
}

std::optional<ns::Date> DatePicker::upperLimit() const {
    return limitsApply() ? maximumDate_ : std::nullopt;
}

ns::Date DatePicker::clamped(ns::Date date) const {
    const auto lo = lowerLimit(), hi = upperLimit();
    if (lo && date < *lo) date = *lo;
    if (hi && date > *hi) date = *hi;
    return date;
}

ns::Date DatePicker::shownDate(ns::Date date) const {
    if (minuteInterval_ == 1) return date;
    const auto minute = displayCalendar().component(CalendarUnit::Minute, date);
    const double steps = std::round(static_cast<double>(minute) / minuteInterval_);
    const double rounded = steps * minuteInterval_;
    return date.addingTimeInterval((rounded - static_cast<double>(minute)) * 60);
}

// ---------------------------------------------------------------- wheels

void DatePicker::rebuild() {
    computeRanges();
    switch (mode_) {
        case DatePickerMode::Date: {
            // The locale's order of year, month and day.
            const std::string pattern = unquoted(ns::dateFormatFromTemplate("yMMMd", locale_));
            std::vector<std::pair<std::size_t, DatePickerColumn>> order = {
                {positionOf(pattern, "yY"), DatePickerColumn::Year},
                {positionOf(pattern, "ML"), DatePickerColumn::Month},
                {positionOf(pattern, "d"), DatePickerColumn::DayOfMonth},
            };
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            columns_.clear();
            for (const auto& entry : order) columns_.push_back(entry.second);
            break;
        }
        case DatePickerMode::DateAndTime:
        case DatePickerMode::Time: {
            columns_.clear();
            if (mode_ == DatePickerMode::DateAndTime) columns_.push_back(DatePickerColumn::Day);
            const std::string pattern = unquoted(ns::dateFormatFromTemplate("jm", locale_));
            const bool periodFirst = twelveHour_ && positionOf(pattern, "a") < positionOf(pattern, "hHkK");
            if (periodFirst) columns_.push_back(DatePickerColumn::AmPm);
            columns_.push_back(DatePickerColumn::Hour);
            columns_.push_back(DatePickerColumn::Minute);
            if (twelveHour_ && !periodFirst) columns_.push_back(DatePickerColumn::AmPm);
            break;
        }
        case DatePickerMode::CountDownTimer:
            columns_ = {DatePickerColumn::CountDownHours, DatePickerColumn::CountDownMinutes};
            break;
    }
    laidOutWidth_ = bounds().size.width;
    picker_->reloadAllComponents();
    if (mode_ == DatePickerMode::CountDownTimer) {
        showDuration(false);
    } else {
        showDate(date_, false);
    }
}

void DatePicker::computeRanges() {
    const ns::Calendar cal = displayCalendar();
    const ns::Date shown = shownDate(date_);

    const std::string hourPattern = unquoted(ns::dateFormatFromTemplate("j", locale_));
    twelveHour_ = hourPattern.find_first_of("hK") != std::string::npos;
    paddedHours_ = hourPattern.find("HH") != std::string::npos;
    ns::DateFormatter period("a", locale_, "GMT");
    amSymbol_ = period.format(ns::Date(0));
    pmSymbol_ = period.format(ns::Date(13 * 3600));

    // Years of the date's era, between the limits' years.
    era_ = cal.component(CalendarUnit::Era, shown);
    firstYear_ = 1;
    lastYear_ = 9999;
    const auto lo = lowerLimit(), hi = upperLimit();
    if (lo && cal.component(CalendarUnit::Era, *lo) == era_) {
        firstYear_ = cal.component(CalendarUnit::Year, *lo);
    }
    if (hi && cal.component(CalendarUnit::Era, *hi) == era_) {
        lastYear_ = std::max(firstYear_, cal.component(CalendarUnit::Year, *hi));
    }

    // Month names, from the first of each month of the date's year.
    monthNames_.clear();
    ns::DateFormatter monthFormat("MMMM", locale_, cal.timeZone(), cal.calendarIdentifier());
    const ns::Range months = cal.rangeOfUnit(CalendarUnit::Month, CalendarUnit::Year, shown);
    const std::size_t monthCount = months.found() ? months.length : 12;
    for (std::size_t m = 1; m <= monthCount; ++m) {
        ns::DateComponents c;
        c.era = era_;
        c.year = cal.component(CalendarUnit::Year, shown);
        c.month = static_cast<std::int64_t>(m);
        c.day = 1;
        c.hour = 12;
        const auto first = cal.dateFromComponents(c);
        monthNames_.push_back(first ? monthFormat.format(*first) : std::to_string(m));
    }

    // The days of DateAndTime.
    dayFormat_ =
        std::make_unique<ns::DateFormatter>(withoutCommas(ns::dateFormatFromTemplate("MMMEd", locale_)),
                                            locale_, cal.timeZone(), cal.calendarIdentifier());
    const ns::Date today = cal.startOfDayForDate(shown);
    const ns::Date first =
        lo ? cal.startOfDayForDate(*lo)
           : cal.dateByAddingUnit(CalendarUnit::Day, -kOpenDayRange, today).value_or(today);
    const ns::Date last =
        hi ? cal.startOfDayForDate(*hi)
           : cal.dateByAddingUnit(CalendarUnit::Day, kOpenDayRange, std::max(today, first)).value_or(today);
    firstDay_ = first;
    dayRows_ = static_cast<int>(cal.components(CalendarUnit::Day, first, last).day.value_or(0)) + 1;
}

void DatePicker::showDate(ns::Date date, bool animated) {
    if (mode_ == DatePickerMode::CountDownTimer) return;
    const ns::Calendar cal = displayCalendar();
    const ns::Date shown = shownDate(date);
    const ns::DateComponents c = cal.components(kDateUnits, shown);
    const int hour = static_cast<int>(c.hour.value_or(0));
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
        int row = 0;
        switch (columns_[static_cast<std::size_t>(i)]) {
            case DatePickerColumn::Month:
                row = static_cast<int>(c.month.value_or(1) - 1);
                break;
            case DatePickerColumn::DayOfMonth:
                row = static_cast<int>(c.day.value_or(1) - 1);
                break;
            case DatePickerColumn::Year:
                row = static_cast<int>(c.year.value_or(firstYear_) - firstYear_);
                break;
            case DatePickerColumn::Day:
                row = static_cast<int>(
                    cal.components(CalendarUnit::Day, firstDay_, cal.startOfDayForDate(shown))
                        .day.value_or(0));
                break;
            case DatePickerColumn::Hour:
                row = twelveHour_ ? hour % 12 : hour;
                break;
            case DatePickerColumn::Minute:
                row = static_cast<int>(c.minute.value_or(0)) / minuteInterval_;
                break;
            case DatePickerColumn::AmPm:
                row = hour >= 12 ? 1 : 0;
                break;
            case DatePickerColumn::CountDownHours:
            case DatePickerColumn::CountDownMinutes:
                break;
        }
        const int rows = picker_->numberOfRowsInComponent(i);
        picker_->selectRow(std::clamp(row, 0, std::max(0, rows - 1)), i, animated);
    }
}

void DatePicker::showDuration(bool animated) {
    const int minutes = static_cast<int>(countDownDuration_ / 60);
    picker_->selectRow(minutes / 60, componentForColumn(DatePickerColumn::CountDownHours), animated);
    picker_->selectRow((minutes % 60) / minuteInterval_,
                       componentForColumn(DatePickerColumn::CountDownMinutes), animated);
}

int DatePicker::rowOf(DatePickerColumn column) const {
    const int component = componentForColumn(column);
    return component < 0 ? 0 : std::max(0, picker_->selectedRowInComponent(component));
}

ns::Date DatePicker::dateFromWheels(bool* dayClamped) const {
    const ns::Calendar cal = displayCalendar();
    *dayClamped = false;
    if (mode_ == DatePickerMode::Date) {
        // The month and year of the wheels, the day clamped into the month, the time of day kept.
        const ns::DateComponents now = cal.components(kDateUnits, date_);
        ns::DateComponents c;
        c.era = era_;
        c.year = firstYear_ + rowOf(DatePickerColumn::Year);
        c.month = rowOf(DatePickerColumn::Month) + 1;
        c.day = 1;
        c.hour = 12;
        const ns::Range days = cal.rangeOfUnit(CalendarUnit::Day, CalendarUnit::Month,
                                               cal.dateFromComponents(c).value_or(date_));
        const std::int64_t lastDay = days.found() ? static_cast<std::int64_t>(days.length) : 31;
        const std::int64_t day = rowOf(DatePickerColumn::DayOfMonth) + 1;
        *dayClamped = day > lastDay;
        c.day = std::min(day, lastDay);
        c.hour = now.hour;
        c.minute = now.minute;
        c.second = now.second;
        const auto result = cal.dateFromComponents(c);
        return result
                   ? result->addingTimeInterval(date_.secondsSince1970 - std::floor(date_.secondsSince1970))
                   : date_;
    }
    const int hourRow = rowOf(DatePickerColumn::Hour);
    const int hour = twelveHour_ ? hourRow % 12 + (rowOf(DatePickerColumn::AmPm) == 1 ? 12 : 0) : hourRow;
    const int minute = rowOf(DatePickerColumn::Minute) * minuteInterval_;
    ns::Date day = date_;
    if (mode_ == DatePickerMode::DateAndTime) {
        day =
            cal.dateByAddingUnit(CalendarUnit::Day, rowOf(DatePickerColumn::Day), firstDay_).value_or(date_);
    }
    return cal.dateBySettingHour(hour, minute, 0, day).value_or(date_);
}

// ---------------------------------------------------------------- picker data

int DatePicker::numberOfComponentsInPickerView(PickerView& pickerView) {
    (void)pickerView;
    return static_cast<int>(columns_.size());
}

int DatePicker::numberOfRowsInComponent(PickerView& pickerView, int component) {
    (void)pickerView;
    if (component < 0 || component >= static_cast<int>(columns_.size())) return 0;
    switch (columns_[static_cast<std::size_t>(component)]) {
        case DatePickerColumn::Month:
            return static_cast<int>(monthNames_.size());
        case DatePickerColumn::DayOfMonth:
            return 31;
        case DatePickerColumn::Year:
            return static_cast<int>(lastYear_ - firstYear_ + 1);
        case DatePickerColumn::Day:
            return dayRows_;
        case DatePickerColumn::Hour:
            return twelveHour_ ? 12 : 24;
        case DatePickerColumn::Minute:
        case DatePickerColumn::CountDownMinutes:
            return 60 / minuteInterval_;
        case DatePickerColumn::AmPm:
            return 2;
        case DatePickerColumn::CountDownHours:
            return 24;
    }
    return 0;
}

std::optional<double> DatePicker::widthForComponent(PickerView& pickerView, int component) {
    if (component < 0 || component >= static_cast<int>(columns_.size())) return std::nullopt;
    // Shares of the free width: the day and month names need room, numbers little.
    auto share = [](DatePickerColumn column) {
        switch (column) {
            case DatePickerColumn::Day:
                return 3.0;
            case DatePickerColumn::Month:
                return 2.0;
            case DatePickerColumn::Year:
                return 1.5;
            default:
                return 1.0;
        }
    };
    double total = 0;
    for (DatePickerColumn column : columns_) total += share(column);
    const double free = pickerView.bounds().size.width -
                        (static_cast<double>(columns_.size()) + 1) * PickerView::kComponentSpacing;
    return std::max(0.0, free) * share(columns_[static_cast<std::size_t>(component)]) / total;
}

std::string DatePicker::number(int value, bool twoDigits) const {
    char buf[16];
    std::snprintf(buf, sizeof buf, twoDigits ? "%02d" : "%d", value);
    return buf;
}

std::string DatePicker::titleForRow(PickerView& pickerView, int row, int component) {
    (void)pickerView;
    if (component < 0 || component >= static_cast<int>(columns_.size()) || row < 0) return {};
    switch (columns_[static_cast<std::size_t>(component)]) {
        case DatePickerColumn::Month:
            return static_cast<std::size_t>(row) < monthNames_.size()
                       ? monthNames_[static_cast<std::size_t>(row)]
                       : std::string();
        case DatePickerColumn::DayOfMonth:
            return number(row + 1, false);
        case DatePickerColumn::Year:
            return std::to_string(firstYear_ + row);
        case DatePickerColumn::Day: {
            const ns::Calendar cal = displayCalendar();
            const ns::Date day = cal.dateByAddingUnit(CalendarUnit::Day, row, firstDay_).value_or(firstDay_);
            if (cal.isDateInToday(day)) {
                const std::string today = ns::relativeDayName(0, locale_);
                if (!today.empty()) return today;
            }
            return dayFormat_ ? dayFormat_->format(day) : std::string();
        }
        case DatePickerColumn::Hour: {
            if (twelveHour_) return number(row == 0 ? 12 : row, false);
            return number(row, paddedHours_);
        }
        case DatePickerColumn::Minute:
        case DatePickerColumn::CountDownMinutes:
            return number(row * minuteInterval_, true);
        case DatePickerColumn::AmPm:
            return row == 0 ? amSymbol_ : pmSymbol_;
        case DatePickerColumn::CountDownHours:
            return number(row, false);
    }
    return {};
}

void DatePicker::didSelectRow(PickerView& pickerView, int row, int component) {
    (void)pickerView;
    (void)row;
    (void)component;
    auto keep = sharedView();  // an action may drop the picker
    if (mode_ == DatePickerMode::CountDownTimer) {
        const int hours = rowOf(DatePickerColumn::CountDownHours);
        const int minutes = rowOf(DatePickerColumn::CountDownMinutes) * minuteInterval_;
        double duration = hours * 3600.0 + minutes * 60.0;
        if (duration < 60) {
            // No zero count-down: the minutes move on to the first step.
            duration = minuteInterval_ * 60.0;
            picker_->selectRow(1, componentForColumn(DatePickerColumn::CountDownMinutes), true);
        }
        if (duration == countDownDuration_) return;
        countDownDuration_ = duration;
        sendActionsForControlEvents(ControlEvent::ValueChanged);
        return;
    }

    bool dayClamped = false;
    const ns::Date wanted = dateFromWheels(&dayClamped);
    ns::Date allowed = clamped(wanted);
    if (allowed != wanted && minuteInterval_ > 1) {
        // Back inside the limits on a minute the wheels can show: the first step at or after the
        // minimum, the last one at or before the maximum.
        const ns::Calendar cal = displayCalendar();
        const int minute = static_cast<int>(cal.component(CalendarUnit::Minute, allowed));
        const int hour = static_cast<int>(cal.component(CalendarUnit::Hour, allowed));
        const ns::Date floorStep =
            cal.dateBySettingHour(hour, minute - minute % minuteInterval_, 0, allowed).value_or(allowed);
        const ns::Date ceilStep =
            floorStep < allowed ? floorStep.addingTimeInterval(minuteInterval_ * 60.0) : floorStep;
        if (wanted < allowed) {
            if (const auto hi = upperLimit(); !hi || ceilStep <= *hi) allowed = ceilStep;
        } else if (const auto lo = lowerLimit(); !lo || floorStep >= *lo) {
            allowed = floorStep;
        }
    }
    if (dayClamped || allowed != wanted) showDate(allowed, true);
    if (allowed == date_) return;
    date_ = allowed;
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

// ---------------------------------------------------------------- view

void DatePicker::attachPicker() {
    if (picker_->superview().get() != this) addSubview(picker_);
}

void DatePicker::didMoveToSuperview() {
    Control::didMoveToSuperview();
    if (superview()) attachPicker();
}

void DatePicker::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    picker_->setUserInteractionEnabled(enabled);
}

cg::Size DatePicker::sizeThatFits(cg::Size size) const {
    (void)size;
    return kDefaultSize;
}

void DatePicker::layoutSubviews() {
    attachPicker();
    picker_->setFrame(bounds());
    if (bounds().size.width != laidOutWidth_) {
        // The wheels' widths follow the control's.
        laidOutWidth_ = bounds().size.width;
        picker_->reloadAllComponents();
    }
}

}  // namespace ui
