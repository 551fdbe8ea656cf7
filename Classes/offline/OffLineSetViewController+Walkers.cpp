// The folder walkers of the offline settings controller: the download walker (lists a job's tree
// on the server and collects the files to fetch), the update walker (collects the paths changed
// and gone on the server), the local walker (rebuilds a job's held tree from the listing cache
// and the offline store) and the download of one collected file into the offline store.
//
// A job's held tree is data.fileMapData: a folder's escaped path maps to its last listing, a held
// file's key to its entry (OfflineFileMap::setHeldFile: that it is held and the stamp it was made
// for). Two listed records are the same item when their fullPath texts are equal, and it changed
// when their timestamp texts differ; a file is held when a key of the map has the file's object
// key.
//
// Threading: every walker runs on its caller's thread and waits for its requests there (the
// download walker on the batch thread, the update walker on the update check's thread, the local
// walker at the engine's start-up). They change the job's OffLineData through its locked helpers
// and rely on the engine never walking one job from two threads at once.
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineCMDConfig.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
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

std::string walkersEscapedPath(const std::string& path) {
    return Path::urlPathFromPath(path).value_or(path);
}

// One folder listed on the server beside what the job holds of it.
struct FolderListing {
    std::string key;  // the folder's escaped path
    std::int64_t result = R::kNotRun;
    std::shared_ptr<CloudServiceCommand> command;
    FileInfoList fresh;  // the server's records, folders first, then by name
    FileInfoList held;   // the records of the held listing, in the same order
    // The first held record of each fullPath, so that matching a folder of n entries against
    // its held listing costs n look-ups.
    std::unordered_map<std::string, std::shared_ptr<fileInformation>> heldByFullPath;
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
    listing.key = walkersEscapedPath(folderPath);
    listing.command = StorageServiceLogic::getFolderInfo(listing.key, true, false);
    listing.result = listing.command ? listing.command->commandRes() : R::kNotRun;
    // An answer that came but could not be read is the server's fault, not the network's.
    if (listing.result == R::kFailure) {
        const auto error = listing.command->commandErr();
        if (error && error->domain == RestStorageServiceAdaptor::kXmlErrorDomain)
            listing.result = OffLineSetViewController::kWalkRefused;
    }
    if (listing.result != R::kSuccess && listing.result != R::kNotFound) return listing;
    if (auto output = listing.command->outputParameter()) {
        if (auto records = output->fileInfo()) {
            std::erase_if(*records, [](const auto& record) { return !isWalkedRecord(record); });
        }
    }
    StorageServiceLogic::getFolderInfoFromCmd(data.mapEntry(listing.key), listing.held);
    StorageServiceLogic::getFolderInfoFromCmd(listing.command, listing.fresh);
    listing.heldByFullPath.reserve(listing.held.size());
    for (const auto& record : listing.held) {
        if (!record) continue;
        if (auto fullPath = record->fullPath()) listing.heldByFullPath.try_emplace(std::move(*fullPath), record);
    }
    return listing;
}

// The first held record with the same fullPath as the fresh one.
std::shared_ptr<fileInformation> sameItem(const FolderListing& listing, const std::shared_ptr<fileInformation>& fresh) {
    const auto fullPath = fresh->fullPath();
    if (!fullPath) return nullptr;
    const auto at = listing.heldByFullPath.find(*fullPath);
    return at == listing.heldByFullPath.end() ? nullptr : at->second;
}

bool changed(const std::shared_ptr<fileInformation>& held, const std::shared_ptr<fileInformation>& fresh) {
    const auto before = held->timestamp();
    const auto now = fresh->timestamp();
    return !before || !now || *before != *now;
}

// The server stamp a held file's download was made for; nothing for a record without one.
std::optional<std::string> downloadedStamp(const std::shared_ptr<CloudServiceCommand>& command) {
    const auto input = command ? command->inputParameter() : nullptr;
    const auto options = input ? input->cmdOption() : nullptr;
    if (!options) return std::nullopt;
    const auto it = options->find(CommandOptionKey::kTimestamp);
    if (it == options->end() || it->second.empty()) return std::nullopt;
    return it->second;
}

// The keys of the held map by the object they name, with the stamps their downloads were made
// for (see isHeldOnDevice).
struct HeldObjectStamps {
    bool anyWithoutStamp = false;
    std::vector<std::string> stamps;
};
using HeldObjectIndex = std::unordered_map<std::string, HeldObjectStamps>;

HeldObjectIndex indexHeldObjects(const OffLineData& data) {
    HeldObjectIndex index;
    std::lock_guard<std::mutex> guard(data.mapLock);
    const auto& items = data.fileMapData.items();
    index.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& [key, command] = items[i];
        HeldObjectStamps& entry = index[StorageServiceLogic::offlineGetObject(key)];
        const std::string& kept = data.fileMapData.stampAt(i);
        if (auto stamp = kept.empty() ? downloadedStamp(command) : std::optional<std::string>(kept)) {
            entry.stamps.push_back(std::move(*stamp));
        } else {
            entry.anyWithoutStamp = true;
        }
    }
    return index;
}

// What one walk has seen: the folders it listed (or read) and whether it met a tree it must not
// follow. A server (or a damaged cache) can name a folder inside itself or nest folders without
// end; each folder is walked once, only below its parent, and no deeper than kMaxWalkDepth.
// It also carries the index of the held map by object, made at its first use: a walk does not
// change the held map (the download merges its listings afterwards).
struct WalkBounds {
    std::set<std::string> visited;
    bool refused = false;
    std::optional<HeldObjectIndex> heldObjects;
};

// True when a key of the held map names the same object as the listed file and its download was
// of the listed version. The held listings are merged before the files come, so a file whose
// download failed or was cut would otherwise count as current with its old copy: the stamp of its
// record tells. A record without a stamp counts as current.
bool isHeldOnDevice(const OffLineData& data, WalkBounds& bounds, const fileInformation& listed) {
    if (!bounds.heldObjects) bounds.heldObjects = indexHeldObjects(data);
    const auto uk = listed.uk().value_or("");
    const auto at = bounds.heldObjects->find(StorageServiceLogic::offlineGetObject(uk));
    if (at == bounds.heldObjects->end()) return false;
    const auto listedStamp = listed.timestamp();
    if (at->second.anyWithoutStamp || !listedStamp || listedStamp->empty()) return true;
    const auto& stamps = at->second.stamps;
    return std::find(stamps.begin(), stamps.end(), *listedStamp) != stamps.end();
}

// Whether the child folder may be walked from its parent folder (plain paths).
bool mayDescend(WalkBounds& bounds, const std::string& parent, const std::string& child, int depth) {
    const bool below = child.size() > parent.size() + 1 && child.compare(0, parent.size(), parent) == 0 &&
                       child[parent.size()] == '/';
    if (!below || depth >= OffLineSetViewController::kMaxWalkDepth ||
        bounds.visited.count(walkersEscapedPath(child))) {
        bounds.refused = true;
        return false;
    }
    return true;
}

// Whether a listed item can be held in the offline store: its key maps to a place inside it and
// holds no control character. Anything else is passed over and named in the job.
bool isStorableRecord(const std::string& uk) {
    if (std::any_of(uk.begin(), uk.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
    return Path::getOffLineLocalPath(uk).has_value();
}

void passOver(JobObject& job, const fileInformation& record) {
    job.passedOverItems.append(record.fullPath().value_or(record.uk().value_or("")));
}

std::int64_t downloadWalk(const std::string& folderPath, OffLineData& data, OffLineData& dataNew, JobObject& job,
                          WalkBounds& bounds, int depth);
void updateWalk(OffLineSetViewController& owner, const std::string& folderPath, OffLineData& data,
                OffLineData& dataNew, JobObject& job, OffLineTextList& updateArray, OffLineTextList& deleteArray,
                WalkBounds& bounds, int depth, bool& listed);
void localWalk(const std::shared_ptr<fileInformation>& info, OffLineData& data, WalkBounds& bounds, int depth);

}  // namespace

std::int64_t OffLineSetViewController::getElementFromPathForDownload(const std::string& folderPath, OffLineData& data,
                                                                      OffLineData& dataNew, JobObject& job) {
    WalkBounds bounds;
    job.passedOverItems.clear();
    return downloadWalk(folderPath, data, dataNew, job, bounds, 0);
}

namespace {

bool applicationEnds() {
    auto engine = OffLineBatchThread::current();
    return engine && engine->isQuitting.load();
}

std::int64_t downloadWalk(const std::string& folderPath, OffLineData& data, OffLineData& dataNew, JobObject& job,
                          WalkBounds& bounds, int depth) {
    if (job.isDel.load() || applicationEnds()) return 0;
    bounds.visited.insert(walkersEscapedPath(folderPath));
    FolderListing listing = listFolder(folderPath, data);
    if (listing.result != R::kSuccess && listing.result != R::kNotFound) return listing.result;
    if (auto cache = listingCache()) {
        if (!cache->saveCMDToLocal(listing.command, listing.key)) return OffLineSetViewController::kWalkNoSpace;
    }
    if (listing.command) dataNew.setMapEntry(listing.key, listing.command);

    for (const auto& fresh : listing.fresh) {
        const auto uk = fresh->uk();
        if (!uk) continue;
        if (!isStorableRecord(*uk)) {
            passOver(job, *fresh);
            continue;
        }
        if (fresh->isFolder()) {
            if (!mayDescend(bounds, folderPath, *uk, depth + 1)) return OffLineSetViewController::kWalkRefused;
            const std::int64_t result = downloadWalk(*uk, data, dataNew, job, bounds, depth + 1);
            if (result != R::kSuccess) return result;
        } else if (fresh->isFile()) {
            const auto held = sameItem(listing, fresh);
            const bool collect = !held || changed(held, fresh) || !isHeldOnDevice(data, bounds, *fresh);
            job.rightFilesArray.append(*uk);
            if (collect) {
                data.downloadCount.fetch_add(1);
                data.appendDownloadNeedFile(fresh);
            }
        }
    }
    return R::kSuccess;
}

}  // namespace

bool OffLineSetViewController::getElementFromPathForUpdate(const std::string& folderPath, OffLineData& data,
                                                          OffLineData& dataNew, JobObject& job,
                                                          OffLineTextList& updateArray, OffLineTextList& deleteArray) {
    WalkBounds bounds;
    bool listed = true;
    updateWalk(*this, folderPath, data, dataNew, job, updateArray, deleteArray, bounds, 0, listed);
    return listed && !bounds.refused;
}

namespace {

void updateWalk(OffLineSetViewController& owner, const std::string& folderPath, OffLineData& data,
                OffLineData& dataNew, JobObject& job, OffLineTextList& updateArray, OffLineTextList& deleteArray,
                WalkBounds& bounds, int depth, bool& listed) {
    listed = true;
    if (job.isDel.load() || owner.isOfflineCheckingCancel.load()) return;
    bounds.visited.insert(walkersEscapedPath(folderPath));
    FolderListing listing = listFolder(folderPath, data);
    if (listing.result != R::kSuccess && listing.result != R::kNotFound) {
        listed = false;
        return;
    }
    if (listing.result == R::kNotFound) data.addUpdateOrDeleteFiles(deleteArray, folderPath);
    if (listing.command) dataNew.setMapEntry(listing.key, listing.command);

    // A nested folder whose listing fails contributes nothing; one that may not be walked is left
    // out and makes the whole check incomplete.
    const auto recurse = [&](const std::string& path) {
        if (!mayDescend(bounds, folderPath, path, depth + 1)) return;
        bool nestedListed = true;
        updateWalk(owner, path, data, dataNew, job, updateArray, deleteArray, bounds, depth + 1, nestedListed);
    };
    for (const auto& fresh : listing.fresh) {
        const auto uk = fresh->uk();
        if (!uk || !isStorableRecord(*uk)) continue;
        const bool isFolder = fresh->isFolder();
        if (!isFolder && !fresh->isFile()) continue;
        const auto held = sameItem(listing, fresh);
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
        } else if (!isHeldOnDevice(data, bounds, *fresh)) {
            data.addUpdateOrDeleteFiles(updateArray, *uk);
            data.addUpdateOrDeleteFiles(updateArray, folderPath);
        }
    }

    // Held items the server no longer lists.
    std::unordered_set<std::string> freshPaths;
    freshPaths.reserve(listing.fresh.size());
    for (const auto& record : listing.fresh) {
        if (!record) continue;
        if (auto fullPath = record->fullPath()) freshPaths.insert(std::move(*fullPath));
    }
    for (const auto& held : listing.held) {
        if (!held) continue;
        const auto fullPath = held->fullPath();
        if (fullPath && freshPaths.count(*fullPath)) continue;
        const auto uk = held->uk();
        if (!uk || !isStorableRecord(*uk)) continue;
        if (held->isFolder()) {
            data.addUpdateOrDeleteFiles(deleteArray, *uk);
            recurse(*uk);
        } else if (held->isFile()) {
            data.addUpdateOrDeleteFiles(deleteArray, *uk);
            data.addUpdateOrDeleteFiles(deleteArray, folderPath);
        }
    }
}

}  // namespace

void OffLineSetViewController::getElementALLFromLocalPath(const std::shared_ptr<fileInformation>& info,
                                                          OffLineData& data) {
    WalkBounds bounds;
    localWalk(info, data, bounds, 0);
}

namespace {

// The cached listings are what a server once answered: the same bounds hold for them.
void localWalk(const std::shared_ptr<fileInformation>& info, OffLineData& data, WalkBounds& bounds, int depth) {
    if (!info) return;
    const auto uk = info->uk();
    if (!uk || !isStorableRecord(*uk)) return;
    if (!info->isFolder()) {
        if (auto command = CloudServiceCommand::read2CmdFromOffLine(*uk)) data.setHeldFileEntry(*uk, command);
        return;
    }
    const std::string key = walkersEscapedPath(*uk);
    bounds.visited.insert(key);
    std::shared_ptr<CloudServiceCommand> command;
    if (auto cache = listingCache()) command = cache->getCMDFromLocal(key);
    if (!command) command = CloudServiceCommand::read2CmdFromOffLine(key);
    if (!command) return;
    data.setMapEntry(key, command);
    FileInfoList records;
    StorageServiceLogic::getFolderInfoFromCmd(command, records);
    for (const auto& record : records) {
        if (record && record->isFolder() && !mayDescend(bounds, *uk, record->uk().value_or(""), depth + 1)) continue;
        localWalk(record, data, bounds, depth + 1);
    }
}

}  // namespace

std::int64_t OffLineSetViewController::startDownFile(const std::shared_ptr<fileInformation>& info, OffLineData& data) {
    const auto uk = info ? info->uk() : std::nullopt;
    if (!uk || uk->empty()) return R::kNotRun;
    // The copy's folder is made by the download when missing.
    const auto target = Path::getOffLineLocalPath(*uk);
    if (!target) return R::kFailure;
    // The command comes into a map of its own and then into the job's under its lock.
    OfflineFileMap downloaded;
    const std::int64_t result = StorageServiceLogic::downloadFileToFileUseForOffLine(
        *target, *uk, static_cast<std::int64_t>(info->fileSize()), info->timestamp(), downloaded);
    if (result == R::kSuccess) data.mergeMap(downloaded);
    return result;
}
