/*
 * Turns a JSON text into seeds for events, groups and contacts and into entries for the activity
 * log and calls, checking the input as it goes. The entry point walks the top-level lists and
 * hands each item to the builder for its kind, together with a label such as "event 2" that
 * prefixes the error messages. Builders read fields through typed helpers, resolve users, folders
 * and relative days through the context, and write record bodies as XML elements. The first
 * problem throws std::runtime_error, so a caller gets either the complete data or nothing.
 */
#include "tools/emulator/GroupwareDataFile.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include <nlohmann/json.hpp>

#include "tools/emulator/Protocol.h"

namespace emu {

namespace {

// Works in one pass over the bytes, so the & of an entity just written is not escaped again. Bytes
// of multibyte UTF-8 characters match no case and pass through unchanged. The apostrophe is left
// alone, which is fine for element content.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Only the value is escaped. The name is written as it stands and must be a valid element name,
// which is why logEntry checks the names it takes from the input.
std::string textElement(const std::string& name, const std::string& value) {
    return "<" + name + " type=\"string\">" + xmlEscaped(value) + "</" + name + ">";
}
std::string integerElement(const std::string& name, long value) {
    return "<" + name + " type=\"integer\">" + std::to_string(value) + "</" + name + ">";
}

// Does not return, so code after a failed check may rely on the checked condition, for example
// dereference a user that was looked up.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// The fallback applies only when the key is absent. A null or a number fails, and an empty text is
// returned as it is: "day": "" does not become "+0" but reaches dayOffset, which rejects it.
std::string stringField(const nlohmann::json& object, const char* name, const std::string& fallback, const std::string& where) {
    auto found = object.find(name);
    if (found == object.end()) return fallback;
    if (!found->is_string()) fail(where + ": \"" + name + "\" is not a text");
    return found->get<std::string>();
}

// The JSON type decides, not the value: 1 is accepted, while 1.0 is a floating-point number and
// fails like a text would.
long integerField(const nlohmann::json& object, const char* name, long fallback, const std::string& where) {
    auto found = object.find(name);
    if (found == object.end()) return fallback;
    if (!found->is_number_integer()) fail(where + ": \"" + name + "\" is not a whole number");
    return found->get<long>();
}

// "+0", "-3", "2" -> that offset from today; "w0" ... "w6" -> the days of the current week from
// its Monday ("w-2" the Saturday before, "w8" next week's Tuesday).
int dayOffset(const std::string& value, const GroupwareDataContext& context, const std::string& where);

// "HH:MM" -> hour, minute.
std::pair<int, int> clockTime(const std::string& value, const std::string& where) {
    // Two digits are required on both sides, so "9:30" fails here and std::stoi below sees nothing
    // but digits. An empty text fails as well, which makes a missing time an error when the
    // caller's fallback is "". "24:00" has the right form but is refused by the range check.
    if (value.size() != 5 || value[2] != ':' || !std::isdigit(static_cast<unsigned char>(value[0])) ||
        !std::isdigit(static_cast<unsigned char>(value[1])) || !std::isdigit(static_cast<unsigned char>(value[3])) ||
        !std::isdigit(static_cast<unsigned char>(value[4]))) {
        fail(where + ": a time is \"HH:MM\", not \"" + value + "\"");
    }
    const int hour = std::stoi(value.substr(0, 2));
    const int minute = std::stoi(value.substr(3, 2));
    if (hour > 23 || minute > 59) fail(where + ": no such time \"" + value + "\"");
    return {hour, minute};
}

struct Ymd {
    int year = 0, month = 0, day = 0;
};
// Reads fixed positions, so the text must be zero-padded as in "2024/03/05": characters 0 to 3, 5
// to 6 and 8 to 9. The separators are not looked at. Only texts from context.day are passed in.
Ymd ymd(const std::string& day) {
    return Ymd{std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)), std::stoi(day.substr(8, 2))};
}

int dayOffset(const std::string& value, const GroupwareDataContext& context, const std::string& where) {
    // The check skips the "w" and one sign, then wants one to four digits up to the end, which
    // keeps std::stoi from throwing or overflowing. The conversion restarts at the sign, so "w-2"
    // gives -2.
    const bool weekly = !value.empty() && value[0] == 'w';
    std::size_t pos = weekly ? 1 : 0;
    if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) ++pos;
    bool valid = pos < value.size() && value.size() - pos <= 4;
    for (std::size_t i = pos; valid && i < value.size(); ++i) valid = std::isdigit(static_cast<unsigned char>(value[i])) != 0;
    if (!valid) fail(where + ": a day is \"+N\", \"-N\" or \"wN\", not \"" + value + "\"");
    const int number = std::stoi(value.substr(weekly ? 1 : 0));
    if (!weekly) return number;
    const Ymd today = ymd(context.day(0));
    std::tm parts{};
    parts.tm_year = today.year - 1900;
    parts.tm_mon = today.month - 1;
    parts.tm_mday = today.day;
    // Noon keeps the date clear of clock changes around midnight, and -1 lets mktime work out
    // daylight saving itself. The call is made for its side effect of filling in tm_wday.
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    std::mktime(&parts);
    // tm_wday counts from Sunday = 0; the shift makes Monday 0 and Sunday 6. On a Wednesday this
    // is (3 + 6) % 7 = 2, so "w0" becomes -2 and "w8" becomes 6, the Tuesday of next week. On a
    // Sunday "w0" is -6, since the week still belongs to the Monday before.
    const int sinceMonday = (parts.tm_wday + 6) % 7;
    return number - sinceMonday;
}

// Writes the id, name and key of a user under the given element. An unknown id throws, so a record
// cannot refer to a user the context does not have.
std::string userRecord(const char* element, const std::string& id, const GroupwareDataContext& context,
                       const std::string& where) {
    auto user = context.user(id);
    if (!user) fail(where + ": no user \"" + id + "\"");
    return std::string("<") + element + ">" + textElement("user_id", id) +
           textElement("user_nm", user->first) + textElement("user_key", user->second) + "</" + element + ">";
}

EventSeed event(const nlohmann::json& item, const GroupwareDataContext& context, const std::string& where) {
    if (!item.is_object()) fail(where + " is not an object");
    EventSeed seed;
    seed.author = stringField(item, "author", "", where);
    if (seed.author.empty() || !context.user(seed.author)) fail(where + ": no user \"" + seed.author + "\"");
    const std::string start = stringField(item, "start", "", where);
    if (start.empty()) fail(where + ": \"start\" is missing");
    const int startOffset = dayOffset(start, context, where);
    // The end falls back to the text of the start, which makes a one-day event. Both are offsets
    // from today by now, so different notations can be compared, such as a start of "w0" with an
    // end of "+3".
    const int endOffset = dayOffset(stringField(item, "end", start, where), context, where);
    if (endOffset < startOffset) fail(where + ": it ends before it starts");
    bool allDay = false;
    if (auto found = item.find("allDay"); found != item.end()) {
        if (!found->is_boolean()) fail(where + ": \"allDay\" is not true or false");
        allDay = found->get<bool>();
    }
    // These values stand for an all-day event, whose "begin" and "finish" are not read at all. A
    // timed event must give both: the empty fallback fails in clockTime.
    std::pair<int, int> begin{0, 0};
    std::pair<int, int> finish{23, 59};
    if (!allDay) {
        begin = clockTime(stringField(item, "begin", "", where), where);
        finish = clockTime(stringField(item, "finish", "", where), where);
    }
    const long range = integerField(item, "shareRange", 0, where);
    if (range < 0 || range > 2) fail(where + ": \"shareRange\" is 0, 1 or 2");
    std::vector<std::string> targets;
    if (auto found = item.find("departments"); found != item.end()) {
        if (!found->is_array() || found->size() > 3) fail(where + ": \"departments\" is a list of at most three paths");
        for (const auto& path : *found) {
            if (!path.is_string()) fail(where + ": a department is a shared-folder path");
            // The input names folders by path, but the record carries their ids. An unknown path
            // fails instead of being dropped, because that would silently change who the event is
            // shared with.
            auto id = context.departmentId(path.get<std::string>());
            if (!id) fail(where + ": no shared folder \"" + path.get<std::string>() + "\"");
            targets.push_back(*id);
        }
    }
    // Only range 1 requires a department. With range 0 or 2 the list may be absent, and if it is
    // given its ids are still written.
    if (range == 1 && targets.empty()) fail(where + ": range 1 needs \"departments\"");
    const long editPermission = integerField(item, "editPermission", 0, where);

    // The event is filed under its start day even when it runs over several days; the end date
    // appears only in the children. The half follows the start hour: 11:59 is "AM", 12:00 is "PM",
    // all day is "AM".
    seed.day = context.day(startOffset);
    const Ymd s = ymd(seed.day);
    const Ymd e = ymd(context.day(endOffset));
    seed.half = !allDay && begin.first >= 12 ? "PM" : "AM";
    std::string children = textElement("fileName", "") + textElement("resourcename", "") +
                           textElement("fullpath", "") + integerElement("fileSize", 0) +
                           textElement("accessTime", "") + textElement("displayTime", "") +
                           integerElement("shareRange", range);
    // The three target elements are always present, with the unused ones empty. The limit of three
    // departments above means no id is left out here.
    for (std::size_t i = 0; i < 3; ++i)
        children += textElement("shareTarget" + std::to_string(i + 1), i < targets.size() ? targets[i] : "");
    children += integerElement("shareedit", 0) + integerElement("editpermission", editPermission);
    children += integerElement("startyear", s.year) + integerElement("startmonth", s.month) +
                integerElement("startday", s.day) + integerElement("endyear", e.year) +
                integerElement("endmonth", e.month) + integerElement("endday", e.day) +
                integerElement("beginHour", begin.first) + integerElement("endHour", finish.first) +
                integerElement("beginMin", begin.second) + integerElement("endMin", finish.second) +
                integerElement("isAllday", allDay ? 1 : 0) +
                textElement("eventDetail", stringField(item, "title", "", where)) +
                textElement("position", stringField(item, "place", "", where)) + textElement("keyid", "");
    const std::string substitute = stringField(item, "substitute", "", where);
    // Without a substitute the element keeps its three children, all empty. An empty id must not
    // reach userRecord as if it were a user to look up.
    children += substitute.empty()
                    ? "<SubstitutionInfo>" + textElement("user_id", "") + textElement("user_nm", "") +
                          textElement("user_key", "") + "</SubstitutionInfo>"
                    : userRecord("SubstitutionInfo", substitute, context, where);
    // The wrapper is written even without participants. Ids keep the order of the list, and a
    // repeated id gives a repeated UserInfo.
    children += "<Companion>";
    if (auto found = item.find("participants"); found != item.end()) {
        if (!found->is_array()) fail(where + ": \"participants\" is a list of user ids");
        for (const auto& id : *found) {
            if (!id.is_string()) fail(where + ": a participant is a user id");
            children += userRecord("UserInfo", id.get<std::string>(), context, where);
        }
    }
    children += "</Companion>";
    seed.children = std::move(children);
    return seed;
}

// Answers the day next to the entry because the entry itself holds only a formatted time. An item
// without "day" and "time" is placed at noon today.
std::pair<std::string, LogEntry> logEntry(const nlohmann::json& item, const GroupwareDataContext& context,
                                          const std::string& where) {
    if (!item.is_object()) fail(where + " is not an object");
    const std::string userId = stringField(item, "user", "", where);
    auto user = context.user(userId);
    if (!user) fail(where + ": no user \"" + userId + "\"");
    const std::string day = context.day(dayOffset(stringField(item, "day", "+0", where), context, where));
    const auto [hour, minute] = clockTime(stringField(item, "time", "12:00", where), where);
    const Ymd d = ymd(day);
    std::tm parts{};
    parts.tm_year = d.year - 1900;
    parts.tm_mon = d.month - 1;
    parts.tm_mday = d.day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // The day and time are local time, and mktime decides whether daylight saving applies on that
    // date. A fixed 0 would shift summer entries by an hour in zones that observe it.
    parts.tm_isdst = -1;
    LogEntry entry;
    entry.type = stringField(item, "type", "", where);
    entry.act = stringField(item, "act", "", where);
    if (entry.type.empty() || entry.act.empty()) fail(where + ": \"type\" and \"act\" are required");
    entry.name = stringField(item, "name", "", where);
    entry.kind = stringField(item, "kind", "", where);
    entry.actTime = httpDate(static_cast<std::int64_t>(std::mktime(&parts)));
    entry.extraXml = textElement("author", userId) + textElement("authorname", user->first);
    if (auto fields = item.find("fields"); fields != item.end()) {
        if (!fields->is_object()) fail(where + ": \"fields\" is an object of texts");
        for (const auto& [name, value] : fields->items()) {
            // Names become element names without escaping, so only letters, digits and underscores
            // are allowed: "file_name" passes, "a b" or "x>" fails. The lambda takes unsigned char
            // because std::isalnum is undefined for negative values, which UTF-8 bytes can be as
            // plain char.
            if (!value.is_string() || name.empty() ||
                !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }))
                fail(where + ": \"fields\" holds element names and texts");
            entry.extraXml += textElement(name, value.get<std::string>());
        }
    }
    return {day, std::move(entry)};
}

// "shareRange", its "departments" (folder ids) and "editPermission" of a record.
std::string shareFields(const nlohmann::json& item, const GroupwareDataContext& context, const std::string& where) {
    // Used for groups and contacts, with the same range and department rules as event. The event
    // builder writes these elements itself, since its records have "shareedit" between the targets
    // and "editpermission".
    const long range = integerField(item, "shareRange", 0, where);
    if (range < 0 || range > 2) fail(where + ": \"shareRange\" is 0, 1 or 2");
    std::vector<std::string> targets;
    if (auto found = item.find("departments"); found != item.end()) {
        if (!found->is_array() || found->size() > 3) fail(where + ": \"departments\" is a list of at most three paths");
        for (const auto& path : *found) {
            if (!path.is_string()) fail(where + ": a department is a shared-folder path");
            auto id = context.departmentId(path.get<std::string>());
            if (!id) fail(where + ": no shared folder \"" + path.get<std::string>() + "\"");
            targets.push_back(*id);
        }
    }
    if (range == 1 && targets.empty()) fail(where + ": range 1 needs \"departments\"");
    std::string out = integerElement("shareRange", range);
    for (std::size_t i = 0; i < 3; ++i)
        out += textElement("shareTarget" + std::to_string(i + 1), i < targets.size() ? targets[i] : "");
    return out + integerElement("editpermission", integerField(item, "editPermission", 0, where));
}

// Called first by group and contact, so it also makes sure for them that the item is an object
// before other fields are read. A missing author fails just like an unknown one.
std::string authorOf(const nlohmann::json& item, const GroupwareDataContext& context, const std::string& where) {
    if (!item.is_object()) fail(where + " is not an object");
    const std::string author = stringField(item, "author", "", where);
    if (author.empty() || !context.user(author)) fail(where + ": no user \"" + author + "\"");
    return author;
}

// Up to three texts of a list into the numbered elements name1..name3.
std::string numbered(const nlohmann::json& item, const char* key, const std::string& element, const std::string& where) {
    // A list shorter than three is filled up with empty elements: one phone gives phonenumber1
    // with the value and phonenumber2 and phonenumber3 empty. A fourth value is an error and is
    // not cut off.
    std::vector<std::string> values;
    if (auto found = item.find(key); found != item.end()) {
        if (!found->is_array() || found->size() > 3) fail(where + ": \"" + key + "\" is a list of at most three texts");
        for (const auto& value : *found) {
            if (!value.is_string()) fail(where + ": \"" + key + "\" holds texts");
            values.push_back(value.get<std::string>());
        }
    }
    std::string out;
    for (std::size_t i = 0; i < 3; ++i)
        out += textElement(element + std::to_string(i + 1), i < values.size() ? values[i] : "");
    return out;
}

GroupSeed group(const nlohmann::json& item, const GroupwareDataContext& context, const std::string& where) {
    GroupSeed seed;
    seed.record.author = authorOf(item, context, where);
    // A label that contacts in the same source use to name this group. It is optional and is not
    // written into the record's children.
    seed.ref = stringField(item, "id", "", where);
    const std::string name = stringField(item, "name", "", where);
    if (name.empty()) fail(where + ": \"name\" is missing");
    bool noDelete = false;
    if (auto found = item.find("noDelete"); found != item.end()) {
        if (!found->is_boolean()) fail(where + ": \"noDelete\" is not true or false");
        noDelete = found->get<bool>();
    }
    seed.record.children = shareFields(item, context, where) +
                           textElement("groupDetail", stringField(item, "detail", "", where)) +
                           textElement("groupName", name) + integerElement("noDelete", noDelete ? 1 : 0);
    return seed;
}

ContactSeed contact(const nlohmann::json& item, const GroupwareDataContext& context, const std::string& where) {
    ContactSeed seed;
    seed.record.author = authorOf(item, context, where);
    // Kept beside the record, whose children get no "groupIndex" here, unlike those of
    // bulkContacts. Whether the group exists is checked in parseGroupwareData, which has the list
    // of groups at hand.
    seed.groupRef = stringField(item, "group", "", where);
    std::string children =
        shareFields(item, context, where) + textElement("name_sei", stringField(item, "sei", "", where)) +
        textElement("name_mei", stringField(item, "mei", "", where)) +
        textElement("name_kana", stringField(item, "kana", "", where)) +
        numbered(item, "phones", "phonenumber", where) + numbered(item, "mails", "mailaddres", where);
    // Pairs of JSON key and element name, which differ for "mobileMail" and "photo". The elements
    // come out in this order, and a missing key gives an empty one.
    const std::pair<const char*, const char*> fields[] = {{"mobileMail", "mailnumber"}, {"address", "address"},
                                                          {"company", "company"},       {"organize", "organize"},
                                                          {"title", "title"},           {"url", "url"},
                                                          {"memo", "memo"},             {"photo", "image"}};
    for (const auto& [key, element] : fields)
        children += textElement(element, stringField(item, key, "", where));
    seed.record.children = std::move(children);
    return seed;
}

// Places the call in time as logEntry does, with today at 12:00 as the default, but the user goes
// into a field of the entry and not into XML.
CallEntry call(const nlohmann::json& item, const GroupwareDataContext& context, const std::string& where) {
    if (!item.is_object()) fail(where + " is not an object");
    CallEntry entry;
    entry.user = stringField(item, "user", "", where);
    if (!context.user(entry.user)) fail(where + ": no user \"" + entry.user + "\"");
    const Ymd d = ymd(context.day(dayOffset(stringField(item, "day", "+0", where), context, where)));
    const auto [hour, minute] = clockTime(stringField(item, "time", "12:00", where), where);
    std::tm parts{};
    parts.tm_year = d.year - 1900;
    parts.tm_mon = d.month - 1;
    parts.tm_mday = d.day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    entry.time = httpDate(static_cast<std::int64_t>(std::mktime(&parts)));
    // When the key is absent the entry keeps the value that CallEntry starts with.
    if (auto found = item.find("incoming"); found != item.end()) {
        if (!found->is_boolean()) fail(where + ": \"incoming\" is not true or false");
        entry.incoming = found->get<bool>();
    }
    entry.name = stringField(item, "name", "", where);
    entry.number = stringField(item, "number", "", where);
    return entry;
}

}  // namespace

// Items are numbered from 1 in messages, so the first event is "event 1". Keys not looked up here
// or in the builders are ignored without an error, and an absent list simply stays empty.
GroupwareData parseGroupwareData(const std::string& source, const GroupwareDataContext& context) {
    nlohmann::json json;
    // Turns the library's parse errors into the same exception type as the other failures, so
    // callers have one type to catch.
    try {
        json = nlohmann::json::parse(source);
    } catch (const nlohmann::json::exception& e) {
        fail(std::string("not JSON: ") + e.what());
    }
    if (!json.is_object()) fail("the file is not a JSON object");
    GroupwareData data;
    if (auto events = json.find("events"); events != json.end()) {
        if (!events->is_array()) fail("\"events\" is not a list");
        for (std::size_t i = 0; i < events->size(); ++i)
            data.events.push_back(event((*events)[i], context, "event " + std::to_string(i + 1)));
    }
    if (auto log = json.find("log"); log != json.end()) {
        if (!log->is_array()) fail("\"log\" is not a list");
        for (std::size_t i = 0; i < log->size(); ++i)
            data.log.push_back(logEntry((*log)[i], context, "log entry " + std::to_string(i + 1)));
    }
    // Null means the list is absent, while a value of another type fails. The pointer refers into
    // the local json object, so it is valid only while that object lives and is not modified.
    auto list = [&json](const char* name) -> const nlohmann::json* {
        auto found = json.find(name);
        if (found == json.end()) return nullptr;
        if (!found->is_array()) fail(std::string("\"") + name + "\" is not a list");
        return &*found;
    };
    // Groups must be read before contacts, because the group references below are checked against
    // data.groups.
    if (const auto* groups = list("groups")) {
        for (std::size_t i = 0; i < groups->size(); ++i)
            data.groups.push_back(group((*groups)[i], context, "group " + std::to_string(i + 1)));
    }
    if (const auto* contacts = list("contacts")) {
        for (std::size_t i = 0; i < contacts->size(); ++i) {
            auto seed = contact((*contacts)[i], context, "contact " + std::to_string(i + 1));
            // A contact without a group passes. Otherwise some group's "id" must match exactly,
            // wherever it stands in the groups list; if the source has no groups at all, a contact
            // naming one fails.
            if (!seed.groupRef.empty() &&
                std::none_of(data.groups.begin(), data.groups.end(), [&](const GroupSeed& g) { return g.ref == seed.groupRef; }))
                fail("contact " + std::to_string(i + 1) + ": no group \"" + seed.groupRef + "\"");
            data.contacts.push_back(std::move(seed));
        }
    }
    if (const auto* calls = list("calls")) {
        for (std::size_t i = 0; i < calls->size(); ++i)
            data.calls.push_back(call((*calls)[i], context, "call " + std::to_string(i + 1)));
    }
    return data;
}

}  // namespace emu
