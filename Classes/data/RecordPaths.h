#pragma once
// Record keys inside request paths: a key the server handed out is sent percent-encoded as one
// path segment (everything but ASCII letters, digits, "-", "_" and "~" escaped, dots included),
// so that a "/", "?", "%" or ".." in it cannot reach another path or add a query.
#include <string>
#include <string_view>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/PercentCoding.h"

inline std::string recordKeySegment(std::string_view key) {
    static const ns::CharacterSet unreserved =
        ns::CharacterSet::fromString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_~");
    return ns::percentEncode(key, unreserved);
}
