#include "platform/foundation/RunLoop.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"

namespace ns {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
// Shortest period of a repeating timer.
constexpr double kMinRepeatInterval = 1e-4;

std::atomic<std::uint64_t> gNextTimerId{1};

// The main thread. Written by setMainThread() or by the first thread that runs the main loop.
// A default-constructed id (no thread) until then.
std::atomic<std::thread::id> gMainThreadId{};

}  // namespace

struct RunLoop::Impl {
    struct Timer {
        TimerId id = 0;
        double deadline = 0;
        double interval = 0;
        bool repeats = false;
        bool firing = false;  // its block is running (a nested pass must not fire it again)
        Block block;
    };

    struct QueuedBlock {
        std::uint64_t seq;
        Block block;
    };

    mutable std::mutex m;
    std::condition_variable cv;
    std::deque<QueuedBlock> queue;
    std::uint64_t nextSeq = 1;
    std::map<TimerId, std::shared_ptr<Timer>> timers;
    bool wakeRequested = false;  // wakeUp(), stop()
    bool timersChanged = false;  // a timer was added: a waiting loop recomputes its deadline
    bool stopRequested = false;  // consumed by the innermost run()/runUntil()
    int runDepth = 0;            // active run()/runUntil() calls
    std::atomic<int> servingDepth{0};  // active runOnce() calls (the loop's own thread)
    std::shared_ptr<const std::function<void()>> wakeUpHook;  // see setWakeUpHook
    std::shared_ptr<const Waiter> waiter;                     // see setWaiter

    // Calls the host's hook, if any; without m held.
    void callWakeUpHook() {
        std::shared_ptr<const std::function<void()>> hook;
        {
            std::lock_guard<std::mutex> g(m);
            hook = wakeUpHook;
        }
        if (hook) (*hook)();
    }

    // The clock the timer deadlines are reckoned in, on its monotonic scale (a wall clock set
    // forward fires no timer early). When a test installs another clock, the pending timers keep
    // the time they had left rather than their absolute deadlines.
    Clock* timeBase = nullptr;

    void wake() {
        wakeRequested = true;
        cv.notify_all();
    }

    // With m held. Answers the current clock's monotonic time, the scale of timer deadlines.
    double rebasedNow() {
        Clock* c = &clock();
        double now = c->monotonicNow();
        if (timeBase != c) {
            if (timeBase) {
                double shift = now - timeBase->monotonicNow();  // clocks are never destroyed
                for (auto& [id, t] : timers) t->deadline += shift;
            }
            timeBase = c;
        }
        return now;
    }

    // Earliest deadline of a timer that may fire (not firing already), or +inf.
    double earliestDeadline() const {
        double d = kForever;
        for (const auto& [id, t] : timers) {
            if (!t->firing) d = std::min(d, t->deadline);
        }
        return d;
    }

    // Fires timers due at the start of the pass (each at most once, in deadline order), then
    // runs the blocks queued before the pass began (FIFO). Returns whether anything ran.
    bool servePass() {
        bool ran = false;
        double passNow;
        std::vector<std::pair<double, TimerId>> due;
        std::uint64_t lastSeq;
        {
            std::lock_guard<std::mutex> g(m);
            passNow = rebasedNow();
            for (const auto& [id, t] : timers) {
                if (!t->firing && t->deadline <= passNow) due.emplace_back(t->deadline, id);
            }
            lastSeq = nextSeq - 1;
        }
        std::sort(due.begin(), due.end());
        for (const auto& [deadline, id] : due) {
            std::shared_ptr<Timer> t;
            {
                std::lock_guard<std::mutex> g(m);
                auto it = timers.find(id);
                // Cancelled, fired by a nested pass meanwhile, or running: skip.
                if (it == timers.end() || it->second->firing || it->second->deadline > passNow) continue;
                t = it->second;
                if (t->repeats) {
                    t->firing = true;
                    t->deadline += t->interval;
                    if (t->deadline <= passNow) t->deadline = passNow + t->interval;  // skip missed fires
                } else {
                    timers.erase(it);
                }
            }
            struct Done {
                Impl* self;
                Timer* t;
                ~Done() {
                    std::lock_guard<std::mutex> g(self->m);
                    t->firing = false;
                }
            } done{this, t.get()};
            ran = true;
            t->block();
        }
        for (;;) {
            Block block;
            {
                std::lock_guard<std::mutex> g(m);
                if (queue.empty() || queue.front().seq > lastSeq) break;
                block = std::move(queue.front().block);
                queue.pop_front();
            }
            ran = true;
            if (block) block();
        }
        return ran;
    }

    bool runOnce(double maxSeconds) {
        if (servePass()) return true;
        // Deadlines on the monotonic scale of the clock (see rebasedNow); waits are handed clock
        // dates.
        const double end = clock().monotonicNow() + std::max(0.0, std::isnan(maxSeconds) ? 0.0 : maxSeconds);
        for (;;) {
            bool woken;
            {
                std::unique_lock<std::mutex> lock(m);
                const double now = rebasedNow();
                double deadline = std::min(end, earliestDeadline());
                const double deadlineDate = clock().dateAtMonotonic(deadline);
                if (waiter && deadline > now && queue.empty() && !wakeRequested && !timersChanged) {
                    // The host waits on its own events; it is told of work queued meanwhile
                    // through the wake-up hook, which ends its wait.
                    const auto hostWait = waiter;
                    lock.unlock();
                    const bool delivered = (*hostWait)(deadlineDate);
                    lock.lock();
                    woken = wakeRequested || delivered;
                    wakeRequested = false;
                    timersChanged = false;
                    lock.unlock();
                    if (servePass()) return true;
                    if (woken || clock().monotonicNow() >= end) return false;
                    continue;
                }
                clock().waitUntil(cv, lock, deadlineDate,
                                  [this] { return !queue.empty() || wakeRequested || timersChanged; });
                woken = wakeRequested;
                wakeRequested = false;
                timersChanged = false;
            }
            if (servePass()) return true;
            // An explicit wake-up ends the wait; a new timer only moves the deadline.
            if (woken || clock().monotonicNow() >= end) return false;
        }
    }

    bool consumeStop() {
        std::lock_guard<std::mutex> g(m);
        if (!stopRequested) return false;
        stopRequested = false;
        return true;
    }

    struct Depth {
        Impl* self;
        explicit Depth(Impl* s) : self(s) {
            std::lock_guard<std::mutex> g(self->m);
            ++self->runDepth;
        }
        ~Depth() {
            std::lock_guard<std::mutex> g(self->m);
            if (--self->runDepth == 0) self->stopRequested = false;
        }
    };
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop;  // never destroyed: other threads may perform onto it at exit
    return *loop;
}

RunLoop& RunLoop::current() {
    if (isMainThread()) return main();
    thread_local std::unique_ptr<RunLoop> loop;
    if (!loop) loop.reset(new RunLoop);
    return *loop;
}

void RunLoop::setMainThread() {
    gMainThreadId.store(std::this_thread::get_id());
}

bool RunLoop::isMainThread() {
    return gMainThreadId.load() == std::this_thread::get_id();
}

void RunLoop::perform(Block block) {
    {
        std::lock_guard<std::mutex> g(impl_->m);
        impl_->queue.push_back(Impl::QueuedBlock{impl_->nextSeq++, std::move(block)});
        impl_->cv.notify_all();
    }
    impl_->callWakeUpHook();
}

RunLoop::TimerId RunLoop::performAfter(double delaySeconds, Block block) {
    return addTimer(delaySeconds, false, std::move(block));
}

RunLoop::TimerId RunLoop::addTimer(double intervalSeconds, bool repeats, Block block) {
    if (std::isnan(intervalSeconds) || intervalSeconds < 0) intervalSeconds = 0;
    auto t = std::make_shared<Impl::Timer>();
    t->id = gNextTimerId++;
    t->interval = repeats ? std::max(intervalSeconds, kMinRepeatInterval) : intervalSeconds;
    t->repeats = repeats;
    t->block = std::move(block);
    {
        std::lock_guard<std::mutex> g(impl_->m);
        t->deadline = impl_->rebasedNow() + intervalSeconds;
        impl_->timers.emplace(t->id, t);
        // A waiting loop recomputes its deadline.
        impl_->timersChanged = true;
        impl_->cv.notify_all();
    }
    impl_->callWakeUpHook();
    return t->id;
}

void RunLoop::cancelTimer(TimerId id) {
    std::shared_ptr<Impl::Timer> gone;  // the block is destroyed outside the lock
    std::lock_guard<std::mutex> g(impl_->m);
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) return;
    gone = std::move(it->second);
    impl_->timers.erase(it);
    // A runWhileTimers() waiting on this loop sees that the last timer went.
    if (impl_->timers.empty()) impl_->wake();
}

bool RunLoop::runOnce(double maxSeconds) {
    if (this == &main()) {
        std::thread::id none;
        gMainThreadId.compare_exchange_strong(none, std::this_thread::get_id());
    }
    struct Serving {
        std::atomic<int>& depth;
        ~Serving() { --depth; }
    } serving{impl_->servingDepth};
    ++serving.depth;
    return impl_->runOnce(maxSeconds);
}

int RunLoop::servingDepth() const {
    return impl_->servingDepth.load();
}

void RunLoop::runUntil(double date) {
    runUntil([] { return false; }, date);
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double date) {
    Impl::Depth depth(impl_.get());
    // The date is reckoned on the monotonic clock once, here: a wall clock set forward while the
    // loop runs does not end the run early (nor one set back stretch it). Where a test installs
    // another clock meanwhile, the date is taken on that clock.
    const Clock* const base = &clock();
    const double end = base->monotonicAtDate(date);
    for (;;) {
        if (pred()) return true;
        const Clock& current = clock();
        const double remaining = &current == base ? end - base->monotonicNow() : date - current.now();
        if (!(remaining > 0)) return pred();
        runOnce(remaining);
        if (impl_->consumeStop()) return pred();
    }
}

void RunLoop::run() {
    runUntil(kForever);
}

void RunLoop::runWhileTimers() {
    Impl::Depth depth(impl_.get());
    for (;;) {
        {
            std::lock_guard<std::mutex> g(impl_->m);
            if (impl_->timers.empty()) return;
        }
        runOnce(kForever);
        if (impl_->consumeStop()) return;
    }
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> g(impl_->m);
        if (impl_->runDepth == 0) return;
        impl_->stopRequested = true;
        impl_->wake();
    }
    impl_->callWakeUpHook();
}

void RunLoop::wakeUp() {
    {
        std::lock_guard<std::mutex> g(impl_->m);
        impl_->wake();
    }
    impl_->callWakeUpHook();
}

std::optional<double> RunLoop::nextEventDate() const {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->rebasedNow();
    const Clock& c = clock();
    if (!impl_->queue.empty()) return c.now();
    double earliest = impl_->earliestDeadline();
    if (earliest == kForever) return std::nullopt;
    return c.dateAtMonotonic(earliest);
}

void RunLoop::setWakeUpHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->wakeUpHook = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
}

RunLoop::WakeUpHook RunLoop::exchangeWakeUpHook(WakeUpHook hook) {
    std::lock_guard<std::mutex> g(impl_->m);
    std::swap(impl_->wakeUpHook, hook);
    return hook;
}

void RunLoop::setWaiter(Waiter waiter) {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->waiter = waiter ? std::make_shared<const Waiter>(std::move(waiter)) : nullptr;
}

std::size_t RunLoop::pendingCount() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->queue.size() + impl_->timers.size();
}

// ---------------------------------------------------------------- performOnMain, Thread

void performOnMain(RunLoop::Block block, bool waitUntilDone) {
    if (!waitUntilDone) {
        RunLoop::main().perform(std::move(block));
        return;
    }
    if (RunLoop::isMainThread()) {
        block();
        return;
    }
    runAndWait([](RunLoop::Block b) { RunLoop::main().perform(std::move(b)); }, std::move(block));
}

void runAndWait(const std::function<void(RunLoop::Block)>& enqueue, RunLoop::Block block) {
    struct Waiter {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    auto w = std::make_shared<Waiter>();
    enqueue([w, block = std::move(block)] {
        struct Signal {  // signals also when the block throws
            Waiter& w;
            ~Signal() {
                std::lock_guard<std::mutex> g(w.m);
                w.done = true;
                w.cv.notify_all();
            }
        } signal{*w};
        block();
    });
    std::unique_lock<std::mutex> lock(w->m);
    w->cv.wait(lock, [&] { return w->done; });
}

void Thread::detach(std::function<void()> block, const std::string& name) {
    std::thread t([block = std::move(block), name] {
        if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        block();
    });
    t.detach();
}

void Thread::sleepForTimeInterval(double seconds) {
    ns::sleepFor(seconds);
}

}  // namespace ns
