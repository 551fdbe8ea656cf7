#include "platform/uikit/controllers/ApplicationMain.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/Window.h"

namespace ui {
namespace {

std::atomic<bool> gExitRequested{false};
std::atomic<int> gExitStatus{0};

// Main thread only: whether applicationMain() has yet to make its first update, and the work
// that waits for it.
bool gFirstFramePending = false;
std::vector<std::function<void()>>& workAfterFirstFrame() {
    static std::vector<std::function<void()>> work;
    return work;
}

// The first frame is drawn: what waited for it runs on the main run loop's next turn.
void queueWorkAfterFirstFrame() {
    gFirstFramePending = false;
    auto work = std::exchange(workAfterFirstFrame(), {});
    for (auto& block : work) ns::dispatch::mainAsync(std::move(block));
}

// Serves what is due on the main run loop, a bounded number of passes so that a block that
// queues another one for ever cannot starve the host's events.
void serveMainRunLoop() {
    auto& loop = ns::RunLoop::main();
    for (int pass = 0; pass < 64 && !gExitRequested.load(); ++pass) {
        if (!loop.runOnce(0)) break;
    }
}

// Seconds until the main run loop has work again (infinity when nothing is pending).
double secondsUntilNextEvent() {
    auto date = ns::RunLoop::main().nextEventDate();
    if (!date) return std::numeric_limits<double>::infinity();
    return std::max(0.0, *date - ns::now());
}

}  // namespace

bool HeadlessApplicationHost::waitForEvents(double seconds) {
    // runOnce() waits on the run loop's own signal, so blocks from other threads end the wait.
    ns::RunLoop::main().runOnce(std::isinf(seconds) ? 3600.0 : seconds);
    return true;
}

void performAfterFirstFrame(std::function<void()> work) {
    if (!work) return;
    if (gFirstFramePending)
        workAfterFirstFrame().push_back(std::move(work));
    else
        work();
}

void exitApplication(int status) {
    gExitStatus.store(status);
    gExitRequested.store(true);
    ns::RunLoop::main().wakeUp();
}

int applicationMain(std::shared_ptr<ApplicationDelegate> delegate, ApplicationHost& host,
                    const ns::Value& launchOptions) {
    ns::RunLoop::setMainThread();
    gExitRequested.store(false);
    gExitStatus.store(0);
    gFirstFramePending = true;
    Application::sharedApplication().setDelegate(std::move(delegate));
    ApplicationDriver::launch(launchOptions);
    ApplicationDriver::becomeActive();
    host.applicationDidLaunch();
    while (!gExitRequested.load()) {
        serveMainRunLoop();
        if (gExitRequested.load()) break;
        host.update();
        if (gFirstFramePending) queueWorkAfterFirstFrame();
        if (!host.waitForEvents(secondsUntilNextEvent())) break;
    }
    host.applicationWillEnd();
    // An application that ends before its first frame drops what waited for it.
    gFirstFramePending = false;
    workAfterFirstFrame().clear();
    ApplicationDriver::enterBackground();
    ApplicationDriver::terminate();
    host.applicationWillExit();
    // The application's objects go now, while the platform's own process-wide state (the first
    // responder, the touch dispatcher) still exists, not among the static objects at exit.
    for (const auto& window : Application::sharedApplication().windows()) window->endEditing(true);
    Application::sharedApplication().setDelegate(nullptr);
    return gExitStatus.load();
}

}  // namespace ui
