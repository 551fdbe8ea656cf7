#include "CloudServiceSDK/CloudService/NSDataExtension.h"

#include <cstddef>

#include "platform/security/Digest.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 76;

}  // namespace

std::optional<ns::Data> dataWithBase64String(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
    }
    return dataWithBase64CString(text.data(), static_cast<std::int64_t>(text.size()));
}

ns::Data dataWithBase64CString(const char* buffer, std::int64_t length) {
    ns::Data out;
    if (!buffer || length < 1) return out;
    out.reserve(static_cast<std::size_t>(length) / 4 * 3 + 3);
    unsigned bits = 0;  // pending bits, right-aligned
    int pending = 0;    // how many
    for (std::int64_t i = 0; i < length; ++i) {
        const char c = buffer[i];
        if (c == '=') break;
        const int value = indexOfBase64Char(c);
        if (value < 0) continue;
        bits = (bits << 6) | static_cast<unsigned>(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> pending) & 0xFF));
            bits &= (1u << pending) - 1;
        }
    }
    return out;
}

int indexOfBase64Char(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string stringEncodedWithBase64(const ns::Data& data) {
    std::string out;
    if (data.empty()) return out;
    out.reserve((data.size() + 2) / 3 * 4 * (kLineLength + 2) / kLineLength + 2);
    int column = 0;
    auto emit = [&](char c, bool breakAllowed) {
        out.push_back(c);
        if (++column == kLineLength) {
            column = 0;
            if (breakAllowed) out += "\r\n";
        }
    };
    const std::size_t n = data.size();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        emit(kAlphabet[(v >> 18) & 63], true);
        emit(kAlphabet[(v >> 12) & 63], true);
        emit(kAlphabet[(v >> 6) & 63], true);
        emit(kAlphabet[v & 63], true);
    }
    const std::size_t rest = n - i;
    if (rest == 1) {
        const unsigned v = unsigned{data[i]} << 16;
        emit(kAlphabet[(v >> 18) & 63], true);
        emit(kAlphabet[(v >> 12) & 63], true);
        emit('=', true);
        emit('=', false);
    } else if (rest == 2) {
        const unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8);
        emit(kAlphabet[(v >> 18) & 63], true);
        emit(kAlphabet[(v >> 12) & 63], true);
        emit(kAlphabet[(v >> 6) & 63], true);
        emit('=', false);
    }
    return out;
}

std::string MD5DigestString(const ns::Data& data) {
    return ns::md5Hex(data);
}
