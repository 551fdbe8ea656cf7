#pragma once
// Percent-coding of URL parts.
//
// percentEncode keeps each character of the allowed set as it is and writes every UTF-8 byte
// of any other character as "%XX" with upper-case hexadecimal digits. Bytes that are not
// valid UTF-8 are escaped one by one.
//
// percentDecode replaces every "%XX" (hexadecimal digits of either case) by its byte. It
// answers nullopt when a "%" is not followed by two hexadecimal digits or when the decoded
// bytes are not valid UTF-8. A "+" stays a "+".

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/CharacterSet.h"

namespace ns {

std::string percentEncode(std::string_view text, const CharacterSet& allowed);
std::optional<std::string> percentDecode(std::string_view text);

// The local path of a "file:" URL ("file:///p" and "file://host/p" give "/p", percent-decoded;
// undecodable escapes are kept as they stand). Any other text is answered unchanged.
std::string pathOfFileURL(std::string_view url);

}  // namespace ns
