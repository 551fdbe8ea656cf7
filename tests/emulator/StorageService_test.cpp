/*
 * Runs the emulator's server in-process and checks the storage service's answers through requests
 * sent to its port. The fixture writes an accounts file to a temporary folder, builds the server
 * from it, attaches the service and starts listening; tests then send requests and compare status,
 * headers and XML with what the service object reports. Control calls such as forced answers,
 * notices and policy headers go straight to that object, while their effect is read from the
 * responses. Accounts, passwords and forced answers are state that lasts through one test, so the
 * order of requests within a test matters. The last test builds its own HTTPS server from the demo
 * accounts.
 */
#include "tools/emulator/StorageService.h"
#include "tests/support/SourcePaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/emulator/RawClient.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/PasswordCipher.h"

namespace {

using emu::HeaderList;
using emutest::RawClient;
using emutest::RawResponse;

// Ends in a slash, so tests append the function and its argument directly, as in "account/demo" or
// "information/1".
const std::string kLogin = "/Storage9/JOVPrivateStorage/";

// The text between <Code> and </Code>; "" when there is none.
std::string storageServiceCodeOf(const RawResponse& response) {
    // The 6 added below is the length of "<Code>". In "<Error><Code>PE001</Code>" the tag is found
    // at 7, the text begins at 13 and the closing tag is at 18, so 5 characters are returned.
    auto begin = response.body.find("<Code>");
    if (begin == std::string::npos) return "";
    begin += 6;
    return response.body.substr(begin, response.body.find("</Code>", begin) - begin);
}

// Reads two hex digits per byte, so "7696" gives the bytes 0x76 and 0x96. A last odd digit is
// dropped, and a pair that does not begin with a number makes std::stoi throw.
std::string hexToBytes(const std::string& hex) {
    std::string bytes;
    // Written as i + 1 < size() rather than i < size() - 1, because the unsigned subtraction would
    // wrap round for an empty string.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

class StorageServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the server is given the folder. The user id "demo" exists in both
        // companies with different passwords, which lets tests prove that an account is found by
        // company and user together. The other users each stand for one special state or spelling.
        std::ofstream(dir / "accounts.json") << R"({"companies": [
            {"code": "DEMO", "users": [
                {"id": "demo", "password": "demo-pass-2024", "name": "Demo <User>"},
                {"id": "a/b?c d", "password": "odd-pass"},
                {"id": "off", "password": "p", "disabled": true},
                {"id": "paused", "password": "p", "suspended": true},
                {"id": "tablet", "password": "p", "devices": ["dev-1"]},
                {"id": "expired", "password": "old-pass", "mustChangePassword": true},
                {"id": "keeper", "password": "k", "policy": {"x-qvr-use-save-password": "1"}}]},
            {"code": "ACME", "users": [{"id": "demo", "password": "acme-pass"}]}]})";
        emu::Options options;
        options.dataDir = dir.str();
        server = std::make_unique<emu::Server>(options);
        brand = emu::Brand::load(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json");
        // The service is attached to the server and given the loaded brand before start(), so its
        // routes are in place when the first request can arrive.
        service = std::make_unique<emu::StorageService>(*server, brand);
        server->start();
    }

    // Asks for the port on each call, so it needs the server that SetUp started. Cookies or other
    // client state are not carried from one call to the next here; what persists between calls is
    // on the server's side.
    RawResponse send(const std::string& method, const std::string& target, const HeaderList& headers,
                     const std::string& body = "") {
        return emutest::exchange(server->port(), method, target, headers, body);
    }

    // The order of this list matters: SignInRefusesByTheAccountsState replaces the Authorization
    // value by its index, 1.
    HeaderList signInHeaders(const std::string& company, const std::string& password,
                             const std::string& device = "dev-0") const {
        return {{"Date", "Mon, 01 Jan 2024 00:00:00 GMT"},
                {"Authorization", "QVR " + brand.clientToken},
                {"KigyoCode", company},
                {"UserPassWord", password},
                {"X-Device-Id", device}};
    }

    // The user goes into the path as given, so a caller must percent-encode an id with reserved
    // characters. The other arguments travel as plain header values.
    RawResponse signIn(const std::string& company, const std::string& encodedUser,
                       const std::string& password, const std::string& device = "dev-0") {
        return send("GET", kLogin + "account/" + encodedUser, signInHeaders(company, password, device));
    }

    // Asks the service object directly, without a request. An unknown account throws with its
    // name, so a mistyped test account fails with a clear message instead of reading an empty
    // result.
    emu::AccountIds ids(const std::string& company, const std::string& user) const {
        auto account = service->account(company, user);
        if (!account) throw std::runtime_error("no account " + company + "/" + user);
        return account->ids;
    }

    // The encrypted form as the client sends it.
    RawResponse changeEncrypted(const std::string& userKey, const std::string& authorization,
                                const std::string& crid, const std::string& body) {
        // The authorization value is sent whole, normally the four joined ids, whereas
        // changeWithHeaders puts "QVR " before its token. The crid in the header must be the one
        // the body was encrypted under, or the server cannot recover the text.
        return send("PUT", kLogin + "changepassword/" + userKey,
                    {{"Date", "Mon, 01 Jan 2024 00:00:00 GMT"},
                     {"Authorization", authorization},
                     {"x-qvr-api-version", "2.2"},
                     {"x-qvr-crid", crid},
                     {"X-Device-Id", "dev-0"}},
                    body);
    }

    // The older form is a GET without a body: both passwords are headers, and the client token
    // takes the place of the account's ids. The user key in the path is then what names the
    // account.
    RawResponse changeWithHeaders(const std::string& userKey, const std::string& oldPassword,
                                  const std::string& newPassword, const std::string& token) {
        return send("GET", kLogin + "changepassword/" + userKey,
                    {{"Date", "Mon, 01 Jan 2024 00:00:00 GMT"},
                     {"Authorization", "QVR " + token},
                     {"x-zym-newpassword", newPassword},
                     {"x-zym-password", oldPassword},
                     {"X-Device-Id", "dev-0"}});
    }

    // Members are destroyed in reverse order: the service goes first, then the server it was built
    // on, and the folder last. Keep this order when adding members, so that nothing loses what it
    // was built from.
    testsupport::TempDir dir;
    emu::Brand brand;
    std::unique_ptr<emu::Server> server;
    std::unique_ptr<emu::StorageService> service;
};

TEST_F(StorageServiceTest, VersionAnswersSmallXmlAndIgnoresTheUnitlessRange) {
    // The range value lacks the "bytes=" unit, so it is no valid HTTP range. The answer must be
    // the whole document with 200, not a 206 part with Content-Range.
    auto response = send("GET", "/Version", {{"range", "0-1048576"}});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(response.body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version xmlns=\"" +
                                 brand.protocolNamespace +
                                 "\"><ServerVersion>2.2.0</ServerVersion></Version>\n");
    EXPECT_EQ(response.header("Content-Range"), std::nullopt);

    // The route matches the exact path; a longer path that merely starts with it is not found.
    EXPECT_EQ(send("GET", "/VersionX", {}).status, 404);
}

TEST_F(StorageServiceTest, SignInAnswersTheAccountWithItsIds) {
    // The notice is set before the sign-in because its version appears in a header and its text
    // inside the answer. The "&" and "<" in it, like those in the user's name, prove that values
    // are escaped in the XML.
    service->setNotice("3", "Maintenance & <news>");
    auto response = signIn("DEMO", "demo", "demo-pass-2024");
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.header("X-Qvr-Informationseq"), "3");
    const emu::AccountIds demo = ids("DEMO", "demo");
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AccountInformationResult xmlns=\"" +
        brand.protocolNamespace + "\"><AccountStatus>0</AccountStatus><UserKey>" + demo.userKey +
        "</UserKey><VarID>" + demo.varId + "</VarID><KigyoID>" + demo.kigyoId + "</KigyoID><JovID>" +
        demo.jovId +
        "</JovID><UsedSpaceSize>0</UsedSpaceSize><VarnholtVersion>2.2.0</VarnholtVersion>"
        "<Information>Maintenance &amp; &lt;news&gt;</Information><SpaceSize>10737418240</SpaceSize>"
        "<UserName>Demo &lt;User&gt;</UserName></AccountInformationResult>\n";
    EXPECT_EQ(response.body, expected);
    // The service can give the same document without a request. The forced-answer test relies on
    // this to start from a real answer and alter it.
    EXPECT_EQ(service->signInAnswer("DEMO", "demo"), expected);

    // Ids are non-empty, distinct per account, free of the ":" that joins them, and stable.
    for (const auto& id : {demo.jovId, demo.varId, demo.kigyoId, demo.userKey}) {
        // The ids are joined with ":" into the authorization value, so an empty id or one holding
        // a colon would make that value ambiguous.
        EXPECT_FALSE(id.empty());
        EXPECT_EQ(id.find(':'), std::string::npos);
    }
    // Both accounts have the user id "demo", so the ids must differ by company. The company id, in
    // contrast, is shared within a company: "tablet" and "demo" of DEMO have the same one.
    const emu::AccountIds acme = ids("ACME", "demo");
    EXPECT_NE(acme.userKey, demo.userKey);
    EXPECT_NE(acme.kigyoId, demo.kigyoId);
    EXPECT_EQ(ids("DEMO", "tablet").kigyoId, demo.kigyoId);
    EXPECT_EQ(service->accountForAuthorization(demo.authorization())->account.userId, "demo");
    EXPECT_EQ(service->accountForAuthorization(acme.authorization())->account.companyCode, "ACME");
    // Four parts in the right shape are not enough; parts that belong to no account must give no
    // result.
    EXPECT_FALSE(service->accountForAuthorization("(null):(null):(null):(null)"));
}

TEST_F(StorageServiceTest, SignInDecodesTheUserIdAndSendsIpTelephonyWhenTheAccountHasIt) {
    // Decodes to "a/b?c d", the id in the accounts file. The slash has to be encoded because the
    // path is split into segments before the id is decoded.
    EXPECT_EQ(signIn("DEMO", "a%2Fb%3Fc%20d", "odd-pass").status, 200);
    // Undecoded, the id names no account; a raw slash makes two segments.
    EXPECT_EQ(signIn("DEMO", "a/b%3Fc%20d", "odd-pass").status, 400);
    // "%2" is a cut-off escape. It is refused as a malformed argument, PE001, and not as an
    // unknown user, which would be PE002.
    EXPECT_EQ(storageServiceCodeOf(signIn("DEMO", "a%2", "odd-pass")), "PE001");

    // Changes the live account, so the next sign-in shows the new values without a restart. The
    // telephony block is expected as the last child, directly before the closing tag.
    service->updateAccount("DEMO", "demo", [](emu::AccountState& a) {
        a.ipPbx = {{"IpPbxAccount", "1001"}, {"IpPbxPassword", "sip-secret"}};
    });
    auto response = signIn("DEMO", "demo", "demo-pass-2024");
    EXPECT_NE(response.body.find("<IpPbxInfo><IpPbxAccount>1001</IpPbxAccount><IpPbxPassword>sip-secret"
                                 "</IpPbxPassword></IpPbxInfo></AccountInformationResult>"),
              std::string::npos)
        << response.body;
}

TEST_F(StorageServiceTest, SignInRefusesByTheAccountsState) {
    struct Case {
        const char* what;
        HeaderList headers;
        std::string user;
        int status;
        std::string code;
    };
    // Takes the list by value and returns the reduced copy, so the caller's headers stay whole.
    // The name is compared exactly, including case.
    auto without = [](HeaderList headers, const std::string& name) {
        std::erase_if(headers, [&](const auto& h) { return h.first == name; });
        return headers;
    };
    HeaderList badToken = signInHeaders("DEMO", "demo-pass-2024");
    // Index 1 is the Authorization entry of signInHeaders. The scheme stays right and the token
    // alone is wrong.
    badToken[1].second = "QVR 000000000000000000000";
    // The wrong password used here, "acme-pass", is valid for the user "demo" of ACME, so the row
    // also proves that passwords are not matched across companies. A wrong password, an unknown
    // company and an unknown user share 401 and PE002, so the answer does not tell which was
    // wrong. The device rows differ in the device id alone: "dev-2" is refused and "dev-1"
    // accepted.
    const Case cases[] = {
        {"client token wrong", badToken, "demo", 401, "InvalidClient"},
        {"client token missing", without(signInHeaders("DEMO", "demo-pass-2024"), "Authorization"), "demo",
         401, "InvalidClient"},
        {"company code missing", without(signInHeaders("DEMO", "demo-pass-2024"), "KigyoCode"), "demo", 400,
         "PE001"},
        {"password missing", without(signInHeaders("DEMO", "demo-pass-2024"), "UserPassWord"), "demo", 400,
         "PE001"},
        {"password wrong", signInHeaders("DEMO", "acme-pass"), "demo", 401, "PE002"},
        {"company unknown", signInHeaders("NOPE", "demo-pass-2024"), "demo", 401, "PE002"},
        // Empty values name no account: refused as wrong, unlike missing headers.
        {"company code empty", signInHeaders("", "demo-pass-2024"), "demo", 401, "PE002"},
        {"all empty", signInHeaders("", ""), "", 401, "PE002"},
        {"user unknown", signInHeaders("DEMO", "demo-pass-2024"), "ghost", 401, "PE002"},
        {"user disabled", signInHeaders("DEMO", "p"), "off", 403, "PE006"},
        {"account suspended", signInHeaders("DEMO", "p"), "paused", 403, "SuspendAccount"},
        {"device not registered", signInHeaders("DEMO", "p", "dev-2"), "tablet", 401, "PE005"},
        {"registered device", signInHeaders("DEMO", "p", "dev-1"), "tablet", 200, ""},
        {"password expired", signInHeaders("DEMO", "old-pass"), "expired", 403, "PE007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto response = send("GET", kLogin + "account/" + c.user, c.headers);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(storageServiceCodeOf(response), c.code);
        // Looks for passwords that are long enough to be distinctive. A one-letter password such
        // as "p" could not be searched for this way, as it occurs in ordinary text.
        for (const char* password : {"demo-pass-2024", "acme-pass", "old-pass"}) {
            EXPECT_EQ(response.body.find(password), std::string::npos) << "a password in the answer";
        }
    }

    // The expired password's answer carries the ids the password change needs.
    auto expired = signIn("DEMO", "expired", "old-pass");
    // The refusal lists the ids in the order in which they are joined for authorization, JovID,
    // VarID, KigyoID, UserKey. The successful answer uses a different order, starting with
    // UserKey.
    const emu::AccountIds id = ids("DEMO", "expired");
    EXPECT_NE(expired.body.find("<JovID>" + id.jovId + "</JovID><VarID>" + id.varId + "</VarID><KigyoID>" +
                                id.kigyoId + "</KigyoID><UserKey>" + id.userKey + "</UserKey></Error>"),
              std::string::npos)
        << expired.body;
}

TEST_F(StorageServiceTest, ForcedSignInErrorsAnswerTheErrorTable) {
    struct Case {
        emu::SignInError error;
        int status;
        std::string code;  // "" no body
    };
    using E = emu::SignInError;
    const Case cases[] = {
        {E::InvalidArgument, 400, "PE001"},
        {E::BadRequest, 400, "InvalidRequest"},
        {E::EmptyBadRequest, 400, ""},
        {E::DeviceRejected, 401, "PE005"},
        {E::DeviceNotAuthorized, 401, "Device not authorized"},
        {E::WrongCredentials, 401, "PE002"},
        {E::EmptyUnauthorized, 401, ""},
        {E::PasswordExpired, 403, "PE007"},
        {E::UserForbidden, 403, "PE006"},
        {E::AccountSuspended, 403, "SuspendAccount"},
        {E::PasswordReused, 403, "PE008"},
        {E::OtherForbidden, 403, "PE099"},
        {E::EmptyForbidden, 403, ""},
        {E::NotFound, 404, "NotFound"},
        {E::Gone, 410, "Gone"},
        {E::TooLarge, 413, "TooLarge"},
        {E::ServerError, 500, "InternalError"},
        {E::StorageFull, 507, "StorageFull"},
    };
    for (const auto& c : cases) {
        // Both values are traced because neither names a row alone: 403 occurs in several rows,
        // and so does the empty code. Together they are unique.
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.code);
        // Without a user or a count, the forced answer serves one sign-in by anyone. The
        // credentials sent below are valid, so an error status can come from the forced answer
        // alone.
        service->forceSignInError(c.error);
        auto response = signIn("DEMO", "demo", "demo-pass-2024");
        EXPECT_EQ(response.status, c.status);
        if (c.code.empty()) {
            EXPECT_EQ(response.body, "");
        } else {
            EXPECT_EQ(storageServiceCodeOf(response), c.code);
            EXPECT_NE(response.body.find("<Error><Code>" + c.code + "</Code><Message>"), std::string::npos);
            EXPECT_NE(response.body.find("</Message><RequestId>emu-"), std::string::npos);
        }
        // The ids belong to the expired-password refusal and to no other row, since that is the
        // case in which the client has to go on to a password change.
        EXPECT_EQ(response.body.find("<JovID>") != std::string::npos, c.error == E::PasswordExpired);
    }
    EXPECT_EQ(signIn("DEMO", "demo", "demo-pass-2024").status, 200);  // each was used once
}

TEST_F(StorageServiceTest, ForcedSignInAnswersGoToTheirUserAndCountTheirTimes) {
    // An empty user means anyone, and the last argument is the number of uses. The four sign-ins
    // below therefore give 403, 500, 500 and 200: the first takes the answer meant for "tablet",
    // the next two use up both answers for anyone, and the last reaches the real check.
    service->forceSignInError(emu::SignInError::ServerError, "", 2);
    service->forceSignInError(emu::SignInError::UserForbidden, "tablet");
    // A user's own answer comes first, then the ones for anyone.
    EXPECT_EQ(signIn("DEMO", "tablet", "p", "dev-1").status, 403);
    EXPECT_EQ(signIn("DEMO", "tablet", "p", "dev-1").status, 500);
    EXPECT_EQ(signIn("DEMO", "demo", "wrong").status, 500);  // before any check
    EXPECT_EQ(signIn("DEMO", "demo", "demo-pass-2024").status, 200);

    // A changed copy of the real answer: one without KigyoID, with a header of its own.
    std::string body = service->signInAnswer("DEMO", "demo");
    const emu::AccountIds demo = ids("DEMO", "demo");
    // Removes the element with its tags. The two tags take 19 characters, so with an id of 8
    // characters 27 are erased.
    body.erase(body.find("<KigyoID>"), std::string("<KigyoID></KigyoID>").size() + demo.kigyoId.size());
    // The given body must arrive unchanged, so a test can present a client with an answer that the
    // service would not build itself.
    service->forceSignIn({.status = 200, .body = body, .headers = {{"X-Extra", "1"}}}, "demo");
    auto response = signIn("DEMO", "demo", "demo-pass-2024");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, body);
    EXPECT_EQ(response.body.find("KigyoID"), std::string::npos);
    EXPECT_EQ(response.header("X-Extra"), "1");

    // A count of -1 is not used up by sign-ins; the answer stays until clearForcedAnswers removes
    // it.
    service->forceSignInError(emu::SignInError::Gone, "", -1);
    EXPECT_EQ(signIn("DEMO", "demo", "demo-pass-2024").status, 410);
    EXPECT_EQ(signIn("DEMO", "demo", "demo-pass-2024").status, 410);
    service->clearForcedAnswers();
    EXPECT_EQ(signIn("DEMO", "demo", "demo-pass-2024").status, 200);
}

TEST_F(StorageServiceTest, EncryptedPasswordChangeDecryptsTheBodyAndChangesThePassword) {
    // "demo-pass-2024\nnew-pass-2025" under crid 1a2b3c4d and the sample IV, made with the
    // openssl command-line tool.
    const std::string cipher = hexToBytes("76967f1a3c6f3de5cda2f705590b5fea1a69e6e74e06b6c5cd6a7655ddad2dab");
    const emu::AccountIds demo = ids("DEMO", "demo");

    auto response = changeEncrypted(demo.userKey, demo.authorization(), "1a2b3c4d", cipher);
    EXPECT_EQ(response.status, 200);
    // Success has a body of one line feed, not an empty one.
    EXPECT_EQ(response.body, "\n");
    auto change = service->lastPasswordChange();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->form, emu::PasswordChange::Form::Encrypted);
    EXPECT_EQ(change->crid, "1a2b3c4d");
    EXPECT_EQ(change->userId, "demo");
    EXPECT_EQ(change->oldPassword, "demo-pass-2024");
    EXPECT_EQ(change->newPassword, "new-pass-2025");
    EXPECT_TRUE(change->changed);
    EXPECT_EQ(change->status, 200);

    // The change must reach the account itself: the old password stops working and the new one
    // signs in.
    EXPECT_EQ(signIn("DEMO", "demo", "demo-pass-2024").status, 401);
    EXPECT_EQ(signIn("DEMO", "demo", "new-pass-2025").status, 200);
    // Going back to the earlier password is refused.
    auto back = changeEncrypted(
        demo.userKey, demo.authorization(), "0000beef",
        emu::encryptPasswordChange("new-pass-2025\ndemo-pass-2024", "0000beef", brand.passwordChangeIV));
    EXPECT_EQ(back.status, 403);
    EXPECT_EQ(storageServiceCodeOf(back), "PE008");
    // A refused attempt also replaces the recorded change, with changed set to false.
    EXPECT_FALSE(service->lastPasswordChange()->changed);
}

TEST_F(StorageServiceTest, PasswordChangeRefusals) {
    const emu::AccountIds demo = ids("DEMO", "demo");
    const emu::AccountIds acme = ids("ACME", "demo");
    // The default crid is the one the rows send in their header. Passing another one produces a
    // body that does not match its header.
    auto body = [&](const std::string& text, const std::string& crid = "1a2b3c4d") {
        return emu::encryptPasswordChange(text, crid, brand.passwordChangeIV);
    };
    struct Case {
        const char* what;
        // A function rather than a finished response, so that each request is sent inside the
        // loop, under its own trace. The check of lastPasswordChange after it then refers to that
        // row and not to the last one of the table.
        std::function<RawResponse()> send;
        int status;
        std::string code;
    };
    // The order of checks shows in the rows: the client-token row has a wrong current password as
    // well, yet it answers PE003, so authorization is judged before the passwords.
    const Case cases[] = {
        {"ids of another account",
         [&] {
             return changeEncrypted(demo.userKey, acme.authorization(), "1a2b3c4d",
                                    body("demo-pass-2024\nx"));
         },
         401, "PE003"},
        {"client token in place of the ids",
         [&] { return changeEncrypted(demo.userKey, "QVR " + brand.clientToken, "1a2b3c4d", body("a\nb")); },
         401, "PE003"},
        {"unknown user key",
         [&] { return changeEncrypted("feed", demo.authorization(), "1a2b3c4d", body("demo-pass-2024\nx")); },
         401, "PE003"},
        {"body not a whole cipher block",
         [&] { return changeEncrypted(demo.userKey, demo.authorization(), "1a2b3c4d", "short"); }, 400,
         "PE001"},
        {"body under another crid",
         [&] {
             return changeEncrypted(demo.userKey, demo.authorization(), "1a2b3c4d", body("a\nb", "99999999"));
         },
         400, "PE001"},
        {"no line feed",
         [&] { return changeEncrypted(demo.userKey, demo.authorization(), "1a2b3c4d", body("ab")); }, 400,
         "PE001"},
        {"current password wrong",
         [&] { return changeEncrypted(demo.userKey, demo.authorization(), "1a2b3c4d", body("nope\nnew-1")); },
         404, "PasswordMismatch"},
        {"new password empty",
         [&] {
             // The text ends at the line feed, which leaves an empty new password. This refusal
             // comes with status 200 and an error code in the body, so the status alone does not
             // tell whether the password was changed.
             return changeEncrypted(demo.userKey, demo.authorization(), "1a2b3c4d", body("demo-pass-2024\n"));
         },
         200, "PasswordPolicy"},
        {"new password is the current one",
         [&] {
             // The current password is correct here, so it is not a mismatch. Reusing the current
             // password has the same answer as going back to an earlier one.
             return changeEncrypted(demo.userKey, demo.authorization(), "1a2b3c4d",
                                    body("demo-pass-2024\ndemo-pass-2024"));
         },
         403, "PE008"},
        {"older form, wrong client token",
         [&] { return changeWithHeaders(demo.userKey, "demo-pass-2024", "x", "0000"); }, 401, "PE003"},
        {"older form, wrong current password",
         [&] { return changeWithHeaders(demo.userKey, "nope", "x", brand.clientToken); }, 404,
         "PasswordMismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto response = c.send();
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(storageServiceCodeOf(response), c.code);
        EXPECT_FALSE(service->lastPasswordChange()->changed);
    }
    // The body under another key may not decrypt to a text at all; none of this changed anything.
    EXPECT_EQ(service->account("DEMO", "demo")->account.password, "demo-pass-2024");

    // A forced answer comes before every check, and the request is still recorded.
    service->forcePasswordChange({.status = 403, .code = "PE008"});
    auto forced =
        changeEncrypted(demo.userKey, demo.authorization(), "1a2b3c4d", body("demo-pass-2024\nfresh"));
    EXPECT_EQ(forced.status, 403);
    EXPECT_EQ(storageServiceCodeOf(forced), "PE008");
    EXPECT_EQ(service->lastPasswordChange()->newPassword, "fresh");
    EXPECT_EQ(service->account("DEMO", "demo")->account.password, "demo-pass-2024");
}

TEST_F(StorageServiceTest, OlderPasswordChangeTakesThePasswordsFromHeaders) {
    const emu::AccountIds demo = ids("DEMO", "demo");
    auto response = changeWithHeaders(demo.userKey, "demo-pass-2024", "header-pass", brand.clientToken);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "\n");
    auto change = service->lastPasswordChange();
    // The recorded form tells a test which of the two protocols the client used, as both fill the
    // same password fields.
    EXPECT_EQ(change->form, emu::PasswordChange::Form::Headers);
    EXPECT_EQ(change->oldPassword, "demo-pass-2024");
    EXPECT_EQ(change->newPassword, "header-pass");
    EXPECT_EQ(signIn("DEMO", "demo", "header-pass").status, 200);
}

TEST_F(StorageServiceTest, ExpiredPasswordIsChangedWithTheIdsOfTheRefusal) {
    auto refusal = signIn("DEMO", "expired", "old-pass");
    ASSERT_EQ(refusal.status, 403);
    // Cuts out an element's text; the 2 counts the angle brackets, so "<JovID>" is 7 characters
    // long. The element must be present, because the offset is computed without a check.
    auto child = [&](const std::string& name) {
        auto begin = refusal.body.find("<" + name + ">") + name.size() + 2;
        return refusal.body.substr(begin, refusal.body.find("</" + name + ">") - begin);
    };
    // Built by hand from the refusal instead of with authorization(), which proves that a client
    // who cannot sign in still receives what it needs for the change.
    const std::string authorization =
        child("JovID") + ":" + child("VarID") + ":" + child("KigyoID") + ":" + child("UserKey");
    auto change =
        changeEncrypted(child("UserKey"), authorization, "abcdef01",
                        emu::encryptPasswordChange("old-pass\nnew-pass", "abcdef01", brand.passwordChangeIV));
    EXPECT_EQ(change.status, 200);
    // The change also lifts the demand for a new password; otherwise this sign-in would be refused
    // with PE007 again.
    EXPECT_EQ(signIn("DEMO", "expired", "new-pass").status, 200);
}

TEST_F(StorageServiceTest, PolicyHeadersGoOnEveryAnswerAfterTheRoutesOwn) {
    // Two names differ only in case and one value is empty. They must be sent as given, in this
    // order, neither merged nor dropped.
    service->setPolicyHeaders(
        {{"X-Qvr-Storage", "10/100"}, {"x-qvr-disableChat", "1"}, {"X-QVR-DISABLECHAT", ""}});
    // A path prefix limits this set to the sign-in route; the set above has none and goes on other
    // paths too.
    service->setPolicyHeaders({{"x-qvr-disableOfflineLog", "0"}}, kLogin + "account/");
    service->setNotice("5", "hello");

    const HeaderList common = {
        {"X-Qvr-Storage", "10/100"}, {"x-qvr-disableChat", "1"}, {"X-QVR-DISABLECHAT", ""}};
    // Returns the last n headers once Content-Length is removed, so n must not exceed what
    // remains. The cast gives a signed offset for stepping back from the end.
    auto tail = [](const RawResponse& r, std::size_t n) {
        // The route's own headers come first; Content-Length is framing and comes last.
        HeaderList headers(r.headers.begin(), r.headers.end());
        std::erase_if(headers, [](const auto& h) { return h.first == "Content-Length"; });
        return HeaderList(headers.end() - static_cast<long>(n), headers.end());
    };

    auto version = send("GET", "/Version", {});
    HeaderList expected = common;
    // The three common headers are followed by the accepted version and the notice version, five
    // in all.
    expected.insert(expected.end(), {{"x-qvr-accept-api-version", "2.2.0"}, {"X-Qvr-Informationseq", "5"}});
    EXPECT_EQ(tail(version, 5), expected);
    EXPECT_EQ(version.headers.front().first, "Content-Type");

    // The sign-in prefix adds its own after the ones for every path, on errors as well.
    expected.insert(expected.begin() + 3, {"x-qvr-disableOfflineLog", "0"});
    EXPECT_EQ(tail(signIn("DEMO", "demo", "demo-pass-2024"), 6), expected);
    EXPECT_EQ(tail(signIn("DEMO", "demo", "wrong"), 6), expected);

    // An empty notice version drops its header, and an empty list removes the set of that prefix.
    // What is left is the three common headers and the changed version, four in all.
    service->setAcceptApiVersion("2.1.5");
    service->setNoticeVersion(std::nullopt);
    service->setPolicyHeaders({}, kLogin + "account/");
    EXPECT_EQ(tail(signIn("DEMO", "demo", "demo-pass-2024"), 4),
              (HeaderList{common[0], common[1], common[2], {"x-qvr-accept-api-version", "2.1.5"}}));

    service->clearPolicyHeaders();
    service->setAcceptApiVersion(std::nullopt);
    auto bare = send("GET", "/Version", {});
    // The whole list is compared, so a header left over from an earlier setting would fail the
    // test. The body still gives 2.2.0 as the server version, which is independent of the header
    // that was switched off.
    EXPECT_EQ(bare.headers, (HeaderList{{"Content-Type", "text/xml; charset=utf-8"},
                                        {"Content-Length", std::to_string(bare.body.size())}}));
    EXPECT_NE(bare.body.find("<ServerVersion>2.2.0</ServerVersion>"), std::string::npos);
}

// An account's own policy goes on its successful sign-in and on what it authorizes, after the
// policy for everybody; never to another account or a refused sign-in.
TEST_F(StorageServiceTest, AnAccountsOwnPolicyReachesThatAccountAlone) {
    service->setPolicyHeaders({{"x-qvr-auto-logout", "1"}});
    // Gives the first value whose name matches exactly, case included. "(none)" keeps a missing
    // header apart from one sent with an empty value.
    auto has = [](const RawResponse& r, const std::string& name) {
        for (const auto& [n, v] : r.headers)
            if (n == name) return v;
        return std::string("(none)");
    };
    auto keeper = signIn("DEMO", "keeper", "k");
    EXPECT_EQ(keeper.status, 200);
    EXPECT_EQ(has(keeper, "x-qvr-use-save-password"), "1");
    EXPECT_EQ(has(keeper, "x-qvr-auto-logout"), "1");
    EXPECT_EQ(has(signIn("DEMO", "keeper", "wrong"), "x-qvr-use-save-password"), "(none)");
    EXPECT_EQ(has(signIn("DEMO", "demo", "demo-pass-2024"), "x-qvr-use-save-password"), "(none)");

    // The version route needs no authorization, yet the policy appears: it follows the account
    // named by the header, not the route.
    auto authorized = send("GET", "/Version", {{"Authorization", ids("DEMO", "keeper").authorization()}});
    EXPECT_EQ(has(authorized, "x-qvr-use-save-password"), "1");
    auto other = send("GET", "/Version", {{"Authorization", ids("DEMO", "demo").authorization()}});
    EXPECT_EQ(has(other, "x-qvr-use-save-password"), "(none)");
}

// A company's policy file of the data folder reaches every account of that company, on sign-in
// and on what it authorizes; a file that does not parse gives nothing.
TEST_F(StorageServiceTest, ACompanysPolicyFileReachesItsAccounts) {
    // SetUp built the service before these files existed, so the test has to call
    // loadCompanyPolicies after writing them.
    const std::filesystem::path companies = std::filesystem::path(dir.str()) / "companies";
    std::filesystem::create_directories(companies / "DEMO");
    std::filesystem::create_directories(companies / "ACME");
    std::ofstream(companies / "DEMO" / "policy.json")
        << R"({"x-qvr-enable-pdf-viewer": "1", "x-qvr-disablePDFNote": "0"})";
    std::ofstream(companies / "ACME" / "policy.json") << "{not json";
    service->loadCompanyPolicies(dir.str());
    auto has = [](const RawResponse& r, const std::string& name) {
        for (const auto& [n, v] : r.headers)
            if (n == name) return v;
        return std::string("(none)");
    };
    auto demo = signIn("DEMO", "demo", "demo-pass-2024");
    EXPECT_EQ(has(demo, "x-qvr-enable-pdf-viewer"), "1");
    EXPECT_EQ(has(demo, "x-qvr-disablePDFNote"), "0");
    // A refused sign-in carries no company policy, even though the company itself is known.
    EXPECT_EQ(has(signIn("DEMO", "demo", "wrong"), "x-qvr-enable-pdf-viewer"), "(none)");
    EXPECT_EQ(has(signIn("ACME", "demo", "acme-pass"), "x-qvr-enable-pdf-viewer"), "(none)");
    auto authorized = send("GET", "/Version", {{"Authorization", ids("DEMO", "demo").authorization()}});
    EXPECT_EQ(has(authorized, "x-qvr-enable-pdf-viewer"), "1");
}

TEST_F(StorageServiceTest, NoticeIsAnsweredByVersionWithoutNamespace) {
    // Setting a second notice makes it the current one, announced on sign-in, but the first can
    // still be fetched by its version.
    service->setNotice("1", "first");
    service->setNotice("2 b/c", "Second <notice> & more");
    EXPECT_EQ(signIn("DEMO", "demo", "demo-pass-2024").header("X-Qvr-Informationseq"), "2 b/c");

    // The version is decoded from the path like a user id: "2%20b%2Fc" becomes "2 b/c", with the
    // slash as part of the value.
    auto second = send("GET", kLogin + "information/2%20b%2Fc", {{"x-qvr-app-type", ""}});
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AccountInformationResult><Information>Second "
              "&lt;notice&gt; &amp; more</Information></AccountInformationResult>\n");
    auto first = send("GET", kLogin + "information/1", {});
    EXPECT_EQ(first.status, 200);
    EXPECT_NE(first.body.find("<Information>first</Information>"), std::string::npos);

    auto unknown = send("GET", kLogin + "information/9", {});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(storageServiceCodeOf(unknown), "NotFound");
    // An empty version is not found, rather than standing for the current notice.
    EXPECT_EQ(send("GET", kLogin + "information/", {}).status, 404);
}

TEST_F(StorageServiceTest, OtherMethodsAndFunctionsOfTheLoginPathAreRefused) {
    // A known function with the wrong method gives 405, even when the rest of the request is
    // valid; an unknown function gives 404 whatever the method could have been.
    EXPECT_EQ(send("POST", kLogin + "account/demo", signInHeaders("DEMO", "demo-pass-2024")).status, 405);
    EXPECT_EQ(send("DELETE", kLogin + "changepassword/x", {}).status, 405);
    auto unknown = send("GET", kLogin + "logout/demo", {});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(storageServiceCodeOf(unknown), "NotFound");
}

TEST_F(StorageServiceTest, RoutesOutliveTheService) {
    // The server keeps running after the service object is gone. Whatever the handlers use, such
    // as the brand and the account states, must therefore not be owned by that object alone.
    service.reset();
    EXPECT_EQ(signIn("DEMO", "demo", "demo-pass-2024").status, 200);
}

// Stands outside the fixture because it needs TLS and the demo accounts file instead of the
// fixture's own. It guards that file: each account in it must be able to sign in with the values
// it lists.
TEST(StorageServiceDemo, TheShippedDemoAccountsSignInOverHttps) {
    testsupport::TempDir dir;
    auto certificates = emu::makeTestCertificates((dir / "tls").string());
    emu::Options options;
    options.https = true;
    options.certFile = certificates.certFile;
    options.keyFile = certificates.keyFile;
    options.accountsFile = std::string(CC_RESOURCES_DIR) + "/../tools/emulator/demo/accounts.json";
    emu::Server server(options);
    emu::Brand brand = emu::Brand::load(std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json");
    emu::StorageService service(server, brand);
    server.start();
    for (const auto& account : server.accounts()) {
        SCOPED_TRACE(account.userId);
        // Opens a new connection for each account and gives the client the generated CA file for
        // the handshake.
        RawClient client(server.port(), certificates.caFile);
        ASSERT_TRUE(client.handshake());
        // The request is written by hand, ending in the required blank line. The user id is not
        // encoded, so a demo account needs an id that is valid in a path, and it must accept the
        // unregistered device "d".
        client.send("GET " + kLogin + "account/" + account.userId +
                    " HTTP/1.1\r\nHost: h\r\nAuthorization: QVR " + brand.clientToken +
                    "\r\nKigyoCode: " + account.companyCode + "\r\nUserPassWord: " + account.password +
                    "\r\nX-Device-Id: d\r\n\r\n");
        auto response = client.read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
    }
}

}  // namespace
