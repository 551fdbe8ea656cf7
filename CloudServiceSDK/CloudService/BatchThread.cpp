#include "CloudServiceSDK/CloudService/BatchThread.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace {

namespace R = CloudServiceResult;

constexpr const char* kShareFilePrefix = "/SHAREFILE/";

std::optional<std::string> remoteFileName(const CloudService::Command& command) {
    auto in = command->inputParameter();
    return in ? in->remoteFileName() : std::nullopt;
}

bool stopsTheQueue(std::int64_t result) {
    return result == R::kStorageFull || result == R::kTooLarge || result == R::kNotAuthorized ||
           result == R::kServerError;
}

}  // namespace

BatchThread::BatchThread(std::weak_ptr<CloudService> service) : service_(std::move(service)) {}

BatchThread::~BatchThread() = default;

void BatchThread::setBatchServiceIfUnset(const std::weak_ptr<CloudService>& service) {
    std::lock_guard guard(workerLock_);
    if (service_.expired()) service_ = service;
}

void BatchThread::runBatch(const std::function<bool()>& mayStart) {
    std::shared_ptr<CloudService> service;
    {
        std::lock_guard guard(workerLock_);
        service = service_.lock();
        if (!service) return;
        if (mayStart && !mayStart()) return;
        if (batchFlag_.exchange(true)) return;
        stopFlag_->store(false);
        // A worker that was stopped but is still finishing its command sees the flag set again
        // and carries on.
        if (workerAlive_) return;
        workerAlive_ = true;
    }
    auto self = shared_from_this();
    ns::Thread::detach(
        [self, service = std::move(service)]() mutable { self->batchThread(std::move(service)); },
        "upload-queue");
}

void BatchThread::stopBatch() {
    // Under the lock that runBatch decides under: a start decided before this stop is undone by
    // it, one decided after sees what the caller set before calling (the engine's stop flag).
    std::lock_guard guard(workerLock_);
    stopFlag_->store(true);
    batchFlag_.store(false);
}

bool BatchThread::decisionLockHeldForTesting() const {
    if (!workerLock_.try_lock()) return true;
    workerLock_.unlock();
    return false;
}

bool BatchThread::isWorkerAlive() const {
    std::lock_guard guard(workerLock_);
    return workerAlive_;
}

bool BatchThread::waitUntilWorkerEnds(double timeoutSeconds) const {
    std::unique_lock guard(workerLock_);
    return workerEnded_.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                                 [this] { return !workerAlive_; });
}

void BatchThread::workerEnded() {
    // Called with workerLock_ held.
    workerAlive_ = false;
    workerEnded_.notify_all();
}

bool BatchThread::finishOrCarryOn(ns::Value::Array& completed) {
    if (!completed.empty()) {
        ns::Notification notification;
        notification.name = kBatchCommandCompletedNotification;
        notification.objectValue = ns::Value(std::move(completed));
        completed.clear();
        ns::NotificationCenter::defaultCenter().post(notification);
    }
    std::lock_guard guard(workerLock_);
    // runBatch may have set the flag again meanwhile, counting on this worker.
    if (batchFlag_.load()) return false;
    workerEnded();
    return true;
}

namespace {

std::mutex& batchCommandEndedHookLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(const std::shared_ptr<CloudServiceCommand>&)>& batchCommandEndedHook() {
    static std::function<void(const std::shared_ptr<CloudServiceCommand>&)> hook;
    return hook;
}

}  // namespace

void BatchThread::setCommandEndedHookForTesting(std::function<void(const std::shared_ptr<CloudServiceCommand>&)> hook) {
    std::lock_guard guard(batchCommandEndedHookLock());
    batchCommandEndedHook() = std::move(hook);
}

void BatchThread::batchThread(std::shared_ptr<CloudService> service) {
    ns::Value::Array completed;
    if (finishOrCarryOn(completed)) return;

    for (;;) {
        ns::sleepFor(kPassPause);

        CloudService::Command command;
        bool done = false;
        while (!done) command = service->popCommand(done);

        if (!command) {
            // The queue is empty. Decided under the worker lock, so that a command queued and
            // started meanwhile is either seen here or starts a new worker.
            {
                std::lock_guard guard(workerLock_);
                if (service->getRunnableCount() != 0 && batchFlag_.load()) continue;
                batchFlag_.store(false);
            }
            auto delegate = service->delegate();
            auto selector = service->didBatchFinishSelector();
            if (delegate && selector) {
                std::weak_ptr<CloudServiceDelegate> weakDelegate = delegate;
                delegate.reset();
                ns::performOnMain(
                    [weakDelegate, selector, result = service->batchResult()] {
                        if (auto d = weakDelegate.lock()) ((*d).*selector)(result);
                    },
                    false);
            }
            if (finishOrCarryOn(completed)) return;
            continue;
        }

        if (!CurrentNetworkStatus::reachable()) {
            // The command is not run; its entry stays at the head.
            batchFlag_.store(false);
            if (finishOrCarryOn(completed)) return;
            continue;
        }

        service->doCommand(command);
        std::function<void(const std::shared_ptr<CloudServiceCommand>&)> ended;
        {
            std::lock_guard guard(batchCommandEndedHookLock());
            ended = batchCommandEndedHook();
        }
        if (ended) ended(command);
        const std::int64_t result = command->commandRes();
        // A new file refused as existing may be this very upload, finished just before the
        // process ended and sent again: then it has ended (looked at outside the queue's lock).
        const bool alreadyThere =
            result == R::kRenameConflict && command->postOrPut() != 0 && service->uploadIsOnServer(command);
        bool pause = false;
        bool stopTheQueue = false;
        {
            std::lock_guard guard(service->batchLock());
            auto queue = service->batchQueue();
            const auto task = command->task();
            const bool queued = task && std::find(queue->begin(), queue->end(), task) != queue->end();
            // A cancelled entry's result is ignored: nothing is removed or queued again.
            if (queued) {
                const auto remote = remoteFileName(command);
                if (result == R::kSuccess || alreadyThere) {
                    completed.emplace_back(remote.value_or(""));
                    // As a finished upload does, its own copy goes (the entry after it).
                    if (alreadyThere) {
                        auto in = command->inputParameter();
                        const std::string local = in && in->localFileName() ? in->usableLocalFileName().value_or("") : "";
                        if (!local.empty() && CloudService::isDeletableWorkFile(local)) PathLocalStore::deleteFile(local);
                    }
                    service->delCommand(task);
                } else if (result == R::kLocalFileMissing) {
                    service->delCommand(task);
                } else if (result == R::kGone && remote && ns::hasPrefix(*remote, kShareFilePrefix)) {
                    service->convertToDefaultUploadSet(command);
                    service->requeueCommand(command);
                } else if (result == R::kCancelled) {
                    // Stays at the head with the offset its upload saved.
                } else if (stopsTheQueue(result)) {
                    stopTheQueue = true;
                } else {
                    service->requeueCommand(command);
                    pause = true;
                }
            }
        }
        // Outside the queue's lock: the stop takes the worker lock, which is never taken inside it.
        if (stopTheQueue) {
            service->stopBatch();
            // The other refusals that stop the queue are said by the upload itself (the server's
            // storage full, a file too large, the device or account refused).
            if (result == R::kServerError) service->sayUploadStoppedByServer(command);
        }
        if (pause) ns::sleepFor(kRetryPause);

        if (!batchFlag_.load() && finishOrCarryOn(completed)) return;
    }
}
