#include "platform/foundation/PercentCoding.h"

#include "platform/foundation/Utf8.h"

namespace ns {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void appendEscaped(std::string& out, std::string_view bytes) {
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        out.push_back('%');
        out.push_back(kHexDigits[u >> 4]);
        out.push_back(kHexDigits[u & 0x0F]);
    }
}

}  // namespace

std::string percentEncode(std::string_view text, const CharacterSet& allowed) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (allowed.contains(b)) {
                out.push_back(static_cast<char>(b));
            } else {
                appendEscaped(out, text.substr(i, 1));
            }
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t c = utf8::decode(text, i);
        if (c != utf8::kInvalid && allowed.contains(c)) {
            out.append(text.substr(start, i - start));
        } else {
            appendEscaped(out, text.substr(start, i - start));
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    if (!utf8::isValid(out)) return std::nullopt;
    return out;
}

std::string pathOfFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.substr(0, scheme.size()) != scheme) return std::string(url);
    std::string_view rest = url.substr(scheme.size());
    if (!rest.empty() && rest.front() != '/') {
        auto slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    auto decoded = percentDecode(rest);
    return decoded ? *decoded : std::string(rest);
}

}  // namespace ns
