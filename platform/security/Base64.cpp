#include "platform/security/Base64.h"

#include <array>

namespace ns {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> makeTable() {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    for (int k = 0; k < 64; ++k) t[static_cast<unsigned char>(kAlphabet[k])] = static_cast<signed char>(k);
    return t;
}
constexpr auto kTable = makeTable();

bool isSkippedBlank(char c) {
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

}  // namespace

std::string base64Encode(std::string_view bytes, std::size_t lineLength) {
    std::string plain;
    plain.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t k = 0;
    for (; k + 3 <= bytes.size(); k += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[k]) << 16 |
                           static_cast<unsigned char>(bytes[k + 1]) << 8 |
                           static_cast<unsigned char>(bytes[k + 2]);
        plain.push_back(kAlphabet[v >> 18]);
        plain.push_back(kAlphabet[(v >> 12) & 63]);
        plain.push_back(kAlphabet[(v >> 6) & 63]);
        plain.push_back(kAlphabet[v & 63]);
    }
    if (const std::size_t rest = bytes.size() - k; rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[k]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[k + 1]) << 8;
        plain.push_back(kAlphabet[v >> 18]);
        plain.push_back(kAlphabet[(v >> 12) & 63]);
        plain.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        plain.push_back('=');
    }
    if (lineLength == 0 || plain.size() <= lineLength) return plain;
    std::string lines;
    lines.reserve(plain.size() + plain.size() / lineLength * 2);
    for (std::size_t pos = 0; pos < plain.size(); pos += lineLength) {
        if (pos > 0) lines.append("\r\n");
        lines.append(plain, pos, lineLength);
    }
    return lines;
}

std::optional<Data> base64Decode(std::string_view text, bool ignoreUnknown) {
    Data out;
    out.reserve(text.size() / 4 * 3);
    unsigned accumulator = 0;
    int bits = 0;
    std::size_t symbols = 0;
    std::size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            if (ignoreUnknown) break;
            ++padding;
            continue;
        }
        const int value = kTable[static_cast<unsigned char>(c)];
        if (value < 0) {
            if (ignoreUnknown || isSkippedBlank(c)) continue;
            return std::nullopt;
        }
        if (padding > 0) return std::nullopt;  // data after padding
        accumulator = (accumulator << 6) | static_cast<unsigned>(value);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
        }
    }
    if (!ignoreUnknown) {
        if (padding > 2 || (symbols + padding) % 4 != 0) return std::nullopt;
    }
    return out;
}

}  // namespace ns
