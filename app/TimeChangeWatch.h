#pragma once
// TimeChangeWatch: tells the application of a significant time change, as the system does on a
// tablet: at every local midnight (the date changed) and when the wall clock jumps more than a
// minute against the monotonic clock (the user or the network set the time, or the machine woke
// from a suspend). A repeating timer of the main run loop compares both clocks every few
// seconds and calls ApplicationDriver::significantTimeChange() for each change it sees.
//
// Main thread only. The clocks are injectable for tests.

#include <cstdint>
#include <functional>

#include "platform/foundation/RunLoop.h"

namespace host {

class TimeChangeWatch {
public:
    struct Reading {
        double wall = 0;       // seconds since 1970
        double monotonic = 0;  // seconds, any origin
        std::int64_t localDay = 0;  // yyyymmdd of the wall time in the local zone
    };
    using Reader = std::function<Reading()>;
    static constexpr double kJumpTolerance = 60;
    static constexpr double kCheckInterval = 5;

    // reader: the clocks (default: the platform clock and the monotonic clock); notify: what a
    // change calls (default: ApplicationDriver::significantTimeChange).
    explicit TimeChangeWatch(Reader reader = {}, std::function<void()> notify = {});
    ~TimeChangeWatch();
    TimeChangeWatch(const TimeChangeWatch&) = delete;
    TimeChangeWatch& operator=(const TimeChangeWatch&) = delete;

    void start();
    void stop();
    // Takes a reading and notifies when it shows a change against the last one.
    void check();
    // True when the second reading is a significant change after the first.
    static bool isSignificant(const Reading& before, const Reading& after);
    static Reading readClocks();

private:
    Reader reader_;
    std::function<void()> notify_;
    Reading last_;
    ns::RunLoop::TimerId timer_{};
    bool running_ = false;
};

}  // namespace host
