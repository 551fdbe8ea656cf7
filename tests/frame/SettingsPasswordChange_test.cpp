// The password change of the settings screen against the emulator: a change that goes through,
// the checks made before any request, the input limit of the secure fields, the answers that bring
// the dialog back (empty or filled in), and the third wrong current password signing the user out
// (asking first while uploads are queued).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OemConfig.h"
#include "Classes/frame/ConfigViewController.h"
#include "Classes/frame/VHButton.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/net/Reachability.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/frame/HeldPasswordChange.h"
#include "tests/frame/SettingsScreensTestSupport.h"
#include "tests/support/SmallFileSystem.h"

namespace settingstest {
namespace {

using ui::TestInput;

class SettingsPasswordChangeTest : public SettingsScreensTest {
protected:
    static std::string readFileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void SetUp() override {
        SettingsScreensTest::SetUp();
        signIn();
        record = commonAppDelegate::configDefine();
        record->setEnabledChangePassword(true);
        screen = std::make_shared<ConfigViewController>();
        showInWindow(screen);
        screen->doManualWillAppear();
        ASSERT_FALSE(screen->changePasswordButton()->isHidden());
    }
    void TearDown() override {
        screen.reset();
        SettingsScreensTest::TearDown();
    }

    // Opens the dialog from the settings button.
    void open() {
        TestInput::tap(screen->changePasswordButton());
        settle();
        ASSERT_TRUE(screen->changeAlertIOS7());
    }
    std::vector<std::string> fieldTexts() const {
        std::vector<std::string> texts;
        for (int i = 0; i < 3; ++i) texts.push_back(screen->passwordField(i) ? screen->passwordField(i)->text() : "?");
        return texts;
    }
    // Types the three fields (empty texts are left alone) and taps a dialog button.
    void fill(const std::string& current, const std::string& fresh, const std::string& confirmation) {
        const std::string texts[3] = {current, fresh, confirmation};
        for (int i = 0; i < 3; ++i) {
            if (!texts[i].empty()) {
                ASSERT_TRUE(TestInput::typeInto(screen->passwordField(i), texts[i]));
            }
        }
    }
    static std::shared_ptr<ui::Button> dialogButton(TessaraAlertView& dialog, int index) {
        for (const auto& v : dialog.dialogView()->subviews()) {
            // The content panel is a button too (a tap on it ends editing); skip it.
            if (v == dialog.containerView()) continue;
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->tag() == index) return b;
        }
        return nullptr;
    }
    void tapDialog(int index) {
        auto dialog = screen->changeAlertIOS7();
        ASSERT_TRUE(dialog);
        auto button = dialogButton(*dialog, index);
        ASSERT_TRUE(button);
        TestInput::tap(button);
        settle();
    }
    std::optional<emu::PasswordChange> lastChange() const { return server_->service().lastPasswordChange(); }
    void answerWrongCurrentPassword(int times) {
        emu::ForcedAnswer answer;
        answer.status = 404;
        answer.times = times;
        server_->service().forcePasswordChange(answer);
    }

    std::shared_ptr<ConfigInfo> record;
    std::shared_ptr<ConfigViewController> screen;
};

TEST_F(SettingsPasswordChangeTest, AcceptedChangeBecomesTheSavedPassword) {
    open();
    EXPECT_EQ(fieldTexts(), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(screen->passwordField(0)->isSecureTextEntry());
    fill("pw-1", "pw-2", "pw-2");
    tapDialog(0);

    ASSERT_TRUE(lastChange());
    EXPECT_TRUE(lastChange()->changed);
    EXPECT_EQ(lastChange()->newPassword, "pw-2");
    EXPECT_EQ(alertTitle(), ns::localizedString("message_password_change"));
    EXPECT_EQ(alertMessage(), ns::localizedString("message_password_changed"));
    EXPECT_EQ(session->overlayTexts, std::vector<std::string>{ns::localizedString("word_password_changing")});
    EXPECT_EQ(session->overlayCancelShows, 1) << "the change offers no Cancel";
    EXPECT_EQ(session->overlayHides, 2) << "the overlay did not come down";
    EXPECT_FALSE(screen->changeAlertIOS7());
    EXPECT_EQ(record->userPass(), "pw-2");
    EXPECT_EQ(reloadedRecord()->userPass(), "pw-2");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok")));

    // The new password signs in.
    ASSERT_EQ(StorageServiceLogic::commonLogout(), 1);
    manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
    EXPECT_EQ(StorageServiceLogic::commonLogin(false), 1);
}

// The server took the new password, and the settings file cannot be written (a full disk): the
// person is told that the setting could not be kept, as for the settings switches.
TEST_F(SettingsPasswordChangeTest, ANewPasswordThatCannotBeKeptIsSaid) {
    testsupport::SmallFileSystem disk(std::filesystem::path(record->savePath()).parent_path());
    resetSettingFailureSaid();
    NeighbourServices::clearRecordedAlerts();
    const std::string fileBefore = readFileText(record->savePath());
    open();
    fill("pw-1", "pw-2", "pw-2");
    disk.fill();
    tapDialog(0);
    disk.release();

    ASSERT_TRUE(lastChange());
    EXPECT_TRUE(lastChange()->changed);
    EXPECT_EQ(record->userPass(), "pw-2");
    EXPECT_EQ(readFileText(record->savePath()), fileBefore);
    int said = 0;
    for (const auto& alert : NeighbourServices::recordedAlerts())
        said += alert.message == ns::localizedString("message_setting_not_kept") ? 1 : 0;
    EXPECT_EQ(said, 1);
}

TEST_F(SettingsPasswordChangeTest, InputChecksStopAtTheFirstFailureBeforeAnyRequest) {
    struct Case {
        const char* current;
        const char* fresh;
        const char* confirmation;
        const char* messageKey;
    };
    const Case cases[] = {
        {"", "a", "b", "message_please_input_current_password"},
        {"pw-1", "", "", "message_please_input_new_password"},
        {"pw-1", "abc", "", "message_please_input_new_password2"},
        {"pw-1", "abc", "abd", "message_wrong_new_password"},
        {"pw-1", " abc", " abc", "message_password_space_have"},
        {"pw-1", "abc ", "abc ", "message_password_space_have"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messageKey);
        fill(c.current, c.fresh, c.confirmation);
        tapDialog(0);
        EXPECT_EQ(alertTitle(), ns::localizedString("title_password_change_Error"));
        EXPECT_EQ(alertMessage(), ns::localizedString(c.messageKey));
        EXPECT_FALSE(screen->changeAlertIOS7());
        ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
        settle();
        // An input error brings back an empty dialog.
        ASSERT_TRUE(screen->changeAlertIOS7());
        EXPECT_EQ(fieldTexts(), (std::vector<std::string>{"", "", ""}));
    }
    EXPECT_FALSE(lastChange());
    EXPECT_EQ(record->userPass(), "pw-1");

    // A blank inside the new password is fine.
    fill("pw-1", "a b", "a b");
    tapDialog(0);
    ASSERT_TRUE(lastChange());
    EXPECT_EQ(lastChange()->newPassword, "a b");
    EXPECT_EQ(record->userPass(), "a b");
}

TEST_F(SettingsPasswordChangeTest, SecureFieldsTakeThirtyUnits) {
    open();
    auto field = screen->passwordField(0);
    TestInput::tap(field);
    ASSERT_TRUE(TestInput::paste(std::string(40, 'x')));
    EXPECT_EQ(field->text(), std::string(30, 'x'));
    ASSERT_TRUE(TestInput::paste("yy"));
    EXPECT_EQ(field->text(), std::string(30, 'x'));
}

TEST_F(SettingsPasswordChangeTest, CancelSendsNothingAndKeepsTheRecord) {
    record->setOldPass(std::string("old-typed"));
    record->setTheNewPass(std::string("new-typed"));
    open();
    fill("pw-1", "pw-9", "pw-9");
    tapDialog(1);
    EXPECT_FALSE(screen->changeAlertIOS7());
    EXPECT_FALSE(lastChange());
    EXPECT_EQ(record->oldPass(), "old-typed");
    EXPECT_EQ(record->theNewPass(), "new-typed");
    EXPECT_EQ(record->userPass(), "pw-1");
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
}

// A server that takes the change and holds it unanswered (the request time an hour): the
// overlay's Cancel ends it at once and says once that the change may or may not have reached the
// server; the dialog stays open with the three passwords typed, the password kept stays the old
// one, nobody is signed out, and the late answer changes nothing on screen.
TEST_F(SettingsPasswordChangeTest, TheOverlaysCancelEndsAChangeTheServerHoldsAndKeepsTheDialog) {
    open();
    fill("pw-1", "pw-2", "pw-2");
    auto dialog = screen->changeAlertIOS7();
    const auto held = frametest::cancelHeldPasswordChange(server_->server(), dialog, [&] { tapDialog(0); }, [&] { settle(); });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(session->overlayTexts, std::vector<std::string>{ns::localizedString("word_password_changing")});
    EXPECT_EQ(session->overlayHides, 2) << "the overlay did not come down";
    EXPECT_EQ(screen->changeAlertIOS7(), dialog) << "the dialog was closed";
    ASSERT_TRUE(dialog && dialog->superview());
    EXPECT_FALSE(dialog->isHidden());
    EXPECT_EQ(fieldTexts(), (std::vector<std::string>{"pw-1", "pw-2", "pw-2"}));
    EXPECT_EQ(record->userPass(), "pw-1");
    EXPECT_EQ(reloadedRecord()->userPass(), "pw-1");
    EXPECT_EQ(session->signOuts, 0);

    // Change pressed again before the server's answer: refused and said, nothing sent (the current
    // password is not called wrong).
    const auto changesBefore = server_->server().requests().size();
    tapDialog(0);
    settle();
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{OverlayWrite::awaitedText() + " / "});
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok")));
    settle();
    EXPECT_EQ(server_->server().requests().size(), changesBefore);

    // The late answer: made; said, the new password is the one kept and the dialog closes.
    ASSERT_TRUE(frametest::answerHeldPasswordChangeLate(server_->server(), held));
    EXPECT_EQ(datatest::alertsSince(held).back(), datatest::writeMadeLine());
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok")));
    settle();
    EXPECT_FALSE(screen->changeAlertIOS7());
    EXPECT_EQ(record->userPass(), "pw-2");
    EXPECT_EQ(reloadedRecord()->userPass(), "pw-2");
    EXPECT_EQ(session->signOuts, 0);
}

TEST_F(SettingsPasswordChangeTest, PolicyFailureAndRepeatedPasswordBringTheDialogBackFilledIn) {
    // The server refuses the new password for its policy and sends the policy along.
    emu::ForcedAnswer refused = emu::forcedAnswerFor(emu::SignInError::InvalidArgument);
    refused.headers = {{"x-qvr-password-policy", "8%2C1%2C0%2C0%2C0%2C1"}};
    server_->service().forcePasswordChange(refused);
    open();
    fill("pw-1", "short", "short");
    tapDialog(0);
    EXPECT_FALSE(screen->changeAlertIOS7());
    auto policyDialog = std::dynamic_pointer_cast<TessaraAlertView>(window->subviews().back());
    ASSERT_TRUE(policyDialog);
    const auto policy = StorageServiceLogic::getPasswordPolicyContent();
    ASSERT_TRUE(policy);
    bool shown = false;
    for (const auto& v : policyDialog->containerView()->subviews()) {
        if (auto label = std::dynamic_pointer_cast<ui::Label>(v))
            shown = shown || label->text() == ns::localizedString("password_not_follow_policy") + "\n\n" + *policy;
    }
    EXPECT_TRUE(shown);
    snapshot(*window, "settings_password_policy.png");
    auto ok = dialogButton(*policyDialog, 0);
    ASSERT_TRUE(ok);
    TestInput::tap(ok);
    settle();
    ASSERT_TRUE(screen->changeAlertIOS7());
    EXPECT_EQ(fieldTexts(), (std::vector<std::string>{"pw-1", "short", "short"}));
    EXPECT_EQ(record->userPass(), "pw-1");

    // The dialog shows the policy under the fields (the server speaks version 2.2).
    snapshot(*window, "settings_password_dialog.png");

    // The current password again as the new one: refused as a repeat, the dialog comes back filled.
    tapDialog(1);
    open();
    fill("pw-1", "pw-1", "pw-1");
    tapDialog(0);
    EXPECT_EQ(alertMessage(), ns::localizedString("cannot_rpt_prev_pass"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    settle();
    ASSERT_TRUE(screen->changeAlertIOS7());
    EXPECT_EQ(fieldTexts(), (std::vector<std::string>{"pw-1", "pw-1", "pw-1"}));
    EXPECT_EQ(record->userPass(), "pw-1");
}

// The login server's own answer to a wrong current password (not a forced one) says so, rather
// than the general "could not be changed".
TEST_F(SettingsPasswordChangeTest, TheServersAnswerToAWrongCurrentPasswordSaysSo) {
    open();
    fill("not-pw-1", "pw-2", "pw-2");
    tapDialog(0);
    ASSERT_TRUE(lastChange());
    EXPECT_FALSE(lastChange()->changed);
    EXPECT_EQ(alertMessage(), ns::localizedString("message_wrong_current_password"));
    EXPECT_EQ(screen->changePasswordCurrentIncorrectNum(), 1);
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    settle();
    EXPECT_EQ(record->userPass(), "pw-1");
}

TEST_F(SettingsPasswordChangeTest, ThirdWrongCurrentPasswordSignsOut) {
    answerWrongCurrentPassword(1);
    open();
    fill("bad-1", "pw-2", "pw-2");
    tapDialog(0);
    EXPECT_EQ(alertMessage(), ns::localizedString("message_wrong_current_password"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    settle();
    ASSERT_TRUE(screen->changeAlertIOS7());
    EXPECT_EQ(fieldTexts(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(screen->changePasswordCurrentIncorrectNum(), 1);

    // A change that goes through in between does not reset the count.
    fill("pw-1", "pw-2", "pw-2");
    tapDialog(0);
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok")));
    EXPECT_EQ(screen->changePasswordCurrentIncorrectNum(), 1);

    answerWrongCurrentPassword(2);
    open();
    fill("bad-2", "pw-3", "pw-3");
    tapDialog(0);
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    settle();
    ASSERT_TRUE(screen->changeAlertIOS7());
    EXPECT_EQ(session->signOuts, 0);

    fill("bad-3", "pw-3", "pw-3");
    tapDialog(0);
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    settle();
    EXPECT_FALSE(screen->changeAlertIOS7());
    EXPECT_EQ(screen->changePasswordCurrentIncorrectNum(), 0);
    EXPECT_EQ(session->signOuts, 1);
    EXPECT_EQ(manager_->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_EQ(record->userPass(), "pw-2");
}

TEST_F(SettingsPasswordChangeTest, ThirdWrongPasswordWithQueuedUploadsAsksAndMayStay) {
    // Two uploads wait in the queue; the batch is held so that they stay there.
    StorageServiceLogic::forceStopBatch();
    auto client = commonAppDelegate::cloudSrv();
    client->addCommand(CommandFactory::makeConnectCommand());
    client->addCommand(CommandFactory::makeConnectCommand());
    answerWrongCurrentPassword(3);
    open();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        fill("bad", "pw-2", "pw-2");
        tapDialog(0);
        ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
        settle();
    }
    ASSERT_EQ(client->getBatchCount(), 2u) << session->signOuts;
    EXPECT_EQ(alertMessage(), ns::localizedFormat("message_have_uploading_file_sign_out_stopped", std::int64_t{2}, std::string("?, ?")));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("button_cancel_japanese")));
    EXPECT_EQ(session->signOuts, 0);
    EXPECT_EQ(screen->changePasswordCurrentIncorrectNum(), 0);
    EXPECT_EQ(client->getBatchCount(), 2u);
    EXPECT_EQ(manager_->loginStatus(), CalendarDataManager::kSignedInOnline);
    EXPECT_FALSE(screen->changeAlertIOS7());
}

TEST_F(SettingsPasswordChangeTest, NoNetworkOrNoPermissionOpensNoDialog) {
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    TestInput::tap(screen->changePasswordButton());
    settle();
    EXPECT_FALSE(screen->changeAlertIOS7());
    EXPECT_EQ(alertTitle(), ns::localizedString("Network Error"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok")));

    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    record->setEnabledChangePassword(false);
    screen->changePassword(screen->changePasswordButton());
    settle();
    EXPECT_FALSE(screen->changeAlertIOS7());
    EXPECT_EQ(alertTitle(), ns::localizedString("title_password_change_Error"));
    EXPECT_EQ(alertMessage(), ns::localizedString("message_cannot_change_password"));
}

}  // namespace
}  // namespace settingstest
