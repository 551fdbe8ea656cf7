// The push relay's poll answer (JSON from the relay, read by the desktop client): any bytes give
// no payloads or a list of dictionaries nested no deeper than the bound, never a crash (a deep
// answer once exhausted the stack while it was converted).
#include <string>

#include "app/PushRelayClient.h"
#include "fuzz/FuzzTarget.h"

namespace {

int depthOf(const ns::Value& value) {
    int deepest = 0;
    if (const auto* array = value.asArray()) {
        for (const auto& item : *array) deepest = std::max(deepest, depthOf(item));
        return deepest + 1;
    }
    if (const auto* dictionary = value.asDictionary()) {
        for (const auto& [key, item] : *dictionary) {
            FUZZ_CHECK(fuzz::isValidUtf8(key), "a key not UTF-8");
            deepest = std::max(deepest, depthOf(item));
        }
        return deepest + 1;
    }
    if (const auto* text = value.asString()) FUZZ_CHECK(fuzz::isValidUtf8(*text), "a text not UTF-8");
    return 0;
}

}  // namespace

CC_FUZZ_TARGET(push_relay_json) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto payloads = host::PushRelayClient::parsePayloads(text);
    if (!payloads) return 0;
    for (const auto& payload : *payloads) {
        FUZZ_CHECK(payload.isDictionary(), "a payload that is no dictionary");
        // The answer's array holds the payloads: 32 levels in all.
        FUZZ_CHECK(depthOf(payload) <= 31, "a payload nested deeper than the bound");
    }
    return 0;
}
