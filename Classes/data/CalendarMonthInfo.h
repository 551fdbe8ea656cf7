#pragma once
// The values of the calendar's month grid: today (TodayInfo), one month (MonthInfo), and the
// state of one day cell (CalendarDayButton) that the data manager fills before the calendar
// screen's cell redraws itself from it (updateButtonWithDayState, overridden by the screen's
// button). Plain values; a cell is touched on the main thread only.
#include <cstdint>

struct TodayInfo {
    std::int64_t year = 0;
    std::int64_t month = 0;  // 1-12
    std::int64_t mday = 0;
    std::int64_t wday = 0;  // 0 = Sunday
    bool operator==(const TodayInfo&) const = default;
};

struct MonthInfo {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t firstDayInWeek = 0;  // 0 = Sunday
    std::int64_t lastDayInWeek = 0;   // kept for the screens; the data manager does not set it
    std::int64_t maxMonthDay = 0;
    bool operator==(const MonthInfo&) const = default;
};

class CalendarDayButton {
public:
    // Day kinds (dayFlag).
    static constexpr std::int64_t kDayOfMonthBefore = 0;
    static constexpr std::int64_t kSunday = 1;
    static constexpr std::int64_t kSaturday = 2;
    static constexpr std::int64_t kToday = 3;
    static constexpr std::int64_t kWeekday = 4;
    static constexpr std::int64_t kDayOfMonthAfter = 5;

    virtual ~CalendarDayButton() = default;
    // Redraws the cell from the values below; the base draws nothing.
    virtual void updateButtonWithDayState() {}

    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::int64_t dayFlag = kWeekday;
    bool morning = false;
    bool afternoon = false;
    bool isSelectedView = false;
};
