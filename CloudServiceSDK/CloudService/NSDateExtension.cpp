#include "CloudServiceSDK/CloudService/NSDateExtension.h"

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

}  // namespace

std::string rfc1123String(ns::Date date) {
    return rfc1123Formatter().format(date);
}

std::string rfc1123StringJST(ns::Date date) {
    return rfc1123JSTFormatter().format(date);
}

std::optional<ns::Date> dateFromRFC1123(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    if (auto d = rfc1123ParseFormatter().parse(*text)) return d;
    if (auto d = rfc850Formatter().parse(*text)) return d;
    return asctimeFormatter().parse(*text);
}
