// The event editor's begin and end pickers: the wheels (year, month, day and, unless all-day,
// hour and minute) by region, the popovers they open in, the end following the begin until the
// end picker is used, the all-day switch, and the two labels.
#include <algorithm>

#include "Classes/calendar/EventEditViewController.h"
#include "Classes/calendar/NSDateExtension+Calendar.h"
#include "Classes/data/CalendarDays.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"

namespace {

// These values are the wheel's column indexes. Hour and minute must stay last, because an all-day
// event drops them by reporting three columns instead of five.
enum Component { kYear = 0, kMonth = 1, kDay = 2, kHour = 3, kMinute = 4 };

// The year wheel's row of a year: base - 1, base, base + 1; a year outside them turns the wheel
// to the nearest row.
int yearRow(std::int64_t year, std::int64_t base) {
    // With base 2024, the years 2023, 2024 and 2025 give rows 0, 1 and 2, and 2030 is held at 2.
    // Only the row is limited; the caller's year is unchanged.
    return static_cast<int>(std::clamp<std::int64_t>(year - base + 1, 0, 2));
}

// The day wheel offers the days of the month that exist (October 1582 goes from the 4th to the
// 15th); a row past them (the wheel not yet reloaded for a shorter month) is the month's last day.
std::int64_t dayOfRow(std::int64_t year, std::int64_t month, std::int64_t row) {
    // The lower limit of 0 keeps the clamp's range valid even for a day count of 0. In April the
    // last row is 29, so a leftover row 30 gives the 30th.
    const std::int64_t last = std::max<std::int64_t>(calendardays::existingDaysInMonth(year, month) - 1, 0);
    return calendardays::dayAtPosition(year, month, std::clamp<std::int64_t>(row, 0, last));
}

}  // namespace

int EventEditViewController::numberOfComponentsInPickerView(ui::PickerView&) { return isAllday ? 3 : 5; }

int EventEditViewController::numberOfRowsInComponent(ui::PickerView& picker, int component) {
    switch (component) {
    case kYear: return 3;
    case kMonth: return 12;
    case kDay:
        // The count comes from the stored year and month, not from the wheel's current rows, so
        // those fields must be updated before the day column is reloaded.
        return static_cast<int>(isBeginPicker(picker) ? calendardays::existingDaysInMonth(beginyear, beginmonth)
                                                      : calendardays::existingDaysInMonth(endyear, endmonth));
    case kHour: return 24;
    case kMinute: return 60;
    default: return 0;
    }
}

std::string EventEditViewController::titleForRow(ui::PickerView& picker, int row, int component) {
    const bool japan = !isNonJapanRegion();
    const long r = row;
    switch (component) {
    case kYear: {
        // Row 1 is the base year, the inverse of yearRow: with base 2024, row 0 reads 2023.
        const long year = static_cast<long>((isBeginPicker(picker) ? baseBeginYear : baseEndYear) - 1 + r);
        return japan ? ns::format("%ld年", year) : ns::format("%ld", year);
    }
    case kMonth: return japan ? ns::format("%ld月", r + 1) : getEnglishMonthAbbreviation(r + 1);
    case kDay: {
        const long day = static_cast<long>(isBeginPicker(picker) ? dayOfRow(beginyear, beginmonth, r)
                                                                 : dayOfRow(endyear, endmonth, r));
        return japan ? ns::format("%ld日", day) : ns::format("%ld", day);
    }
    case kHour: return japan ? ns::format("%ld時", r) : ns::format("%ld:", r);
    case kMinute: return japan ? ns::format("%ld分", r) : ns::format("%ld", r);
    default: return {};
    }
}

std::optional<double> EventEditViewController::widthForComponent(ui::PickerView&, int component) {
    // Both layouts add up to the same width: 302 points for five columns and 190 for the three
    // all-day ones.
    if (isNonJapanRegion()) return component == kYear || component == kMonth ? 67 : 56;
    return component == kYear ? 78 : 56;
}

std::shared_ptr<ui::View> EventEditViewController::viewForRow(ui::PickerView& picker, int row, int component,
                                                              std::shared_ptr<ui::View> reusingView) {
    // The cast gives null both for no view and for a view that is not a label, and a new label is
    // made in either case. All properties are set again below, so a reused label keeps nothing
    // from its former column.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusingView);
    if (!label) label = std::make_shared<ui::Label>();
    const double width = widthForComponent(picker, component).value_or(56);
    label->setFrame(cg::Rect(0, 0, width, 25));
    label->setFont(ui::Font::systemFont(isNonJapanRegion() ? 20 : 17));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    label->setText(titleForRow(picker, row, component));
    return label;
}

// The row and column arguments are ignored; the wheel itself is read, whichever column moved. Year
// and month are stored first because the day column's row count and titles depend on them, and
// only after that reload does timeChanged read the day.
void EventEditViewController::didSelectRow(ui::PickerView& picker, int, int) {
    const bool begin = isBeginPicker(picker);
    const std::int64_t month = picker.selectedRowInComponent(kMonth) + 1;
    const std::int64_t year = (begin ? baseBeginYear : baseEndYear) + picker.selectedRowInComponent(kYear) - 1;
    if (begin) {
        beginmonth = month;
        beginyear = year;
    } else {
        endmonth = month;
        endyear = year;
    }
    picker.reloadComponent(kDay);
    timeChanged(picker);
}

// Copies the wheel into the begin or end fields and rewrites the labels. dayOfRow needs the new
// year and month, so they are assigned before the day.
void EventEditViewController::timeChanged(ui::PickerView& picker) {
    const std::int64_t r0 = picker.selectedRowInComponent(kYear);
    const std::int64_t r1 = picker.selectedRowInComponent(kMonth);
    const std::int64_t r2 = picker.selectedRowInComponent(kDay);
    // All-day wheels have no hour and minute columns to ask, so both count as 0.
    const std::int64_t r3 = isAllday ? 0 : picker.selectedRowInComponent(kHour);
    const std::int64_t r4 = isAllday ? 0 : picker.selectedRowInComponent(kMinute);
    if (isBeginPicker(picker)) {
        beginyear = baseBeginYear + r0 - 1;
        beginmonth = r1 + 1;
        beginday = dayOfRow(beginyear, beginmonth, r2);
        beginHour = r3;
        beginMin = r4;
        // Until the end has been picked by hand, each change of the begin moves it. nextHourDay
        // returns a whole date along with the hour, so the end can fall on another day, month or
        // year than the begin.
        if (!endEdited && !isAllday) {
            std::int64_t hour = 0;
            const Day end = nextHourDay(Day{beginyear, beginmonth, beginday}, beginHour, &hour);
            endyear = end.year;
            endmonth = end.month;
            endday = end.day;
            endHour = hour;
            endTimePickerView->reloadAllComponents();
            // Turning the end wheel from code must not count as a user's choice. This relies on
            // selectRow not calling didSelectRow, as in UIKit; otherwise endEdited would be set
            // and the end would stop following.
            turnPicker(*endTimePickerView, endyear, endmonth, endday, endHour, endMin, true);
        }
    } else {
        endyear = baseEndYear + r0 - 1;
        endmonth = r1 + 1;
        endday = dayOfRow(endyear, endmonth, r2);
        endHour = r3;
        endMin = r4;
        endEdited = true;
    }
    refreshTimeLabels();
}

// Switching on stretches the event over the begin day, 0:00 to 23:59, and drops a later end date.
// The former times are not kept, so switching off leaves these values in place.
void EventEditViewController::alldayClick() {
    isAllday = allDayBtn->isOn();
    if (isAllday) {
        beginHour = 0;
        beginMin = 0;
        endyear = beginyear;
        endmonth = beginmonth;
        endday = beginday;
        endHour = 23;
        endMin = 59;
        refreshTimeLabels();
    }
    // Needed in both directions, since the wheels change between three and five columns.
    reloadTimePickView();
}

void EventEditViewController::reloadTimePickView() {
    // Both wheels must exist, as each is reloaded before it is turned: the new column and row
    // counts have to be in place before rows are selected.
    if (!beginTimePickerView || !endTimePickerView) return;
    beginTimePickerView->reloadAllComponents();
    turnPicker(*beginTimePickerView, beginyear, beginmonth, beginday, beginHour, beginMin, false);
    endTimePickerView->reloadAllComponents();
    turnPicker(*endTimePickerView, endyear, endmonth, endday, endHour, endMin, false);
}

void EventEditViewController::turnPicker(ui::PickerView& picker, std::int64_t year, std::int64_t month,
                                         std::int64_t day, std::int64_t hour, std::int64_t minute, bool animated) {
    picker.selectRow(yearRow(year, isBeginPicker(picker) ? baseBeginYear : baseEndYear), kYear, animated);
    picker.selectRow(static_cast<int>(month - 1), kMonth, animated);
    // The row is the day's position among existing days, not day - 1: 15 October 1582 follows the
    // 4th and sits in row 4.
    picker.selectRow(static_cast<int>(calendardays::positionOfDay(year, month, day)), kDay, animated);
    if (isAllday) return;
    picker.selectRow(static_cast<int>(hour), kHour, animated);
    picker.selectRow(static_cast<int>(minute), kMinute, animated);
}

void EventEditViewController::refreshTimeLabels() {
    StorageServiceLogic::beginOrEndTimeSetTitleByButton(startLabel, beginyear, beginmonth, beginday, beginHour, beginMin);
    StorageServiceLogic::beginOrEndTimeSetTitleByButton(endLabel, endyear, endmonth, endday, endHour, endMin);
}

void EventEditViewController::openTimePicker(bool begin) {
    if (isAllday) return;
    auto picker = begin ? beginTimePickerView : endTimePickerView;
    auto anchor = begin ? startLabel : endLabel;
    if (!picker || !anchor) return;
    auto holder = std::make_shared<ui::ViewController>();
    holder->view()->setFrame(cg::Rect(0, 0, kPickerWidth, kPickerHeight));
    // The same picker is moved into a new holder on each opening, so it has to leave the previous
    // holder's view first. Its rows stay as they were last turned.
    picker->removeFromSuperview();
    picker->setFrame(cg::Rect(0, 0, kPickerWidth, kPickerHeight));
    holder->view()->addSubview(picker);
    holder->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    holder->setPreferredContentSize({kPickerWidth, kPickerHeight});
    // The popover style is set before this call because UIKit provides the popover controller only
    // for that style. It also needs the source view and rectangle before presentation, to know
    // where the arrow points.
    auto popover = holder->popoverPresentationController();
    popover->setSourceView(anchor);
    popover->setSourceRect(anchor->bounds());
    popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Down);
    presentViewController(holder, true);
}
