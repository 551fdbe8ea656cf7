// The emulator's groupware rules as readers and writers meet them: what each user sees (day lists
// and month marks), the server's fields, who may change a record, calls per user, and the
// groupware data file with dates relative to the start day.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "tests/calendar/CalendarTestSupport.h"
#include "tests/emulator/RawClient.h"

namespace {

using caltest::EventFields;

// Tests reach the emulator from two sides: raw HTTP requests as any named user through as(), and
// records placed or inspected directly through records_. Some also go through StorageServiceLogic,
// which acts as the signed-in client, ann. Setting these views against each other shows what the
// server decides for itself, such as author, sharing and ownership, apart from what a request
// claims.
class GroupwareServerRulesTest : public caltest::GroupwareServerTest {
protected:
    // One request as a user of ACME; the answer's status and body.
    std::pair<int, std::string> as(const std::string& user, const std::string& method, const std::string& path,
                                   const std::string& body = "") {
        // Each request gets its own connection, matching the Connection: close header, so one
        // user's request leaves nothing on the wire for the next.
        emutest::RawClient client(server_->server().port());
        // Content-Length is the body's byte count and is sent as 0 for an empty body, so the end
        // of the request is defined for every method.
        std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " +
                              authorizationOf(user) + "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
        client.send(request);
        auto answer = client.read();
        // No answer becomes status 0 with an empty body, so a test expecting a real HTTP status
        // fails instead of dereferencing an empty result.
        if (!answer) return {0, ""};
        return {answer->status, answer->body};
    }
    // The search resumes one character after each hit, so overlapping matches count: "aa" occurs
    // twice in "aaa". A bare element name is found in both its opening and its closing tag, so one
    // element gives 2.
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    // Adds a one-day event straight to the records, without an HTTP request, and returns the id
    // that tests append to a /SCHEDULE path. Only the day is set; year and month keep the defaults
    // of EventFields, which the tests address as 2024/05. As the tests use it, range 0 is for the
    // author alone, 1 for the departments in targets and 2 for the whole company.
    std::string seed(const std::string& author, int day, int range, std::vector<std::string> targets,
                     int editPermission, const std::string& title, int hour = 9) {
        EventFields e;
        e.startDay = e.endDay = day;
        e.shareRange = range;
        e.targets = std::move(targets);
        e.editPermission = editPermission;
        e.title = title;
        e.beginHour = hour;
        // The event lasts one hour, so hour must be 22 or less for the end to stay a valid hour of
        // the same day.
        e.endHour = hour + 1;
        return records_->addEvent("ACME", caltest::eventSeed(author, e));
    }
};

TEST_F(GroupwareServerRulesTest, EachUserSeesTheEventsSharedWithThem) {
    // Days 13 to 17 hold one event each, so a day number in the marks tells which event was
    // visible. Only the company event starts after noon, which makes its mark PM.
    seed("ann", 13, 0, {}, 0, "private");
    seed("ann", 14, 1, {sales_}, 0, "sales");
    seed("ann", 15, 1, {engineering_}, 0, "engineering");  // no access list: every user
    seed("ann", 16, 2, {}, 0, "company", 14);
    seed("bob", 17, 0, {}, 0, "bob's own");
    struct Case {
        const char* user;
        const char* marks;
        std::vector<const char*> seen;
    };
    // Bob misses day 13, ann's private event, but has day 17, his own. Cal is outside Sales and so
    // lacks day 14 as well, while the engineering event reaches all three users.
    const Case cases[] = {
        {"ann", "<Day>13<AM/></Day><Day>14<AM/></Day><Day>15<AM/></Day><Day>16<PM/></Day>",
         {"private", "sales", "engineering", "company"}},
        {"bob", "<Day>14<AM/></Day><Day>15<AM/></Day><Day>16<PM/></Day><Day>17<AM/></Day>",
         {"sales", "engineering", "company", "bob's own"}},
        {"cal", "<Day>15<AM/></Day><Day>16<PM/></Day>", {"engineering", "company"}},
    };
    const char* all[] = {"private", "sales", "engineering", "company", "bob's own"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        auto [status, marks] = as(c.user, "GET", "/SCHEDULE/2024/05");
        EXPECT_EQ(status, 200);
        // The closing Result tag ties the expected marks to the end of the list, so an extra later
        // day fails. For cal, a mark on day 17 after the one on day 16 would break the match.
        EXPECT_NE(marks.find(std::string(">") + c.marks + "</Result>"), std::string::npos) << marks;
        // The five day lists are joined into one text. That is enough because the titles differ,
        // so finding one shows that its event was listed.
        std::string days;
        for (int day = 13; day <= 17; ++day) days += as(c.user, "GET", "/SCHEDULE/2024/05/" + std::to_string(day)).second;
        for (const char* title : all) {
            const bool expected = std::find_if(c.seen.begin(), c.seen.end(),
                                               [&](const char* s) { return std::string(s) == title; }) != c.seen.end();
            // The brackets make the title match an element's whole text. The lower-case titles
            // also stay distinct from department names such as Sales, which can stand in the same
            // answer.
            EXPECT_EQ(days.find(std::string(">") + title + "<") != std::string::npos, expected) << title;
        }
    }
    // The signed-in client (ann) reads its marks and its own day through the data layer.
    bool morning[31] = {};
    bool afternoon[31] = {};
    EXPECT_EQ(StorageServiceLogic::getEventSummary("/2024/05", morning, afternoon), 1);
    // The arrays are indexed by day minus one. morning[12] is the 13th with ann's private event,
    // morning[16] is the 17th with bob's own event that ann must not see, and afternoon[15] is the
    // 16th, where the event starts at 14.
    EXPECT_TRUE(morning[12]);
    EXPECT_FALSE(morning[16]);
    EXPECT_TRUE(afternoon[15]);
}

TEST_F(GroupwareServerRulesTest, ServerFieldsAndOwnership) {
    auto event = std::make_shared<CalendarEventInfo>();
    event->setStartyear(2024);
    event->setStartmonth(5);
    event->setStartday(20);
    event->setEndyear(2024);
    event->setEndmonth(5);
    event->setEndday(20);
    event->setBeginHour(10);
    event->setEventDetail(std::string("review"));
    event->setShareRange(1);
    event->setShareTarget1(sales_);
    event->setShareTarget2(engineering_);
    event->setAuthor(std::string("mallory"));  // the client's own claim counts for nothing
    // The upload goes through the client's data layer as ann, so the author set above competes
    // with the identity of the signed-in user. The stored XML is checked first, then what ann and
    // bob each read back.
    ASSERT_EQ(StorageServiceLogic::uploadCalendarEvent(event, 2024, 5, 20, true, true), 1);
    auto paths = records_->eventPaths("ACME");
    ASSERT_EQ(paths.size(), 1u);
    const std::string stored = *records_->eventXml("ACME", paths[0]);
    // Author and owner both come from the signed-in user, along with the display name. The range
    // detail joins the department names with a space, in the order of the share targets.
    for (const char* field : {"<author type=\"string\">ann</author>", "<authorname type=\"string\">Ann</authorname>",
                              "<owner type=\"string\">ann</owner>", "<ownername type=\"string\">Ann</ownername>",
                              "<sharerangedetail type=\"string\">Sales Engineering</sharerangedetail>"}) {
        EXPECT_NE(stored.find(field), std::string::npos) << field;
    }
    // The event was given no action time, so this one was added on the way to the store.
    EXPECT_NE(stored.find("GMT</acttime>"), std::string::npos);

    std::vector<std::shared_ptr<CalendarEventInfo>> list;
    ASSERT_EQ(StorageServiceLogic::getEventInfo("/2024/05/20", list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->canedit(), 1);
    EXPECT_EQ(list[0]->author(), "ann");
    EXPECT_EQ(list[0]->sharerangedetail(), "Sales Engineering");
    // A missing access time becomes an empty string, which fails the check instead of throwing.
    EXPECT_TRUE(list[0]->accessTime().value_or("").ends_with("GMT"));
    const std::string bobs = as("bob", "GET", "/SCHEDULE/2024/05/20").second;
    EXPECT_EQ(count(bobs, "<isowner type=\"integer\">0</isowner>"), 1) << bobs;
    // Two hits are the opening and closing tags of one element. If a second flag stood beside the
    // one computed for the reader, there would be four.
    EXPECT_EQ(count(bobs, "isowner"), 2);
    // A company-wide record names no department.
    seed("bob", 21, 2, {sales_}, 0, "company");
    // The record was seeded with sales_ as a target, but range 2 makes the target irrelevant. The
    // element is still sent, with empty text.
    EXPECT_NE(as("ann", "GET", "/SCHEDULE/2024/05/21").second.find("<sharerangedetail type=\"string\"></sharerangedetail>"),
              std::string::npos);
}

TEST_F(GroupwareServerRulesTest, WritesNeedTheRight) {
    // The three records differ in who may see them and who may change them: locked is visible to
    // all but changed by its author only, open is visible and changeable by all, and salesOnly is
    // changeable only by those who can see it.
    const std::string locked = seed("ann", 13, 2, {}, 0, "locked");
    const std::string open = seed("ann", 14, 2, {}, 1, "open");
    const std::string salesOnly = seed("ann", 15, 1, {sales_}, 1, "sales");
    EventFields change;
    change.title = "changed";
    change.shareRange = 0;  // a reader's PUT cannot narrow the sharing
    // eventChildren gives the fields without a root element, so the root is added here to make a
    // complete document.
    const std::string body = "<CalendarEventInfo>" + caltest::eventChildren(change) + "</CalendarEventInfo>";
    struct Case {
        const char* user;
        const char* method;
        std::string path;
        int status;
    };
    // The cases run in order on the same three records, so their order matters. Ann's PUT on
    // locked has to come before her DELETE, which removes it. Bob's refused DELETE on open follows
    // his accepted PUT, which shows that the right to edit does not include the right to delete.
    const Case cases[] = {
        {"bob", "PUT", "/SCHEDULE/2024/05/13/AM/" + locked, 403},
        {"bob", "PUT", "/SCHEDULE/2024/05/14/AM/" + open, 200},
        {"cal", "PUT", "/SCHEDULE/2024/05/15/AM/" + salesOnly, 403},  // cannot see it
        {"bob", "PUT", "/SCHEDULE/2024/05/15/AM/" + salesOnly, 200},
        {"bob", "DELETE", "/SCHEDULE/2024/05/14/AM/" + open, 403},
        {"ann", "PUT", "/SCHEDULE/2024/05/13/AM/" + locked, 200},
        {"ann", "DELETE", "/SCHEDULE/2024/05/13/AM/" + locked, 200},
    };
    for (const auto& c : cases) {
        // method is a char pointer, so one side is made a std::string to compare the text and not
        // the addresses. A DELETE is sent with an empty body.
        auto [status, answer] = as(c.user, c.method, c.path, c.method == std::string("PUT") ? body : "");
        EXPECT_EQ(status, c.status) << c.user << " " << c.method << " " << c.path;
        if (c.status == 403) {
            EXPECT_NE(answer.find("NotAllowed"), std::string::npos);
        }
    }
    // Bob's change kept the author and the sharing.
    const std::string stored = *records_->eventXml("ACME", "2024/05/14/AM/" + open);
    EXPECT_NE(stored.find(">changed<"), std::string::npos);
    EXPECT_NE(stored.find("<author type=\"string\">ann</author>"), std::string::npos);
    EXPECT_NE(stored.find("<shareRange type=\"integer\">2</shareRange>"), std::string::npos);
    // Cal can still read the changed event. Had the shareRange of 0 in bob's body been applied, it
    // would have become private to ann.
    EXPECT_NE(as("cal", "GET", "/SCHEDULE/2024/05/14").second.find(">changed<"), std::string::npos);
    // Three records were seeded and only locked was deleted, so the refused DELETE took nothing
    // away.
    EXPECT_EQ(records_->eventPaths("ACME").size(), 2u);
    // Contacts follow the same rules.
    const std::string contact = records_->addContact(
        "ACME", emu::RecordSeed{"ann", "<name_sei type=\"string\">Tanaka</name_sei><shareRange type=\"integer\">0</shareRange>"});
    // A contact hidden from bob is answered as not found when he reads it, but as forbidden when
    // he tries to delete it.
    EXPECT_EQ(as("bob", "GET", "/PHONEBOOK/" + contact).first, 404);
    EXPECT_EQ(as("bob", "DELETE", "/PHONEBOOK/" + contact).first, 403);
    EXPECT_NE(as("ann", "GET", "/PHONEBOOK").second.find("<isowner type=\"integer\">1</isowner>"), std::string::npos);
}

// A record body is refused as a server refuses it: not well-formed XML (a character XML 1.0
// cannot carry would spoil every colleague's list) with 400, one past the size bound with 413;
// nothing is stored.
TEST_F(GroupwareServerRulesTest, RecordsThatAreNotWellFormedOrTooLargeAreRefused) {
    const std::string contact = records_->addContact(
        "ACME", emu::RecordSeed{"ann", "<name_sei type=\"string\">Tanaka</name_sei><shareRange type=\"integer\">2</shareRange>"});
    // The whole list as text is the reference for the comparison at the end. The contact in it is
    // also the target of the refused PUT.
    const std::string before = as("ann", "GET", "/PHONEBOOK").second;
    // 2u << 20 is 2,097,152, so the name alone takes two megabytes before any markup.
    const std::string large = "<PhoneBookItem><name_sei type=\"string\">" + std::string(2u << 20, 'x') +
                              "</name_sei></PhoneBookItem>";
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        std::string body;
        int status;
    };
    // The two character references are written correctly but name characters that XML 1.0
    // excludes, U+001B and U+0000, so a check of tag nesting alone would let them through. The
    // unclosed case is the opposite: plain characters with a missing end tag.
    const Case cases[] = {
        {"escape character", "POST", "/PHONEBOOK/", "<PhoneBookItem><name_sei>a&#x1b;b</name_sei></PhoneBookItem>", 400},
        {"escape character in a change", "PUT", "/PHONEBOOK/" + contact,
         "<PhoneBookItem><name_sei>a&#x1b;b</name_sei></PhoneBookItem>", 400},
        {"unclosed", "POST", "/PHONEBOOK/", "<PhoneBookItem><name_sei>a</PhoneBookItem>", 400},
        {"event", "POST", "/SCHEDULE/2024/05/13/AM", "<CalendarEventInfo><title>&#0;</title></CalendarEventInfo>", 400},
        {"too large", "POST", "/PHONEBOOK/", large, 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(as("ann", c.method, c.path, c.body).first, c.status);
    }
    // Equal text shows both that no POST added a contact and that the refused PUT left the
    // existing one as it was.
    EXPECT_EQ(as("ann", "GET", "/PHONEBOOK").second, before);
    EXPECT_TRUE(records_->eventPaths("ACME").empty());
}

// A record just under the size bound, with a field of most of a megabyte and others around it,
// is stored and read back field by field: the server reads a record's fields in a
// pass or two over it (a pattern matcher once held a thread for minutes on such a record).
TEST_F(GroupwareServerRulesTest, ARecordOfNearlyAMegabyteIsStoredAndReadBack) {
    // The filler comes to 900,000 + 50,000 + 20,000 = 970,000 characters, spread over an element's
    // text, an attribute and a second field, so each kind of long run is read.
    const std::string longName(900'000, 'x');
    const std::string longAttribute(50'000, 'a');
    // The long attribute sits on name_mei, ahead of name_sei, and the memo ends in an escaped
    // name_sei tag. A reader that mistook either for the real field would return the wrong text or
    // count.
    const std::string body = "<PhoneBookItem><name_mei kana=\"" + longAttribute + "\">Mika</name_mei>" +
                             "<name_sei type=\"string\">" + longName + "</name_sei><memo type=\"string\">" +
                             std::string(20'000, 'y') + "&lt;name_sei&gt;</memo>" +
                             "<shareRange type=\"integer\">2</shareRange></PhoneBookItem>";
    const auto created = as("ann", "POST", "/PHONEBOOK/", body);
    // The message is cut to 200 characters so that a failure does not print a record of nearly a
    // megabyte.
    ASSERT_EQ(created.first, 201) << created.second.substr(0, 200);
    const std::string list = as("bob", "GET", "/PHONEBOOK").second;
    EXPECT_NE(list.find(">" + longName + "</name_sei>"), std::string::npos);
    EXPECT_NE(list.find(">Mika</name_mei>"), std::string::npos);
    EXPECT_NE(list.find("&lt;name_sei&gt;</memo>"), std::string::npos);
    // The body carries no authorname, so finding it shows that the server added its own fields to
    // this long record too.
    EXPECT_NE(list.find("<authorname"), std::string::npos);
    // Only the real opening tag counts: the closing tag starts with "</" and the memo's copy
    // starts with "&lt;".
    EXPECT_EQ(count(list, "<name_sei"), 1);
}

TEST_F(GroupwareServerRulesTest, CallsReachOnlyTheirUser) {
    // The last value of each entry is the user whose log it belongs to. The numbers 111 and 222
    // tell the entries apart in the answers.
    records_->addCall("ACME", emu::CallEntry{true, "Mon, 13 May 2024 09:00:00 GMT", "Bob", "111", "k1", "ann"});
    records_->addCall("ACME", emu::CallEntry{false, "Mon, 13 May 2024 10:00:00 GMT", "Eve", "222", "k2", "bob"});
    const std::string anns = as("ann", "GET", "/LOG/CALL").second;
    const std::string bobs = as("bob", "GET", "/LOG/CALL").second;
    EXPECT_NE(anns.find("111"), std::string::npos);
    EXPECT_EQ(anns.find("222"), std::string::npos);
    EXPECT_NE(bobs.find("222"), std::string::npos);
    EXPECT_EQ(bobs.find("111"), std::string::npos);
    // Cal has no entry, so the answer must hold no Log element at all.
    EXPECT_EQ(count(as("cal", "GET", "/LOG/CALL").second, "<Log>"), 0);
}

TEST_F(GroupwareServerRulesTest, WritesAreLoggedUnderTheLocalDay) {
    // At this offset the local date is ahead of the UTC date from 10:00 UTC onward: 12:00 UTC on
    // the 13th is 02:00 on the 14th. Filing by UTC day would therefore show up for 14 hours out of
    // 24.
    caltest::ScopedTimeZone tz("Pacific/Kiritimati");  // fourteen hours ahead of UTC
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // The formatted date takes ten characters and a terminator, which fits in 16. It has the same
    // form as the date in a /LOG path, so it can be appended there directly.
    char local[16];
    std::strftime(local, sizeof local, "%Y/%m/%d", &parts);
    EXPECT_EQ(emu::GroupwareRecords::today(), local);
    EventFields e;
    const std::string body = "<CalendarEventInfo>" + caltest::eventChildren(e) + "</CalendarEventInfo>";
    ASSERT_EQ(as("ann", "POST", "/SCHEDULE/2024/05/13/AM", body).first, 201);
    // The event lies on 2024/05/13, yet its log entry is looked up under today: the log goes by
    // the day of the write, not the day of the event.
    EXPECT_EQ(count(as("bob", "GET", std::string("/LOG/") + local).second, "<Type>schedule</Type>"), 1);
}

TEST_F(GroupwareServerRulesTest, DataFileDatesFollowTheStartDay) {
    caltest::ScopedTimeZone tz("Asia/Tokyo");
    const auto folder = home_.path() / "data" / "companies" / "ACME";
    std::filesystem::create_directories(folder);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadDataFiles reads it. In the JSON, start, end and day are signed day offsets,
    // so "-3" means three days before the start day, and departments are given by path.
    std::ofstream(folder / "groupware.json") << R"({
      "events": [
        {"author": "ann", "title": "today all day", "start": "+0", "allDay": true},
        {"author": "ann", "title": "three days ago", "start": "-3", "begin": "13:30", "finish": "15:00",
         "shareRange": 1, "departments": ["/Sales"], "editPermission": 1,
         "participants": ["bob"], "substitute": "cal"},
        {"author": "bob", "title": "long", "start": "-1", "end": "+2", "begin": "09:00", "finish": "10:00",
         "shareRange": 2}
      ],
      "log": [{"user": "bob", "day": "+0", "time": "09:15", "type": "file", "act": "upload", "name": "plan.txt",
               "fields": {"fullpath": "/SHAREFOLDER/Sales/plan.txt"}}]
    })";
    // The argument is the folder that contains companies; the company comes from the folder name
    // ACME below it.
    records_->loadDataFiles((home_.path() / "data").string());
    auto paths = records_->eventPaths("ACME");
    ASSERT_EQ(paths.size(), 3u);
    const std::string today = emu::GroupwareRecords::today();
    const std::string before = emu::GroupwareRecords::localDay(-3);
    const std::string yesterday = emu::GroupwareRecords::localDay(-1);
    // rfind with position 0 can only match at the start of the path, so this counts the paths that
    // begin with the prefix.
    auto filed = [&](const std::string& prefix) {
        return std::count_if(paths.begin(), paths.end(), [&](const std::string& p) { return p.rfind(prefix, 0) == 0; });
    };
    // The all-day event is filed under AM and the one starting at 13:30 under PM. The event
    // running from -1 to +2 is filed once, under its first day, which is why three events give
    // three paths.
    EXPECT_EQ(filed(today + "/AM/"), 1);
    EXPECT_EQ(filed(before + "/PM/"), 1);
    EXPECT_EQ(filed(yesterday + "/AM/"), 1);

    // Read back through the client's own reader: participants, substitute, range detail.
    std::vector<std::shared_ptr<CalendarEventInfo>> list;
    ASSERT_EQ(StorageServiceLogic::getEventInfo("/" + before, list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->beginHour(), 13);
    EXPECT_EQ(list[0]->beginMin(), 30);
    EXPECT_EQ(list[0]->sharerangedetail(), "Sales");
    // The file names the department as "/Sales"; loading turned it into the department's id.
    EXPECT_EQ(list[0]->shareTarget1(), sales_);
    ASSERT_EQ(list[0]->companion().size(), 1u);
    EXPECT_EQ(list[0]->companion()[0]->user_id(), "bob");
    // The file lists the participant only by the id "bob", so the display name was looked up.
    EXPECT_EQ(list[0]->companion()[0]->user_nm(), "Bob");
    EXPECT_EQ(list[0]->substitutionInfo()->user_id(), "cal");
    list.clear();
    ASSERT_EQ(StorageServiceLogic::getEventInfo("/" + yesterday, list), 1);
    ASSERT_EQ(list.size(), 1u);
    const std::string end = emu::GroupwareRecords::localDay(2);
    // localDay returns YYYY/MM/DD, so the two characters from position 8 are the day: "2024/06/02"
    // gives 2.
    EXPECT_EQ(list[0]->endday(), std::stoi(end.substr(8, 2)));
    // Bob wrote this event and the file gives no editPermission, so ann can read it but not change
    // it.
    EXPECT_EQ(list[0]->canedit(), 0);
    const std::string log = as("ann", "GET", "/LOG/" + today).second;
    // Each entry under "fields" becomes a typed element of that name in the log, which is why its
    // name has to be usable as an XML name.
    EXPECT_NE(log.find("<fullpath type=\"string\">/SHAREFOLDER/Sales/plan.txt</fullpath>"), std::string::npos) << log;
    EXPECT_NE(log.find("<authorname type=\"string\">Bob</authorname>"), std::string::npos);
}

TEST_F(GroupwareServerRulesTest, DamagedDataFileStopsTheStartNamingIt) {
    const auto folder = home_.path() / "bad" / "companies" / "ACME";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "groupware.json").string();
    // Each text has one fault, in this order: JSON cut short, an unknown author, a start that is
    // not an offset, hours past 23, an unknown department, and a field name with a space, which
    // cannot be an element name.
    const char* damaged[] = {
        R"({"events": [)",
        R"({"events": [{"author": "nobody", "start": "+0", "allDay": true}]})",
        R"({"events": [{"author": "ann", "start": "today", "allDay": true}]})",
        R"({"events": [{"author": "ann", "start": "+0", "begin": "25:00", "finish": "26:00"}]})",
        R"({"events": [{"author": "ann", "start": "+0", "allDay": true, "shareRange": 1, "departments": ["/Nowhere"]}]})",
        R"({"log": [{"user": "ann", "type": "file", "act": "upload", "fields": {"bad name": "x"}}]})",
    };
    for (const char* text : damaged) {
        // Truncating replaces the previous text, and the temporary stream closes the file before
        // it is loaded.
        std::ofstream(file, std::ios::trunc) << text;
        try {
            records_->loadDataFiles((home_.path() / "bad").string());
            // ADD_FAILURE records the failure without leaving the loop, so the remaining texts are
            // still tried.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
    }
    // A text refused partway must leave no event behind, so this covers all six loads together.
    EXPECT_TRUE(records_->eventPaths("ACME").empty());
}

}  // namespace
