// The two halves of scripts/upload-queue-kill-loop, which runs them over and over, killing the
// first at a random moment: neither runs unless that script started it.
//
// UploadQueueKillLoop.SavesUntilKilled starts the client's upload queue in a home (one launch,
// the network down so that the worker sends nothing) and then, until it is killed, does what the
// client's screens and its worker do to the queue: a photo save (a picture in memory), a memo
// save (a text in memory), the recorder's Save (StorageServiceLogic::saveRecording, as the
// recorder's screen calls it, over its recording file in the recorder's work folder of the
// temporary store: marked saved, named and moved into the queue), an upload that finished (its
// local copy deleted, then the entry), one that failed and is retried, and a delete from the
// sending list. Every payload holds its own number and bytes made from it; each step is written
// to a journal before it begins and after it returned.
//
// UploadQueueKillLoop.ReadsTheQueueBack is the next launch: it clears the temporary store as the
// application's start does (the recorder's work folder with it), reads the queue with the
// client's reader and settles the folder, queues the recordings kept as saved as the application
// does (StorageServiceLogic::queueRecordingsKeptAtStart), then checks that every payload queued
// is whole, that every save the journal saw answered
// is queued once, that every save whose command file had reached the disk (a kill between Save
// and the move among them) is queued, that every recording marked saved is queued, that nothing
// finished or deleted came back, and that no command file or moved copy is left that the queue
// does not name. It prints one line of
// figures and fails when anything is wrong.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"

namespace {

namespace fs = std::filesystem;
using KillLoopCommand = std::shared_ptr<CloudServiceCommand>;

constexpr const char* kHomeVariable = "UPLOAD_QUEUE_KILL_LOOP_HOME";
constexpr const char* kSeedVariable = "UPLOAD_QUEUE_KILL_LOOP_SEED";
constexpr const char* kPayloadMark = "payload#";

std::string uploadQueueKillLoopBytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The payload of save number id: its number, then bytes made from it (100 to about 6,000).
std::string killLoopPayload(std::uint64_t id) {
    std::string bytes = kPayloadMark + std::to_string(id) + "#";
    std::minstd_rand numbers(static_cast<std::uint32_t>(id * 2654435761u + 1));
    const std::size_t size = 100 + numbers() % 6000;
    while (bytes.size() < size) bytes.push_back(static_cast<char>('a' + numbers() % 26));
    return bytes;
}

// The number a payload names; nullopt when it does not start as one.
std::optional<std::uint64_t> killLoopPayloadId(const std::string& bytes) {
    if (bytes.rfind(kPayloadMark, 0) != 0) return std::nullopt;
    const auto end = bytes.find('#', std::string(kPayloadMark).size());
    if (end == std::string::npos) return std::nullopt;
    try {
        return std::stoull(bytes.substr(std::string(kPayloadMark).size(), end - std::string(kPayloadMark).size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct KillLoopHome {
    fs::path root;
    fs::path journal() const { return root / "journal.txt"; }
};

// Where the recorder keeps the recording until Save hands it over (the recorder screen's
// temporary file); the home must be set.
fs::path uploadQueueKillLoopRecorderFile() {
    return PathLocalStore::fullPathOfTempFile("temprecord.caf", std::string(PathLocalStore::kCategoryCaf),
                                              true);
}

// The engine of both halves, the application's storage client (what the data layer's saves
// reach): uploads are never run (the network is down).
std::shared_ptr<CloudService> killLoopLaunch(const KillLoopHome& home) {
    ns::RunLoop::setMainThread();
    ns::FileManager::setHomeDirectory(home.root.string());
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    CurrentNetworkStatus::setDebug(false);
    auto engine = std::make_shared<CloudService>(nullptr);
    auto delegate = std::make_shared<AppDelegateShared>();
    delegate->setSettings(std::make_shared<Settings>());
    delegate->setCloudSrv(engine);
    commonAppDelegate::setObject(delegate);
    return engine;
}

// Lines of the journal: "<step> <id> <what>" with the steps
//   s: a save begins      S: the save answered "queued"
//   d: an end begins      D: the end returned
//   r: a retry begins     R: the retry returned
//   N: the name a recorder's save answered "queued" was given (what: the name)
// and what: photo-save, memo-save, recorder-save, finished, retried, deleted.
class KillLoopJournal {
public:
    explicit KillLoopJournal(const fs::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {}
    ~KillLoopJournal() {
        if (fd_ >= 0) ::close(fd_);
    }
    void note(char step, std::uint64_t id, const char* what) {
        const std::string line = std::string(1, step) + " " + std::to_string(id) + " " + what + "\n";
        // One write of a whole line: a kill leaves the line or nothing.
        if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
    }

private:
    int fd_;
};

struct KillLoopJournalLine {
    char step = 0;
    std::uint64_t id = 0;
    std::string what;
};

std::vector<KillLoopJournalLine> readKillLoopJournal(const KillLoopHome& home) {
    std::vector<KillLoopJournalLine> lines;
    std::ifstream in(home.journal());
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        KillLoopJournalLine line;
        if (fields >> line.step >> line.id >> line.what) lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<KillLoopHome> killLoopHomeFromEnvironment() {
    const char* home = std::getenv(kHomeVariable);
    if (!home) return std::nullopt;
    return KillLoopHome{fs::path(home)};
}

// The payload an entry's command uploads, and its number; "" when unreadable.
std::string killLoopPayloadOf(const std::shared_ptr<TaskInfo>& entry) {
    auto command = CloudServiceCommand::read2Cmd(entry->realFileName());
    if (!command) return {};
    auto in = command->inputParameter();
    if (auto data = in->memoryData()) return std::string(data->begin(), data->end());
    const std::string local = in->usableLocalFileName().value_or("");
    return local.empty() || !fs::exists(local) ? std::string() : uploadQueueKillLoopBytesOf(local);
}

TEST(UploadQueueKillLoop, SavesUntilKilled) {
    const auto home = killLoopHomeFromEnvironment();
    if (!home) GTEST_SKIP() << "run by scripts/upload-queue-kill-loop";
    const char* seedText = std::getenv(kSeedVariable);
    std::mt19937_64 random(seedText ? std::strtoull(seedText, nullptr, 10) : 1);
    auto engine = killLoopLaunch(*home);
    engine->readBatchQueueAndCommandHistory();
    engine->batch()->stopBatch();
    KillLoopJournal journal(home->journal());
    // A device takes a while to flush a recording to its disk: so that kills land in that flush
    // as often as they do on a device, it is slowed down here.
    ns::FileManager::setSyncHook([](const std::string& path) {
        if (fs::path(path).extension() == ".caf" && fs::path(path).parent_path().filename() == "caf") ::usleep(20000);
        return true;
    });

    // Numbers go on from the highest the journal has seen.
    std::uint64_t next = 1;
    for (const auto& line : readKillLoopJournal(*home)) next = std::max(next, line.id + 1);
    auto idOf = [](const KillLoopCommand& command) {
        auto in = command->inputParameter();
        if (auto data = in->memoryData()) return killLoopPayloadId(std::string(data->begin(), data->end()));
        return killLoopPayloadId(uploadQueueKillLoopBytesOf(in->usableLocalFileName().value_or("")));
    };

    for (;;) {
        const std::size_t queued = engine->getBatchCount();
        // Saves while the queue is short, ends while it is long.
        const int kind = static_cast<int>(random() % (queued > 30 ? 3 : queued < 3 ? 3 : 6)) + (queued > 30 ? 3 : 0);
        if (kind <= 2) {
            const std::uint64_t id = next++;
            const std::string bytes = killLoopPayload(id);
            const char* what = kind == 0 ? "photo-save" : kind == 1 ? "memo-save" : "recorder-save";
            const fs::path recording = uploadQueueKillLoopRecorderFile();
            if (kind == 2) {
                // The recorder records into its work file; Save is pressed once it is whole.
                std::ofstream out(recording, std::ios::binary | std::ios::trunc);
                out << bytes;
            }
            journal.note('s', id, what);
            bool saved = false;
            if (kind == 0 || kind == 1) {
                // The album's photo save and the memo editor's save: the content in memory.
                auto command = CommandFactory::makePutCommand(
                    std::nullopt, std::string(kind == 0 ? "/FILE/Photos/" : "/FILE/Memo/") + std::to_string(id),
                    std::make_shared<ns::Data>(bytes.begin(), bytes.end()));
                command->inputParameter()->setDisplayName(std::to_string(id) + (kind == 0 ? ".jpg" : ".txt"));
                saved = engine->addCommand(command);
            } else {
                // The recorder's Save as its screen makes it: the recording marked saved, named
                // after the time, then moved from its work folder into the queue.
                saved = StorageServiceLogic::saveRecording(recording.string()).code == CloudServiceResult::kSuccess;
            }
            if (saved) journal.note('S', id, what);
            if (saved && kind == 2) {
                std::string name;
                {
                    std::lock_guard lock(engine->batchLock());
                    name = engine->batchQueue()->back()->displayName().value_or("");
                }
                journal.note('N', id, name.c_str());
            }
        } else {
            bool done = false;
            KillLoopCommand head;
            while (!done) head = engine->popCommand(done);
            if (!head) continue;
            const auto id = idOf(head);
            if (!id) {
                // An upload that finished just before a kill, its copy already deleted: the worker
                // drops it as a missing local file.
                engine->delCommand(head->task());
                continue;
            }
            if (kind == 3) {
                // Finished: the upload deletes its local copy, then the worker the entry.
                journal.note('d', *id, "finished");
                const std::string local = head->inputParameter()->usableLocalFileName().value_or("");
                if (!local.empty()) PathLocalStore::deleteFile(local);
                if (engine->delCommand(head->task())) journal.note('D', *id, "finished");
            } else if (kind == 4) {
                // Failed and retried: to the end of the queue with its offset.
                head->setUploadedSize(static_cast<std::int64_t>(random() % 100));
                journal.note('r', *id, "retried");
                if (engine->requeueCommand(head)) journal.note('R', *id, "retried");
            } else {
                // Deleted from the sending list (any entry).
                auto queue = *engine->batchQueue();
                const auto entry = queue[random() % queue.size()];
                const auto entryId = killLoopPayloadId(killLoopPayloadOf(entry));
                if (!entryId) continue;
                journal.note('d', *entryId, "deleted");
                if (engine->cancelCommand(entry)) journal.note('D', *entryId, "deleted");
            }
        }
    }
}

TEST(UploadQueueKillLoop, ReadsTheQueueBack) {
    const auto home = killLoopHomeFromEnvironment();
    if (!home) GTEST_SKIP() << "run by scripts/upload-queue-kill-loop";

    // What the journal says, and what the kill cut short: the last step begun and not returned.
    std::set<std::uint64_t> begun, answered, ending, ended;
    // The recordings' names, which are not their numbers.
    std::map<std::string, std::uint64_t> recordingNames;
    const auto lines = readKillLoopJournal(*home);
    for (const auto& line : lines) {
        if (line.step == 'N') recordingNames[line.what] = line.id;
        if (line.step == 's') begun.insert(line.id);
        if (line.step == 'S') answered.insert(line.id);
        if (line.step == 'd') ending.insert(line.id);
        if (line.step == 'D') ended.insert(line.id);
    }
    const std::string killedIn =
        !lines.empty() && std::islower(static_cast<unsigned char>(lines.back().step)) ? lines.back().what : "between";
    // The number of the save a server name belongs to: a recording's by its name, the others'
    // name is their number.
    auto idOfRemote = [&](const std::string& remote) -> std::optional<std::uint64_t> {
        const std::string name = fs::path(remote).filename().string();
        if (const auto at = recordingNames.find(name); at != recordingNames.end()) return at->second;
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return killLoopPayloadId(kPayloadMark + name + "#");
    };

    // The queue file as the kill left it: whole, or not.
    auto engine = killLoopLaunch(*home);
    const std::string queueFile = engine->commandDataFilePath();
    bool whole = true;
    if (fs::exists(queueFile)) {
        auto data = ns::FileManager::readFile(queueFile);
        auto coder = data ? ns::KeyedUnarchiver::forReadingWithData(*data) : nullptr;
        whole = coder && !coder->failed();
        if (whole) {
            coder->decodeArrayOfObjectsOfClass<TaskInfo>(ns::kArchiveRootKey);
            whole = !coder->failed();
        }
    }
    const fs::path queueFolder = fs::path(queueFile).parent_path();
    std::size_t sideFiles = 0;
    // The saves whose command file (not queued yet) the kill left: the person's Save reached the
    // disk, so each must be queued after the start. Their numbers come from the server names.
    std::set<std::uint64_t> pendingSaves;
    std::size_t handOversBeforeTheMove = 0;
    if (fs::exists(queueFolder)) {
        for (const auto& item : fs::directory_iterator(queueFolder)) {
            sideFiles += item.path().filename().string().find(".tmp.") != std::string::npos;
            if (item.path().extension() != ".pending") continue;
            auto command = CloudServiceCommand::read2Cmd(item.path().string());
            if (!command) continue;
            // Its number from what it saves: the payload in memory, else in the file, in its copy
            // or still where it was handed over from.
            auto in = command->inputParameter();
            const std::string local = in->usableLocalFileName().value_or("");
            std::string bytes;
            if (auto data = in->memoryData()) {
                bytes.assign(data->begin(), data->end());
            } else if (!local.empty() && fs::exists(local)) {
                bytes = uploadQueueKillLoopBytesOf(local);
            } else if (const std::string source = command->handOverSource().value_or(""); !source.empty()) {
                bytes = uploadQueueKillLoopBytesOf(source);
            }
            if (const auto id = killLoopPayloadId(bytes)) pendingSaves.insert(*id);
            handOversBeforeTheMove += !local.empty() && !fs::exists(local);
        }
    }
    const bool recordingLeft = fs::exists(uploadQueueKillLoopRecorderFile());
    // A recording marked saved and still in the recorder's work folder: its Save was on the disk.
    std::size_t markedAtKill = 0;
    if (fs::exists(uploadQueueKillLoopRecorderFile().parent_path())) {
        for (const auto& item : fs::directory_iterator(uploadQueueKillLoopRecorderFile().parent_path()))
            markedAtKill += item.path().filename().string().starts_with(PathLocalStore::kSavedMark);
    }

    // One launch: the temporary store cleared as the application's start does, then the queue.
    StorageServiceLogic::clearTemporaryStoreAtStart();
    const auto settled = engine->readBatchQueueAndCommandHistory();
    engine->batch()->stopBatch();
    EXPECT_TRUE(engine->batch()->waitUntilWorkerEnds(30));
    // Then the recordings saved and not handed over, as the application queues them.
    const std::size_t beforeKept = engine->getBatchCount();
    StorageServiceLogic::queueRecordingsKeptAtStart();
    const std::size_t keptQueued = engine->getBatchCount() - beforeKept;
    // A recording the start queued goes under a name the start chose: the journal learns it, as
    // it learns a Save's, so that a later round tells its finish cut short (its copy deleted, the
    // entry not yet) from a damaged entry.
    {
        KillLoopJournal journal(home->journal());
        std::lock_guard lock(engine->batchLock());
        const auto& queue = *engine->batchQueue();
        for (std::size_t i = beforeKept; i < queue.size(); ++i) {
            if (const auto id = killLoopPayloadId(killLoopPayloadOf(queue[i]))) {
                journal.note('N', *id, queue[i]->displayName().value_or("").c_str());
            }
        }
    }

    std::size_t damaged = 0, finishedCopyGone = 0;
    std::map<std::uint64_t, int> inQueue;
    std::set<std::string> commandFiles{CloudService::kCommandDataFileName};
    std::set<std::string> copies;
    for (const auto& entry : *engine->batchQueue()) {
        commandFiles.insert(fs::path(entry->realFileName()).filename().string());
        auto command = CloudServiceCommand::read2Cmd(entry->realFileName());
        const std::string local = command ? command->inputParameter()->usableLocalFileName().value_or("") : "";
        if (!local.empty()) copies.insert(fs::path(local).filename().string());
        const std::string bytes = killLoopPayloadOf(entry);
        const auto id = killLoopPayloadId(bytes);
        if (!id || bytes != killLoopPayload(*id)) {
            // A recording whose upload finished (it deletes its copy) just before the kill: the
            // entry goes at the worker's next pass, as a missing local file.
            const std::string remote = command ? command->inputParameter()->remoteFileName().value_or("") : "";
            const auto named = idOfRemote(remote);
            if (command && !local.empty() && !fs::exists(local) && named && ending.count(*named) &&
                !ended.count(*named)) {
                ++finishedCopyGone;
                continue;
            }
            ++damaged;
            continue;
        }
        ++inQueue[*id];
    }
    std::size_t duplicated = 0, lost = 0, cameBack = 0, strayFiles = 0, strayCopies = 0;
    for (const auto& [id, count] : inQueue) duplicated += count > 1;
    for (std::uint64_t id : answered) lost += !ending.count(id) && !inQueue.count(id);
    // A recording whose Save was pressed when the kill came and that is not queued after the
    // start: lost, unless the kill came between the journal's line and the mark and the start
    // kept it whole in the recorder's file, where the recorder offers it again.
    std::size_t savedRecordingLost = 0, killedBeforeTheMark = 0;
    if (!lines.empty() && lines.back().step == 's' && lines.back().what == "recorder-save") {
        const std::uint64_t id = lines.back().id;
        if (!inQueue.count(id)) {
            if (recordingLeft && !markedAtKill && !pendingSaves.count(id) &&
                uploadQueueKillLoopBytesOf(uploadQueueKillLoopRecorderFile().string()) == killLoopPayload(id)) {
                ++killedBeforeTheMark;
            } else {
                ++savedRecordingLost;
                ADD_FAILURE() << "recording " << id << " was marked saved and is not queued after the start";
            }
        }
    }
    std::size_t pendingLost = 0;
    for (std::uint64_t id : pendingSaves) {
        if (inQueue.count(id)) continue;
        ++pendingLost;
        ADD_FAILURE() << "save " << id << " reached the disk and is not queued after the start";
    }
    for (std::uint64_t id : ended) cameBack += inQueue.count(id);
    std::size_t unanswered = 0;
    for (std::uint64_t id : begun) unanswered += !answered.count(id);
    for (const auto& item : fs::directory_iterator(queueFolder)) {
        if (!commandFiles.count(item.path().filename().string())) {
            ++strayFiles;
            ADD_FAILURE() << "stray file in the queue's folder: " << item.path().filename();
        }
    }
    const fs::path moved = CloudService::movedFilesFolder();
    if (fs::exists(moved)) {
        for (const auto& item : fs::directory_iterator(moved)) {
            if (!copies.count(item.path().filename().string())) {
                ++strayCopies;
                ADD_FAILURE() << "moved copy no entry names: " << item.path().filename();
            }
        }
    }

    std::cout << "[ round ] queue-file-whole=" << (whole ? 1 : 0) << " side-files-before=" << sideFiles
              << " entries=" << engine->getBatchCount()
              << " completed-at-start=" << settled.savesCompleted.size()
              << " rebuilt=" << (settled.rebuilt ? 1 : 0) << " damaged=" << damaged
              << " finished-copy-gone=" << finishedCopyGone << " duplicated=" << duplicated
              << " lost=" << lost << " pending-at-kill=" << pendingSaves.size()
              << " hand-over-before-move=" << handOversBeforeTheMove << " pending-lost=" << pendingLost
              << " marked-at-kill=" << markedAtKill << " kept-queued-at-start=" << keptQueued
              << " saved-recording-lost=" << savedRecordingLost << " killed-before-the-mark=" << killedBeforeTheMark
              << " unsaved-recording-left=" << (recordingLeft ? 1 : 0)
              << " came-back=" << cameBack << " stray-files=" << strayFiles << " stray-copies=" << strayCopies
              << " saves-begun=" << begun.size() << " saves-answered=" << answered.size()
              << " saves-unanswered=" << unanswered << " killed-in-" << killedIn << "=1\n";
    EXPECT_TRUE(whole);
    EXPECT_EQ(damaged, 0u);
    EXPECT_EQ(duplicated, 0u);
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(pendingLost, 0u);
    EXPECT_EQ(savedRecordingLost, 0u);
    EXPECT_EQ(cameBack, 0u);
}

}  // namespace
