#pragma once
// Run loops, the main thread, performs on the main thread, detached threads.
//
// Every thread may have a RunLoop. The main thread is whichever thread first runs the main
// run loop (RunLoop::main().run...() or RunLoop::setMainThread()); in tests, the test thread.
// Run loops are re-entrant: a nested run inside work done on the main thread still serves
// timers, queued main-queue blocks, delayed performs and performs from other threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ns {

class RunLoop {
public:
    using Block = std::function<void()>;
    using TimerId = std::uint64_t;  // 0 is never a valid id

    // The calling thread's run loop, created on first use.
    static RunLoop& current();
    // The main thread's run loop.
    static RunLoop& main();
    // Declares the calling thread the main thread (tests call it once per test fixture).
    static void setMainThread();
    static bool isMainThread();

    // Queues a block; thread-safe; wakes the loop. Blocks run in FIFO order.
    void perform(Block block);
    // A one-shot delayed perform (performSelector:afterDelay:); cancel with cancelTimer.
    TimerId performAfter(double delaySeconds, Block block);
    // A timer that first fires after intervalSeconds, again every intervalSeconds if repeats.
    TimerId addTimer(double intervalSeconds, bool repeats, Block block);
    // Cancels a timer or delayed perform; safe from any thread and from inside the timer.
    void cancelTimer(TimerId id);

    // Runs the loop once: serves everything that is due; when nothing was due, waits up to
    // maxSeconds (clock time) for something to arrive and serves it. Returns true if at least
    // one source (block or timer) ran. Equivalent of runMode:beforeDate: with date now+max.
    bool runOnce(double maxSeconds);
    // Runs until the clock reaches date (seconds since 1970) or stop() is called.
    void runUntil(double date);
    // Runs until pred() holds (checked after each served source) or the clock reaches date.
    // Returns pred().
    bool runUntil(const std::function<bool()>& pred, double date);
    // Runs until stop().
    void run();
    // Runs while this loop has a timer or delayed perform pending (queued blocks are served
    // meanwhile) and returns once the last one fired or was cancelled, or on stop(); at once
    // when none is pending. A worker thread's loop that only serves its timers ends this way.
    void runWhileTimers();
    // Makes the innermost run()/runUntil() return; thread-safe. No effect when none is running.
    void stop();
    // Wakes a waiting runOnce() without queuing anything; thread-safe.
    void wakeUp();

    // Number of pending blocks plus timers (for tests and diagnostics).
    std::size_t pendingCount() const;
    // How many runOnce() of this loop are under way on the thread that runs it: 1 in a block or
    // timer the outermost turn serves, more inside a nested run (code waiting in runUntil or in a
    // synchronous request's slices).
    int servingDepth() const;

    // For a host that waits on an event source of its own (a desktop window's events) rather
    // than in runOnce(): the clock date by which the loop has work (now when blocks are
    // queued, else the earliest timer's date), nullopt when nothing is pending; and a hook
    // called whenever something is queued, a timer added, or wakeUp()/stop() called, from
    // the calling thread and outside the loop's lock, so that the host can end its wait.
    // An empty hook removes it.
    std::optional<double> nextEventDate() const;
    void setWakeUpHook(std::function<void()> hook);
    // Puts another hook in place for a while and gives back the one it replaced, so that code
    // that waits on this thread in a loop of its own can put the host's hook back afterwards.
    using WakeUpHook = std::shared_ptr<const std::function<void()>>;
    WakeUpHook exchangeWakeUpHook(WakeUpHook hook);
    // The same host's wait inside nested runs: while a waiter is set, a runOnce() of this loop
    // that finds nothing due and would wait (a synchronous request's slices, runUntil) calls
    // waiter(date) instead of waiting on the loop's own signal. The waiter draws what changed,
    // waits for the host's events no longer than until `date` (clock date; +inf: until one
    // comes), returning early when the wake-up hook fires, and delivers them; it answers whether
    // it delivered any. One that did ends the runOnce() as wakeUp() would, so that the waiting
    // code looks at its condition again (a cancel button the person pressed). Called on the
    // thread that runs the loop, outside the loop's lock; an empty waiter removes it.
    using Waiter = std::function<bool(double date)>;
    void setWaiter(Waiter waiter);

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

private:
    RunLoop();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend struct RunLoopAccess;
};

// performSelectorOnMainThread:withObject:waitUntilDone:. With wait from the main thread the
// block runs at once; with wait from another thread the caller blocks until the main run
// loop has run it (which it does also inside nested slices).
void performOnMain(RunLoop::Block block, bool waitUntilDone);

// Hands block to enqueue, which must run it on another thread (or later on this one's run
// loop from another thread), and waits until it has run, also when it throws.
void runAndWait(const std::function<void(RunLoop::Block)>& enqueue, RunLoop::Block block);

// NSThread stand-in.
class Thread {
public:
    // Starts a detached thread that runs block (it may use RunLoop::current()).
    static void detach(std::function<void()> block, const std::string& name = {});
    static bool isMainThread() { return RunLoop::isMainThread(); }
    // sleepForTimeInterval:, through the platform clock.
    static void sleepForTimeInterval(double seconds);
};

}  // namespace ns
