#pragma once
// What the data layer and the application frame ask of the offline mode (Classes/offline), which
// lies above them: the offline engine (OffLineBatchThread) and the offline access log (OffLineLog)
// seen through two small interfaces, and the factories through which the data manager creates
// them. The offline library installs the factories (OfflineModule::install()); without them (the
// data layer's own tests) the data manager has no engine and no log.
//
// BriefCaseList is the briefcase list shared by the engine, the facade's briefcase operations and
// the offline settings screen: the list object is also its lock.
//
// Threading: every member may be called from any thread unless it says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class fileInformation;

class BriefCaseList {
public:
    using Items = std::vector<std::shared_ptr<fileInformation>>;

    BriefCaseList() = default;
    explicit BriefCaseList(Items items) : items_(std::move(items)) {}
    BriefCaseList(const BriefCaseList&) = delete;
    BriefCaseList& operator=(const BriefCaseList&) = delete;

    // The list's lock; hold it around every use of items().
    std::mutex& lock() const { return lock_; }
    // The records, in the order they were added; the caller holds lock().
    Items& items() { return items_; }
    // A copy of the records, taken under the lock.
    Items snapshot() const {
        std::lock_guard<std::mutex> guard(lock_);
        return items_;
    }
    // Replaces the records, under the lock.
    void replace(Items items) {
        std::lock_guard<std::mutex> guard(lock_);
        items_ = std::move(items);
    }
    bool empty() const {
        std::lock_guard<std::mutex> guard(lock_);
        return items_.empty();
    }

private:
    mutable std::mutex lock_;
    Items items_;
};

// The offline engine as the data manager, the facade and the frame use it.
class OfflineEngine {
public:
    virtual ~OfflineEngine() = default;
    // Start after a sign-in (automatic sign-ins and the password change pass true).
    virtual void initThread(bool isForceLogin) = 0;
    // Asks the batch thread to end after its pass.
    virtual void stopBatch() = 0;
    // The application ends: a running download stops at its next folder or file, and the call
    // returns once the batch thread has ended (on the main thread it serves the main run loop
    // meanwhile). Nothing of the engine runs afterwards.
    virtual void shutDown() {}
    // Application entered the background / memory warning.
    virtual void setIsLockScreen(bool value) = 0;
    virtual void setIsMemoryShort(bool value) = 0;
    // Takes the engine's lock, saves the job records and releases the lock.
    virtual void saveJobToDiskHoldingLock() = 0;
    // Sign-out and the server's switch-off of offline use: every job is switched off, the job
    // list emptied, the listing cache cleared, the root listings and the favourites dropped.
    virtual void dropAllJobs() = 0;
    // The server withdrew offline use of one root (0 My Folder, 1 Shared Folder): every live job
    // of that root is switched off and "OEOFF_BUTTON" is posted for it.
    virtual void switchOffRootJobs(std::int64_t folderType) = 0;
    // The briefcase lists (never null).
    virtual std::shared_ptr<BriefCaseList> arrayBriefCase() const = 0;
    virtual std::shared_ptr<BriefCaseList> arrayBriefCaseOnline() const = 0;
    // Gives the engine new briefcase lists (sign-out, the briefcase policy switched off).
    virtual void setBriefCaseLists(std::shared_ptr<BriefCaseList> arrayBriefCase,
                                   std::shared_ptr<BriefCaseList> arrayBriefCaseOnline) = 0;
    virtual bool isBriefCaseDownloading() const = 0;
    // Rereads the favourite shortcuts of the offline store.
    virtual void refreshFvrtFolderInfos() = 0;
};

// The offline access log as the facade, the settings and the frame use it.
class OfflineAccessLog {
public:
    virtual ~OfflineAccessLog() = default;
    // Records an access to a file of the offline store under the given display path.
    virtual void createJsonAndSaveOfflineLogFP(const std::string& path) = 0;
    // Sends the queued records (the caller's thread; blocks while it sends).
    virtual void uploadLogic() = 0;
    // Empties the queue.
    virtual void deleteOfflineLogFile() = 0;
};

// The factories the offline library installs.
struct OfflineEngineHooks {
    std::function<std::shared_ptr<OfflineEngine>()> makeEngine;
    std::function<std::shared_ptr<OfflineAccessLog>()> makeLog;

    static void install(OfflineEngineHooks hooks);
    static OfflineEngineHooks installed();
};
