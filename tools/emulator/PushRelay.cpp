#include "tools/emulator/PushRelay.h"

#include <nlohmann/json.hpp>

#include "tools/emulator/BodyAdmission.h"
#include "tools/emulator/Protocol.h"

namespace emu {

namespace {

constexpr const char* kSendPrefix = "/push/send/";
constexpr const char* kPollPrefix = "/push/poll/";
// A payload is a few levels deep; anything deeper is refused unread.
constexpr int kMaxPayloadNesting = 32;

// Whether the JSON text nests arrays and objects no deeper than maxDepth. Checked before parsing:
// the parsed value is converted (and freed) recursively, and a hostile answer could nest 100,000
// levels deep. Brackets inside strings do not count.
bool nestingWithin(const std::string& text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Response json(int status, const nlohmann::json& body) {
    return Response::text(status, body.dump(), "application/json");
}

}  // namespace

PushRelay::PushRelay(Server& server, StorageEndpoint& storage) : storage_(storage) {
    server.addRoute("POST", kSendPrefix, [this](const Request& request) {
        const std::string rest = request.path.substr(std::string(kSendPrefix).size());
        const auto slash = rest.find('/');
        if (slash == std::string::npos) return json(400, {{"error", "expected /push/send/<company>/<user>"}});
        const auto company = percentDecode(rest.substr(0, slash));
        const auto user = percentDecode(rest.substr(slash + 1));
        if (!company || !user || company->empty() || user->empty() || user->find('/') != std::string::npos)
            return json(400, {{"error", "bad company or user"}});
        // Only a signed-in user of the same company may notify its users.
        const auto sender = storage_.authorizedUser(request);
        if (!sender) return json(401, {{"error", "not authorized"}});
        if (sender->companyCode != *company) return json(403, {{"error", "another company"}});
        if (!nestingWithin(request.body, kMaxPayloadNesting))
            return json(400, {{"error", "the payload is nested too deep"}});
        const auto payload = nlohmann::json::parse(request.body, nullptr, false);
        if (payload.is_discarded() || !payload.is_object()) return json(400, {{"error", "the payload is no JSON object"}});
        const std::size_t queued = send({*company, *user}, payload.dump());
        if (queued == 0) return json(404, {{"error", "the user has no registered push token"}});
        return json(200, {{"queued", queued}});
    });
    // A payload is a small JSON object: a larger body is refused at its head, never read.
    for (const char* prefix : {kSendPrefix, kPollPrefix}) {
        server.addAdmission(prefix, smallBodyAdmission([] { return Response::text(413, "The payload is too large.\n"); }));
    }
    server.addRoute("GET", kPollPrefix, [this](const Request& request) {
        const auto token = percentDecode(request.path.substr(std::string(kPollPrefix).size()));
        if (!token || token->empty()) return json(400, {{"error", "expected /push/poll/<token>"}});
        nlohmann::json list = nlohmann::json::array();
        for (const auto& payload : take(*token)) list.push_back(nlohmann::json::parse(payload));
        return json(200, list);
    });
}

std::size_t PushRelay::send(const UserRef& user, const std::string& payloadJson) {
    const auto tokens = storage_.tree().pushTokens(user);
    std::lock_guard guard(lock_);
    for (const auto& token : tokens) queued_[token.token].push_back(payloadJson);
    return tokens.size();
}

std::vector<std::string> PushRelay::take(const std::string& token) {
    std::lock_guard guard(lock_);
    auto it = queued_.find(token);
    if (it == queued_.end()) return {};
    std::vector<std::string> payloads = std::move(it->second);
    queued_.erase(it);
    return payloads;
}

}  // namespace emu
