#pragma once
// Grand Central Dispatch stand-in: the main queue (drained by the main run loop, always
// deferred, even when called from the main thread), global concurrent queues (a thread pool),
// named serial queues, dispatch_after, dispatch_once; and NSOperationQueue with a maximum
// number of concurrent operations.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ns::dispatch {

using Block = std::function<void()>;

class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(Block block) = 0;
    // Runs block on the queue and waits for it. On the main queue from the main thread it
    // runs at once.
    virtual void sync(Block block) = 0;
    virtual std::string label() const = 0;
};

Queue& mainQueue();
// Priority is accepted for symmetry with the original API and otherwise ignored. The pool adds a
// thread whenever every thread is busy (up to a cap), so a block may wait for another block.
// sync() on it runs the block on the calling thread.
Queue& globalQueue(int priority = 0);
// A serial queue: blocks run one at a time, in order, on a worker thread.
std::shared_ptr<Queue> makeSerialQueue(const std::string& label);
// A concurrent queue of its own that runs at most `width` (at least 1) of its blocks at a time,
// in the order they came, on the global queue's threads: work that takes much memory each time
// (decoding pictures) is not multiplied by the pool's growth. Its blocks count as the global
// queue's for drainGlobalQueues, those still waiting for their turn included. sync() waits for
// the block's turn and its end; from one of the queue's own blocks it runs the block in place.
std::shared_ptr<Queue> makeConcurrentQueue(const std::string& label, int width);

// Runs block on queue after delaySeconds of clock time. On the main queue it is a timer of the
// main run loop. A serial queue is kept alive until the block is handed over; any other queue
// must outlive the delay.
void after(double delaySeconds, Queue& queue, Block block);

inline void mainAsync(Block b) { mainQueue().async(std::move(b)); }
inline void globalAsync(Block b) { globalQueue().async(std::move(b)); }

// dispatch_once.
using OnceFlag = std::once_flag;
template <class F>
void once(OnceFlag& flag, F&& f) {
    std::call_once(flag, std::forward<F>(f));
}

// Waits until every block queued so far on the global queues has finished (tests).
void drainGlobalQueues();

// The same, for at most `seconds` of real time (the application's end: its workers must not run on
// into the destruction of statics); true when the queues ran dry in time. Called on the main
// thread, it serves the main run loop meanwhile, so a worker waiting for the main thread is not
// left waiting.
bool drainGlobalQueues(double seconds);

}  // namespace ns::dispatch

namespace ns {

class Operation {
public:
    virtual ~Operation() = default;
    virtual void main() = 0;
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    std::atomic<bool> cancelled_{false};
};

class OperationQueue {
public:
    explicit OperationQueue(int maxConcurrentOperationCount = -1);  // -1: no limit
    ~OperationQueue();  // waits for running operations, drops queued ones
    void setMaxConcurrentOperationCount(int n);
    int maxConcurrentOperationCount() const;
    void addOperation(std::shared_ptr<Operation> op);
    void addOperation(std::function<void()> block);
    void cancelAllOperations();  // cancels queued and running operations
    void waitUntilAllOperationsAreFinished();
    std::size_t operationCount() const;  // queued plus running

    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace ns
