#pragma once
// Decoding and encoding of texts in the character sets servers and archives use.
//
// Decoding is strict: a byte sequence that is not valid in the charset gives nullopt, never
// a text with replacement characters, so that callers can try another charset (a file that is
// not UTF-8 is then tried as Shift-JIS). "Shift_JIS" is the Windows variant (CP932 /
// windows-31j, with the NEC and IBM extensions) that Japanese systems actually write.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace ns {

// True when the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isValidUTF8(std::string_view bytes);
inline bool isValidUTF8(const Data& bytes) {
    return isValidUTF8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> decodeShiftJIS(std::string_view bytes);

// Bytes in the named charset to UTF-8. Names are matched without regard to case and
// punctuation: "UTF-8", "utf8", "Shift_JIS", "SJIS", "CP932", "windows-31j", "EUC-JP",
// "ISO-8859-1", "latin1", "US-ASCII", "UTF-16" (with or without a byte-order mark; big-endian
// without one), "UTF-16LE", "UTF-16BE", and any other name ICU knows. An empty name is UTF-8.
// nullopt for an unknown charset or bytes that are invalid in it. A UTF-8 byte-order mark is
// removed.
std::optional<std::string> decodeText(std::string_view bytes, std::string_view charset);
inline std::optional<std::string> decodeText(const Data& bytes, std::string_view charset) {
    return decodeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), charset);
}

// UTF-8 text to bytes in the named charset; nullopt when a character has no form there or
// the text is not valid UTF-8.
std::optional<std::string> encodeText(std::string_view text, std::string_view charset);

}  // namespace ns
