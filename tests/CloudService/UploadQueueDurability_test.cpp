// The upload queue through what can happen to a device: a process killed between the steps of a
// save, a finished upload, a retry or a delete (the kill stood in for by a copy of the process
// that dies at the chosen write); a damaged queue file; a file system that is full; a local copy
// cut short by a power cut; and the worker's clean-up meeting a save under way.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DamagedHome.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"

namespace {

namespace R = CloudServiceResult;
namespace fs = std::filesystem;
using Command = std::shared_ptr<CloudServiceCommand>;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The environment that turns this test program into the copy a kill test starts.
constexpr const char* kKilledCopyTest = "UploadQueueKilledCopy.RunsOneQueueOperationUntilKilled";
constexpr const char* kKilledCopyHome = "UPLOAD_QUEUE_KILLED_COPY_HOME";
constexpr const char* kKilledCopyOperation = "UPLOAD_QUEUE_KILLED_COPY_OPERATION";
constexpr const char* kKilledCopyWhen = "UPLOAD_QUEUE_KILLED_COPY_WHEN";
constexpr const char* kKilledCopyMatchKind = "UPLOAD_QUEUE_KILLED_COPY_MATCH_KIND";
constexpr const char* kKilledCopyMatch = "UPLOAD_QUEUE_KILLED_COPY_MATCH";
// The name the recorder's Save gives the recording of the marked-save tests.
constexpr const char* kMarkedRecordingName = "20261217093000_000.caf";

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An engine whose uploads record what they would send (the server path and the bytes) and
// answer 1.
class RecordingEngine : public CloudService {
public:
    using CloudService::CloudService;
    void putByMemory(const Command& command) override { record(command); }
    void putByFile(const Command& command) override { record(command); }
    std::vector<std::pair<std::string, std::string>> sent() const {
        std::lock_guard g(m_);
        return sent_;
    }

private:
    void record(const Command& command) {
        auto in = command->inputParameter();
        std::string bytes;
        if (auto data = in->memoryData()) bytes.assign(data->begin(), data->end());
        else bytes = bytesOf(in->usableLocalFileName().value_or(""));
        std::lock_guard g(m_);
        sent_.emplace_back(in->remoteFileName().value_or(""), bytes);
        command->setCommandRes(R::kSuccess);
    }
    mutable std::mutex m_;
    std::vector<std::pair<std::string, std::string>> sent_;
};

class UploadQueueDurabilityTest : public ::testing::Test {
public:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        ns::FileManager::setHomeDirectory(home_.str());
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        CurrentNetworkStatus::setDebug(false);
        NeighbourServices::clearRecordedAlerts();
        engine_ = std::make_shared<RecordingEngine>(nullptr);
    }
    void TearDown() override {
        ns::FileManager::setAtomicWriteHook({});
        ns::FileManager::setSyncHook({});
        stopEngine();
        ns::net::Reachability::setOverride(std::nullopt);
        NeighbourServices::reset();
        ns::FileManager::setHomeDirectory("");
    }
    void stopEngine() {
        if (!engine_) return;
        engine_->batch()->stopBatch();
        EXPECT_TRUE(engine_->batch()->waitUntilWorkerEnds(30));
        engine_.reset();
    }

    static Command memoryUpload(const std::string& remote, const std::string& bytes) {
        auto command = CommandFactory::makePutCommand(std::nullopt, remote,
                                                      std::make_shared<ns::Data>(bytes.begin(), bytes.end()));
        command->inputParameter()->setDisplayName(fs::path(remote).filename().string());
        return command;
    }
    // An upload of a file the screen hands over; the file is made at source.
    static Command handOver(const std::string& remote, const fs::path& source, const std::string& bytes) {
        writeBytes(source, bytes);
        auto command = CommandFactory::makePutCommand(source.string(), remote, nullptr);
        command->inputParameter()->setDisplayName(fs::path(remote).filename().string());
        return command;
    }
    fs::path tmp() const { return PathLocalStore::temporaryDirectory(); }
    fs::path queueFolder() const { return fs::path(engine_->commandDataFilePath()).parent_path(); }
    fs::path movedFolder() const { return CloudService::movedFilesFolder(); }
    std::vector<std::string> namesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        if (fs::exists(folder)) {
            for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A queue operation run in a copy of this program that dies by SIGKILL at a write of the
    // file killAt picks: as a write replaces it (the new file written and flushed, not yet in
    // place), or as it is about to be flushed to disk. The copy is a fresh process (see
    // tests/support/ChildProcess.h) that makes its engine on this home and runs the operation
    // by its name in killedOperations().
    enum class KillAt { Replace, Flush };
    struct KillMatch {
        const char* kind;  // "path", "extension", "filename" or "folder" (the parent's name)
        std::string value;
    };
    void killedIn(KillAt when, const KillMatch& at, const std::string& operation) {
        const pid_t pid = testsupport::startTestCopy(
            kKilledCopyTest, {std::string(kKilledCopyHome) + "=" + ns::FileManager::homeDirectory(),
                              std::string(kKilledCopyOperation) + "=" + operation,
                              std::string(kKilledCopyWhen) + "=" + (when == KillAt::Replace ? "replace" : "flush"),
                              std::string(kKilledCopyMatchKind) + "=" + at.kind,
                              std::string(kKilledCopyMatch) + "=" + at.value});
        ASSERT_GT(pid, 0) << "the copy could not be started";
        const auto status = testsupport::waitForChild(pid);
        ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
            << "the copy running " << operation << ": " << testsupport::describeChildEnd(status);
    }
    void killedAt(const KillMatch& at, const std::string& operation) { killedIn(KillAt::Replace, at, operation); }
    void killedAtFlush(const KillMatch& at, const std::string& operation) { killedIn(KillAt::Flush, at, operation); }
    KillMatch queueFile() const { return {"path", engine_->commandDataFilePath()}; }
    static KillMatch pendingFile() { return {"extension", ".pending"}; }
    static KillMatch fileNamed(const std::string& name) { return {"filename", name}; }
    static KillMatch inFolder(const std::string& name) { return {"folder", name}; }
    static bool matches(const std::string& kind, const std::string& value, const fs::path& path) {
        if (kind == "path") return path == value;
        if (kind == "extension") return path.extension() == value;
        if (kind == "filename") return path.filename() == value;
        if (kind == "folder") return path.parent_path().filename() == value;
        ADD_FAILURE() << "no kill match " << kind;
        return false;
    }
    // The recorder's recording until Save hands it over: a work folder that a start clears.
    // A screen's work file that the start's clean-up takes unless it was marked saved (the
    // recorder's own work files, which the clean-up always spares, are the data layer's).
    fs::path recorderFile() const { return tmp() / PathLocalStore::kCategoryCaf / "take.caf"; }

    // A new run of the application: a new engine reads the queue (the network is down, so the
    // worker leaves it alone).
    void restart() {
        stopEngine();
        settleWithANewEngine();
    }
    // A new run of the application with its start's clean-up of the temporary store first.
    void launchApplication() {
        stopEngine();
        CloudService::clearTemporaryStoreAtStart();
        settleWithANewEngine();
    }
    void settleWithANewEngine() {
        ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
        engine_ = std::make_shared<RecordingEngine>(nullptr);
        settlement_ = engine_->readBatchQueueAndCommandHistory();
        waitForTheWorker();
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    }
    void waitForTheWorker() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (engine_->batch()->isWorkerAlive() && std::chrono::steady_clock::now() < end) {
            ns::RunLoop::current().runOnce(0.005);
        }
        ASSERT_FALSE(engine_->batch()->isWorkerAlive());
    }
    void runQueue() {
        engine_->startBatch();
        waitForTheWorker();
    }

    // The server path and bytes of every queued upload, in queue order, as their command files
    // hold them.
    std::vector<std::pair<std::string, std::string>> queued() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& entry : *engine_->batchQueue()) {
            auto command = CloudServiceCommand::read2Cmd(entry->realFileName());
            if (!command) {
                out.emplace_back("(unreadable)", "");
                continue;
            }
            auto in = command->inputParameter();
            std::string bytes;
            if (auto data = in->memoryData()) bytes.assign(data->begin(), data->end());
            else bytes = bytesOf(in->usableLocalFileName().value_or(""));
            out.emplace_back(in->remoteFileName().value_or(""), bytes);
        }
        return out;
    }
    // The queue's folder and the moved-files folder hold exactly the files of the queued
    // entries: no stray command file, no moved copy that nothing names.
    void expectNothingStray() const {
        std::set<std::string> commandFiles{CloudService::kCommandDataFileName};
        std::set<std::string> copies;
        for (const auto& entry : *engine_->batchQueue()) {
            commandFiles.insert(fs::path(entry->realFileName()).filename().string());
            auto command = CloudServiceCommand::read2Cmd(entry->realFileName());
            const std::string local = command ? command->inputParameter()->usableLocalFileName().value_or("") : "";
            if (!local.empty()) copies.insert(fs::path(local).filename().string());
        }
        for (const auto& name : namesIn(queueFolder())) EXPECT_TRUE(commandFiles.count(name)) << "stray " << name;
        for (const auto& name : namesIn(movedFolder())) EXPECT_TRUE(copies.count(name)) << "stray copy " << name;
    }
    std::string alerts() const {
        std::string out;
        for (const auto& alert : NeighbourServices::recordedAlerts()) out += alert.message.value_or("") + "\n";
        return out;
    }

    testsupport::TempDir home_;
    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scopedClock_{clock_};
    std::shared_ptr<RecordingEngine> engine_;
    CloudService::QueueSettlement settlement_;
};

using Queued = std::vector<std::pair<std::string, std::string>>;

// The queue operations the kill tests cut short, by name: each is run by a fresh copy of this
// program (UploadQueueKilledCopy below), which knows only its environment. `prepare` runs before
// the kill is armed, `run` under it.
struct KilledOperation {
    const char* name;
    std::function<void(UploadQueueDurabilityTest&)> prepare;
    std::function<void(UploadQueueDurabilityTest&)> run;
};

const std::vector<KilledOperation>& killedOperations() {
    using T = UploadQueueDurabilityTest;
    static const auto queueAAndB = [](T& t) {
        ASSERT_TRUE(t.engine_->addCommands({T::memoryUpload("/FILE/a.txt", "memo a"),
                                            T::memoryUpload("/FILE/b.jpg", "photo b")}));
    };
    static const auto handOverFromHome = [](T& t) {
        const fs::path source = fs::path(ns::FileManager::homeDirectory()) / "rec" / "r.caf";
        t.engine_->addCommandMovingFile(T::handOver("/FILE/r.caf", source, "recording r"), source.string());
    };
    static const std::vector<KilledOperation> operations = {
        {"a photo save", queueAAndB, [](T& t) { t.engine_->addCommand(T::memoryUpload("/FILE/c.jpg", "photo c")); }},
        {"a recording hand-over", queueAAndB, handOverFromHome},
        {"a finished upload", queueAAndB,
         [](T& t) {
             bool done = false;
             ASSERT_TRUE(t.engine_->popCommand(done));
             t.engine_->delCommand();
         }},
        {"a retried upload", queueAAndB,
         [](T& t) {
             bool done = false;
             auto head = t.engine_->popCommand(done);
             ASSERT_TRUE(head);
             head->setUploadedSize(3);
             t.engine_->requeueCommand(head);
         }},
        {"a delete from the sending list", queueAAndB,
         [](T& t) { t.engine_->cancelCommand(t.engine_->batchQueue()->front()); }},
        {"a hand-over from the home", {}, handOverFromHome},
        {"the recorder's hand-over", {},
         [](T& t) {
             t.engine_->addCommandMovingFile(T::handOver("/FILE/r.caf", t.recorderFile(), "recording r"),
                                             t.recorderFile().string());
         }},
        // The recorder's Save: the mark, then the hand-over of the marked file.
        {"a marked save", {},
         [](T& t) {
             const std::string marked =
                 PathLocalStore::markWorkFileSaved(t.recorderFile().string(), kMarkedRecordingName);
             ASSERT_FALSE(marked.empty());
             t.engine_->addCommandMovingFile(
                 T::handOver(std::string("/FILE/Recorder/") + kMarkedRecordingName, marked, "recording r"), marked);
         }},
        // A start's queueing of the saves kept for it, after its queue reading (which starts no
        // thread that lives on).
        {"the start's queueing of kept saves", [](T& t) { t.settleWithANewEngine(); },
         [](T& t) {
             t.engine_->queueSavesKeptAtStart(
                 PathLocalStore::kCategoryCaf, [](const std::string& path, const std::string& savedAs) -> Command {
                     auto command = CommandFactory::makePutCommand(path, "/FILE/Recorder/" + savedAs, nullptr);
                     command->inputParameter()->setDisplayName(savedAs);
                     return command;
                 });
         }},
    };
    return operations;
}

// The copy a kill test starts: runs the operation named in its environment on the home named
// there, and dies at the write it names. Ending by itself is a failure the starting test reports.
class UploadQueueKilledCopy : public UploadQueueDurabilityTest {};

TEST_F(UploadQueueKilledCopy, RunsOneQueueOperationUntilKilled) {
    const char* home = std::getenv(kKilledCopyHome);
    const char* name = std::getenv(kKilledCopyOperation);
    const char* when = std::getenv(kKilledCopyWhen);
    const char* kind = std::getenv(kKilledCopyMatchKind);
    const char* value = std::getenv(kKilledCopyMatch);
    if (!home || !name || !when || !kind || !value) GTEST_SKIP() << "started by the kill tests of this file only";
    stopEngine();
    fs::remove_all(home_.path());  // this copy never ends normally: its own folder goes now
    ns::FileManager::setHomeDirectory(home);
    engine_ = std::make_shared<RecordingEngine>(nullptr);
    const auto& operations = killedOperations();
    const auto operation = std::find_if(operations.begin(), operations.end(),
                                        [&](const KilledOperation& o) { return std::string(o.name) == name; });
    if (operation == operations.end()) {
        ADD_FAILURE() << "no operation " << name;
        std::_Exit(4);
    }
    if (operation->prepare) operation->prepare(*this);
    const auto killAt = [kind = std::string(kind), value = std::string(value)](const std::string& path) {
        if (matches(kind, value, path)) ::raise(SIGKILL);
    };
    if (std::string(when) == "flush") {
        ns::FileManager::setSyncHook([killAt](const std::string& path) {
            killAt(path);
            return true;
        });
    } else {
        ns::FileManager::setAtomicWriteHook(killAt);
    }
    operation->run(*this);
    std::_Exit(3);
}

// ------------------------------------------------------------------------------------------------
// A process killed in the middle of a queue operation, then one start

TEST_F(UploadQueueDurabilityTest, StartSettlesWhatAKillInEachQueueOperationLeft) {
    struct Case {
        const char* name;  // of the operation, run in a copy that dies at the queue file's replacement
        Queued expected;
        bool saveCompleted;  // the person is told that a save was completed
    };
    const Queued ab = {{"/FILE/a.txt", "memo a"}, {"/FILE/b.jpg", "photo b"}};
    const std::vector<Case> cases = {
        {"a photo save", {ab[0], ab[1], {"/FILE/c.jpg", "photo c"}}, true},
        {"a recording hand-over", {ab[0], ab[1], {"/FILE/r.caf", "recording r"}}, true},
        {"a finished upload", {ab[1]}, false},
        {"a retried upload", ab, false},
        {"a delete from the sending list", {ab[1]}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp());
        NeighbourServices::clearRecordedAlerts();
        engine_ = std::make_shared<RecordingEngine>(nullptr);
        // The copy queues a and b, then dies in the operation.
        killedAt(queueFile(), c.name);

        restart();
        EXPECT_EQ(queued(), c.expected);
        expectNothingStray();
        EXPECT_EQ(settlement_.savesCompleted.size(), c.saveCompleted ? 1u : 0u);
        EXPECT_EQ(alerts().find("interrupted") != std::string::npos, c.saveCompleted) << alerts();

        // What was queued is sent once, whole; nothing ended comes back.
        runQueue();
        EXPECT_EQ(engine_->sent(), c.expected);
        EXPECT_EQ(engine_->getBatchCount(), 0u);
        restart();
        EXPECT_EQ(engine_->getBatchCount(), 0u);
    }
}

// A hand-over killed before the recording was moved leaves it where it was, and queues nothing.
TEST_F(UploadQueueDurabilityTest, HandOverKilledBeforeTheMoveLeavesTheRecordingInPlace) {
    const fs::path source = home_ / "rec" / "r.caf";
    killedAt(pendingFile(), "a hand-over from the home");
    restart();
    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_EQ(bytesOf(source), "recording r");
    expectNothingStray();
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << alerts();
}

// What a start makes of each save that a kill cut short in the recorder's hand-over: the Save
// reached the disk once its command file did, and from then on the recording is kept, queued and
// said, wherever the kill found it; a recording never saved goes with the work files.
TEST_F(UploadQueueDurabilityTest, StartCompletesEveryHandOverWhoseSaveReachedTheDisk) {
    struct Case {
        const char* name;
        bool handOver;                                               // Save was pressed
        KillMatch killAt;                                            // the flush the process dies at
        std::function<void(UploadQueueDurabilityTest&)> thenOnDisk;  // what else happened after
        bool outsideTheStore;                                        // the recording was not in a work folder
        Queued expected;
        const char* said;  // a part of what the person is told
    };
    const Queued recording = {{"/FILE/r.caf", "recording r"}};
    const KillMatch isRecording = fileNamed("take.caf");
    const KillMatch isCopy = inFolder(PathLocalStore::kCategoryMoved);
    const std::vector<Case> cases = {
        {"killed while the recording is flushed, before its move",
         true,
         isRecording,
         {},
         false,
         recording,
         "interrupted"},
        {"killed while the copy is flushed, after the move",
         true,
         isCopy,
         {},
         false,
         recording,
         "interrupted"},
        {"killed before the move, the recording gone since",
         true,
         isRecording,
         [](auto& t) { fs::remove(t.recorderFile()); },
         false,
         {},
         "could not be completed"},
        {"killed before the move of a file outside the temporary store",
         true,
         fileNamed("r.caf"),
         {},
         true,
         {},
         "could not be completed"},
        {"killed while recording, before Save", false, {"", ""}, {}, false, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp());
        NeighbourServices::clearRecordedAlerts();
        engine_ = std::make_shared<RecordingEngine>(nullptr);
        const fs::path source = c.outsideTheStore ? home_ / "rec" / "r.caf" : recorderFile();
        writeBytes(source, "recording r");
        if (c.handOver) {
            killedAtFlush(c.killAt, c.outsideTheStore ? "a hand-over from the home" : "the recorder's hand-over");
        }
        if (c.thenOnDisk) c.thenOnDisk(*this);

        launchApplication();
        EXPECT_EQ(queued(), c.expected);
        expectNothingStray();
        EXPECT_EQ(settlement_.savesCompleted.size(), c.expected.size());
        if (c.said) {
            EXPECT_NE(alerts().find(c.said), std::string::npos) << alerts();
            EXPECT_NE(alerts().find("r.caf"), std::string::npos) << alerts();
        } else {
            EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << alerts();
        }
        // The recorder's work file is gone with its folder (moved into the queue, or never saved);
        // a file elsewhere is left where it is.
        EXPECT_FALSE(fs::exists(recorderFile()));
        if (c.outsideTheStore) {
            EXPECT_EQ(bytesOf(source), "recording r");
        }

        runQueue();
        EXPECT_EQ(engine_->sent(), c.expected);
        NeighbourServices::clearRecordedAlerts();
        launchApplication();
        EXPECT_EQ(engine_->getBatchCount(), 0u);
        EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << alerts();
    }
}

// The recorder's Save marks the recording saved before anything else of the save is written: a
// process ended at any later moment leaves the recording to the next start, which finishes its
// hand-over or, when its command file never reached the disk, queues it as the Save would have,
// and says so. The kept file waits in a folder the start's clean-up spares until it is queued.
TEST_F(UploadQueueDurabilityTest, ARecordingMarkedSavedIsQueuedAtTheNextStartWhereverTheKillCame) {
    const std::string name = kMarkedRecordingName;
    // The Save as the recorder makes it ("a marked save"): the mark, then the hand-over of the
    // marked file.
    // The start as the application makes it: the clean-up, the queue read, then the kept saves.
    int makeCalls = 0;
    auto queueKept = [&](bool refuse = false) {
        return engine_->queueSavesKeptAtStart(
            PathLocalStore::kCategoryCaf, [&](const std::string& path, const std::string& savedAs) -> Command {
                ++makeCalls;
                if (refuse) return nullptr;
                auto command = CommandFactory::makePutCommand(path, "/FILE/Recorder/" + savedAs, nullptr);
                command->inputParameter()->setDisplayName(savedAs);
                return command;
            });
    };
    auto start = [&](bool refuse = false) {
        launchApplication();
        return queueKept(refuse);
    };
    const Queued recording = {{"/FILE/Recorder/" + name, "recording r"}};
    const fs::path kept = tmp() / PathLocalStore::kCategorySaved / PathLocalStore::kCategoryCaf;
    struct Case {
        const char* name;
        std::function<void()> killedSave;  // the save, cut short by a kill
        std::size_t completedBySettle;     // the hand-over's command file was on the disk
    };
    const std::vector<Case> cases = {
        {"killed as the command file is written, the recording marked", [&] {
             killedAt(pendingFile(), "a marked save");
         }, 0},
        {"killed right after the mark",
         [&] {
             writeBytes(recorderFile(), "recording r");
             ASSERT_FALSE(PathLocalStore::markWorkFileSaved(recorderFile().string(), name).empty());
         },
         0},
        {"killed as the marked recording is flushed", [&] {
             killedAtFlush(fileNamed("saved-" + name), "a marked save");
         }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp());
        NeighbourServices::clearRecordedAlerts();
        engine_ = std::make_shared<RecordingEngine>(nullptr);
        writeBytes(recorderFile(), "recording r");
        c.killedSave();

        const auto names = start();
        EXPECT_EQ(queued(), recording);
        EXPECT_EQ(settlement_.savesCompleted.size(), c.completedBySettle);
        EXPECT_EQ(names.size(), 1 - c.completedBySettle);
        EXPECT_NE(alerts().find("interrupted"), std::string::npos) << alerts();
        EXPECT_NE(alerts().find(name), std::string::npos) << alerts();
        EXPECT_FALSE(fs::exists(recorderFile().parent_path()));
        EXPECT_TRUE(namesIn(kept).empty());
        expectNothingStray();

        // Queued once: the next start finds nothing more to queue.
        NeighbourServices::clearRecordedAlerts();
        EXPECT_TRUE(start().empty());
        EXPECT_EQ(queued(), recording);
        EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << alerts();
    }

    // A kept recording whose upload cannot be made now stays for the next start; one whose
    // hand-over at the start is cut short by a kill too is queued by the start after.
    fs::remove_all(tmp());
    engine_ = std::make_shared<RecordingEngine>(nullptr);
    writeBytes(recorderFile(), "recording r");
    ASSERT_FALSE(PathLocalStore::markWorkFileSaved(recorderFile().string(), name).empty());
    makeCalls = 0;
    EXPECT_TRUE(start(true).empty());
    EXPECT_EQ(makeCalls, 1);
    EXPECT_EQ(namesIn(kept), std::vector<std::string>{"saved-" + name});
    // (The copy reads the queue as that start did, then queues the kept save.)
    killedAt(pendingFile(), "the start's queueing of kept saves");
    NeighbourServices::clearRecordedAlerts();
    start();
    EXPECT_EQ(queued(), recording);
    EXPECT_NE(alerts().find(name), std::string::npos) << alerts();
    EXPECT_TRUE(namesIn(kept).empty());
    expectNothingStray();

    // A recording never saved has no mark: it goes with the work files, and nothing is said.
    fs::remove_all(tmp());
    NeighbourServices::clearRecordedAlerts();
    engine_ = std::make_shared<RecordingEngine>(nullptr);
    writeBytes(recorderFile(), "not saved");
    EXPECT_TRUE(start().empty());
    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_FALSE(fs::exists(recorderFile()));
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << alerts();
}

// A recording marked saved that the start cannot set aside (a file holding the kept folder's
// name, no inode left for that folder) is never deleted: it stays in its work folder, the person
// is told, and the first start that can keep it queues it. A name already taken in the kept
// folder gives way to its "-1" form, shortened to the name limit with its extension kept.
TEST_F(UploadQueueDurabilityTest, AMarkedRecordingTheStartCannotKeepStaysForTheNextStartAndIsSaid) {
    const fs::path keptRoot = tmp() / PathLocalStore::kCategorySaved;
    auto queueKept = [&] {
        return engine_->queueSavesKeptAtStart(
            PathLocalStore::kCategoryCaf, [](const std::string& path, const std::string& savedAs) -> Command {
                auto command = CommandFactory::makePutCommand(path, "/FILE/Recorder/" + savedAs, nullptr);
                command->inputParameter()->setDisplayName(savedAs);
                return command;
            });
    };
    const std::string name = "20261217093000_000.caf";
    const fs::path marked = recorderFile().parent_path() / ("saved-" + name);
    struct Case {
        const char* name;
        // Makes the kept folder impossible for the next start; answers what gives it back, or
        // nothing when it cannot be done here.
        std::function<std::function<void()>()> block;
    };
    std::unique_ptr<testsupport::SmallFileSystem> disk;
    const std::vector<Case> cases = {
        {"a file holds the kept folder's name",
         [&]() -> std::function<void()> {
             writeBytes(keptRoot, "not a folder");
             return [&] { fs::remove(keptRoot); };
         }},
        {"no inode is left for the kept folder",
         [&]() -> std::function<void()> {
             disk = std::make_unique<testsupport::SmallFileSystem>(tmp(), testsupport::SmallFileSystem::kFewInodes);
             if (!disk->fillInodes()) return {};
             return [&] { disk->release(); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stopEngine();
        fs::remove_all(tmp());
        NeighbourServices::clearRecordedAlerts();
        writeBytes(recorderFile(), "recording r");
        ASSERT_EQ(PathLocalStore::markWorkFileSaved(recorderFile().string(), name), marked.string());
        const auto unblock = c.block();
        if (!unblock) {
            std::cerr << "[ note ] " << c.name << ": no small file system could be mounted here\n";
            disk.reset();
            continue;
        }

        launchApplication();
        EXPECT_TRUE(queueKept().empty());
        EXPECT_EQ(engine_->getBatchCount(), 0u);
        EXPECT_EQ(bytesOf(marked), "recording r");
        EXPECT_NE(alerts().find("the next start tries again"), std::string::npos) << alerts();
        EXPECT_NE(alerts().find(name), std::string::npos) << alerts();

        unblock();
        NeighbourServices::clearRecordedAlerts();
        launchApplication();
        EXPECT_EQ(queueKept(), std::vector<std::string>{name});
        EXPECT_EQ(queued(), (Queued{{"/FILE/Recorder/" + name, "recording r"}}));
        EXPECT_FALSE(fs::exists(marked));
        EXPECT_EQ(alerts().find("the next start tries again"), std::string::npos) << alerts();
        stopEngine();
        disk.reset();
    }

    // The longest name a file may have, taken in the kept folder already: the second is kept
    // under a shorter "-1" form, and both are queued.
    stopEngine();
    fs::remove_all(tmp());
    NeighbourServices::clearRecordedAlerts();
    const std::string longName = std::string(255 - 6 - 4, 'n') + ".caf";
    const fs::path keptCaf = keptRoot / PathLocalStore::kCategoryCaf;
    writeBytes(keptCaf / ("saved-" + longName), "first");
    writeBytes(recorderFile(), "second");
    ASSERT_FALSE(PathLocalStore::markWorkFileSaved(recorderFile().string(), longName).empty());
    launchApplication();
    const auto names = queueKept();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with("n-1.caf"); }),
              1);
    const auto sent = queued();
    ASSERT_EQ(sent.size(), 2u);
    const std::set<std::string> sentBytes{sent[0].second, sent[1].second};
    EXPECT_EQ(sentBytes, (std::set<std::string>{"first", "second"}));
    for (const auto& n : names) EXPECT_EQ(("saved-" + n).size(), 255u) << n;
    EXPECT_TRUE(namesIn(keptCaf).empty());
    EXPECT_EQ(alerts().find("the next start tries again"), std::string::npos) << alerts();
}

// A pending command file altered by someone with write access to the home never takes the start
// outside the temporary store through a link to a folder elsewhere: not the file it hands over
// (it would be uploaded and deleted), not the copy it moves a work file into.
TEST_F(UploadQueueDurabilityTest, APendingCommandNeverReachesOutsideTheStoreThroughALink) {
    const fs::path outside = home_ / "outside";
    struct Case {
        const char* name;
        fs::path source;  // where the command says the file was handed over from
        fs::path copy;    // the copy it names
    };
    const std::vector<Case> cases = {
        {"the source below a linked folder", tmp() / "evil" / "id_rsa", movedFolder() / "x.caf"},
        {"the copy below a linked folder", recorderFile(), tmp() / "evil" / "x.caf"},
        {"the copy a link itself", recorderFile(), movedFolder() / "link.caf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stopEngine();
        fs::remove_all(tmp());
        fs::remove_all(outside);
        NeighbourServices::clearRecordedAlerts();
        writeBytes(outside / "id_rsa", "secret");
        writeBytes(recorderFile(), "recording r");
        fs::create_directories(tmp());
        fs::create_directory_symlink(outside, tmp() / "evil");
        fs::create_directories(movedFolder());
        fs::create_symlink(outside / "id_rsa", movedFolder() / "link.caf");
        // The command file of a hand-over whose move did not happen, as the queue writes it.
        engine_ = std::make_shared<RecordingEngine>(nullptr);
        auto command = CommandFactory::makePutCommand(c.copy.string(), "/FILE/x.caf", nullptr);
        command->inputParameter()->setDisplayName(std::string("x.caf"));
        command->setHandOverSource(c.source.string());
        const fs::path file = queueFolder() / "crafted.cmd";
        command->setLocalpath(file.string());
        const auto bytes = ns::KeyedArchiver::archivedData(*command, ns::kArchiveRootKey);
        ASSERT_TRUE(bytes);
        writeBytes(fs::path(file).replace_extension(".pending"), std::string(bytes->begin(), bytes->end()));

        launchApplication();
        runQueue();
        EXPECT_TRUE(engine_->sent().empty());
        EXPECT_EQ(engine_->getBatchCount(), 0u);
        EXPECT_EQ(bytesOf(outside / "id_rsa"), "secret");
        EXPECT_FALSE(fs::exists(outside / "x.caf"));
        EXPECT_EQ(namesIn(outside), std::vector<std::string>{"id_rsa"});
        EXPECT_NE(alerts().find("could not be completed"), std::string::npos) << alerts();
    }
}

// The queue's folder replaced by a link to a folder outside the home after the start: the next
// write of the queue's folder (the queue file, or an upload's command file and then the queue)
// sets the link aside, says it once and writes in a folder made anew; nothing outside is written,
// renamed or made.
TEST_F(UploadQueueDurabilityTest, AQueueFolderLinkedOutsideAfterTheStartIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        std::function<bool(UploadQueueDurabilityTest&)> write;
        std::size_t commandFiles;  // the command files in the folder made anew
    };
    const std::vector<Case> cases = {
        {"the queue file", [](UploadQueueDurabilityTest& t) { return t.engine_->writeBatchQueueAndCommandHistory(); }, 0},
        {"an upload's command file",
         [](UploadQueueDurabilityTest& t) { return t.engine_->addCommand(memoryUpload("/FILE/new.txt", "new")); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ns::DamagedFiles::resetForTesting();
        fs::remove_all(home_ / "outside");
        launchApplication();
        const fs::path folder = queueFolder();
        ASSERT_TRUE(engine_->writeBatchQueueAndCommandHistory());
        const auto swapped = testsupport::swapFolderForLinkOutside(folder.string(), (home_ / "outside").string());
        // Held here: no upload goes out (and takes its command file with it) while the folder is looked at.
        ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
        EXPECT_TRUE(c.write(*this));
        testsupport::expectSavedInsideAndSaidOnce(swapped, fs::path(engine_->commandDataFilePath()).filename().string());
        std::size_t commandFiles = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            commandFiles += entry.path().extension() == ".cmd" && entry.is_regular_file();
        EXPECT_EQ(commandFiles, c.commandFiles);
        stopEngine();
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        fs::remove_all(folder);
        for (const auto& copy : ns::DamagedFiles::copiesOf(folder.string())) fs::remove(copy);
    }
    ns::DamagedFiles::resetForTesting();
}

// The start's moves go between folders opened without following a link: a folder swapped for a
// link to a folder outside the home after every check, as the move begins (someone with write
// access to the home, racing the start), is refused, not gone through. Nothing is taken from
// outside, no recording goes out, and what was to move stays in the home for the next start.
TEST_F(UploadQueueDurabilityTest, AFolderSwappedForALinkAsAStartsMoveBeginsIsNeverGoneThrough) {
    const fs::path outside = home_ / "outside";
    const std::string name = "20261217093000_000.caf";
    const fs::path keptFolder = tmp() / PathLocalStore::kCategorySaved / PathLocalStore::kCategoryCaf;
    auto queueKept = [&] {
        return engine_->queueSavesKeptAtStart(
            PathLocalStore::kCategoryCaf, [](const std::string& path, const std::string& savedAs) -> Command {
                auto command = CommandFactory::makePutCommand(path, "/FILE/Recorder/" + savedAs, nullptr);
                command->inputParameter()->setDisplayName(savedAs);
                return command;
            });
    };
    struct Case {
        const char* name;
        std::function<void()> before;  // what the last run left, then the start
        std::function<fs::path()> swapped;  // the folder swapped for a link as the move begins
        std::function<void()> start;
        std::function<void()> thenInTheHome;  // where what was to move is now
        const char* said;
    };
    const std::vector<Case> cases = {
        {"the folder a cut-short hand-over takes the recording from",
         [&] {
             engine_ = std::make_shared<RecordingEngine>(nullptr);
             writeBytes(recorderFile(), "recording r");
             killedAtFlush(fileNamed("take.caf"), "the recorder's hand-over");
             // The file a swap would put in the recording's place.
             writeBytes(outside / "take.caf", "secret");
         },
         [&] { return recorderFile().parent_path(); },
         [&] { launchApplication(); },
         [&] {
             EXPECT_TRUE(queued().empty());
             EXPECT_EQ(bytesOf(outside / "take.caf"), "secret");
         },
         "could not be completed"},
        {"the folder the start keeps saved recordings in",
         [&] { writeBytes(recorderFile().parent_path() / ("saved-" + name), "recording r"); },
         [&] { return keptFolder; },
         [&] { launchApplication(); },
         [&] { EXPECT_EQ(bytesOf(recorderFile().parent_path() / ("saved-" + name)), "recording r"); },
         "the next start tries again"},
        {"the queue's folder that a kept recording is moved into",
         [&] {
             writeBytes(keptFolder / ("saved-" + name), "recording r");
             launchApplication();
         },
         [&] { return movedFolder(); },
         [&] { EXPECT_TRUE(queueKept().empty()); },
         [&] {
             EXPECT_TRUE(queued().empty());
             EXPECT_EQ(bytesOf(keptFolder / ("saved-" + name)), "recording r");
         },
         "the next start tries again"},
        {"the folder an older queue file's uploads are set aside in",
         [&] {
             engine_ = std::make_shared<RecordingEngine>(nullptr);
             ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/old.txt", "old")));
             const std::string olderQueue = bytesOf(engine_->commandDataFilePath());
             const fs::path marked = recorderFile().parent_path() / "saved-rec.caf";
             ASSERT_TRUE(engine_->addCommandMovingFile(handOver("/FILE/Recorder/rec.caf", marked, "recording r"),
                                                       marked.string()));
             ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/memo.txt", "memo m")));
             stopEngine();
             writeBytes(tmp() / "do_not_delete_command" / "command.data", olderQueue);
         },
         [&] { return fs::path(CloudService::notSentFolder()); },
         [&] { launchApplication(); },
         [&] {
             EXPECT_EQ(queued(), (Queued{{"/FILE/old.txt", "old"}}));
             // The upload's copy waits where it was, named by its command file, for the next start.
             ASSERT_EQ(namesIn(movedFolder()).size(), 1u);
             EXPECT_EQ(bytesOf(movedFolder() / namesIn(movedFolder())[0]), "recording r");
             // Neither the recording nor the memo: both wait.
             EXPECT_EQ(settlement_.setAsideLater.size(), 2u);
             EXPECT_TRUE(settlement_.setAside.empty());
         },
         "the next start tries again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stopEngine();
        fs::remove_all(PathLocalStore::documentDirectory());
        fs::remove_all(outside);
        fs::create_directories(outside);
        NeighbourServices::clearRecordedAlerts();
        c.before();
        const fs::path folder = c.swapped();
        bool swapped = false;
        PathLocalStore::setMoveHookForTesting([&](const std::string& source, const std::string& destination) {
            if (swapped) return;
            for (const fs::path& path : {fs::path(source), fs::path(destination)}) {
                if (path.parent_path() != folder) continue;
                std::error_code ec;
                fs::create_directories(folder, ec);
                fs::rename(folder, fs::path(folder).concat(".aside"), ec);
                fs::create_directory_symlink(outside, folder, ec);
                swapped = !ec;
                return;
            }
        });
        c.start();
        PathLocalStore::setMoveHookForTesting({});
        ASSERT_TRUE(swapped);
        // Undo the swap: whatever the start left lies in the home again.
        std::error_code ec;
        if (fs::is_symlink(folder, ec)) fs::remove(folder, ec);
        fs::rename(fs::path(folder).concat(".aside"), folder, ec);
        std::vector<std::string> outsideNow;
        for (const auto& item : fs::directory_iterator(outside)) outsideNow.push_back(item.path().filename().string());
        EXPECT_TRUE(outsideNow.empty() || outsideNow == std::vector<std::string>{"take.caf"})
            << "taken out of the home: " << outsideNow.size() << " files, the first " << outsideNow[0];
        c.thenInTheHome();
        EXPECT_NE(alerts().find(c.said), std::string::npos) << alerts();
    }
    stopEngine();
}

// A queue file cut short is read for the names it still shows, in its order, though the command
// files' times run against it (the first queued written last): the order of the queue, not of
// the files, is what the worker sends.
TEST_F(UploadQueueDurabilityTest, ASalvagedQueueKeepsItsOrderThoughTheCommandFilesTimesRunAgainstIt) {
    struct Case {
        const char* name;
        bool closingTag;  // the cut comes after the third name's closing tag, else right after its text
    };
    for (const Case& c : {Case{"cut after the third name's text", false}, Case{"cut after its closing tag", true}}) {
        SCOPED_TRACE(c.name);
        stopEngine();
        fs::remove_all(tmp());
        engine_ = std::make_shared<RecordingEngine>(nullptr);
        for (const char* n : {"1", "2", "3"}) ASSERT_TRUE(engine_->addCommand(memoryUpload(std::string("/FILE/") + n + ".txt", n)));
        const auto entries = *engine_->batchQueue();
        ASSERT_EQ(entries.size(), 3u);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            fs::last_write_time(entries[i]->realFileName(),
                                fs::file_time_type::clock::now() + std::chrono::seconds(10 - static_cast<int>(i)));
        }
        const fs::path queueFile = engine_->commandDataFilePath();
        const std::string whole = bytesOf(queueFile);
        const std::string third = fs::path(entries[2]->realFileName()).filename().string();
        std::size_t at = whole.find(third);
        ASSERT_NE(at, std::string::npos);
        at += third.size();
        if (c.closingTag) at = whole.find("</string>", at) + std::string("</string>").size();
        writeBytes(queueFile, whole.substr(0, at));

        restart();
        EXPECT_TRUE(settlement_.rebuilt);
        EXPECT_EQ(queued(), (Queued{{"/FILE/1.txt", "1"}, {"/FILE/2.txt", "2"}, {"/FILE/3.txt", "3"}}));
    }
}

// The hand-over flushes in the order that keeps a Save whatever moment a kill comes at: the
// command file and its folder, the file and its folder (both before the move), then the copy and
// its folder.
TEST_F(UploadQueueDurabilityTest, AHandOverFlushesTheCommandFileThenTheFileThenTheCopyEachWithItsFolder) {
    const fs::path source = recorderFile();
    auto command = handOver("/FILE/r.caf", source, "recording r");
    std::vector<std::pair<std::string, bool>> flushed;  // the path, and whether the file was still at source
    ns::FileManager::setSyncHook([&](const std::string& path) {
        flushed.emplace_back(path, fs::exists(source));
        return true;
    });
    ASSERT_TRUE(engine_->addCommandMovingFile(command, source.string()));
    ns::FileManager::setSyncHook({});
    const std::string copy = command->inputParameter()->localFileName().value_or("");
    ASSERT_FALSE(copy.empty());
    ASSERT_FALSE(flushed.empty());
    const std::string pending = flushed.front().first;
    EXPECT_EQ(fs::path(pending).extension(), ".pending");
    const std::vector<std::pair<std::string, bool>> expected = {
        {pending, true},
        {queueFolder().string(), true},
        {source.string(), true},
        {source.parent_path().string(), true},
        {copy, false},
        {fs::path(copy).parent_path().string(), false},
    };
    ASSERT_GE(flushed.size(), expected.size());
    flushed.resize(expected.size());
    EXPECT_EQ(flushed, expected);
    EXPECT_EQ(queued(), (Queued{{"/FILE/r.caf", "recording r"}}));
}

// A hand-over that fails after the recording was moved (a flush refused, or a disk with room for
// the small command file but not for the queue file) moves it back, whole, and says so; nothing
// of it is left for the next start to queue.
TEST_F(UploadQueueDurabilityTest, HandOverFailingAfterTheMovePutsTheRecordingBackAndSaysSo) {
    struct Case {
        const char* name;
        std::function<void()> fail;  // from then on the step fails
        std::function<void()> heal;
    };
    struct rlimit unlimited {};
    ::getrlimit(RLIMIT_FSIZE, &unlimited);
    const std::vector<Case> cases = {
        {"the copy's flush fails",
         [] {
             ns::FileManager::setSyncHook([](const std::string& path) {
                 return fs::path(path).parent_path().filename() != PathLocalStore::kCategoryMoved;
             });
         },
         [] { ns::FileManager::setSyncHook({}); }},
        {"the queue file does not fit",
         [this, &unlimited] {
             ::signal(SIGXFSZ, SIG_IGN);
             struct rlimit small = unlimited;
             small.rlim_cur = fs::file_size(engine_->commandDataFilePath());
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&unlimited] {
             ::setrlimit(RLIMIT_FSIZE, &unlimited);
             ::signal(SIGXFSZ, SIG_DFL);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tmp());
        NeighbourServices::clearRecordedAlerts();
        engine_ = std::make_shared<RecordingEngine>(nullptr);
        // Entries with long names: the queue file is larger than a command file.
        for (const char* name : {"/FILE/a.txt", "/FILE/b.txt", "/FILE/c.txt"}) {
            auto upload = memoryUpload(name, "earlier");
            upload->inputParameter()->setDisplayName(std::string(3000, 'n'));
            ASSERT_TRUE(engine_->addCommand(upload));
        }
        const std::string queueBefore = bytesOf(engine_->commandDataFilePath());
        auto command = handOver("/FILE/r.caf", recorderFile(), "recording r");

        c.fail();
        const bool queuedIt = engine_->addCommandMovingFile(command, recorderFile().string());
        c.heal();

        EXPECT_FALSE(queuedIt);
        EXPECT_EQ(bytesOf(recorderFile()), "recording r");
        EXPECT_EQ(engine_->getBatchCount(), 3u);
        EXPECT_EQ(bytesOf(engine_->commandDataFilePath()), queueBefore);
        EXPECT_TRUE(namesIn(movedFolder()).empty());
        EXPECT_NE(alerts().find("ould not be queued"), std::string::npos) << alerts();
        EXPECT_NE(alerts().find("r.caf"), std::string::npos) << alerts();
        // The next start completes nothing: the save was said not done.
        restart();
        EXPECT_EQ(engine_->getBatchCount(), 3u);
        EXPECT_TRUE(settlement_.savesCompleted.empty());
        expectNothingStray();
    }
}

// A start that finds no queue file at all (not a damaged one) takes the command files of its
// folder for the queue, oldest first, and deletes none of them.
TEST_F(UploadQueueDurabilityTest, StartWithoutAQueueFileRebuildsTheQueueFromTheCommandFiles) {
    engine_->addCommand(memoryUpload("/FILE/1.txt", "one"));
    engine_->addCommandMovingFile(handOver("/FILE/2.caf", recorderFile(), "two"), recorderFile().string());
    engine_->addCommand(memoryUpload("/FILE/3.txt", "three"));
    const auto entries = *engine_->batchQueue();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fs::last_write_time(entries[i]->realFileName(),
                            fs::file_time_type::clock::now() + std::chrono::seconds(i));
    }
    fs::remove(engine_->commandDataFilePath());

    restart();
    const Queued all = {{"/FILE/1.txt", "one"}, {"/FILE/2.caf", "two"}, {"/FILE/3.txt", "three"}};
    EXPECT_EQ(queued(), all);
    EXPECT_TRUE(settlement_.rebuilt);
    EXPECT_EQ(settlement_.recovered, 3u);
    EXPECT_EQ(engine_->batchQueue()->at(1)->filesize(), 3u);
    expectNothingStray();
    // Saved whole: the next start reads the same queue from its file.
    restart();
    EXPECT_FALSE(settlement_.rebuilt);
    EXPECT_EQ(queued(), all);
    runQueue();
    EXPECT_EQ(engine_->sent(), all);
}

// Files an earlier run left without a name in the queue: a moved copy, a command file of an
// upload that ended (the queue no longer names it), the side file of a write cut short.
TEST_F(UploadQueueDurabilityTest, StartRemovesCopiesAndCommandFilesNothingNames) {
    engine_->addCommand(memoryUpload("/FILE/kept.txt", "kept"));
    auto ended = memoryUpload("/FILE/ended.txt", "ended");
    const std::string endedFile = ended->write2File(true);
    writeBytes(movedFolder() / "orphan.caf", "orphan");
    writeBytes(queueFolder() / ".command.data.tmp.99.0", "half");
    restart();
    EXPECT_EQ(queued(), (Queued{{"/FILE/kept.txt", "kept"}}));
    EXPECT_FALSE(fs::exists(endedFile));
    expectNothingStray();
}

// With a home given relative to the working folder (CC_HOME=some/folder), the queue's copies
// are work files like any other: a delete from the sending list removes its copy at once.
TEST_F(UploadQueueDurabilityTest, RelativeHomeRemovesTheCopyOfADeletedUpload) {
    stopEngine();
    const fs::path workingFolder = fs::current_path();
    ASSERT_EQ(::chdir(home_.str().c_str()), 0);
    const fs::path here = fs::current_path();
    ::setenv("CC_HOME", "relative/./home", 1);
    ns::FileManager::setHomeDirectory("");
    engine_ = std::make_shared<RecordingEngine>(nullptr);
    const fs::path recording = recorderFile();
    const bool handedOver =
        engine_->addCommandMovingFile(handOver("/FILE/r.caf", recording, "recording"), recording.string());
    const std::size_t copies = namesIn(movedFolder()).size();
    const bool cancelled = handedOver && engine_->cancelCommand(engine_->batchQueue()->front());
    const auto left = namesIn(movedFolder());
    const std::string home = ns::FileManager::homeDirectory();
    stopEngine();
    ::unsetenv("CC_HOME");
    ns::FileManager::setHomeDirectory(home_.str());
    ASSERT_EQ(::chdir(workingFolder.c_str()), 0);

    EXPECT_EQ(home, (here / "relative" / "home").string());
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(copies, 1u);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(left.empty()) << left.size() << " copies left";
}

// ------------------------------------------------------------------------------------------------
// A damaged queue file

TEST_F(UploadQueueDurabilityTest, DamagedQueueFileIsRebuiltFromTheCommandFilesAndKeptAside) {
    const fs::path recording = home_ / "rec" / "r.caf";
    engine_->addCommands({memoryUpload("/FILE/1.txt", "one"), memoryUpload("/FILE/2.jpg", "two")});
    engine_->addCommandMovingFile(handOver("/FILE/3.caf", recording, "three"), recording.string());
    engine_->addCommands({memoryUpload("/FILE/4.txt", "four"), memoryUpload("/FILE/5.txt", "five"),
                          memoryUpload("/FILE/6.txt", "six")});
    const auto entries = *engine_->batchQueue();
    // The second is done (a kill after it was marked so and before the queue was saved); the
    // fifth's command file is damaged.
    fs::rename(entries[1]->realFileName(), fs::path(entries[1]->realFileName()).replace_extension(".done"));
    const fs::path fifth = entries[4]->realFileName();
    fs::resize_file(fifth, fs::file_size(fifth) / 2);
    // Later command files are newer ones: the rebuilt part keeps the order of the saves.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const fs::path file = entries[i]->realFileName();
        if (fs::exists(file)) fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(i));
    }
    // The queue file cut to half its size.
    const fs::path queueFile = engine_->commandDataFilePath();
    fs::resize_file(queueFile, fs::file_size(queueFile) / 2);
    const std::string damaged = bytesOf(queueFile);

    restart();
    EXPECT_EQ(queued(), (Queued{{"/FILE/1.txt", "one"},
                                {"/FILE/3.caf", "three"},
                                {"/FILE/4.txt", "four"},
                                {"/FILE/6.txt", "six"}}));
    EXPECT_TRUE(settlement_.rebuilt);
    EXPECT_EQ(settlement_.recovered, 4u);
    EXPECT_EQ(settlement_.unreadable, 1u);
    // The damaged file is kept aside as it was; the unreadable command file too (its upload from
    // memory has no file to keep, so nothing is left to protect).
    ASSERT_FALSE(settlement_.damagedQueueFile.empty());
    EXPECT_EQ(bytesOf(settlement_.damagedQueueFile), damaged);
    EXPECT_TRUE(fs::exists(fs::path(fifth).replace_extension(".setaside")));
    EXPECT_EQ(engine_->batchQueue()->at(1)->filesize(), 5u);
    EXPECT_EQ(engine_->batchQueue()->at(1)->displayName(), std::string("3.caf"));
    const std::string said = alerts();
    EXPECT_NE(said.find("rebuilt"), std::string::npos) << said;
    EXPECT_NE(said.find("1 waiting upload(s) could not be read"), std::string::npos) << said;

    // The rebuilt queue is saved whole, and a second start changes nothing and says nothing.
    NeighbourServices::clearRecordedAlerts();
    restart();
    EXPECT_EQ(engine_->getBatchCount(), 4u);
    EXPECT_FALSE(settlement_.rebuilt);
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << alerts();
    // A second damage keeps the first damaged file: the new one is put beside it.
    fs::resize_file(engine_->commandDataFilePath(), 10);
    const std::string first = settlement_.damagedQueueFile;
    restart();
    EXPECT_EQ(engine_->getBatchCount(), 4u);
    EXPECT_NE(settlement_.damagedQueueFile, first);
}

// Every start that meets a damaged queue file sets it aside: the copies are kept to the same few
// as any record's, the newest always among them.
TEST_F(UploadQueueDurabilityTest, DamagedQueueStartsKeepAFewCopiesOfTheQueueFile) {
    ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/1.txt", "one")));
    for (int start = 0; start < 10; ++start) {
        const std::string damaged = "damaged at start " + std::to_string(start);
        writeBytes(engine_->commandDataFilePath(), damaged);
        restart();
        ASSERT_FALSE(settlement_.damagedQueueFile.empty());
        EXPECT_EQ(bytesOf(settlement_.damagedQueueFile), damaged);
        EXPECT_EQ(queued(), (Queued{{"/FILE/1.txt", "one"}}));
    }
    const auto copies = ns::DamagedFiles::copiesOf(engine_->commandDataFilePath());
    EXPECT_EQ(copies.size(), static_cast<std::size_t>(ns::DamagedFiles::kCopiesKept));
    EXPECT_NE(std::find(copies.begin(), copies.end(), settlement_.damagedQueueFile), copies.end());
}

// A command file far larger than it may be (a memo's grown to 64 MiB by the time the start opens
// it) is refused unread, kept aside and said, the rest of the queue read: whether its queue entry
// tells what it carries, or it is a save cut short that no entry names yet, or the queue is
// rebuilt from the command files. A command that carries its bytes is read whole on each path,
// however large they are.
TEST_F(UploadQueueDurabilityTest, ACommandFileFarLargerThanItMayBeIsRefusedUnreadOnEveryPath) {
    struct Case {
        const char* name;
        // Given the first upload's command file: leaves the queue as the case has it.
        std::function<void(const fs::path& commandFile, const fs::path& queueFile)> plant;
        bool namedByEntry;
    };
    const std::vector<Case> cases = {
        {"a whole queue names it", [](const fs::path&, const fs::path&) {}, true},
        {"a save cut short before the queue named it",
         [](const fs::path& commandFile, const fs::path& queueFile) {
             fs::rename(commandFile, fs::path(commandFile).replace_extension(".pending"));
             fs::remove(queueFile);
         },
         false},
        {"the queue rebuilt from the command files",
         [](const fs::path&, const fs::path& queueFile) { writeBytes(queueFile, "damaged"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stopEngine();
        fs::remove_all(tmp());
        NeighbourServices::clearRecordedAlerts();
        engine_ = std::make_shared<RecordingEngine>(nullptr);
        ASSERT_TRUE(engine_->addCommands({memoryUpload("/FILE/memo.txt", "memo"), memoryUpload("/FILE/b.txt", "bee")}));
        const fs::path grown = engine_->batchQueue()->front()->realFileName();
        const fs::path queueFile = engine_->commandDataFilePath();
        stopEngine();
        c.plant(grown, queueFile);
        const fs::path planted = fs::exists(grown) ? grown : fs::path(grown).replace_extension(".pending");
        fs::resize_file(planted, std::uintmax_t{64} << 20);
        const std::uint64_t before = ns::FileManager::bytesReadForTesting();
        launchApplication();
        EXPECT_LE(ns::FileManager::bytesReadForTesting() - before, std::uint64_t{8} << 20);
        EXPECT_EQ(queued(), (Queued{{"/FILE/b.txt", "bee"}}));
        EXPECT_EQ(settlement_.unreadable, 1u);
        // Kept aside whole, never removed.
        std::uintmax_t keptBytes = 0;
        for (const char* extension : {".unreadable", ".setaside"}) {
            const fs::path aside = fs::path(grown).replace_extension(extension);
            if (fs::exists(aside)) keptBytes = fs::file_size(aside);
        }
        EXPECT_EQ(keptBytes, std::uintmax_t{64} << 20);
        EXPECT_NE(alerts().find("could not be read"), std::string::npos) << alerts();
        if (c.namedByEntry) {
            EXPECT_NE(alerts().find("memo.txt"), std::string::npos) << alerts();
        }

        NeighbourServices::clearRecordedAlerts();
        const std::string large(6 << 20, 'p');
        ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/large.jpg", large)));
        const fs::path largeFile = engine_->batchQueue()->back()->realFileName();
        stopEngine();
        c.plant(largeFile, queueFile);
        launchApplication();
        if (c.namedByEntry) {
            EXPECT_EQ(queued(), (Queued{{"/FILE/b.txt", "bee"}, {"/FILE/large.jpg", large}}));
        } else {
            // Rebuilt from the files, the queue has no order of its own to keep.
            auto got = queued();
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, (Queued{{"/FILE/b.txt", "bee"}, {"/FILE/large.jpg", large}}));
        }
        EXPECT_EQ(settlement_.unreadable, 0u);
    }
}

// A queue file whose tail is a long run of zeros inside an open file name (as a power cut can
// leave it): the start keeps it aside and rebuilds the queue, and every later start is whole.
TEST_F(UploadQueueDurabilityTest, QueueFileCutInsideAFileNameIsSetAsideAndRebuilt) {
    engine_->addCommands({memoryUpload("/FILE/1.txt", "one"), memoryUpload("/FILE/2.txt", "two")});
    const fs::path queueFile = engine_->commandDataFilePath();
    const std::string whole = bytesOf(queueFile);
    const std::string key = "<key>fileName</key>";
    const std::size_t second = whole.find(key, whole.find(key) + key.size());
    ASSERT_NE(second, std::string::npos);
    const std::string damaged = whole.substr(0, second) + key + "<string>" + std::string(100000, '\0');
    writeBytes(queueFile, damaged);

    restart();
    EXPECT_EQ(queued(), (Queued{{"/FILE/1.txt", "one"}, {"/FILE/2.txt", "two"}}));
    EXPECT_TRUE(settlement_.rebuilt);
    ASSERT_FALSE(settlement_.damagedQueueFile.empty());
    EXPECT_EQ(bytesOf(settlement_.damagedQueueFile), damaged);
    restart();
    EXPECT_FALSE(settlement_.rebuilt);
    EXPECT_EQ(engine_->getBatchCount(), 2u);
}

// ------------------------------------------------------------------------------------------------
// The worker's clean-up

TEST_F(UploadQueueDurabilityTest, WorkerCleanUpSparesFilesOfThisRunAndCopiesASaveNames) {
    // An orphan of an earlier run: older than the engine.
    writeBytes(movedFolder() / "old-orphan.jpg", "old");
    struct stat st {};
    ASSERT_EQ(::stat((movedFolder() / "old-orphan.jpg").c_str(), &st), 0);
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            break;
        ::usleep(1000);
    }
    engine_ = std::make_shared<RecordingEngine>(nullptr);
    engine_->addCommands({memoryUpload("/FILE/broken.txt", "x"), memoryUpload("/FILE/next.txt", "y")});
    // A file moved in this run, on its way into the queue.
    writeBytes(movedFolder() / "being-saved.caf", "recording");
    fs::remove(engine_->batchQueue()->front()->realFileName());

    bool done = true;
    EXPECT_EQ(engine_->popCommand(done), nullptr);
    EXPECT_FALSE(done);
    EXPECT_FALSE(fs::exists(movedFolder() / "old-orphan.jpg"));
    EXPECT_EQ(bytesOf(movedFolder() / "being-saved.caf"), "recording");
    // The dropped entry is said, not lost without a word.
    EXPECT_NE(alerts().find("broken.txt"), std::string::npos) << alerts();
}

// ------------------------------------------------------------------------------------------------
// A full file system

TEST_F(UploadQueueDurabilityTest, SaveOnAFullFileSystemIsRefusedAndSaidAndDropsNothing) {
    stopEngine();
    testsupport::SmallFileSystem disk(home_ / "small");
    ns::FileManager::setHomeDirectory((home_ / "small").string());
    if (!disk.mounted()) std::cerr << "[ note ] no tmpfs could be mounted: writes fail by the file size limit\n";
    engine_ = std::make_shared<RecordingEngine>(nullptr);
    ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/before.txt", "queued before")));
    const fs::path source = home_ / "small" / "rec.caf";
    auto handedOver = handOver("/FILE/rec.caf", source, "a recording");
    const std::string queueBefore = bytesOf(engine_->commandDataFilePath());

    disk.fill();
    const bool photo = engine_->addCommand(memoryUpload("/FILE/photo.jpg", std::string(8000, 'p')));
    const bool memos = engine_->addCommands({memoryUpload("/FILE/m1.txt", "m1"), memoryUpload("/FILE/m2.txt", "m2")});
    const bool recording = engine_->addCommandMovingFile(handedOver, source.string());
    const std::size_t count = engine_->getBatchCount();
    disk.release();

    EXPECT_FALSE(photo);
    EXPECT_FALSE(memos);
    EXPECT_FALSE(recording);
    EXPECT_EQ(count, 1u);
    // The recording is where it was; the queue file and its entry are as they were.
    EXPECT_EQ(bytesOf(source), "a recording");
    EXPECT_EQ(bytesOf(engine_->commandDataFilePath()), queueBefore);
    const std::string said = alerts();
    for (const char* name : {"photo.jpg", "m1.txt", "rec.caf"}) {
        EXPECT_NE(said.find(name), std::string::npos) << name << " in " << said;
    }
    EXPECT_NE(said.find("ould not be queued"), std::string::npos) << said;

    // With room again the entry queued before is still sent, and nothing else comes back.
    runQueue();
    EXPECT_EQ(engine_->sent(), (Queued{{"/FILE/before.txt", "queued before"}}));
    restart();
    EXPECT_EQ(engine_->getBatchCount(), 0u);
    expectNothingStray();
    stopEngine();
    ns::FileManager::setHomeDirectory(home_.str());
}

// A recording kept by a start whose upload cannot be queued then (a full disk) stays kept, and
// the person reads that the next start tries again, not that nothing was saved; with room, the
// next start queues it.
TEST_F(UploadQueueDurabilityTest, AKeptRecordingRefusedForRoomAtTheStartWaitsForTheNextStartAndSaysSo) {
    stopEngine();
    testsupport::SmallFileSystem disk(home_ / "small");
    ns::FileManager::setHomeDirectory((home_ / "small").string());
    if (!disk.mounted()) std::cerr << "[ note ] no tmpfs could be mounted: writes fail by the file size limit\n";
    const std::string name = "20261217093000_000.caf";
    auto queueKept = [&] {
        return engine_->queueSavesKeptAtStart(
            PathLocalStore::kCategoryCaf, [](const std::string& path, const std::string& savedAs) -> Command {
                auto command = CommandFactory::makePutCommand(path, "/FILE/Recorder/" + savedAs, nullptr);
                command->inputParameter()->setDisplayName(savedAs);
                return command;
            });
    };
    writeBytes(recorderFile(), "recording r");
    ASSERT_FALSE(PathLocalStore::markWorkFileSaved(recorderFile().string(), name).empty());
    launchApplication();
    const fs::path kept = tmp() / PathLocalStore::kCategorySaved / PathLocalStore::kCategoryCaf / ("saved-" + name);
    ASSERT_TRUE(fs::exists(kept));

    NeighbourServices::clearRecordedAlerts();
    disk.fill();
    const auto refused = queueKept();
    disk.release();
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_EQ(bytesOf(kept), "recording r");
    EXPECT_NE(alerts().find("the next start tries again"), std::string::npos) << alerts();
    EXPECT_NE(alerts().find(name), std::string::npos) << alerts();
    EXPECT_EQ(alerts().find("Nothing was saved"), std::string::npos) << alerts();

    NeighbourServices::clearRecordedAlerts();
    launchApplication();
    EXPECT_EQ(queueKept(), std::vector<std::string>{name});
    EXPECT_EQ(queued(), (Queued{{"/FILE/Recorder/" + name, "recording r"}}));
    EXPECT_FALSE(fs::exists(kept));
    expectNothingStray();
    stopEngine();
    ns::FileManager::setHomeDirectory(home_.str());
}

// A whole queue file older than its command files (a copy of the home restored or synced) does
// not name the uploads saved since. They are neither sent nor deleted: each one's file (its
// local copy, or its bytes in memory) is kept in the not-sent folder under its name, and the
// person is told where; the uploads the old queue names are queued as before.
TEST_F(UploadQueueDurabilityTest, AnOlderQueueFileSetsAsideTheUploadsItDoesNotNameAndSaysWhere) {
    ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/old.txt", "old")));
    const std::string olderQueue = bytesOf(engine_->commandDataFilePath());
    const fs::path marked = recorderFile().parent_path() / "saved-rec.caf";
    ASSERT_TRUE(engine_->addCommandMovingFile(handOver("/FILE/Recorder/rec.caf", marked, "recording r"), marked.string()));
    ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/memo.txt", "memo m")));
    ASSERT_EQ(engine_->getBatchCount(), 3u);
    stopEngine();
    writeBytes(fs::path(PathLocalStore::temporaryDirectory()) / "do_not_delete_command" / "command.data", olderQueue);

    launchApplication();
    EXPECT_EQ(queued(), (Queued{{"/FILE/old.txt", "old"}}));
    const fs::path aside = CloudService::notSentFolder();
    EXPECT_EQ(bytesOf(aside / "rec.caf"), "recording r");
    EXPECT_EQ(bytesOf(aside / "memo.txt"), "memo m");
    EXPECT_EQ(settlement_.setAside.size(), 2u);
    EXPECT_NE(alerts().find(aside.string()), std::string::npos) << alerts();
    EXPECT_NE(alerts().find("rec.caf"), std::string::npos) << alerts();
    EXPECT_NE(alerts().find("memo.txt"), std::string::npos) << alerts();
    expectNothingStray();

    // Nothing comes back at the start after.
    NeighbourServices::clearRecordedAlerts();
    launchApplication();
    EXPECT_EQ(queued(), (Queued{{"/FILE/old.txt", "old"}}));
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << alerts();
}

// A queue file that is no regular file (a FIFO in its place: the start never waits on it), and
// one far larger than its entries can be, are refused unread: each is kept aside and the queue
// rebuilt from the command files, with every upload.
TEST_F(UploadQueueDurabilityTest, AQueueFileThatIsNoFileOrFarLargerThanItsEntriesIsRefusedUnread) {
    struct Case {
        const char* name;
        std::string displayName;  // of the second upload
        std::function<void(const fs::path&)> plant;
        bool fifo;
    };
    const std::vector<Case> cases = {
        {"a FIFO in the queue file's place", "2.txt",
         [](const fs::path& queueFile) {
             fs::remove(queueFile);
             ASSERT_EQ(::mkfifo(queueFile.c_str(), 0600), 0);
         },
         true},
        // A whole queue file that a reader would decode, of one entry's name of 1 MiB (within
        // what a command file's own fields may take, far past a queue entry).
        {"a queue file far larger than its entries", std::string(1 << 20, 'n'), [](const fs::path&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stopEngine();
        fs::remove_all(tmp());
        NeighbourServices::clearRecordedAlerts();
        engine_ = std::make_shared<RecordingEngine>(nullptr);
        ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/1.txt", "one")));
        auto second = memoryUpload("/FILE/2.txt", "two");
        second->inputParameter()->setDisplayName(c.displayName);
        ASSERT_TRUE(engine_->addCommand(second));
        const fs::path queueFile = engine_->commandDataFilePath();
        c.plant(queueFile);

        restart();
        EXPECT_EQ(queued(), (Queued{{"/FILE/1.txt", "one"}, {"/FILE/2.txt", "two"}}));
        EXPECT_TRUE(settlement_.rebuilt);
        ASSERT_FALSE(settlement_.damagedQueueFile.empty());
        struct stat aside {};
        ASSERT_EQ(::lstat(settlement_.damagedQueueFile.c_str(), &aside), 0);
        EXPECT_EQ(S_ISFIFO(aside.st_mode), c.fifo);
        struct stat now {};
        ASSERT_EQ(::lstat(queueFile.c_str(), &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_NE(alerts().find("rebuilt"), std::string::npos) << alerts();
    }
}

// A whole queue names a saved recording whose command file cannot be read: empty, garbage, cut
// short, far too large, a FIFO in its place (the start never waits on it), or a link to a file outside the home
// (never read, even though the file it leads to is a whole command file). The start or the worker
// meeting it keeps the recording in the not-sent folder under its name and says so; then nothing
// is left to protect, and a stray copy of an earlier run is swept. A later start says nothing
// more of it; the other upload goes on.
TEST_F(UploadQueueDurabilityTest, ACommandFileThatCannotBeReadHasItsRecordingKeptUnderItsName) {
    const fs::path outside = home_ / "outside";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;  // given the recording's command file
    };
    const std::vector<Case> cases = {
        {"an empty command file", [](const fs::path& file) { fs::resize_file(file, 0); }},
        {"garbage", [](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::trunc) << "\x01garbage<"; }},
        {"a command file cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
        {"a sparse command file of 2 GiB", [](const fs::path& file) { fs::resize_file(file, (2ull << 30) + 1); }},
        {"a FIFO in the command file's place",
         [](const fs::path& file) {
             fs::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         }},
        {"a link to a command file outside the home",
         [&](const fs::path& file) {
             fs::create_directories(outside);
             fs::rename(file, outside / "r.cmd");
             fs::create_symlink(outside / "r.cmd", file);
         }},
    };
    for (const bool atStart : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (atStart ? ", met by the start" : ", met by the worker"));
            stopEngine();
            fs::remove_all(tmp());
            fs::remove_all(outside);
            fs::remove_all(CloudService::notSentFolder());
            NeighbourServices::clearRecordedAlerts();
            // A copy an earlier run left behind, named by no command.
            fs::create_directories(movedFolder());
            const fs::path stray = movedFolder() / "0123456789abcdef0123456789abcdef.caf";
            std::ofstream(stray) << "stray";
            engine_ = std::make_shared<RecordingEngine>(nullptr);
            const fs::path recording = recorderFile();
            ASSERT_TRUE(engine_->addCommandMovingFile(handOver("/FILE/Recorder/rec.caf", recording, "recording r"),
                                                      recording.string()));
            ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/memo.txt", "memo m")));
            ASSERT_EQ(namesIn(movedFolder()).size(), 2u);
            const fs::path commandFile = engine_->batchQueue()->front()->realFileName();
            c.plant(commandFile);
            if (atStart) {
                launchApplication();
                EXPECT_EQ(queued(), (Queued{{"/FILE/memo.txt", "memo m"}}));
                EXPECT_EQ(settlement_.unreadable, 1u);
                EXPECT_EQ(settlement_.unreadableKeptAs, std::vector<std::string>{"rec.caf"});
                EXPECT_EQ(settlement_.copiesKeptIn, "");
            } else {
                bool done = true;
                EXPECT_EQ(engine_->popCommand(done), nullptr);
                EXPECT_FALSE(done);
            }
            const fs::path kept = fs::path(CloudService::notSentFolder()) / "rec.caf";
            EXPECT_EQ(bytesOf(kept), "recording r");
            EXPECT_TRUE(fs::exists(fs::path(commandFile).replace_extension(".setaside")));
            const std::string said = alerts();
            EXPECT_NE(said.find("rec.caf"), std::string::npos) << said;
            EXPECT_NE(said.find(CloudService::notSentFolder()), std::string::npos) << said;
            // Nothing was read through the link: the file outside is as it was, and only there.
            if (fs::exists(outside)) {
                EXPECT_EQ(namesIn(outside), std::vector<std::string>{"r.cmd"});
            }

            // A later start keeps it there and says nothing of it; the stray copy is gone.
            NeighbourServices::clearRecordedAlerts();
            launchApplication();
            EXPECT_EQ(bytesOf(kept), "recording r");
            EXPECT_EQ(namesIn(CloudService::notSentFolder()), std::vector<std::string>{"rec.caf"});
            EXPECT_FALSE(fs::exists(stray));
            EXPECT_TRUE(namesIn(movedFolder()).empty());
            EXPECT_EQ(alerts().find("rec.caf"), std::string::npos) << alerts();
            EXPECT_EQ(queued(), (Queued{{"/FILE/memo.txt", "memo m"}}));
            runQueue();
            EXPECT_EQ(engine_->sent(), (Queued{{"/FILE/memo.txt", "memo m"}}));
        }
    }
}

// An upload that an older queue file does not name is set aside under its display name however
// long it is (shortened to the name limit, its extension kept); where the not-sent folder cannot
// take it, the person reads the cause met (a link or a file in the folder's place), and the
// upload waits for the next start.
TEST_F(UploadQueueDurabilityTest, AnUploadSetAsideFitsItsNameAndAFailureSaysItsCause) {
    const std::string longName = std::string(296, 'l') + ".caf";
    const fs::path elsewhere = home_ / "elsewhere";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;  // given the not-sent folder
        const char* said;                            // "" when it is kept
    };
    const std::vector<Case> cases = {
        {"a name of 300 bytes", [](const fs::path&) {}, ""},
        {"a name of 300 bytes taken already",
         [&](const fs::path& folder) {
             fs::create_directories(folder);
             writeBytes(folder / (std::string(251, 'l') + ".caf"), "there before");
         },
         ""},
        {"a link in the folder's place",
         [&](const fs::path& folder) {
             fs::create_directories(elsewhere);
             fs::create_directory_symlink(elsewhere, folder);
         },
         "is a link, not a folder"},
        {"a file in the folder's place", [](const fs::path& folder) { writeBytes(folder, "a file"); },
         "is a file, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stopEngine();
        fs::remove_all(PathLocalStore::documentDirectory());
        fs::remove_all(elsewhere);
        NeighbourServices::clearRecordedAlerts();
        engine_ = std::make_shared<RecordingEngine>(nullptr);
        ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/old.txt", "old")));
        const std::string olderQueue = bytesOf(engine_->commandDataFilePath());
        const fs::path marked = recorderFile().parent_path() / "saved-rec.caf";
        auto command = handOver("/FILE/Recorder/rec.caf", marked, "recording r");
        command->inputParameter()->setDisplayName(longName);
        ASSERT_TRUE(engine_->addCommandMovingFile(command, marked.string()));
        stopEngine();
        writeBytes(tmp() / "do_not_delete_command" / "command.data", olderQueue);
        const fs::path folder = CloudService::notSentFolder();
        c.plant(folder);

        launchApplication();
        EXPECT_EQ(queued(), (Queued{{"/FILE/old.txt", "old"}}));
        if (std::string(c.said).empty()) {
            ASSERT_EQ(settlement_.setAside.size(), 1u);
            const std::string keptAs = settlement_.setAside[0];
            EXPECT_LE(keptAs.size(), 255u);
            EXPECT_TRUE(keptAs.starts_with(std::string(200, 'l'))) << keptAs;
            EXPECT_TRUE(keptAs.ends_with(".caf")) << keptAs;
            EXPECT_EQ(bytesOf(folder / keptAs), "recording r");
            EXPECT_NE(alerts().find(keptAs), std::string::npos) << alerts();
            EXPECT_TRUE(settlement_.setAsideLater.empty());
            continue;
        }
        ASSERT_EQ(settlement_.setAsideLater.size(), 1u);
        EXPECT_NE(settlement_.setAsideLater[0].problem.find(c.said), std::string::npos)
            << settlement_.setAsideLater[0].problem;
        EXPECT_NE(alerts().find(c.said), std::string::npos) << alerts();
        EXPECT_EQ(alerts().find("may be full"), std::string::npos) << alerts();
        EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_empty(elsewhere));
        // The recording waits in the home; with the folder mended, the next start keeps it.
        ASSERT_EQ(namesIn(movedFolder()).size(), 1u);
        EXPECT_EQ(bytesOf(movedFolder() / namesIn(movedFolder())[0]), "recording r");
        fs::remove(folder);
        launchApplication();
        ASSERT_EQ(settlement_.setAside.size(), 1u);
        EXPECT_EQ(bytesOf(folder / settlement_.setAside[0]), "recording r");
    }
}

// ------------------------------------------------------------------------------------------------
// A power cut

TEST_F(UploadQueueDurabilityTest, LocalCopyWhoseSizeChangedIsHeldAndSaidNotSent) {
    const fs::path recording = home_ / "rec" / "r.caf";
    engine_->addCommandMovingFile(handOver("/FILE/r.caf", recording, std::string(4000, 'r')), recording.string());
    engine_->addCommand(memoryUpload("/FILE/next.txt", "next"));
    // The power went before the recording's last blocks reached the disk.
    bool done = false;
    auto head = engine_->popCommand(done);
    ASSERT_TRUE(head);
    const fs::path copy = head->inputParameter()->usableLocalFileName().value_or("");
    fs::resize_file(copy, 1000);

    restart();
    runQueue();
    EXPECT_EQ(engine_->sent(), (Queued{{"/FILE/next.txt", "next"}}));
    ASSERT_EQ(engine_->getBatchCount(), 1u);
    EXPECT_TRUE(engine_->batchQueue()->front()->held());
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_NE(alerts().find("r.caf"), std::string::npos) << alerts();
    // Held across a start; the person's start looks again (the copy restored, it goes).
    restart();
    ASSERT_EQ(engine_->getBatchCount(), 1u);
    EXPECT_TRUE(engine_->batchQueue()->front()->held());
    writeBytes(copy, std::string(4000, 'r'));
    engine_->forceStartBatch();
    waitForTheWorker();
    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_EQ(engine_->sent().back(), std::make_pair(std::string("/FILE/r.caf"), std::string(4000, 'r')));
}

}  // namespace
