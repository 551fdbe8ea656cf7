#include "Classes/calendar/NewCalendarDataManager.h"

#include <algorithm>
#include <cstdio>

#include "Classes/calendar/NSDateExtension+Calendar.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/KeyedSort.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/ViewController.h"

NewCalendarDataManager& NewCalendarDataManager::share() {
    // A function-local static is made once, also when threads race for the first call.
    static NewCalendarDataManager* instance = [] {
        auto* made = new NewCalendarDataManager();
        made->init();
        return made;
    }();
    return *instance;
}

NewCalendarDataManager::NewCalendarDataManager() = default;

void NewCalendarDataManager::init() {
    auto manager = commonAppDelegate::calDataManger();
    if (manager) {
        const std::int64_t selected = manager->selectedIndex();
        dayOfWeek = (selected >= 0 ? selected % 7 : 0) + 1;
        currentYear = manager->currentYear();
        currentMonth = manager->currentMonth();
        currentDay = manager->currentDay();
    }
    currentDate = NSDateExtension::getDateFromYear(currentYear, currentMonth, currentDay);
    headerList.clear();
    eventList.clear();
    lastWeekHeaderList.clear();
    lastWeekEventList.clear();
    userList.clear();
}

bool NewCalendarDataManager::calendarDisabled() {
    auto record = commonAppDelegate::configDefine();
    return record && record->disableCalendar() != 0;
}

std::vector<ns::Date> NewCalendarDataManager::weekDaysOf(ns::Date date, std::int64_t weekdayOfDate) {
    // Each day is the start of its own calendar day: a day whose midnight a daylight-saving
    // change skips starts at 01:00, and the days after it still start at midnight.
    std::vector<ns::Date> days;
    for (std::int64_t k = 0; k < 7; ++k) {
        const std::int64_t offset = k - (weekdayOfDate - 1);
        days.push_back(NSDateExtension::startOfDayAfter(date, offset)
                           .value_or(ns::Date(date.secondsSince1970 + 86400.0 * static_cast<double>(offset))));
    }
    return days;
}

std::vector<ns::Date> NewCalendarDataManager::weekDays(ns::Date date) const { return weekDaysOf(date, dayOfWeek); }

std::vector<ns::Date> NewCalendarDataManager::lastWeekDays(ns::Date date) const {
    return weekDaysOf(date, dayOfWeek + 7);
}

std::string NewCalendarDataManager::dayPath(ns::Date day) {
    const ns::DateComponents c = NSDateExtension::getComponents(day);
    return ns::format("/%ld/%02ld/%02ld", static_cast<long>(c.year.value_or(0)), static_cast<long>(c.month.value_or(0)),
                      static_cast<long>(c.day.value_or(0)));
}

std::int64_t NewCalendarDataManager::loadWeek(const std::vector<ns::Date>& days, std::vector<ns::Date>& headers,
                                              WeekEvents& events) {
    headers.clear();
    events.clear();
    std::int64_t result = 0;
    // One day's request at a time, in the days' order, as the server always saw them; but day
    // k + 1 is asked for as soon as day k's answer is in, and day k is read and sorted while that
    // answer comes. A cancel (the overlay's close button) reaches the request waited for; a
    // failed or cancelled day stays empty and the next day's request is under way all the same.
    std::unique_ptr<StorageServiceLogic::StartedEventInfo> next;
    if (!days.empty()) next = StorageServiceLogic::startEventInfo(dayPath(days.front()));
    for (std::size_t k = 0; k < days.size(); ++k) {
        headers.push_back(days[k]);
        const std::unique_ptr<StorageServiceLogic::StartedEventInfo> current = std::move(next);
        current->waitForAnswer();
        if (k + 1 < days.size()) next = StorageServiceLogic::startEventInfo(dayPath(days[k + 1]));
        EventList list;
        list.reserve(3);
        result = current->read(list);
        if (result != 1) list.clear();
        sortDay(list);
        events.push_back(std::move(list));
    }
    return result;
}

NewCalendarDataManager::WeekEvents NewCalendarDataManager::repeatMultiDayEvents(const std::vector<ns::Date>& headers,
                                                                                const WeekEvents& days) {
    WeekEvents copies = days;
    const std::size_t count = std::min(headers.size(), days.size());
    // The same-day tests of isSameDay, with each date's fields read once (the headers' for every
    // event), and each start or end day made and read once: the events of a week share a few.
    using Day = std::optional<ns::DateComponents>;
    auto dayOf = [](const std::optional<ns::Date>& date) -> Day {
        if (!date) return std::nullopt;
        return NSDateExtension::getComponents(*date);
    };
    struct Known {
        std::int64_t year, month, day;
        Day fields;
    };
    std::vector<Known> known;
    auto dayOfNumbers = [&](std::int64_t year, std::int64_t month, std::int64_t day) -> Day {
        for (const Known& k : known) {
            if (k.year == year && k.month == month && k.day == day) return k.fields;
        }
        known.push_back({year, month, day, dayOf(dateWithYear(year, month, day))});
        return known.back().fields;
    };
    auto same = [](const Day& a, const Day& b) {
        return a && b && a->year == b->year && a->month == b->month && a->day == b->day;
    };
    std::vector<Day> headerDays;
    for (std::size_t i = 0; i < count; ++i) headerDays.push_back(dayOf(headers[i]));
    for (std::size_t i = 0; i < count; ++i) {
        for (const auto& event : days[i]) {
            if (!event) continue;
            const Day start = dayOfNumbers(event->startyear(), event->startmonth(), event->startday());
            const Day end = dayOfNumbers(event->endyear(), event->endmonth(), event->endday());
            if (same(start, end) || !same(headerDays[i], start)) continue;
            for (std::size_t j = i + 1; j < count; ++j) {
                copies[j].push_back(event);
                if (same(headerDays[j], end)) break;
            }
        }
    }
    return copies;
}

std::int64_t NewCalendarDataManager::refreshEventList(ns::Date date) {
    if (calendarDisabled()) return kCalendarDisabled;
    commonAppDelegate::showActivitorWithCancelButton();
    const std::int64_t result = loadWeek(weekDays(date), headerList, eventList);
    eventList = repeatMultiDayEvents(headerList, eventList);
    commonAppDelegate::hideActivitor();
    return result;
}

std::int64_t NewCalendarDataManager::refreshLastWeekEventList(ns::Date date) {
    return refreshLastWeekEventList(date, dayOfWeek);
}

std::int64_t NewCalendarDataManager::refreshLastWeekEventList(ns::Date date, std::int64_t weekdayOfDate) {
    if (calendarDisabled()) return kCalendarDisabled;
    // The Monday seven calendar days before the week's Monday.
    return loadWeek(weekDaysOf(date, weekdayOfDate + 7), lastWeekHeaderList, lastWeekEventList);
}

std::optional<ns::Date> NewCalendarDataManager::dateWithYear(std::int64_t year, std::int64_t month, std::int64_t day) {
    return NSDateExtension::getDateFromYear(year, month, day);
}

bool NewCalendarDataManager::isSameDay(const std::optional<ns::Date>& a, const std::optional<ns::Date>& b) {
    return a && b && NSDateExtension::isSameDay(*a, *b);
}

namespace {

// What calendarEventCompare reads of an event, read once per event: the comparison formats the
// begin time and parses the access time, and a sort compares each event many times.
struct DayOrderKey {
    bool allDay = false;
    std::string begin;
    std::optional<ns::Date> access;
};

DayOrderKey dayOrderKey(const CalendarEventInfo& e) {
    DayOrderKey key;
    key.allDay = e.isAllday();
    if (!key.allDay) {
        char begin[48];
        std::snprintf(begin, sizeof begin, "%02ld%02ld", static_cast<long>(e.beginHour()), static_cast<long>(e.beginMin()));
        key.begin = begin;
    }
    key.access = dateFromRFC1123(e.accessTime());
    return key;
}

int compareAccess(const std::optional<ns::Date>& ta, const std::optional<ns::Date>& tb) {
    if (!ta || !tb) {
        if (ta) return -1;
        if (tb) return 1;
        return 0;
    }
    if (ta->secondsSince1970 == tb->secondsSince1970) return 0;
    return ta->secondsSince1970 > tb->secondsSince1970 ? -1 : 1;
}

int compareDayOrderKeys(const DayOrderKey& a, const DayOrderKey& b) {
    if (a.allDay && b.allDay) return compareAccess(a.access, b.access);
    if (a.allDay) return -1;
    if (b.allDay) return 1;
    if (const int c = a.begin.compare(b.begin); c != 0) return c < 0 ? -1 : 1;
    return compareAccess(a.access, b.access);
}

}  // namespace

int NewCalendarDataManager::calendarEventAccessTimeCompare(const CalendarEventInfo& a, const CalendarEventInfo& b) {
    return compareAccess(dateFromRFC1123(a.accessTime()), dateFromRFC1123(b.accessTime()));
}

int NewCalendarDataManager::calendarEventCompare(const CalendarEventInfo& a, const CalendarEventInfo& b) {
    return compareDayOrderKeys(dayOrderKey(a), dayOrderKey(b));
}

void NewCalendarDataManager::sortDay(EventList& list) {
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    stableSortByKey(list, [](const auto& event) { return dayOrderKey(*event); }, compareDayOrderKeys);
}
