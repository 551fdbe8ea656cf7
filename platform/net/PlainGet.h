#pragma once
// A plain GET of an address from outside (a picture a service links to): no headers of the
// caller's, no credentials and no cookies, only http and https (the first address and every
// redirection), a connect time-out, a time-out for the whole transfer and a bound on the body.
// A transfer that breaks any of these fails (status 0 with the error) and keeps no body, as does
// one whose group (PlainGetCancel) is cancelled.
//
// Blocking: call it from a worker thread (it waits on its own, without a run loop). Any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ns::net {

class HttpRequest;

// The end of a group of plain GETs (a screen's page fetches): once cancelled, the transfers under
// way end at once and later ones of the group fail without going out. Any thread.
class PlainGetCancel {
public:
    void cancel();
    bool cancelled() const;

private:
    friend struct PlainGetCancelEntry;
    mutable std::mutex lock_;
    bool cancelled_ = false;
    std::vector<std::weak_ptr<HttpRequest>> underWay_;
};

struct PlainGetLimits {
    // No progress at all (connecting included) for this long fails the transfer.
    double connectTimeoutSeconds = 15;
    // The whole transfer, redirections included.
    double totalTimeoutSeconds = 60;
    std::int64_t maxBodyBytes = 16ll * 1024 * 1024;
    bool validatesSecureCertificate = true;
    // The group the transfer belongs to (none: it ends only by its own limits).
    std::shared_ptr<PlainGetCancel> cancel;
};

struct PlainGetResult {
    // 0 when no answer came (refused address, failed or cut transfer).
    int status = 0;
    Data body;
    std::optional<Error> error;
};

// Whether an address is one plainGet fetches (http or https, with a host).
bool isPlainGetAddress(const std::string& url);

PlainGetResult plainGet(const std::string& url, const PlainGetLimits& limits = {});

}  // namespace ns::net
