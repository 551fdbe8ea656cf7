#include "CloudServiceSDK/CloudService/NSDateExtension.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/DateFormatter.h"

namespace {

constexpr const char* kLocale = "en_US";
constexpr const char* kCalendar = "gregorian";

// Function-local statics: built once, on first use, safely from any thread. A DateFormatter is
// itself safe to share between threads.
const ns::DateFormatter& rfc1123Formatter() {
    static const ns::DateFormatter f("EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'", kLocale, "GMT", kCalendar);
    return f;
}

const ns::DateFormatter& rfc1123JSTFormatter() {
    static const ns::DateFormatter f("EEE',' dd MMM yyyy HH':'mm':'ss '+0900'", kLocale, "Asia/Tokyo",
                                     kCalendar);
    return f;
}

const ns::DateFormatter& rfc850Formatter() {
    static const ns::DateFormatter f("EEEE',' dd'-'MMM'-'yy HH':'mm':'ss z", kLocale, "GMT", kCalendar);
    return f;
}

const ns::DateFormatter& asctimeFormatter() {
    static const ns::DateFormatter f("EEE MMM d HH':'mm':'ss yyyy", kLocale, "GMT", kCalendar);
    return f;
}

const ns::DateFormatter& rfc1123ParseFormatter() {
    static const ns::DateFormatter f("EEE',' dd MMM yyyy HH':'mm':'ss z", kLocale, "GMT", kCalendar);
    return f;
}

// Days from 1970-01-01 to a Gregorian date (proleptic; month 1-12).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr const char* kDayNames[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // from 1970-01-01
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The Gregorian date of a day counted from 1970-01-01 (proleptic; month 1-12).
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// "Sun, 06 Nov 1994 08:49:37 GMT" made without the date formatter (every request's Date header
// is one); the seconds are cut as the formatter cuts them. Years the formatter writes otherwise
// (before 1600 its calendar is Julian, past 9999 it writes more digits) are left to it.
std::optional<std::string> exactRFC1123String(ns::Date date) {
    const double seconds = std::floor(date.secondsSince1970);
    if (!(seconds >= -11676096000.0 && seconds < 253402300800.0)) return std::nullopt;  // 1600 to 9999
    const auto whole = static_cast<std::int64_t>(seconds);
    const std::int64_t days = (whole >= 0 ? whole : whole - 86399) / 86400;
    const std::int64_t inDay = whole - days * 86400;
    std::int64_t year = 0;
    int month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[128];
    std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02lld:%02lld:%02lld GMT", kDayNames[((days % 7) + 7) % 7], day,
                  kMonthNames[month - 1], static_cast<long long>(year), static_cast<long long>(inDay / 3600),
                  static_cast<long long>(inDay / 60 % 60), static_cast<long long>(inDay % 60));
    return std::string(text);
}

bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The form servers send, "Sun, 06 Nov 1994 08:49:37 GMT", read without the date formatter (a
// list sorted by access time reads one per record). Anything else, or a text that is not a real
// moment of the Gregorian calendar (a wrong weekday, 31 April, 24:00), is left to the formatters,
// which answer alike for the texts read here.
std::optional<ns::Date> exactRFC1123(std::string_view text) {
    if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text[25] != ' ' || text.substr(26) != "GMT")
        return std::nullopt;
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!digits(text, 5, 2, day) || !digits(text, 12, 4, year) || !digits(text, 17, 2, hour) ||
        !digits(text, 20, 2, minute) || !digits(text, 23, 2, second))
        return std::nullopt;
    int month = 0;
    while (month < 12 && text.substr(8, 3) != kMonthNames[month]) ++month;
    ++month;
    // Before 1600 the formatters' calendar counts Julian leap years.
    if (month > 12 || year < 1600 || hour > 23 || minute > 59 || second > 59 || day < 1) return std::nullopt;
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, day);
    if (text.substr(0, 3) != kDayNames[((days % 7) + 7) % 7]) return std::nullopt;
    return ns::Date(static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second));
}

}  // namespace

std::string rfc1123String(ns::Date date) {
    if (auto text = exactRFC1123String(date)) return *std::move(text);
    return rfc1123Formatter().format(date);
}

std::string rfc1123StringJST(ns::Date date) {
    return rfc1123JSTFormatter().format(date);
}

std::optional<ns::Date> dateFromRFC1123(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    if (auto d = exactRFC1123(*text)) return d;
    if (auto d = rfc1123ParseFormatter().parse(*text)) return d;
    if (auto d = rfc850Formatter().parse(*text)) return d;
    return asctimeFormatter().parse(*text);
}
