// The event editor on the month page, driven by touches and typing against the emulator with its
// demo data, signed in as demo: a new event for today with text, place, wheels, departments,
// participants and a substitute appears in the grid and the day list after the save; alice's
// company events open view-only or, with her edit permission, with the sharing locked; a failed
// save leaves the listed event as it was.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "Classes/calendar/BushoSelectViewController.h"
#include "Classes/calendar/CalendarModule.h"
#include "Classes/calendar/CalendarViewController.h"
#include "Classes/calendar/CompanionViewController.h"
#include "Classes/calendar/EventEditViewController.h"
#include "Classes/calendar/OwerSelectViewController.h"
#include "Classes/calendar/UserSelectViewController.h"
#include "Classes/calendar/VHCalendarEventListCell.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/calendar/CalendarTestSupport.h"
#include "tests/data/HeldWrite.h"
#include "tests/support/SourcePaths.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/DepartmentUsers.h"
#include "tools/emulator/GroupwareRecords.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace {

using Row = EventEditViewController::Row;
using ui::ScreenInspector;
using ui::TestInput;

// Drives the month page and its editor against an emulator server started in the test's own
// process. SetUp builds the server with the demo data, points the address keys at it, signs in and
// shows the page; TearDown takes these down again. The helpers send real touches and finish in
// drain, so a check after a tap sees the state once the loads it started have answered.
class EventEditorDemoTest : public datatest::DataLayerTest {
protected:
    // Takes the app delegate's place and keeps the number of shows minus hides. drain waits for
    // depth to fall to zero, and a test can check for exactly 0 to see that every show was matched
    // by a hide.
    class Overlay : public AppDelegateShared {
    public:
        void showActivitor() override { ++depth; }
        void showActivitor2(const std::string&) override { ++depth; }
        void showActivitorWithCancelButton() override { ++depth; }
        void hideActivitor() override { --depth; }
        int depth = 0;
    };

    // The base set-up runs first because config_, settings_ and home_ are used straight after it.
    // If one of the ASSERTs below fails, GoogleTest skips the test body but still runs TearDown,
    // which therefore has to cope with a page and window that were never made.
    void SetUp() override {
        datatest::DataLayerTest::SetUp();
        overlay_ = std::make_shared<Overlay>();
        overlay_->setConfig(config_);
        overlay_->setSettings(settings_);
        delegate_ = overlay_;
        commonAppDelegate::setObject(overlay_);
        // The server works on a copy under the test's home directory, so anything written below
        // dataDir leaves the demo data in the source tree as it was.
        const auto data = home_.path() / "emulator";
        std::filesystem::copy(CC_EMULATOR_DEMO_DIR, data, std::filesystem::copy_options::recursive);
        emu::Options options;
        options.dataDir = data.string();
        options.accountsFile = (data / "accounts.json").string();
        emuServer_ = std::make_unique<emu::Server>(options);
        service_ = std::make_unique<emu::StorageService>(*emuServer_, emu::Brand::loadDefault());
        endpoint_ = std::make_unique<emu::StorageEndpoint>(*emuServer_, *service_);
        // The records and the department users are built from the server, the service and the
        // endpoint's tree, so those three must exist by now. TearDown lets go of these two before
        // the endpoint.
        records_ = std::make_unique<emu::GroupwareRecords>(*emuServer_, *service_, endpoint_->tree());
        records_->loadDataFiles(options.dataDir);
        departments_ = std::make_unique<emu::DepartmentUsers>(*emuServer_, *service_, endpoint_->tree(),
                                                               BrandSettings::shared()->departmentListToken(),
                                                               std::vector<std::string>{"DEMO"});
        emuServer_->start();
        // The port is asked for only after start(), and all four keys are set before the manager
        // is made and the login runs, so both find the emulator's address in place.
        auto defaults = ns::UserDefaults::standardUserDefaults();
        for (const char* key : {StorageServiceConfig::kServerIPKey, StorageServiceConfig::kLoginServerIPKey})
            defaults->setObject(ns::Value("127.0.0.1"), key);
        for (const char* key : {StorageServiceConfig::kServerPortKey, StorageServiceConfig::kLoginServerPortKey})
            defaults->setObject(ns::Value(std::to_string(emuServer_->port())), key);
        makeManager();
        // The login takes company, user and password from this record, so it has to be filled
        // before commonLogin. Any answer but 1 ends the set-up here.
        auto record = commonAppDelegate::configDefine();
        ASSERT_TRUE(record);
        record->setCompanyCode(std::string("DEMO"));
        record->setUserName(std::string("demo"));
        record->setUserPass(std::string("demo-pass-2024"));
        record->setDeviceID(std::string("dev-1"));
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedInOnline);

        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        ScreenInspector::clearAlertLog();
        CalendarModule::install();
        window = std::make_shared<ui::Window>();
        delegate_->setWindow(window);
        // Today is refreshed and its month chosen before the page is created, so the page's first
        // load is for the month that holds today.
        manager_->refreshTodayInfo();
        const TodayInfo today = manager_->todayInfo();
        manager_->goYearMonth(today.year, today.month);
        page = CalendarViewController::create();
        window->setRootViewController(page);
        window->makeKeyAndVisible();
        page->doManualWillAppear();
        drain();
    }
    void TearDown() override {
        // Alerts a test left open are closed through their last button. The limit of ten keeps an
        // alert that comes back each time from holding up the run for good.
        for (int i = 0; i < 10 && ScreenInspector::currentAlert(); ++i) {
            ScreenInspector::tapButton(ScreenInspector::currentAlert()->buttons.back().title);
            ScreenInspector::settle();
        }
        // The page goes while the window and the manager still exist, and the loop settles once
        // more so that work still queued for the page can finish before the server objects go.
        page.reset();
        ScreenInspector::settle();
        SafeModalViewControllerPresenter::resetForTesting();
        window.reset();
        ui::ApplicationDriver::reset();
        manager_.reset();
        departments_.reset();
        records_.reset();
        endpoint_.reset();
        emuServer_.reset();
        service_.reset();
        overlay_.reset();
        datatest::DataLayerTest::TearDown();
    }

    // Runs the main loop until the overlay is down and the background loads have answered.
    void drain() {
        // The loop makes at least seven waits, since it can leave only from i = 6 on: a load that
        // has not yet raised its overlay gets time to do so. It gives up after 400 waits, and
        // settle then decides whether the run loop came to rest. The ASSERT returns from drain
        // only, so the calling test goes on after a failure.
        for (int i = 0; i < 400; ++i) {
            TestInput::wait(0.01);
            if (overlay_->depth <= 0 && i > 5) break;
        }
        ASSERT_TRUE(ScreenInspector::settle());
    }
    // The point, in the view's own coordinates, is for aiming at one part of a view, such as a
    // single segment of a control.
    void tap(const std::shared_ptr<ui::View>& view, std::optional<cg::Point> at = std::nullopt) {
        if (at) {
            TestInput::tap(view, *at);
        } else {
            TestInput::tap(view);
        }
        drain();
    }
    // Answers null when nothing is presented and also when the presented screen is of another
    // class, so a false result means no editor is open. The caller's pointer keeps an editor alive
    // after it has closed.
    std::shared_ptr<EventEditViewController> shownEditor() const {
        return std::dynamic_pointer_cast<EventEditViewController>(page->presentedViewController());
    }
    // Rows that hold no event are left out, while an event without a text stays in as an empty
    // string. openRow takes a position in this list as the table row, so it relies on no other
    // kind of row standing before the event.
    std::vector<std::string> rowTitles() const {
        std::vector<std::string> out;
        for (const auto& row : page->dataArray) {
            if (auto e = std::dynamic_pointer_cast<CalendarEventInfo>(row.record)) out.push_back(e->eventDetail().value_or(""));
        }
        return out;
    }
    // The day `offset` days from today selected on the page, its list loaded.
    void showDay(int offset) {
        // mktime carries a day past the month's end into the next one: 30 January with offset 5
        // gives day 35, which becomes 4 February. Noon keeps a clock change from moving the result
        // to a neighbouring day.
        const TodayInfo today = manager_->todayInfo();
        std::tm tm{};
        tm.tm_year = static_cast<int>(today.year) - 1900;
        tm.tm_mon = static_cast<int>(today.month) - 1;
        tm.tm_mday = static_cast<int>(today.mday) + offset;
        tm.tm_hour = 12;
        std::mktime(&tm);
        // The manager is first sent to the month after the wanted one, then goLastMonth steps back
        // and takes the day. tm_mon counts from 0, so the following month is tm_mon + 2: for 4
        // February (tm_mon 1) it goes to March and back to day 4. December (tm_mon 11) goes
        // through January of the next year.
        manager_->goYearMonth(tm.tm_year + 1900 + (tm.tm_mon == 11 ? 1 : 0), tm.tm_mon == 11 ? 1 : tm.tm_mon + 2);
        manager_->goLastMonth(tm.tm_mday);
        page->refreshAllCalendar();
        drain();
    }
    // Taps the day list's row of that event; answers the editor it opened.
    std::shared_ptr<EventEditViewController> openRow(const std::string& title) {
        // When the title is missing, find ends at the list's size, the check records a failure
        // naming the title, and null comes back for the caller to assert on. With two events of
        // the same title the first is opened.
        const auto titles = rowTitles();
        const auto at = std::find(titles.begin(), titles.end(), title) - titles.begin();
        EXPECT_LT(static_cast<std::size_t>(at), titles.size()) << title;
        if (static_cast<std::size_t>(at) >= titles.size()) return nullptr;
        // The row is scrolled in and laid out first, so that there is a cell on the screen to tap.
        page->tableView->scrollToRowAtIndexPath(ui::IndexPath::forRow(at, 0), ui::TableViewScrollPosition::None, false);
        page->tableView->layoutIfNeeded();
        tap(page->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(at, 0)), cg::Point{60, 20});
        return shownEditor();
    }
    // Taps the row `steps` rows below the band of a wheel and waits until the wheel has come to
    // rest on it (the tap scrolls the row into the band, animated, and selects it then).
    void turnWheel(const std::shared_ptr<ui::PickerView>& picker, int component, int steps) {
        // The tap lands `steps` band heights below the band's middle: with a band 30 high centred
        // on y 100, one step taps at y 130. That point must still lie inside the wheel. A wheel
        // that never reaches the target ends the wait after 500 rounds, and the last check reports
        // it.
        const int target = picker->selectedRowInComponent(component) + steps;
        const cg::Rect band = picker->selectionBandForComponent(component);
        const cg::Rect wheel = picker->frameForComponent(component);
        TestInput::tap(picker, cg::Point{wheel.midX(), band.midY() + steps * band.height()});
        for (int i = 0; i < 500 && picker->selectedRowInComponent(component) != target; ++i) TestInput::wait(0.01);
        drain();
        EXPECT_EQ(picker->selectedRowInComponent(component), target);
    }
    void tapRow(EventEditViewController& editor, Row row) {
        // The form's rows vary, so the index is looked up at each tap. A row that is not in the
        // form fails here, but the ASSERT leaves only this helper.
        const auto index = editor.indexOf(row);
        ASSERT_TRUE(index);
        editor.tableView->layoutIfNeeded();
        tap(editor.tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(*index, 0)), cg::Point{30, 20});
    }
    // The top screen of the popover stack presented by the editor.
    template <class Screen>
    std::shared_ptr<Screen> stackTop(EventEditViewController& editor) const {
        // Null stands both for no popover stack and for a top screen of another class, so
        // asserting on the result also checks that the expected screen was reached.
        auto stack = std::dynamic_pointer_cast<ui::NavigationController>(editor.presentedViewController());
        return stack ? std::dynamic_pointer_cast<Screen>(stack->viewControllers().back()) : nullptr;
    }
    void tapTableRow(ui::TableView& table, long row) {
        table.scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::None, false);
        table.layoutIfNeeded();
        tap(table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }
    // Through the department picker and the user picker of the stack: the users of a department
    // ticked by name, then Add.
    void pickUsers(EventEditViewController& editor, const std::shared_ptr<ui::Button>& rootButton,
                   const std::string& department, const std::vector<std::string>& names) {
        // Tapping the department's row is what brings up the user picker, so an unknown department
        // shows as a missing UserSelectViewController. A name that is not in the list is passed
        // over silently; the callers notice it in the label they check afterwards. Users are
        // ticked in the order of the list, not of `names`.
        tap(rootButton);
        auto busho = stackTop<BushoSelectViewController>(editor);
        ASSERT_TRUE(busho);
        for (std::size_t i = 0; i < busho->dataArray().size(); ++i) {
            if (busho->dataArray()[i]->displayName() == department) tapTableRow(*busho->myTable(), static_cast<long>(i));
        }
        auto users = stackTop<UserSelectViewController>(editor);
        ASSERT_TRUE(users);
        for (std::size_t i = 0; i < users->dataArray().size(); ++i) {
            const auto name = users->dataArray()[i]->user_nm().value_or("");
            if (std::find(names.begin(), names.end(), name) != names.end()) tapTableRow(*users->myTable(), static_cast<long>(i));
        }
        tap(users->addBtn());
    }
    std::vector<emu::Request> scheduleWrites() const {
        std::vector<emu::Request> out;
        // rfind with position 0 matches only a path that starts with the prefix. Reads are left
        // out, so after clearRequests the size of the result is the number of saves sent since.
        for (auto& r : emuServer_->requests()) {
            if (r.path.rfind("/SCHEDULE/", 0) == 0 && (r.method == "POST" || r.method == "PUT")) out.push_back(r);
        }
        return out;
    }
    static bool has(const std::string& body, const std::string& part) { return body.find(part) != std::string::npos; }

    std::shared_ptr<Overlay> overlay_;
    std::unique_ptr<emu::Server> emuServer_;
    std::unique_ptr<emu::StorageService> service_;
    std::unique_ptr<emu::StorageEndpoint> endpoint_;
    std::unique_ptr<emu::GroupwareRecords> records_;
    std::unique_ptr<emu::DepartmentUsers> departments_;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CalendarViewController> page;
};

TEST_F(EventEditorDemoTest, ANewEventForTodayIsSavedAndListed) {
    // Only the number of rows matters later: the wait after the save ends as soon as it changes.
    const auto before = rowTitles();
    tap(page->createBtn);
    auto editor = shownEditor();
    ASSERT_TRUE(editor);
    // -1 is the index of an editor opened for a new event, which has no row in the list yet.
    EXPECT_EQ(editor->eventIndex, -1);
    const TodayInfo today = manager_->todayInfo();
    EXPECT_EQ(editor->beginday, today.mday);

    // Text and place typed into the form.
    tap(editor->eventTextView);
    ASSERT_TRUE(TestInput::typeText("Team lunch"));
    EXPECT_EQ(editor->eventTextField->placeholder(), "");
    tap(editor->placeTextField);
    ASSERT_TRUE(TestInput::typeText("Canteen"));
    // The begin's minute wheel turned one row down: the end follows.
    editor->beginHour = 10;
    // Set by hand, so that the steps below start from a known 10:00 to 11:00 whatever times the
    // editor opened with. reloadTimePickView then moves the wheels to these values; turnWheel
    // counts from the selected row.
    editor->beginMin = 0;
    editor->endHour = 11;
    editor->endMin = 0;
    editor->reloadTimePickView();
    tapRow(*editor, Row::Begin);
    auto picker = editor->beginTimePickerView;
    ASSERT_EQ(editor->presentedViewController()->view(), picker->superview());
    turnWheel(picker, 4, 1);  // the minute one row down
    EXPECT_EQ(editor->beginMin, 1);
    EXPECT_EQ(editor->endHour, 11);
    // The begin goes from 10:01 to 11:01, so an end in hour 11 no longer leaves room after it and
    // moves on to hour 12. After the minute step alone the end's hour could stay 11.
    turnWheel(picker, 3, 1);  // the hour one row down
    EXPECT_EQ(editor->beginHour, 11);
    EXPECT_EQ(editor->endHour, 12);
    ScreenInspector::tapOutside();
    drain();
    EXPECT_FALSE(editor->presentedViewController());

    // Two departments through the department segment.
    const cg::Rect departmentSegment = editor->shareRange->segControl()->segmentFrames().at(1);
    // The tap is aimed at the middle of segment 1, because a tap on the control as a whole would
    // not say which segment is meant.
    tap(editor->shareRange->segControl(), cg::Point{departmentSegment.midX(), departmentSegment.midY()});
    auto tags = editor->shareRange->picker();
    ASSERT_TRUE(tags);
    for (long row : {0L, 1L}) {
        // Laid out again before each tap, so that the second cell is taken from the table as it
        // stands after the first tick.
        tags->tagListTable()->layoutIfNeeded();
        tap(tags->tagListTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }
    tap(tags->exitBtn());
    EXPECT_EQ(editor->shareRange->selectArray().size(), 2u);
    EXPECT_EQ(editor->tableView->numberOfRowsInSection(0), 10);

    // Participants: alice and bob of Sales.
    tapRow(*editor, Row::Participants);
    auto companions = stackTop<CompanionViewController>(*editor);
    ASSERT_TRUE(companions);
    // The popover's size and the label it points at are checked while the companion list is still
    // the top screen, before the pickers are pushed over it.
    EXPECT_EQ(editor->presentedViewController()->preferredContentSize(), (cg::Size{320, 264}));
    EXPECT_EQ(editor->presentedViewController()->popoverPresentationController()->sourceView(), editor->companionLabel);
    pickUsers(*editor, companions->addBtn(), "Sales", {"Alice Example", "Bob Baker"});
    tap(companions->closeBtn());
    // The names are joined by "、" without a space, alice first as in the department's list.
    EXPECT_EQ(editor->companionLabel->text(), "Alice Example、Bob Baker");
    ScreenInspector::tapOutside();
    drain();
    // Substitute: chen.
    tapRow(*editor, Row::Substitute);
    auto owner = stackTop<OwerSelectViewController>(*editor);
    ASSERT_TRUE(owner);
    pickUsers(*editor, owner->selectBtn(), "Engineering", {"Chen Wei"});
    tap(owner->closeBtn());
    EXPECT_EQ(editor->substitutionLabel->text(), "Chen Wei");
    ScreenInspector::tapOutside();
    drain();
    // A picture of the filled form is written only when UI_SNAPSHOT_DIR is set; otherwise this
    // step is skipped and nothing else depends on it.
    if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::renderToPng(*window, (std::filesystem::path(keep) / "event_editor_new_filled.png").string()));
    }

    // Forgets the requests of the loads and pickers, so that what is counted next belongs to this
    // one tap on Save.
    emuServer_->clearRequests();
    tap(editor->buttonSave->view());
    const auto writes = scheduleWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].method, "POST");
    // The day is written with two-digit month and day, and the begin at 11:01 puts the event in
    // the morning half: on 1 December 2025 the path is /SCHEDULE/2025/12/01/AM.
    EXPECT_EQ(writes[0].path, ns::format("/SCHEDULE/%ld/%02ld/%02ld/AM", static_cast<long>(today.year),
                                         static_cast<long>(today.month), static_cast<long>(today.mday)));
    const std::string& body = writes[0].body;
    EXPECT_TRUE(has(body, "Team lunch"));
    EXPECT_TRUE(has(body, "Canteen"));
    // The body has to carry the choice made through the department segment, then the participants
    // and the substitute by user id, not by the names the form shows.
    EXPECT_TRUE(has(body, "<shareRange type=\"integer\">1</shareRange>"));
    EXPECT_TRUE(has(body, "<user_id type=\"string\">alice</user_id>"));
    EXPECT_TRUE(has(body, "<SubstitutionInfo>"));
    EXPECT_TRUE(has(body, "<user_id type=\"string\">chen</user_id>"));
    EXPECT_FALSE(shownEditor());
    // 0.1 s later the month page reloads: the morning mark and the row.
    for (int i = 0; i < 200 && rowTitles().size() == before.size(); ++i) TestInput::wait(0.02);
    drain();
    const auto titles = rowTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Team lunch"), titles.end());
    // The marks are indexed from 0, so the first of the month is at position 0.
    EXPECT_TRUE(manager_->isHaveMorningEvent()[static_cast<std::size_t>(today.mday - 1)]);
}

TEST_F(EventEditorDemoTest, AlicesCompanyEventsByTheirEditPermission) {
    // Without the permission: shown only.
    showDay(5);
    auto editor = openRow("Office closed");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->buttonTitle->title(), ns::localizedString("view_event"));
    EXPECT_FALSE(editor->buttonSave->isEnabled());
    // tapRow asserts that both rows are in the form, so the check that follows shows that the taps
    // were ignored, not that the rows were missing.
    tapRow(*editor, Row::Begin);
    tapRow(*editor, Row::Participants);
    EXPECT_FALSE(editor->presentedViewController());
    tap(editor->buttonCancel->view());
    EXPECT_FALSE(shownEditor());

    // With it: the sharing locked, saved with shareedit 1.
    showDay(1);
    editor = openRow("All-hands meeting");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->buttonTitle->title(), ns::localizedString("edit_event"));
    // Only the sharing controls are locked; the place field still takes typing, and the text goes
    // after what it holds: "Main hall" becomes "Main hall B".
    EXPECT_FALSE(editor->shareRange->segControl()->isEnabled());
    EXPECT_FALSE(editor->shareRange->permissionBtn()->isEnabled());
    tap(editor->placeTextField);
    ASSERT_TRUE(TestInput::typeText(" B"));
    // A forced 500 first: "update_event_failed", the listed event unchanged.
    auto listed = editor->eventInfo;
    // Kept as text, since `listed` refers to the live record and would change along with it.
    // Comparing the two later shows whether a failed or cancelled save wrote into the listed
    // event.
    const std::string stored = listed->description();
    emuServer_->setFault("/SCHEDULE/", emu::Fault{500, "", {}, {}, 0, false, -1, false, 1, 0, "PUT"});
    tap(editor->buttonSave->view());
    auto alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, ns::localizedString("update_event_failed"));
    ScreenInspector::tapButton(alert->buttons.back().title);
    drain();
    EXPECT_EQ(listed->description(), stored);
    // The save sends shareedit 1, so a 0 here shows that the form's values have not reached the
    // listed event before the server accepted them.
    EXPECT_EQ(listed->shareedit(), 0);
    ASSERT_TRUE(shownEditor());
    // Cancelled from the overlay while the PUT is under way: nothing said until the server's
    // answer tells what became of it; the listed event and the form as they were, both overlays
    // gone.
    emuServer_->clearRequests();
    const auto held = datatest::cancelHeldWrite(*emuServer_, "PUT", "/SCHEDULE/", [&] { tap(editor->buttonSave->view()); });
    EXPECT_EQ(held.cancels, 1);
    drain();
    EXPECT_TRUE(datatest::alertsSince(held).empty());
    // The cancel flag has to be down again and the overlay count back at 0, so the cancelled save
    // leaves nothing behind for the next request.
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_EQ(overlay_->depth, 0);
    EXPECT_EQ(listed->description(), stored);
    ASSERT_TRUE(shownEditor());
    EXPECT_EQ(editor->placeTextField->text(), "Main hall B");
    // The late answer: made; said, and the form closes as on a save. The one write sent carried
    // the locked sharing.
    ASSERT_TRUE(datatest::answerLate(*emuServer_, held));
    emuServer_->clearFaults();
    ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ScreenInspector::currentAlert().has_value(); }));
    // Exactly one alert is expected since the write was held: the one that says the write was
    // made, with no failure message before it.
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{datatest::writeMadeLine()});
    ScreenInspector::tapButton(ns::localizedString("alert_ok"));
    drain();
    EXPECT_FALSE(shownEditor());
    const auto writes = scheduleWrites();
    // The requests were cleared after the forced 500, so that first PUT is not counted. One write
    // also shows that neither the cancel nor the late answer caused a second send.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].method, "PUT");
    EXPECT_TRUE(has(writes[0].body, "<shareedit type=\"integer\">1</shareedit>"));
    EXPECT_TRUE(has(writes[0].body, "Main hall B"));
}

}  // namespace
