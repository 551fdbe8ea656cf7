#pragma once
// The one clock of the process. Every sleep, timer, delayed perform and timed wait goes
// through it, so that tests can put a ManualClock in its place and run long retry pauses
// in microseconds without changing the code under test.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ns {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970 (wall time).
    virtual double now() const = 0;
    // Seconds on a scale that moves with this clock's time but is never set: the system's
    // monotonic clock for the system clock, so that a wall clock set forward or back while a wait
    // or a timer runs (the network's time service, a person, a machine that got its date late)
    // neither ends it early nor stretches it; the clock's own time for other clocks. Only
    // differences of it mean anything. Waits and timers reckon their deadlines on it.
    virtual double monotonicNow() const { return now(); }
    // The clock date (as now() reads) at which monotonicNow() reaches `monotonic`.
    double dateAtMonotonic(double monotonic) const { return now() + (monotonic - monotonicNow()); }
    // The point of monotonicNow() at which now() reaches `date`, reckoned once: a wall clock set
    // afterwards no longer moves it.
    double monotonicAtDate(double date) const { return monotonicNow() + (date - now()); }
    // Blocks the calling thread for the given number of clock seconds.
    virtual void sleepFor(double seconds) = 0;
    // Waits on cv (with lock held by the caller) until pred() holds or the clock reaches
    // deadline (seconds since 1970; reckoned on monotonicNow() from the call on). Returns
    // pred(). Spurious wake-ups are handled here.
    virtual bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double deadline,
                           const std::function<bool()>& pred) = 0;
};

// The system clock.
class SystemClock final : public Clock {
public:
    double now() const override;
    double monotonicNow() const override;
    void sleepFor(double seconds) override;
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double deadline,
                   const std::function<bool()>& pred) override;
};

// A clock for tests. Time moves only by advance()/setNow(), or, with auto-advance on, by
// itself whenever a thread sleeps or waits for a deadline: a sleep moves it at once, a wait
// whose predicate stays false for a short real grace (2 ms, for other threads to act) makes
// it jump to the deadline (time flies while everyone is idle), so a 15-second pause costs
// nothing. Waits without a finite deadline never move it. Its monotonic time moves with its wall
// time, `monotonicBehind` seconds behind it: a test that gives the two scales different origins, as
// the system clock's have, shows a date and a monotonic time taken one for the other.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1'700'000'000.0, bool autoAdvance = true, double monotonicBehind = 0);
    double now() const override;
    double monotonicNow() const override;
    void sleepFor(double seconds) override;
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double deadline,
                   const std::function<bool()>& pred) override;
    void advance(double seconds);
    void setNow(double t);
    void setAutoAdvance(bool on);
    bool autoAdvance() const;
    // Total clock seconds that sleepFor() was asked for (what tests assert retry pauses on).
    double totalSlept() const;
    // Threads blocked in sleepFor() right now (with auto-advance off), so a test can wait
    // until a sleeper has taken its deadline before it moves the clock.
    int sleepingThreadCount() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The current clock (a SystemClock unless a test set another).
Clock& clock();
// Installs a clock for the whole process; nullptr puts the system clock back. Clocks once
// installed are kept until the process ends (a thread may still wait on one). Pending run-loop
// timers and delayed dispatches keep the time they had left on the previous clock.
void setClock(std::shared_ptr<Clock> c);
std::shared_ptr<Clock> currentClock();

// Shorthands through the current clock.
double now();
void sleepFor(double seconds);

// Installs a clock for the lifetime of the object (tests).
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> c);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<Clock> previous_;
};

}  // namespace ns
