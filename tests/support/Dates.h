#pragma once
// Dates for tests, written as UTC wall times.

#include <ctime>
#include <string>

#include "platform/foundation/Value.h"

namespace testsupport {

inline ns::Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return ns::Date(static_cast<double>(timegm(&tm)));
}

// "yyyy/MM" of the month `back` months before the one holding `at`, in the device's time zone (as
// the client and the demo's seeding name month folders).
inline std::string monthFolderBefore(std::time_t at, int back) {
    std::tm local{};
    localtime_r(&at, &local);
    local.tm_mday = 1;
    local.tm_mon -= back;
    local.tm_isdst = -1;
    const std::time_t first = std::mktime(&local);
    localtime_r(&first, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y/%m", &local);
    return text;
}

}  // namespace testsupport
