#include "platform/foundation/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "platform/foundation/Utf8.h"

namespace ns {

namespace {

// Keeps a hostile width or precision from asking for gigabytes.
constexpr int kMaxWidth = 4096;

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;  // "", "hh", "h", "l", "ll", "q", "z", "t", "j", "L"
    char conversion = 0;
};

class ArgumentList {
public:
    explicit ArgumentList(const std::vector<Value>& args) : args_(args) {}
    // Argument by 1-based position (0: the next one in order). nullptr when there is none.
    const Value* take(std::size_t position) {
        const std::size_t index = position > 0 ? position - 1 : next_++;
        return index < args_.size() ? &args_[index] : nullptr;
    }

private:
    const std::vector<Value>& args_;
    std::size_t next_ = 0;
};

std::size_t codePointCount(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::string textOf(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null:
            return "(null)";
        case Value::Type::String:
            return *v.asString();
        case Value::Type::Bool:
            return *v.asBool() ? "1" : "0";
        case Value::Type::Integer:
            return std::to_string(*v.asInteger());
        case Value::Type::Real: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", *v.asReal());
            // The shortest text that reads back as the same number.
            for (int digits = 1; digits <= 17; ++digits) {
                char shorter[64];
                std::snprintf(shorter, sizeof shorter, "%.*g", digits, *v.asReal());
                if (std::strtod(shorter, nullptr) == *v.asReal()) return shorter;
            }
            return buf;
        }
        default:
            return v.description();
    }
}

std::string pad(std::string text, const Spec& directive) {
    if (directive.width <= 0) return text;
    const std::size_t count = codePointCount(text);
    const auto width = static_cast<std::size_t>(directive.width);
    if (count >= width) return text;
    const std::string fill(width - count, ' ');
    return directive.flags.find('-') != std::string::npos ? text + fill : fill + text;
}

std::string cutToPrecision(std::string text, int precision) {
    if (precision < 0) return text;
    std::size_t i = 0;
    int count = 0;
    while (i < text.size() && count < precision) {
        utf8::decode(text, i);
        ++count;
    }
    text.resize(i);
    return text;
}

std::string cFormat(const Spec& directive, const char* conversion, auto value) {
    std::string f = "%" + directive.flags;
    if (directive.width >= 0) f += std::to_string(directive.width);
    if (directive.precision >= 0) f += "." + std::to_string(directive.precision);
    f += conversion;
    char small[128];
    const int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::int64_t integerOf(const Value& v) {
    if (const double* d = v.asReal()) {
        if (std::isnan(*d)) return 0;
        if (*d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (*d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*d);
    }
    return v.integerValue();
}

std::uint64_t unsignedOf(const Value& v, const std::string& length) {
    const auto bits = static_cast<std::uint64_t>(integerOf(v));
    if (length == "hh") return bits & 0xFF;
    if (length == "h") return bits & 0xFFFF;
    if (length.empty()) return bits & 0xFFFFFFFFULL;
    return bits;
}

std::string convert(const Spec& directive, const Value* arg) {
    if (!arg) return {};
    // Flags that C would reject for a conversion do no harm here: snprintf ignores them.
    switch (directive.conversion) {
        case '@':
        case 's':
        case 'S':
            return pad(cutToPrecision(textOf(*arg), directive.precision), directive);
        case 'd':
        case 'i':
        case 'D':
            return cFormat(directive, "lld", static_cast<long long>(integerOf(*arg)));
        case 'u':
        case 'U':
            return cFormat(directive, "llu",
                           static_cast<unsigned long long>(unsignedOf(*arg, directive.length)));
        case 'x':
        case 'X':
        case 'o': {
            const char conv[] = {'l', 'l', directive.conversion, '\0'};
            return cFormat(directive, conv,
                           static_cast<unsigned long long>(unsignedOf(*arg, directive.length)));
        }
        case 'p': {
            Spec hex = directive;
            hex.flags.erase(std::remove(hex.flags.begin(), hex.flags.end(), '#'), hex.flags.end());
            hex.width = -1;
            return pad("0x" + cFormat(hex, "llx", static_cast<unsigned long long>(integerOf(*arg))),
                       directive);
        }
        case 'c':
        case 'C': {
            const std::int64_t code = integerOf(*arg);
            std::string text;
            if (code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                utf8::append(text, static_cast<char32_t>(code));
            } else if (code != 0) {
                utf8::append(text, 0xFFFD);
            }
            return pad(text, directive);
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            const char conv[] = {directive.conversion, '\0'};
            return cFormat(directive, conv, arg->doubleValue());
        }
        default:
            return {};
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits at fmt[i]; answers -1 when there are none. Saturates at kMaxWidth.
int readNumber(std::string_view fmt, std::size_t& i) {
    if (i >= fmt.size() || !isDigit(fmt[i])) return -1;
    long value = 0;
    while (i < fmt.size() && isDigit(fmt[i])) {
        value = std::min<long>(value * 10 + (fmt[i] - '0'), 1'000'000'000);
        ++i;
    }
    return static_cast<int>(value);
}

// Reads "N$" at fmt[i]; answers N, or 0 (and leaves i) when there is no such form.
std::size_t readPosition(std::string_view fmt, std::size_t& i) {
    std::size_t k = i;
    const int n = readNumber(fmt, k);
    if (n > 0 && k < fmt.size() && fmt[k] == '$') {
        i = k + 1;
        return static_cast<std::size_t>(n);
    }
    return 0;
}

// A width or precision given as '*' or '*N$'.
std::optional<int> readStarArgument(std::string_view fmt, std::size_t& i, ArgumentList& args) {
    const std::size_t position = readPosition(fmt, i);
    const Value* v = args.take(position);
    if (!v) return std::nullopt;
    const std::int64_t n = integerOf(*v);
    return static_cast<int>(std::clamp<std::int64_t>(n, -kMaxWidth, kMaxWidth));
}

constexpr std::string_view kConversions = "@sSdiDuUxXopcCfFeEgGaA";

}  // namespace

std::string formatValues(std::string_view fmt, const std::vector<Value>& args) {
    std::string out;
    out.reserve(fmt.size() + 16 * args.size());
    ArgumentList list(args);
    std::size_t i = 0;
    while (i < fmt.size()) {
        const std::size_t percent = fmt.find('%', i);
        if (percent == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, percent - i));
        i = percent + 1;
        if (i < fmt.size() && fmt[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        Spec directive;
        const std::size_t position = readPosition(fmt, i);
        while (i < fmt.size() && std::string_view("-+ #0'").find(fmt[i]) != std::string_view::npos) {
            if (fmt[i] != '\'' && directive.flags.find(fmt[i]) == std::string::npos)
                directive.flags.push_back(fmt[i]);
            ++i;
        }
        if (i < fmt.size() && fmt[i] == '*') {
            ++i;
            if (const auto w = readStarArgument(fmt, i, list)) {
                if (*w < 0) directive.flags.push_back('-');  // a negative width left-justifies, as in C
                directive.width = *w < 0 ? -*w : *w;
            }
        } else {
            directive.width = readNumber(fmt, i);
        }
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            if (i < fmt.size() && fmt[i] == '*') {
                ++i;
                const auto p = readStarArgument(fmt, i, list);
                directive.precision = p && *p >= 0 ? *p : -1;  // a negative precision is none
            } else {
                directive.precision = std::max(readNumber(fmt, i), 0);
            }
        }
        directive.width = std::min(directive.width, kMaxWidth);
        directive.precision = std::min(directive.precision, kMaxWidth);
        for (std::string_view mod : {"hh", "ll", "h", "l", "q", "z", "t", "j", "L"}) {
            if (fmt.substr(i).starts_with(mod)) {
                directive.length = std::string(mod);
                i += mod.size();
                break;
            }
        }
        if (i >= fmt.size() || kConversions.find(fmt[i]) == std::string_view::npos) {
            // Not a conversion: copy it as it stands.
            const std::size_t end = std::min(i + 1, fmt.size());
            out.append(fmt.substr(percent, end - percent));
            i = end;
            continue;
        }
        directive.conversion = fmt[i++];
        out += convert(directive, list.take(position));
    }
    return out;
}

}  // namespace ns
