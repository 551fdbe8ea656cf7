#pragma once
// The signed-in storage client's request time set for a scope (a test of a server that takes the
// connection and never answers: with a long time, only the person's Cancel ends the wait).
#include <memory>

#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"

namespace datatest {

class ScopedRequestTime {
public:
    explicit ScopedRequestTime(double seconds) {
        auto client = commonAppDelegate::cloudSrv();
        adaptor_ = client ? std::dynamic_pointer_cast<RestStorageServiceAdaptor>(client->storage()) : nullptr;
        if (!adaptor_) return;
        saved_ = adaptor_->requestTimeoutSeconds();
        adaptor_->setRequestTimeoutSeconds(seconds);
    }
    ~ScopedRequestTime() {
        if (adaptor_) adaptor_->setRequestTimeoutSeconds(saved_);
    }
    ScopedRequestTime(const ScopedRequestTime&) = delete;
    ScopedRequestTime& operator=(const ScopedRequestTime&) = delete;
    bool set() const { return adaptor_ != nullptr; }

private:
    std::shared_ptr<RestStorageServiceAdaptor> adaptor_;
    double saved_ = 0;
};

}  // namespace datatest
