// The calling thread's request cancel (see RequestCancelScope.h).
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"

#include <utility>

#include "platform/foundation/Clock.h"

namespace {

thread_local RequestCancel* currentRequestCancel = nullptr;

}  // namespace

void RequestCancel::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_.store(true);
        waitFlag_.store(true);
    }
    woken_.notify_all();
}

bool RequestCancel::pause(double seconds) {
    std::unique_lock lock(mutex_);
    ns::Clock& clock = ns::clock();
    return clock.waitUntil(woken_, lock, clock.now() + seconds, [this] { return cancelled_.load(); });
}

RequestCancelScope::RequestCancelScope(std::shared_ptr<RequestCancel> cancel)
    : cancel_(std::move(cancel)), previous_(currentRequestCancel) {
    if (cancel_) currentRequestCancel = cancel_.get();
}

RequestCancelScope::~RequestCancelScope() {
    if (cancel_) currentRequestCancel = previous_;
}

RequestCancel* RequestCancelScope::current() { return currentRequestCancel; }
