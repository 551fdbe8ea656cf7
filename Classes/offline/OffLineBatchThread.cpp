/*
 * Keeps one job per top-level offline folder and works off the jobs' events on a single background
 * thread. initThread builds the jobs from the root listings and the saved record texts, then
 * starts the thread. After each pause of kBatchInterval a pass takes one event per job, and
 * doAction picks the handler by the job's status; the active handlers pass a small action table to
 * handleEvent, which saves, clears, refreshes or downloads. offlinelock guards the job list and
 * the saves, threadLock_ the life of the thread, and publishToStore must run with offlinelock
 * free.
 */
#include "Classes/offline/OffLineBatchThread.h"

#include <pthread.h>

#include <cstdlib>
#include <utility>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/TabScreenViewController.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpRequest.h"

namespace {

constexpr const char* kMyFolderRoot = "/FOLDER";
constexpr const char* kShareFolderRoot = "/SHAREFOLDER";
constexpr const char* kOffLineBatchThreadUkKey = "uk";

// Set while an initThread() of any engine runs; a second start-up meanwhile returns at once.
std::atomic<bool>& startUpInProgress() {
    static std::atomic<bool> flag{false};
    return flag;
}

// Null as soon as one link of the chain is missing. The callers go on without it: initThread then
// treats the shared folders as not granted, and saveJobToDisk writes an expiry of 0.
std::shared_ptr<StorageServiceConfig> storageConfig() {
    auto client = commonAppDelegate::cloudSrv();
    auto adaptor = client ? client->storage() : nullptr;
    return adaptor ? adaptor->config() : nullptr;
}

// The stored listing of a tree root, or a fresh one (stored whatever its result). For My Folder
// the trash, the favourites and the my-slide folder are taken out of a fresh listing first.
std::shared_ptr<CloudServiceCommand> rootListing(const std::string& root, bool filterSpecialFolders) {
    // A stored listing is returned unfiltered, because a fresh one is filtered below before it is
    // written to the store.
    if (auto stored = CloudServiceCommand::read2CmdFromOffLine(root)) return stored;
    auto command = StorageServiceLogic::getFolderInfo(root, true, false);
    if (!command) return nullptr;
    if (filterSpecialFolders) {
        auto output = command->outputParameter();
        auto records = output ? output->fileInfo() : nullptr;
        if (records) {
            auto kept = std::make_shared<CommandParameter::FileInfoList>();
            for (const auto& record : *records) {
                const std::string uk = record ? record->uk().value_or("") : "";
                // The favourites folder must match exactly, the other two match anywhere in the
                // uk: "/FOLDER/.MySlide./A" is left out too. A null record reads as "" and is
                // kept, which is why the loops in initThread test for null.
                if (uk == "/FOLDER/.Favorite." || ns::containsString(uk, ".Trash.") ||
                    ns::containsString(uk, "/FOLDER/.MySlide."))
                    continue;
                kept->push_back(record);
            }
            output->setFileInfo(kept);
        }
    }
    command->write2FileFromOffLine(root);
    return command;
}

void applySavedRecord(JobObject& job, const OffLineBatchThread::SavedRecord& record) {
    job.status.store(record.status == kOfflineJobTodoMaking ? kOfflineJobInit : record.status);
    job.data->downloadIndex.store(record.downloadIndex);
    job.data->downloadCount.store(record.downloadCount);
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Creation

std::shared_ptr<OffLineBatchThread> OffLineBatchThread::current() {
    // Null without a data manager, and also when the session's engine is not of this class.
    auto manager = commonAppDelegate::calDataManger();
    return manager ? std::dynamic_pointer_cast<OffLineBatchThread>(manager->offlineThread()) : nullptr;
}

// The thread is not started here: weak_from_this(), on which batchThread depends, stays empty
// until a shared_ptr owns the engine. initThread starts it.
OffLineBatchThread::OffLineBatchThread() {
    buildRoots();
    loadBriefCase();
}

// Destroying a std::thread that is still joinable terminates the process, so joinBatch has to join
// or detach it before the members go.
OffLineBatchThread::~OffLineBatchThread() {
    stopBatch();
    joinBatch();
}

// Returned by reference, so another function can be put in place of std::exit.
std::function<void(int)>& OffLineBatchThread::exitProcess() {
    static std::function<void(int)> hook = [](int status) { std::exit(status); };
    return hook;
}

// ------------------------------------------------------------------------------------------------
// Start-up after a sign-in

void OffLineBatchThread::initThread(bool isForceLogin) {
    // exchange tests and sets in one step, so of two start-ups at the same moment only one gets
    // through. The flag is lowered at the end of this method; a return added in between would have
    // to lower it too.
    if (startUpInProgress().exchange(true)) return;

    // Jobs of an earlier start-up stop any download still running for them.
    {
        std::lock_guard<std::mutex> guard(offlinelock);
        // The batch thread may hold a job through its own pointer, so emptying the list alone
        // would not reach it. The file loop of the download looks at isDel after each file.
        for (const auto& job : targetList) job->isDel.store(true);
        targetList.clear();
        cmdMyFolder.reset();
        cmdShareFolder.reset();
    }
    commonAppDelegate::object()->setActiveDate(ns::Date::now());

    // The root listings: from the offline store, else fresh (outside the lock: they may wait for
    // the network and for the main thread).
    auto myFolder = rootListing(kMyFolderRoot, true);
    auto shareFolder = rootListing(kShareFolderRoot, false);

    auto defaults = ns::UserDefaults::standardUserDefaults();
    // A missing key is not the same as an empty text: with no job switched on in a tree, its text
    // is saved as "", and that raises no alert.
    const bool folderStringsMissing = defaults->objectForKey(kFolderStringsKey).isNull();
    const bool shareFolderStringsMissing = defaults->objectForKey(kShareFolderStringsKey).isNull();
    const bool reloadAlert = isForceLogin && (folderStringsMissing || shareFolderStringsMissing);
    if (reloadAlert) {
        // Both branches end the application: alertViewTag does so for this tag, and the other
        // branch covers an engine that has gone while the alert was up.
        std::weak_ptr<OffLineBatchThread> weak = weak_from_this();
        AlertView::alertWithTitle(std::nullopt, ns::localizedString("offline_reload_local_folder_settings"),
                                  std::vector<std::string>{}, std::vector<AlertView::Block>{},
                                  std::string("OK"), [weak] {
                                      if (auto self = weak.lock())
                                          self->alertViewTag(kReloadAlertTag, -1);
                                      else
                                          exitProcess()(0);
                                  });
    }
    const std::vector<std::string> myRecords =
        splitRecords(defaults->stringForKey(kFolderStringsKey).value_or(""));
    const std::vector<std::string> shareRecords =
        splitRecords(defaults->stringForKey(kShareFolderStringsKey).value_or(""));

    JobList jobs;
    // My Folder: one job per top-level folder except the memo and chat folders.
    {
        StorageServiceLogic::FileInfoList list;
        StorageServiceLogic::getFolderInfoFromCmd(myFolder, list);
        for (const auto& record : list) {
            if (!record || !record->isFolder()) continue;
            const std::string uk = record->uk().value_or("");
            if (uk == "/FOLDER/.MEMO." || ns::containsString(uk, "/.CHAT.")) continue;
            const std::string name = record->displayName().value_or("");
            auto job = JobObject::create();
            job->setFolderName(name);
            job->folderType.store(JobObject::kFolderTypeMyFolder);
            job->setInfoJobMyFolder(record);
            OffLineSetViewController::getElementALLFromLocalPath(record, *job->data);
            // Records are found by display name, not by uk, so a renamed folder finds none and
            // starts switched off in status init.
            if (auto saved = findSavedRecord(myRecords, name)) {
                job->isDel.store(false);
                applySavedRecord(*job, *saved);
            } else {
                job->isDel.store(true);
                job->status.store(kOfflineJobInit);
            }
            jobs.push_back(std::move(job));
        }
    }
    // Shared Folder: one job per top-level folder; the server's offline flag decides too.
    {
        auto config = storageConfig();
        // A non-zero disableOfflineShareFolder() counts as granted here. With 0, or without a
        // configuration, each shared job is switched off below, whatever its record or flag says.
        const bool shareGranted = config && config->disableOfflineShareFolder() != 0;
        StorageServiceLogic::FileInfoList list;
        StorageServiceLogic::getFolderInfoFromCmd(shareFolder, list);
        for (const auto& record : list) {
            if (!record || !record->isFolder()) continue;
            const std::string name = record->displayName().value_or("");
            auto job = JobObject::create();
            job->setFolderName(name);
            job->folderType.store(JobObject::kFolderTypeShareFolder);
            job->setInfoJob(record);
            OffLineSetViewController::getElementALLFromLocalPath(record, *job->data);
            // A saved record restores status and counts, but the server's flag decides on or off,
            // and the record changes how it is read: flag 1 means on with a record and off without
            // one, while 0 is off and 2 is on in both cases.
            if (auto saved = findSavedRecord(shareRecords, name)) {
                applySavedRecord(*job, *saved);
                job->isDel.store(record->offlineflg() == 0);
            } else {
                job->status.store(kOfflineJobInit);
                job->isDel.store(record->offlineflg() != 2);
            }
            if (!shareGranted) job->isDel.store(true);
            jobs.push_back(std::move(job));
        }
    }

    {
        // The jobs and the two listings they were built from change under one lock, so
        // publishToStore cannot pair new jobs with old listings.
        std::lock_guard<std::mutex> guard(offlinelock);
        targetList = std::move(jobs);
        cmdMyFolder = myFolder;
        cmdShareFolder = shareFolder;
        // With the reload alert up nothing is saved here, since a save would create the very keys
        // whose absence raised the alert.
        if (!reloadAlert) saveJobToDisk();
    }
    // Started only once the list is in place; the thread pauses before its first pass.
    runBatch();
    fvrtFolderInfos();  // the facade lists the favourites from the store: build them now
    publishToStore();

    // The offline expiry check of the screen in the selected right tab (the file browser), on the
    // main thread where the screens live.
    ns::performOnMain(
        [] {
            auto delegate = appDelegate;
            auto split = delegate ? delegate->varnholtSplitViewController : nullptr;
            if (auto screen = split ? split->selectedRightScreen() : nullptr) screen->isTurnOffFromTime();
        },
        true);
    if (auto config = storageConfig()) config->setIsCanCheckTimeMyFolder(true);
    if (auto screen = OffLineSetViewController::shared()) screen->startUpdateALLDataThread();

    startUpInProgress().store(false);
    // Until this is set saveJobToDisk returns at once, so events handled during a first start-up
    // leave the saved records alone.
    isInitOver.store(true);
}

// ------------------------------------------------------------------------------------------------
// Job records

std::vector<std::string> OffLineBatchThread::splitRecords(const std::string& text) {
    // An empty text gives no records rather than one empty record. With ",,," between records, as
    // jobRecordTexts writes it, "A^^0^^0^^0,,,B^^1^^2^^2" gives two; a separator at the very end
    // would add an empty last record, which findSavedRecord passes over.
    std::vector<std::string> records;
    if (text.empty()) return records;
    const std::string separator = kRecordSeparator;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string::npos) {
            records.push_back(text.substr(from));
            return records;
        }
        records.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
}

std::optional<OffLineBatchThread::SavedRecord> OffLineBatchThread::findSavedRecord(
    const std::vector<std::string>& records, const std::string& folderName) {
    const std::string separator = kRecordFieldSeparator;
    // The separator is part of the prefix, so the folder "Doc" does not match the record of
    // "Documents". The first matching record wins.
    const std::string prefix = folderName + separator;
    for (const std::string& record : records) {
        if (!ns::hasPrefix(record, prefix)) continue;
        // The fields after the name, each up to the next separator; a field that is missing
        // reads as 0.
        std::int64_t fields[3] = {0, 0, 0};
        // For "Docs^^3^^5^^12" reading begins at 4 + 2 = 6 and finds 3 up to position 7, then 5
        // from position 9, then 12 from position 12 to the end: status 3, download index 5, count
        // 12.
        std::size_t from = folderName.size() + separator.size();
        for (std::int64_t& field : fields) {
            // A record that ends in a separator leaves from equal to the size, which substr
            // accepts and answers with an empty view; only a larger value would throw.
            if (from > record.size()) break;
            const std::size_t at = record.find(separator, from);
            field = ns::integerValue(std::string_view(record).substr(
                from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + separator.size();
        }
        return SavedRecord{fields[0], fields[1], fields[2]};
    }
    return std::nullopt;
}

// Walks targetList without locking, so the caller must hold offlinelock. Switched-off jobs are
// left out, and for My Folder a missing record is what makes the job start switched off next time.
// The first text is for My Folder, the second takes every other folder type.
std::pair<std::string, std::string> OffLineBatchThread::jobRecordTexts() const {
    std::string texts[2];
    for (const auto& job : targetList) {
        if (job->isDel.load()) continue;
        std::string& text = texts[job->folderType.load() == JobObject::kFolderTypeMyFolder ? 0 : 1];
        // The order of the fields is the one findSavedRecord reads back: name, status, download
        // index, download count. A change here needs the same change there.
        const std::string record =
            ns::format("%@^^%ld^^%ld^^%ld", job->folderName(), job->status.load(),
                       job->data->downloadIndex.load(), job->data->downloadCount.load());
        text = text.empty() ? record : ns::format("%@,,,%@", text, record);
    }
    return {texts[0], texts[1]};
}

// The caller must hold offlinelock, because jobRecordTexts reads the list bare. Both texts are
// rewritten in full each time, so a job that was switched off disappears from them with the next
// save.
void OffLineBatchThread::saveJobToDisk() {
    if (!isInitOver.load()) return;
    const auto [myFolderText, shareFolderText] = jobRecordTexts();
    auto config = storageConfig();
    const double expiry = config ? config->disapperTimeMyFolder().secondsSince1970 : 0.0;
    auto delegate = commonAppDelegate::object();
    delegate->setCommonStandardUserDefaultsObject(ns::Value(myFolderText), kFolderStringsKey);
    delegate->setCommonStandardUserDefaultsObject(ns::Value(shareFolderText), kShareFolderStringsKey);
    delegate->setCommonStandardUserDefaultsObject(ns::Value(ns::format("%f", expiry)), kMyFolderTimeKey);
}

// For callers that do not hold offlinelock yet; calling it with the lock held would block for
// good, as the mutex is not recursive.
void OffLineBatchThread::saveJobToDiskHoldingLock() {
    std::lock_guard<std::mutex> guard(offlinelock);
    saveJobToDisk();
}

// Clearing and saving share one lock, so no other save can fall between them. publishToStore comes
// after the braces because it takes offlinelock itself.
void OffLineBatchThread::clearJobDataAndSaveOEOff(const std::shared_ptr<JobObject>& job) {
    {
        std::lock_guard<std::mutex> guard(offlinelock);
        job->clearData();
        saveJobToDisk();
    }
    publishToStore();
}

OffLineBatchThread::JobList OffLineBatchThread::targetListCopy() const {
    // Callers walk the copy without the lock. Its pointers keep the jobs alive even when the
    // engine's list is emptied meanwhile, so a walker should look at isDel.
    std::lock_guard<std::mutex> guard(offlinelock);
    return targetList;
}

// ------------------------------------------------------------------------------------------------
// What the frame asks at sign-out and on the server's policy changes

void OffLineBatchThread::dropAllJobs() {
    {
        // isDel is set before the list is emptied, so that a download still holding one of these
        // jobs ends. saveJobToDisk is not called here: with an empty list it would overwrite both
        // record texts with empty ones.
        std::lock_guard<std::mutex> guard(offlinelock);
        for (const auto& job : targetList) job->isDel.store(true);
        targetList.clear();
        cmdMyFolder.reset();
        cmdShareFolder.reset();
    }
    cmdConfig->clearALLData();
    clearFvrtFolderInfos();
    // Last, because it copies what the steps above have emptied: the store then shows no jobs, no
    // root listings and no favourites.
    publishToStore();
}

void OffLineBatchThread::switchOffRootJobs(std::int64_t folderType) {
    const std::string root = folderType == JobObject::kFolderTypeMyFolder ? "/FOLDER/" : "/SHAREFOLDER/";
    // A copy is walked so that offlinelock is free while the notifications are posted and an
    // observer may take it. Jobs that are already off are passed over and post nothing a second
    // time.
    for (const auto& job : targetListCopy()) {
        if (job->folderType.load() != folderType || job->isDel.load()) continue;
        job->isDel.store(true);
        const std::string name = job->folderName();
        // The uk is put together from the root and the display name, "/FOLDER/Docs" for a job
        // named "Docs" in My Folder. The method saves no records itself.
        ns::NotificationCenter::defaultCenter().post(
            JobObject::kOffNotification, nullptr,
            ns::Value::dictionary({{"filename", ns::Value(name)}, {"uk", ns::Value(root + name)}}));
    }
    publishToStore();
}

// ------------------------------------------------------------------------------------------------
// The batch thread

void OffLineBatchThread::runBatch() {
    std::lock_guard<std::mutex> guard(threadLock_);
    // batchFlag says that a thread is wanted, batchThreadRunning_ that one has not yet decided to
    // end. Raising the flag is enough while the second holds; a new thread is needed only when
    // both were false.
    if (batchFlag.exchange(true)) return;
    // A thread told to stop that has not yet ended its pass sees the flag raised again and goes
    // on: still one thread.
    if (batchThreadRunning_) return;
    if (batchThread_.joinable()) batchThread_.join();  // it decided to end under this lock
    batchThreadRunning_ = true;
    // Each thread gets flags of its own, held by shared pointers: a detached thread can still
    // write to its pair after the engine has gone, and cannot disturb the pair of a later thread.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    batchThreadEnded_ = ended;
    batchThreadPausing_ = std::make_shared<std::atomic<bool>>(false);
    // The engine outlives the thread: its destructor joins it (or, when the thread itself let go
    // of the last reference, detaches it, and the thread touches the engine no more).
    batchThread_ = std::thread([this, ended] {
        batchThread();
        ended->store(true);
    });
}

void OffLineBatchThread::stopBatch() {
    // Does not wait. A pass under way still goes through all its jobs, and the thread ends when it
    // next checks the flag under threadLock_.
    batchFlag.store(false);
}

void OffLineBatchThread::shutDown() {
    // Set before the thread is waited for, because the download looks at it after the walk and
    // after each file; without it the join could last for the rest of a folder.
    isQuitting.store(true);
    stopBatch();
    {
        // A pause lasts kBatchInterval; the application's end does not wait for it.
        std::lock_guard<std::mutex> guard(threadLock_);
        if (batchThread_.joinable() && batchThreadPausing_ && batchThreadPausing_->load() &&
            batchThread_.get_id() != std::this_thread::get_id()) {
            // Detached rather than joined: when its pause is over, the thread finds the flag
            // lowered or the engine gone and ends by itself.
            batchThread_.detach();
            return;
        }
    }
    joinBatch();
}

void OffLineBatchThread::joinBatch() {
    // The thread object is moved out under the lock and joined after its release. A thread that is
    // ending takes threadLock_ to clear batchThreadRunning_, so joining with the lock held would
    // leave both waiting for each other.
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
    {
        std::lock_guard<std::mutex> guard(threadLock_);
        // Nothing to wait for when no thread was started or an earlier call has already joined or
        // detached it; the destructor may thus follow shutDown.
        if (!batchThread_.joinable()) return;
        if (batchThread_.get_id() == std::this_thread::get_id()) {
            // The engine goes from its own batch thread, which ended a pass holding the last
            // reference.
            batchThread_.detach();
            return;
        }
        thread = std::move(batchThread_);
        ended = batchThreadEnded_;
    }
    // The thread may be waiting for the main thread (a row refresh, a failure alert): the main
    // thread keeps serving it until it has ended.
    if (ns::RunLoop::isMainThread()) {
        while (ended && !ended->load()) ns::RunLoop::current().runUntil(ns::now() + 0.01);
    }
    thread.join();
}

void OffLineBatchThread::batchThread() {
    pthread_setname_np(pthread_self(), kBatchThreadName);
    // The folder download fetches file after file and waits for each: its requests run here.
    ns::net::HttpRequest::setCallingThreadRunsTransfers(true);
    const std::weak_ptr<OffLineBatchThread> weak = weak_from_this();
    std::shared_ptr<std::atomic<bool>> pausing;
    {
        std::lock_guard<std::mutex> guard(threadLock_);
        // stopBatch may have come before the thread got this far. Clearing batchThreadRunning_
        // under the lock lets the next runBatch start a fresh thread.
        if (!batchFlag.load()) {
            batchThreadRunning_ = false;
            return;
        }
        pausing = batchThreadPausing_;
    }
    for (;;) {
        // True only around the sleep, when the thread holds no engine and does no work; shutDown
        // takes it as leave to detach.
        pausing->store(true);
        ns::sleepFor(kBatchInterval);
        pausing->store(false);
        bool goOn = false;
        {
            // The thread holds the engine during a pass only, so that an engine dropped between
            // passes goes at once; its destructor then waits for this thread to see it gone.
            auto self = weak.lock();
            if (!self) return;
            if (batchFlag.load()) {
                // At most one event per job in a pass, and doAction passes over a job without one.
                // A folder download runs inside this loop, so the other jobs wait until it ends.
                for (const auto& job : targetListCopy()) doAction(job, job->getNextEvent());
            }
            // The decision to end and the clearing of batchThreadRunning_ fall under one lock, so
            // runBatch either raises the flag in time or sees that it needs a new thread. The
            // guard is declared after self and is therefore released first: if self is the last
            // reference, the destructor that follows takes threadLock_ again in joinBatch.
            std::lock_guard<std::mutex> guard(threadLock_);
            goOn = batchFlag.load();
            if (!goOn) batchThreadRunning_ = false;
        }
        // The engine may be gone now: only locals from here on.
        if (!goOn) return;
    }
}

void OffLineBatchThread::doAction(const std::shared_ptr<JobObject>& job,
                                  const std::shared_ptr<OfflineEventObject>& event) {
    if (!job || !event) return;
    // The status chooses only the handler; handleEvent compares it once more, since another thread
    // may change it in between.
    switch (job->status.load()) {
        case kOfflineJobInit:
            onInit(job, event);
            break;
        case kOfflineJobDone:
            onDone(job, event);
            break;
        case kOfflineJobTodoMaking:
            onTodoMaking(job, event);
            break;
        case kOfflineJobDownloading:
            onDownloading(job, event);
            break;
        case kOfflineJobDiffMaking:
            onDiffMaking(job, event);
            break;
        case kOfflineJobUpdating:
            onUpdating(job, event);
            break;
        case kOfflineJobDeleting:
            onDeleting(job, event);
            break;
        case kOfflineJobUpdateWait:
            onUpdateWait(job, event);
            break;
        case kOfflineJobNoFreeSpace:
            onNoFreeSpace(job, event);
            break;
        default:
            break;  // an unknown status drops the event
    }
}

// ------------------------------------------------------------------------------------------------
// The handlers. Columns: switch on, switch off, start download.

void OffLineBatchThread::onInit(const std::shared_ptr<JobObject>& job,
                                const std::shared_ptr<OfflineEventObject>& event) {
    // Switching on saves the record and starts no download; that takes a start event of its own.
    static constexpr EventAction actions[3] = {EventAction::Save, EventAction::Clear, EventAction::Download};
    handleEvent(job, event, kOfflineJobInit, actions, "-[OffLineBatchThread onInit:OfflineEvent:]");
}

void OffLineBatchThread::onDone(const std::shared_ptr<JobObject>& job,
                                const std::shared_ptr<OfflineEventObject>& event) {
    // A finished job has nothing to gain from being switched on again, but a start event runs the
    // whole download anew.
    static constexpr EventAction actions[3] = {EventAction::Drop, EventAction::Clear, EventAction::Download};
    handleEvent(job, event, kOfflineJobDone, actions, "-[OffLineBatchThread onDone:OfflineEvent:]");
}

void OffLineBatchThread::onTodoMaking(const std::shared_ptr<JobObject>& job,
                                      const std::shared_ptr<OfflineEventObject>& event) {
    // Only a switch-off counts while the list of files is being made.
    static constexpr EventAction actions[3] = {EventAction::Drop, EventAction::Clear, EventAction::Drop};
    handleEvent(job, event, kOfflineJobTodoMaking, actions,
                "-[OffLineBatchThread onTodoMaking:OfflineEvent:]");
}

void OffLineBatchThread::onDownloading(const std::shared_ptr<JobObject>& job,
                                       const std::shared_ptr<OfflineEventObject>& event) {
    // A running download blocks the batch thread, so an event handled in this status meets a
    // download that stopped early, after a failed file for example. A start event then walks the
    // folder again and fetches what is still needed.
    static constexpr EventAction actions[3] = {EventAction::RefreshOnly, EventAction::Clear,
                                               EventAction::Download};
    handleEvent(job, event, kOfflineJobDownloading, actions,
                "-[OffLineBatchThread onDownloading:OfflineEvent:]");
}

// Statuses 4 to 8 come only from stored records; they drop every event.
void OffLineBatchThread::onDiffMaking(const std::shared_ptr<JobObject>&,
                                      const std::shared_ptr<OfflineEventObject>&) {}
void OffLineBatchThread::onUpdating(const std::shared_ptr<JobObject>&,
                                    const std::shared_ptr<OfflineEventObject>&) {}
void OffLineBatchThread::onDeleting(const std::shared_ptr<JobObject>&,
                                    const std::shared_ptr<OfflineEventObject>&) {}
void OffLineBatchThread::onUpdateWait(const std::shared_ptr<JobObject>&,
                                      const std::shared_ptr<OfflineEventObject>&) {}
void OffLineBatchThread::onNoFreeSpace(const std::shared_ptr<JobObject>&,
                                       const std::shared_ptr<OfflineEventObject>&) {}

void OffLineBatchThread::handleEvent(const std::shared_ptr<JobObject>& job,
                                     const std::shared_ptr<OfflineEventObject>& event, std::int64_t status,
                                     const EventAction (&actions)[3], const char* handlerName) {
    const std::int32_t code = event->event.load();
    // The range check also protects the table access below: actions has three entries and is
    // indexed with code - 1, so the start event, the last code, reads actions[2].
    if (code < kOfflineEventSwitchOn || code > kOfflineEventStartDownload) return;
    const std::string* uk = event->userInfo[kOffLineBatchThreadUkKey].asString();
    // The job may have moved on (the update check) since the event was taken.
    if (job->status.load() != status) return;
    // Only the download needs the folder's uk; switching on or off works without it.
    if (code == kOfflineEventStartDownload && uk == nullptr) return;
    auto sender = senderOf(event);
    switch (actions[code - 1]) {
        case EventAction::Drop:
            return;
        case EventAction::Save: {
            {
                std::lock_guard<std::mutex> guard(offlinelock);
                saveJobToDisk();
            }
            publishToStore();
            refreshRow(sender, job);
            return;
        }
        case EventAction::Clear:
            clearJobDataAndSaveOEOff(job);
            refreshRow(sender, job);
            return;
        case EventAction::RefreshOnly:
            refreshRow(sender, job);
            return;
        case EventAction::Download:
            runFolderDownload(job, event, status, handlerName);
            return;
    }
}

// ------------------------------------------------------------------------------------------------
// Alerts and the screen

void OffLineBatchThread::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    (void)buttonIndex;
    // The reload alert's tag ends the application. Any other tag, such as the 0 that
    // onDownloadFailed passes, reopens the way for the next failure alert, which stays silent
    // while the flag is set.
    if (tag == kReloadAlertTag) {
        exitProcess()(0);
        return;
    }
    isShowDownloadFailedDialog.store(false);
}

std::shared_ptr<OffLineSetViewController> OffLineBatchThread::senderOf(
    const std::shared_ptr<OfflineEventObject>& event) const {
    // Null when the event was posted by something other than a settings screen; the refreshes
    // accept that and do nothing.
    return event ? OffLineSetViewController::instanceForObject(event->object.load()) : nullptr;
}

std::shared_ptr<OffLineSetViewController> OffLineBatchThread::walkerOwnerOf(
    const std::shared_ptr<OfflineEventObject>& event) const {
    if (auto sender = senderOf(event)) return sender;
    // Only a start event falls back on the shared screen, because a download cannot run without a
    // walker. Even this may be null, and the walk then counts as not run.
    if (event && event->event.load() == kOfflineEventStartDownload) return OffLineSetViewController::shared();
    return nullptr;
}

void OffLineBatchThread::refreshRow(const std::shared_ptr<OffLineSetViewController>& sender,
                                    const std::shared_ptr<JobObject>& job) {
    if (!sender) return;
    // Waits until the main thread has redrawn the row. It must not be called with offlinelock
    // held: if the main thread were waiting for that lock, neither would go on.
    ns::performOnMain([sender, job] { sender->ChangeLabelStatus(job); }, true);
}

void OffLineBatchThread::refreshProgress(const std::shared_ptr<OffLineSetViewController>& sender,
                                         const std::shared_ptr<JobObject>& job) {
    // The sender is tested first, so the flag is never raised without a block that lowers it
    // again. While one refresh is queued further calls return at once, and that refresh shows the
    // count as it stands when it runs.
    if (!sender || progressRefreshQueued_->exchange(true)) return;
    ns::performOnMain(
        [queued = progressRefreshQueued_, sender, job] {
            // Lowered before the row is drawn: a count that changes during the drawing can then
            // queue another refresh instead of being missed. The flag is captured as a shared
            // pointer, so the block does not need the engine to be alive.
            queued->store(false);
            sender->ChangeLabelStatus(job);
        },
        false);
}
