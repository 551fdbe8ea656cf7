#pragma once
// A plain GET of an address from outside (a picture a service links to): no headers of the
// caller's, no credentials and no cookies, only http and https (the first address and every
// redirection), a connect time-out, a time-out for the whole transfer and a bound on the body.
// A transfer that breaks any of these fails (status 0 with the error) and keeps no body.
//
// Blocking: call it from a worker thread (it waits on its own, without a run loop). Any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ns::net {

struct PlainGetLimits {
    // No progress at all (connecting included) for this long fails the transfer.
    double connectTimeoutSeconds = 15;
    // The whole transfer, redirections included.
    double totalTimeoutSeconds = 60;
    std::int64_t maxBodyBytes = 16ll * 1024 * 1024;
    bool validatesSecureCertificate = true;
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
