/*
 * Keeps the calendar page factory and a weak reference to the current page in function-local
 * statics, which CalendarPage's static methods read and replace.
 */
#include "Classes/frame/CalendarPage.h"

namespace {

CalendarPage::Factory& factorySlot() {
    static CalendarPage::Factory factory;
    return factory;
}

std::weak_ptr<CalendarPage>& calViewSlot() {
    static std::weak_ptr<CalendarPage> page;
    return page;
}

}  // namespace

std::shared_ptr<CalendarPage> CalendarPage::calView() {
    return calViewSlot().lock();
}

void CalendarPage::setCalView(std::weak_ptr<CalendarPage> page) {
    calViewSlot() = std::move(page);
}

void CalendarPage::setFactory(Factory factory) {
    factorySlot() = std::move(factory);
}

std::shared_ptr<TabScreenViewController> CalendarPage::makePage() {
    if (auto& factory = factorySlot()) {
        // A factory that returns null is treated like a missing one: the placeholder is used.
        if (auto page = factory()) return page;
    }
    return std::make_shared<CalendarPagePlaceholder>();
}
