#pragma once
// The system clock with a wall time that a test sets forward, as the network's time service or a
// person may while the program runs; its monotonic time is the system's, never set. For showing
// that a wait or a timer reckoned on the monotonic clock neither ends early nor fires early when
// the wall clock jumps.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/foundation/Clock.h"

namespace testsupport {

class SteppedWallClock final : public ns::Clock {
public:
    double now() const override { return system_.now() + offset_.load(); }
    double monotonicNow() const override { return system_.monotonicNow(); }
    void sleepFor(double seconds) override { system_.sleepFor(seconds); }
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double deadline,
                   const std::function<bool()>& pred) override {
        ++waits_;
        return system_.waitUntil(cv, lock, deadline - offset_.load(), pred);
    }
    // Any thread.
    void setForward(double seconds) { offset_ += seconds; }
    // How many timed waits have begun on this clock: a wait handed a deadline already past (a
    // monotonic time taken for a date) returns at once, and its caller spins.
    long waitsBegun() const { return waits_.load(); }

private:
    ns::SystemClock system_;
    std::atomic<double> offset_{0};
    std::atomic<long> waits_{0};
};

}  // namespace testsupport
