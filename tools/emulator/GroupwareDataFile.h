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

struct GroupwareData {
    std::vector<EventSeed> events;
    std::vector<std::pair<std::string, LogEntry>> log;  // day "yyyy/mm/dd", entry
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
