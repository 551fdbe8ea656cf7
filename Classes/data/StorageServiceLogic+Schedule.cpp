// The facade's schedule: writing an event with its substitute and participants, the month's
// morning and afternoon marks, and the events of a day.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>

#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/RecordChildren.h"
#include "Classes/data/RecordListRead.h"
#include "Classes/data/RecordPaths.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicAnswers.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/StringFormat.h"

namespace {

// These names serve both directions: eventDocument writes the elements and eventOfElement looks
// them up, so a change here alters what is sent and what is understood.
constexpr const char* kSubstitutionElement = "SubstitutionInfo";
constexpr const char* kCompanionElement = "Companion";
constexpr const char* kParticipantElement = "UserInfo";

// The user record's element form under its (new) record name, appended to parent.
void appendUser(ns::XmlNode parent, CompanionInfo& user, const char* name) {
    // This changes the caller's own user record, not a copy: the event holds its people by
    // pointer, so they keep the new entity name after the document is built.
    user.setEntityName(std::string(name));
    ns::XmlNode element = parent.addChild(name);
    VHCommon::addChildElementString(element, CompanionInfo::kUserIdElement, user.user_id());
    VHCommon::addChildElementString(element, CompanionInfo::kUserNameElement, user.user_nm());
    VHCommon::addChildElementString(element, CompanionInfo::kUserKeyElement, user.user_key());
}

// The event's document: its element form, the substitute when there is one, the participants.
ns::XmlDocument eventDocument(const CalendarEventInfo& event) {
    ns::XmlDocument document = event.entity2XmlElement();
    // An event that yields no document is passed on as it is; calendarEventBody turns it into an
    // empty string.
    if (!document) return document;
    ns::XmlNode root = document.root();
    if (auto substitute = event.substitutionInfo()) appendUser(root, *substitute, kSubstitutionElement);
    // The "Companion" element is added even when nobody takes part, so such an event is sent with
    // an empty one. Null entries in the list are skipped.
    ns::XmlNode companions = root.addChild(kCompanionElement);
    for (const auto& participant : event.companion()) {
        if (participant) appendUser(companions, *participant, kParticipantElement);
    }
    return document;
}

}  // namespace

// Gives as text the same document that uploadCalendarEvent sends.
std::string StorageServiceLogic::calendarEventBody(const CalendarEventInfo& event) {
    ns::XmlDocument document = eventDocument(event);
    return document ? document.serialize() : std::string();
}

// Writes one event under its date and half day. The client is checked first, so without one the
// result is 0 even for a null event; a null event or a change without a usable key gives 26.
std::int64_t StorageServiceLogic::uploadCalendarEvent(const std::shared_ptr<CalendarEventInfo>& event,
                                                      std::int64_t year, std::int64_t month, std::int64_t day,
                                                      bool ampmFlag, bool newFlag) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return 0;
    if (!event) return 26;
    if (!newFlag && !isRecordKey(event->keyid().value_or(""))) return 26;
    // Month and day are padded to two digits: 2024, 3, 7 with ampmFlag set gives
    // "/SCHEDULE/2024/03/07/AM". The numbers are not range-checked here.
    std::string path = ns::format("/SCHEDULE/%ld/%02ld/%02ld/%@", static_cast<long>(year),
                                  static_cast<long>(month), static_cast<long>(day), ampmFlag ? "AM" : "PM");
    // A changed event is addressed by its key below the half day; a new one stops at "AM" or "PM".
    if (!newFlag) path += "/" + recordKeySegment(event->keyid().value_or(""));
    return VarnholtEntity::sendRecordDocument(*client, eventDocument(*event), path, "schedule", newFlag);
}

// Index 0 of both arrays is the first of the month. The month string follows "/SCHEDULE"
// unchanged, so it brings its own leading slash.
std::int64_t StorageServiceLogic::getEventSummary(const std::string& month, bool (&morningEvent)[31],
                                                  bool (&afternoonEvent)[31]) {
    // The caller's marks are cleared before the request, so after a failed read they are all false
    // instead of showing the month read before.
    std::fill(std::begin(morningEvent), std::end(morningEvent), false);
    std::fill(std::begin(afternoonEvent), std::end(afternoonEvent), false);
    // Marks are collected in local arrays, so a read that ends with another code than 1 never
    // leaves a half-filled month with the caller.
    bool morning[31] = {};
    bool afternoon[31] = {};
    const std::int64_t result =
        recordlist::read("/SCHEDULE" + month, "schedule", "Day", false, {3, 4, 9}, [&](ns::XmlNode element) {
            const std::int64_t day = ns::integerValue(element.text());
            // Keeps the index inside the arrays: day 1 goes to index 0 and day 31 to index 30,
            // while 0 or 32 is skipped.
            if (day < 1 || day > 31) return;
            // Only the presence of an "AM" or "PM" child counts, not its content. A second entry
            // for the same day overwrites the first.
            morning[day - 1] = static_cast<bool>(element.firstChildElement("AM"));
            afternoon[day - 1] = static_cast<bool>(element.firstChildElement("PM"));
        });
    if (result != 1) return result;
    std::copy(std::begin(morning), std::end(morning), std::begin(morningEvent));
    std::copy(std::begin(afternoon), std::end(afternoon), std::begin(afternoonEvent));
    return 1;
}

namespace {

// Shared by getEventInfo and the started read, so that both make the same request and treat its
// result codes alike.
constexpr const char* kScheduleType = "schedule";
constexpr const char* kEventElement = "Event";
constexpr std::initializer_list<std::int64_t> kEventInfoPassedOn = {3, 4, 9};

std::string eventInfoPath(const std::string& day) { return "/SCHEDULE" + day; }

// Appends a day's events read, taking the read list whole when the caller's is empty (no copy of
// the day's list right after its parse); passes the read's code on.
std::int64_t appendEvents(std::int64_t result, std::vector<std::shared_ptr<CalendarEventInfo>>& events,
                          std::vector<std::shared_ptr<CalendarEventInfo>>& eventList) {
    if (result != 1) return result;
    if (eventList.empty()) {
        eventList = std::move(events);
    } else {
        // The pointers are moved, which leaves nulls in events; both callers pass a local list
        // that they drop afterwards.
        eventList.insert(eventList.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    }
    return result;
}

}  // namespace

// Reads a day in one call. startEventInfo followed by StartedEventInfo::read does the same work in
// two steps, letting the caller do other things in between.
std::int64_t StorageServiceLogic::getEventInfo(const std::string& day,
                                               std::vector<std::shared_ptr<CalendarEventInfo>>& eventList) {
    std::vector<std::shared_ptr<CalendarEventInfo>> events;
    const std::int64_t result = recordlist::read(
        eventInfoPath(day), kScheduleType, kEventElement, false, kEventInfoPassedOn,
        [&events](ns::XmlNode element) { events.push_back(storageanswers::eventOfElement(element)); });
    return appendEvents(result, events, eventList);
}

struct StorageServiceLogic::StartedEventInfo::State {
    std::unique_ptr<VarnholtEntity::StartedRecordList> list;
};

StorageServiceLogic::StartedEventInfo::StartedEventInfo(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here and not in the class, because destroying the held State needs its full
// definition, which stands just above.
StorageServiceLogic::StartedEventInfo::~StartedEventInfo() = default;

// Never returns null. Without a client the object has no state: waitForAnswer then does nothing
// and read gives 0, so callers need no check of their own.
std::unique_ptr<StorageServiceLogic::StartedEventInfo> StorageServiceLogic::startEventInfo(const std::string& day) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return std::make_unique<StartedEventInfo>(nullptr);
    auto state = std::make_unique<StartedEventInfo::State>();
    state->list = VarnholtEntity::startRecordList(
        *client, recordlist::request(eventInfoPath(day), kScheduleType, kEventElement, false));
    return std::make_unique<StartedEventInfo>(std::move(state));
}

void StorageServiceLogic::StartedEventInfo::waitForAnswer() {
    if (state_) state_->list->waitForAnswer();
}

std::int64_t StorageServiceLogic::StartedEventInfo::read(std::vector<std::shared_ptr<CalendarEventInfo>>& eventList) {
    if (!state_) return 0;
    std::vector<std::shared_ptr<CalendarEventInfo>> events;
    // The raw code of the started list goes through recordlist::answer with the same codes that
    // getEventInfo hands to recordlist::read.
    const std::int64_t result = recordlist::answer(
        state_->list->read([&events](ns::XmlNode element) { events.push_back(storageanswers::eventOfElement(element)); }),
        kEventInfoPassedOn);
    return appendEvents(result, events, eventList);
}

// Builds an event with its people for both ways of reading a day; it never returns null.
std::shared_ptr<CalendarEventInfo> storageanswers::eventOfElement(ns::XmlNode element) {
    auto event = std::make_shared<CalendarEventInfo>();
    event->xmlElement2Entity(element);
    // The substitute starts with empty strings and is attached even if the element names none, so
    // readers must look at its fields, not for a null pointer. Uploading such an event again
    // therefore writes a "SubstitutionInfo" element.
    auto substitute = std::make_shared<CompanionInfo>();
    substitute->setUser_id(std::string());
    substitute->setUser_nm(std::string());
    substitute->setUser_key(std::string());
    // Both found in one walk over the event's children.
    static const RecordChildNames kUserParts({kSubstitutionElement, kCompanionElement});
    const RecordChildren userParts(element, kUserParts);
    if (ns::XmlNode child = userParts.child(kSubstitutionElement)) substitute->xmlElement2Entity(child);
    event->setSubstitutionInfo(substitute);
    std::vector<std::shared_ptr<CompanionInfo>> participants;
    if (ns::XmlNode companions = userParts.child(kCompanionElement)) {
        // Only "UserInfo" children become participants; other children of "Companion" are passed
        // over.
        for (const ns::XmlNode& child : companions.childElements(kParticipantElement)) {
            auto participant = std::make_shared<CompanionInfo>();
            participant->xmlElement2Entity(child);
            participants.push_back(std::move(participant));
        }
    }
    // Set even when no "Companion" was found, which gives the event an empty list.
    event->setCompanion(std::move(participants));
    return event;
}
