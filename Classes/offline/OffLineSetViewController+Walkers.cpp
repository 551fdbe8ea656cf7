// The folder walkers of the offline settings controller: the download walker (lists a job's tree
// on the server and collects the files to fetch), the update walker (collects the paths changed
// and gone on the server), the local walker (rebuilds a job's held tree from the listing cache
// and the offline store) and the download of one collected file into the offline store.
//
// A job's held tree is data.fileMapData: a folder's escaped path maps to its last listing, a held
// file's key to the command of its download. Two listed records are the same item when their
// fullPath texts are equal, and it changed when their timestamp texts differ; a file is held when
// a key of the map has the file's object key.
//
// Threading: every walker runs on its caller's thread and waits for its requests there (the
// download walker on the batch thread, the update walker on the update check's thread, the local
// walker at the engine's start-up). They change the job's OffLineData through its locked helpers
// and rely on the engine never walking one job from two threads at once.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineCMDConfig.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/NSString.h"

namespace {

namespace R = CloudServiceResult;
using FileInfoList = std::vector<std::shared_ptr<fileInformation>>;

constexpr const char* kTrashMark = ".Trash.";

std::shared_ptr<OffLineCMDConfig> listingCache() {
    auto engine = OffLineBatchThread::current();
    return engine ? engine->cmdConfig : nullptr;
}

std::string escapedPath(const std::string& path) {
    return Path::urlPathFromPath(path).value_or(path);
}

// One folder listed on the server beside what the job holds of it.
struct FolderListing {
    std::string key;  // the folder's escaped path
    std::int64_t result = R::kNotRun;
    std::shared_ptr<CloudServiceCommand> command;
    FileInfoList fresh;  // the server's records, folders first, then by name
    FileInfoList held;   // the records of the held listing, in the same order
};

// Trash entries and the confidential distribution folders are never walked.
bool isWalkedRecord(const std::shared_ptr<fileInformation>& record) {
    if (!record) return false;
    if (record->uk().value_or("").find(kTrashMark) != std::string::npos) return false;
    if (record->isFolder() &&
        ns::hasSuffix(record->folderid().value_or(""), fileInformation::kConfidentialDistributionFolderSuffix))
        return false;
    return true;
}

// Lists the folder (an offline listing, waited for); for results 1 and 9 also the filtered
// fresh records and the held ones.
FolderListing listFolder(const std::string& folderPath, OffLineData& data) {
    FolderListing listing;
    listing.key = escapedPath(folderPath);
    listing.command = StorageServiceLogic::getFolderInfo(listing.key, true, false);
    listing.result = listing.command ? listing.command->commandRes() : R::kNotRun;
    if (listing.result != R::kSuccess && listing.result != R::kNotFound) return listing;
    if (auto output = listing.command->outputParameter()) {
        if (auto records = output->fileInfo()) {
            std::erase_if(*records, [](const auto& record) { return !isWalkedRecord(record); });
        }
    }
    StorageServiceLogic::getFolderInfoFromCmd(data.mapEntry(listing.key), listing.held);
    StorageServiceLogic::getFolderInfoFromCmd(listing.command, listing.fresh);
    return listing;
}

// The first held record with the same fullPath as the fresh one.
std::shared_ptr<fileInformation> sameItem(const FileInfoList& held, const std::shared_ptr<fileInformation>& fresh) {
    const auto fullPath = fresh->fullPath();
    if (!fullPath) return nullptr;
    for (const auto& record : held) {
        if (record && record->fullPath() == fullPath) return record;
    }
    return nullptr;
}

bool changed(const std::shared_ptr<fileInformation>& held, const std::shared_ptr<fileInformation>& fresh) {
    const auto before = held->timestamp();
    const auto now = fresh->timestamp();
    return !before || !now || *before != *now;
}

// True when a key of the held map names the same object as the file's key.
bool isHeldOnDevice(const OffLineData& data, const std::string& uk) {
    const std::string object = StorageServiceLogic::offlineGetObject(uk);
    for (const std::string& key : data.mapKeys()) {
        if (StorageServiceLogic::offlineGetObject(key) == object) return true;
    }
    return false;
}

}  // namespace

std::int64_t OffLineSetViewController::getElementFromPathForDownload(const std::string& folderPath, OffLineData& data,
                                                                      OffLineData& dataNew, JobObject& job) {
    if (job.isDel.load()) return 0;
    FolderListing listing = listFolder(folderPath, data);
    if (listing.result != R::kSuccess && listing.result != R::kNotFound) return listing.result;
    if (auto cache = listingCache()) cache->saveCMDToLocal(listing.command, listing.key);
    if (listing.command) dataNew.setMapEntry(listing.key, listing.command);

    for (const auto& fresh : listing.fresh) {
        const auto uk = fresh->uk();
        if (!uk) continue;
        if (fresh->isFolder()) {
            const std::int64_t result = getElementFromPathForDownload(*uk, data, dataNew, job);
            if (result != R::kSuccess) return result;
        } else if (fresh->isFile()) {
            const auto held = sameItem(listing.held, fresh);
            const bool collect = !held || changed(held, fresh) || !isHeldOnDevice(data, *uk);
            job.rightFilesArray.append(*uk);
            if (collect) {
                data.downloadCount.fetch_add(1);
                data.appendDownloadNeedFile(fresh);
            }
        }
    }
    return R::kSuccess;
}

bool OffLineSetViewController::getElementFromPathForUpdate(const std::string& folderPath, OffLineData& data,
                                                          OffLineData& dataNew, JobObject& job,
                                                          OffLineTextList& updateArray, OffLineTextList& deleteArray) {
    if (job.isDel.load() || isOfflineCheckingCancel.load()) return true;
    FolderListing listing = listFolder(folderPath, data);
    if (listing.result != R::kSuccess && listing.result != R::kNotFound) return false;
    if (listing.result == R::kNotFound) data.addUpdateOrDeleteFiles(deleteArray, folderPath);
    if (listing.command) dataNew.setMapEntry(listing.key, listing.command);

    const auto recurse = [&](const std::string& path) {
        getElementFromPathForUpdate(path, data, dataNew, job, updateArray, deleteArray);
    };
    for (const auto& fresh : listing.fresh) {
        const auto uk = fresh->uk();
        if (!uk) continue;
        const bool isFolder = fresh->isFolder();
        if (!isFolder && !fresh->isFile()) continue;
        const auto held = sameItem(listing.held, fresh);
        if (!held) {
            data.addUpdateOrDeleteFiles(updateArray, *uk);
            if (isFolder) {
                recurse(*uk);
            } else {
                data.addUpdateOrDeleteFiles(updateArray, folderPath);
            }
        } else if (changed(held, fresh)) {
            if (isFolder) {
                recurse(*uk);
                data.addUpdateOrDeleteFiles(updateArray, *uk);
            } else {
                // The held object is what changed: a replaced file gets a new key.
                if (auto heldUk = held->uk()) data.addUpdateOrDeleteFiles(updateArray, *heldUk);
                data.addUpdateOrDeleteFiles(updateArray, folderPath);
            }
        } else if (isFolder) {
            recurse(*uk);
        } else if (!isHeldOnDevice(data, *uk)) {
            data.addUpdateOrDeleteFiles(updateArray, *uk);
            data.addUpdateOrDeleteFiles(updateArray, folderPath);
        }
    }

    // Held items the server no longer lists.
    for (const auto& held : listing.held) {
        if (!held) continue;
        const auto fullPath = held->fullPath();
        const bool stillListed = fullPath && std::any_of(listing.fresh.begin(), listing.fresh.end(), [&](const auto& r) {
                                     return r && r->fullPath() == fullPath;
                                 });
        if (stillListed) continue;
        const auto uk = held->uk();
        if (!uk) continue;
        if (held->isFolder()) {
            data.addUpdateOrDeleteFiles(deleteArray, *uk);
            recurse(*uk);
        } else if (held->isFile()) {
            data.addUpdateOrDeleteFiles(deleteArray, *uk);
            data.addUpdateOrDeleteFiles(deleteArray, folderPath);
        }
    }
    return true;
}

void OffLineSetViewController::getElementALLFromLocalPath(const std::shared_ptr<fileInformation>& info,
                                                          OffLineData& data) {
    if (!info) return;
    const auto uk = info->uk();
    if (!uk) return;
    if (!info->isFolder()) {
        if (auto command = CloudServiceCommand::read2CmdFromOffLine(*uk)) data.setMapEntry(*uk, command);
        return;
    }
    const std::string key = escapedPath(*uk);
    std::shared_ptr<CloudServiceCommand> command;
    if (auto cache = listingCache()) command = cache->getCMDFromLocal(key);
    if (!command) command = CloudServiceCommand::read2CmdFromOffLine(key);
    if (!command) return;
    data.setMapEntry(key, command);
    FileInfoList records;
    StorageServiceLogic::getFolderInfoFromCmd(command, records);
    for (const auto& record : records) getElementALLFromLocalPath(record, data);
}

std::int64_t OffLineSetViewController::startDownFile(const std::shared_ptr<fileInformation>& info, OffLineData& data) {
    const auto uk = info ? info->uk() : std::nullopt;
    if (!uk || uk->empty()) return R::kNotRun;
    const auto target = CalendarDataManager::getDocumentNameForOffLine(*uk);
    if (!target) return R::kFailure;
    // The command comes into a map of its own and then into the job's under its lock.
    OfflineFileMap downloaded;
    const std::int64_t result = StorageServiceLogic::downloadFileToFileUseForOffLine(
        *target, *uk, static_cast<std::int64_t>(info->fileSize()), info->timestamp(), downloaded);
    if (result == R::kSuccess) data.mergeMap(downloaded);
    return result;
}
