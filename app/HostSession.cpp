#include "app/HostSession.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/DocumentHandover.h"
#include "app/InputScript.h"
#include "app/ViewOpening.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/uikit/Animator.h"
#include "platform/uikit/controllers/Transitions.h"

namespace host {

HostSession::HostSession(HostOptions options) : options_(std::move(options)), input_(viewport_) {}

bool HostSession::loadInputScript(std::vector<HostEvent>& events, std::string& error) {
    events.clear();
    if (!options_.inputScriptPath) return true;
    // Read as a stream: the person running the client may give a pipe (a shell's "<(...)").
    std::ifstream in(*options_.inputScriptPath, std::ios::binary);
    if (!in) {
        error = "cannot read the input file " + *options_.inputScriptPath;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto script = parseInputScript(text, viewport_);
    if (!script.error.empty()) {
        error = *options_.inputScriptPath + ", " + script.error;
        return false;
    }
    events = std::move(script.events);
    return true;
}

bool writeScreenPng(const std::string& path) {
    auto image = renderScreen(1.0);
    return image && image->bitmap() && image->bitmap()->writePNG(path);
}

bool awaitedStateShows(const HostEvent& await, double dueAt) {
    switch (await.awaited) {
        case HostEvent::Awaited::SignedIn:
            return ViewOpening::readyToOpen();
        case HostEvent::Awaited::Idle: {
            // Nothing else due on the main run loop before this look: work queued by what was
            // just handled (a screen built on the next turn) is not idle. A timer that fell due
            // only while the look waited for its turn is not counted: on a busy machine a poll
            // of the same period as the looks (the host's own wait for the signed-in window,
            // every 0.25 s) would otherwise fall due at every look, and idle would never show.
            const ns::Clock& clock = ns::clock();
            const auto next = ns::RunLoop::main().nextEventDate();
            return ns::net::HttpRequest::underWayCount() == 0 && ns::RunLoop::main().servingDepth() <= 1 &&
                   ui::Animator::shared().runningCount() == 0 && ui::Transitions::inProgress() == 0 &&
                   (!next || clock.monotonicAtDate(*next) > std::min(dueAt, clock.monotonicNow()));
        }
        case HostEvent::Awaited::Text:
            return screenShowsText(await.text);
    }
    return false;
}

namespace {

std::string describeAwaited(const HostEvent& await) {
    switch (await.awaited) {
        case HostEvent::Awaited::SignedIn: return "signed-in";
        case HostEvent::Awaited::Idle: return "idle";
        case HostEvent::Awaited::Text: return "text \"" + await.text + "\"";
    }
    return {};
}

}  // namespace

void HostSession::awaitThen(const HostEvent& await, std::function<void()> then) {
    const double now = ns::clock().monotonicNow();
    lookForAwaited(std::make_shared<const HostEvent>(await), now + await.seconds, 0, now, std::move(then));
}

void HostSession::lookForAwaited(std::shared_ptr<const HostEvent> await, double deadline, int seenBefore,
                                 double dueAt, std::function<void()> then) {
    // Idle counts once it held at two looks in a row (work a screen queues for a moment later
    // ends it); the other states at the first look.
    const int seen = awaitedStateShows(*await, dueAt) ? seenBefore + 1 : 0;
    if (seen >= (await->awaited == HostEvent::Awaited::Idle ? 2 : 1)) {
        then();
        return;
    }
    if (ns::clock().monotonicNow() >= deadline) {
        std::fprintf(stderr, "cloud-client: %s, line %d: awaited %s, which did not show within %g s\n",
                     options_.inputScriptPath.value_or("input").c_str(), await->line, describeAwaited(*await).c_str(),
                     await->seconds);
        if (options_.snapshotPath) writeScreenPng(*options_.snapshotPath);
        ui::exitApplication(4);
        return;
    }
    const double nextLook = ns::clock().monotonicNow() + kAwaitPollSeconds;
    ns::RunLoop::main().performAfter(kAwaitPollSeconds, [this, await, deadline, seen, nextLook, then = std::move(then)] {
        lookForAwaited(await, deadline, seen, nextLook, then);
    });
}

void HostSession::scheduleSnapshot(std::function<bool(const std::string& path)> takeWindowSnapshot) {
    if (!options_.wantsSnapshot()) return;
    ns::RunLoop::main().performAfter(options_.snapshotAfterSeconds, [this, takeWindowSnapshot] {
        takeSnapshotWhenReady(takeWindowSnapshot, HostOptions::kMainWindowWaitSeconds);
    });
}

void HostSession::takeSnapshotWhenReady(std::function<bool(const std::string& path)> takeWindowSnapshot,
                                        double secondsLeft) {
    if (options_.expectMainWindow && !ViewOpening::readyToOpen()) {
        if (secondsLeft <= 0) {
            std::fprintf(stderr, "cloud-client: the signed-in main window did not show\n");
            if (options_.snapshotPath) writeScreenPng(*options_.snapshotPath);
            ui::exitApplication(3);
            return;
        }
        ns::RunLoop::main().performAfter(ViewOpening::kPollSeconds, [this, takeWindowSnapshot, secondsLeft] {
            takeSnapshotWhenReady(takeWindowSnapshot, secondsLeft - ViewOpening::kPollSeconds);
        });
        return;
    }
    {
        bool ok = true;
        if (options_.windowSnapshotPath) {
            ok = takeWindowSnapshot && takeWindowSnapshot(*options_.windowSnapshotPath);
            if (!ok) std::fprintf(stderr, "cloud-client: cannot write %s\n", options_.windowSnapshotPath->c_str());
        }
        if (options_.snapshotPath && !writeScreenPng(*options_.snapshotPath)) {
            std::fprintf(stderr, "cloud-client: cannot write %s\n", options_.snapshotPath->c_str());
            ok = false;
        }
        ui::exitApplication(ok ? 0 : 1);
    }
}

void HostSession::handOverDocument() {
    if (!options_.openPath) return;
    std::string error;
    if (!host::handOverDocument(*options_.openPath, error)) std::fprintf(stderr, "cloud-client: %s\n", error.c_str());
}

void HostSession::openViewWhenSignedIn() {
    if (options_.viewPath) ViewOpening::openWhenSignedIn(*options_.viewPath);
}

bool HostSession::sayWhenTheViewNeedsADisplay() const {
    const auto& view = options_.viewPath;
    if (!view || !ViewOpening::drawnByWebEngine(*view)) return false;
    std::fprintf(stderr,
                 "cloud-client: %s shows in the web engine, which draws only with a display: headless, its "
                 "viewer stays blank in the snapshot (run with a display, or under Xvfb, to see the page)\n",
                 view->c_str());
    return true;
}

void HeadlessHost::applicationDidLaunch() {
    std::vector<HostEvent> events;
    if (!session_.loadInputScript(events, error_)) {
        std::fprintf(stderr, "cloud-client: %s\n", error_.c_str());
        ui::exitApplication(2);
        return;
    }
    session_.handOverDocument();
    session_.openViewWhenSignedIn();
    session_.sayWhenTheViewNeedsADisplay();
    playFrom(std::make_shared<std::vector<HostEvent>>(std::move(events)), 0);
}

void HeadlessHost::playFrom(std::shared_ptr<std::vector<HostEvent>> events, std::size_t index) {
    // One event a turn of the main run loop, as a window's events come: what one event queues
    // runs before the next one arrives. The snapshot's time counts from the end of the script.
    if (index >= events->size()) {
        session_.scheduleSnapshot();
        return;
    }
    if ((*events)[index].kind == HostEvent::Kind::Wait) {
        ns::RunLoop::main().performAfter((*events)[index].seconds, [this, events, index] { playFrom(events, index + 1); });
        return;
    }
    ns::RunLoop::main().perform([this, events, index] {
        const HostEvent& event = (*events)[index];
        if (event.kind == HostEvent::Kind::Await) {
            session_.awaitThen(event, [this, events, index] { playFrom(events, index + 1); });
            return;
        }
        if (event.kind == HostEvent::Kind::Shot || event.kind == HostEvent::Kind::WindowShot) {
            if (!writeScreenPng(event.text)) std::fprintf(stderr, "cloud-client: cannot write %s\n", event.text.c_str());
            playFrom(events, index + 1);
            return;
        }
        if (!session_.input().handle(event)) {
            ui::exitApplication(0);  // the window was closed
            return;
        }
        playFrom(events, index + 1);
    });
}

}  // namespace host
