#pragma once
// The groupware data file of a company, companies/<CODE>/groupware.json of the data folder,
// read at every start:
//
//   {"events": [{"author": "demo", "title": "Design review", "place": "Room 2",
//                "start": "+0", "end": "+2",            day offsets from the local today, or
//                                                       "w0".."w6": the current week's Monday..Sunday
//                "allDay": true,                        or "begin": "09:00", "finish": "10:30"
//                "shareRange": 1, "departments": ["/Sales"], "editPermission": 1,
//                "participants": ["demo"], "substitute": "alice"}],
//    "log": [{"user": "demo", "day": "+0", "time": "09:15", "type": "file", "act": "upload",
//             "name": "plan.txt", "kind": "", "fields": {"fullpath": "/SHAREFOLDER/Sales/plan.txt"}}]}
//
//    "groups": [{"id": "sales", "author": "demo", "name": "Sales team", "detail": "...",
//                "shareRange": 1, "departments": ["/Sales"], "noDelete": false}],
//    "contacts": [{"author": "demo", "sei": "Sato", "mei": "Ken", "kana": "さとう",
//                  "phones": ["03-..."], "mails": ["a@example.com"], "mobileMail": "...",
//                  "address": "...", "url": "https://...", "company": "...", "organize": "...",
//                  "title": "...", "memo": "...", "photo": "<base64 JPEG>", "group": "sales",
//                  "shareRange": 0, "departments": [], "editPermission": 0}],
//    "calls": [{"user": "demo", "day": "-1", "time": "09:30", "incoming": true,
//               "name": "Sato Ken", "number": "03-..."}]}
//
// "end" defaults to "start", "shareRange" and "editPermission" to 0; users are user ids of the
// company, departments paths of its shared folders (turned into their folder ids). Events are
// written with the children the client's own writer uses (the event, its SubstitutionInfo and
// its Companion), filed under their start day, "PM" when timed and beginning at 12:00 or later.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/emulator/GroupwareRecords.h"

namespace emu {

// A phone-book group of the file and the name contacts use to refer to it.
struct GroupSeed {
    std::string ref;
    RecordSeed record;
};
// A contact of the file and the group it belongs to (a GroupSeed's ref; "" none): the group's
// key is only known once the group is stored.
struct ContactSeed {
    std::string groupRef;
    RecordSeed record;
};

struct GroupwareData {
    std::vector<EventSeed> events;
    std::vector<std::pair<std::string, LogEntry>> log;  // day "yyyy/mm/dd", entry
    std::vector<GroupSeed> groups;
    std::vector<ContactSeed> contacts;
    std::vector<CallEntry> calls;  // keys left empty
};

struct GroupwareDataContext {
    // The local day `offset` days from today, "yyyy/mm/dd".
    std::function<std::string(int offset)> day;
    // A user's display name and user key; none for an unknown user.
    std::function<std::optional<std::pair<std::string, std::string>>(const std::string& userId)> user;
    // A shared folder's id; none when the path names no shared folder.
    std::function<std::optional<std::string>(const std::string& folderPath)> departmentId;
};

// Throws std::runtime_error with the reason when the text is not in the form above.
GroupwareData parseGroupwareData(const std::string& text, const GroupwareDataContext& context);

}  // namespace emu
