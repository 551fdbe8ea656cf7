#pragma once
// UTF-8 <-> ICU UnicodeString, for the platform's sources that call ICU (not a public API).
#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace ns::icutext {

inline icu::UnicodeString toIcu(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

inline std::string fromIcu(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace ns::icutext
