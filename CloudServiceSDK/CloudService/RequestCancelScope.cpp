// The calling thread's request cancel (see RequestCancelScope.h).
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"

#include <utility>

namespace {

thread_local RequestCancel* currentRequestCancel = nullptr;

}  // namespace

RequestCancelScope::RequestCancelScope(std::shared_ptr<RequestCancel> cancel)
    : cancel_(std::move(cancel)), previous_(currentRequestCancel) {
    if (cancel_) currentRequestCancel = cancel_.get();
}

RequestCancelScope::~RequestCancelScope() {
    if (cancel_) currentRequestCancel = previous_;
}

RequestCancel* RequestCancelScope::current() { return currentRequestCancel; }
