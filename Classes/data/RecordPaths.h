#pragma once
// Record keys inside request paths: a key the server handed out is sent percent-encoded as one
// path segment (everything but ASCII letters, digits, "-", "_" and "~" escaped, dots included),
// so that a "/", "?", "%" or ".." in it cannot reach another path or add a query.
//
// Every request that names one record asks isRecordKey first.
#include <string>
#include <string_view>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/PercentCoding.h"

// Whether a server key can name a record in a path at all: "." and ".." would still be taken for
// dot segments by a server or proxy that decodes before it normalises, and an empty key names the
// list above. Such a key is refused before any request.
inline bool isRecordKey(std::string_view key) { return !key.empty() && key != "." && key != ".."; }

inline std::string recordKeySegment(std::string_view key) {
    static const ns::CharacterSet unreserved =
        ns::CharacterSet::fromString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_~");
    return ns::percentEncode(key, unreserved);
}
