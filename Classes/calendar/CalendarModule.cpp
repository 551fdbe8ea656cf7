#include "Classes/calendar/CalendarModule.h"

void CalendarModule::install() {
    // The month page and the screens it opens plug in here as they are built; until then the
    // frame keeps its own stand-in of the calendar tab.
}
