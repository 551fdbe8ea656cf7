#include "tools/emulator/PushRelay.h"

#include <nlohmann/json.hpp>

#include "tools/emulator/Protocol.h"

namespace emu {

namespace {

constexpr const char* kSendPrefix = "/push/send/";
constexpr const char* kPollPrefix = "/push/poll/";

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
        const auto payload = nlohmann::json::parse(request.body, nullptr, false);
        if (payload.is_discarded() || !payload.is_object()) return json(400, {{"error", "the payload is no JSON object"}});
        const std::size_t queued = send({*company, *user}, payload.dump());
        if (queued == 0) return json(404, {{"error", "the user has no registered push token"}});
        return json(200, {{"queued", queued}});
    });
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
