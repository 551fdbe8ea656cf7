// The chunked upload end to end against the emulator's storage endpoint, signed in: resume from a
// partial upload the server kept, replacing a file, failures that end an attempt with the server's
// offset kept, and the next attempt completing the file byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "CloudServiceSDK/CloudService/ChunkedUpload.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/net/HttpRequest.h"
#include "platform/security/Digest.h"
#include "tests/CloudService/DownloadTestSupport.h"
#include "tests/CloudService/RestTestSupport.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/StorageEndpoint.h"
#include "tools/emulator/StorageService.h"
#include "tools/emulator/Uploads.h"

namespace {

namespace R = CloudServiceResult;
using downloadtest::kMiB;
using downloadtest::makeBytes;
using Options = StorageServiceAdaptor::Options;

class ChunkedUploadEmulatorTest : public resttest::RestFixture {
protected:
    bool useHttps() const override { return false; }

    void SetUp() override {
        RestFixture::SetUp();
        ns::setClock(clock_);
        NeighbourServices::reset();
        RestStorageServiceAdaptor::resetResumeWait();
        trees_ = std::make_unique<resttest::TreeServer>(home(), server().options());
        auto cfg = std::make_shared<StorageServiceConfig>();
        cfg->setUseHttps(server().options().https);
        cfg->setMaxUploadSize(kMiB);
        cfg->setMaxDownloadSize(kMiB);
        storage_ = std::make_shared<RestStorageServiceAdaptor>(cfg);
        ASSERT_EQ(resttest::TreeServer::signIn(*storage_, "ann", "pw-1"), R::kSuccess);
        engine_ = std::make_shared<CloudService>(storage_);
        engine_->setStatus(CloudService::kStatusSignedIn);
        tree().addFolder(ann_, "/FOLDER/docs");
    }
    void TearDown() override {
        engine_.reset();
        storage_.reset();
        trees_.reset();
        NeighbourServices::reset();
        RestFixture::TearDown();
        ns::setClock(nullptr);
    }

    emu::FolderTree& tree() { return trees_->tree(); }
    emu::Uploads& uploads() { return trees_->endpoint().uploads(); }

    std::shared_ptr<CloudServiceCommand> fileCommand(const std::string& remote, const std::string& bytes,
                                                     std::int64_t post) {
        localFile_ = (home() / "Documents" / "src.bin").string();
        downloadtest::writeFile(localFile_, bytes);
        auto command = std::make_shared<CloudServiceCommand>();
        command->setCommandType(7);
        command->setApplicationType(std::string("file"));
        command->setPostOrPut(post);
        auto in = std::make_shared<CommandParameter>();
        in->setRemoteFileName(remote);
        in->setLocalFileName(localFile_);
        in->setCmdOption(std::make_shared<CommandParameter::OptionDictionary>(
            CommandParameter::OptionDictionary{{"author", "ann"}}));
        command->setInputParameter(in);
        return command;
    }

    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>();
    const emu::UserRef ann_{"ACME", "ann"};
    std::unique_ptr<resttest::TreeServer> trees_;
    std::shared_ptr<RestStorageServiceAdaptor> storage_;
    std::shared_ptr<CloudService> engine_;
    std::string localFile_;
};

TEST_F(ChunkedUploadEmulatorTest, ResumesAPartialTheServerKeptAndCommitsTheFile) {
    const std::string content = makeBytes(3 * kMiB + 123, 11);
    const std::string md5 = ns::md5Hex(content);
    uploads().hold(
        emu::PartialUpload{ann_, "/FILE/docs/big.bin", md5, content.size(), content.substr(0, kMiB)});
    auto command = fileCommand("/FILE/docs/big.bin", content, 1);

    ChunkedUpload::putByFile(*engine_, command);

    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_TRUE(tree().content(ann_, "/FILE/docs/big.bin") == content);
    EXPECT_FALSE(std::filesystem::exists(localFile_));
    std::size_t chunks = 0;
    for (const auto& r : trees_->server().requests()) chunks += r.method == "POST";
    EXPECT_EQ(chunks, 3u) << "the held first MiB is not sent again";
}

// An upload's task entry that notes the threads its progress is reported on.
class ProgressThreadsTask : public TaskInfo {
public:
    void setProgress(float value) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        TaskInfo::setProgress(value);
    }
    std::set<std::thread::id> threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

// Off the main thread (the upload queue's worker) the chunks go out and are answered on the
// worker itself, with nothing handed to the network thread and back: their progress is reported
// there. The worker runs its transfers only for the upload's chunks.
TEST_F(ChunkedUploadEmulatorTest, OffTheMainThreadTheChunksRunOnTheWorker) {
    const std::string content = makeBytes(2 * kMiB + 7, 19);
    auto command = fileCommand("/FILE/docs/w.bin", content, 1);
    auto task = std::make_shared<ProgressThreadsTask>();
    command->setTask(task);

    std::thread::id worker;
    bool runsTransfersAfter = true;
    std::thread thread([&] {
        worker = std::this_thread::get_id();
        ChunkedUpload::putByFile(*engine_, command);
        runsTransfersAfter = ns::net::HttpRequest::callingThreadRunsTransfers();
    });
    thread.join();

    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_TRUE(tree().content(ann_, "/FILE/docs/w.bin") == content);
    EXPECT_EQ(task->threads(), std::set<std::thread::id>{worker});
    EXPECT_FALSE(runsTransfersAfter);
}

TEST_F(ChunkedUploadEmulatorTest, PutReplacesAnExistingFile) {
    tree().addFile(ann_, "/FILE/docs/r.txt", "old");
    auto command = fileCommand("/FILE/docs/r.txt", "new content", 0);
    ChunkedUpload::putByFile(*engine_, command);
    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_EQ(tree().content(ann_, "/FILE/docs/r.txt"), "new content");
}

TEST_F(ChunkedUploadEmulatorTest, TheUsersCancelEndsAWriteTheMainThreadWaitsFor) {
    // A record or file written while the main thread waits: the activity overlay's close button
    // raises the cancel flag; the write ends as cancelled and takes the flag.
    ASSERT_TRUE(ns::RunLoop::isMainThread());
    tree().addFile(ann_, "/FILE/docs/r.txt", "old");
    emu::Fault slow;
    slow.delaySeconds = 2;
    slow.method = "PUT";
    trees_->server().setFault("/FILE/docs/r.txt", slow);
    trees_->server().setRequestListener([](const emu::Request& request) {
        if (request.method == "PUT") requestCancelFlag.store(true);
    });
    auto command = std::make_shared<CloudServiceCommand>();
    command->setCommandType(7);
    command->setApplicationType(std::string("file"));
    command->setPostOrPut(0);
    auto in = std::make_shared<CommandParameter>();
    in->setRemoteFileName(std::string("/FILE/docs/r.txt"));
    const std::string bytes = "new content";
    in->setMemoryData(std::make_shared<ns::Data>(bytes.begin(), bytes.end()));
    command->setInputParameter(in);

    ChunkedUpload::putByMemory(*engine_, command);

    trees_->server().setRequestListener(nullptr);
    EXPECT_EQ(command->commandRes(), R::kCancelled);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
}

TEST_F(ChunkedUploadEmulatorTest, AnAttemptEndedByTheTransportKeepsTheServersOffsetAndTheNextCompletes) {
    const std::string content = makeBytes(3 * kMiB, 13);
    struct Case {
        const char* name;
        emu::Fault fault;
        std::int64_t result;
    };
    emu::Fault drop;
    drop.dropConnection = true;
    emu::Fault serverError;
    serverError.status = 500;
    emu::Fault stall;
    stall.stall = true;
    const Case cases[] = {{"dropped connection", drop, R::kFailure},
                          {"500", serverError, R::kServerError},
                          {"answer stalled past the time-out", stall, R::kFailure}};
    const double normalTimeout = storage_->requestTimeoutSeconds();
    int n = 0;
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = "/FILE/docs/t" + std::to_string(n++) + ".bin";
        auto command = fileCommand(target, content, 1);
        // The server holds the first MiB; the next chunk fails once.
        uploads().hold(
            emu::PartialUpload{ann_, target, ns::md5Hex(content), content.size(), content.substr(0, kMiB)});
        // A connection that drops on reuse is tried once more by the transport: drop that one too.
        c.fault.times = c.fault.dropConnection ? 2 : 1;
        c.fault.method = "POST";
        trees_->server().setFault(target, c.fault);
        // A stalled answer ends the request at the adaptor's time-out: a short one for that attempt.
        storage_->setRequestTimeoutSeconds(c.fault.stall ? 0.5 : normalTimeout);
        ChunkedUpload::putByFile(*engine_, command);
        EXPECT_EQ(command->commandRes(), c.result);
        EXPECT_EQ(command->uploadedSize(), static_cast<std::int64_t>(kMiB));
        EXPECT_TRUE(std::filesystem::exists(localFile_));
        EXPECT_EQ(tree().content(ann_, target), std::nullopt);
        trees_->server().clearFaults();
        storage_->setRequestTimeoutSeconds(normalTimeout);

        ChunkedUpload::putByFile(*engine_, command);
        EXPECT_EQ(command->commandRes(), R::kSuccess);
        EXPECT_TRUE(tree().content(ann_, target) == content);
        trees_->server().clearFaults();
    }
}

TEST_F(ChunkedUploadEmulatorTest, ForcedAnswersEndTheUpload) {
    struct Case {
        emu::ForcedUploadAnswer answer;
        std::int64_t result;
    };
    const Case cases[] = {{emu::ForcedUploadAnswer::Locked, R::kRenameConflict},
                          {emu::ForcedUploadAnswer::TooLarge, R::kTooLarge},
                          {emu::ForcedUploadAnswer::StorageFull, R::kStorageFull},
                          {emu::ForcedUploadAnswer::Gone, R::kGone},
                          {emu::ForcedUploadAnswer::NotAcceptable, R::kNotAcceptable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        uploads().force("/FILE/docs/f.txt", c.answer, 1);
        auto command = fileCommand("/FILE/docs/f.txt", "abc", 1);
        ChunkedUpload::putByFile(*engine_, command);
        EXPECT_EQ(command->commandRes(), c.result);
        EXPECT_TRUE(std::filesystem::exists(localFile_));
    }
}

}  // namespace
