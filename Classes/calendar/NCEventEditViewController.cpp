/*
 * Prepares the shared event editor for the week list and sends the refreshes after its save.
 * create either adopts the given record or lets the base class make a new one; the base class
 * later calls didSaveEvent, which schedules the reload of the week list and, if the month matches,
 * of the month page.
 */
#include "Classes/calendar/NCEventEditViewController.h"

#include "Classes/calendar/NCEventListViewController.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/CalendarPage.h"
#include "platform/foundation/DelayedPerform.h"

std::shared_ptr<NCEventEditViewController> NCEventEditViewController::create(
    std::int64_t eventType, std::optional<Day> newDay, const std::shared_ptr<CalendarEventInfo>& event) {
    auto editor = std::make_shared<NCEventEditViewController>();
    if (event) {
        // This is no row number: it just has to differ from -1, the mark of a new event.
        editor->eventIndex = 0;
        editor->eventInfo = event;
        editor->takeRecordValues();
    } else {
        auto manager = commonAppDelegate::calDataManger();
        if (!manager) return nullptr;
        // A new event, whatever row the month page's list has selected.
        const std::int64_t saved = manager->currentEventIndex();
        // init follows the manager's currentEventIndex, so -1 is lent to it for this one call. The
        // old selection is put back before the result is looked at, so a failed init leaves it
        // unchanged too.
        manager->setCurrentEventIndex(-1);
        const bool made = editor->init(newDay);
        manager->setCurrentEventIndex(saved);
        if (!made) return nullptr;
    }
    editor->eventType = eventType;
    editor->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    return editor;
}

// Both months count, because an event that moves has to vanish from one and appear in the other: a
// move from 31 March to 1 April refreshes a page showing March or April, but not May.
bool NCEventEditViewController::shouldRefreshMonthPage(std::int64_t shownYear, std::int64_t shownMonth,
                                                       const Day& startBefore, const Day& startAfter) {
    return (startBefore.year == shownYear && startBefore.month == shownMonth) ||
           (startAfter.year == shownYear && startAfter.month == shownMonth);
}

void NCEventEditViewController::didSaveEvent(const Day& startBefore, const Day& startAfter) {
    // Neither under this editor's name: the editor is gone by then.
    static const char refreshTarget = 0;
    // The cast gives null when the handler is empty or another kind of object, and the week list's
    // reload is then left out.
    if (auto list = std::dynamic_pointer_cast<NCEventListViewController>(NewCalendarDataManager::share().ncHandler)) {
        std::weak_ptr<NCEventListViewController> weakList = list;
        ns::DelayedPerform::performAfter(&refreshTarget, "refreshListView", ns::Value(), 0.1, [weakList] {
            if (auto shown = weakList.lock()) shown->refreshListView();
        });
    }
    auto manager = commonAppDelegate::calDataManger();
    if (manager && shouldRefreshMonthPage(manager->currentYear(), manager->currentMonth(), startBefore, startAfter)) {
        ns::DelayedPerform::performAfter(&refreshTarget, "refreshAllCalendar", ns::Value(), 0.1, [] {
            // The page is looked up when the delay has passed, so one that has gone by then is
            // skipped.
            if (auto page = CalendarPage::calView()) page->refreshAllCalendar();
        });
    }
}
