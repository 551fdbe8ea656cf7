// The failed-request log of debug builds: which requests it keeps, where and under which name,
// and that no credential reaches the file.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/httpHeaderInfo.h"
#include "platform/foundation/Clock.h"
#include "tests/CloudService/RestTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace R = CloudServiceResult;

// The log files, as paths relative to the log folder.
std::vector<std::string> logFiles(const fs::path& home) {
    std::vector<std::string> out;
    const fs::path root = home / "Documents/tmp/do_not_delete_debugLog";
    // If nothing has been logged the folder may not exist, and iterating over a missing folder
    // would throw. An empty list lets callers count zero files in that case.
    if (!fs::exists(root)) return out;
    // The walk is recursive because the files lie in year, month and day folders. Those folders
    // are skipped as entries but stay in the relative path, so a test can check them together with
    // the name.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), root).string());
    }
    // Directory iteration has no specified order, so sorting gives a stable list.
    std::sort(out.begin(), out.end());
    return out;
}

// A file that can't be opened reads as an empty string, in which a search for a secret finds
// nothing. The tests therefore also look for text that has to be present. Binary mode keeps line
// ends as written, which the "\n" in the expected texts relies on.
std::string restDebugLogReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 31 December 2024, 15:30:00.250 local time: the week-based year is already 2025 and the hour is
// past noon, so the name shows which year and which clock it uses.
double lastAfternoonOf2024() {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so December is 11.
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 15;
    tm.tm_min = 30;
    tm.tm_sec = 0;
    // A negative value leaves it to mktime to work out whether daylight saving applies in the
    // local zone.
    tm.tm_isdst = -1;
    // mktime yields whole seconds; the added 0.25 becomes the 250 in the file name. A quarter is
    // exact in binary, so no rounding can turn it into 249.
    return static_cast<double>(std::mktime(&tm)) + 0.25;
}

// Runs the adaptor in debug mode under a clock the test controls. The manual clock is shared
// between the scope object and the tests, which advance it between requests.
class RestDebugLogTest : public resttest::RestFixture {
protected:
    void SetUp() override {
        RestFixture::SetUp();
        config().setIsDebugMode(true);
        // Time stands still unless moved: the name of the file is known in advance.
        manualClock_ = std::make_shared<ns::ManualClock>(lastAfternoonOf2024(), false);
        clock_ = std::make_unique<ns::ScopedClock>(manualClock_);
    }
    void TearDown() override {
        // Ends the clock scope before the base fixture is torn down, the reverse of the order in
        // SetUp.
        clock_.reset();
        RestFixture::TearDown();
    }
    fs::path logFolder() const { return home() / "Documents/tmp/do_not_delete_debugLog"; }

    std::shared_ptr<ns::ManualClock> manualClock_;

private:
    std::unique_ptr<ns::ScopedClock> clock_;
};

TEST_F(RestDebugLogTest, FailedRequestIsLoggedByDateWithItsRequestIdAndMaskedAuthorization) {
    // All four values contain the word "secret", so the single search at the end of the test
    // covers them together.
    auto account = adaptor().headerInfo()->acountInfo();
    account->setJovID(std::string("jov-secret"));
    account->setVarID(std::string("var-secret"));
    account->setKigyoID(std::string("kigyo-secret"));
    account->setUserKey(std::string("userkey-secret"));
    server().setFault("/Version", {.status = 500, .body = "<Error><Code>Internal</Code></Error>"});

    EXPECT_EQ(adaptor().simpleGet("/Version", std::string("file")), R::kServerError);

    // The request list is read by index next, so the request must have been recorded first.
    ASSERT_TRUE(server().waitForRequests(1, 60));
    // The id is taken from the request as it arrived, so the file name is compared with what was
    // really sent. Without the header the "?" makes the comparison fail instead of reading an
    // empty optional.
    const std::string crid = server().requests()[0].header("x-qvr-crid").value_or("?");
    auto files = logFiles(home());
    ASSERT_EQ(files.size(), 1u);
    // 15:30:00.25 on 31 December gives the folders 2024/12/31 and the stem
    // 2024-12-31-15-30-00-250, followed by the request id and the status.
    EXPECT_EQ(files[0], "2024/12/31/2024-12-31-15-30-00-250-" + crid + "-ErrorCode-500.txt");

    const std::string text = restDebugLogReadText(logFolder() / files[0]);
    // rfind with position 0 can match only at the start, so this is a "begins with" check.
    EXPECT_EQ(text.rfind("<RestStorageServiceAdaptor:(", 0), 0u) << text;
    EXPECT_NE(text.find(" simpleGet>\nurl = " + server().baseUrl() + "/Version\nrequestHeaders = "),
              std::string::npos);
    EXPECT_NE(text.find("Authorization = \"********\""), std::string::npos);
    EXPECT_NE(text.find("x-qvr-crid = \"" + crid + "\""), std::string::npos);
    EXPECT_NE(
        text.find(
            "\nresponseStatusCode = 500\nresponseString = <Error><Code>Internal</Code></Error>\nerror = "),
        std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST_F(RestDebugLogTest, LoginAnswersAndPasswordsAreMasked) {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    // Points the login server settings at the emulator, so that the request built from loginUrl
    // reaches the route added below.
    defaults->setString("127.0.0.1", StorageServiceConfig::kLoginServerIPKey);
    defaults->setString(std::to_string(server().port()), StorageServiceConfig::kLoginServerPortKey);
    server().addRoute("", RestStorageServiceAdaptor::kLoginPathPrefix, [](const emu::Request&) {
        // The secret elements differ in form: plain, with an attribute, with a namespace prefix,
        // and as CDATA. The CDATA text itself contains "</UserKey", so a mask that stopped at the
        // first such text would leave "cdata-secret" in the log.
        return emu::Response::text(403,
                                   "<AccountInformationResult><Code>PE007</Code><JovID>jov-secret</JovID>"
                                   "<VarID a=\"1\">var-secret</VarID><x:KigyoID>kigyo-secret</x:KigyoID>"
                                   "<UserKey><![CDATA[userkey-secret</UserKey cdata-secret]]></UserKey><UserName>Visible</UserName>"
                                   "<IpPbxInfo><IpPbxPassword>pbx-secret</IpPbxPassword></IpPbxInfo>"
                                   "</AccountInformationResult>",
                                   "text/xml; charset=utf-8");
    });

    // The request is built without makeHeader and so has no x-qvr-crid, which is why the file name
    // says NoCridValue. The secret is also the last path segment of the URL.
    auto request = adaptor().newRequest(adaptor().loginUrl("changepassword", "userkey-secret"), "PUT");
    request->addRequestHeader("Date", "Tue, 31 Dec 2024 15:30:00 GMT");
    request->addRequestHeader("Authorization", "QVR token-secret");
    request->addRequestHeader("UserPassWord", "pw-secret");
    request->addRequestHeader("x-zym-password", "old-secret");
    request->addRequestHeader("x-zym-newpassword", "new-secret");
    request->addRequestHeader("x-qvr-netprint-password", "print-secret");
    // Differs in case from the password headers above and has the word in the middle of its name,
    // yet its value must be masked too.
    request->addRequestHeader("X-Other-Password-Hint", "hint-secret");
    request->addRequestHeader("KigyoCode", "ACME");
    // The result 0 says only that an answer arrived; the 403 has to be read from the request. The
    // name and the number 42 reappear in the first line of the log.
    EXPECT_EQ(
        adaptor().performRequest(*request, RestStorageServiceAdaptor::kShortSlice, "changePassword", 42), 0);
    ASSERT_EQ(request->responseStatusCode(), 403);

    auto files = logFiles(home());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], "2024/12/31/2024-12-31-15-30-00-250-NoCridValue-ErrorCode-403.txt");
    const std::string text = restDebugLogReadText(logFolder() / files[0]);
    EXPECT_EQ(text.rfind("<RestStorageServiceAdaptor:(42) changePassword>", 0), 0u) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    // The mask must not take too much: the company code, the error code and the user name stay
    // readable.
    for (const char* kept : {"KigyoCode = \"ACME\"", "<Code>PE007</Code>", "<JovID>********</JovID>",
                             "<UserName>Visible</UserName>", "/changepassword/********"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    }
}

TEST_F(RestDebugLogTest, PushTokensAndQueryValuesAreMaskedInTheUrl) {
    server().setFault("/TOKENREGIST/", {.status = 500});
    server().setFault("/UNTOKENREGIST/", {.status = 500});
    server().setFault("/SEARCH/", {.status = 500});
    server().setFault("/WEBLINK/", {.status = 403});

    EXPECT_EQ(adaptor().regist(std::string("tok-secret"), nullptr), R::kServerError);
    // The file name resolves milliseconds, so a step of 0.001 seconds is enough to tell the files
    // apart.
    manualClock_->advance(0.001);
    adaptor().unregist(std::string("tok-secret"), nullptr);
    manualClock_->advance(0.001);
    for (const char* path :
         {"/SEARCH/My%20Folder?filename=word-secret&authname=&x", "/WEBLINK/k?password=pw-secret"}) {
        auto request = adaptor().newRequest(adaptor().storageUrl(path));
        adaptor().makeHeader(*request, std::string("file"));
        adaptor().performRequest(*request, RestStorageServiceAdaptor::kShortSlice, "get", 1);
        manualClock_->advance(0.001);
    }

    auto files = logFiles(home());
    ASSERT_EQ(files.size(), 4u);
    std::string all;
    for (const auto& file : files) all += restDebugLogReadText(logFolder() / file);
    EXPECT_EQ(all.find("secret"), std::string::npos) << all;
    // A mask also replaces the empty value of "authname=", while "x", which has no equals sign,
    // stays as it is. The closing line break in each text shows that nothing follows the mask.
    for (const std::string kept :
         {"/TOKENREGIST/iPad/********\n", "/UNTOKENREGIST/iPad/********\n",
          "/SEARCH/My%20Folder?filename=********&authname=********&x\n", "/WEBLINK/k?password=********\n"}) {
        EXPECT_NE(all.find("url = " + server().baseUrl() + kept), std::string::npos) << kept << "\n" << all;
    }
}

TEST_F(RestDebugLogTest, WhatIsNotLogged) {
    struct Case {
        std::string path;
        int status;
        bool filter;  // what restDebugLogFilter says
        bool logged;  // whether a file is written
    };
    const Case cases[] = {
        {"/FILE/a", 200, false, false},
        {"/FILE/a", 206, false, false},
        {"/FILE/a", 304, true, false},  // the filter takes it, the writer leaves it out
        {"/LOG/2024/x", 404, false, false},
        {"/SCHEDULE/x", 404, false, false},
        {"/PDF/FILE/a.pdf?pageno=1", 409, false, false},
        {"/FILE/a", 404, true, true},
        {"/FILE/a", 409, true, true},
        {"/SHAREPDF/SHAREFILE/b.pdf?pageno=2", 404, true, true},
    };
    // Counts the files expected so far. Comparing the total after each request ties a surplus or
    // missing file to the case that caused it.
    std::size_t expectedFiles = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.status));
        // The fault is set for the path without its query: "/PDF/FILE/a.pdf?pageno=1" becomes
        // "/PDF/FILE/a.pdf". Without a question mark find returns npos and substr keeps the whole
        // path.
        server().setFault(c.path.substr(0, c.path.find('?')), {.status = c.status});
        auto request = adaptor().newRequest(adaptor().storageUrl(c.path));
        adaptor().makeHeader(*request, std::string("file"));
        ASSERT_EQ(adaptor().performRequest(*request, RestStorageServiceAdaptor::kShortSlice, "get", 1), 0);
        ASSERT_EQ(request->responseStatusCode(), c.status);
        EXPECT_EQ(restDebugLogFilter(*request), c.filter);
        if (c.logged) ++expectedFiles;
        EXPECT_EQ(logFiles(home()).size(), expectedFiles);
        // Move the clock so every file has a name of its own.
        manualClock_->advance(0.001);
    }

    // Nothing at all without the debug switch.
    config().setIsDebugMode(false);
    // A 500 is logged while the switch is on, as the first test shows, so an unchanged count here
    // is due to the switch.
    server().setFault("/FILE/a", {.status = 500});
    auto request = adaptor().newRequest(adaptor().storageUrl("/FILE/a"));
    adaptor().performRequest(*request, RestStorageServiceAdaptor::kShortSlice, "get", 1);
    EXPECT_EQ(request->responseStatusCode(), 500);
    EXPECT_EQ(logFiles(home()).size(), expectedFiles);
}

}  // namespace
