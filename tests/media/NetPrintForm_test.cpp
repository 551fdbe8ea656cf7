// The net-print registration form against the emulator: what the register button sends, the
// password field's limit and check, the days dialog, the terms page, and the outcome alerts.
#include "tests/media/SharingTestSupport.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/media/NetPrintViewController.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/scrolling/PickerView.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tools/emulator/StorageAnswers.h"

namespace mediatest {
namespace {

// The same path is put in the emulator's tree, opened by the form and expected back in the
// registration's file header, so the three have to stay equal. The name shown to the user,
// "report.pdf", is handed over separately in open().
constexpr const char* kFile = "/FILE/docs/report.pdf";

// Each test gets its form from open(), works it through simulated taps followed by settle(), and
// then compares three things: the form's own controls, the requests the emulator recorded, and the
// alerts raised. The helpers hold no state of their own, so everything that passes from one step
// to the next lives in the form, its host or the server.
class NetPrintFormTest : public SharingScreenTest {
protected:
    void SetUp() override {
        SharingScreenTest::SetUp();
        // The file goes in once the base fixture is set up and before a test opens the form on it.
        tree().addFile(ann(), kFile, "%PDF-1.4 not really");
    }
    // Returns null, with a failure already recorded, when the sheet is not the expected navigation
    // controller. A function that returns a value cannot use gtest's ASSERT macros, so each caller
    // asserts the result before using it.
    std::shared_ptr<NetPrintViewController> open() {
        auto sheet = presentFileScreen(FileOperationScreenKind::NetPrintViewController, kFile, "report.pdf");
        auto navigation = std::dynamic_pointer_cast<NetPrintVHNavigationController>(sheet);
        EXPECT_TRUE(navigation);
        if (!navigation) return nullptr;
        EXPECT_EQ(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
        // The form is the navigation's first controller; a controller of another type there also
        // comes back as null.
        return std::dynamic_pointer_cast<NetPrintViewController>(navigation->viewControllers().front());
    }
    // Turns a switch as a finger does.
    static void flip(const std::shared_ptr<ui::Switch>& control) {
        ui::TestInput::tap(control);
        settle();
    }
    // Chooses a keep-days row in the dialog and presses a button of it.
    static void chooseDays(NetPrintViewController& form, int row, const std::string& button) {
        // An ASSERT that fails in this helper leaves only the helper, and the calling test goes on
        // with the days unchanged.
        ui::TestInput::tap(form.daysBtn());
        settle();
        auto dialog = form.periodIOS7AlertView();
        ASSERT_TRUE(dialog);
        // The row is set directly, without spinning the wheel. Its index is also the number of
        // days: row 7 gives period 7 and is sent as "7".
        form.periodPickerView()->selectRow(row, 0, false);
        ASSERT_TRUE(tapDialogButton(*dialog, button));
        settle();
        // The dialog covers the window until its close animation has ended.
        ASSERT_TRUE(waitUntil([&dialog] { return dialog->superview() == nullptr; }));
    }
    // Walks the dialog's view tree with an explicit stack and taps the first button whose current
    // title matches. The stack is popped from its end, so later subviews are visited before
    // earlier ones. Returns false when no button has the title, which the caller asserts on.
    static bool tapDialogButton(TessaraAlertView& dialog, const std::string& title) {
        std::vector<std::shared_ptr<ui::View>> pending{dialog.dialogView()};
        while (!pending.empty()) {
            auto view = pending.back();
            pending.pop_back();
            if (auto button = std::dynamic_pointer_cast<ui::Button>(view); button && button->currentTitle() == title) {
                ui::TestInput::tap(button);
                return true;
            }
            for (const auto& sub : view->subviews()) pending.push_back(sub);
        }
        return false;
    }
    // Counts only the POSTs, so reading the registrations' list with a GET never passes for a
    // registration.
    std::vector<emu::Request> registrations() const { return requestsTo("POST", "/NETPRINT"); }
};

// Runs the form twice from opening to outcome, at both ends of its range: no password with row 0,
// then password "0042" with row 7. The leading zeros matter, since a password that went through a
// number would arrive as "42".
TEST_F(NetPrintFormTest, RegistersWithThePasswordOffAndOnAndTheFirstAndLastKeepDays) {
    struct Case {
        bool password;
        int row;
        const char* typed;
        const char* sentPassword;
        const char* sentDays;
    };
    for (const Case& c : {Case{false, 0, "", "", "0"}, Case{true, 7, "0042", "0042", "7"}}) {
        SCOPED_TRACE(c.sentDays);
        auto form = open();
        ASSERT_TRUE(form);
        EXPECT_EQ(form->fileNameLabel()->text(), ns::localizedFormat("custom_file_name_is", std::string("report.pdf")));
        // A new form stands at row 0, whose caption is the word for today.
        EXPECT_EQ(form->daysBtn()->currentTitle(), L("word_today_now"));
        EXPECT_FALSE(form->OKBtn()->isEnabled()) << "register waits for the agreement";
        // The days are chosen while register is still disabled; only the agreement further down
        // enables it.
        chooseDays(*form, c.row, L("alert_ok"));
        EXPECT_EQ(form->period(), static_cast<std::uint64_t>(c.row));
        EXPECT_EQ(form->daysBtn()->currentTitle(), NetPrintViewController::periodString(c.row));
        if (c.password) {
            flip(form->passSetSwitch());
            EXPECT_FALSE(form->passField()->isHidden());
            ui::TestInput::tap(form->passField());
            ASSERT_TRUE(ui::TestInput::typeText(c.typed));
        }
        flip(form->agreeSwitch());
        EXPECT_TRUE(form->OKBtn()->isEnabled());
        snapshot(std::string("net-print-form-") + (c.password ? "password" : "plain") + ".png");
        ui::TestInput::tap(form->OKBtn());
        settle();
        // The outcome alert may already be presented on the same host, so a presented controller
        // is accepted when it is that alert. Anything else means that the sheet is still up.
        EXPECT_FALSE(host->presentedViewController() && host->presentedViewController() != ui::ScreenInspector::visibleAlert())
            << "the sheet closes before the request";
        const auto all = registrations();
        ASSERT_EQ(all.size(), 1u);
        const auto& sent = all[0];
        EXPECT_EQ(sent.header("x-qvr-netprint-file"), std::optional<std::string>(kFile));
        // Comparing with a filled optional tells an empty header from an absent one: with the
        // password off the header must still be sent, holding the empty text.
        EXPECT_EQ(sent.header("x-qvr-netprint-password"), std::optional<std::string>(c.sentPassword));
        EXPECT_EQ(sent.header("x-qvr-netprint-keepday"), std::optional<std::string>(c.sentDays));
        ui::TestInput::wait(0.1);  // the facade's alert is presented from the main queue
        EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{
                                    {L("word_netprint_result"), L("message_file_print_login_success")}}));
        EXPECT_TRUE(overlayDone());
        EXPECT_GE(media_->shown.load(), 1);
        // Without this the second round would also count the first round's POST and find two
        // instead of one.
        server_->server().clearRequests();
    }
    // One registration from each of the two rounds is kept on the server.
    EXPECT_EQ(tree().netPrints(ann()).size(), 2u);
}

// With the password asked, a click on its caption or beside the field takes the field; with the
// switch off the row is gone and nothing takes the click.
TEST_F(NetPrintFormTest, AClickOnThePasswordsRowTakesTheField) {
    auto form = open();
    ASSERT_TRUE(form);
    flip(form->passSetSwitch());
    auto field = form->passField();
    const auto panel = form->backView1();
    // Read while the password row is shown and used again below, after the row has gone.
    const cg::Rect frame = field->frame();
    // Four places along the row: the caption at 20, 5 left of the field, the field's middle, and 4
    // inside the panel's right edge, which is 456 for a panel 460 wide.
    for (const double x : {20.0, frame.minX() - 5, frame.midX(), panel->bounds().width() - 4}) {
        SCOPED_TRACE("clicked at x " + std::to_string(x));
        // The focus is given up before every click; otherwise the focus won by the previous click
        // would satisfy the check.
        field->resignFirstResponder();
        settle();
        ui::TestInput::tap(panel, {x, frame.midY()});
        settle();
        EXPECT_TRUE(field->isFirstResponder());
    }
    field->resignFirstResponder();
    // The reminder to keep the password shows only while a password is asked for.
    const std::string reminder = L("message_password_set_donot_forget");
    // A std::function because the lambda calls itself by name. A hidden view ends the search below
    // it, so a reminder label inside a hidden parent counts as not shown even if the label itself
    // is not hidden.
    std::function<bool(const ui::View&)> shows = [&](const ui::View& view) {
        if (view.isHidden()) return false;
        if (const auto* label = dynamic_cast<const ui::Label*>(&view); label && label->text() == reminder) return true;
        for (const auto& sub : view.subviews())
            if (shows(*sub)) return true;
        return false;
    };
    const auto reminderShown = [&] { return shows(*form->view()); };
    EXPECT_TRUE(reminderShown());
    flip(form->passSetSwitch());
    // The panel loses 40 of its height with the password off (121 to 81), so the click moves up by
    // 40 to stay the same distance from the panel's bottom edge.
    ui::TestInput::tap(panel, {20, frame.midY() - 40});
    settle();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(reminderShown()) << "the password's reminder beside a switch that asks none";
}

// Two separate rules are tried here: the field limits its length while text is typed or pasted,
// and the register button checks length and digits when pressed. The steps build on each other,
// each starting from the text the one before left in the field.
TEST_F(NetPrintFormTest, PasswordFieldKeepsFourCharactersAndTheCheckWantsFourDigits) {
    auto form = open();
    ASSERT_TRUE(form);
    flip(form->passSetSwitch());
    auto field = form->passField();

    // A paste of six digits keeps four and takes the keyboard away.
    ui::TestInput::tap(field);
    // Makes sure the field really had the keyboard, or its being gone after the paste would prove
    // nothing.
    ASSERT_TRUE(ui::Keyboard::isVisible());
    ui::TestInput::paste("123456");
    settle();
    EXPECT_EQ(field->text(), "1234");
    EXPECT_FALSE(field->isFirstResponder());

    // A fifth digit changes nothing and takes the keyboard away; the fourth takes it away too.
    ui::TestInput::tap(field);
    ui::TestInput::typeText("5");
    settle();
    EXPECT_EQ(field->text(), "1234");
    EXPECT_FALSE(field->isFirstResponder());
    ui::TestInput::tap(field);
    // "1234" becomes "123", which is below the limit, so the field keeps the focus. The "9" then
    // makes four characters again and ends the editing.
    ui::TestInput::deleteBackward(1);
    EXPECT_TRUE(field->isFirstResponder());
    ui::TestInput::typeText("9");
    settle();
    EXPECT_EQ(field->text(), "1239");
    EXPECT_FALSE(field->isFirstResponder());

    // Switching the password off and on again shows an empty field.
    flip(form->passSetSwitch());
    EXPECT_TRUE(field->isHidden());
    flip(form->passSetSwitch());
    EXPECT_EQ(field->text(), "");

    // Three digits, or four characters with a letter, fail the check: no request, the form stays.
    flip(form->agreeSwitch());
    // One text breaks the length rule and the other, four long, only the digits rule, so each half
    // of the check is tried alone. They are set in code rather than typed, with the agreement
    // already on so that the tap reaches the check.
    for (const char* typed : {"123", "12a4"}) {
        field->setText(typed);
        ui::TestInput::tap(form->OKBtn());
        settle();
        EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{{L("message_please_set_password"), ""}}))
            << typed;
        EXPECT_TRUE(registrations().empty());
        // The form has to stay for the next text too, which is tried on the same one.
        EXPECT_TRUE(host->presentedViewController());
    }
}

// Covers what a cancelled dialog leaves alone, what a new showing resets, the layout with and
// without the password row, and the terms button.
TEST_F(NetPrintFormTest, DialogCancelKeepsTheChoiceAndEveryShowingStartsAfresh) {
    auto form = open();
    ASSERT_TRUE(form);
    chooseDays(*form, 3, L("alert_ok"));
    chooseDays(*form, 6, L("alert_cancel"));
    // Row 3 was accepted and row 6 cancelled, so 3 stands, both in the value and in the button's
    // caption.
    EXPECT_EQ(form->period(), 3u);
    EXPECT_EQ(form->daysBtn()->currentTitle(), NetPrintViewController::periodString(3));
    flip(form->passSetSwitch());
    flip(form->agreeSwitch());
    EXPECT_TRUE(form->OKBtn()->isEnabled());
    flip(form->agreeSwitch());
    EXPECT_FALSE(form->OKBtn()->isEnabled()) << "turning the agreement off disables register again";
    // Leaves period 3 and both switches on, so that the reset checked below has something to undo.
    flip(form->agreeSwitch());

    // Shown again: keep days 0, both switches off.
    form->viewWillAppear(false);
    EXPECT_EQ(form->period(), 0u);
    EXPECT_FALSE(form->passSetSwitch()->isOn());
    EXPECT_FALSE(form->agreeSwitch()->isOn());
    EXPECT_FALSE(form->OKBtn()->isEnabled());
    EXPECT_TRUE(form->passField()->isHidden());
    // The height without the password row; with the row it is 121, checked further down.
    EXPECT_EQ(form->backView1()->frame().height(), 81);

    // The layout: panels 460 wide at x 40, blocks 20 apart, the content ending 40 below the buttons.
    EXPECT_EQ(form->fileNameLabel()->frame(), (cg::Rect{50, 24, 440, 20}));
    EXPECT_EQ(form->backView1()->frame().origin, (cg::Point{40, 64}));
    EXPECT_EQ(form->backView1()->frame().width(), 460);
    EXPECT_EQ(form->cancelBtn()->frame().minY(), form->backView2()->frame().maxY() + 20);
    EXPECT_EQ(form->OKBtn()->frame().minX(), form->cancelBtn()->frame().maxX() + 20);
    // The button says that it registers the file (not the sign-in word).
    EXPECT_EQ(form->OKBtn()->titleForState(ui::ControlStates::Normal), ns::localizedString("word_netprint_register"));
    // If the two texts were the same in the localization, the check above would pass with the
    // sign-in word as well.
    EXPECT_NE(ns::localizedString("word_netprint_register"), ns::localizedString("word_login"));
    EXPECT_EQ(form->mainScroll()->contentSize().height, form->OKBtn()->frame().maxY() + 40);
    flip(form->passSetSwitch());
    EXPECT_EQ(form->backView1()->frame().height(), 121);

    // The terms page opens in the browser, at the login server.
    ui::TestInput::tap(form->agreeBtn());
    const auto& opened = ui::Application::sharedApplication().openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://127.0.0.1:" + std::to_string(server_->server().port()) + "/Web/NetPrint/licence.html");
    // The page goes to the browser as an address; the form itself asks the server for nothing.
    EXPECT_TRUE(requestLines().empty());
}

TEST_F(NetPrintFormTest, WithoutNetworkTheSheetStaysAndNothingIsSent) {
    auto form = open();
    ASSERT_TRUE(form);
    flip(form->agreeSwitch());
    // The network is taken away only after the form is open and agreed to, so the press of
    // register is what meets the missing network. The override is static, and is put back before
    // the checks so that it does not outlast this test.
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    ui::TestInput::tap(form->OKBtn());
    settle();
    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{
                                {"Network Error", "Can't connect to network."}}));
    EXPECT_TRUE(requestLines().empty());
    EXPECT_TRUE(host->presentedViewController());
}

// A server that takes the registration and holds it unanswered (the request time an hour): the
// overlay's Cancel ends the wait at once; nothing is said until the server's late answer tells what
// became of it, and the registrations' list asks the server when next shown. Refused late, that is
// said and the sheet that had gone is offered again with the days, the password and the agreement
// as they were (held by nothing but the stop), then registers once; made late, that is said and
// nothing is offered again, one registration on the server.
TEST_F(NetPrintFormTest, TheOverlaysCancelEndsARegistrationTheServerHoldsAndSaysWhatBecameOfIt) {
    auto manager = commonAppDelegate::calDataManger();
    ASSERT_TRUE(manager);
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    for (const bool madeLate : {false, true}) {
        SCOPED_TRACE(madeLate ? "made late" : "refused late");
        // Lowered first, so that finding it raised after the Cancel shows that the Cancel raised
        // it.
        manager->setNetprintArrayNeedRefresh(false);
        // Counted anew in each round, because the first round ends with a registration of its own
        // on the server.
        const std::size_t madeBefore = tree().netPrints(ann()).size();
        // Only weak references outlive the block below. A shared pointer held by the test would
        // keep the form alive by itself, and the later check that the stop holds it would prove
        // nothing.
        std::weak_ptr<NetPrintViewController> weakForm;
        std::weak_ptr<ui::ViewController> weakSheet;
        {
            auto form = open();
            ASSERT_TRUE(form);
            weakForm = form;
            weakSheet = host->presentedViewController();
            chooseDays(*form, 5, L("alert_ok"));
            flip(form->passSetSwitch());
            ui::TestInput::tap(form->passField());
            ASSERT_TRUE(ui::TestInput::typeText("0042"));
            flip(form->agreeSwitch());
        }
        server_->server().clearRequests();
        takeAlerts();
        // The tap on register is handed in as the action that starts the write. The last argument
        // decides the late answer: 500 refuses the registration, 0 lets it be made.
        const auto held = datatest::cancelHeldWrite(server_->server(), "POST", "/NETPRINT",
                                                    [&] { ui::TestInput::tap(weakForm.lock()->OKBtn()); }, nullptr,
                                                    madeLate ? 0 : 500);
        ASSERT_EQ(held.cancels, 1);
        EXPECT_EQ(held.liveAtCancel, 1u) << "the registration offers no Cancel of its own";
        ASSERT_TRUE(waitUntil([&] { return overlayDone(); }));
        settle();
        EXPECT_EQ(OverlayWait::liveCount(), 0u);
        EXPECT_FALSE(requestCancelFlag.load());
        EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told";
        EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << "an outcome was reported";
        EXPECT_TRUE(manager->netprintArrayNeedRefresh());
        // This also needs the sheet to be alive still: if it had been let go, the lock would give
        // null, equal to a host that presents nothing.
        EXPECT_NE(host->presentedViewController(), weakSheet.lock());

        ASSERT_TRUE(datatest::answerLate(server_->server(), held));
        ASSERT_TRUE(waitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
        EXPECT_EQ(datatest::alertsSince(held),
                  std::vector<std::string>{madeLate ? datatest::writeMadeLine() : datatest::writeNotMadeLine()});
        EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << "the late answer was reported";
        ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
        settle();
        if (madeLate) {
            EXPECT_EQ(tree().netPrints(ann()).size(), madeBefore + 1);
            EXPECT_FALSE(host->presentedViewController()) << "offered again after it was made";
            // Once the registration is made there is no sheet to look at and nothing to register
            // again; the rest of the round is for the refusal.
            continue;
        }
        EXPECT_EQ(tree().netPrints(ann()).size(), madeBefore);
        auto sheet = weakSheet.lock();
        auto form = weakForm.lock();
        ASSERT_TRUE(sheet && form) << "the sheet was let go: its password and choices are gone";
        // The very same sheet must come back, not a new one built to look like it.
        ASSERT_TRUE(waitUntil([&] { return host->presentedViewController() == sheet; })) << "the form was not offered again";
        settle();
        // An ordinary new showing sets these values back to 0 and off, as the test of the dialog's
        // Cancel checks, so the sheet offered again must not lose them that way.
        EXPECT_EQ(form->period(), 5u);
        EXPECT_EQ(form->daysBtn()->currentTitle(), NetPrintViewController::periodString(5));
        EXPECT_TRUE(form->passSetSwitch()->isOn());
        EXPECT_FALSE(form->passField()->isHidden());
        EXPECT_EQ(form->passField()->text(), "0042");
        EXPECT_TRUE(form->agreeSwitch()->isOn());
        EXPECT_TRUE(form->OKBtn()->isEnabled());
        // Offering the form again sends nothing by itself; only the user's next press registers.
        EXPECT_EQ(datatest::requestsSince(server_->server(), held), std::vector<std::string>{});

        // Registered again: made once.
        server_->server().clearFaults();
        ui::TestInput::tap(form->OKBtn());
        // Waits for the server's count as well as the overlay, since the count proves that this
        // press made exactly one.
        ASSERT_TRUE(waitUntil([&] { return tree().netPrints(ann()).size() == madeBefore + 1 && overlayDone(); }));
        settle();
        takeAlerts();
        // Closes whatever alerts are still up by their last button. The bound of 50 keeps an alert
        // that will not close from hanging the test.
        for (int i = 0; i < 50 && ui::ScreenInspector::currentAlert(); ++i) {
            ui::ScreenInspector::tapButton(ui::ScreenInspector::currentAlert()->buttons.back().title);
            settle();
        }
        // The next round opens its own sheet, so the host must be left presenting nothing.
        if (host->presentedViewController()) {
            SafeModalViewControllerPresenter::dismiss(host->presentedViewController(), false);
            settle();
        }
    }
}

TEST_F(NetPrintFormTest, OutcomeAlertsOfTheService) {
    struct Case {
        const char* what;
        emu::Fault fault;
        std::pair<std::string, std::string> alert;
    };
    // The service reports these failures inside a successful HTTP answer: the status is 200 and
    // the negative code stands in the XML body, with an optional fault text beside it.
    auto answer = [](const std::string& detail, const std::string& faultDetail) {
        emu::Fault fault;
        fault.status = 200;
        fault.body = emu::netPrintXml("urn:example:cloud-storage:protocol", detail, faultDetail);
        fault.headers = {{"Content-Type", "text/xml"}};
        fault.method = "POST";
        return fault;
    };
    // Here the HTTP status itself is the failure, and the code in the error body tells the copy's
    // source from its destination.
    auto conflict = [](const std::string& code) {
        emu::Fault fault;
        fault.status = 409;
        fault.body = "<?xml version=\"1.0\"?><Error><Code>" + code + "</Code></Error>";
        fault.method = "POST";
        return fault;
    };
    // For -1 the service's own fault text is shown when there is one, and a localized message
    // otherwise. A code without a message of its own, such as -9, is shown as "Unknown type: -9".
    const std::vector<Case> cases = {
        {"-1 with a fault detail", answer("-1", "the printer service is down"),
         {L("word_netprint_result"), "the printer service is down"}},
        {"-1 without one", answer("-1", ""),
         {L("word_netprint_result"), L("message_can_not_login_print_for_sever_access_error")}},
        {"-4", answer("-4", ""), {L("word_netprint_result"), L("message_can_not_plan_for_max_plans")}},
        {"an unknown negative code", answer("-9", ""), {L("word_netprint_result"), "Unknown type: -9"}},
        {"409 copy source", conflict("FileStatusError_isCopySource"), {L("FileCopySourceErrorMessage"), ""}},
        {"409 copy destination", conflict("FileStatusError_isCopyDest"), {L("FileCopyDestErrorMessage"), ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->server().setFault("/NETPRINT", c.fault);
        auto form = open();
        ASSERT_TRUE(form);
        flip(form->agreeSwitch());
        ui::TestInput::tap(form->OKBtn());
        // The alert is presented from the main queue, so it needs this moment before the alerts
        // are collected.
        ui::TestInput::wait(0.1);
        settle();
        auto alerts = takeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, c.alert.first);
        // An empty expected text means that the message is not compared: the two 409 cases check
        // the title only.
        if (!c.alert.second.empty()) {
            EXPECT_EQ(alerts[0].second, c.alert.second);
        }
        // The overlay has to end after a failure just as it does after a success.
        EXPECT_TRUE(overlayDone());
    }
}

}  // namespace
}  // namespace mediatest
