// The offline engine: its start-up after a real sign-in against the emulator (jobs rebuilt from the
// root listings and the saved records), the record texts, the reload alert of an automatic start,
// the batch thread (one thread, stop and restart, one event per job per pass in list order) and
// the handler table.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <tuple>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/frame/VHViewController.h"
#include "Classes/offline/JobObject.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "tests/data/OfflineEngineDoubles.h"
#include "tests/offline/OfflineTestSupport.h"

namespace offlinetest {
namespace {

using Defaults = ns::UserDefaults;

// What a test reads of a job: name, type, live, status, index, count.
using JobRow = std::tuple<std::string, std::int64_t, bool, std::int64_t, std::int64_t, std::int64_t>;

std::vector<JobRow> rowsOf(const OffLineBatchThread::JobList& jobs) {
    std::vector<JobRow> rows;
    for (const auto& job : jobs)
        rows.emplace_back(job->folderName(), job->folderType.load(), !job->isDel.load(), job->status.load(),
                          job->data->downloadIndex.load(), job->data->downloadCount.load());
    return rows;
}

// The threads of this process that carry the batch thread's name.
int batchThreadCount() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == OffLineBatchThread::kBatchThreadName) ++count;
    }
    return count;
}

// Waits (real time) until the batch threads number n; the thread names itself when it starts.
bool batchThreadsAre(int n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (batchThreadCount() != n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waits (real time, the main run loop not turning) until pred holds.
bool spinUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class BatchEngineTest : public OfflineServerTest {
protected:
    void SetUp() override {
        ui::ApplicationDriver::reset();
        OfflineServerTest::SetUp();
        // A key window, so that the engine's alerts are presented and can be dismissed.
        makeKeyWindow();
        ui::ScreenInspector::clearAlertLog();
        exitStatuses_ = std::make_shared<std::vector<int>>();
        OffLineBatchThread::exitProcess() = [statuses = exitStatuses_](int status) {
            statuses->push_back(status);
        };
        defaults()->removeObjectForKey(OffLineBatchThread::kFolderStringsKey);
        defaults()->removeObjectForKey(OffLineBatchThread::kShareFolderStringsKey);
        defaults()->removeObjectForKey(OffLineBatchThread::kMyFolderTimeKey);
        storageConfig()->setDisableOfflineShareFolder(1);
    }
    void TearDown() override {
        while (ui::ScreenInspector::currentAlert()) {
            const auto titles = ui::ScreenInspector::currentAlert()->buttonTitles();
            if (titles.empty() || !ui::ScreenInspector::tapButton(titles.front())) break;
        }
        OfflineServerTest::TearDown();
        OffLineBatchThread::exitProcess() = [](int status) { std::exit(status); };
        dropKeyWindow();
    }

    static std::shared_ptr<Defaults> defaults() { return Defaults::standardUserDefaults(); }
    static std::shared_ptr<StorageServiceConfig> storageConfig() {
        return commonAppDelegate::cloudSrv()->storage()->config();
    }
    static std::string savedText(const char* key) {
        return defaults()->stringForKey(key).value_or("<absent>");
    }

    // My Folder: Photos, Plan, Plans, the memo and chat folders, a file; the special folders the
    // emulator makes itself. Shared Folder: Old (withdrawn), Sales (the user's choice), Team
    // (kept offline by the server).
    void seedTrees() {
        for (const char* path :
             {"/FOLDER/Photos", "/FOLDER/Plan", "/FOLDER/Plans", "/FOLDER/.MEMO.", "/FOLDER/.CHAT."})
            tree().addFolder(ann(), path);
        tree().addFile(ann(), "/FILE/readme.txt", "hello");
        tree().addFile(ann(), "/FILE/Plans/site.pdf", "%PDF-1.4");
        emu::NodeAttributes withdrawn;
        withdrawn.offlineFlag = 0;
        tree().addFolder(ann(), "/SHAREFOLDER/Old", withdrawn);
        tree().addFolder(ann(), "/SHAREFOLDER/Sales");
        emu::NodeAttributes kept;
        kept.offlineFlag = 2;
        tree().addFolder(ann(), "/SHAREFOLDER/Team", kept);
    }
    void saveRecords(const std::optional<std::string>& myFolder,
                     const std::optional<std::string>& shareFolder) {
        if (myFolder) defaults()->setObject(ns::Value(*myFolder), OffLineBatchThread::kFolderStringsKey);
        if (shareFolder)
            defaults()->setObject(ns::Value(*shareFolder), OffLineBatchThread::kShareFolderStringsKey);
        defaults()->synchronize();
    }
    void signIn(bool isForceLogin) {
        manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, isForceLogin);
        ASSERT_TRUE(engine());
        ASSERT_TRUE(engine()->isInitOver.load());
    }
    // Stops the batch thread so that a test hands the events itself.
    void stopThread() {
        engine()->stopBatch();
        engine()->joinBatch();
    }
    // A job put straight into the engine's list.
    std::shared_ptr<JobObject> addJob(const std::string& name, std::int64_t status, bool live = true) {
        auto job = JobObject::create();
        job->setFolderName(name);
        job->folderType.store(JobObject::kFolderTypeMyFolder);
        job->isDel.store(!live);
        job->status.store(status);
        job->data->downloadIndex.store(2);
        job->data->downloadCount.store(4);
        std::lock_guard<std::mutex> guard(engine()->offlinelock);
        engine()->targetList.push_back(job);
        return job;
    }
    static void post(const char* name, const std::string& folder) {
        const bool start = std::string(name) == JobObject::kStartDownloadNotification;
        ns::NotificationCenter::defaultCenter().post(
            name, nullptr,
            ns::Value::dictionary({{start ? "filepath" : "filename", ns::Value(folder)},
                                   {"uk", ns::Value("/FOLDER/" + folder)}}));
    }

    std::shared_ptr<std::vector<int>> exitStatuses_;
};

// ------------------------------------------------------------------------------------------------
// Start-up

TEST_F(BatchEngineTest, SignInRebuildsJobsFromRootListingsAndSavedRecords) {
    seedTrees();
    saveRecords("Plans^^2^^3^^9,,,Gone^^1^^0^^0", "Old^^1^^0^^0,,,Sales^^3^^4^^10");
    signIn(false);

    // Files, the trash, favourites, my-slide, memo and chat folders get no job; "Plan" does not
    // take the record of "Plans"; a saved status 2 comes back as 0; a withdrawn shared folder
    // stays dormant even with a record; the server-kept one is live without.
    const std::vector<JobRow> expected = {
        {"Photos", 0, false, 0, 0, 0}, {"Plan", 0, false, 0, 0, 0},  {"Plans", 0, true, 0, 3, 9},
        {"Old", 1, false, 1, 0, 0},    {"Sales", 1, true, 3, 4, 10}, {"Team", 1, true, 0, 0, 0},
    };
    EXPECT_EQ(rowsOf(engine()->targetListCopy()), expected);
    EXPECT_TRUE(engine()->batchFlag.load());

    // The fresh root listing is stored without the special folders.
    auto stored = CloudServiceCommand::read2CmdFromOffLine(std::string("/FOLDER"));
    ASSERT_TRUE(stored && stored->outputParameter() && stored->outputParameter()->fileInfo());
    std::vector<std::string> storedKeys;
    for (const auto& record : *stored->outputParameter()->fileInfo())
        storedKeys.push_back(record->uk().value_or(""));
    for (const char* special : {"/FOLDER/.Trash.", "/FOLDER/.Favorite.", "/FOLDER/.MySlide."})
        EXPECT_EQ(std::count(storedKeys.begin(), storedKeys.end(), special), 0) << special;
    EXPECT_EQ(std::count(storedKeys.begin(), storedKeys.end(), "/FOLDER/Plans"), 1);
    EXPECT_TRUE(CloudServiceCommand::read2CmdFromOffLine(std::string("/SHAREFOLDER")));

    // The first start-up of an engine writes nothing: the records stay as they were.
    EXPECT_EQ(savedText(OffLineBatchThread::kFolderStringsKey), "Plans^^2^^3^^9,,,Gone^^1^^0^^0");

    // The next save writes the live jobs in list order and drops the records of folders gone.
    storageConfig()->setDisapperTimeMyFolder(ns::Date(1'700'000'000.5));
    engine()->saveJobToDiskHoldingLock();
    EXPECT_EQ(savedText(OffLineBatchThread::kFolderStringsKey), "Plans^^0^^3^^9");
    EXPECT_EQ(savedText(OffLineBatchThread::kShareFolderStringsKey), "Sales^^3^^4^^10,,,Team^^0^^0^^0");
    EXPECT_EQ(savedText(OffLineBatchThread::kMyFolderTimeKey), "1700000000.500000");
}

TEST_F(BatchEngineTest, WithoutRecordsOnlyServerKeptSharedFoldersAreLiveWhileGranted) {
    seedTrees();
    struct Case {
        std::int64_t grant;
        bool teamLive;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.grant);
        storageConfig()->setDisableOfflineShareFolder(c.grant);
        engine()->initThread(false);
        std::vector<JobRow> expected = {
            {"Photos", 0, false, 0, 0, 0}, {"Plan", 0, false, 0, 0, 0},  {"Plans", 0, false, 0, 0, 0},
            {"Old", 1, false, 0, 0, 0},    {"Sales", 1, false, 0, 0, 0}, {"Team", 1, c.teamLive, 0, 0, 0},
        };
        EXPECT_EQ(rowsOf(engine()->targetListCopy()), expected);
        // Nothing saved was missing for a start from the sign-in screen: no alert.
        EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());
    }
    // A second start-up saves: only the live server-kept folder is left (grant withdrawn: none).
    EXPECT_EQ(savedText(OffLineBatchThread::kFolderStringsKey), "");
    EXPECT_EQ(savedText(OffLineBatchThread::kShareFolderStringsKey), "");
}

TEST_F(BatchEngineTest, SavedRecordsAreMatchedByExactNameAndReadLeniently) {
    using Saved = OffLineBatchThread::SavedRecord;
    struct Case {
        std::vector<std::string> records;
        std::string name;
        std::optional<std::tuple<std::int64_t, std::int64_t, std::int64_t>> expected;
    };
    const Case cases[] = {
        {{"Plans^^2^^3^^9"}, "Plans", std::make_tuple(2, 3, 9)},
        {{"Plan^^1^^2^^3"}, "Plans", std::nullopt},
        {{"Plans^^1^^2^^3"}, "Plan", std::nullopt},
        {{"Plans^^1^^0^^0", "Plans^^3^^1^^1"}, "Plans", std::make_tuple(1, 0, 0)},  // the first one counts
        {{"Plans^^ -4^^+5^^12abc"}, "Plans", std::make_tuple(-4, 5, 12)},
        {{"Plans^^x^^^^7"}, "Plans", std::make_tuple(0, 0, 7)},
        {{"Plans^^5"}, "Plans", std::make_tuple(5, 0, 0)},  // fields missing read as 0
        {{"Plans^^"}, "Plans", std::make_tuple(0, 0, 0)},
        {{"A^^B^^1^^2^^3"}, "A^^B", std::make_tuple(1, 2, 3)},
        {{"A^^B^^1^^2^^3"}, "A", std::make_tuple(0, 1, 2)},  // a name holding "^^" reads from inside it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + c.records.front());
        const std::optional<Saved> found = OffLineBatchThread::findSavedRecord(c.records, c.name);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(std::make_tuple(found->status, found->downloadIndex, found->downloadCount),
                      *c.expected);
        }
    }
    using Split = std::vector<std::string>;
    EXPECT_EQ(OffLineBatchThread::splitRecords(""), Split{});
    EXPECT_EQ(OffLineBatchThread::splitRecords("a^^1^^0^^0"), Split{"a^^1^^0^^0"});
    EXPECT_EQ(OffLineBatchThread::splitRecords("a,,,b,,,,c,,,"), (Split{"a", "b", ",c", ""}));
}

TEST_F(BatchEngineTest, AutomaticStartWithARecordKeyMissingShowsTheReloadAlertThatEndsTheProcess) {
    seedTrees();
    saveRecords("Plans^^1^^0^^0", std::nullopt);

    // From the sign-in screen the same defaults show nothing.
    engine()->initThread(false);
    EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());

    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, true);
    ASSERT_TRUE(pumpUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    const auto alert = *ui::ScreenInspector::currentAlert();
    EXPECT_EQ(alert.title, "");
    EXPECT_EQ(alert.message, ns::localizedString("offline_reload_local_folder_settings"));
    EXPECT_EQ(alert.buttonTitles(), std::vector<std::string>{"OK"});
    // The start-up went on behind the alert, and nothing was saved.
    EXPECT_TRUE(engine()->batchFlag.load());
    EXPECT_EQ(rowsOf(engine()->targetListCopy()).size(), 6u);
    EXPECT_EQ(savedText(OffLineBatchThread::kShareFolderStringsKey), "<absent>");
    EXPECT_TRUE(exitStatuses_->empty());

    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    EXPECT_EQ(*exitStatuses_, std::vector<int>{0});
}

// ------------------------------------------------------------------------------------------------
// The batch thread

TEST_F(BatchEngineTest, RunBatchRunsOneThreadThatStopsAfterItsPass) {
    signIn(false);
    EXPECT_TRUE(batchThreadsAre(1));
    engine()->runBatch();
    EXPECT_TRUE(batchThreadsAre(1));
    // Stopped and at once wanted again: the thread that has not yet ended goes on alone.
    engine()->stopBatch();
    engine()->runBatch();
    EXPECT_TRUE(batchThreadsAre(1));
    stopThread();
    EXPECT_EQ(batchThreadCount(), 0);
    // A new start after the end makes a new thread.
    engine()->runBatch();
    EXPECT_TRUE(batchThreadsAre(1));
    stopThread();
    EXPECT_EQ(batchThreadCount(), 0);
}

TEST_F(BatchEngineTest, StopAndRestartLoseNeitherEventsNorRecords) {
    seedTrees();
    saveRecords("Plans^^1^^0^^0", "");
    signIn(true);
    EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());

    // Switched on while the thread runs: handled within a pass, the records written.
    auto jobs = engine()->targetListCopy();
    ASSERT_EQ(jobs.size(), 6u);
    jobs[0]->isDel.store(false);  // Photos
    post(JobObject::kOnNotification, "Photos");
    ASSERT_TRUE(pumpUntil([] {
        return savedText(OffLineBatchThread::kFolderStringsKey) == "Photos^^0^^0^^0,,,Plans^^1^^0^^0";
    }));

    // Switched on while the thread is stopped: the event waits for the next thread.
    stopThread();
    jobs[1]->isDel.store(false);  // Plan
    post(JobObject::kOnNotification, "Plan");
    EXPECT_EQ(jobs[1]->queuedEventCount(), 1u);
    engine()->runBatch();
    ASSERT_TRUE(pumpUntil([] {
        return savedText(OffLineBatchThread::kFolderStringsKey) ==
               "Photos^^0^^0^^0,,,Plan^^0^^0^^0,,,Plans^^1^^0^^0";
    }));

    // Sign-out drops the engine; the next automatic sign-in gets a new one that restores the jobs.
    stopThread();
    std::weak_ptr<OffLineBatchThread> first = engine();
    manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
    manager_->setOfflineThread(nullptr);
    engine_.reset();
    EXPECT_TRUE(first.expired());
    manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, true);
    ASSERT_TRUE(engine());
    EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());
    const std::vector<JobRow> expected = {
        {"Photos", 0, true, 0, 0, 0}, {"Plan", 0, true, 0, 0, 0},   {"Plans", 0, true, 1, 0, 0},
        {"Old", 1, false, 0, 0, 0},   {"Sales", 1, false, 0, 0, 0}, {"Team", 1, true, 0, 0, 0},
    };
    EXPECT_EQ(rowsOf(engine()->targetListCopy()), expected);
}

// The application's end does not wait out the thread's pause between passes: the thread holds
// nothing of the engine then, and ends when it wakes.
TEST_F(BatchEngineTest, ShutDownDoesNotWaitForThePauseBetweenPasses) {
    signIn(false);
    stopThread();
    auto clock = std::make_shared<ns::ManualClock>(1'800'000'000.0, false);
    ns::ScopedClock scoped(clock);
    engine()->runBatch();
    ASSERT_TRUE(spinUntil([&] { return clock->sleepingThreadCount() == 1; }));
    std::atomic<bool> shutDownReturned{false};
    std::thread quitting([&] {
        engine()->shutDown();
        shutDownReturned = true;
    });
    const bool returnedDuringThePause = spinUntil([&] { return shutDownReturned.load(); });
    // Let a thread that still waits go on in any case, so that the test ends.
    clock->advance(OffLineBatchThread::kBatchInterval);
    quitting.join();
    EXPECT_TRUE(returnedDuringThePause);
    EXPECT_TRUE(engine()->isQuitting.load());
    // The woken thread sees the batch stopped and runs no pass.
    EXPECT_TRUE(spinUntil([&] { return clock->sleepingThreadCount() == 0; }));
}

TEST_F(BatchEngineTest, OnePassHandsEachJobOneEventInListOrder) {
    signIn(false);
    stopThread();
    {
        std::lock_guard<std::mutex> guard(engine()->offlinelock);
        engine()->targetList.clear();
    }
    auto a = addJob("A", kOfflineJobDone);
    auto b = addJob("B", kOfflineJobDone);
    auto c = addJob("C", kOfflineJobDone);
    auto d = addJob("D", kOfflineJobInit);
    for (const char* name : {"C", "B", "A"}) post(JobObject::kOffNotification, name);
    // D's second switch-on waits for the next pass.
    post(JobObject::kOnNotification, "D");
    post(JobObject::kOnNotification, "D");

    // Every save of the records during the pass, in order.
    auto texts = std::make_shared<std::vector<std::string>>();
    auto textsLock = std::make_shared<std::mutex>();
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::ObserverToken observer(
        center,
        center.addObserver(Defaults::kDidChangeNotification, [texts, textsLock](const ns::Notification&) {
            const std::string text = savedText(OffLineBatchThread::kFolderStringsKey);
            std::lock_guard<std::mutex> guard(*textsLock);
            if (texts->empty() || texts->back() != text) texts->push_back(text);
        }));

    auto clock = std::make_shared<ns::ManualClock>(1'800'000'000.0, false);
    {
        ns::ScopedClock scoped(clock);
        // Nothing in a pass waits for the main thread here, so the test thread only watches.
        engine()->runBatch();
        ASSERT_TRUE(spinUntil([&] { return clock->sleepingThreadCount() == 1; }));
        clock->advance(OffLineBatchThread::kBatchInterval);
        // The pass has ended when the thread sleeps again with D's first event taken.
        ASSERT_TRUE(
            spinUntil([&] { return d->queuedEventCount() == 1 && clock->sleepingThreadCount() == 1; }));
        EXPECT_EQ(a->queuedEventCount() + b->queuedEventCount() + c->queuedEventCount(), 0u);
        engine()->stopBatch();
        clock->advance(OffLineBatchThread::kBatchInterval);
    }
    engine()->joinBatch();
    std::lock_guard<std::mutex> guard(*textsLock);
    const std::vector<std::string> expected = {
        "A^^0^^0^^0,,,B^^1^^2^^4,,,C^^1^^2^^4,,,D^^0^^2^^4",
        "A^^0^^0^^0,,,B^^0^^0^^0,,,C^^1^^2^^4,,,D^^0^^2^^4",
        "A^^0^^0^^0,,,B^^0^^0^^0,,,C^^0^^0^^0,,,D^^0^^2^^4",
    };
    EXPECT_EQ(*texts, expected);
}

// ------------------------------------------------------------------------------------------------
// The handler table

TEST_F(BatchEngineTest, StartEventOfADoneJobDownloadsTheWholeFolderAgainAlsoWhenAnotherObjectPosted) {
    seedTrees();
    saveRecords("Plans^^1^^0^^0", "");
    signIn(false);
    controller();  // the application's settings screen, which owns the folder walkers
    auto plans = engine()->targetListCopy()[2];
    ASSERT_EQ(plans->folderName(), "Plans");
    ASSERT_EQ(plans->status.load(), kOfflineJobDone);
    tree().addFile(ann(), "/FILE/Plans/new.txt", "new");
    const std::string siteKey = tree().find(ann(), "/FILE/Plans/site.pdf")->key;
    const std::string newKey = tree().find(ann(), "/FILE/Plans/new.txt")->key;

    // Posted with no object (as the file browser's expiry check and the policy handlers do).
    post(JobObject::kStartDownloadNotification, "Plans");
    ASSERT_TRUE(pumpUntil([&] {
        return plans->status.load() == kOfflineJobDone && plans->data->mapEntry(siteKey) &&
               plans->data->mapEntry(newKey);
    }));
    EXPECT_EQ(plans->queuedEventCount(), 0u);
}

TEST_F(BatchEngineTest, HandlersActByStatusAndEvent) {
    signIn(false);
    stopThread();
    enum Effect { Drop, Save, Clear, RefreshOnly };
    // Rows: status; columns: switch on, switch off. (Start events run the folder download.)
    const std::pair<std::int64_t, std::array<Effect, 2>> table[] = {
        {0, {Save, Clear}}, {1, {Drop, Clear}}, {2, {Drop, Clear}}, {3, {RefreshOnly, Clear}},
        {4, {Drop, Drop}},  {5, {Drop, Drop}},  {6, {Drop, Drop}},  {7, {Drop, Drop}},
        {8, {Drop, Drop}},  {9, {Drop, Drop}},
    };
    const std::int32_t codes[] = {kOfflineEventSwitchOn, kOfflineEventSwitchOff};
    for (const auto& [status, effects] : table) {
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(ns::format("status %ld event %d", status, codes[column]));
            {
                std::lock_guard<std::mutex> guard(engine()->offlinelock);
                engine()->targetList.clear();
            }
            auto job = addJob("T", status);
            job->data->setMapEntry("/FOLDER/T", std::make_shared<CloudServiceCommand>());
            defaults()->setObject(ns::Value("untouched"), OffLineBatchThread::kFolderStringsKey);
            engine()->doAction(
                job,
                std::make_shared<OfflineEventObject>(
                    codes[column], nullptr,
                    ns::Value::dictionary({{"filename", ns::Value("T")}, {"uk", ns::Value("/FOLDER/T")}})));
            const Effect effect = effects[column];
            EXPECT_EQ(job->status.load(), effect == Clear ? 0 : status);
            EXPECT_EQ(job->data->mapKeys().empty(), effect == Clear);
            EXPECT_EQ(savedText(OffLineBatchThread::kFolderStringsKey),
                      effect == Save    ? ns::format("T^^%ld^^2^^4", status)
                      : effect == Clear ? std::string("T^^0^^0^^0")
                                        : std::string("untouched"));
            EXPECT_FALSE(job->isDel.load());
        }
    }
}

TEST_F(BatchEngineTest, EventsWithoutCodeOrKeyPathAreDropped) {
    signIn(false);
    stopThread();
    server_->server().clearRequests();
    for (std::int64_t status : {0, 1, 3}) {
        SCOPED_TRACE(status);
        {
            std::lock_guard<std::mutex> guard(engine()->offlinelock);
            engine()->targetList.clear();
        }
        auto job = addJob("Plans", status);
        job->data->setMapEntry("/FOLDER/Plans", std::make_shared<CloudServiceCommand>());
        defaults()->setObject(ns::Value("untouched"), OffLineBatchThread::kFolderStringsKey);
        // Event 0, and a start without a key path (made from "UPDATE_PASTE_BUTTON").
        engine()->doAction(job, job->getNextEvent());
        ns::NotificationCenter::defaultCenter().post(JobObject::kPasteNotification);
        ASSERT_EQ(job->queuedEventCount(), 1u);
        engine()->doAction(job, job->getNextEvent());
        EXPECT_EQ(job->status.load(), status);
        EXPECT_FALSE(job->data->mapKeys().empty());
        EXPECT_EQ(savedText(OffLineBatchThread::kFolderStringsKey), "untouched");
    }
    EXPECT_TRUE(server_->server().requests().empty());
}

TEST_F(BatchEngineTest, WithdrawingARootSwitchesOffItsLiveJobsThroughTheirEvents) {
    seedTrees();
    saveRecords("Plans^^1^^0^^0,,,Plan^^0^^0^^0", "Sales^^0^^0^^0");
    signIn(false);
    stopThread();
    engine()->switchOffRootJobs(JobObject::kFolderTypeMyFolder);
    for (const auto& job : engine()->targetListCopy()) {
        SCOPED_TRACE(job->folderName());
        const bool myFolder = job->folderType.load() == JobObject::kFolderTypeMyFolder;
        const bool wasLive = job->folderName() == "Plans" || job->folderName() == "Plan";
        if (myFolder) {
            EXPECT_TRUE(job->isDel.load());
        }
        EXPECT_EQ(job->queuedEventCount(), wasLive ? 1u : 0u);
        if (wasLive) {
            EXPECT_EQ(job->getNextEvent()->event.load(), kOfflineEventSwitchOff);
        }
    }
    EXPECT_FALSE(engine()->targetListCopy()[4]->isDel.load());  // Sales stays live
}

// ------------------------------------------------------------------------------------------------
// When the data manager makes and starts the engine

class EngineStartRuleTest : public datatest::DataLayerTest {
protected:
    void SetUp() override {
        DataLayerTest::SetUp();
        OfflineEngineHooks hooks;
        hooks.makeEngine = [this]() -> std::shared_ptr<OfflineEngine> {
            made_.push_back(std::make_shared<offlinedoubles::RecordingOfflineEngine>());
            return made_.back();
        };
        OfflineEngineHooks::install(std::move(hooks));
        makeManager();
    }
    void TearDown() override {
        DataLayerTest::TearDown();
        OfflineEngineHooks::install({});
    }
    // The start-ups of every engine made, in the order they came (true: automatic sign-in).
    std::vector<bool> starts() const {
        std::vector<bool> out;
        for (const auto& engine : made_) {
            for (const auto& call : engine->calls()) {
                if (call.rfind("initThread:", 0) == 0) out.push_back(call == "initThread:1");
            }
        }
        return out;
    }
    std::vector<std::shared_ptr<offlinedoubles::RecordingOfflineEngine>> made_;
};

TEST_F(EngineStartRuleTest, EachSignInAfterStateZeroStartsTheEngineOnce) {
    using M = CalendarDataManager;
    // Made with the storage client at launch, not started.
    EXPECT_EQ(made_.size(), 1u);
    EXPECT_TRUE(manager_->offlineThread());
    EXPECT_TRUE(starts().empty());

    manager_->setLoginStatus(M::kSignedInOffline, true);
    manager_->setLoginStatus(M::kSignedInOnline, true);  // already started in state 2
    EXPECT_EQ(starts(), std::vector<bool>{true});

    // Sign-out drops the engine; a sign-in from the sign-in screen makes and starts a new one.
    manager_->setLoginStatusForLogOut(M::kSignedOut);
    manager_->setOfflineThread(nullptr);
    manager_->setLoginStatusForLogOut(M::kSignedInOffline);  // the offline fallback starts nothing
    EXPECT_EQ(made_.size(), 1u);
    manager_->setLoginStatus(M::kSignedInOnline, false);
    EXPECT_EQ(made_.size(), 2u);
    EXPECT_EQ(starts(), (std::vector<bool>{true, false}));

    // Without the new offline function nothing starts.
    config_->setEnableNewOfflineFunction(false);
    manager_->setLoginStatusForLogOut(M::kSignedOut);
    manager_->setLoginStatus(M::kSignedInOnline, true);
    EXPECT_EQ(starts().size(), 2u);
}

}  // namespace
}  // namespace offlinetest
