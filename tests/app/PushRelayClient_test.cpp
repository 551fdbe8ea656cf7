// The desktop's push service against the emulator's push relay on loopback: a payload sent for a
// user who registered the installation's token reaches the application once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/HostOptions.h"
#include "app/PushRelayClient.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "platform/security/Digest.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/UserNotificationCenter.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/PushRelay.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"

namespace {

// Follows a push payload from an HTTP post, through the emulator relay's queue for one device
// token, to the application's delegate, which is this recorder. A test registers the token in the
// storage tree, posts, calls poll() on the client and then turns the main run loop until the
// delegate has heard. The application, user defaults and home directory are process-wide, so the
// fixture resets them around each test. The other tests cover the command line, the relay
// addresses and the input that relay and client refuse.
struct RecordingDelegate : ui::ApplicationDelegate {
    std::vector<ns::Value> payloads;
    void didReceiveRemoteNotification(ui::Application&, const ns::Value& userInfo) override {
        payloads.push_back(userInfo);
    }
};

class PushRelayClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        ui::ApplicationDriver::reset();
        ui::Application::sharedApplication().setDelegate(delegate_);
        emu::Options options;
        options.dataDir = (home_.path() / "emu").string();
        std::filesystem::create_directories(options.dataDir);
        // The unnamed stream is closed at the end of this statement, so the accounts are on disk
        // before the server is built. The second company gives a sender who is known but foreign
        // to ACME.
        std::ofstream(options.dataDir + "/accounts.json") << R"({"companies": [
            {"code": "ACME", "name": "Acme", "users": [{"id": "ann", "password": "pw-ann", "name": "Ann"}]},
            {"code": "OTHER", "name": "Other", "users": [{"id": "bob", "password": "pw-bob", "name": "Bob"}]}]})";
        // Each object is built from earlier ones, which fixes the order. start() comes last, so no
        // request is served before the relay is in place.
        server_ = std::make_unique<emu::Server>(options);
        service_ = std::make_unique<emu::StorageService>(*server_, emu::Brand::loadDefault());
        storage_ = std::make_unique<emu::StorageEndpoint>(*server_, *service_);
        relay_ = std::make_unique<emu::PushRelay>(*server_, *storage_);
        server_->start();
    }
    void TearDown() override {
        server_.reset();
        ui::ApplicationDriver::reset();
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
    }

    // Posts as a signed-in user of ACME unless told another Authorization ("" none).
    int post(const std::string& path, const std::string& body, std::optional<std::string> authorization = {}) {
        auto request = ns::net::HttpRequest::create(server_->baseUrl() + path);
        request->setMethod("POST");
        const std::string sender = authorization.value_or(authorizationOf("ACME", "ann"));
        if (!sender.empty()) request->addRequestHeader("Authorization", sender);
        request->setBody(body);
        // A proxy set in the environment would otherwise be asked to reach this machine's loopback
        // address.
        request->setUseEnvironmentProxy(false);
        request->sendSynchronously();
        return request->responseStatusCode();
    }
    std::string authorizationOf(const std::string& company, const std::string& user) const {
        // An unknown account yields an empty text, which post() sends as no header at all.
        const auto account = service_->account(company, user);
        return account ? account->ids.authorization() : std::string();
    }
    // Runs the main run loop until the delegate heard `count` payloads (bounded).
    bool waitForPayloads(std::size_t count) {
        // Turning the loop lets queued deliveries run during the wait. More payloads than asked
        // for also end it.
        return ns::RunLoop::main().runUntil([&] { return delegate_->payloads.size() >= count; }, ns::now() + 20);
    }

    testsupport::TempDir home_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    std::unique_ptr<emu::Server> server_;
    std::unique_ptr<emu::StorageService> service_;
    std::unique_ptr<emu::StorageEndpoint> storage_;
    std::unique_ptr<emu::PushRelay> relay_;
};

TEST_F(PushRelayClientTest, PayloadSentForTheUserReachesTheApplicationOnce) {
    host::PushRelayClient client(server_->baseUrl(), true);
    const ns::Data token = host::PushRelayClient::installationToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(host::PushRelayClient::installationToken(), token);  // kept
    const std::string payload =
        R"({"aps":{"alert":{"loc-key":"NEW_FILE_NOTIFICATION_FORMAT","loc-args":["Ann","Projects","a.pdf"]}}})";

    // No registered token yet: nothing is queued.
    EXPECT_EQ(post("/push/send/ACME/ann", payload), 404);
    // The token goes straight into the storage tree, in the same hex form that take() is given at
    // the end.
    storage_->tree().addPushToken({{"ACME", "ann"}, "iPad", ns::hexString(token.data(), token.size()), "x"});
    // Valid JSON, but an array where an object is wanted. Posted after the registration, so that
    // the 400 can't be mistaken for the missing token's 404.
    EXPECT_EQ(post("/push/send/ACME/ann", "[1,2]"), 400);
    EXPECT_EQ(post("/push/send/ACME/ann", payload), 200);

    // Not registered for remote notifications: not asked.
    client.poll();
    ns::RunLoop::main().runOnce(0);
    EXPECT_TRUE(delegate_->payloads.empty());

    // Only the registration differs from the first poll. The payload accepted above is still
    // queued, since that poll left it alone.
    ui::Application::sharedApplication().registerForRemoteNotifications();
    client.poll();
    ASSERT_TRUE(waitForPayloads(1));
    const auto* aps = delegate_->payloads[0].asDictionary();
    ASSERT_TRUE(aps && aps->count("aps"));
    const auto& alert = *aps->at("aps").asDictionary()->at("alert").asDictionary();
    EXPECT_EQ(*alert.at("loc-key").asString(), "NEW_FILE_NOTIFICATION_FORMAT");
    EXPECT_EQ(alert.at("loc-args").asArray()->size(), 3u);

    // The queue was emptied by the poll.
    EXPECT_TRUE(relay_->take(ns::hexString(token.data(), token.size())).empty());
}

TEST_F(PushRelayClientTest, PermissionAnswerAndRelayAddressComeFromTheCommandLine) {
    {
        host::PushRelayClient client(std::nullopt, false);
        // Starts as true, so a callback that never runs fails the test just as a wrong answer
        // does.
        bool granted = true;
        ui::UserNotificationCenter::current().requestAuthorization(
            ui::UserNotificationOption::Alert, [&](bool g, std::optional<ns::Error>) { granted = g; });
        ns::RunLoop::main().runOnce(0);
        EXPECT_FALSE(granted);
    }
    // The reasons differ: a scheme other than http or https, a host that isn't loopback (with
    // either scheme), a path beyond the slash, and a user name in the address.
    for (const char* bad : {"ftp://127.0.0.1:1", "https://example.com:443", "http://example.com:80", "http://127.0.0.1:8/x", "http://u@127.0.0.1:8"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(host::PushRelayClient::checkRelayURL(bad).empty());
        // A refused address leaves no options at all, rather than options without a relay.
        EXPECT_FALSE(host::parseHostOptions({"--push-relay", bad}, std::nullopt, "/h").options);
    }
    for (const char* good : {"http://127.0.0.1:8080", "http://localhost:1/", "http://[::1]:9", "https://127.0.0.1:8443"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(host::PushRelayClient::checkRelayURL(good), "");
    }
    auto parsed = host::parseHostOptions({"--notifications", "deny", "--push-relay", "http://127.0.0.1:8"}, std::nullopt, "/h");
    ASSERT_TRUE(parsed.options);
    EXPECT_FALSE(parsed.options->allowNotifications);
    EXPECT_EQ(parsed.options->pushRelayURL, "http://127.0.0.1:8");
    EXPECT_FALSE(host::parseHostOptions({"--notifications", "maybe"}, std::nullopt, "/h").options);

    // The answer must be an array of objects: the first text is no array, the second holds a
    // number, the third isn't JSON.
    EXPECT_FALSE(host::PushRelayClient::parsePayloads("{}"));
    EXPECT_FALSE(host::PushRelayClient::parsePayloads("[1]"));
    EXPECT_FALSE(host::PushRelayClient::parsePayloads("not json"));
    auto payloads = host::PushRelayClient::parsePayloads(R"([{"a":[1,"x",true,null,2.5]}])");
    ASSERT_TRUE(payloads);
    ASSERT_EQ(payloads->size(), 1u);
    EXPECT_EQ(payloads->at(0).asDictionary()->at("a").asArray()->size(), 5u);
}

TEST_F(PushRelayClientTest, TheRelayTakesPayloadsOnlyFromItsCompanyAndNeitherSideFollowsDeepNesting) {
    const ns::Data token = host::PushRelayClient::installationToken();
    storage_->tree().addPushToken({{"ACME", "ann"}, "iPad", ns::hexString(token.data(), token.size()), "x"});
    const std::string payload = R"({"aps":{"alert":"hello"}})";
    // 401 answers a sender who is missing or can't be recognised, 403 a recognised user of another
    // company. The token is registered first, so neither stands in for a 404.
    EXPECT_EQ(post("/push/send/ACME/ann", payload, std::string()), 401);
    EXPECT_EQ(post("/push/send/ACME/ann", payload, std::string("1:2:3:4")), 401);
    EXPECT_EQ(post("/push/send/ACME/ann", payload, authorizationOf("OTHER", "bob")), 403);

    // 30,000 levels (within the relay's bound on a payload's size): the relay refuses it and stays
    // up; the client refuses such an answer. A payload past that bound is refused at its head.
    const std::string deep = "{\"a\":" + std::string(30000, '[') + std::string(30000, ']') + "}";
    EXPECT_EQ(post("/push/send/ACME/ann", deep), 400);
    // The deep text is 5 + 30,000 + 30,000 + 1 = 60,006 bytes and gets 400 for its nesting; this
    // one is 6 + 70,000 + 2 = 70,008 bytes and flat, so only its size can bring the 413.
    const std::string large = "{\"a\":\"" + std::string(70000, 'x') + "\"}";
    EXPECT_EQ(post("/push/send/ACME/ann", large), 413);
    EXPECT_EQ(post("/push/send/ACME/ann", payload), 200);
    // The added brackets make the array that parsePayloads() expects; without them the text would
    // be refused for being an object, whatever its depth.
    EXPECT_FALSE(host::PushRelayClient::parsePayloads("[" + deep + "]"));
    // Brackets inside texts do not count, and what real payloads nest passes.
    const auto parsed = host::PushRelayClient::parsePayloads(R"([{"aps":{"alert":"[[[[{{{{"},"x":[[[1]]]}])");
    // The alert holds eight opening brackets that never close, and the number in x lies five
    // levels deep, counting the outer array and object.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 1u);
}

}  // namespace
