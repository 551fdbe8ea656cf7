/*
 * Generates contact, group and event records whose bodies are strings of typed XML elements, with
 * each varying value worked out from the record's index by modulo arithmetic. No random source or
 * clock is read, so equal arguments give equal records. The two event generators differ only in
 * how they pick the date and share one builder for times, half-day mark and body. Contacts take
 * the keys of groups that already exist, so the phone book seeding stores the groups first and
 * passes their keys on. The generators only build vectors; storing happens in the seeding function
 * alone.
 */
#include "tools/emulator/GroupwareBulk.h"

#include <cstdio>

namespace emu {

namespace {

// The value goes in unescaped. The texts generated here contain no markup characters; author names
// bypass this helper, but group keys handed to bulkContacts pass through it and must be free of &
// and < too.
std::string text(const std::string& name, const std::string& value) {
    return "<" + name + " type=\"string\">" + value + "</" + name + ">";
}

std::string integer(const std::string& name, long value) {
    return "<" + name + " type=\"integer\">" + std::to_string(value) + "</" + name + ">";
}

// A private record: range 0, no targets, not editable by others.
std::string privateRange() {
    return integer("shareRange", 0) + text("shareTarget1", "") + text("shareTarget2", "") + text("shareTarget3", "") +
           integer("editpermission", 0);
}

struct Surname {
    const char* name;
    const char* reading;
};

// Rows あ to わ with several first kana each, then Latin readings and none.
constexpr Surname kSurnames[] = {
    {"青木", "あおき"},     {"伊藤", "いとう"},     {"上田", "うえだ"},     {"遠藤", "えんどう"},
    {"太田", "おおた"},     {"加藤", "かとう"},     {"木村", "きむら"},     {"工藤", "くどう"},
    {"小林", "こばやし"},   {"佐藤", "さとう"},     {"清水", "しみず"},     {"鈴木", "すずき"},
    {"関", "せき"},         {"田中", "たなか"},     {"千葉", "ちば"},       {"辻", "つじ"},
    {"寺田", "てらだ"},     {"中村", "なかむら"},   {"西田", "にしだ"},     {"沼田", "ぬまた"},
    {"野口", "のぐち"},     {"林", "はやし"},       {"平田", "ひらた"},     {"福田", "ふくだ"},
    {"本田", "ほんだ"},     {"松本", "まつもと"},   {"三浦", "みうら"},     {"村田", "むらた"},
    {"森田", "もりた"},     {"山田", "やまだ"},     {"湯浅", "ゆあさ"},     {"吉田", "よしだ"},
    {"李", "りー"},         {"蓮城", "れんじょう"}, {"六角", "ろっかく"},   {"渡辺", "わたなべ"},
    {"和田", "わだ"},       {"Smith", "smith"},     {"Brown", "Brown"},     {"Lee", ""},
};
// 40 entries, so contact 0 and contact 40 share a surname and differ by the number used as given
// name. Adding an entry shifts the surnames of later contacts.
constexpr std::size_t kSurnameCount = sizeof kSurnames / sizeof kSurnames[0];

std::string twoDigits(int value) {
    char out[8];
    std::snprintf(out, sizeof out, "%02d", value);
    return out;
}

// One event's children as the client's writer sends them.
std::string eventChildren(int year, int month, int day, int beginHour, int beginMin, bool allDay, std::size_t n) {
    // An event lasts one hour, except that one starting in hour 23 is cut off at 23:59: 23:45
    // would otherwise end at 00:45 while the end date written below is still the start date.
    // All-day events get zeros for all four time fields.
    const int endHour = beginHour < 23 ? beginHour + 1 : 23;
    const int endMin = beginHour < 23 ? beginMin : 59;
    return privateRange() + integer("startyear", year) + integer("startmonth", month) + integer("startday", day) +
           integer("endyear", year) + integer("endmonth", month) + integer("endday", day) +
           integer("beginHour", allDay ? 0 : beginHour) + integer("beginMin", allDay ? 0 : beginMin) +
           integer("endHour", allDay ? 0 : endHour) + integer("endMin", allDay ? 0 : endMin) +
           integer("isAllday", allDay ? 1 : 0) + text("eventDetail", "Event " + std::to_string(n)) +
           text("position", "Room " + std::to_string(n % 40 + 1));
}

EventSeed eventSeed(const std::string& author, int year, int month, int day, std::size_t n) {
    const bool allDay = n % 10 == 9;
    // The hour advances with each event and the quarter hour after each 24, so start times repeat
    // after 96 events. For n = 37: hour 37 % 24 = 13, minute (37 / 24) % 4 * 15 = 15, giving 13:15
    // to 14:15 and "PM". For n = 9 the event is all day and counts as "AM".
    const int beginHour = static_cast<int>(n % 24);
    const int beginMin = static_cast<int>((n / 24) % 4) * 15;
    const std::string date = std::to_string(year) + "/" + twoDigits(month) + "/" + twoDigits(day);
    return EventSeed{author, date, !allDay && beginHour >= 12 ? "PM" : "AM",
                     eventChildren(year, month, day, beginHour, beginMin, allDay, n)};
}

}  // namespace

std::vector<RecordSeed> bulkContacts(const std::string& author, std::size_t count,
                                     const std::vector<std::string>& groupKeys) {
    std::vector<RecordSeed> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Surname& surname = kSurnames[i % kSurnameCount];
        const std::string n = std::to_string(i + 1);
        std::string children = privateRange() + text("name_sei", surname.name) + text("name_mei", n) +
                               text("name_kana", surname.reading);
        // Phones change with each contact and mails after every third, so nine contacts in a row
        // cover all nine combinations. Contact i = 4 gets 4 % 3 + 1 = 2 phones and (4 / 3) % 3 + 1
        // = 2 mails.
        const std::size_t phones = i % 3 + 1;
        const std::size_t mails = (i / 3) % 3 + 1;
        for (std::size_t k = 1; k <= 3; ++k) {
            // All three numbered elements are written, unused ones empty. The last four digits
            // stay within 1000 to 9999, and numbers first repeat after 3000 contacts, when i * 3
            // has grown by 9000.
            children += text("phonenumber" + std::to_string(k),
                             k <= phones ? "03-5550-" + std::to_string(1000 + (i * 3 + k) % 9000) : "");
        }
        for (std::size_t k = 1; k <= 3; ++k) {
            children += text("mailaddres" + std::to_string(k),
                             k <= mails ? "contact" + n + "." + std::to_string(k) + "@example.com" : "");
        }
        children += text("mailnumber", i % 4 == 0 ? "m" + n + "@mobile.example" : "") +
                    text("address", "1-" + std::to_string(i % 30 + 1) + " Chiyoda, Tokyo") +
                    text("company", "Company " + std::to_string(i % 50 + 1)) + text("organize", "Sales") +
                    text("title", i % 5 == 0 ? "Manager" : "") + text("url", "https://example.com/c/" + n) +
                    text("memo", "") + text("image", "");
        // The empty check also protects the modulo below from a zero divisor. With three keys, i =
        // 6 gets no group and i = 7 gets groupKeys[1].
        const bool grouped = !groupKeys.empty() && i % 7 != 6;
        children += text("groupIndex", grouped ? groupKeys[i % groupKeys.size()] : "");
        out.push_back(RecordSeed{author, std::move(children)});
    }
    return out;
}

std::vector<RecordSeed> bulkGroups(const std::string& author, std::size_t count) {
    std::vector<RecordSeed> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(RecordSeed{author, privateRange() + text("groupDetail", "") +
                                             text("groupName", "Group " + std::to_string(i + 1)) +
                                             integer("noDelete", 0)});
    }
    return out;
}

std::vector<EventSeed> bulkDayEvents(const std::string& author, const std::string& day, std::size_t count) {
    int year = 0, month = 0, date = 0;
    std::vector<EventSeed> out;
    // Text that does not yield three numbers gives an empty list, not an error. Padding is
    // optional: "2024/3/5" is stored as "2024/03/05", because eventSeed formats the date anew.
    if (std::sscanf(day.c_str(), "%d/%d/%d", &year, &month, &date) != 3) return out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(eventSeed(author, year, month, date, i));
    return out;
}

std::vector<EventSeed> bulkMonthEvents(const std::string& author, int year, int month, int daysInMonth,
                                       std::size_t count) {
    std::vector<EventSeed> out;
    // Without this the modulo below would divide by zero, or by a huge value once a negative count
    // is cast to unsigned. With 30 days, i = 31 lands on day 31 % 30 + 1 = 2.
    if (daysInMonth <= 0) return out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(eventSeed(author, year, month, static_cast<int>(i % static_cast<std::size_t>(daysInMonth)) + 1, i));
    }
    return out;
}

std::vector<std::string> seedBulkPhoneBook(GroupwareRecords& records, const std::string& companyCode,
                                           const std::string& author, std::size_t contacts, std::size_t groups) {
    // The keys exist only once the groups are stored, hence this order. If no keys come back, the
    // contacts are left ungrouped.
    const auto groupKeys = records.addGroups(companyCode, bulkGroups(author, groups));
    return records.addContacts(companyCode, bulkContacts(author, contacts, groupKeys));
}

}  // namespace emu
