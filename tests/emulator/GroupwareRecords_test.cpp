#include "tools/emulator/GroupwareRecords.h"
#include "tests/support/SourcePaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/emulator/RawClient.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/Protocol.h"

namespace {

using emu::HeaderList;
using emutest::RawResponse;

class GroupwareRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir / "accounts.json") << R"({"companies": [
            {"code": "DEMO", "users": [
                {"id": "demo", "password": "p1", "name": "Demo User"},
                {"id": "alice", "password": "p2", "name": "Alice Example"}]}]})";
        emu::Options options;
        options.dataDir = dir.str();
        server = std::make_unique<emu::Server>(options);
        service = std::make_unique<emu::StorageService>(
            *server, emu::Brand::load(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json"));
        records = std::make_unique<emu::GroupwareRecords>(*server, *service);
        server->start();
    }

    RawResponse send(const std::string& user, const std::string& method, const std::string& target,
                     const std::string& body = "") {
        return emutest::exchange(server->port(), method, target,
                                 {{"Authorization", service->account("DEMO", user)->ids.authorization()}}, body);
    }

    testsupport::TempDir dir;
    std::unique_ptr<emu::Server> server;
    std::unique_ptr<emu::StorageService> service;
    std::unique_ptr<emu::GroupwareRecords> records;
};

// A record in another encoding is stored as UTF-8, written again from the parsed document: every
// member's phone book and day then stay UTF-8 with the record's text in it. A UTF-8 record, as the
// client writes it, is kept as sent.
TEST_F(GroupwareRecordsTest, ARecordInAnotherEncodingIsStoredAsUtf8) {
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<PhoneBookItem><name>Ren\xE9\x65 \xFF</name><shareRange>2</shareRange></PhoneBookItem>";
    ASSERT_EQ(send("demo", "POST", "/PHONEBOOK/", latin1).status, 201);
    const std::string shiftJis =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
        "<Event><title>\x93\xFA\x96\x7B</title><shareRange>2</shareRange></Event>";
    ASSERT_EQ(send("demo", "POST", "/SCHEDULE/2026/12/17/AM", shiftJis).status, 201);
    const std::string client =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<PhoneBookItem><name>\xE5\xB1\xB1\xE7\x94\xB0</name><memo></memo><shareRange>2</shareRange></"
        "PhoneBookItem>";
    const auto written = send("demo", "POST", "/PHONEBOOK/", client);
    ASSERT_EQ(written.status, 201);
    // Bytes that happen to be UTF-8 under a declaration of Latin-1 are what they mean in Latin-1.
    const std::string latin1LooksUtf8 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<PhoneBookItem><name>Caf\xC3\xA9</name><shareRange>2</shareRange></PhoneBookItem>";
    ASSERT_EQ(send("demo", "POST", "/PHONEBOOK/", latin1LooksUtf8).status, 201);

    for (const std::string user : {"demo", "alice"}) {
        SCOPED_TRACE(user);
        const auto book = send(user, "GET", "/PHONEBOOK");
        ASSERT_EQ(book.status, 200);
        EXPECT_TRUE(emu::isUtf8(book.body)) << book.body;
        EXPECT_NE(book.body.find("<name>Ren\xC3\xA9\x65 \xC3\xBF</name>"), std::string::npos) << book.body;
        EXPECT_NE(book.body.find("<name>Caf\xC3\x83\xC2\xA9</name>"), std::string::npos) << book.body;
        const auto day = send(user, "GET", "/SCHEDULE/2026/12/17");
        ASSERT_EQ(day.status, 200);
        EXPECT_TRUE(emu::isUtf8(day.body)) << day.body;
        EXPECT_NE(day.body.find("<title>\xE6\x97\xA5\xE6\x9C\xAC</title>"), std::string::npos) << day.body;
    }
    const auto kept = records->contactXml("DEMO", *written.header("x-qvr-keyid"));
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->find("<name>\xE5\xB1\xB1\xE7\x94\xB0</name><memo></memo>"), std::string::npos) << *kept;
}

}  // namespace
