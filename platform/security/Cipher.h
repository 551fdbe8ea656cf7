#pragma once
// AES-128 in CBC mode with PKCS#7 padding (OpenSSL).
//
// Key and IV must be exactly 16 bytes; with any other size the answer is nullopt and neither
// is read. Decryption answers nullopt when the input is not a whole number of blocks or its
// padding is wrong (which is also how a wrong key usually shows).

#include <optional>
#include <string_view>

#include "platform/foundation/Value.h"

namespace ns {

inline constexpr std::size_t kAES128KeySize = 16;
inline constexpr std::size_t kAESBlockSize = 16;

std::optional<Data> aes128CbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv);
std::optional<Data> aes128CbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv);

inline std::string_view bytesOf(const Data& d) {
    return std::string_view(reinterpret_cast<const char*>(d.data()), d.size());
}
inline std::optional<Data> aes128CbcEncrypt(const Data& plain, const Data& key, const Data& iv) {
    return aes128CbcEncrypt(bytesOf(plain), bytesOf(key), bytesOf(iv));
}
inline std::optional<Data> aes128CbcDecrypt(const Data& cipher, const Data& key, const Data& iv) {
    return aes128CbcDecrypt(bytesOf(cipher), bytesOf(key), bytesOf(iv));
}

}  // namespace ns
