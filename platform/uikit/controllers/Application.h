#pragma once
// The application object: one per process. It holds the delegate (owned, as the platform's
// application main keeps the delegate it creates), the state (active, inactive, background),
// the windows and the key window, and answers requests to open URLs of other applications,
// which cannot exist here: every request is recorded and answered "no" unless a test
// registered the scheme (ApplicationDriver::registerURLScheme).
//
// The state only changes through ApplicationDriver, which also calls the delegate and posts
// the notifications below (object: &Application::sharedApplication()).
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/Appearance.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/controllers/ApplicationDelegate.h"
#include "platform/uikit/controllers/Orientation.h"

namespace ui {

class Window;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

enum class StatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };

inline constexpr char ApplicationDidFinishLaunchingNotification[] =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr char ApplicationDidBecomeActiveNotification[] = "UIApplicationDidBecomeActiveNotification";
inline constexpr char ApplicationWillResignActiveNotification[] = "UIApplicationWillResignActiveNotification";
inline constexpr char ApplicationDidEnterBackgroundNotification[] =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr char ApplicationWillEnterForegroundNotification[] =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr char ApplicationDidReceiveMemoryWarningNotification[] =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr char ApplicationWillTerminateNotification[] = "UIApplicationWillTerminateNotification";
inline constexpr char ApplicationSignificantTimeChangeNotification[] =
    "UIApplicationSignificantTimeChangeNotification";
// userInfo: {ApplicationStatusBarOrientationUserInfoKey: the new orientation (will change) or the
// old one (did change), as an integer}.
inline constexpr char ApplicationWillChangeStatusBarOrientationNotification[] =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr char ApplicationDidChangeStatusBarOrientationNotification[] =
    "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr char ApplicationStatusBarOrientationUserInfoKey[] =
    "UIApplicationStatusBarOrientationUserInfoKey";

// Launch option keys.
inline constexpr char ApplicationLaunchOptionsRemoteNotificationKey[] =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr char ApplicationLaunchOptionsURLKey[] = "UIApplicationLaunchOptionsURLKey";
inline constexpr char ApplicationLaunchOptionsSourceApplicationKey[] =
    "UIApplicationLaunchOptionsSourceApplicationKey";
// Open-URL option keys.
inline constexpr char ApplicationOpenURLOptionsSourceApplicationKey[] =
    "UIApplicationOpenURLOptionsSourceApplicationKey";
inline constexpr char ApplicationOpenURLOptionsAnnotationKey[] = "UIApplicationOpenURLOptionsAnnotationKey";

class Application : public Responder {
public:
    static Application& sharedApplication();
    // The same object as a shared_ptr (for responder chains).
    static std::shared_ptr<Application> sharedApplicationPtr();

    ~Application() override;

    ApplicationDelegate* delegate() const { return delegate_.get(); }
    const std::shared_ptr<ApplicationDelegate>& delegatePtr() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    ApplicationState applicationState() const { return state_; }
    bool isLaunched() const { return launched_; }

    // ---------------------------------------------------------------- windows
    // The window that takes typed text and is searched first; nullptr when none.
    std::shared_ptr<Window> keyWindow() const;
    // The application's windows that still exist, lowest window level first (windows of one
    // level in the order they joined).
    std::vector<std::shared_ptr<Window>> windows() const;

    // ---------------------------------------------------------------- status bar and orientation
    InterfaceOrientation statusBarOrientation() const;
    double statusBarOrientationAnimationDuration() const { return 0.4; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }
    // 20 points high across the screen; empty when hidden.
    cg::Rect statusBarFrame() const;
    // The orientations the key window may take: the delegate's answer for it, else All.
    unsigned supportedInterfaceOrientationsForWindow(Window* window);

    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivityIndicatorVisible_ = visible; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    std::int64_t applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(std::int64_t n) { badgeNumber_ = n; }

    // ---------------------------------------------------------------- other applications
    // Records the request. Answers whether a test registered the URL's scheme; the completion,
    // if any, gets the same answer from the main queue.
    bool openURL(const std::string& url, const ns::Value& options = {},
                 std::function<void(bool success)> completion = {});
    // Records the question; the same answer as openURL.
    bool canOpenURL(const std::string& url);
    // What was asked so far, oldest first.
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    const std::vector<std::string>& canOpenURLQueries() const { return canOpenQueries_; }

    // Push registration requests, recorded. When the driver holds a device token
    // (ApplicationDriver::setRemoteNotificationDeviceToken) or a failure, registering answers
    // the delegate with it from the main queue, as the push service does.
    void registerForRemoteNotifications();
    void unregisterForRemoteNotifications();
    // Recorded; the driver answers with didRegisterUserNotificationSettings
    // (ApplicationDriver::answerUserNotificationSettings).
    void registerUserNotificationSettings(const UserNotificationSettings& settings);
    const std::optional<UserNotificationSettings>& requestedUserNotificationSettings() const {
        return requestedNotificationSettings_;
    }
    // What the user allowed last (None until the driver answered).
    UserNotificationSettings currentUserNotificationSettings() const { return currentNotificationSettings_; }
    bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }
    int remoteNotificationRegistrationCount() const { return remoteRegistrations_; }
    int remoteNotificationUnregistrationCount() const { return remoteUnregistrations_; }

    // Responder: the end of the chain.
    std::shared_ptr<Responder> nextResponder() const override { return nullptr; }

private:
    Application();
    friend class ApplicationDriver;
    friend class Window;

    // Windows call these.
    void addWindow(const std::shared_ptr<Window>& window);
    void removeWindow(const Window* window);
    void setKeyWindow(const std::shared_ptr<Window>& window);
    void resignKeyWindow(const Window* window);
    // Back to the state of a new process (tests).
    void reset();
    bool schemeRegistered(const std::string& url) const;

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    bool terminated_ = false;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    bool statusBarHidden_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool networkActivityIndicatorVisible_ = false;
    bool idleTimerDisabled_ = false;
    std::int64_t badgeNumber_ = 0;
    std::vector<std::string> openedURLs_;
    std::vector<std::string> canOpenQueries_;
    std::vector<std::string> registeredSchemes_;
    UserInterfaceStyle lastStyle_ = UserInterfaceStyle::Light;
    bool registeredForRemote_ = false;
    std::optional<UserNotificationSettings> requestedNotificationSettings_;
    // How the push service answers a registration (set by the driver).
    std::optional<ns::Data> pushToken_;
    std::optional<ns::Error> pushFailure_;
    UserNotificationSettings currentNotificationSettings_;
    int remoteRegistrations_ = 0;
    int remoteUnregistrations_ = 0;
};

}  // namespace ui
