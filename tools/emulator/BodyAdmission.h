#pragma once
// What the server takes of a request before it reads the body: the signed-in routes answer a
// request without a session (401 PE003) or of a switched-off account (403) at its head, refuse a
// body longer than the route takes (413), and hold every body they read against a budget per user
// and in all (503 with "Retry-After: 1" past either), so that no client, signed in or not, makes
// the server hold more than the budget in memory.
//
//   server.addAdmission("/SCHEDULE", signedInAdmission(hooks, [](const Request&) { return 1u << 20; }));

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tools/emulator/FolderTree.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageService.h"

namespace emu {

class BodyBudget : public std::enable_shared_from_this<BodyBudget> {
public:
    // A user's request bodies in memory at once, and everyone's.
    static constexpr std::uint64_t kPerUser = 512ull << 20;
    static constexpr std::uint64_t kInAll = 1536ull << 20;

    explicit BodyBudget(std::uint64_t perUser = kPerUser, std::uint64_t inAll = kInAll)
        : perUser_(perUser), inAll_(inAll) {}

    // A reservation of n bytes for the user, given back when the last copy of it goes; nothing
    // when it would take the user or everyone past the budget.
    std::shared_ptr<void> reserve(const std::string& userKey, std::uint64_t n);
    std::uint64_t held(const std::string& userKey) const;
    void setLimits(std::uint64_t perUser, std::uint64_t inAll);

private:
    mutable std::mutex mutex_;
    std::uint64_t perUser_;
    std::uint64_t inAll_;
    std::uint64_t total_ = 0;
    std::map<std::string, std::uint64_t> held_;
};

// The signed-in user of an Authorization, and whether the account is switched off (1 disabled,
// 2 suspended, else 0).
using SessionLookup = std::function<std::optional<std::pair<UserRef, int>>(const std::string& authorization)>;
SessionLookup sessionsOf(const StorageService::Hooks& hooks);

// maxBody: the longest body the route takes for this head. more: a further check with the
// signed-in user (an upload's bound on what the user holds), nothing to let the request in.
using BodyLimit = std::function<std::uint64_t(const Request& head)>;
using FurtherAdmission = std::function<std::optional<Response>(const Request& head, const UserRef& user)>;
// Refusals go out as the routes' own answers do (hooks.finish); the budget is hooks.bodies.
Server::AdmissionCheck signedInAdmission(const StorageService::Hooks& hooks, BodyLimit maxBody,
                                         FurtherAdmission more = {});

// The bound of a route that takes no upload: a body past maxBytes, or one of no announced length
// (chunked), is refused at its head (413, or what `refusal` makes), before anything else is asked
// and before a byte of it is read.
inline constexpr std::uint64_t kSmallBodyBytes = 64 * 1024;
Server::AdmissionCheck smallBodyAdmission(std::function<Response()> refusal = {},
                                          std::uint64_t maxBytes = kSmallBodyBytes);

// The program's root page: "GET /" answers `text`, any other path that no route takes 404; and
// every path that no other admission bounds (the root's and the unknown ones) takes no body.
void installRootPage(Server& server, std::string text);

}  // namespace emu
