/*
 * Turns ns::Value trees into plist XML with a hand-written serializer, and reads them back through
 * a libxml2 tree. On the way out, serialize() runs a Writer over the value into a per-thread
 * buffer and copies the finished text; given no buffer, the same Writer acts as a plain check. On
 * the way in, valueFromXml() limits the size, lets libxml2 build the document and has a Reader
 * walk it into a new Value. Both walks recurse with a depth count held to kMaxDepth and stop at
 * the first failure, whose text goes into the caller's Error. The base64, date and number formats
 * have a writing and a reading half here, so a change to one must be matched in the other.
 */
#include "platform/foundation/PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyListXml.h"
#include "platform/xml/XmlLibrary.h"

namespace ns {

namespace {

// ---------------------------------------------------------------------------------------------
// Errors

bool setError(Error* error, std::int64_t code, const std::string& what) {
    // A null error means the caller wants no details. The result is false either way, so it says
    // nothing about whether an error was stored.
    if (error) {
        error->domain = "NSCocoaErrorDomain";
        error->code = code;
        error->userInfo = Value::dictionary({{kLocalizedDescriptionKey, what}});
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Text checks

// Decodes one UTF-8 sequence at s[i]; answers the code point and advances i, or -1 when the
// bytes are not well-formed UTF-8 (overlong forms and surrogates included).
long nextCodePoint(std::string_view s, std::size_t& i) {
    // The caller guarantees i < s.size(). The cast matters because char may be signed, and a byte
    // such as 0xE2 would then compare as negative and pass for ASCII.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    long cp;
    long min;
    // The lead byte gives the number of continuation bytes, its own payload bits, and the smallest
    // code point that needs this length. For E2 82 AC: extra is 2 and cp starts at 0x2, then
    // becomes 0x82, then 0x20AC.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // is refused before any read past it.
    if (i + extra >= s.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The comparison with min refuses overlong forms: C0 80 decodes to 0, which is below 0x80. On
    // every failure i stays where it was.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += extra + 1;
    return cp;
}

// The Char production of XML 1.0. It leaves out surrogates, U+FFFE, U+FFFF and the control
// characters other than tab, line feed and carriage return; 0x7F is allowed.
bool xmlChar10(long cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// ---------------------------------------------------------------------------------------------
// Base64

// Whitespace anywhere is ignored; padding is optional; anything else fails.
std::optional<Data> decodeBase64(std::string_view text) {
    // Each character adds 6 bits to acc, and a byte is taken out as soon as 8 are waiting. For
    // "TQ==": T is 19 and Q is 16, so acc is 19 * 64 + 16 = 1232 with 12 bits; shifting right by 4
    // gives 77, the byte 0x4D, and 4 bits are left over and dropped.
    Data out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    int padding = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+') {
            v = 62;
        } else if (c == '/') {
            v = 63;
        } else if (c == '=') {
            ++padding;
            continue;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            continue;
        } else {
            return std::nullopt;
        }
        if (padding) return std::nullopt;  // data after padding
        // Bits already emitted stay in acc and are shifted out at the top. That is harmless
        // because acc is unsigned and at most 14 bits of it are waiting at any time.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // A lone trailing character (6 bits) cannot be a whole byte.
    if (bits >= 6 || padding > 2) return std::nullopt;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Dates: proleptic Gregorian calendar, UTC.

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts days from 1970-01-01, negative before it. The year is taken to begin in March, so
    // January and February belong to the year before and the leap day comes last, where it doesn't
    // shift the other months.
    y -= m <= 2;
    // An era is 400 years, or 146097 days, after which the calendar repeats. Division truncates
    // toward zero, so negative years are first moved down by 399 to round toward the earlier era:
    // year -1 gives era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
    // March, 31 for April, 61 for May. For m > 2, adding -3 wraps around in unsigned arithmetic
    // and still gives the right month.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. Check: 1970-01-01 has y 1969,
    // era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil(), with the same March-based years and 400-year eras. The two must
// change together, or written dates would read back shifted.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The three corrections take out the leap days so that a plain division by 365 gives the year.
    // On the last day of an era, doe 146096, they leave 145999 and so year 399; without them the
    // result would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Finds the March-based month from the day of the year: day 30 gives 152 / 153, month 0, and
    // day 31 gives 157 / 153, month 1, which is April. The next two lines turn it back into a day
    // and a month counted from 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// m must be 1 to 12, since it indexes the table. parseDate() tests the month before it calls this.
unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// Seconds of 0000-01-01 and 10000-01-01, the range of four-digit years: the years the reader
// takes are the years the writer writes.
const double kMinDate = static_cast<double>(daysFromCivil(0, 1, 1)) * 86400.0;
// Exclusive bound: the last instant accepted lies just before the year 10000.
const double kEndDate = static_cast<double>(daysFromCivil(10000, 1, 1)) * 86400.0;

// Reads exactly count digits, with no sign or spaces. On failure value may be unset or hold a
// partial number, so it may be used only after a true result.
bool digitsAt(std::string_view s, std::size_t pos, std::size_t count, unsigned& value) {
    if (pos + count > s.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return true;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z"
std::optional<double> parseDate(std::string_view s) {
    unsigned y, mo, d, h, mi, se;
    // The length test comes first because the separators are read by fixed position. 20 characters
    // are the shortest form, a date without a fraction, and also make s[19] readable below.
    if (s.size() < 20 || !digitsAt(s, 0, 4, y) || s[4] != '-' || !digitsAt(s, 5, 2, mo) || s[7] != '-' ||
        !digitsAt(s, 8, 2, d) || s[10] != 'T' || !digitsAt(s, 11, 2, h) || s[13] != ':' ||
        !digitsAt(s, 14, 2, mi) || s[16] != ':' || !digitsAt(s, 17, 2, se)) {
        return std::nullopt;
    }
    // The order matters: daysInMonth() may be called only once mo is known to be valid. A seconds
    // value of 60, as in a leap second, is refused.
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    double fraction = 0;
    std::size_t pos = 19;
    if (s[pos] == '.') {
        std::size_t end = pos + 1;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
        if (end == pos + 1) return std::nullopt;
        // Takes the point and its digits and puts a 0 in front, so ".25" is parsed as "0.25".
        std::string digits = "0" + std::string(s.substr(pos, end - pos));
        std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
        pos = end;
    }
    // The Z must be the very last character; offsets such as +01:00 and trailing text are refused.
    if (pos + 1 != s.size() || s[pos] != 'Z') return std::nullopt;
    const auto whole = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se;
    return static_cast<double>(whole) + fraction;
}

// ---------------------------------------------------------------------------------------------
// Numbers

std::string_view trimmed(std::string_view s) {
    // Returns a view into the same characters, so it is valid only as long as the caller's text.
    // Blank text gives an empty view.
    const char* ws = " \t\n\r";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Accepts decimal or 0x hexadecimal with an optional sign, so "-0x10" reads as -16. The sign and
// prefix are removed by hand, and the digits are parsed as an unsigned magnitude so that the whole
// 64-bit signed range can be tested below.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays decimal, parses as 0 and is
    // then refused for the x left over.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // Covers no digits, overflow of 64 bits and trailing characters: from_chars stops quietly at
    // the first character it can't use, so r.ptr has to be compared with the end.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (magnitude > kMax) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    // The negative side reaches one further than the positive. The magnitude 2^63 stands for the
    // minimum, which gets a case of its own because that number doesn't fit in int64_t before it
    // is negated.
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(magnitude);
}

// Folds ASCII letters only, so the result doesn't depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The spellings of NaN and infinity are matched first, in any letter case; they include the ones
// appendReal() writes. Everything else goes to from_chars, which ignores the locale, so the
// decimal separator is always a point.
std::optional<double> parseReal(std::string_view text) {
    std::string_view s = trimmed(text);
    if (equalsIgnoringCase(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
    for (auto inf : {"inf", "+inf", "infinity", "+infinity"})
        if (equalsIgnoringCase(s, inf)) return std::numeric_limits<double>::infinity();
    for (auto inf : {"-inf", "-infinity"})
        if (equalsIgnoringCase(s, inf)) return -std::numeric_limits<double>::infinity();
    // from_chars doesn't accept a leading plus sign.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, like strtod.
        const bool negative = s[0] == '-';
        const auto e = s.find_first_of("eE");
        // from_chars reports overflow and underflow with the same error code, so the sign of the
        // exponent is what is looked at: "1e-400" gives 0 and "-1e400" gives negative infinity.
        const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        v = tiny ? (negative ? -0.0 : 0.0)
                 : (negative ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity());
        return v;
    }
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text of values (PropertyListXml.h)

namespace plistxml {

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string& out, const std::uint8_t* data, std::size_t n) {
    // Each group of up to three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve(out.size() + (n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    // One byte left fills two characters and two bytes fill three; the unused low bits are zero
    // and the rest is padding. The byte 0x4D becomes "TQ==".
    if (n - i == 1) {
        const std::uint32_t v = data[i] << 16;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += '=';
    }
}

bool formatDateText(double seconds, std::string& out) {
    // Keeps the year at exactly four digits, the one form parseDate() accepts, and rules out NaN
    // and infinities before the conversion to an integer.
    if (!std::isfinite(seconds) || seconds < kMinDate || seconds >= kEndDate) return false;
    // floor rather than truncation keeps the fraction from being negative for dates before 1970:
    // -0.5 splits into -1 and 0.5.
    const double whole = std::floor(seconds);
    const double fraction = seconds - whole;  // exact
    const auto total = static_cast<std::int64_t>(whole);
    std::int64_t days = total / 86400;
    std::int64_t rest = total % 86400;
    // The remainder of a negative number is negative, so a day is borrowed. For -0.5 seconds,
    // total is -1, rest becomes 86399 and days -1, which prints as 1969-12-31T23:59:59.5Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y),
                          m, d, static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                          static_cast<long long>(rest % 60));
    out.append(buf, static_cast<std::size_t>(n));
    if (fraction > 0) {
        // The shortest decimal that reads back as the same fraction: "0.25" -> ".25".
        char f[64];
        // Fixed notation is needed because parseDate() takes only digits after the point; an
        // exponent would not read back. Output starts at f + 1 to leave out the 0 before the
        // point.
        auto r = std::to_chars(f, f + sizeof f, fraction, std::chars_format::fixed);
        out.append(f + 1, r.ptr);
    }
    out += 'Z';
    return true;
}

}  // namespace

// The tag is written as it stands, and s must already have passed isXmlSafeText(), as
// Writer::text() makes sure. Escaping deals with markup characters, not with characters XML can't
// carry.
void appendText(std::string& out, std::string_view tag, std::string_view s) {
    out += '<';
    out += tag;
    out += '>';
    // start marks the first character not yet copied. Plain runs are appended in one piece when an
    // escape or the end is reached, not character by character.
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char* rep = nullptr;
        switch (s[i]) {
            case '&':
                rep = "&amp;";
                break;
            case '<':
                rep = "&lt;";
                break;
            // XML doesn't allow the sequence "]]>" in plain text, so the closing bracket is
            // escaped wherever it occurs.
            case '>':
                rep = "&gt;";
                break;
            case '\r':
                rep = "&#13;";
                break;  // a raw CR would read back as LF
            default:
                continue;
        }
        out.append(s.data() + start, i - start);
        out += rep;
        start = i + 1;
    }
    out.append(s.data() + start, s.size() - start);
    out += "</";
    out += tag;
    out += '>';
}

void appendInteger(std::string& out, std::int64_t value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out += "<integer>";
    out.append(buf, r.ptr);
    out += "</integer>";
}

void appendReal(std::string& out, double v) {
    out += "<real>";
    if (std::isnan(v)) {
        out += "nan";
    } else if (std::isinf(v)) {
        out += v > 0 ? "+infinity" : "-infinity";
    } else {
        char buf[64];
        // Without a format argument, to_chars writes the shortest text that parses back to the
        // same double, with an exponent where that is shorter. parseReal() reads both forms.
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }
    out += "</real>";
}

void appendData(std::string& out, const std::uint8_t* bytes, std::size_t size) {
    out += "<data>";
    appendBase64(out, bytes, size);
    out += "</data>";
}

bool appendDate(std::string& out, double secondsSince1970) {
    // The text is built on the side, so out is unchanged when the date is out of range.
    std::string text;
    if (!formatDateText(secondsSince1970, text)) return false;
    out += "<date>";
    out += text;
    out += "</date>";
    return true;
}

}  // namespace plistxml

namespace {

// ---------------------------------------------------------------------------------------------
// Writer

class Writer {
public:
    // The string stays the caller's and must outlive the Writer. A null pointer makes every method
    // run its checks without producing text, which keeps isRepresentable() in step with real
    // writes.
    explicit Writer(std::string* out) : out_(out) {}

    // Appends one value, or returns false with error() set. After a failure the output may hold a
    // half-written document, which the caller has to discard. depth counts the containers around v
    // and starts at 0.
    bool write(const Value& v, int depth) {
        switch (v.type()) {
            case Value::Type::Null:
                // Reached only for the outermost value, because array() and dictionary() skip
                // nulls before they call write().
                return fail("a null value cannot be written at the top of a property list");
            case Value::Type::Bool:
                if (out_) *out_ += *v.asBool() ? "<true/>" : "<false/>";
                return true;
            case Value::Type::Integer:
                if (out_) plistxml::appendInteger(*out_, *v.asInteger());
                return true;
            case Value::Type::Real:
                if (out_) plistxml::appendReal(*out_, *v.asReal());
                return true;
            case Value::Type::String:
                return text("string", *v.asString());
            case Value::Type::Data:
                if (out_) plistxml::appendData(*out_, v.asData()->data(), v.asData()->size());
                return true;
            case Value::Type::Date: {
                std::string s;
                // Formatted even when only checking, since the formatting is what finds a date out
                // of range.
                if (!plistxml::appendDate(s, v.asDate()->secondsSince1970))
                    return fail("a date outside the years 0000-9999 cannot be written");
                if (out_) *out_ += s;
                return true;
            }
            case Value::Type::Array:
                return array(*v.asArray(), depth);
            case Value::Type::Dictionary:
                return dictionary(*v.asDictionary(), depth);
        }
        return fail("unknown value type");
    }

    const std::string& error() const { return error_; }

private:
    bool fail(std::string what) {
        std::string where;
        // Builds the location from the steps still on path_: the third item of the array under key
        // a shows as "/a[2]".
        for (const auto& p : path_) where += p.key ? "/" + *p.key : "[" + std::to_string(p.index) + "]";
        error_ = where.empty() ? what : what + " (at " + where + ")";
        return false;
    }

    void newline(int depth) {
        if (out_) plistxml::appendNewline(*out_, depth);
    }

    bool text(const char* tag, std::string_view s) {
        if (!PropertyList::isXmlSafeText(s)) return fail("text that XML cannot carry");
        if (out_) plistxml::appendText(*out_, tag, s);
        return true;
    }

    bool enter(int depth) {
        // The outermost container has depth 0, so 512 nested containers pass and one more fails.
        // Reader applies the same bound, so what is written here isn't refused there for its
        // depth. It also limits the recursion.
        if (depth >= PropertyList::kMaxDepth) return fail("nesting too deep");
        return true;
    }

    bool array(const Value::Array& items, int depth) {
        if (!enter(depth)) return false;
        bool any = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Skipped items close the gap in the output, but i still counts them, so an error
            // names the position in the caller's array.
            if (items[i].isNull()) continue;
            // The opening tag waits for the first item that isn't null. An array that is empty or
            // holds only nulls thus becomes a single empty element.
            if (!any && out_) *out_ += "<array>";
            any = true;
            newline(depth + 1);
            path_.push_back({nullptr, i});
            // On failure the step stays on path_. fail() has already used it by then, and the
            // Writer isn't used for another value.
            if (!write(items[i], depth + 1)) return false;
            path_.pop_back();
        }
        if (!out_) return true;
        if (!any) {
            *out_ += "<array/>";
            return true;
        }
        newline(depth);
        *out_ += "</array>";
        return true;
    }

    bool dictionary(const Value::Dictionary& entries, int depth) {
        if (!enter(depth)) return false;
        bool any = false;
        for (const auto& [key, value] : entries) {
            if (value.isNull()) continue;
            if (!any && out_) *out_ += "<dict>";
            any = true;
            // The step is pushed before the key is checked, so that an unusable key is named in
            // its own error. It points at the key inside entries, which doesn't change during the
            // walk.
            path_.push_back({&key, 0});
            newline(depth + 1);
            if (!text("key", key)) return false;
            newline(depth + 1);
            if (!write(value, depth + 1)) return false;
            path_.pop_back();
        }
        if (!out_) return true;
        if (!any) {
            *out_ += "<dict/>";
            return true;
        }
        newline(depth);
        *out_ += "</dict>";
        return true;
    }

    std::string* out_;  // nullptr: check only
    struct Step {
        const std::string* key;  // or an array index
        std::size_t index;
    };
    // The way from the outermost value to the current one, kept for error messages.
    std::vector<Step> path_;
    std::string error_;
};


// ---------------------------------------------------------------------------------------------
// Reader

struct ParseState {
    // Set by the entity hooks through the parser context's _private pointer and read by
    // valueFromXml() after the parse.
    bool declaresEntity = false;
};

// Any entity declaration ends the parse: a property list has no use for entities, and refusing
// them shuts out expansion bombs and external entities before anything is read or expanded.
void onEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    // With libxml2's default user data, the hook's ctx is the parser context itself. The hook
    // replaces the default one, so the entity isn't recorded either.
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<ParseState*>(ctxt->_private)->declaresEntity = true;
    xmlStopParser(ctxt);
}

// libxml2 reports unparsed (NDATA) entities through a separate hook, so the same refusal is needed
// twice.
void onUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<ParseState*>(ctxt->_private)->declaresEntity = true;
    xmlStopParser(ctxt);
}

bool isNamed(const xmlNode* node, const char* name) {
    return xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(name)) != 0;
}

std::string_view content(const xmlNode* node) {
    return node->content ? std::string_view(reinterpret_cast<const char*>(node->content))
                         : std::string_view();
}

bool isBlank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

class Reader {
public:
    // Converts one element into out and returns false with error() set otherwise. depth counts the
    // containers around the node, as in Writer::write().
    bool read(const xmlNode* node, int depth, Value& out) {
        // A node's name leaves out its prefix, so without this test a prefixed element from a
        // foreign namespace would pass for a plist type.
        if (node->ns) return fail("namespaced element");
        if (isNamed(node, "dict")) return dictionary(node, depth, out);
        if (isNamed(node, "array")) return array(node, depth, out);
        if (isNamed(node, "true") || isNamed(node, "false")) {
            std::string s;
            if (!textOf(node, s) || !isBlank(s)) return fail("content in a boolean");
            out = Value(isNamed(node, "true"));
            return true;
        }
        std::string s;
        // Whitespace is treated by type: strings keep it, decodeBase64() skips it, the number
        // parsers trim it themselves and dates are trimmed here. An empty string element gives an
        // empty string, while an empty integer, real or date is refused.
        if (!textOf(node, s)) return false;
        if (isNamed(node, "string")) {
            out = Value(std::move(s));
        } else if (isNamed(node, "integer")) {
            auto v = parseInteger(s);
            if (!v) return fail("bad integer");
            out = Value(static_cast<long long>(*v));
        } else if (isNamed(node, "real")) {
            auto v = parseReal(s);
            if (!v) return fail("bad real");
            out = Value(*v);
        } else if (isNamed(node, "date")) {
            auto v = parseDate(trimmed(s));
            if (!v) return fail("bad date");
            out = Value(Date(*v));
        } else if (isNamed(node, "data")) {
            auto v = decodeBase64(s);
            if (!v) return fail("bad base64 data");
            out = Value(std::move(*v));
        } else {
            return fail("unknown element <" + std::string(reinterpret_cast<const char*>(node->name)) + ">");
        }
        return true;
    }

    // The one value element inside <plist>.
    bool readPlist(const xmlNode* root, Value& out) {
        // A null root, from a document without elements, is refused here too.
        if (!root || root->ns || !isNamed(root, "plist")) return fail("not a property list");
        const xmlNode* value = nullptr;
        for (const xmlNode* c = root->children; c; c = c->next) {
            if (!skippable(c)) return false;
            if (c->type != XML_ELEMENT_NODE) continue;
            if (value) return fail("more than one value in <plist>");
            value = c;
        }
        if (!value) return fail("empty <plist>");
        return read(value, 0, out);
    }

    const std::string& error() const { return error_; }

private:
    bool fail(std::string what) {
        // The first message wins, as it is the most specific. A boolean with a child element
        // reports that element, not the general text its caller adds afterwards.
        if (error_.empty()) error_ = std::move(what);
        return false;
    }

    // Inside a container: elements count, blank text and comments are ignored, anything else
    // fails. Answers false (with the error set) for a node that may not be there.
    bool skippable(const xmlNode* c) {
        switch (c->type) {
            case XML_ELEMENT_NODE:
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                return true;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                // fail() returns false, so this is true for blank text and otherwise records the
                // error.
                return isBlank(content(c)) || fail("text between elements");
            case XML_ENTITY_REF_NODE:
                return fail("entity reference");
            default:
                return fail("unexpected node");
        }
    }

    // Appends to out, which must start empty. Text on both sides of a comment is joined: 12, a
    // comment and 34 read as 1234.
    bool textOf(const xmlNode* node, std::string& out) {
        for (const xmlNode* c = node->children; c; c = c->next) {
            switch (c->type) {
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    out += content(c);
                    break;
                case XML_COMMENT_NODE:
                case XML_PI_NODE:
                    break;
                case XML_ENTITY_REF_NODE:
                    return fail("entity reference");
                default:
                    return fail("element inside <" + std::string(reinterpret_cast<const char*>(node->name)) +
                                ">");
            }
        }
        return true;
    }

    bool array(const xmlNode* node, int depth, Value& out) {
        if (depth >= PropertyList::kMaxDepth) return fail("nesting too deep");
        Value::Array items;
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (!skippable(c)) return false;
            if (c->type != XML_ELEMENT_NODE) continue;
            Value item;
            if (!read(c, depth + 1, item)) return false;
            items.push_back(std::move(item));
        }
        // out is assigned only once all items have been read.
        out = Value(std::move(items));
        return true;
    }

    bool dictionary(const xmlNode* node, int depth, Value& out) {
        if (depth >= PropertyList::kMaxDepth) return fail("nesting too deep");
        Value::Dictionary entries;
        // The key waiting for its value, or null when a key is due next. Comments and blank text
        // may stand between the two.
        const xmlNode* key = nullptr;
        for (const xmlNode* c = node->children; c; c = c->next) {
            if (!skippable(c)) return false;
            if (c->type != XML_ELEMENT_NODE) continue;
            if (!key) {
                if (c->ns || !isNamed(c, "key")) return fail("a dictionary value without a key");
                key = c;
                continue;
            }
            std::string name;
            if (!textOf(key, name)) return false;
            Value item;
            // A second key in a row arrives here as the value, and read() refuses it as an unknown
            // element.
            if (!read(c, depth + 1, item)) return false;
            // When a key occurs twice, the later value replaces the earlier one.
            entries.insert_or_assign(std::move(name), std::move(item));
            key = nullptr;
        }
        if (key) return fail("a dictionary key without a value");
        out = Value(std::move(entries));
        return true;
    }

    std::string error_;
};

// Deleters that let std::unique_ptr release libxml2's objects on each early return.
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

}  // namespace

// Printable ASCII takes the short path. Every other byte goes through nextCodePoint(), which moves
// i past the whole sequence, and is then tested against the XML character set.
bool PropertyList::isXmlSafeText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x80) {  // the common case
            ++i;
            continue;
        }
        const long cp = nextCodePoint(text, i);
        if (cp < 0 || !xmlChar10(cp)) return false;
    }
    return true;
}

bool PropertyList::isRepresentable(const Value& value, std::string* why) {
    // Runs the full Writer walk without output, so it costs a pass over the whole value. why is
    // left untouched on success.
    Writer w(nullptr);
    if (w.write(value, 0)) return true;
    if (why) *why = w.error();
    return false;
}

namespace {

// Documents are written into a per-thread buffer that keeps its capacity between writes and then
// copied out at their final size: growing a fresh string step by step costs far more than the
// copy. A buffer grown past kKeptCapacity is let go after use.
constexpr std::size_t kKeptCapacity = 4u << 20;

// The thread's buffer keeps a flag of its own that outlives it: a thread's objects are destroyed
// before the process's static objects, and those (the shared user defaults among them) may still
// write a document at exit. Once the buffer is gone, a document gets a buffer of its own.
struct ThreadBuffer {
    // Gone is the state that matters to threadBuffer(): it tells a buffer already destroyed from
    // one not made yet.
    enum class State : unsigned char { Unmade, Alive, Gone };
    std::string text;
    ThreadBuffer() { state = State::Alive; }
    ~ThreadBuffer() { state = State::Gone; }
    ThreadBuffer(const ThreadBuffer&) = delete;
    ThreadBuffer& operator=(const ThreadBuffer&) = delete;
    static thread_local State state;  // trivially destructible: readable to the thread's end
};
thread_local ThreadBuffer::State ThreadBuffer::state = ThreadBuffer::State::Unmade;

// The calling thread's buffer; nullptr once it has been destroyed.
std::string* threadBuffer() {
    // Must come before the declaration below: once the thread's buffer has been destroyed,
    // reaching it again would use a dead object. On the first call the state is Unmade and the
    // declaration creates the buffer.
    if (ThreadBuffer::state == ThreadBuffer::State::Gone) return nullptr;
    thread_local ThreadBuffer buffer;
    return &buffer.text;
}

// Out is std::string or Data, both built from the same bytes. The buffer is shared by all calls on
// a thread, so nothing that runs during the write may call serialize() again.
template <class Out>
std::optional<Out> serialize(const Value& value, Error* error) {
    std::string ownBuffer;
    std::string* shared = threadBuffer();
    std::string& buffer = shared ? *shared : ownBuffer;
    // The text of the previous document, finished or failed, is still there; clear() removes it
    // and in practice keeps the memory.
    buffer.clear();
    buffer += plistxml::kHeader;
    Writer w(&buffer);
    std::optional<Out> out;
    if (w.write(value, 0)) {
        buffer += plistxml::kFooter;
        out.emplace(buffer.begin(), buffer.end());
    } else {
        setError(error, PropertyList::kWriteInvalidError, "cannot write property list: " + w.error());
    }
    // clear() would keep the memory; swapping with an empty temporary gives it back. This comes
    // after the copy into out, and runs after failed writes too.
    if (buffer.capacity() > kKeptCapacity) std::string().swap(buffer);
    return out;
}

}  // namespace

std::optional<std::string> PropertyList::xmlFromValue(const Value& value, Error* error) {
    return serialize<std::string>(value, error);
}

std::optional<Data> PropertyList::dataFromValue(const Value& value, Error* error) {
    return serialize<Data>(value, error);
}

std::optional<Value> PropertyList::valueFromXml(std::string_view xml, Error* error) {
    // Besides bounding the work, the limit makes the size fit the int that libxml2 takes below:
    // 512 MiB is 536870912, under 2^31.
    if (xml.empty() || xml.size() > kMaxDocumentBytes) {
        setError(error, kReadCorruptError, xml.empty() ? "empty document" : "document too large");
        return std::nullopt;
    }
    prepareXmlLibrary();

    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) {
        setError(error, kReadCorruptError, "out of memory");
        return std::nullopt;
    }
    ParseState state;
    ctxt->_private = &state;
    // The hooks go on this context's own handler table and must be in place before the parse
    // starts. state has to live until the parse is over.
    ctxt->sax->entityDecl = onEntityDecl;
    ctxt->sax->unparsedEntityDecl = onUnparsedEntityDecl;
    // No network, no DTD loading or default attributes, no entity substitution (never
    // XML_PARSE_NOENT), no messages on stderr. HUGE lifts the 10 MB limit on one text node,
    // which large <data> needs; the document size is capped above and nesting in the Reader.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_HUGE;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlCtxtReadMemory(ctxt.get(), xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, options));
    // Tested before doc, because a stopped parse would otherwise be reported as damage.
    if (state.declaresEntity) {
        setError(error, kReadCorruptError, "entity declarations are not accepted");
        return std::nullopt;
    }
    if (!doc) {
        const xmlError* e = xmlCtxtGetLastError(ctxt.get());
        std::string what = e && e->message ? e->message : "not well-formed";
        while (!what.empty() && what.back() == '\n') what.pop_back();
        setError(error, kReadCorruptError, "damaged property list: " + what);
        return std::nullopt;
    }
    Reader reader;
    // Reader copies all text into the Value, so the result doesn't depend on doc, which is freed
    // on return.
    Value out;
    if (!reader.readPlist(xmlDocGetRootElement(doc.get()), out)) {
        setError(error, kReadCorruptError, "not a valid property list: " + reader.error());
        return std::nullopt;
    }
    return out;
}

std::optional<Value> PropertyList::valueFromData(const Data& data, Error* error) {
    return valueFromXml(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), error);
}

std::optional<Value> PropertyList::readFile(const std::string& path, Error* error) {
    // Avoids loading a file that would be refused anyway. If the size can't be found, the read
    // itself decides, and valueFromXml() checks the bytes actually read, which covers a file that
    // has grown in between.
    auto size = FileManager::fileSize(path);
    if (size && *size > kMaxDocumentBytes) {
        setError(error, kReadCorruptError, "document too large");
        return std::nullopt;
    }
    auto data = FileManager::readFile(path, error);
    if (!data) return std::nullopt;
    return valueFromData(*data, error);
}

bool PropertyList::writeFile(const Value& value, const std::string& path, std::optional<mode_t> mode,
                             Error* error) {
    // The whole document is made before the file is touched, so a value that can't be written
    // leaves an existing file as it was.
    auto xml = xmlFromValue(value, error);
    if (!xml) return false;
    return FileManager::writeFile(path, *xml, true, mode, error);
}

}  // namespace ns
