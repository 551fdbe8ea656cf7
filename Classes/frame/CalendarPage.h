#pragma once
// CalendarPage: what the frame and the editors ask of the month calendar page, the first tab of
// the main window's left column. The calendar library builds the page and installs its factory
// (CalendarModule::install); the main window asks the factory for the tab's screen when it builds
// its columns. With no factory installed (the frame's own tests) the tab holds
// CalendarPagePlaceholder, a plain page that records the hooks it is sent.
//
// Main thread only. The factory is set once before the main window is built.

#include <functional>
#include <memory>

#include "Classes/frame/TabScreenViewController.h"

class CalendarPage {
public:
    using Factory = std::function<std::shared_ptr<TabScreenViewController>()>;

    virtual ~CalendarPage() = default;
    // Reloads the shown month's event marks and redraws the grid, the titles and the day lists.
    virtual void refreshAllCalendar() = 0;

    // The calendar library's page maker; an empty function forgets it.
    static void setFactory(Factory factory);
    // A new page from the factory, or the placeholder when none is installed (never null).
    static std::shared_ptr<TabScreenViewController> makePage();

    // The month page of the running application (not held: the main window's left tab owns it),
    // which the event editors tell to reload after a save. The page registers itself when made.
    static std::shared_ptr<CalendarPage> calView();
    static void setCalView(std::weak_ptr<CalendarPage> page);
};

// The calendar tab's stand-in while no calendar library is installed.
class CalendarPagePlaceholder : public TabScreenPlaceholder, public CalendarPage {
public:
    std::string className() const override { return "CalendarPagePlaceholder"; }
    void refreshAllCalendar() override { record("refreshAllCalendar"); }
};
