#pragma once
// CalendarDayListTexts: the texts and names of the month page and its day lists, apart from any
// view: the month and date titles and the weekday images by region, the three lines of an event
// row and of a log row, the day folders of the file lists and the server path of an event.
// Formats come from the string tables; record texts are only ever arguments.
//
// Pure functions; any thread (they read the string tables, the user defaults and the brand
// configuration).

#include <cstdint>
#include <optional>
#include <string>

class CalendarEventInfo;
class CalendarLogInfo;

namespace CalendarDayListTexts {

// Kinds of day list (eventLogIndex of the month page).
inline constexpr std::int64_t kEvents = 0;
inline constexpr std::int64_t kWeek = 1;
inline constexpr std::int64_t kLog = 2;
inline constexpr std::int64_t kPhotos = 3;
inline constexpr std::int64_t kMemos = 4;
inline constexpr std::int64_t kRecordings = 5;

// Region class of the titles and weekday images: 0 the Japanese region, 1 any other, 2 any other
// with the Chinese interface (isChineseDates).
inline constexpr std::int32_t kRegionJapan = 0;
inline constexpr std::int32_t kRegionOther = 1;
inline constexpr std::int32_t kRegionChinese = 2;
std::int32_t regionClass();
// The month control's middle title: "2024.3" (Japanese region), "2024年3月" (Chinese) or "Mar. 2024".
std::string monthTitle(std::int64_t year, std::int64_t month, std::int32_t region);
// The list bar's date: "3月5日" (Japanese region and Chinese) or "Mar. 5".
std::string dateTitle(std::int64_t month, std::int64_t day, std::int32_t region);
// The weekday image of a grid column (0 Monday ... 6 Sunday): "cal_mon", "cal_mon_zh" (一 ... 日)
// or "cal_mon_en" ...
std::string weekdayImageName(std::int64_t column, std::int32_t region);

// The English short month name without its final point ("Jan", ..., "May", ..., "Dec"); empty
// outside 1-12.
std::string shortMonthName(std::int64_t month);
// The event row's top line (time and place), by the event's dates and the preferred language.
std::string eventTopLine(const CalendarEventInfo& event);
// The middle line: "event_owner" with the share range's title and the owner's name.
std::string eventMiddleLine(const CalendarEventInfo& event);

// The three lines and the icon of a log row.
struct LogRow {
    std::string first;                // bold
    std::string second;               // time (and who, for a shared-file upload)
    std::string third;                // action
    std::optional<std::string> icon;  // image name; none for an unknown kind
};
LogRow logRow(const CalendarLogInfo& entry);
// "word_week0" (Sunday) ... "word_week6" of a date; empty for a date that does not exist.
std::string weekdayWord(std::int64_t year, std::int64_t month, std::int64_t day);

// The day folder of a file list kind (3, 4, 5): "/Photos/2024/03/05/" ...; none for other kinds.
std::optional<std::string> dayFolder(std::int64_t kind, std::int64_t year, std::int64_t month, std::int64_t day);
// The server path of a stored event, "/SCHEDULE/yyyy/mm/dd/AM|PM/<key>" (the key as one encoded
// segment); none for an event without a key.
std::optional<std::string> eventDeletePath(const CalendarEventInfo& event);
// What a write to a stored event changes, whatever day it is stored under (OverlayWrite's
// target): "/SCHEDULE/<key>"; a new event's form has a target of its own.
std::string eventWriteTarget(const CalendarEventInfo& event);

}  // namespace CalendarDayListTexts
