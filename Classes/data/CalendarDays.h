#pragma once
// The days of a month that exist, in the calendar every date of the client is made and read in
// (Julian up to 4 October 1582, Gregorian from 15 October 1582): counted and in order. Position 0
// is the 1st; October 1582 goes from the 4th (position 3) to the 15th (position 4). The month grid
// and the day wheels offer these days only. Stateless; any thread.

#include <cstdint>

namespace calendardays {

// How many days of the month exist (21 for October 1582); 0 for a month outside 1-12.
std::int64_t existingDaysInMonth(std::int64_t year, std::int64_t month);
// The day at that position; 0 for a position outside the month.
std::int64_t dayAtPosition(std::int64_t year, std::int64_t month, std::int64_t position);
// The position of a day; a day that does not exist has the position of the next one.
std::int64_t positionOfDay(std::int64_t year, std::int64_t month, std::int64_t day);

}  // namespace calendardays
