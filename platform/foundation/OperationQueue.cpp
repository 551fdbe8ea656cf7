#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"

namespace ns {

namespace {

class BlockOperation final : public Operation {
  public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
    void main() override {
        if (block_) block_();
    }

  private:
    std::function<void()> block_;
};

}  // namespace

// Workers are threads of their own, as many as the maximum allows and the work needs; a worker
// ends when the queue runs dry or the maximum went down below the number of workers.
struct OperationQueue::Impl : std::enable_shared_from_this<Impl> {
    mutable std::mutex m;
    std::condition_variable idle;  // signalled when an operation finishes
    std::deque<std::shared_ptr<Operation>> queued;
    std::vector<std::shared_ptr<Operation>> running;
    int maxConcurrent = -1;
    std::size_t workers = 0;

    static thread_local Impl* tCurrent;  // the queue whose operation this thread runs

    std::size_t limit() const {
        return maxConcurrent < 0 ? std::numeric_limits<std::size_t>::max()
                                 : static_cast<std::size_t>(maxConcurrent);
    }

    // With m held.
    void startWorkers() {
        while (workers < limit() && workers < running.size() + queued.size()) {
            ++workers;
            std::thread([self = shared_from_this()] { self->work(); }).detach();
        }
    }

    void work() {
        tCurrent = this;
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            if (queued.empty() || workers > limit()) {
                --workers;
                break;
            }
            std::shared_ptr<Operation> op = std::move(queued.front());
            queued.pop_front();
            running.push_back(op);
            lock.unlock();
            if (!op->isCancelled()) op->main();
            lock.lock();
            running.erase(std::find(running.begin(), running.end(), op));
            lock.unlock();
            op.reset();  // the operation goes outside the lock
            lock.lock();
            idle.notify_all();
        }
        tCurrent = nullptr;
    }
};

thread_local OperationQueue::Impl* OperationQueue::Impl::tCurrent = nullptr;

OperationQueue::OperationQueue(int maxConcurrentOperationCount) : impl_(std::make_shared<Impl>()) {
    impl_->maxConcurrent = maxConcurrentOperationCount;
}

OperationQueue::~OperationQueue() {
    std::deque<std::shared_ptr<Operation>> dropped;
    std::unique_lock<std::mutex> lock(impl_->m);
    dropped.swap(impl_->queued);
    // Destroyed from one of its own operations: that one cannot be waited for.
    std::size_t self = Impl::tCurrent == impl_.get() ? 1 : 0;
    impl_->idle.wait(lock, [&] { return impl_->running.size() <= self; });
    lock.unlock();
}

void OperationQueue::setMaxConcurrentOperationCount(int n) {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->maxConcurrent = n;
    impl_->startWorkers();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->maxConcurrent;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> op) {
    if (!op) return;
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->queued.push_back(std::move(op));
    impl_->startWorkers();
}

void OperationQueue::addOperation(std::function<void()> block) {
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

void OperationQueue::cancelAllOperations() {
    std::lock_guard<std::mutex> g(impl_->m);
    for (auto& op : impl_->queued) op->cancel();
    for (auto& op : impl_->running) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock<std::mutex> lock(impl_->m);
    std::size_t self = Impl::tCurrent == impl_.get() ? 1 : 0;
    impl_->idle.wait(lock, [&] { return impl_->queued.empty() && impl_->running.size() <= self; });
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->queued.size() + impl_->running.size();
}

}  // namespace ns
