#pragma once
// What the application tells its delegate. Every callback has an empty default body;
// ApplicationDriver fires them in the platform's order.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/controllers/Orientation.h"

namespace ui {

class Application;
class Window;

// What the user allows notifications to do (UserNotificationType bits) and the categories.
struct UserNotificationType {
    static constexpr unsigned None = 0;
    static constexpr unsigned Badge = 1u << 0;
    static constexpr unsigned Sound = 1u << 1;
    static constexpr unsigned Alert = 1u << 2;
};
struct UserNotificationSettings {
    unsigned types = UserNotificationType::None;
    std::vector<std::string> categories;
    bool operator==(const UserNotificationSettings&) const = default;
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // `options` is a dictionary (or null): ApplicationLaunchOptionsRemoteNotificationKey ...
    virtual bool didFinishLaunchingWithOptions(Application& application, const ns::Value& options) {
        (void)application;
        (void)options;
        return true;
    }
    virtual void applicationDidBecomeActive(Application& application) { (void)application; }
    virtual void applicationWillResignActive(Application& application) { (void)application; }
    virtual void applicationDidEnterBackground(Application& application) { (void)application; }
    virtual void applicationWillEnterForeground(Application& application) { (void)application; }
    virtual void applicationDidReceiveMemoryWarning(Application& application) { (void)application; }
    virtual void applicationWillTerminate(Application& application) { (void)application; }
    virtual void applicationSignificantTimeChange(Application& application) { (void)application; }
    // Another application hands over a URL; `options` is a dictionary (or null). Answers
    // whether the URL was taken.
    virtual bool openURL(Application& application, const std::string& url, const ns::Value& options) {
        (void)application;
        (void)url;
        (void)options;
        return false;
    }
    // The interface orientations allowed for a window (InterfaceOrientationMask bits).
    virtual unsigned supportedInterfaceOrientationsForWindow(Application& application, Window* window) {
        (void)application;
        (void)window;
        return InterfaceOrientationMask::All;
    }

    // Push (remote) notifications. The push service answers registerForRemoteNotifications()
    // with a device token or a failure; a payload (a dictionary, the "aps" entry and the
    // sender's own) arrives while the application runs; registerUserNotificationSettings() is
    // answered with what the user allowed. ApplicationDriver plays the service and the user.
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application& application,
                                                                  const ns::Data& deviceToken) {
        (void)application;
        (void)deviceToken;
    }
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application& application,
                                                                  const ns::Error& error) {
        (void)application;
        (void)error;
    }
    virtual void didReceiveRemoteNotification(Application& application, const ns::Value& userInfo) {
        (void)application;
        (void)userInfo;
    }
    virtual void didRegisterUserNotificationSettings(Application& application,
                                                     const UserNotificationSettings& settings) {
        (void)application;
        (void)settings;
    }

    // The delegate's main window, when it keeps one.
    virtual std::shared_ptr<Window> window() const { return nullptr; }
};

}  // namespace ui
