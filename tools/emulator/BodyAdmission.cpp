#include "tools/emulator/BodyAdmission.h"

#include <algorithm>
#include <vector>

#include "tools/emulator/Connection.h"
#include "tools/emulator/Protocol.h"

namespace emu {

namespace {

// What a chunked body holds of the budget: reserved a step ahead of what it has sent.
constexpr std::uint64_t kChunkedStep = 1u << 20;
struct ChunkedHold {
    std::uint64_t bytes = 0;
    std::vector<std::shared_ptr<void>> parts;
};

}  // namespace

std::shared_ptr<void> BodyBudget::reserve(const std::string& userKey, std::uint64_t n) {
    std::lock_guard lock(mutex_);
    std::uint64_t& mine = held_[userKey];
    if (n > perUser_ - std::min(mine, perUser_) || n > inAll_ - std::min(total_, inAll_)) {
        if (mine == 0) held_.erase(userKey);
        return nullptr;
    }
    mine += n;
    total_ += n;
    return std::shared_ptr<void>(new char, [self = shared_from_this(), userKey, n](char* p) {
        delete p;
        std::lock_guard lock(self->mutex_);
        auto it = self->held_.find(userKey);
        if (it != self->held_.end()) {
            it->second -= std::min(it->second, n);
            if (it->second == 0) self->held_.erase(it);
        }
        self->total_ -= std::min(self->total_, n);
    });
}

std::uint64_t BodyBudget::held(const std::string& userKey) const {
    std::lock_guard lock(mutex_);
    auto it = held_.find(userKey);
    return it == held_.end() ? 0 : it->second;
}

void BodyBudget::setLimits(std::uint64_t perUser, std::uint64_t inAll) {
    std::lock_guard lock(mutex_);
    perUser_ = perUser;
    inAll_ = inAll;
}

SessionLookup sessionsOf(const StorageService::Hooks& hooks) {
    return [lookup = hooks.accountForAuthorization](const std::string& authorization)
               -> std::optional<std::pair<UserRef, int>> {
        auto account = lookup(authorization);
        if (!account) return std::nullopt;
        return std::pair{UserRef{account->account.companyCode, account->account.userId},
                         account->disabled ? 1 : account->suspended ? 2 : 0};
    };
}

Server::AdmissionCheck signedInAdmission(const StorageService::Hooks& hooks, BodyLimit maxBody,
                                         FurtherAdmission more) {
    auto busy = [] {
        Response answer = errorResponse(503, "SlowDown", "Too much is being sent at once; try again.");
        answer.headers.emplace_back("Retry-After", "1");
        return answer;
    };
    auto check = [sessionOf = sessionsOf(hooks), budget = hooks.bodies, maxBody = std::move(maxBody),
                  more = std::move(more), busy, finish = hooks.finish](const Request& head) -> Admission {
        // The route's bound comes first: a body too long is refused before anyone is asked who sent it.
        const std::uint64_t limit = maxBody(head);
        if (head.bodyLength > limit) return {errorResponse(413, "EntityTooLarge", "The request body is too large."), nullptr};
        const auto session = sessionOf(head.header("Authorization").value_or(""));
        if (!session) return {errorResponse(401, "PE003", "Not authorized."), nullptr};
        if (session->second == 1) return {errorResponse(403, "PE006", "The user may not sign in."), nullptr};
        if (session->second == 2) return {errorResponse(403, "SuspendAccount", "The account is suspended."), nullptr};
        if (more) {
            if (auto refused = more(head, session->first)) return {std::move(*refused), nullptr};
        }
        const std::string userKey = session->first.companyCode + '\n' + session->first.userId;
        if (head.header("Transfer-Encoding").has_value()) {
            // A chunked body announces no length: it is bounded by the route as it comes, and holds
            // what it has sent so far (a step ahead), not the whole bound at once.
            auto held = std::make_shared<ChunkedHold>();
            Admission admission;
            admission.bodyLimit = std::max<std::uint64_t>(limit, 1);
            admission.hold = held;
            admission.grow = [weak = std::weak_ptr<ChunkedHold>(held), budget, userKey, limit, busy, finish,
                              head](std::uint64_t received) -> std::optional<Response> {
                auto hold = weak.lock();
                if (!hold || received <= hold->bytes) return std::nullopt;
                std::uint64_t want = std::max(received, std::min(limit, received + kChunkedStep));
                auto part = budget->reserve(userKey, want - hold->bytes);
                if (!part && want > received) {
                    want = received;
                    part = budget->reserve(userKey, want - hold->bytes);
                }
                if (!part) return finish ? finish(head, busy()) : busy();
                hold->bytes = want;
                hold->parts.push_back(std::move(part));
                return std::nullopt;
            };
            return admission;
        }
        if (head.bodyLength == 0) return {};
        auto hold = budget->reserve(userKey, head.bodyLength);
        if (!hold) return {busy(), nullptr};
        return {std::nullopt, std::move(hold)};
    };
    return [check = std::move(check), finish = hooks.finish](const Request& head) {
        Admission admission = check(head);
        if (admission.refusal && finish) admission.refusal = finish(head, std::move(*admission.refusal));
        return admission;
    };
}

}  // namespace emu

namespace emu {

Server::AdmissionCheck smallBodyAdmission(std::function<Response()> refusal, std::uint64_t maxBytes) {
    return [refusal = std::move(refusal), maxBytes](const Request& head) -> Admission {
        if (head.bodyLength <= maxBytes && !head.header("Transfer-Encoding")) return {};
        return {refusal ? refusal() : errorResponse(413, "EntityTooLarge", "The request body is too large."), nullptr};
    };
}

void installRootPage(Server& server, std::string text) {
    server.addRoute("GET", "/", [text = std::move(text)](const Request& request) {
        if (request.path != "/") return Response::text(404, "No route for GET " + request.path + "\n");
        return Response::text(200, text);
    });
    server.addAdmission("/", smallBodyAdmission({}, 0));
}

}  // namespace emu
