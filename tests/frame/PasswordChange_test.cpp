// The expired-password dialog in both owners against the emulator on loopback: the sign-in
// form's dialog (expired password at a manual sign-in, then a sign-in with the new password) and
// VHPasswordChange over the main window (expired password at an automatic sign-in, then an
// automatic sign-in, or a sign-out): input rules, every request result with its follow-up, the
// password policy text, the flag the re-sign-in loop reads, the forced close; and the pictures of
// the form in its layouts and of the dialogs.
#include <gtest/gtest.h>

#include <functional>

#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/frame/HeldPasswordChange.h"
#include "tests/frame/SignInTestSupport.h"

namespace frametest {
namespace {

using ui::ScreenInspector;
using ui::TestInput;
namespace PCD = PasswordChangeDialog;

constexpr const char* kPolicyHeader = "x-qvr-password-policy";
constexpr const char* kPolicy = "8%2C1%2C0%2C0%2C0";  // eight characters, digits required

class PasswordChangeTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        server->service().updateAccount("ACME", "ann", [](emu::AccountState& a) { a.mustChangePassword = true; });
        server->service().setPolicyHeaders({{kPolicyHeader, kPolicy}});
    }

    static std::shared_ptr<ui::Button> dialogButton(TessaraAlertView& dialog, int index) {
        for (const auto& v : dialog.dialogView()->subviews()) {
            if (v == dialog.containerView()) continue;  // the content is a button as well
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->tag() == index) return b;
        }
        return nullptr;
    }
    static std::shared_ptr<ui::TextField> dialogField(TessaraAlertView& dialog, int tag) {
        return std::dynamic_pointer_cast<ui::TextField>(dialog.containerView()->viewWithTag(tag));
    }
    // Types both new-password fields and taps a button of the dialog.
    void answerDialog(const std::shared_ptr<TessaraAlertView>& dialog, const std::string& first,
                      const std::string& second, int button = 0) {
        ASSERT_TRUE(dialog);
        for (auto [tag, text] : {std::pair{PCD::kNewPasswordFieldTag, first}, {PCD::kConfirmPasswordFieldTag, second}}) {
            auto field = dialogField(*dialog, tag);
            ASSERT_TRUE(field);
            field->setText(std::string());
            if (!text.empty()) {
                ASSERT_TRUE(TestInput::typeInto(field, text));
            }
        }
        TestInput::tap(dialogButton(*dialog, button));
        settle();
    }
    static void expectAlert(const std::string& title, const std::string& message, const std::string& button) {
        auto alert = ScreenInspector::currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, title);
        EXPECT_EQ(alert->message, message);
        EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{button});
    }

    // Types "pw-2" twice into `dialog` and sends it to a server that takes the change and holds it
    // (the request time an hour: only the Cancel ends the wait); the overlay's Cancel is pressed
    // once the change is at the server. The wait offered its Cancel with the dialog out of its way,
    // the Cancel took the overlay down, nothing was said yet, and `unchanged` (the state as it was)
    // holds. Then the server answers late: without `made` it refuses the change, which is said as
    // not made, and once the alert is closed `offered()` is the dialog again with "pw-2" typed and
    // `unchanged` still holds. With `made` it makes the change: that is said, and once the alert is
    // closed the password kept is the new one and `made` holds; the current password is never
    // called wrong.
    void stopAHeldChange(const std::shared_ptr<TessaraAlertView>& dialog,
                         const std::function<std::shared_ptr<TessaraAlertView>()>& offered,
                         const std::function<void()>& unchanged, const std::function<void()>& made = nullptr) {
        const std::size_t signIns = signInRequests().size();
        const auto held = cancelHeldPasswordChange(
            server->server(), dialog, [&] { answerDialog(dialog, "pw-2", "pw-2"); }, [] { settle(); }, made ? 0 : 500);
        ASSERT_EQ(held.cancels, 1);
        unchanged();
        ASSERT_TRUE(answerHeldPasswordChangeLate(server->server(), held));
        EXPECT_EQ(datatest::alertsSince(held),
                  std::vector<std::string>{made ? datatest::writeMadeLine() : datatest::writeNotMadeLine()});
        ASSERT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
        settle();
        for (const auto& line : datatest::alertsSince(held))
            EXPECT_EQ(line.find(L("message_wrong_current_password")), std::string::npos) << line;
        if (made) {
            EXPECT_EQ(record->userPass(), "pw-2");
            made();
            return;
        }
        ASSERT_TRUE(offered()) << "the dialog was not offered again";
        EXPECT_EQ(PCD::fieldText(*offered(), PCD::kNewPasswordFieldTag), "pw-2");
        EXPECT_EQ(PCD::fieldText(*offered(), PCD::kConfirmPasswordFieldTag), "pw-2");
        EXPECT_EQ(signInRequests().size(), signIns);
        unchanged();
    }
    // The automatic sign-in that meets the expired password, and the delegate opening the dialog.
    std::shared_ptr<VHPasswordChange> openOverMainWindow() {
        record->setCompanyCode(std::string("ACME"));
        record->setUserName(std::string("ann"));
        record->setUserPass(std::string("pw-1"));
        showSplash();
        SafeModalViewControllerPresenter::dismiss(splash, false);
        app->setLoginSplashPresented(false);
        settle();
        EXPECT_EQ(StorageServiceLogic::commonLogin(true), 30);
        auto flow = app->passwordChange;
        flow->setIsPasswordChanging(flow->changePassword(std::string("showEditedPass")));
        settle();
        return flow;
    }
    // The manual sign-in that meets the expired password.
    void openOnForm() {
        showSplash();
        openForm();
        enterAccount("ACME", "ann", "pw-1");
        tapSignIn();
    }
};

TEST_F(PasswordChangeTest, TheFormChangesThePasswordAndSignsInWithTheNewOne) {
    openOnForm();
    ASSERT_TRUE(form->changeAlertIOS7());
    // The form's length rule holds in its dialog too.
    auto field = dialogField(*form->changeAlertIOS7(), PCD::kNewPasswordFieldTag);
    ASSERT_TRUE(TestInput::typeInto(field, std::string(35, 'n')));
    EXPECT_EQ(field->text().size(), 30u);

    answerDialog(form->changeAlertIOS7(), "pw-2", "pw-2");

    auto change = server->service().lastPasswordChange();
    ASSERT_TRUE(change);
    EXPECT_TRUE(change->changed);
    EXPECT_EQ(change->oldPassword, "pw-1");
    EXPECT_EQ(change->newPassword, "pw-2");
    EXPECT_FALSE(form->changeAlertIOS7());
    EXPECT_EQ(record->userPass(), "pw-2");
    EXPECT_EQ(form->passwordField()->text(), "pw-2");
    expectAlert(L("message_password_change"), L("message_password_changed"), L("button_user_login"));

    ASSERT_TRUE(ScreenInspector::tapButton(L("button_user_login")));
    settle();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    EXPECT_FALSE(formShown());
    EXPECT_EQ(signInRequests().size(), 2u);
}

// The form's own dialog likewise: the overlay's Cancel ends a change the server holds, says once
// that it may or may not have reached the server, and offers the dialog again with the password
// just typed; the form keeps the password it had, nobody is signed in, and the late answer changes
// nothing on screen.
TEST_F(PasswordChangeTest, TheOverlaysCancelEndsTheFormsChangeAndOffersTheDialogAgain) {
    openOnForm();
    auto dialog = form->changeAlertIOS7();
    ASSERT_TRUE(dialog);
    const auto unchanged = [this] {
        EXPECT_EQ(record->userPass(), "pw-1");
        EXPECT_EQ(form->passwordField()->text(), "pw-1");
        EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
        EXPECT_TRUE(formShown());
    };
    stopAHeldChange(dialog, [this] { return form->changeAlertIOS7(); }, unchanged);
    // Stopped again, and this time made late: the new password is kept, in the form too, and the
    // sign-in goes on with it.
    const std::size_t signIns = signInRequests().size();
    stopAHeldChange(form->changeAlertIOS7(), [this] { return form->changeAlertIOS7(); }, unchanged, [&] {
        EXPECT_EQ(form->passwordField()->text(), "pw-2");
        EXPECT_GT(signInRequests().size(), signIns) << "the sign-in did not go on with the new password";
        EXPECT_EQ(server->service().lastPasswordChange()->newPassword, "pw-2");
    });
}

TEST_F(PasswordChangeTest, InputErrorsAreShownAndTheDialogComesBackEmpty) {
    const struct {
        const char* first;
        const char* second;
        const char* key;
    } rows[] = {
        {"", "pw-2", "message_please_input_new_password"},
        {"pw-2", "", "message_please_input_new_password2"},
        {"pw-2", "pw-3", "message_wrong_new_password"},
        {"pw-2 ", "pw-2 ", "message_password_space_have"},
        {" pw-2", " pw-2", "message_password_space_have"},
    };
    openOnForm();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        answerDialog(form->changeAlertIOS7(), row.first, row.second);
        expectAlert(L("title_password_change_Error"), L(row.key), "OK");
        EXPECT_FALSE(form->changeAlertIOS7());
        ASSERT_TRUE(ScreenInspector::tapButton("OK"));
        settle();
        ASSERT_TRUE(form->changeAlertIOS7());
        EXPECT_EQ(PCD::fieldText(*form->changeAlertIOS7(), PCD::kNewPasswordFieldTag), "");
        EXPECT_EQ(PCD::fieldText(*form->changeAlertIOS7(), PCD::kConfirmPasswordFieldTag), "");
    }
    EXPECT_FALSE(server->service().lastPasswordChange());

    // Cancel closes the dialog; the form stays and nobody is signed in.
    answerDialog(form->changeAlertIOS7(), "", "", 1);
    EXPECT_FALSE(form->changeAlertIOS7());
    EXPECT_FALSE(ScreenInspector::currentAlert());
    EXPECT_TRUE(formShown());
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
}

TEST_F(PasswordChangeTest, RefusedPasswordsReopenTheDialogWithThePasswordJustSent) {
    openOnForm();
    ASSERT_TRUE(form->changeAlertIOS7());
    // The policy the sign-in answer carried is shown in the dialog.
    const std::string policy = PCD::policyText();
    ASSERT_FALSE(policy.empty());
    bool shown = false;
    for (const auto& v : form->changeAlertIOS7()->containerView()->subviews())
        if (auto label = std::dynamic_pointer_cast<ui::Label>(v)) shown = shown || label->text() == policy;
    EXPECT_TRUE(shown);

    // The policy refused: the failure dialog with the policy; its button re-opens pre-filled.
    emu::ForcedAnswer refused;
    refused.status = 400;
    refused.code = "PE001";
    server->service().forcePasswordChange(refused);
    answerDialog(form->changeAlertIOS7(), "short", "short");
    ASSERT_TRUE(form->failedDialog());
    EXPECT_FALSE(ScreenInspector::currentAlert());
    TestInput::tap(dialogButton(*form->failedDialog(), 0));
    settle();
    ASSERT_TRUE(form->changeAlertIOS7());
    EXPECT_EQ(PCD::fieldText(*form->changeAlertIOS7(), PCD::kNewPasswordFieldTag), "short");
    EXPECT_EQ(PCD::fieldText(*form->changeAlertIOS7(), PCD::kConfirmPasswordFieldTag), "short");

    // The current password again: "cannot_rpt_prev_pass"; "OK" re-opens pre-filled.
    answerDialog(form->changeAlertIOS7(), "pw-1", "pw-1");
    expectAlert(L("title_password_change_Error"), L("cannot_rpt_prev_pass"), "OK");
    ASSERT_TRUE(ScreenInspector::tapButton("OK"));
    settle();
    ASSERT_TRUE(form->changeAlertIOS7());
    EXPECT_EQ(PCD::fieldText(*form->changeAlertIOS7(), PCD::kNewPasswordFieldTag), "pw-1");

    // Without a policy text the refusal is a plain alert and nothing re-opens.
    server->service().clearPolicyHeaders();
    config->setCurrentPasswordPolicy(std::nullopt);
    server->service().forcePasswordChange(refused);
    answerDialog(form->changeAlertIOS7(), "short", "short");
    auto alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, L("message_error_bad_requst_400"));
    ASSERT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
    settle();
    EXPECT_FALSE(form->changeAlertIOS7());
    EXPECT_FALSE(form->failedDialog());
    EXPECT_EQ(record->userPass(), "pw-1");
}

TEST_F(PasswordChangeTest, TheMainWindowDialogChangesThePasswordAndSignsInAutomatically) {
    auto flow = openOverMainWindow();
    ASSERT_TRUE(flow->isPasswordChanging());
    ASSERT_TRUE(flow->alertChangePassIOS7());
    EXPECT_EQ(flow->alertChangePassIOS7()->buttonTitles(),
              (std::vector<std::string>{L("alert_ok"), L("word_sign_out")}));
    // No length rule in this owner.
    auto field = dialogField(*flow->alertChangePassIOS7(), PCD::kNewPasswordFieldTag);
    ASSERT_TRUE(TestInput::typeInto(field, std::string(35, 'n')));
    EXPECT_EQ(field->text().size(), 35u);

    answerDialog(flow->alertChangePassIOS7(), "pw-2", "pw-2");

    auto change = server->service().lastPasswordChange();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->oldPassword, "pw-1");
    EXPECT_EQ(change->newPassword, "pw-2");
    EXPECT_EQ(record->userPass(), "pw-2");
    EXPECT_TRUE(flow->isPasswordChanging());  // until the follow-up
    expectAlert(L("message_password_change"), L("message_password_changed"), L("button_user_login"));
    ASSERT_TRUE(ScreenInspector::tapButton(L("button_user_login")));
    settle();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    EXPECT_FALSE(flow->isPasswordChanging());
    EXPECT_FALSE(StorageServiceLogic::isLogining());
}

TEST_F(PasswordChangeTest, TheMainWindowDialogKeepsTheFlagWhileItsAlertsAreUp) {
    auto flow = openOverMainWindow();
    // An input error, then back with empty fields.
    answerDialog(flow->alertChangePassIOS7(), "a", "b");
    expectAlert(L("title_password_change_Error"), L("message_wrong_new_password"), "OK");
    EXPECT_TRUE(flow->isPasswordChanging());
    EXPECT_TRUE(flow->currentAlertView());
    ASSERT_TRUE(ScreenInspector::tapButton("OK"));
    settle();
    ASSERT_TRUE(flow->alertChangePassIOS7());
    EXPECT_EQ(PCD::fieldText(*flow->alertChangePassIOS7(), PCD::kNewPasswordFieldTag), "");

    // The policy refused: failure dialog, flag kept; its button re-opens pre-filled.
    emu::ForcedAnswer refused;
    refused.status = 400;
    refused.code = "PE001";
    server->service().forcePasswordChange(refused);
    answerDialog(flow->alertChangePassIOS7(), "short", "short");
    ASSERT_TRUE(flow->alertChangeNewPassFail());
    EXPECT_TRUE(flow->isPasswordChanging());
    TestInput::tap(dialogButton(*flow->alertChangeNewPassFail(), 0));
    settle();
    EXPECT_FALSE(flow->alertChangeNewPassFail());
    ASSERT_TRUE(flow->alertChangePassIOS7());
    EXPECT_EQ(PCD::fieldText(*flow->alertChangePassIOS7(), PCD::kConfirmPasswordFieldTag), "short");

    // A server failure ends the flow.
    emu::ForcedAnswer failed;
    failed.status = 400;
    server->service().forcePasswordChange(failed);
    answerDialog(flow->alertChangePassIOS7(), "pw-2", "pw-2");
    auto alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, L("message_network_error_ex_css"));
    EXPECT_FALSE(flow->isPasswordChanging());
    EXPECT_FALSE(flow->alertChangePassIOS7());

    // Without network the dialog does not open and the flow counts as closed.
    ASSERT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
    settle();
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    EXPECT_FALSE(flow->changePassword(std::string("showEditedPass")));
    settle();
    EXPECT_EQ(ScreenInspector::currentAlert()->title, L("Network Error"));
    EXPECT_FALSE(flow->alertChangePassIOS7());
}

TEST_F(PasswordChangeTest, TheSignOutButtonAsksAndSignsOutAfterAnyQueuedUploadsAreConfirmed) {
    auto flow = openOverMainWindow();
    record->setTheNewPass(std::string("typed-before"));
    // The question, cancelled: the dialog comes back pre-filled.
    answerDialog(flow->alertChangePassIOS7(), "", "", 1);
    auto alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, L("warning"));
    EXPECT_EQ(alert->message, L("remind_sign_out"));
    EXPECT_FALSE(flow->alertChangePassIOS7());
    ASSERT_TRUE(ScreenInspector::tapButton(L("alert_cancel")));
    settle();
    ASSERT_TRUE(flow->alertChangePassIOS7());
    EXPECT_EQ(PCD::fieldText(*flow->alertChangePassIOS7(), PCD::kNewPasswordFieldTag), "typed-before");

    // Queued uploads: a second question; "no" brings the dialog back.
    auto client = manager->cloudSrv();
    ASSERT_TRUE(client);
    client->stopBatch();
    // Queued by the account signed in: the sign-out asks about what is its own.
    client->setSendingAccount(StorageServiceLogic::queueAccountOfSettings());
    client->addCommand(CommandFactory::makeMakeDirCommand(std::string("/FOLDER/queued")));
    ASSERT_GE(client->getBatchCount(), 1u);
    answerDialog(flow->alertChangePassIOS7(), "", "", 1);
    ASSERT_TRUE(ScreenInspector::tapButton(L("word_sign_out")));
    settle();
    alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    // The queue stopped: the question says so.
    const std::string signOutQuestion = L("message_have_uploading_file_sign_out_stopped");
    EXPECT_TRUE(alert->message.ends_with(signOutQuestion.substr(signOutQuestion.find("%@") + 2))) << alert->message;
    ASSERT_TRUE(ScreenInspector::tapButton(L("alert_no")));
    settle();
    ASSERT_TRUE(flow->alertChangePassIOS7());
    EXPECT_TRUE(flow->isPasswordChanging());

    // "yes" signs out and ends the flow.
    answerDialog(flow->alertChangePassIOS7(), "", "", 1);
    ASSERT_TRUE(ScreenInspector::tapButton(L("word_sign_out")));
    settle();
    ASSERT_TRUE(ScreenInspector::tapButton(L("button_delete_uploads_sign_out")));
    settle();
    EXPECT_FALSE(flow->isPasswordChanging());
    EXPECT_FALSE(flow->alertChangePassIOS7());
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
    // The person chose to delete them.
    EXPECT_EQ(client->getBatchCount(), 0u);
}

// A server that takes the change and holds it unanswered (the request time an hour): the
// overlay's Cancel ends it at once and says once that the change may or may not have reached the
// server; nobody is signed out or signed in again, the password kept stays the old one, the flow
// goes on, and the dialog comes back with the password just typed. The late answer changes
// nothing on screen.
TEST_F(PasswordChangeTest, TheOverlaysCancelEndsAChangeTheServerHoldsAndOffersTheDialogAgain) {
    auto flow = openOverMainWindow();
    ASSERT_TRUE(flow->alertChangePassIOS7());
    const auto status = manager->loginStatus();
    const auto unchanged = [&] {
        EXPECT_TRUE(flow->isPasswordChanging());
        EXPECT_EQ(record->userPass(), "pw-1");
        EXPECT_EQ(manager->loginStatus(), status);
    };
    stopAHeldChange(flow->alertChangePassIOS7(), [&flow] { return flow->alertChangePassIOS7(); }, unchanged);
    // Stopped again and made late: the new password is the one kept, the dialog gone.
    stopAHeldChange(flow->alertChangePassIOS7(), [&flow] { return flow->alertChangePassIOS7(); }, unchanged,
                    [&] { EXPECT_FALSE(flow->alertChangePassIOS7()); });
}

TEST_F(PasswordChangeTest, AForcedCloseTakesDownEverythingTheFlowShows) {
    auto flow = openOverMainWindow();
    auto dialog = flow->alertChangePassIOS7();
    answerDialog(dialog, "", "", 1);  // the sign-out question is up
    ASSERT_TRUE(flow->currentAlertView());
    flow->forceClose();
    settle();
    EXPECT_FALSE(ScreenInspector::currentAlert());
    EXPECT_FALSE(flow->currentAlertView());
    EXPECT_FALSE(flow->alertChangePassIOS7());
    EXPECT_FALSE(flow->isPasswordChanging());
    EXPECT_FALSE(dialog->superview());

    // With the dialog itself up.
    flow->setIsPasswordChanging(flow->changePassword(std::string("showEditedPass")));
    settle();
    dialog = flow->alertChangePassIOS7();
    ASSERT_TRUE(dialog && dialog->superview());
    flow->forceClose();
    settle();
    EXPECT_FALSE(dialog->superview());
    EXPECT_FALSE(flow->isPasswordChanging());
}

// ------------------------------------------------------------------------------------------------
// Pictures

TEST_F(PasswordChangeTest, TheFormLaysOutItsPanelsInBothLayouts) {
    struct Layout {
        const char* name;
        bool oneField;
        bool reset;
        double fieldsHeight;
    };
    const Layout layouts[] = {{"sign_in_form_three_fields.png", false, false, 121},
                              {"sign_in_form_one_field_reset.png", true, true, 81}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        config->setLoginViewUserAndCompInOneField(layout.oneField);
        config->setEnablePasswordReset(layout.reset);
        showSplash();
        openForm();
        const auto& panels = form->backViewALLControls()->subviews();
        ASSERT_EQ(panels.size(), layout.reset ? 4u : 3u);
        EXPECT_EQ(panels[0]->frame(), (cg::Rect{0, 0, 540, layout.fieldsHeight}));
        EXPECT_EQ(panels[1]->frame(), (cg::Rect{0, layout.fieldsHeight + 40, 540, 41}));
        EXPECT_EQ(panels[2]->frame(), (cg::Rect{0, layout.fieldsHeight + 121, 540, 41}));
        EXPECT_EQ(form->backViewALLControls()->frame().size.height, panels.back()->frame().maxY() + 16);
        EXPECT_EQ(form->signInButton()->frame(), (cg::Rect{20, 0, 500, 40}));
        EXPECT_EQ(form->toolbar()->frame().size.height, 44);
        // Fields start after the widest label and end 20 points from the right edge.
        const double fieldX = form->passwordField()->frame().minX();
        EXPECT_GT(fieldX, 20);
        EXPECT_EQ(form->passwordField()->frame().maxX(), 520);
        const auto& first = layout.oneField ? form->userAndcompField() : form->compField();
        EXPECT_EQ(first->frame().minX(), fieldX);
        auto image = snapshot(*window, layout.name);
        ASSERT_TRUE(image);
        // The form sheet in the middle of the dimmed splash.
        const cg::Rect sheet = form->view()->convertRectToView(form->view()->bounds(), window.get());
        EXPECT_EQ(sheet.size.width, 540);
        window->setRootViewController(root);
        settle();
    }
}

TEST_F(PasswordChangeTest, TheDialogsArePictured) {
    openOnForm();
    ASSERT_TRUE(form->changeAlertIOS7());
    auto content = form->changeAlertIOS7()->containerView();
    EXPECT_EQ(content->frame().size.width, 284);
    EXPECT_TRUE(snapshot(*window, "password_change_dialog.png"));

    emu::ForcedAnswer refused;
    refused.status = 400;
    refused.code = "PE001";
    server->service().forcePasswordChange(refused);
    answerDialog(form->changeAlertIOS7(), "short", "short");
    ASSERT_TRUE(form->failedDialog());
    EXPECT_EQ(form->failedDialog()->containerView()->frame().size.width, 284);
    EXPECT_TRUE(snapshot(*window, "password_change_failed_dialog.png"));
}

TEST_F(PasswordChangeTest, TheSplashIsPictured) {
    showSplash();
    EXPECT_EQ(splash->loginButton()->frame(), (cg::Rect{412, 600, 200, 45}));
    EXPECT_EQ(splash->backgroundView()->frame(), splash->view()->bounds());
    EXPECT_TRUE(LoginViewController::backgroundImage());
    auto image = snapshot(*window, "sign_in_splash.png");
    ASSERT_TRUE(image);
    // The button is white with its title over the picture.
    EXPECT_TRUE(near(image->pixelAt(420, 605), 255, 255, 255, 12));
}

}  // namespace
}  // namespace frametest
