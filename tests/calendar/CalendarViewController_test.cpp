// The month page against the emulator (signed in as ann): the geometry of the page, what each
// navigation reloads (counted in the request log), the titles and weekday images by region, the
// list menu with and without the week view, the day lists and their rows, the event-load result
// table, the option menu by rights, the delete with its half-day path and the reload, and file and
// log rows opening through the facade. Rendered under UI_SNAPSHOT_DIR.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>

#include "Classes/calendar/CalendarDayListTexts.h"
#include "Classes/calendar/CalendarViewController.h"
#include "Classes/calendar/EventEditViewController.h"
#include "Classes/calendar/MonthSelectViewController.h"
#include "Classes/calendar/NCEventListViewController.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/calendar/VHCalendarEventListCell.h"
#include "Classes/calendar/VHCalendarLogListCell.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/frame/VHTableViewController.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Appearance.h"
#include "platform/graphics/Image.h"
#include "platform/net/Reachability.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "tests/calendar/CalendarTestSupport.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/support/PortHold.h"

namespace {

using caltest::EventFields;

// Fixture shared by the page's tests. A test seeds the emulator's records, calls open() to get a
// loaded page with an empty request log, acts through real taps, and then compares manager_, the
// page's fields and the counted requests. In the tests that use March 2024, day d sits in cell d +
// 3 because the weeks start on Monday and the 1st is a Friday: cell 4 is the 1st, cell 8 the 5th
// and cell 10 the 7th.
class CalendarPageTest : public caltest::GroupwareScreenTest {
protected:
    void SetUp() override {
        caltest::GroupwareScreenTest::SetUp();
        // The list menu without the week view unless a test turns it on (the sample brand has it).
        config_->setEnableNewCalendar(false);
        // Made screens and alerts are recorded outside the fixture, so whatever an earlier test
        // left is dropped before this one counts its own.
        OpenerScreens::takeMade();
        ui::ScreenInspector::clearAlertLog();
        auto& center = ns::NotificationCenter::defaultCenter();
        // Counts each post that tells the event list view to hide. The callback captures this, so
        // the token must be released before the fixture goes away, which TearDown does.
        hideObserver_ = ns::ObserverToken(
            center, center.addObserver(CalendarViewController::kHideEventListViewNotification,
                                       [this](const ns::Notification&) { ++hidePosts; }));
    }
    void TearDown() override {
        // The reachability override is global. Clearing it here as well covers a test that an
        // ASSERT ended between setting and removing it.
        ns::net::Reachability::setOverride(std::nullopt);
        hideObserver_ = ns::ObserverToken();
        // The page is let go before the base fixture takes down what the page was using.
        page.reset();
        caltest::GroupwareScreenTest::TearDown();
    }

    // The page showing a month (its first day selected, or today in today's month); the request
    // log starts empty.
    void open(std::int64_t year, std::int64_t month) {
        // The manager holds the shown month and the page reads it, so the month has to be set
        // before the page is created.
        manager_->goYearMonth(year, month);
        page = CalendarViewController::create();
        show(page);
        page->doManualWillAppear();  // as the main window does when the tab shows
        drain();
        // Opening the page makes its own loads. Dropping them here, after drain() has seen them
        // finish, lets a test's expected counts cover only what its own actions ask for.
        server_->server().clearRequests();
        hidePosts = 0;
    }
    // Runs the main loop until the background loads have handed back their answers. Bounded by
    // the real time that passes (a minute): under a manual clock a wait turns the loop without
    // sleeping, so a count of turns would end before a worker on a busy machine has answered.
    void drain() {
        // The steady clock of the standard library is used on purpose: a test may install a manual
        // clock, and that must not stretch or stop this limit.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            ui::TestInput::wait(0.01);
            // The loop ends when every overlay put up, with or without Cancel, has been taken
            // down. The check on i forces at least five turns, so that a load which has not yet
            // raised its overlay is not mistaken for one that has finished. A load that is never
            // answered keeps the overlay up and would hold this loop for the full minute.
            if (overlay_->shown + overlay_->shownWithCancel <= overlay_->hidden && i > 3) break;
        }
        settle();
    }
    // Turns the main loop until the condition holds (at most a minute of real time, as drain).
    static bool waitFor(const std::function<bool()>& condition) { return datatest::heldWriteWaitUntil(condition); }
    // Taps the grid cell at an index from 0 to 41, which is a position and not a day, and waits
    // for the loads it starts. Do not use it when the day's load is meant to hang; tap the cell
    // directly and wait with waitFor() instead.
    void tapCell(std::int64_t index) {
        ui::TestInput::tap(page->cellAt(index));
        drain();
    }
    // Taps the middle of a segment: 0 goes a month back, 1 is the title that opens the month
    // picker, 2 goes a month forward. The point is taken from the control's own segment frames
    // because the segments differ in width.
    void tapSegment(std::size_t segment) {
        const cg::Rect frame = page->segmentedControl->segmentFrames().at(segment);
        ui::TestInput::tap(page->segmentedControl, {frame.midX(), frame.midY()});
        drain();
    }
    // The list menu's row, chosen by a tap.
    void chooseList(std::int64_t row) {
        // The row counts within the menu as it is now, and so depends on whether the week view is
        // on. Without it row 1 is the log and row 2 the photos; with it row 1 is the week view and
        // row 2 the log. The page's eventLogIndex does not shift: the log is 2 and the photos 3 in
        // both cases.
        ui::TestInput::tap(page->eventLogBtn);
        settle();
        auto menu = std::dynamic_pointer_cast<VHTableViewController>(ui::ScreenInspector::topViewController());
        // A failed ASSERT leaves only this helper, not the test that called it, so callers check
        // eventLogIndex or the rows afterwards.
        ASSERT_TRUE(menu);
        auto cell = menu->tableView()->cellForRowAtIndexPath({0, static_cast<long>(row)});
        ASSERT_TRUE(cell);
        ui::TestInput::tap(cell);
        drain();
        // The second drain covers work that begins only once the first has let the main loop run.
        drain();
    }
    // Counts the logged requests of one method whose path matches the pattern. regex_match must
    // cover the whole path, so the month pattern does not also count the day loads beneath it:
    // /SCHEDULE/2024/03 is a month summary and /SCHEDULE/2024/03/05 is not. A caller who wants a
    // prefix has to end the pattern with .* itself.
    int requests(const std::string& pattern, const std::string& method = "GET") const {
        const std::regex re(pattern);
        int n = 0;
        for (const auto& r : server_->server().requests()) {
            if (r.method == method && std::regex_match(r.path, re)) ++n;
        }
        return n;
    }
    // A change of month gives 3 here, for the shown month and its two neighbours, whose days also
    // appear in the grid. A tap inside the shown month gives 0.
    int monthSummaries() const { return requests(R"(/SCHEDULE/\d{4}/\d{2})"); }
    int dayLoads() const { return requests(R"(/SCHEDULE/\d{4}/\d{2}/\d{2})"); }
    int logLoads() const { return requests(R"(/LOG/\d{4}/\d{2}/\d{2})"); }
    // Adds a one-hour event on a day of March 2024 straight to the emulator's records and returns
    // its id, which the delete test needs for the request path. An open page does not learn of it
    // until its next load. In the option menu test range 2 makes bob's events visible to ann, and
    // editPermission 1 lets her edit them.
    std::string seedEvent(const std::string& author, int day, int hour, const std::string& title, int range = 0,
                          int editPermission = 0, bool allDay = false) {
        EventFields e;
        e.startYear = e.endYear = 2024;
        e.startMonth = e.endMonth = 3;
        e.startDay = e.endDay = day;
        e.beginHour = hour;
        e.endHour = hour + 1;
        e.allDay = allDay;
        e.title = title;
        e.shareRange = range;
        e.editPermission = editPermission;
        return records_->addEvent("ACME", caltest::eventSeed(author, e));
    }
    // Returns the event cell of a row, or null when there is none or the list shows another kind
    // of cell. The layout pass comes first so that a table that has just been reloaded has its
    // cells in place.
    std::shared_ptr<VHCalendarEventListCell> eventRow(long row) {
        page->tableView->layoutIfNeeded();
        return std::dynamic_pointer_cast<VHCalendarEventListCell>(page->tableView->cellForRowAtIndexPath({0, row}));
    }
    // Titles of the listed events in row order, taken from the page's data and not from the cells,
    // so rows out of sight count too. Rows that hold no event, such as files, are skipped, so the
    // result can be shorter than dataArray.
    std::vector<std::string> rowTitles() const {
        std::vector<std::string> out;
        for (const auto& row : page->dataArray) {
            if (auto e = std::dynamic_pointer_cast<CalendarEventInfo>(row.record)) out.push_back(e->eventDetail().value_or(""));
        }
        return out;
    }
    // Copies what was presented since the alert log was last cleared, so a test clears the log
    // just before the step whose alerts it counts.
    std::vector<ui::AlertInfo> alerts() const {
        std::vector<ui::AlertInfo> out;
        for (const auto& a : ui::ScreenInspector::presentedAlerts()) out.push_back(a.info);
        return out;
    }
    // Closes the open alerts by tapping the last button of each. It stops after five, or when an
    // alert has no buttons or the tap fails, so an alert that will not close cannot hang the test.
    void closeAlerts() {
        for (int i = 0; i < 5 && ui::ScreenInspector::visibleAlert(); ++i) {
            auto info = ui::ScreenInspector::currentAlert();
            if (!info || info->buttons.empty() || !ui::ScreenInspector::tapButton(info->buttons.back().title)) break;
            settle();
        }
    }

    // Being a member, this sets the region before SetUp runs and keeps it until after TearDown, so
    // a page is created under en_US unless a test changes the locale itself.
    caltest::ScopedLocale region_{"en_US"};
    std::shared_ptr<CalendarViewController> page;
    int hidePosts = 0;
    ns::ObserverToken hideObserver_;
};

// The expected frames build on one another down the page: the tool bar ends at 64 + 33 = 97, where
// the weekday band starts; the cells start at 97 + 22 = 119, and six rows of 44 end at 383, where
// the event tool bar starts; that ends at 423, one point above the table. A changed height
// therefore moves every figure below it.
TEST_F(CalendarPageTest, PageGeometry) {
    manager_->goYearMonth(2024, 3);
    page = CalendarViewController::create();
    // open() is not used here because it also calls doManualWillAppear(), which starts the loads.
    // Only building the view is under test, and that must send no request.
    show(page);
    // Building the view asks the server nothing.
    EXPECT_EQ(server_->server().requests().size(), 0u);
    EXPECT_EQ(page->viewToolBar->frame(), cg::Rect(0, 64, 320, 33));
    EXPECT_EQ(page->todayBtn->frame(), cg::Rect(20, 1, 32, 32));
    EXPECT_EQ(page->createBtn->frame(), cg::Rect(268, 1, 32, 32));
    auto& control = *page->segmentedControl;
    // The three segments make 50 + 75 + 50 = 175, centred on the 320 points of width: (320 - 175)
    // / 2 = 72.5.
    EXPECT_EQ(control.frame(), cg::Rect(72.5, 5, 175, 25));
    EXPECT_EQ(control.widthForSegmentAtIndex(0), 50);
    EXPECT_EQ(control.widthForSegmentAtIndex(1), 75);
    EXPECT_EQ(control.widthForSegmentAtIndex(2), 50);
    EXPECT_EQ(control.selectedSegmentIndex(), ui::SegmentedControl::NoSegment);
    // A control that is not momentary keeps the tapped segment selected, so the page has to clear
    // the selection itself after each tap. The navigation tests check for NoSegment for that
    // reason.
    EXPECT_FALSE(control.isMomentary());
    EXPECT_EQ(control.contentOffsetForSegmentAtIndex(1), cg::Size(0, 2));
    EXPECT_EQ(control.titleTextAttributesForState(ui::ControlStates::Normal)->font, ui::Font::boldSystemFont(13));
    EXPECT_TRUE(control.imageForSegmentAtIndex(0));
    EXPECT_EQ(page->dayTitleBack->frame(), cg::Rect(0, 97, 320, 20));
    for (int column = 0; column < 7; ++column) {
        // The seven weekday images are found by tag, 3330 for Monday up to 3336 for Sunday.
        auto image = std::dynamic_pointer_cast<ui::ImageView>(page->view()->viewWithTag(3330 + column));
        ASSERT_TRUE(image) << column;
        EXPECT_EQ(image->frame(), cg::Rect(44.0 * column + 2, 0, 44, 20));
        // The second argument is the region kind as the page keeps it in curTRegion: 1 here, and 0
        // for the Japanese region, as the locale test shows.
        EXPECT_EQ(image->image(), ui::Image::named(CalendarDayListTexts::weekdayImageName(column, 1)));
        EXPECT_TRUE(image->image());
    }
    for (int i = 0; i < 42; ++i) {
        auto cell = page->cellAt(i);
        ASSERT_TRUE(cell) << i;
        // Seven columns by i % 7 and six rows by i / 7. Cell 8, for example, is column 1 of row 1
        // and so lies at x = 50, y = 163.
        EXPECT_EQ(cell->frame(), cg::Rect(44.0 * (i % 7) + 6, 97 + 22 + 44.0 * (i / 7), 44, 44)) << i;
        EXPECT_EQ(cell->btnid, i);
    }
    // March 2024 starts on a Friday: four days of February before it.
    EXPECT_EQ(page->cellAt(3)->day, 29);
    EXPECT_EQ(page->cellAt(3)->dayFlag, CalendarDayButton::kDayOfMonthBefore);
    EXPECT_EQ(page->cellAt(4)->day, 1);
    EXPECT_TRUE(page->cellAt(4)->isSelectedView);
    // 31 March is cell 34, so cell 35, the first of the sixth row, already belongs to April.
    EXPECT_EQ(page->cellAt(35)->dayFlag, CalendarDayButton::kDayOfMonthAfter);
    EXPECT_EQ(page->eventToolBar->frame(), cg::Rect(0, 383, 320, 40));
    EXPECT_EQ(page->buttonTextBtn->frame(), cg::Rect(0, 3, 60, 33));  // a language other than Japanese
    EXPECT_FALSE(page->buttonTextBtn->isUserInteractionEnabled());
    EXPECT_EQ(page->eventLogLabel->frame(), cg::Rect(170, 0, 100, 40));
    EXPECT_EQ(page->eventLogLabel->text(), ns::localizedString("button_plan"));
    EXPECT_EQ(page->eventLogBtn->frame(), cg::Rect(280, 0, 32, 40));
    EXPECT_EQ(page->tableView->frame(), cg::Rect(0, 424, 320, 340));
    EXPECT_EQ(page->bottomToolBar->frame(), cg::Rect(0, 736, 320, 40));
    EXPECT_EQ(page->eventLogIndex, 0);
}

TEST_F(CalendarPageTest, DayTapLoadsTheDayOnce) {
    seedEvent("ann", 5, 10, "Standup");
    seedEvent("ann", 5, 9, "Offsite", 0, 0, true);
    seedEvent("ann", 6, 10, "Other day");
    open(2024, 3);
    tapCell(8);  // 5 March
    EXPECT_EQ(hidePosts, 1);
    // The day stays inside the shown month, so the marks are not read again; only the day's events
    // and its log are.
    EXPECT_EQ(monthSummaries(), 0);
    EXPECT_EQ(dayLoads(), 1);
    EXPECT_EQ(logLoads(), 1);
    EXPECT_EQ(requests(R"(/SCHEDULE/2024/03/05)"), 1);
    EXPECT_EQ(manager_->currentDay(), 5);
    EXPECT_EQ(manager_->selectedIndex(), 8);
    EXPECT_TRUE(page->cellAt(8)->isSelectedView);
    // Opening the month had selected the 1st, in cell 4. The tap must take that selection away,
    // leaving a single selected cell.
    EXPECT_FALSE(page->cellAt(4)->isSelectedView);
    EXPECT_EQ(page->buttonTextBtn->titleForState(ui::ControlStates::Normal), "Mar. 5");
    // All-day events first.
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Offsite", "Standup"}));
    EXPECT_EQ(page->tableView->numberOfRowsInSection(0), 2);
    auto first = eventRow(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->labTimeSize->text(), "All day  ");
    EXPECT_EQ(first->labName->text(), "Offsite");
    EXPECT_EQ(eventRow(1)->labTimeSize->text(), "10:00 - 11:00  ");
    // Event rows are 60 high. File rows, checked in the folder listing test, are 80.
    EXPECT_EQ(*page->heightForRowAtIndexPath(*page->tableView, {0, 0}), 60);
    snapshot(*window, "calendar_page_events_en.png");
}

// Every way into a neighbouring month through the grid or the arrows must end in the same state:
// the new title, one selected day, three month summaries, one load each of the day's events and
// log, and the list set back to events. A tapped cell keeps its own day, while an arrow selects
// the 1st. The two last rows cross the turn of the year in both directions.
TEST_F(CalendarPageTest, OtherMonthCellsAndArrows) {
    struct Case {
        std::int64_t fromYear, fromMonth;
        std::function<void()> act;
        std::int64_t year, month, day;
        const char* title;
    };
    // The lambdas capture this and read page when they run, so each acts on the page that open()
    // has just made for its row.
    const Case cases[] = {
        {2024, 3, [this] { tapCell(2); }, 2024, 2, 28, "Feb. 2024"},
        {2024, 3, [this] { tapCell(35); }, 2024, 4, 1, "Apr. 2024"},
        {2024, 12, [this] { tapSegment(2); }, 2025, 1, 1, "Jan. 2025"},
        {2025, 1, [this] { tapSegment(0); }, 2024, 12, 1, "Dec. 2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        open(c.fromYear, c.fromMonth);
        c.act();
        EXPECT_EQ(manager_->currentYear(), c.year);
        EXPECT_EQ(manager_->currentMonth(), c.month);
        EXPECT_EQ(manager_->currentDay(), c.day);
        // The selected index is looked up again because the grid is redrawn for the new month. 28
        // February was tapped in cell 2 of March, but in February 2024, which starts on a
        // Thursday, it is cell 3 + 27 = 30.
        auto selected = page->cellAt(manager_->selectedIndex());
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->day, c.day);
        EXPECT_TRUE(selected->isSelectedView);
        EXPECT_EQ(page->segmentedControl->titleForSegmentAtIndex(1), c.title);
        EXPECT_EQ(page->segmentedControl->selectedSegmentIndex(), ui::SegmentedControl::NoSegment);
        EXPECT_EQ(hidePosts, 1);
        EXPECT_EQ(monthSummaries(), 3);
        EXPECT_EQ(dayLoads(), 1);
        EXPECT_EQ(logLoads(), 1);
        EXPECT_EQ(page->eventLogIndex, 0);
    }
}

// Unlike the arrows and the cells of other months, a choice in the picker leaves the kind of list
// alone. The new month's marks, events and log are still loaded, but the folder behind the photo
// list is not listed again.
TEST_F(CalendarPageTest, PickerChoiceKeepsTheListKind) {
    server_->tree().addFile({"ACME", "ann"}, "/FILE/Photos/2024/03/01/a.jpg", "jpeg");
    open(2024, 3);
    chooseList(2);  // photos (no week view)
    ASSERT_EQ(page->eventLogIndex, 3);
    ASSERT_EQ(page->dataArray.size(), 1u);
    // Drops the requests of the photo listing, so that the zero and the counts below belong to the
    // picker alone.
    server_->server().clearRequests();

    // The title opens the picker as a popover under the control.
    tapSegment(1);
    auto picker = std::dynamic_pointer_cast<MonthSelectViewController>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->preferredContentSize(), cg::Size(320, 106));
    ASSERT_TRUE(picker->popoverPresentationController());
    EXPECT_EQ(picker->popoverPresentationController()->permittedArrowDirections(), ui::PopoverArrowDirection::Up);
    EXPECT_EQ(page->segmentedControl->selectedSegmentIndex(), ui::SegmentedControl::NoSegment);
    // The picker hands over one running number for year and month. 14 is March 2024, and each step
    // is a month, so 17 is June 2024.
    picker->changeYearMonthOver(14);  // the shown month: nothing
    drain();
    EXPECT_EQ(server_->server().requests().size(), 0u);

    // Called on the page directly, so this part checks how the page takes a choice without
    // depending on the picker's wheel.
    page->changeYearMonthOver(17);  // June 2024
    drain();
    EXPECT_EQ(manager_->currentMonth(), 6);
    EXPECT_EQ(monthSummaries(), 3);
    EXPECT_EQ(dayLoads(), 1);
    EXPECT_EQ(logLoads(), 1);
    EXPECT_EQ(requests(R"(/FOLDER/.*)"), 0);
    EXPECT_EQ(page->eventLogIndex, 3);
    EXPECT_EQ(page->eventLogLabel->text(), ns::localizedString("button_photo"));
    EXPECT_EQ(page->dataArray.size(), 1u);  // the earlier listing's rows stay
    // The picker does not post the hide notification, whereas an arrow or a cell does. The count
    // has run since open(), so choosing the photo list and tapping the title posted nothing
    // either.
    EXPECT_EQ(hidePosts, 0);
}

TEST_F(CalendarPageTest, TodayButtonCases) {
    // The starting month must not be today's, or the button would take its shorter path. March
    // 2024 serves unless today is in 2024, when March 2023 is opened.
    const TodayInfo today = manager_->todayInfo();
    // Another month shown: today's month with today selected, marks of three months.
    open(today.year == 2024 ? 2023 : 2024, 3);
    ui::TestInput::tap(page->todayBtn);
    drain();
    EXPECT_EQ(manager_->currentYear(), today.year);
    EXPECT_EQ(manager_->currentMonth(), today.month);
    EXPECT_EQ(manager_->currentDay(), today.mday);
    EXPECT_EQ(manager_->selectedIndex(), manager_->currentDayBtnIndex());
    EXPECT_EQ(monthSummaries(), 3);
    EXPECT_EQ(dayLoads(), 1);
    // Going to today posts no hide notification. The count is checked here because the cell tap in
    // the next step does post one.
    EXPECT_EQ(hidePosts, 0);

    // Today's month, another day selected: today again, no marks reloaded.
    const std::int64_t other = manager_->currentDayBtnIndex() == 20 ? 21 : 20;
    // Cells 20 and 21 lie inside the month whatever weekday it starts on: with the 1st in the top
    // row, cell 20 is a day from the 15th to the 21st. The tap therefore selects another day
    // without changing the month, and picking between the two avoids today's own cell.
    tapCell(other);
    server_->server().clearRequests();
    ui::TestInput::tap(page->todayBtn);
    drain();
    EXPECT_EQ(manager_->selectedIndex(), manager_->currentDayBtnIndex());
    EXPECT_TRUE(page->cellAt(manager_->currentDayBtnIndex())->isSelectedView);
    EXPECT_FALSE(page->cellAt(other)->isSelectedView);
    EXPECT_EQ(manager_->currentDay(), today.mday);
    EXPECT_EQ(monthSummaries(), 0);
    EXPECT_EQ(dayLoads(), 1);
    EXPECT_EQ(logLoads(), 1);

    // Today shown and selected: nothing is asked.
    server_->server().clearRequests();
    ui::TestInput::tap(page->todayBtn);
    drain();
    // With today both shown and selected the button is a no-op, so not even the day's events are
    // read again.
    EXPECT_EQ(server_->server().requests().size(), 0u);
    snapshot(*window, "calendar_page_today_en.png");
}

TEST_F(CalendarPageTest, LocaleChangeSwitchesTitlesAndImages) {
    open(2024, 3);
    EXPECT_EQ(page->segmentedControl->titleForSegmentAtIndex(1), "Mar. 2024");
    auto monday = std::dynamic_pointer_cast<ui::ImageView>(page->view()->viewWithTag(3330));
    auto defaults = ns::UserDefaults::standardUserDefaults();
    // No drain follows the change: the expectations right after it need the page to redraw its
    // titles and images within the change of the setting itself.
    defaults->setObject(ns::Value(std::string("ja_JP")), "AppleLocale");
    EXPECT_EQ(page->segmentedControl->titleForSegmentAtIndex(1), "2024.3");
    EXPECT_EQ(page->buttonTextBtn->titleForState(ui::ControlStates::Normal), "3月1日");
    EXPECT_EQ(page->curTRegion, 0);
    // The same image view, fetched before the change, must show the new picture, so the page
    // replaces the image and not the view.
    EXPECT_EQ(monday->image(), ui::Image::named("cal_mon"));
    snapshot(*window, "calendar_page_ja_region.png");
    // The English form is used for regions other than en_US too, as en_GB shows.
    defaults->setObject(ns::Value(std::string("en_GB")), "AppleLocale");
    EXPECT_EQ(page->segmentedControl->titleForSegmentAtIndex(1), "Mar. 2024");
    EXPECT_EQ(monday->image(), ui::Image::named("cal_mon_en"));
    EXPECT_EQ(page->curTRegion, 1);
    // Nothing is reloaded for a locale change.
    EXPECT_EQ(server_->server().requests().size(), 0u);
}

TEST_F(CalendarPageTest, ListMenuWithAndWithoutTheWeekView) {
    open(2024, 3);
    ui::TestInput::tap(page->eventLogBtn);
    settle();
    auto menu = std::dynamic_pointer_cast<VHTableViewController>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(menu);
    const std::vector<std::string> five{ns::localizedString("button_plan"), ns::localizedString("button_log"),
                                        ns::localizedString("button_photo"), ns::localizedString("button_memo"),
                                        ns::localizedString("button_recorder_calendar")};
    EXPECT_EQ(menu->dataArray(), five);
    // Five rows of 44 below the arrow's band of 13; the last row ("Recordings") shows whole.
    EXPECT_EQ(menu->preferredContentSize(), cg::Size(200, 233));
    EXPECT_EQ(menu->tableView()->frame(), (cg::Rect{0, 13, 200, 220}));
    EXPECT_EQ(menu->view()->bounds().size, cg::Size(200, 233));
    EXPECT_EQ(menu->popoverPresentationController()->permittedArrowDirections(), ui::PopoverArrowDirection::Up);
    snapshot(*window, "calendar_page_list_menu.png");
    // Closing the menu by a tap outside chooses nothing. It has to be gone before chooseList(),
    // which opens the menu again from its button.
    ui::ScreenInspector::tapOutside();
    settle();
    chooseList(1);
    EXPECT_EQ(page->eventLogIndex, 2);
    EXPECT_EQ(page->eventLogLabel->text(), ns::localizedString("button_log"));
    EXPECT_EQ(logLoads(), 1);

    // The setting is read when the menu is built, so turning it on changes the next menu opened
    // without a new page.
    config_->setEnableNewCalendar(true);
    tapCell(10);  // 7 March, a Thursday
    // A tap on a day also puts the list back from the log to the events.
    EXPECT_EQ(page->eventLogIndex, 0);
    ui::TestInput::tap(page->eventLogBtn);
    settle();
    menu = std::dynamic_pointer_cast<VHTableViewController>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->dataArray().size(), 6u);
    EXPECT_EQ(menu->dataArray()[1], ns::localizedString("week_view"));
    // Six rows now: 6 * 44 + 13 = 277.
    EXPECT_EQ(menu->preferredContentSize(), cg::Size(200, 277));
    ui::ScreenInspector::tapOutside();
    settle();
    // The week view: the list stays, the week data takes the shown date.
    chooseList(1);
    // The week view loads on its own after the choice. Wait until its controller exists, has
    // stopped loading and has headers, for at most 3000 turns of 0.01 seconds.
    for (int i = 0; i < 3000 && (!page->eventListController || page->eventListController->isLoading() ||
                                 page->eventListController->headerList.empty());
         ++i) {
        ui::TestInput::wait(0.01);
        settle();
    }
    EXPECT_EQ(page->eventLogIndex, 0);
    EXPECT_EQ(page->eventLogLabel->text(), ns::localizedString("button_plan"));
    // The week view takes its date from this shared manager, so the page must copy the shown day
    // into it before the view loads.
    auto& week = NewCalendarDataManager::share();
    EXPECT_EQ(week.oldYear, 2024);
    EXPECT_EQ(week.oldMonth, 3);
    EXPECT_EQ(week.oldDay, 7);
    EXPECT_EQ(week.dayOfWeek, 4);
    EXPECT_EQ(week.currentDate, caltest::localMidnight(2024, 3, 7));
    // With the week view in the menu the log has moved to row 2, yet eventLogIndex is 2 just as
    // when the log was row 1.
    chooseList(2);
    EXPECT_EQ(page->eventLogIndex, 2);
    config_->setEnableNewCalendar(false);
}

TEST_F(CalendarPageTest, DayFolderListings) {
    // b.jpg is added before a.jpg, so the expected order shows that the list is sorted by name and
    // not left in the order of adding.
    server_->tree().addFile({"ACME", "ann"}, "/FILE/Photos/2024/03/01/b.jpg", "jpeg");
    server_->tree().addFile({"ACME", "ann"}, "/FILE/Photos/2024/03/01/a.jpg", "jpeg");
    server_->tree().addFile({"ACME", "ann"}, "/FILE/Memo/2024/03/01/m.txt", "memo");
    server_->tree().addFile({"ACME", "ann"}, "/FILE/Recorder/2024/03/01/r.caf", "caf");
    // Opening March selects the 1st, the day whose folders were filled above, so no day needs
    // tapping first.
    open(2024, 3);
    struct Case {
        std::int64_t row;
        const char* folder;
        std::vector<std::string> names;
    };
    // The folder string is used both as a pattern and as the source of the expected path. The
    // final ? makes the closing slash optional for the request count.
    for (const Case& c : {Case{2, "/FOLDER/Photos/2024/03/01/?", {"a.jpg", "b.jpg"}},
                          Case{3, "/FOLDER/Memo/2024/03/01/?", {"m.txt"}},
                          Case{4, "/FOLDER/Recorder/2024/03/01/?", {"r.caf"}}}) {
        SCOPED_TRACE(c.folder);
        server_->server().clearRequests();
        chooseList(c.row);
        // Cuts the 7 characters of /FOLDER from the front and the ? from the end, which leaves
        // /Photos/2024/03/01/ for the first case, closing slash included.
        EXPECT_EQ(page->currPath, std::string(c.folder).substr(7, std::string(c.folder).size() - 8));
        EXPECT_EQ(requests(c.folder), 1);
        std::vector<std::string> names;
        // A row without a file gives "?", so it shows up as a difference in the names and is not
        // silently skipped.
        for (const auto& row : page->dataArray) names.push_back(row.file ? row.file->displayName().value_or("") : "?");
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(*page->heightForRowAtIndexPath(*page->tableView, {0, 0}), 80);
    }
    snapshot(*window, "calendar_page_recordings.png");
    // A day without the folder: an empty list and no alert.
    tapCell(5);
    // Cleared after the day tap, so the check below covers only the listing of the folder that
    // does not exist.
    ui::ScreenInspector::clearAlertLog();
    chooseList(2);
    EXPECT_EQ(page->eventLogIndex, 3);
    EXPECT_TRUE(page->dataArray.empty());
    EXPECT_TRUE(alerts().empty());

    // A photo row opens alone in the picture viewer.
    tapCell(4);
    chooseList(2);
    ASSERT_EQ(page->dataArray.size(), 2u);
    OpenerScreens::takeMade();
    ui::TestInput::tap(page->tableView->cellForRowAtIndexPath({0, 1}));
    drain();
    auto made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, OpenerScreenKind::PicViewController);
    // The listing holds two photos, but only the tapped one goes to the viewer. Row 1 is b.jpg
    // because of the sorting.
    ASSERT_EQ(manager_->picArray().size(), 1u);
    EXPECT_EQ(manager_->picArray()[0]->displayName(), "b.jpg");
}

// A server that takes no connections (stopped after the sign-in): the day's events are known to
// have failed at once, with no pause to ask again, and the alert says the server could not be
// reached.
TEST_F(CalendarPageTest, EventLoadWithTheServerGoneSaysSoAtOnce) {
    seedEvent("ann", 5, 10, "Standup");
    open(2024, 3);
    // Under the manual clock a pause before a retry takes no real time but is added to
    // totalSlept(), so the test can prove there was none without measuring time.
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    // The port is read while the server still runs, because it is needed for the hold after the
    // stop.
    const auto port = static_cast<std::uint16_t>(server_->server().port());
    server_->server().stop();
    // Held, so that no other test process's server takes the port meanwhile.
    const testsupport::PortHold gone(port);
    ASSERT_TRUE(gone.held());
    ui::ScreenInspector::clearAlertLog();
    tapCell(8);
    const auto shown = alerts();
    // The tap asks for both the events and the log of the day, and both fail. The user must still
    // see only one alert.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, ns::localizedString("Network Error"));
    EXPECT_EQ(shown[0].message, ns::localizedString("message_server_unreachable"));
    EXPECT_DOUBLE_EQ(clock->totalSlept(), 0.0) << "a refused read was asked again after a pause";
    closeAlerts();
    EXPECT_EQ(overlay_->shown + overlay_->shownWithCancel, overlay_->hidden);
}

// A server that takes the connection and never answers the day's events: the load waits under
// the overlay, which offers its Cancel, and the window serves other work meanwhile. The Cancel
// ends the read at once and takes the overlay down; the day's list stays as it was, with no
// alert, nothing read is taken later, and the next load reads the day again.
TEST_F(CalendarPageTest, TheOverlaysCancelEndsADayLoadTheServerNeverAnswers) {
    seedEvent("ann", 1, 10, "Standup");
    open(2024, 3);
    ASSERT_EQ(rowTitles(), std::vector<std::string>{"Standup"});
    // Kept to compare with later: the cancelled load must leave the manager with the very events
    // it held, not with an equal or an emptied list.
    const auto held = manager_->eventListArray();
    // Without this the request's own time limit could end the read, and the test would pass
    // without the Cancel having done anything.
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    server_->server().setFault("/SCHEDULE/2024/03/01", emu::Fault{.stall = true});
    ui::ScreenInspector::clearAlertLog();
    const int withCancel = overlay_->shownWithCancel;

    page->refreshEventListBackGroud();
    EXPECT_EQ(overlay_->shownWithCancel, withCancel + 1) << "the wait's overlay offers no Cancel";
    // The window serves other work while the read waits.
    int served = 0;
    ASSERT_TRUE(waitFor([&] {
        ns::dispatch::mainAsync([&served] { ++served; });
        // The emulator logs the request although it never answers it, so a count of 1 means the
        // read has reached the server and there is something to cancel.
        return served > 0 && dayLoads() == 1;
    }));
    EXPECT_GT(overlay_->shown + overlay_->shownWithCancel, overlay_->hidden);

    // A new controller is enough: the Cancel works on the waits of the whole process and does not
    // need the controller that is on screen.
    std::make_shared<VarnholtHDSplitViewController>()->doCancel();
    EXPECT_EQ(overlay_->shown + overlay_->shownWithCancel, overlay_->hidden) << "the Cancel left the overlay up";
    // The flag is shared by the whole process. Left up, it would end the next request before it
    // had begun.
    EXPECT_FALSE(requestCancelFlag.load()) << "the Cancel left the process's flag up for the next request";
    // The overlay goes down at once, but the wait behind it may take longer to finish. The list is
    // checked only after no wait is live, so that a result taken late would be noticed.
    ASSERT_TRUE(waitFor([] { return OverlayWait::liveCount() == 0; }));
    drain();
    EXPECT_EQ(rowTitles(), std::vector<std::string>{"Standup"});
    EXPECT_EQ(manager_->eventListArray(), held);
    EXPECT_TRUE(alerts().empty());

    server_->server().clearFaults();
    seedEvent("ann", 1, 14, "Review");
    page->refreshEventListBackGroud();
    drain();
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"Standup", "Review"}));
    // The cancelled read and this one. The log has not been cleared since open(), so the next tap
    // is expected to bring the count to 3.
    EXPECT_EQ(dayLoads(), 2);

    // Another day tapped, its load cancelled: the events held (the 1st's) are not that day's and
    // go; nothing is said.
    server_->server().setFault("/SCHEDULE/2024/03/05", emu::Fault{.stall = true});
    // Tapped directly and not through tapCell(), whose drain would wait for an overlay that stays
    // up until the Cancel below.
    ui::TestInput::tap(page->cellAt(8));  // the 5th
    ASSERT_TRUE(waitFor([&] { return dayLoads() == 3; }));
    std::make_shared<VarnholtHDSplitViewController>()->doCancel();
    ASSERT_TRUE(waitFor([] { return OverlayWait::liveCount() == 0; }));
    drain();
    EXPECT_EQ(manager_->currentDay(), 5);
    // The difference from the first Cancel is the day. There the events held were those of the
    // selected day and stayed; here they belong to the 1st while the 5th is selected, so showing
    // them would be wrong.
    EXPECT_TRUE(rowTitles().empty());
    EXPECT_TRUE(manager_->eventListArray().empty());
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(overlay_->shown + overlay_->shownWithCancel, overlay_->hidden);
}

// How each outcome of the day's load shows on the page. Not found counts as a day without events
// and is silent; no network and the two error answers give one alert each. After anything but
// success the list is empty, with no rows left over from the day before.
TEST_F(CalendarPageTest, EventLoadResults) {
    seedEvent("ann", 5, 10, "Standup");
    open(2024, 3);
    struct Case {
        const char* name;
        std::function<void()> force;
        std::optional<std::pair<std::string, std::string>> alert;
        std::size_t rows;
    };
    // The server error and the bad request share one message: the page does not tell the user
    // which of them it was.
    const std::pair<std::string, std::string> failed{ns::localizedString("warning"),
                                                     ns::localizedString("get_event_failed")};
    const Case cases[] = {
        {"success", [] {}, std::nullopt, 1},
        {"not found", [this] { server_->server().setFault("/SCHEDULE/2024/03/05", emu::Fault{404, "", {}, {}, 0, false, -1, false, 1}); },
         std::nullopt, 0},
        {"unreachable", [] { ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable); },
         std::make_pair(ns::localizedString("Network Error"), ns::localizedString("Can't connect to network.")), 0},
        {"server error", [this] { server_->server().setFault("/SCHEDULE/2024/03/05", emu::Fault{500, "", {}, {}, 0, false, -1, false, 1}); },
         failed, 0},
        {"bad request", [this] { server_->server().setFault("/SCHEDULE/2024/03/05", emu::Fault{400, "", {}, {}, 0, false, -1, false, 1}); },
         failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes to the 1st before the failure is set, so that this load succeeds and the tap on the
        // 5th is a new load with an empty list before it.
        tapCell(4);
        ui::ScreenInspector::clearAlertLog();
        c.force();
        tapCell(8);
        // The outcome is put back to normal before the alerts are read, so an ASSERT that fails
        // below does not leave the network off.
        ns::net::Reachability::setOverride(std::nullopt);
        server_->server().clearFaults();
        const auto shown = alerts();
        if (c.alert) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title, c.alert->first);
            EXPECT_EQ(shown[0].message, c.alert->second);
        } else {
            EXPECT_TRUE(shown.empty());
        }
        closeAlerts();
        EXPECT_EQ(page->dataArray.size(), c.rows);
        // Holds for every outcome: a failed load must take its overlay down as a successful one
        // does.
        EXPECT_EQ(overlay_->shown + overlay_->shownWithCancel, overlay_->hidden);
    }
    // The calendar switched off: no load, no overlay, no alert, the list kept.
    tapCell(8);
    // A row must be listed before the calendar is switched off, or the check that the list is kept
    // would prove nothing.
    ASSERT_EQ(page->dataArray.size(), 1u);
    commonAppDelegate::configDefine()->setDisableCalendar(1);
    server_->server().clearRequests();
    const int shownBefore = overlay_->shown;
    // With the calendar off this returns before it raises the overlay or sends a request.
    page->refreshEventListBackGroud();
    drain();
    EXPECT_EQ(overlay_->shown, shownBefore);
    EXPECT_EQ(dayLoads(), 0);
    EXPECT_EQ(page->dataArray.size(), 1u);
    // The create button only tells that the calendar is off.
    ui::ScreenInspector::clearAlertLog();
    ui::TestInput::tap(page->createBtn);
    settle();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].message, ns::localizedString("message_capability_not_provided"));
    EXPECT_FALSE(std::dynamic_pointer_cast<EventEditViewController>(ui::ScreenInspector::topViewController()));
    closeAlerts();
    // The configuration is shared by the process, so the calendar is switched on again for the
    // tests that follow.
    commonAppDelegate::configDefine()->setDisableCalendar(0);
}

// The option button offers what the signed-in user may do with the event. Ann's own event can be
// edited and deleted. Bob's can be edited if he allowed it and otherwise only shown, and neither
// can be deleted by her. With the calendar off even her own event can only be shown.
TEST_F(CalendarPageTest, OptionMenuByRights) {
    seedEvent("ann", 5, 9, "Mine");
    seedEvent("bob", 5, 10, "Company read-only", 2, 0);
    seedEvent("bob", 5, 11, "Company editable", 2, 1);
    open(2024, 3);
    tapCell(8);
    ASSERT_EQ(rowTitles(), (std::vector<std::string>{"Mine", "Company read-only", "Company editable"}));
    // From here on the name open means this button title and hides the fixture's open(), so the
    // page has to be opened before this line.
    const std::string open = ns::localizedString("menu_file_show"), edit = ns::localizedString("menu_file_edit"),
                      del = ns::localizedString("menu_file_delete"), cancel = ns::localizedString("button_cancel_japanese");
    struct Case {
        long row;
        bool calendarOff;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {0, false, {edit, del, cancel}},
        {1, false, {open, cancel}},
        {2, false, {edit, cancel}},
        {0, true, {open, cancel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        commonAppDelegate::configDefine()->setDisableCalendar(c.calendarOff ? 1 : 0);
        ui::TestInput::tap(eventRow(c.row)->optionBtn);
        settle();
        auto sheet = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title, rowTitles()[static_cast<std::size_t>(c.row)]);
        EXPECT_EQ(sheet->buttonTitles(), c.buttons);
        // The tap on the option button records the row in the manager. Show, edit and delete then
        // work on that index, so it must match the row whose button was tapped.
        EXPECT_EQ(manager_->currentEventIndex(), c.row);
        if (c.row == 0 && !c.calendarOff) snapshot(*window, "calendar_page_option_sheet.png");
        // Show or edit: the editor of eventType 2 for that row.
        ASSERT_TRUE(ui::ScreenInspector::tapButton(c.buttons[0]));
        drain();
        auto editor = std::dynamic_pointer_cast<EventEditViewController>(ui::ScreenInspector::topViewController());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->eventType, 2);
        EXPECT_EQ(editor->eventIndex, c.row);
        // The editor gets the manager's own event object for the row, so the order of the
        // manager's array and that of the table rows must agree.
        EXPECT_EQ(editor->eventInfo, manager_->eventListArray()[static_cast<std::size_t>(c.row)]);
        // Answers the editor as its own alert would, so that it closes and the next case's tap
        // reaches the page.
        editor->alertViewTag(0, 0);
        drain();
    }
    commonAppDelegate::configDefine()->setDisableCalendar(0);
    // A row tap opens the editor of eventType 1; the create button one of eventType 0 for -1.
    hidePosts = 0;
    ui::TestInput::tap(eventRow(2));
    drain();
    auto editor = std::dynamic_pointer_cast<EventEditViewController>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->eventType, 1);
    EXPECT_EQ(editor->eventIndex, 2);
    EXPECT_EQ(hidePosts, 1);
    editor->alertViewTag(0, 0);
    drain();
    ui::TestInput::tap(page->createBtn);
    drain();
    editor = std::dynamic_pointer_cast<EventEditViewController>(ui::ScreenInspector::topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->eventType, 0);
    // -1 stands for no existing event. Code that takes eventIndex as a position in the array has
    // to allow for it.
    EXPECT_EQ(editor->eventIndex, -1);
    editor->alertViewTag(0, 0);
    drain();
}

TEST_F(CalendarPageTest, DeleteSendsTheHalfDayPathAndReloads) {
    // 13 o'clock falls in the second half of the day, so this event is deleted under PM.
    const std::string timed = seedEvent("ann", 5, 13, "Afternoon");
    // Given the same hour on purpose. An all-day event goes under AM whatever its begin hour, so
    // the hour alone does not decide the path.
    const std::string allDay = seedEvent("ann", 5, 13, "All-day", 0, 0, true);
    struct Case {
        const char* title;
        std::string path;
        bool fail;
    };
    // The failing case comes first because it leaves the event in place, and the second case then
    // deletes the same event.
    const Case cases[] = {
        {"Afternoon", "/SCHEDULE/2024/03/05/PM/" + timed, true},
        {"Afternoon", "/SCHEDULE/2024/03/05/PM/" + timed, false},
        {"All-day", "/SCHEDULE/2024/03/05/AM/" + allDay, false},
    };
    open(2024, 3);
    tapCell(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + (c.fail ? " failing" : ""));
        const auto titles = rowTitles();
        // The row is looked up for every case because deletions move the rows: "Afternoon" is row
        // 1 while the all-day event stands before it.
        const auto at = std::find(titles.begin(), titles.end(), c.title) - titles.begin();
        ASSERT_LT(static_cast<std::size_t>(at), titles.size());
        // The fault applies to DELETE alone, so the reads that follow the failed delete still
        // succeed and can show the event again.
        if (c.fail)
            server_->server().setFault("/SCHEDULE/2024/03/05/",
                                       emu::Fault{500, "", {}, {}, 0, false, -1, false, 1, 0, "DELETE"});
        server_->server().clearRequests();
        ui::ScreenInspector::clearAlertLog();
        ui::TestInput::tap(eventRow(at)->optionBtn);
        settle();
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("menu_file_delete")));
        settle();
        auto question = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->title, ns::localizedString("message_question_event_delete"));
        EXPECT_EQ(question->buttonTitles(),
                  (std::vector<std::string>{ns::localizedString("alert_yes"), ns::localizedString("alert_no")}));
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_yes")));
        drain();
        EXPECT_EQ(requests(c.path, "DELETE"), 1);
        // Together with the line above: the one delete sent is the expected one, so nothing was
        // tried under the other half of the day or repeated after the failure.
        EXPECT_EQ(requests(".*", "DELETE"), 1);
        // Reloaded whatever the answer.
        EXPECT_EQ(monthSummaries(), 3);
        EXPECT_EQ(dayLoads(), 1);
        closeAlerts();
        server_->server().clearFaults();
        const auto after = rowTitles();
        // The event is still listed exactly when the delete failed, which shows that the rows come
        // from the new read and are not removed on the page alone.
        EXPECT_EQ(std::find(after.begin(), after.end(), c.title) != after.end(), c.fail);
    }
    EXPECT_TRUE(rowTitles().empty());
    // The afternoon mark of 5 March went with the events.
    EXPECT_FALSE(manager_->isHaveAfternoonEvent()[4]);
    // The marks are indexed by the day of the month less one, so the 5th is at 4.
    EXPECT_FALSE(manager_->isHaveMorningEvent()[4]);
}

// A server that takes an event's delete and holds it unanswered: the overlay's Cancel ends it at
// once, says once that the change may or may not have reached the server, and the month and the
// day are read again (the event still listed, as the server had it); the late answer changes
// nothing on screen, and the next reload shows the event gone.
TEST_F(CalendarPageTest, TheOverlaysCancelEndsADeleteTheServerHoldsAndReadsAgain) {
    seedEvent("ann", 5, 13, "Afternoon");
    open(2024, 3);
    tapCell(8);
    const auto titles = rowTitles();
    const auto at = std::find(titles.begin(), titles.end(), "Afternoon") - titles.begin();
    ASSERT_LT(static_cast<std::size_t>(at), titles.size());
    // Keeps the request's own time limit out of the test, so the delete can end only through the
    // Cancel.
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    ui::TestInput::tap(eventRow(at)->optionBtn);
    settle();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("menu_file_delete")));
    settle();
    // Cleared while the question is still open, so the counts below begin with the delete that the
    // yes sends.
    server_->server().clearRequests();
    ui::ScreenInspector::clearAlertLog();
    // Runs the given action, lets the server hold the DELETE it causes, and presses Cancel. What
    // it returns is needed again further down, to release the answer and to pick out the alerts
    // shown since.
    const auto held = datatest::cancelHeldWrite(server_->server(), "DELETE", "/SCHEDULE/", [] {
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_yes")));
    });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the delete offers no Cancel of its own";
    drain();
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    EXPECT_FALSE(requestCancelFlag.load());
    // Right after the Cancel nobody knows whether the server made the change, so nothing is said
    // yet.
    EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told";
    EXPECT_EQ(monthSummaries(), 3) << "the month was not read again";
    EXPECT_EQ(dayLoads(), 1) << "the day was not read again";
    // The server has not carried out the held delete, so reading again brings back the same
    // titles. The event must not vanish from the list merely because the user asked for it.
    EXPECT_EQ(rowTitles(), titles);

    // The late answer: the delete was made; said, and the calendar read again without the event.
    ASSERT_TRUE(datatest::answerLate(server_->server(), held));
    ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    // Exactly one line is shown, the one for a change that was made, and only once the answer has
    // come.
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{datatest::writeMadeLine()});
    closeAlerts();
    drain();
    // No tap is needed for this: the late answer itself makes the page read the day again, and the
    // event is gone.
    EXPECT_TRUE(rowTitles().empty());
}

TEST_F(CalendarPageTest, LogRowsAndOpeningALoggedFile) {
    commonAppDelegate::configDefine()->setUserName(std::string("ann"));
    // The file is really on the server, and its key goes into the log entry below. That key is how
    // a log row finds the file it opens.
    const auto file = server_->tree().addFile({"ACME", "ann"}, "/FILE/Pictures/shot.jpg", "jpeg");
    // Added first and half an hour older than the upload, but expected in row 1, because the
    // newest entry comes first.
    records_->addLogEntry("ACME", "2024/03/05",
                          emu::LogEntry{"file", "del", "gone.jpg", "Tue, 05 Mar 2024 00:30:00 GMT", "",
                                        "<resourcename>/FILE/0000000000000000000000a</resourcename><author>ann</author>"});
    records_->addLogEntry("ACME", "2024/03/05",
                          emu::LogEntry{"file", "upload", "shot.jpg", "Tue, 05 Mar 2024 01:00:00 GMT", "",
                                        "<resourcename>" + file.key + "</resourcename><author>ann</author><Size>4</Size>"});
    open(2024, 3);
    tapCell(8);
    chooseList(1);
    ASSERT_EQ(page->eventLogIndex, 2);
    ASSERT_EQ(page->dataArray.size(), 2u);
    page->tableView->layoutIfNeeded();
    auto newest = std::dynamic_pointer_cast<VHCalendarLogListCell>(page->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->labName->text(), "shot.jpg");
    // The expected text comes from the same conversion the page uses, so the test holds in any
    // time zone of the machine. The same is done for the action name below.
    EXPECT_EQ(newest->labTimeSize->text(), CalendarDataManager::gmtToHHMMSS("Tue, 05 Mar 2024 01:00:00 GMT"));
    EXPECT_EQ(newest->lab3->text(), CalendarLogInfo::getActionName(*page->dataArray[0].record));
    EXPECT_EQ(newest->iconImageView->image(), ui::Image::named("icon_log2_file"));
    EXPECT_EQ(newest->iconImageView->frame(), cg::Rect(6, 24, 48, 34));
    snapshot(*window, "calendar_page_log.png");

    // The deleted file opens nothing; the uploaded one opens read-only and alone.
    OpenerScreens::takeMade();
    ui::TestInput::tap(page->tableView->cellForRowAtIndexPath({0, 1}));
    drain();
    EXPECT_TRUE(OpenerScreens::takeMade().empty());
    // The index is recorded even for a row that opens nothing, so a set index does not mean that a
    // file was opened.
    EXPECT_EQ(manager_->currentLogIndex(), 1);
    ui::TestInput::tap(page->tableView->cellForRowAtIndexPath({0, 0}));
    drain();
    auto made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, OpenerScreenKind::PicViewController);
    ASSERT_TRUE(page->currentFileInfo);
    // The opened file is matched by key and not only by name, since a log entry's name alone would
    // not prove that the right file was found.
    EXPECT_EQ(page->currentFileInfo->uk(), file.key);
    EXPECT_EQ(page->currentFileInfo->displayName(), "shot.jpg");
    ASSERT_EQ(manager_->picArray().size(), 1u);
}

TEST_F(CalendarPageTest, RenderedInBothRegionsLightAndDark) {
    // Today is used because open() selects it by itself in today's month, so both events are
    // listed without a tap.
    const TodayInfo today = manager_->todayInfo();
    EventFields e;
    e.startYear = e.endYear = static_cast<int>(today.year);
    e.startMonth = e.endMonth = static_cast<int>(today.month);
    e.startDay = e.endDay = static_cast<int>(today.mday);
    e.title = "Today's review";
    records_->addEvent("ACME", caltest::eventSeed("ann", e));
    // The same fields are used again with a new time and title. One event in each half of the day
    // gives today's cell both of its marks.
    e.beginHour = 15;
    e.endHour = 16;
    e.title = "Afternoon call";
    records_->addEvent("ACME", caltest::eventSeed("ann", e));
    for (const char* region : {"ja_JP", "en_US"}) {
        // Takes the place of the fixture's region for one turn of the loop.
        caltest::ScopedLocale locale(region);
        for (auto style : {ui::UserInterfaceStyle::Light, ui::UserInterfaceStyle::Dark}) {
            // Set before open(), so the page is built in this style and does not have to switch to
            // it.
            ui::setSystemUserInterfaceStyle(style);
            open(today.year, today.month);
            page->doManualWillAppear();
            drain();
            // The page has appeared twice by now, in open() and again above. Two rows, not four,
            // show that a second load replaces the list and does not add to it.
            EXPECT_EQ(page->dataArray.size(), 2u);
            auto todayCell = page->cellAt(manager_->currentDayBtnIndex());
            ASSERT_TRUE(todayCell);
            EXPECT_TRUE(todayCell->morningView);
            EXPECT_TRUE(todayCell->afternoonView);
            EXPECT_TRUE(todayCell->selectedView);
            snapshot(*window, std::string("calendar_page_") + region +
                                  (style == ui::UserInterfaceStyle::Dark ? "_dark.png" : "_light.png"));
        }
    }
    // The style is a setting of the whole system and would otherwise stay dark for the tests that
    // follow.
    ui::setSystemUserInterfaceStyle(ui::UserInterfaceStyle::Light);
}

}  // namespace
