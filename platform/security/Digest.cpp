#include "platform/security/Digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace ns {

struct MD5::Impl {
    EVP_MD_CTX* ctx = nullptr;
    Impl() : ctx(EVP_MD_CTX_new()) {
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1)
            throw std::runtime_error("MD5 unavailable");
    }
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

MD5::MD5() : impl_(std::make_unique<Impl>()) {}
MD5::~MD5() = default;
MD5::MD5(MD5&&) noexcept = default;
MD5& MD5::operator=(MD5&&) noexcept = default;

void MD5::update(const void* bytes, std::size_t size) {
    if (size > 0) EVP_DigestUpdate(impl_->ctx, bytes, size);
}

MD5::Digest MD5::finalDigest() {
    Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(impl_->ctx, digest.data(), &length);
    EVP_DigestInit_ex(impl_->ctx, EVP_md5(), nullptr);
    return digest;
}

std::string MD5::finalHex() {
    const Digest d = finalDigest();
    return hexString(d.data(), d.size());
}

std::string md5Hex(std::string_view bytes) {
    MD5 md5;
    md5.update(bytes);
    return md5.finalHex();
}

std::optional<std::string> md5HexOfFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    MD5 md5;
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    while (true) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        md5.update(buffer.data(), n);
        if (n < buffer.size()) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    if (!ok) return std::nullopt;
    return md5.finalHex();
}

std::string hexString(const void* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::string out;
    out.reserve(size * 2);
    for (std::size_t k = 0; k < size; ++k) {
        out.push_back(kDigits[p[k] >> 4]);
        out.push_back(kDigits[p[k] & 0x0F]);
    }
    return out;
}

}  // namespace ns
