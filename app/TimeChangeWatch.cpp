/*
 * Samples the wall clock, the monotonic clock and the local date on a repeating timer and notifies
 * when two successive samples disagree. start() takes the baseline, check() compares with it and
 * replaces it, and stop() cancels the timer.
 */
#include "app/TimeChangeWatch.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/foundation/Clock.h"
#include "platform/uikit/controllers/ApplicationDriver.h"

namespace host {

TimeChangeWatch::TimeChangeWatch(Reader reader, std::function<void()> notify)
    : reader_(reader ? std::move(reader) : Reader(&TimeChangeWatch::readClocks)),
      notify_(notify ? std::move(notify) : std::function<void()>([] { ui::ApplicationDriver::significantTimeChange(); })) {}

TimeChangeWatch::~TimeChangeWatch() {
    // The timer's callback captures this, so it must be cancelled before the object goes.
    stop();
}

TimeChangeWatch::Reading TimeChangeWatch::readClocks() {
    Reading reading;
    reading.wall = ns::clock().now();
    reading.monotonic =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(std::floor(reading.wall));
    std::tm local{};
    localtime_r(&seconds, &local);
    reading.localDay = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    return reading;
}

bool TimeChangeWatch::isSignificant(const Reading& before, const Reading& after) {
    if (after.localDay != before.localDay) return true;
    // In normal running both clocks advance alike, 5 - 5 = 0; a wall clock set back ten minutes
    // gives -595 - 5 = -600, which fabs also catches.
    const double drift = (after.wall - before.wall) - (after.monotonic - before.monotonic);
    return std::fabs(drift) > kJumpTolerance;
}

void TimeChangeWatch::start() {
    if (running_) return;
    running_ = true;
    last_ = reader_();
    timer_ = ns::RunLoop::main().addTimer(kCheckInterval, true, [this] { check(); });
}

void TimeChangeWatch::stop() {
    if (!running_) return;
    running_ = false;
    ns::RunLoop::main().cancelTimer(timer_);
    timer_ = {};
}

void TimeChangeWatch::check() {
    const Reading now = reader_();
    const bool changed = isSignificant(last_, now);
    // Replaced before notifying, so one jump is reported once.
    last_ = now;
    if (changed) notify_();
}

}  // namespace host
