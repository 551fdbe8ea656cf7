#pragma once
// Base64 and MD5 digest text of data.
//
// The Base64 text is the one the storage protocol exchanges: the standard alphabet, lines of 76
// characters broken by CR LF (after every 76th character, counting the "=" padding; never after
// the last "="), and a lenient reader that skips every character outside the alphabet and stops
// at the first "=".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// The text's bytes decoded as below; null when the text holds a character outside ASCII.
std::optional<ns::Data> dataWithBase64String(std::string_view text);
// Decodes the first `length` characters of the buffer: stops at the first "=", skips every
// character outside the alphabet, drops the bits of an incomplete last byte. Empty data for a
// length below 1 or a null buffer.
ns::Data dataWithBase64CString(const char* buffer, std::int64_t length);
// The character's position 0-63 in the alphabet; -1 when it is not in the alphabet.
int indexOfBase64Char(char c);
// The data as Base64 text with CR LF line breaks; an empty string for empty data.
std::string stringEncodedWithBase64(const ns::Data& data);
// The 32 lower-case hexadecimal digits of the MD5 digest of the bytes.
std::string MD5DigestString(const ns::Data& data);
