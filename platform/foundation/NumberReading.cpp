#include "platform/foundation/NumberReading.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace ns {

namespace {

// Length of the blank (white space or line break) at the start of s, 0 when none. Knows the
// ASCII blanks and the Unicode spaces and separators in UTF-8.
std::size_t blankLength(std::string_view s) {
    if (s.empty()) return 0;
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // NEL, NBSP
    if (s.size() >= 3) {
        unsigned c1 = b(1), c2 = b(2);
        if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
        if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
            return 3;                                         // U+2000-200A, 2028, 2029, 202F
        if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
        if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
    }
    return 0;
}

std::size_t skipBlanks(std::string_view s, std::size_t i = 0) {
    while (i < s.size()) {
        std::size_t n = blankLength(s.substr(i));
        if (n == 0) break;
        i += n;
    }
    return i;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Blanks, sign, digits; saturates at [lo, hi].
std::int64_t readInteger(std::string_view s, std::int64_t lo, std::int64_t hi) {
    std::size_t i = skipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Magnitude limit on the side of the sign.
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(-(lo + 1)) + 1 : static_cast<std::uint64_t>(hi);
    std::uint64_t magnitude = 0;
    bool saturated = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        if (saturated) continue;
        unsigned digit = static_cast<unsigned>(s[i] - '0');
        if (magnitude > (limit - digit) / 10) {
            saturated = true;
            magnitude = limit;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    if (magnitude == 0) return 0;
    return -static_cast<std::int64_t>(magnitude - 1) - 1;
}

}  // namespace

int intValue(std::string_view s) {
    return static_cast<int>(readInteger(s, INT_MIN, INT_MAX));
}

std::int64_t integerValue(std::string_view s) {
    return readInteger(s, INT64_MIN, INT64_MAX);
}

bool boolValue(std::string_view s) {
    std::size_t i = skipBlanks(s);
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

double doubleValue(std::string_view s) {
    std::size_t i = skipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t intDigits = 0, fracDigits = 0;
    std::size_t firstNonZero = std::string_view::npos;  // position among mantissa digits
    std::size_t mantissaIndex = 0;
    while (i < s.size() && isDigit(s[i])) {
        if (s[i] != '0' && firstNonZero == std::string_view::npos) firstNonZero = mantissaIndex;
        ++i, ++intDigits, ++mantissaIndex;
    }
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < s.size() && isDigit(s[j])) {
            if (s[j] != '0' && firstNonZero == std::string_view::npos) firstNonZero = mantissaIndex;
            ++j, ++fracDigits, ++mantissaIndex;
        }
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return 0;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            expNegative = s[j] == '-';
            ++j;
        }
        if (j < s.size() && isDigit(s[j])) {
            for (; j < s.size() && isDigit(s[j]); ++j) {
                if (exponent < 1'000'000) exponent = exponent * 10 + (s[j] - '0');
            }
            if (expNegative) exponent = -exponent;
            i = j;
        }
    }
    if (firstNonZero == std::string_view::npos) return negative ? -0.0 : 0.0;

    std::string text(s.substr(start, i - start));
    double value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Decimal magnitude of the first significant digit decides between overflow and underflow.
        long long magnitude =
            static_cast<long long>(intDigits) - static_cast<long long>(firstNonZero) + exponent;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

}  // namespace ns
