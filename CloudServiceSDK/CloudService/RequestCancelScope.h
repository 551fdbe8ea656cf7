#pragma once
// The cancel of one wait a person sees, which reaches every request made for it, on whatever
// thread: a read on a worker behind the activity overlay, ended by the overlay's Cancel.
//
// While a RequestCancelScope is in effect on a thread, the requests that thread waits for watch
// the scope's cancel in place of the process-wide requestCancelFlag (which is left to the other
// waits). A cancel, once raised, holds for the whole scope: the request under way ends at once,
// every later request of the scope answers "cancelled" without going out, and the pause before
// a failed piece of a download is asked for again ends at once, the piece not asked for.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ns::net {
class HttpRequest;
}

// What became of the writes (requests other than GET and HEAD) that one wait made, learned once
// each has ended: after a cancel, the person is told which it was before the write can be made
// again.
enum class StoppedWriteOutcome {
    NotMade,  // none reached the server as a change: none went out, or each was refused
    Made,     // each one the server took (a 2xx answer)
    Unknown,  // one ended without an answer (cut off, timed out), or some were made and some not
};

// The writes of one wait (shared by its cancel and the requests' completions; any thread).
class StoppedWrites : public std::enable_shared_from_this<StoppedWrites> {
public:
    // A write about to be started for the wait: its end is recorded (a completion of its own is
    // set on it, so it must not be started yet).
    void watch(ns::net::HttpRequest& request);
    // Calls `settled` on the main thread once every write watched has ended (soon when each has),
    // with what became of them. Once; a later call replaces an earlier one not yet called.
    void whenSettled(std::function<void(StoppedWriteOutcome)> settled);
    // Ends the transfers still under way (the program ends): their outcome is Unknown.
    void abandon();

private:
    void ended();
    StoppedWriteOutcome outcomeLocked() const;

    mutable std::mutex mutex_;
    // The writes under way (held until they end, so that a kept transfer lives on); those ended
    // are only counted, so that a long upload's pieces are not kept.
    std::vector<std::shared_ptr<ns::net::HttpRequest>> underWay_;
    std::size_t made_ = 0;
    std::size_t notMade_ = 0;
    std::size_t unknown_ = 0;
    std::function<void(StoppedWriteOutcome)> settled_;
};

class RequestCancel {
public:
    RequestCancel();
    ~RequestCancel();
    RequestCancel(const RequestCancel&) = delete;
    RequestCancel& operator=(const RequestCancel&) = delete;

    // Any thread.
    void cancel();
    // The program is ending (its window was closed): every cancel alive is cancelled, and every
    // one made from now on is born cancelled, until waitsMayRunAgain() (the code that waited has
    // returned to the top, and what the program does on its way out is not to be cancelled).
    static void cancelEveryWait();
    static void waitsMayRunAgain();
    bool cancelled() const { return cancelled_.load(); }
    // The flag one wait watches (taken by the wait it ends; cancelled() stays).
    std::atomic<bool>& waitFlag() { return waitFlag_; }
    // A wait whose writes are to be learned, not cut off: its cancel ends the wait for a write
    // under way and leaves its transfer to end by itself (within the request's own time-out), so
    // that its answer tells whether the server made it (stoppedWrites()). Set before the requests.
    void setKeepsStoppedWrites(bool keep) { keepsStoppedWrites_.store(keep); }
    bool keepsStoppedWrites() const { return keepsStoppedWrites_.load(); }
    const std::shared_ptr<StoppedWrites>& stoppedWrites() const { return stoppedWrites_; }
    // Waits the clock's seconds, less when cancelled meanwhile; answers whether cancelled.
    bool pause(double seconds);

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> waitFlag_{false};
    std::atomic<bool> keepsStoppedWrites_{false};
    std::shared_ptr<StoppedWrites> stoppedWrites_ = std::make_shared<StoppedWrites>();
    std::mutex mutex_;
    std::condition_variable woken_;
};

class RequestCancelScope {
public:
    // No cancel (nullptr): the thread's waits watch what they watched before.
    explicit RequestCancelScope(std::shared_ptr<RequestCancel> cancel);
    ~RequestCancelScope();
    RequestCancelScope(const RequestCancelScope&) = delete;
    RequestCancelScope& operator=(const RequestCancelScope&) = delete;

    // The cancel in effect on the calling thread, if any.
    static RequestCancel* current();
    // Whether the calling thread's scope has been cancelled (false without a scope).
    static bool cancelledHere() {
        const RequestCancel* cancel = current();
        return cancel && cancel->cancelled();
    }

private:
    std::shared_ptr<RequestCancel> cancel_;
    RequestCancel* previous_ = nullptr;
};
