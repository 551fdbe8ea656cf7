#pragma once
// What the application tells its delegate. Every callback has an empty default body;
// ApplicationDriver fires them in the platform's order.

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/uikit/controllers/Orientation.h"

namespace ui {

class Application;
class Window;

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

    // The delegate's main window, when it keeps one.
    virtual std::shared_ptr<Window> window() const { return nullptr; }
};

}  // namespace ui
