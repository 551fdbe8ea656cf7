// The command engine over the REST adaptor against the emulator on loopback (HTTPS with the test
// CA): connect and sign-in through doCommand, the connection states they pass through, the
// failed states, the network check, and a command run on the engine's queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Reachability.h"
#include "tests/CloudService/RestTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/Server.h"
#include "tools/emulator/StorageService.h"

namespace {

namespace R = CloudServiceResult;
using Command = std::shared_ptr<CloudServiceCommand>;

// The sign-in request asks for this prefix followed by the user name, so for user "ann" the
// listener is expected to see the path ending in "account/ann".
constexpr const char* kSignInPath = "/Storage9/JOVPrivateStorage/account/";

// Stores each reported command with a flag telling whether the callback came on the main thread.
// The flag has to be taken inside requestFinished, because the thread can't be found out
// afterwards.
class FinishRecorder : public CloudServiceDelegate {
public:
    void requestFinished(const Command& command) override {
        std::lock_guard g(m_);
        finished_.push_back({command, ns::RunLoop::isMainThread()});
    }
    // Returns a copy made under the lock, so the caller can index and compare it while further
    // callbacks append to the original.
    std::vector<std::pair<Command, bool>> finished() const {
        std::lock_guard g(m_);
        return finished_;
    }

private:
    mutable std::mutex m_;
    std::vector<std::pair<Command, bool>> finished_;
};

// Each test gets its own emulator, adaptor and engine. Commands go through doCommand to the
// adaptor and over HTTPS to the server, which logs the requests. The tests then compare the
// engine's state and the command's result with that log.
class CloudServiceSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        // Fixes the network answer, so the tests don't depend on the interfaces of the machine
        // they run on. UnreachableNetworkSendsNothing replaces this value in its own body.
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        CurrentNetworkStatus::setDebug(false);

        const std::string accounts = (data_ / "accounts.json").string();
        // The stream is a temporary that is destroyed at the end of this statement, so the
        // accounts file is flushed and closed before the server is given its name.
        std::ofstream(accounts) << R"({"companies": [{"code": "ACME", "users": [
            {"id": "ann", "password": "S3cret-Pass!", "name": "Ann"}]}]})";
        emu::Options options;
        options.dataDir = data_.str();
        options.accountsFile = accounts;
        options.https = true;
        options.certFile = resttest::testCertificates().certFile;
        options.keyFile = resttest::testCertificates().keyFile;
        // This is a process-wide setting. It lets the client accept the emulator's certificate
        // while setSslValidate(true) below keeps the check switched on. TearDown has to replace
        // it, because the temporary setup doesn't outlive the test.
        ns::net::HttpRequest::setDefaultCaFile(resttest::testCertificates().caFile);
        server_ = std::make_unique<emu::Server>(options);
        // The service is handed a reference to the server, so the server has to be built first.
        service_ = std::make_unique<emu::StorageService>(*server_, emu::Brand::loadDefault());
        // The listener notes the engine's state at the moment a request arrives. Short-lived
        // states such as kStatusConnecting can be observed this way, since doCommand in mode 1 has
        // already moved on when it returns. Until SetUp has stored the engine, and once TearDown
        // has dropped it, nothing is recorded.
        server_->setRequestListener([this](const emu::Request& request) {
            std::lock_guard g(statesMutex_);
            if (engine_) statesSeen_.push_back({request.path, engine_->status()});
        });
        // Started after the listener is in place, so that no request goes unseen. The port is
        // asked for afterwards and passed on, so the tests don't rely on a fixed number.
        server_->start();

        auto defaults = ns::UserDefaults::standardUserDefaults();
        const std::string port = std::to_string(server_->port());
        // The storage server and the login server both point at the one emulator. That puts
        // connect and sign-in requests into a single log, and the tests can check their order and
        // total count.
        defaults->setObject(ns::Value("127.0.0.1"), StorageServiceConfig::kServerIPKey);
        defaults->setObject(ns::Value(port), StorageServiceConfig::kServerPortKey);
        defaults->setObject(ns::Value("127.0.0.1"), StorageServiceConfig::kLoginServerIPKey);
        defaults->setObject(ns::Value(port), StorageServiceConfig::kLoginServerPortKey);

        auto config = std::make_shared<StorageServiceConfig>();
        config->setConnectUrl(server_->baseUrl());
        config->setUseHttps(true);
        config->setSslValidate(true);
        config->setMaxDownloadSize(StorageServiceConfig::kDefaultTransferChunkSize);
        adaptor_ = std::make_shared<RestStorageServiceAdaptor>(config);
        auto engine = std::make_shared<CloudService>(adaptor_);
        // The server is already running and its listener reads engine_, so the pointer is stored
        // under the same mutex the listener takes. Building the engine in a local first keeps the
        // locked part short.
        std::lock_guard g(statesMutex_);
        engine_ = engine;
    }

    // The engine goes first, then the server, the service and the adaptor. The settings after that
    // are static and would otherwise carry over into the next test in the same process.
    void TearDown() override {
        {
            // The inner block gives the mutex back before server_.reset(). The listener locks the
            // same mutex, so holding it during the server's shutdown could leave a request waiting
            // for it.
            std::lock_guard g(statesMutex_);
            engine_.reset();
        }
        server_.reset();
        service_.reset();
        adaptor_.reset();
        ns::net::HttpRequest::setDefaultCaFile("");
        ns::net::Reachability::setOverride(std::nullopt);
        CurrentNetworkStatus::setDebug(false);
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
    }

    // The authorization argument stays unset and the credentials travel as input options. The
    // default password matches the one written to accounts.json, so a test gets a refused sign-in
    // by passing another text.
    Command loginCommand(const std::string& password = "S3cret-Pass!") {
        auto command = CommandFactory::makeLoginCommand(std::nullopt);
        command->setInputOptionValue(std::string("ACME"), std::string("companyCode"));
        command->setInputOptionValue(std::string("ann"), std::string("userName"));
        command->setInputOptionValue(password, std::string("userPass"));
        command->setInputOptionValue(std::string("device-0001"), std::string("deviceID"));
        return command;
    }
    // Gives the request paths in the order of the server's log, so one comparison shows both what
    // was asked and that nothing else was.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : server_->requests()) out.push_back(r.path);
        return out;
    }
    std::vector<std::pair<std::string, std::int32_t>> statesSeen() {
        std::lock_guard g(statesMutex_);
        return statesSeen_;
    }

    testsupport::TempDir home_;
    testsupport::TempDir data_;
    std::unique_ptr<emu::Server> server_;
    std::unique_ptr<emu::StorageService> service_;
    std::shared_ptr<RestStorageServiceAdaptor> adaptor_;
    // Guards engine_ and statesSeen_ against the server's listener. The test bodies read engine_
    // without it, which works because the pointer changes only in SetUp and TearDown.
    std::mutex statesMutex_;
    std::shared_ptr<CloudService> engine_;
    std::vector<std::pair<std::string, std::int32_t>> statesSeen_;
};

TEST_F(CloudServiceSignInTest, ConnectAndSignInMoveThroughTheConnectionStates) {
    ASSERT_EQ(engine_->status(), CloudService::kStatusIdle);

    auto connect = CommandFactory::makeConnectCommand();
    // Mode 1 runs the command on this thread, so its result and the new state can be checked as
    // soon as the call returns.
    engine_->doCommand(1, connect);
    EXPECT_EQ(connect->commandRes(), R::kSuccess);
    EXPECT_EQ(engine_->status(), CloudService::kStatusConnected);

    auto login = loginCommand();
    engine_->doCommand(1, login);
    EXPECT_EQ(login->commandRes(), R::kSuccess);
    EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);
    // The expected value is taken from the emulator's own account record, which ties the command's
    // output to the user who signed in.
    const std::string authorization = service_->account("ACME", "ann")->ids.authorization();
    EXPECT_EQ(login->outputParameter()->cmdOption()->at("Authorization"), authorization);
    // The key is absent after a real sign-in. The shortcut further down sets it to "1", and a
    // caller can tell the two successes apart by that.
    EXPECT_EQ(login->outputParameter()->cmdOption()->count("isAlreadyLogin"), 0u);

    // The server saw the engine connecting, then signing in.
    EXPECT_EQ(statesSeen(), (std::vector<std::pair<std::string, std::int32_t>>{
                                {"/Version", CloudService::kStatusConnecting},
                                {std::string(kSignInPath) + "ann", CloudService::kStatusSigningIn}}));

    // Signed in: connect and sign-in answer at once without a request.
    auto again = loginCommand();
    auto reconnect = CommandFactory::makeConnectCommand();
    engine_->doCommand(1, again);
    engine_->doCommand(1, reconnect);
    EXPECT_EQ(again->commandRes(), R::kSuccess);
    EXPECT_EQ(again->outputParameter()->cmdOption()->at("isAlreadyLogin"), "1");
    EXPECT_EQ(reconnect->commandRes(), R::kSuccess);
    // Still the two requests from before: one for "/Version" and one for the account.
    EXPECT_EQ(server_->requests().size(), 2u);

    // Sign-out needs no request either, and the next sign-in asks the server again.
    auto logout = CommandFactory::makeLogoutCommand();
    engine_->doCommand(1, logout);
    EXPECT_EQ(logout->commandRes(), R::kSuccess);
    EXPECT_EQ(engine_->status(), CloudService::kStatusIdle);
    EXPECT_EQ(server_->requests().size(), 2u);
    engine_->doCommand(1, loginCommand());
    // Exactly one more request: the sign-in is accepted straight from the idle state and doesn't
    // send a connect of its own first.
    EXPECT_EQ(server_->requests().size(), 3u);
    EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);
}

TEST_F(CloudServiceSignInTest, FailedConnectBlocksSignInUntilAConnectSucceeds) {
    emu::Fault fault;
    fault.status = 500;
    // The fault is used up by the first request, so the retry at the end of the test gets the
    // server's normal answer.
    fault.times = 1;
    server_->setFault("/Version", fault);

    auto connect = CommandFactory::makeConnectCommand();
    engine_->doCommand(1, connect);
    // The HTTP status 500 reaches the command as kNoServerConnection and moves the engine to its
    // failed state.
    EXPECT_EQ(connect->commandRes(), R::kNoServerConnection);
    EXPECT_EQ(engine_->status(), CloudService::kStatusConnectFailed);

    auto login = loginCommand();
    engine_->doCommand(1, login);
    // The sign-in is refused by the engine's state rule and not by the server: the log below still
    // holds nothing but the first "/Version".
    EXPECT_EQ(login->commandRes(), R::kNotRun);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/Version"}));

    auto retry = CommandFactory::makeConnectCommand();
    engine_->doCommand(1, retry);
    EXPECT_EQ(retry->commandRes(), R::kSuccess);
    EXPECT_EQ(engine_->status(), CloudService::kStatusConnected);
}

TEST_F(CloudServiceSignInTest, FailedSignInCanBeRetriedAndKeepsTheConnection) {
    engine_->doCommand(1, CommandFactory::makeConnectCommand());
    auto wrong = loginCommand("wrong");
    engine_->doCommand(1, wrong);
    EXPECT_EQ(wrong->commandRes(), R::kClientError);  // 401 PE002
    EXPECT_EQ(engine_->status(), CloudService::kStatusLoginFailed);

    // Connect does not ask again after a failed sign-in; a listing is not allowed.
    auto connect = CommandFactory::makeConnectCommand();
    engine_->doCommand(1, connect);
    EXPECT_EQ(connect->commandRes(), R::kSuccess);
    auto ls = CommandFactory::makeLsCommand(std::string("/FILE/"));
    engine_->doCommand(1, ls);
    EXPECT_EQ(ls->commandRes(), R::kNotRun);
    // One request from the first connect and one from the refused sign-in. Neither the second
    // connect nor the listing added to the log.
    EXPECT_EQ(server_->requests().size(), 2u);

    // The second try starts directly from kStatusLoginFailed, without a new connect in between.
    auto right = loginCommand();
    engine_->doCommand(1, right);
    EXPECT_EQ(right->commandRes(), R::kSuccess);
    EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);
}

TEST_F(CloudServiceSignInTest, UnreachableNetworkSendsNothing) {
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    auto connect = CommandFactory::makeConnectCommand();
    engine_->doCommand(1, connect);
    EXPECT_EQ(connect->commandRes(), R::kNetworkUnreachable);
    EXPECT_EQ(connect->commandErr(), cloudServiceError(CloudServiceErrorCode::kNetworkUnreachable));
    // The network is checked before the state moves, so the engine stays idle and a later connect
    // can start normally.
    EXPECT_EQ(engine_->status(), CloudService::kStatusIdle);
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(CloudServiceSignInTest, ConnectOnTheQueueIsReportedOnTheMainThread) {
    auto delegate = std::make_shared<FinishRecorder>();
    engine_->setDelegate(delegate);
    auto connect = CommandFactory::makeConnectCommand();
    // In mode 2 the call returns before the command has ended. The delegate is told through the
    // main run loop, so this thread has to turn that loop or the callback is never delivered.
    engine_->doCommand(2, connect);

    // The request waits on a worker while this thread turns its run loop.
    ns::RunLoop::current().runUntil([&] { return !delegate->finished().empty(); }, ns::now() + 30);
    const auto finished = delegate->finished();
    // Stops the test here if the wait ran out with no callback, since finished[0] would then be
    // out of range. It also catches a command reported twice.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, connect);
    EXPECT_TRUE(finished[0].second);
    EXPECT_EQ(connect->commandRes(), R::kSuccess);
    EXPECT_EQ(engine_->status(), CloudService::kStatusConnected);
}

TEST_F(CloudServiceSignInTest, ServerAccessIsAnnouncedOnlyWhileTheClientSeesTheNetwork) {
    resttest::NotificationRecorder recorder({kNotificationServerAccessCompleted});
    // The adaptor is called directly, so the engine's own network check and state rules play no
    // part here.
    ASSERT_EQ(adaptor_->connect(), R::kSuccess);
    EXPECT_EQ(recorder.named(kNotificationServerAccessCompleted).size(), 1u);

    // The client's own offline switch counts as an unreachable network.
    CurrentNetworkStatus::setDebug(true);
    // The connect itself still succeeds with the switch on. What changes is the notification: the
    // recorder's count stays at 1 from the first call.
    ASSERT_EQ(adaptor_->connect(), R::kSuccess);
    EXPECT_EQ(recorder.named(kNotificationServerAccessCompleted).size(), 1u);
}

}  // namespace
