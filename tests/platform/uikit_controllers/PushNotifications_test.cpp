// Push notifications as the application delegate meets them: a token after registering, a
// failure, a payload while running, and the user's answer to the notification settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/UserNotificationCenter.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

namespace testsupport {
namespace {

using ui::Application;
using ui::ApplicationDriver;

class PushDelegate : public ui::ApplicationDelegate {
public:
    std::vector<std::string> calls;
    ns::Data token;
    ns::Value payload;
    bool didFinishLaunchingWithOptions(Application& app, const ns::Value&) override {
        ui::UserNotificationSettings wanted;
        wanted.types = ui::UserNotificationType::Alert | ui::UserNotificationType::Sound |
                       ui::UserNotificationType::Badge;
        app.registerUserNotificationSettings(wanted);
        return true;
    }
    void didRegisterUserNotificationSettings(Application& app,
                                             const ui::UserNotificationSettings& s) override {
        calls.push_back("settings " + std::to_string(s.types));
        app.registerForRemoteNotifications();
    }
    void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const ns::Data& t) override {
        calls.push_back("token " + std::to_string(t.size()));
        token = t;
    }
    void didFailToRegisterForRemoteNotificationsWithError(Application&, const ns::Error& e) override {
        calls.push_back("failed " + std::to_string(e.code));
    }
    void didReceiveRemoteNotification(Application&, const ns::Value& userInfo) override {
        calls.push_back("payload");
        payload = userInfo;
    }
};

class PushNotificationsTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        Application::sharedApplication().setDelegate(delegate);
    }
    void drainMainQueue() {
        for (int i = 0; i < 10 && ns::RunLoop::main().runOnce(0); ++i) {
        }
    }
    std::shared_ptr<PushDelegate> delegate = std::make_shared<PushDelegate>();
};

TEST_F(PushNotificationsTest, ATokenAndAPayloadReachTheDelegate) {
    const ns::Data deviceToken{0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
    ApplicationDriver::setRemoteNotificationDeviceToken(deviceToken);
    ApplicationDriver::launch();
    auto& app = Application::sharedApplication();
    ASSERT_TRUE(app.requestedUserNotificationSettings());
    EXPECT_EQ(app.requestedUserNotificationSettings()->types, 7u);
    ApplicationDriver::becomeActive();

    // The user allows alerts and badges only; the delegate registers; the service answers later.
    ApplicationDriver::answerUserNotificationSettings(
        {ui::UserNotificationType::Alert | ui::UserNotificationType::Badge, {}});
    EXPECT_EQ(app.currentUserNotificationSettings().types, 5u);
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"settings 5"}));  // the token is not there yet
    drainMainQueue();
    EXPECT_EQ(delegate->token, deviceToken);

    const ns::Value payload = ns::Value::dictionary(
        {{"aps", ns::Value::dictionary(
                     {{"alert", ns::Value::dictionary(
                                    {{"loc-key", "NEW_FILE_NOTIFICATION_FORMAT"},
                                     {"loc-args", ns::Value::array({"taro", "a.txt", "/docs"})}})}})}});
    ApplicationDriver::receiveRemoteNotification(payload);
    EXPECT_EQ(delegate->payload, payload);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"settings 5", "token 6", "payload"}));
}

TEST_F(PushNotificationsTest, ARegistrationFailureAndDirectDeliveries) {
    ApplicationDriver::setRemoteNotificationRegistrationFailure(ns::Error{"NSCocoaErrorDomain", 3010, {}});
    ApplicationDriver::launch();
    Application::sharedApplication().registerForRemoteNotifications();
    drainMainQueue();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"failed 3010"}));

    // Without an answer set, registering stays unanswered until the driver delivers one.
    ApplicationDriver::setRemoteNotificationRegistrationFailure(std::nullopt);
    Application::sharedApplication().registerForRemoteNotifications();
    drainMainQueue();
    EXPECT_EQ(delegate->calls.size(), 1u);
    ApplicationDriver::deliverDeviceToken({1, 2});
    ApplicationDriver::failRemoteNotificationRegistration(ns::Error{"NSCocoaErrorDomain", 3000, {}});
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"failed 3010", "token 2", "failed 3000"}));
    EXPECT_EQ(Application::sharedApplication().remoteNotificationRegistrationCount(), 2);
}

}  // namespace
}  // namespace testsupport

namespace testsupport {
namespace {

// The newer systems' way: the notification centre asks for permission, the grant registers
// for pushes on the main thread, and a push in the foreground is offered to the centre's
// delegate, which shows it as an alert with sound and badge.
class CenterDelegate : public ui::UserNotificationCenterDelegate {
public:
    std::vector<std::string> calls;
    void willPresentNotification(ui::UserNotificationCenter&, const ui::UserNotification& n,
                                 std::function<void(unsigned)> completion) override {
        calls.push_back("present " + n.userInfo["aps"]["alert"]["loc-key"].stringValue());
        completion(ui::UserNotificationOption::Alert | ui::UserNotificationOption::Sound |
                   ui::UserNotificationOption::Badge);
    }
    void didReceiveNotificationResponse(ui::UserNotificationCenter&, const ui::UserNotificationResponse& r,
                                        std::function<void()> completion) override {
        calls.push_back("tapped " + r.actionIdentifier);
        completion();
    }
};

TEST_F(PushNotificationsTest, TheNotificationCentreAsksPresentsAndHearsTaps) {
    auto& center = ui::UserNotificationCenter::current();
    auto centerDelegate = std::make_shared<CenterDelegate>();
    center.setDelegate(centerDelegate);
    ApplicationDriver::setRemoteNotificationDeviceToken(ns::Data{0xab});
    ApplicationDriver::launch();

    std::vector<bool> answers;
    const unsigned wanted = ui::UserNotificationOption::Alert | ui::UserNotificationOption::Sound |
                            ui::UserNotificationOption::Badge;
    auto ask = [&] {
        center.requestAuthorization(wanted, [&](bool granted, std::optional<ns::Error>) {
            answers.push_back(granted);
            if (granted) Application::sharedApplication().registerForRemoteNotifications();
        });
    };
    ask();                         // refused: nothing registers
    EXPECT_TRUE(answers.empty());  // answered from the main queue, not at once
    drainMainQueue();
    center.setAuthorizationAnswer(true);
    ask();
    drainMainQueue();
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_EQ(center.authorizationRequests(), (std::vector<unsigned>{wanted, wanted}));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"token 1"}));

    ui::UserNotification push{
        "n1",
        ns::Value::dictionary(
            {{"aps",
              ns::Value::dictionary(
                  {{"alert", ns::Value::dictionary({{"loc-key", "FILE_MODIFY_NOTIFICATION_FORMAT"}})}})}}),
        true};
    EXPECT_EQ(center.presentNotification(push), wanted);
    EXPECT_TRUE(center.respondToNotification({push, ui::UserNotificationDefaultActionIdentifier}));
    EXPECT_EQ(centerDelegate->calls,
              (std::vector<std::string>{"present FILE_MODIFY_NOTIFICATION_FORMAT",
                                        "tapped com.apple.UNNotificationDefaultActionIdentifier"}));

    // Without a delegate nothing is shown.
    center.setDelegate({});
    EXPECT_EQ(center.presentNotification(push), ui::UserNotificationOption::None);
}

}  // namespace
}  // namespace testsupport
