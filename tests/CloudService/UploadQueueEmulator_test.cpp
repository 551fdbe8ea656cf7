// Queued uploads end to end against the emulator: a queue saved by one engine and restored by the
// next resumes at the server's offset, and an upload whose connection drops is retried from the
// end of the queue until the server's file equals the source.

#include <gtest/gtest.h>

#include <iostream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "CloudServiceSDK/CloudService/ChunkedUpload.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "platform/foundation/Localization.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/security/Digest.h"
#include "tests/CloudService/DownloadTestSupport.h"
#include "tests/CloudService/RestTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"
#include "tools/emulator/Uploads.h"

namespace {

namespace R = CloudServiceResult;
namespace fs = std::filesystem;
using downloadtest::kMiB;
using downloadtest::makeBytes;
using Options = StorageServiceAdaptor::Options;

// The environment that turns this test program into the client process the kill test starts.
constexpr const char* kChildHomeVariable = "UPLOAD_QUEUE_KILL_CHILD_HOME";
constexpr const char* kChildPortVariable = "UPLOAD_QUEUE_KILL_CHILD_PORT";
constexpr const char* kChildTest = "UploadQueueKillChild.RunsTheQueueUntilKilled";
constexpr const char* kKilledTarget = "/FILE/docs/killed.bin";

void pointDefaultsAt(const std::string& port) {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    for (const char* key : {StorageServiceConfig::kServerIPKey, StorageServiceConfig::kLoginServerIPKey}) {
        defaults->setObject(ns::Value("127.0.0.1"), key);
    }
    for (const char* key :
         {StorageServiceConfig::kServerPortKey, StorageServiceConfig::kLoginServerPortKey}) {
        defaults->setObject(ns::Value(port), key);
    }
}

std::shared_ptr<RestStorageServiceAdaptor> signedInStorage() {
    auto cfg = std::make_shared<StorageServiceConfig>();
    cfg->setUseHttps(false);  // the emulator of these tests serves plain HTTP
    cfg->setMaxUploadSize(kMiB);
    cfg->setMaxDownloadSize(kMiB);
    auto storage = std::make_shared<RestStorageServiceAdaptor>(cfg);
    auto in = std::make_shared<Options>(
        Options{{"companyCode", "ACME"}, {"userName", "ann"}, {"userPass", "pw-1"}, {"deviceID", "dev-1"}});
    if (storage->login(std::nullopt, nullptr, in) != R::kSuccess) return nullptr;
    return storage;
}

// The engine with the chunked upload as its upload operations.
class UploadingEngine : public CloudService {
public:
    using CloudService::CloudService;
    void putByFile(const Command& command) override { ChunkedUpload::putByFile(*this, command); }
    void putByMemory(const Command& command) override { ChunkedUpload::putByMemory(*this, command); }
};

class UploadQueueEmulatorTest : public resttest::RestFixture {
protected:
    bool useHttps() const override { return false; }

    void SetUp() override {
        RestFixture::SetUp();
        ns::setClock(clock_);
        NeighbourServices::reset();
        RestStorageServiceAdaptor::resetResumeWait();
        const auto accounts = home() / "accounts.json";
        std::ofstream(accounts) << R"({"companies": [{"code": "ACME", "users": [
            {"id": "ann", "password": "pw-1", "name": "Ann"}]}]})";
        emu::Options options = server().options();
        options.port = 0;
        options.accountsFile = accounts.string();
        options.dataDir = (home() / "tree").string();
        fs::create_directories(options.dataDir);
        server_ = std::make_unique<emu::Server>(options);
        // What the server answered, shown when a test fails.
        server_->setAnswerListener([this](const emu::Request& request, const emu::Response& response) {
            std::lock_guard g(m_);
            answers_.push_back(request.method + " " + request.target + " -> " + std::to_string(response.status) +
                               (response.status >= 400 ? " " + response.body.substr(0, 200) : std::string()));
        });
        service_ = std::make_unique<emu::StorageService>(*server_, emu::Brand::loadDefault());
        endpoint_ = std::make_unique<emu::StorageEndpoint>(*server_, *service_);
        server_->start();

        pointDefaultsAt(std::to_string(server_->port()));
        tree().addFolder(ann_, "/FOLDER/docs");
        observer_ = ns::ObserverToken(
            ns::NotificationCenter::defaultCenter(),
            ns::NotificationCenter::defaultCenter().addObserver(
                BatchThread::kBatchCommandCompletedNotification, [this](const ns::Notification& n) {
                    std::lock_guard g(m_);
                    if (const auto* items = n.objectValue.asArray()) {
                        for (const auto& v : *items) completed_.push_back(v.stringValue());
                    }
                }));
    }
    void TearDown() override {
        if (HasFailure()) {
            std::lock_guard g(m_);
            std::cerr << "[ server ] what the server answered:\n";
            for (const auto& line : answers_) std::cerr << "  " << line << "\n";
        }
        if (engine_) {
            engine_->batch()->stopBatch();
            EXPECT_TRUE(engine_->batch()->waitUntilWorkerEnds(60));
        }
        observer_ = ns::ObserverToken();
        engine_.reset();
        endpoint_.reset();
        server_.reset();
        service_.reset();
        NeighbourServices::reset();
        RestFixture::TearDown();
        ns::setClock(nullptr);
    }

    // A signed-in engine of a new run of the application.
    void startEngine() {
        auto storage = signedInStorage();
        ASSERT_TRUE(storage);
        engine_ = std::make_shared<UploadingEngine>(storage);
        engine_->setStatus(CloudService::kStatusSignedIn);
    }

    // An upload of a file moved into the queue's folder, as the screens queue them.
    static std::shared_ptr<CloudServiceCommand> queuedUpload(const std::string& remote,
                                                             const std::string& bytes) {
        const std::string local = PathLocalStore::randomFileNameBasedOn(remote);
        downloadtest::writeFile(local, bytes);
        auto command = CommandFactory::makePutCommand(local, remote, nullptr);
        command->setApplicationType(std::string("file"));
        command->setPostOrPut(1);
        command->inputParameter()->setDisplayName(fs::path(remote).filename().string());
        return command;
    }

    void waitUntilQueueEmpty() {
        engine_->startBatch();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((engine_->getBatchCount() > 0 || engine_->batch()->isWorkerAlive()) &&
               std::chrono::steady_clock::now() < end) {
            ns::RunLoop::current().runOnce(0.005);
        }
        ASSERT_EQ(engine_->getBatchCount(), 0u);
    }
    void waitForTheWorker() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (engine_->batch()->isWorkerAlive() && std::chrono::steady_clock::now() < end) {
            ns::RunLoop::current().runOnce(0.005);
        }
        ASSERT_FALSE(engine_->batch()->isWorkerAlive());
    }
    std::size_t chunksTo(const std::string& target) const {
        std::size_t n = 0;
        for (const auto& r : server_->requests()) n += (r.method == "POST" && r.path == target);
        return n;
    }
    std::vector<std::string> completed() const {
        std::lock_guard g(m_);
        return completed_;
    }

    emu::FolderTree& tree() { return endpoint_->tree(); }
    emu::Uploads& uploads() { return endpoint_->uploads(); }

    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>();
    const emu::UserRef ann_{"ACME", "ann"};
    std::unique_ptr<emu::Server> server_;
    std::unique_ptr<emu::StorageService> service_;
    std::unique_ptr<emu::StorageEndpoint> endpoint_;
    std::shared_ptr<UploadingEngine> engine_;
    mutable std::mutex m_;
    std::vector<std::string> completed_;
    std::vector<std::string> answers_;
    ns::ObserverToken observer_;
};

TEST_F(UploadQueueEmulatorTest, RestoredQueueResumesAtTheServersOffset) {
    const std::string big = makeBytes(2 * kMiB + 500, 21);
    const std::string small = makeBytes(1000, 22);
    startEngine();
    auto first = queuedUpload("/FILE/docs/big.bin", big);
    const std::string movedCopy = first->inputParameter()->localFileName().value_or("");
    engine_->addCommands({first, queuedUpload("/FILE/docs/small.bin", small)});
    // The run ends after the server took the first MiB; nothing more of it was saved.
    uploads().hold(
        emu::PartialUpload{ann_, "/FILE/docs/big.bin", ns::md5Hex(big), big.size(), big.substr(0, kMiB)});
    engine_.reset();

    startEngine();
    engine_->readBatchQueueAndCommandHistory();
    ASSERT_EQ(engine_->getBatchCount(), 2u);
    waitForTheWorker();

    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_EQ(ns::md5Hex(tree().content(ann_, "/FILE/docs/big.bin").value_or("")), ns::md5Hex(big));
    EXPECT_EQ(ns::md5Hex(tree().content(ann_, "/FILE/docs/small.bin").value_or("")), ns::md5Hex(small));
    EXPECT_EQ(chunksTo("/FILE/docs/big.bin"), 2u) << "the first MiB is not sent again";
    EXPECT_EQ(completed(), (std::vector<std::string>{"/FILE/docs/big.bin", "/FILE/docs/small.bin"}));
    EXPECT_FALSE(fs::exists(movedCopy));
}

TEST_F(UploadQueueEmulatorTest, DroppedConnectionIsRetriedFromTheEndOfTheQueue) {
    const std::string content = makeBytes(2 * kMiB, 23);
    startEngine();
    engine_->addCommands(
        {queuedUpload("/FILE/docs/flaky.bin", content), queuedUpload("/FILE/docs/b.txt", "b")});
    emu::Fault drop;
    drop.dropConnection = true;
    drop.method = "POST";
    drop.times = 2;  // the transport tries a dropped reused connection once more
    server_->setFault("/FILE/docs/flaky.bin", drop);

    const double slept = clock_->totalSlept();
    engine_->startBatch();
    waitForTheWorker();

    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_EQ(ns::md5Hex(tree().content(ann_, "/FILE/docs/flaky.bin").value_or("")), ns::md5Hex(content));
    EXPECT_EQ(completed(), (std::vector<std::string>{"/FILE/docs/b.txt", "/FILE/docs/flaky.bin"}));
    EXPECT_GE(clock_->totalSlept() - slept, BatchThread::kRetryPause);
}

// An upload the server refuses in a way that stops the queue is said once, with its cause (the
// server failing it, which nothing said before, with the upload's name); it waits at the head, and
// once the cause is gone a Resume sends it.
TEST_F(UploadQueueEmulatorTest, AnUploadTheServerRefusesStopsTheQueueAndIsSaidOnce) {
    startEngine();
    engine_->addCommand(queuedUpload("/FILE/docs/report.txt", "report"));
    using Alert = NeighbourServices::Alert;
    struct Case {
        int status;
        std::string body;
        Alert said;
    };
    const Case cases[] = {
        {507, "<Error><Code>InsufficientStorage</Code></Error>", {ns::localizedString("message_space_not_enough"), std::nullopt}},
        {413, "<Error><Code>EntityTooLarge</Code></Error>", {ns::localizedString("message_upload_size_too_big"), std::nullopt}},
        {500, "<Error><Code>InternalError</Code></Error>",
         {ns::localizedString("title_upload_queue"), ns::localizedFormat("message_upload_stopped_server_failed", std::string("report.txt"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        NeighbourServices::clearRecordedAlerts();
        emu::Fault refusal;
        refusal.status = c.status;
        refusal.body = c.body;
        refusal.headers = {{"Content-Type", "application/xml"}};
        refusal.method = "POST";
        server_->setFault("/FILE/docs/report.txt", refusal);
        engine_->forceStartBatch();  // Resume
        waitForTheWorker();
        server_->clearFaults();
        EXPECT_EQ(engine_->getBatchCount(), 1u) << "the refused upload waits at the head";
        EXPECT_EQ(NeighbourServices::recordedAlerts(), std::vector<Alert>{c.said});
    }
    engine_->forceStartBatch();  // Resume, the server mended
    waitUntilQueueEmpty();
    EXPECT_EQ(tree().content(ann_, "/FILE/docs/report.txt").value_or(""), "report");
}

// Two engines in one process, as a relaunch in the same process makes them: stopping the other
// one (idle, its session over) leaves this engine's running upload alone, which is sent once.
TEST_F(UploadQueueEmulatorTest, StoppingAnotherEngineLeavesThisEnginesRunningUploadAlone) {
    const std::string content = makeBytes(1000, 31);
    auto otherStorage = signedInStorage();
    ASSERT_TRUE(otherStorage);
    auto other = std::make_shared<UploadingEngine>(otherStorage);
    other->setStatus(CloudService::kStatusSignedIn);
    startEngine();

    emu::Fault slow;
    slow.delaySeconds = 1.0;
    slow.method = "POST";
    slow.times = 1;
    server_->setFault("/FILE/docs/mine.bin", slow);
    std::atomic<bool> arrived{false};
    server_->setRequestListener([&](const emu::Request& r) {
        if (r.method == "POST" && r.path == "/FILE/docs/mine.bin") arrived.store(true);
    });
    engine_->addCommand(queuedUpload("/FILE/docs/mine.bin", content));
    engine_->startBatch();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!arrived.load() && std::chrono::steady_clock::now() < end) ns::RunLoop::current().runOnce(0.005);
    ASSERT_TRUE(arrived.load());

    other->stopBatch();
    waitForTheWorker();
    server_->setRequestListener(nullptr);

    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_EQ(tree().content(ann_, "/FILE/docs/mine.bin"), content);
    EXPECT_EQ(chunksTo("/FILE/docs/mine.bin"), 1u) << "the upload was not cut off by the other engine's stop";
    EXPECT_EQ(completed(), std::vector<std::string>{"/FILE/docs/mine.bin"});
}

TEST_F(UploadQueueEmulatorTest, ClientKilledMidUploadResumesAfterRestart) {
    const std::string content = makeBytes(3 * kMiB + 77, 24);
    downloadtest::writeFile((home() / "source.bin").string(), content);

    // The client runs in its own process: this test program started again as the child below.
    std::atomic<pid_t> child{0};
    std::atomic<int> posts{0};
    server_->setRequestListener([&](const emu::Request& r) {
        // Killed as the second chunk arrives: the first is on the server, the rest is not.
        if (r.method == "POST" && r.path == kKilledTarget && ++posts == 2 && child.load() > 0) {
            ::kill(child.load(), SIGKILL);
        }
    });
    const pid_t pid = testsupport::startTestCopy(
        kChildTest, {std::string(kChildHomeVariable) + "=" + home().string(),
                     std::string(kChildPortVariable) + "=" + std::to_string(server_->port())});
    child.store(pid);
    const auto status = pid > 0 ? testsupport::waitForChild(pid) : std::optional<int>();
    server_->setRequestListener(nullptr);
    ASSERT_GT(pid, 0) << "the child could not be started";
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
        << "the child was to be killed mid-upload: " << testsupport::describeChildEnd(status);
    EXPECT_FALSE(tree().content(ann_, kKilledTarget)) << "the file was not committed before the kill";

    // The next run of the application.
    server_->clearRequests();
    startEngine();
    engine_->readBatchQueueAndCommandHistory();
    ASSERT_EQ(engine_->getBatchCount(), 1u);
    waitForTheWorker();

    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_EQ(ns::md5Hex(tree().content(ann_, kKilledTarget).value_or("")), ns::md5Hex(content));
    EXPECT_LT(chunksTo(kKilledTarget), 4u) << "resumed at the server's offset, not from the start";
    EXPECT_EQ(completed(), std::vector<std::string>{kKilledTarget});
}

// The client process of ClientKilledMidUploadResumesAfterRestart: queues the upload and runs the
// queue until it is killed. Skipped unless that test started it.
TEST(UploadQueueKillChild, RunsTheQueueUntilKilled) {
    const char* home = std::getenv(kChildHomeVariable);
    const char* port = std::getenv(kChildPortVariable);
    if (!home || !port) GTEST_SKIP() << "started by ClientKilledMidUploadResumesAfterRestart only";
    ns::RunLoop::setMainThread();
    ns::FileManager::setHomeDirectory(home);
    ns::UserDefaults::resetStandardUserDefaults();
    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    pointDefaultsAt(port);
    auto storage = signedInStorage();
    ASSERT_TRUE(storage);
    auto engine = std::make_shared<UploadingEngine>(storage);
    engine->setStatus(CloudService::kStatusSignedIn);

    const std::string local = PathLocalStore::randomFileNameBasedOn(kKilledTarget);
    ASSERT_TRUE(PathLocalStore::copy((fs::path(home) / "source.bin").string(), local));
    auto command = CommandFactory::makePutCommand(local, std::string(kKilledTarget), nullptr);
    command->setApplicationType(std::string("file"));
    command->setPostOrPut(1);
    engine->addCommand(command);
    engine->startBatch();
    // The parent kills this process in the middle of the upload; running out of time is a failure.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) ns::RunLoop::current().runOnce(0.05);
    ADD_FAILURE() << "not killed";
    std::_Exit(1);
}

// An upload whose entry outlived its end (a kill between the server's last answer and the
// entry's removal) is sent again at the next start: a second new-file upload of the same name.
// The server replaces the file of a plain new-file upload with the same bytes (no second file);
// one that asks to create the file only ("x-qvr-uptype: 1") is refused as existing, and the queue
// recognises its own finished upload by the server's copy (size and MD5) and drops the entry
// instead of retrying it without end. A different file of that name stays refused and queued.
TEST_F(UploadQueueEmulatorTest, UploadSentAgainAfterItFinishedMakesNoSecondFileAndEnds) {
    startEngine();
    const std::string photo = makeBytes(300'000, 41);
    const std::string memo = makeBytes(2000, 42);
    auto createOnly = [](std::shared_ptr<CloudServiceCommand> command) {
        command->setInputOptionValue(std::string("1"), std::string("uptype"));
        return command;
    };
    engine_->addCommands({queuedUpload("/FILE/docs/photo.jpg", photo),
                          createOnly(queuedUpload("/FILE/docs/memo.txt", memo))});
    waitUntilQueueEmpty();
    // The same uploads again, as the restored entries of the next start send them, and a
    // different file under the memo's name.
    engine_->addCommands({queuedUpload("/FILE/docs/photo.jpg", photo),
                          createOnly(queuedUpload("/FILE/docs/memo.txt", memo)),
                          createOnly(queuedUpload("/FILE/docs/memo.txt", "another memo"))});
    engine_->startBatch();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engine_->getBatchCount() > 1 && std::chrono::steady_clock::now() < end) {
        ns::RunLoop::current().runOnce(0.005);
    }
    engine_->stopBatch();
    waitForTheWorker();

    EXPECT_EQ(tree().listing(ann_, "/FOLDER/docs"), (std::vector<std::string>{"/docs/memo.txt", "/docs/photo.jpg"}));
    EXPECT_EQ(tree().content(ann_, "/FILE/docs/photo.jpg"), photo);
    EXPECT_EQ(tree().content(ann_, "/FILE/docs/memo.txt"), memo);
    // Only the different file is left, refused.
    ASSERT_EQ(engine_->getBatchCount(), 1u);
    bool done = false;
    auto left = engine_->popCommand(done);
    ASSERT_TRUE(left);
    EXPECT_EQ(downloadtest::readFile(left->inputParameter()->usableLocalFileName().value_or("")), "another memo");
    const auto sent = completed();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "/FILE/docs/memo.txt"), 2);
}

}  // namespace
