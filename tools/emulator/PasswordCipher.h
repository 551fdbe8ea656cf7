#pragma once
// The body of the encrypted password change: AES-128-CBC with PKCS#7 padding over the UTF-8 text
// "old password\nnew password". The key is the 16 ASCII characters of the first 16 lower-case hex
// digits of MD5(request id), where the request id travels in "x-qvr-crid"; the IV is the brand's.
// This hides the passwords from casual eyes only; the transport's TLS is what protects them.

#include <optional>
#include <string>
#include <string_view>

namespace emu {

// MD5 of the bytes as 32 lower-case hex digits.
std::string md5Hex(std::string_view bytes);

// The 16 key bytes for a request id.
std::string passwordChangeKey(std::string_view crid);

// Nothing when the IV is not 16 bytes or the body does not decrypt (length, padding).
std::optional<std::string> decryptPasswordChange(std::string_view body, std::string_view crid,
                                                 std::string_view iv);
std::string encryptPasswordChange(std::string_view plainText, std::string_view crid, std::string_view iv);

}  // namespace emu
