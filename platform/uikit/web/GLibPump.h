#pragma once
// Turns the GLib main context (the engine's event loop) from the main run loop, so that the
// main thread serves the engine while it waits in the run loop and never blocks in GLib.
//
// The main thread owns GLib's default context. A helper thread waits in poll() on the
// context's descriptors, never touching GLib itself; when something is ready (or the context's
// next timeout is due) it queues a block on the main run loop, which checks and dispatches the
// ready sources and hands the next poll to the helper. Busy contexts get a bounded number of
// dispatch rounds per block so that the run loop keeps serving its own work.
//
// Code that calls into GLib-based libraries from outside a dispatch (and so may have added a
// source the helper's poll does not know of) calls wake(). The helper's poll is also capped
// at a short timeout, a safety net for sources added without a wake-up.
//
// Main thread only. The pump lives until the process ends.

namespace ui {

class GLibPump {
public:
    // Starts serving the default context from the main run loop; idempotent.
    static void start();
    static bool isRunning();
    // Makes the pending poll return, so that sources added since it began are seen.
    static void wake();
};

}  // namespace ui
