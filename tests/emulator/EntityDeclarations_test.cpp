// The XML the emulator keeps or draws from (records, annotation documents) is read as the client
// reads it: a document that declares an entity is refused, so that no record breaks the lists of
// every member and no annotation expands an entity over and over.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/emulator/RawClient.h"
#include "tests/support/SourcePaths.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/GroupwareRecords.h"
#include "tools/emulator/PdfPages.h"
#include "tools/emulator/Protocol.h"

namespace {

struct EntityCase {
    const char* what;
    std::string prolog;  // between the XML declaration and the root element
    std::string text;    // a child's text
};

std::vector<EntityCase> entityCases() {
    return {
        {"an internal entity", "<!DOCTYPE r [<!ENTITY e \"expanded\">]>", "&e;&e;"},
        {"a parameter entity", "<!DOCTYPE r [<!ENTITY % p \"x\">]>", "plain"},
        {"an external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>", "&e;"},
        {"an unparsed entity", "<!DOCTYPE r [<!NOTATION n SYSTEM \"n\"><!ENTITY e SYSTEM \"x\" NDATA n>]>", "plain"},
    };
}

// Records with a DTD's entities are refused (400) and leave every member's lists well-formed and
// as they were; the same record without them is taken.
TEST(EntityDeclarationsTest, RecordsDeclaringEntitiesAreRefusedAndTheListsStayWhole) {
    testsupport::TempDir dir;
    std::ofstream(dir / "accounts.json") << R"({"companies": [{"code": "DEMO", "users": [
        {"id": "demo", "password": "p1", "name": "Demo User"},
        {"id": "alice", "password": "p2", "name": "Alice Example"}]}]})";
    emu::Options options;
    options.dataDir = dir.str();
    emu::Server server(options);
    emu::StorageService service(server, emu::Brand::load(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json"));
    emu::GroupwareRecords records(server, service);
    server.start();
    auto send = [&](const std::string& user, const std::string& method, const std::string& target,
                    const std::string& body = "") {
        return emutest::exchange(server.port(), method, target,
                                 {{"Authorization", service.account("DEMO", user)->ids.authorization()}}, body);
    };
    for (const auto& c : entityCases()) {
        SCOPED_TRACE(c.what);
        const std::string contact = "<?xml version=\"1.0\"?>" + c.prolog + "<PhoneBookItem><name>" + c.text +
                                    "</name><shareRange>2</shareRange></PhoneBookItem>";
        EXPECT_EQ(send("demo", "POST", "/PHONEBOOK/", contact).status, 400);
        const std::string event = "<?xml version=\"1.0\"?>" + c.prolog + "<Event><title>" + c.text +
                                  "</title><shareRange>2</shareRange></Event>";
        EXPECT_EQ(send("demo", "POST", "/SCHEDULE/2026/12/17/AM", event).status, 400);
    }
    const std::string plain =
        "<?xml version=\"1.0\"?><PhoneBookItem><name>plain</name><shareRange>2</shareRange></PhoneBookItem>";
    ASSERT_EQ(send("demo", "POST", "/PHONEBOOK/", plain).status, 201);
    for (const std::string user : {"demo", "alice"}) {
        const auto book = send(user, "GET", "/PHONEBOOK");
        ASSERT_EQ(book.status, 200);
        EXPECT_EQ(book.body.find("ENTITY"), std::string::npos) << book.body;
        EXPECT_EQ(book.body.find("&e;"), std::string::npos) << book.body;
        EXPECT_NE(book.body.find("<name>plain</name>"), std::string::npos) << book.body;
        const auto day = send(user, "GET", "/SCHEDULE/2026/12/17");
        ASSERT_EQ(day.status, 200);
        EXPECT_EQ(day.body.find("ENTITY"), std::string::npos) << day.body;
    }
}

// An annotation document that declares an entity draws nothing: no annotated copy is made.
TEST(EntityDeclarationsTest, AnnotationDocumentsDeclaringEntitiesAreRefused) {
    const std::string source = std::string(CC_EMULATOR_DEMO_DIR) + "/companies/DEMO/shared/Projects/brochure.pdf";
    const std::string page =
        "<page pageno=\"1\" width=\"100\" height=\"100\"><item type=\"text\"><text>TEXT</text></item></page>";
    const std::string plain = "<?xml version=\"1.0\"?><annotation>" + page + "</annotation>";
    ASSERT_TRUE(emu::pdfpages::annotatedPdf(source, plain)) << "the document without entities is drawn";
    for (const auto& c : entityCases()) {
        SCOPED_TRACE(c.what);
        std::string withEntity = page;
        withEntity.replace(withEntity.find("TEXT"), 4, c.text);
        EXPECT_FALSE(emu::pdfpages::annotatedPdf(source, "<?xml version=\"1.0\"?>" + c.prolog + "<annotation>" +
                                                             withEntity + "</annotation>"));
    }
}

}  // namespace
