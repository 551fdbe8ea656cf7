#include "Classes/data/CalendarEventInfo.h"

#include <utility>

#include "Classes/data/RecordPaths.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/StringFormat.h"

CalendarEventInfo::CalendarEventInfo() {
    setEntityName(std::string(kEntityName));
    setLogType(kLogTypeEvent);
}

CalendarEventInfo::~CalendarEventInfo() = default;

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

void CalendarEventInfo::setSubstitutionInfo(std::shared_ptr<CompanionInfo> info) {
    std::lock_guard<std::mutex> guard(fieldLock_);
    substitutionInfo_ = std::move(info);
}

std::string CalendarEventInfo::halfDayWord() const {
    return beginHour() >= 12 && !isAllday() ? "PM" : "AM";
}

std::string CalendarEventInfo::serverPath(bool withKey) const {
    std::string path =
        ns::format("/SCHEDULE/%ld/%02ld/%02ld/%@", static_cast<long>(startyear()),
                   static_cast<long>(startmonth()), static_cast<long>(startday()), halfDayWord());
    if (withKey) path += "/" + recordKeySegment(keyid().value_or(""));
    return path;
}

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
    setStartyear(VHCommon::parserElementInteger(element, "startyear", startyear()));
    setStartmonth(VHCommon::parserElementInteger(element, "startmonth", startmonth()));
    setStartday(VHCommon::parserElementInteger(element, "startday", startday()));
    setEndyear(VHCommon::parserElementInteger(element, "endyear", endyear()));
    setEndmonth(VHCommon::parserElementInteger(element, "endmonth", endmonth()));
    setEndday(VHCommon::parserElementInteger(element, "endday", endday()));
    setBeginHour(VHCommon::parserElementInteger(element, "beginHour", beginHour()));
    setEndHour(VHCommon::parserElementInteger(element, "endHour", endHour()));
    setBeginMin(VHCommon::parserElementInteger(element, "beginMin", beginMin()));
    setEndMin(VHCommon::parserElementInteger(element, "endMin", endMin()));
    setIsAllday(VHCommon::parserElementInteger(element, "isAllday", isAllday() ? 1 : 0) != 0);
    setEventDetail(VHCommon::parserElementString(element, "eventDetail", eventDetail()));
    setPosition(VHCommon::parserElementString(element, "position", position()));
    setKeyid(VHCommon::parserElementString(element, "keyid", keyid()));
    CalendarLogInfo::xmlElement2Entity(element);
}

std::string CalendarEventInfo::description() const {
    return VarnholtEntity::description();
}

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
