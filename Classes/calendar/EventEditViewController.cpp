#include "Classes/calendar/EventEditViewController.h"

#include <mutex>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/commonAppDelegate.h"

namespace {

std::mutex& openingsLock() {
    static std::mutex lock;
    return lock;
}

std::vector<EventEditViewController::Opening>& openings() {
    static std::vector<EventEditViewController::Opening> list;
    return list;
}

}  // namespace

std::shared_ptr<EventEditViewController> EventEditViewController::create(std::int64_t eventType) {
    auto editor = std::make_shared<EventEditViewController>();
    editor->opening_.eventType = eventType;
    if (auto manager = commonAppDelegate::calDataManger())
        editor->opening_.currentEventIndex = manager->currentEventIndex();
    editor->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    std::lock_guard lock(openingsLock());
    openings().push_back(editor->opening_);
    return editor;
}

void EventEditViewController::loadView() {
    ui::ViewController::loadView();
    closeButton_ = layOutStandInView(*this, "EventEditViewController",
                                     {{"eventType", std::to_string(opening_.eventType)},
                                      {"currentEventIndex", std::to_string(opening_.currentEventIndex)}});
}

std::vector<EventEditViewController::Opening> EventEditViewController::takeOpenings() {
    std::lock_guard lock(openingsLock());
    return std::exchange(openings(), {});
}
