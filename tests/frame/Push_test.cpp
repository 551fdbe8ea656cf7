// Push notifications of the application delegate: permission and token, registration with the
// emulator at sign-in, unregistration at sign-out and the replay of the stored unregistration,
// and the alerts of payloads.
#include <gtest/gtest.h>

#include "Classes/data/KeyChainSave.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Device.h"
#include "platform/uikit/controllers/UserNotificationCenter.h"
#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "tests/data/HeldWrite.h"
#include "tests/frame/SignInTestSupport.h"

namespace frametest {
namespace {

// Makes a repeatable token whose bytes wrap at 256. The first four are 160, 197, 234 and 271 - 256
// = 15, in hex a0, c5, ea and 0f, so the sample has both letters and a byte with a leading zero.
ns::Data tokenBytes(std::size_t count) {
    ns::Data bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 0xA0));
    return bytes;
}

// Serves what is queued on the main run loop.
void drainMain() {
    // The call in the condition does the work, so the body is empty. The loop also serves blocks
    // queued by the ones it has just run, and ends when a pass finds nothing.
    while (ns::RunLoop::main().runOnce(0)) {
    }
}

// Builds the nesting a notice arrives in: aps holds alert, and alert holds the text's key and its
// arguments. The array is taken by value and moved in, so callers can reuse their own.
ns::Value filePayload(const std::string& key, ns::Value::Array args) {
    ns::Value::Dictionary alert{{"loc-key", ns::Value(key)}, {"loc-args", ns::Value(std::move(args))}};
    ns::Value::Dictionary aps{{"alert", ns::Value(std::move(alert))}};
    return ns::Value(ns::Value::Dictionary{{"aps", ns::Value(std::move(aps))}});
}

// Fixture for the push tests. Each starts with a reset notification center, no stored removal in
// the keychain and the application's delegate set to app, so what a test finds there comes from
// its own steps.
class PushTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        ui::Application::sharedApplication().setDelegate(app);
        ui::UserNotificationCenter::current().reset();
        // A removal left by an earlier test would otherwise be taken for one stored by this test's
        // registration.
        KeyChainSave::deleteKey(KeyChainSave::kPushUnregistInfoKey);
        app->addPushAndDocumentObservers();
        stopUploadQueue();
    }
    void TearDown() override {
        // Pending work is finished while the delegate and the notification center are still in
        // place; only then are they reset and the base fixture taken down.
        settleFully();
        ui::UserNotificationCenter::current().reset();
        ui::Application::sharedApplication().setDelegate(nullptr);
        SignInTest::TearDown();
    }

    // Signs ann in online; the data manager registers the stored token when notifications are on.
    void signIn() {
        record->setCompanyCode(std::string("ACME"));
        record->setUserName(std::string("ann"));
        record->setUserPass(std::string("pw-1"));
        record->setEnableNotification(1);
        // A failed ASSERT leaves only this helper, not the test that called it, and the status is
        // then never set. Callers therefore check the server's tokens themselves.
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        manager->setLoginStatus(CalendarDataManager::kSignedInOnline, false);
    }
    std::vector<emu::PushToken> serverTokens() { return server->endpoint().tree().pushTokens({"ACME", "ann"}); }
    // Counts the requests the server has received, whatever they changed. serverTokens() shows the
    // resulting state instead, so a removal sent twice is visible only here.
    std::size_t requestsTo(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& r : server->server().requests())
            if (r.path.starts_with(prefix)) ++n;
        return n;
    }
    std::vector<ui::ScreenInspector::PresentedAlert> alerts() const { return ui::ScreenInspector::presentedAlerts(); }
};

TEST_F(PushTest, GrantedPermissionStoresTheTokenAsLowerCaseHexOnEverySystem) {
    // The first two versions get their answer from the notification center; 9.0 asks through user
    // notification settings, which the test has to answer itself.
    for (const char* version : {"17.0", "12.0", "9.0"}) {
        SCOPED_TRACE(version);
        // Without this the token stored in the previous round would satisfy the checks of the next
        // one.
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey(StorageServiceLogic::kPushTokenDefaultsKey);
        ui::Device::current().setSystemVersion(version);
        auto& application = ui::Application::sharedApplication();
        ui::ApplicationDriver::setRemoteNotificationDeviceToken(tokenBytes(32));
        ui::UserNotificationCenter::current().setAuthorizationAnswer(true);
        app->registPushNotification(application);
        if (std::string(version) == "9.0") {
            ASSERT_TRUE(application.requestedUserNotificationSettings());
            ui::ApplicationDriver::answerUserNotificationSettings(*application.requestedUserNotificationSettings());
        }
        drainMain();
        const auto token = VarnholtHDAppDelegate::storedPushToken();
        ASSERT_TRUE(token);
        EXPECT_EQ(token->size(), 64u);
        // The fourth byte is 0x0f and must be written with both digits. Dropping its zero would
        // also make the text shorter than two characters per byte, 64 for 32 bytes.
        EXPECT_EQ(token->substr(0, 8), "a0c5ea0f");
        EXPECT_EQ(*token, VarnholtHDAppDelegate::pushTokenText(tokenBytes(32)));
        EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

TEST_F(PushTest, RefusedPermissionRegistersNothingAndAnEmptyTokenKeepsTheStoredOne) {
    // A token is ready for delivery, so its absence below comes from the refusal and not from a
    // device that has none.
    ui::ApplicationDriver::setRemoteNotificationDeviceToken(tokenBytes(32));
    ui::UserNotificationCenter::current().setAuthorizationAnswer(false);
    app->registPushNotification(ui::Application::sharedApplication());
    drainMain();
    EXPECT_EQ(ui::Application::sharedApplication().remoteNotificationRegistrationCount(), 0);
    EXPECT_FALSE(VarnholtHDAppDelegate::storedPushToken());

    ui::ApplicationDriver::deliverDeviceToken(tokenBytes(4));
    ui::ApplicationDriver::deliverDeviceToken({});
    // The stored token is optional, and an empty optional never equals a string, so this also
    // proves that the empty delivery did not erase it.
    EXPECT_EQ(VarnholtHDAppDelegate::storedPushToken(), "a0c5ea0f");
    EXPECT_TRUE(alerts().empty());
}

TEST_F(PushTest, TokenIsRegisteredAtSignInAndUnregisteredAtSignOutThenTheStoredRequestIsReplayed) {
    // The token has to be stored before the sign-in, because the sign-in registers whatever is
    // stored at that moment.
    ui::ApplicationDriver::deliverDeviceToken(tokenBytes(32));
    const std::string token = *VarnholtHDAppDelegate::storedPushToken();
    signIn();
    auto tokens = serverTokens();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].token, token);

    // The registration left its ready-made removal in the keychain: the address and the
    // authorization of this sign-in.
    const ns::Value stored = KeyChainSave::readKey(KeyChainSave::kPushUnregistInfoKey);
    ASSERT_TRUE(stored.asDictionary());
    const auto& entries = *stored.asDictionary();
    ASSERT_TRUE(entries.count("Url"));
    // The removal's address already contains the device type and the token, so it can be sent
    // later without looking either up again.
    EXPECT_NE(entries.at("Url").asString()->find("/UNTOKENREGIST/iPad/" + token), std::string::npos);
    EXPECT_TRUE(entries.count("Authorization"));

    app->unregistPushNotificationAtSignOut();
    drainMain();
    EXPECT_TRUE(serverTokens().empty());
    EXPECT_EQ(requestsTo("/UNTOKENREGIST/"), 1u);
    EXPECT_EQ(ui::Application::sharedApplication().remoteNotificationUnregistrationCount(), 1);

    // While the sign-in screen is the state, a policy change replays the stored removal.
    manager->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
    app->setIsLoginView(true);
    ns::NotificationCenter::defaultCenter().post(Settings::kStatusWillRefresh);
    // The replay is sent from a background queue, so the count is read only after the queues are
    // empty.
    ns::dispatch::drainGlobalQueues();
    // The token is already gone from the server, so the replay changes no state there and only the
    // second request shows that it was sent.
    EXPECT_EQ(requestsTo("/UNTOKENREGIST/"), 2u);
    // Sending the stored removal does not use it up; it remains in the keychain after the replay.
    EXPECT_TRUE(KeyChainSave::readKey(KeyChainSave::kPushUnregistInfoKey).asDictionary());
}

// A server that takes the token's removal at the sign-out and holds it: the overlay's Cancel ends
// the wait and the sign-out goes on, nothing said; the removal the registration kept stays, to be
// sent later, and the late answer changes nothing.
TEST_F(PushTest, TheOverlaysCancelEndsTheSignOutsTokenRemovalAndTheSignOutGoesOn) {
    ui::ApplicationDriver::deliverDeviceToken(tokenBytes(32));
    signIn();
    ASSERT_EQ(serverTokens().size(), 1u);
    makeSignInScreens();
    settle();
    // Setting up the screens may log alerts of its own; clearing them leaves only what the
    // sign-out says.
    ui::ScreenInspector::clearAlertLog();
    // The server holds the matching DELETE unanswered while forceLogout() runs and the overlay's
    // Cancel is pressed. The result keeps what was seen at that moment and is needed again to give
    // the late answer.
    const auto held = datatest::cancelHeldWrite(server->server(), "DELETE", "/UNTOKENREGIST/", [&] { app->forceLogout(); });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the removal offers no Cancel";
    settle();
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    // The cancel flag has to be down again once the sign-out is over, and no overlay may still be
    // waiting.
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_EQ(splash->presentingViewController(), split);
    EXPECT_TRUE(datatest::alertsSince(held).empty());
    EXPECT_TRUE(KeyChainSave::readKey(KeyChainSave::kPushUnregistInfoKey).asDictionary());

    // The answer comes after the user is already signed out, so the status and the alerts are
    // checked a second time.
    ASSERT_TRUE(datatest::answerLate(server->server(), held));
    settle();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_TRUE(datatest::alertsSince(held).empty());
}

TEST_F(PushTest, PolicyChangeWhileSignedInRegistersTheStoredToken) {
    ui::ApplicationDriver::deliverDeviceToken(tokenBytes(32));
    config->setEnableNewOfflineFunction(false);  // the data manager does not register here
    signIn();
    // With nothing registered by the sign-in, the one token found below can only come from
    // refreshNotificationStatus().
    EXPECT_TRUE(serverTokens().empty());
    app->setIsLoginView(false);
    app->refreshNotificationStatus();  // from the main thread: sent from a global queue
    ns::dispatch::drainGlobalQueues();
    ASSERT_EQ(serverTokens().size(), 1u);
    EXPECT_EQ(requestsTo("/UNTOKENREGIST/"), 0u);
}

// The policy that comes with the sign-in form's own answer is handled once the form has signed
// in and registered the token, while the form is still up: the removal stored by that
// registration belongs to the new session and stays unsent.
TEST_F(PushTest, PolicyChangeDuringTheFormsSignInKeepsTheNewSessionsToken) {
    ui::ApplicationDriver::deliverDeviceToken(tokenBytes(32));
    // The form counts as shown although the session is signed in. In the replay test above the
    // same notice with the same flag does send the removal, but there the status is signed out.
    app->setIsLoginView(true);
    signIn();
    ASSERT_EQ(serverTokens().size(), 1u);
    ASSERT_TRUE(KeyChainSave::readKey(KeyChainSave::kPushUnregistInfoKey).asDictionary());
    ns::NotificationCenter::defaultCenter().post(Settings::kStatusWillRefresh);
    // Without waiting for the queues, a count of zero could just mean that the request had not
    // gone out yet.
    ns::dispatch::drainGlobalQueues();
    EXPECT_EQ(requestsTo("/UNTOKENREGIST/"), 0u);
    EXPECT_EQ(serverTokens().size(), 1u);
}

TEST_F(PushTest, StoredRemovalGoesOnlyToAWebAddress) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", ""}) {
        SCOPED_TRACE(url);
        // Each entry has an authorization as well, so the address is what differs from a removal
        // that can be sent.
        KeyChainSave::saveKey(KeyChainSave::kPushUnregistInfoKey,
                              ns::Value(ns::Value::Dictionary{{"Url", ns::Value(std::string(url))},
                                                              {"Authorization", ns::Value("a:b:c:d")}}));
        EXPECT_EQ(app->sendPushUnregistInfo(), 0);
    }
    // With no entry at all the result is the same 0, and the empty request log after it covers
    // every round of this test.
    KeyChainSave::deleteKey(KeyChainSave::kPushUnregistInfoKey);
    EXPECT_EQ(app->sendPushUnregistInfo(), 0);
    EXPECT_TRUE(server->server().requests().empty());
}

TEST_F(PushTest, PayloadsShowTheirAlert) {
    const std::string title = ns::localizedString("word_push_alert_title");
    struct Case {
        const char* name;
        ns::Value payload;
        bool shown;
        std::string message;
    };
    // The file name contains format directives on purpose: it must appear in the message as it is
    // and not be expanded as part of the format.
    const ns::Value::Array three{ns::Value("Ann"), ns::Value("Projects"), ns::Value("plan %@ %d.pdf")};
    // A file notice needs exactly three arguments to fill its text. With two or four the alert
    // still appears, with its title and an empty message, while a chat key or a payload without
    // aps shows nothing.
    const Case cases[] = {
        {"new file", filePayload("NEW_FILE_NOTIFICATION_FORMAT", three), true,
         ns::format(ns::localizedString("NEW_FILE_NOTIFICATION_FORMAT"), "Ann", "Projects", "plan %@ %d.pdf")},
        {"changed file", filePayload("FILE_MODIFY_NOTIFICATION_FORMAT", three), true,
         ns::format(ns::localizedString("FILE_MODIFY_NOTIFICATION_FORMAT"), "Ann", "Projects", "plan %@ %d.pdf")},
        {"two arguments", filePayload("NEW_FILE_NOTIFICATION_FORMAT", {ns::Value("a"), ns::Value("b")}), true, ""},
        {"four arguments",
         filePayload("NEW_FILE_NOTIFICATION_FORMAT", {ns::Value("a"), ns::Value("b"), ns::Value("c"), ns::Value("d")}),
         true, ""},
        {"chat", filePayload("NEW_CHAT_NOTIFICATION_FORMAT", three), false, ""},
        {"no aps", ns::Value(ns::Value::Dictionary{{"x", ns::Value(1)}}), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied each round, so the count of one below belongs to this payload alone.
        ui::ScreenInspector::clearAlertLog();
        ui::ApplicationDriver::receiveRemoteNotification(c.payload);
        settleFully();
        if (!c.shown) {
            EXPECT_TRUE(alerts().empty());
            continue;
        }
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].info.title, title);
        EXPECT_EQ(alerts()[0].info.message, c.message);
        ASSERT_EQ(alerts()[0].info.buttons.size(), 1u);
        EXPECT_EQ(alerts()[0].info.buttons[0].title, ns::localizedString("alert_ok_space"));
        // The alert is answered before the next payload arrives, so no round starts with an older
        // alert still up.
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok_space")));
    }
    // The expected message is built with the same ns::format, so a mistake there could hide on
    // both sides of the comparison. This checks the expected text itself for the literal file
    // name.
    EXPECT_NE(cases[0].message.find("plan %@ %d.pdf"), std::string::npos);
}

TEST_F(PushTest, ForegroundNotificationsArePresentedBySystemAndFileOnesInApp) {
    // Permission is refused here, yet the center is still expected to return every presentation
    // option for the notices below.
    ui::UserNotificationCenter::current().setAuthorizationAnswer(false);
    app->registPushNotification(ui::Application::sharedApplication());
    auto& center = ui::UserNotificationCenter::current();
    const ns::Value::Array three{ns::Value("Ann"), ns::Value("Projects"), ns::Value("a.pdf")};
    constexpr unsigned kAll = ui::UserNotificationOption::Alert | ui::UserNotificationOption::Sound |
                              ui::UserNotificationOption::Badge;

    // A chat notice gets the system's presentation only. The file notice after it gets the same
    // options and one alert inside the application as well.
    EXPECT_EQ(center.presentNotification({"1", filePayload("NEW_CHAT_NOTIFICATION_FORMAT", three), true}), kAll);
    settleFully();
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(center.presentNotification({"2", filePayload("NEW_FILE_NOTIFICATION_FORMAT", three), true}), kAll);
    settleFully();
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_TRUE(center.respondToNotification({{"2", filePayload("NEW_FILE_NOTIFICATION_FORMAT", three), true}}));
}

}  // namespace
}  // namespace frametest
