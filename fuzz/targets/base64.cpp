// Base64 of the platform (property-list data, keys): strict decoding refuses what is not Base64,
// and encoding and decoding undo each other.
#include <string_view>

#include "fuzz/FuzzTarget.h"
#include "platform/security/Base64.h"

CC_FUZZ_TARGET(base64) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto strict = ns::base64Decode(text);
    const auto lenient = ns::base64Decode(text, true);
    if (strict) {
        FUZZ_CHECK(lenient.has_value() && *lenient == *strict, "lenient decoding differs from strict");
        for (std::size_t line : {std::size_t{0}, std::size_t{64}, std::size_t{76}}) {
            const std::string encoded = ns::base64Encode(*strict, line);
            FUZZ_CHECK(ns::base64Decode(encoded) == strict, "decode(encode(x)) != x");
        }
    }

    const std::string encoded = ns::base64Encode(text, 76);
    const auto back = ns::base64Decode(encoded);
    FUZZ_CHECK(back.has_value() && std::string_view(reinterpret_cast<const char*>(back->data()), back->size()) == text,
               "encoded bytes do not decode to the original");
    return 0;
}
