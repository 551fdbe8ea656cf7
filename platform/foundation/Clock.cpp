#include "platform/foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ns {

namespace {

// Longest single real wait; longer waits (up to "forever") are taken in steps of this.
constexpr double kMaxRealWait = 3600.0;
// With auto-advance: how long a waiter gives the other threads (real time) before it decides
// that everyone is idle and lets the clock jump to its deadline.
constexpr auto kAutoAdvanceGrace = std::chrono::milliseconds(2);
// Without auto-advance, waiters re-check the clock at least this often (real time), which
// covers an advance() that happens between a waiter's check and its wait.
constexpr auto kManualSlice = std::chrono::milliseconds(5);

std::chrono::duration<double> seconds(double s) {
    return std::chrono::duration<double>(s);
}

}  // namespace

// ---------------------------------------------------------------- SystemClock

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonicNow() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleepFor(double s) {
    while (s > 0) {  // also false for NaN
        double step = std::min(s, kMaxRealWait);
        std::this_thread::sleep_for(seconds(step));
        s -= step;
    }
}

bool SystemClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double deadline,
                            const std::function<bool()>& pred) {
    // The deadline on the monotonic clock: the wall clock set forward or back meanwhile does not
    // end the wait early or stretch it.
    const double end = monotonicAtDate(deadline);
    while (!pred()) {
        double remaining = end - monotonicNow();
        if (!(remaining > 0)) return pred();
        cv.wait_for(lock, seconds(std::min(remaining, kMaxRealWait)));
    }
    return true;
}

// ---------------------------------------------------------------- ManualClock

struct ManualClock::State {
    mutable std::mutex m;
    std::condition_variable sleepers;  // threads in sleepFor()
    // Condition variables of threads in waitUntil(), with how many threads wait on each.
    std::unordered_map<std::condition_variable*, int> waiters;
    double now = 0;
    bool autoAdvance = true;
    double totalSlept = 0;
    double monotonicBehind = 0;
    int sleeping = 0;  // threads inside sleepFor()

    // With m held: wakes every thread that waits on this clock. The registered condition
    // variables are alive while m is held (waiters unregister under m before they return).
    void wakeAll() {
        sleepers.notify_all();
        for (auto& [cv, n] : waiters) cv->notify_all();
    }
    void registerWaiter(std::condition_variable* cv) { ++waiters[cv]; }
    void unregisterWaiter(std::condition_variable* cv) {
        auto it = waiters.find(cv);
        if (it != waiters.end() && --it->second == 0) waiters.erase(it);
    }
};

ManualClock::ManualClock(double start, bool autoAdvance, double monotonicBehind) : state_(std::make_shared<State>()) {
    state_->now = start;
    state_->autoAdvance = autoAdvance;
    state_->monotonicBehind = monotonicBehind;
}

double ManualClock::now() const {
    std::lock_guard<std::mutex> g(state_->m);
    return state_->now;
}

double ManualClock::monotonicNow() const {
    std::lock_guard<std::mutex> g(state_->m);
    return state_->now - state_->monotonicBehind;
}

void ManualClock::sleepFor(double s) {
    if (!(s > 0)) return;
    std::unique_lock<std::mutex> g(state_->m);
    state_->totalSlept += s;
    double target = state_->now + s;
    for (;;) {
        if (state_->now >= target) return;
        if (state_->autoAdvance) {
            state_->now = target;
            state_->wakeAll();
            return;
        }
        ++state_->sleeping;
        state_->sleepers.wait(g);
        --state_->sleeping;
    }
}

bool ManualClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double deadline,
                            const std::function<bool()>& pred) {
    State& st = *state_;
    for (;;) {
        if (pred()) return true;
        bool autoAdvance;
        {
            std::lock_guard<std::mutex> g(st.m);
            if (st.now >= deadline || std::isnan(deadline)) return pred();
            autoAdvance = st.autoAdvance && std::isfinite(deadline);
            st.registerWaiter(&cv);
        }
        std::cv_status status = cv.wait_for(lock, autoAdvance ? kAutoAdvanceGrace : kManualSlice);
        bool satisfied = pred();
        std::lock_guard<std::mutex> g(st.m);
        st.unregisterWaiter(&cv);
        if (satisfied) return true;
        // A whole grace went by with nothing to do: time flies to the deadline.
        if (autoAdvance && status == std::cv_status::timeout && st.autoAdvance && st.now < deadline) {
            st.now = deadline;
            st.wakeAll();
        }
    }
}

void ManualClock::advance(double s) {
    std::lock_guard<std::mutex> g(state_->m);
    state_->now += s;
    state_->wakeAll();
}

void ManualClock::setNow(double t) {
    std::lock_guard<std::mutex> g(state_->m);
    state_->now = t;
    state_->wakeAll();
}

void ManualClock::setAutoAdvance(bool on) {
    std::lock_guard<std::mutex> g(state_->m);
    state_->autoAdvance = on;
    state_->wakeAll();
}

bool ManualClock::autoAdvance() const {
    std::lock_guard<std::mutex> g(state_->m);
    return state_->autoAdvance;
}

int ManualClock::sleepingThreadCount() const {
    std::lock_guard<std::mutex> g(state_->m);
    return state_->sleeping;
}

double ManualClock::totalSlept() const {
    std::lock_guard<std::mutex> g(state_->m);
    return state_->totalSlept;
}

// ---------------------------------------------------------------- the current clock

namespace {

struct ClockRegistry {
    std::mutex m;
    std::shared_ptr<Clock> current;
    // Every clock ever installed stays alive: a thread may still be inside a wait on a clock
    // that a test has already replaced, and clock() hands out plain references.
    std::vector<std::shared_ptr<Clock>> retired;
    std::atomic<Clock*> raw{nullptr};
    std::vector<std::function<void()>> listeners;
};

ClockRegistry& registry() {
    static ClockRegistry* r = [] {
        auto* reg = new ClockRegistry;  // never destroyed: detached threads may use it at exit
        reg->current = std::make_shared<SystemClock>();
        reg->retired.push_back(reg->current);
        reg->raw = reg->current.get();
        return reg;
    }();
    return *r;
}

}  // namespace

namespace detail {
// Called (outside any clock lock) whenever another clock is installed, so that threads waiting
// on the previous clock can start over with the new one.
void addClockChangeListener(std::function<void()> listener) {
    auto& r = registry();
    std::lock_guard<std::mutex> g(r.m);
    r.listeners.push_back(std::move(listener));
}
}  // namespace detail

Clock& clock() {
    return *registry().raw.load(std::memory_order_acquire);
}

void setClock(std::shared_ptr<Clock> c) {
    auto& r = registry();
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard<std::mutex> g(r.m);
        if (!c) c = r.retired.front();  // the system clock installed first
        bool known = false;
        for (auto& old : r.retired) known = known || old == c;
        if (!known) r.retired.push_back(c);
        r.current = c;
        r.raw.store(c.get(), std::memory_order_release);
        listeners = r.listeners;
    }
    for (auto& l : listeners) l();
}

std::shared_ptr<Clock> currentClock() {
    auto& r = registry();
    std::lock_guard<std::mutex> g(r.m);
    return r.current;
}

double now() {
    return clock().now();
}

void sleepFor(double s) {
    clock().sleepFor(s);
}

ScopedClock::ScopedClock(std::shared_ptr<Clock> c) : previous_(currentClock()) {
    setClock(std::move(c));
}

ScopedClock::~ScopedClock() {
    setClock(std::move(previous_));
}

}  // namespace ns
