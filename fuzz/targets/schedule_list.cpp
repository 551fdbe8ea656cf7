// The groupware lists of the server read element by element as the client reads them: a day's
// events (with substitute and participants), the operation log (a row of the class its "Type"
// names) and the call list. Every record read writes well-formed XML that reads back the same.
//
// Input: one byte picks the list (0 events, 1 operation log, 2 calls), the rest is the answer.
#include <memory>
#include <string>

#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/StorageServiceLogicAnswers.h"
#include "fuzz/EntityChecks.h"
#include "fuzz/FuzzTarget.h"

namespace {

constexpr const char* kScheduleListNamespace = "urn:example:cloud-storage:protocol";

// A fresh record of the same class as row (the most derived class the log reads).
fuzz::EntityFactory sameClassAs(const CalendarLogInfo& row) {
    if (dynamic_cast<const CalendarEventInfo*>(&row)) return [] { return std::make_shared<CalendarEventInfo>(); };
    if (dynamic_cast<const PhoneBookItem*>(&row)) return [] { return std::make_shared<PhoneBookItem>(); };
    if (dynamic_cast<const PhoneGroupItem*>(&row)) return [] { return std::make_shared<PhoneGroupItem>(); };
    if (dynamic_cast<const PhoneOutItem*>(&row)) return [] { return std::make_shared<PhoneOutItem>(); };
    if (dynamic_cast<const CalendarLogDirectoryInfo*>(&row))
        return [] { return std::make_shared<CalendarLogDirectoryInfo>(); };
    return [] { return std::make_shared<CalendarLogInfo>(); };
}

void checkRow(CalendarLogInfo& row) {
    if (!row.entityName()) row.setEntityName(std::string("Log"));
    fuzz::checkEntity(row, sameClassAs(row));
}

}  // namespace

CC_FUZZ_TARGET(schedule_list) {
    fuzz::setUpSandbox();
    fuzz::Input in(data, size);
    const int list = in.byte() % 3;
    const std::string bytes = in.rest();
    const ns::Data answer(bytes.begin(), bytes.end());
    const char* elementName = list == 0 ? "Event" : "Log";
    VarnholtEntity::readRecordElements(answer, elementName, kScheduleListNamespace, [&](ns::XmlNode element) {
        if (list == 0) {
            auto event = storageanswers::eventOfElement(element);
            FUZZ_CHECK(event && event->substitutionInfo(), "an event without its substitute record");
            checkRow(*event);
            auto makeCompanion = [] { return std::make_shared<CompanionInfo>(); };
            fuzz::checkEntity(*event->substitutionInfo(), makeCompanion);
            for (const auto& participant : event->companion()) {
                FUZZ_CHECK(participant != nullptr, "a null participant");
                fuzz::checkEntity(*participant, makeCompanion);
            }
        } else if (list == 1) {
            if (auto row = storageanswers::logRowOfElement(element)) {
                FUZZ_CHECK(!row->timestamp(), "a log row kept its timestamp");
                checkRow(*row);
            }
        } else {
            auto call = storageanswers::callOfElement(element);
            FUZZ_CHECK(call->logType() == CalendarLogInfo::kLogTypeCallIn ||
                           call->logType() == CalendarLogInfo::kLogTypeCallOut,
                       "a call neither in nor out");
            checkRow(*call);
        }
    });
    return 0;
}
