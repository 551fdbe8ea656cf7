#pragma once
// The platform's application main: runs an application for the life of the process.
//
// applicationMain() makes the calling thread the main thread, installs the delegate, launches
// the application and makes it active (ApplicationDriver, which plays the system's part), lets
// the host show the key window, and then turns the main run loop until the host reports that
// the user ended the application or exitApplication() is called. Between turns the host waits
// for its own events (a desktop window's input) no longer than until the main run loop's next
// timer; blocks queued from other threads end that wait through the run loop's wake-up hook. A
// host that waits elsewhere than in the run loop also serves the nested runs of the main run
// loop (code on the main thread that waits for a request) as the loop's waiter
// (RunLoop::setWaiter), so that its window is drawn and takes input there too.
// On the way out the application resigns, enters the background and terminates, in the
// platform's order; then the first responder resigns and the delegate (with the windows it
// holds) is released before applicationMain() returns.
//
// Main thread only; exitApplication() may be called from any thread.

#include <functional>
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/uikit/controllers/ApplicationDelegate.h"

namespace ui {

// What shows the application: a window on the desktop, or nothing (headless).
class ApplicationHost {
public:
    virtual ~ApplicationHost() = default;
    // Once, after the launch and the first becoming active.
    virtual void applicationDidLaunch() {}
    // After each turn of the main run loop: draw what changed.
    virtual void update() {}
    // Waits up to `seconds` (infinity: until something arrives) for the host's events and
    // delivers them; returns early when the main run loop's wake-up hook fires (the host
    // installs one if it waits elsewhere than in the run loop). Answers false when the user
    // ended the application (the window was closed).
    virtual bool waitForEvents(double seconds) = 0;
    // Once, when the loop has ended (back at the top: every nested wait has returned), before
    // the application resigns and terminates, whether the user or exitApplication() ended it.
    virtual void applicationWillEnd() {}
    // Once, after the application terminated.
    virtual void applicationWillExit() {}
};

// A host without a display: waits in the main run loop itself.
class HeadlessApplicationHost : public ApplicationHost {
public:
    bool waitForEvents(double seconds) override;
};

// Runs the application as described above; answers the exit status (0, or what
// exitApplication() was given).
int applicationMain(std::shared_ptr<ApplicationDelegate> delegate, ApplicationHost& host,
                    const ns::Value& launchOptions = {});

// Ends applicationMain() after the current turn of the main run loop, with this status.
void exitApplication(int status = 0);

// Work that the first screen hides, so that it need not delay it (the columns of a window
// covered by a full-screen sign-in): under applicationMain() it is queued on the main run loop
// after the host's first update (its first frame); before applicationMain() reaches its loop's
// first update it waits for it, afterwards (and without applicationMain(), as in tests that drive
// the application's events themselves) it runs at once. Main thread only.
void performAfterFirstFrame(std::function<void()> work);

}  // namespace ui
