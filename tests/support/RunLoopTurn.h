#pragma once
// A turn of the calling thread's run loop, for tests that drive screens.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace testsupport {

// Serves the blocks queued on the calling thread's run loop and the timers due, then what those
// queued in turn, without waiting for anything to come (at most 1000 passes, so that a timer
// that keeps falling due cannot hold it).
inline void serveQueued() {
    for (int i = 0; i < 1000 && ns::RunLoop::current().runOnce(0); ++i) {
    }
}

// What is queued (however late this thread gets a CPU), then `seconds` more of the clock for
// timers that fall due meanwhile. A turn is for this thread's own work: a check that something
// of another thread (a server's answer, a global-queue job, a worker) has happened waits for it
// with runUntil(pred, bound) instead, whatever the length of the turn.
inline void turn(double seconds) {
    serveQueued();
    ns::RunLoop::current().runUntil(ns::now() + seconds);
}

// Serves this thread's run loop as serveQueued does, the clock standing still (a test's manual
// clock is not moved), until `done` holds: for work another thread hands back to this one (a
// picture decoded off the main thread). At most `limitSeconds` of real time.
inline bool serveUntil(const std::function<bool()>& done, double limitSeconds = 60) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    for (;;) {
        serveQueued();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace testsupport
