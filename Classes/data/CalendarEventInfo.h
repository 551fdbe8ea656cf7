#pragma once
// CalendarEventInfo: one entry of the shared calendar (a log row of kind 1): start and end date
// and time, the all-day flag, a detail text, a place, the participants and an optional substitute
// owner. The server keeps each event as one XML file under "/SCHEDULE", filed by the date and
// half-day on which it starts (serverPath).
//
// Element form: the log row's children, then startyear .. endMin, isAllday (1/0), eventDetail,
// position and keyid. The reader reads the event children first and then the log children; the
// participants and the substitute are read by the day list, which sees their elements.
//
// Threading: as CalendarLogInfo (texts and the participant records under the row's lock).

#include <memory>
#include <vector>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/CompanionInfo.h"

class CalendarEventInfo : public CalendarLogInfo {
public:
    static constexpr const char* kEntityName = "CalendarEventInfo";

    // The record name "CalendarEventInfo", logType 1, not all-day, empty detail and place.
    CalendarEventInfo();
    ~CalendarEventInfo() override;

    void xmlElement2Entity(ns::XmlNode element) override;
    std::string description() const override;

    // "PM" when the event begins at 12 or later and is not all-day, else "AM".
    std::string halfDayWord() const;
    // "/SCHEDULE/yyyy/mm/dd/AM|PM/<keyid>" of the stored event (the key percent-encoded as one
    // segment); without the key for a new event.
    std::string serverPath(bool withKey) const;

    CC_ROW_INT(startyear, setStartyear, startyear_)
    CC_ROW_INT(startmonth, setStartmonth, startmonth_)
    CC_ROW_INT(startday, setStartday, startday_)
    CC_ROW_INT(endyear, setEndyear, endyear_)
    CC_ROW_INT(endmonth, setEndmonth, endmonth_)
    CC_ROW_INT(endday, setEndday, endday_)
    CC_ROW_INT(beginHour, setBeginHour, beginHour_)
    CC_ROW_INT(endHour, setEndHour, endHour_)
    CC_ROW_INT(beginMin, setBeginMin, beginMin_)
    CC_ROW_INT(endMin, setEndMin, endMin_)
    bool isAllday() const { return isAllday_.load(); }
    void setIsAllday(bool v) { isAllday_.store(v); }
    CC_ROW_TEXT(eventDetail, setEventDetail, eventDetail_)
    CC_ROW_TEXT(position, setPosition, position_)
    CC_ROW_TEXT(keyid, setKeyid, keyid_)
    // Participants, in order.
    std::vector<std::shared_ptr<CompanionInfo>> companion() const;
    void setCompanion(std::vector<std::shared_ptr<CompanionInfo>> list);
    // The substitute owner; null when there is none.
    std::shared_ptr<CompanionInfo> substitutionInfo() const;
    void setSubstitutionInfo(std::shared_ptr<CompanionInfo> info);

protected:
    void appendEntityFields(ns::XmlNode element) const override;
    const char* className() const override { return "CalendarEventInfo"; }
    std::vector<DescriptionBuilder::Field> descriptionFields() const override;

private:
    std::atomic<std::int64_t> startyear_{0};
    std::atomic<std::int64_t> startmonth_{0};
    std::atomic<std::int64_t> startday_{0};
    std::atomic<std::int64_t> endyear_{0};
    std::atomic<std::int64_t> endmonth_{0};
    std::atomic<std::int64_t> endday_{0};
    std::atomic<std::int64_t> beginHour_{0};
    std::atomic<std::int64_t> endHour_{0};
    std::atomic<std::int64_t> beginMin_{0};
    std::atomic<std::int64_t> endMin_{0};
    std::atomic<bool> isAllday_{false};
    std::optional<std::string> eventDetail_{std::string()};
    std::optional<std::string> position_{std::string()};
    std::optional<std::string> keyid_;
    std::vector<std::shared_ptr<CompanionInfo>> companion_;
    std::shared_ptr<CompanionInfo> substitutionInfo_;
};
