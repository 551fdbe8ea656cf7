// Schedule events against the emulator: a new event posted to its day and half-day, an existing
// one put back to its own file, the upload body with substitute and participants, the day list
// read back, and the month marks with their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "tests/data/GroupwareTestSupport.h"

namespace {

using Events = std::vector<std::shared_ptr<CalendarEventInfo>>;

std::shared_ptr<CompanionInfo> user(const std::string& id, const std::string& name) {
    auto u = std::make_shared<CompanionInfo>();
    u->setUser_id(id);
    u->setUser_nm(name);
    u->setUser_key("k-" + id);
    return u;
}

std::shared_ptr<CalendarEventInfo> event(std::int64_t day, std::int64_t hour, bool allDay) {
    auto e = std::make_shared<CalendarEventInfo>();
    e->setStartyear(2025);
    e->setStartmonth(3);
    e->setStartday(day);
    e->setEndyear(2025);
    e->setEndmonth(3);
    e->setEndday(day);
    e->setBeginHour(hour);
    e->setBeginMin(30);
    e->setEndHour(hour + 1);
    e->setIsAllday(allDay);
    e->setEventDetail(std::string("Review <draft> & notes"));
    return e;
}

class ScheduleTest : public datatest::GroupwareTest {
protected:
    std::int64_t upload(const std::shared_ptr<CalendarEventInfo>& e, bool isNew) {
        return StorageServiceLogic::uploadCalendarEvent(e, e->startyear(), e->startmonth(), e->startday(),
                                                        e->halfDayWord() == "AM", isNew);
    }
};

TEST_F(ScheduleTest, NewEventsArePostedToTheirHalfDayAndExistingOnesPutBack) {
    signIn();
    auto afternoon = event(5, 14, false);
    afternoon->setSubstitutionInfo(user("sub", "Sub Stitute"));
    afternoon->setCompanion({user("u1", "One"), user("u2", "Two")});
    auto allDay = event(5, 14, true);
    ASSERT_EQ(upload(afternoon, true), 1);
    ASSERT_EQ(upload(allDay, true), 1);

    auto writes = requestsTo("/SCHEDULE/");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].method, "POST");
    EXPECT_EQ(writes[0].target, "/SCHEDULE/2025/03/05/PM");
    EXPECT_EQ(writes[1].target, "/SCHEDULE/2025/03/05/AM");
    EXPECT_EQ(writes[0].header("x-qvr-app-type"), "schedule");

    // The body: the event's children, the substitute, then the participants in order.
    auto body = ns::XmlDocument::parse(writes[0].body);
    ASSERT_TRUE(body) << writes[0].body;
    ns::XmlNode root = body->root();
    EXPECT_EQ(root.name(), "CalendarEventInfo");
    EXPECT_EQ(root.firstChildElement("eventDetail").text(), "Review <draft> & notes");
    EXPECT_EQ(root.firstChildElement("isAllday").attribute("type"), "integer");
    ns::XmlNode substitute = root.firstChildElement("SubstitutionInfo");
    ASSERT_TRUE(substitute);
    EXPECT_TRUE(substitute.attributes().empty());
    EXPECT_EQ(substitute.firstChildElement("user_nm").text(), "Sub Stitute");
    EXPECT_EQ(substitute.firstChildElement("user_id").attribute("type"), "string");
    auto participants = root.firstChildElement("Companion").childElements("UserInfo");
    ASSERT_EQ(participants.size(), 2u);
    EXPECT_EQ(participants[1].firstChildElement("user_id").text(), "u2");
    std::vector<std::string> order;
    for (const auto& child : root.childElements()) order.push_back(child.name());
    EXPECT_EQ(order.back(), "Companion");
    EXPECT_EQ(order[order.size() - 2], "SubstitutionInfo");
    EXPECT_EQ(order[order.size() - 3], "keyid");
    // The records keep the names they were sent under.
    EXPECT_EQ(afternoon->substitutionInfo()->entityName(), "SubstitutionInfo");
    EXPECT_EQ(afternoon->companion()[0]->entityName(), "UserInfo");

    // Without participants or substitute: an empty "Companion" and no "SubstitutionInfo".
    auto plain = ns::XmlDocument::parse(writes[1].body);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->root().firstChildElement("SubstitutionInfo"));
    ASSERT_TRUE(plain->root().firstChildElement("Companion"));
    EXPECT_TRUE(plain->root().firstChildElement("Companion").childElements().empty());

    // The stored event comes back with its key and is written back to its own file.
    Events day;
    ASSERT_EQ(StorageServiceLogic::getEventInfo("/2025/03/05", day), 1);
    ASSERT_EQ(day.size(), 2u);
    auto stored = *std::find_if(day.begin(), day.end(), [](const auto& e) { return !e->isAllday(); });
    ASSERT_TRUE(stored->keyid());
    server_->server().clearRequests();
    stored->setBeginHour(9);
    stored->setPosition(std::string("Room 4"));
    // Stored under the afternoon of the 5th: that is where it is put back.
    ASSERT_EQ(StorageServiceLogic::uploadCalendarEvent(stored, 2025, 3, 5, false, false), 1);
    auto puts = requestsTo("/SCHEDULE/");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].method, "PUT");
    EXPECT_EQ(puts[0].target, "/SCHEDULE/2025/03/05/PM/" + *stored->keyid());
    EXPECT_EQ(stored->serverPath(true), "/SCHEDULE/2025/03/05/AM/" + *stored->keyid());  // by its new start

    // A key is one path segment: it cannot reach another record (the server refuses the segment).
    auto odd = event(5, 9, false);
    odd->setKeyid(std::string("../PM/x?y"));
    EXPECT_EQ(upload(odd, false), 26);
    EXPECT_EQ(requestsTo("/SCHEDULE/").back().target, "/SCHEDULE/2025/03/05/AM/%2E%2E%2FPM%2Fx%3Fy");
    EXPECT_EQ(records_->eventPaths("ACME").size(), 2u);
}

TEST_F(ScheduleTest, DayListReadsParticipantsAndSubstitute) {
    signIn();
    auto withPeople = event(6, 10, false);
    withPeople->setSubstitutionInfo(user("sub", "Sub"));
    withPeople->setCompanion({user("u1", "One")});
    withPeople->setPosition(std::string("Hall"));
    ASSERT_EQ(upload(withPeople, true), 1);
    ASSERT_EQ(upload(event(6, 15, false), true), 1);

    Events list;
    ASSERT_EQ(StorageServiceLogic::getEventInfo("/2025/03/06", list), 1);
    ASSERT_EQ(list.size(), 2u);
    auto first = list[0]->beginHour() == 10 ? list[0] : list[1];
    auto second = list[0]->beginHour() == 10 ? list[1] : list[0];
    EXPECT_EQ(first->position(), "Hall");
    EXPECT_EQ(first->eventDetail(), "Review <draft> & notes");
    EXPECT_EQ(first->beginMin(), 30);
    EXPECT_EQ(first->substitutionInfo()->user_nm(), "Sub");
    ASSERT_EQ(first->companion().size(), 1u);
    EXPECT_EQ(first->companion()[0]->user_key(), "k-u1");
    // No substitute sent: the empty user record; no participants: an empty list.
    ASSERT_TRUE(second->substitutionInfo());
    EXPECT_TRUE(second->substitutionInfo()->isEmpty());
    EXPECT_TRUE(second->companion().empty());

    // Read again into the same list: appended.
    ASSERT_EQ(StorageServiceLogic::getEventInfo("/2025/03/06", list), 1);
    EXPECT_EQ(list.size(), 4u);
    // A day without events: 1 and nothing added; a failed request: 2, the list as it was.
    ASSERT_EQ(StorageServiceLogic::getEventInfo("/2025/03/07", list), 1);
    failNext("/SCHEDULE/", 500);
    EXPECT_EQ(StorageServiceLogic::getEventInfo("/2025/03/06", list), 2);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(requestsTo("/SCHEDULE/2025/03/06")[0].header("x-qvr-app-type"), "schedule");
}

TEST_F(ScheduleTest, MonthMarksAndTheirFailures) {
    signIn();
    ASSERT_EQ(upload(event(5, 9, false), true), 1);
    ASSERT_EQ(upload(event(5, 13, false), true), 1);
    ASSERT_EQ(upload(event(20, 18, false), true), 1);
    ASSERT_EQ(upload(event(31, 18, true), true), 1);

    bool morning[31];
    bool afternoon[31];
    std::fill(std::begin(morning), std::end(morning), true);
    ASSERT_EQ(StorageServiceLogic::getEventSummary("/2025/03", morning, afternoon), 1);
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(morning[i], i == 4 || i == 30) << i;
        EXPECT_EQ(afternoon[i], i == 4 || i == 19) << i;
    }

    // Day numbers outside 1-31 or not numbers change nothing; day 31 of a 30-day month is kept.
    emu::Fault odd;
    odd.status = 200;
    odd.body = "<Result xmlns=\"" + BrandSettings::shared()->protocolNamespace() +
               "\"><Day>0<AM/></Day><Day>32<PM/></Day><Day>x<AM/></Day><Day> 31<PM/></Day></Result>";
    odd.times = 1;
    server_->server().setFault("/SCHEDULE/2025/04", odd);
    ASSERT_EQ(StorageServiceLogic::getEventSummary("/2025/04", morning, afternoon), 1);
    EXPECT_EQ(std::count(std::begin(morning), std::end(morning), true), 0);
    EXPECT_EQ(std::count(std::begin(afternoon), std::end(afternoon), true), 1);
    EXPECT_TRUE(afternoon[30]);

    // A failed request shows an empty month: 2 from a server failure, 3 without a network.
    failNext("/SCHEDULE/", 500);
    EXPECT_EQ(StorageServiceLogic::getEventSummary("/2025/03", morning, afternoon), 2);
    EXPECT_EQ(std::count(std::begin(afternoon), std::end(afternoon), true), 0);
    ASSERT_EQ(StorageServiceLogic::getEventSummary("/2025/03", morning, afternoon), 1);
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    EXPECT_EQ(StorageServiceLogic::getEventSummary("/2025/03", morning, afternoon), 3);
    EXPECT_EQ(std::count(std::begin(morning), std::end(morning), true), 0);
    EXPECT_EQ(std::count(std::begin(afternoon), std::end(afternoon), true), 0);
}

}  // namespace
