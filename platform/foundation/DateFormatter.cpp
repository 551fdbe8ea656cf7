#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/IcuSupport.h"
#include "platform/foundation/IcuText.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <mutex>

namespace ns {

namespace {

constexpr double kEightyYears = 80.0 * 365.2425 * 86400.0;

using icusupport::localeWithCalendar;
using icusupport::makeTimeZone;
using icutext::fromIcu;
using icutext::toIcu;

}  // namespace

struct DateFormatter::Impl {
    mutable std::mutex mutex;
    std::string pattern;
    std::string locale;
    std::string timeZone;
    std::string calendar;
    std::unique_ptr<icu::SimpleDateFormat> format;  // null when the pattern is not valid

    void rebuild() {
        format.reset();
        icu::Locale loc = localeWithCalendar(locale, calendar);
        UErrorCode status = U_ZERO_ERROR;
        auto fmt = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), loc, status);
        if (U_FAILURE(status)) return;
        std::unique_ptr<icu::TimeZone> zone = makeTimeZone(timeZone);
        status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(zone->clone(), loc, status));
        if (U_FAILURE(status) || !cal) return;
        fmt->adoptCalendar(cal.release());
        fmt->adoptTimeZone(zone.release());
        fmt->setLenient(false);
        format = std::move(fmt);
    }
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view locale, std::string_view timeZone,
                             std::string_view calendar)
    : impl_(std::make_unique<Impl>()) {
    impl_->pattern = pattern;
    impl_->locale = locale;
    impl_->timeZone = timeZone;
    impl_->calendar = calendar;
    impl_->rebuild();
}

DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string_view pattern) {
    std::lock_guard lock(impl_->mutex);
    impl_->pattern = pattern;
    impl_->rebuild();
}

void DateFormatter::setLocale(std::string_view locale) {
    std::lock_guard lock(impl_->mutex);
    impl_->locale = locale;
    impl_->rebuild();
}

void DateFormatter::setTimeZone(std::string_view timeZone) {
    std::lock_guard lock(impl_->mutex);
    impl_->timeZone = timeZone;
    impl_->rebuild();
}

void DateFormatter::setCalendar(std::string_view calendar) {
    std::lock_guard lock(impl_->mutex);
    impl_->calendar = calendar;
    impl_->rebuild();
}

std::string DateFormatter::dateFormat() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pattern;
}

std::string DateFormatter::timeZone() const {
    std::lock_guard lock(impl_->mutex);
    icu::UnicodeString id;
    if (impl_->format) {
        impl_->format->getTimeZone().getID(id);
    } else {
        makeTimeZone(impl_->timeZone)->getID(id);
    }
    return fromIcu(id);
}

std::string DateFormatter::format(Date date) const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->format) return {};
    icu::UnicodeString out;
    impl_->format->format(date.secondsSince1970 * 1000.0, out);
    return fromIcu(out);
}

std::optional<Date> DateFormatter::parse(std::string_view text) const {
    if (text.empty()) return std::nullopt;
    const icu::UnicodeString input = toIcu(text);
    std::lock_guard lock(impl_->mutex);
    if (!impl_->format) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    impl_->format->set2DigitYearStart((Date::now().secondsSince1970 - kEightyYears) * 1000.0, status);
    icu::ParsePosition position(0);
    const UDate millis = impl_->format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return Date(millis / 1000.0);
}

std::string systemTimeZoneName() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    zone->getID(id);
    return fromIcu(id);
}

}  // namespace ns
