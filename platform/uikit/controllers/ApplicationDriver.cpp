/*
 * Plays the system for the one Application: it changes that object's private state as a friend and
 * tells the delegate, the notification centre and, for some events, the controllers and views.
 * Life-cycle steps check the current state first and call one another to pass through skipped
 * stages. Rotation collects consent, announces the change, switches the screen, then lays out the
 * windows, either at once or inside an animation. Style changes arrive through the application's
 * observer and go to controllers, then views, then redrawing.
 */
#include "platform/uikit/controllers/ApplicationDriver.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Device.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"
#include "platform/uikit/controllers/MailComposeViewController.h"
#include "platform/uikit/controllers/PresentationController.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/TransitionCoordinator.h"
#include "platform/uikit/controllers/Transitions.h"
#include "platform/uikit/controllers/UserNotificationCenter.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/TouchDispatcher.h"

namespace ui {

namespace {

constexpr double kRotationDuration = 0.4;

Application& app() {
    return Application::sharedApplication();
}

void post(const char* name, ns::Value userInfo = {}) {
    ns::NotificationCenter::defaultCenter().post(name, &app(), std::move(userInfo));
}

std::vector<std::shared_ptr<ViewController>> allControllers() {
    std::vector<std::shared_ptr<ViewController>> out;
    for (const auto& w : app().windows()) {
        if (auto root = w->rootViewController()) root->collectTree(out);
    }
    return out;
}

void redrawTree(View& view) {
    view.setNeedsDisplay();
    auto subs = view.subviews();
    for (const auto& s : subs) redrawTree(*s);
}

// The style a controller's own or inherited override pins, if any.
UserInterfaceStyle pinnedStyle(const std::shared_ptr<ViewController>& vc) {
    // A parent is followed before a presenter, and the nearest pin wins: an unspecified child of a
    // Dark parent gives Dark even if the presenter is Light.
    for (auto c = vc; c;) {
        if (c->overrideUserInterfaceStyle() != UserInterfaceStyle::Unspecified)
            return c->overrideUserInterfaceStyle();
        if (auto p = c->parentViewController()) {
            c = p;
        } else {
            c = c->presentingViewController();
        }
    }
    return UserInterfaceStyle::Unspecified;
}

// Tells the views under `view` whose appearance follows the system that it changed from
// `previous`. A view inside a controller that pins its style keeps its traits.
void notifyViewsOfStyleChange(View& view, UserInterfaceStyle previous) {
    // The whole tree is listed before anyone is told, so callbacks can add or remove views while
    // the loop runs. Children are pushed in reverse: for subviews A and B, B goes on first and A
    // comes off first, giving parents before children and siblings in order.
    std::vector<std::shared_ptr<View>> views;
    std::vector<std::shared_ptr<View>> stack{view.sharedView()};
    while (!stack.empty()) {
        auto v = stack.back();
        stack.pop_back();
        views.push_back(v);
        const auto& subs = v->subviews();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) stack.push_back(*it);
    }
    for (const auto& v : views) {
        std::shared_ptr<ViewController> owner;
        for (auto up = v; up && !owner; up = up->superview()) {
            if (auto vc = up->viewController(); vc && vc->viewIfLoaded() == up) owner = vc;
        }
        if (owner && pinnedStyle(owner) != UserInterfaceStyle::Unspecified) continue;
        TraitCollection now = v->traitCollection();
        // The old traits are the present ones with only the style put back. From Light to Dark, a
        // view that itself stays Light compares Light with Light and is not called.
        TraitCollection before = now;
        before.userInterfaceStyle = previous;
        if (before.hasDifferentColorAppearanceComparedTo(now)) v->traitCollectionDidChange(&before);
    }
}

}  // namespace

void ApplicationDriver::reset() {
    TouchDispatcher::shared().cancelAllTouches();
    TouchDispatcher::shared().resetTapHistory();
    app().reset();
    Screen::main().reset();
    Device::current().reset();
    Transitions::reset();
    ScreenInspector::clearAlertLog();
    // Set after the windows are cleared, so the change reaches no controller or view, yet the
    // observer still brings lastStyle_ to Light.
    setSystemUserInterfaceStyle(UserInterfaceStyle::Light);
    Keyboard::reset();
    Pasteboard::general().clear();
    DocumentInteractionController::removeAllHandlerApplications();
    DocumentInteractionController::clearSentDocuments();
    MailComposeViewController::setCanSendMail(false);
    MailComposeViewController::clearSentMail();
    UserNotificationCenter::current().reset();
}

bool ApplicationDriver::launch(const ns::Value& options) {
    auto& a = app();
    if (a.launched_) return true;
    // Marked before the delegate runs, so a launch() or becomeActive() from inside the callback
    // does not launch again. Later calls answer true, whatever the delegate said the first time.
    a.launched_ = true;
    a.state_ = ApplicationState::Inactive;
    bool answer = true;
    // The local copy keeps the delegate alive if it is replaced during the callback; the other
    // steps do the same.
    if (auto d = a.delegate_) answer = d->didFinishLaunchingWithOptions(a, options);
    post(ApplicationDidFinishLaunchingNotification, options);
    return answer;
}

void ApplicationDriver::becomeActive() {
    auto& a = app();
    if (!a.launched_) launch();
    // Checked after launch(), since a callback there may already have made the application active.
    if (a.state_ == ApplicationState::Active) return;
    if (a.state_ == ApplicationState::Background) enterForeground();
    a.state_ = ApplicationState::Active;
    if (auto d = a.delegate_) d->applicationDidBecomeActive(a);
    post(ApplicationDidBecomeActiveNotification);
}

void ApplicationDriver::resignActive() {
    auto& a = app();
    if (a.state_ != ApplicationState::Active) return;
    if (auto d = a.delegate_) d->applicationWillResignActive(a);
    post(ApplicationWillResignActiveNotification);
    // Changed last, because the delegate and observers must still see Active here;
    // enterForeground() likewise stays in Background until the end.
    a.state_ = ApplicationState::Inactive;
}

void ApplicationDriver::enterBackground() {
    auto& a = app();
    if (a.state_ == ApplicationState::Background) return;
    if (a.state_ == ApplicationState::Active) resignActive();
    a.state_ = ApplicationState::Background;
    if (auto d = a.delegate_) d->applicationDidEnterBackground(a);
    post(ApplicationDidEnterBackgroundNotification);
}

void ApplicationDriver::enterForeground() {
    auto& a = app();
    if (a.state_ != ApplicationState::Background) return;
    if (auto d = a.delegate_) d->applicationWillEnterForeground(a);
    post(ApplicationWillEnterForegroundNotification);
    a.state_ = ApplicationState::Inactive;
}

void ApplicationDriver::terminate() {
    auto& a = app();
    if (a.terminated_) return;
    a.terminated_ = true;
    if (auto d = a.delegate_) d->applicationWillTerminate(a);
    post(ApplicationWillTerminateNotification);
}

void ApplicationDriver::memoryWarning() {
    auto& a = app();
    if (auto d = a.delegate_) d->applicationDidReceiveMemoryWarning(a);
    post(ApplicationDidReceiveMemoryWarningNotification);
    for (const auto& vc : allControllers()) vc->didReceiveMemoryWarning();
}

void ApplicationDriver::significantTimeChange() {
    auto& a = app();
    if (auto d = a.delegate_) d->applicationSignificantTimeChange(a);
    post(ApplicationSignificantTimeChangeNotification);
}

void ApplicationDriver::deliverDeviceToken(const ns::Data& token) {
    auto& a = app();
    if (auto d = a.delegate_) d->didRegisterForRemoteNotificationsWithDeviceToken(a, token);
}

void ApplicationDriver::failRemoteNotificationRegistration(const ns::Error& error) {
    auto& a = app();
    if (auto d = a.delegate_) d->didFailToRegisterForRemoteNotificationsWithError(a, error);
}

void ApplicationDriver::setRemoteNotificationDeviceToken(std::optional<ns::Data> token) {
    app().pushToken_ = std::move(token);
}

void ApplicationDriver::setRemoteNotificationRegistrationFailure(std::optional<ns::Error> error) {
    app().pushFailure_ = std::move(error);
}

void ApplicationDriver::receiveRemoteNotification(const ns::Value& payload) {
    auto& a = app();
    if (auto d = a.delegate_) d->didReceiveRemoteNotification(a, payload);
}

void ApplicationDriver::answerUserNotificationSettings(const UserNotificationSettings& allowed) {
    auto& a = app();
    // Stored first, so the delegate can read the new settings from the application. They are not
    // checked against what was requested.
    a.currentNotificationSettings_ = allowed;
    if (auto d = a.delegate_) d->didRegisterUserNotificationSettings(a, allowed);
}

bool ApplicationDriver::openURL(const std::string& url, const ns::Value& options) {
    auto& a = app();
    if (auto d = a.delegate_) return d->openURL(a, url, options);
    return false;
}

void ApplicationDriver::registerURLScheme(const std::string& scheme) {
    std::string lower = scheme;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    app().registeredSchemes_.push_back(lower);
}

bool ApplicationDriver::rotate(DeviceOrientation orientation, bool animated) {
    auto& device = Device::current();
    if (device.orientation() != orientation) {
        device.setOrientation(orientation);
        ns::NotificationCenter::defaultCenter().post(DeviceOrientationDidChangeNotification, &device);
    }
    if (!isValidInterfaceOrientation(orientation)) return false;
    auto& screen = Screen::main();
    InterfaceOrientation from = screen.interfaceOrientation();
    InterfaceOrientation to = interfaceOrientationFor(orientation);
    if (to == from) return false;

    auto& a = app();
    auto windows = a.windows();
    auto key = a.keyWindow();
    // windows() sorts by level, so back() is the topmost; with no window at all the delegate is
    // asked about null.
    if (!key && !windows.empty()) key = windows.back();
    unsigned mask = a.supportedInterfaceOrientationsForWindow(key.get());
    if (key) {
        if (auto top = ScreenInspector::topFullScreenController(*key)) {
            if (!top->shouldAutorotate()) return false;
            // Both must agree: masks 0b0110 from the delegate and 0b1100 from the controller leave
            // 0b0100.
            mask &= top->supportedInterfaceOrientations();
        }
    }
    if (!(mask & maskOf(to))) return false;

    post(ApplicationWillChangeStatusBarOrientationNotification,
         ns::Value::dictionary({{ApplicationStatusBarOrientationUserInfoKey, static_cast<int>(to)}}));
    cg::Rect oldBounds = screen.bounds();
    cg::Rect newBounds = Screen::boundsFor(to);
    auto coordinator = std::make_shared<TransitionCoordinator>(animated, kRotationDuration, from, to);
    for (const auto& w : windows) {
        auto root = w->rootViewController();
        if (!root) continue;
        root->viewWillTransitionToSize(newBounds.size, *coordinator);
        // The walk continues past a presented controller that is not full-screen, so a full-screen
        // one above it still hears.
        for (auto p = root->presented_; p; p = p->presented_) {
            auto pc = p->presentationController_;
            if (pc && pc->shouldPresentInFullscreen())
                p->viewWillTransitionToSize(newBounds.size, *coordinator);
        }
    }
    // Switched between the two phases: the controllers above could still read the old bounds,
    // while the layout below sees the new ones.
    screen.setInterfaceOrientation(to);

    auto apply = [windows, oldBounds, newBounds, coordinator] {
        for (const auto& w : windows) {
            // Only a window that exactly filled the old screen follows it: with 1024x768 turning
            // to 768x1024, a 300x200 window keeps its frame but is still asked to lay out.
            if (w->frame() == oldBounds) w->setFrame(newBounds);
            w->layoutIfNeeded();
        }
        coordinator->runAnimations();
    };
    // Carries `from` by value, because the screen already reports the new orientation by now.
    auto complete = [coordinator, from] {
        coordinator->runCompletions();
        post(ApplicationDidChangeStatusBarOrientationNotification,
             ns::Value::dictionary({{ApplicationStatusBarOrientationUserInfoKey, static_cast<int>(from)}}));
    };
    if (!animated) {
        apply();
        complete();
        return true;
    }
    // Balanced by end() in the completion, which comes before complete() so that the callbacks no
    // longer find this transition pending. The caller gets true without waiting for that
    // completion.
    Transitions::begin();
    View::animate(kRotationDuration, apply, [complete](bool) {
        Transitions::end();
        complete();
    });
    return true;
}

void ApplicationDriver::setUserInterfaceStyle(UserInterfaceStyle style) {
    // The change comes back through the observer installed by the Application constructor, which
    // supplies the previous style to systemStyleDidChange().
    setSystemUserInterfaceStyle(style);
}

void ApplicationDriver::systemStyleDidChange(UserInterfaceStyle previous, UserInterfaceStyle current) {
    // Anything but Dark counts as Light, so Unspecified to Light stops here and Unspecified to
    // Dark goes on.
    auto resolvedPrev =
        previous == UserInterfaceStyle::Dark ? UserInterfaceStyle::Dark : UserInterfaceStyle::Light;
    auto resolvedNow =
        current == UserInterfaceStyle::Dark ? UserInterfaceStyle::Dark : UserInterfaceStyle::Light;
    if (resolvedPrev == resolvedNow) return;
    for (const auto& vc : allControllers()) {
        if (pinnedStyle(vc) != UserInterfaceStyle::Unspecified) continue;
        TraitCollection now = vc->traitCollection();
        TraitCollection before = now;
        before.userInterfaceStyle = resolvedPrev;
        vc->traitCollectionDidChange(&before);
    }
    for (const auto& w : app().windows()) notifyViewsOfStyleChange(*w, resolvedPrev);
    // windows() is asked again each time since callbacks may have changed the list. Redrawing
    // comes last and covers pinned views too.
    for (const auto& w : app().windows()) redrawTree(*w);
}

}  // namespace ui
