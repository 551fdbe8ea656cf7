// The process's default locale (the device's region and calendar, as ICU and the date layer read
// it) for a scope: a Japanese-imperial or Buddhist device calendar, for instance.
#pragma once

#include <unicode/locid.h>

namespace testsupport {

class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
        ok_ = U_SUCCESS(status);
    }
    ~ScopedDefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

    // Whether the locale was taken.
    bool ok() const { return ok_; }

private:
    icu::Locale saved_ = icu::Locale::getDefault();
    bool ok_ = false;
};

}  // namespace testsupport
