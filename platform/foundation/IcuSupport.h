#pragma once
// Time zones, locales and calendars opened from the names the platform's API takes, for the
// platform's sources that call ICU (not a public API).
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>
#include <string>

#include "platform/foundation/IcuText.h"

namespace ns::icusupport {

// An Olson name, "GMT"/"UTC", an offset or an abbreviation ICU knows; "" is the system's zone.
// An unknown name is GMT.
inline std::unique_ptr<icu::TimeZone> makeTimeZone(const std::string& name) {
    if (name.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icutext::toIcu(name)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        zone.reset(icu::TimeZone::getGMT()->clone());
    }
    return zone;
}

// An ICU or BCP 47 name; "" is the system locale.
inline icu::Locale makeLocale(const std::string& name) {
    if (name.empty()) return icu::Locale::getDefault();
    return icu::Locale::createCanonical(name.c_str());
}

// The locale with its "calendar" keyword set (left as it is for an empty calendar name).
inline icu::Locale localeWithCalendar(const std::string& locale, const std::string& calendar) {
    icu::Locale loc = makeLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    if (!calendar.empty()) loc.setKeywordValue("calendar", calendar.c_str(), status);
    return loc;
}

// The zone's ID ("Asia/Tokyo", "GMT", ...).
inline std::string timeZoneID(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    zone.getID(id);
    return icutext::fromIcu(id);
}

}  // namespace ns::icusupport
