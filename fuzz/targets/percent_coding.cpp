// Percent-coding of URL parts (server paths, cookies, file URLs): decoded text is UTF-8, and
// encoding and decoding undo each other.
#include <string_view>

#include "fuzz/FuzzTarget.h"
#include "platform/foundation/PercentCoding.h"

CC_FUZZ_TARGET(percent_coding) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Sets of ASCII characters only: every other character is escaped.
    static const ns::CharacterSet unreserved = ns::CharacterSet::fromString("-._~0123456789abcdefABCDEF");
    const ns::CharacterSet* sets[] = {&ns::CharacterSet::URLQueryAllowed(), &ns::CharacterSet::URLPathAllowed(),
                                      &ns::CharacterSet::URLHostAllowed(), &unreserved};

    if (const auto decoded = ns::percentDecode(text)) {
        FUZZ_CHECK(fuzz::isValidUtf8(*decoded), "decoded text not UTF-8");
        for (const auto* set : sets) {
            const std::string encoded = ns::percentEncode(*decoded, *set);
            FUZZ_CHECK(ns::percentDecode(encoded) == decoded, "decode(encode(x)) != x for " + fuzz::shown(encoded));
        }
    }

    for (const auto* set : sets) {
        const std::string encoded = ns::percentEncode(text, *set);
        for (char c : encoded) {
            FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80 && c != '\0', "encoded text not plain ASCII");
        }
        const auto back = ns::percentDecode(encoded);
        if (fuzz::isValidUtf8(text)) {
            FUZZ_CHECK(back.has_value() && *back == text, "encoded text does not decode to the original");
        } else {
            FUZZ_CHECK(!back.has_value(), "bytes that are not UTF-8 decoded as text");
        }
    }
    return 0;
}
