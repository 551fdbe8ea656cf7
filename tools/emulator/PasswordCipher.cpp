#include "tools/emulator/PasswordCipher.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace emu {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// One whole AES-128-CBC pass; nothing when OpenSSL refuses (for decryption: bad length or padding).
std::optional<std::string> run(bool encrypt, std::string_view input, std::string_view crid,
                               std::string_view iv) {
    if (iv.size() != 16) return std::nullopt;
    const std::string key = passwordChangeKey(crid);
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, bytes(key), bytes(iv),
                          encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    std::vector<unsigned char> out(input.size() + 32);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), out.data(), &written, bytes(input), static_cast<int>(input.size())) !=
            1 ||
        EVP_CipherFinal_ex(context.get(), out.data() + written, &last) != 1) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written + last));
}

}  // namespace

std::string md5Hex(std::string_view input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

std::string passwordChangeKey(std::string_view crid) {
    return md5Hex(crid).substr(0, 16);
}

std::optional<std::string> decryptPasswordChange(std::string_view body, std::string_view crid,
                                                 std::string_view iv) {
    return run(false, body, crid, iv);
}

std::string encryptPasswordChange(std::string_view plainText, std::string_view crid, std::string_view iv) {
    auto cipher = run(true, plainText, crid, iv);
    if (!cipher) throw std::runtime_error("cannot encrypt: the IV must be 16 bytes");
    return *cipher;
}

}  // namespace emu
