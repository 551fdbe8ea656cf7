// The offline folder download against the emulator: a job from its start event to Done with the
// store's copies byte for byte and the saved progress, each failure branch with the alert it
// shows (no space, no network, folder gone, listing and file failures, switched off or network
// lost during the walk), a stop mid-way and a restart that resumes from the held files, the retry
// after a background visit, the re-synchronisation of a done job, the leftover clean-up of the
// offline store and the alert table with its one-at-a-time rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OffLineStore.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/offline/FolderJobTestSupport.h"
#include "tests/offline/OfflineHeldFiles.h"
#include "tests/support/SmallFileSystem.h"

namespace offlinetest {
namespace {

class FolderDownloadTest : public FolderJobTest {
protected:
    static std::optional<std::string> savedRecords(const char* key) {
        return ns::UserDefaults::standardUserDefaults()->stringForKey(key);
    }
    // A fault answering every request below the path with the HTTP status.
    void failPath(const std::string& path, int status, int times = -1) {
        emu::Fault fault;
        fault.status = status;
        fault.times = times;
        fault.method = "GET";
        server_->server().setFault(path, fault);
    }
    std::size_t requestsBelow(const std::string& path) { return requestsTo(path).size(); }
};

TEST_F(FolderDownloadTest, StartEventTakesAJobFromInitToDoneAndHoldsTheTreeByteForByte) {
    const std::string binary("%PDF-1.4\0\x01\x02\xff binary body", 24);
    tree().addFile(ann(), "/FILE/Plans/site.txt", "site plan v1");
    tree().addFile(ann(), "/FILE/Plans/sub/notes.pdf", binary);
    tree().addFolder(ann(), "/FOLDER/Plans/empty");
    tree().addFile(ann(), "/FILE/Other/skip.txt", "not this job");
    const std::string site = keyOf("/FILE/Plans/site.txt");
    const std::string notes = keyOf("/FILE/Plans/sub/notes.pdf");
    auto job = addJob("Plans");
    auto engine = this->engine();
    engine->isInitOver.store(true);
    controller();

    engine->runBatch();
    ns::NotificationCenter::defaultCenter().post(
        JobObject::kStartDownloadNotification, controller().get(),
        ns::Value::dictionary({{"filepath", ns::Value("Plans")}, {"uk", ns::Value("/FOLDER/Plans")}}));
    // Done, and the download's last step (the screen told it has ended) has run.
    ASSERT_TRUE(pumpUntil(
        [&] { return job->status.load() == kOfflineJobDone && !controller()->isOfflineDownloading.load(); }, 60));
    engine->stopBatch();
    pumpUntil([] { return false; }, 0.2);

    // The copies, each behind the store's leading block, with their command files.
    EXPECT_EQ(heldContent(site), "site plan v1");
    EXPECT_EQ(heldContent(notes), binary);
    EXPECT_TRUE(hasCommandFile(site));
    EXPECT_TRUE(hasCommandFile(notes));
    EXPECT_FALSE(heldContent(keyOf("/FILE/Other/skip.txt")));

    // The held tree: every folder's listing and every file's download command.
    const std::set<std::string> keys = [&] {
        auto list = job->data->mapKeys();
        return std::set<std::string>(list.begin(), list.end());
    }();
    EXPECT_EQ(keys, (std::set<std::string>{"/FOLDER/Plans", "/FOLDER/Plans/sub", "/FOLDER/Plans/empty", site, notes}));
    EXPECT_EQ(job->rightFilesArray.size(), 2u);
    EXPECT_TRUE(job->dataNew->mapKeys().empty());
    EXPECT_EQ(job->data->downloadNeedFileCount(), 0u);
    EXPECT_EQ(job->data->downloadIndex.load(), 0);
    EXPECT_EQ(job->data->downloadCount.load(), 0);
    EXPECT_FALSE(job->isDownloading.load());
    EXPECT_FALSE(controller()->isOfflineDownloading.load());
    for (const char* folder : {"/FOLDER/Plans", "/FOLDER/Plans/sub", "/FOLDER/Plans/empty"})
        EXPECT_TRUE(engine->cmdConfig->getCMDFromLocal(std::string(folder))) << folder;

    // The saved progress, and what the facade serves offline.
    EXPECT_EQ(savedRecords(OffLineBatchThread::kFolderStringsKey), "Plans^^1^^0^^0");
    const auto store = manager_->offLineStore()->snapshot();
    ASSERT_EQ(store.targetList.size(), 1u);
    EXPECT_EQ(store.targetList[0].folderName, "Plans");
    EXPECT_TRUE(store.targetList[0].data.fileMapData.contains(notes));
    EXPECT_TRUE(alertsShown().empty());
}

TEST_F(FolderDownloadTest, AFolderWhoseNamesHoldQueryOrFragmentMarksIsHeldWhole) {
    tree().addFile(ann(), "/FILE/Q?A #1/a.txt", "first");
    tree().addFile(ann(), "/FILE/Q?A #1/why?/b#2.txt", "second");
    const std::string a = keyOf("/FILE/Q?A #1/a.txt");
    const std::string b = keyOf("/FILE/Q?A #1/why?/b#2.txt");
    auto job = addJob("Q?A #1");
    download(job);

    EXPECT_EQ(job->status.load(), kOfflineJobDone);
    EXPECT_EQ(heldContent(a), "first");
    EXPECT_EQ(heldContent(b), "second");
    std::set<std::string> listed;
    for (const auto& request : requestsTo("/FOLDER/")) listed.insert(request.target);
    EXPECT_TRUE(listed.count("/FOLDER/Q%3FA%20%231")) << testing::PrintToString(listed);
    EXPECT_TRUE(listed.count("/FOLDER/Q%3FA%20%231/why%3F")) << testing::PrintToString(listed);
    EXPECT_TRUE(alertsShown().empty());
}

TEST_F(FolderDownloadTest, FailuresBeforeTheWalkChangeNothingAndShowTheirAlert) {
    tree().addFile(ann(), "/FILE/Plans/a.txt", "a");
    tree().addFile(ann(), "/FILE/Broken/a.txt", "a");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string folder;
        const char* alertKey;
        bool listed;  // the folder's listing was asked for
    };
    const std::vector<Case> cases = {
        {"no network", [] { CurrentNetworkStatus::setDebug(true); }, "Plans", "offline_network_error", false},
        {"below the floor",
         [] { OffLineBatchThread::setFreeSpaceSourceForTesting([] { return 1023.9; }); },
         "Plans",
         "offline_not_enough_capacity2",
         false},
        // The walk's listing cache counts against the floor: a folder whose listing would cross it
        // is not walked further, and nothing of it is fetched.
        {"listing would cross the floor",
         [] { OffLineBatchThread::setFreeSpaceSourceForTesting([] { return 1024.0001; }); },
         "Plans",
         "offline_not_enough_capacity2",
         true},
        {"folder gone", [] {}, "Gone", "offline_folder_not_exist", true},
        {"listing failed", [this] { failPath("/FOLDER/Broken", 500); }, "Broken", "offline_network_error", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = addJob(c.folder);
        c.arrange();
        server_->server().clearRequests();
        ui::ScreenInspector::clearAlertLog();

        download(job);

        EXPECT_EQ(job->status.load(), kOfflineJobInit);
        EXPECT_TRUE(job->data->mapKeys().empty());
        EXPECT_TRUE(fileDownloads().empty());
        EXPECT_EQ(requestsBelow("/FOLDER/" + c.folder) > 0, c.listed);
        EXPECT_FALSE(controller()->isOfflineDownloading.load());
        EXPECT_EQ(alertsShown(), std::vector<std::string>{text(c.alertKey)});
        ASSERT_TRUE(ui::ScreenInspector::currentAlert());
        EXPECT_EQ(ui::ScreenInspector::currentAlert()->buttonTitles(), std::vector<std::string>{"OK"});

        // While the alert is up a second failure shows nothing.
        download(job);
        EXPECT_EQ(alertsShown().size(), 1u);

        dismissAlerts();
        EXPECT_FALSE(engine()->isShowDownloadFailedDialog.load());
        EXPECT_FALSE(engine()->flag_offline_not_enough_capacity2.load());
        CurrentNetworkStatus::setDebug(false);
        OffLineBatchThread::setFreeSpaceSourceForTesting({});
        server_->server().clearFaults();
    }
}

TEST_F(FolderDownloadTest, SpaceRunningOutStopsAfterTheFileAndTheNextStartFetchesOnlyWhatIsMissing) {
    for (int i = 1; i <= 12; ++i) {
        const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".txt";
        tree().addFile(ann(), "/FILE/Big/" + name, "body of " + name);
    }
    auto job = addJob("Big");
    engine()->isInitOver.store(true);
    // Plenty before the walk, for the folder's listing in the cache, before and after the first
    // two files and before the third; below the floor after the third.
    std::atomic<int> checks{0};
    OffLineBatchThread::setFreeSpaceSourceForTesting([&] { return ++checks <= 7 ? 4096.0 : 1000.0; });

    download(job);

    EXPECT_EQ(job->status.load(), kOfflineJobDownloading);
    EXPECT_EQ(job->data->downloadIndex.load(), 3);
    EXPECT_EQ(job->data->downloadCount.load(), 12);
    EXPECT_EQ(job->data->downloadNeedFileCount(), 9u);
    EXPECT_EQ(savedRecords(OffLineBatchThread::kFolderStringsKey), "Big^^3^^3^^12");
    EXPECT_EQ(heldContent(keyOf("/FILE/Big/f03.txt")), "body of f03.txt");
    EXPECT_FALSE(heldContent(keyOf("/FILE/Big/f04.txt")));
    EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_not_enough_capacity2")});
    EXPECT_TRUE(engine()->flag_offline_not_enough_capacity2.load());
    EXPECT_FALSE(job->isDownloading.load());

    dismissAlerts();
    OffLineBatchThread::setFreeSpaceSourceForTesting([] { return 4096.0; });
    server_->server().clearRequests();
    download(job);

    EXPECT_EQ(job->status.load(), kOfflineJobDone);
    EXPECT_EQ(fileDownloads().size(), 9u);
    for (int i = 1; i <= 12; ++i) {
        const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".txt";
        EXPECT_EQ(heldContent(keyOf("/FILE/Big/" + name)), "body of " + name);
    }
    EXPECT_EQ(savedRecords(OffLineBatchThread::kFolderStringsKey), "Big^^1^^0^^0");
    EXPECT_EQ(alertsShown().size(), 1u);
}

// A copy that the device cannot write (no inode left where the copies go, with room enough by the
// free-space count) stops the download with the storage alert, not the network's; nothing of it
// takes the copy's name, and a later start with room fetches it.
TEST_F(FolderDownloadTest, ACopyTheDeviceCannotWriteShowsTheStorageAlert) {
    tree().addFile(ann(), "/FILE/Plans/a.txt", "plan a");
    const std::string a = keyOf("/FILE/Plans/a.txt");
    const auto copy = Path::getOffLineLocalPath(a);
    ASSERT_TRUE(copy);
    auto job = addJob("Plans");
    engine()->isInitOver.store(true);
    OffLineBatchThread::setFreeSpaceSourceForTesting([] { return 4096.0; });
    {
        testsupport::SmallFileSystem disk(std::filesystem::path(*copy).parent_path(),
                                          testsupport::SmallFileSystem::kFewInodes);
        if (!disk.mounted()) GTEST_SKIP() << "no file system of our own here (mounting needs the right to)";
        // The last inodes go when the copy is asked for (the download's clean-up of the store
        // before the walk would remove any file put there earlier).
        std::atomic<bool> filled{false};
        server_->server().setRequestListener([&](const emu::Request& request) {
            if (request.path == a) filled.store(disk.fillInodes());
        });

        download(job);
        server_->server().setRequestListener(nullptr);
        ASSERT_TRUE(filled.load());

        EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_not_enough_capacity2")});
        EXPECT_NE(job->status.load(), kOfflineJobDone);
        EXPECT_FALSE(heldContent(a));
        EXPECT_FALSE(hasCommandFile(a));
    }
    dismissAlerts();
    ui::ScreenInspector::clearAlertLog();
    download(job);
    EXPECT_EQ(job->status.load(), kOfflineJobDone);
    EXPECT_EQ(heldContent(a), "plan a");
    EXPECT_TRUE(alertsShown().empty());
}

TEST_F(FolderDownloadTest, AStopMidWayLeavesRecordsAndStoreCurrentAndARestartFetchesOnlyTheRest) {
    std::vector<std::string> keys;
    for (int i = 1; i <= 12; ++i) {
        const std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".txt";
        tree().addFile(ann(), "/FILE/Big/" + name, "body of " + name);
        keys.push_back(keyOf("/FILE/Big/" + name));
    }
    auto job = addJob("Big");
    engine()->isInitOver.store(true);
    // When the fifth file is asked for: what a kill now would leave of the records, and a memory
    // warning that stops the download after that file.
    OffLineBatchThread* first = engine().get();
    std::mutex seenLock;
    std::optional<std::string> recordsAtKill;
    server_->server().setRequestListener([&, first, fifth = keys[4]](const emu::Request& request) {
        if (request.path != fifth) return;
        {
            std::lock_guard<std::mutex> guard(seenLock);
            recordsAtKill = savedRecords(OffLineBatchThread::kFolderStringsKey);
        }
        first->isMemoryShort.store(true);
    });
    download(job);
    server_->server().setRequestListener(nullptr);

    // The stop saved the records and published the store as they are, the fifth file included.
    EXPECT_EQ(job->status.load(), kOfflineJobDownloading);
    EXPECT_EQ(savedRecords(OffLineBatchThread::kFolderStringsKey), "Big^^3^^4^^12");
    {
        const auto store = manager_->offLineStore()->snapshot();
        ASSERT_EQ(store.targetList.size(), 1u);
        const auto& published = store.targetList[0].data;
        for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(published.fileMapData.contains(keys[i])) << i;
        EXPECT_FALSE(published.fileMapData.contains(keys[5]));
        ASSERT_EQ(published.downloadNeedFile.size(), 8u);
        EXPECT_EQ(published.downloadNeedFile.front()->uk(), keys[4]);
    }
    // Records are saved from the first file on, so a kill mid-way leaves the job downloading.
    std::optional<std::string> killed;
    {
        std::lock_guard<std::mutex> guard(seenLock);
        killed = recordsAtKill;
    }
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->rfind("Big^^3^^", 0), 0u) << *killed;

    // The process killed there and started again: a new engine rebuilds the job from the offline
    // store and those records (the start-up's update check kept off, as during a download).
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Value(*killed), OffLineBatchThread::kFolderStringsKey);
    ns::UserDefaults::standardUserDefaults()->synchronize();
    job.reset();
    manager_->setOfflineThread(nullptr);
    engine_.reset();
    controller()->isOfflineDownloading.store(true);
    engine()->initThread(false);
    engine()->stopBatch();
    engine()->joinBatch();
    std::atomic<bool> checked{false};
    std::thread waiter([&] {
        controller()->waitForBackgroundWork();
        checked.store(true);
    });
    pumpUntil([&] { return checked.load(); }, 60);
    waiter.join();
    controller()->isOfflineDownloading.store(false);
    std::shared_ptr<JobObject> resumed;
    for (const auto& candidate : engine()->targetListCopy())
        if (candidate->folderName() == "Big") resumed = candidate;
    ASSERT_TRUE(resumed);
    EXPECT_FALSE(resumed->isDel.load());
    EXPECT_EQ(resumed->status.load(), kOfflineJobDownloading);

    // The next start fetches only the seven files not held, and the end publishes everything.
    server_->server().clearRequests();
    download(resumed);
    EXPECT_EQ(resumed->status.load(), kOfflineJobDone);
    EXPECT_EQ(fileDownloads(), std::vector<std::string>(keys.begin() + 5, keys.end()));
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(heldContent(keys[i]), "body of " + std::string(i < 9 ? "f0" : "f") + std::to_string(i + 1) + ".txt");
    EXPECT_EQ(savedRecords(OffLineBatchThread::kFolderStringsKey), "Big^^1^^0^^0");
    const auto store = manager_->offLineStore()->snapshot();
    const auto published = std::find_if(store.targetList.begin(), store.targetList.end(),
                                        [](const OffLineStoreJob& entry) { return entry.folderName == "Big"; });
    ASSERT_NE(published, store.targetList.end());
    for (const auto& key : keys) EXPECT_TRUE(published->data.fileMapData.contains(key)) << key;
    EXPECT_TRUE(published->data.downloadNeedFile.empty());
    EXPECT_TRUE(alertsShown().empty());
}

TEST_F(FolderDownloadTest, AServerErrorOnAFileSkipsItAndNotFoundStopsTheDownload) {
    tree().addFile(ann(), "/FILE/Mixed/a.txt", "a");
    tree().addFile(ann(), "/FILE/Mixed/b.txt", "b");
    tree().addFile(ann(), "/FILE/Mixed/c.txt", "c");
    tree().addFile(ann(), "/FILE/Missing/x.txt", "x");
    tree().addFile(ann(), "/FILE/Missing/y.txt", "y");
    engine()->isInitOver.store(true);

    // 19: counted as done, the file is passed over without an alert.
    failPath(keyOf("/FILE/Mixed/b.txt"), 500);
    auto mixed = addJob("Mixed");
    download(mixed);
    EXPECT_EQ(mixed->status.load(), kOfflineJobDone);
    EXPECT_EQ(heldContent(keyOf("/FILE/Mixed/a.txt")), "a");
    EXPECT_FALSE(heldContent(keyOf("/FILE/Mixed/b.txt")));
    EXPECT_EQ(heldContent(keyOf("/FILE/Mixed/c.txt")), "c");
    EXPECT_TRUE(alertsShown().empty());

    // 9: the download stops in status 3 with the file still first in the list.
    const std::string y = keyOf("/FILE/Missing/y.txt");
    failPath(y, 404);
    auto missing = addJob("Missing");
    download(missing);
    EXPECT_EQ(missing->status.load(), kOfflineJobDownloading);
    EXPECT_FALSE(missing->isDownloading.load());
    ASSERT_EQ(missing->data->downloadNeedFileCount(), 1u);
    EXPECT_EQ(missing->data->firstDownloadNeedFile()->uk(), y);
    EXPECT_EQ(missing->data->downloadIndex.load(), 1);
    EXPECT_EQ(heldContent(keyOf("/FILE/Missing/x.txt")), "x");
    EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_file_not_exist")});
    EXPECT_EQ(savedRecords(OffLineBatchThread::kFolderStringsKey), "Mixed^^1^^0^^0,,,Missing^^3^^1^^2");
    EXPECT_FALSE(controller()->isOfflineDownloading.load());
}

TEST_F(FolderDownloadTest, AnEmptyFolderIsDoneAtOnceAndAMemoryWarningStopsAfterTheCurrentFile) {
    tree().addFolder(ann(), "/FOLDER/Empty");
    tree().addFile(ann(), "/FILE/Plans/a.txt", "a");
    tree().addFile(ann(), "/FILE/Plans/b.txt", "b");
    engine()->isInitOver.store(true);

    auto empty = addJob("Empty");
    download(empty);
    EXPECT_EQ(empty->status.load(), kOfflineJobDone);
    EXPECT_EQ(empty->data->mapKeys(), std::vector<std::string>{"/FOLDER/Empty"});
    EXPECT_EQ(savedRecords(OffLineBatchThread::kFolderStringsKey), "Empty^^1^^0^^0");

    // The warning arrives while the first file is fetched: that file is kept, the download stops
    // silently in status 3 with the file still first in the list.
    const std::string a = keyOf("/FILE/Plans/a.txt");
    auto engine = this->engine();
    server_->server().setRequestListener([engine, a](const emu::Request& request) {
        if (request.path == a) engine->isMemoryShort.store(true);
    });
    auto plans = addJob("Plans");
    download(plans);
    server_->server().setRequestListener(nullptr);
    EXPECT_EQ(plans->status.load(), kOfflineJobDownloading);
    EXPECT_FALSE(plans->isDownloading.load());
    EXPECT_EQ(heldContent(a), "a");
    ASSERT_EQ(plans->data->downloadNeedFileCount(), 2u);
    EXPECT_EQ(plans->data->firstDownloadNeedFile()->uk(), a);
    EXPECT_EQ(plans->data->downloadIndex.load(), 0);
    EXPECT_EQ(fileDownloads(), std::vector<std::string>{a});
    EXPECT_FALSE(controller()->isOfflineDownloading.load());
    EXPECT_TRUE(alertsShown().empty());

    // The next start clears the warning and finishes.
    download(plans);
    EXPECT_EQ(plans->status.load(), kOfflineJobDone);
    EXPECT_FALSE(engine->isMemoryShort.load());
    EXPECT_EQ(heldContent(keyOf("/FILE/Plans/b.txt")), "b");
}

TEST_F(FolderDownloadTest, SwitchingOffOrLosingTheNetworkDuringTheWalkEndsIt) {
    tree().addFile(ann(), "/FILE/Plans/top.txt", "top");
    tree().addFile(ann(), "/FILE/Plans/sub/deep/d.txt", "d");
    auto job = addJob("Plans");

    // Switched off: the walk ends at the next folder, silently, leaving status 2.
    server_->server().setRequestListener([job](const emu::Request& request) {
        if (request.path.rfind("/FOLDER/Plans/sub", 0) == 0) job->isDel.store(true);
    });
    download(job);
    server_->server().setRequestListener(nullptr);
    EXPECT_EQ(job->status.load(), kOfflineJobTodoMaking);
    EXPECT_TRUE(requestsTo("/FOLDER/Plans/sub/deep").empty());
    EXPECT_TRUE(fileDownloads().empty());
    EXPECT_TRUE(job->data->mapKeys().empty());
    EXPECT_FALSE(controller()->isOfflineDownloading.load());
    EXPECT_TRUE(alertsShown().empty());

    // The network lost: the walk fails, the job goes back to 0 with the network alert.
    auto again = addJob("Plans");
    server_->server().setRequestListener([](const emu::Request& request) {
        if (request.path.rfind("/FOLDER/Plans/sub", 0) == 0) CurrentNetworkStatus::setDebug(true);
    });
    download(again);
    server_->server().setRequestListener(nullptr);
    EXPECT_EQ(again->status.load(), kOfflineJobInit);
    EXPECT_TRUE(fileDownloads().empty());
    EXPECT_TRUE(again->data->mapKeys().empty());
    EXPECT_FALSE(controller()->isOfflineDownloading.load());
    EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_network_error")});
}

TEST_F(FolderDownloadTest, AWalkThatFailedAfterABackgroundVisitIsRepeatedAtOnce) {
    tree().addFile(ann(), "/FILE/Plans/sub/a.txt", "a");
    auto job = addJob("Plans");

    // A failed walk is reported as it is...
    failPath("/FOLDER/Plans/sub", 500, 1);
    download(job);
    EXPECT_EQ(job->status.load(), kOfflineJobInit);
    EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_network_error")});
    dismissAlerts();
    ui::ScreenInspector::clearAlertLog();

    // ...unless the application was in the background: then it runs again from a clean start.
    failPath("/FOLDER/Plans/sub", 500, 1);
    engine()->isLockScreen.store(true);
    download(job);
    EXPECT_EQ(job->status.load(), kOfflineJobDone);
    EXPECT_FALSE(engine()->isLockScreen.load());
    EXPECT_EQ(job->rightFilesArray.size(), 1u);
    EXPECT_EQ(heldContent(keyOf("/FILE/Plans/sub/a.txt")), "a");
    EXPECT_TRUE(alertsShown().empty());
}

TEST_F(FolderDownloadTest, ADoneJobResynchronisesChangedFilesAndDropsTheCopiesOfGoneOnes) {
    tree().addFile(ann(), "/FILE/Plans/keep.txt", "keep");
    tree().addFile(ann(), "/FILE/Plans/change.txt", "v1");
    tree().addFile(ann(), "/FILE/Plans/gone.txt", "gone");
    auto job = addJob("Plans");
    download(job);
    ASSERT_EQ(job->status.load(), kOfflineJobDone);
    const std::string change = keyOf("/FILE/Plans/change.txt");
    const std::string gone = keyOf("/FILE/Plans/gone.txt");
    const HeldFile goneFiles(gone);
    for (const auto& thumbnail : goneFiles.thumbnails) {
        ns::FileManager::createDirectory(thumbnail.substr(0, thumbnail.rfind('/')), true);
        ASSERT_TRUE(ns::FileManager::writeFile(thumbnail, std::string_view("jpg"), true));
    }

    tree().addFile(ann(), "/FILE/Plans/change.txt", "v2, longer");
    tree().setTimestamp(ann(), "/FILE/Plans/change.txt", 1'700'000'000'000);
    ASSERT_EQ(tree().remove(ann(), "/FILE/Plans/gone.txt", {}), emu::TreeError::None);
    server_->server().clearRequests();
    download(job);

    EXPECT_EQ(job->status.load(), kOfflineJobDone);
    EXPECT_EQ(fileDownloads(), std::vector<std::string>{change});
    EXPECT_EQ(heldContent(change), "v2, longer");
    EXPECT_EQ(heldContent(keyOf("/FILE/Plans/keep.txt")), "keep");
    EXPECT_FALSE(goneFiles.hasContent());
    EXPECT_FALSE(goneFiles.hasCommand());
    EXPECT_EQ(goneFiles.thumbnailCount(), 0);
    EXPECT_TRUE(job->data->mapEntry(gone));  // the entry stays
}

// A listing command of a folder whose records are the given files and folders.
std::shared_ptr<CloudServiceCommand> listingOf(const std::string& folder, const std::vector<std::string>& files,
                                               const std::vector<std::string>& folders = {}) {
    auto command = CommandFactory::makeLsCommand(folder);
    auto records = std::make_shared<CommandParameter::FileInfoList>();
    const auto add = [&](const std::string& uk, std::uint64_t type) {
        auto record = std::make_shared<fileInformation>();
        record->setUk(uk);
        record->setFileType(type);
        records->push_back(record);
    };
    for (const auto& uk : folders) add(uk, fileInformation::kFileTypeFolder);
    for (const auto& uk : files) add(uk, fileInformation::kFileTypeFile);
    command->outputParameter()->setFileInfo(records);
    command->setCommandRes(1);
    return command;
}

TEST_F(FolderDownloadTest, AHeldCopyOfAnOlderVersionIsFetchedAgainAlsoAfterTheHeldTreeIsRebuilt) {
    // The listings are merged before the files come: a file whose fetch was passed over keeps its
    // old copy under a listing that already names the new version. What the job's map keeps of a
    // held file, after a download and as a restart rebuilds it from the store, tells them apart.
    for (const char* path : {"/FILE/Plans/doc.txt", "/FILE/Plans/keep.txt"}) {
        tree().addFile(ann(), path, "v1");
        tree().setTimestamp(ann(), path, 1'600'000'000'000);
    }
    engine()->isInitOver.store(true);
    auto job = addJob("Plans");
    download(job);
    ASSERT_EQ(job->status.load(), kOfflineJobDone);
    const std::string doc = keyOf("/FILE/Plans/doc.txt");

    tree().addFile(ann(), "/FILE/Plans/doc.txt", "v2, longer");
    tree().setTimestamp(ann(), "/FILE/Plans/doc.txt", 1'700'000'000'000);
    failPath(doc, 500);
    download(job);
    ASSERT_EQ(job->status.load(), kOfflineJobDone);
    ASSERT_EQ(heldContent(doc), "v1");
    server_->server().clearFaults();

    for (const bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt ? "held tree rebuilt from the store" : "held tree of the download");
        if (rebuilt) {
            // As at a restart: the held tree comes back from the listing cache and the command files.
            auto folder = std::make_shared<fileInformation>();
            folder->setUk(std::string("/FOLDER/Plans"));
            folder->setFileType(fileInformation::kFileTypeFolder);
            job->data->clearMap();
            OffLineSetViewController::getElementALLFromLocalPath(folder, *job->data);
            ASSERT_TRUE(job->data->mapEntry(doc));
        }
        OffLineData& data = *job->data;
        OffLineData& dataNew = *job->dataNew;
        data.downloadInit();
        dataNew.clearMap();
        job->rightFilesArray.clear();
        ASSERT_EQ(controller()->getElementFromPathForDownload("/FOLDER/Plans", data, dataNew, *job), 1);
        std::vector<std::string> collected;
        for (const auto& file : data.downloadNeedFileSnapshot()) collected.push_back(file->uk().value_or(""));
        EXPECT_EQ(collected, std::vector<std::string>{doc});
    }
    server_->server().clearRequests();
    download(job);
    EXPECT_EQ(job->status.load(), kOfflineJobDone);
    EXPECT_EQ(fileDownloads(), std::vector<std::string>{doc});
    EXPECT_EQ(heldContent(doc), "v2, longer");
}

TEST_F(FolderDownloadTest, LeftoverCleanUpKeepsWhatALiveJobListsAndDeletesTheRestWithItsCommandFiles) {
    const std::string live1 = "/FILE/AAAAAAAAAAAAAAAAAAAAAAA";
    const std::string live2 = "/FILE/BBBBBBBBBBBBBBBBBBBBBBB";
    const std::string nestedKeep = "/FILE/nested/keep.txt";
    const std::string cmdNamed = "/FILE/report.cmd";
    const std::string liveShared = "/SHAREFILE/EEEEEEEEEEEEEEEEEEEEEEE";
    const std::string dormant = "/FILE/CCCCCCCCCCCCCCCCCCCCCCC";
    const std::string unlisted = "/FILE/DDDDDDDDDDDDDDDDDDDDDDD";
    const std::string nestedDrop = "/FILE/nested/drop.txt";
    const std::string wholeFolder = "/FILE/stale/only.txt";
    const std::string staleShared = "/SHAREFILE/FFFFFFFFFFFFFFFFFFFFFFF";
    const std::string briefCase = "/BRIEFCASE/GGGGGGGGGGGGGGGGGGGGGGG";

    auto engine = this->engine();
    addJob("Live");
    addJob("Team", JobObject::kFolderTypeShareFolder);
    addJob("Off")->isDel.store(true);
    engine->cmdConfig->saveCMDToLocal(listingOf("/FOLDER/Live", {live1, nestedKeep, cmdNamed}, {"/FOLDER/Live/sub"}),
                                      std::string("/FOLDER/Live"));
    engine->cmdConfig->saveCMDToLocal(listingOf("/FOLDER/Live/sub", {live2}), std::string("/FOLDER/Live/sub"));
    engine->cmdConfig->saveCMDToLocal(listingOf("/SHAREFOLDER/Team", {liveShared}), std::string("/SHAREFOLDER/Team"));
    engine->cmdConfig->saveCMDToLocal(listingOf("/FOLDER/Off", {dormant}), std::string("/FOLDER/Off"));

    const std::vector<std::string> kept = {live1, live2, nestedKeep, cmdNamed, liveShared, briefCase};
    const std::vector<std::string> deleted = {dormant, unlisted, nestedDrop, wholeFolder, staleShared};
    for (const auto& key : kept) HeldFile(key).plant();
    for (const auto& key : deleted) HeldFile(key).plant();

    engine->clearALLGoMiDataBeforeDownload();

    for (const auto& key : kept) {
        EXPECT_TRUE(HeldFile(key).hasContent()) << key;
        EXPECT_TRUE(HeldFile(key).hasCommand()) << key;
    }
    for (const auto& key : deleted) {
        EXPECT_FALSE(HeldFile(key).hasContent()) << key;
        EXPECT_FALSE(HeldFile(key).hasCommand()) << key;
    }
    EXPECT_FALSE(Path::fileExistsAtPath(*Path::getOffLineLocalPath(std::string("/FILE/stale"))));
    // The listing cache's own files stay.
    EXPECT_TRUE(engine->cmdConfig->getCMDFromLocal(std::string("/FOLDER/Off")));
}

TEST_F(FolderDownloadTest, FailureAlertsFollowTheTableOneAtATime) {
    auto engine = this->engine();
    struct Case {
        std::string code;
        const char* alertKey;  // nullptr: none, and the engine stays silent afterwards
    };
    const std::vector<Case> cases = {
        {"CSCRTNotExist_File", "offline_file_not_exist"},
        {"CSCRTNotExist_Folder", "offline_folder_not_exist"},
        {"9", "offline_folder_not_exist"},
        {"22", "offline_folder_not_exist"},
        {"SPACE_NOT_ENOUGH", "offline_not_enough_capacity2"},
        {"CSCRTOld_File", "offline_file_modiftied"},
        {"CSCRTFileCopyDest_File", "offline_file_modiftied"},
        {"CSCRTFileCopySource_File", "offline_file_modiftied"},
        {"19", "offline_network_error"},
        {"CurrentNetworkStatus.reachable == NO", "offline_network_error"},
        {"21", nullptr},
        {"16", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        engine->isShowDownloadFailedDialog.store(false);
        ui::ScreenInspector::clearAlertLog();
        engine->onDownloadFailed({c.code, "-[OffLineBatchThread onInit:OfflineEvent:]", "1"});
        EXPECT_TRUE(engine->isShowDownloadFailedDialog.load());
        if (!c.alertKey) {
            EXPECT_TRUE(alertsShown().empty());
            engine->onDownloadFailed({"19", "", "2"});
            EXPECT_TRUE(alertsShown().empty());
            continue;
        }
        EXPECT_EQ(alertsShown(), std::vector<std::string>{text(c.alertKey)});
        engine->onDownloadFailed({"CSCRTNotExist_File", "", "2"});
        EXPECT_EQ(alertsShown().size(), 1u);
        dismissAlerts();
        EXPECT_FALSE(engine->isShowDownloadFailedDialog.load());
        EXPECT_FALSE(engine->flag_offline_not_enough_capacity2.load());
    }

    // The capacity alert is shown once until it is dismissed.
    engine->isShowDownloadFailedDialog.store(false);
    engine->flag_offline_not_enough_capacity2.store(true);
    ui::ScreenInspector::clearAlertLog();
    engine->onDownloadFailed({"SPACE_NOT_ENOUGH", "", "3"});
    EXPECT_TRUE(alertsShown().empty());
    EXPECT_FALSE(engine->isShowDownloadFailedDialog.load());

    // With alerts held back nothing is up, so the next failure is not kept silent.
    engine->flag_offline_not_enough_capacity2.store(false);
    delegate_->setDisableAlert(true);
    engine->onDownloadFailed({"19", "", "4"});
    EXPECT_FALSE(engine->isShowDownloadFailedDialog.load());
    delegate_->setDisableAlert(false);
    engine->onDownloadFailed({"19", "", "5"});
    EXPECT_EQ(alertsShown(), std::vector<std::string>{text("offline_network_error")});
}

}  // namespace
}  // namespace offlinetest
