#pragma once
// ns::DateFormatter: dates to and from text with a fixed pattern, over ICU.
//
//   ns::DateFormatter f("EEE, dd MMM yyyy HH:mm:ss 'GMT'", "en_US_POSIX", "GMT");
//   std::string s = f.format(ns::Date::now());
//   std::optional<ns::Date> d = f.parse("Sun, 06 Nov 1994 08:49:37 GMT");
//
// Patterns are ICU/Unicode date patterns (yyyy, MM, dd, HH, hh, mm, ss, SSS, EEE, MMM, Z, z,
// YYYY for the week-based year, quoted literals). Parsing is strict: fields must be in range
// (no "February 30"), and the whole text must be used; a run of blanks in the text matches one
// blank of the pattern. Two-digit years ("yy") are read in the century that starts 80 years
// before now (now from the platform clock).
//
// Locale: an ICU or BCP 47 name ("en_US_POSIX", "ja_JP", "zh-Hans"); "" is the system locale.
// Time zone: an Olson name ("Asia/Tokyo"), "GMT"/"UTC", an offset ("GMT+09:00"), an
// abbreviation ICU knows ("JST"), or "" for the system's zone (TZ). An unknown name is GMT.
// Calendar: "gregorian" (default) or any ICU calendar name ("japanese", "buddhist").
//
// A formatter may be shared between threads: format and parse hold an internal lock.
// Setters are meant for set-up, but are also safe at any time.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace ns {

class DateFormatter {
public:
    explicit DateFormatter(std::string_view pattern, std::string_view locale = "en_US_POSIX",
                           std::string_view timeZone = "GMT", std::string_view calendar = "gregorian");
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    void setDateFormat(std::string_view pattern);
    void setLocale(std::string_view locale);
    void setTimeZone(std::string_view timeZone);
    void setCalendar(std::string_view calendar);
    std::string dateFormat() const;
    std::string timeZone() const;  // the zone's ID ("Asia/Tokyo", "GMT", ...)

    // "" when the date cannot be formatted (a bad pattern).
    std::string format(Date date) const;
    std::optional<Date> parse(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The ID of the system's time zone (from TZ or the system settings), e.g. "Asia/Tokyo".
std::string systemTimeZoneName();

}  // namespace ns
