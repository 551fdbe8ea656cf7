// A session shaped by the server's own policy headers, as the emulator sends them to the client:
// push notices allowed for the account (the device's token registered at the sign-in through the
// form and at the automatic sign-in of the next launch) and the idle policy (the user signed in
// through the form is signed out after the idle period, on the test clock).
#include <gtest/gtest.h>

#include "Classes/frame/AutoSignOutTimer.h"
#include "Classes/frame/OptionLabel.h"
#include "Classes/frame/UserPassViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/UserNotificationCenter.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/frame/AppDelegateTestSupport.h"

namespace frametest {
namespace {

class ServerPolicySessionTest : public AppDelegateTest {
protected:
    void SetUp() override {
        AppDelegateTest::SetUp();
        server->service().updateAccount("ACME", "ann", [](emu::AccountState& a) {
            a.account.policyHeaders = {{"x-qvr-use-save-password", "1"}, {"x-qvr-Notification", "1"}};
        });
    }

    // The device's push service grants notices and answers with this token, as at a launch.
    void devicePushService() {
        ns::Data token;
        for (std::uint8_t i = 0; i < 32; ++i) token.push_back(static_cast<std::uint8_t>(i * 7 + 1));
        ui::ApplicationDriver::setRemoteNotificationDeviceToken(token);
        ui::UserNotificationCenter::current().setAuthorizationAnswer(true);
        app->registPushNotification(ui::Application::sharedApplication());
        settle();
        ASSERT_TRUE(VarnholtHDAppDelegate::storedPushToken());
    }

    // From the splash: the form, the account typed, "save password" ticked, signed in.
    void signInOnTheForm() {
        ASSERT_TRUE(splashShown());
        ui::TestInput::tap(app->loginView->loginButton());
        settle();
        auto form = app->userIdView;
        ASSERT_EQ(app->loginView->presentedViewController(), form);
        for (const auto& [field, text] : {std::pair{form->compField(), "ACME"}, std::pair{form->userField(), "ann"},
                                          std::pair{form->passwordField(), "pw-1"}}) {
            field->setText(std::string());
            ASSERT_TRUE(ui::TestInput::typeInto(field, text));
        }
        if (!form->savePassword()->selected()) ui::TestInput::tap(form->savePassword());
        ui::TestInput::tap(form->signInButton());
        settle();
        ASSERT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedInOnline);
        ASSERT_FALSE(splashShown());
    }

    std::size_t tokenRegistrations() const {
        std::size_t n = 0;
        for (const auto& r : server->server().requests())
            if (r.path.starts_with("/TOKENREGIST/iPad/")) ++n;
        return n;
    }
};

TEST_F(ServerPolicySessionTest, TheFormAndTheAutomaticSignInRegisterTheTokenThePolicyAllows) {
    launch();
    devicePushService();
    const std::string token = *VarnholtHDAppDelegate::storedPushToken();
    signInOnTheForm();
    // Notices came on with the sign-in answer, not from the test.
    EXPECT_EQ(commonAppDelegate::configDefine()->enableNotification(), 1);
    // The registration is a request of its own after the sign-in.
    EXPECT_TRUE(serveUntil([&] { return !server->tree().pushTokens({"ACME", "ann"}).empty(); }));
    auto tokens = server->tree().pushTokens({"ACME", "ann"});
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].token, token);
    const std::size_t afterForm = tokenRegistrations();
    EXPECT_GE(afterForm, 1u);

    // The next launch signs in by itself and registers the token again: the server may have
    // forgotten it meanwhile.
    server->tree().removePushToken({"ACME", "ann"}, "iPad", token);
    launch();
    devicePushService();
    EXPECT_FALSE(splashShown());
    ui::ApplicationDriver::becomeActive();
    ASSERT_TRUE(waitForLoginStatus(CalendarDataManager::kSignedInOnline));
    settle();
    EXPECT_TRUE(serveUntil([&] { return !server->tree().pushTokens({"ACME", "ann"}).empty(); }));
    EXPECT_GT(tokenRegistrations(), afterForm);
    tokens = server->tree().pushTokens({"ACME", "ann"});
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].token, token);

    // A file notice then reaches the alert.
    ns::Value::Dictionary alert{{"loc-key", ns::Value("NEW_FILE_NOTIFICATION_FORMAT")},
                                {"loc-args", ns::Value(ns::Value::Array{ns::Value("Bo"), ns::Value("Sales"),
                                                                        ns::Value("plan.pdf")})}};
    ui::ApplicationDriver::receiveRemoteNotification(
        ns::Value(ns::Value::Dictionary{{"aps", ns::Value(ns::Value::Dictionary{{"alert", ns::Value(alert)}})}}));
    settle();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{ns::localizedString("word_push_alert_title")});
}

TEST_F(ServerPolicySessionTest, TheIdlePolicyOfTheServerSignsTheFormsUserOut) {
    server->service().setPolicyHeaders({{"x-qvr-auto-logout", "1"}, {"x-qvr-use-session-expiretime", "30"}});
    launch();
    ui::ApplicationDriver::becomeActive();
    settle();
    signInOnTheForm();
    auto record = commonAppDelegate::configDefine();
    EXPECT_TRUE(record->isAutoSignOut());
    EXPECT_EQ(record->autoSignOutTimeOut(), 30);
    ASSERT_TRUE(app->autoSignOutTimer->timerRunning());

    // Left alone, the user is signed out once the idle period has passed on the clock.
    manualClock->setAutoAdvance(false);
    for (int second = 0; second < 40 && posted["autoSignOutTimeOver"] == 0; ++second) ui::TestInput::wait(1.0);
    EXPECT_EQ(posted["autoSignOutTimeOver"], 1);
    manualClock->setAutoAdvance(true);
    settle();
    EXPECT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_TRUE(splashShown());
    EXPECT_EQ(alertTitles(), std::vector<std::string>{ns::localizedString("message_enabled_time_not_enough_logout")});

    // The server stops sending the policy: the next sign-in's answer has none, and none is kept.
    const auto said = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(said);
    ASSERT_FALSE(said->buttons.empty());
    ASSERT_TRUE(ui::ScreenInspector::tapButton(said->buttons.front().title));
    settle();
    server->service().setPolicyHeaders({});
    signInOnTheForm();
    record = commonAppDelegate::configDefine();
    EXPECT_FALSE(record->isAutoSignOut());
    EXPECT_FALSE(app->autoSignOutTimer->timerRunning());
}

}  // namespace
}  // namespace frametest
