// The shared steps of records and the storage server, run by the real engine against the emulator
// on loopback: a record's document sent as POST or PUT, a list answer read into fresh records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/data/RecordElementsInTree.h"
#include "Classes/data/VarnholtEntity.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "tests/CloudService/RestTestSupport.h"

namespace {

// A small record: one text and one integer.
class Note : public VarnholtEntity {
public:
    // The entity name becomes the root element of the document sent: the POST test finds "Note"
    // there.
    Note() { setEntityName(std::string("Note")); }
    std::optional<std::string> text;
    std::int64_t rank = 0;
    // Each parser gets the field's present value as its fallback, so an element missing from the
    // answer leaves the field as it was. A rank of 99 set beforehand survives a record without a
    // rank.
    void xmlElement2Entity(ns::XmlNode element) override {
        text = VHCommon::parserElementString(element, "text", text);
        rank = VHCommon::parserElementInteger(element, "rank", rank);
    }

protected:
    // Writes under the same element names that xmlElement2Entity reads; change the two together or
    // a record no longer survives the round trip.
    void appendEntityFields(ns::XmlNode element) const override {
        VHCommon::addChildElementString(element, "text", text);
        VHCommon::addChildElementInteger(element, "rank", rank);
    }
};

// Joins a real CloudService to the emulator the base fixture runs, so the tests can check both the
// code an operation returns and the requests that reached the server.
class RecordServerTest : public resttest::RestFixture {
protected:
    // The emulator is spoken to over plain HTTP; the storage configuration in SetUp has to say the
    // same.
    bool useHttps() const override { return false; }
    void SetUp() override {
        // The base comes first, because the server's address is read for the configuration just
        // below.
        RestFixture::SetUp();
        auto config = std::make_shared<StorageServiceConfig>();
        config->setConnectUrl(server().baseUrl());
        config->setUseHttps(false);
        engine_ = std::make_shared<CloudService>(std::make_shared<RestStorageServiceAdaptor>(config));
        // The signed-in state is set by hand, so no test has to run a connect command before its
        // own requests.
        engine_->setStatus(CloudService::kStatusSignedIn);
        // Records are matched by namespace as well as by name, so the answers built in the tests
        // have to carry this one.
        ns_ = BrandSettings::shared()->protocolNamespace();
    }
    void TearDown() override {
        // The engine is let go before the base fixture is torn down, so that it does not outlive
        // the server it talks to.
        engine_.reset();
        RestFixture::TearDown();
    }

    // Returns the recorded requests whose path starts with prefix, in the order the server lists
    // them. "/NOTES" therefore also brings back those to "/NOTES/k1", and requests of every method
    // are included.
    std::vector<emu::Request> requestsTo(const std::string& prefix) {
        std::vector<emu::Request> out;
        for (auto& r : server().requests()) {
            // rfind with position 0 can match only at the very start, which makes it a starts-with
            // test.
            if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
        }
        return out;
    }

    std::shared_ptr<CloudService> engine_;
    std::string ns_;
};

// The last argument of sendRecordDocument chooses the method: true sends a POST, false a PUT. Both
// requests are then read back from the server and their bodies parsed.
TEST_F(RecordServerTest, SendsTheRecordAsPostForANewRecordAndPutForAnExistingOne) {
    // This one route, with no method named, answers the POST to "/NOTES" as well as the PUT to
    // "/NOTES/k1"; the 201 counts as success, result 1, for both.
    server().addRoute("", "/NOTES", [](const emu::Request&) { return emu::Response::text(201, ""); });
    Note note;
    // The ampersand has to be escaped on the way out: unescaped, the body would fail to parse
    // below.
    note.text = "a & b";
    note.rank = 3;
    ns::XmlDocument document = note.entity2XmlElement();
    EXPECT_EQ(VarnholtEntity::sendRecordDocument(*engine_, document, "/NOTES", "schedule", true), 1);
    EXPECT_EQ(VarnholtEntity::sendRecordDocument(*engine_, document, "/NOTES/k1", "schedule", false), 1);
    // A document without content gives 2 and sends nothing, which is why only two writes are
    // expected below for three calls.
    EXPECT_EQ(VarnholtEntity::sendRecordDocument(*engine_, ns::XmlDocument(), "/NOTES/k1", "schedule", false),
              2);

    std::vector<emu::Request> writes;
    for (auto& r : requestsTo("/NOTES")) {
        // Other requests under the same prefix are left out, so that the count covers only the
        // records sent.
        if (r.method == "POST" || r.method == "PUT") writes.push_back(r);
    }
    // An assertion that stops the test, since the lines below index both entries.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].method, "POST");
    EXPECT_EQ(writes[0].path, "/NOTES");
    EXPECT_EQ(writes[1].method, "PUT");
    EXPECT_EQ(writes[1].path, "/NOTES/k1");
    for (const auto& write : writes) {
        EXPECT_EQ(write.header("x-qvr-app-type"), "schedule");
        auto sent = ns::XmlDocument::parse(write.body);
        ASSERT_TRUE(sent.has_value()) << write.body;
        EXPECT_EQ(sent->root().name(), "Note");
        EXPECT_EQ(sent->root().firstChildElement("text").text(), "a & b");
        EXPECT_EQ(sent->root().firstChildElement("rank").text(), "3");
        // The encoding declaration is looked for in the raw body, because the parsed document
        // would not show whether it was sent.
        EXPECT_NE(write.body.find("encoding=\"UTF-8\""), std::string::npos);
    }
}

TEST_F(RecordServerTest, ReadsEveryMatchingElementInDocumentOrder) {
    // The second Note sits inside a Group and has no rank: a record is found at any depth, and
    // Other is passed over.
    const std::string answer = "<?xml version=\"1.0\"?><Result xmlns=\"" + ns_ +
                               "\"><Note><text>one</text><rank>1</rank></Note><Other/>"
                               "<Group><Note><text>two</text></Note></Group></Result>";
    server().addRoute("GET", "/NOTES", [answer](const emu::Request&) {
        return emu::Response::text(200, answer, "text/xml; charset=utf-8");
    });
    std::vector<std::shared_ptr<Note>> list;
    // Called once for each matching element; the order of the list is therefore the order in which
    // the elements were handed on.
    auto read = [&](ns::XmlNode element) {
        auto note = std::make_shared<Note>();
        note->rank = 99;  // a field the operation fixes before reading
        note->xmlElement2Entity(element);
        list.push_back(note);
    };
    VarnholtEntity::ListRequest request{"/NOTES", "schedule", "Note", true, nullptr};
    ASSERT_EQ(VarnholtEntity::readRecordList(*engine_, request, read), 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->text, "one");
    EXPECT_EQ(list[0]->rank, 1);
    EXPECT_EQ(list[1]->text, "two");
    // The answer gave no rank for this record, so the value set before reading remains.
    EXPECT_EQ(list[1]->rank, 99);
    auto gets = requestsTo("/NOTES");
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets[0].header("x-qvr-app-type"), "schedule");

    // No match: 1 and nothing added.
    request.elementName = "Missing";
    EXPECT_EQ(VarnholtEntity::readRecordList(*engine_, request, read), 1);
    EXPECT_EQ(list.size(), 2u);
}

// Goes through the ways a list can fail, with one counter showing that the reader callback is not
// called for any of them until the last, valid reading.
TEST_F(RecordServerTest, FailedDownloadsAndBadAnswers) {
    server().addRoute("GET", "/GONE", [](const emu::Request&) { return emu::Response::text(404, ""); });
    server().addRoute("GET", "/TEXT",
                      [](const emu::Request&) { return emu::Response::text(200, "not xml"); });
    int reads = 0;
    auto read = [&](ns::XmlNode) { ++reads; };

    VarnholtEntity::ListRequest gone{"/GONE", "log", "Log", false, nullptr};
    // The code is kept rather than written out as a number, because the predicate below has to
    // name exactly this one.
    const std::int64_t notFound = VarnholtEntity::readRecordList(*engine_, gone, read);
    EXPECT_NE(notFound, 1);  // answered at once with the download's code
    // An operation that reads on after that code meets an answer that is no XML: 2.
    gone.answersAtOnce = [notFound](std::int64_t code) { return code != 1 && code != notFound; };
    EXPECT_EQ(VarnholtEntity::readRecordList(*engine_, gone, read), 2);

    VarnholtEntity::ListRequest text{"/TEXT", "log", "Log", false, nullptr};
    // Here the download itself succeeds with 200, and the 2 comes from the body alone.
    EXPECT_EQ(VarnholtEntity::readRecordList(*engine_, text, read), 2);
    EXPECT_EQ(reads, 0);

    // An element name that makes no expression: 2.
    const std::string xml = "<Result xmlns=\"" + ns_ + "\"><Log/></Result>";
    EXPECT_EQ(VarnholtEntity::readRecordElements(ns::Data(xml.begin(), xml.end()), "Log[", ns_, read), 2);
    // The same bytes with a proper name give 1 and one call, so the 2 above was due to the name
    // alone.
    EXPECT_EQ(VarnholtEntity::readRecordElements(ns::Data(xml.begin(), xml.end()), "Log", ns_, read), 1);
    EXPECT_EQ(reads, 1);
}

// One record that is not well-formed XML (a character reference XML 1.0 cannot carry, a stray
// "&") spoils the answer as a whole: the other records are read all the same. An answer that is
// no list, or one cut short, still reads as a failure with nothing handed on.
TEST_F(RecordServerTest, ARecordThatCannotBeReadIsPassedOver) {
    // Result is left open here; each case closes it, or leaves it open to be cut short.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Result xmlns=\"" + ns_ + "\">";
    struct Case {
        const char* what;
        std::string xml;
        std::int64_t result;
        std::vector<std::string> texts;
    };
    // A skipped record does not change the result, which stays 1. In the second case "R&D" is
    // dropped, the empty Note counts as a record with text "", and Note tags inside CDATA neither
    // start nor end one: "a", "", "</Note>". In the case cut short, even the first, complete
    // record is not handed on.
    const std::vector<Case> cases = {
        {"escape character", head + "<Note><text>a</text></Note><Note><text>x&#x1b;y</text></Note><Note><text>c</text></Note></Result>",
         1, {"a", "c"}},
        {"stray ampersand, comments, an empty record, a '>' in an attribute",
         head + "<!-- > --><Note k=\"a>b\"><text>a</text></Note>\n<Note><text>R&D</text></Note><Note/><![CDATA[<Note>]]>"
                "<Note><text><![CDATA[</Note>]]></text></Note></Result>",
         1, {"a", "", "</Note>"}},
        {"a prefixed namespace", "<p:Result xmlns:p=\"" + ns_ + "\"><p:Note>a</p:Note><p:Note>&#0;</p:Note></p:Result>", 1, {"a"}},
        {"cut short", head + "<Note><text>a</text></Note><Note><text>b", 2, {}},
        {"no root", "<?xml version=\"1.0\"?><!-- nothing -->", 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts;
        // Collects each record's text in the order handed on, so a failing case must leave the
        // list empty.
        const auto read = [&](ns::XmlNode element) { texts.push_back(element.text()); };
        EXPECT_EQ(VarnholtEntity::readRecordElements(ns::Data(c.xml.begin(), c.xml.end()), "Note", ns_, read), c.result);
        EXPECT_EQ(texts, c.texts);
    }
}

// The answer is read as a stream, a child of its root at a time; it must hand on what the reading
// over the whole parsed tree hands on, element for element and in the same order, with the same
// answer, for ordinary, odd and broken answers alike.
TEST_F(RecordServerTest, TheStreamedReadingHandsOnWhatTheWholeTreeDoes) {
    // Kept apart from the XML declaration so that a case can put its own encoding or document type
    // in front of the root.
    const std::string open = "<Result xmlns=\"" + ns_ + "\">";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + open;
    const std::string note = "<Note><text>n</text><rank>2</rank></Note>";
    std::string many;  // more than the reader takes in one piece
    // The lines are 35 to 37 bytes long, 14,690 bytes in all for the 400 records.
    for (int i = 0; i < 400; ++i) many += "<Note><text>record " + std::to_string(i) + "</text></Note>\n";
    struct Case {
        const char* what;
        std::string xml;
        // The count is fixed by hand, so that two readings that agree on a wrong number still
        // fail.
        std::size_t records;  // what both hand on
        const char* name = "Note";
    };
    // A record nested in another counts by itself: outer, inner and deep make 3, and a root named
    // Note adds to its inner one for 2. In a broken answer only the unreadable record is missing:
    // 400 records, a bad one and one more give 401. An answer cut short, or one that declares
    // entities, gives 0 even when whole records come before the trouble.
    const std::vector<Case> cases = {
        {"plain list with white space", head + "\n  " + note + "\n  " + note + "\n</Result>", 2},
        {"prefixed namespace", "<p:Result xmlns:p=\"" + ns_ + "\"><p:Note>a</p:Note><p:Note>b</p:Note></p:Result>", 2},
        {"namespace declared on the record", "<Result><Note xmlns=\"" + ns_ + "\">a</Note><Note>none</Note></Result>", 1},
        {"nested and deeper records", head + "<Note>outer<Note>inner</Note></Note><Group><Sub><Note>deep</Note></Sub></Group></Result>", 3},
        {"other namespaces and none", head + "<Note xmlns=\"urn:other\">x</Note><Note xmlns=\"\">y</Note>" + note + "</Result>", 1},
        {"the root is a record itself", "<Note xmlns=\"" + ns_ + "\"><Note>inner</Note></Note>", 2},
        {"comments, instructions, CDATA and attributes with '>'",
         head + "<!-- <Note> --><?pi <Note>?><![CDATA[<Note>x</Note>]]><Note k=\"a>b\" j='&lt;'><text><![CDATA[</Note>]]></text></Note></Result>", 1},
        {"empty root", head.substr(0, head.size() - 1) + "/>", 0},
        {"empty records", head + "<Note/><Note></Note></Result>", 2},
        {"UTF-8 text and character references", head + "<Note><text>予定 &#x3042;&amp;&lt;&#65;</text></Note></Result>", 1},
        {"Latin-1 declared", std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + open + "<Note>caf\xE9</Note></Result>", 1},
        {"byte order mark", "\xEF\xBB\xBF" + head + note + "</Result>", 1},
        {"a document type without entities", "<!DOCTYPE Result [<!ELEMENT Result ANY>]>" + open + note + "</Result>", 1},
        {"many records", head + many + "</Result>", 400},
        // Broken answers: record by record from the first record not read.
        {"bad character in the middle", head + note + "<Note><text>x&#x1b;y</text></Note>" + note + "</Result>", 2},
        {"bad character in the first record", head + "<Note>&#0;</Note>" + note + note + "</Result>", 2},
        {"bad character in the last record", head + note + note + "<Note>\x01</Note></Result>", 2},
        {"stray ampersand", head + note + "<Note><text>R&D</text></Note>" + note + "</Result>", 2},
        {"mismatched end tag in a record", head + note + "<Note><text>a</txt></Note>" + note + "</Result>", 2},
        {"duplicate attribute", head + note + "<Note a=\"1\" a=\"2\">d</Note>" + note + "</Result>", 2},
        {"undeclared entity", head + note + "<Note>&nbsp;</Note>" + note + "</Result>", 2},
        {"undeclared prefix", head + note + "<q:Note>u</q:Note>" + note + "</Result>", 2},
        {"error late in a long answer", head + many + "<Note>&bad;</Note>" + note + "</Result>", 401},
        {"content after the root", head + note + "</Result><Note>after</Note>", 1},
        {"cut short", head + note + "<Note><text>b", 0},
        {"no root", "<?xml version=\"1.0\"?><!-- nothing -->", 0},
        {"not XML", "not xml", 0},
        {"empty answer", "", 0},
        {"entities declared", "<!DOCTYPE Result [<!ENTITY e \"x\">]>" + open + note + "<Note>&e;</Note></Result>", 0},
        {"an element name that makes no expression", head + note + "</Result>", 0, "Note["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ns::Data answer(c.xml.begin(), c.xml.end());
        // Runs one of the two readings over the same bytes, name and namespace, with the same
        // callback, so that a difference can come only from the reading itself.
        auto readWith = [&](bool streamed, std::vector<std::string>& seen) {
            const auto read = [&](ns::XmlNode element) {
                // Name, namespace ("-" for none) and the whole element as text are recorded, so a
                // lost attribute or child shows up as well as a lost record.
                seen.push_back(element.localName() + " " + element.namespaceUri().value_or("-") + " " + element.toString());
            };
            return streamed ? VarnholtEntity::readRecordElements(answer, c.name, ns_, read)
                            : recordlist::readRecordElementsInTree(answer, c.name, ns_, read);
        };
        std::vector<std::string> streamed, inTree;
        const std::int64_t streamedResult = readWith(true, streamed);
        // The two results are compared with each other, not with a fixed code; this covers the
        // broken answers too.
        EXPECT_EQ(streamedResult, readWith(false, inTree));
        EXPECT_EQ(streamed, inTree);
        // As both lists were just compared, checking the streamed one against the count covers the
        // tree's as well.
        EXPECT_EQ(streamed.size(), c.records);
    }
}

}  // namespace
