/*
 * Fetches one address with an HttpRequest and blocks the calling thread until that request's
 * completion callback has run. The address is checked first, then the request is configured,
 * entered in its cancel group and started, in that order. The callback and the waiting thread meet
 * in a small shared state made of a lock, a flag and a condition variable. Both a group cancel and
 * the total time-out end a transfer through HttpRequest::cancel(), after which the callback still
 * has to arrive.
 */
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

// A transfer's place in its group while it is under way.
struct PlainGetCancelEntry {
    // Whether the transfer may go out (the group not cancelled); it is then cancelled with it.
    static bool enter(PlainGetCancel& group, const std::shared_ptr<HttpRequest>& request) {
        // Testing the flag and adding the request under one lock leaves no gap: a concurrent
        // cancelAll() either finds the request in the list or has already set the flag seen here.
        std::lock_guard hold(group.lock_);
        if (group.cancelled_) return false;
        // Entries whose request is gone are dropped on each entry, so a long-lived group does not
        // grow with every fetch.
        std::erase_if(group.underWay_, [](const std::weak_ptr<HttpRequest>& r) { return r.expired(); });
        group.underWay_.push_back(request);
        return true;
    }
    static void cancelAll(PlainGetCancel& group) {
        std::vector<std::weak_ptr<HttpRequest>> underWay;
        {
            std::lock_guard hold(group.lock_);
            group.cancelled_ = true;
            // The list is taken out so that the requests are cancelled without the group's lock
            // held.
            underWay.swap(group.underWay_);
        }
        for (const auto& weak : underWay)
            if (auto request = weak.lock()) request->cancel();
    }
};

void PlainGetCancel::cancel() { PlainGetCancelEntry::cancelAll(*this); }

bool PlainGetCancel::cancelled() const {
    std::lock_guard hold(lock_);
    return cancelled_;
}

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
    // Bytes are read unsigned: as signed chars, those of 0x80 and above would be negative and fail
    // the test against 0x20.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Status and body are filled in at the very end, so each early return leaves status 0 and an empty
// body beside its error.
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
    // The callback holds its own reference, so the lock and the flag stay valid for as long as the
    // request keeps the callback.
    auto waiter = std::make_shared<Waiter>();
    request->setCompletionCallback([waiter](HttpRequest&) {
        std::lock_guard<std::mutex> hold(waiter->lock);
        waiter->finished = true;
        waiter->done.notify_all();
    });
    if (limits.cancel && !PlainGetCancelEntry::enter(*limits.cancel, request)) {
        result.error = plainGetError(kRequestCancelledError, "cancelled");
        return result;
    }
    if (!request->start()) {
        result.error = plainGetError(kUnableToCreateRequestError, "the transfer did not start");
        return result;
    }
    // Cancelled between its entry and its start: it ends now.
    if (limits.cancel && limits.cancel->cancelled()) request->cancel();
    {
        std::unique_lock<std::mutex> hold(waiter->lock);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(limits.totalTimeoutSeconds));
        // The flag, not the notification, decides: a callback that ran before this wait began, or
        // a spurious wake-up, is handled correctly.
        if (!waiter->done.wait_until(hold, deadline, [&] { return waiter->finished; })) {
            // The callback takes this same lock, so it must be free while the request is
            // cancelled, or the callback could not finish.
            hold.unlock();
            request->cancel();
            hold.lock();
            // This wait has no deadline and relies on the cancel leading to the completion
            // callback.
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
