#pragma once
// NSError stand-in: a domain, a code and a userInfo dictionary.
#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

namespace ns {

struct Error {
    std::string domain;
    std::int64_t code = 0;
    Value userInfo;  // a dictionary or null

    // userInfo["NSLocalizedDescription"] as text, or "".
    std::string localizedDescription() const { return userInfo["NSLocalizedDescription"].stringValue(); }
    bool operator==(const Error&) const = default;
};

inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

}  // namespace ns
