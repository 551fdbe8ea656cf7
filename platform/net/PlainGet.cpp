#include "platform/net/PlainGet.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/net/HttpRequest.h"

namespace ns::net {

namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

Error plainGetError(std::int64_t code, const char* text) {
    return Error{kHttpErrorDomain, code, Value::dictionary({{kLocalizedDescriptionKey, Value(std::string(text))}})};
}

}  // namespace

bool isPlainGetAddress(const std::string& url) {
    std::size_t rest = 0;
    if (startsWithNoCase(url, "https://")) {
        rest = 8;
    } else if (startsWithNoCase(url, "http://")) {
        rest = 7;
    } else {
        return false;
    }
    // A host must follow; no control characters or blanks anywhere.
    if (url.size() <= rest || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return false;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

PlainGetResult plainGet(const std::string& url, const PlainGetLimits& limits) {
    PlainGetResult result;
    if (!isPlainGetAddress(url)) {
        result.error = plainGetError(kUnableToCreateRequestError, "not an http or https address");
        return result;
    }
    auto request = HttpRequest::create(url);
    request->setMethod("GET");
    request->setTimeoutSeconds(limits.connectTimeoutSeconds);
    request->setMaxMemoryBodySize(limits.maxBodyBytes);
    request->setRedirectPolicy(HttpRequest::RedirectPolicy::FollowAll);
    request->setValidatesSecureCertificate(limits.validatesSecureCertificate);

    struct Waiter {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    auto waiter = std::make_shared<Waiter>();
    request->setCompletionCallback([waiter](HttpRequest&) {
        std::lock_guard<std::mutex> hold(waiter->lock);
        waiter->finished = true;
        waiter->done.notify_all();
    });
    if (!request->start()) {
        result.error = plainGetError(kUnableToCreateRequestError, "the transfer did not start");
        return result;
    }
    {
        std::unique_lock<std::mutex> hold(waiter->lock);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(limits.totalTimeoutSeconds));
        if (!waiter->done.wait_until(hold, deadline, [&] { return waiter->finished; })) {
            hold.unlock();
            request->cancel();
            hold.lock();
            waiter->done.wait(hold, [&] { return waiter->finished; });
            result.error = plainGetError(kRequestTimedOutError, kRequestTimedOutText);
            return result;
        }
    }
    if (request->error()) {
        result.error = request->error();
        return result;
    }
    // A body over the bound fails the transfer above; this guards an answer that says less than it sends.
    if (static_cast<std::int64_t>(request->responseData().size()) > limits.maxBodyBytes) {
        result.error = plainGetError(kConnectionFailureError, "the answer is too large");
        return result;
    }
    result.status = request->responseStatusCode();
    result.body = request->takeResponseData();
    return result;
}

}  // namespace ns::net
