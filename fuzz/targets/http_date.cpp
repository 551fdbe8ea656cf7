// Dates of HTTP headers (RFC 1123, RFC 850, the C library's form): a date read is finite and
// written back in RFC 1123 form reads as the same second.
#include <cmath>

#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "fuzz/FuzzTarget.h"

CC_FUZZ_TARGET(http_date) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto date = dateFromRFC1123(text);
    if (!date) return 0;
    const double seconds = date->secondsSince1970;
    FUZZ_CHECK(std::isfinite(seconds), "a date that is no number");
    const std::string written = rfc1123String(*date);
    FUZZ_CHECK(fuzz::isValidUtf8(written) && fuzz::isValidUtf8(rfc1123StringJST(*date)), "date text not UTF-8");
    // Years 1 to 9999: the four-digit years the form can carry.
    if (seconds < -62135596800.0 || seconds >= 253402300800.0) return 0;
    const auto back = dateFromRFC1123(written);
    FUZZ_CHECK(back.has_value(), "a written date does not read: " + fuzz::shown(written));
    FUZZ_CHECK(std::floor(back->secondsSince1970) == std::floor(seconds),
               "a written date reads as another: " + fuzz::shown(written));
    return 0;
}
