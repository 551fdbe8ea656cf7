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
            return std::nullopt;
    }
    return ns::format(pattern, static_cast<long>(day));
}

std::shared_ptr<ui::ImageView> CalendarDayButtonCell::addImageView(const cg::Rect& frame, const std::string& name) {
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImage(ui::Image::named(name));
    view->setUserInteractionEnabled(false);
    addSubview(view);
    return view;
}

void CalendarDayButtonCell::updateButtonWithDayState() {
    for (auto* view : {&dayView, &morningView, &afternoonView, &selectedView}) {
        if (*view) {
            (*view)->removeFromSuperview();
            view->reset();
        }
    }
    if (auto name = dayImageName(dayFlag, day)) dayView = addImageView(bounds(), *name);
    const cg::Rect mark(0, 0, kMarkSize, kMarkSize);
    if (morning) morningView = addImageView(mark, kMorningImage);
    if (afternoon) afternoonView = addImageView(mark, kAfternoonImage);
    if (isSelectedView) selectedView = addImageView(mark, kSelectedImage);
}
