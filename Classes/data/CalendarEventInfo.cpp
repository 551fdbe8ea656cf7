/*
 * Holds the working part of a calendar event: guarded access to its participants and substitute,
 * the server path derived from its start, and the conversion to and from XML. Writing and the
 * description fields extend what CalendarLogInfo supplies, while reading takes the event children
 * first and then passes the same children to the shared log reader. The path depends on the
 * current start date, begin hour and all-day flag, so these must be set before it is requested.
 */
#include "Classes/data/CalendarEventInfo.h"

#include <utility>

#include "Classes/data/CalendarLogFields.h"
#include "Classes/data/RecordChildren.h"
#include "Classes/data/RecordPaths.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/StringFormat.h"

CalendarEventInfo::CalendarEventInfo() {
    setEntityName(std::string(kEntityName));
    setLogType(kLogTypeEvent);
}

CalendarEventInfo::~CalendarEventInfo() = default;

// The list is copied under the lock, so a caller can walk it while another thread replaces it. The
// CompanionInfo records themselves are shared, so a change made to one is seen by every holder.
std::vector<std::shared_ptr<CompanionInfo>> CalendarEventInfo::companion() const {
    std::lock_guard<std::mutex> guard(fieldLock_);
    return companion_;
}

void CalendarEventInfo::setCompanion(std::vector<std::shared_ptr<CompanionInfo>> list) {
    std::lock_guard<std::mutex> guard(fieldLock_);
    companion_ = std::move(list);
}

std::shared_ptr<CompanionInfo> CalendarEventInfo::substitutionInfo() const {
    std::lock_guard<std::mutex> guard(fieldLock_);
    return substitutionInfo_;
}

// Passing null removes the substitute.
void CalendarEventInfo::setSubstitutionInfo(std::shared_ptr<CompanionInfo> info) {
    std::lock_guard<std::mutex> guard(fieldLock_);
    substitutionInfo_ = std::move(info);
}

// The all-day flag outranks the hour: a begin hour of 11 gives AM and 12 gives PM, but an all-day
// event whose begin hour is 15 gives AM.
std::string CalendarEventInfo::halfDayWord() const {
    return beginHour() >= 12 && !isAllday() ? "PM" : "AM";
}

// An event on 5 March 2024 at 14:30 gives "/SCHEDULE/2024/03/05/PM" without its key. Changing the
// start can therefore change the path, so take the old path first if the stored event must still
// be reached.
std::string CalendarEventInfo::serverPath(bool withKey) const {
    std::string path =
        ns::format("/SCHEDULE/%ld/%02ld/%02ld/%@", static_cast<long>(startyear()),
                   static_cast<long>(startmonth()), static_cast<long>(startday()), halfDayWord());
    if (withKey) path += "/" + recordKeySegment(keyid().value_or(""));
    return path;
}

// The child names here must match those in xmlElement2Entity. Participants and the substitute are
// not written here.
void CalendarEventInfo::appendEntityFields(ns::XmlNode element) const {
    CalendarLogInfo::appendEntityFields(element);
    VHCommon::addChildElementInteger(element, "startyear", startyear());
    VHCommon::addChildElementInteger(element, "startmonth", startmonth());
    VHCommon::addChildElementInteger(element, "startday", startday());
    VHCommon::addChildElementInteger(element, "endyear", endyear());
    VHCommon::addChildElementInteger(element, "endmonth", endmonth());
    VHCommon::addChildElementInteger(element, "endday", endday());
    VHCommon::addChildElementInteger(element, "beginHour", beginHour());
    VHCommon::addChildElementInteger(element, "endHour", endHour());
    VHCommon::addChildElementInteger(element, "beginMin", beginMin());
    VHCommon::addChildElementInteger(element, "endMin", endMin());
    VHCommon::addChildElementInteger(element, "isAllday", isAllday() ? 1 : 0);
    VHCommon::addChildElementString(element, "eventDetail", eventDetail());
    VHCommon::addChildElementString(element, "position", position());
    VHCommon::addChildElementString(element, "keyid", keyid());
}

void CalendarEventInfo::xmlElement2Entity(ns::XmlNode element) {
    // Built once, on the first call, and then shared by all events. A new child must be added here
    // as well as to the reads below.
    static const RecordChildNames names(calendarLogChildNames(), {"startyear", "startmonth", "startday", "endyear", "endmonth",
                                                          "endday", "beginHour", "endHour", "beginMin", "endMin",
                                                          "isAllday", "eventDetail", "position", "keyid"});
    const RecordChildren children(element, names);
    setStartyear(children.integer("startyear", startyear()));
    setStartmonth(children.integer("startmonth", startmonth()));
    setStartday(children.integer("startday", startday()));
    setEndyear(children.integer("endyear", endyear()));
    setEndmonth(children.integer("endmonth", endmonth()));
    setEndday(children.integer("endday", endday()));
    setBeginHour(children.integer("beginHour", beginHour()));
    setEndHour(children.integer("endHour", endHour()));
    setBeginMin(children.integer("beginMin", beginMin()));
    setEndMin(children.integer("endMin", endMin()));
    // Any nonzero number counts as all-day, though the writer produces only 1 or 0.
    setIsAllday(children.integer("isAllday", isAllday() ? 1 : 0) != 0);
    setEventDetail(children.string("eventDetail", eventDetail()));
    setPosition(children.string("position", position()));
    setKeyid(children.string("keyid", keyid()));
    readCalendarLogFields(*this, children);
    // Names VarnholtEntity directly, bypassing CalendarLogInfo, whose fields the line above has
    // read.
    VarnholtEntity::xmlElement2Entity(element);
}

std::string CalendarEventInfo::description() const {
    return VarnholtEntity::description();
}

// Adds the start as one text, such as "2024-03-05 14:30", but leaves out the end, detail and
// place.
std::vector<DescriptionBuilder::Field> CalendarEventInfo::descriptionFields() const {
    auto fields = CalendarLogInfo::descriptionFields();
    fields.push_back(DescriptionBuilder::string(
        "start", ns::format("%04ld-%02ld-%02ld %02ld:%02ld", static_cast<long>(startyear()),
                            static_cast<long>(startmonth()), static_cast<long>(startday()),
                            static_cast<long>(beginHour()), static_cast<long>(beginMin()))));
    fields.push_back(DescriptionBuilder::boolean("isAllday", isAllday()));
    fields.push_back(DescriptionBuilder::string("keyid", keyid()));
    return fields;
}
