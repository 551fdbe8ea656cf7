// The event editor against the emulator (signed in as ann of ACME): new-event defaults, rights,
// validation order, the change test and Cancel, where a save goes, the answer table with both
// overlays and the restore, the wheels of the date and time pickers by region, the end following
// the begin, all-day, and the input limits.
#include <gtest/gtest.h>

#include <regex>

#include "Classes/calendar/CalendarModule.h"
#include "Classes/calendar/EventEditViewController.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/frame/CalendarPage.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/calendar/CalendarTestSupport.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/support/CaptionGap.h"

namespace {

using caltest::EventFields;
using Row = EventEditViewController::Row;
using ui::ScreenInspector;
using ui::TestInput;

// Drives the event editor on a real screen against a local emulator and checks the form, the
// requests it sends and the listed record behind it. Usually listed() stores an event and selects
// its row, open() builds the editor from that row and presents it, a test changes the form, and
// saveAction() or cancelAction() ends it, with settle() letting the screen catch up. Results are
// read from scheduleWrites(), the alert log and the record itself. Tests that open several forms
// close one before opening the next, and the selected row in the data manager is state they all
// share.
std::shared_ptr<CompanionInfo> person(const std::string& id, const std::string& name) {
    auto user = std::make_shared<CompanionInfo>();
    user->setUser_id(id);
    user->setUser_nm(name);
    user->setUser_key("key-" + id);
    return user;
}

// Holds the delegate, the root screen and the current editor for one test. The helpers act on
// `editor`, so open() has to succeed before cell(), tapRow(), setBegin() or setEnd() are used.
class EventEditorTest : public caltest::GroupwareScreenTest {
protected:
    void SetUp() override {
        caltest::GroupwareScreenTest::SetUp();
        ScreenInspector::clearAlertLog();
        manager_->refreshShareFolder(true);
        // The main window's saving layer (the form's own overlay).
        app_ = std::make_shared<VarnholtHDAppDelegate>();
        app_->varnholtSplitViewController = std::make_shared<VarnholtHDSplitViewController>();
        // appDelegate is a global. It is set before any editor opens, and TearDown() resets it
        // together with app_ so the next test does not find this one's window layer.
        appDelegate = app_;
        root = std::make_shared<VHViewController>();
        show(root);
        // Cleared last, so requests made during the setup do not count as the test's own.
        server_->server().clearRequests();
    }
    void TearDown() override {
        // The reachability override, the request listener and the cancel flag are undone first,
        // because they lie outside the form and would reach into later work. The editor is then
        // released and the screen settled while the delegate and the root still exist.
        ns::net::Reachability::setOverride(std::nullopt);
        server_->server().setRequestListener(nullptr);
        requestCancelFlag.store(false);
        closeAlerts();
        editor.reset();
        settle();
        appDelegate.reset();
        app_.reset();
        root.reset();
        caltest::GroupwareScreenTest::TearDown();
    }

    // The data manager on a day (its month shown).
    void selectDay(std::int64_t year, std::int64_t month, std::int64_t day) {
        // The day can only be given to goLastMonth(), so this goes to the month after and steps
        // back. December needs the next year's January: for 31 December 2024 it goes to 2025/1 and
        // returns with day 31.
        if (month == 12) {
            manager_->goYearMonth(year + 1, 1);
        } else {
            manager_->goYearMonth(year, month + 1);
        }
        manager_->goLastMonth(day);
    }
    // An event of `author` stored on its start day, that day listed; answers the listed record.
    std::shared_ptr<CalendarEventInfo> listed(const std::string& author, const EventFields& f) {
        records_->addEvent("ACME", caltest::eventSeed(author, f));
        selectDay(f.startYear, f.startMonth, f.startDay);
        EXPECT_EQ(manager_->refreshEventList(), 1);
        const auto list = manager_->eventListArray();
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Finds the record by its title, and the first match wins. Events stored in earlier
            // rounds are still there, so loops that list several on one day give each its own
            // title.
            if (list[i]->eventDetail() == f.title) {
                // open(false) edits whatever row is selected here, so listed() comes directly
                // before it or the selection must still stand.
                manager_->setCurrentEventIndex(static_cast<std::int64_t>(i));
                return list[i];
            }
        }
        ADD_FAILURE() << "not listed: " << f.title;
        return nullptr;
    }
    // The editor of currentEventIndex (set by listed(), or -1 here for a new one), presented.
    std::shared_ptr<EventEditViewController> open(bool isNew, std::optional<EventEditViewController::Day> day = {}) {
        // An index of -1 stands for a new event. Without this the row left over from an earlier
        // listed() would still be selected.
        if (isNew) manager_->setCurrentEventIndex(-1);
        editor = EventEditViewController::create(isNew ? 0 : 1, day);
        if (!editor) return nullptr;
        root->presentViewController(editor, false);
        settle();
        // Drops the requests made while opening, so scheduleWrites() afterwards holds only what
        // the form sent.
        server_->server().clearRequests();
        return editor;
    }
    // Null when the row is not part of the form at present, as the permission row is for range 0.
    // The position is looked up each time because it shifts with the range.
    std::shared_ptr<ui::TableViewCell> cell(Row row) {
        const auto index = editor->indexOf(row);
        if (!index) return nullptr;
        editor->tableView->layoutIfNeeded();
        return editor->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(*index, 0));
    }
    void tapRow(Row row) {
        auto c = cell(row);
        ASSERT_TRUE(c);
        TestInput::tap(c, {30, 20});
        settle();
    }
    // Types into the text view or a field (tapped first).
    void type(const std::shared_ptr<ui::View>& view, const std::string& text) {
        TestInput::tap(view);
        ASSERT_TRUE(TestInput::typeText(text));
    }
    // Reading also empties the log, so each call returns only the alerts since the one before. An
    // alert without a message ends in a bare bar, as in "title|".
    std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (const auto& a : ScreenInspector::presentedAlerts()) out.push_back(a.info.title + "|" + a.info.message);
        ScreenInspector::clearAlertLog();
        return out;
    }
    static void closeAlerts() {
        // Closing one alert may bring up another, hence the loop, and the limit of ten keeps it
        // from running forever. It taps the last button, which on the editor's discard question is
        // the one that closes the form.
        for (int i = 0; i < 10 && ScreenInspector::currentAlert(); ++i) {
            auto alert = ScreenInspector::currentAlert();
            ScreenInspector::tapButton(alert->buttons.back().title);
            ScreenInspector::settle();
        }
    }
    // A new event is written with POST and a changed one with PUT. Reads are left out, so the
    // count is that of saves since the log was last cleared.
    std::vector<emu::Request> scheduleWrites() const {
        std::vector<emu::Request> out;
        for (auto& r : server_->server().requests()) {
            if (r.path.rfind("/SCHEDULE/", 0) == 0 && (r.method == "POST" || r.method == "PUT")) out.push_back(r);
        }
        return out;
    }
    bool editorShown() const { return editor && root->presentedViewController() == editor; }
    // Writes the editor's fields only. The labels and wheels do not follow, so tests that look at
    // them call reloadTimePickView() afterwards.
    void setBegin(std::int64_t y, std::int64_t mo, std::int64_t d, std::int64_t h, std::int64_t mi) {
        editor->beginyear = y, editor->beginmonth = mo, editor->beginday = d, editor->beginHour = h, editor->beginMin = mi;
    }
    void setEnd(std::int64_t y, std::int64_t mo, std::int64_t d, std::int64_t h, std::int64_t mi) {
        editor->endyear = y, editor->endmonth = mo, editor->endday = d, editor->endHour = h, editor->endMin = mi;
    }

    std::shared_ptr<VarnholtHDAppDelegate> app_;
    std::shared_ptr<VHViewController> root;
    std::shared_ptr<EventEditViewController> editor;
};

// ------------------------------------------------------------------ opening

TEST_F(EventEditorTest, NewEventStartsAtTheCurrentHourWithTheEndRolledOver) {
    // A zone with daylight saving time, so that the case in the night of the change means
    // something.
    caltest::ScopedTimeZone zone("Europe/Berlin");
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    // `day` is the day selected in the calendar and hour and minute are the clock's. `given` is a
    // day handed to create(), which wins over the selected one.
    struct Case {
        int day[3];
        int hour, minute;
        std::optional<EventEditViewController::Day> given;
        int begin[4];  // year, month, day, hour
        int end[4];
    };
    // The minutes are dropped and the end is one hour on. At 23:15 on 31 December 2024 the event
    // begins at 23:00 and ends at 0:00 on 1 January 2025. The end is plain calendar arithmetic: in
    // the night when Berlin skips from 2:00 to 3:00, the event still runs from 2 to 3.
    const Case cases[] = {
        {{2024, 12, 31}, 23, 15, std::nullopt, {2024, 12, 31, 23}, {2025, 1, 1, 0}},
        {{2024, 2, 28}, 23, 59, std::nullopt, {2024, 2, 28, 23}, {2024, 2, 29, 0}},
        {{2023, 2, 28}, 23, 0, std::nullopt, {2023, 2, 28, 23}, {2023, 3, 1, 0}},
        {{2024, 3, 31}, 2, 30, std::nullopt, {2024, 3, 31, 2}, {2024, 3, 31, 3}},  // the DST night
        {{2024, 5, 13}, 9, 40, EventEditViewController::Day{2024, 6, 30}, {2024, 6, 30, 9}, {2024, 6, 30, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day[0] * 10000 + c.day[1] * 100 + c.day[2]);
        selectDay(c.day[0], c.day[1], c.day[2]);
        // The clock stays on 13 May 2024 in every round and only its time of day varies. A begin
        // on that date would show that the day was taken from the clock instead of the calendar.
        clock->setNow(caltest::localMidnight(2024, 5, 13).secondsSince1970 + c.hour * 3600.0 + c.minute * 60.0);
        manager_->setCurrentEventIndex(-1);
        auto e = EventEditViewController::create(0, c.given);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->eventIndex, -1);
        EXPECT_EQ((std::vector<std::int64_t>{e->beginyear, e->beginmonth, e->beginday, e->beginHour, e->beginMin}),
                  (std::vector<std::int64_t>{c.begin[0], c.begin[1], c.begin[2], c.begin[3], 0}));
        EXPECT_EQ((std::vector<std::int64_t>{e->endyear, e->endmonth, e->endday, e->endHour, e->endMin}),
                  (std::vector<std::int64_t>{c.end[0], c.end[1], c.end[2], c.end[3], 0}));
        // Each picker's year wheel is laid out around its own base year, so in the first case the
        // begin has 2024 and the end 2025.
        EXPECT_EQ(e->baseBeginYear, c.begin[0]);
        EXPECT_EQ(e->baseEndYear, c.end[0]);
        EXPECT_EQ(e->titleKey(), "edit_event");
        EXPECT_EQ(e->eventInfo->shareRange(), 0);
        EXPECT_FALSE(e->isAllday);
    }
}

TEST_F(EventEditorTest, AnEventWhoseRowIsGoneOpensNoEditor) {
    listed("ann", EventFields{});
    // Row 5 lies past the listed events, so create() returns null. Row 0 opening right after shows
    // that the index was the only reason.
    manager_->setCurrentEventIndex(5);
    EXPECT_FALSE(EventEditViewController::create(1));
    manager_->setCurrentEventIndex(0);
    EXPECT_TRUE(EventEditViewController::create(1));
}

TEST_F(EventEditorTest, FormLayoutAndRowsFollowTheRange) {
    struct Case {
        const char* language;
        double x;
        double labelWidth;
    };
    for (const Case& c : {Case{"en", 110, 94}, Case{"ja", 100, 84}, Case{"zh-Hans", 110, 94}}) {
        SCOPED_TRACE(c.language);
        caltest::ScopedLanguage language(c.language);  // the layout and the string tables
        EventFields f;
        // The events of earlier languages stay stored on the same day, so the language in the
        // title lets listed() find this round's own.
        f.title = std::string("Review ") + c.language;
        f.shareRange = 2;
        listed("ann", f);
        ASSERT_TRUE(open(false));
        EXPECT_EQ(editor->toolbar->frame(), (cg::Rect{0, 0, 540, 40}));
        EXPECT_EQ(editor->mainScroll->frame(), (cg::Rect{0, 80, 540, 600}));
        EXPECT_EQ(editor->buttonTitle->title(), ns::localizedString("edit_event"));
        EXPECT_FALSE(editor->buttonTitle->isEnabled());
        EXPECT_EQ(editor->buttonTitle->titleTextAttributesForState(ui::ControlStates::Disabled)->foregroundColor,
                  VHCommonUI::dynamicBlackColor());
        EXPECT_EQ(editor->allDayBtn->frame().origin, (cg::Point{432, 5}));  // a switch keeps its own size
        EXPECT_EQ(editor->eventTextField->frame(), (cg::Rect{c.x, 50, 400, 100}));
        EXPECT_EQ(editor->eventTextView->frame(), editor->eventTextField->bounds());
        EXPECT_EQ(editor->placeTextField->frame(), (cg::Rect{c.x, 165, 400, 30}));
        // The plain texts (times, sharing, participants, substitute) keep a gap after their
        // right-aligned captions, which end a gutter before x.
        EXPECT_EQ(editor->startLabel->frame(), (cg::Rect{c.x + 8, 205, 200, 30}));
        EXPECT_EQ(editor->endLabel->frame(), (cg::Rect{c.x + 8, 245, 200, 30}));
        EXPECT_EQ(editor->shareRange->authLabel()->frame(), (cg::Rect{c.x + 8, 285, 392, 30}));
        EXPECT_EQ(editor->shareRange->segControl()->frame(), (cg::Rect{c.x, 325, 300, 30}));
        EXPECT_EQ(editor->shareRange->permissionBtn()->frame().origin, (cg::Point{432, 365}));
        // Range 2: ten rows, the participants and the substitute under the permission row.
        EXPECT_EQ(editor->tableView->numberOfRowsInSection(0), 10);
        EXPECT_EQ(editor->mainScroll->contentSize(), (cg::Size{540, 480}));
        EXPECT_EQ(editor->companionLabel->frame(), (cg::Rect{c.x + 8, 405, 392, 30}));
        EXPECT_EQ(editor->substitutionLabel->frame(), (cg::Rect{c.x + 8, 445, 392, 30}));
        auto caption = std::dynamic_pointer_cast<ui::Label>(cell(Row::Event)->contentView()->viewWithTag(3334));
        ASSERT_TRUE(caption);
        // The caption runs from 10 to 104 in English and from 10 to 94 in Japanese, ending 6
        // before the field's x in both. With the plain texts starting at x + 8, that leaves 14
        // between the two frames, which the ink gap of at least 12 below relies on.
        EXPECT_EQ(caption->frame(), (cg::Rect{10, 45, c.labelWidth, 30}));
        EXPECT_EQ(caption->text(), ns::localizedString("word_event_is"));
        caption = std::dynamic_pointer_cast<ui::Label>(cell(Row::Permission)->contentView()->viewWithTag(3334));
        EXPECT_EQ(caption->frame().width(), 250);
        // Every caption shows whole in its label (none shortened in the middle).
        for (long r = 0; r < editor->tableView->numberOfRowsInSection(0); ++r) {
            auto shown = editor->tableView->cellForRowAtIndexPath({0, r});
            ASSERT_TRUE(shown) << "row " << r;
            auto label = std::dynamic_pointer_cast<ui::Label>(shown->contentView()->viewWithTag(3334));
            ASSERT_TRUE(label);
            // Asks the label for its natural width in a frame far wider than needed and compares
            // that with the width it was given. A longer translation of a caption fails here
            // first.
            EXPECT_LE(label->sizeThatFits({1000, 30}).width, label->frame().width())
                << "row " << r << ": " << label->text();
        }
        // The plain texts stand clearly apart from their captions (a gap narrower than a word's
        // space reads as one phrase: "Sharing Company").
        for (const auto& [row, value] : {std::pair{Row::Begin, editor->startLabel},
                                         std::pair{Row::ShareLabel, editor->shareRange->authLabel()}}) {
            auto shownCaption = cell(row)->contentView()->viewWithTag(3334);
            ASSERT_TRUE(shownCaption);
            const auto gap = testsupport::captionInkGap(*editor->mainScroll, *shownCaption, *value);
            ASSERT_TRUE(gap) << static_cast<int>(row);
            EXPECT_GE(*gap, 12) << static_cast<int>(row);
        }
        EXPECT_EQ(cell(Row::AllDay)->reuseIdentifier(), "EventEditCell0");
        EXPECT_EQ(cell(Row::Substitute)->reuseIdentifier(), "EventEditCell");
        // Range 0: nine rows, the permission row gone, the last two moved up.
        const cg::Rect first = editor->shareRange->segControl()->segmentFrames().at(0);
        TestInput::tap(editor->shareRange->segControl(), {first.midX(), first.midY()});
        settle();
        EXPECT_EQ(editor->tableView->numberOfRowsInSection(0), 9);
        EXPECT_TRUE(editor->shareRange->permissionBtn()->isHidden());
        EXPECT_EQ(editor->mainScroll->contentSize(), (cg::Size{540, 440}));
        EXPECT_EQ(editor->tableView->frame(), (cg::Rect{0, 0, 540, 440}));
        // The permission row is 40 high. Without it the participants move from 405 to 365 and the
        // content shrinks from 480 to 440.
        EXPECT_EQ(editor->companionLabel->frame(), (cg::Rect{c.x + 8, 365, 392, 30}));
        // With ten rows index 7 was the permission row, and now it is the participants. Code that
        // stores a row's number across a change of range would therefore hit the wrong row.
        EXPECT_EQ(editor->rowAt(7), Row::Participants);
        snapshot(*window, std::string("event_editor_change_") + c.language + ".png");
        // The range was changed, so this asks before closing, and closeAlerts() answers with the
        // discard button.
        editor->cancelAction();
        settle();
        closeAlerts();
        if (editorShown()) {
            // Closes the form without a question, whatever was changed in it. Other tests end
            // their rounds the same way.
            editor->alertViewTag(0, 0);
            settle();
        }
    }
    // The language choice is a user default and would otherwise carry over into later tests.
    ns::UserDefaults::standardUserDefaults()->removeObjectForKey("AppleLanguages");
}

TEST_F(EventEditorTest, RightsDecideTitleControlsSaveAndTaps) {
    struct Case {
        const char* author;
        int editPermission;
        const char* title;
        bool shareControls, form, taps;
    };
    // The signed-in ann may change everything in her own event. In bob's event the edit permission
    // opens the form but not the sharing controls, since those stay with the author. Without the
    // permission the title turns to viewing and nothing reacts.
    const Case cases[] = {
        {"ann", 0, "edit_event", true, true, true},
        {"bob", 1, "edit_event", false, true, true},
        {"bob", 0, "view_event", false, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + std::string(" ") + c.author);
        EventFields f;
        f.title = "Rights " + std::to_string(++n);
        f.shareRange = 2;
        f.editPermission = c.editPermission;
        listed(c.author, f);
        ASSERT_TRUE(open(false));
        EXPECT_EQ(editor->buttonTitle->title(), ns::localizedString(c.title));
        EXPECT_EQ(editor->buttonSave->isEnabled(), c.form);
        EXPECT_EQ(editor->shareRange->segControl()->isEnabled(), c.shareControls);
        EXPECT_EQ(editor->shareRange->permissionBtn()->isEnabled(), c.shareControls);
        EXPECT_EQ(editor->allDayBtn->isEnabled(), c.form);
        EXPECT_EQ(editor->eventTextView->isEditable(), c.form);
        EXPECT_EQ(editor->placeTextField->isEnabled(), c.form);
        EXPECT_EQ(editor->beginTimePickerView->isUserInteractionEnabled(), c.form);
        tapRow(Row::Begin);
        // What a tap on the begin row presents is the time popover. In the view-only form the tap
        // must leave nothing presented.
        EXPECT_EQ(static_cast<bool>(editor->presentedViewController()), c.taps);
        if (!c.form) snapshot(*window, "event_editor_view_only.png");
        if (auto shown = editor->presentedViewController()) {
            // The popover is presented by the form, so it is taken down before the form itself is
            // closed.
            shown->dismissViewController(false);
            settle();
        }
        editor->alertViewTag(0, 0);
        settle();
    }
}

// A click anywhere on the event's or the place's row takes that field (its caption, the field, the
// room right of it); the key that follows lands there, and the form does not move.
TEST_F(EventEditorTest, AClickAnywhereOnAFieldsRowTakesThatField) {
    ASSERT_TRUE(open(true));
    struct Case {
        Row row;
        std::shared_ptr<ui::View> field;
    };
    const Case cases[] = {{Row::Event, editor->eventTextView}, {Row::Place, editor->placeTextField}};
    for (const Case& c : cases) {
        auto rowCell = cell(c.row);
        ASSERT_TRUE(rowCell);
        const cg::Rect field = c.field->convertRectToView(c.field->bounds(), rowCell.get());
        // One click each on the caption, the middle of the field and 20 beyond its right end, the
        // last held 5 inside the row. For a field ending at 510 in a row of 540 that is x 530.
        for (const double x : {20.0, field.midX(), std::min(field.maxX() + 20, rowCell->bounds().width() - 5)}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.row)) + " clicked at x " + std::to_string(x));
            (c.row == Row::Event ? std::shared_ptr<ui::View>(editor->placeTextField) : editor->eventTextView)->becomeFirstResponder();
            settle();
            // By now the other field has the keyboard, so the tap has to move it. The offset is
            // taken after that change, so only scrolling caused by the tap itself would show.
            const cg::Point offset = editor->tableView->contentOffset();
            TestInput::tap(rowCell, {x, field.midY()});
            settle();
            EXPECT_TRUE(c.field->isFirstResponder());
            EXPECT_EQ(editor->tableView->contentOffset(), offset) << "the form moved under the pointer";
        }
    }
    // The place row was tapped last, so the key has to land in the place field.
    ASSERT_TRUE(TestInput::typeText("x"));
    EXPECT_EQ(editor->placeTextField->text(), "x");
    editor->alertViewTag(0, 0);
    settle();
    closeAlerts();
}

// ------------------------------------------------------------------ validation, change, Cancel

TEST_F(EventEditorTest, ValidationRefusesInOrder) {
    ASSERT_TRUE(open(true));
    struct Case {
        const char* name;
        std::string text;
        bool allDay;
        std::vector<std::int64_t> begin, end;
        bool noSegment;
        const char* refusal;  // nullptr: accepted
    };
    // The first case breaks three rules at once, the text, the times and the range, and only the
    // text is reported, which fixes the order. The case with the end in 2023 has a later month and
    // day than the begin, so it fails unless years are compared first. All-day events compare days
    // alone: the same day passes and 4 March after 5 March does not.
    const Case cases[] = {
        {"empty text first", "", false, {2024, 3, 5, 10, 0}, {2024, 3, 5, 9, 0}, true, "word_please_input_event_detail"},
        {"equal times", "x", false, {2024, 3, 5, 10, 0}, {2024, 3, 5, 10, 0}, false, "word_please_set_time_after_start_time"},
        {"end a year before", "x", false, {2024, 3, 5, 10, 0}, {2023, 12, 31, 23, 0}, false,
         "word_please_set_time_after_start_time"},
        {"one minute later", "x", false, {2024, 3, 5, 10, 0}, {2024, 3, 5, 10, 1}, false, nullptr},
        {"blanks are text", "   ", false, {2024, 3, 5, 10, 0}, {2024, 3, 5, 11, 0}, false, nullptr},
        {"all-day on one day", "x", true, {2024, 3, 5, 0, 0}, {2024, 3, 5, 23, 59}, false, nullptr},
        {"all-day ending earlier", "x", true, {2024, 3, 5, 0, 0}, {2024, 3, 4, 23, 59}, false,
         "message_please_set_end_day_after_start_day"},
        {"no range chosen", "x", false, {2024, 3, 5, 10, 0}, {2024, 3, 5, 11, 0}, true, "message_please_select_share_range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round sets everything the check reads, because the same form serves all cases and
        // would otherwise keep values from the round before.
        editor->eventTextView->setText(c.text);
        editor->isAllday = c.allDay;
        setBegin(c.begin[0], c.begin[1], c.begin[2], c.begin[3], c.begin[4]);
        setEnd(c.end[0], c.end[1], c.end[2], c.end[3], c.end[4]);
        editor->shareRange->segControl()->setSelectedSegmentIndex(c.noSegment ? -1 : 0);
        settle();
        ScreenInspector::clearAlertLog();
        EXPECT_EQ(editor->checkContents(), c.refusal == nullptr);
        settle();
        const auto alerts = alertMessages();
        if (c.refusal) {
            // Exactly one alert, so the check stops at the first rule that is broken instead of
            // listing them all.
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0], ns::localizedString("menu_file_edit") + "|" + ns::localizedString(c.refusal));
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        closeAlerts();
    }
}

TEST_F(EventEditorTest, ChangeCheckAndCancel) {
    EventFields f;
    f.title = "Planning";
    f.shareRange = 1;
    f.targets = {sales_};
    auto record = listed("ann", f);
    ASSERT_TRUE(record);
    // A place with a line feed shows a blank in the field and is no change.
    record->setPosition(std::string("Room\n2"));
    record->setCompanion({person("bob", "Bob")});
    record->setSubstitutionInfo(person("cal", "Cal"));
    struct Case {
        const char* name;
        std::function<void(EventEditViewController&)> change;
    };
    // Each case changes a single part of the form, so a comparison that leaves out one field fails
    // under that field's name. A null function marks the case without a change.
    const Case cases[] = {
        {"nothing", nullptr},
        {"begin day", [](EventEditViewController& e) { e.beginday += 1; }},
        {"end minute", [](EventEditViewController& e) { e.endMin = 30; }},
        {"all-day", [](EventEditViewController& e) { e.isAllday = true; }},
        {"permission", [](EventEditViewController& e) {
             // As in UIKit, setting a switch in code sends no action, so its handler is called by
             // hand.
             e.shareRange->permissionBtn()->setOn(true);
             e.shareRange->permissionClick(*e.shareRange->permissionBtn());
         }},
        {"text", [](EventEditViewController& e) { e.eventTextView->setText("Planning!"); }},
        {"place", [](EventEditViewController& e) { e.placeTextField->setText("Room 3"); }},
        {"participant added", [](EventEditViewController& e) {
             // Bob was there already and stays, so the difference lies in the added person and not
             // in a replaced list.
             e.selectCompanionArrayResult({person("bob", "Bob"), person("cal", "Cal")});
         }},
        {"substitute cleared", [](EventEditViewController& e) { e.selectOwnerResult(std::make_shared<CompanionInfo>()); }},
        {"range", [](EventEditViewController& e) { e.shareRange->segControl()->setSelectedSegmentIndex(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(false));
        EXPECT_EQ(editor->placeTextField->text(), "Room 2");
        if (c.change) c.change(*editor);
        settle();
        EXPECT_EQ(editor->isEventChanged(), c.change != nullptr);
        editor->cancelAction();
        settle();
        if (!c.change) {
            // With nothing changed there is no question, and the form is gone after one Cancel.
            EXPECT_FALSE(editorShown());
            continue;
        }
        // Asked first; "alert_cancel" keeps the form, "button_destory" closes it.
        auto question = ScreenInspector::currentAlert();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->title, ns::localizedString("menu_file_edit"));
        EXPECT_EQ(question->message, ns::localizedString("word_question_destory_editing_schedule"));
        EXPECT_EQ(question->buttonTitles(), (std::vector<std::string>{ns::localizedString("alert_cancel"),
                                                                      ns::localizedString("button_destory")}));
        ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_cancel")));
        settle();
        EXPECT_TRUE(editorShown());
        editor->cancelAction();
        settle();
        ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("button_destory")));
        settle();
        EXPECT_FALSE(editorShown());
    }
    // The listed record kept its participants and substitute through all of it.
    ASSERT_EQ(record->companion().size(), 1u);
    EXPECT_EQ(record->substitutionInfo()->user_id(), "cal");
    EXPECT_EQ(record->substitutionInfo()->user_nm(), "Cal");
}

// ------------------------------------------------------------------ Save

TEST_F(EventEditorTest, SaveGoesToWhereTheEventWasStored) {
    // New events: the working begin day and half.
    struct NewCase {
        int hour;
        bool allDay;
        const char* half;
    };
    // The half of the day follows the begin hour: 11 is AM and 12 is already PM. The all-day event
    // set to 15:00 goes under AM, because all-day moves its begin to 0:00.
    for (const NewCase& c : {NewCase{11, false, "AM"}, NewCase{12, false, "PM"}, NewCase{15, true, "AM"}}) {
        SCOPED_TRACE(c.hour);
        selectDay(2024, 3, 5);
        ASSERT_TRUE(open(true));
        editor->eventTextView->setText("New " + std::to_string(c.hour));
        // The begin lies on the 7th while the calendar shows the 5th, so the path below proves
        // that the form's day is used and not the selected one.
        setBegin(2024, 3, 7, c.hour, 0);
        setEnd(2024, 3, 7, c.hour + 1, 0);
        if (c.allDay) {
            // The times are set before this, since switching to all-day overwrites them. The
            // handler is called by hand because setOn() does not call it.
            editor->allDayBtn->setOn(true);
            editor->alldayClick();
        }
        editor->saveAction();
        settle();
        const auto writes = scheduleWrites();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].method, "POST");
        EXPECT_EQ(writes[0].path, std::string("/SCHEDULE/2024/03/07/") + c.half);
        EXPECT_FALSE(editorShown());
    }
    // A morning event moved to another day's afternoon: PUT to its old place, nothing deleted.
    EventFields f;
    f.title = "Move me";
    f.startDay = f.endDay = 13;
    f.beginHour = 9;
    f.endHour = 10;
    auto record = listed("ann", f);
    ASSERT_TRUE(record);
    // Taken before the save, as it is part of the address under which the server holds the event.
    const std::string key = record->keyid().value_or("");
    ASSERT_TRUE(open(false));
    setBegin(2024, 5, 20, 14, 0);
    setEnd(2024, 5, 20, 15, 30);
    editor->saveAction();
    settle();
    const auto writes = scheduleWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].method, "PUT");
    // The address keeps the old day and half, the 13th and AM, while the body carries the new
    // begin, the 20th at 14. The key and the old place together find the stored event.
    EXPECT_EQ(writes[0].path, "/SCHEDULE/2024/05/13/AM/" + key);
    EXPECT_NE(writes[0].body.find("<startday type=\"integer\">20</startday>"), std::string::npos);
    EXPECT_NE(writes[0].body.find("<beginHour type=\"integer\">14</beginHour>"), std::string::npos);
    for (const auto& r : server_->server().requests()) EXPECT_NE(r.method, "DELETE");
    EXPECT_EQ(record->startday(), 20);
}

TEST_F(EventEditorTest, AnswersTheSaveByResultAndRestoresTheRecord) {
    EventFields f;
    f.title = "Board meeting";
    f.shareRange = 1;
    f.targets = {sales_};
    auto record = listed("ann", f);
    ASSERT_TRUE(record);
    record->setPosition(std::string("Hall"));
    record->setCompanion({person("bob", "Bob")});
    record->setSubstitutionInfo(person("cal", "Cal"));
    // Snapshots for the comparison after each failed save. The participants are kept as well, so
    // the check can tell whether the record still holds the same objects.
    const std::string before = record->description();
    const auto listedCompanion = record->companion();
    const std::string path = "/SCHEDULE/2024/05/13/AM/";

    struct Case {
        const char* name;
        std::function<void()> force;
        std::optional<std::string> alert;  // title|message
    };
    // Answers slowly, the save waited for under the overlay.
    const auto fault = [&](int status, std::string body) {
        // Status and body are captured by value, because they are parameters that no longer exist
        // when the case runs this. The Fault is filled by position, so its members must keep their
        // order. Limiting it to PUT leaves reads under the same path alone.
        return [this, path, status, body] {
            server_->server().setFault(path, emu::Fault{status, body, {}, {}, 0.3, false, -1, false, 1, 0, "PUT"});
        };
    };
    // The two 400 cases differ only in their body: the InvalidArgument code leads to one title, an
    // empty body to another. Their alerts have no message, so the expected text ends in the bar.
    const Case cases[] = {
        {"500", fault(500, ""), ns::localizedString("warning") + "|" + ns::localizedString("update_event_failed")},
        {"400 invalid argument", fault(400, "<Error><Code>InvalidArgument</Code></Error>"),
         ns::localizedString("message_error_bad_requst_400") + "|"},
        {"400", fault(400, ""), ns::localizedString("message_network_error_ex_css") + "|"},
        {"no network", [] { ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable); },
         ns::localizedString("Network Error") + "|" + ns::localizedString("Can't connect to network.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(false));
        // Every field the save writes is changed.
        editor->eventTextView->setText("Board meeting moved");
        editor->placeTextField->setText("Room 9");
        setBegin(2024, 5, 14, 13, 0);
        setEnd(2024, 5, 14, 14, 0);
        editor->shareRange->permissionBtn()->setOn(true);
        editor->selectCompanionArrayResult({person("cal", "Cal")});
        editor->selectOwnerResult(person("bob", "Bob"));
        editor->shareRange->segControl()->setSelectedSegmentIndex(2);
        settle();
        // Forced after the form is filled and just before the save, so opening and editing run
        // undisturbed.
        c.force();
        // The counters start from zero here because opening the form may have used the overlay
        // too.
        overlay_->shownWithText = overlay_->shownWithCancel = overlay_->hidden = 0;
        editor->saveAction();
        settle();
        server_->server().setRequestListener(nullptr);
        // The override reaches beyond this save. Left on, it would make the next round fail for
        // the wrong reason and under the wrong alert.
        ns::net::Reachability::setOverride(std::nullopt);
        requestCancelFlag.store(false);
        // The overlay shown (the save's own with its text, the wait's with its Cancel) and taken
        // down as often.
        EXPECT_EQ(overlay_->shownWithText, 1);
        EXPECT_EQ(overlay_->shownWithCancel, 1);
        EXPECT_EQ(overlay_->lastText, ns::localizedString("word_saving"));
        EXPECT_EQ(overlay_->hidden, 2);
        const auto alerts = alertMessages();
        if (c.alert) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0], *c.alert);
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        closeAlerts();
        // The form stays as the user left it; the listed record is as before.
        EXPECT_TRUE(editorShown());
        EXPECT_EQ(editor->eventTextView->text(), "Board meeting moved");
        EXPECT_EQ(record->description(), before);
        // Compares the list of pointers, so the record must hold the very same participants again
        // and not equal copies.
        EXPECT_EQ(record->companion(), listedCompanion);
        EXPECT_EQ(record->substitutionInfo()->user_id(), "cal");
        EXPECT_EQ(record->shareRange(), 1);
        EXPECT_EQ(record->shareTarget1(), sales_);
        editor->alertViewTag(0, 0);
        settle();
    }
    server_->server().clearFaults();
    // Saved: the record takes the form, the month page is told 0.1 s later.
    auto page = std::make_shared<CalendarPagePlaceholder>();
    // Registered globally and taken out again at the end of the test, so that later saves do not
    // report to this page.
    CalendarPage::setCalView(page);
    ASSERT_TRUE(open(false));
    editor->eventTextView->setText("Board meeting moved");
    editor->shareRange->segControl()->setSelectedSegmentIndex(2);
    editor->selectOwnerResult(person("bob", "Bob"));
    editor->saveAction();
    // Directly after saveAction() the page has heard nothing yet. The call comes later from the
    // run loop, so code after a save cannot count on a refreshed calendar.
    EXPECT_TRUE(page->hookLog().empty());
    settle();
    EXPECT_FALSE(editorShown());
    EXPECT_EQ(record->eventDetail(), "Board meeting moved");
    EXPECT_EQ(record->shareRange(), 2);
    EXPECT_EQ(record->substitutionInfo()->user_id(), "bob");
    // The failed rounds switched the permission on. A 0 here shows that nothing of it stayed in
    // the record the new form was opened from.
    EXPECT_EQ(record->shareedit(), 0);
    // Polls for up to 100 times 0.05, about 5 seconds, and ends as soon as the page is told.
    for (int i = 0; i < 100 && page->hookLog().empty(); ++i) TestInput::wait(0.05);
    EXPECT_EQ(page->hookLog(), (std::vector<std::string>{"refreshAllCalendar"}));
    CalendarPage::setCalView({});
}

// A server that takes the save and holds it unanswered (the request time an hour): the overlay's
// Cancel ends it at once and says once that the change may or may not have reached the server;
// the form stays open as typed and nothing is reported as saved, the listed record shows what it
// held, the month page is read again, and the late answer changes nothing on screen.
TEST_F(EventEditorTest, TheOverlaysCancelEndsASaveTheServerHoldsAndKeepsTheForm) {
    EventFields f;
    f.title = "Board meeting";
    auto record = listed("ann", f);
    ASSERT_TRUE(record);
    const std::string before = record->description();
    auto page = std::make_shared<CalendarPagePlaceholder>();
    CalendarPage::setCalView(page);
    ASSERT_TRUE(open(false));
    editor->eventTextView->setText("Board meeting moved");
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    ScreenInspector::clearAlertLog();
    // Only the differences count, because the overlay counters may already have moved while the
    // form was opened.
    const int shows = overlay_->shown + overlay_->shownWithText + overlay_->shownWithCancel;
    const int hides = overlay_->hidden;
    // Runs the save while the server keeps its PUT unanswered and then uses the overlay's Cancel.
    // The result is needed again below, both to release the late answer and to read the alerts
    // that came since.
    const auto held = datatest::cancelHeldWrite(server_->server(), "PUT", "/SCHEDULE/", [&] { editor->saveAction(); });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the save offers no Cancel of its own";
    settle();
    EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told what became of it";
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    // Every show of any kind has its hide. One left over would keep the overlay above the form
    // after the Cancel.
    EXPECT_EQ(overlay_->shown + overlay_->shownWithText + overlay_->shownWithCancel - shows, overlay_->hidden - hides);
    EXPECT_EQ(page->hookLog(), (std::vector<std::string>{"refreshAllCalendar"})) << "the calendar was not read again";
    EXPECT_TRUE(editorShown()) << "the form was closed";
    EXPECT_EQ(editor->eventTextView->text(), "Board meeting moved");
    EXPECT_EQ(record->description(), before);

    // Save again while the server's answer is awaited: refused and said, nothing sent.
    server_->server().clearRequests();
    // The outcome of the first save is still open, so a second one could make the change twice.
    // The editor refuses it until the answer has come.
    editor->saveAction();
    settle();
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{OverlayWrite::awaitedText() + " / "});
    EXPECT_TRUE(scheduleWrites().empty());
    closeAlerts();
    EXPECT_TRUE(editorShown());

    // The late answer: the server made the change; that is said, and the form closes as on a save.
    ASSERT_TRUE(datatest::answerLate(server_->server(), held));
    // The answer arrives through the run loop, so its alert has to be waited for and cannot be
    // read right after answerLate().
    ASSERT_TRUE(datatest::heldWriteWaitUntil([&] { return ScreenInspector::currentAlert().has_value(); }));
    // The refusal of the second save may also be in this list, so only the newest alert is
    // compared.
    EXPECT_EQ(datatest::alertsSince(held).back(), datatest::writeMadeLine());
    closeAlerts();
    settle();
    EXPECT_FALSE(editorShown()) << "the form stayed open for a second save";
    // The log was cleared before the second attempt, and the held PUT belongs to the time before
    // that. Any write found here would be a new one.
    EXPECT_TRUE(scheduleWrites().empty()) << "the change was made a second time";
    // The page is told once after the Cancel and once more after the late answer. This gives the
    // second call time to arrive while the page is still registered.
    for (int i = 0; i < 100 && page->hookLog().size() < 2; ++i) TestInput::wait(0.05);
    CalendarPage::setCalView({});
}

// A new event whose save the server answers after the Cancel: refused late, said as not made and
// the form offered again, whose Save then makes it; made late, said as made and the form closed
// (no Save left that would make it again). Either way the server holds the event once.
TEST_F(EventEditorTest, AStoppedNewEventIsSaidAsTheServerAnsweredLateAndMadeOnce) {
    struct Case {
        const char* what;
        int lateStatus;  // 0: the route's own answer (made)
    };
    const Case cases[] = {{"refused late", 500}, {"made late", 0}};
    auto page = std::make_shared<CalendarPagePlaceholder>();
    CalendarPage::setCalView(page);
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    // Moves on by one each round, so the two events lie at 9 and at 10 and do not share a time.
    int hour = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the form opens. Both rounds have to end at exactly one more than this,
        // whichever way the event was made.
        const std::size_t before = records_->eventPaths("ACME").size();
        selectDay(2024, 3, 5);
        ASSERT_TRUE(open(true));
        editor->eventTextView->setText(std::string("Budget review ") + c.what);
        setBegin(2024, 3, 7, hour, 0);
        setEnd(2024, 3, 7, hour + 1, 0);
        ++hour;
        ScreenInspector::clearAlertLog();
        const auto held =
            datatest::cancelHeldWrite(server_->server(), "POST", "/SCHEDULE/", [&] { editor->saveAction(); }, nullptr, c.lateStatus);
        ASSERT_EQ(held.cancels, 1);
        settle();
        EXPECT_TRUE(datatest::alertsSince(held).empty());
        EXPECT_TRUE(editorShown()) << "the form was closed before the answer told";
        ASSERT_TRUE(datatest::answerLate(server_->server(), held));
        // Clears the planted refusal, so the save repeated below reaches the server's ordinary
        // route.
        server_->server().clearFaults();
        ASSERT_TRUE(datatest::heldWriteWaitUntil([&] { return ScreenInspector::currentAlert().has_value(); }));
        const bool made = c.lateStatus == 0;
        EXPECT_EQ(datatest::alertsSince(held),
                  std::vector<std::string>{made ? datatest::writeMadeLine() : datatest::writeNotMadeLine()});
        closeAlerts();
        settle();
        if (made) {
            EXPECT_FALSE(editorShown()) << "the form stayed open for a second save";
        } else {
            ASSERT_TRUE(editorShown()) << "the form was closed";
            // After a late refusal nothing may be stored yet. Otherwise the repeated save would
            // create a second event.
            EXPECT_EQ(records_->eventPaths("ACME").size(), before);
            server_->server().clearRequests();
            editor->saveAction();
            settle();
            closeAlerts();
            // One write for the repeated save. Together with the count below it shows that the
            // first attempt was not sent again alongside it.
            EXPECT_EQ(scheduleWrites().size(), 1u);
        }
        EXPECT_EQ(records_->eventPaths("ACME").size(), before + 1) << "not made once";
        if (editorShown()) {
            editor->alertViewTag(0, 0);
            settle();
        }
    }
    for (int i = 0; i < 100 && page->hookLog().size() < 2; ++i) TestInput::wait(0.05);
    CalendarPage::setCalView({});
}

// ------------------------------------------------------------------ pickers

TEST_F(EventEditorTest, WheelsByRegion) {
    struct Case {
        const char* locale;
        std::vector<std::string> titles;  // row 1 of each wheel; month row 4 too
        std::string may;
        std::vector<double> widths;
        double fontSize;
    };
    // Row 1 of the wheels in the order year, month, day, hour, minute. The year wheel starts one
    // before the base, so for 2024 its row 1 is 2024. Months and days start at 1, making row 1
    // February and the 2nd, while hours and minutes start at 0.
    const Case cases[] = {
        {"en_US", {"2024", "Feb.", "2", "1:", "1"}, "May", {67, 67, 56, 56, 56}, 20},
        {"ja_JP", {"2024年", "2月", "2日", "1時", "1分"}, "5月", {78, 56, 56, 56, 56}, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        caltest::ScopedLocale locale(c.locale);
        selectDay(2024, 2, 10);
        ASSERT_TRUE(open(true));
        auto& picker = *editor->beginTimePickerView;
        EXPECT_EQ(picker.tag(), 100);
        EXPECT_EQ(editor->endTimePickerView->tag(), 200);
        ASSERT_EQ(editor->numberOfComponentsInPickerView(picker), 5);
        for (int component = 0; component < 5; ++component) {
            EXPECT_EQ(editor->titleForRow(picker, 1, component), c.titles[static_cast<std::size_t>(component)]);
            EXPECT_EQ(editor->widthForComponent(picker, component), c.widths[static_cast<std::size_t>(component)]);
            auto view = std::dynamic_pointer_cast<ui::Label>(editor->viewForRow(picker, 1, component, nullptr));
            ASSERT_TRUE(view);
            EXPECT_EQ(view->frame(), (cg::Rect{0, 0, c.widths[static_cast<std::size_t>(component)], 25}));
            EXPECT_EQ(view->font().pointSize(), c.fontSize);
            EXPECT_EQ(view->text(), c.titles[static_cast<std::size_t>(component)]);
        }
        EXPECT_EQ(editor->titleForRow(picker, 4, 1), c.may);
        // There are five wheels, numbered 0 to 4, and asking for a sixth gives an empty text.
        EXPECT_EQ(editor->titleForRow(picker, 0, 5), "");
        // The day wheel, component 2, is left out here because its length depends on the month and
        // year, which the loop further down covers.
        EXPECT_EQ((std::vector<int>{editor->numberOfRowsInComponent(picker, 0), editor->numberOfRowsInComponent(picker, 1),
                                    editor->numberOfRowsInComponent(picker, 3), editor->numberOfRowsInComponent(picker, 4)}),
                  (std::vector<int>{3, 12, 24, 60}));
        // The labels by region.
        editor->alertViewTag(0, 0);
        settle();
    }
    // The day wheel: February across the century rule.
    ASSERT_TRUE(open(true));
    auto& picker = *editor->beginTimePickerView;
    // Century years are leap years only when divisible by 400, so 1900 and 1700 have 28 days and
    // 2000 has 29. The year 1500 has 29 because dates before October 1582 follow the Julian rule
    // of every fourth year.
    for (auto [year, days] : {std::pair{2024, 29}, {2023, 28}, {1900, 28}, {2000, 29}, {1700, 28}, {1500, 29}}) {
        // The fields are set without a reload. The row count is worked out from them at each call,
        // not kept from the last time the wheel was drawn.
        editor->beginyear = year;
        editor->beginmonth = 2;
        EXPECT_EQ(editor->numberOfRowsInComponent(picker, 2), days) << year;
    }
}

// October 1582 has no 5th to 14th: the day wheel offers the days that exist, a row picks its own
// day, and an hour past the 4th's last one is the 15th.
TEST_F(EventEditorTest, TheDayWheelOffersOnlyDaysThatExist) {
    caltest::ScopedLocale locale("en_US");
    selectDay(2024, 3, 5);
    ASSERT_TRUE(open(true));
    auto& begin = *editor->beginTimePickerView;
    // The year wheel holds only the base year and one on either side, so the base is moved along
    // with the date to have 1582 among its rows.
    editor->baseBeginYear = 1582;
    setBegin(1582, 10, 4, 9, 0);
    setEnd(1582, 10, 4, 10, 0);
    editor->reloadTimePickView();
    // 31 days less the ten that were skipped. Rows 0 to 3 are the 1st to the 4th and row 4 is the
    // 15th, so a day cannot be had by adding one to its row.
    ASSERT_EQ(editor->numberOfRowsInComponent(begin, 2), 21);
    std::vector<std::string> titles;
    for (int row = 0; row < 21; ++row) titles.push_back(editor->titleForRow(begin, row, 2));
    EXPECT_EQ(titles, (std::vector<std::string>{"1",  "2",  "3",  "4",  "15", "16", "17", "18", "19", "20", "21",
                                                "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"}));
    EXPECT_EQ(begin.selectedRowInComponent(2), 3);
    begin.selectRow(4, 2, false);
    // selectRow() moves the wheel without telling the editor, so the callback a user's turn would
    // bring is made by hand. The pickers are turned this way throughout.
    editor->didSelectRow(begin, 4, 2);
    EXPECT_EQ(editor->beginday, 15);
    EXPECT_EQ(editor->startLabel->text(), "Oct. 15, 1582 09:00");
    begin.selectRow(20, 2, false);
    editor->didSelectRow(begin, 20, 2);
    EXPECT_EQ(editor->beginday, 31);
    // Turned to the 20th, the wheel stands on its row.
    setBegin(1582, 10, 20, 9, 0);
    editor->reloadTimePickView();
    // Four rows for the 1st to the 4th, then the 15th at row 4, which puts the 20th at row 9.
    EXPECT_EQ(begin.selectedRowInComponent(2), 9);

    struct Step {
        EventEditViewController::Day from;
        EventEditViewController::Day to;
    };
    for (const Step& s : {Step{{1582, 10, 4}, {1582, 10, 15}}, Step{{1582, 10, 31}, {1582, 11, 1}},
                          Step{{1582, 9, 30}, {1582, 10, 1}}, Step{{2024, 12, 31}, {2025, 1, 1}}}) {
        // Starts at -1, an hour that cannot occur, so the 0 expected below must have been written
        // by nextHourDay().
        std::int64_t hour = -1;
        const auto next = EventEditViewController::nextHourDay(s.from, 23, &hour);
        EXPECT_EQ((std::vector<std::int64_t>{next.year, next.month, next.day, hour}),
                  (std::vector<std::int64_t>{s.to.year, s.to.month, s.to.day, 0}))
            << s.from.year << "/" << s.from.month << "/" << s.from.day;
    }
}

TEST_F(EventEditorTest, EndFollowsTheBeginUntilItIsTurned) {
    caltest::ScopedLocale locale("en_US");
    // A new event begins at the current hour: a fixed one, not the day's last (whose end would
    // lie in the next year and move the end's year wheel).
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    clock->setNow(caltest::localMidnight(2024, 12, 31).secondsSince1970 + 9 * 3600.0);
    selectDay(2024, 12, 31);
    ASSERT_TRUE(open(true));
    setBegin(2024, 12, 31, 10, 0);
    setEnd(2024, 12, 31, 11, 45);
    editor->reloadTimePickView();
    auto& begin = *editor->beginTimePickerView;
    auto& end = *editor->endTimePickerView;
    // Begin turned to 23:30 on 31 December: the end goes over the year end, its minutes kept.
    begin.selectRow(23, 3, false);
    // Turning the begin puts the end into the hour after it. From hour 23 that is hour 0 of 1
    // January 2025, and the end's own 45 minutes are left as they were.
    editor->didSelectRow(begin, 23, 3);
    begin.selectRow(30, 4, false);
    editor->didSelectRow(begin, 30, 4);
    EXPECT_EQ((std::vector<std::int64_t>{editor->endyear, editor->endmonth, editor->endday, editor->endHour, editor->endMin}),
              (std::vector<std::int64_t>{2025, 1, 1, 0, 45}));
    // The end's year lies outside its wheel's rows (2023 to 2025 around 2024): turned to the
    // nearest, the value kept, the label showing it.
    EXPECT_EQ(end.selectedRowInComponent(0), 2);
    EXPECT_EQ(end.selectedRowInComponent(1), 0);
    EXPECT_EQ(editor->startLabel->text(), "Dec. 31, 2024 23:30");
    EXPECT_EQ(editor->endLabel->text(), "Jan. 01, 2025 00:45");
    // One change of the end: the begin no longer moves it.
    end.selectRow(1, 0, false);
    end.selectRow(1, 1, false);
    end.selectRow(1, 2, false);
    // One callback after three turned wheels: the editor reads all of them and not only the one
    // named. Row 1 in each gives 2024, February and the 2nd.
    editor->didSelectRow(end, 1, 2);
    EXPECT_TRUE(editor->endEdited);
    const std::vector<std::int64_t> edited{editor->endyear, editor->endmonth, editor->endday, editor->endHour, editor->endMin};
    EXPECT_EQ(edited, (std::vector<std::int64_t>{2024, 2, 2, 0, 45}));
    // Had the end still been following, hour 5 would have moved it to hour 6 of the begin's day.
    begin.selectRow(5, 3, false);
    editor->didSelectRow(begin, 5, 3);
    EXPECT_EQ(editor->beginHour, 5);
    EXPECT_EQ((std::vector<std::int64_t>{editor->endyear, editor->endmonth, editor->endday, editor->endHour, editor->endMin}),
              edited);
    // A month change shortens the day wheel and keeps the day within it.
    begin.selectRow(30, 2, false);
    begin.selectRow(1, 1, false);
    // Row 30 of the day wheel was the 31st. February 2024 has only 29 rows, so the day comes down
    // to the 29th instead of running over into March.
    editor->didSelectRow(begin, 1, 1);
    EXPECT_EQ(editor->numberOfRowsInComponent(begin, 2), 29);
    EXPECT_EQ(editor->beginmonth, 2);
    EXPECT_EQ(editor->beginday, 29);
}

TEST_F(EventEditorTest, AllDayFixesTheTimesAndKeepsThePickersShut) {
    caltest::ScopedLocale locale("en_US");
    selectDay(2024, 3, 5);
    ASSERT_TRUE(open(true));
    editor->eventTextView->setText("x");
    // A year changed in the begin picker, then all-day on and off: it reopens on that year.
    auto& begin = *editor->beginTimePickerView;
    // The year wheel is laid out around 2024, so its row 2 is 2025. Turning it also takes the
    // untouched end along, which is why both labels show 2025 further down.
    begin.selectRow(2, 0, false);
    editor->didSelectRow(begin, 2, 0);
    ASSERT_EQ(editor->beginyear, 2025);
    setBegin(2025, 3, 5, 14, 20);
    TestInput::tap(editor->allDayBtn);
    settle();
    ASSERT_TRUE(editor->isAllday);
    EXPECT_EQ(editor->startLabel->text(), "Mar. 05, 2025 00:00");
    EXPECT_EQ(editor->endLabel->text(), "Mar. 05, 2025 23:59");
    EXPECT_EQ(editor->numberOfComponentsInPickerView(begin), 3);
    // The line before asks the editor and this one asks the picker itself. The two agree only if
    // the picker was reloaded when the hour and minute wheels went away.
    EXPECT_EQ(begin.numberOfComponents(), 3);
    tapRow(Row::Begin);
    tapRow(Row::End);
    EXPECT_FALSE(editor->presentedViewController());
    TestInput::tap(editor->allDayBtn);
    settle();
    EXPECT_FALSE(editor->isAllday);
    EXPECT_EQ(begin.numberOfComponents(), 5);
    // Switching all-day off does not bring 14:20 back. The event keeps the times all-day gave it,
    // 0:00 to 23:59, until the wheels are turned.
    EXPECT_EQ(editor->beginHour, 0);
    EXPECT_EQ(editor->endHour, 23);
    EXPECT_EQ(editor->endMin, 59);
    // The base year is still 2024, so 2025 stays at row 2. A base moved to the event's year would
    // have put it at row 1.
    EXPECT_EQ(begin.selectedRowInComponent(0), 2);
    // Opened now: a 320 x 200 popover on the start label, arrow down.
    tapRow(Row::Begin);
    auto shown = editor->presentedViewController();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    EXPECT_EQ(shown->preferredContentSize(), (cg::Size{320, 200}));
    EXPECT_EQ(shown->popoverPresentationController()->sourceView(), editor->startLabel);
    EXPECT_EQ(shown->popoverPresentationController()->permittedArrowDirections(), ui::PopoverArrowDirection::Down);
    EXPECT_EQ(editor->beginTimePickerView->superview(), shown->view());
    EXPECT_EQ(editor->beginTimePickerView->frame(), (cg::Rect{0, 0, 320, 200}));
    snapshot(*window, "event_editor_begin_picker.png");
}

// ------------------------------------------------------------------ input limits

TEST_F(EventEditorTest, PastesAreCutAtTheLimits) {
    ASSERT_TRUE(open(true));
    // The place: 1,000 units.
    TestInput::tap(editor->placeTextField);
    ASSERT_TRUE(TestInput::paste(std::string(1200, 'p')));
    EXPECT_EQ(editor->placeTextField->text(), std::string(1000, 'p'));
    // At the limit a further key changes nothing, so the text stays at exactly 1,000.
    TestInput::typeText("q");
    EXPECT_EQ(editor->placeTextField->text(), std::string(1000, 'p'));
    // The event text: 1,000 units, an emoji at the cut is left out whole.
    const std::string emoji = "\xF0\x9F\x98\x80";
    TestInput::tap(editor->eventTextView);
    // The limit counts UTF-16 units, and this emoji takes two. 999 letters and the emoji make
    // 1,001, and a cut at 1,000 would split the pair, so 999 letters remain.
    ASSERT_TRUE(TestInput::paste(std::string(999, 'e') + emoji));
    EXPECT_EQ(editor->eventTextView->text(), std::string(999, 'e'));
    // The hint belongs to the field behind the text view, which cannot tell by itself that text
    // now covers it. The editor empties the hint when there is text and puts it back when there is
    // none.
    EXPECT_EQ(editor->eventTextField->placeholder(), "");
    // The field around the text view never takes the keyboard.
    EXPECT_FALSE(editor->textFieldShouldBeginEditing(*editor->eventTextField));
    editor->eventTextView->setText("");
    // Called by hand because the text was set in code and not typed.
    editor->textViewDidChange(*editor->eventTextView);
    EXPECT_EQ(editor->eventTextField->placeholder(), ns::localizedString("word_please_input_event_content"));
    // Any other field of the form: 256.
    ui::TextField other;
    // The answer is false because the editor has already put the shortened text in itself. Were it
    // true, the control would insert the full 300 characters as well.
    EXPECT_FALSE(editor->textFieldShouldChangeCharactersInRange(other, {0, 0}, std::string(300, 'o')));
    EXPECT_EQ(other.text(), std::string(256, 'o'));
}

}  // namespace
