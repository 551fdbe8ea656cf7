#include "Classes/calendar/CalendarModule.h"

#include "Classes/calendar/CalendarViewController.h"
#include "Classes/frame/CalendarPage.h"

void CalendarModule::install() {
    // The main window's left tab holds the month page.
    CalendarPage::setFactory([]() -> std::shared_ptr<TabScreenViewController> { return CalendarViewController::create(); });
}
