// The REST request frame against the emulator: URLs, the common headers in order, the connect
// check, the status mapping, waiting, cancel and time-out, the access-completed notification and
// the connection settings (TLS validation, proxy).
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/httpHeaderInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/security/Base64.h"
#include "tests/CloudService/RestTestSupport.h"

namespace {

namespace R = CloudServiceResult;
using resttest::NotificationRecorder;
using resttest::RestFixture;
using resttest::versionAnswer;

// The headers as the client sent them, without those the transfer adds itself.
emu::HeaderList clientHeaders(const emu::Request& request) {
    emu::HeaderList out;
    for (const auto& h : request.headers) {
        std::string lower = h.first;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "host" || lower == "accept-encoding" || lower == "connection") continue;
        out.push_back(h);
    }
    return out;
}

std::vector<std::string> names(const emu::HeaderList& headers) {
    std::vector<std::string> out;
    for (const auto& h : headers) out.push_back(h.first);
    return out;
}

class RestFrameTest : public RestFixture {};

TEST_F(RestFrameTest, UrlsOfBothEndpoints) {
    EXPECT_EQ(adaptor().storageUrl("/FOLDER/a%20b?x=1"), server().baseUrl() + "/FOLDER/a%20b?x=1");

    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setString("login.test", StorageServiceConfig::kLoginServerIPKey);
    defaults->setString("8443", StorageServiceConfig::kLoginServerPortKey);
    const std::string base = "https://login.test:8443/Storage9/JOVPrivateStorage/";
    struct Case {
        std::string argument;
        std::string encoded;
    };
    const Case cases[] = {
        {"user-1.name_x@corp", "user-1.name_x@corp"},  // kept as it is
        {"a/b?c#d%e f", "a%2Fb%3Fc%23d%25e%20f"},      // cannot change the path or add a query
        {"日本", "%E6%97%A5%E6%9C%AC"},
        {"..", "%2E%2E"},  // a dot segment would be removed on the way
        {".", "%2E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(adaptor().loginUrl("account", c.argument), base + "account/" + c.encoded) << c.argument;
    }
    // The login host and port are read at each call.
    defaults->setString("other.test", StorageServiceConfig::kLoginServerIPKey);
    config().setUseHttps(false);
    EXPECT_EQ(adaptor().loginUrl("information", "7"),
              "http://other.test:8443/Storage9/JOVPrivateStorage/information/7");
}

TEST_F(RestFrameTest, CommonHeadersGoOutInOrder) {
    server().addRoute("GET", "/Version", [](const emu::Request&) { return versionAnswer(); });

    // Before any sign-in, with nothing optional set.
    ASSERT_EQ(adaptor().connect(), R::kSuccess);
    // After sign-in, with language, user agent and debug mode.
    auto account = adaptor().headerInfo()->acountInfo();
    account->setJovID(std::string("J1"));
    account->setVarID(std::string("V2"));
    account->setKigyoID(std::string("K3"));
    account->setUserKey(std::string("U4"));
    adaptor().headerInfo()->setTheNewDeviceId(std::string("device-9"));
    config().setOsLanguage(std::string("ja-JP"));
    config().setOemUserAgent(std::string("iPad (17.0; x86_64) Client/1.0"));
    config().setIsDebugMode(true);
    ASSERT_EQ(adaptor().connect(), R::kSuccess);

    ASSERT_TRUE(server().waitForRequests(2, 60));
    auto log = server().requests();
    ASSERT_EQ(log.size(), 2u);
    for (const auto& r : log) {
        EXPECT_TRUE(r.tls);
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "/Version");
        auto date = dateFromRFC1123(r.header("Date"));
        ASSERT_TRUE(date) << r.header("Date").value_or("(none)");
        EXPECT_NEAR(date->secondsSince1970, ns::now(), 60);
    }

    auto first = clientHeaders(log[0]);
    EXPECT_EQ(names(first),
              (std::vector<std::string>{"Date", "x-qvr-app-type", "Authorization", "X-Device-Id", "range"}));
    EXPECT_EQ(log[0].header("x-qvr-app-type"), "file");
    EXPECT_EQ(log[0].header("Authorization"), "(null):(null):(null):(null)");
    EXPECT_EQ(log[0].header("X-Device-Id"), "");  // sent present and empty
    EXPECT_EQ(log[0].header("range"), "0-1048576");

    auto second = clientHeaders(log[1]);
    EXPECT_EQ(names(second),
              (std::vector<std::string>{"Date", "x-qvr-app-type", "Authorization", "X-Device-Id", "x-locale",
                                        "User-Agent", "x-qvr-crid", "range"}));
    EXPECT_EQ(log[1].header("Authorization"), "J1:V2:K3:U4");
    EXPECT_EQ(log[1].header("X-Device-Id"), "device-9");
    EXPECT_EQ(log[1].header("x-locale"), "ja-JP");
    EXPECT_EQ(log[1].header("User-Agent"), "iPad (17.0; x86_64) Client/1.0");
    EXPECT_TRUE(std::regex_match(log[1].header("x-qvr-crid").value_or(""), std::regex("[0-9a-f]{8}")));
}

TEST_F(RestFrameTest, NullApplicationTypeSendsNoTypeAndEmptyTypeSendsItEmpty) {
    server().addRoute("GET", "/t", [](const emu::Request&) { return versionAnswer(); });
    for (const auto& type : {std::optional<std::string>(), std::optional<std::string>("")}) {
        auto request = adaptor().newRequest(adaptor().storageUrl("/t"));
        adaptor().makeHeader(*request, type);
        RestStorageServiceAdaptor::waitForRequest(*request, RestStorageServiceAdaptor::kShortSlice);
    }
    ASSERT_TRUE(server().waitForRequests(2, 60));
    auto log = server().requests();
    EXPECT_FALSE(log[0].header("x-qvr-app-type"));
    EXPECT_EQ(log[1].header("x-qvr-app-type"), "");
    EXPECT_EQ(names(clientHeaders(log[1])),
              (std::vector<std::string>{"Date", "x-qvr-app-type", "Authorization", "X-Device-Id"}));
}

TEST_F(RestFrameTest, ConnectJudgesTheVersionAnswer) {
    struct Case {
        int status;  // 0: the connection is dropped without an answer
        std::string body;
        std::int64_t simpleGet;
    };
    const std::string xml = "<Version>1</Version>";
    const Case cases[] = {
        {200, xml, R::kSuccess},     {201, xml, R::kSuccess},  {200, "not xml", R::kFailure},
        {200, "", R::kFailure},      {409, xml, R::kConflict}, {503, xml, R::kFailure},
        {500, xml, R::kServerError}, {404, xml, R::kNotFound}, {403, "", R::kClientError},
        {0, "", R::kFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        emu::Fault fault;
        if (c.status == 0) {
            fault.dropConnection = true;
        } else {
            fault.status = c.status;
            fault.body = c.body;
        }
        server().setFault("/Version", fault);
        adaptor().setStorageDetailErr(std::nullopt);
        EXPECT_EQ(adaptor().simpleGet("/Version", std::string("file")), c.simpleGet);
        if (c.status == 404) {
            EXPECT_EQ(adaptor().storageDetailErr(), cloudServiceError(CloudServiceErrorCode::kNotFound));
        }
        EXPECT_EQ(adaptor().connect(), c.simpleGet == R::kSuccess ? R::kSuccess : R::kNoServerConnection);
    }
}

TEST_F(RestFrameTest, StatusMappingTable) {
    struct Case {
        int status;
        std::string body;
        std::int32_t result;
        const char* userDisabledKey;  // the key of the one "NotificationUserDisabled" expected
    };
    const Case cases[] = {
        {200, "", R::kNotRun, nullptr},
        {206, "x", R::kNotRun, nullptr},
        {304, "", R::kNotModified, nullptr},
        {400, "<Error><Code>InvalidArgument</Code></Error>", R::kInvalidArgument, nullptr},
        {400, "<Error><Code>PE001</Code></Error>", R::kInvalidArgument, nullptr},
        {400, "<Error><Code>Other</Code></Error>", R::kClientError, nullptr},
        {400, "", R::kClientError, nullptr},
        {401, "<Error><Code>Device not authorized</Code></Error>", R::kNotAuthorized,
         kKeyDeviceValidationFailed},
        {401, "<Error><Code>PE005</Code></Error>", R::kNotAuthorized, nullptr},
        {401, "", R::kClientError, nullptr},
        {402, "<Code>PE007</Code>", R::kNotRun, nullptr},
        {403, "<Error><Code>PE007</Code></Error>", R::kPasswordMustChange, nullptr},
        {403, "<Error><Code>PE0071</Code></Error>", R::kPasswordMustChange, nullptr},  // found inside
        {403, "<Error><Code>PE008</Code></Error>", R::kPasswordReused, nullptr},
        {403, "<Error><Code>SuspendAccount</Code></Error>", R::kForbidden, kKeyUserForbidden},
        {403, "<Error><Code>PE006</Code></Error>", R::kForbidden, nullptr},
        {403, "<Error><Code>Other</Code></Error>", R::kClientError, nullptr},
        {403, "", R::kClientError, nullptr},
        {404, "", R::kNotFound, nullptr},
        {405, "", R::kNotRun, nullptr},
        {409, "<Code>FileStatusError_isCopySource</Code>", R::kNotRun, nullptr},
        {410, "", R::kGone, nullptr},
        {411, "", R::kNotRun, nullptr},
        {413, "", R::kTooLarge, nullptr},
        {416, "", R::kNotRun, nullptr},
        {500, "", R::kServerError, nullptr},
        {501, "", R::kNotRun, nullptr},
        {503, "", R::kNotRun, nullptr},
        {507, "", R::kStorageFull, nullptr},
        {508, "", R::kNotRun, nullptr},
    };
    NotificationRecorder disabled({kNotificationUserDisabled});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        server().setFault("/map", {.status = c.status, .body = c.body});
        disabled.clear();
        adaptor().setStorageDetailErr(std::nullopt);
        auto request = fetch("/map");
        ASSERT_EQ(request->responseStatusCode(), c.status);
        EXPECT_EQ(adaptor().checkResponseStatusCode(c.status, *request), c.result);
        auto posted = disabled.entries();
        if (c.userDisabledKey) {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].object, nullptr);
            EXPECT_EQ(posted[0].userInfo, ns::Value::dictionary({{c.userDisabledKey, "1"}}));
        } else {
            EXPECT_TRUE(posted.empty());
        }
        if (c.status == 404) {
            EXPECT_EQ(adaptor().storageDetailErr(), cloudServiceError(CloudServiceErrorCode::kNotFound));
        } else {
            EXPECT_FALSE(adaptor().storageDetailErr());
        }
    }
}

TEST_F(RestFrameTest, CancelEndsAStalledWaitWithFourAndLowersTheFlag) {
    server().setFault("/Version", {.stall = true});
    NotificationRecorder completed({kNotificationServerAccessCompleted});
    config().setIsDebugMode(true);

    // The close button raises the flag while the main thread waits in its slices.
    ns::RunLoop::current().performAfter(0.1, [] { requestCancelFlag.store(true); });
    EXPECT_EQ(adaptor().simpleGet("/Version", std::string("file")), R::kCancelled);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_EQ(completed.entries().size(), 1u);
    // A cancelled request writes no failed-request log.
    EXPECT_FALSE(std::filesystem::exists(home() / "Documents/tmp/do_not_delete_debugLog") &&
                 !std::filesystem::is_empty(home() / "Documents/tmp/do_not_delete_debugLog"));

    // A flag raised while nothing waits ends the next wait; a connect check so stopped says
    // nothing about the server (4, not 13: no address alert follows it).
    requestCancelFlag.store(true);
    EXPECT_EQ(adaptor().connect(), R::kCancelled);
    EXPECT_FALSE(requestCancelFlag.load());
}

TEST_F(RestFrameTest, OneRaisedFlagCancelsExactlyOneOfTwoWaits) {
    server().addRoute("GET", "/Version", [](const emu::Request&) { return versionAnswer(); });
    server().setFault("/Version", {.delaySeconds = 1.0});
    std::atomic<std::int64_t> workerResult{-1};
    std::atomic<bool> workerDone{false};
    // A worker thread waits in its own run loop while the main thread waits in the main one.
    ns::Thread::detach([&] {
        workerResult = adaptor().simpleGet("/Version", std::string("file"));
        workerDone = true;
        ns::RunLoop::main().wakeUp();
    });
    ASSERT_TRUE(server().waitForRequests(1, 60));
    ns::RunLoop::current().performAfter(0.2, [] { requestCancelFlag.store(true); });
    std::int64_t mainResult = adaptor().simpleGet("/Version", std::string("file"));
    ns::RunLoop::current().runUntil([&] { return workerDone.load(); }, ns::now() + 10);
    ASSERT_TRUE(workerDone.load());
    std::vector<std::int64_t> results{mainResult, workerResult.load()};
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::int64_t>{R::kSuccess, R::kCancelled}));
    EXPECT_FALSE(requestCancelFlag.load());
}

TEST_F(RestFrameTest, TimeOutIsAFailedAnswer) {
    server().setFault("/Version", {.stall = true});
    adaptor().setRequestTimeoutSeconds(0.3);
    auto request = fetch("/Version");
    EXPECT_EQ(request->responseStatusCode(), 0);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(adaptor().checkResponseStatusCode(0, *request), R::kNotRun);
    EXPECT_EQ(RestStorageServiceAdaptor::resultForFailedTransfer(*request), R::kTimedOut);
    EXPECT_EQ(adaptor().simpleGet("/Version", std::string("file")), R::kFailure);
    EXPECT_EQ(adaptor().connect(), R::kNoServerConnection);

    // A refused connection is a failure, not a time-out (with time enough for the refusal to
    // arrive on a loaded machine).
    adaptor().setRequestTimeoutSeconds(10.0);
    server().setFault("/Version", {.dropConnection = true});
    EXPECT_EQ(RestStorageServiceAdaptor::resultForFailedTransfer(*fetch("/Version")), R::kFailure);
}

TEST_F(RestFrameTest, AccessCompletedIsPostedOnlyWhileTheNetworkIsReachable) {
    server().addRoute("GET", "/Version", [](const emu::Request&) { return versionAnswer(); });
    NotificationRecorder completed({kNotificationServerAccessCompleted});
    ASSERT_EQ(adaptor().connect(), R::kSuccess);
    ASSERT_EQ(completed.entries().size(), 1u);
    EXPECT_EQ(completed.entries()[0].object, nullptr);
    EXPECT_TRUE(completed.entries()[0].userInfo.isNull());

    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    completed.clear();
    adaptor().connect();
    EXPECT_TRUE(completed.entries().empty());
}

TEST_F(RestFrameTest, CertificateValidationFollowsTheConfiguration) {
    server().addRoute("GET", "/Version", [](const emu::Request&) { return versionAnswer(); });
    // Without the test CA the emulator's certificate is not trusted.
    ns::net::HttpRequest::setDefaultCaFile("");
    EXPECT_EQ(adaptor().connect(), R::kNoServerConnection);
    config().setSslValidate(false);
    EXPECT_EQ(adaptor().connect(), R::kSuccess);
}

class RestFrameHttpTest : public RestFixture {
protected:
    bool useHttps() const override { return false; }
};

TEST_F(RestFrameHttpTest, ConnectOverHttp) {
    server().addRoute("GET", "/Version", [](const emu::Request&) { return versionAnswer(); });
    EXPECT_EQ(adaptor().connect(), R::kSuccess);
    ASSERT_TRUE(server().waitForRequests(1, 60));
    EXPECT_FALSE(server().requests()[0].tls);
}

TEST_F(RestFrameHttpTest, ProxySettingsAreUsed) {
    // The emulator plays the proxy: the request for another host reaches it in absolute form
    // with the proxy credentials. The storage host itself is never looked up here.
    config().setConnectUrl(std::string("http://storage.invalid:8080"));
    config().setUseProxy(true);
    config().setProxyHost(std::string("127.0.0.1"));
    config().setProxyPort(server().port());
    config().setProxyUser(std::string("proxy-user"));
    config().setProxyPass(std::string("proxy-pass"));
    EXPECT_EQ(adaptor().connect(), R::kNoServerConnection);  // the "proxy" answers 404
    ASSERT_TRUE(server().waitForRequests(1, 60));
    auto logged = server().requests()[0];
    EXPECT_EQ(logged.target, "http://storage.invalid:8080/Version");
    EXPECT_EQ(logged.header("Proxy-Authorization"),
              "Basic " + ns::base64Encode(std::string("proxy-user:proxy-pass")));
}

// ------------------------------------------------------------------------------------------------
// The writes a wait's cancel stopped


// Turns the calling thread's run loop until `done` holds (at most a minute of real time).
bool stoppedWriteTestWaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ns::RunLoop::current().runUntil([&] { return done(); }, ns::now() + 0.02);
    }
    return true;
}

// A write held at the server's gate and cancelled by its wait's cancel: where the wait keeps its
// stopped writes, the transfer goes on and the late answer tells what became of it (made for a
// 2xx, not made for a refusal); where it does not, the transfer is cut and the outcome is unknown.
// A write that never went out (the cancel came first) is not made. Reads are not writes.
TEST_F(RestFrameTest, AStoppedWritesOutcomeIsLearnedFromItsLateAnswer) {
    struct Case {
        const char* what;
        const char* method;
        bool keep;
        int lateStatus;  // 0: the route's own answer (204)
        StoppedWriteOutcome outcome;
    };
    const Case cases[] = {
        {"kept, made late", "PUT", true, 0, StoppedWriteOutcome::Made},
        {"kept, refused late", "DELETE", true, 500, StoppedWriteOutcome::NotMade},
        {"cut off", "POST", false, 0, StoppedWriteOutcome::Unknown},
        {"a read", "GET", true, 0, StoppedWriteOutcome::NotMade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server().clearFaults();
        server().addRoute(c.method, "/held", [](const emu::Request&) { return emu::Response::text(204, ""); });
        auto gate = std::make_shared<emu::FaultGate>();
        server().setFault("/held", emu::Fault{.status = c.lateStatus, .times = 1, .gate = gate});
        auto cancel = std::make_shared<RequestCancel>();
        cancel->setKeepsStoppedWrites(c.keep);
        auto request = adaptor().newRequest(adaptor().storageUrl("/held"));
        request->setMethod(c.method);
        adaptor().makeHeader(*request, std::string("file"));
        const std::size_t before = server().requests().size();
        std::int64_t result = -1;
        {
            RequestCancelScope scope(cancel);
            // The cancel is pressed once the write is at the server.
            std::thread press([&] {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (server().requests().size() <= before && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                cancel->cancel();
            });
            result = adaptor().performRequest(*request, RestStorageServiceAdaptor::kShortSlice, "test", __LINE__);
            press.join();
        }
        EXPECT_EQ(result, R::kCancelled);
        std::optional<StoppedWriteOutcome> learned;
        cancel->stoppedWrites()->whenSettled([&](StoppedWriteOutcome o) { learned = o; });
        gate->open();
        ASSERT_TRUE(stoppedWriteTestWaitUntil([&] { return learned.has_value(); }));
        EXPECT_EQ(*learned, c.outcome);
    }

    // Cancelled before the write goes out: nothing sent, not made.
    auto cancel = std::make_shared<RequestCancel>();
    cancel->setKeepsStoppedWrites(true);
    cancel->cancel();
    auto request = adaptor().newRequest(adaptor().storageUrl("/held"));
    request->setMethod("PUT");
    const std::size_t before = server().requests().size();
    {
        RequestCancelScope scope(cancel);
        EXPECT_EQ(adaptor().performRequest(*request, RestStorageServiceAdaptor::kShortSlice, "test", __LINE__), R::kCancelled);
    }
    std::optional<StoppedWriteOutcome> learned;
    cancel->stoppedWrites()->whenSettled([&](StoppedWriteOutcome o) { learned = o; });
    ASSERT_TRUE(stoppedWriteTestWaitUntil([&] { return learned.has_value(); }));
    EXPECT_EQ(*learned, StoppedWriteOutcome::NotMade);
    EXPECT_EQ(server().requests().size(), before);
}

// The window's close: every wait alive ends, on whatever thread and whatever cancel it watches,
// and a wait started while the program ends is cancelled from its start, until the waits may run
// again.
TEST_F(RestFrameTest, CancelEveryWaitEndsTheWaitsOfEveryThread) {
    server().setFault("/Version", {.stall = true});
    std::atomic<std::int64_t> workerResult{-1};
    std::atomic<bool> waiting{false};
    std::thread worker([&] {
        auto cancel = std::make_shared<RequestCancel>();
        RequestCancelScope scope(cancel);
        waiting.store(true);
        workerResult.store(adaptor().simpleGet("/Version", std::string("file")));
    });
    ASSERT_TRUE(stoppedWriteTestWaitUntil([&] { return waiting.load() && !server().requests().empty(); }));
    RequestCancel::cancelEveryWait();
    worker.join();
    EXPECT_EQ(workerResult.load(), R::kCancelled);
    EXPECT_TRUE(std::make_shared<RequestCancel>()->cancelled()) << "a wait started while the program ends went out";
    RequestCancel::waitsMayRunAgain();
    EXPECT_FALSE(std::make_shared<RequestCancel>()->cancelled());
    server().clearFaults();
}

}  // namespace
