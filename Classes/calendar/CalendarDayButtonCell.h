#pragma once
// CalendarDayButtonCell: one day cell of the month grid. The data layer's filler
// (CalendarDataManager::redrawCalendar) sets the values of CalendarDayButton and then calls
// updateButtonWithDayState, which rebuilds the four image views from them: the day image (by
// dayFlag and day), the morning and afternoon marks and the selection mark, in that order, each
// replacing the one drawn before. A touch-up-inside reports the cell to the delegate's
// toggleCalendarButton.
//
// Main thread only. The delegate is held weakly; the cell owns its image views.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "Classes/data/CalendarMonthInfo.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"

class CalendarDayButtonCell;

class CalendarDayButtonDelegate {
public:
    virtual ~CalendarDayButtonDelegate() = default;
    virtual void toggleCalendarButton(CalendarDayButtonCell& sender) = 0;
};

class CalendarDayButtonCell : public ui::Button, public CalendarDayButton {
public:
    static constexpr const char* kMorningImage = "cal_event_morning";
    static constexpr const char* kAfternoonImage = "cal_event_afternoon";
    static constexpr const char* kSelectedImage = "cal_cursol";
    static constexpr double kMarkSize = 44.0;

    CalendarDayButtonCell();
    // A cell with the frame, light grey, whose touch-up-inside sends toggleCalendarButton with
    // the cell to the delegate. All values start at 0 / false / none.
    static std::shared_ptr<CalendarDayButtonCell> initCalendarButtonWithFrame(
        const cg::Rect& frame, std::weak_ptr<CalendarDayButtonDelegate> delegate);

    // The day image's name of a kind and day ("c%02ld_weekday", ...); none for kinds 6 and above.
    static std::optional<std::string> dayImageName(std::int64_t dayFlag, std::int64_t day);

    void updateButtonWithDayState() override;

    std::int64_t btnid = 0;
    std::shared_ptr<ui::ImageView> dayView;
    std::shared_ptr<ui::ImageView> morningView;
    std::shared_ptr<ui::ImageView> afternoonView;
    std::shared_ptr<ui::ImageView> selectedView;

private:
    void showImage(std::size_t slot, std::shared_ptr<ui::ImageView>& member, const std::optional<std::string>& name,
                   const cg::Rect& frame);

    std::array<std::shared_ptr<ui::ImageView>, 4> imageViews_;
    std::array<std::string, 4> imageNames_;
};
