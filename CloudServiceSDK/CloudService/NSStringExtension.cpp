#include "CloudServiceSDK/CloudService/NSStringExtension.h"

#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/security/Digest.h"

std::optional<std::string> MD5DigestString(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
    }
    return ns::md5Hex(text);
}

std::string urlEncoded(std::string_view text) {
    return VHCommon::stringEncoded(std::string(text), std::string("!#$%&'()*+,/:;=?@[] "))
        .value_or(std::string());
}

std::optional<std::string> urlDecoded(std::string_view text) {
    return ns::percentDecode(text);
}

std::string encodedCookieValue(std::string_view text) {
    return ns::percentEncode(text, ns::CharacterSet::URLQueryAllowed());
}

std::optional<std::string> decodedCookieValue(std::string_view text) {
    auto decoded = ns::percentDecode(text);
    if (!decoded) return std::nullopt;
    return ns::replacingOccurrences(*decoded, "+", " ");
}

std::string nameShownInAlert(std::string_view displayName) {
    constexpr std::size_t kShownUnits = 40;
    const std::size_t lineEnd = displayName.find_first_of("\r\n");
    std::string_view line = displayName.substr(0, lineEnd);
    bool cut = lineEnd != std::string_view::npos && displayName.find_first_not_of("\r\n", lineEnd) != std::string_view::npos;
    if (ns::utf16Length(line) > kShownUnits) {
        line = line.substr(0, ns::utf8OffsetOfIndex(line, kShownUnits));
        cut = true;
    }
    return cut ? std::string(line) + "\u2026" : std::string(line);
}
