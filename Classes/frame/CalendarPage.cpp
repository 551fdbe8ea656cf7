#include "Classes/frame/CalendarPage.h"

namespace {

CalendarPage::Factory& factorySlot() {
    static CalendarPage::Factory factory;
    return factory;
}

}  // namespace

void CalendarPage::setFactory(Factory factory) {
    factorySlot() = std::move(factory);
}

std::shared_ptr<TabScreenViewController> CalendarPage::makePage() {
    if (auto& factory = factorySlot()) {
        if (auto page = factory()) return page;
    }
    return std::make_shared<CalendarPagePlaceholder>();
}
