// The folder download of the offline engine: what a job does with a start event in status 0, 1
// or 3. It checks the network and the free space, lists the job's folder, clears the offline
// store of files that no switched-on job needs, walks the folder tree on the server (through the
// offline settings controller's walkers), merges the walk into the job's held data, deletes held
// files that are gone and then fetches the collected files one by one. Failures end as one alert
// at a time (onDownloadFailed).
//
// What the file loop does per file does not grow with the folder: the row is told of the new
// count by a refresh queued on the main thread (one at a time, not waited for), and the job
// records and the published store follow after the first file, then at most every
// kFileLoopBookkeepingInterval seconds, and always when the loop ends, however it ends. A held
// file counts by its copy and command file, which the next walk finds, so records a little
// behind lose nothing on a kill: a restart resumes from the held files and fetches the rest.
//
// Threading: runFolderDownload runs on the batch thread and blocks it; the refreshes at the
// steps and the failure reports run on the main thread while the batch thread waits, so
// offlinelock is taken only around the saves and the clearing of a switched-off job's list,
// never across a wait.
#include <malloc.h>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/frame/AlertView.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/RunLoop.h"

namespace {

namespace R = CloudServiceResult;

// Failure codes of the download.
constexpr const char* kCodeNoNetwork = "CurrentNetworkStatus.reachable == NO";
constexpr const char* kCodeSpaceNotEnough = "SPACE_NOT_ENOUGH";
constexpr const char* kCodeFolderNotExist = "CSCRTNotExist_Folder";
constexpr const char* kCodeFileNotExist = "CSCRTNotExist_File";
constexpr const char* kCodeOldFile = "CSCRTOld_File";
constexpr const char* kCodeCopyDestFile = "CSCRTFileCopyDest_File";
constexpr const char* kCodeCopySourceFile = "CSCRTFileCopySource_File";
// A listing that could not be read or a tree that cannot be walked (a folder inside itself, no end).
constexpr const char* kCodeUnreadableListing = "CSCRTUnreadable_Listing";

// Places of the failures inside the procedure, for the report's third text.
enum FailurePlace : int {
    kPlaceNetwork = 1,
    kPlaceSpaceBeforeWalk = 2,
    kPlaceFolderListing = 3,
    kPlaceWalk = 4,
    kPlaceFile = 5,
    kPlaceSpaceAfterFile = 6,
    kPlaceSpaceForFile = 7,
    kPlaceSpaceInFile = 8,
    kPlaceSpaceForListing = 9,
};

constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// The file loop saves the job records and publishes the store at most this often (seconds).
constexpr double kFileLoopBookkeepingInterval = 0.5;

// The alert's cancel button; the literal text, not a key.
constexpr const char* kAlertButtonOK = "OK";

std::mutex& freeSpaceLock() {
    static std::mutex lock;
    return lock;
}

std::function<double()>& freeSpaceSource() {
    static std::function<double()> source;
    return source;
}

std::string escapedPath(const std::string& path) {
    return Path::urlPathFromPath(path).value_or(path);
}

std::string resultText(std::int64_t result) {
    return std::to_string(static_cast<long>(result));
}

// The code of a failed folder listing or walk.
std::string walkFailureCode(std::int64_t result) {
    if (result == R::kNotFound) return kCodeFolderNotExist;
    if (result == OffLineSetViewController::kWalkRefused) return kCodeUnreadableListing;
    if (result == R::kConflict) return kCodeOldFile;
    return resultText(result);
}

// The code of a failed file download.
std::string fileFailureCode(std::int64_t result) {
    switch (result) {
        case R::kNotFound:
            return kCodeFileNotExist;
        case R::kCopyDestBusy:
            return kCodeCopyDestFile;
        case R::kCopySourceBusy:
            return kCodeCopySourceFile;
        case R::kConflict:
            return kCodeOldFile;
        default:
            return resultText(result);
    }
}

// The key of an entry of the offline store's file folders: a command file "<name>.cmd" belongs to
// the key "<name>"; a content file whose name had to be changed so as not to end in ".cmd"
// ("x.cmd_") comes back to its server name ("x.cmd").
std::string keyNameOfStoreEntry(const std::string& entry, bool isFolder) {
    if (!isFolder && ns::hasSuffix(entry, ".cmd")) return entry.substr(0, entry.size() - 4);
    const auto mark = entry.rfind(".cmd_");
    if (mark != std::string::npos && entry.find_first_not_of('_', mark + 4) == std::string::npos)
        return entry.substr(0, entry.size() - 1);
    return entry;
}

bool anyKeyBelow(const std::set<std::string>& valid, const std::string& prefix) {
    auto at = valid.lower_bound(prefix);
    return at != valid.end() && ns::hasPrefix(*at, prefix);
}

// Deletes, below the folder of the offline store that holds the keys beginning with keyPrefix,
// every file whose key is not valid (its command file with it). A folder is walked into when a
// valid key lies beneath it and deleted whole when none does.
void sweepStoreFolder(const std::string& folder, const std::string& keyPrefix, const std::set<std::string>& valid) {
    const auto entries = Path::contentsOfDirectoryAtPath(folder);
    if (!entries) return;
    for (const std::string& entry : *entries) {
        const std::string local = folder + "/" + entry;
        const bool isFolder = Path::isDirectory(local);
        const std::string key = keyPrefix + keyNameOfStoreEntry(entry, isFolder);
        if (isFolder) {
            if (anyKeyBelow(valid, key + "/")) {
                sweepStoreFolder(local, key + "/", valid);
                continue;
            }
            if (valid.count(key)) continue;
        } else if (valid.count(key)) {
            continue;
        }
        Path::deleteFile(local);
    }
}

}  // namespace

double OffLineBatchThread::freeSpaceMiB() {
    std::function<double()> source;
    {
        std::lock_guard<std::mutex> guard(freeSpaceLock());
        source = freeSpaceSource();
    }
    if (source) return source();
    return static_cast<double>(StorageServiceLogic::getMBFreeDiskspace());
}

void OffLineBatchThread::setFreeSpaceSourceForTesting(std::function<double()> source) {
    std::lock_guard<std::mutex> guard(freeSpaceLock());
    freeSpaceSource() = std::move(source);
}

void OffLineBatchThread::runFolderDownload(const std::shared_ptr<JobObject>& job,
                                           const std::shared_ptr<OfflineEventObject>& event, std::int64_t status,
                                           const char* handlerName) {
    if (!job || !event) return;
    isMemoryShort.store(false);
    // The sender's row is refreshed; the walkers run on the sender or, for a start event that
    // another object posted, on the application's settings screen, which is then also the one
    // whose update check must keep off the job while the download runs.
    const auto sender = senderOf(event);
    const auto walker = walkerOwnerOf(event);
    const ns::Value& ukValue = event->userInfo["uk"];
    if (!ukValue.isString() || job->status.load() != status) return;
    const std::string keyPath = ukValue.stringValue();
    auto& data = *job->data;
    auto& dataNew = *job->dataNew;
    const auto endDownloading = [&] {
        if (walker) walker->setIsOfflineDownloading(false);
    };

    // 1. The device must be able to reach the server and hold the folder.
    if (!CurrentNetworkStatus::reachable()) {
        reportDownloadFailure(kCodeNoNetwork, handlerName, kPlaceNetwork);
        return;
    }
    if (freeSpaceMiB() < kFreeSpaceFloorMiB) {
        reportDownloadFailure(kCodeSpaceNotEnough, handlerName, kPlaceSpaceBeforeWalk);
        return;
    }

    // 2. The folder must still be there. Its records are not used: the listing goes at once
    // rather than staying beside the walk's own listing of the folder to the end of the download.
    const std::string escapedKeyPath = escapedPath(keyPath);
    const std::int64_t listed = [&] {
        const auto listing = StorageServiceLogic::getFolderInfo(escapedKeyPath, true, false);
        return listing ? listing->commandRes() : R::kNotRun;
    }();
    if (listed != R::kSuccess) {
        reportDownloadFailure(listed == R::kNotFound ? kCodeFolderNotExist : resultText(listed), handlerName,
                              kPlaceFolderListing);
        return;
    }

    // 3. Preparation: the old walk's traces go.
    job->status.store(kOfflineJobTodoMaking);
    refreshRow(sender, job);
    data.downloadInit();
    if (walker) walker->setIsOfflineDownloading(true);
    clearALLGoMiDataBeforeDownload();
    dataNew.clearMap();
    cmdConfig->deleteCMDFromLocal(escapedKeyPath);
    job->rightFilesArray.clear();
    publishToStore();

    // 4. The walk; one that failed while the application was away is run again from a clean start.
    const auto walk = [&]() -> std::int64_t {
        return walker ? walker->getElementFromPathForDownload(keyPath, data, dataNew, *job) : R::kNotRun;
    };
    std::int64_t walked = walk();
    while (walked != R::kSuccess && isLockScreen.load() && !job->isDel.load()) {
        isLockScreen.store(false);
        data.downloadInit();
        dataNew.clearMap();
        job->rightFilesArray.clear();
        walked = walk();
    }
    // The walk filled the list of files to download, whatever comes next.
    publishToStore();
    if (job->isDel.load() || isQuitting.load()) {
        endDownloading();
        return;
    }
    if (walked != R::kSuccess) {
        job->status.store(kOfflineJobInit);
        refreshRow(sender, job);
        if (walked == OffLineSetViewController::kWalkNoSpace) {
            reportDownloadFailure(kCodeSpaceNotEnough, handlerName, kPlaceSpaceForListing);
        } else {
            reportDownloadFailure(walkFailureCode(walked), handlerName, kPlaceWalk);
        }
        endDownloading();
        return;
    }

    // 5. Merge: the fresh listings replace the held ones; files gone from the server go.
    data.clearALLUpdateOrDeleteFiles();
    data.mergeMap(dataNew.fileMapSnapshot());
    job->clearFilesAfterDownloadFinish();
    dataNew.clearMap();
    publishToStore();

    // 6. The files, one by one (see the top of this file for what follows each).
    job->status.store(kOfflineJobDownloading);
    job->isDownloading.store(true);
    refreshRow(sender, job);
    std::optional<double> lastBookkeeping;
    const auto saveAndPublish = [&] {
        {
            std::lock_guard<std::mutex> guard(offlinelock);
            saveJobToDisk();
        }
        publishToStore();
        lastBookkeeping = ns::now();
    };
    // Every end of the loop but the switch-off leaves the records and the store up to date.
    const auto stopFileLoop = [&] {
        job->isDownloading.store(false);
        saveAndPublish();
        refreshRow(sender, job);
    };
    while (data.downloadNeedFileCount() > 0) {
        isLockScreen.store(false);
        const auto file = data.firstDownloadNeedFile();
        const std::string uk = file ? file->uk().value_or("") : std::string();
        // A file whose listed size would take the device below the floor is not begun.
        const double listedMiB = file ? static_cast<double>(file->fileSize()) / kBytesPerMiB : 0.0;
        if (freeSpaceMiB() - listedMiB < kFreeSpaceFloorMiB) {
            stopFileLoop();
            reportDownloadFailure(kCodeSpaceNotEnough, handlerName, kPlaceSpaceForFile);
            endDownloading();
            return;
        }
        OffLineData::deleteThumbnails(uk);
        const auto fetch = [&]() -> std::int64_t {
            return walker && file ? walker->startDownFile(file, data) : R::kNotRun;
        };
        std::int64_t fetched = fetch();
        while (isLockScreen.load() && fetched != R::kSuccess) {
            isLockScreen.store(false);
            fetched = fetch();
        }
        // A server error counts as done: the file is passed over.
        if (fetched != R::kSuccess && fetched != R::kServerError) {
            stopFileLoop();
            // A download that the floor stopped inside the file (see OfflineModule) is a space failure.
            if (freeSpaceMiB() < kFreeSpaceFloorMiB) {
                reportDownloadFailure(kCodeSpaceNotEnough, handlerName, kPlaceSpaceInFile);
            } else {
                reportDownloadFailure(fileFailureCode(fetched), handlerName, kPlaceFile);
            }
            endDownloading();
            return;
        }
        if (isMemoryShort.load() || isQuitting.load()) {
            stopFileLoop();
            endDownloading();
            return;
        }
        data.downloadIndex.fetch_add(1);
        refreshProgress(sender, job);
        if (job->isDel.load()) {
            job->isDownloading.store(false);
            {
                std::lock_guard<std::mutex> guard(offlinelock);
                data.downloadInit();
            }
            publishToStore();
            refreshRow(sender, job);
            endDownloading();
            return;
        }
        data.removeFirstDownloadNeedFile();
        // A stored file and the shorter list alike (a passed-over file leaves the list too).
        if (!lastBookkeeping || ns::now() - *lastBookkeeping >= kFileLoopBookkeepingInterval) saveAndPublish();
        if (freeSpaceMiB() < kFreeSpaceFloorMiB) {
            stopFileLoop();
            reportDownloadFailure(kCodeSpaceNotEnough, handlerName, kPlaceSpaceAfterFile);
            endDownloading();
            return;
        }
    }

    // 7. Done.
    data.downloadInit();
    job->status.store(kOfflineJobDone);
    job->isDownloading.store(false);
    refreshRow(sender, job);
    {
        std::lock_guard<std::mutex> guard(offlinelock);
        saveJobToDisk();
    }
    publishToStore();
    endDownloading();
    releaseFreedMemory();
}

void OffLineBatchThread::releaseFreedMemory() {
    // A walk of a large folder frees most of what it made (answers, lists, the download's queue)
    // but the allocator keeps those pages, and the update check that comes next allocates on a
    // thread (an arena) of its own: the pages go back to the system instead.
    malloc_trim(0);
}

void OffLineBatchThread::clearALLGoMiDataBeforeDownload() {
    std::vector<std::string> validList;
    for (const auto& job : targetListCopy()) {
        if (!job || job->isDel.load()) continue;
        validListAddData(job->folderPath(), validList);
    }
    const std::set<std::string> valid(validList.begin(), validList.end());
    const std::string store = Path::documentDirectory() + "/" + Path::kOffLineDataFolderName;
    sweepStoreFolder(store + "/FILE", "/FILE/", valid);
    sweepStoreFolder(store + "/SHAREFILE", "/SHAREFILE/", valid);
}

void OffLineBatchThread::validListAddData(const std::string& folderPath, std::vector<std::string>& validList) {
    // Folders already walked are not walked again (a damaged cache could name a folder inside
    // itself).
    std::set<std::string> visited;
    std::function<void(const std::string&)> add = [&](const std::string& path) {
        if (!visited.insert(path).second) return;
        const auto command = cmdConfig->getCMDFromLocal(escapedPath(path));
        const auto output = command ? command->outputParameter() : nullptr;
        const auto records = output ? output->fileInfo() : nullptr;
        if (!records) return;
        for (const auto& record : *records) {
            if (!record) continue;
            const auto uk = record->uk();
            if (!uk) continue;
            if (record->isFolder()) {
                add(*uk);
            } else if (record->isFile()) {
                validList.push_back(*uk);
            }
        }
    };
    add(folderPath);
}

void OffLineBatchThread::onDownloadFailed(const std::vector<std::string>& report) {
    if (isShowDownloadFailedDialog.load()) return;
    isShowDownloadFailedDialog.store(true);
    const std::string code = report.empty() ? std::string() : report[0];
    const std::int64_t value = ns::integerValue(code);

    std::string titleKey;
    bool capacityAlert = false;
    if (value == R::kForbidden) {
        return;  // no alert, and none after it in this session
    } else if (code == kCodeFileNotExist) {
        titleKey = "offline_file_not_exist";
    } else if (code == kCodeFolderNotExist || value == R::kNotFound) {
        titleKey = "offline_folder_not_exist";
    } else if (code == kCodeSpaceNotEnough || value == R::kDeviceStorageFull) {
        // Below the floor before a step, or a listing, copy or record that the device's storage
        // could not take (full, out of inodes, read-only): the same storage alert, never the
        // network's.
        if (flag_offline_not_enough_capacity2.load()) {
            isShowDownloadFailedDialog.store(false);
            return;
        }
        flag_offline_not_enough_capacity2.store(true);
        titleKey = "offline_not_enough_capacity2";
        capacityAlert = true;
    } else if (code == kCodeOldFile || code == kCodeCopyDestFile || code == kCodeCopySourceFile) {
        titleKey = "offline_file_modiftied";
    } else if (value == R::kGone) {
        titleKey = "offline_folder_not_exist";
    } else if (value == R::kNotAuthorized) {
        return;  // as for 21
    } else if (code == kCodeUnreadableListing) {
        titleKey = "offline_server_answer_unreadable";
    } else if (value == R::kLocalWriteFailed) {
        titleKey = "offline_local_write_failed";
    } else {
        titleKey = "offline_network_error";
    }

    std::weak_ptr<OffLineBatchThread> weak = weak_from_this();
    auto dismissed = [weak, capacityAlert] {
        auto engine = weak.lock();
        if (!engine) return;
        if (capacityAlert) engine->flag_offline_not_enough_capacity2.store(false);
        engine->alertViewTag(0, -1);
    };
    auto alert = AlertView::alertWithTitle(ns::localizedString(titleKey), std::nullopt, std::vector<std::string>{},
                                           std::vector<AlertView::Block>{}, std::string(kAlertButtonOK), dismissed);
    // While alerts are held back nothing is up, so nothing may keep the next failure silent.
    if (!alert) dismissed();
}

void OffLineBatchThread::reportDownloadFailure(const std::string& code, const char* handlerName, int place) {
    const std::vector<std::string> report{code, handlerName ? handlerName : "", std::to_string(place)};
    ns::performOnMain([this, &report] { onDownloadFailed(report); }, true);
}
