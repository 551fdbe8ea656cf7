#include "platform/security/Cipher.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace ns {

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::optional<Data> run(std::string_view input, std::string_view key, std::string_view iv, bool encrypt) {
    if (key.size() != kAES128KeySize || iv.size() != kAESBlockSize) return std::nullopt;
    if (input.size() > static_cast<std::size_t>(INT_MAX) - 2 * kAESBlockSize) return std::nullopt;
    if (!encrypt && input.size() % kAESBlockSize != 0) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    Data out(input.size() + kAESBlockSize);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written,
                         reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1) {
        return std::nullopt;
    }
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) return std::nullopt;
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

}  // namespace

std::optional<Data> aes128CbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv) {
    return run(plain, key, iv, true);
}

std::optional<Data> aes128CbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv) {
    return run(cipher, key, iv, false);
}

}  // namespace ns
