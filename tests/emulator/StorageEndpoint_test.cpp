/*
 * Checks the emulator's storage protocol end to end: listings, downloads, page images, copies and
 * moves, trash, web links, net prints, search, chat rooms and access rules. The fixture starts a
 * server on a temporary data folder with two companies. A test usually seeds the folder tree
 * directly through tree(), sends HTTP requests as one of the users, and then checks both the
 * answer and the tree, so that a refused request is also shown to have changed nothing. Small
 * parsers for XML, CSV and JPEG read just as much of the answers as the checks need.
 */
#include "tools/emulator/StorageEndpoint.h"
#include "tests/support/SourcePaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/emulator/RawClient.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/DemoNetPrints.h"
#include "tools/emulator/PasswordCipher.h"
#include "tools/emulator/Protocol.h"

namespace {

using emu::HeaderList;
using emutest::RawClient;
using emutest::RawResponse;
using Entry = std::map<std::string, std::string>;

// Two users of one company: they share its shared tree but have separate personal trees. Both must
// exist in the accounts.json that SetUp() writes, as authorization() looks them up there.
const emu::UserRef kStorageEndpointDemo{"DEMO", "demo"};
const emu::UserRef kAlice{"DEMO", "alice"};

// Takes the text of the first Code element, "PE003" from "<Code>PE003</Code>"; the 6 is the length
// of "<Code>". An answer without one gives "", so a comparison with an expected code fails instead
// of throwing.
std::string codeOf(const RawResponse& response) {
    auto begin = response.body.find("<Code>");
    if (begin == std::string::npos) return "";
    begin += 6;
    return response.body.substr(begin, response.body.find("</Code>", begin) - begin);
}

std::string unescape(std::string text) {
    // The ampersand must come last: "&amp;lt;" stands for the text "&lt;", and undoing "&amp;"
    // first would turn it on into "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities) {
        // The search goes on behind the character just put in, so an entity is not undone twice:
        // "&amp;amp;" gives "&amp;" and not "&".
        for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, std::string(entity).size(), plain);
        }
    }
    return text;
}

// The children of every element `name` of a flat XML text, in order ("<a>x</a><b/>" pairs).
std::vector<Entry> elements(const std::string& xml, const std::string& name) {
    std::vector<Entry> out;
    const std::string open = "<" + name;
    const std::string close = "</" + name + ">";
    for (auto at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const char next = xml[at + open.size()];
        // The character after the name must end it, otherwise a search for "user" would also take
        // an element such as "username".
        if (next != '>' && next != ' ') continue;
        const auto begin = xml.find('>', at) + 1;
        const std::string inner = xml.substr(begin, xml.find(close, begin) - begin);
        Entry entry;
        // Steps from child to child. For "<Name>a</Name>" the tag ends at 5, the closing tag
        // starts at 7 and the next child is looked for at 7 + 4 + 3 = 14; the 3 stands for "</"
        // and ">". Attributes are cut off the tag at the first space, and of two children with one
        // name the later value stays.
        for (std::size_t pos = 0; (pos = inner.find('<', pos)) != std::string::npos;) {
            const auto tagEnd = inner.find('>', pos);
            std::string tag = inner.substr(pos + 1, tagEnd - pos - 1);
            tag = tag.substr(0, tag.find(' '));
            const auto closeAt = inner.find("</" + tag + ">", tagEnd);
            entry[tag] = unescape(inner.substr(tagEnd + 1, closeAt - tagEnd - 1));
            pos = closeAt + tag.size() + 3;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// Rows of an RFC 4180 text.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // Inside quotes, commas and line ends belong to the field. The text "a, ""b""",c therefore
    // gives the two fields a, "b" and c.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, which would end the field
            // at the first of the two.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            // A row ends at CR and LF together; either one alone is kept as part of the field.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Takes a last row that has no line end. After a final CRLF both are empty, so no empty row is
    // added.
    if (!field.empty() || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// The named entry of a listing.
Entry named(const std::vector<Entry>& entries, const std::string& name) {
    // A missing name gives an empty entry: reading a child with [] then yields "", which fails the
    // comparison, while at() throws.
    for (const auto& e : entries) {
        auto it = e.find("Name");
        if (it != e.end() && it->second == name) return e;
    }
    return {};
}

class StorageEndpointTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The accounts are written, and the stream closed by the end of the statement, before the
        // server and the service are built on this folder. The endpoint is built before start(),
        // so the first request already finds its routes.
        std::ofstream(dir / "accounts.json") << R"({"companies": [
            {"code": "DEMO", "users": [
                {"id": "demo", "password": "p1", "name": "Demo User"},
                {"id": "alice", "password": "p2", "name": "Alice Example"}]},
            {"code": "ACME", "users": [{"id": "bob", "password": "p3", "name": "Bob"}]}]})";
        emu::Options options;
        options.dataDir = dir.str();
        server = std::make_unique<emu::Server>(options);
        // The sample brand supplies the client token and the XML namespace that tests compare
        // with, so they follow the settings file and do not repeat its values.
        brand = emu::Brand::load(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json");
        service = std::make_unique<emu::StorageService>(*server, brand);
        storage = std::make_unique<emu::StorageEndpoint>(*server, *service);
        server->start();
    }

    emu::FolderTree& tree() { return storage->tree(); }

    // Reads the header value from the service's account state, so a test acts as a signed-in user
    // without sending a sign-in request. The account is dereferenced unchecked: the user must be
    // in accounts.json.
    std::string authorization(const emu::UserRef& user) const {
        return service->account(user.companyCode, user.userId)->ids.authorization();
    }

    // Sends the given headers and adds neither a date nor an authorization, for requests without a
    // sign-in, with another authorization or with a body.
    RawResponse raw(const std::string& method, const std::string& target, const HeaderList& headers,
                    const std::string& body = "") {
        return emutest::exchange(server->port(), method, target, headers, body);
    }

    // A request of a signed-in user with the client's common headers.
    RawResponse send(const std::string& method, const std::string& target, HeaderList headers = {},
                     const emu::UserRef& user = kStorageEndpointDemo) {
        // The list was passed by value, so the common headers are put in front of this copy and
        // the caller's own list stays as it was.
        headers.insert(headers.begin(), {{"Date", "Mon, 01 Jan 2024 00:00:00 GMT"},
                                         {"Authorization", authorization(user)},
                                         {"X-Device-Id", "dev-1"}});
        return raw(method, target, headers);
    }

    std::vector<Entry> list(const std::string& target, HeaderList headers = {},
                            const emu::UserRef& user = kStorageEndpointDemo) {
        auto response = send("GET", target, std::move(headers), user);
        // An ASSERT returns from its function without a value and so cannot stand in one that
        // returns entries; after a failure the test goes on with what could be parsed.
        EXPECT_EQ(response.status, 200) << target << ": " << response.body;
        return elements(response.body, "Contents");
    }

    // Members are destroyed from the last to the first: the endpoint goes before the service and
    // the server it was built on, and the data folder outlives all three.
    testsupport::TempDir dir;
    emu::Brand brand;
    std::unique_ptr<emu::Server> server;
    std::unique_ptr<emu::StorageService> service;
    std::unique_ptr<emu::StorageEndpoint> storage;
};

TEST_F(StorageEndpointTest, RequestsWithoutTheSignedInAuthorizationAreRefused) {
    const auto file = tree().addFile(kStorageEndpointDemo, "/FILE/docs/a.txt", "secret");
    const std::pair<std::string, std::string> requests[] = {
        {"GET", "/FOLDER/docs"},
        {"GET", "/FILE/docs/a.txt"},
        {"GET", file.key},
        {"DELETE", "/FILE/docs/a.txt"},
        {"PUT", "/FILE/docs/b.txt"},
        {"POST", "/MAKEURL"},
        {"GET", "/SEARCH/docs?filename=a"},
    };
    // No authorization, one made of null texts, and the client token by itself. The token is what
    // a sign-in request carries, but it opens no files. Each is tried with the seven requests
    // above.
    for (const auto& authorization : {std::string(), std::string("(null):(null):(null):(null)"),
                                      std::string("QVR ") + brand.clientToken}) {
        for (const auto& [method, target] : requests) {
            SCOPED_TRACE(method + " " + target + " with '" + authorization + "'");
            // The copy source is sent with each request, so that the PUT is a complete copy
            // request and is refused for its authorization, not for a missing source.
            HeaderList headers = {{"x-qvr-copy-src", "/FILE/docs/a.txt"}};
            if (!authorization.empty()) headers.emplace_back("Authorization", authorization);
            auto response = raw(method, target, headers);
            EXPECT_EQ(response.status, 401);
            EXPECT_EQ(codeOf(response), "PE003");
            EXPECT_EQ(response.body.find("secret"), std::string::npos);
        }
    }
    // The refused DELETE and PUT left the folder as it was seeded.
    EXPECT_EQ(tree().listing(kStorageEndpointDemo, "/FOLDER/docs"), std::vector<std::string>{"/docs/a.txt"});

    // The account is changed behind the user's back: an authorization that worked until now is
    // refused from the next request on.
    service->updateAccount("DEMO", "demo", [](emu::AccountState& a) { a.suspended = true; });
    auto suspended = send("GET", "/FOLDER/docs");
    EXPECT_EQ(suspended.status, 403);
    EXPECT_EQ(codeOf(suspended), "SuspendAccount");
    // The account is still suspended here, so this also shows that the disabled state is answered
    // before the suspended one.
    service->updateAccount("DEMO", "demo", [](emu::AccountState& a) { a.disabled = true; });
    EXPECT_EQ(codeOf(send("GET", "/FOLDER/docs")), "PE006");
}

// The sign-in answer's storage use is what the user's personal tree holds (shared files and
// other users' files do not count).
TEST_F(StorageEndpointTest, SignInAnswersTheBytesThePersonalTreeHolds) {
    tree().addFile(kStorageEndpointDemo, "/FILE/a.txt", "12345");
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/sub/b.bin", std::string(2000, 'x'));
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Projects/plan.txt", "not counted");
    tree().addFile(kAlice, "/FILE/c.txt", "not counted either");
    // The sign-in itself carries the client token as authorization and names company, user and
    // password separately. The expected figure is 5 + 2000 = 2005 bytes, from the top folder and
    // from a nested one.
    auto answer = raw("GET", "/Storage9/JOVPrivateStorage/account/demo",
                      {{"Date", "Mon, 01 Jan 2024 00:00:00 GMT"},
                       {"Authorization", "QVR " + brand.clientToken},
                       {"KigyoCode", "DEMO"},
                       {"UserPassWord", "p1"},
                       {"X-Device-Id", "dev-1"}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_NE(answer.body.find("<UsedSpaceSize>2005</UsedSpaceSize>"), std::string::npos) << answer.body;
}

TEST_F(StorageEndpointTest, ListingIsXmlInTheProtocolNamespaceWithEveryField) {
    emu::NodeAttributes attributes;
    // The author is given by id without a name, which makes the endpoint look the name up in the
    // account.
    attributes.author = "alice";
    attributes.owner = "demo";
    attributes.creationDate = "Mon, 01 Jan 2024 10:00:00 GMT";
    attributes.editPermission = 0;
    const auto file =
        tree().addFile(kStorageEndpointDemo, "/FILE/docs/R&D <1>.txt", "0123456789", attributes);
    // The time has milliseconds so that both forms in the listing can be told apart: timestamp
    // keeps 1700000000123, while LastModified drops the 123 and gives the second 22:13:20.
    tree().setTimestamp(kStorageEndpointDemo, file.key, 1700000000123);
    const auto sub = tree().addFolder(kStorageEndpointDemo, "/FOLDER/docs/sub");
    tree().updateAttributes(kStorageEndpointDemo, sub.key,
                            [](emu::NodeAttributes& a) { a.confidential = true; });
    tree().addFolder(kStorageEndpointDemo, "/FOLDER/docs/empty");
    // This file makes "sub" a folder with content; "empty" next to it stays without, and the two
    // must differ in isEmpty.
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/sub/inner.txt", "x");
    const auto docs = tree().find(kStorageEndpointDemo, "/FOLDER/docs");
    ASSERT_TRUE(docs);

    // Listings come whole, whatever range the client asks.
    auto response = send("GET", "/FOLDER/docs", {{"x-qvr-app-type", "folder"}, {"range", "bytes=0-20"}});
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(response.header("Content-Range"), std::nullopt);
    // rfind() with position 0 can match at the start alone, so a result of 0 means that the body
    // begins with this text.
    EXPECT_EQ(response.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListResult xmlns=\"" +
                                      brand.protocolNamespace + "\">",
                                  0),
              0u);
    EXPECT_NE(response.body.find("<Contents><Name>"), std::string::npos);

    auto entries = elements(response.body, "Contents");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["Name"], "R&D <1>.txt");  // by name: "R" < "e" < "s"
    Entry f = entries[0];
    // A file is named by its object id and a folder by its path; the folder's id stands apart in
    // folderid, which is empty for a file.
    EXPECT_EQ(f["resourcename"], "/FILE/" + file.id);
    EXPECT_EQ(file.id.size(), 23u);
    EXPECT_EQ(f["folderid"], "");
    EXPECT_EQ(f["fatherid"], docs->id);
    EXPECT_EQ(f["Type"], "file");
    EXPECT_EQ(f["Size"], "10");
    EXPECT_EQ(f["timestamp"], "1700000000123");
    EXPECT_EQ(f["LastModified"], "Tue, 14 Nov 2023 22:13:20 GMT");
    EXPECT_EQ(f["fullpath"], "/docs/R&D <1>.txt");
    EXPECT_EQ(f["author"], "alice");
    EXPECT_EQ(f["authorname"], "Alice Example");  // from the account when the tree holds no name
    EXPECT_EQ(f["owner"], "demo");
    EXPECT_EQ(f["ownername"], "Demo User");
    EXPECT_EQ(f["creationdate"], "Mon, 01 Jan 2024 10:00:00 GMT");
    EXPECT_EQ(f["editpermission"], "0");
    EXPECT_EQ(f["isowner"], "1");
    EXPECT_EQ(f["isReadOnly"], "false") << "others may not edit it, its owner may";
    EXPECT_EQ(f["isEmpty"], "false");
    EXPECT_EQ(f["actionType"], "");
    // This child is left out when the flag is not set, unlike those in the list below, which must
    // be there even if they are empty.
    EXPECT_EQ(f.count("isConfidential"), 0u);
    for (const char* child :
         {"deviceid", "offlineflg", "expiretime", "isReadOnly", "lockUserId", "lockUserName", "lockStartTime",
          "actionFileType", "actionProgress", "actionSrc", "actionDest", "OriginalPath", "PreAuthorname",
          "PreAuthor", "PreModified"}) {
        EXPECT_EQ(f.count(child), 1u) << child;
    }

    Entry folder = named(entries, "sub");
    EXPECT_EQ(folder["Type"], "folder");
    EXPECT_EQ(folder["resourcename"], "/FOLDER/docs/sub");
    EXPECT_EQ(folder["folderid"], sub.id);
    EXPECT_EQ(folder["isConfidential"], "1");
    EXPECT_EQ(folder["isEmpty"], "false");
    // Put there without an owner: an entry of the personal tree is its user's.
    EXPECT_EQ(folder["owner"], "demo");
    EXPECT_EQ(folder["ownername"], "Demo User");
    EXPECT_EQ(named(entries, "empty")["isEmpty"], "true");

    // The same folder reached by its id with the by-key header.
    auto byKey = list("/FOLDER/" + sub.id, {{"x-qvr-by-key", "1"}});
    ASSERT_EQ(byKey.size(), 1u);
    EXPECT_EQ(byKey[0]["fullpath"], "/docs/sub/inner.txt");
}

// A folder whose listing passes what a client takes: as long as the lie says, its own entries
// first, streamed; gzip-compressed to a small part of it; or without end.
TEST_F(StorageEndpointTest, LongListingsComeAsLongAsToldCompressedOrWithoutEnd) {
    for (const char* folder : {"/FOLDER/Long", "/FOLDER/Packed", "/FOLDER/Endless"}) {
        tree().addFolder(kStorageEndpointDemo, folder);
        // Adding 8 skips "/FOLDER/", so "/FOLDER/Long" gives "/FILE/Long/own.txt".
        tree().addFile(kStorageEndpointDemo, std::string("/FILE/") + (folder + 8) + "/own.txt", "x");
    }
    // 5 MiB and 3 bytes, 5242883 in all: a length that is no whole number of usual buffers, so
    // rounding to a block would show in the size.
    constexpr std::uint64_t kLong = (5u << 20) + 3;
    constexpr std::uint64_t kPacked = 64u << 20;
    emu::Lies lies;
    lies.listingBytes["/FOLDER/Long"] = kLong;
    lies.listingBytes["/FOLDER/Packed"] = kPacked;
    lies.gzipListing.insert("/FOLDER/Packed");
    lies.listingBytes["/FOLDER/Endless"] = emu::Lies::kEndless;
    storage->setLies(lies);
    // The whole entries at the start of a listing (the entries helper wants every element closed).
    auto firstEntries = [](const std::string& body) {
        // Takes the first 20000 bytes and cuts behind the last complete entry; the 11 is the
        // length of "</Contents>". An entry cut in half would lack the closing tags that
        // elements() looks for.
        const std::string head = body.substr(0, 20000);
        return elements(head.substr(0, head.rfind("</Contents>") + 11), "Contents");
    };

    const auto plain = send("GET", "/FOLDER/Long");
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.header("Content-Length"), std::to_string(kLong));
    ASSERT_EQ(plain.body.size(), kLong);
    EXPECT_EQ(plain.body.rfind("<?xml", 0), 0u);
    EXPECT_EQ(named(firstEntries(plain.body), "own.txt").at("Type"), "file");
    EXPECT_EQ(plain.body.find("</ListResult>"), std::string::npos) << "cut where the bytes end";

    const auto packed = send("GET", "/FOLDER/Packed");
    EXPECT_EQ(packed.status, 200);
    EXPECT_EQ(packed.header("Content-Encoding"), "gzip");
    // 64 MiB must shrink to less than 4 MiB on the wire.
    EXPECT_LT(packed.body.size(), kPacked / 16);
    z_stream z{};
    // 15 is zlib's largest window, and the added 16 makes it expect a gzip header and trailer
    // instead of its own format.
    ASSERT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.body.data()));
    z.avail_in = static_cast<uInt>(packed.body.size());
    std::string inflatedHead;
    std::uint64_t inflated = 0;
    int rc = Z_OK;
    std::vector<char> out(1 << 20);
    // Inflates through one buffer of 1 MiB that is reused, so the 64 MiB are counted but not held.
    // The start of the first output is kept for the check of the entries. The loop ends with
    // Z_STREAM_END after the gzip trailer has been verified, or with an error code, which the
    // check below reports.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t n = out.size() - z.avail_out;
        if (inflatedHead.empty()) inflatedHead.assign(out.data(), std::min<std::size_t>(n, 20000));
        inflated += n;
    }
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(inflated, kPacked);
    EXPECT_EQ(named(firstEntries(inflatedHead), "own.txt").at("Type"), "file");

    RawClient client(server->port());
    client.send("GET /FOLDER/Endless HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " +
                authorization(kStorageEndpointDemo) + "\r\n\r\n");
    // Reads the headers alone: a body without a length and without an end could not be read whole.
    // The bytes are then taken up to a fixed count.
    const auto endless = client.read(false);
    ASSERT_TRUE(endless);
    EXPECT_EQ(endless->status, 200);
    EXPECT_FALSE(endless->header("Content-Length"));
    EXPECT_EQ(endless->header("Connection"), "close");
    const std::string stream = client.readBytes(16u << 20);
    ASSERT_EQ(stream.size(), 16u << 20) << "it goes on past 16 MiB";
    EXPECT_NE(stream.find("own.txt"), std::string::npos);
    // The search starts 4000 bytes before the end of the 16 MiB, so it is met by entries at the
    // far end and not by those at the start.
    EXPECT_NE(stream.find("<Name>bulk-1.txt</Name>", (16u << 20) - 4000), std::string::npos)
        << "made-up entries to the last MiB";
}

TEST_F(StorageEndpointTest, TreesHaveTheirSpecialFoldersAndSharedFoldersTheirOwnTrash) {
    // The Projects folder is not made by hand: adding a file creates the folders above it, and a
    // folder at the top of the shared tree gets its own trash.
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Projects/plan.txt", "plan");
    std::vector<std::string> personal;
    for (auto& e : list("/FOLDER")) personal.push_back(e["resourcename"]);
    EXPECT_EQ(personal,
              (std::vector<std::string>{"/FOLDER/.Favorite.", "/FOLDER/.MySlide.", "/FOLDER/.Trash."}));

    auto shared = list("/SHAREFOLDER/Projects");
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0]["resourcename"], "/SHAREFOLDER/Projects/.Trash.");
    EXPECT_EQ(shared[1]["fullpath"], "/Projects/plan.txt");
    EXPECT_EQ(shared[1]["resourcename"].rfind("/SHAREFILE/", 0), 0u);
    // Every user of the company sees the shared tree; another company does not.
    auto asAlice = list("/SHAREFOLDER/Projects", {}, kAlice);
    // The same node is seen from two sides: isowner is worked out for the user who asks, "1" for
    // demo and "0" for alice.
    EXPECT_EQ(asAlice.size(), 2u);
    EXPECT_EQ(shared[1]["isowner"], "1");  // demo made it
    EXPECT_EQ(named(asAlice, "plan.txt")["isowner"], "0");
    // Each company has its own shared tree, so for bob the folder does not exist, and the answer
    // is 404 rather than a refusal.
    EXPECT_EQ(send("GET", "/SHAREFOLDER/Projects", {}, {"ACME", "bob"}).status, 404);
}

TEST_F(StorageEndpointTest, OfflineFlagsAreOneForSharedFoldersUnlessSetAndSurviveARestart) {
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Projects/plan.txt", "plan");
    tree().addFolder(kStorageEndpointDemo, "/SHAREFOLDER/Kept");
    tree().addFolder(kStorageEndpointDemo, "/FOLDER/mine");
    ASSERT_TRUE(
        tree().updateAttributes(kStorageEndpointDemo, "/SHAREFOLDER/Kept", [](emu::NodeAttributes& a) {
            a.offlineFlag = 2;
            a.expireTime = 48;
        }));
    auto shared = list("/SHAREFOLDER");
    // A shared top folder without a flag of its own shows "1", and one that was set shows its
    // value, here 2 with 48. The file inside the shared folder and the personal folder show "0".
    EXPECT_EQ(named(shared, "Projects")["offlineflg"], "1");
    EXPECT_EQ(named(shared, "Projects")["expiretime"], "0");
    EXPECT_EQ(named(shared, "Kept")["offlineflg"], "2");
    EXPECT_EQ(named(shared, "Kept")["expiretime"], "48");
    EXPECT_EQ(named(list("/SHAREFOLDER/Projects"), "plan.txt")["offlineflg"], "0");
    EXPECT_EQ(named(list("/FOLDER"), "mine")["offlineflg"], "0");

    // The flag is kept with the other attributes in the data folder (once the index's saver has
    // written it: the reread must not race the write).
    tree().flushIndex();
    // A second tree on the same data folder stands for the restarted emulator: it knows nothing
    // but what was written to disk.
    emu::FolderTree reread(tree().dataDir());
    const auto kept = reread.find(kStorageEndpointDemo, "/SHAREFOLDER/Kept");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->attributes.offlineFlag, 2);
    EXPECT_EQ(kept->attributes.expireTime, 48);
}

TEST_F(StorageEndpointTest, DownloadsHonourRangesExactly) {
    std::string content;
    for (int i = 0; i < 100; ++i) content += static_cast<char>('A' + i % 26);
    const auto file = tree().addFile(kStorageEndpointDemo, "/FILE/docs/data.bin", content);
    struct Case {
        const char* range;  // nullptr: no range header
        int status;
        std::string body;
        const char* contentRange;
    };
    const Case cases[] = {
        {nullptr, 200, content, nullptr},
        {"bytes=0-9", 206, content.substr(0, 10), "bytes 0-9/100"},
        {"bytes=90-199", 206, content.substr(90), "bytes 90-99/100"},
        {"bytes=99-99", 206, content.substr(99), "bytes 99-99/100"},
        {"bytes=100-199", 206, "", "bytes */100"},
        {"bytes=500-", 206, "", "bytes */100"},
        {"10-19", 206, content.substr(10, 10), "bytes 10-19/100"},
    };
    // The file is asked for by its path and by its key, which holds the object id; both must
    // answer alike.
    for (const auto& target : {std::string("/FILE/docs/data.bin"), file.key}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(target + " " + (c.range ? c.range : "(none)"));
            HeaderList headers = {{"x-qvr-app-type", "file"}};
            if (c.range) headers.emplace_back("range", c.range);
            auto response = send("GET", target, headers);
            EXPECT_EQ(response.status, c.status);
            EXPECT_EQ(response.body, c.body);
            EXPECT_EQ(response.header("Content-Length"), std::to_string(c.body.size()));
            EXPECT_EQ(response.header("Content-Range"),
                      c.contentRange ? std::optional<std::string>(c.contentRange) : std::nullopt);
        }
    }
    EXPECT_EQ(send("GET", "/FILE/docs/missing.bin").status, 404);
    EXPECT_EQ(send("GET", "/FILE/docs").status, 404);  // a folder has no bytes
}

TEST_F(StorageEndpointTest, IfModifiedSinceIsAnsweredWithNotModified) {
    const auto file = tree().addFile(kStorageEndpointDemo, "/FILE/a.txt", "hello");
    tree().setTimestamp(kStorageEndpointDemo, file.key, 1700000000999);
    // HTTP dates have whole seconds. The file's time ends in 999 ms, and the date of that same
    // second must still count as not modified.
    const std::string stamp = emu::httpDate(1700000000);
    struct Case {
        std::string since;
        int status;
    };
    // The file's own second and a later one give 304, and one second earlier gives the file. A
    // date that cannot be parsed is treated as if none had been sent.
    const Case cases[] = {
        {stamp, 304},
        {emu::httpDate(1700000500), 304},
        {emu::httpDate(1699999999), 206},
        {"not a date", 206},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.since);
        auto response = send("GET", file.key, {{"If-Modified-Since", c.since}, {"range", "bytes=0-1048575"}});
        EXPECT_EQ(response.status, c.status);  // 206: the asked range of a file that changed
        EXPECT_EQ(response.body, c.status == 304 ? "" : "hello");
    }
}

// The segments of a JPEG up to its scan, and whether it ends with EOI.
bool isJpeg(const std::string& data, std::string* comment) {
    // char may be signed, and a byte 0xFF would then compare as -1; the cast makes the comparisons
    // with marker values work.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
    if (byte(data.size() - 2) != 0xFF || byte(data.size() - 1) != 0xD9) return false;
    std::size_t pos = 2;
    bool frame = false;
    while (pos + 4 <= data.size() && byte(pos) == 0xFF) {
        const unsigned marker = byte(pos + 1);
        // The length is big-endian and counts its own two bytes but not the marker's two. A
        // comment of 18 characters such as "page 2 of book.pdf" therefore has length 20: its text
        // is length - 2 bytes from pos + 4, and the next segment starts at pos + 2 + length.
        const std::size_t length = byte(pos + 2) * 256u + byte(pos + 3);
        if (marker == 0xFE) *comment = data.substr(pos + 4, length - 2);
        if (marker == 0xC0) frame = true;
        // The compressed data after the scan header has no length to step over, so the walk ends
        // here. A frame header must have come before, and some data must follow.
        if (marker == 0xDA) return frame && pos + 2 + length < data.size();
        pos += 2 + length;
    }
    return false;
}

TEST_F(StorageEndpointTest, PageImagesAreSmallJpegsWithThePageCount) {
    const auto file = tree().addFile(kStorageEndpointDemo, "/FILE/docs/book.pdf", "%PDF-1.4");
    // The stored bytes are no real document, so the count comes from this setting. The shared file
    // below has none set and answers 1.
    tree().setPageCount(kStorageEndpointDemo, file.key, 3);
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/P/one.PDF", "%PDF-1.4");

    auto page = send("GET", "/PDF/FILE/docs/book.pdf?pageno=2", {{"x-qvr-app-type", "file"}});
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(page.header("x-qvr-pdf-page-count"), "3");
    std::string comment;
    EXPECT_TRUE(isJpeg(page.body, &comment));
    EXPECT_EQ(comment, "page 2 of book.pdf");
    EXPECT_LT(page.body.size(), 400u);

    auto byId = send("GET", "/PDF/FILE/" + file.id + "?pageno=3");
    EXPECT_EQ(byId.status, 200);
    EXPECT_TRUE(isJpeg(byId.body, &comment));
    EXPECT_EQ(comment, "page 3 of book.pdf");

    auto shared = send("GET", "/SHAREPDF/SHAREFILE/P/one.PDF?pageno=1");
    EXPECT_EQ(shared.status, 200);
    EXPECT_EQ(shared.header("x-qvr-pdf-page-count"), "1");

    // Milliseconds are turned into seconds and a minute is added, so the date lies behind the
    // file's time. The 304 has no picture but still tells the page count.
    auto cached = send("GET", "/PDF/FILE/docs/book.pdf?pageno=1",
                       {{"If-Modified-Since", emu::httpDate(file.timestampMs / 1000 + 60)}});
    EXPECT_EQ(cached.status, 304);
    EXPECT_EQ(cached.body, "");
    EXPECT_EQ(cached.header("x-qvr-pdf-page-count"), "3");

    auto thumbnail = send("GET", "/FILE/docs/book.pdf?thumbnail=96x96");
    EXPECT_EQ(thumbnail.status, 200);
    EXPECT_TRUE(isJpeg(thumbnail.body, &comment));
    EXPECT_EQ(thumbnail.header("X-Qvr-Thumbnail-Length"), std::to_string(thumbnail.body.size()));
    // The picture is of the size asked for (the frame header holds height, then width).
    const auto frame = thumbnail.body.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // Counted from the marker: two bytes marker, two length, one precision, then the height in
    // bytes 5 and 6 and the width in 7 and 8.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(thumbnail.body[frame + i]); };
    EXPECT_EQ(byte(5) * 256 + byte(6), 96);
    EXPECT_EQ(byte(7) * 256 + byte(8), 96);
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/empty.jpg", "");
    EXPECT_EQ(send("GET", "/FILE/docs/empty.jpg?thumbnail=150x150").status, 404) << "an empty file has no picture";
    EXPECT_EQ(send("GET", "/FILE/docs/book.pdf?thumbnail=big").status, 400);

    // Page 4 of 3 is a page that does not exist, 404; page 0 is not a page number at all, 400.
    EXPECT_EQ(send("GET", "/PDF/FILE/docs/book.pdf?pageno=4").status, 404);
    EXPECT_EQ(send("GET", "/PDF/FILE/docs/book.pdf?pageno=0").status, 400);
    EXPECT_EQ(send("GET", "/PDF/FILE/docs/missing.pdf?pageno=1").status, 404);
}

TEST_F(StorageEndpointTest, ANodeBeingCopiedAnswersItsConflictCode) {
    const auto file = tree().addFile(kStorageEndpointDemo, "/FILE/docs/big.iso", "data");
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/other.txt", "x");
    emu::CopyActivity activity;
    // The code stored with the activity is the one that the endpoint answers, so the checks below
    // look for this very text.
    activity.code = "FileStatusError_isCopyDest";
    activity.progress = "40";
    activity.source = "/FILE/src.iso";
    activity.destination = "/FILE/docs/big.iso";
    ASSERT_TRUE(tree().setActivity(kStorageEndpointDemo, file.key, activity));

    const std::pair<std::string, HeaderList> requests[] = {
        {"GET", {}},
        {"DELETE", {}},
        {"PUT", {{"x-qvr-editpermission", "0"}}},
    };
    for (const auto& [method, headers] : requests) {
        SCOPED_TRACE(method);
        auto response = send(method, "/FILE/docs/big.iso", headers);
        EXPECT_EQ(response.status, 409);
        EXPECT_EQ(codeOf(response), "FileStatusError_isCopyDest");
    }
    // The busy file is refused as the source of a copy as well, and then as the destination of a
    // move, even with "x-qvr-uptype" 0, which otherwise lets a taken destination be replaced.
    auto copy = send("PUT", "/FILE/docs/copy.iso", {{"x-qvr-copy-src", "/FILE/docs/big.iso"}});
    EXPECT_EQ(copy.status, 409);
    EXPECT_EQ(codeOf(copy), "FileStatusError_isCopyDest");
    auto onto = send("PUT", "/FILE/docs/big.iso",
                     {{"x-qvr-move-src", "/FILE/docs/other.txt"}, {"x-qvr-uptype", "0"}});
    EXPECT_EQ(onto.status, 409);

    // Listing the folder still works while the file itself answers 409; this is how a client can
    // see the progress. The test sets neither the type "COPY" nor the file type "1" itself.
    Entry entry = named(list("/FOLDER/docs"), "big.iso");
    EXPECT_EQ(entry["actionType"], "COPY");
    EXPECT_EQ(entry["actionFileType"], "1");
    EXPECT_EQ(entry["actionProgress"], "40");
    EXPECT_EQ(entry["actionSrc"], "/FILE/src.iso");
    EXPECT_EQ(entry["actionDest"], "/FILE/docs/big.iso");
    EXPECT_EQ(tree().content(kStorageEndpointDemo, "/FILE/docs/big.iso"), "data");
}

TEST_F(StorageEndpointTest, DeleteMovesToTheTrashOfItsTreeAndFromThereForGood) {
    const auto first = tree().addFile(kStorageEndpointDemo, "/FILE/docs/a.txt", "one");
    // Deleted by id, while the second file is deleted by path. They come from different folders
    // but have the same name, so the second gets the name "a (2).txt" in the trash.
    ASSERT_EQ(send("DELETE", "/FILE/" + first.id).status, 200);
    tree().addFile(kStorageEndpointDemo, "/FILE/a.txt", "two");
    ASSERT_EQ(send("DELETE", "/FILE/a.txt", {{"x-qvr-api-version", "2.0"}}).status, 200);

    EXPECT_EQ(tree().listing(kStorageEndpointDemo, "/FOLDER/.Trash."),
              (std::vector<std::string>{"/.Trash./a (2).txt", "/.Trash./a.txt"}));
    // Going to the trash is a move: the object id stays valid and finds the file at its new path.
    auto trashed = tree().findById(kStorageEndpointDemo, first.id);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(trashed->fullPath, "/.Trash./a.txt");
    Entry entry = named(list("/FOLDER/.Trash."), "a.txt");
    // The trashed entry remembers where it came from and who its author was.
    EXPECT_EQ(entry["OriginalPath"], "/docs/a.txt");
    EXPECT_EQ(entry["PreAuthor"], "demo");
    EXPECT_EQ(entry["resourcename"], "/FILE/" + first.id);

    // A folder goes with everything in it; in the shared tree to the shared folder's own trash.
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Projects/old/notes.txt", "n");
    ASSERT_EQ(send("DELETE", "/SHAREFOLDER/Projects/old").status, 200);
    EXPECT_EQ(tree().listing(kStorageEndpointDemo, "/SHAREFOLDER/Projects"),
              (std::vector<std::string>{"/Projects/.Trash./", "/Projects/.Trash./old/",
                                        "/Projects/.Trash./old/notes.txt"}));

    // The same request on something already in the trash removes it, and its id finds nothing any
    // more.
    ASSERT_EQ(send("DELETE", "/FILE/.Trash./a.txt").status, 200);
    EXPECT_EQ(tree().findById(kStorageEndpointDemo, first.id), std::nullopt);
    EXPECT_EQ(tree().listing(kStorageEndpointDemo, "/FOLDER/.Trash."),
              std::vector<std::string>{"/.Trash./a (2).txt"});

    // The trees' fixed folders cannot be deleted: a trash, the root, and a folder at the top of
    // the shared tree.
    const std::pair<std::string, int> refused[] = {
        {"/FOLDER/.Trash.", 403},        {"/FOLDER", 403},
        {"/SHAREFOLDER/Projects", 403},  {"/SHAREFOLDER/Projects/.Trash.", 403},
        {"/FILE/docs/nothing.txt", 404},
    };
    for (const auto& [target, status] : refused) {
        SCOPED_TRACE(target);
        EXPECT_EQ(send("DELETE", target).status, status);
    }
}

TEST_F(StorageEndpointTest, CopyMakesNewObjectsAndOverwritesOnlyWhenAsked) {
    const auto source = tree().addFile(kStorageEndpointDemo, "/FILE/docs/a.txt", "alpha");
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/sub/b.txt", "beta");
    // The new file takes the permission, the author's name (percent-decoded) and the time from the
    // headers, not from the source. The date becomes 1714564800000 ms.
    const HeaderList headers = {{"x-qvr-copy-src", "/FILE/docs/a.txt"},
                                {"x-qvr-editpermission", "0"},
                                {"x-qvr-uptype", "1"},
                                {"x-qvr-authorname", "Demo%20Copier"},
                                {"x-qvr-modifydate", "Wed, 01 May 2024 12:00:00 GMT"}};
    ASSERT_EQ(send("PUT", "/FILE/docs/copy.txt", headers).status, 200);
    auto copy = tree().find(kStorageEndpointDemo, "/FILE/docs/copy.txt");
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id, source.id);
    EXPECT_EQ(tree().content(kStorageEndpointDemo, copy->key), "alpha");
    EXPECT_EQ(copy->attributes.editPermission, 0);
    EXPECT_EQ(copy->attributes.authorName, "Demo Copier");
    EXPECT_EQ(copy->timestampMs, 1714564800000);
    EXPECT_EQ(tree().content(kStorageEndpointDemo, source.key), "alpha");

    // Taken destination: refused with "1", replaced in place with "0".
    const auto target = tree().find(kStorageEndpointDemo, "/FILE/docs/sub/b.txt");
    auto refused =
        send("PUT", "/FILE/docs/sub/b.txt", {{"x-qvr-copy-src", "/FILE/docs/a.txt"}, {"x-qvr-uptype", "1"}});
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(codeOf(refused), "ResourceExists");
    EXPECT_EQ(tree().content(kStorageEndpointDemo, "/FILE/docs/sub/b.txt"), "beta");
    ASSERT_EQ(
        send("PUT", "/FILE/docs/sub/b.txt", {{"x-qvr-copy-src", "/FILE/docs/a.txt"}, {"x-qvr-uptype", "0"}})
            .status,
        200);
    EXPECT_EQ(tree().content(kStorageEndpointDemo, "/FILE/docs/sub/b.txt"), "alpha");
    EXPECT_EQ(tree().find(kStorageEndpointDemo, "/FILE/docs/sub/b.txt")->id, target->id);

    // A folder goes with everything below, here into the shared tree; percent-coded paths work.
    ASSERT_EQ(send("PUT", "/SHAREFOLDER/Team%20Docs", {{"x-qvr-copy-src", "/FOLDER/docs"}}).status, 200);
    // The copy became a folder at the top of the shared tree, so it has a trash that the source
    // does not have.
    EXPECT_EQ(tree().listing(kStorageEndpointDemo, "/SHAREFOLDER/Team Docs"),
              (std::vector<std::string>{"/Team Docs/.Trash./", "/Team Docs/a.txt", "/Team Docs/copy.txt",
                                        "/Team Docs/sub/", "/Team Docs/sub/b.txt"}));

    struct Refusal {
        std::string destination;
        std::string source;
        int status;
    };
    // A folder copied below itself would have to contain its own copy. A missing source and a
    // missing parent both answer 404; the parent is not created on the way.
    const Refusal refusals[] = {
        {"/FOLDER/docs/sub/docs", "/FOLDER/docs", 400},  // into itself
        {"/FILE/docs/x.txt", "/FILE/docs/none.txt", 404},
        {"/FILE/nowhere/x.txt", "/FILE/docs/a.txt", 404},  // no parent folder
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.destination);
        EXPECT_EQ(send("PUT", r.destination, {{"x-qvr-copy-src", r.source}}).status, r.status);
    }
}

TEST_F(StorageEndpointTest, MoveAndFolderRenameKeepObjectIds) {
    const auto file = tree().addFile(kStorageEndpointDemo, "/FILE/docs/a.txt", "alpha");
    const auto inner = tree().addFile(kStorageEndpointDemo, "/FILE/docs/sub/b.txt", "beta");

    // The move changes path and permission in one request, and the file is found by its old id
    // afterwards.
    ASSERT_EQ(
        send("PUT", "/FILE/docs/sub/moved.txt",
             {{"x-qvr-uptype", "1"}, {"x-qvr-move-src", "/FILE/docs/a.txt"}, {"x-qvr-editpermission", "0"}})
            .status,
        200);
    auto moved = tree().findById(kStorageEndpointDemo, file.id);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->fullPath, "/docs/sub/moved.txt");
    EXPECT_EQ(moved->attributes.editPermission, 0);
    EXPECT_FALSE(tree().find(kStorageEndpointDemo, "/FILE/docs/a.txt"));

    // Files below the folder get new paths without being named in the request: the inner file
    // keeps its id, and its path begins with "/renamed".
    ASSERT_EQ(send("PUT", "/FOLDER/renamed", {{"x-qvr-folder-rename-src", "/FOLDER/docs"}}).status, 200);
    EXPECT_EQ(tree().findById(kStorageEndpointDemo, inner.id)->fullPath, "/renamed/sub/b.txt");
    EXPECT_EQ(tree().content(kStorageEndpointDemo, "/FILE/renamed/sub/moved.txt"), "alpha");
    EXPECT_FALSE(tree().find(kStorageEndpointDemo, "/FOLDER/docs"));

    // Back out of the trash: the trash marks go.
    ASSERT_EQ(send("DELETE", "/FILE/" + inner.id).status, 200);
    ASSERT_EQ(send("PUT", "/FILE/renamed/b.txt", {{"x-qvr-move-src", "/FILE/" + inner.id}}).status, 200);
    auto restored = tree().findById(kStorageEndpointDemo, inner.id);
    EXPECT_EQ(restored->fullPath, "/renamed/b.txt");
    EXPECT_EQ(restored->attributes.originalPath, "");

    tree().addFile(kStorageEndpointDemo, "/FILE/renamed/c.txt", "gamma");
    // Without "x-qvr-uptype" a taken destination is refused, just as a copy with "1" is.
    auto taken = send("PUT", "/FILE/renamed/c.txt", {{"x-qvr-move-src", "/FILE/renamed/b.txt"}});
    EXPECT_EQ(taken.status, 409);
    EXPECT_EQ(codeOf(taken), "ResourceExists");
    ASSERT_EQ(
        send("PUT", "/FILE/renamed/c.txt", {{"x-qvr-move-src", "/FILE/renamed/b.txt"}, {"x-qvr-uptype", "0"}})
            .status,
        200);
    // Here the destination ends up with the id of the moved file. An overwriting copy differs:
    // there the destination keeps its own id.
    EXPECT_EQ(tree().find(kStorageEndpointDemo, "/FILE/renamed/c.txt")->id, inner.id);

    EXPECT_EQ(send("PUT", "/FOLDER/renamed/sub/x", {{"x-qvr-folder-rename-src", "/FOLDER/renamed"}}).status,
              400);
    EXPECT_EQ(send("PUT", "/FOLDER/trash2", {{"x-qvr-folder-rename-src", "/FOLDER/.Trash."}}).status, 403);
    // Lists the folder after the two refused renames: the tree must be as the last successful move
    // left it.
    EXPECT_EQ(tree().listing(kStorageEndpointDemo, "/FOLDER/renamed"),
              (std::vector<std::string>{"/renamed/c.txt", "/renamed/sub/", "/renamed/sub/moved.txt"}));
}

TEST_F(StorageEndpointTest, PermissionAndFolderTimeChangeTheNode) {
    const auto file = tree().addFile(kStorageEndpointDemo, "/FILE/docs/a.txt", "alpha");
    // A PUT with the permission header and no source changes this attribute of the existing file,
    // addressed first by path and then by key.
    ASSERT_EQ(send("PUT", "/FILE/docs/a.txt", {{"x-qvr-editpermission", "0"}}).status, 200);
    EXPECT_EQ(named(list("/FOLDER/docs"), "a.txt")["editpermission"], "0");
    ASSERT_EQ(send("PUT", file.key, {{"x-qvr-editpermission", "1"}}).status, 200);
    EXPECT_EQ(tree().find(kStorageEndpointDemo, file.key)->attributes.editPermission, 1);

    ASSERT_EQ(send("POST", "/FOLDER/docs",
                   {{"x-qvr-author", "demo"},
                    {"x-qvr-authorname", "Demo%20User"},
                    {"x-modify-datetype", "2"},
                    {"x-qvr-uptype", "1"},
                    {"x-qvr-modifydate", "Wed, 01 May 2024 12:00:00 GMT"}})
                  .status,
              200);
    EXPECT_EQ(named(list("/FOLDER"), "docs")["timestamp"], "1714564800000");
    // An empty POST without a date type is a time update too.
    ASSERT_EQ(send("POST", "/FOLDER/docs", {{"x-qvr-modifydate", "Thu, 02 May 2024 12:00:00 GMT"}}).status,
              200);
    EXPECT_EQ(tree().find(kStorageEndpointDemo, "/FOLDER/docs")->timestampMs, 1714651200000);
    // The time update of a missing folder answers 404.
    EXPECT_EQ(send("POST", "/FOLDER/none", {{"x-modify-datetype", "1"}}).status, 404);
}

TEST_F(StorageEndpointTest, WebLinkAnswersALinkThatServesTheFile) {
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/a.txt", "alpha");
    // The link is limited in three ways: it is valid for 3 days, can be downloaded twice and needs
    // a password.
    auto response = send("POST", "/MAKEURL",
                         {{"x-qvr-makeurl-valid-day", "3"},
                          {"x-qvr-makeurl-download-limit", "2"},
                          {"x-qvr-makeurl-needpass", "1"},
                          {"x-qvr-makeurl-folder", ""},
                          {"x-qvr-makeurl-file", "/FILE/docs/a.txt"}});
    ASSERT_EQ(response.status, 200);
    auto answer = elements(response.body, "MakeUrlResult");
    ASSERT_EQ(answer.size(), 1u);
    // The end of validity (RFC 1123), three days on.
    const std::string validDay = answer[0]["valid-day"];
    // A date of this form has a fixed length, as in "Wed, 01 May 2024 12:00:00 GMT", which is 29
    // characters. The test does not compare the value, which depends on the clock.
    EXPECT_EQ(validDay.size(), 29u) << validDay;
    EXPECT_EQ(validDay.substr(validDay.size() - 4), " GMT");
    const std::string url = answer[0]["download-key"];
    const std::string password = answer[0]["download-password"];
    EXPECT_EQ(password.size(), 8u);
    // Made at random, not from the link: the key does not tell it.
    EXPECT_NE(password, emu::md5Hex(url.substr(url.rfind('/') + 1)).substr(0, 8));
    // What the client was told must be what the tree keeps, since later downloads are checked
    // against the stored link.
    auto links = tree().webLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url, url);
    EXPECT_EQ(links[0].path, "/FILE/docs/a.txt");
    EXPECT_EQ(links[0].password, password);

    // The link's path, which the client puts after its login server's address.
    ASSERT_EQ(url.rfind("/WEBLINK/", 0), 0u) << url;
    const std::string target = url;
    EXPECT_EQ(raw("GET", target, {}).status, 403);  // no password
    // The downloads carry no authorization; link and password are enough. The refused try above
    // did not use up one of the two, as both of these still succeed.
    for (int i = 0; i < 2; ++i) {
        auto download = raw("GET", target + "?password=" + password, {});
        EXPECT_EQ(download.status, 200);
        EXPECT_EQ(download.body, "alpha");
    }
    EXPECT_EQ(raw("GET", target + "?password=" + password, {}).status, 410);  // the limit of 2 is used up

    auto missing = send("POST", "/MAKEURL", {{"x-qvr-makeurl-file", "/FILE/docs/none.txt"}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(elements(missing.body, "Error").at(0).count("Message"), 1u);
}

TEST_F(StorageEndpointTest, NetPrintRegistersListsAndDrops) {
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/print.pdf", "%PDF");
    // The file is named by a header and not by the target, as the target is the print service
    // itself.
    auto response = send("POST", "/NETPRINT",
                         {{"x-qvr-app-type", "file"},
                          {"x-qvr-netprint-file", "/FILE/docs/print.pdf"},
                          {"x-qvr-netprint-password", "1234"},
                          {"x-qvr-netprint-keepday", "5"}});
    ASSERT_EQ(response.status, 200);
    auto info = elements(response.body, "ResultInfo");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0]["detail"], "0");

    auto registrations = tree().netPrints(kStorageEndpointDemo);
    ASSERT_EQ(registrations.size(), 1u);
    // Just the file's name is kept, without its folder.
    EXPECT_EQ(registrations[0].fileName, "print.pdf");
    EXPECT_EQ(registrations[0].password, "1234");
    EXPECT_EQ(registrations[0].keepDays, "5");
    EXPECT_TRUE(tree().netPrints(kAlice).empty());

    auto listed = elements(send("GET", "/NETPRINT").body, "FileInfo");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["Key"], registrations[0].key);
    EXPECT_EQ(listed[0]["printID"], registrations[0].printId);

    // A file that is missing is reported inside the body: the HTTP status stays 200, and detail is
    // "-3" instead of "0". A client that looks at the status alone would take it for a success.
    auto missing = send("POST", "/NETPRINT", {{"x-qvr-netprint-file", "/FILE/docs/none.pdf"}});
    EXPECT_EQ(missing.status, 200);
    EXPECT_EQ(elements(missing.body, "ResultInfo").at(0)["detail"], "-3");

    EXPECT_EQ(send("DELETE", "/NETPRINT/" + registrations[0].key).status, 200);
    EXPECT_TRUE(tree().netPrints(kStorageEndpointDemo).empty());
    // The key is gone after the first deletion, so a repeated one answers 404.
    EXPECT_EQ(send("DELETE", "/NETPRINT/" + registrations[0].key).status, 404);
}

TEST_F(StorageEndpointTest, NetPrintPageImagesAndTermsWithoutSignIn) {
    emu::NetPrintRegistration r;
    r.key = "k1";
    r.user = kStorageEndpointDemo;
    r.fileName = "print.pdf";
    r.pages = 3;
    r.missingPages = {2};
    tree().addNetPrint(r);
    // The same object is changed and added again, so the second registration has the pages of the
    // first and differs in its key and its result code.
    r.key = "k2";
    r.resultCode = "4";
    tree().addNetPrint(r);

    auto listed = elements(send("GET", "/NETPRINT").body, "FileInfo");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["resultCode"], "4");
    EXPECT_EQ(listed[1]["thumbnail"], "") << "a registration that cannot be printed has no pages";
    const std::string thumbnail = listed[0]["thumbnail"];
    const std::string base = "http://127.0.0.1";  // the Host the request named
    // The addresses of the pages are joined with "|". Page 2 is listed although its picture is
    // missing, so a client learns of the gap when it asks for it.
    EXPECT_EQ(thumbnail, base + "/netprint-pages/k1/1.jpg|" + base + "/netprint-pages/k1/2.jpg|" + base +
                             "/netprint-pages/k1/3.jpg");
    struct Case {
        const char* target;
        int status;
    };
    // These go out without authorization. The missing page, a page beyond the last, the
    // registration that cannot be printed and an unknown key all answer 404.
    for (const Case& c : {Case{"/netprint-pages/k1/1.jpg", 200}, Case{"/netprint-pages/k1/3.jpg", 200},
                          Case{"/netprint-pages/k1/2.jpg", 404}, Case{"/netprint-pages/k1/4.jpg", 404},
                          Case{"/netprint-pages/k2/1.jpg", 404}, Case{"/netprint-pages/none/1.jpg", 404}}) {
        auto page = raw("GET", c.target, {});
        EXPECT_EQ(page.status, c.status) << c.target;
        if (c.status == 200) {
            EXPECT_EQ(page.body.substr(0, 2), "\xFF\xD8") << c.target;
        }
    }
    auto terms = raw("GET", "/Web/NetPrint/licence.html", {});
    EXPECT_EQ(terms.status, 200);
    EXPECT_NE(terms.body.find("<html>"), std::string::npos);
}

// The seed of many large pages (--net-print-pages): every page answers the one picture given,
// with its type; the numbered pages of the other registrations are drawn as before.
TEST_F(StorageEndpointTest, NetPrintLargePagesSeedAnswersItsPictureOnEveryPage) {
    // The length 8 is given for the PNG signature; the filler behind it brings the picture to
    // 300008 bytes. It is no complete image, so accepting it shows that the start of the data is
    // what counts.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300000, 'p');
    EXPECT_FALSE(emu::seedLargePagesNetPrint(tree(), kStorageEndpointDemo, 0,
                                             std::make_shared<const std::string>("GIF89a"), 5))
        << "neither a PNG nor a JPEG";
    EXPECT_FALSE(emu::seedLargePagesNetPrint(tree(), kStorageEndpointDemo, 0,
                                             std::make_shared<const std::string>(png), 0));
    EXPECT_TRUE(tree().netPrints(kStorageEndpointDemo).empty());
    ASSERT_TRUE(emu::seedLargePagesNetPrint(tree(), kStorageEndpointDemo, 0,
                                            std::make_shared<const std::string>(png), 3));
    // Seeds a second time with 160 pages in place of 3, so the counts below tell whether the new
    // registration replaced the old one.
    ASSERT_TRUE(emu::seedLargePagesNetPrint(tree(), kStorageEndpointDemo, 0,
                                            std::make_shared<const std::string>(png), 160));
    emu::NetPrintRegistration small;
    small.key = "k1";
    small.user = kStorageEndpointDemo;
    small.pages = 1;
    tree().addNetPrint(small);

    auto listed = elements(send("GET", "/NETPRINT").body, "FileInfo");
    ASSERT_EQ(listed.size(), 2u) << "seeding again replaces the registration";
    EXPECT_EQ(listed[0]["fileName"], "large-pages.pdf");
    EXPECT_EQ(listed[0]["resultCode"], "0");
    const std::string thumbnail = listed[0]["thumbnail"];
    // 160 addresses have 159 separators between them.
    EXPECT_EQ(std::count(thumbnail.begin(), thumbnail.end(), '|'), 159);
    for (const char* target : {"/netprint-pages/demo-large-pages/1.jpg", "/netprint-pages/demo-large-pages/160.jpg"}) {
        auto page = raw("GET", target, {});
        EXPECT_EQ(page.status, 200) << target;
        // The type follows the picture's bytes and not the ".jpg" at the end of the address.
        EXPECT_EQ(page.header("Content-Type").value_or(""), "image/png") << target;
        EXPECT_TRUE(page.body == png) << target;
    }
    EXPECT_EQ(raw("GET", "/netprint-pages/demo-large-pages/161.jpg", {}).status, 404);
    auto numbered = raw("GET", "/netprint-pages/k1/1.jpg", {});
    EXPECT_EQ(numbered.status, 200);
    EXPECT_EQ(numbered.header("Content-Type").value_or(""), "image/jpeg");
    EXPECT_EQ(numbered.body.substr(0, 2), "\xFF\xD8");
}

TEST_F(StorageEndpointTest, PushTokensAreRegisteredAndRemoved) {
    // The device and the token are parts of the path, while the type of client comes from a
    // header.
    ASSERT_EQ(
        send("POST", "/TOKENREGIST/iPad/0a1b2c", {{"x-qvr-clienttype", "IOS"}, {"x-qvr-api-version", "2.1"}})
            .status,
        200);
    auto tokens = tree().pushTokens(kStorageEndpointDemo);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].device, "iPad");
    EXPECT_EQ(tokens[0].token, "0a1b2c");
    EXPECT_EQ(tokens[0].clientType, "IOS");
    EXPECT_TRUE(tree().pushTokens(kAlice).empty());

    EXPECT_EQ(send("DELETE", "/UNTOKENREGIST/iPad/0a1b2c").status, 200);
    EXPECT_TRUE(tree().pushTokens(kStorageEndpointDemo).empty());
    // The device name is checked as well: "Tablet" is refused as a bad request.
    EXPECT_EQ(send("POST", "/TOKENREGIST/Tablet/0a1b2c").status, 400);
}

TEST_F(StorageEndpointTest, SearchAnswersCsvRowsOfTheHitsBelowTheFolder) {
    // The comma in the name forces quoting in the CSV answer. Of the other files, report3 lies
    // outside the searched folder and report-shared in the other tree, so two hits remain.
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/Report, final.txt", "r1");
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/sub/report2.txt", "r2");
    tree().addFile(kStorageEndpointDemo, "/FILE/other/report3.txt", "r3");
    emu::NodeAttributes byAlice;
    byAlice.author = "alice";
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/notes.txt", "n", byAlice);
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/team/report-shared.txt", "s");

    // The keyword is in capitals and the names are not, so case must not matter. The range header
    // is not applied: the rows come whole with status 200.
    auto response = send("GET", "/SEARCH/docs?filename=REPORT",
                         {{"x-qvr-css-version", "4.0.0"}, {"range", "bytes=0-10"}});
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "text/csv; charset=utf-8");
    auto rows = csvRows(response.body);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) EXPECT_EQ(row.size(), 23u);
    // Columns are found by position, counted from 0: 2 is the name, 3 the size, 4 the type, 8 the
    // full path and 12 the key.
    EXPECT_EQ(rows[0][2], "Report, final.txt");
    EXPECT_EQ(rows[0][3], "2");
    EXPECT_EQ(rows[0][4], "file");
    EXPECT_EQ(rows[0][8], "/docs/Report, final.txt");
    EXPECT_EQ(rows[0][12], tree().find(kStorageEndpointDemo, "/FILE/docs/Report, final.txt")->key);
    EXPECT_EQ(rows[1][8], "/docs/sub/report2.txt");

    // The keyword is part of a display name. The file stores the author's id alone, so the name
    // has to come from the account before it is compared.
    auto byAuthor = csvRows(send("GET", "/SEARCH/docs?authname=Alice%20Ex").body);
    ASSERT_EQ(byAuthor.size(), 1u);
    EXPECT_EQ(byAuthor[0][2], "notes.txt");
    EXPECT_EQ(byAuthor[0][6], "Alice Example");

    // Without a folder in the target the search covers the shared tree from its root.
    auto shared = csvRows(send("GET", "/SHARESEARCH?filename=report").body);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0][8], "/team/report-shared.txt");
    EXPECT_EQ(send("GET", "/SEARCH/none?filename=x").status, 404);
}

TEST_F(StorageEndpointTest, SearchKeywordsArePercentDecodedOnce) {
    for (const char* name : {"R&D.txt", "a=b.txt", "c+d.txt", "c d.txt", "why?.txt", "100%25.txt"})
        tree().addFile(kStorageEndpointDemo, std::string("/FILE/docs/") + name, "x");
    struct Case {
        const char* query;
        std::vector<std::string> names;
    };
    // Each keyword contains a character that has a meaning in a query and must arrive as plain
    // text. "c%2Bd" is "c+d" and must not find "c d.txt", and "0%2525" is decoded once to "0%25".
    // The last row finds nothing because names are searched, not paths: "docs/" is part of the
    // path alone.
    for (const Case& c : {Case{"filename=R%26D", {"R&D.txt"}}, Case{"filename=a%3Db", {"a=b.txt"}},
                          Case{"filename=c%2Bd", {"c+d.txt"}}, Case{"filename=c%20d", {"c d.txt"}},
                          Case{"filename=y%3F", {"why?.txt"}}, Case{"filename=0%2525", {"100%25.txt"}},
                          Case{"filename=docs%2F", {}}}) {
        SCOPED_TRACE(c.query);
        auto response = send("GET", std::string("/SEARCH/docs?") + c.query);
        ASSERT_EQ(response.status, 200);
        std::vector<std::string> names;
        for (const auto& row : csvRows(response.body)) names.push_back(row[2]);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(StorageEndpointTest, ChatRoomsAndAccessListsFollowTheMembers) {
    tree().addFolder(kStorageEndpointDemo, "/SHAREFOLDER/Sales/Team");
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Sales/Team/chat1.txt", "hi");
    tree().addFolder(kStorageEndpointDemo, "/SHAREFOLDER/Open");
    tree().setChatRoom("DEMO", "/Sales/Team");
    tree().setChatRoom("DEMO", "/Open");
    // This room gets a member list with demo alone, while "/Open" gets none; that difference is
    // behind the results below.
    tree().setAcl("DEMO", "/Sales/Team", {{"demo", "Demo User", "1"}});

    auto demoRooms = csvRows(send("GET", "/CHATROOMLIST", {{"x-qvr-app-type", "folder"}}).body);
    ASSERT_EQ(demoRooms.size(), 2u);
    EXPECT_EQ(demoRooms[0][8], "/Open");
    EXPECT_EQ(demoRooms[1][8], "/Sales/Team");
    EXPECT_EQ(demoRooms[1][4], "folder");
    auto aliceRooms = csvRows(send("GET", "/CHATROOMLIST", {}, kAlice).body);
    // Alice is not on the list of "/Sales/Team", so that room is left out of her answer rather
    // than refused.
    ASSERT_EQ(aliceRooms.size(), 1u);
    EXPECT_EQ(aliceRooms[0][2], "Open");

    auto members = elements(send("GET", "/ACL/Sales/Team").body, "user");
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]["id"], "demo");
    EXPECT_EQ(members[0]["flg"], "1");
    auto everyone = elements(send("GET", "/ACL/Open").body, "user");
    // A folder without a list of its own answers the company's two users, and they carry no "flg"
    // child.
    ASSERT_EQ(everyone.size(), 2u);
    EXPECT_EQ(everyone[1]["name"], "Alice Example");
    EXPECT_EQ(everyone[1].count("flg"), 0u);

    // A room is answered like a folder listing, with the time of the access in an additional
    // header.
    auto room = send("GET", "/CHATROOM/Sales/Team", {{"x-qvr-api-version", "2.1"}});
    ASSERT_EQ(room.status, 200);
    EXPECT_TRUE(room.header("x-qvr-access-time"));
    EXPECT_NE(room.body.find("<Contents>"), std::string::npos);
    EXPECT_EQ(elements(room.body, "Contents").at(0)["Name"], "chat1.txt");
}

// Every chat request of someone outside a room's member list is refused as a forbidden path; the
// members' own requests pass, and nothing the outsider sent changed the room.
TEST_F(StorageEndpointTest, ChatRequestsAreForTheRoomsMembersAlone) {
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Team/.CHAT./2024/01/m1.txt", "hello");
    tree().setChatRoom("DEMO", "/Team");
    tree().setAcl("DEMO", "/Team", {{"demo", "Demo User", "1"}});
    struct Case {
        std::string method;
        std::string target;
        std::string body;
    };
    // The deletion stands last on purpose: the same rows are sent again as a member, and the reads
    // before it need the message to be there.
    const std::vector<Case> cases = {
        {"GET", "/CHATROOM/Team", ""},
        {"GET", "/CHATROOM/Team/.CHAT./2024/01", ""},
        {"GET", "/CHATPLAIN/Team/.CHAT./2024/01/m1.txt", ""},
        {"GET", "/CHATSEARCH/Team/.CHAT.?filename=m1", ""},
        {"POST", "/CHATPLAIN/Team/.CHAT./2024/01/m2.txt", "written"},
        {"DELETE", "/CHATPLAIN/Team/.CHAT./2024/01/m1.txt", ""},
    };
    auto request = [&](const Case& c, const emu::UserRef& user) {
        return raw(c.method, c.target,
                   {{"Date", "Mon, 01 Jan 2024 00:00:00 GMT"}, {"Authorization", authorization(user)},
                    {"X-Device-Id", "dev-1"}, {"x-qvr-app-type", "file"}},
                   c.body);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const auto refused = request(c, kAlice);
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(codeOf(refused), "PE010");
    }
    // Checked between the two rounds, while just the outsider has written and deleted: the message
    // is intact and the second one was not created.
    EXPECT_EQ(tree().content(kStorageEndpointDemo, "/SHAREFILE/Team/.CHAT./2024/01/m1.txt"), "hello");
    EXPECT_FALSE(tree().find(kStorageEndpointDemo, "/SHAREFOLDER/Team/.CHAT./2024/01/m2.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        EXPECT_EQ(request(c, kStorageEndpointDemo).status, 200);
    }
    // The member's deletion took effect, so the 200 above was not an empty answer.
    EXPECT_FALSE(tree().find(kStorageEndpointDemo, "/SHAREFOLDER/Team/.CHAT./2024/01/m1.txt"));

    // A room without a member list is the whole company's.
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Open/.CHAT./2024/01/m1.txt", "hi all");
    tree().setChatRoom("DEMO", "/Open");
    EXPECT_EQ(send("GET", "/CHATPLAIN/Open/.CHAT./2024/01/m1.txt", {}, kAlice).status, 200);
}

// A room's messages are shared files too: the shared-file routes that reach them (by path, by
// id, in a header, or a search from above the room) are for the room's members alone, and what a
// member writes there through them is written in the member's own name.
TEST_F(StorageEndpointTest, TheSharedFileRoutesReachARoomsMessagesForItsMembersAlone) {
    const auto message = tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Team/.CHAT./2024/01/m1.txt", "hello");
    tree().setChatRoom("DEMO", "/Team");
    tree().setAcl("DEMO", "/Team", {{"demo", "Demo User", "1"}});
    struct Case {
        std::string method;
        std::string target;
        HeaderList headers;
        std::string body;
    };
    // The room's message is reached in several ways: by path, by key, through the folders, through
    // a search, and as the source of a copy, a move or a web link, where it is named in a header
    // and the target looks harmless. Each way has to find out that the node belongs to a room.
    const std::vector<Case> cases = {
        {"GET", "/SHAREFILE/Team/.CHAT./2024/01/m1.txt", {}, ""},
        {"GET", message.key, {}, ""},
        {"GET", message.key + "?thumbnail=75x75", {}, ""},
        {"GET", "/SHAREFOLDER/Team/.CHAT./2024/01", {}, ""},
        {"GET", "/SHAREFOLDER/Team/.CHAT.", {}, ""},
        {"GET", "/SHARESEARCH/Team/.CHAT.?filename=m1", {}, ""},
        {"PUT", "/SHAREFILE/Team/.CHAT./2024/01/m1.txt", {{"x-qvr-author", "demo"}}, "forged"},
        {"POST", "/SHAREFILE/Team/.CHAT./2024/01/m2.txt", {{"x-qvr-author", "demo"}}, "forged"},
        {"DELETE", message.key, {}, ""},
        {"DELETE", "/SHAREFILE/Team/.CHAT./2024/01/m1.txt", {}, ""},
        {"PUT", "/SHAREFILE/Team/copy.txt", {{"x-qvr-copy-src", message.key}}, ""},
        {"PUT", "/SHAREFILE/Team/moved.txt", {{"x-qvr-move-src", "/SHAREFILE/Team/.CHAT./2024/01/m1.txt"}}, ""},
        {"POST", "/MAKEURL", {{"x-qvr-makeurl-file", "/SHAREFILE/Team/.CHAT./2024/01/m1.txt"}}, ""},
        {"POST", "/MAKEURL", {{"x-qvr-makeurl-file", message.key}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        HeaderList headers = {{"Date", "Mon, 01 Jan 2024 00:00:00 GMT"},
                              {"Authorization", authorization(kAlice)},
                              {"x-qvr-app-type", "file"}};
        // The headers of the row go behind the common ones; they hold the source or the claimed
        // author.
        headers.insert(headers.end(), c.headers.begin(), c.headers.end());
        const auto refused = raw(c.method, c.target, headers, c.body);
        EXPECT_EQ(refused.status, 403) << refused.body;
        EXPECT_EQ(codeOf(refused), "PE010");
    }
    // None of the refused requests left a trace: the text is unchanged and there is no second
    // message, no copy and no link.
    EXPECT_EQ(tree().content(kStorageEndpointDemo, "/SHAREFILE/Team/.CHAT./2024/01/m1.txt"), "hello");
    EXPECT_FALSE(tree().find(kStorageEndpointDemo, "/SHAREFILE/Team/.CHAT./2024/01/m2.txt"));
    EXPECT_FALSE(tree().find(kStorageEndpointDemo, "/SHAREFILE/Team/copy.txt"));
    EXPECT_TRUE(tree().webLinks().empty());

    // A search from above the room answers, without the room's messages for an outsider.
    const auto outsider = send("GET", "/SHARESEARCH/?filename=m1", {}, kAlice);
    ASSERT_EQ(outsider.status, 200);
    EXPECT_TRUE(csvRows(outsider.body).empty()) << outsider.body;
    EXPECT_EQ(csvRows(send("GET", "/SHARESEARCH/?filename=m1").body).size(), 1u);

    // A member reads by path and by id, and a write names the member whatever the headers say.
    EXPECT_EQ(send("GET", "/SHAREFILE/Team/.CHAT./2024/01/m1.txt").body, "hello");
    EXPECT_EQ(send("GET", message.key).body, "hello");
    // The request is demo's, but its headers name alice as the author; the node must carry demo's
    // id and name.
    const auto written = raw("PUT", "/SHAREFILE/Team/.CHAT./2024/01/m1.txt",
                             {{"Authorization", authorization(kStorageEndpointDemo)},
                              {"x-qvr-app-type", "file"},
                              {"x-qvr-author", "alice"},
                              {"x-qvr-authorname", "Alice%20Example"}},
                             "edited");
    ASSERT_EQ(written.status, 200) << written.body;
    const auto node = tree().find(kStorageEndpointDemo, "/SHAREFILE/Team/.CHAT./2024/01/m1.txt");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->attributes.author, "demo");
    EXPECT_EQ(node->attributes.authorName, "Demo User");
}

// A path segment or a header text that is not UTF-8 is refused (400), and neither it nor anything
// else stops the emulator answering later requests, of this user or of another.
TEST_F(StorageEndpointTest, TextsThatAreNotUtf8AreRefusedAndLaterRequestsStillAnswer) {
    tree().addFolder(kStorageEndpointDemo, "/SHAREFOLDER/Open");
    tree().setChatRoom("DEMO", "/Open");
    struct Case {
        std::string method;
        std::string target;
        HeaderList headers;
    };
    // Bad bytes come in path segments, in percent-coded header values and, in the last row, as a
    // raw byte in a header. The sequences cover bytes that cannot start a character, overlong
    // forms and a surrogate.
    const std::vector<Case> cases = {
        {"POST", "/FILE/%FF%FE", {}},
        {"POST", "/FOLDER/%C0%AF", {}},  // an overlong "/"
        {"POST", "/FOLDER/%E0%80%AF", {}},  // an overlong "/" in three bytes
        {"POST", "/FILE/a.txt", {{"x-qvr-authorname", "%FF"}}},
        {"POST", "/FILE/b.txt", {{"x-qvr-ownername", "%ED%A0%80"}}},  // a surrogate
        {"POST", "/CHATPLAIN/Open/.CHAT./2024/01/m.txt", {{"X-Device-Id", "dev\xff"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        HeaderList headers = {{"Authorization", authorization(kStorageEndpointDemo)}, {"x-qvr-app-type", "file"}};
        headers.insert(headers.end(), c.headers.begin(), c.headers.end());
        const auto refused = raw(c.method, c.target, headers, "body");
        EXPECT_EQ(refused.status, 400) << refused.body;
        // Every later request of every user still answers, and changes the tree.
        const std::string later = "/SHAREFILE/Open/later-" + std::to_string(&c - cases.data()) + ".txt";
        // The number in the path is the row's index, worked out from the address of the row, so c
        // must stay a reference into the vector. A fresh name in each round shows that this
        // round's write arrived, and not an earlier one.
        EXPECT_EQ(raw("POST", later, {{"Authorization", authorization(kAlice)}, {"x-qvr-app-type", "file"}}, "later")
                      .status,
                  200);
        EXPECT_EQ(send("GET", "/SHAREFOLDER/Open").status, 200);
        EXPECT_TRUE(tree().find(kStorageEndpointDemo, later));
    }
    // A refused upload leaves no file, also where the path was fine and just a header was not.
    EXPECT_FALSE(tree().find(kStorageEndpointDemo, "/FILE/a.txt"));
    EXPECT_FALSE(tree().find(kStorageEndpointDemo, "/SHAREFILE/Open/.CHAT./2024/01/m.txt"));
    // Well-formed UTF-8, percent-coded or not, still passes.
    EXPECT_EQ(raw("POST", "/SHAREFILE/Open/%E8%A8%88%E7%94%BB.txt",
                  {{"Authorization", authorization(kStorageEndpointDemo)},
                   {"x-qvr-app-type", "file"},
                   {"x-qvr-authorname", "%E5%B1%B1%E7%94%B0"}},
                  "plan")
                  .status,
              200);
    // The tree is asked with the decoded bytes: the six percent codes of the name stand for two
    // characters of three bytes each.
    const auto planned = tree().find(kStorageEndpointDemo, "/SHAREFILE/Open/\xe8\xa8\x88\xe7\x94\xbb.txt");
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->attributes.authorName, "\xe5\xb1\xb1\xe7\x94\xb0");
}

// A message is written by the signed-in user: author headers naming someone else change nothing,
// on the first write (POST) as on a rewrite (PUT).
TEST_F(StorageEndpointTest, AChatMessagesAuthorIsTheSignedInUser) {
    tree().addFolder(kStorageEndpointDemo, "/SHAREFOLDER/Open");
    tree().setChatRoom("DEMO", "/Open");
    const std::string target = "/CHATPLAIN/Open/.CHAT./2024/01/m.txt";
    struct Case {
        std::string method;
        emu::UserRef writer;
        std::string claimed;
        std::string claimedName;
        std::string author;
        std::string authorName;
    };
    // The claims go both ways: alice writes as demo, then demo rewrites as alice. The rewrite also
    // changes the stored author from alice to demo, so the author is the last writer and not the
    // first.
    for (const Case& c :
         {Case{"POST", kAlice, "demo", "Demo%20User", "alice", "Alice Example"},
          Case{"PUT", kStorageEndpointDemo, "alice", "Alice%20Example", "demo", "Demo User"}}) {
        SCOPED_TRACE(c.method);
        const auto written = raw(c.method, target,
                                 {{"Authorization", authorization(c.writer)},
                                  {"x-qvr-app-type", "file"},
                                  {"x-qvr-author", c.claimed},
                                  {"x-qvr-authorname", c.claimedName}},
                                 "as someone else");
        ASSERT_EQ(written.status, 200) << written.body;
        const auto node = tree().find(kStorageEndpointDemo, "/SHAREFOLDER/Open/.CHAT./2024/01/m.txt");
        ASSERT_TRUE(node);
        EXPECT_EQ(node->attributes.author, c.author);
        EXPECT_EQ(node->attributes.authorName, c.authorName);
    }
}

// A message of a room in the trash is deleted for good, and the answer says so.
TEST_F(StorageEndpointTest, DeletingAMessageOfARoomInTheTrashSucceeds) {
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Projects/Team/.CHAT./2024/01/m1.txt", "hello");
    tree().setChatRoom("DEMO", "/Projects/Team");
    // The whole room folder moves to the trash of Projects, which puts the message at the path
    // built below.
    ASSERT_EQ(send("DELETE", "/SHAREFOLDER/Projects/Team").status, 200);
    const std::string message = "/Projects/.Trash./Team/.CHAT./2024/01/m1.txt";
    ASSERT_TRUE(tree().find(kStorageEndpointDemo, "/SHAREFOLDER" + message));
    // The message lies in a trash already, so this deletes it for good; there is then no node left
    // to describe, and the answer must still be 200.
    EXPECT_EQ(send("DELETE", "/CHATPLAIN" + message).status, 200);
    EXPECT_FALSE(tree().find(kStorageEndpointDemo, "/SHAREFOLDER" + message));
}

// A room its member deletes goes to the trash with its member list and stays a room there: an
// outsider reads nothing of it and cannot delete it for good; its member can, and then nothing of
// the room is left. A copy a member puts over a room is written in the member's own name.
TEST_F(StorageEndpointTest, ARoomInTheTrashKeepsItsMembersAndACopyOverARoomIsTheMembers) {
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Eng/Team/.CHAT./2024/01/m1.txt", "hello");
    tree().setChatRoom("DEMO", "/Eng/Team");
    tree().setAcl("DEMO", "/Eng/Team", {{"demo", "Demo User", "1"}});
    // The message in demo's personal tree bears alice's name, and the copy below claims her in its
    // headers too. Neither may reach the room: the copied message must name demo, who sent the
    // request.
    tree().addFile(kStorageEndpointDemo, "/FILE/mine/.CHAT./2024/01/m9.txt", "planted",
                   emu::NodeAttributes{.author = "alice", .authorName = "Alice Example"});
    const auto over = send("PUT", "/SHAREFOLDER/Eng/Team",
                           {{"x-qvr-copy-src", "/FOLDER/mine"},
                            {"x-qvr-uptype", "0"},
                            {"x-qvr-author", "alice"},
                            {"x-qvr-authorname", "Alice%20Example"}});
    ASSERT_EQ(over.status, 200) << over.body;
    const auto planted = tree().find(kStorageEndpointDemo, "/SHAREFILE/Eng/Team/.CHAT./2024/01/m9.txt");
    ASSERT_TRUE(planted);
    EXPECT_EQ(planted->attributes.author, "demo");
    EXPECT_EQ(planted->attributes.authorName, "Demo User");

    ASSERT_EQ(send("DELETE", "/SHAREFOLDER/Eng/Team").status, 200);
    const std::string trashed = "/Eng/.Trash./Team";
    // The member list is found under the new path and no longer under the old one. If it stayed
    // behind, the trashed room would have no list and, as with other rooms, be open to the whole
    // company.
    const auto members = tree().acl("DEMO", trashed);
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 1u);
    EXPECT_EQ(members->front().userId, "demo");
    EXPECT_FALSE(tree().acl("DEMO", "/Eng/Team"));
    ASSERT_EQ(tree().chatRooms(kStorageEndpointDemo).size(), 1u);
    EXPECT_EQ(tree().chatRooms(kStorageEndpointDemo).front().fullPath, trashed);
    EXPECT_TRUE(tree().chatRooms(kAlice).empty());
    // The same outsider tries the trashed room through the shared-file routes and through the chat
    // route, for reading and for deleting.
    for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/SHAREFILE" + trashed + "/.CHAT./2024/01/m1.txt"},
             {"GET", "/CHATPLAIN" + trashed + "/.CHAT./2024/01/m1.txt"},
             {"GET", "/SHAREFOLDER" + trashed + "/.CHAT./2024/01"},
             {"DELETE", "/SHAREFOLDER" + trashed},
             {"DELETE", "/CHATPLAIN" + trashed + "/.CHAT./2024/01/m1.txt"}}) {
        SCOPED_TRACE(method + " " + target);
        const auto refused = send(method, target, {}, kAlice);
        EXPECT_EQ(refused.status, 403) << refused.body;
        EXPECT_EQ(codeOf(refused), "PE010");
    }
    EXPECT_EQ(tree().content(kStorageEndpointDemo, "/SHAREFILE" + trashed + "/.CHAT./2024/01/m1.txt"), "hello");

    // Deleting from the trash must remove three things together: the folder, its member list and
    // its mark as a room. A list left over would apply to a later folder at the same path.
    ASSERT_EQ(send("DELETE", "/SHAREFOLDER" + trashed).status, 200);
    EXPECT_FALSE(tree().find(kStorageEndpointDemo, "/SHAREFOLDER" + trashed));
    EXPECT_FALSE(tree().acl("DEMO", trashed));
    EXPECT_TRUE(tree().chatRooms(kStorageEndpointDemo).empty());
}

TEST_F(StorageEndpointTest, PathEscapesAreRefused) {
    // The file lies in the data folder itself, outside the users' trees, so a path that climbed
    // out would have something to reach.
    std::ofstream(dir / "outside.txt") << "outside";
    tree().addFile(kAlice, "/FILE/private.txt", "alice only");
    const auto alicesFile = tree().find(kAlice, "/FILE/private.txt");
    // Slashes hidden in a segment, parent steps written plainly and percent-coded, a malformed
    // escape and a "." segment. The expected answer is 400 and not 404: the path is refused for
    // its form before anything is looked up.
    const std::string targets[] = {
        "/FILE/..%2F..%2F..%2Foutside.txt",
        "/FILE/docs/../../../../outside.txt",
        "/FILE/%2E%2E/%2E%2E/outside.txt",
        "/FOLDER/a%2Fb",
        "/FILE/%zz",
        "/FILE/./a.txt",
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        auto response = send("GET", target);
        EXPECT_EQ(response.status, 400);
        EXPECT_EQ(codeOf(response), "InvalidArgument");
    }
    tree().addFile(kStorageEndpointDemo, "/FILE/a.txt", "mine");
    // Paths in the source headers go through the same check as the target, for a copy here and for
    // a move below.
    auto copy = send("PUT", "/FILE/b.txt", {{"x-qvr-copy-src", "/FILE/../../../../outside.txt"}});
    EXPECT_EQ(copy.status, 400);
    EXPECT_EQ(send("PUT", "/FILE/..%2Fescaped.txt", {{"x-qvr-copy-src", "/FILE/a.txt"}}).status, 400);
    EXPECT_EQ(
        send("PUT", "/FILE/x.txt", {{"x-qvr-move-src", "/FILE/%2E%2E/%2E%2E/%2E%2E/%2E%2E/outside.txt"}})
            .status,
        400);
    // Another user's object id does not reach into their tree.
    EXPECT_EQ(send("GET", "/FILE/" + alicesFile->id).status, 404);
    // Ids are looked up in the tree of the user who asks, so the id of a file of alice's is simply
    // unknown to demo, for deleting as for reading.
    EXPECT_EQ(send("DELETE", "/FILE/" + alicesFile->id).status, 404);
    EXPECT_EQ(tree().content(kAlice, "/FILE/private.txt"), "alice only");
}

// Reporting the storage use, every answer to the user says what the personal tree holds now, of
// the account's space, in place of a fixed figure.
TEST_F(StorageEndpointTest, AnswersReportTheStorageTheUserHolds) {
    // The header reads used/total. With the reporting on, the first number is replaced by the
    // bytes held, 5 and later 2005, and the total 10737418240 is kept.
    service->setPolicyHeaders({{"X-Qvr-Storage", "1288490188/10737418240"}});
    service->setReportsStorageUse(true);
    tree().addFile(kStorageEndpointDemo, "/FILE/a.txt", "12345");
    tree().addFile(kStorageEndpointDemo, "/SHAREFILE/Projects/plan.txt", "not counted");
    EXPECT_EQ(send("GET", "/FOLDER").header("X-Qvr-Storage"), "5/10737418240");
    tree().addFile(kStorageEndpointDemo, "/FILE/docs/b.bin", std::string(2000, 'x'));
    auto response = send("GET", "/FILE/a.txt");
    EXPECT_EQ(response.header("X-Qvr-Storage"), "2005/10737418240");
    // Counted over the whole list, because header() gives one value and would not show a second
    // header of the same name.
    long count = 0;
    for (const auto& header : response.headers) count += header.first == "X-Qvr-Storage" ? 1 : 0;
    EXPECT_EQ(count, 1) << "the fixed figure is left out";
}

TEST_F(StorageEndpointTest, AnswersCarryThePolicyHeaders) {
    // Without the reporting the given text goes out unchanged. The third target does not exist, so
    // an error answer has to carry these headers as well.
    service->setPolicyHeaders({{"X-Qvr-Storage", "10/100"}});
    tree().addFile(kStorageEndpointDemo, "/FILE/a.txt", "a");
    for (const auto& target : {"/FOLDER", "/FILE/a.txt", "/FILE/none.txt"}) {
        SCOPED_TRACE(target);
        auto response = send("GET", target);
        EXPECT_EQ(response.header("X-Qvr-Storage"), "10/100");
        EXPECT_EQ(response.header("x-qvr-accept-api-version"), "2.2.0");
    }
}

}  // namespace
