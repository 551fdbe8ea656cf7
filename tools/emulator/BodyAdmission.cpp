#include "tools/emulator/BodyAdmission.h"

#include <algorithm>

#include "tools/emulator/Connection.h"
#include "tools/emulator/Protocol.h"

namespace emu {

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
    auto check = [sessionOf = sessionsOf(hooks), budget = hooks.bodies, maxBody = std::move(maxBody),
                  more = std::move(more)](const Request& head) -> Admission {
        const auto session = sessionOf(head.header("Authorization").value_or(""));
        if (!session) return {errorResponse(401, "PE003", "Not authorized."), nullptr};
        if (session->second == 1) return {errorResponse(403, "PE006", "The user may not sign in."), nullptr};
        if (session->second == 2) return {errorResponse(403, "SuspendAccount", "The account is suspended."), nullptr};
        // A chunked body announces no length: it may run to the server's bound.
        const bool chunked = head.header("Transfer-Encoding").has_value();
        const std::uint64_t length = chunked ? kMaxRequestBody : head.bodyLength;
        if (head.bodyLength > maxBody(head)) return {errorResponse(413, "EntityTooLarge", "The request body is too large."), nullptr};
        if (more) {
            if (auto refused = more(head, session->first)) return {std::move(*refused), nullptr};
        }
        if (length == 0) return {};
        auto hold = budget->reserve(session->first.companyCode + '\n' + session->first.userId, length);
        if (!hold) {
            Response busy = errorResponse(503, "SlowDown", "Too much is being sent at once; try again.");
            busy.headers.emplace_back("Retry-After", "1");
            return {std::move(busy), nullptr};
        }
        return {std::nullopt, std::move(hold)};
    };
    return [check = std::move(check), finish = hooks.finish](const Request& head) {
        Admission admission = check(head);
        if (admission.refusal && finish) admission.refusal = finish(head, std::move(*admission.refusal));
        return admission;
    };
}

}  // namespace emu
