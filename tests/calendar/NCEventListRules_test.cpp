// The week event list's rules apart from its views: the week of a date and its title in both
// languages, whole-week moves across a daylight-saving change, the day headers' texts and colours,
// the row menu's tag, the carry-in of events from the week before, the two own-event tests, the
// row texts, the add button's day and the week editor's month-page refresh decision.
#include <gtest/gtest.h>

#include "Classes/calendar/NCEventEditViewController.h"
#include "Classes/calendar/NCEventListCell.h"
#include "Classes/calendar/NCEventListViewController.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "tests/calendar/CalendarTestSupport.h"

namespace {

using caltest::localMidnight;
using caltest::ScopedLanguage;
using caltest::ScopedTimeZone;
using List = NCEventListViewController;

// An omitted name falls back to the id, and the id also serves as the key. An empty name passed
// here therefore never gives a nameless user; a test that needs one has to clear the name
// afterwards.
std::shared_ptr<CompanionInfo> user(const std::string& id, const std::string& name = "") {
    auto u = std::make_shared<CompanionInfo>();
    u->setUser_id(id);
    u->setUser_nm(name.empty() ? id : name);
    u->setUser_key(id);
    return u;
}

// Filled by position: start year, month, day, hour, minute, then the same five for the end. {2014,
// 8, 9, 10, 0, 2014, 8, 12, 11, 0} runs from 9 August 10:00 to 12 August 11:00.
struct Span {
    int sy, sm, sd, bh, bmin, ey, em, ed, eh, emin;
};

// The writer is ann unless a test replaces it. The carry-in count and the writer texts below rely
// on that default.
std::shared_ptr<CalendarEventInfo> event(const std::string& title, const Span& s, bool allDay = false) {
    auto e = std::make_shared<CalendarEventInfo>();
    e->setEventDetail(title);
    e->setStartyear(s.sy);
    e->setStartmonth(s.sm);
    e->setStartday(s.sd);
    e->setBeginHour(s.bh);
    e->setBeginMin(s.bmin);
    e->setEndyear(s.ey);
    e->setEndmonth(s.em);
    e->setEndday(s.ed);
    e->setEndHour(s.eh);
    e->setEndMin(s.emin);
    e->setIsAllday(allDay);
    e->setAuthor(std::string("ann"));
    e->setAuthorname(std::string("Ann"));
    return e;
}

// Each day is built from its own calendar date, not by adding 86400 seconds, because a local day
// can last 23 or 25 hours.
std::vector<ns::Date> days(int year, int month, int day) {
    std::vector<ns::Date> out;
    for (int k = 0; k < 7; ++k) out.push_back(localMidnight(year, month, day + k));
    return out;
}

// Keeps an empty inner list for a day without events, so the position in the result stays the
// day's index in the week.
std::vector<std::vector<std::string>> titles(const List::WeekEvents& week) {
    std::vector<std::vector<std::string>> out;
    for (const auto& day : week) {
        out.emplace_back();
        for (const auto& e : day) out.back().push_back(e->eventDetail().value_or(""));
    }
    return out;
}

class NCEventListRulesTest : public caltest::CalendarScreenTest {};

TEST_F(NCEventListRulesTest, WeekOfADateAndItsTitleInBothLanguages) {
    for (const char* zone : {"Asia/Tokyo", "UTC", "Europe/Berlin"}) {
        ScopedTimeZone tz(zone);
        // Wednesday 13 and Sunday 17 August 2014 (at noon and at midnight): the week of Monday 11.
        for (const ns::Date date : {localMidnight(2014, 8, 13), ns::Date(localMidnight(2014, 8, 17).secondsSince1970 + 43200)}) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(date.secondsSince1970));
            // Weeks start on Monday, so Sunday 17 belongs to the Monday six days before it and not
            // to the 18th. The noon case also shows that the time of day is dropped: the result is
            // a midnight.
            EXPECT_EQ(List::mondayOf(date).secondsSince1970, localMidnight(2014, 8, 11).secondsSince1970);
            {
                // The inner block ends the Japanese setting before the English one is made, so the
                // two scoped languages do not overlap.
                ScopedLanguage japanese("ja");
                EXPECT_EQ(List::weekTitle(date), "2014年8月11日の週");
            }
            ScopedLanguage english("en");
            EXPECT_EQ(List::weekTitle(date), "Aug. 11, 2014");
        }
        // Next week keeps the weekday.
        EXPECT_EQ(List::addWeeks(localMidnight(2014, 8, 13), 1).secondsSince1970,
                  localMidnight(2014, 8, 20).secondsSince1970);
    }
    // Across the end of summer time in Berlin (Sunday 26 October 2014) weeks keep their Mondays and
    // the week has seven local midnights.
    ScopedTimeZone berlin("Europe/Berlin");
    // The Sunday in between has 25 hours, so these midnights lie 608400 seconds apart. Adding a
    // fixed 604800 would give 23:00 on Sunday 26 October.
    EXPECT_EQ(List::addWeeks(localMidnight(2014, 10, 20), 1).secondsSince1970,
              localMidnight(2014, 10, 27).secondsSince1970);
    // The same change crossed backwards: subtracting 604800 seconds would give 01:00 on the 22nd
    // instead of midnight.
    EXPECT_EQ(List::addWeeks(localMidnight(2014, 10, 29), -1).secondsSince1970,
              localMidnight(2014, 10, 22).secondsSince1970);
    // The day of the change itself: its midnight still lies in summer time, and as a Sunday it
    // closes the week of the 20th.
    EXPECT_EQ(List::mondayOf(localMidnight(2014, 10, 26)).secondsSince1970, localMidnight(2014, 10, 20).secondsSince1970);
    const auto week = NewCalendarDataManager::weekDaysOf(localMidnight(2014, 10, 22), 3);
    // An assertion that stops the test, because the loop below indexes seven entries.
    ASSERT_EQ(week.size(), 7u);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(week[k].secondsSince1970, localMidnight(2014, 10, 20 + k).secondsSince1970);
}

TEST_F(NCEventListRulesTest, HeaderTextsAndColours) {
    ScopedTimeZone tz("Asia/Tokyo");
    {
        ScopedLanguage english("en");
        // The expected text is put together from the same string resources, which ties section 0
        // to the first weekday word and puts the month before the day. The literal check after it
        // pins the visible result, which a changed resource would otherwise alter on both sides.
        EXPECT_EQ(List::headerText(0, localMidnight(2014, 8, 11)),
                  ns::format(ns::localizedString("week_view_day"), ns::localizedString("word_week1"), 8L, 11L));
        EXPECT_EQ(List::headerText(0, localMidnight(2014, 8, 11)), "Mon 8/11");
        EXPECT_EQ(List::headerText(6, localMidnight(2014, 8, 17)), "Sun 8/17");
    }
    {
        ScopedLanguage japanese("ja");
        EXPECT_EQ(List::headerText(5, localMidnight(2014, 8, 16)), "8月16日 (土)");
    }
    // 36000 seconds after midnight is 10:00. The header's date is a midnight, so today's colours
    // appear only if the two are compared as calendar days and not as instants.
    const ns::Date wednesday(localMidnight(2014, 8, 13).secondsSince1970 + 36000);
    // Section and day have to agree: section 0 is Monday 11 August 2014, so the day is 11 plus the
    // section.
    struct Case {
        int section, day;
        ns::Date now;
        ui::Color background, text;
    };
    const ui::Color todayBg = VHCommonUI::getTodayHeaderBgColor(), todayText = VHCommonUI::getTodayHeaderTitleColor();
    const std::vector<Case> cases = {
        {0, 11, wednesday, VHCommonUI::getOtherDayHeaderBgColor(), ui::Color::black()},
        {2, 13, wednesday, todayBg, todayText},
        {5, 16, wednesday, VHCommonUI::getSaturdayHeaderBgColor(), ui::Color::blue()},
        {6, 17, wednesday, VHCommonUI::getSundayHeaderBgColor(), ui::Color::red()},
        // Today on a weekend day keeps today's colours.
        {5, 16, ns::Date(localMidnight(2014, 8, 16).secondsSince1970 + 600), todayBg, todayText},
        {6, 17, ns::Date(localMidnight(2014, 8, 17).secondsSince1970 + 80000), todayBg, todayText},
    };
    // The last two cases put the current time at 00:10 and at 22:13:20, near both ends of the day,
    // to show that the whole day counts as today.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        const auto colours = List::headerColors(c.section, localMidnight(2014, 8, c.day), c.now);
        EXPECT_EQ(colours.background, c.background);
        EXPECT_EQ(colours.text, c.text);
    }
}

TEST_F(NCEventListRulesTest, RowMenuTagsEncodeRowAndSection) {
    // The two-digit rows, combined with high sections, would show up a coding in which row and
    // section run into each other.
    for (const auto& [row, section] : std::vector<std::pair<int, int>>{{0, 0}, {0, 6}, {3, 2}, {12, 5}, {99, 6}}) {
        const std::int64_t tag = NCEventListCell::menuTag(row, section);
        EXPECT_EQ(NCEventListCell::sectionOfTag(tag), section);
        EXPECT_EQ(NCEventListCell::rowOfTag(tag), row);
    }
    // The round trips above would pass with any reversible coding; this fixes the actual number
    // for row 3 in section 2.
    EXPECT_EQ(NCEventListCell::menuTag(3, 2), 11032);
}

TEST_F(NCEventListRulesTest, CarryInFromTheWeekBefore) {
    ScopedTimeZone tz("Europe/Berlin");
    const auto lastWeek = days(2014, 8, 4);
    const auto week = days(2014, 8, 11);
    // The three lists are indexed by day, Monday first: before follows lastWeek, while all and
    // mine follow week.
    List::WeekEvents before(7), all(7), mine(7);
    auto add = [&](int dayIndex, const std::shared_ptr<CalendarEventInfo>& e) { before[dayIndex].push_back(e); };
    // Saturday 9 to Tuesday 12 August reaches two days of the new week, so it is expected under
    // Monday and Tuesday. It is added before the Friday event, yet has to come after it in the
    // result.
    add(5, event("sat-tue", {2014, 8, 9, 10, 0, 2014, 8, 12, 11, 0}));
    // Ends on the Sunday, one day short of the new week, so nothing of it is carried.
    add(0, event("mon-sun", {2014, 8, 4, 9, 0, 2014, 8, 10, 18, 0}));
    // Begun two weeks earlier, repeated into the week before by the server's day lists: not carried.
    add(0, event("jul28-aug13", {2014, 7, 28, 9, 0, 2014, 8, 13, 18, 0}));
    // Ends on the 20th, after the shown week, so it fills all seven days and stops at the list's
    // end.
    add(4, event("fri-beyond", {2014, 8, 8, 0, 0, 2014, 8, 20, 23, 59}, true));
    add(2, event("one-day", {2014, 8, 6, 9, 0, 2014, 8, 6, 10, 0}));
    // Put into all but not into mine, so whatever mine holds afterwards comes from the carry-in
    // alone. Monday's result also shows that carried events go behind those already listed.
    all[0].push_back(event("monday-own", {2014, 8, 11, 8, 0, 2014, 8, 11, 9, 0}));
    // Changes all and mine in place: all receives every carried event, mine those that count as
    // ann's own.
    List::carryIn(lastWeek, before, week, "ann", all, mine);
    const std::vector<std::vector<std::string>> expected = {
        {"monday-own", "fri-beyond", "sat-tue"},  // in the order of their start days
        {"fri-beyond", "sat-tue"},
        {"fri-beyond"},
        {"fri-beyond"},
        {"fri-beyond"},
        {"fri-beyond"},
        {"fri-beyond"},
    };
    EXPECT_EQ(titles(all), expected);
    // Written by ann without participants: hers on the days it is carried to.
    EXPECT_EQ(mine[1].size(), 2u);
}

// The two tests differ in two cases without a substitute. Bob's event with ann as participant is
// hers only when carried, and ann's event with bob as participant is hers only in its week. Once a
// substitute is named, having written the event no longer makes it hers; being the substitute or
// taking part does.
TEST_F(NCEventListRulesTest, OwnEventTestsOfTheWeekAndOfTheCarryIn) {
    struct Case {
        const char* name;
        std::string author;
        std::vector<std::string> participants;
        std::optional<std::string> substitute;  // "" = an empty substitute record
        bool ownInWeek, ownCarried;
    };
    const std::vector<Case> cases = {
        {"mine, alone", "ann", {}, std::nullopt, true, true},
        {"mine, empty substitute", "ann", {}, std::string(), true, true},
        {"bob's, I take part", "bob", {"ann", "cal"}, std::nullopt, false, true},
        {"mine, others take part", "ann", {"bob"}, std::nullopt, true, false},
        {"bob's, nothing of mine", "bob", {"cal"}, std::nullopt, false, false},
        {"bob's for me", "bob", {}, std::string("ann"), true, true},
        {"bob's for cal, I take part", "bob", {"ann"}, std::string("cal"), true, true},
        {"mine for cal", "ann", {"bob"}, std::string("cal"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = event("e", {2014, 8, 11, 9, 0, 2014, 8, 11, 10, 0});
        e->setAuthor(c.author);
        std::vector<std::shared_ptr<CompanionInfo>> participants;
        for (const auto& id : c.participants) participants.push_back(user(id));
        e->setCompanion(participants);
        // An optional without a value does not equal an empty string, so this branch takes only
        // the empty record. The next one takes a named substitute, and with no value the event
        // gets no substitute record at all.
        if (c.substitute == std::string()) {
            auto none = user("");
            none->setUser_nm(std::string());
            e->setSubstitutionInfo(none);
        } else if (c.substitute) {
            e->setSubstitutionInfo(user(*c.substitute));
        }
        EXPECT_EQ(List::isOwnEventOfWeek(*e, "ann"), c.ownInWeek);
        EXPECT_EQ(List::isOwnCarriedEvent(*e, "ann"), c.ownCarried);
    }
}

TEST_F(NCEventListRulesTest, RowTexts) {
    ScopedTimeZone tz("Europe/Berlin");
    ScopedLanguage english("en");
    const std::string allDay = ns::localizedString("word_over_date") + "  ";
    auto oneDay = event("one", {2014, 8, 12, 9, 0, 2014, 8, 12, 10, 30});
    // An event within one day shows both times, separated by a line break; the longer event below
    // shows only the time that falls on the row's day.
    EXPECT_EQ(NCEventListCell::timeText(*oneDay, localMidnight(2014, 8, 12)), "09:00-\n10:30");
    auto span = event("span", {2014, 8, 12, 15, 0, 2014, 8, 14, 11, 0});
    EXPECT_EQ(NCEventListCell::timeText(*span, localMidnight(2014, 8, 12)), "15:00-");
    // 100 seconds past midnight on the middle day: the row's day is matched by date, so a time of
    // day in it does not matter.
    EXPECT_EQ(NCEventListCell::timeText(*span, ns::Date(localMidnight(2014, 8, 13).secondsSince1970 + 100)), allDay);
    EXPECT_EQ(NCEventListCell::timeText(*span, localMidnight(2014, 8, 14)), "-11:00");
    auto whole = event("whole", {2014, 8, 12, 0, 0, 2014, 8, 13, 23, 59}, true);
    // The all-day flag goes before the start and end rules; without it the two days would read
    // "00:00-" and "-23:59".
    for (int d : {12, 13}) EXPECT_EQ(NCEventListCell::timeText(*whole, localMidnight(2014, 8, d)), allDay);

    // Owner column and writer note, participants.
    auto plain = event("plain", {2014, 8, 12, 9, 0, 2014, 8, 12, 10, 0});
    EXPECT_EQ(NCEventListCell::ownerText(*plain), "Ann");
    // Without a substitute the note is the bare label, since the owner column already names the
    // writer. With one, the column shows the substitute and the writer's name moves behind the
    // label.
    EXPECT_EQ(NCEventListCell::writerNote(*plain), ns::localizedString("nc_word_substitution_is"));
    EXPECT_EQ(NCEventListCell::participantsText(*plain), "");
    auto forSomeone = event("for", {2014, 8, 12, 9, 0, 2014, 8, 12, 10, 0});
    forSomeone->setSubstitutionInfo(user("sam", "Sam"));
    forSomeone->setCompanion({user("bob", "Bob"), user("cal", "Cal")});
    EXPECT_EQ(NCEventListCell::ownerText(*forSomeone), "Sam");
    EXPECT_EQ(NCEventListCell::writerNote(*forSomeone), ns::localizedString("nc_word_substitution_is") + "Ann");
    EXPECT_EQ(NCEventListCell::participantsText(*forSomeone), "Bob, Cal");
    // A substitute without a name counts as none.
    forSomeone->setSubstitutionInfo(user("sam", ""));
    // The helper has turned the empty name into "sam", so it is cleared here. The id stays set,
    // which shows that the name decides whether a substitute counts.
    forSomeone->substitutionInfo()->setUser_nm(std::string());
    EXPECT_EQ(NCEventListCell::ownerText(*forSomeone), "Ann");
}

TEST_F(NCEventListRulesTest, AddButtonDayAndEditorRefreshDecision) {
    ScopedTimeZone tz("Europe/Berlin");
    const ns::Date shown = localMidnight(2014, 8, 13);
    const ns::Date thursdayEvening(localMidnight(2014, 8, 14).secondsSince1970 + 20 * 3600);
    // The shown week is 11 to 17 August. Thursday 20:00 lies in it, so today is taken, cut back to
    // its midnight.
    EXPECT_EQ(List::addButtonDate(shown, thursdayEvening).secondsSince1970, localMidnight(2014, 8, 14).secondsSince1970);
    // One minute into the following Monday is already outside the week, so the shown Monday is
    // used; the day just before the week gives the same.
    EXPECT_EQ(List::addButtonDate(shown, ns::Date(localMidnight(2014, 8, 18).secondsSince1970 + 60)).secondsSince1970,
              localMidnight(2014, 8, 11).secondsSince1970);
    EXPECT_EQ(List::addButtonDate(shown, localMidnight(2014, 8, 10)).secondsSince1970,
              localMidnight(2014, 8, 11).secondsSince1970);

    using Day = EventEditViewController::Day;
    // A new event has the same day before and after, while a moved one has two different days.
    struct Case {
        const char* name;
        Day before, after;
        bool refresh;
    };
    const std::vector<Case> cases = {
        {"new event in the shown month", {2014, 8, 29}, {2014, 8, 29}, true},
        {"new event in the next month", {2014, 9, 1}, {2014, 9, 1}, false},
        {"existing event moved out of the shown month", {2014, 8, 29}, {2014, 9, 2}, true},
        {"existing event moved into the shown month", {2014, 9, 2}, {2014, 8, 29}, true},
        {"same month a year later", {2015, 8, 3}, {2015, 8, 3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page shows August 2014, and one of the two days in that month is enough: an event
        // that leaves it must vanish from the page, one that enters must appear. Year and month
        // both have to match, so August 2015 does not refresh.
        EXPECT_EQ(NCEventEditViewController::shouldRefreshMonthPage(2014, 8, c.before, c.after), c.refresh);
    }
}

}  // namespace
