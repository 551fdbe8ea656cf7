#pragma once
// Dates for tests, written as UTC wall times.

#include <ctime>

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

}  // namespace testsupport
