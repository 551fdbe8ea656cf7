// The schedule event read from its element in one walk over the children gives the record that
// reading each field with its own lookup (VHCommon's parserElement readers) gives: on hand-made
// elements with repeated, missing, empty, namespaced and mixed-content children, and on every
// event of the emulator's demo data as the day requests answer it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/RecordListRead.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/xml/XmlDocument.h"
#include "tests/calendar/CalendarTestSupport.h"
#include "tests/support/SourcePaths.h"
#include "tools/emulator/GroupwareDataFile.h"
#include "tools/emulator/GroupwareRecords.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The quotes keep apart values that would otherwise look alike: no text gives null, an empty text
// gives "" and the word null gives "null" in quotes.
std::string shown(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : std::string("null"); }

// Every field the reader fills.
Fields fieldsOf(const CalendarEventInfo& e) {
    // Both readers are compared through this list, so a field missing here is never checked; a new
    // field belongs here and in readFieldByField. The names make a failed comparison readable.
    // logType is listed although the reference never sets it, which checks that the one-pass
    // reader leaves it at the value of a new record.
    return {
        {"actType", std::to_string(e.actType())},
        {"fileName", shown(e.fileName())},
        {"resourcename", shown(e.resourcename())},
        {"fullpath", shown(e.fullpath())},
        {"fileSize", std::to_string(e.fileSize())},
        {"accessTime", shown(e.accessTime())},
        {"displayTime", shown(e.displayTime())},
        {"shareRange", std::to_string(e.shareRange())},
        {"shareTarget1", shown(e.shareTarget1())},
        {"shareTarget2", shown(e.shareTarget2())},
        {"shareTarget3", shown(e.shareTarget3())},
        {"canedit", std::to_string(e.canedit())},
        {"sharerangedetail", shown(e.sharerangedetail())},
        {"author", shown(e.author())},
        {"authorname", shown(e.authorname())},
        {"owner", shown(e.owner())},
        {"ownername", shown(e.ownername())},
        {"editpermission", std::to_string(e.editpermission())},
        {"timestamp", shown(e.timestamp())},
        {"startyear", std::to_string(e.startyear())},
        {"startmonth", std::to_string(e.startmonth())},
        {"startday", std::to_string(e.startday())},
        {"endyear", std::to_string(e.endyear())},
        {"endmonth", std::to_string(e.endmonth())},
        {"endday", std::to_string(e.endday())},
        {"beginHour", std::to_string(e.beginHour())},
        {"endHour", std::to_string(e.endHour())},
        {"beginMin", std::to_string(e.beginMin())},
        {"endMin", std::to_string(e.endMin())},
        {"isAllday", e.isAllday() ? "1" : "0"},
        {"eventDetail", shown(e.eventDetail())},
        {"position", shown(e.position())},
        {"keyid", shown(e.keyid())},
        {"logType", std::to_string(e.logType())},
    };
}

// The reference: each field looked up on its own, the event's fields first, then the log's.
Fields readFieldByField(ns::XmlNode element) {
    CalendarEventInfo e;
    // The record's present value goes along as the fallback for a missing child. For numbers it is
    // kept, so a new record's startyear stays 0.
    auto integer = [&](const char* name, std::int64_t current) {
        return VHCommon::parserElementInteger(element, name, current);
    };
    // A missing text comes back as an empty string even though the present value is passed in, as
    // the third case below expects for author and eventDetail.
    auto text = [&](const char* name, const std::optional<std::string>& current) {
        return VHCommon::parserElementString(element, name, current);
    };
    e.setStartyear(integer("startyear", e.startyear()));
    e.setStartmonth(integer("startmonth", e.startmonth()));
    e.setStartday(integer("startday", e.startday()));
    e.setEndyear(integer("endyear", e.endyear()));
    e.setEndmonth(integer("endmonth", e.endmonth()));
    e.setEndday(integer("endday", e.endday()));
    e.setBeginHour(integer("beginHour", e.beginHour()));
    e.setEndHour(integer("endHour", e.endHour()));
    e.setBeginMin(integer("beginMin", e.beginMin()));
    e.setEndMin(integer("endMin", e.endMin()));
    // The flag travels as a number, and any value other than 0 counts as true.
    e.setIsAllday(integer("isAllday", e.isAllday() ? 1 : 0) != 0);
    e.setEventDetail(text("eventDetail", e.eventDetail()));
    e.setPosition(text("position", e.position()));
    e.setKeyid(text("keyid", e.keyid()));
    // act holds a word, not a number, so it is looked up through actionCodeOfText: "upload" gives
    // 1. A missing child gives 0, the same as an unknown word such as "no-such-act".
    ns::XmlNode act = element.firstChildElement("act");
    e.setActType(act ? CalendarLogInfo::actionCodeOfText(act.text()) : 0);
    e.setFileName(text("Name", e.fileName()));
    e.setResourcename(text("resourcename", e.resourcename()));
    e.setFullpath(text("fullpath", e.fullpath()));
    e.setFileSize(integer("Size", e.fileSize()));
    e.setAccessTime(text("acttime", e.accessTime()));
    e.setDisplayTime(text("LastModified", e.displayTime()));
    e.setShareRange(integer("shareRange", e.shareRange()));
    e.setShareTarget1(text("shareTarget1", e.shareTarget1()));
    e.setShareTarget2(text("shareTarget2", e.shareTarget2()));
    e.setShareTarget3(text("shareTarget3", e.shareTarget3()));
    // canedit is filled from the child isowner. A few other fields differ from their element's
    // name too: fileSize comes from Size, accessTime from acttime and displayTime from
    // LastModified.
    e.setCanedit(integer("isowner", e.canedit()));
    e.setSharerangedetail(text("sharerangedetail", e.sharerangedetail()));
    e.setAuthor(text("author", e.author()));
    e.setAuthorname(text("authorname", e.authorname()));
    e.setOwner(text("owner", e.owner()));
    e.setOwnername(text("ownername", e.ownername()));
    e.setEditpermission(integer("editpermission", e.editpermission()));
    e.setTimestamp(text("timestamp", e.timestamp()));
    return fieldsOf(e);
}

// Every call fills a new record, so no value of an earlier element can show up in the result
// through the record itself.
Fields readInOnePass(ns::XmlNode element) {
    CalendarEventInfo e;
    e.xmlElement2Entity(element);
    return fieldsOf(e);
}

// Each case is checked twice: the two readers must agree on every field, and a few fields must
// have the values written out by hand, which catches a mistake both readers share.
TEST(EventRecordReadingTest, OnePassReadsWhatFieldByFieldReads) {
    struct Case {
        const char* what;
        const char* children;
        std::vector<std::pair<std::string, std::string>> expected;  // a few fields, checked besides
    };
    // The expected texts are in the form `shown` gives, quotes included. Text is gathered through
    // nested elements, so <x>in</x>side reads as "inside", and CDATA joins the text around it.
    // Only direct children count: the author inside SubstitutionInfo is not taken for the event's
    // own, which stays empty.
    const std::vector<Case> cases = {
        {"every field",
         "<act>upload</act><Name>n</Name><resourcename>r</resourcename><fullpath>/p</fullpath><Size>12</Size>"
         "<acttime>Mon, 01 Dec 2025 10:00:00 GMT</acttime><LastModified>lm</LastModified><shareRange>2</shareRange>"
         "<shareTarget1>a</shareTarget1><shareTarget2>b</shareTarget2><shareTarget3>c</shareTarget3>"
         "<isowner>1</isowner><sharerangedetail>Sales</sharerangedetail><author>ann</author>"
         "<authorname>Ann</authorname><owner>o</owner><ownername>O</ownername><editpermission>1</editpermission>"
         "<timestamp>t</timestamp><startyear>2025</startyear><startmonth>12</startmonth><startday>1</startday>"
         "<endyear>2025</endyear><endmonth>12</endmonth><endday>3</endday><beginHour>9</beginHour>"
         "<endHour>17</endHour><beginMin>30</beginMin><endMin>15</endMin><isAllday>0</isAllday>"
         "<eventDetail>Review</eventDetail><position>Room</position><keyid>k1</keyid>",
         {{"actType", "1"}, {"endday", "3"}, {"keyid", "\"k1\""}, {"canedit", "1"}}},
        {"the first of a repeated child counts",
         "<startyear>2020</startyear><keyid>first</keyid><startyear>2021</startyear><keyid>second</keyid>",
         {{"startyear", "2020"}, {"keyid", "\"first\""}}},
        {"missing texts become empty, missing numbers keep their value", "<keyid>k</keyid>",
         {{"author", "\"\""}, {"eventDetail", "\"\""}, {"startyear", "0"}, {"actType", "0"}}},
        {"empty elements, entities, CDATA and nested text",
         "<position/><eventDetail>a &amp; <![CDATA[<b>]]> c</eventDetail><author><x>in</x>side</author>"
         "<act>no-such-act</act>",
         {{"position", "\"\""}, {"eventDetail", "\"a & <b> c\""}, {"author", "\"inside\""}, {"actType", "0"}}},
        {"children in another namespace, comments and text between them",
         "\n  <!-- note --><o:startday xmlns:o=\"urn:other\">7</o:startday> text <isAllday>1</isAllday>"
         "<unknown>x</unknown><SubstitutionInfo><author>not this</author></SubstitutionInfo>",
         {{"startday", "7"}, {"isAllday", "1"}, {"author", "\"\""}}},
    };
    for (const Case& c : cases) {
        // The default namespace applies to all children without a prefix, while o:startday in the
        // last case lies in another one and is still read as 7.
        const std::string text = std::string("<CalendarEventInfo xmlns=\"urn:test\">") + c.children + "</CalendarEventInfo>";
        auto document = ns::XmlDocument::parse(text);
        ASSERT_TRUE(document) << c.what;
        const Fields reference = readFieldByField(document->root());
        const Fields read = readInOnePass(document->root());
        EXPECT_EQ(read, reference) << c.what;
        for (const auto& [name, value] : c.expected) {
            // A name that fieldsOf does not list stops the test here, so a misspelt expectation
            // cannot pass unnoticed.
            auto found = std::find_if(read.begin(), read.end(), [&](const auto& f) { return f.first == name; });
            ASSERT_NE(found, read.end()) << name;
            EXPECT_EQ(found->second, value) << c.what << ": " << name;
        }
    }
}

// The records of one answer mostly list their children in the same order, and the reader tries
// the order of the element before first: elements read one after another with the same children
// in turned orders, with one child fewer or one unknown more, still read what each field's own
// lookup reads.
TEST(EventRecordReadingTest, ElementsInChangingOrdersReadAlike) {
    const std::vector<std::string> children = {
        "<startyear>2025</startyear>", "<startmonth>12</startmonth>", "<startday>1</startday>",
        "<keyid>k1</keyid>",           "<author>ann</author>",        "<act>mod</act>",
        "<isAllday>1</isAllday>",      "<eventDetail>Review</eventDetail>",
    };
    // The same order comes twice at the start, so the second element can follow the order of the
    // one before it all the way. The orders after it each depart from that in another way.
    std::vector<std::vector<std::string>> orders = {children, children};
    orders.emplace_back(children.rbegin(), children.rend());
    orders.push_back(children);
    // Turned by three, the element starts at keyid and ends with startyear, startmonth and
    // startday.
    std::rotate(orders.back().begin(), orders.back().begin() + 3, orders.back().end());
    // Without startyear, the field must stay 0 and the children after it must still land in their
    // own fields, though each stands one place earlier.
    orders.emplace_back(children.begin() + 1, children.end());
    orders.push_back(children);
    // The unknown child goes in third, between startmonth and startday, and must be passed over
    // without shifting what follows.
    orders.back().insert(orders.back().begin() + 2, "<unknown>u</unknown>");
    orders.push_back(children);
    // Only startyear and author change places; the six other children stay where the order before
    // had them.
    std::swap(orders.back()[0], orders.back()[4]);
    // The elements must be read in this sequence within one test, since each is meant to meet the
    // order left by the one before. The index in a failure message tells which order it was, from
    // 0 to 6.
    for (std::size_t i = 0; i < orders.size(); ++i) {
        std::string text = "<CalendarEventInfo>";
        for (const std::string& child : orders[i]) text += child;
        auto document = ns::XmlDocument::parse(text + "</CalendarEventInfo>");
        ASSERT_TRUE(document);
        EXPECT_EQ(readInOnePass(document->root()), readFieldByField(document->root())) << i;
    }
}

// Gives these tests a suite name of their own; records_ and sales_, used below, come from the base
// class.
class EventRecordDemoTest : public caltest::GroupwareServerTest {};

TEST_F(EventRecordDemoTest, DemoEventsAsTheDayRequestsAnswerThem) {
    // The file is parsed here instead of being loaded by the server, so that the authors can be
    // changed before the events are added.
    std::ifstream in(std::string(CC_EMULATOR_DEMO_DIR) + "/companies/DEMO/groupware.json", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    emu::GroupwareDataContext context;
    context.day = [](int offset) { return emu::GroupwareRecords::localDay(offset); };
    // Answers for any id, so no event is dropped for an unknown user: demo becomes "Name of demo"
    // with the key "key-demo".
    context.user = [](const std::string& id) -> std::optional<std::pair<std::string, std::string>> {
        return std::make_pair("Name of " + id, "key-" + id);
    };
    // Only /Sales has an id here, the one of the base's department; every other path is answered
    // as unknown.
    context.departmentId = [this](const std::string& path) -> std::optional<std::string> {
        if (path == "/Sales") return sales_;
        return std::nullopt;
    };
    emu::GroupwareData data = emu::parseGroupwareData(text, context);
    ASSERT_FALSE(data.events.empty());
    // The demo user's events become ann's, the others bob's (shared ones reach ann).
    std::set<std::string> days;
    // A set keeps each day once, so a day with several events is requested a single time and its
    // events are not compared twice.
    for (auto& event : data.events) {
        event.author = event.author == "demo" ? "ann" : "bob";
        days.insert(event.day);
    }
    records_->addEvents("ACME", data.events);

    std::size_t compared = 0;
    for (const std::string& day : days) {
        // The callback gets each Event element of the day's answer, and both readers run on that
        // same element. It may hold `compared` by reference because the count is used only after
        // read has returned.
        const std::int64_t result =
            recordlist::read("/SCHEDULE/" + day, "schedule", "Event", false, {}, [&](ns::XmlNode element) {
                EXPECT_EQ(readInOnePass(element), readFieldByField(element)) << day;
                ++compared;
            });
        // An answer without events would also pass the comparison, so the result must be 1 for
        // each day and the total is checked at the end.
        EXPECT_EQ(result, 1) << day;
    }
    // At least ann's own nine events were answered and compared.
    EXPECT_GE(compared, 9u);
}

}  // namespace
