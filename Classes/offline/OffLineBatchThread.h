#pragma once
// OffLineBatchThread: the offline engine. It holds one job (JobObject) per top-level folder of My
// Folder and of the Shared Folder, switched on or off, and a batch thread that wakes every second
// and hands each job its next queued event (switch on, switch off, start download) to the handler
// of the job's status; a folder download runs inside its handler (OffLineBatchThread+Download).
// It owns the listing cache (cmdConfig), the virtual offline roots, the offline favourites and the
// briefcase lists (OffLineBatchThread+Roots), and saves the switched-on jobs as text records in
// the user defaults ("folderStrings", "sharefolderStrings", "myfolderTime").
//
// After every change the facade must see (start-up, a stored file, a cleared job, a rebuilt job
// list, the favourites, the briefcase, the update and delete lists an update check fills, the
// list of files still to download) the engine publishes a copy of its state into the data
// manager's OffLineStore (publishToStore()), from which the storage facade serves offline paths
// and draws the offline icons. The file loop of a download publishes (and saves the job records)
// after its first file, then at most every half second and whenever it ends, so that its work per
// file does not grow with the folder (OffLineBatchThread+Download.cpp).
//
// Threading: the flags are atomics. offlinelock (not recursive) guards targetList, cmdMyFolder,
// cmdShareFolder and every save of the job records and every clearing of a job; nothing holds it
// while waiting for the main thread. The batch thread calls the offline settings screen and
// onDownloadFailed on the main thread and waits, so the main thread never waits for the batch
// thread. stopBatch() lets the thread end after its pass; joinBatch() waits for that (sign-out,
// tests; never on the batch thread itself).
//
// Ownership: the data manager holds the engine (offlineThread); the app delegate drops it at
// sign-out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/offline/JobObject.h"
#include "Classes/offline/OffLineCMDConfig.h"

class CloudServiceCommand;
class OffLineSetViewController;
class fileInformation;
namespace ns::dispatch {
class Queue;
}

class OffLineBatchThread : public OfflineEngine, public std::enable_shared_from_this<OffLineBatchThread> {
public:
    using JobList = std::vector<std::shared_ptr<JobObject>>;
    using FileList = std::vector<std::shared_ptr<fileInformation>>;

    static constexpr const char* kFolderStringsKey = "folderStrings";
    static constexpr const char* kShareFolderStringsKey = "sharefolderStrings";
    static constexpr const char* kMyFolderTimeKey = "myfolderTime";
    static constexpr const char* kRecordFieldSeparator = "^^";
    static constexpr const char* kRecordSeparator = ",,,";
    static constexpr std::int64_t kReloadAlertTag = 111112;
    // Below this many MiB free a folder download does not start or go on.
    static constexpr double kFreeSpaceFloorMiB = 1024.0;
    static constexpr double kBatchInterval = 1.0;
    // The system name of the batch thread (what a process listing shows).
    static constexpr const char* kBatchThreadName = "offline-batch";

    // The engine of the signed-in session: the data manager's offlineThread, when it is one.
    static std::shared_ptr<OffLineBatchThread> current();

    // Creation: flags clear, no jobs, a new listing cache, the four roots, the briefcase list
    // read from the offline store. No thread runs until initThread().
    OffLineBatchThread();
    ~OffLineBatchThread() override;
    OffLineBatchThread(const OffLineBatchThread&) = delete;
    OffLineBatchThread& operator=(const OffLineBatchThread&) = delete;

    // ===== OffLineBatchThread.cpp: start-up, records, batch thread, handlers =====
    void initThread(bool isForceLogin) override;
    void runBatch();
    void stopBatch() override;
    void joinBatch();
    void batchThread();
    void doAction(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event);
    void onInit(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event);
    void onDone(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event);
    void onTodoMaking(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event);
    void onDownloading(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event);
    void onDiffMaking(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event);
    void onUpdating(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event);
    void onDeleting(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event);
    void onUpdateWait(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event);
    void onNoFreeSpace(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event);
    // Writes the records of the live jobs; the caller holds offlinelock. Nothing before the
    // first initThread() has finished.
    void saveJobToDisk();
    void saveJobToDiskHoldingLock() override;
    // Under offlinelock: the job's clearData, then saveJobToDisk.
    void clearJobDataAndSaveOEOff(const std::shared_ptr<JobObject>& job);
    // Alert callbacks (main thread): tag 111112 ends the process; any other tag clears
    // isShowDownloadFailedDialog.
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex);
    // The two record texts of the live jobs (My Folder, Shared Folder); the caller holds
    // offlinelock.
    std::pair<std::string, std::string> jobRecordTexts() const;
    // Reads status, index and count of the folder's record from the saved records, or nullopt.
    struct SavedRecord {
        std::int64_t status = 0;
        std::int64_t downloadIndex = 0;
        std::int64_t downloadCount = 0;
    };
    static std::optional<SavedRecord> findSavedRecord(const std::vector<std::string>& records,
                                                      const std::string& folderName);
    // Splits a saved text at every ",,,".
    static std::vector<std::string> splitRecords(const std::string& text);

    // ===== OffLineBatchThread+Download.cpp: the folder download =====
    // The procedure run by onInit/onDone/onDownloading for a start event in status s.
    void runFolderDownload(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event,
                           std::int64_t status, const char* handlerName);
    void clearALLGoMiDataBeforeDownload();
    void validListAddData(const std::string& folderPath, std::vector<std::string>& validList);
    // One failure alert at a time (main thread). report = {code, handler name, place}.
    void onDownloadFailed(const std::vector<std::string>& report);
    // Calls onDownloadFailed on the main thread and waits.
    void reportDownloadFailure(const std::string& code, const char* handlerName, int place);
    // The free space in MiB that the download holds against kFreeSpaceFloorMiB: the documents'
    // file system as StorageServiceLogic::getMBFreeDiskspace reads it (statvfs). Tests that must
    // play a full device install their own source (a disk cannot be filled on demand); an empty
    // function reads StorageServiceLogic's figure again. Any thread.
    static double freeSpaceMiB();
    static void setFreeSpaceSourceForTesting(std::function<double()> source);

    // ===== OffLineBatchThread+Roots.cpp: roots, favourites, briefcase, publishing =====
    std::shared_ptr<fileInformation> infoMyFolder() const { return infoMyFolder_; }
    std::shared_ptr<fileInformation> infoShareFolder() const { return infoShareFolder_; }
    std::shared_ptr<fileInformation> infoFvrtFolder() const { return infoFvrtFolder_; }
    std::shared_ptr<fileInformation> infoBriefCaseFolder() const { return infoBriefCaseFolder_; }
    // The favourites, built on first use.
    FileList fvrtFolderInfos();
    void refreshFvrtFolderInfos() override;
    void clearFvrtFolderInfos();
    std::shared_ptr<BriefCaseList> arrayBriefCase() const override;
    std::shared_ptr<BriefCaseList> arrayBriefCaseOnline() const override;
    void setBriefCaseLists(std::shared_ptr<BriefCaseList> arrayBriefCase,
                           std::shared_ptr<BriefCaseList> arrayBriefCaseOnline) override;
    bool isBriefCaseDownloading() const override { return isBriefCaseDownloading_.load(); }
    void setIsBriefCaseDownloading(bool value);
    // The serial queue "saveToBriefCaseThread", made on first use.
    std::shared_ptr<ns::dispatch::Queue> queueBriefCase();
    // Copies the jobs (with their update, delete and download lists), the root listings, the
    // roots, the favourites and the briefcase into the data manager's OffLineStore. Any thread;
    // takes offlinelock itself (never call it holding it).
    void publishToStore();
    // Gives the pages the allocator holds free back to the system (after a download, a check).
    static void releaseFreedMemory();

    // ===== OfflineEngine: what the frame asks =====
    void setIsLockScreen(bool value) override { isLockScreen.store(value); }
    void setIsMemoryShort(bool value) override { isMemoryShort.store(value); }
    // Raises isQuitting and stops the batch thread: waits for a pass that runs; a thread that
    // pauses between passes is let go (it holds nothing of the engine and ends when it wakes).
    void shutDown() override;
    void dropAllJobs() override;
    void switchOffRootJobs(std::int64_t folderType) override;

    // --- job list (guarded by offlinelock) ---
    JobList targetListCopy() const;

    // --- fields ---
    std::atomic<bool> isMemoryShort{false};
    // The application ends: the walk stops at its next folder, the file loop after its file.
    std::atomic<bool> isQuitting{false};
    std::atomic<bool> isLockScreen{false};
    std::atomic<bool> flag_offline_not_enough_capacity2{false};
    std::atomic<bool> batchFlag{false};
    std::atomic<bool> isShowDownloadFailedDialog{false};
    std::atomic<bool> isInitOver{false};
    mutable std::mutex offlinelock;
    JobList targetList;                                  // guarded by offlinelock
    std::shared_ptr<CloudServiceCommand> cmdMyFolder;    // guarded by offlinelock
    std::shared_ptr<CloudServiceCommand> cmdShareFolder; // guarded by offlinelock
    const std::shared_ptr<OffLineCMDConfig> cmdConfig = std::make_shared<OffLineCMDConfig>();

    // Ends the process (the reload alert dismissed); tests replace it.
    static std::function<void(int)>& exitProcess();

private:
    void buildRoots();
    void loadBriefCase();
    std::shared_ptr<OffLineSetViewController> senderOf(const std::shared_ptr<OfflineEventObject>& event) const;
    // The owner of the folder walkers for a start event: its sender, else the application's one
    // settings screen (a start event posted by another object still needs the walkers).
    std::shared_ptr<OffLineSetViewController> walkerOwnerOf(const std::shared_ptr<OfflineEventObject>& event) const;
    void refreshRow(const std::shared_ptr<OffLineSetViewController>& sender, const std::shared_ptr<JobObject>& job);
    // The row's refresh for a new count of the file loop: queued on the main thread, not waited
    // for, and not queued again while one is still waiting to run (it shows the job as it is when
    // it runs, so nothing is missed).
    void refreshProgress(const std::shared_ptr<OffLineSetViewController>& sender, const std::shared_ptr<JobObject>& job);
    // One row of the handler table: what the handler of `status` does with the event.
    enum class EventAction { Drop, Save, Clear, Download, RefreshOnly };
    void handleEvent(const std::shared_ptr<JobObject>& job, const std::shared_ptr<OfflineEventObject>& event,
                     std::int64_t status, const EventAction (&actions)[3], const char* handlerName);

    std::atomic<bool> isBriefCaseDownloading_{false};
    std::shared_ptr<fileInformation> infoMyFolder_;
    std::shared_ptr<fileInformation> infoShareFolder_;
    std::shared_ptr<fileInformation> infoFvrtFolder_;
    std::shared_ptr<fileInformation> infoBriefCaseFolder_;
    mutable std::mutex listsLock_;  // guards the fields below
    std::optional<FileList> fvrtFolderInfos_;
    std::shared_ptr<BriefCaseList> arrayBriefCase_ = std::make_shared<BriefCaseList>();
    std::shared_ptr<BriefCaseList> arrayBriefCaseOnline_ = std::make_shared<BriefCaseList>();
    std::shared_ptr<ns::dispatch::Queue> queueBriefCase_;
    // A refreshProgress block waits on the main queue (shared with the block, which may outlive
    // the engine).
    const std::shared_ptr<std::atomic<bool>> progressRefreshQueued_ = std::make_shared<std::atomic<bool>>(false);

    std::mutex threadLock_;  // guards batchThread_ and batchThreadRunning_
    std::thread batchThread_;
    // The batch thread has not yet decided to end (it decides under threadLock_).
    bool batchThreadRunning_ = false;
    // Raised by the thread as its last act (shared, so that it outlives the engine).
    std::shared_ptr<std::atomic<bool>> batchThreadEnded_;
    // Raised while the thread pauses between passes, holding nothing of the engine (shared, so
    // that it outlives the engine).
    std::shared_ptr<std::atomic<bool>> batchThreadPausing_;
};
