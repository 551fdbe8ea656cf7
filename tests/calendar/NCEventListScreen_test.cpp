// The week event list against the emulator (signed in as ann), opened from the month page's list
// menu: the panel over the right column, the week's sections with repeated and carried rows, the
// week buttons disabled until the carry-in pass is done, a newer load winning over an older pass,
// the filter, week moves, the long press and the add button creating events, the row menu by
// rights and the deletes with their half-day paths, the calendar switched off, and the panel
// sliding away. Rendered under UI_SNAPSHOT_DIR in English and Japanese.
#include <gtest/gtest.h>

#include <regex>

#include "Classes/calendar/CalendarViewController.h"
#include "Classes/calendar/NCEventEditViewController.h"
#include "Classes/calendar/NCEventListCell.h"
#include "Classes/calendar/NCEventListViewController.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/frame/GroupSelectPoPover.h"
#include "Classes/frame/VHTableViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/TextView.h"
#include "tests/calendar/CalendarTestSupport.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"

namespace {

using caltest::EventFields;
using caltest::localMidnight;
using ui::ScreenInspector;
using ui::TestInput;

class WeekListTest : public caltest::GroupwareScreenTest {
protected:
    void SetUp() override {
        caltest::GroupwareScreenTest::SetUp();
        ScreenInspector::clearAlertLog();
        config_->setEnableNewCalendar(true);
    }
    void TearDown() override {
        for (int i = 0; i < 10 && ScreenInspector::currentAlert(); ++i) {
            ScreenInspector::tapButton(ScreenInspector::currentAlert()->buttons.back().title);
            settle();
        }
        if (auto manager = commonAppDelegate::configDefine()) manager->setDisableCalendar(0);
        NewCalendarDataManager::share().ncHandler.reset();
        overlay_->root.reset();
        page.reset();
        caltest::GroupwareScreenTest::TearDown();
    }

    std::string seed(const std::string& author, const EventFields& e) {
        return records_->addEvent("ACME", caltest::eventSeed(author, e));
    }
    static EventFields span(const std::string& title, int startDay, int beginHour, int endDay, int endHour,
                            bool allDay = false, int range = 0) {
        EventFields e;
        e.startYear = e.endYear = 2024;
        e.startMonth = e.endMonth = 3;
        e.startDay = startDay;
        e.endDay = endDay;
        e.beginHour = beginHour;
        e.endHour = endHour;
        e.allDay = allDay;
        e.title = title;
        e.shareRange = range;
        return e;
    }
    // The week of 11-17 March 2024 and the Saturday before.
    void seedWeek() {
        seed("ann", span("Review", 12, 9, 12, 10));
        seed("ann", span("Trip", 12, 15, 14, 11));
        seed("ann", span("Carried", 9, 10, 12, 11));
        seed("ann", span("Holiday", 13, 13, 13, 14, true));
        seed("ann", span("Afternoon", 14, 13, 14, 14));
        seed("bob", span("Bob's talk", 13, 10, 13, 11, false, 2));
        seed("ann", span("Weekend", 16, 10, 18, 12));
    }

    // The month page of March 2024 in the window; the week list's panel goes on its view.
    void openPage() {
        manager_->goYearMonth(2024, 3);
        page = CalendarViewController::create();
        show(page);
        overlay_->root = page->view();
        page->doManualWillAppear();
        drain();
    }
    void drain() {
        for (int i = 0; i < 1000; ++i) {
            TestInput::wait(0.01);
            if (overlay_->shown + overlay_->shownWithCancel <= overlay_->hidden && i > 3) break;
        }
        settle();
    }
    // Runs the main loop until the list has loaded its week and carried the week before in.
    void waitForList() {
        auto list = page ? page->eventListController : nullptr;
        ASSERT_TRUE(list);
        // The panel's slide ends after the menu's popover has gone; then the load and its pass.
        for (int i = 0; i < 3000 && (list->isLoading() || list->headerList.empty()); ++i) {
            TestInput::wait(0.01);
            ASSERT_TRUE(ScreenInspector::settle());
        }
        ASSERT_FALSE(list->isLoading());
        drain();
    }
    // Taps a day of March 2024 (1 March is in grid column 4) and opens the week from the menu.
    void openWeekOf(int day) {
        TestInput::tap(page->cellAt(3 + day));
        drain();
        TestInput::tap(page->eventLogBtn);
        settle();
        auto menu = std::dynamic_pointer_cast<VHTableViewController>(ScreenInspector::topViewController());
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->dataArray().at(1), ns::localizedString("week_view"));
        TestInput::tap(menu->tableView()->cellForRowAtIndexPath({0, 1}));
        TestInput::wait(0.5);
        waitForList();
    }
    std::shared_ptr<NCEventListViewController> list() const { return page->eventListController; }
    static std::vector<std::vector<std::string>> titles(const NCEventListViewController::WeekEvents& week) {
        std::vector<std::vector<std::string>> out;
        for (const auto& day : week) {
            out.emplace_back();
            for (const auto& e : day) out.back().push_back(e->eventDetail().value_or(""));
        }
        return out;
    }
    std::vector<std::string> requestPaths(const std::string& method, const std::string& pattern) const {
        const std::regex re(pattern);
        std::vector<std::string> out;
        for (const auto& r : server_->server().requests()) {
            if (r.method == method && std::regex_match(r.path, re)) out.push_back(r.path);
        }
        return out;
    }
    std::shared_ptr<NCEventListCell> row(long section, long row) {
        auto table = list()->ios7TB;
        table->scrollToRowAtIndexPath(ui::IndexPath(section, row), ui::TableViewScrollPosition::Middle, false);
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<NCEventListCell>(table->cellForRowAtIndexPath(ui::IndexPath(section, row)));
    }
    std::shared_ptr<ui::Button> menuButton(long section, long r) {
        auto cell = row(section, r);
        if (!cell) return nullptr;
        return std::dynamic_pointer_cast<ui::Button>(
            cell->contentView()->viewWithTag(static_cast<int>(NCEventListCell::menuTag(r, section))));
    }
    std::vector<std::string> sheetButtons() const {
        std::vector<std::string> out;
        if (auto alert = ScreenInspector::currentAlert())
            for (const auto& b : alert->buttons) out.push_back(b.title);
        return out;
    }

    caltest::ScopedTimeZone tz_{"Europe/Berlin"};
    std::shared_ptr<CalendarViewController> page;
};

TEST_F(WeekListTest, WeekFromTheMonthPageWithRepeatedAndCarriedRows) {
    seedWeek();
    openPage();
    openWeekOf(13);  // Wednesday
    auto weekList = list();
    EXPECT_EQ(weekList->view()->superview(), page->view());
    EXPECT_EQ(weekList->view()->frame(), cg::Rect(321, 20, 704, 748));
    EXPECT_EQ(NewCalendarDataManager::share().ncHandler, weekList);
    ASSERT_EQ(weekList->headerList.size(), 7u);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(weekList->headerList[k], localMidnight(2024, 3, 11 + k));
    EXPECT_EQ(weekList->titleLabel->text(), "Mar. 11, 2024");
    const std::vector<std::vector<std::string>> expected = {
        {"Carried"},
        {"Review", "Trip", "Carried"},
        {"Holiday", "Bob's talk", "Trip"},
        {"Afternoon", "Trip"},
        {},
        {"Weekend"},
        {"Weekend"},
    };
    EXPECT_EQ(titles(weekList->eventList), expected);
    EXPECT_TRUE(weekList->leftButton->isEnabled());
    EXPECT_FALSE(weekList->needScroll);
    // Wednesday's first row was scrolled to the middle of the table.
    const cg::Rect wednesday = weekList->ios7TB->rectForRowAtIndexPath(ui::IndexPath(2, 0));
    const double middle = weekList->ios7TB->contentOffset().y + weekList->ios7TB->bounds().height() / 2;
    EXPECT_LE(wednesday.minY(), middle);
    EXPECT_GE(wednesday.maxY(), middle);

    // The rows of the Tuesday-Thursday event by day, the frames of a row.
    EXPECT_EQ(row(1, 1)->contentView()->viewWithTag(NCEventListCell::kTimeTag)->frame(), cg::Rect(4, 2, 52, 60));
    auto timeOf = [&](long s, long r) {
        return std::dynamic_pointer_cast<ui::Label>(row(s, r)->contentView()->viewWithTag(NCEventListCell::kTimeTag))->text();
    };
    EXPECT_EQ(timeOf(1, 1), "15:00-");
    EXPECT_EQ(timeOf(2, 2), ns::localizedString("word_over_date") + "  ");
    EXPECT_EQ(timeOf(3, 1), "-11:00");
    EXPECT_EQ(menuButton(3, 1)->frame(), cg::Rect(662, 10, 32, 40));
    // Rows rebuilt on every use hold one set of views.
    const std::size_t views = row(1, 2)->contentView()->subviews().size();
    for (int pass = 0; pass < 3; ++pass) weekList->ios7TB->reloadData();
    auto reused = row(1, 2);
    EXPECT_EQ(reused->contentView()->subviews().size(), views);
    EXPECT_EQ(reused->filledViews().size(), 15u);  // eleven tagged views, four lines
    int buttons = 0;
    for (const auto& v : reused->contentView()->subviews()) buttons += std::dynamic_pointer_cast<ui::Button>(v) ? 1 : 0;
    EXPECT_EQ(buttons, 1);
    snapshot(*window, "week_list_en.png");
    {
        caltest::ScopedLanguage japanese("ja");
        weekList->resetTitle(*weekList->currentDate);
        weekList->ios7TB->reloadData();
        EXPECT_EQ(weekList->titleLabel->text(), "2024年3月11日の週");
        snapshot(*window, "week_list_ja.png");
    }

    // Cancel slides the panel away; reopening slides it in and reloads.
    weekList->cancelButton->performAction();
    settle();
    TestInput::wait(0.5);
    EXPECT_EQ(weekList->view()->frame(), NCEventListViewController::hiddenFrame());
}

TEST_F(WeekListTest, ButtonsWaitForTheCarryInAndANewerLoadWins) {
    seedWeek();
    openPage();
    openWeekOf(13);
    auto weekList = list();
    // The week before answers slowly: the pass is still running when refreshList returns.
    emu::Fault slow;
    slow.delaySeconds = 0.3;
    server_->server().setFault("/SCHEDULE/2024/03/0", slow);
    weekList->refreshList(localMidnight(2024, 3, 13));
    EXPECT_TRUE(weekList->isLoading());
    EXPECT_FALSE(weekList->leftButton->isEnabled());
    EXPECT_FALSE(weekList->rightButton->isEnabled());
    EXPECT_EQ(titles(weekList->eventList)[0], std::vector<std::string>{});  // not carried yet
    // A refresh of the next week (as a save would send) while that pass runs.
    weekList->refreshList(localMidnight(2024, 3, 20));
    waitForList();
    ASSERT_EQ(weekList->headerList.size(), 7u);
    EXPECT_EQ(weekList->headerList[0], localMidnight(2024, 3, 18));
    const std::vector<std::vector<std::string>> expected = {{"Weekend"}, {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(titles(weekList->eventList), expected);
    TestInput::wait(2.5);  // the older pass has answered by now: it changed nothing
    EXPECT_EQ(titles(weekList->eventList), expected);
    EXPECT_TRUE(weekList->rightButton->isEnabled());
    server_->server().setFault("/SCHEDULE/2024/03/0", emu::Fault{.times = 0});
}

TEST_F(WeekListTest, DeletesSendHalfDayPathsAndReloadTheWeekOnly) {
    seedWeek();
    const std::string holiday = seed("ann", span("Holiday 2", 15, 13, 15, 14, true));
    openPage();
    openWeekOf(15);
    auto weekList = list();
    struct Case {
        std::string title;
        std::string path;
    };
    std::string afternoonKey;
    for (const auto& p : records_->eventPaths("ACME"))
        if (p.find("2024/03/14/PM/") != std::string::npos) afternoonKey = p.substr(p.rfind('/') + 1);
    ASSERT_FALSE(afternoonKey.empty());
    const std::vector<Case> cases = {
        {"Holiday 2", "/SCHEDULE/2024/03/15/AM/" + holiday},
        {"Afternoon", "/SCHEDULE/2024/03/14/PM/" + afternoonKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        long section = -1, r = -1;
        for (long s = 0; s < 7 && section < 0; ++s) {
            const auto& day = weekList->eventList[s];
            for (long i = 0; i < static_cast<long>(day.size()); ++i)
                if (day[i]->eventDetail() == c.title) section = s, r = i;
        }
        ASSERT_GE(section, 0);
        server_->server().clearRequests();
        TestInput::tap(menuButton(section, r));
        settle();
        EXPECT_EQ(weekList->selectedItem->eventDetail(), c.title);
        EXPECT_EQ(sheetButtons(), (std::vector<std::string>{ns::localizedString("menu_view_event"),
                                                             ns::localizedString("menu_file_edit"),
                                                             ns::localizedString("menu_file_delete"),
                                                             ns::localizedString("button_cancel_japanese")}));
        ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("menu_file_delete")));
        settle();
        ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_yes")));
        waitForList();
        EXPECT_EQ(requestPaths("DELETE", ".*"), std::vector<std::string>{c.path});
        EXPECT_EQ(requestPaths("GET", R"(/SCHEDULE/2024/03/1[1-7])").size(), 7u);  // the week again
        EXPECT_TRUE(requestPaths("GET", R"(/SCHEDULE/\d{4}/\d{2})").empty());  // not the month page
        for (const auto& day : weekList->eventList)
            for (const auto& e : day) EXPECT_NE(e->eventDetail(), c.title);
    }
    // Bob's event is read-only for ann and not hers to delete.
    long bobRow = -1;
    for (long i = 0; i < static_cast<long>(weekList->eventList[2].size()); ++i)
        if (weekList->eventList[2][i]->eventDetail() == "Bob's talk") bobRow = i;
    ASSERT_GE(bobRow, 0);
    TestInput::tap(menuButton(2, bobRow));
    settle();
    const auto buttons = sheetButtons();
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), ns::localizedString("menu_file_delete")), 0);
    ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("button_cancel_japanese")));
    settle();
}

// A server that takes a delete from the week list and holds it unanswered: the overlay's Cancel
// ends it at once, says once that the change may or may not have reached the server, and the week
// is read again (the event still listed, as the server had it); the late answer changes nothing.
TEST_F(WeekListTest, TheOverlaysCancelEndsADeleteTheServerHoldsAndReadsTheWeekAgain) {
    seedWeek();
    openPage();
    openWeekOf(15);
    auto weekList = list();
    long section = -1, r = -1;
    for (long s = 0; s < 7 && section < 0; ++s) {
        const auto& day = weekList->eventList[s];
        for (long i = 0; i < static_cast<long>(day.size()); ++i)
            if (day[i]->eventDetail() == "Afternoon") section = s, r = i;
    }
    ASSERT_GE(section, 0);
    auto shown = [&] {
        std::vector<std::string> out;
        for (const auto& day : weekList->eventList)
            for (const auto& e : day) out.push_back(e->eventDetail().value_or(""));
        return out;
    };
    const auto before = shown();
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    TestInput::tap(menuButton(section, r));
    settle();
    ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("menu_file_delete")));
    settle();
    server_->server().clearRequests();
    ScreenInspector::clearAlertLog();
    const auto held = datatest::cancelHeldWrite(server_->server(), "DELETE", "/SCHEDULE/", [] {
        ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_yes")));
    });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the delete offers no Cancel of its own";
    waitForList();
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told";
    EXPECT_EQ(requestPaths("GET", R"(/SCHEDULE/2024/03/1[1-7])").size(), 7u) << "the week was not read again";
    EXPECT_EQ(shown(), before);

    // The late answer: the delete was made; said, and the week read again without the event.
    server_->server().clearRequests();
    ASSERT_TRUE(datatest::answerLate(server_->server(), held));
    ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ScreenInspector::currentAlert().has_value(); }));
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{datatest::writeMadeLine()});
    ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_ok")));
    ASSERT_TRUE(datatest::heldWriteWaitUntil(
        [&] { return requestPaths("GET", R"(/SCHEDULE/2024/03/1[1-7])").size() == 7u && OverlayWait::liveCount() == 0; }));
    waitForList();
    EXPECT_EQ(shown().size() + 1, before.size()) << "the deleted event is still listed";
}

TEST_F(WeekListTest, FilterWeeksLongPressAndAddCreateEvents) {
    seedWeek();
    openPage();
    openWeekOf(13);
    auto weekList = list();
    // Filter on own events: Bob's talk goes, the popover marks the chosen row.
    TestInput::tap(weekList->filterButton->view());
    settle();
    auto filter = std::dynamic_pointer_cast<GroupSelectPoPover>(ScreenInspector::topViewController());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->preferredContentSize(), cg::Size(150, 101)) << "two rows below the arrow's band";
    EXPECT_EQ(filter->pickerArray(), (std::vector<std::string>{ns::localizedString("all_events"), ns::localizedString("my_events")}));
    TestInput::tap(filter->tb()->cellForRowAtIndexPath({0, 1}));
    settle();
    EXPECT_EQ(weekList->filterButtonRow, 1);
    EXPECT_EQ(weekList->ios7TB->numberOfRowsInSection(2), 2);
    EXPECT_EQ(weekList->ios7TB->numberOfRowsInSection(0), 1);  // carried and ann's

    // Next and previous week by the arrows.
    TestInput::tap(weekList->rightButton);
    waitForList();
    EXPECT_EQ(weekList->headerList[0], localMidnight(2024, 3, 18));
    EXPECT_EQ(weekList->titleLabel->text(), "Mar. 18, 2024");
    TestInput::tap(weekList->leftButton);
    waitForList();
    EXPECT_EQ(weekList->headerList[0], localMidnight(2024, 3, 11));

    // A press shorter than 0.8 s on Friday's header does nothing; a long one opens a new event on
    // that day.
    weekList->ios7TB->scrollRectToVisible(weekList->ios7TB->rectForHeaderInSection(4), false);
    weekList->ios7TB->layoutIfNeeded();
    auto header = weekList->ios7TB->visibleHeaderViewForSection(4);
    ASSERT_TRUE(header);
    TestInput::longPress(header, {100, 20}, 0.5);
    settle();
    EXPECT_FALSE(std::dynamic_pointer_cast<NCEventEditViewController>(ScreenInspector::topViewController()));
    TestInput::longPress(header, {100, 20}, 1.0);
    settle();
    auto editor = std::dynamic_pointer_cast<NCEventEditViewController>(ScreenInspector::topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->beginday, 15);
    EXPECT_EQ(editor->beginmonth, 3);
    TestInput::typeInto(editor->eventTextView, "Planning");
    server_->server().clearRequests();
    TestInput::tap(editor->buttonSave->view());
    TestInput::wait(0.3);
    waitForList();
    EXPECT_EQ(titles(weekList->eventList)[4], std::vector<std::string>{"Planning"});
    // The event lies in the month the page shows: the page reloaded its month too.
    EXPECT_EQ(requestPaths("GET", R"(/SCHEDULE/2024/03)").size(), 1u);

    // The add button outside the current week: the shown Monday.
    TestInput::tap(weekList->addButton->view());
    settle();
    editor = std::dynamic_pointer_cast<NCEventEditViewController>(ScreenInspector::topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->beginday, 11);
    editor->cancelAction();
    settle();

    // A day tap on the month page and a sign-out slide the panel away.
    TestInput::tap(page->cellAt(3 + 20));
    drain();
    TestInput::wait(0.5);
    EXPECT_EQ(weekList->view()->frame(), NCEventListViewController::hiddenFrame());
    page->showWeekEventList();
    TestInput::wait(0.5);
    waitForList();
    EXPECT_EQ(weekList->view()->frame(), cg::Rect(321, 20, 704, 748));
    EXPECT_EQ(weekList->headerList[0], localMidnight(2024, 3, 18));  // the week of the 20th
    ns::NotificationCenter::defaultCenter().post(Settings::kDidLogout, nullptr);
    TestInput::wait(0.5);
    EXPECT_EQ(weekList->view()->frame(), NCEventListViewController::hiddenFrame());
}

TEST_F(WeekListTest, WeekOfTheEndOfSummerTimeHasSevenDays) {
    openPage();
    auto weekList = std::make_shared<NCEventListViewController>();
    weekList->refreshList(localMidnight(2024, 10, 23));
    for (int i = 0; i < 3000 && weekList->isLoading(); ++i) TestInput::wait(0.01);
    ASSERT_EQ(weekList->headerList.size(), 7u);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(weekList->headerList[k], localMidnight(2024, 10, 21 + k));
    EXPECT_EQ(requestPaths("GET", R"(/SCHEDULE/2024/10/2[1-7])").size(), 7u);
    EXPECT_EQ(requestPaths("GET", R"(/SCHEDULE/2024/10/(1[4-9]|20))").size(), 7u);  // the week before
    weekList->nextWeekEvent();
    for (int i = 0; i < 3000 && weekList->isLoading(); ++i) TestInput::wait(0.01);
    EXPECT_EQ(weekList->headerList.front(), localMidnight(2024, 10, 28));
    EXPECT_EQ(weekList->headerList.back(), localMidnight(2024, 11, 3));
}

TEST_F(WeekListTest, CalendarSwitchedOff) {
    seedWeek();
    openPage();
    openWeekOf(13);
    auto weekList = list();
    commonAppDelegate::configDefine()->setDisableCalendar(1);
    TestInput::tap(menuButton(1, 0));
    settle();
    EXPECT_EQ(sheetButtons(), (std::vector<std::string>{ns::localizedString("menu_view_event"),
                                                         ns::localizedString("button_cancel_japanese")}));
    ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("menu_view_event")));
    settle();
    auto alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, ns::localizedString("message_capability_not_provided"));
    EXPECT_FALSE(std::dynamic_pointer_cast<NCEventEditViewController>(ScreenInspector::topViewController()));
}

}  // namespace
