/*
 * Draws one day of the month grid from the values held in the cell and passes its taps on.
 * initCalendarButtonWithFrame builds the cell and wires the tap; later each
 * updateButtonWithDayState turns the day kind, the marks and the selection into image names and
 * hands them to showImage slot by slot. The slots of imageViews_ and imageNames_ belong together,
 * and the views have to exist before showImage runs, which the first update sees to.
 */
#include "Classes/calendar/CalendarDayButtonCell.h"

#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Image.h"

CalendarDayButtonCell::CalendarDayButtonCell() : ui::Button(ui::ButtonType::Custom) {
    dayFlag = 0;
}

std::shared_ptr<CalendarDayButtonCell> CalendarDayButtonCell::initCalendarButtonWithFrame(
    const cg::Rect& frame, std::weak_ptr<CalendarDayButtonDelegate> delegate) {
    auto cell = std::make_shared<CalendarDayButtonCell>();
    cell->setFrame(frame);
    ui::Control* control = cell.get();
    // The tap handler is stored in the cell's own control, so a strong pointer here would make the
    // cell keep itself alive.
    std::weak_ptr<CalendarDayButtonCell> weakCell = cell;
    control->addTarget(
        delegate.lock().get(),
        [delegate, weakCell](ui::Control&, ui::Event*) {
            auto target = delegate.lock();
            auto self = weakCell.lock();
            if (target && self) target->toggleCalendarButton(*self);
        },
        ui::ControlEvent::TouchUpInside, "toggleCalendarButton:");
    cell->setBackgroundColor(ui::Color::lightGray());
    return cell;
}

std::optional<std::string> CalendarDayButtonCell::dayImageName(std::int64_t dayFlag, std::int64_t day) {
    const char* pattern = nullptr;
    switch (dayFlag) {
        case kDayOfMonthBefore:
        case kDayOfMonthAfter:
            pattern = "c%02ld_otherday";
            break;
        case kSunday:
            pattern = "c%02ld_sunday";
            break;
        case kSaturday:
            pattern = "c%02ld_suturday";
            break;
        case kToday:
            pattern = "c%02ld_today";
            break;
        case kWeekday:
            pattern = "c%02ld_weekday";
            break;
        default:
            // Without a name showImage hides the day image, so an unknown kind shows no day
            // picture instead of the wrong one.
            return std::nullopt;
    }
    return ns::format(pattern, static_cast<long>(day));
}

// The four image views are made once, in drawing order (day image, morning mark, afternoon mark,
// selection), and kept: a redraw of the month page only changes their pictures and shows or hides
// them, so the 42 cells make and drop no views each time. A member is set while its view shows.
void CalendarDayButtonCell::showImage(std::size_t slot, std::shared_ptr<ui::ImageView>& member,
                                      const std::optional<std::string>& name, const cg::Rect& frame) {
    auto& view = imageViews_[slot];
    if (!name) {
        view->setHidden(true);
        member.reset();
        return;
    }
    // The picture is looked up only when the name differs from the slot's last one. The name
    // survives hiding, so a mark that goes off and on again needs no new lookup.
    if (imageNames_[slot] != *name) {
        view->setImage(ui::Image::named(*name));
        imageNames_[slot] = *name;
    }
    if (view->frame() != frame) view->setFrame(frame);
    view->setHidden(false);
    member = view;
}

void CalendarDayButtonCell::updateButtonWithDayState() {
    const cg::Rect mark(0, 0, kMarkSize, kMarkSize);
    // The four views are made together, so the first slot being empty means that none exists yet.
    if (!imageViews_[0]) {
        for (auto& view : imageViews_) {
            view = std::make_shared<ui::ImageView>(mark);
            view->setUserInteractionEnabled(false);
            view->setHidden(true);
            addSubview(view);
        }
    }
    // The slot numbers follow the order in which the subviews were added: a higher slot is drawn
    // over a lower one, which keeps the selection on top.
    showImage(0, dayView, dayImageName(dayFlag, day), bounds());
    const auto when = [](bool shown, const char* name) { return shown ? std::optional<std::string>(name) : std::nullopt; };
    showImage(1, morningView, when(morning, kMorningImage), mark);
    showImage(2, afternoonView, when(afternoon, kAfternoonImage), mark);
    showImage(3, selectedView, when(isSelectedView, kSelectedImage), mark);
}
