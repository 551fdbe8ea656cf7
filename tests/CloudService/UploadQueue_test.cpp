// The upload queue: its files surviving a restart, damaged command and queue files, the worker's
// handling of each result with its pauses on the platform clock, the stop flag, the queue's
// notifications, the re-targeting of gone shared files, and cancelling entries.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CmdCache.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace R = CloudServiceResult;
namespace fs = std::filesystem;
using Command = std::shared_ptr<CloudServiceCommand>;

// The environment that turns this test program into the process the save-kill test starts.
constexpr const char* kSaveKillChildHome = "UPLOAD_QUEUE_SAVE_KILL_CHILD_HOME";
constexpr const char* kSaveKillChildTest = "UploadQueueSaveKillChild.AddsAnEntryAndDiesInTheSave";

std::string uploadQueueBytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An engine whose uploads answer from a script by server path (one answer per attempt, 1 once
// the script is used up), and that moves a gone shared-folder upload to "/FILE/".
class QueueEngine : public CloudService {
public:
    using CloudService::CloudService;
    using CloudService::doCommand;

    void putByMemory(const Command& command) override { upload(command); }
    void putByFile(const Command& command) override { upload(command); }
    void convertToDefaultUploadSet(const Command& command) override {
        auto in = command->inputParameter();
        const std::string remote = in->remoteFileName().value_or("");
        {
            std::lock_guard g(m_);
            converted_.push_back(remote);
        }
        in->setRemoteFileName("/FILE/" + remote.substr(std::string("/SHAREFILE/").size()));
    }

    void script(const std::string& remote, std::vector<std::int64_t> answers) {
        std::lock_guard g(m_);
        script_[remote] = std::move(answers);
    }
    // Runs inside every upload (on the worker) before it answers.
    void setHook(std::function<std::int64_t(const Command&)> hook) {
        std::lock_guard g(m_);
        hook_ = std::move(hook);
    }
    std::vector<std::string> uploads() const {
        std::lock_guard g(m_);
        return uploads_;
    }
    std::vector<std::string> converted() const {
        std::lock_guard g(m_);
        return converted_;
    }

private:
    void upload(const Command& command) {
        const std::string remote = command->inputParameter()->remoteFileName().value_or("");
        std::function<std::int64_t(const Command&)> hook;
        std::int64_t answer = R::kSuccess;
        {
            std::lock_guard g(m_);
            uploads_.push_back(remote);
            hook = hook_;
            auto& answers = script_[remote];
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            }
        }
        if (hook) answer = hook(command);
        command->setCommandRes(answer);
    }

    mutable std::mutex m_;
    std::map<std::string, std::vector<std::int64_t>> script_;
    std::function<std::int64_t(const Command&)> hook_;
    std::vector<std::string> uploads_;
    std::vector<std::string> converted_;
};

// The queue's notifications in the order they were posted, from any thread.
class UploadQueueNotificationLog {
public:
    UploadQueueNotificationLog() {
        auto& center = ns::NotificationCenter::defaultCenter();
        for (const char* name :
             {CloudService::kBatchStartedNotification, CloudService::kBatchStoppedNotification,
              BatchThread::kBatchCommandCompletedNotification}) {
            tokens_.emplace_back(center, center.addObserver(name, [this](const ns::Notification& n) {
                std::lock_guard g(m_);
                entries_.push_back(n);
            }));
        }
    }
    std::vector<ns::Notification> entries() const {
        std::lock_guard g(m_);
        return entries_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& n : entries()) out.push_back(n.name);
        return out;
    }

private:
    mutable std::mutex m_;
    std::vector<ns::Notification> entries_;
    std::vector<ns::ObserverToken> tokens_;
};

std::vector<std::string> texts(const ns::Value& list) {
    std::vector<std::string> out;
    if (const auto* items = list.asArray()) {
        for (const auto& v : *items) out.push_back(v.stringValue());
    }
    return out;
}

class UploadQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        ns::FileManager::setHomeDirectory(home_.str());
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        CurrentNetworkStatus::setDebug(false);
        engine_ = std::make_shared<QueueEngine>(nullptr);
    }
    void TearDown() override {
        // No worker may outlive the test's folders.
        if (engine_) {
            engine_->batch()->stopBatch();
            EXPECT_TRUE(engine_->batch()->waitUntilWorkerEnds(30));
        }
        engine_.reset();
        ns::net::Reachability::setOverride(std::nullopt);
        ns::FileManager::setHomeDirectory("");
    }

    static Command memoryUpload(const std::string& remote, std::size_t size = 3) {
        auto command =
            CommandFactory::makePutCommand(std::nullopt, remote, std::make_shared<ns::Data>(size, 'x'));
        command->inputParameter()->setDisplayName(fs::path(remote).filename().string());
        return command;
    }
    // A file upload from a file made at path with the given content.
    static Command fileUpload(const std::string& remote, const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        auto command = CommandFactory::makePutCommand(path.string(), remote, nullptr);
        command->inputParameter()->setDisplayName(path.filename().string());
        return command;
    }
    fs::path tmp() const { return PathLocalStore::temporaryDirectory(); }
    fs::path moved(const std::string& name) const { return tmp() / PathLocalStore::kCategoryMoved / name; }

    // Starts the queue and waits (in real time, turning the main run loop) until its worker ended.
    void runQueue(const std::function<void()>& start) {
        start();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (engine_->batch()->isWorkerAlive() && std::chrono::steady_clock::now() < end) {
            ns::RunLoop::current().runOnce(0.005);
        }
        ASSERT_FALSE(engine_->batch()->isWorkerAlive());
    }

    testsupport::TempDir home_;
    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scopedClock_{clock_};
    std::shared_ptr<QueueEngine> engine_;
};

// ------------------------------------------------------------------------------------------------
// Entries and the queue file

// ------------------------------------------------------------------------------------------------
// The queue's accounts

// Each entry is sent only while the account that queued it is the sending one, through restarts:
// a queue written before entries named their account (no "queuedBy" in its files) is sent to no
// account, the settings' neither (its files kept in the not-sent folder, said); a queue whose
// entries name theirs keeps them, from the queue file or, when it is gone, from the command files.
TEST_F(UploadQueueTest, AnEntryIsSentOnlyForTheAccountThatQueuedIt) {
    const QueueAccount ann{"ACME", "ann", "127.0.0.1:80"};
    const QueueAccount bob{"ACME", "bob", "127.0.0.1:80"};
    const QueueAccount annElsewhere{"ACME", "ann", "10.0.0.1:80"};
    struct QueueRow {
        const char* what;
        bool oldFormat;         // queued by an engine that names no account
        bool queueFileLost;     // the queue rebuilt from the command files
    };
    for (const QueueRow row : {QueueRow{"old queue file", true, false}, QueueRow{"new queue file", false, false},
                               QueueRow{"rebuilt from the command files", false, true}}) {
        SCOPED_TRACE(row.what);
        engine_ = std::make_shared<QueueEngine>(nullptr);
        engine_->batch()->stopBatch();
        if (row.oldFormat) {
            engine_->addCommand(memoryUpload("/FILE/a.txt"));
            engine_->addCommand(memoryUpload("/FILE/b.txt"));
            EXPECT_EQ(uploadQueueBytesOf(engine_->commandDataFilePath()).find(TaskInfo::kKeyQueuedBy),
                      std::string::npos);
            EXPECT_EQ(uploadQueueBytesOf(engine_->batchQueue()->front()->realFileName())
                          .find(CloudServiceCommand::kKeyQueuedBy),
                      std::string::npos);
        } else {
            // ann queues a.txt; signed out, the queue's owner is still ann; then bob's b.txt.
            engine_->setSendingAccount(ann);
            engine_->addCommand(memoryUpload("/FILE/a.txt"));
            engine_->setSendingAccount(std::nullopt);
            engine_->addCommand(memoryUpload("/FILE/a2.txt"));
            engine_->setSendingAccount(bob);
            engine_->addCommand(memoryUpload("/FILE/b.txt"));
        }
        if (row.queueFileLost) fs::remove(engine_->commandDataFilePath());
        engine_.reset();

        // The next start: the settings name ann (for the old queue) or bob.
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        engine_ = std::make_shared<QueueEngine>(nullptr);
        engine_->setQueueOwner(row.oldFormat ? ann : bob);
        runQueue([&] { engine_->readBatchQueueAndCommandHistory(); });
        EXPECT_TRUE(engine_->uploads().empty()) << "nobody is signed in";

        const std::vector<std::string> ofAnn =
            row.oldFormat ? std::vector<std::string>{} : std::vector<std::string>{"/FILE/a.txt", "/FILE/a2.txt"};
        if (row.oldFormat) {
            EXPECT_EQ(engine_->getBatchCount(), 0u);
            for (const char* name : {"a.txt", "b.txt"})
                EXPECT_TRUE(fs::exists(fs::path(CloudService::notSentFolder()) / name)) << name;
        }
        const std::vector<std::string> ofBob =
            row.oldFormat ? std::vector<std::string>{} : std::vector<std::string>{"/FILE/b.txt"};
        // Another server's ann, then bob: only bob's go.
        engine_->setSendingAccount(annElsewhere);
        runQueue([&] { engine_->startBatch(); });
        EXPECT_TRUE(engine_->uploads().empty());
        engine_->setSendingAccount(bob);
        EXPECT_EQ(engine_->entriesByAccount().otherAccounts.size(), ofAnn.size());
        runQueue([&] { engine_->startBatch(); });
        EXPECT_EQ(engine_->uploads(), ofBob);
        EXPECT_EQ(engine_->getBatchCount(), ofAnn.size());
        auto sorted = [](std::vector<std::string> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        // ann's go at her sign-in, once.
        engine_->setSendingAccount(ann);
        EXPECT_EQ(engine_->entriesByAccount().sendingAccount.size(), ofAnn.size());
        EXPECT_TRUE(engine_->entriesByAccount().otherAccounts.empty());
        runQueue([&] { engine_->startBatch(); });
        std::vector<std::string> all = ofBob;
        all.insert(all.end(), ofAnn.begin(), ofAnn.end());
        EXPECT_EQ(sorted(engine_->uploads()), sorted(all));
        EXPECT_EQ(engine_->getBatchCount(), 0u);
        engine_->batch()->stopBatch();
        ASSERT_TRUE(engine_->batch()->waitUntilWorkerEnds(30));
        engine_.reset();
        fs::remove_all(PathLocalStore::temporaryDirectory());
    }
}

// What an upload's two records say of its account, crafted into the files an engine of ann wrote.
enum class AccountRecord { same, absent, damaged, another };

void uploadQueueCraftAccount(ns::Value& fields, AccountRecord how, const QueueAccount& another) {
    switch (how) {
        case AccountRecord::same:
            return;
        case AccountRecord::absent:
            fields.remove(TaskInfo::kKeyQueuedBy);
            return;
        case AccountRecord::damaged:  // the user an integer
            fields.set(TaskInfo::kKeyQueuedBy,
                       ns::Value::dictionary({{"$dict", ns::Value::dictionary({{"company", "ACME"},
                                                                              {"user", 7},
                                                                              {"server", another.server}})}}));
            return;
        case AccountRecord::another:
            fields.set(TaskInfo::kKeyQueuedBy, ns::Value::dictionary({{"$dict", another.toValue()}}));
            return;
    }
}

// The account an upload goes to is the one its queue entry and its command file agree on; the
// settings' account (bob's, at the start) never stands in for a missing or damaged one. An upload
// whose account is not known, or whose records disagree, is sent to nobody: its bytes are kept in
// the not-sent folder under its name, and the person is told.
TEST_F(UploadQueueTest, AnUploadGoesOnlyToTheAccountItsQueueEntryAndCommandFileAgreeOn) {
    using A = AccountRecord;
    const QueueAccount ann{"ACME", "ann", "127.0.0.1:8080 127.0.0.1:8081"};
    const QueueAccount bob{"ACME", "bob", "127.0.0.1:8080 127.0.0.1:8081"};
    struct Row {
        A queueFile;
        A commandFile;
        const char* goesTo;  // "ann", "bob" or "" (nobody: kept aside)
    };
    const Row rows[] = {
        {A::same, A::same, "ann"},        {A::same, A::absent, "ann"},      {A::same, A::damaged, ""},
        {A::absent, A::same, "ann"},      {A::absent, A::absent, ""},       {A::absent, A::damaged, ""},
        {A::damaged, A::same, ""},        {A::damaged, A::absent, ""},      {A::damaged, A::damaged, ""},
        {A::another, A::same, ""},        {A::another, A::absent, "bob"},   {A::another, A::damaged, ""},
    };
    const char* names[] = {"same", "absent", "damaged", "another"};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("queue file ") + names[static_cast<int>(row.queueFile)] + ", command file " +
                     names[static_cast<int>(row.commandFile)]);
        engine_->batch()->stopBatch();
        ASSERT_TRUE(engine_->batch()->waitUntilWorkerEnds(30));
        engine_.reset();
        fs::remove_all(PathLocalStore::documentDirectory());
        engine_ = std::make_shared<QueueEngine>(nullptr);
        engine_->batch()->stopBatch();
        engine_->setSendingAccount(ann);
        ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/plan.txt", 5)));
        const std::string commandFile = engine_->batchQueue()->front()->realFileName();
        const std::string queueFile = engine_->commandDataFilePath();
        engine_.reset();

        auto queue = ns::PropertyList::readFile(queueFile);
        ASSERT_TRUE(queue);
        auto& entry = queue->mutableDictionary()["$top"].mutableDictionary()["Data"].mutableArray().at(0);
        uploadQueueCraftAccount(entry.mutableDictionary()["$fields"], row.queueFile, bob);
        ASSERT_TRUE(ns::PropertyList::writeFile(*queue, queueFile, mode_t(0600)));
        auto command = ns::PropertyList::readFile(commandFile);
        ASSERT_TRUE(command);
        uploadQueueCraftAccount(command->mutableDictionary()["$top"].mutableDictionary()["Data"].mutableDictionary()["$fields"],
                                row.commandFile, bob);
        ASSERT_TRUE(ns::PropertyList::writeFile(*command, commandFile, mode_t(0600)));

        // The next start: the settings name bob.
        NeighbourServices::clearRecordedAlerts();
        engine_ = std::make_shared<QueueEngine>(nullptr);
        engine_->setQueueOwner(bob);
        runQueue([&] { engine_->readBatchQueueAndCommandHistory(); });
        engine_->setSendingAccount(bob);
        runQueue([&] { engine_->startBatch(); });
        const auto sentForBob = engine_->uploads();
        engine_->setSendingAccount(ann);
        runQueue([&] { engine_->startBatch(); });
        const auto sentForAnn = engine_->uploads().size() - sentForBob.size();
        const std::string goesTo = row.goesTo;
        EXPECT_EQ(sentForBob.size(), goesTo == "bob" ? 1u : 0u);
        EXPECT_EQ(sentForAnn, goesTo == "ann" ? 1u : 0u);
        EXPECT_EQ(engine_->getBatchCount(), 0u);
        const fs::path kept = fs::path(CloudService::notSentFolder()) / "plan.txt";
        if (goesTo.empty()) {
            EXPECT_EQ(uploadQueueBytesOf(kept.string()), "xxxxx");
            std::string said;
            for (const auto& alert : NeighbourServices::recordedAlerts()) said += alert.message.value_or("") + "\n";
            EXPECT_NE(said.find(ns::localizedFormat("message_upload_account_unknown_set_aside",
                                                    CloudService::notSentFolder(), "plan.txt")),
                      std::string::npos)
                << said;
        } else {
            EXPECT_FALSE(fs::exists(kept));
        }
    }
}

// An upload the server failed and the queue puts back at the end keeps its account: it is sent at
// that account's next turn, and never counted as another's.
TEST_F(UploadQueueTest, AnUploadRequeuedAfterAFailureKeepsItsAccount) {
    const QueueAccount ann{"ACME", "ann", "127.0.0.1:8080 127.0.0.1:8081"};
    engine_->batch()->stopBatch();
    engine_->setSendingAccount(ann);
    ASSERT_TRUE(engine_->addCommand(memoryUpload("/FILE/again.txt")));
    bool done = false;
    auto command = engine_->popCommand(done);
    ASSERT_TRUE(command);
    ASSERT_TRUE(engine_->requeueCommand(command));
    EXPECT_TRUE(sameAccount(engine_->batchQueue()->front()->queuedBy(), ann));
    EXPECT_EQ(engine_->entriesByAccount().sendingAccount, std::vector<std::string>{"again.txt"});
    EXPECT_EQ(engine_->getRunnableCount(), 1u);
    // And through a restart.
    engine_.reset();
    engine_ = std::make_shared<QueueEngine>(nullptr);
    engine_->setQueueOwner(ann);
    runQueue([&] { engine_->readBatchQueueAndCommandHistory(); });
    engine_->setSendingAccount(ann);
    runQueue([&] { engine_->startBatch(); });
    EXPECT_EQ(engine_->uploads(), std::vector<std::string>{"/FILE/again.txt"});
}

// One account's deletion takes its own entries with their files and leaves the others' whole.
TEST_F(UploadQueueTest, AnAccountsDeletionTakesItsEntriesAndLeavesTheOthers) {
    const QueueAccount ann{"ACME", "ann", "127.0.0.1:8080 127.0.0.1:8081"};
    const QueueAccount bob{"ACME", "bob", "127.0.0.1:8080 127.0.0.1:8081"};
    const QueueAccount annSpeltOtherwise{"ACME", "ann", "http://LOCALHOST:8080 localhost.:8081/"};
    engine_->batch()->stopBatch();
    engine_->setSendingAccount(ann);
    ASSERT_TRUE(engine_->addCommandMovingFile(fileUpload("/FILE/ann.txt", tmp() / "caf" / "a.caf", "ann's"),
                                              (tmp() / "caf" / "a.caf").string()));
    engine_->setSendingAccount(bob);
    ASSERT_TRUE(engine_->addCommandMovingFile(fileUpload("/FILE/bob.txt", tmp() / "caf" / "b.caf", "bob's"),
                                              (tmp() / "caf" / "b.caf").string()));
    std::vector<std::string> copies;
    for (const auto& entry : *engine_->batchQueue())
        copies.push_back(CloudServiceCommand::read2Cmd(entry->realFileName())->inputParameter()->usableLocalFileName().value_or(""));
    const std::string annsFile = engine_->batchQueue()->front()->realFileName();
    ASSERT_TRUE(engine_->cancelCommandsOf(annSpeltOtherwise));
    ASSERT_EQ(engine_->getBatchCount(), 1u);
    EXPECT_TRUE(sameAccount(engine_->batchQueue()->front()->queuedBy(), bob));
    EXPECT_FALSE(fs::exists(copies[0]));
    EXPECT_FALSE(fs::exists(annsFile));
    EXPECT_EQ(uploadQueueBytesOf(copies[1]), "bob's");
}

TEST(TaskInfoTest, ProgressIsScaledWhenSetAndKeptExactlyByArchiveAndCopy) {
    TaskInfo::registerArchiveClass();
    TaskInfo entry;
    entry.setDisplayName(std::string("a.jpg"));
    entry.setFilesize(5'000'000'000ULL);
    entry.setProgress(1.0f);
    EXPECT_FLOAT_EQ(entry.progress(), 0.95f);
    entry.setProgress(0.5f);
    EXPECT_FLOAT_EQ(entry.progress(), 0.475f);

    auto data = ns::KeyedArchiver::archivedData(entry);
    ASSERT_TRUE(data);
    auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<TaskInfo>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->progress(), entry.progress());  // not scaled a second time
    EXPECT_EQ(back->filesize(), 5'000'000'000ULL);
    EXPECT_EQ(back->displayName(), std::string("a.jpg"));
    EXPECT_EQ(back->fileName(), std::nullopt);  // unset stays unset
    EXPECT_EQ(back->realFileName(), "");
    EXPECT_EQ(entry.copy()->progress(), entry.progress());
}

TEST_F(UploadQueueTest, AddCommandArchivesTheCommandAndDescribesItsUpload) {
    const fs::path local = moved("photo.jpg");
    auto fromFile = fileUpload("/FILE/photo.jpg", local, std::string(1234, 'p'));
    engine_->addCommand(fromFile);
    engine_->addCommand(memoryUpload("/FILE/memo.txt", 77));
    engine_->addCommand(memoryUpload("/FILE/memo.txt", 77));  // the same target again: a second entry

    auto queue = engine_->batchQueue();
    ASSERT_EQ(queue->size(), 3u);
    const auto& first = queue->front();
    EXPECT_EQ(first->displayName(), std::string("photo.jpg"));
    EXPECT_EQ(first->filesize(), 1234u);
    EXPECT_EQ(first->progress(), 0.0f);
    EXPECT_EQ((*queue)[1]->filesize(), 77u);
    EXPECT_NE((*queue)[1]->fileName(), (*queue)[2]->fileName());

    // The command file lies beside the queue file and knows its own path.
    ASSERT_TRUE(first->fileName());
    EXPECT_EQ(fs::path(*first->fileName()).parent_path(),
              fs::path(engine_->commandDataFilePath()).parent_path());
    auto stored = CloudServiceCommand::read2Cmd(first->realFileName());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->localpath(), first->fileName());
    EXPECT_EQ(stored->inputParameter()->remoteFileName(), std::string("/FILE/photo.jpg"));
    EXPECT_TRUE(fs::exists(engine_->commandDataFilePath()));
}

TEST_F(UploadQueueTest, ThousandEntriesSurviveARestartInOrderWithTheirProgress) {
    // The entries and their command files are made here in one go: addCommand's own files are
    // covered above, and a thousand flushed writes would only measure the disk.
    {
        std::lock_guard g(engine_->batchLock());
        auto queue = engine_->batchQueue();
        for (int i = 0; i < 1000; ++i) {
            auto command = memoryUpload("/FILE/f" + std::to_string(i), i + 1);
            const fs::path file = fs::path(engine_->commandDataFilePath()).parent_path() /
                                  ("entry" + std::to_string(i) + ".cmd");
            command->setLocalpath(file.string());
            auto bytes = ns::KeyedArchiver::archivedData(*command);
            ASSERT_TRUE(bytes);
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()),
                       static_cast<std::streamsize>(bytes->size()));
            auto entry = std::make_shared<TaskInfo>();
            entry->setFileName(file.string());
            entry->setDisplayName("f" + std::to_string(i));
            entry->setFilesize(i + 1);
            entry->setProgress(static_cast<float>(i % 100) / 100);
            queue->push_back(entry);
        }
    }
    engine_->writeBatchQueueAndCommandHistory();
    const auto before = *engine_->batchQueue();
    engine_.reset();

    // A new engine in a new run (the worker finds no network and leaves the queue alone).
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    engine_ = std::make_shared<QueueEngine>(nullptr);
    runQueue([&] { engine_->readBatchQueueAndCommandHistory(); });
    auto after = engine_->batchQueue();
    ASSERT_EQ(after->size(), 1000u);
    for (std::size_t i = 0; i < 1000; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*after)[i]->fileName(), before[i]->fileName());
        EXPECT_EQ((*after)[i]->displayName(), "f" + std::to_string(i));
        EXPECT_EQ((*after)[i]->filesize(), i + 1);
        EXPECT_EQ((*after)[i]->progress(), before[i]->progress());
    }
    EXPECT_TRUE(engine_->uploads().empty());

    bool done = false;
    auto head = engine_->popCommand(done);
    ASSERT_TRUE(head);
    EXPECT_TRUE(done);
    EXPECT_EQ(head->task(), after->front());
    EXPECT_EQ(head->inputParameter()->remoteFileName(), std::string("/FILE/f0"));
}

// A damaged queue file is rebuilt from the command files (UploadQueueDurability_test).
TEST_F(UploadQueueTest, MissingQueueFileChangesNothing) {
    engine_->addCommand(memoryUpload("/FILE/a"));
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    fs::remove(engine_->commandDataFilePath());
    runQueue([&] { engine_->readBatchQueueAndCommandHistory(); });
    EXPECT_EQ(engine_->getBatchCount(), 1u);
}

// Waits until the file system's clock has passed the last change of the file: an engine made
// after that counts the file as one of an earlier run.
void waitUntilOlderThanNow(const fs::path& file) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            return;
        ::usleep(1000);
    }
}

// A command file cut short drops its entry and is kept aside; the upload's copy it still names
// is kept in the not-sent folder under the upload's name, and the copies no command names go.
TEST_F(UploadQueueTest, BrokenCommandFileDropsOnlyItsEntryKeepsItsUploadAndSweepsTheRest) {
    auto first = fileUpload("/FILE/1.jpg", moved("one.jpg"), "1");
    auto second = fileUpload("/FILE/2.jpg", moved("two.jpg"), "the second photo");
    second->inputParameter()->setDisplayName(std::string("Site photo.jpg"));
    auto third = fileUpload("/FILE/3.jpg", moved("three.jpg"), "3");
    std::ofstream(moved("orphan.jpg")) << "left behind";
    // The moved files come from an earlier run: the worker's clean-up spares those of its own.
    waitUntilOlderThanNow(moved("orphan.jpg"));
    engine_ = std::make_shared<QueueEngine>(nullptr);
    engine_->addCommands({first, second, third, memoryUpload("/FILE/4")});
    auto queue = *engine_->batchQueue();

    bool done = false;
    ASSERT_TRUE(engine_->popCommand(done));
    engine_->delCommand();
    // The second command file was cut off in the middle of a write; the third is missing.
    const fs::path secondFile = queue[1]->realFileName();
    fs::resize_file(secondFile, fs::file_size(secondFile) / 2);
    fs::remove(queue[2]->realFileName());
    NeighbourServices::clearRecordedAlerts();

    EXPECT_EQ(engine_->popCommand(done), nullptr);
    EXPECT_FALSE(done);
    EXPECT_FALSE(fs::exists(secondFile));
    // Kept, never read again, and no longer protecting every copy.
    EXPECT_FALSE(fs::exists(fs::path(secondFile).replace_extension(".unreadable")));
    EXPECT_TRUE(fs::exists(fs::path(secondFile).replace_extension(".setaside")));
    const fs::path notSent = CloudService::notSentFolder();
    EXPECT_EQ(uploadQueueBytesOf(notSent / "Site photo.jpg"), "the second photo");
    ASSERT_EQ(NeighbourServices::recordedAlerts().size(), 1u);
    const std::string said = NeighbourServices::recordedAlerts()[0].message.value_or("");
    EXPECT_NE(said.find("Site photo.jpg"), std::string::npos) << said;
    EXPECT_NE(said.find(notSent.string()), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(moved("two.jpg")));
    // The copies nothing names are swept: the orphan, the first's (ended) and the third's.
    EXPECT_FALSE(fs::exists(moved("orphan.jpg")));
    EXPECT_FALSE(fs::exists(moved("one.jpg")));
    EXPECT_EQ(engine_->popCommand(done), nullptr);
    EXPECT_FALSE(done);
    EXPECT_FALSE(fs::exists(moved("three.jpg")));
    EXPECT_EQ(std::distance(fs::directory_iterator(notSent), fs::directory_iterator()), 1);

    auto next = engine_->popCommand(done);
    ASSERT_TRUE(next);
    EXPECT_TRUE(done);
    EXPECT_EQ(next->inputParameter()->remoteFileName(), std::string("/FILE/4"));
    EXPECT_EQ(next->task(), queue[3]);

    // The saved queue holds just the survivor; the upload kept stays where it was kept.
    engine_ = std::make_shared<QueueEngine>(nullptr);
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    runQueue([&] { engine_->readBatchQueueAndCommandHistory(); });
    ASSERT_EQ(engine_->getBatchCount(), 1u);
    EXPECT_EQ(engine_->batchQueue()->front()->fileName(), queue[3]->fileName());
    EXPECT_EQ(uploadQueueBytesOf(notSent / "Site photo.jpg"), "the second photo");
}

TEST_F(UploadQueueTest, BrokenHeadKeepsMovedFilesThatQueuedUploadsStillUse) {
    auto broken = fileUpload("/FILE/1.jpg", moved("one.jpg"), "1");
    auto kept = fileUpload("/FILE/2.jpg", moved("two.jpg"), "2");
    engine_->addCommands({broken, kept});
    fs::remove(engine_->batchQueue()->front()->realFileName());
    bool done = true;
    EXPECT_EQ(engine_->popCommand(done), nullptr);
    EXPECT_FALSE(done);
    EXPECT_TRUE(fs::exists(moved("two.jpg")));
    EXPECT_EQ(engine_->getBatchCount(), 1u);
}

// ------------------------------------------------------------------------------------------------
// The worker

TEST_F(UploadQueueTest, WorkerHandlesEachResultWithItsPauseAndReportsTheCompletedPaths) {
    engine_->script("/FILE/a", {R::kSuccess});
    engine_->script("/FILE/gone-local", {R::kLocalFileMissing});
    engine_->script("/FILE/flaky", {R::kFailure, R::kSuccess});
    engine_->script("/SHAREFILE/shared.txt", {R::kGone});
    engine_->script("/FILE/plain-gone", {R::kGone, R::kSuccess});
    // The 22 cases upload files: the engine itself sends a memory upload answered 22 once more.
    engine_->addCommands({memoryUpload("/FILE/a"), memoryUpload("/FILE/gone-local"),
                          memoryUpload("/FILE/flaky"),
                          fileUpload("/SHAREFILE/shared.txt", moved("s.txt"), "s"),
                          fileUpload("/FILE/plain-gone", moved("p.txt"), "p")});
    UploadQueueNotificationLog log;

    runQueue([&] { engine_->startBatch(); });

    EXPECT_EQ(engine_->uploads(),
              (std::vector<std::string>{"/FILE/a", "/FILE/gone-local", "/FILE/flaky", "/SHAREFILE/shared.txt",
                                        "/FILE/plain-gone", "/FILE/flaky", "/FILE/shared.txt",
                                        "/FILE/plain-gone"}));
    EXPECT_EQ(engine_->converted(), std::vector<std::string>{"/SHAREFILE/shared.txt"});
    EXPECT_EQ(engine_->getBatchCount(), 0u);
    // 9 passes of 1 s (the last finds the queue empty) and 10 s after each of the two failures
    // (2 and 22 outside the shared folder); none after the re-targeted shared file.
    EXPECT_DOUBLE_EQ(clock_->totalSlept(), 9 * BatchThread::kPassPause + 2 * BatchThread::kRetryPause);
    ASSERT_EQ(log.names(), std::vector<std::string>{"BatchCommandCompleted"});
    EXPECT_EQ(texts(log.entries()[0].objectValue),
              (std::vector<std::string>{"/FILE/a", "/FILE/flaky", "/FILE/shared.txt", "/FILE/plain-gone"}));
    // No command file is left behind.
    const fs::path folder = fs::path(engine_->commandDataFilePath()).parent_path();
    for (const auto& item : fs::directory_iterator(folder)) EXPECT_EQ(item.path().extension(), ".data");
}

TEST_F(UploadQueueTest, RetriedUploadKeepsItsOffsetAndGoesToTheEndWithFreshProgress) {
    auto command = memoryUpload("/FILE/big", 4096);
    engine_->script("/FILE/big", {R::kFailure});
    engine_->addCommands({command, memoryUpload("/FILE/next")});
    engine_->setHook([&](const Command& c) {
        if (c->inputParameter()->remoteFileName() == std::string("/FILE/big") && c->uploadedSize() == 0) {
            c->setUploadedSize(2048);
            c->task()->setProgress(0.5f);
            return R::kFailure;
        }
        if (c->inputParameter()->remoteFileName() == std::string("/FILE/next")) {
            // The retried entry is at the end now, with a new command file that kept the offset.
            auto queue = engine_->batchQueue();
            std::lock_guard g(engine_->batchLock());
            auto back = CloudServiceCommand::read2Cmd(queue->back()->realFileName());
            EXPECT_TRUE(back && back->uploadedSize() == 2048);
            EXPECT_EQ(queue->back()->progress(), 0.0f);
            engine_->batch()->stopBatch();
        }
        return R::kCancelled;
    });
    runQueue([&] { engine_->startBatch(); });
    EXPECT_EQ(engine_->uploads(), (std::vector<std::string>{"/FILE/big", "/FILE/next"}));
    ASSERT_EQ(engine_->getBatchCount(), 2u);  // the cancelled one stays at the head
}

TEST_F(UploadQueueTest, StoppingResultStopsTheQueueUntilForceStart) {
    for (std::int64_t stopping : {R::kStorageFull, R::kTooLarge, R::kNotAuthorized, R::kServerError}) {
        SCOPED_TRACE(stopping);
        const std::string head = "/FILE/head" + std::to_string(stopping);
        engine_->script(head, {stopping});
        engine_->addCommands({memoryUpload(head), memoryUpload("/FILE/after" + std::to_string(stopping))});
        UploadQueueNotificationLog log;

        runQueue([&] { engine_->startBatch(); });
        EXPECT_TRUE(engine_->forceStopFlag());
        EXPECT_TRUE(engine_->batch()->stopFlag().load());
        ASSERT_EQ(engine_->getBatchCount(), 2u);
        EXPECT_EQ(engine_->batchQueue()->front()->displayName(), fs::path(head).filename().string());
        engine_->startBatch();  // stopped on request: nothing starts
        EXPECT_FALSE(engine_->batch()->isWorkerAlive());

        runQueue([&] { engine_->forceStartBatch(); });
        EXPECT_FALSE(engine_->forceStopFlag());
        EXPECT_EQ(engine_->getBatchCount(), 0u);
        const auto entries = log.entries();
        ASSERT_EQ(log.names(),
                  (std::vector<std::string>{"BATCH_STOPED", "BATCH_STARTED", "BatchCommandCompleted"}));
        EXPECT_EQ(entries[0].object, engine_.get());
        EXPECT_EQ(entries[1].object, engine_.get());
        EXPECT_EQ(texts(entries[2].objectValue),
                  (std::vector<std::string>{head, "/FILE/after" + std::to_string(stopping)}));
    }
}

// A stop that comes while the worker begins its next command (after the start it makes then
// decided to go on, before it set the queue going again) stops the queue: the command under way
// ends, the next one is not run, and the worker ends.
TEST_F(UploadQueueTest, AStopAsTheWorkerBeginsItsNextCommandStopsTheQueue) {
    engine_->addCommands({memoryUpload("/FILE/a"), memoryUpload("/FILE/b")});
    std::atomic<bool> stopped{false};
    CloudService::setStartDecidedHookForTesting([&] {
        if (!ns::RunLoop::isMainThread() && !stopped.exchange(true)) engine_->stopBatch();
    });
    runQueue([&] { engine_->startBatch(); });
    CloudService::setStartDecidedHookForTesting({});
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(engine_->batch()->batchFlag());
    EXPECT_EQ(engine_->uploads(), std::vector<std::string>{"/FILE/a"});
    ASSERT_EQ(engine_->getBatchCount(), 1u);
    EXPECT_EQ(engine_->batchQueue()->front()->displayName(), "b");
}

// Whether the queue may start is asked under the lock a stop takes, so that a stop comes before
// the question or after the start it decided, never between the two (where the start would set
// the queue going again after the stop): another thread finds that lock held while it is asked.
TEST_F(UploadQueueTest, WhetherTheQueueMayStartIsAskedUnderTheLockAStopTakes) {
    engine_->addCommand(memoryUpload("/FILE/a"));
    engine_->batch()->setBatchServiceIfUnset(engine_);
    std::optional<bool> heldWhileAsked;
    engine_->batch()->runBatch([&] {
        std::thread probe([&] { heldWhileAsked = engine_->batch()->decisionLockHeldForTesting(); });
        probe.join();
        return false;  // nothing starts
    });
    ASSERT_TRUE(heldWhileAsked.has_value());
    EXPECT_TRUE(*heldWhileAsked);
    EXPECT_FALSE(engine_->batch()->decisionLockHeldForTesting());
    EXPECT_FALSE(engine_->batch()->isWorkerAlive());
}

TEST_F(UploadQueueTest, StopRaisesTheFlagTheUploadWatchesAndRunLowersIt) {
    engine_->addCommand(memoryUpload("/FILE/long"));
    UploadQueueNotificationLog log;
    engine_->setHook([&](const Command&) {
        engine_->stopBatch();
        // What a chunk waiting off the main thread sees.
        return engine_->batch()->stopFlag().load() ? R::kCancelled : R::kSuccess;
    });
    runQueue([&] { engine_->startBatch(); });
    EXPECT_TRUE(engine_->batch()->stopFlag().load());
    EXPECT_EQ(engine_->getBatchCount(), 1u);  // 4: stays at the head
    EXPECT_EQ(log.names(), std::vector<std::string>{"BATCH_STOPED"});

    engine_->setHook(nullptr);
    runQueue([&] { engine_->forceStartBatch(); });
    EXPECT_FALSE(engine_->batch()->stopFlag().load());
    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_EQ(engine_->uploads(), (std::vector<std::string>{"/FILE/long", "/FILE/long"}));
}

TEST_F(UploadQueueTest, UnreachableNetworkLeavesTheHeadUnrun) {
    engine_->addCommand(memoryUpload("/FILE/a"));
    engine_->batch()->setBatchServiceIfUnset(engine_);
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    runQueue([&] { engine_->batch()->runBatch(); });
    EXPECT_TRUE(engine_->uploads().empty());
    EXPECT_EQ(engine_->getBatchCount(), 1u);
    EXPECT_FALSE(engine_->batch()->batchFlag());
}

TEST_F(UploadQueueTest, BatchFinishedCallbackArrivesOnTheMainThread) {
    struct Delegate : CloudServiceDelegate {
        std::atomic<int> calls{0};
        std::atomic<bool> onMain{false};
        void requestBatchFinished(const std::shared_ptr<BatchResultList>&) override {
            onMain = ns::RunLoop::isMainThread();
            ++calls;
        }
    };
    auto delegate = std::make_shared<Delegate>();
    engine_->setDelegate(delegate);
    engine_->addCommand(memoryUpload("/FILE/a"));
    runQueue([&] { engine_->startBatch(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (delegate->calls == 0 && std::chrono::steady_clock::now() < end)
        ns::RunLoop::current().runOnce(0.005);
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_TRUE(delegate->onMain);
}

// ------------------------------------------------------------------------------------------------
// Cancelling

TEST_F(UploadQueueTest, CancelDeletesOnlyLocalCopiesInTheTemporaryWorkFolders) {
    const fs::path outside = home_ / "Pictures" / "mine.jpg";
    const fs::path config = tmp() / PathLocalStore::kCategoryConfig / "settings.jpg";
    const fs::path cache = tmp() / PathLocalStore::kCategoryCacheFile / "x" / "cached.jpg";
    engine_->addCommands({fileUpload("/FILE/1", moved("one.jpg"), "1"), fileUpload("/FILE/2", outside, "2"),
                          fileUpload("/FILE/3", config, "3"), fileUpload("/FILE/4", cache, "4"),
                          memoryUpload("/FILE/5")});
    const auto queue = *engine_->batchQueue();
    for (const auto& entry : queue) engine_->cancelCommand(entry);

    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_FALSE(fs::exists(moved("one.jpg")));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(config));
    EXPECT_FALSE(fs::exists(cache));
    for (const auto& entry : queue) EXPECT_FALSE(fs::exists(entry->realFileName()));
    EXPECT_FALSE(engine_->forceStopFlag());  // the queue itself is not stopped
}

TEST_F(UploadQueueTest, CancelAllEmptiesTheQueueAndKeepsEveryFile) {
    engine_->addCommands({fileUpload("/FILE/1", moved("one.jpg"), "1"), memoryUpload("/FILE/2")});
    const auto queue = *engine_->batchQueue();
    engine_->cancelCommand(nullptr);
    EXPECT_EQ(engine_->getBatchCount(), 0u);
    EXPECT_TRUE(fs::exists(moved("one.jpg")));
    for (const auto& entry : queue) EXPECT_TRUE(fs::exists(entry->realFileName()));
}

TEST_F(UploadQueueTest, DeletableWorkFilesStayInsideTheTemporaryStore) {
    const std::string t = tmp().string();
    const std::pair<std::string, bool> cases[] = {
        {t + "/do_not_delete_moved/a.jpg", true},
        {t + "/CacheFile/r/a.jpg", true},
        {t + "/other/a.bin", true},
        {t + "/do_not_delete_command/x.cmd", false},
        {t + "/do_not_delete_config/a.xml", false},
        {t + "/do_not_delete_moved/../do_not_delete_config/a.xml", false},
        {t + "/CacheFile/../../OffLineData/FILE/a", false},
        {t + "/a.jpg", false},
        {t, false},
        {(home_ / "Pictures/a.jpg").string(), false},
        {"relative/do_not_delete_moved/a.jpg", false},
    };
    for (const auto& [path, deletable] : cases)
        EXPECT_EQ(CloudService::isDeletableWorkFile(path), deletable) << path;
}

TEST_F(UploadQueueTest, CancelledEntryResultIsIgnored) {
    engine_->script("/FILE/a", {R::kFailure});
    engine_->addCommands({fileUpload("/FILE/a", moved("a.jpg"), "a"), memoryUpload("/FILE/b")});
    engine_->setHook([&](const Command& c) {
        engine_->cancelCommand(c->task());
        return engine_->batch()->stopFlag().load() ? R::kCancelled : R::kSuccess;
    });
    runQueue([&] { engine_->startBatch(); });
    // Not queued again, nothing else ran, and the next start continues with what is left.
    ASSERT_EQ(engine_->getBatchCount(), 1u);
    EXPECT_EQ(engine_->batchQueue()->front()->displayName(), std::string("b"));
    EXPECT_FALSE(fs::exists(moved("a.jpg")));
    engine_->setHook(nullptr);
    runQueue([&] { engine_->startBatch(); });
    EXPECT_EQ(engine_->uploads(), (std::vector<std::string>{"/FILE/a", "/FILE/b"}));
    EXPECT_EQ(engine_->getBatchCount(), 0u);
}

// ------------------------------------------------------------------------------------------------
// Durability of the queue file

// The queue and GET cache files are replaced by a new file (side file, flush, rename), never
// rewritten in place: a link to the old file keeps the old bytes.
TEST_F(UploadQueueTest, QueueAndCacheFilesAreReplacedNotRewrittenInPlace) {
    auto cached = std::make_shared<CmdCache>();
    cached->setUrl(std::string("/FILE/cached"));
    engine_->historyBuffer()->addCmdCache(cached);
    engine_->addCommand(memoryUpload("/FILE/a"));
    engine_->writeBatchQueueAndCommandHistory();
    const fs::path queueLink = home_ / "queue.link";
    const fs::path cacheLink = home_ / "cache.link";
    fs::create_hard_link(engine_->commandDataFilePath(), queueLink);
    fs::create_hard_link(engine_->cacheDataFilePath(), cacheLink);
    const std::string oldQueue = uploadQueueBytesOf(queueLink);
    const std::string oldCache = uploadQueueBytesOf(cacheLink);
    ASSERT_FALSE(oldQueue.empty());
    ASSERT_FALSE(oldCache.empty());

    auto another = std::make_shared<CmdCache>();
    another->setUrl(std::string("/FILE/another"));
    engine_->historyBuffer()->addCmdCache(another);
    engine_->addCommand(memoryUpload("/FILE/b"));
    engine_->writeBatchQueueAndCommandHistory();

    EXPECT_EQ(uploadQueueBytesOf(queueLink), oldQueue);
    EXPECT_EQ(uploadQueueBytesOf(cacheLink), oldCache);
    EXPECT_NE(uploadQueueBytesOf(engine_->commandDataFilePath()), oldQueue);
    EXPECT_NE(uploadQueueBytesOf(engine_->cacheDataFilePath()), oldCache);
}

// A process that dies between writing the new queue and putting it in place leaves the old queue
// whole: the next run finds every entry it had.
TEST_F(UploadQueueTest, ProcessKilledInTheMiddleOfASaveLeavesTheOldQueueIntact) {
    engine_->addCommand(memoryUpload("/FILE/old"));
    const std::string before = uploadQueueBytesOf(engine_->commandDataFilePath());
    engine_.reset();

    const pid_t pid =
        testsupport::startTestCopy(kSaveKillChildTest, {std::string(kSaveKillChildHome) + "=" + home_.str()});
    ASSERT_GT(pid, 0);
    const auto status = testsupport::waitForChild(pid);
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
        << "the child was to die inside the save: " << testsupport::describeChildEnd(status);

    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    engine_ = std::make_shared<QueueEngine>(nullptr);
    EXPECT_EQ(uploadQueueBytesOf(engine_->commandDataFilePath()), before);
    // The old queue is read whole; the save the process was in is completed after it.
    runQueue([&] { engine_->readBatchQueueAndCommandHistory(); });
    ASSERT_EQ(engine_->getBatchCount(), 2u);
    bool done = false;
    auto head = engine_->popCommand(done);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->inputParameter()->remoteFileName(), std::string("/FILE/old"));
}

// The child of ProcessKilledInTheMiddleOfASaveLeavesTheOldQueueIntact: restores the queue, adds
// an entry and kills itself once the new queue file is written and flushed but not yet renamed.
TEST(UploadQueueSaveKillChild, AddsAnEntryAndDiesInTheSave) {
    const char* home = std::getenv(kSaveKillChildHome);
    if (!home) GTEST_SKIP() << "started by ProcessKilledInTheMiddleOfASaveLeavesTheOldQueueIntact only";
    ns::FileManager::setHomeDirectory(home);
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    auto engine = std::make_shared<QueueEngine>(nullptr);
    engine->readBatchQueueAndCommandHistory();
    engine->batch()->stopBatch();
    const std::string queueFile = engine->commandDataFilePath();
    ns::FileManager::setAtomicWriteHook([queueFile](const std::string& path) {
        if (path == queueFile) ::raise(SIGKILL);
    });
    engine->addCommand(CommandFactory::makePutCommand(std::nullopt, std::string("/FILE/new"),
                                                      std::make_shared<ns::Data>(3, 'n')));
    ADD_FAILURE() << "the save ended without the hook";
    std::_Exit(1);
}

// After a pass of the worker the saved queue no longer holds the finished entries: a restart
// shows no phantom upload.
TEST_F(UploadQueueTest, SavedQueueLosesTheEntriesTheWorkerFinished) {
    engine_->addCommands({memoryUpload("/FILE/done"), memoryUpload("/FILE/gone")});
    engine_->script("/FILE/gone", {R::kLocalFileMissing});
    runQueue([&] { engine_->startBatch(); });
    ASSERT_EQ(engine_->getBatchCount(), 0u);

    // The file itself, as the next run reads it (that run would drop entries whose command files
    // are gone only after showing them).
    const auto saved = ns::FileManager::readFile(engine_->commandDataFilePath());
    ASSERT_TRUE(saved);
    auto coder = ns::KeyedUnarchiver::forReadingWithData(*saved);
    ASSERT_TRUE(coder);
    EXPECT_TRUE(coder->decodeArrayOfObjectsOfClass<TaskInfo>(ns::kArchiveRootKey).empty());
}

// ------------------------------------------------------------------------------------------------
// Stored paths

// The documents folder may itself lie below a folder whose path holds the text that marks stored
// paths of the temporary store: the queue still finds its command files and moved copies.
TEST_F(UploadQueueTest, QueueSurvivesARestartInAHomeWhosePathContainsTheStoreMarker) {
    const fs::path home = home_ / "srv" / "Documents" / "tmp" / "alice";
    fs::create_directories(home);
    ns::FileManager::setHomeDirectory(home.string());
    engine_ = std::make_shared<QueueEngine>(nullptr);
    engine_->addCommands({fileUpload("/FILE/a.jpg", moved("a.jpg"), "a"), memoryUpload("/FILE/b")});
    engine_.reset();

    engine_ = std::make_shared<QueueEngine>(nullptr);
    std::vector<std::string> read;
    engine_->setHook([&](const Command& c) {
        const std::string local = c->inputParameter()->usableLocalFileName().value_or("");
        read.push_back(local.empty() ? "(none)" : uploadQueueBytesOf(local));
        return R::kSuccess;
    });
    runQueue([&] { engine_->readBatchQueueAndCommandHistory(); });

    EXPECT_EQ(engine_->uploads(), (std::vector<std::string>{"/FILE/a.jpg", "/FILE/b"}));
    EXPECT_EQ(read, (std::vector<std::string>{"a", "(none)"}));
    EXPECT_EQ(engine_->getBatchCount(), 0u);
}

// A queue file or command file that names a path outside the queue's folder (damaged, or altered
// by someone else) costs its entry, and the file there is neither read, rewritten nor deleted.
TEST_F(UploadQueueTest, StoredCommandFilePathsOutsideTheQueueFolderAreNeverTouched) {
    const fs::path projects = home_ / "Projects";
    fs::create_directories(projects);
    std::ofstream(projects / "plan.txt") << "keep";
    // A readable command archive outside the queue's folder, in three places.
    auto foreign = memoryUpload("/FILE/foreign");
    const std::string made = foreign->write2File(true);
    const fs::path notes = home_ / "notes.cmd";
    const fs::path config = tmp() / PathLocalStore::kCategoryConfig / "settings.cmd";
    const fs::path cache = tmp() / PathLocalStore::kCategoryCmd / "cached.cmd";
    fs::create_directories(config.parent_path());
    fs::create_directories(cache.parent_path());
    for (const fs::path& copy : {notes, config, cache}) fs::copy_file(made, copy);
    fs::remove(made);
    const std::string original = uploadQueueBytesOf(notes);

    engine_->addCommands({memoryUpload("/FILE/1"), memoryUpload("/FILE/2"), memoryUpload("/FILE/3"),
                          memoryUpload("/FILE/4"), memoryUpload("/FILE/5"), memoryUpload("/FILE/6")});
    auto queue = *engine_->batchQueue();
    queue[0]->setFileName(projects.string());
    queue[1]->setFileName(notes.string());
    queue[2]->setFileName(config.string());
    queue[3]->setFileName("/old/container/Documents/tmp/" + std::string(PathLocalStore::kCategoryCmd) +
                          "/cached.cmd");
    queue[4]->setFileName(notes.string());
    queue[5]->setFileName(config.string());

    bool done = true;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(engine_->popCommand(done), nullptr);
        EXPECT_FALSE(done) << "the entry is dropped";
    }
    engine_->delCommand();             // the head: notes.cmd
    engine_->cancelCommand(queue[5]);  // settings.cmd
    EXPECT_EQ(engine_->getBatchCount(), 0u);

    EXPECT_EQ(uploadQueueBytesOf(projects / "plan.txt"), "keep");
    for (const fs::path& copy : {notes, config, cache}) EXPECT_EQ(uploadQueueBytesOf(copy), original) << copy;

    // A command whose own path was altered is not written there either.
    foreign->setLocalpath(notes.string());
    foreign->setCommandRes(R::kCancelled);
    foreign->write2FileLocalPath();
    EXPECT_EQ(uploadQueueBytesOf(notes), original);
}

}  // namespace
