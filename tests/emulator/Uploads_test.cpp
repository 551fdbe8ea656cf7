#include "tools/emulator/Uploads.h"
#include "tests/support/SourcePaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/emulator/RawClient.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/PasswordCipher.h"
#include "tools/emulator/Protocol.h"
#include "tools/emulator/StorageEndpoint.h"

namespace {

using emu::HeaderList;
using emutest::RawResponse;

const emu::UserRef kUploadsDemo{"DEMO", "demo"};
const emu::UserRef kUploadsAlice{"DEMO", "alice"};

std::string between(const std::string& text, const std::string& begin, const std::string& end) {
    auto at = text.find(begin);
    if (at == std::string::npos) return "<missing>";
    at += begin.size();
    return text.substr(at, text.find(end, at) - at);
}

// Bytes that are not text: every value, NULs included.
std::string binary(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
    return out;
}

class UploadsTest : public ::testing::Test {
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
        storage = std::make_unique<emu::StorageEndpoint>(*server, *service);
        server->start();
        tree().addFolder(kUploadsDemo, "/FOLDER/docs");
    }

    emu::FolderTree& tree() { return storage->tree(); }
    emu::Uploads& uploads() { return storage->uploads(); }

    // One request of a signed-in user, on its own connection (as a restarted client would).
    RawResponse send(const std::string& method, const std::string& target, HeaderList headers = {},
                     const std::string& body = "", const emu::UserRef& user = kUploadsDemo) {
        headers.insert(
            headers.begin(),
            {{"Date", "Mon, 01 Jan 2024 00:00:00 GMT"},
             {"Authorization", service->account(user.companyCode, user.userId)->ids.authorization()},
             {"X-Device-Id", "dev-1"}});
        return emutest::exchange(server->port(), method, target, headers, body);
    }

    // The status query as the client sends it.
    RawResponse status(const std::string& target, const std::string& md5,
                       const emu::UserRef& user = kUploadsDemo) {
        return send("GET", target + "?md5=" + md5, {{"x-qvr-app-type", "folder"}, {"range", "bytes=0-10239"}},
                    "", user);
    }

    std::string offsetOf(const std::string& target, const std::string& md5,
                         const emu::UserRef& user = kUploadsDemo) {
        auto response = status(target, md5, user);
        EXPECT_EQ(response.status, 200) << response.body;
        return between(response.body, "<offset>", "</offset>");
    }

    // One chunk [start, start + bytes) of a content of `size` bytes with that MD5.
    RawResponse chunk(const std::string& method, const std::string& target, const std::string& md5,
                      std::size_t size, std::size_t start, const std::string& bytes, HeaderList extra = {}) {
        HeaderList headers;
        if (method == "POST") headers.emplace_back("x-qvr-uptype", "2");
        if (size > 0) {
            headers.emplace_back("x-qvr-file-write-range",
                                 std::to_string(start) + "-" + std::to_string(start + bytes.size() - 1));
        }
        headers.insert(headers.end(), extra.begin(), extra.end());
        headers.emplace_back("x-qvr-app-type", "file");
        return send(method, target + "?md5=" + md5 + "&size=" + std::to_string(size), headers, bytes);
    }

    testsupport::TempDir dir;
    std::unique_ptr<emu::Server> server;
    std::unique_ptr<emu::StorageService> service;
    std::unique_ptr<emu::StorageEndpoint> storage;
};

TEST_F(UploadsTest, StatusQueryAnswersTheBytesHeldForTargetAndMd5) {
    const std::string content = binary(3000, 1);
    const std::string md5 = emu::md5Hex(content);
    EXPECT_EQ(offsetOf("/FILE/docs/new.bin", md5), "0");

    ASSERT_EQ(chunk("POST", "/FILE/docs/new.bin", md5, content.size(), 0, content.substr(0, 1024)).status,
              200);
    auto held = status("/FILE/docs/new.bin", md5);
    EXPECT_EQ(held.status, 200);
    EXPECT_EQ(between(held.body, "<offset>", "</offset>"), "1024");
    EXPECT_EQ(held.header("Content-Type").value_or(""), "text/xml; charset=utf-8");

    // Another content, another target, another user: nothing held for them.
    EXPECT_EQ(offsetOf("/FILE/docs/new.bin", emu::md5Hex("other")), "0");
    EXPECT_EQ(offsetOf("/FILE/docs/other.bin", md5), "0");
    EXPECT_EQ(offsetOf("/FILE/docs/new.bin", md5, kUploadsAlice), "0");
    // The status query never creates the file.
    EXPECT_FALSE(tree().find(kUploadsDemo, "/FILE/docs/new.bin"));
}

TEST_F(UploadsTest, InOrderChunksCommitTheFileByteIdenticalWithTheHeaderAttributes) {
    const std::string content = binary(2500, 2);
    const std::string md5 = emu::md5Hex(content);
    const std::string target = "/FILE/docs/a%20b.bin";  // percent-coded like the client sends it
    const HeaderList metadata = {{"x-qvr-author", "alice"},
                                 {"x-qvr-authorname", "Alice%20Example"},
                                 {"x-qvr-owner", "demo"},
                                 {"x-qvr-ownername", "Demo%20User"},
                                 {"x-qvr-creationdate", "Tue, 02 Jan 2024 03:04:05 GMT"},
                                 {"x-qvr-timestamp", "1704164645000"},
                                 {"x-qvr-modifydate", "Wed, 03 Jan 2024 00:00:00 GMT"},
                                 {"x-qvr-editpermission", "0"}};
    for (std::size_t start : {0u, 1024u, 2048u}) {
        const std::string part = content.substr(start, 1024);
        auto answer = chunk("POST", target, md5, content.size(), start, part, metadata);
        ASSERT_EQ(answer.status, 200) << start << ": " << answer.body;
        if (start < 2048) {
            EXPECT_FALSE(tree().find(kUploadsDemo, "/FILE/docs/a b.bin")) << "committed early at " << start;
            EXPECT_EQ(offsetOf(target, md5), std::to_string(start + part.size()));
        }
    }
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/a b.bin"), content);
    EXPECT_EQ(uploads().commits(), 1u);
    EXPECT_TRUE(uploads().partials().empty());

    auto node = tree().find(kUploadsDemo, "/FILE/docs/a b.bin");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->attributes.author, "alice");
    EXPECT_EQ(node->attributes.authorName, "Alice Example");
    EXPECT_EQ(node->attributes.owner, "demo");
    EXPECT_EQ(node->attributes.ownerName, "Demo User");
    EXPECT_EQ(node->attributes.creationDate, "Tue, 02 Jan 2024 03:04:05 GMT");
    EXPECT_EQ(node->attributes.editPermission, 0);
    // The modification date sent, not x-qvr-timestamp (the replaced version's stamp).
    EXPECT_EQ(node->timestampMs, 1704240000000);
    auto download = send("GET", node->key);
    EXPECT_EQ(download.body, content);
}

// A replaced file's stamp and Last-Modified always move on: to the modification date sent, else
// to now, and past the old stamp even when the date sent is older or the old stamp is ahead;
// the x-qvr-timestamp sent (the replaced version's stamp) never becomes the new one.
TEST_F(UploadsTest, AReplacedFileListsANewerStampAndLastModified) {
    const std::int64_t nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    struct Case {
        const char* name;
        std::int64_t oldStampMs;
        HeaderList headers;
        std::int64_t atLeastMs;  // the new stamp is at least this ...
        std::optional<std::int64_t> exactMs;  // ... or exactly this
    };
    const std::int64_t old = 1704067200000;  // Mon, 01 Jan 2024 00:00:00 GMT
    const std::int64_t ahead = nowMs + 3600 * 1000;
    const Case cases[] = {
        {"the client's edit: the old stamp sent, no date", old, {{"x-qvr-timestamp", std::to_string(old)}}, nowMs - 1000, {}},
        {"a later date sent", old, {{"x-qvr-modifydate", "Fri, 05 Jan 2024 06:07:08 GMT"}}, 0, 1704434828000},
        {"a date sent older than the old stamp", old, {{"x-qvr-modifydate", "Sun, 31 Dec 2023 00:00:00 GMT"}}, 0, old + 1000},
        {"an old stamp ahead of now", ahead, {{"x-qvr-timestamp", std::to_string(ahead)}}, 0, ahead + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree().addFile(kUploadsDemo, "/FILE/docs/plan.txt", "old plan", {});
        ASSERT_TRUE(tree().setTimestamp(kUploadsDemo, "/FILE/docs/plan.txt", c.oldStampMs));
        ASSERT_EQ(chunk("PUT", "/FILE/docs/plan.txt", emu::md5Hex("new plan"), 8, 0, "new plan", c.headers).status, 200);
        auto node = tree().find(kUploadsDemo, "/FILE/docs/plan.txt");
        ASSERT_TRUE(node);
        if (c.exactMs) {
            EXPECT_EQ(node->timestampMs, *c.exactMs);
        } else {
            EXPECT_GE(node->timestampMs, c.atLeastMs);
        }
        EXPECT_GE(node->timestampMs, c.oldStampMs + 1000);
        // The listing shows it: its timestamp and Last-Modified both moved.
        auto listing = send("GET", "/FOLDER/docs");
        ASSERT_EQ(listing.status, 200);
        EXPECT_NE(listing.body.find(std::to_string(node->timestampMs)), std::string::npos) << listing.body;
        EXPECT_NE(listing.body.find(emu::httpDate(node->timestampMs / 1000)), std::string::npos) << listing.body;
        EXPECT_EQ(listing.body.find(emu::httpDate(c.oldStampMs / 1000)), std::string::npos) << listing.body;
    }
}

TEST_F(UploadsTest, AChunkAwayFromTheHeldOffsetIsAnswered416WithTheHeldOffset) {
    const std::string content = binary(3000, 3);
    const std::string md5 = emu::md5Hex(content);
    const std::string target = "/FILE/docs/r.bin";
    ASSERT_EQ(chunk("POST", target, md5, 3000, 0, content.substr(0, 1000)).status, 200);

    struct Case {
        std::size_t start;
        std::size_t length;
    };
    // Ahead of the held bytes, a repeat of the first chunk, one byte short of the offset.
    for (const Case c : {Case{2000, 1000}, Case{0, 1000}, Case{999, 1}}) {
        SCOPED_TRACE(c.start);
        auto answer = chunk("POST", target, md5, 3000, c.start, content.substr(c.start, c.length));
        EXPECT_EQ(answer.status, 416);
        EXPECT_EQ(answer.header("X-Qvr-Offset-In-Database").value_or(""), "1000");
        EXPECT_EQ(uploads().held(kUploadsDemo, target, md5), 1000u);
    }
    // Resuming at the offset from the header completes the file.
    ASSERT_EQ(chunk("POST", target, md5, 3000, 1000, content.substr(1000)).status, 200);
    EXPECT_EQ(tree().content(kUploadsDemo, target), content);

    // A new content whose first chunk does not start at 0.
    auto fresh = chunk("POST", "/FILE/docs/s.bin", emu::md5Hex("xyz"), 3, 1, "yz");
    EXPECT_EQ(fresh.status, 416);
    EXPECT_EQ(fresh.header("X-Qvr-Offset-In-Database").value_or(""), "0");
}

TEST_F(UploadsTest, ForcedAnswersReplaceTheChunkAndLeaveTheHeldBytes) {
    const std::string content = binary(2000, 4);
    const std::string md5 = emu::md5Hex(content);
    const std::string target = "/FILE/docs/f.bin";
    ASSERT_EQ(chunk("POST", target, md5, 2000, 0, content.substr(0, 1000)).status, 200);

    struct Case {
        emu::ForcedUploadAnswer answer;
        int status;
        std::string bodyHolds;
    };
    const Case cases[] = {
        {emu::ForcedUploadAnswer::Locked, 409, "</LockFileResult>"},
        {emu::ForcedUploadAnswer::TooLarge, 413, ""},
        {emu::ForcedUploadAnswer::StorageFull, 507, ""},
        {emu::ForcedUploadAnswer::Gone, 410, ""},
        {emu::ForcedUploadAnswer::NotAcceptable, 406, ""},
        {emu::ForcedUploadAnswer::ServerError, 500, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        uploads().force("/FILE/docs/f.bin", c.answer, 1);
        auto forced = chunk("POST", target, md5, 2000, 1000, content.substr(1000));
        EXPECT_EQ(forced.status, c.status);
        if (!c.bodyHolds.empty()) {
            EXPECT_NE(forced.body.find(c.bodyHolds), std::string::npos) << forced.body;
        }
        EXPECT_EQ(uploads().held(kUploadsDemo, target, md5), 1000u);
        EXPECT_FALSE(tree().find(kUploadsDemo, target));
    }
    // Forced for good until cleared; other targets are not touched.
    uploads().force("/FILE/docs/f.bin", emu::ForcedUploadAnswer::Locked);
    EXPECT_EQ(chunk("POST", target, md5, 2000, 1000, content.substr(1000)).status, 409);
    EXPECT_EQ(chunk("POST", target, md5, 2000, 1000, content.substr(1000)).status, 409);
    EXPECT_EQ(chunk("POST", "/FILE/docs/g.bin", emu::md5Hex("g"), 1, 0, "g").status, 200);
    uploads().clearForced();
    EXPECT_EQ(chunk("POST", target, md5, 2000, 1000, content.substr(1000)).status, 200);
    EXPECT_EQ(tree().content(kUploadsDemo, target), content);

    // A lock forced by the file's path also answers requests that name it by its id.
    const auto node = tree().find(kUploadsDemo, target);
    ASSERT_TRUE(node);
    uploads().force(target, emu::ForcedUploadAnswer::Locked, 1);
    EXPECT_EQ(chunk("PUT", node->key, emu::md5Hex("x"), 1, 0, "x").status, 409);
    EXPECT_EQ(tree().content(kUploadsDemo, target), content);
}

TEST_F(UploadsTest, PutReplacesAnExistingFileKeepingItsId) {
    emu::NodeAttributes before;
    before.author = "demo";
    before.owner = "demo";
    before.ownerName = "Demo User";
    before.creationDate = "Mon, 01 Jan 2024 00:00:00 GMT";
    const auto original = tree().addFile(kUploadsDemo, "/FILE/docs/r.txt", "old text", before);
    ASSERT_TRUE(tree().setTimestamp(kUploadsDemo, "/FILE/docs/r.txt", 1704067200000));
    const std::string content = binary(1500, 5);
    const std::string md5 = emu::md5Hex(content);

    ASSERT_EQ(chunk("PUT", "/FILE/docs/r.txt", md5, 1500, 0, content.substr(0, 1000)).status, 200);
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/r.txt"), "old text");  // not before it is whole
    ASSERT_EQ(chunk("PUT", "/FILE/docs/r.txt", md5, 1500, 1000, content.substr(1000),
                    {{"x-qvr-author", "alice"}, {"x-qvr-modifydate", "Fri, 05 Jan 2024 06:07:08 GMT"}})
                  .status,
              200);
    auto replaced = tree().find(kUploadsDemo, "/FILE/docs/r.txt");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->id, original.id);
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/r.txt"), content);
    EXPECT_EQ(replaced->attributes.author, "alice");
    EXPECT_EQ(replaced->attributes.ownerName, "Demo User");  // not sent: kept
    EXPECT_EQ(replaced->attributes.creationDate, "Mon, 01 Jan 2024 00:00:00 GMT");
    EXPECT_EQ(replaced->timestampMs, 1704434828000);

    // By its resource name, too.
    ASSERT_EQ(chunk("PUT", original.key, emu::md5Hex("v3"), 2, 0, "v3").status, 200);
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/r.txt"), "v3");
    EXPECT_EQ(tree().find(kUploadsDemo, "/FILE/docs/r.txt")->id, original.id);
    EXPECT_EQ(tree().listing(kUploadsDemo, "/FOLDER/docs"), std::vector<std::string>{"/docs/r.txt"});

    // A PUT to a file that is not there is gone; the POST that follows makes it.
    EXPECT_EQ(chunk("PUT", "/FILE/docs/missing.txt", emu::md5Hex("m"), 1, 0, "m").status, 410);
    EXPECT_EQ(chunk("POST", "/FILE/docs/missing.txt", emu::md5Hex("m"), 1, 0, "m").status, 200);
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/missing.txt"), "m");
}

TEST_F(UploadsTest, RefusedChunksChangeNothing) {
    tree().addFile(kUploadsDemo, "/FILE/docs/taken.txt", "taken");
    tree().addFile(kUploadsDemo, "/FILE/docs/busy.txt", "busy");
    tree().setActivity(kUploadsDemo, "/FILE/docs/busy.txt",
                       emu::CopyActivity{.code = "FileStatusError_isCopyDest"});
    const std::string md5 = emu::md5Hex("hello");
    struct Case {
        std::string name;
        std::string method;
        std::string target;
        std::string range;  // "" none
        std::string body;
        std::string uptype;
        int status;
    };
    const std::vector<Case> cases = {
        {"range with a unit", "POST", "/FILE/docs/h.txt", "bytes=0-4", "hello", "2", 400},
        {"range and body differ", "POST", "/FILE/docs/h.txt", "0-3", "hello", "2", 400},
        {"range past the size", "POST", "/FILE/docs/h.txt", "0-5", "hello!", "2", 400},
        {"no parent folder", "POST", "/FILE/nowhere/h.txt", "0-4", "hello", "2", 404},
        {"a folder at the target", "POST", "/FILE/docs", "0-4", "hello", "2", 409},
        {"new-only over a file", "POST", "/FILE/docs/taken.txt", "0-4", "hello", "1", 409},
        {"being copied", "PUT", "/FILE/docs/busy.txt", "0-4", "hello", "", 409},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderList headers;
        if (!c.uptype.empty()) headers.emplace_back("x-qvr-uptype", c.uptype);
        if (!c.range.empty()) headers.emplace_back("x-qvr-file-write-range", c.range);
        auto answer = send(c.method, c.target + "?md5=" + md5 + "&size=5", headers, c.body);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_TRUE(uploads().partials().empty());
    }
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/taken.txt"), "taken");
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/busy.txt"), "busy");
    EXPECT_EQ(tree().listing(kUploadsDemo, "/FOLDER/docs"),
              (std::vector<std::string>{"/docs/busy.txt", "/docs/taken.txt"}));

    // Content that does not match its MD5 is not committed, and the next attempt starts over.
    auto wrong = chunk("POST", "/FILE/docs/h.txt", md5, 5, 0, "jello");
    EXPECT_EQ(wrong.status, 400);
    EXPECT_NE(wrong.body.find("<Code>BadDigest</Code>"), std::string::npos);
    EXPECT_FALSE(tree().find(kUploadsDemo, "/FILE/docs/h.txt"));
    EXPECT_EQ(offsetOf("/FILE/docs/h.txt", md5), "0");

    // Chunks of one content must agree on its size.
    const std::string md5b = emu::md5Hex("abcdef");
    ASSERT_EQ(chunk("POST", "/FILE/docs/b.txt", md5b, 6, 0, "abc").status, 200);
    EXPECT_EQ(chunk("POST", "/FILE/docs/b.txt", md5b, 7, 3, "def").status, 400);
    EXPECT_EQ(uploads().held(kUploadsDemo, "/FILE/docs/b.txt", md5b), 3u);
}

// The album's, memo's and recorder's uploads go into day folders the client never makes: a new
// file there gets its year, month and day folders; anywhere else a missing folder stays 404.
TEST_F(UploadsTest, ANewFileInADayFolderOfTheAlbumMemoOrRecorderMakesTheFolders) {
    const struct {
        std::string target;
        int status;
    } cases[] = {
        {"/FILE/Photos/2026/12/16/20261216101500_123.jpg", 200},
        {"/FILE/Recorder/2026/01/02/20260102080000_001.caf", 200},
        {"/FILE/Photos/2025/07/x.jpg", 404},
        {"/FILE/Other/2026/12/16/a.jpg", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(chunk("POST", c.target, emu::md5Hex("pic"), 3, 0, "pic").status, c.status);
        EXPECT_EQ(tree().content(kUploadsDemo, c.target).has_value(), c.status == 200);
    }
    EXPECT_TRUE(tree().find(kUploadsDemo, "/FOLDER/Photos/2026/12/16")->folder);
    EXPECT_TRUE(tree().find(kUploadsDemo, "/FOLDER/Recorder/2026/01/02")->folder);
    EXPECT_FALSE(tree().find(kUploadsDemo, "/FOLDER/Other"));
}

// A path part longer than any client sends is refused (one of 60,000 bytes in a day-folder
// upload once stopped the emulator for everyone), and the emulator goes on answering; a name of a
// few thousand bytes, as chat messages have, still makes its day folders and is stored.
TEST_F(UploadsTest, AnOverlongPathPartIsRefusedAndTheEmulatorGoesOn) {
    const std::string overlong(60000, 'c');
    EXPECT_EQ(chunk("POST", "/FILE/Photos/2026/12/17/" + overlong, emu::md5Hex("c"), 1, 0, "c").status, 400);
    EXPECT_FALSE(tree().find(kUploadsDemo, "/FOLDER/Photos/2026/12/17"));
    const std::string chatSized(5000, 'd');
    const auto chatSizedAnswer = chunk("POST", "/FILE/Photos/2026/12/17/" + chatSized, emu::md5Hex("d"), 1, 0, "d");
    EXPECT_EQ(chatSizedAnswer.status, 200) << chatSizedAnswer.body;
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/Photos/2026/12/17/" + chatSized), "d");
    EXPECT_EQ(send("GET", "/FOLDER", {}, "", kUploadsAlice).status, 200);
}

// A date sent far ahead of the clock is taken as now: the file system cannot keep every date, and
// a stamp stuck at its limit never moved again. Every later save is strictly newer (a whole
// second at least), and If-Modified-Since with an earlier version's date, or a date far ahead,
// answers the new bytes. A folder's time and a copy's take the same rule.
TEST_F(UploadsTest, AStampSentFarAheadIsTakenAsNowAndLaterSavesStillMoveIt) {
    const auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const HeaderList farAhead = {{"x-qvr-modifydate", "Fri, 31 Dec 9999 23:59:59 GMT"}};
    const std::int64_t latest = emu::kStampSkewSeconds * 1000;
    ASSERT_EQ(chunk("POST", "/FILE/docs/v.txt", emu::md5Hex("v1"), 2, 0, "v1", farAhead).status, 200);
    std::vector<std::int64_t> stamps{tree().find(kUploadsDemo, "/FILE/docs/v.txt")->timestampMs};
    EXPECT_LE(stamps.back(), nowMs() + latest);
    for (const std::string version : {"v2", "v3", "v4"}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(chunk("PUT", "/FILE/docs/v.txt", emu::md5Hex(version), 2, 0, version, farAhead).status, 200);
        stamps.push_back(tree().find(kUploadsDemo, "/FILE/docs/v.txt")->timestampMs);
        EXPECT_GE(stamps.back(), stamps[stamps.size() - 2] + 1000);
        EXPECT_LE(stamps.back(), nowMs() + latest);
    }
    for (const std::string& since : {emu::httpDate(stamps[2] / 1000), std::string("Fri, 31 Dec 9999 23:59:59 GMT")}) {
        SCOPED_TRACE(since);
        const auto got = send("GET", "/FILE/docs/v.txt", {{"If-Modified-Since", since}});
        EXPECT_EQ(got.status, 200);
        EXPECT_EQ(got.body, "v4");
    }
    ASSERT_EQ(send("POST", "/FOLDER/docs", {{"x-modify-datetype", "1"}, farAhead[0]}).status, 200);
    EXPECT_LE(tree().find(kUploadsDemo, "/FOLDER/docs")->timestampMs, nowMs() + latest);
    ASSERT_EQ(send("PUT", "/FILE/docs/w.txt", {{"x-qvr-copy-src", "/FILE/docs/v.txt"}, farAhead[0]}).status, 200);
    EXPECT_LE(tree().find(kUploadsDemo, "/FILE/docs/w.txt")->timestampMs, nowMs() + latest);
}

TEST_F(UploadsTest, SeededPartialsSharedFilesAndEmptyContent) {
    const std::string content = binary(2048, 6);
    const std::string md5 = emu::md5Hex(content);
    uploads().hold({kUploadsDemo, "/FILE/docs/seeded.bin", md5, content.size(), content.substr(0, 1024)});
    EXPECT_EQ(offsetOf("/FILE/docs/seeded.bin", md5), "1024");
    ASSERT_EQ(chunk("POST", "/FILE/docs/seeded.bin", md5, 2048, 1024, content.substr(1024)).status, 200);
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/seeded.bin"), content);

    uploads().hold({kUploadsDemo, "/FILE/docs/lost.bin", md5, content.size(), content.substr(0, 1024)});
    uploads().dropPartials();
    EXPECT_EQ(offsetOf("/FILE/docs/lost.bin", md5), "0");

    // A shared file named in the client's other form.
    tree().addFolder(kUploadsDemo, "/SHAREFOLDER/Projects");
    const std::string shared = "shared bytes";
    const std::string sharedMd5 = emu::md5Hex(shared);
    ASSERT_EQ(
        chunk("POST", "/FILE/SHAREFOLDER/Projects/s.txt", sharedMd5, shared.size(), 0, shared.substr(0, 6))
            .status,
        200);
    EXPECT_EQ(offsetOf("/SHAREFILE/Projects/s.txt", sharedMd5), "6");
    ASSERT_EQ(
        chunk("POST", "/SHAREFILE/Projects/s.txt", sharedMd5, shared.size(), 6, shared.substr(6)).status,
        200);
    EXPECT_EQ(tree().content(kUploadsAlice, "/SHAREFILE/Projects/s.txt"), shared);

    // An empty content: one request, no write range, empty body.
    auto empty = chunk("POST", "/FILE/docs/empty.txt", emu::md5Hex(""), 0, 0, "");
    EXPECT_EQ(empty.status, 200) << empty.body;
    auto node = tree().find(kUploadsDemo, "/FILE/docs/empty.txt");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->size, 0u);
}

TEST_F(UploadsTest, UploadsWithoutMd5WriteStraightIntoTheTree) {
    const HeaderList memo = {{"x-qvr-app-type", "memo"}, {"x-qvr-uptype", "2"}};
    auto first = send("POST", "/FILE/docs/memo.txt", memo, "hello ");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/memo.txt"), "hello ");

    HeaderList appended = memo;
    appended.emplace_back("x-qvr-file-write-range", "6-10");
    ASSERT_EQ(send("POST", "/FILE/docs/memo.txt", appended, "world").status, 200);
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/memo.txt"), "hello world");

    HeaderList gap = memo;
    gap.emplace_back("x-qvr-file-write-range", "20-22");
    auto conflict = send("POST", "/FILE/docs/memo.txt", gap, "abc");
    EXPECT_EQ(conflict.status, 416);
    EXPECT_EQ(conflict.header("X-Qvr-Offset-In-Database").value_or(""), "11");

    // A folder-making upload: empty, application type "folder".
    const HeaderList folder = {
        {"x-qvr-app-type", "folder"}, {"x-qvr-uptype", "2"}, {"x-qvr-editpermission", "0"}};
    EXPECT_EQ(send("POST", "/FOLDER/docs/sub", folder).status, 200);
    auto made = tree().find(kUploadsDemo, "/FOLDER/docs/sub");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->folder);
    EXPECT_EQ(send("POST", "/FOLDER/docs/sub", folder).status, 409);
}

// The files below the data folder's ".uploads/" (the partial uploads kept on disk).
std::size_t partialFilesOnDisk(const testsupport::TempDir& dir) {
    std::size_t files = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / ".uploads", ec)) {
        std::error_code typeEc;
        if (entry.is_regular_file(typeEc)) ++files;
    }
    return files;
}

// An upload whose bytes do not match its MD5 is refused and leaves no partial file behind, whether
// it came whole or its last piece finished it.
TEST_F(UploadsTest, AnUploadRefusedForItsMd5LeavesNoPartialFile) {
    const std::string content = binary(3000, 5);
    const std::string wrong = emu::md5Hex("something else");
    auto whole = chunk("POST", "/FILE/docs/whole.bin", wrong, content.size(), 0, content);
    EXPECT_EQ(whole.status, 400) << whole.body;
    ASSERT_EQ(chunk("POST", "/FILE/docs/pieces.bin", wrong, content.size(), 0, content.substr(0, 1000)).status, 200);
    EXPECT_EQ(partialFilesOnDisk(dir), 1u) << "the first piece is kept on disk";
    auto last = chunk("POST", "/FILE/docs/pieces.bin", wrong, content.size(), 1000, content.substr(1000));
    EXPECT_EQ(last.status, 400) << last.body;
    EXPECT_EQ(partialFilesOnDisk(dir), 0u) << "a refused upload's partial file was left";
    EXPECT_TRUE(uploads().partials().empty());
    EXPECT_FALSE(tree().find(kUploadsDemo, "/FILE/docs/whole.bin"));
    EXPECT_FALSE(tree().find(kUploadsDemo, "/FILE/docs/pieces.bin"));
}

// A user holding unfinished uploads up to the bound can still finish uploads: a piece that ends
// its upload exactly is never counted as more held, whether it is a whole upload or the rest of
// a held one; a piece that leaves its upload unfinished is refused 507.
TEST_F(UploadsTest, AUserAtTheHeldBoundCanStillFinishUploads) {
    uploads().setHeldLimit(2000);
    const std::string a = binary(3000, 1);
    const std::string b = binary(3000, 2);
    ASSERT_EQ(chunk("POST", "/FILE/docs/a.bin", emu::md5Hex(a), a.size(), 0, a.substr(0, 1000)).status, 200);
    ASSERT_EQ(chunk("POST", "/FILE/docs/b.bin", emu::md5Hex(b), b.size(), 0, b.substr(0, 1000)).status, 200);
    ASSERT_EQ(uploads().heldBy(kUploadsDemo), 2000u);

    struct Case {
        const char* what;
        std::string target;
        std::string content;
        std::size_t start;
        std::size_t bytes;
        int status;
    };
    const std::string c = binary(1500, 3);
    const std::string d = binary(3000, 4);
    const std::vector<Case> cases = {
        {"a first piece that leaves its upload unfinished", "/FILE/docs/d.bin", d, 0, 1000, 507},
        {"a whole upload in one piece", "/FILE/docs/c.bin", c, 0, c.size(), 200},
        {"the rest of a held upload", "/FILE/docs/a.bin", a, 1000, 2000, 200},
    };
    for (const auto& row : cases) {
        auto answer = chunk("POST", row.target, emu::md5Hex(row.content), row.content.size(), row.start,
                            row.content.substr(row.start, row.bytes));
        EXPECT_EQ(answer.status, row.status) << row.what << ": " << answer.body;
    }
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/c.bin"), c);
    EXPECT_EQ(tree().content(kUploadsDemo, "/FILE/docs/a.bin"), a);
}

}  // namespace
