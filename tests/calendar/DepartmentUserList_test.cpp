// The department user list: the merge of user and membership records, and the request against the
// emulator (its path, headers and token; failures give an empty list; no token or no sign-in
// sends nothing).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Classes/calendar/DepartmentUserList.h"
#include "tests/support/SourcePaths.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "tests/calendar/CalendarTestSupport.h"
#include "tests/emulator/RawClient.h"
#include "tools/emulator/DepartmentUsers.h"
#include "tools/emulator/RequestLog.h"

namespace {

// Exercises the department user list on two levels: the parse and merge of an XML body on its own,
// and the fetch that asks a local emulator server for such a body. The merge tests build bodies
// from userElement() and answer() and compare the ids that come out. The fetch tests share a
// fixture that signs in, plants a canned answer under one path prefix and then reads back the
// requests the server recorded. The two tests at the end plant no answer but set up the emulator's
// own route, so its accounts, folders and header checks decide the outcome.
const char* const kNamespace = "urn:test:protocol";

// Users and memberships share this one shape, and the element name alone tells them apart. The
// values go in unescaped, so an id or name holding a markup character would break the body.
std::string userElement(const char* element, const std::string& id, const std::string& name = "",
                        const std::string& key = "") {
    return std::string("<") + element + "><user_id>" + id + "</user_id><user_nm>" + name + "</user_nm><user_key>" +
           key + "</user_key></" + element + ">";
}

// The namespace stands as the default one on the root, so the records inherit it. A body built
// with another namespace therefore merges to nothing.
std::string answer(const std::string& records, const std::string& ns = kNamespace) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Result xmlns=\"" + ns + "\">" + records + "</Result>";
}

// Keeps order and duplicates, since the cases compare both. An absent id shows as "?" and so fails
// the comparison instead of dropping out unseen.
std::vector<std::string> ids(const CompanionList& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c->user_id().value_or("?"));
    return out;
}

TEST(DepartmentUserListMerge, MembershipsOrderTheUsers) {
    // The users stand in the order A, B, C, so a result of C, A can only come from the order of
    // the memberships.
    const std::string abc = userElement("ResultInfo", "A", "Ann") + userElement("ResultInfo", "B", "Bob") +
                            userElement("ResultInfo", "C", "Cal");
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> expected;
    };
    // The merge walks the memberships, cuts each id at its first bar and looks up the user. "C|x"
    // and "A|y" give C, then A, while B has no membership and is left out. "A|x" and "A|y" give A
    // twice, and "Z|x" finds no user and adds nothing.
    const std::vector<Case> cases = {
        {"memberships order",
         answer(abc + userElement("ResultGroupInfo", "C|x") + userElement("ResultGroupInfo", "A|y")),
         {"C", "A"}},
        {"an id without a bar is whole", answer(abc + userElement("ResultGroupInfo", "B")), {"B"}},
        {"only the first bar cuts", answer(abc + userElement("ResultGroupInfo", "A|x|y")), {"A"}},
        {"one user in two memberships",
         answer(userElement("ResultInfo", "A") + userElement("ResultGroupInfo", "A|x") +
                userElement("ResultGroupInfo", "A|y")),
         {"A", "A"}},
        {"memberships without users", answer(userElement("ResultGroupInfo", "Z|x")), {}},
        {"users without memberships", answer(abc), {}},
        {"membership records are never returned",
         answer(userElement("ResultGroupInfo", "A|x") + userElement("ResultInfo", "A")),
         {"A"}},
        {"no namespace", "<Result>" + abc + userElement("ResultGroupInfo", "A|x") + "</Result>", {}},
        {"another namespace", answer(abc + userElement("ResultGroupInfo", "A|x"), "urn:other"), {}},
        {"empty body", "", {}},
        {"not XML", "<Result xmlns=\"urn:test:protocol\"><ResultInfo>", {}},
        {"a server error body", "<Error><Code>NotFound</Code><Message>x</Message></Error>", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(parseDepartmentUserList(c.body, kNamespace)), c.expected) << c.what;
    }
    // Missing children read as empty texts; a user matched twice is the same record.
    auto list = parseDepartmentUserList(
        answer("<ResultInfo><user_id>A</user_id></ResultInfo>" + userElement("ResultGroupInfo", "A|x") +
               userElement("ResultGroupInfo", "A|z")),
        kNamespace);
    // Asserted rather than expected, because the indexes below would run past the end of a shorter
    // list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->user_nm(), "");
    EXPECT_EQ(list[0]->user_key(), "");
    EXPECT_EQ(list[0], list[1]);
}

class DepartmentUserListFetchTest : public caltest::GroupwareServerTest {
protected:
    void SetUp() override {
        caltest::GroupwareServerTest::SetUp();
        // Signed in online, as the application delegate marks it after the sign-in.
        manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedInOnline);
    }
    // Used both to plant answers and to pick requests out of the log, so the two cover the same
    // paths. The kigyo id and the folder id follow it, parted by a slash.
    const std::string prefix = "/Varnholt/KemServlet/Manager/Organize/";
    std::string kigyo() const { return *commonAppDelegate::configDefine()->kigyoID(); }
    // The answer stays planted until the next call replaces it or clearFaults() removes it. The
    // fault mechanism also serves good answers: with status 200 it is simply a canned body.
    void answerWith(int status, const std::string& body) {
        emu::Fault fault;
        fault.status = status;
        fault.body = body;
        fault.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
        server_->server().setFault(prefix, fault);
    }
    // The fetch reads its answer with the brand's namespace, so bodies planted for it are built
    // with this one and not with kNamespace.
    std::string ns() const { return BrandSettings::shared()->protocolNamespace(); }
};

TEST_F(DepartmentUserListFetchTest, RequestCarriesTheTokenAndMergesTheAnswer) {
    ASSERT_FALSE(kigyo().empty());
    // The users come as bob, ann and the memberships as ann, bob, so the expected order shows that
    // the fetch runs the same merge as the parse tests.
    answerWith(200, answer(userElement("ResultInfo", "bob", "Bob", "kb") +
                               userElement("ResultInfo", "ann", "Ann", "ka") +
                               userElement("ResultGroupInfo", "ann|" + sales_) +
                               userElement("ResultGroupInfo", "bob|" + sales_),
                           ns()));
    auto list = fetchDepartmentUserList(kigyo(), sales_);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"ann", "bob"}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->user_nm(), "Ann");
    EXPECT_EQ(list[0]->user_key(), "ka");
    auto requests = requestsTo(prefix);
    // One fetch sends one request. The assertion also guards requests[0] below.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, prefix + kigyo() + "/" + sales_);
    EXPECT_EQ(requests[0].header("Organize-Type"), "OJVWY-CDVJSV");
    // The whole header value is the token as configured, with no scheme word in front of it.
    EXPECT_EQ(requests[0].header("Authorization"), BrandSettings::shared()->departmentListToken());
}

TEST_F(DepartmentUserListFetchTest, FailuresGiveTheEmptyList) {
    // A well-formed body with a matching user and membership, so an empty list in the loop can
    // only be due to the status.
    const std::string users =
        answer(userElement("ResultInfo", "ann", "Ann") + userElement("ResultGroupInfo", "ann|x"), ns());
    for (int status : {500, 404, 400, 401}) {
        answerWith(status, users);  // an error answer that happens to hold records is not read
        EXPECT_TRUE(fetchDepartmentUserList(kigyo(), sales_).empty()) << status;
    }
    server_->server().clearFaults();
    EXPECT_TRUE(fetchDepartmentUserList(kigyo(), sales_).empty());  // no such route here: 404
    // Here the status is good and the body is not, which is the other way to end with an empty
    // list.
    answerWith(200, "not xml at all");
    EXPECT_TRUE(fetchDepartmentUserList(kigyo(), sales_).empty());
}

TEST_F(DepartmentUserListFetchTest, NothingIsSentWithoutTokenSignInOrKeys) {
    // A good answer lies ready, so a request sent by mistake would bring back ann and also show in
    // the log.
    answerWith(200, answer(userElement("ResultInfo", "ann") + userElement("ResultGroupInfo", "ann|x"), ns()));
    EXPECT_TRUE(fetchDepartmentUserList(kigyo(), "").empty());
    EXPECT_TRUE(fetchDepartmentUserList("", sales_).empty());
    // The log is not cleared between the two calls, so this one check covers the empty folder and
    // the empty kigyo id.
    EXPECT_TRUE(requestsTo(prefix).empty());

    // A brand file without the token.
    std::ifstream in(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json");
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string token = BrandSettings::shared()->departmentListToken();
    // The token must stand in the sample file exactly as the settings return it. If find() gave
    // npos, replace() would throw std::out_of_range.
    json.replace(json.find(token), token.size(), "");
    useBrandSettings(json);
    ASSERT_TRUE(BrandSettings::shared()->departmentListToken().empty());
    EXPECT_TRUE(fetchDepartmentUserList(kigyo(), sales_).empty());
    EXPECT_TRUE(requestsTo(prefix).empty());
    // The token has to be back before the signed-out check. Without it the fetch would hold the
    // request back for the token's sake, and the sign-in status would prove nothing.
    useSampleBrandSettings("1.0.0");

    // Signed out.
    manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
    EXPECT_TRUE(fetchDepartmentUserList(kigyo(), sales_).empty());
    EXPECT_TRUE(requestsTo(prefix).empty());
}

// A failed request in debug mode leaves a request file; the department-list token is masked
// there as the user's authorization is.
TEST_F(DepartmentUserListFetchTest, TheDebugRequestFileHoldsNoToken) {
    commonAppDelegate::cloudSrv()->storage()->config()->setIsDebugMode(true);
    answerWith(500, "<Error>server trouble</Error>");
    EXPECT_TRUE(fetchDepartmentUserList(kigyo(), sales_).empty());
    const std::string token = BrandSettings::shared()->departmentListToken();
    // Searching for an empty string succeeds at position 0, so an empty token would fail the check
    // in the loop for the wrong reason.
    ASSERT_FALSE(token.empty());
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
        if (!entry.is_regular_file() || entry.path().filename().string().find("ErrorCode-500") == std::string::npos) {
            continue;
        }
        ++files;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The path and both header names must be in the file. They show that it describes this
        // request with its headers, so the token's absence means it was masked and not that the
        // header was left out.
        EXPECT_NE(text.find("/Varnholt/KemServlet/Manager/Organize/"), std::string::npos) << text;
        EXPECT_NE(text.find("Organize-Type"), std::string::npos) << text;
        EXPECT_NE(text.find("Authorization"), std::string::npos) << text;
        EXPECT_EQ(text.find(token), std::string::npos) << text;
    }
    // With no file the loop's checks would never run and the test would pass without having looked
    // at anything.
    EXPECT_EQ(files, 1);
}

// The emulator's own route: members of the folder's access list, or every user without one.
TEST_F(DepartmentUserListFetchTest, EmulatorRouteListsTheMembers) {
    const std::string token = BrandSettings::shared()->departmentListToken();
    emu::DepartmentUsers route(server_->server(), server_->service(), server_->tree(), token, {"ACME"});
    // A folder inside Sales: it has an id of its own, yet the route does not answer for it because
    // it is not on the first level.
    server_->tree().addFolder({"ACME", "ann"}, "/SHAREFOLDER/Sales/Team");
    const std::string team = server_->tree().find({"ACME", "ann"}, "/SHAREFOLDER/Sales/Team")->id;
    struct Case {
        std::string kigyo, folder;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {kigyo(), sales_, {"ann", "bob"}},
        {kigyo(), engineering_, {"ann", "bob", "cal"}},
        {kigyo(), team, {}},            // not a first-level folder: 404
        {kigyo(), "nosuchfolder", {}},  // 404
        {"K0000000000", sales_, {}},    // another company: 404
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(fetchDepartmentUserList(c.kigyo, c.folder)), c.expected) << c.folder;
    }
    auto list = fetchDepartmentUserList(kigyo(), sales_);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->user_nm(), "Bob");
    EXPECT_EQ(list[1]->user_key(), server_->service().account("ACME", "bob")->ids.userKey);
}

TEST_F(DepartmentUserListFetchTest, EmulatorRouteNeedsTheTokenAndTheType) {
    const std::string token = BrandSettings::shared()->departmentListToken();
    emu::DepartmentUsers route(server_->server(), server_->service(), server_->tree(), token, {"ACME"});
    // Speaks raw HTTP so that single headers can be left out, which the fetch gives no way to do.
    // No answer at all reads as status 0 and matches none of the expected codes.
    auto status = [&](const std::string& headers) {
        emutest::RawClient client(server_->server().port());
        client.send("GET " + prefix + kigyo() + "/" + sales_ + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                    "Connection: close\r\n\r\n");
        auto answer = client.read();
        return answer ? answer->status : 0;
    };
    EXPECT_EQ(status("Authorization: " + token + "\r\nOrganize-Type: OJVWY-CDVJSV\r\n"), 200);
    EXPECT_EQ(status("Authorization: " + token + "\r\n"), 401);
    EXPECT_EQ(status("Organize-Type: OJVWY-CDVJSV\r\n"), 401);
    // A signed-in user's own authorization does not open this route, even with the right type
    // header.
    EXPECT_EQ(status("Authorization: " + authorizationOf("ann") + "\r\nOrganize-Type: OJVWY-CDVJSV\r\n"), 401);
    // The request log never holds the token.
    for (const auto& request : requestsTo(prefix)) {
        EXPECT_EQ(emu::requestLogLine(request).find(token), std::string::npos);
    }
}

}  // namespace
