#pragma once
// Universally unique identifiers: random (version 4, RFC 4122 variant) from OpenSSL's
// generator, written as 36 characters of upper-case hexadecimal digits and hyphens, e.g.
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // A new random UUID.
    UUID();
    explicit UUID(const Bytes& bytes) : bytes_(bytes) {}
    // Reads the 36-character form (digits of either case); nullopt for anything else.
    static std::optional<UUID> fromString(std::string_view text);

    std::string uuidString() const;
    const Bytes& bytes() const { return bytes_; }
    bool operator==(const UUID&) const = default;

private:
    Bytes bytes_{};
};

// UUID().uuidString()
std::string makeUUIDString();

}  // namespace ns
