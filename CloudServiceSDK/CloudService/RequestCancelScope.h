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
#include <memory>
#include <mutex>

class RequestCancel {
public:
    // Any thread.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // The flag one wait watches (taken by the wait it ends; cancelled() stays).
    std::atomic<bool>& waitFlag() { return waitFlag_; }
    // Waits the clock's seconds, less when cancelled meanwhile; answers whether cancelled.
    bool pause(double seconds);

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> waitFlag_{false};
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
