/*
 * Plays the push service by asking a relay over HTTP for queued payloads and handing them to the
 * application. The constructor fixes the permission answer and the device token, then, given a
 * relay URL, starts a repeating timer that calls poll(). An answer arrives on the network thread
 * and hops to the main queue, where it is parsed and delivered one payload at a time. State is
 * shared with those callbacks through weak pointers, so an answer may outlive the client.
 */
#include "app/PushRelayClient.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "platform/security/Digest.h"
#include "platform/security/Random.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/UserNotificationCenter.h"

namespace host {

namespace {

// A stored token of another length is replaced; in the poll path the 32 bytes become 64 hex
// digits.
constexpr std::size_t kTokenBytes = 32;
// Payloads are a few levels deep; anything deeper is refused unread.
constexpr int kMaxPayloadNesting = 32;

// Whether the JSON text nests arrays and objects no deeper than maxDepth. Checked before parsing:
// the parsed value is converted (and freed) recursively, and a hostile answer could nest 100,000
// levels deep. Brackets inside strings do not count.
bool nestingWithin(const std::string& text, int maxDepth) {
    // With maxDepth 1, [[1]] fails at its second bracket, while ["[["] passes because the inner
    // brackets are text. True does not mean valid JSON: unbalanced brackets are left for the
    // parser to refuse.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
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

// Recurses once per level, so call it only on text that passed nestingWithin(). The parser stores
// 5 as unsigned and -5 as signed, hence the two integer cases. Null becomes an empty Value.
ns::Value toValue(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::object: {
        ns::Value::Dictionary dict;
        for (const auto& [key, value] : json.items()) dict[key] = toValue(value);
        return ns::Value(std::move(dict));
    }
    case nlohmann::json::value_t::array: {
        ns::Value::Array list;
        for (const auto& value : json) list.push_back(toValue(value));
        return ns::Value(std::move(list));
    }
    case nlohmann::json::value_t::string:
        return ns::Value(json.get<std::string>());
    case nlohmann::json::value_t::boolean:
        return ns::Value(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return ns::Value(json.get<long long>());
    case nlohmann::json::value_t::number_unsigned:
        return ns::Value(json.get<unsigned long long>());
    case nlohmann::json::value_t::number_float:
        return ns::Value(json.get<double>());
    default:
        return ns::Value();
    }
}

}  // namespace

// Apart from the object so that a late answer can test whether the client still exists. Touched on
// the main thread only.
struct PushRelayClient::State {
    std::optional<std::string> relayURL;
    std::string tokenText;
    ns::RunLoop::TimerId timer = 0;
    std::shared_ptr<ns::net::HttpRequest> polling;  // the poll on its way
    bool alive = true;
};

// Strips the scheme, one trailing slash and the port, then compares what is left: localhost:8080/
// becomes localhost. The match is exact, so capitals or other spellings of loopback are refused.
std::string PushRelayClient::checkRelayURL(const std::string& url) {
    // HTTPS as the demo's emulator speaks it (its certificate trusted through CC_CA_FILE), or
    // plain HTTP.
    std::string scheme = url.starts_with("https://") ? "https://" : "http://";
    if (!url.starts_with(scheme)) return "the push relay must be an http:// or https:// address";
    std::string rest = url.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    // An @ would make the text before it user info: localhost:1@other reads as localhost here but
    // connects to other.
    if (rest.find('/') != std::string::npos || rest.find('@') != std::string::npos)
        return "the push relay address takes a host and a port only";
    std::string host = rest;
    if (host.starts_with("[")) {
        // IPv6 addresses contain colons, so the cut is at the bracket. Without a closing one, npos
        // + 1 wraps to 0 and the empty host is refused.
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host != "127.0.0.1" && host != "localhost" && host != "[::1]") return "the push relay must be on loopback";
    return {};
}

// All or nothing: one entry that is not an object discards the whole answer. An empty array is
// valid and gives an empty list.
std::optional<std::vector<ns::Value>> PushRelayClient::parsePayloads(const std::string& text) {
    if (!nestingWithin(text, kMaxPayloadNesting)) return std::nullopt;
    // The false turns exceptions off; bad text comes back as a discarded value instead.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<ns::Value> payloads;
    for (const auto& entry : json) {
        if (!entry.is_object()) return std::nullopt;
        payloads.push_back(toValue(entry));
    }
    return payloads;
}

ns::Data PushRelayClient::installationToken() {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    const ns::Value stored = defaults->objectForKey(kDeviceTokenKey);
    if (const ns::Data* data = stored.asData(); data && data->size() == kTokenBytes) return *data;
    ns::Data token = ns::randomBytes(kTokenBytes);
    defaults->setObject(ns::Value(token), kDeviceTokenKey);
    defaults->synchronize();
    return token;
}

void PushRelayClient::deliver(const ns::Value& payload) {
    auto& center = ui::UserNotificationCenter::current();
    if (center.delegate()) {
        center.presentNotification({"push", payload, true});
    } else {
        ui::ApplicationDriver::receiveRemoteNotification(payload);
    }
}

PushRelayClient::PushRelayClient(std::optional<std::string> relayURL, bool allow)
    : state_(std::make_shared<State>()) {
    // The permission answer and token are set even without a relay; only the polling depends on
    // the URL.
    const ns::Data token = installationToken();
    ui::UserNotificationCenter::current().setAuthorizationAnswer(allow);
    ui::ApplicationDriver::setRemoteNotificationDeviceToken(token);
    if (!relayURL) return;
    state_->relayURL = std::move(relayURL);
    // poll() appends a path that starts with a slash, so a trailing one here would double it.
    if (!state_->relayURL->empty() && state_->relayURL->back() == '/') state_->relayURL->pop_back();
    state_->tokenText = ns::hexString(token.data(), token.size());
    // The timer captures this, so the destructor has to cancel it.
    state_->timer = ns::RunLoop::main().addTimer(kPollSeconds, true, [this] { poll(); });
}

PushRelayClient::~PushRelayClient() {
    // An answer already queued on the main queue then finds the state gone or alive false, and
    // delivers nothing.
    state_->alive = false;
    if (state_->polling) state_->polling->cancel();
    if (state_->timer) ns::RunLoop::main().cancelTimer(state_->timer);
}

void PushRelayClient::poll() {
    // One poll at a time: a timer turn that meets a pending poll is skipped, not queued. Past this
    // line relayURL must be set.
    if (state_->polling || !ui::Application::sharedApplication().isRegisteredForRemoteNotifications()) return;
    auto request = ns::net::HttpRequest::create(*state_->relayURL + "/push/poll/" + state_->tokenText);
    request->setTimeoutSeconds(10);
    request->setBackgroundPoll(true);  // an input script's `await idle` does not wait for it
    request->setUseEnvironmentProxy(false);
    // The token is part of the path, so the request stays with the configured relay.
    request->setFollowRedirects(false);
    request->setMaxMemoryBodySize(1 << 20);
    state_->polling = request;
    // The state owns the request and the request owns this callback; a strong pointer here would
    // close a cycle.
    std::weak_ptr<State> weak = state_;
    request->setCompletionCallback([weak](ns::net::HttpRequest& done) {
        const bool ok = done.responseStatusCode() == 200;
        std::string body = ok ? done.responseString() : std::string();
        // The network thread only copies out the status and body.
        ns::dispatch::mainAsync([weak, ok, body = std::move(body)] {
            auto state = weak.lock();
            if (!state || !state->alive) return;
            // Cleared before the status check, so a failed poll does not block the next one.
            state->polling.reset();
            if (!ok) return;  // the relay is away: asked again at the next turn
            if (auto payloads = parsePayloads(body)) {
                for (const auto& payload : *payloads) deliver(payload);
            }
        });
    });
    // A request that did not start must not stay in polling, or every later poll would be turned
    // away.
    if (!request->start()) state_->polling.reset();
}

}  // namespace host
