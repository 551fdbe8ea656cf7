// The data manager's day lists: the selected day's events and operation log, the month marks, the
// user's folder listing and shared folders, and the comparators that order these lists.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/KeyedSort.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/StringFormat.h"

namespace {

constexpr std::int64_t kCalendarOff = 17;

bool calendarOff() {
    auto record = commonAppDelegate::configDefine();
    return record && record->disableCalendar() != 0;
}

// The day's log loads, numbered as they start: an answer that arrives after a later load started
// is dropped (the list is not replaced and its completion does not run), so a slow answer for a
// day the user has already left never overwrites the shown day's log. The application has one
// data manager; the number is the process's.
std::atomic<std::uint64_t> logLoadGeneration{0};

template <class T, class Compare>
void sortBy(std::vector<std::shared_ptr<T>>& list, Compare compare) {
    std::stable_sort(list.begin(), list.end(),
                     [&compare](const auto& a, const auto& b) { return compare(*a, *b) < 0; });
}

std::string monthPath(std::int64_t year, std::int64_t month) {
    return ns::format("/%ld/%02ld", static_cast<long>(year), static_cast<long>(month));
}

}  // namespace

// ---- comparators

namespace {

double accessSeconds(const CalendarLogInfo& info) {
    return dateFromRFC1123(info.accessTime()).value_or(ns::Date()).secondsSince1970;
}

int compareAccess(double ta, double tb) {
    if (ta == tb) return 0;
    return ta > tb ? -1 : 1;  // newest first
}

// What the start-time order reads of an event: all-day events first, newest access first among
// them; the others by begin time ("HHMM"), then by end ("YYYYMMDDHHMM").
struct StartKey {
    bool allDay = false;
    double access = 0;
    std::string begin;
    std::string end;
};

StartKey startKey(const CalendarEventInfo& e) {
    StartKey key;
    key.allDay = e.isAllday();
    if (key.allDay) {
        key.access = accessSeconds(e);
        return key;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%02ld%02ld", static_cast<long>(e.beginHour()), static_cast<long>(e.beginMin()));
    key.begin = text;
    std::snprintf(text, sizeof text, "%04ld%02ld%02ld%02ld%02ld", static_cast<long>(e.endyear()),
                  static_cast<long>(e.endmonth()), static_cast<long>(e.endday()), static_cast<long>(e.endHour()),
                  static_cast<long>(e.endMin()));
    key.end = text;
    return key;
}

int compareStartKeys(const StartKey& a, const StartKey& b) {
    if (a.allDay && b.allDay) return compareAccess(a.access, b.access);
    if (a.allDay) return -1;
    if (b.allDay) return 1;
    if (int c = ns::compare(a.begin, b.begin); c != 0) return c;
    return ns::compare(a.end, b.end);
}

// The day's events in start-time order, each event's keys read once (formatting and parsing them
// in every comparison cost more than the day's request for a few hundred events).
void sortByStartTime(CalendarDataManager::EventList& events) {
    stableSortByKey(events, [](const auto& event) { return startKey(*event); }, compareStartKeys);
}

}  // namespace

int CalendarDataManager::eventAccessTimeCompare(const CalendarLogInfo& a, const CalendarLogInfo& b) {
    return compareAccess(accessSeconds(a), accessSeconds(b));
}

int CalendarDataManager::eventStartTimeCompare(const CalendarEventInfo& a, const CalendarEventInfo& b) {
    return compareStartKeys(startKey(a), startKey(b));
}

int CalendarDataManager::fileDisplayNameCompare(const fileInformation& a, const fileInformation& b) {
    return ns::compare(a.displayName().value_or(""), b.displayName().value_or(""));
}

// ---- lists

CalendarDataManager::EventList CalendarDataManager::eventListArray() const {
    std::lock_guard lock(lock_);
    return eventListArray_;
}

CalendarDataManager::LogList CalendarDataManager::logListArray() const {
    std::lock_guard lock(lock_);
    return logListArray_;
}

namespace {

std::string dayPathOf(const CalendarDataManager& manager) {
    return ns::format("/%ld/%02ld/%02ld", static_cast<long>(manager.currentYear()),
                      static_cast<long>(manager.currentMonth()), static_cast<long>(manager.currentDay()));
}

// A day's list as read: see setEventList.
template <class List>
void takeDayList(List& list, std::string& listDay, const std::string& day, std::int64_t result, List read) {
    if (result == 1) {
        list = std::move(read);
        listDay = day;
    } else if (listDay != day) {
        list.clear();
        listDay = day;
    }
}

}  // namespace

std::int64_t CalendarDataManager::readEventList(std::string& day, EventList& events) const {
    if (calendarOff()) return kCalendarOff;
    day = dayPathOf(*this);
    events.clear();
    const std::int64_t result = StorageServiceLogic::getEventInfo(day, events);
    sortByStartTime(events);
    return result;
}

void CalendarDataManager::setEventList(const std::string& day, std::int64_t result, EventList events) {
    std::lock_guard lock(lock_);
    takeDayList(eventListArray_, eventListDay_, day, result, std::move(events));
}

std::int64_t CalendarDataManager::refreshEventList() {
    if (calendarOff()) return kCalendarOff;
    // The overlay is the screen's: shown here on the main thread; a worker's caller shows it on
    // the main thread around the load (the calendar's day list does).
    const bool onMain = ns::RunLoop::isMainThread();
    if (onMain) commonAppDelegate::showActivitor();
    EventList events;
    std::string day;
    const std::int64_t result = readEventList(day, events);
    setEventList(day, result, std::move(events));
    if (onMain) commonAppDelegate::hideActivitor();
    return result;
}

std::int64_t CalendarDataManager::refreshFileList(const std::string& path) {
    auto wait = OverlayWait::start();
    FileList files;
    std::int64_t result;
    {
        RequestCancelScope scope(wait->cancel());
        result = StorageServiceLogic::getFolderInfoOnLine("/FOLDER" + path, files);
    }
    if (!wait->finish()) return CloudServiceResult::kCancelled;
    sortBy(files, fileDisplayNameCompare);
    setFileArray(std::move(files));
    return result;
}

void CalendarDataManager::refreshEventSummary() {
    if (calendarOff()) return;
    auto wait = OverlayWait::start();
    MarkTable morning = isHaveMorningEvent(), afternoon = isHaveAfternoonEvent();
    MarkTable prevMorning = isHavePrevMorningEvent(), prevAfternoon = isHavePrevAfternoonEvent();
    MarkTable nextMorning = isHaveNextMorningEvent(), nextAfternoon = isHaveNextAfternoonEvent();
    const std::int64_t year = currentYear();
    const std::int64_t month = currentMonth();
    bool am[31];
    bool pm[31];
    auto fetch = [&](std::int64_t y, std::int64_t m, MarkTable& morningTable, MarkTable& afternoonTable) {
        StorageServiceLogic::getEventSummary(monthPath(y, m), am, pm);
        std::copy(std::begin(am), std::end(am), morningTable.begin());
        std::copy(std::begin(pm), std::end(pm), afternoonTable.begin());
    };
    {
        // The three months' reads wait on this thread; the overlay's Cancel ends them all.
        RequestCancelScope scope(wait->cancel());
        fetch(year, month, morning, afternoon);
        fetch(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, nextMorning, nextAfternoon);
        fetch(month == 1 ? year - 1 : year, month == 1 ? 12 : month - 1, prevMorning, prevAfternoon);
    }
    // The months a cancel left unread show no marks, as failed ones (those held are of other
    // months once the shown month changed).
    setMonthMarks(morning, afternoon, prevMorning, prevAfternoon, nextMorning, nextAfternoon);
    wait->finish();
}

std::int64_t CalendarDataManager::refreshLogList(std::function<void()> completion) {
    if (calendarOff()) return kCalendarOff;
    auto wait = OverlayWait::start();
    const std::string day = dayPathOf(*this);
    const std::uint64_t generation = ++logLoadGeneration;
    std::weak_ptr<CalendarDataManager> weak = weak_from_this();
    ns::dispatch::globalAsync([weak, wait, day, generation, completion = std::move(completion)]() mutable {
        auto rows = std::make_shared<LogList>();
        std::int64_t result;
        {
            RequestCancelScope scope(wait->cancel());
            result = StorageServiceLogic::getLogInfo(day, *rows);
        }
        ns::dispatch::mainAsync([weak, wait, rows, day, result, generation, completion = std::move(completion)] {
            // Cancelled: nothing read is taken.
            const bool taken = wait->finish();
            bool latest = false;
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->lock_);
                latest = logLoadGeneration.load() == generation;
                if (latest)
                    takeDayList(self->logListArray_, self->logListDay_, day,
                                taken ? result : CloudServiceResult::kCancelled, taken ? std::move(*rows) : LogList());
            }
            if (latest && completion) completion();
        });
    });
    return 0;
}

// ---- shared folders

std::map<std::string, std::string> CalendarDataManager::getAllSharedFolderInfo() {
    std::map<std::string, std::string> folders;
    FileList list;
    // Read with the groups' refresh, which says a failure once itself.
    if (StorageServiceLogic::getFolderInfoOnLine(std::string("/SHAREFOLDER"), list, false) != 1) return folders;
    for (const auto& info : list) {
        if (info && info->isFolder())
            folders[info->displayName().value_or("")] = info->folderid().value_or("");
    }
    return folders;
}

std::int64_t CalendarDataManager::refreshShareFolder(bool force) {
    if (!force) {
        std::lock_guard lock(lock_);
        if (!shareFolderArray_.empty()) return 1;
    }
    FileList list;
    // Refreshed in the background of several screens: a failure shows no alert of its own.
    const StorageServiceLogic::OptionDictionary silent{{"stopShowDialog", "1"}};
    const std::int64_t result = StorageServiceLogic::getFolderInfo(std::string("/SHAREFOLDER"), list, &silent);
    if (result != 1 && result != 9) return result;
    auto record = commonAppDelegate::configDefine();
    const auto userName = record ? record->userName() : std::nullopt;
    FileList folders;
    for (const auto& info : list) {
        if (!info) continue;
        info->setCanEdit(info->owner() == userName ? 1 : 0);
        if (info->isFolder()) folders.push_back(info);
    }
    setShareFolderArray(std::move(folders));
    return result;
}

std::string CalendarDataManager::getShareFolderName(const std::string& folderId) const {
    if (folderId.empty()) return std::string();
    {
        std::lock_guard lock(lock_);
        for (const auto& info : shareFolderArray_) {
            if (info && info->folderid() == folderId) return info->displayName().value_or("");
        }
    }
    auto config = commonAppDelegate::config();
    return ns::localizedFormat("custom_get_name_failed",
                               config ? config->departmentToSelect() : std::string());
}
