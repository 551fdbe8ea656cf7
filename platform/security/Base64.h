#pragma once
// Base64 with the standard alphabet of RFC 4648 ("A-Z a-z 0-9 + /", "=" padding).
//
// base64Encode writes one line unless lineLength is given (then CR LF after every lineLength
// characters, none at the very end). base64Decode skips CR, LF, blanks and tabs; any other
// character outside the alphabet, data after padding or a length (with padding) that is not a
// multiple of four gives nullopt. With ignoreUnknown every character outside the alphabet is
// skipped and decoding stops at the first "=".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace ns {

std::string base64Encode(std::string_view bytes, std::size_t lineLength = 0);
inline std::string base64Encode(const Data& bytes, std::size_t lineLength = 0) {
    return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        lineLength);
}
std::optional<Data> base64Decode(std::string_view text, bool ignoreUnknown = false);

}  // namespace ns
