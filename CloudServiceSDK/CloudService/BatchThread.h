#pragma once
// BatchThread: the worker of the upload queue. runBatch starts one detached thread that takes the
// entries from the head of the engine's queue one after the other, runs each command through the
// engine and drops, re-queues or keeps the entry by its result:
//   1            done: the entry is dropped; its server path is reported in "BatchCommandCompleted"
//   29           the local file is gone: dropped without retry
//   22 on a "/SHAREFILE/" target: the engine's convertToDefaultUploadSet, then to the end of the
//                queue without a pause
//   4            cancelled: stays at the head with the offset its upload saved
//   8, 11, 16, 19  the engine's stopBatch: the queue stays stopped until forceStartBatch
//   any other    to the end of the queue with a new command file, then a pause of 10 s
// Every pass begins with a pause of 1 s. Pauses go through ns::clock().
//
// At most one worker runs: batchFlag is set in one atomic step, and a worker that was stopped
// but is still finishing its command carries on when runBatch sets batchFlag again before it
// looks. The worker holds the engine while it runs; the BatchThread itself only refers to it, so
// an engine that is released ends up destroyed once its worker has finished.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Value.h"

class CloudService;
class CloudServiceCommand;

class BatchThread : public std::enable_shared_from_this<BatchThread> {
public:
    // Names of the queue's notifications.
    static constexpr const char* kBatchCommandCompletedNotification = "BatchCommandCompleted";
    // Seconds before every pass and after a failed upload.
    static constexpr double kPassPause = 1.0;
    static constexpr double kRetryPause = 10.0;

    // initWithBatchService: the engine must be held by a std::shared_ptr for a worker to start.
    // An engine makes its BatchThread before it is shared, so it hands itself over with
    // setBatchService on first use.
    BatchThread() = default;
    explicit BatchThread(std::weak_ptr<CloudService> service);
    // Keeps the engine when none is kept yet (engine copies share the first engine's worker).
    void setBatchServiceIfUnset(const std::weak_ptr<CloudService>& service);
    ~BatchThread();
    BatchThread(const BatchThread&) = delete;
    BatchThread& operator=(const BatchThread&) = delete;

    // Sets batchFlag and lowers the stop flag when batchFlag was clear, then starts a worker
    // unless one is still alive (it carries on). Nothing when batchFlag was already set, or when
    // mayStart (asked under the same lock as stopBatch takes) answers false: a stop that comes
    // while a start is decided either is seen by it or clears the flag after it.
    void runBatch(const std::function<bool()>& mayStart = {});
    // Raises the stop flag and clears batchFlag; a running worker ends after its command.
    void stopBatch();
    // Tests only: whether a thread holds the lock that runBatch decides under and stopBatch
    // takes (asked from a thread that does not hold it).
    bool decisionLockHeldForTesting() const;
    bool batchFlag() const { return batchFlag_.load(); }
    // This queue's stop flag: raised when the queue is stopped, lowered when its worker starts.
    // An upload of this queue waiting off the main thread ends with result 4 when it sees it
    // raised (and lowers it). Each queue has its own: stopping one engine's queue never cuts off
    // another engine's upload.
    std::atomic<bool>& stopFlag() const { return *stopFlag_; }
    const std::shared_ptr<std::atomic<bool>>& sharedStopFlag() const { return stopFlag_; }
    // A worker thread is running (it may be finishing a command after a stop).
    bool isWorkerAlive() const;
    // Blocks until no worker runs or the real time-out (seconds) passes; true when none runs.
    // For shutting down and for tests; the wait is a plain condition wait, not a clock sleep.
    bool waitUntilWorkerEnds(double timeoutSeconds) const;
    // Tests only: called on the worker once each command it ran has ended, before the queue
    // takes its result (a test holds a worker there, inside an upload whose transfer a stop
    // ended). An empty hook removes it.
    static void setCommandEndedHookForTesting(std::function<void(const std::shared_ptr<CloudServiceCommand>&)> hook);

private:
    // One run of the worker loop, on its own thread.
    void batchThread(std::shared_ptr<CloudService> service);
    // Posts "BatchCommandCompleted" for the paths done (and empties the list), then ends the
    // worker unless batchFlag was set again; true when it ended.
    bool finishOrCarryOn(ns::Value::Array& completed);
    // With workerLock_ held.
    void workerEnded();

    std::weak_ptr<CloudService> service_;  // under workerLock_
    std::atomic<bool> batchFlag_{false};
    const std::shared_ptr<std::atomic<bool>> stopFlag_ = std::make_shared<std::atomic<bool>>(false);
    mutable std::mutex workerLock_;
    mutable std::condition_variable workerEnded_;
    bool workerAlive_ = false;
};
