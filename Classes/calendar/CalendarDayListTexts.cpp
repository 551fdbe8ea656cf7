/*
 * Turns dates, calendar events and log entries into the strings, image names and server paths that
 * the month page shows or sends. Titles depend on the region class that the caller passes in,
 * while the lines of an event depend on the preferred language. A log row is built in two passes:
 * the common lines first, then the icon and first line by the entry's type. Absent record texts
 * become empty strings, and results that would make no usable path come back as none.
 */
#include "Classes/calendar/CalendarDayListTexts.h"

#include <chrono>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/RecordPaths.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"

namespace CalendarDayListTexts {

namespace {

constexpr std::int64_t kFavouriteShortcut = 21;

long asLong(std::int64_t v) {
    return static_cast<long>(v);
}

std::string text(const std::optional<std::string>& v) {
    return v.value_or(std::string());
}

// The name without its last two extensions ("plan.pdf.fvrt" -> "plan").
std::string withoutTwoExtensions(std::string name) {
    for (int i = 0; i < 2; ++i) {
        // A name with fewer than two points loses what it has: "plan.pdf" becomes "plan" and
        // "plan" stays as it is.
        const auto dot = name.rfind('.');
        if (dot == std::string::npos) break;
        name.erase(dot);
    }
    return name;
}

// The first component of a path: a leading "/" dropped, everything from the next "/" on dropped.
std::string firstComponent(std::string path) {
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (const auto slash = path.find('/'); slash != std::string::npos) path.erase(slash);
    return path;
}

}  // namespace

// The Chinese check counts only outside the Japanese region; inside it the class is Japanese
// whatever the interface language is.
std::int32_t regionClass() {
    if (!isNonJapanRegion()) return kRegionJapan;
    return isChineseDates() ? kRegionChinese : kRegionOther;
}

std::string monthTitle(std::int64_t year, std::int64_t month, std::int32_t region) {
    if (region == kRegionJapan) return ns::format("%ld.%ld", asLong(year), asLong(month));
    if (region == kRegionChinese) return ns::format("%ld年%ld月", asLong(year), asLong(month));
    return ns::format("%@ %ld", getEnglishMonthAbbreviation(month), asLong(year));
}

std::string dateTitle(std::int64_t month, std::int64_t day, std::int32_t region) {
    if (region == kRegionJapan || region == kRegionChinese) return ns::format("%ld月%ld日", asLong(month), asLong(day));
    return ns::format("%@ %ld", getEnglishMonthAbbreviation(month), asLong(day));
}

std::string weekdayImageName(std::int64_t column, std::int32_t region) {
    static const char* const kNames[] = {"cal_mon", "cal_tue", "cal_wed", "cal_thu", "cal_fri", "cal_sat", "cal_sun"};
    // The check guards the array below; a column outside 0 to 6 gives an empty name. With column 2
    // the result is "cal_wed", "cal_wed_zh" or "cal_wed_en".
    if (column < 0 || column > 6) return std::string();
    std::string name = kNames[column];
    if (region == kRegionJapan) return name;
    return region == kRegionChinese ? name + "_zh" : name + "_en";
}

std::string shortMonthName(std::int64_t month) {
    std::string name = getEnglishMonthAbbreviation(month);
    // Only one final point is dropped, and a name without one is left alone. The empty check is
    // needed because back() on an empty string is undefined.
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

std::string eventTopLine(const CalendarEventInfo& e) {
    const std::string position = text(e.position());
    // An all-day event shows no times, so this case comes before the date comparisons, which would
    // otherwise format its hours.
    if (e.isAllday()) return ns::format("%@  %@", ns::localizedString("word_over_date"), position);
    if (e.startyear() == e.endyear() && e.startmonth() == e.endmonth() && e.startday() == e.endday()) {
        // Begin and end fall on the same day, so the line needs only the two times and the place.
        return ns::localizedFormat("custom_date_format3", asLong(e.beginHour()), asLong(e.beginMin()),
                                   asLong(e.endHour()), asLong(e.endMin()), position);
    }
    // The place ends the line in every language: the bottom line already is the title.
    const bool english = isNonJapaneseLanguage();
    // Within one year the end is given with month and day but without its year. English passes the
    // month as a name, the other languages as a number; the format strings must take their
    // arguments in exactly this order and type.
    if (e.startyear() == e.endyear()) {
        if (english) {
            return ns::localizedFormat("custom_date_format2", asLong(e.beginHour()), asLong(e.beginMin()),
                                       shortMonthName(e.endmonth()), asLong(e.endday()), asLong(e.endHour()),
                                       asLong(e.endMin()), position);
        }
        return ns::localizedFormat("custom_date_format2", asLong(e.beginHour()), asLong(e.beginMin()),
                                   asLong(e.endmonth()), asLong(e.endday()), asLong(e.endHour()), asLong(e.endMin()),
                                   position);
    }
    if (english) {
        // The year differs, so it is added to the end date. English has the order month, day, year
        // and the other languages year, month, day, so the two calls can't be merged by swapping
        // the month text alone.
        return ns::localizedFormat("custom_date_format", asLong(e.beginHour()), asLong(e.beginMin()),
                                   shortMonthName(e.endmonth()), asLong(e.endday()), asLong(e.endyear()),
                                   asLong(e.endHour()), asLong(e.endMin()), position);
    }
    return ns::localizedFormat("custom_date_format", asLong(e.beginHour()), asLong(e.beginMin()), asLong(e.endyear()),
                               asLong(e.endmonth()), asLong(e.endday()), asLong(e.endHour()), asLong(e.endMin()),
                               position);
}

std::string eventMiddleLine(const CalendarEventInfo& e) {
    auto config = commonAppDelegate::config();
    std::string range;
    if (config) {
        // Share range 0 is the person and 1 the department; any other value reads as the company.
        // Without a configuration the range stays empty and the owner is still shown.
        range = e.shareRange() == 0   ? config->shareRangePerson()
                : e.shareRange() == 1 ? config->shareRangeDepartment()
                                      : config->shareRangeCompany();
    }
    return ns::localizedFormat("event_owner", range, text(e.ownername()));
}

std::string weekdayWord(std::int64_t year, std::int64_t month, std::int64_t day) {
    using namespace std::chrono;
    // Checked before the casts: the chrono month and day types hold only small numbers, so a value
    // far out of range could otherwise turn into a valid one.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::string();
    const year_month_day date{std::chrono::year(static_cast<int>(year)), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // Catches days that pass the range check but that the month lacks, such as 30 February, for
    // which the weekday calculation would give a meaningless result.
    if (!date.ok()) return std::string();
    static const char* const kWords[] = {"word_week0", "word_week1", "word_week2", "word_week3",
                                         "word_week4", "word_week5", "word_week6"};
    // c_encoding counts from 0 for Sunday, the order of kWords. 5 March 2024 is a Tuesday, so it
    // gives 2 and "word_week2".
    return ns::localizedString(kWords[weekday(sys_days(date)).c_encoding()]);
}

LogRow logRow(const CalendarLogInfo& entry) {
    LogRow row;
    row.second = CalendarDataManager::gmtToHHMMSS(text(entry.accessTime()));
    row.third = CalendarLogInfo::getActionName(entry);
    // rfind with start 0 is a prefix test. For action 1 on a shared file the action text is
    // replaced by one that names the top folder: a full path "/Sales/plan.pdf" gives "Sales".
    if (entry.actType() == 1 && text(entry.resourcename()).rfind("/SHAREFILE/", 0) == 0) {
        row.third = ns::localizedFormat("log_upload_sharefile", firstComponent(text(entry.fullpath())));
        auto record = commonAppDelegate::configDefine();
        // The user name has to be present before it is compared, so that a missing name is not
        // taken for the author.
        const bool mine = record && record->userName() && entry.author() == record->userName();
        // Appends who uploaded to the time set above, so this must come after row.second has been
        // filled.
        row.second = ns::format("%@ %@", row.second,
                                mine ? ns::localizedString("upload_sharefile_me") : text(entry.authorname()));
    }
    switch (entry.logType()) {
        case CalendarLogInfo::kLogTypeFile: {
            row.icon = "icon_log2_file";
            row.first = text(entry.fileName());
            // The type is taken from the full name, and only then are the endings cut off; the
            // other way round the shortcut would no longer be recognised.
            if (StorageServiceLogic::getFileTypeByFileName(row.first) == kFavouriteShortcut)
                row.first = withoutTwoExtensions(row.first);
            break;
        }
        case CalendarLogInfo::kLogTypeEvent: {
            row.icon = "icon_log2_event";
            // The type number alone does not prove the class of the entry. If the cast fails, the
            // row keeps its icon and an empty first line; the cases below work the same way.
            if (auto event = dynamic_cast<const CalendarEventInfo*>(&entry)) {
                row.first = ns::localizedFormat("custom_time_plan", asLong(event->startmonth()),
                                                asLong(event->startday()),
                                                weekdayWord(event->startyear(), event->startmonth(), event->startday()));
            }
            break;
        }
        case CalendarLogInfo::kLogTypeFolder:
            row.icon = "icon_log2_folder";
            if (auto folder = dynamic_cast<const CalendarLogDirectoryInfo*>(&entry)) row.first = text(folder->dirName());
            break;
        case CalendarLogInfo::kLogTypeCard:
            row.icon = "icon_log2_phonebook";
            if (auto card = dynamic_cast<const PhoneBookItem*>(&entry))
                row.first = ns::localizedFormat("custom_person_infomation", text(card->name_sei()), text(card->name_mei()));
            break;
        case CalendarLogInfo::kLogTypeGroup:
            row.icon = "icon_log2_phonebookgroup";
            if (auto group = dynamic_cast<const PhoneGroupItem*>(&entry))
                row.first = ns::localizedFormat("custom_phone_group2", text(group->groupName()));
            break;
        case CalendarLogInfo::kLogTypeCallIn:
        case CalendarLogInfo::kLogTypeCallOut:
            row.icon = entry.logType() == CalendarLogInfo::kLogTypeCallIn ? "icon_log2_incoming" : "icon_log2_outgoing";
            if (auto call = dynamic_cast<const PhoneOutItem*>(&entry))
                row.first = ns::format("%@ %@", text(call->phoneName()), text(call->phoneNumber()));
            break;
        default:
            // An unknown type keeps its time and action but gets no icon and no first line.
            break;
    }
    auto config = commonAppDelegate::config();
    // Done after the switch because it looks at the finished first line, whichever type of entry
    // produced it.
    if (config && config->hasShortCut() && row.first == ".Favorite.")
        row.first = ns::localizedString("folder_name_favoritefolder2");
    return row;
}

std::optional<std::string> dayFolder(std::int64_t kind, std::int64_t year, std::int64_t month, std::int64_t day) {
    const char* pattern = kind == kPhotos       ? "/Photos/%04ld/%02ld/%02ld/"
                          : kind == kMemos      ? "/Memo/%04ld/%02ld/%02ld/"
                          : kind == kRecordings ? "/Recorder/%04ld/%02ld/%02ld/"
                                                : nullptr;
    // The event, week and log kinds have no folder of their own; the caller has to handle none.
    if (!pattern) return std::nullopt;
    return ns::format(pattern, asLong(year), asLong(month), asLong(day));
}

std::optional<std::string> eventDeletePath(const CalendarEventInfo& e) {
    const std::string key = text(e.keyid());
    // Without a valid key the path would not point at a single event, so none is returned and the
    // caller must not delete.
    if (!isRecordKey(key)) return std::nullopt;
    // Noon counts as PM and an all-day event is always AM, whatever hour it carries. An event at
    // 13:00 on 5 March 2024 gives "/SCHEDULE/2024/03/05/PM/" and its key.
    const std::string half = (!e.isAllday() && e.beginHour() >= 12) ? "PM" : "AM";
    return ns::format("/SCHEDULE/%ld/%02ld/%02ld/%@/%@", asLong(e.startyear()), asLong(e.startmonth()),
                      asLong(e.startday()), half, recordKeySegment(key));
}

std::string eventWriteTarget(const CalendarEventInfo& e) { return "/SCHEDULE/" + recordKeySegment(text(e.keyid())); }

}  // namespace CalendarDayListTexts
