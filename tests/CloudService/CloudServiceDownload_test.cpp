// The download command run by the engine against the emulator: the chunk loop (pieces, its
// stop rules, the retry budget with its pauses), the GET cache around it (validator, 304 served
// from the cache, refresh, unreadable entries, page images and their page count) and the state,
// cancel and time-out rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Clock.h"
#include "platform/net/HttpRequest.h"
#include "platform/security/Digest.h"
#include "tests/CloudService/DownloadTestSupport.h"
#include "tests/CloudService/RestTestSupport.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/PortHold.h"

namespace {

namespace R = CloudServiceResult;
namespace fs = std::filesystem;
using downloadtest::kMiB;
using downloadtest::makeBytes;
using downloadtest::rangesOf;
using downloadtest::readFile;
using Command = CloudService::Command;

// The engine of the application answers the page count of the open page viewer.
class PageCountEngine : public CloudService {
public:
    using CloudService::CloudService;
    Text getPDFFileCountUseCaChe() override { return std::string("12"); }
};

class CloudServiceDownloadTest : public resttest::RestFixture {
protected:
    void SetUp() override {
        RestFixture::SetUp();
        files_ = std::make_unique<downloadtest::FileRoute>(server(), home() / "files", "/");
        config_ = std::make_shared<StorageServiceConfig>();
        config_->setConnectUrl(server().baseUrl());
        config_->setUseHttps(true);
        config_->setSslValidate(true);
        config_->setMaxDownloadSize(kMiB);
        config_->setUseCache(1);
        storage_ = std::make_shared<RestStorageServiceAdaptor>(config_);
        makeEngine<CloudService>();
    }
    void TearDown() override {
        engine_.reset();
        storage_.reset();
        RestFixture::TearDown();
    }

    template <class Engine>
    void makeEngine() {
        engine_ = std::make_shared<Engine>(storage_);
        engine_->setStatus(CloudService::kStatusSignedIn);
    }

    // A download command of the server path into the local file (or memory without one).
    Command download(const std::string& remote, const std::optional<std::string>& local,
                     std::map<std::string, std::string> options = {}, const std::string& type = "file") {
        auto command = CommandFactory::makeGetCommand(local, remote, std::make_shared<ns::Data>());
        command->setApplicationType(type);
        command->inputParameter()->setCmdOption(
            std::make_shared<CommandParameter::OptionDictionary>(std::move(options)));
        return command;
    }
    Command run(const Command& command) {
        engine_->doCommand(CloudServiceCommand::kExecuteModeSync, command);
        return command;
    }
    // Runs the command on a thread of its own (not the main thread).
    Command runOffMain(const Command& command) {
        std::thread worker([&] { engine_->doCommand(CloudServiceCommand::kExecuteModeSync, command); });
        worker.join();
        return command;
    }
    std::string local(const std::string& name) const { return (home() / "work" / name).string(); }
    static std::string outputOption(const Command& command, const std::string& key) {
        auto options = command->outputParameter()->cmdOption();
        if (!options || !options->count(key)) return {};
        return options->at(key);
    }
    static std::string memoryOf(const Command& command) {
        auto data = command->outputParameter()->memoryData();
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
    HistoryBuffer& cache() { return *engine_->historyBuffer(); }

    std::unique_ptr<downloadtest::FileRoute> files_;
    std::shared_ptr<StorageServiceConfig> config_;
    std::shared_ptr<RestStorageServiceAdaptor> storage_;
    std::shared_ptr<CloudService> engine_;
};

// ------------------------------------------------------------------------------------------------
// The chunk loop

TEST_F(CloudServiceDownloadTest, FileArrivesInPiecesByteIdentical) {
    config_->setUseCache(0);
    const std::string content = makeBytes(2 * kMiB + kMiB / 2 + 123);
    files_->put("/FILE/dir/big.bin", content);
    fs::create_directories(home() / "work");
    auto command = run(download("/FILE/dir/big.bin", local("big.bin")));

    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);
    EXPECT_EQ(
        rangesOf(server().requests()),
        (std::vector<std::string>{"bytes=0-1048575", "bytes=1048576-2097151", "bytes=2097152-3145727"}));
    EXPECT_EQ(ns::md5HexOfFile(local("big.bin")), ns::md5Hex(content));
    EXPECT_FLOAT_EQ(command->progress(), 1.0f);
    EXPECT_TRUE(outputOption(command, "LocalFileMoved").empty());
    // Company documents are readable by the user alone.
    EXPECT_EQ(fs::status(local("big.bin")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A body of exactly two pieces: "totalSize" ends the file loop; without it a third range is asked
// for, which the server answers with an empty piece or with 416.
TEST_F(CloudServiceDownloadTest, ExactMultipleOfThePieceEndsCleanly) {
    config_->setUseCache(0);
    const std::string content = makeBytes(2 * kMiB, 7);
    files_->put("/FILE/two.bin", content);
    fs::create_directories(home() / "work");
    struct Case {
        const char* name;
        bool toFile;
        bool withTotal;
        bool answer416;
        std::size_t requests;
    };
    const Case cases[] = {
        {"file with totalSize", true, true, false, 2},
        {"file, empty piece at the end", true, false, false, 3},
        {"file, 416 at the end", true, false, true, 3},
        {"memory with totalSize", false, true, false, 3},
        {"memory, 416 at the end", false, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearRequests();
        files_->setAnswer416AtEnd(c.answer416);
        std::map<std::string, std::string> options;
        if (c.withTotal) options["totalSize"] = std::to_string(content.size());
        auto command = run(
            download("/FILE/two.bin", c.toFile ? std::optional(local("two.bin")) : std::nullopt, options));
        EXPECT_EQ(command->commandRes(), R::kSuccess);
        const auto requests = server().requests();
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(rangesOf(requests)[1], "bytes=1048576-2097151");
        if (c.requests == 3) {
            EXPECT_EQ(rangesOf(requests)[2], "bytes=2097152-3145727");
        }
        EXPECT_EQ(c.toFile ? readFile(local("two.bin")) : memoryOf(command), content);
    }
}

// A ranged read checks each answer: a server that answers the whole resource to a range (a listing
// of 2 MiB), or another range than the one asked for, ends the read at once: the whole answer is
// taken once where it can be, never appended again; another range keeps nothing. A read into
// memory keeps at most CloudService::kMaxMemoryDownloadBytes over all its ranges.
TEST_F(CloudServiceDownloadTest, EachRangesAnswerIsCheckedAndTheReadEndsOnce) {
    config_->setUseCache(0);
    fs::create_directories(home() / "work");
    const std::string content = makeBytes(2 * kMiB, 5);
    enum class Shape { Whole, WholeAfterFirst, OtherRange, LongerThanAsked, Endless };
    std::atomic<Shape> shape{Shape::Whole};
    server().addRoute("GET", "/NETPRINT", [&](const emu::Request& request) {
        std::uint64_t first = 0, last = 0;
        const auto range = request.header("range").value_or("");
        std::sscanf(range.c_str(), "bytes=%lu-%lu", &first, &last);
        const auto partial = [](std::uint64_t from, const std::string& body, const std::string& total) {
            emu::Response r = emu::Response::text(206, body, "text/xml");
            r.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                        std::to_string(from + body.size() - 1) + "/" + total);
            return r;
        };
        switch (shape.load()) {
        case Shape::Whole:
            return emu::Response::text(200, content, "text/xml");
        case Shape::WholeAfterFirst:
            if (first > 0) return emu::Response::text(200, content, "text/xml");
            return partial(0, content.substr(0, kMiB), std::to_string(content.size()));
        case Shape::OtherRange:
            return partial(0, content.substr(0, kMiB), std::to_string(content.size()));
        case Shape::LongerThanAsked: {
            emu::Response r = partial(first, content.substr(first, kMiB), std::to_string(content.size()));
            r.body += "x";
            return r;
        }
        case Shape::Endless:
            return partial(first, std::string(last - first + 1, 'e'), "*");
        }
        return emu::Response::text(500, "");
    });
    struct Case {
        const char* name;
        Shape shape;
        bool toFile;
        std::int64_t result;
        std::size_t requests;
        std::string kept;
    };
    const Case cases[] = {
        {"the whole listing to the first range", Shape::Whole, false, R::kSuccess, 1, content},
        {"the whole file to the first range", Shape::Whole, true, R::kSuccess, 1, content},
        {"the whole listing to a later range", Shape::WholeAfterFirst, false, R::kSuccess, 2, content},
        {"the whole file to a later range", Shape::WholeAfterFirst, true, R::kFailure, 2, ""},
        {"another range", Shape::OtherRange, false, R::kFailure, 2, ""},
        {"a range longer than asked", Shape::LongerThanAsked, false, R::kFailure, 1, ""},
        {"ranges without end", Shape::Endless, false, R::kTooLarge,
         CloudService::kMaxMemoryDownloadBytes / kMiB + 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shape = c.shape;
        server().clearRequests();
        const std::string file = local("netprint.xml");
        fs::remove(file);
        auto command = run(download("/NETPRINT", c.toFile ? std::optional(file) : std::nullopt, {}, "folder"));
        EXPECT_EQ(command->commandRes(), c.result);
        EXPECT_EQ(server().requests().size(), c.requests);
        if (c.toFile) {
            if (c.result == R::kSuccess) {
                EXPECT_EQ(readFile(file), c.kept);
            }
        } else {
            EXPECT_EQ(memoryOf(command), c.kept);
        }
    }
}

TEST_F(CloudServiceDownloadTest, DownLoadOnceAndOfflineCopyTargets) {
    config_->setUseCache(0);
    const std::string content = makeBytes(kMiB + 10, 3);
    files_->put("/FILE/o.bin", content);

    auto once = run(download("/FILE/o.bin", std::nullopt, {{"DownLoadOnce", "1"}}));
    EXPECT_EQ(once->commandRes(), R::kSuccess);
    EXPECT_EQ(memoryOf(once), content.substr(0, kMiB));

    // A file of the offline store starts with the 100-byte block of the offline copy format.
    server().clearRequests();
    const fs::path offline = home() / "Documents" / "OffLineData" / "FILE" / "o.bin";
    fs::create_directories(offline.parent_path());
    auto copy = run(download("/FILE/o.bin", offline.string()));
    EXPECT_EQ(copy->commandRes(), R::kSuccess);
    const std::string written = readFile(offline);
    ASSERT_EQ(written.size(), 100 + content.size());
    EXPECT_EQ(written.substr(100), content);
    EXPECT_EQ(server().requests().size(), 2u);
}

// An error answer is never written: the file keeps the pieces that came before it.
TEST_F(CloudServiceDownloadTest, ErrorBodyIsNeverWrittenToTheFile) {
    const std::string content = makeBytes(3 * kMiB, 5);
    files_->put("/FILE/e.bin", content, 1'700'000'000'000);
    std::atomic<int> calls{0};
    server().addRoute("GET", "/FILE/e.bin", [&](const emu::Request& request) {
        if (++calls == 2)
            return emu::Response::text(404, "<Error><Code>NoSuchKey</Code></Error>", "text/xml");
        return emu::serveFileRange(request, (home() / "files" / "FILE" / "e.bin").string());
    });
    fs::create_directories(home() / "work");
    auto command = run(download("/FILE/e.bin", local("e.bin"), {{"timestamp", "1700000000000"}}));

    EXPECT_EQ(command->commandRes(), R::kNotFound);
    ASSERT_TRUE(command->commandErr());
    EXPECT_EQ(command->commandErr()->code, 12);
    EXPECT_EQ(readFile(local("e.bin")), content.substr(0, kMiB));
    EXPECT_EQ(cache().count(), 0u);
}

// A failed piece is asked for again at the same offset; its error body is dropped.
TEST_F(CloudServiceDownloadTest, RetriedPieceLeavesNoTrace) {
    config_->setUseCache(0);
    const std::string content = makeBytes(2 * kMiB + 99, 9);
    const std::string file = (home() / "files" / "r.bin").string();
    downloadtest::writeFile(file, content);
    std::atomic<int> calls{0};
    server().addRoute("GET", "/FILE/r.bin", [&](const emu::Request& request) {
        if (++calls == 2) return emu::Response::text(503, "<Error><Code>Busy</Code></Error>", "text/xml");
        return emu::serveFileRange(request, file);
    });
    fs::create_directories(home() / "work");
    auto command = run(download("/FILE/r.bin", local("r.bin")));

    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_EQ(rangesOf(server().requests()),
              (std::vector<std::string>{"bytes=0-1048575", "bytes=1048576-2097151", "bytes=1048576-2097151",
                                        "bytes=2097152-3145727"}));
    EXPECT_EQ(ns::md5HexOfFile(local("r.bin")), ns::md5Hex(content));
}

// A server that takes no connections (gone, or never started on that port) is known at once: the
// download ends with "cannot connect" on its first request, with no pause to ask again (ten of
// them, 15 s apart, kept a person's phone book or calendar waiting over two minutes).
TEST_F(CloudServiceDownloadTest, AServerThatTakesNoConnectionEndsTheDownloadAtOnce) {
    fs::create_directories(home() / "work");
    const auto port = static_cast<std::uint16_t>(server().port());
    server().stop();
    // Held, so that no other test process's server takes the port meanwhile.
    const testsupport::PortHold gone(port);
    ASSERT_TRUE(gone.held());
    for (const bool onWorker : {true, false}) {
        SCOPED_TRACE(onWorker ? "on a worker" : "on the main thread");
        auto clock = std::make_shared<ns::ManualClock>();
        ns::ScopedClock scoped(clock);
        auto command = onWorker ? runOffMain(download("/FILE/gone.bin", local("gone.bin")))
                                : run(download("/FILE/gone.bin", local("gone.bin")));
        EXPECT_EQ(command->commandRes(), R::kCannotConnect);
        EXPECT_DOUBLE_EQ(clock->totalSlept(), 0.0) << "a refused connection was asked again after a pause";
        EXPECT_FALSE(fs::exists(local("gone.bin")));
    }
}

// A download command that keeps every progress value it is given.
class ProgressLogCommand : public CloudServiceCommand {
public:
    static std::shared_ptr<ProgressLogCommand> make(const std::string& remote, const std::string& local,
                                                    std::uint64_t totalSize) {
        auto command = std::make_shared<ProgressLogCommand>();
        command->setCommandType(kCommandGet);
        command->setCommandRes(0);
        command->setInputParameter(std::make_shared<CommandParameter>());
        command->setOutputParameter(std::make_shared<CommandParameter>());
        command->inputParameter()->setLocalFileName(local);
        command->inputParameter()->setRemoteFileName(remote);
        command->inputParameter()->setCmdOption(std::make_shared<CommandParameter::OptionDictionary>(
            CommandParameter::OptionDictionary{{"totalSize", std::to_string(totalSize)}}));
        command->setApplicationType("file");
        return command;
    }
    void setProgress(float value) override {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(value);
            threads_.insert(std::this_thread::get_id());
        }
        CloudServiceCommand::setProgress(value);
    }
    std::vector<float> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    // The threads the progress was reported on.
    std::set<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<float> values_;
    std::set<std::thread::id> threads_;
};

// Waits (real time, up to 60 s) until the command's progress has reached at least `value`.
bool progressReaches(const CloudServiceCommand& command, float value) {
    for (int i = 0; i < 6000 && command.progress() < value; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return command.progress() >= value;
}

// After its first piece, a file download of known size has the next piece's request under way
// while it waits for the current one. Here the server holds the second piece back until the
// third piece's request has come in and that piece is coming in: each range still goes out once,
// the pieces land in order, and the progress counts the bytes that came in (never the end of the
// third piece while the second is missing) and only rises.
TEST_F(CloudServiceDownloadTest, NextPieceIsAskedForWhileTheCurrentOneIsOnItsWay) {
    config_->setUseCache(0);
    const std::string content = makeBytes(3 * kMiB + 5, 11);
    const std::string file = (home() / "files" / "a.bin").string();
    downloadtest::writeFile(file, content);
    fs::create_directories(home() / "work");
    auto command = ProgressLogCommand::make("/FILE/a.bin", local("a.bin"), content.size());
    std::atomic<bool> askedAhead{false};
    std::atomic<bool> thirdPieceComing{false};
    std::atomic<float> whileHeld{0};
    server().addRoute("GET", "/FILE/a.bin", [&](const emu::Request& request) {
        if (request.header("range") == "bytes=1048576-2097151") {
            askedAhead = server().waitForRequests(3, 60);
            // Beyond the first piece's third: the third piece is coming in.
            thirdPieceComing = progressReaches(*command, 0.5F);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            whileHeld = command->progress();
        }
        return emu::serveFileRange(request, file);
    });
    run(command);

    EXPECT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_TRUE(askedAhead);
    EXPECT_TRUE(thirdPieceComing);
    // The first and the third piece at most.
    EXPECT_LE(whileHeld.load(), 2.0F * kMiB / content.size() + 1e-6F);
    // The second and third piece go out together and may reach the server in either order.
    auto ranges = rangesOf(server().requests());
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-1048575", "bytes=1048576-2097151",
                                                "bytes=2097152-3145727", "bytes=3145728-4194303"}));
    EXPECT_EQ(ns::md5HexOfFile(local("a.bin")), ns::md5Hex(content));
    const std::vector<float> progress = command->values();
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(progress.back(), 1.0F);
}

// A worker's download moves the file's pieces on the worker itself while it waits for them, with
// no hand-over to the network thread and back for each piece: their progress is reported there.
// The main thread leaves its pieces to the network thread (it waits on its run loop, which serves
// the window meanwhile): no piece moves on it. Neither thread runs its transfers afterwards.
TEST_F(CloudServiceDownloadTest, AWorkersPiecesMoveOnItAndTheMainThreadsOnTheNetworkThread) {
    config_->setUseCache(0);
    const std::string content = makeBytes(3 * kMiB + 9, 23);
    files_->put("/FILE/t.bin", content);
    fs::create_directories(home() / "work");

    for (const bool onMain : {true, false}) {
        SCOPED_TRACE(onMain ? "main thread" : "worker");
        const std::string target = local(onMain ? "main.bin" : "worker.bin");
        auto command = ProgressLogCommand::make("/FILE/t.bin", target, content.size());
        std::thread::id runner;
        bool runsTransfersAfter = true;
        const auto download = [&] {
            runner = std::this_thread::get_id();
            run(command);
            runsTransfersAfter = ns::net::HttpRequest::callingThreadRunsTransfers();
        };
        if (onMain) {
            ASSERT_TRUE(ns::RunLoop::isMainThread());
            download();
        } else {
            std::thread worker(download);
            worker.join();
        }
        EXPECT_EQ(command->commandRes(), R::kSuccess);
        EXPECT_EQ(ns::md5HexOfFile(target), ns::md5Hex(content));
        const auto threads = command->threads();
        ASSERT_FALSE(threads.empty());
        if (onMain) {
            EXPECT_EQ(threads.count(runner), 0u) << "a piece moved on the main thread";
        } else {
            EXPECT_EQ(threads, std::set<std::thread::id>{runner});
        }
        EXPECT_FALSE(runsTransfersAfter);
    }
}

// When a piece fails, the piece asked for after it is dropped. A piece that failed while another
// one was under way is asked for again at once and alone (a server may refuse a second request
// at a time), without a pause or a charge to the retry budget, and the rest of the file follows
// one piece at a time; the first piece, which goes alone, is retried as ever. A final failure
// leaves only the pieces before it in the file, even when the next one had come in already.
TEST_F(CloudServiceDownloadTest, FailedPieceDropsThePieceAskedForAfterIt) {
    config_->setUseCache(0);
    const std::string content = makeBytes(3 * kMiB + 77, 13);
    const std::string file = (home() / "files" / "f.bin").string();
    downloadtest::writeFile(file, content);
    fs::create_directories(home() / "work");
    const std::string r0 = "bytes=0-1048575", r1 = "bytes=1048576-2097151", r2 = "bytes=2097152-3145727",
                      r3 = "bytes=3145728-4194303";
    struct Case {
        const char* path;
        std::string failing;
        int status;
        std::int64_t result;
        std::string written;
        double slept;
        std::size_t failingAsked;
        // The pieces last asked for, in the order of each one's last request; empty: not checked.
        // (A piece dropped after a failure may still reach the server after the retry, on a
        // connection of its own: only each piece's last request says the order.)
        std::vector<std::string> lastRequests;
    };
    const Case cases[] = {
        {"/FILE/first.bin", r0, 503, R::kSuccess, content, 15.0, 2, {}},
        {"/FILE/current.bin", r1, 503, R::kSuccess, content, 0, 2, {r1, r2, r3}},
        {"/FILE/ahead.bin", r2, 503, R::kSuccess, content, 0, 2, {r2, r3}},
        {"/FILE/final.bin", r1, 404, R::kNotFound, content.substr(0, kMiB), 0, 1, {}},
    };
    // A route holds what it uses: a request cancelled in one case may still reach its route
    // after it, even once this test's locals are gone (the server stops after the test).
    struct RouteState {
        std::atomic<int> failuresLeft{1};
        std::atomic<bool> askedAhead{true};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto clock = std::make_shared<ns::ManualClock>();
        ns::ScopedClock scoped(clock);
        auto state = std::make_shared<RouteState>();
        const bool waitsForTheNext = c.failing == r1;
        server().addRoute("GET", c.path, [this, state, failing = c.failing, status = c.status, waitsForTheNext,
                                          file](const emu::Request& request) {
            if (request.header("range") == failing && state->failuresLeft-- > 0) {
                // The piece after the second is asked for before the second fails (however long
                // the engine takes to get there on a busy machine).
                if (waitsForTheNext) state->askedAhead = server().waitForRequests(3, 60.0);
                return emu::Response::text(status, "<Error><Code>NoSuchKey</Code></Error>", "text/xml");
            }
            return emu::serveFileRange(request, file);
        });
        server().clearRequests();
        auto command =
            runOffMain(download(c.path, local("f.bin"), {{"totalSize", std::to_string(content.size())}}));

        EXPECT_EQ(command->commandRes(), c.result);
        EXPECT_EQ(readFile(local("f.bin")), c.written);
        EXPECT_DOUBLE_EQ(clock->totalSlept(), c.slept);
        EXPECT_TRUE(state->askedAhead) << "the next piece is asked for while one is under way";
        const auto ranges = rangesOf(server().requests());
        EXPECT_EQ(static_cast<std::size_t>(std::count(ranges.begin(), ranges.end(), c.failing)), c.failingAsked);
        if (!c.lastRequests.empty()) {
            std::vector<std::string> lastOfEach;
            for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
                if (std::find(lastOfEach.begin(), lastOfEach.end(), *it) == lastOfEach.end()) lastOfEach.push_back(*it);
            std::reverse(lastOfEach.begin(), lastOfEach.end());
            ASSERT_GE(lastOfEach.size(), c.lastRequests.size());
            EXPECT_EQ(std::vector<std::string>(lastOfEach.end() - static_cast<std::ptrdiff_t>(c.lastRequests.size()),
                                               lastOfEach.end()),
                      c.lastRequests);
        }
    }
}

// A cancel while the next piece is under way ends both requests: the file keeps the pieces
// before the cancel, and the engine downloads again afterwards.
TEST_F(CloudServiceDownloadTest, CancelEndsThePieceAskedForAhead) {
    config_->setUseCache(0);
    const std::string content = makeBytes(3 * kMiB + 1, 17);
    const std::string file = (home() / "files" / "k.bin").string();
    downloadtest::writeFile(file, content);
    fs::create_directories(home() / "work");
    std::atomic<bool> cancelOnce{true};
    server().addRoute("GET", "/FILE/k.bin", [&](const emu::Request& request) {
        if (request.header("range") == "bytes=1048576-2097151" && cancelOnce.exchange(false)) {
            server().waitForRequests(3, 60);
            requestCancelFlag.store(true);
        }
        return emu::serveFileRange(request, file);
    });
    const std::map<std::string, std::string> options{{"totalSize", std::to_string(content.size())}};
    auto cancelled = run(download("/FILE/k.bin", local("k.bin"), options));
    EXPECT_EQ(cancelled->commandRes(), R::kCancelled);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_EQ(readFile(local("k.bin")), content.substr(0, kMiB));

    auto again = run(download("/FILE/k.bin", local("k.bin"), options));
    EXPECT_EQ(again->commandRes(), R::kSuccess);
    EXPECT_EQ(readFile(local("k.bin")), content);
}

// Ten requests may fail in all; off the main thread each retry waits 15 s first.
TEST_F(CloudServiceDownloadTest, RetryBudgetAndPauses) {
    config_->setUseCache(0);
    files_->put("/FILE/budget.bin", "payload");
    struct Case {
        int failures;
        bool offMain;
        std::int64_t result;
        double slept;
    };
    const Case cases[] = {
        {9, true, R::kSuccess, 9 * 15.0},
        {10, true, R::kFailure, 9 * 15.0},
        {10, false, R::kFailure, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failures << (c.offMain ? " off main" : " on main"));
        auto clock = std::make_shared<ns::ManualClock>();
        ns::ScopedClock scoped(clock);
        server().clearRequests();
        emu::Fault busy;
        busy.status = 503;
        busy.body = "<Error><Code>Busy</Code></Error>";
        busy.times = c.failures;
        server().setFault("/FILE/budget.bin", busy);

        auto command = download("/FILE/budget.bin", std::nullopt);
        c.offMain ? runOffMain(command) : run(command);
        EXPECT_EQ(command->commandRes(), c.result);
        EXPECT_EQ(server().requests().size(), 10u);
        EXPECT_DOUBLE_EQ(clock->totalSlept(), c.slept);
        EXPECT_EQ(memoryOf(command), c.result == R::kSuccess ? "payload" : "");
        server().clearFaults();
    }
}

// A download whose bytes the device cannot keep (the disk full before the first piece or part way,
// no inode left for the file that waits to be whole) ends at once with the storage result: every
// range is asked for once, nothing is paused for, and no half file takes the name.
TEST_F(CloudServiceDownloadTest, ADownloadTheDeviceCannotKeepEndsAtOnceWithTheStorageResult) {
    config_->setUseCache(0);
    constexpr std::uint64_t kPiece = 64 * 1024;
    config_->setMaxDownloadSize(kPiece);
    const std::string content = makeBytes(16 * kPiece, 7);
    files_->put("/FILE/big.bin", content);
    const std::map<std::string, std::string> sized = {{"totalSize", std::to_string(content.size())}};
    std::map<std::string, std::string> whenWhole = sized;
    whenWhole["storeWhenWhole"] = "1";
    whenWhole["isOfflineGet"] = "1";
    struct Case {
        const char* name;
        const char* mountOptions;
        bool full;
        bool noInodes;
        std::map<std::string, std::string> options;
    };
    const Case cases[] = {
        {"full before the first piece", "size=256k,mode=0700", true, false, sized},
        {"full part way (later pieces written by their transfers)", "size=256k,mode=0700", false, false, sized},
        {"no inode left for the file that waits to be whole", testsupport::SmallFileSystem::kFewInodes, false, true,
         whenWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SmallFileSystem disk(home() / "work", c.mountOptions);
        if (!disk.mounted()) GTEST_SKIP() << "no file system of our own here (mounting needs the right to)";
        if (c.full) disk.fill();
        if (c.noInodes) {
            ASSERT_TRUE(disk.fillInodes());
        }
        auto clock = std::make_shared<ns::ManualClock>();
        ns::ScopedClock scoped(clock);
        server().clearRequests();

        auto command = runOffMain(download("/FILE/big.bin", local("big.bin"), c.options));

        EXPECT_EQ(command->commandRes(), R::kDeviceStorageFull);
        EXPECT_DOUBLE_EQ(clock->totalSlept(), 0.0);
        const auto ranges = rangesOf(server().requests());
        EXPECT_FALSE(ranges.empty());
        EXPECT_EQ(std::set<std::string>(ranges.begin(), ranges.end()).size(), ranges.size())
            << testing::PrintToString(ranges);
        if (c.noInodes) {
            EXPECT_FALSE(fs::exists(local("big.bin")));
        }
    }
}

TEST_F(CloudServiceDownloadTest, TimeOutIsRetriedThenReported) {
    // Long enough for each attempt to reach the emulator's log on a loaded machine (a shorter
    // time-out can end an attempt before its request is even written).
    adaptor().setRequestTimeoutSeconds(1.0);
    storage_->setRequestTimeoutSeconds(1.0);
    emu::Fault stall;
    stall.stall = true;
    server().setFault("/FILE/slow", stall);
    auto command = run(download("/FILE/slow", std::nullopt));
    EXPECT_EQ(command->commandRes(), R::kTimedOut);
    // The last attempt timed out on the client's side; on a loaded machine the emulator's thread
    // may log it a moment later.
    for (int i = 0; i < 600 && server().requests().size() < 10u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server().requests().size(), 10u);
}

TEST_F(CloudServiceDownloadTest, CancelEndsTheDownloadAndCachesNothing) {
    files_->put("/FILE/c.bin", "content");
    requestCancelFlag.store(true);
    fs::create_directories(home() / "work");
    auto command = run(download("/FILE/c.bin", local("c.bin")));
    EXPECT_EQ(command->commandRes(), R::kCancelled);
    EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);
    EXPECT_EQ(cache().count(), 0u);
    EXPECT_FALSE(fs::exists(local("c.bin")));
}

// Downloads with a cancel of their own (a RequestCancelScope on their thread, as the reads under
// the activity overlay have), the cancel raised from another thread: a download waiting for a
// server that never answers ends at once, a later one of the scope sends nothing, and a piece
// that failed is not asked for again after its pause. The process's flag is neither watched nor
// taken.
TEST_F(CloudServiceDownloadTest, AScopedCancelEndsItsDownloadsAndAsksNothingMore) {
    storage_->setRequestTimeoutSeconds(3600);  // only the cancel ends the wait
    files_->put("/FILE/other.bin", "content");
    server().setFault("/FILE/stalled.bin", emu::Fault{.stall = true});
    requestCancelFlag.store(false);
    {
        auto cancel = std::make_shared<RequestCancel>();
        auto stalled = download("/FILE/stalled.bin", std::nullopt);
        auto later = download("/FILE/other.bin", std::nullopt);
        std::thread worker([&] {
            RequestCancelScope scope(cancel);
            engine_->doCommand(CloudServiceCommand::kExecuteModeSync, stalled);
            engine_->doCommand(CloudServiceCommand::kExecuteModeSync, later);
        });
        ASSERT_TRUE(server().waitForRequests(1, 60));
        cancel->cancel();
        worker.join();
        EXPECT_EQ(stalled->commandRes(), R::kCancelled);
        EXPECT_EQ(later->commandRes(), R::kCancelled);
        EXPECT_EQ(server().requests().size(), 1u) << "the cancelled scope sent another request";
        EXPECT_FALSE(requestCancelFlag.load());
    }
    {
        // Cancelled after a failed piece, before or in the pause that precedes asking again: the
        // pause ends (the clock stands still: only the cancel ends it).
        server().clearRequests();
        server().setFault("/FILE/other.bin", emu::Fault{.status = 503});  // asked again after a pause
        auto clock = std::make_shared<ns::ManualClock>(1'700'000'000.0, false);
        ns::ScopedClock scoped(clock);
        auto cancel = std::make_shared<RequestCancel>();
        auto failing = download("/FILE/other.bin", std::nullopt);
        std::thread worker([&] {
            RequestCancelScope scope(cancel);
            engine_->doCommand(CloudServiceCommand::kExecuteModeSync, failing);
        });
        ASSERT_TRUE(server().waitForRequests(1, 60));
        cancel->cancel();
        worker.join();
        EXPECT_EQ(failing->commandRes(), R::kCancelled);
        EXPECT_EQ(server().requests().size(), 1u) << "the failed piece was asked for again";
    }
}

TEST_F(CloudServiceDownloadTest, RunsOnlyWhenSignedIn) {
    files_->put("/FILE/s.bin", "content");
    engine_->setStatus(CloudService::kStatusIdle);
    auto idle = run(download("/FILE/s.bin", std::nullopt));
    EXPECT_EQ(idle->commandRes(), R::kNotRun);
    EXPECT_TRUE(server().requests().empty());
    EXPECT_EQ(engine_->status(), CloudService::kStatusIdle);

    engine_->setStatus(CloudService::kStatusBusy);
    EXPECT_EQ(run(download("/FILE/s.bin", std::nullopt))->commandRes(), R::kSuccess);
}

// doCommand in two halves: the request is on the wire before finish(), which ends the command as
// doCommand does (the rest of a long answer, retries, the state); what the chunk loop does not
// run into memory alone is run whole by finish().
TEST_F(CloudServiceDownloadTest, StartedGetSendsAtOnceAndFinishesLikeDoCommand) {
    config_->setUseCache(1);
    const std::string small = "day of events";
    const std::string large = makeBytes(2 * kMiB + 77, 5);
    files_->put("/SCHEDULE/2014/08/11", small);
    files_->put("/FILE/large.bin", large);
    files_->put("/FILE/cached.txt", small);
    struct Case {
        const char* path;
        const char* type;
        int failuresFirst;              // 503 answers before the data
        std::size_t sentBeforeFinish;   // requests the server has seen before finish()
        std::size_t sentInAll;
        std::string body;
    };
    const Case cases[] = {
        {"/SCHEDULE/2014/08/11", "schedule", 0, 1, 1, small},
        {"/FILE/large.bin", "schedule", 0, 1, 3, large},      // the rest of the pieces in finish()
        {"/SCHEDULE/2014/08/11", "schedule", 2, 1, 3, small}, // asked for again, as doCommand does
        {"/FILE/cached.txt", "file", 0, 0, 1, small},         // the GET cache's: run whole at finish()
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server().clearRequests();
        server().clearFaults();
        if (c.failuresFirst > 0) {
            emu::Fault busy;
            busy.status = 503;
            busy.body = "<Error><Code>Busy</Code></Error>";
            busy.times = c.failuresFirst;
            server().setFault(c.path, busy);
        }
        auto command = download(c.path, std::nullopt, {}, c.type);
        auto started = engine_->startGet(command);
        if (c.sentBeforeFinish > 0) {
            EXPECT_TRUE(server().waitForRequests(c.sentBeforeFinish, 60));
            EXPECT_EQ(engine_->status(), CloudService::kStatusBusy);
        } else {
            EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);
        }
        EXPECT_EQ(command->commandRes(), R::kNotRun);
        started->finish();
        EXPECT_EQ(command->commandRes(), R::kSuccess);
        EXPECT_EQ(memoryOf(command), c.body);
        EXPECT_EQ(server().requests().size(), c.sentInAll);
        EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);
        started->finish();  // once only
        EXPECT_EQ(server().requests().size(), c.sentInAll);
    }
    server().clearFaults();

    // Not signed in: nothing is sent and the command keeps no result, as with doCommand.
    server().clearRequests();
    engine_->setStatus(CloudService::kStatusIdle);
    auto idle = download("/SCHEDULE/2014/08/11", std::nullopt, {}, "schedule");
    engine_->startGet(idle)->finish();
    EXPECT_EQ(idle->commandRes(), R::kNotRun);
    EXPECT_TRUE(server().requests().empty());
    EXPECT_EQ(engine_->status(), CloudService::kStatusIdle);
}

// A started download dropped before finish() ends its request at once and frees the engine; the
// cancel button reaches a started request that finish() waits for.
TEST_F(CloudServiceDownloadTest, StartedGetDroppedOrCancelledLeavesNothingBehind) {
    emu::Fault stall;
    stall.stall = true;
    server().setFault("/SCHEDULE/2014/08/12", stall);
    // The stalled request would end only at its time-out: an hour, far past ctest's limit, so a
    // drop that waited for it instead of ending the transfer fails the test as a hang.
    adaptor().setRequestTimeoutSeconds(3600);
    storage_->setRequestTimeoutSeconds(3600);
    auto dropped = download("/SCHEDULE/2014/08/12", std::nullopt, {}, "schedule");
    {
        auto started = engine_->startGet(dropped);
        ASSERT_TRUE(server().waitForRequests(1, 60));
    }
    EXPECT_EQ(dropped->commandRes(), R::kNotRun);
    EXPECT_EQ(memoryOf(dropped), "");
    EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);

    auto cancelled = download("/SCHEDULE/2014/08/12", std::nullopt, {}, "schedule");
    auto started = engine_->startGet(cancelled);
    ns::RunLoop::current().performAfter(0.05, [] { requestCancelFlag.store(true); });
    started->finish();
    EXPECT_EQ(cancelled->commandRes(), R::kCancelled);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_EQ(engine_->status(), CloudService::kStatusSignedIn);
    server().clearFaults();
}

// ------------------------------------------------------------------------------------------------
// The GET cache

TEST_F(CloudServiceDownloadTest, CachedFileIsServedOnNotModifiedAndRefreshedOnNewContent) {
    const std::string first = makeBytes(kMiB + 500, 11);
    files_->put("/FILE/doc.bin", first, 1'700'000'000'000);
    fs::create_directories(home() / "work");

    // First download: the body moves into the cache.
    auto fresh = run(download("/FILE/doc.bin", local("doc.bin"), {{"timestamp", "1700000000000"}}));
    ASSERT_EQ(fresh->commandRes(), R::kSuccess);
    const std::string cached = outputOption(fresh, "LocalFileMoved");
    EXPECT_EQ(cached.find(PathLocalStore::fullPathOfTempFile("", std::string("CacheFile"))), 0u);
    EXPECT_EQ(readFile(cached), first);
    EXPECT_FALSE(fs::exists(local("doc.bin")));
    auto entry = cache().searchByRemoteFileName(std::string("/FILE/doc.bin"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->attachFileName(), cached);
    EXPECT_EQ(entry->date(), ns::Date(1'700'000'000));
    const std::string commandFile = entry->fileName().value_or("");
    EXPECT_TRUE(fs::exists(commandFile));
    EXPECT_EQ(entry->size(), first.size() + fs::file_size(commandFile));
    for (const auto& r : server().requests()) EXPECT_EQ(r.header("If-Modified-Since"), std::nullopt);

    // Second download: the validator goes out, 304 comes back, the cached file is the answer.
    server().clearRequests();
    auto again = run(download("/FILE/doc.bin", local("doc.bin"), {{"timestamp", "1700000000000"}}));
    EXPECT_EQ(again->commandRes(), R::kSuccess);
    EXPECT_EQ(outputOption(again, "LocalFileMoved"), cached);
    EXPECT_FALSE(fs::exists(local("doc.bin")));
    ASSERT_EQ(server().requests().size(), 1u);
    EXPECT_EQ(server().requests()[0].header("If-Modified-Since"), rfc1123String(ns::Date(1'700'000'000)));
    EXPECT_FALSE(entry->isUsing());

    // New content on the server: downloaded again, the entry takes the new files, the old go.
    const std::string second = makeBytes(3000, 12);
    files_->put("/FILE/doc.bin", second, 1'700'000'100'000);
    auto refreshed = run(download("/FILE/doc.bin", local("doc.bin"), {{"timestamp", "1700000100000"}}));
    ASSERT_EQ(refreshed->commandRes(), R::kSuccess);
    const std::string newCached = outputOption(refreshed, "LocalFileMoved");
    EXPECT_NE(newCached, cached);
    EXPECT_EQ(readFile(newCached), second);
    EXPECT_FALSE(fs::exists(cached));
    EXPECT_FALSE(fs::exists(fs::path(cached).parent_path()));
    EXPECT_FALSE(fs::exists(commandFile));
    EXPECT_EQ(cache().count(), 1u);
    EXPECT_EQ(cache().searchByRemoteFileName(std::string("/FILE/doc.bin")), entry);
    EXPECT_EQ(entry->date(), ns::Date(1'700'000'100));
}

TEST_F(CloudServiceDownloadTest, MemoryDownloadIsServedFromItsArchivedCommand) {
    files_->put("/FILE/note.txt", "note text", 1'700'000'000'000);
    auto fresh = run(download("/FILE/note.txt", std::nullopt, {{"timestamp", "1700000000000"}}));
    ASSERT_EQ(fresh->commandRes(), R::kSuccess);
    auto entry = cache().searchByRemoteFileName(std::string("/FILE/note.txt"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->attachFileName(), std::nullopt);

    server().clearRequests();
    auto again = run(download("/FILE/note.txt", std::nullopt, {{"timestamp", "1700000000000"}}));
    EXPECT_EQ(again->commandRes(), R::kSuccess);
    EXPECT_EQ(memoryOf(again), "note text");
    ASSERT_EQ(server().requests().size(), 1u);
    EXPECT_TRUE(server().requests()[0].header("If-Modified-Since"));
}

// An entry that cannot serve its copy answers 18 once and leaves the cache.
TEST_F(CloudServiceDownloadTest, UnreadableEntryGives18AndIsDropped) {
    files_->put("/FILE/gone.bin", "body", 1'700'000'000'000);
    fs::create_directories(home() / "work");
    const std::map<std::string, std::string> options = {{"timestamp", "1700000000000"}};
    for (const char* broken : {"command file", "body file"}) {
        SCOPED_TRACE(broken);
        auto fresh = run(download("/FILE/gone.bin", local("gone.bin"), options));
        ASSERT_EQ(fresh->commandRes(), R::kSuccess);
        auto entry = cache().searchByRemoteFileName(std::string("/FILE/gone.bin"));
        ASSERT_TRUE(entry);
        fs::remove(std::string(broken) == "command file" ? *entry->fileName() : *entry->attachFileName());

        EXPECT_EQ(run(download("/FILE/gone.bin", local("gone.bin"), options))->commandRes(),
                  R::kCacheUnreadable);
        EXPECT_EQ(cache().count(), 0u);
        server().clearRequests();
    }
    // The next download fetches the file again.
    auto next = run(download("/FILE/gone.bin", local("gone.bin"), options));
    EXPECT_EQ(next->commandRes(), R::kSuccess);
    EXPECT_EQ(server().requests()[0].header("If-Modified-Since"), std::nullopt);
    EXPECT_EQ(readFile(outputOption(next, "LocalFileMoved")), "body");
}

// A download whose command file cannot be written (here a file stands where the cache's command
// folder belongs; on a full disk the body's rename still works and the command's write fails the
// same way) is answered, but takes no cache entry: an entry without its command file would be
// served as unreadable, and one left from before would serve the older copy.
TEST_F(CloudServiceDownloadTest, DownloadWhoseCommandFileCannotBeWrittenIsNotCached) {
    fs::create_directories(home() / "work");
    const std::map<std::string, std::string> before = {{"timestamp", "1700000000000"}};
    const std::map<std::string, std::string> after = {{"timestamp", "1700000100000"}};
    const fs::path commandFolder = fs::path(PathLocalStore::fullPathOfTempFile("x.cmd", std::string("cmd"))).parent_path();
    struct Case {
        const char* name;
        std::optional<std::string> local;
    };
    const Case cases[] = {{"to a file", local("doc.bin")}, {"to memory", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files_->put("/FILE/doc.bin", "old body", 1'700'000'000'000);
        ASSERT_EQ(run(download("/FILE/doc.bin", c.local, before))->commandRes(), R::kSuccess);
        auto entry = cache().searchByRemoteFileName(std::string("/FILE/doc.bin"));
        ASSERT_TRUE(entry);
        const std::string oldCommandFile = entry->fileName().value_or("");

        fs::remove_all(commandFolder);
        std::ofstream(commandFolder) << "in the way";
        files_->put("/FILE/doc.bin", "new body", 1'700'000'100'000);
        auto fresh = run(download("/FILE/doc.bin", c.local, after));
        EXPECT_EQ(fresh->commandRes(), R::kSuccess);
        if (c.local) {
            EXPECT_TRUE(outputOption(fresh, "LocalFileMoved").empty());
            EXPECT_EQ(readFile(*c.local), "new body");
        } else {
            EXPECT_EQ(memoryOf(fresh), "new body");
        }
        EXPECT_EQ(cache().count(), 0u);
        EXPECT_EQ(cache().searchByRemoteFileName(std::string("/FILE/doc.bin")), nullptr);

        // With the way clear the next download is cached again, and serves the new body.
        fs::remove(commandFolder);
        server().clearRequests();
        auto next = run(download("/FILE/doc.bin", c.local, after));
        ASSERT_EQ(next->commandRes(), R::kSuccess);
        EXPECT_EQ(server().requests()[0].header("If-Modified-Since"), std::nullopt);
        EXPECT_EQ(c.local ? readFile(outputOption(next, "LocalFileMoved")) : memoryOf(next), "new body");
        ASSERT_TRUE(cache().searchByRemoteFileName(std::string("/FILE/doc.bin")));
        cache().removeObjectsInArray(HistoryBuffer::EntryList{cache().searchByRemoteFileName(std::string("/FILE/doc.bin"))});
    }
}

TEST_F(CloudServiceDownloadTest, CacheAppliesOnlyToFileDownloadsAllowedToUseIt) {
    files_->put("/FILE/n.bin", "body", 1'700'000'000'000);
    fs::create_directories(home() / "work");
    struct Case {
        const char* name;
        std::int64_t useCache;
        bool canUseCache;
        std::string type;
    };
    const Case cases[] = {
        {"useCache off", 0, true, "file"},
        {"command may not use it", 1, false, "file"},
        {"not a file", 1, true, "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_->setUseCache(c.useCache);
        server().clearRequests();
        for (int i = 0; i < 2; ++i) {
            auto command = download("/FILE/n.bin", local("n.bin"), {{"timestamp", "1700000000000"}}, c.type);
            command->setIsCanUseCache(c.canUseCache);
            EXPECT_EQ(run(command)->commandRes(), R::kSuccess);
            EXPECT_TRUE(outputOption(command, "LocalFileMoved").empty());
            EXPECT_EQ(readFile(local("n.bin")), "body");
        }
        for (const auto& r : server().requests()) EXPECT_EQ(r.header("If-Modified-Since"), std::nullopt);
        EXPECT_EQ(cache().count(), 0u);
    }
}

// ------------------------------------------------------------------------------------------------
// Page images

TEST_F(CloudServiceDownloadTest, PageImagesHaveFixedCacheNames) {
    files_->put("/PDF/FILE/dir/doc.pdf", "page image");
    fs::create_directories(home() / "work");
    const std::string cacheFolder = PathLocalStore::fullPathOfTempFile("", std::string("CacheFile"));
    struct Case {
        std::map<std::string, std::string> options;
        std::string cached;  // "" : not cached, the image stays at the local path
    };
    const Case cases[] = {
        {{}, cacheFolder + "/FILE/dir/doc.pdf_p2.jpg"},
        {{{"SlideNum", "7"}}, cacheFolder + "/FILE/dir/doc.pdf_p7.jpg"},
        {{{"SlideInfoUK", "/slides/s1"}}, cacheFolder + "/slides/s1_p2.jpg"},
        {{{"SlideInfoUK", "/../../outside"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cached);
        server().clearRequests();
        auto command = run(download("/PDF/FILE/dir/doc.pdf?pageno=3", local("page.jpg"), c.options));
        ASSERT_EQ(command->commandRes(), R::kSuccess);
        ASSERT_EQ(server().requests().size(), 1u);
        EXPECT_EQ(server().requests()[0].header("range"), std::nullopt);
        EXPECT_EQ(outputOption(command, "LocalFileMoved"), c.cached);
        EXPECT_EQ(readFile(c.cached.empty() ? local("page.jpg") : c.cached), "page image");
    }
    // A fresh image of the same page replaces the cached file.
    files_->put("/PDF/FILE/dir/doc.pdf", "newer image");
    auto command = run(download("/PDF/FILE/dir/doc.pdf?pageno=3", local("page.jpg")));
    ASSERT_EQ(command->commandRes(), R::kSuccess);
    EXPECT_EQ(outputOption(command, "LocalFileMoved"), cacheFolder + "/FILE/dir/doc.pdf_p2.jpg");
    EXPECT_EQ(readFile(cacheFolder + "/FILE/dir/doc.pdf_p2.jpg"), "newer image");
    EXPECT_EQ(cache().count(), 1u);
}

TEST_F(CloudServiceDownloadTest, FirstPageCarriesThePageCount) {
    makeEngine<PageCountEngine>();
    files_->put("/PDF/FILE/doc.pdf", "first page", 1'700'000'000'000);
    files_->setExtraHeaders({{"x-qvr-pdf-page-count", "12"}});
    fs::create_directories(home() / "work");
    resttest::NotificationRecorder recorder({"NOTIFICATION_PDF_IMAGE_VIEWER_PAGE_COUNT"});
    const std::map<std::string, std::string> options = {{"timestamp", "1700000000000"}};

    auto fresh = run(download("/PDF/FILE/doc.pdf?pageno=1", local("p1.jpg"), options));
    ASSERT_EQ(fresh->commandRes(), R::kSuccess);
    EXPECT_EQ(outputOption(fresh, "pageCount"), "12");
    ASSERT_EQ(recorder.entries().size(), 1u);  // from the answer's header
    EXPECT_EQ(recorder.entries()[0].userInfo["pageCount"].stringValue(), "12");

    // Served from the cache: the count comes from the archived command.
    recorder.clear();
    auto again = run(download("/PDF/FILE/doc.pdf?pageno=1", local("p1.jpg"), options));
    ASSERT_EQ(again->commandRes(), R::kSuccess);
    EXPECT_EQ(outputOption(again, "LocalFileMoved"), outputOption(fresh, "LocalFileMoved"));
    auto posts = recorder.entries();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].object, nullptr);
    EXPECT_EQ(posts[0].userInfo["pageCount"].stringValue(), "12");
}

}  // namespace
