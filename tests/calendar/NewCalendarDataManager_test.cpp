// The week data against the emulator: the seven day requests of a week (and of the week before)
// in calendar days, the order of a day's events, the repetition of events of several days, the
// calendar switched off, and failed or cancelled days.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#include "Classes/calendar/NCEventListViewController.h"
#include "Classes/calendar/NSDateExtension+Calendar.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "tests/calendar/CalendarTestSupport.h"

namespace {

using caltest::EventFields;
using caltest::localMidnight;
using caltest::ScopedTimeZone;

class WeekDataTest : public caltest::GroupwareServerTest {
protected:
    std::vector<std::string> dayPathsRequested() const {
        std::vector<std::string> out;
        for (const auto& r : requestsTo("/SCHEDULE/")) out.push_back(r.path);
        return out;
    }
    static std::vector<std::string> titles(const NewCalendarDataManager::EventList& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e->eventDetail().value_or(""));
        return out;
    }
    // perDay events on each day of 11 to 17 August 2014, "day <d> #<n>" beginning at hour n.
    void seedWeekOf11August(int perDay) {
        for (int day = 11; day <= 17; ++day) {
            for (int n = 0; n < perDay; ++n) {
                EventFields e;
                e.startYear = e.endYear = 2014;
                e.startMonth = e.endMonth = 8;
                e.startDay = e.endDay = day;
                e.beginHour = n % 24;
                e.title = "day " + std::to_string(day) + " #" + std::to_string(n);
                records_->addEvent("ACME", caltest::eventSeed("ann", e));
            }
        }
    }
    // The next request to path is answered with status (0: as usual) after delaySeconds.
    void failOnce(const char* path, int status, double delaySeconds) {
        emu::Fault fault;
        fault.status = status;
        fault.delaySeconds = delaySeconds;
        fault.times = 1;
        server_->server().setFault(path, fault);
    }
    static std::vector<std::string> schedulePaths(int year, int month, int day, int count) {
        std::vector<std::string> out;
        for (int k = 0; k < count; ++k) {
            const ns::Date d(localMidnight(year, month, day + k).secondsSince1970);
            out.push_back("/SCHEDULE" + NewCalendarDataManager::dayPath(d));
        }
        return out;
    }
};

TEST_F(WeekDataTest, SevenDayRequestsInOrder) {
    ScopedTimeZone tz("Asia/Tokyo");
    struct Case {
        int year, month, day, dayOfWeek;
        std::vector<std::string> week;
        std::vector<std::string> weekBefore;
    };
    const std::vector<Case> cases = {
        {2014, 8, 13, 3,  // a Wednesday
         {"/SCHEDULE/2014/08/11", "/SCHEDULE/2014/08/12", "/SCHEDULE/2014/08/13", "/SCHEDULE/2014/08/14",
          "/SCHEDULE/2014/08/15", "/SCHEDULE/2014/08/16", "/SCHEDULE/2014/08/17"},
         {"/SCHEDULE/2014/08/04", "/SCHEDULE/2014/08/05", "/SCHEDULE/2014/08/06", "/SCHEDULE/2014/08/07",
          "/SCHEDULE/2014/08/08", "/SCHEDULE/2014/08/09", "/SCHEDULE/2014/08/10"}},
        {2014, 8, 17, 7,  // a Sunday: the Monday six days before to that Sunday
         {"/SCHEDULE/2014/08/11", "/SCHEDULE/2014/08/12", "/SCHEDULE/2014/08/13", "/SCHEDULE/2014/08/14",
          "/SCHEDULE/2014/08/15", "/SCHEDULE/2014/08/16", "/SCHEDULE/2014/08/17"},
         {"/SCHEDULE/2014/08/04", "/SCHEDULE/2014/08/05", "/SCHEDULE/2014/08/06", "/SCHEDULE/2014/08/07",
          "/SCHEDULE/2014/08/08", "/SCHEDULE/2014/08/09", "/SCHEDULE/2014/08/10"}},
        {2014, 12, 29, 1,  // across the year end
         {"/SCHEDULE/2014/12/29", "/SCHEDULE/2014/12/30", "/SCHEDULE/2014/12/31", "/SCHEDULE/2015/01/01",
          "/SCHEDULE/2015/01/02", "/SCHEDULE/2015/01/03", "/SCHEDULE/2015/01/04"},
         {"/SCHEDULE/2014/12/22", "/SCHEDULE/2014/12/23", "/SCHEDULE/2014/12/24", "/SCHEDULE/2014/12/25",
          "/SCHEDULE/2014/12/26", "/SCHEDULE/2014/12/27", "/SCHEDULE/2014/12/28"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        NewCalendarDataManager week;
        week.dayOfWeek = c.dayOfWeek;
        const ns::Date date = localMidnight(c.year, c.month, c.day);
        server_->server().clearRequests();
        week.refreshEventList(date);
        EXPECT_EQ(dayPathsRequested(), c.week);
        ASSERT_EQ(week.headerList.size(), 7u);
        ASSERT_EQ(week.eventList.size(), 7u);
        server_->server().clearRequests();
        week.refreshLastWeekEventList(date);
        EXPECT_EQ(dayPathsRequested(), c.weekBefore);
        ASSERT_EQ(week.lastWeekHeaderList.size(), 7u);
        ASSERT_EQ(week.lastWeekEventList.size(), 7u);
    }
}

// Across a daylight-saving change every day of the week is a local midnight of its own date.
TEST_F(WeekDataTest, WeeksAcrossDaylightSavingChangesHaveSevenDistinctDays) {
    ScopedTimeZone tz("Europe/Berlin");
    struct Case {
        int year, month, day, dayOfWeek;
        int mondayMonth, mondayDay;      // of the week
        int beforeMonth, beforeDay;      // Monday of the week before
    };
    const Case cases[] = {
        {2024, 10, 23, 3, 10, 21, 10, 14},  // the October change falls on Sunday 27
        {2024, 10, 30, 3, 10, 28, 10, 21},  // the week after it, and the week before holding it
        {2024, 4, 1, 1, 4, 1, 3, 25},       // the week before holds the March change (Sunday 31)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        NewCalendarDataManager week;
        week.dayOfWeek = c.dayOfWeek;
        const ns::Date date = localMidnight(c.year, c.month, c.day);
        server_->server().clearRequests();
        week.refreshEventList(date);
        week.refreshLastWeekEventList(date);
        std::vector<std::string> expected = schedulePaths(2024, c.mondayMonth, c.mondayDay, 7);
        const auto before = schedulePaths(2024, c.beforeMonth, c.beforeDay, 7);
        expected.insert(expected.end(), before.begin(), before.end());
        EXPECT_EQ(dayPathsRequested(), expected);
        std::set<std::string> distinct(expected.begin(), expected.end());
        EXPECT_EQ(distinct.size(), 14u);
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(week.headerList[k].secondsSince1970,
                      localMidnight(2024, c.mondayMonth, c.mondayDay + k).secondsSince1970);
            EXPECT_EQ(week.lastWeekHeaderList[k].secondsSince1970,
                      localMidnight(2024, c.beforeMonth, c.beforeDay + k).secondsSince1970);
        }
    }
}

// Where a daylight-saving change skips midnight the day starts at 01:00; the other days of its
// week, and the weeks reached from it, still start at midnight, and an event begun on that day
// is carried into the next week up to its last day.
TEST_F(WeekDataTest, DaysWhoseMidnightIsSkippedStayCalendarDays) {
    struct Case {
        const char* zone;
        int year, month, day;  // the day that starts at 01:00
        int dayOfWeek;         // its weekday, 1 Monday ... 7 Sunday
    };
    const Case cases[] = {
        {"America/Sao_Paulo", 2018, 11, 4, 7}, {"America/Santiago", 2019, 9, 8, 7}, {"Asia/Beirut", 2019, 3, 31, 7},
        {"America/Havana", 2019, 3, 10, 7},
    };
    // Made for each case: a calendar takes the zone in force when it is made.
    auto hourOf = [](ns::Date d) { return ns::Calendar::gregorian().component(ns::CalendarUnit::Hour, d); };
    auto dayOf = [](ns::Date d) { return NewCalendarDataManager::dayPath(d); };
    // The start of the day `offset` calendar days after year-month-day (the C library carries
    // the day over the month's end; noon is never skipped).
    auto dayStart = [](int year, int month, int day, int offset) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day + offset;
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        std::mktime(&tm);
        return *NSDateExtension::getDateFromYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone tz(c.zone);
        const auto skipped = NSDateExtension::getDateFromYear(c.year, c.month, c.day);
        ASSERT_TRUE(skipped);
        ASSERT_EQ(hourOf(*skipped), 1) << "the zone data should skip this midnight";
        // An event from that day to the Tuesday of the week after.
        const ns::Date tuesdayAfter = dayStart(c.year, c.month, c.day, 7 - c.dayOfWeek + 2);
        const ns::DateComponents end = NSDateExtension::getComponents(tuesdayAfter);
        EventFields e;
        e.startYear = c.year;
        e.startMonth = c.month;
        e.startDay = c.day;
        e.endYear = static_cast<int>(*end.year);
        e.endMonth = static_cast<int>(*end.month);
        e.endDay = static_cast<int>(*end.day);
        e.title = std::string("carried ") + c.zone;
        records_->addEvent("ACME", caltest::eventSeed("ann", e));

        NewCalendarDataManager week;
        week.dayOfWeek = c.dayOfWeek;
        week.refreshEventList(*skipped);
        ASSERT_EQ(week.headerList.size(), 7u);
        for (int k = 0; k < 7; ++k) {
            const ns::Date expected = dayStart(c.year, c.month, c.day, k - (c.dayOfWeek - 1));
            EXPECT_EQ(week.headerList[k].secondsSince1970, expected.secondsSince1970) << k;
            EXPECT_EQ(hourOf(week.headerList[k]), k == c.dayOfWeek - 1 ? 1 : 0) << k;
        }
        // The week moves and the Monday of the shown week keep to calendar days.
        const ns::Date next = NCEventListViewController::addWeeks(*skipped, 1);
        const ns::Date previous = NCEventListViewController::addWeeks(*skipped, -1);
        EXPECT_EQ(hourOf(next), 0);
        EXPECT_EQ(hourOf(previous), 0);
        EXPECT_EQ(dayOf(next), dayOf(dayStart(c.year, c.month, c.day, 7)));
        EXPECT_EQ(dayOf(previous), dayOf(dayStart(c.year, c.month, c.day, -7)));
        EXPECT_EQ(hourOf(NCEventListViewController::mondayOf(*skipped)), 0);

        // The next week, as the list moves to it: the event is carried to its Monday and Tuesday.
        week.refreshEventList(next);
        week.refreshLastWeekEventList(next);
        ASSERT_EQ(week.lastWeekHeaderList.size(), 7u);
        EXPECT_EQ(week.lastWeekHeaderList[c.dayOfWeek - 1].secondsSince1970, skipped->secondsSince1970);
        NewCalendarDataManager::WeekEvents all = week.eventList, mine(7);
        NCEventListViewController::carryIn(week.lastWeekHeaderList, week.lastWeekEventList, week.headerList, "ann",
                                           all, mine);
        for (int k = 0; k < 7; ++k) {
            const bool carried =
                std::any_of(all[k].begin(), all[k].end(), [&](const auto& x) { return x->eventDetail() == e.title; });
            EXPECT_EQ(carried, k < 2) << k;
        }
    }
}

TEST(WeekOrder, ComparatorTable) {
    auto event = [](bool allDay, int hour, int minute, const char* accessTime) {
        auto e = std::make_shared<CalendarEventInfo>();
        e->setIsAllday(allDay);
        e->setBeginHour(hour);
        e->setBeginMin(minute);
        if (accessTime) e->setAccessTime(std::string(accessTime));
        return e;
    };
    const char* ten = "Mon, 11 Aug 2014 10:00:00 GMT";
    const char* eleven = "Mon, 11 Aug 2014 11:00:00 GMT";
    struct Case {
        std::shared_ptr<CalendarEventInfo> a, b;
        int sign;
    };
    const Case cases[] = {
        {event(true, 0, 0, ten), event(true, 0, 0, eleven), 1},     // all-day: newest change first
        {event(true, 0, 0, eleven), event(true, 0, 0, ten), -1},
        {event(true, 23, 0, ten), event(false, 0, 0, eleven), -1},  // all-day before timed
        {event(false, 0, 0, ten), event(true, 23, 0, ten), 1},
        {event(false, 8, 30, ten), event(false, 10, 5, ten), -1},   // "0830" before "1005"
        {event(false, 10, 0, ten), event(false, 10, 0, eleven), 1}, // same begin: newest change first
        {event(false, 10, 0, ten), event(false, 10, 0, ten), 0},
        {event(false, 10, 0, "not a date"), event(false, 10, 0, ten), 1},  // undated after dated
        {event(false, 10, 0, nullptr), event(false, 10, 0, "garbage"), 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int result = NewCalendarDataManager::calendarEventCompare(*cases[i].a, *cases[i].b);
        EXPECT_EQ((result > 0) - (result < 0), cases[i].sign) << i;
    }
}

TEST_F(WeekDataTest, DayOrderFromTheServer) {
    ScopedTimeZone tz("UTC");
    EventFields f;
    f.startYear = f.endYear = 2014;
    f.startMonth = f.endMonth = 8;
    f.startDay = f.endDay = 11;
    auto seed = [&](const char* title, bool allDay, int hour, int minute, const char* changed) {
        EventFields e = f;
        e.title = title;
        e.allDay = allDay;
        e.beginHour = hour;
        e.beginMin = minute;
        e.endHour = hour + 1;
        e.actTime = changed;
        records_->addEvent("ACME", caltest::eventSeed("ann", e));
    };
    seed("13:30", false, 13, 30, "Mon, 11 Aug 2014 08:00:00 GMT");
    seed("all-day 10:00", true, 0, 0, "Mon, 11 Aug 2014 10:00:00 GMT");
    seed("09:00", false, 9, 0, "Mon, 11 Aug 2014 08:00:00 GMT");
    seed("all-day 11:00", true, 0, 0, "Mon, 11 Aug 2014 11:00:00 GMT");
    seed("10:00 old", false, 10, 0, "Mon, 11 Aug 2014 07:00:00 GMT");
    seed("10:00 new", false, 10, 0, "Mon, 11 Aug 2014 09:00:00 GMT");
    NewCalendarDataManager week;
    week.dayOfWeek = 1;
    EXPECT_EQ(week.refreshEventList(localMidnight(2014, 8, 11)), 1);
    EXPECT_EQ(titles(week.eventList[0]),
              (std::vector<std::string>{"all-day 11:00", "all-day 10:00", "09:00", "10:00 new", "10:00 old", "13:30"}));
    EXPECT_EQ(overlay_->shownWithCancel, 1);
    EXPECT_EQ(overlay_->hidden, 1);
}

TEST_F(WeekDataTest, EventsOfSeveralDaysRepeatWithinTheWeek) {
    ScopedTimeZone tz("Asia/Tokyo");
    auto seed = [&](const char* title, int startDay, int endDay, bool allDay, int hour) {
        EventFields e;
        e.startYear = e.endYear = 2014;
        e.startMonth = 8;
        e.endMonth = endDay < startDay ? 9 : 8;
        e.startDay = startDay;
        e.endDay = endDay;
        e.title = title;
        e.allDay = allDay;
        e.beginHour = hour;
        e.endHour = hour + 1;
        records_->addEvent("ACME", caltest::eventSeed("ann", e));
    };
    seed("Tue-Thu", 12, 14, false, 15);
    seed("Fri-next Tue", 15, 19, false, 9);
    seed("Sat before-Tue", 9, 12, false, 9);
    seed("all-day Wed-Thu", 13, 14, true, 0);
    seed("Tue own", 12, 12, false, 16);
    seed("Wed own", 13, 13, false, 8);
    seed("Thu own", 14, 14, false, 7);
    seed("Sun own", 17, 17, false, 23);
    NewCalendarDataManager week;
    week.dayOfWeek = 3;
    week.refreshEventList(localMidnight(2014, 8, 13));
    const std::vector<std::vector<std::string>> expected = {
        {},                                              // Mon 11
        {"Tue-Thu", "Tue own"},                          // Tue 12, sorted
        {"all-day Wed-Thu", "Wed own", "Tue-Thu"},       // Wed 13: repeated after its own
        {"Thu own", "Tue-Thu", "all-day Wed-Thu"},       // Thu 14: by start day
        {"Fri-next Tue"},                                // Fri 15
        {"Fri-next Tue"},                                // Sat 16
        {"Sun own", "Fri-next Tue"},                     // Sun 17: up to Sunday only
    };
    ASSERT_EQ(week.eventList.size(), 7u);
    for (std::size_t d = 0; d < 7; ++d) EXPECT_EQ(titles(week.eventList[d]), expected[d]) << d;
    // The same object is repeated, not a copy.
    EXPECT_EQ(week.eventList[1][0], week.eventList[2][2]);
    // The week before is loaded without repetition: the event from Saturday is there once.
    week.refreshLastWeekEventList(localMidnight(2014, 8, 13));
    for (std::size_t d = 0; d < 7; ++d)
        EXPECT_EQ(titles(week.lastWeekEventList[d]),
                  d == 5 ? std::vector<std::string>{"Sat before-Tue"} : std::vector<std::string>{})
            << d;
}

TEST_F(WeekDataTest, CalendarSwitchedOffAnswers17WithoutRequestOrOverlay) {
    NewCalendarDataManager week;
    week.dayOfWeek = 1;
    week.headerList = {ns::Date(1)};
    week.eventList = {{}};
    commonAppDelegate::configDefine()->setDisableCalendar(1);
    EXPECT_EQ(week.refreshEventList(localMidnight(2014, 8, 11)), 17);
    EXPECT_EQ(week.refreshLastWeekEventList(localMidnight(2014, 8, 11)), 17);
    EXPECT_TRUE(requestsTo("/SCHEDULE").empty());
    EXPECT_EQ(overlay_->shownWithCancel + overlay_->shown, 0);
    EXPECT_EQ(week.headerList.size(), 1u);
    EXPECT_EQ(week.eventList.size(), 1u);
    EXPECT_TRUE(week.lastWeekHeaderList.empty());
    commonAppDelegate::configDefine()->setDisableCalendar(0);
}

// A failed day and a day cancelled through the overlay stay empty; the loop goes on, and the
// result is the Sunday's.
TEST_F(WeekDataTest, FailedAndCancelledDaysStayEmpty) {
    ScopedTimeZone tz("UTC");
    seedWeekOf11August(1);
    failOnce("/SCHEDULE/2014/08/12", 500, 0);
    failOnce("/SCHEDULE/2014/08/14", 0, 2);
    // The cancel button is pressed while Thursday's request waits.
    server_->server().setRequestListener([](const emu::Request& request) {
        if (request.path == "/SCHEDULE/2014/08/14") requestCancelFlag.store(true);
    });
    NewCalendarDataManager week;
    week.dayOfWeek = 1;
    EXPECT_EQ(week.refreshEventList(localMidnight(2014, 8, 11)), 1);
    server_->server().setRequestListener(nullptr);
    ASSERT_EQ(week.eventList.size(), 7u);
    for (int d = 0; d < 7; ++d) {
        const bool empty = d == 1 || d == 3;
        EXPECT_EQ(week.eventList[d].size(), empty ? 0u : 1u) << d;
    }
    EXPECT_EQ(week.headerList.size(), 7u);
    // Failing on the Sunday gives its code.
    failOnce("/SCHEDULE/2014/08/17", 500, 0);
    EXPECT_NE(week.refreshEventList(localMidnight(2014, 8, 11)), 1);
    EXPECT_TRUE(week.eventList[6].empty());
}

// Day k + 1 is asked for while day k is read, yet one request at a time in the days' order: a day
// answered late is never overtaken, a cancel raised while a day is read reaches the next day's
// request (the one then running), and an error or a cancel leaves no request behind.
TEST_F(WeekDataTest, NextDayIsAskedForOnlyAfterTheDayBeforeIsAnswered) {
    ScopedTimeZone tz("UTC");
    seedWeekOf11August(20);
    failOnce("/SCHEDULE/2014/08/12", 500, 0);
    failOnce("/SCHEDULE/2014/08/13", 0, 0.3);  // answered late
    // What the server saw, in order: "asked <path>" as a request arrives, "answered <path>" once its
    // answer is made (after the delay).
    std::mutex mutex;
    std::vector<std::string> events;
    // Friday's request comes while Thursday is read (or waited for): the cancel goes to Friday's.
    server_->server().setRequestListener([&](const emu::Request& request) {
        std::lock_guard lock(mutex);
        events.push_back("asked " + request.path);
        if (request.path == "/SCHEDULE/2014/08/15") requestCancelFlag.store(true);
    });
    server_->server().setAnswerListener([&](const emu::Request& request, const emu::Response&) {
        std::lock_guard lock(mutex);
        events.push_back("answered " + request.path);
    });
    NewCalendarDataManager week;
    week.dayOfWeek = 1;
    EXPECT_EQ(week.refreshEventList(localMidnight(2014, 8, 11)), 1);
    const std::size_t sent = requestsTo("/SCHEDULE/").size();
    server_->server().setRequestListener(nullptr);
    server_->server().setAnswerListener(nullptr);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_EQ(dayPathsRequested(), schedulePaths(2014, 8, 11, 7));
    ASSERT_EQ(week.eventList.size(), 7u);
    for (int d = 0; d < 7; ++d) {
        const bool empty = d == 1 || d == 4;  // the failed Tuesday, the cancelled Friday
        ASSERT_EQ(week.eventList[d].size(), empty ? 0u : 20u) << d;
        if (!empty) {
            EXPECT_EQ(titles(week.eventList[d]).front(), "day " + std::to_string(11 + d) + " #0") << d;
        }
    }
    {
        std::lock_guard lock(mutex);
        // Each day is asked for only once the day before has its answer, the late Wednesday's
        // included; Saturday follows the cancelled Friday, whose answer the client no longer waits for.
        const auto at = [&](const std::string& event) {
            return std::find(events.begin(), events.end(), event) - events.begin();
        };
        const auto days = schedulePaths(2014, 8, 11, 7);
        EXPECT_EQ(events.size(), 14u);
        for (std::size_t d = 0; d < days.size(); ++d) {
            ASSERT_LT(at("asked " + days[d]), static_cast<std::ptrdiff_t>(events.size())) << days[d];
            ASSERT_LT(at("answered " + days[d]), static_cast<std::ptrdiff_t>(events.size())) << days[d];
            if (d == 0) continue;
            const std::string before = d == 5 ? "asked " + days[d - 1] : "answered " + days[d - 1];
            EXPECT_GT(at("asked " + days[d]), at(before)) << days[d];
        }
    }
    // Nothing was left under way: no request comes after the load has returned.
    ns::RunLoop::current().runUntil([] { return false; }, ns::now() + 0.2);
    EXPECT_EQ(requestsTo("/SCHEDULE/").size(), sent);
}

TEST_F(WeekDataTest, InitTakesTheSelectedDayOfTheMonthPage) {
    ScopedTimeZone tz("Asia/Tokyo");
    manager_->goYearMonth(2014, 8);
    manager_->setSelectedIndex(9);  // column 2: Wednesday
    NewCalendarDataManager week;
    week.init();
    EXPECT_EQ(week.dayOfWeek, 3);
    EXPECT_EQ(week.currentYear, 2014);
    EXPECT_EQ(week.currentMonth, 8);
    EXPECT_EQ(week.currentDay, 1);
    ASSERT_TRUE(week.currentDate);
    EXPECT_EQ(week.currentDate->secondsSince1970, localMidnight(2014, 8, 1).secondsSince1970);
    EXPECT_TRUE(week.headerList.empty());
    EXPECT_TRUE(week.userList.empty());
    EXPECT_TRUE(NewCalendarDataManager::isSameDay(localMidnight(2014, 8, 1), ns::Date(localMidnight(2014, 8, 1).secondsSince1970 + 86399)));
    EXPECT_FALSE(NewCalendarDataManager::isSameDay(localMidnight(2014, 8, 1), localMidnight(2014, 8, 2)));
    EXPECT_FALSE(NewCalendarDataManager::isSameDay(std::nullopt, localMidnight(2014, 8, 2)));
    EXPECT_FALSE(NewCalendarDataManager::dateWithYear(2014, 2, 29));
}

TEST_F(WeekDataTest, OneSharedInstanceAlsoWhenThreadsRace) {
    std::vector<NewCalendarDataManager*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &NewCalendarDataManager::share(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    seen[0]->userSelectTag = 1;
    EXPECT_EQ(NewCalendarDataManager::share().userSelectTag, 1);
    seen[0]->userSelectTag = 0;
}

}  // namespace
