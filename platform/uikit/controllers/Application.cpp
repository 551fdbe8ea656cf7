/*
 * Holds the one application object, built on first use, and answers for its windows, status bar,
 * URL requests and push registration. Windows are held by weak pointers, so lookups filter out
 * those already gone. The constructor ties the system appearance observer to ApplicationDriver;
 * push registration queues its answer back through that driver, which as a friend also fills in
 * the state, schemes and push results read here.
 */
#include "platform/uikit/controllers/Application.h"

#include "platform/uikit/controllers/DesktopHandover.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ControllerHooks.h"
#include "platform/uikit/controllers/DesktopHandover.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/Window.h"

namespace ui {

namespace {
std::shared_ptr<Application>& instance() {
    static std::shared_ptr<Application> app;
    return app;
}

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}
}  // namespace

Application& Application::sharedApplication() {
    return *sharedApplicationPtr();
}

std::shared_ptr<Application> Application::sharedApplicationPtr() {
    auto& app = instance();
    // Uses new because std::make_shared cannot reach the private constructor. The holder stays
    // empty until the constructor returns, so code run by the constructor must not call
    // sharedApplication(), or it would build another object and recurse.
    if (!app) app.reset(new Application());
    return app;
}

Application::Application() : lastStyle_(systemUserInterfaceStyle()) {
    installControllerHooks();
    // Controllers and views hear about appearance changes however they are made.
    addUserInterfaceStyleObserver([](UserInterfaceStyle style) {
        auto& app = sharedApplication();
        // lastStyle_ moves on before the driver runs, so a style change made inside one of its
        // callbacks starts from the right previous style.
        UserInterfaceStyle previous = app.lastStyle_;
        app.lastStyle_ = style;
        ApplicationDriver::systemStyleDidChange(previous, style);
    });
}
Application::~Application() = default;

std::shared_ptr<Window> Application::keyWindow() const {
    return keyWindow_.lock();
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& w : windows_) {
        if (auto window = w.lock()) out.push_back(window);
    }
    // Stable, so equal levels keep joining order: A, B, C at levels 1, 0, 0 come out as B, C, A.
    // ApplicationDriver::rotate relies on the last one being topmost.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

void Application::addWindow(const std::shared_ptr<Window>& window) {
    windows_.erase(
        std::remove_if(windows_.begin(), windows_.end(), [](const auto& w) { return w.expired(); }),
        windows_.end());
    for (const auto& w : windows_) {
        if (w.lock() == window) return;
    }
    windows_.push_back(window);
}

void Application::removeWindow(const Window* window) {
    // A window whose last owner is gone can no longer be locked, even from its own destructor, so
    // expired entries are dropped along with the matching one.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [window](const auto& w) {
                                      auto locked = w.lock();
                                      return !locked || locked.get() == window;
                                  }),
                   windows_.end());
    if (auto key = keyWindow_.lock(); !key || key.get() == window) keyWindow_.reset();
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
    auto old = keyWindow_.lock();
    if (old == window) return;
    // Stored before the callbacks, so keyWindow() already answers the new window in both; the old
    // one hears first. A null window just clears the key.
    keyWindow_ = window;
    if (old) old->resignKeyWindow();
    if (window) window->becomeKeyWindow();
}

// Clears only if the given window is still key, so a late call from a former key window leaves its
// successor alone.
void Application::resignKeyWindow(const Window* window) {
    if (auto key = keyWindow_.lock(); key && key.get() == window) keyWindow_.reset();
}

InterfaceOrientation Application::statusBarOrientation() const {
    return Screen::main().interfaceOrientation();
}

cg::Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return cg::Rect::zero();
    return {0, 0, Screen::main().bounds().width(), 20};
}

unsigned Application::supportedInterfaceOrientationsForWindow(Window* window) {
    if (delegate_) return delegate_->supportedInterfaceOrientationsForWindow(*this, window);
    return InterfaceOrientationMask::All;
}

bool Application::schemeRegistered(const std::string& url) const {
    auto scheme = schemeOf(url);
    // The driver stores schemes lower-cased, so the match ignores case; a URL without a scheme
    // never matches.
    return !scheme.empty() && std::find(registeredSchemes_.begin(), registeredSchemes_.end(), scheme) !=
                                  registeredSchemes_.end();
}

// Beyond the schemes a test registered, the installed desktop hand-over (a window build) is
// asked: it opens web addresses on the desktop.
bool Application::openURL(const std::string& url, const ns::Value& options,
                          std::function<void(bool success)> completion) {
    (void)options;
    openedURLs_.push_back(url);
    bool answer = schemeRegistered(url);
    if (!answer) {
        if (auto handover = DesktopHandover::current()) answer = handover->openURL(url);
    }
    if (completion) {
        ns::dispatch::mainAsync([completion = std::move(completion), answer] { completion(answer); });
    }
    return answer;
}

bool Application::canOpenURL(const std::string& url) {
    canOpenQueries_.push_back(url);
    if (schemeRegistered(url)) return true;
    auto handover = DesktopHandover::current();
    return handover && handover->canOpenURL(url);
}

void Application::registerForRemoteNotifications() {
    registeredForRemote_ = true;
    ++remoteRegistrations_;
    // A token wins when both are set. It is copied into the queued block, so a later change in the
    // driver does not alter this answer, but the delegate is looked up only on delivery.
    if (pushToken_) {
        ns::RunLoop::main().perform([token = *pushToken_] { ApplicationDriver::deliverDeviceToken(token); });
    } else if (pushFailure_) {
        ns::RunLoop::main().perform(
            [error = *pushFailure_] { ApplicationDriver::failRemoteNotificationRegistration(error); });
    }
}

void Application::registerUserNotificationSettings(const UserNotificationSettings& settings) {
    requestedNotificationSettings_ = settings;
}

void Application::unregisterForRemoteNotifications() {
    registeredForRemote_ = false;
    ++remoteUnregistrations_;
}

// lastStyle_ is left out because it must follow the system style, which the observer reports.
void Application::reset() {
    delegate_.reset();
    state_ = ApplicationState::Inactive;
    launched_ = false;
    terminated_ = false;
    windows_.clear();
    keyWindow_.reset();
    statusBarHidden_ = false;
    statusBarStyle_ = StatusBarStyle::Default;
    networkActivityIndicatorVisible_ = false;
    idleTimerDisabled_ = false;
    badgeNumber_ = 0;
    openedURLs_.clear();
    canOpenQueries_.clear();
    registeredSchemes_.clear();
    registeredForRemote_ = false;
    remoteRegistrations_ = 0;
    remoteUnregistrations_ = 0;
    requestedNotificationSettings_.reset();
    currentNotificationSettings_ = {};
    pushToken_.reset();
    pushFailure_.reset();
}

}  // namespace ui
