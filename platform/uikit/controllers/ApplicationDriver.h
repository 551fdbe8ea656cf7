#pragma once
// The test side of the application: moves it through its life (launch, active, inactive,
// background, foreground, terminate), delivers memory warnings, URLs from other applications
// and time changes, turns the device, and switches the system between light and dark.
// Each step calls the delegate first and then posts the matching notification on the default
// notification centre, as the platform does; the application state during each callback is
// the platform's:
//   launch           state Inactive    didFinishLaunchingWithOptions, DidFinishLaunching
//   becomeActive     state Active      applicationDidBecomeActive, DidBecomeActive
//   resignActive     (still Active)    applicationWillResignActive, WillResignActive; then Inactive
//   enterBackground  state Background  applicationDidEnterBackground, DidEnterBackground
//   enterForeground  (still Background) applicationWillEnterForeground, WillEnterForeground;
//                                      then Inactive
// Steps that skip a stage take it on the way: becomeActive from the background enters the
// foreground first, enterBackground from Active resigns first. A step that would not change
// the state does nothing.
//
// Main thread only.

#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Appearance.h"
#include "platform/uikit/controllers/ApplicationDelegate.h"
#include "platform/uikit/controllers/Orientation.h"

namespace ui {

class ApplicationDriver {
public:
    // Everything back to a fresh process: no delegate, state Inactive, not launched, no
    // windows, landscape, scale 1, system version "17.0", light appearance, no pending
    // transitions, touches, warnings or recorded alerts and URL requests; the keyboard down,
    // the pasteboard empty, no handler applications, no mail account, nothing recorded as sent.
    static void reset();

    // Answers the delegate's answer (true without a delegate).
    static bool launch(const ns::Value& options = {});
    static void becomeActive();
    static void resignActive();
    static void enterBackground();
    static void enterForeground();
    // applicationWillTerminate and WillTerminate; the state stays as it is.
    static void terminate();

    // The delegate, the notification, then didReceiveMemoryWarning on every controller of every
    // window (parents before children, presenters before what they present).
    static void memoryWarning();
    static void significantTimeChange();

    // Another application hands over a URL: the delegate's answer (false without a delegate).
    static bool openURL(const std::string& url, const ns::Value& options = {});
    // Makes Application::openURL/canOpenURL answer yes for URLs of this scheme.
    static void registerURLScheme(const std::string& scheme);

    // ---------------------------------------------------------------- push notifications
    // The push service's answers: the delegate's didRegisterForRemoteNotificationsWithDeviceToken
    // or didFailToRegisterForRemoteNotificationsWithError, at once.
    static void deliverDeviceToken(const ns::Data& token);
    static void failRemoteNotificationRegistration(const ns::Error& error);
    // How later registerForRemoteNotifications() calls are answered (from the main queue): with
    // this token, with this failure, or (both nullopt, the default) not at all.
    static void setRemoteNotificationDeviceToken(std::optional<ns::Data> token);
    static void setRemoteNotificationRegistrationFailure(std::optional<ns::Error> error);
    // A payload arrives while the application runs: didReceiveRemoteNotification.
    static void receiveRemoteNotification(const ns::Value& payload);
    // The user's answer to registerUserNotificationSettings: becomes the current settings, then
    // didRegisterUserNotificationSettings.
    static void answerUserNotificationSettings(const UserNotificationSettings& allowed);

    // Turns the device. Posts DeviceOrientationDidChangeNotification when the device orientation
    // changed. When the new orientation shows the interface differently and the key window
    // allows it (the delegate's supportedInterfaceOrientationsForWindow and the top full-screen
    // controller's shouldAutorotate/supportedInterfaceOrientations), the interface turns:
    // WillChangeStatusBarOrientation; viewWillTransitionToSize on the root controllers and
    // full-screen presented controllers (with willRotate ... didRotate from the default
    // implementation); the screen's bounds swap and full-screen windows are resized with it;
    // the coordinator's completions; DidChangeStatusBarOrientation. Answers whether it turned.
    static bool rotate(DeviceOrientation orientation, bool animated = false);

    // Changes the system appearance; controllers whose traits change hear
    // traitCollectionDidChange, then the views of every window whose traits change (those
    // under a controller that pins its style keep theirs), and every view is redrawn.
    static void setUserInterfaceStyle(UserInterfaceStyle style);

private:
    friend class Application;
    // Called by the appearance observer the application installs.
    static void systemStyleDidChange(UserInterfaceStyle previous, UserInterfaceStyle current);
};

}  // namespace ui
