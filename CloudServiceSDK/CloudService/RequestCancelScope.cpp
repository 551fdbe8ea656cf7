// The calling thread's request cancel (see RequestCancelScope.h).
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"

namespace {

thread_local RequestCancel* currentRequestCancel = nullptr;

// Every cancel alive, for cancelEveryWait(); and whether new ones are born cancelled.
std::mutex liveRequestCancelsMutex;
std::vector<RequestCancel*>& liveRequestCancels() {
    static std::vector<RequestCancel*> cancels;
    return cancels;
}
bool everyRequestCancelRaised = false;  // under liveRequestCancelsMutex

}  // namespace

RequestCancel::RequestCancel() {
    std::lock_guard lock(liveRequestCancelsMutex);
    liveRequestCancels().push_back(this);
    if (everyRequestCancelRaised) {
        cancelled_.store(true);
        waitFlag_.store(true);
    }
}

RequestCancel::~RequestCancel() {
    std::lock_guard lock(liveRequestCancelsMutex);
    auto& cancels = liveRequestCancels();
    cancels.erase(std::remove(cancels.begin(), cancels.end(), this), cancels.end());
}

void RequestCancel::cancelEveryWait() {
    // Held while cancelling: a cancel cannot be destroyed meanwhile (its destructor waits here).
    std::lock_guard lock(liveRequestCancelsMutex);
    everyRequestCancelRaised = true;
    for (RequestCancel* cancel : liveRequestCancels()) {
        cancel->cancel();
        cancel->stoppedWrites()->abandon();
    }
}

void RequestCancel::waitsMayRunAgain() {
    std::lock_guard lock(liveRequestCancelsMutex);
    everyRequestCancelRaised = false;
}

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

// ------------------------------------------------------------------------------------------------
// The writes of a wait

void StoppedWrites::watch(ns::net::HttpRequest& request) {
    {
        std::lock_guard lock(mutex_);
        underWay_.push_back(request.shared_from_this());
    }
    std::weak_ptr<StoppedWrites> weak = weak_from_this();
    request.setCompletionCallback([weak](ns::net::HttpRequest& done) {
        auto writes = weak.lock();
        if (!writes) return;
        const int status = done.responseStatusCode();
        {
            std::lock_guard lock(writes->mutex_);
            auto& underWay = writes->underWay_;
            const auto it = std::find_if(underWay.begin(), underWay.end(),
                                         [&done](const auto& request) { return request.get() == &done; });
            if (it == underWay.end()) return;
            underWay.erase(it);
            if (done.isCancelled() || status == 0) ++writes->unknown_;
            else if (status >= 200 && status < 300) ++writes->made_;
            else ++writes->notMade_;
        }
        writes->ended();
    });
}

StoppedWriteOutcome StoppedWrites::outcomeLocked() const {
    if (unknown_ > 0 || (made_ > 0 && notMade_ > 0)) return StoppedWriteOutcome::Unknown;
    return made_ > 0 ? StoppedWriteOutcome::Made : StoppedWriteOutcome::NotMade;
}

void StoppedWrites::ended() {
    std::function<void(StoppedWriteOutcome)> settled;
    StoppedWriteOutcome outcome;
    {
        std::lock_guard lock(mutex_);
        if (!settled_ || !underWay_.empty()) return;
        outcome = outcomeLocked();
        settled.swap(settled_);
    }
    ns::performOnMain([settled = std::move(settled), outcome] { settled(outcome); }, false);
}

void StoppedWrites::whenSettled(std::function<void(StoppedWriteOutcome)> settled) {
    {
        std::lock_guard lock(mutex_);
        settled_ = std::move(settled);
    }
    ended();
}

void StoppedWrites::abandon() {
    std::vector<std::shared_ptr<ns::net::HttpRequest>> underWay;
    {
        std::lock_guard lock(mutex_);
        underWay = underWay_;
    }
    for (const auto& request : underWay) request->cancel();
}
