#pragma once
// PushRelayClient: the push service of the desktop build. A desktop has no push service of its
// own, so cloud-client plays it (--push-relay URL, --notifications allow|deny):
//   - the user's answer to the notification permission request is the --notifications value
//     (allow unless told otherwise);
//   - registering for remote notifications is answered with this installation's device token,
//     32 random bytes made once and kept in the user defaults under "host_push_device_token";
//   - while the application is registered, the relay (the emulator's PushRelay routes, on
//     loopback only) is asked every few seconds for the payloads queued for that token, and
//     each one is delivered as the platform delivers a push: to the user-notification centre's
//     delegate while it has one, else to the application delegate.
//
// Main thread only; the poll's answer arrives on the network thread and is handed to the main
// queue.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace host {

class PushRelayClient {
public:
    static constexpr const char* kDeviceTokenKey = "host_push_device_token";
    static constexpr double kPollSeconds = 2.0;

    // Empty when the URL is an "http://" or "https://" address of a loopback host (127.0.0.1,
    // [::1], localhost) without a path; otherwise what is wrong with it.
    static std::string checkRelayURL(const std::string& url);
    // The payloads of a poll answer (a JSON array of objects); nullopt when it is no such array.
    static std::optional<std::vector<ns::Value>> parsePayloads(const std::string& json);
    // This installation's device token (made and stored on first use).
    static ns::Data installationToken();
    // Hands a payload to the application as a push that arrives while it runs.
    static void deliver(const ns::Value& payload);

    // Answers the permission request with `allow` and registrations with the installation
    // token; with a relay URL, polls it from the main run loop until destroyed.
    PushRelayClient(std::optional<std::string> relayURL, bool allow);
    ~PushRelayClient();
    PushRelayClient(const PushRelayClient&) = delete;
    PushRelayClient& operator=(const PushRelayClient&) = delete;

    // Asks the relay once now (the timer does so every kPollSeconds); nothing while a poll is on
    // its way or the application is not registered for remote notifications.
    void poll();

private:

    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace host
