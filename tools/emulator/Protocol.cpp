/*
 * Converts between the text forms used on the wire and checked values: XML error bodies,
 * percent-coded paths and headers, and HTTP dates. The readers return nothing for text they
 * refuse, so a caller never receives a half-decoded result. percentDecode is the base for
 * decodePath, pathArgument and headersAreUtf8, which add their own rules on separators and
 * encoding. The one piece of shared state is the atomic counter behind the request ids, so the
 * functions need no order of calls.
 */
#include "tools/emulator/Protocol.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "tools/emulator/HttpText.h"

namespace emu {

namespace {

// Gives -1 for a character that is no hex digit, which percentDecode tests for before it combines
// two digits.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Fixed English names, so dates do not follow the process locale. The order matters: tm_wday
// counts from Sunday as 0 and tm_mon from January as 0.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool readInt(std::string_view text, int& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars stops at the first character it cannot use, so the end is compared too: "1x" is
    // refused instead of being read as 1.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the "&" of an entity just written is not escaped again. Bytes of
    // multi-byte UTF-8 characters match no case and are copied unchanged.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string errorBody(const std::string& code, const std::string& message, const std::string& requestId,
                      const std::vector<std::pair<std::string, std::string>>& extraChildren) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + xmlEscape(code) +
                       "</Code><Message>" + xmlEscape(message) + "</Message><RequestId>" +
                       xmlEscape(requestId) + "</RequestId>";
    for (const auto& [name, value] : extraChildren) {
        // Only the value is escaped. The child's name goes in as it stands, so callers must pass a
        // valid XML element name.
        body += "<" + name + ">" + xmlEscape(value) + "</" + name + ">";
    }
    return body + "</Error>\n";
}

Response errorResponse(int status, const std::string& code, const std::string& message,
                       const std::vector<std::pair<std::string, std::string>>& extraChildren) {
    return Response::text(status, errorBody(code, message, nextRequestId(), extraChildren), "text/xml");
}

std::string nextRequestId() {
    static std::atomic<unsigned long> counter{0};
    // The atomic increment gives concurrent calls different numbers. The count starts at "emu-1"
    // in each process.
    return "emu-" + std::to_string(++counter);
}

std::optional<std::int64_t> sentModifyDateMs(const Request& request, std::int64_t nowMs) {
    auto text = request.header("x-qvr-modifydate");
    if (!text) return std::nullopt;
    auto seconds = parseHttpDate(*text);
    if (!seconds) return std::nullopt;
    // Compared in whole seconds: with nowMs 1,000,000 the limit is 1000 + 120, so a stamp of 1120
    // is kept as 1,120,000 ms while 1121 becomes 1,000,000.
    if (*seconds > nowMs / 1000 + kStampSkewSeconds) return nowMs;
    return *seconds * 1000;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Two characters must follow the percent sign: "%4" stops here, while "%41" goes on to
            // give 4 * 16 + 1 = 65, "A".
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Placed after the decoding, so it catches a raw NUL as well as "%00".
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

std::optional<std::string> decodePath(std::string_view raw) {
    std::string out;
    std::size_t pos = 0;
    // The bound includes raw.size() so that an empty path still makes one pass; pos then moves
    // beyond the end and stops the loop. Empty components are skipped, so "//a/" becomes "/a".
    while (pos <= raw.size()) {
        std::size_t next = raw.find('/', pos);
        if (next == std::string_view::npos) next = raw.size();
        std::string_view part = raw.substr(pos, next - pos);
        if (!part.empty()) {
            // An escape spends three characters on one byte, so a component longer than 3 * 8192 =
            // 24,576 characters must decode to more than the limit and is refused without the
            // work.
            if (part.size() > kMaxPathPartBytes * 3) return std::nullopt;
            auto decoded = percentDecode(part);
            // These tests need the decoded text: "%2E%2E" is ".." and "%2F" is a slash only after
            // decoding, and either would change which path the result names.
            if (!decoded || decoded->size() > kMaxPathPartBytes || *decoded == "." || *decoded == ".." || decoded->find('/') != std::string::npos ||
                !isUtf8(*decoded)) {
                return std::nullopt;
            }
            out += "/" + *decoded;
        }
        pos = next + 1;
    }
    return out.empty() ? "/" : out;
}

bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // These bounds hold for the second byte alone, where the lead byte can narrow the range;
        // later bytes take 0x80 to 0xBF. E0 80 80 fails because its second byte is below 0xA0.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms of ASCII
        // characters.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
        } else {
            return false;
        }
        // Checked before the loop below reads ahead. i is less than the size here, so the
        // subtraction cannot wrap.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (next < min || next > max) return false;
        }
        i += length;
    }
    return true;
}

bool headersAreUtf8(const Request& request) {
    for (const auto& [name, value] : request.headers) {
        if (!isUtf8(value)) return false;
        if (value.find('%') == std::string::npos) continue;
        // A value that does not decode, such as "100%", is accepted as plain text, since its raw
        // form has already passed.
        if (auto decoded = percentDecode(value); decoded && !isUtf8(*decoded)) return false;
    }
    return true;
}

std::optional<std::string> pathArgument(const std::string& path, std::string_view prefix) {
    if (!startsWith(path, prefix)) return std::nullopt;
    std::string_view rest = std::string_view(path).substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;
    return percentDecode(rest);
}

std::string httpDate(std::int64_t secondsSince1970) {
    std::time_t t = static_cast<std::time_t>(secondsSince1970);
    // gmtime_r fills this local struct instead of a buffer shared between threads.
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::optional<std::int64_t> parseHttpDate(std::string_view text) {
    // "Www, DD Mon YYYY HH:MM:SS GMT"
    if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    std::tm tm{};
    int month = -1;
    for (int i = 0; i < 12; ++i) {
        if (text.substr(8, 3) == kMonths[i]) month = i;
    }
    int year = 0;
    if (month < 0 || !readInt(text.substr(5, 2), tm.tm_mday) || !readInt(text.substr(12, 4), year) ||
        !readInt(text.substr(17, 2), tm.tm_hour) || !readInt(text.substr(20, 2), tm.tm_min) ||
        !readInt(text.substr(23, 2), tm.tm_sec)) {
        return std::nullopt;
    }
    // Second 60 is let through for leap seconds; timegm carries it over, so 23:59:60 becomes
    // midnight of the next day.
    if (tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60) {
        return std::nullopt;
    }
    tm.tm_mon = month;
    tm.tm_year = year - 1900;
    // timegm takes the fields as UTC; mktime would shift the result by the machine's time zone.
    return static_cast<std::int64_t>(timegm(&tm));
}

}  // namespace emu
