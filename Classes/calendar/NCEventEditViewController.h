#pragma once
// NCEventEditViewController: the event editor as the week event list opens it. The form, its
// pickers, checks and save are the editor's; after a save the server took, the week list reloads
// 0.1 s later, and the month page too when the event's start month before or after the save is
// the month the page shows.
//
// An existing event is the week list's record itself (not a row of the month page's day list); a
// new event starts on the day the week list hands over.
//
// Main thread only. Made by the week list for one event, held by its presenter.

#include <memory>
#include <optional>

#include "Classes/calendar/EventEditViewController.h"

class NCEventListViewController;

class NCEventEditViewController : public EventEditViewController {
public:
    // A new event on newDay (when event is null) or the given event, with the kind of opening
    // (0 new, 1 view, 2 edit) and the form-sheet style. Null when there is nothing to edit.
    static std::shared_ptr<NCEventEditViewController> create(std::int64_t eventType, std::optional<Day> newDay,
                                                             const std::shared_ptr<CalendarEventInfo>& event);

    std::string className() const override { return "NCEventEditViewController"; }

    // Whether a save of an event stored on startBefore and now starting on startAfter concerns
    // the month (shownYear, shownMonth) the month page shows.
    static bool shouldRefreshMonthPage(std::int64_t shownYear, std::int64_t shownMonth, const Day& startBefore,
                                       const Day& startAfter);

    // The week list that opened the editor.
    std::weak_ptr<NCEventListViewController> ncEventListView;

protected:
    void didSaveEvent(const Day& startBefore, const Day& startAfter) override;
};
