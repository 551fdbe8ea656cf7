#pragma once
// What every host of cloud-client does around the application, with or without a display:
// plays the input script after launch, takes the snapshot (--snapshot, --after) and then ends
// the program, and tells when the screen must be drawn again. The desktop host adds its window
// on top (SdlWindowHost); HeadlessHost is the host without a display.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/HostInput.h"
#include "app/HostOptions.h"
#include "app/ScreenImage.h"
#include "app/Viewport.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/controllers/ApplicationMain.h"

namespace host {

class HostSession {
public:
    explicit HostSession(HostOptions options);

    const HostOptions& options() const { return options_; }
    Viewport& viewport() { return viewport_; }
    InputRouter& input() { return input_; }
    RedrawTracker& redraw() { return redraw_; }

    // The input script's events in window pixels (empty without --input); false with `error`
    // set when the file cannot be read or is bad.
    bool loadInputScript(std::vector<HostEvent>& events, std::string& error);

    // An await step of the input script: runs `then` from the main run loop once the awaited
    // state shows (looked at now, then every kAwaitPollSeconds); when it has not shown within
    // the step's seconds, says on standard error which line waited for what, writes --snapshot
    // as the screen is (when asked for) and ends the application with status 4.
    static constexpr double kAwaitPollSeconds = 0.25;
    void awaitThen(const HostEvent& await, std::function<void()> then);

    // Schedules the snapshot on the main run loop (when asked for), called by the host once the
    // input script has been played and handled (at once without one): after the set seconds it
    // calls `takeWindowSnapshot` for --window-snapshot (the desktop host's own pixels), writes
    // --snapshot from the view renderer, and ends the application (status 1 when a file could
    // not be written; with --expect-main-window, status 3 when the main window never showed).
    void scheduleSnapshot(std::function<bool(const std::string& path)> takeWindowSnapshot = {});

    // Hands the --open document to the application (nothing without one); a file that cannot
    // be placed is reported on standard error and the application runs on.
    void handOverDocument();
    // Opens the --view file once the client is signed in (nothing without one).
    void openViewWhenSignedIn();
    // Without a display: says on standard error that a --view page of the web engine stays blank
    // (the engine draws only with a display); true when it said so.
    bool sayWhenTheViewNeedsADisplay() const;

private:
    // `seenBefore`: how many looks in a row before this one saw the state.
    // `deadline`, `dueAt`: on the clock's monotonic time (ns::Clock::monotonicNow), which a wall
    // clock set meanwhile does not move. `dueAt`: when this look was due (idle counts no timer
    // that fell due after it).
    void lookForAwaited(std::shared_ptr<const HostEvent> await, double deadline, int seenBefore, double dueAt,
                        std::function<void()> then);
    // Takes the snapshot now, or, with --expect-main-window and no main window yet, looks again
    // every ViewOpening::kPollSeconds while `secondsLeft` lasts.
    void takeSnapshotWhenReady(std::function<bool(const std::string& path)> takeWindowSnapshot, double secondsLeft);
    HostOptions options_;
    Viewport viewport_;
    InputRouter input_;
    RedrawTracker redraw_;
};

// Writes the screen (renderScreen at scale 1) as a PNG file.
bool writeScreenPng(const std::string& path);

// Whether the state an await step names shows now (see app/InputScript.h). For `idle`, called
// from a block or timer of the main run loop: the main thread waits for nothing when that
// block runs in the loop's outermost turn. `dueAt` is when the look was due, on the clock's
// monotonic time (ns::Clock::monotonicNow): timers that fell due after it, while the look waited
// its turn, are the loop's ordinary schedule and do not count as work waiting to run.
bool awaitedStateShows(const HostEvent& await, double dueAt);
inline bool awaitedStateShows(const HostEvent& await) {
    return awaitedStateShows(await, ns::clock().monotonicNow());
}

// The host without a display: the input script goes straight to the application.
class HeadlessHost : public ui::HeadlessApplicationHost {
public:
    explicit HeadlessHost(HostSession& session) : session_(session) {}
    void applicationDidLaunch() override;
    // Set when the input script could not be played.
    const std::string& error() const { return error_; }

private:
    void playFrom(std::shared_ptr<std::vector<HostEvent>> events, std::size_t index);

    HostSession& session_;
    std::string error_;
};

}  // namespace host
