#pragma once
// MD5 digests (OpenSSL). Digest texts are 32 lower-case hexadecimal digits.
//
//   ns::MD5 md5;
//   md5.update(part1);
//   md5.update(part2);
//   std::string hex = md5.finalHex();   // the same as ns::md5Hex(part1 + part2)
//
// After final*() the object starts over, as if new.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace ns {

class MD5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    MD5();
    ~MD5();
    MD5(MD5&&) noexcept;
    MD5& operator=(MD5&&) noexcept;
    MD5(const MD5&) = delete;
    MD5& operator=(const MD5&) = delete;

    void update(const void* bytes, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    void update(const Data& bytes) { update(bytes.data(), bytes.size()); }
    Digest finalDigest();
    std::string finalHex();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string md5Hex(std::string_view bytes);
inline std::string md5Hex(const Data& bytes) {
    return md5Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// The digest of a file's content, read in pieces; nullopt when the file cannot be read.
std::optional<std::string> md5HexOfFile(const std::string& path);

// Lower-case hexadecimal, two digits per byte.
std::string hexString(const void* bytes, std::size_t size);

}  // namespace ns
