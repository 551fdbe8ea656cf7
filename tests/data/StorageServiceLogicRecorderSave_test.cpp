// The recorder's Save in the data layer (StorageServiceLogic::saveRecording) and the start that
// queues what a Save cut short left (StorageServiceLogic::queueRecordingsKeptAtStart).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/net/Reachability.h"
#include "tests/data/DataLayerTestSupport.h"
#include "tests/data/QueuedUploads.h"
#include "tests/support/SmallFileSystem.h"

namespace {

namespace fs = std::filesystem;

std::string recorderSaveBytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void recorderSaveWrite(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A manual clock that notes, at each reading, whether the recording still lies unmarked where
// the recorder's screen keeps it.
class RecordingWatchClock final : public ns::Clock {
public:
    explicit RecordingWatchClock(fs::path watched) : watched_(std::move(watched)) {}
    double now() const override {
        {
            std::lock_guard lock(mutex_);
            unmarkedAtReading_.push_back(fs::exists(watched_));
        }
        return inner_.now();
    }
    void sleepFor(double seconds) override { inner_.sleepFor(seconds); }
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double deadline,
                   const std::function<bool()>& pred) override {
        return inner_.waitUntil(cv, lock, deadline, pred);
    }
    std::vector<bool> unmarkedAtReading() const {
        std::lock_guard lock(mutex_);
        return unmarkedAtReading_;
    }

private:
    fs::path watched_;
    ns::ManualClock inner_{1'765'000'000.0, false};
    mutable std::mutex mutex_;
    mutable std::vector<bool> unmarkedAtReading_;
};

class RecorderSaveTest : public datatest::DataLayerTest {
protected:
    void SetUp() override {
        DataLayerTest::SetUp();
        // Nothing is sent: the queue is what is looked at.
        ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
        engine_ = std::make_shared<CloudService>(nullptr);
        delegate_->setCloudSrv(engine_);
    }
    void TearDown() override {
        engine_->batch()->stopBatch();
        EXPECT_TRUE(engine_->batch()->waitUntilWorkerEnds(30));
        delegate_->setCloudSrv(nullptr);
        engine_.reset();
        DataLayerTest::TearDown();
    }
    static fs::path recorderFile() {
        const fs::path file = StorageServiceLogic::recorderWorkFile();
        fs::create_directories(file.parent_path());
        return file;
    }
    std::shared_ptr<CloudService> engine_;
};

// Save marks the recording saved before anything else, before even the clock is read for its
// name (formatting the name takes a good part of the Save): a process ended at any moment of it
// leaves the recording to the next start. It is queued under the time's name, in the recorder's
// folder, with its bytes.
TEST_F(RecorderSaveTest, TheRecordingIsMarkedSavedBeforeTheSaveReadsTheClockForItsName) {
    const fs::path recording = recorderFile();
    recorderSaveWrite(recording, "recording r");
    auto clock = std::make_shared<RecordingWatchClock>(recording);
    std::int64_t answer = 0;
    {
        ns::ScopedClock scoped(clock);
        answer = StorageServiceLogic::saveRecording(recording.string()).code;
    }
    EXPECT_EQ(answer, 1);
    const std::vector<bool> readings = clock->unmarkedAtReading();
    ASSERT_FALSE(readings.empty());
    EXPECT_EQ(std::count(readings.begin(), readings.end(), true), 0)
        << "the clock was read while the recording was not marked saved yet";

    const auto uploads = datatest::queuedUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(std::regex_match(uploads[0].displayName, std::regex(R"(\d{14}_\d{3}\.caf)"))) << uploads[0].displayName;
    EXPECT_TRUE(uploads[0].remoteFileName.ends_with("/" + uploads[0].displayName)) << uploads[0].remoteFileName;
    EXPECT_EQ(uploads[0].kind, 3);
    EXPECT_EQ(recorderSaveBytesOf(uploads[0].localFileName), "recording r");
    EXPECT_FALSE(fs::exists(recording));
    EXPECT_TRUE(fs::is_empty(recording.parent_path()));
}

// What a Save cut short between its mark and its name leaves: the start queues each such
// recording under the name of its time (the recording's last change); one named by its Save
// keeps that name.
TEST_F(RecorderSaveTest, ARecordingMarkedBeforeItsNameWasChosenIsNamedAfterItsTimeAtTheNextStart) {
    const fs::path work = recorderFile().parent_path();
    struct Kept {
        const char* file;
        double time;
        std::string name;  // the name it is queued under
    };
    const std::vector<Kept> kept = {
        {"saved-recording.caf", 1'765'000'100.250, ""},
        {"saved-recording-1.caf", 1'765'000'200.500, ""},
        {"saved-20261217093000_000.caf", 1'765'000'300.0, "20261217093000_000.caf"},
    };
    std::set<std::string> expected;
    for (const auto& k : kept) {
        const fs::path path = work / k.file;
        recorderSaveWrite(path, k.file);
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(k.time);
        times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((k.time - static_cast<double>(times[0].tv_sec)) * 1e9);
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        expected.insert(k.name.empty() ? Path::fileNameFromDate(ns::Date(k.time)) + ".caf" : k.name);
    }
    ASSERT_EQ(expected.size(), 3u);

    CloudService::clearTemporaryStoreAtStart();
    engine_->readBatchQueueAndCommandHistory();
    StorageServiceLogic::queueRecordingsKeptAtStart();

    std::set<std::string> names;
    for (const auto& upload : datatest::queuedUploads()) {
        names.insert(upload.displayName);
        EXPECT_TRUE(upload.remoteFileName.ends_with("/" + upload.displayName)) << upload.remoteFileName;
        EXPECT_EQ(upload.kind, 3);
    }
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(fs::exists(work));
    ASSERT_EQ(NeighbourServices::recordedAlerts().size(), 1u);
    for (const auto& name : expected) {
        EXPECT_NE(NeighbourServices::recordedAlerts()[0].message.value_or("").find(name), std::string::npos) << name;
    }
}

std::vector<std::string> recorderSaveMarkedIn(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(PathLocalStore::kSavedMark)) names.push_back(name);
    }
    return names;
}

std::string recorderSaveAlerts() {
    std::string out;
    for (const auto& alert : NeighbourServices::recordedAlerts()) out += alert.message.value_or("") + "\n";
    return out;
}

// A Save refused for room (a full disk): the recording stays marked saved whatever comes next,
// and the person reads so. A second Save takes the marked recording (or a new one the recorder
// made meanwhile, the marked one then left to the next start); a start before any second Save
// queues it.
TEST_F(RecorderSaveTest, ASaveRefusedForRoomKeepsTheRecordingMarkedForASecondSaveOrTheNextStart) {
    const fs::path recording = recorderFile();
    testsupport::SmallFileSystem disk(PathLocalStore::temporaryDirectory());
    if (!disk.mounted()) std::cerr << "[ note ] no tmpfs could be mounted: writes fail by the file size limit\n";

    // Refused, then a second Save once there is room.
    recorderSaveWrite(recording, "recording r");
    disk.fill();
    const std::int64_t refused = StorageServiceLogic::saveRecording(recording.string()).code;
    disk.release();
    EXPECT_NE(refused, 1);
    EXPECT_FALSE(fs::exists(recording));
    ASSERT_EQ(recorderSaveMarkedIn(recording.parent_path()).size(), 1u);
    EXPECT_EQ(recorderSaveBytesOf(recording.parent_path() / recorderSaveMarkedIn(recording.parent_path())[0]),
              "recording r");
    const std::string keptText = ns::localizedString("message_upload_not_queued_kept");
    ASSERT_NE(keptText.find("%@"), std::string::npos);
    EXPECT_NE(recorderSaveAlerts().find(keptText.substr(keptText.find("%@") + 2)), std::string::npos)
        << recorderSaveAlerts();
    EXPECT_TRUE(datatest::queuedUploads().empty());
    EXPECT_EQ(StorageServiceLogic::saveRecording(recording.string()).code, 1);
    auto uploads = datatest::queuedUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(recorderSaveBytesOf(uploads[0].localFileName), "recording r");
    EXPECT_TRUE(recorderSaveMarkedIn(recording.parent_path()).empty());

    // Refused, then the person quits to free some room and starts again before a second Save.
    recorderSaveWrite(recording, "recording s");
    disk.fill();
    EXPECT_NE(StorageServiceLogic::saveRecording(recording.string()).code, 1);
    disk.release();
    StorageServiceLogic::clearTemporaryStoreAtStart();
    engine_->readBatchQueueAndCommandHistory();
    StorageServiceLogic::queueRecordingsKeptAtStart();
    uploads = datatest::queuedUploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(recorderSaveBytesOf(uploads[1].localFileName), "recording s");
    EXPECT_EQ(uploads[1].kind, 3);

    // Refused, then the recorder makes a new recording in its work file before a second Save:
    // that Save takes the new one; the one the refused Save marked stays marked, and the next
    // start queues it. Each reaches the queue once, with its own bytes.
    recorderSaveWrite(recording, "recording u");
    disk.fill();
    EXPECT_NE(StorageServiceLogic::saveRecording(recording.string()).code, 1);
    disk.release();
    recorderSaveWrite(recording, "recording t");
    EXPECT_EQ(StorageServiceLogic::saveRecording(recording.string()).code, 1);
    uploads = datatest::queuedUploads();
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(recorderSaveBytesOf(uploads[2].localFileName), "recording t");
    const auto marked = recorderSaveMarkedIn(recording.parent_path());
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(recorderSaveBytesOf(recording.parent_path() / marked[0]), "recording u");
    StorageServiceLogic::clearTemporaryStoreAtStart();
    engine_->readBatchQueueAndCommandHistory();
    StorageServiceLogic::queueRecordingsKeptAtStart();
    uploads = datatest::queuedUploads();
    ASSERT_EQ(uploads.size(), 4u);
    EXPECT_EQ(recorderSaveBytesOf(uploads[3].localFileName), "recording u");
}

// A process ended between the click on Save and the mark leaves the recording whole in the
// recorder's work file, not marked: the start keeps it there for the recorder, which offers it
// again, and says so. The other work files go, and an empty recorder file too, unsaid.
TEST_F(RecorderSaveTest, TheStartKeepsTheRecordersUnmarkedRecordingAndSaysSo) {
    const fs::path recording = recorderFile();
    const fs::path other = PathLocalStore::fullPathOfTempFile("left.jpg", std::string("jpg"), true);
    recorderSaveWrite(recording, "recording k");
    recorderSaveWrite(other, "work");
    NeighbourServices::clearRecordedAlerts();
    StorageServiceLogic::clearTemporaryStoreAtStart();
    EXPECT_EQ(recorderSaveBytesOf(recording), "recording k");
    EXPECT_FALSE(fs::exists(other));
    EXPECT_NE(recorderSaveAlerts().find(ns::localizedString("message_recording_kept_unsaved")), std::string::npos)
        << recorderSaveAlerts();

    recorderSaveWrite(recording, "");
    NeighbourServices::clearRecordedAlerts();
    StorageServiceLogic::clearTemporaryStoreAtStart();
    EXPECT_FALSE(fs::exists(recording));
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << recorderSaveAlerts();

    // A link in the recorder file's place is no recording: it goes, unsaid, and the file it
    // leads to (outside the store) stays as it was.
    const fs::path outside = fs::path(PathLocalStore::documentDirectory()).parent_path() / "outside.caf";
    recorderSaveWrite(outside, "not a recording");
    fs::create_directories(recording.parent_path());
    fs::create_symlink(outside, recording);
    NeighbourServices::clearRecordedAlerts();
    StorageServiceLogic::clearTemporaryStoreAtStart();
    EXPECT_FALSE(fs::exists(fs::symlink_status(recording))) << "the link stayed in the store";
    EXPECT_EQ(recorderSaveBytesOf(outside), "not a recording");
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << recorderSaveAlerts();
}



// ann's Save refused by a full disk leaves her recording marked; the next start queues it as hers
// whoever the settings name then: with bob's, it waits for ann (bob is told one waits for another
// account), never sent in bob's session; with ann's, it is hers to send.
TEST_F(RecorderSaveTest, ARecordingMarkedSavedIsQueuedAtTheStartAsTheAccountThatSavedIt) {
    const QueueAccount ann{"ACME", "ann", "127.0.0.1:8080 127.0.0.1:8081"};
    const QueueAccount bob{"ACME", "bob", "127.0.0.1:8080 127.0.0.1:8081"};
    for (const QueueAccount& atTheStart : {bob, ann}) {
        SCOPED_TRACE("the settings name " + atTheStart.user + " at the start");
        engine_->batch()->stopBatch();
        ASSERT_TRUE(engine_->batch()->waitUntilWorkerEnds(30));
        fs::remove_all(PathLocalStore::temporaryDirectory());
        engine_ = std::make_shared<CloudService>(nullptr);
        delegate_->setCloudSrv(engine_);
        engine_->setSendingAccount(ann);
        ASSERT_TRUE(PersonalItems::rememberAccount(ann));  // as ann's sign-in keeps it
        const fs::path recording = recorderFile();
        testsupport::SmallFileSystem disk(PathLocalStore::temporaryDirectory());
        recorderSaveWrite(recording, "ann's recording");
        disk.fill();
        EXPECT_FALSE(StorageServiceLogic::saveRecording(recording.string()).done());
        disk.release();

        // The next start.
        engine_->batch()->stopBatch();
        ASSERT_TRUE(engine_->batch()->waitUntilWorkerEnds(30));
        engine_ = std::make_shared<CloudService>(nullptr);
        delegate_->setCloudSrv(engine_);
        engine_->setQueueOwner(atTheStart);
        StorageServiceLogic::clearTemporaryStoreAtStart();
        engine_->readBatchQueueAndCommandHistory();
        StorageServiceLogic::queueRecordingsKeptAtStart();
        ASSERT_EQ(engine_->getBatchCount(), 1u);
        EXPECT_TRUE(sameAccount(engine_->batchQueue()->front()->queuedBy(), ann));
        engine_->setSendingAccount(atTheStart);
        const auto entries = engine_->entriesByAccount();
        EXPECT_EQ(entries.sendingAccount.size(), atTheStart == ann ? 1u : 0u);
        EXPECT_EQ(entries.otherAccounts.size(), atTheStart == ann ? 0u : 1u);
        EXPECT_EQ(engine_->getRunnableCount(), atTheStart == ann ? 1u : 0u);
    }
}

}  // namespace
