// The engine's offline roots, the offline favourites, the briefcase lists and the publishing of
// the engine's state into the data manager's offline store.
#include "Classes/offline/OffLineBatchThread.h"

#include <utility>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/offline/BriefCaseIndex.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"

namespace {

// The parent of the four root records below: makeRoot sets it as the father id of each, so they
// hang under one common folder.
constexpr const char* kOffLineFolderKey = "UK_OFFLINEFOLDER";
constexpr const char* kBriefCaseIndexPath = "/BRIEFCASE/BriefCase";
constexpr const char* kBriefCaseIndexExtension = "cmd";
constexpr const char* kFavoriteExtension = "fvrt";
constexpr const char* kBriefCaseQueueLabel = "saveToBriefCaseThread";

// Builds a root folder record by hand, with no server listing behind it. The title is looked up by
// its key in the localization at this moment, so a later change of language does not reach a
// record already built. setFileType comes last and so works on a record whose other fields are
// filled.
std::shared_ptr<fileInformation> makeRoot(const char* fullPath, const char* titleKey, const char* uk,
                                          const char* folderid) {
    auto info = std::make_shared<fileInformation>();
    info->setFullPath(std::string(fullPath));
    info->setDisplayName(ns::localizedString(titleKey));
    info->setUk(std::string(uk));
    info->setFolderid(std::string(folderid));
    info->setFatherid(std::string(kOffLineFolderKey));
    info->setDeviceid(std::string());
    info->setFileType(fileInformation::kFileTypeFolder);
    info->setIsEmpty(false);
    info->setIsOffLineMode(true);
    StorageServiceLogic::setFileType(info);
    return info;
}

// Documents/OffLineData/.Favorite.
std::string favoritesFolder() {
    return ns::appendingPathComponent(ns::appendingPathComponent(PathLocalStore::documentDirectory(),
                                                                 PathLocalStore::kOffLineDataFolderName),
                                      ".Favorite.");
}

// Makes a record for one favourite from the file on disk alone. The user of the current
// configuration is entered as owner and author; without a configuration these four fields stay
// unset.
std::shared_ptr<fileInformation> favoriteRecord(const std::string& folder, const std::string& name) {
    const std::string path = ns::appendingPathComponent(folder, name);
    auto record = std::make_shared<fileInformation>();
    record->setFileType(fileInformation::kFileTypeFile);
    record->setDisplayName(name);
    record->setFileExt(fileInformation::kFileExtShortCut);
    record->setFullPath(path);
    record->setIsOffLineMode(true);
    if (auto config = commonAppDelegate::configDefine()) {
        record->setOwner(config->userName());
        record->setAuthor(config->userName());
        record->setOwnername(config->fullName());
        record->setAuthorname(config->fullName());
    }
    // The file may have gone between the folder listing and this call. The record is then still
    // made, with size 0 and without dates.
    if (auto attributes = ns::FileManager::attributesOfItem(path)) {
        record->setFileSize(static_cast<std::uint64_t>(static_cast<double>(attributes->size)));
        record->setCreationdate(rfc1123String(attributes->creationDate));
        record->setLastModifiedTime(rfc1123String(attributes->modificationDate));
    } else {
        record->setFileSize(0);
    }
    // Every favourite gets this same uk, so the uk cannot tell two of them apart; the full path
    // set above can.
    record->setUk(ns::localizedString(fileInformation::kOffLineFvrtFileUk));
    return record;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Creation

void OffLineBatchThread::buildRoots() {
    // Runs in the constructor. publishToStore later hands these same objects to the store by
    // shared pointer, not as copies, so a change to one of them would show there too.
    infoMyFolder_ =
        makeRoot("/OFFLINEFOLDER/FOLER", "folder_name_myfolder2", "UK_OFFLINE_MYFOLDER", "UK_MYFOLDER");
    infoShareFolder_ = makeRoot("/OFFLINEFOLDER/SHAREFOLER", "folder_name_sharefolder2",
                                "UK_OFFLINE_SHAREFOLDER", "UK_SHAREFOLDER");
    infoFvrtFolder_ = makeRoot("/OFFLINEFOLDER/.Favorite.", "folder_name_favoritefolder2",
                               "UK_OFFLINE_FVRTFOLDER", "UK_FVRTFOLDER");
    infoBriefCaseFolder_ =
        makeRoot("/OFFLINEFOLDER/BRIEFCASEFOLDER", "folder_name_briefcase", "UK_OFFLINE_BRIEFCASEFOLDER", "");
}

// Fills the briefcase list from its index file when the engine is created. A missing or unreadable
// index gives an empty list, not a null one. Reading and decoding come before the lock, which
// covers only the exchange of the lists, and the online list starts empty.
void OffLineBatchThread::loadBriefCase() {
    const auto path = PathLocalStore::getOffLineLocalPath(std::string(kBriefCaseIndexPath),
                                                          std::string(kBriefCaseIndexExtension));
    const auto bytes = path ? ns::FileManager::readFile(*path) : std::nullopt;
    BriefCaseList::Items items;
    if (bytes) {
        for (auto& record : briefCaseItemsOfIndex(*bytes)) items.push_back(std::move(record));
    }
    std::lock_guard<std::mutex> guard(listsLock_);
    arrayBriefCase_ = std::make_shared<BriefCaseList>(std::move(items));
    arrayBriefCaseOnline_ = std::make_shared<BriefCaseList>();
    isBriefCaseDownloading_.store(false);
}

// Decodes the index all or nothing: if the coder reports a failure, even records that were already
// read are discarded and the result is empty. Null records in a good archive are left out, so
// callers may use each item without a check.
std::vector<std::shared_ptr<fileInformation>> briefCaseItemsOfIndex(const ns::Data& bytes) {
    std::vector<std::shared_ptr<fileInformation>> items;
    if (bytes.empty()) return items;
    fileInformation::registerArchiveClass();
    if (auto coder = ns::KeyedUnarchiver::forReadingWithData(bytes)) {
        auto records = coder->decodeArrayOfObjectsOfClass<fileInformation>(ns::kArchiveRootKey);
        if (!coder->failed()) {
            for (auto& record : records)
                if (record) items.push_back(std::move(record));
        }
    }
    return items;
}

// ------------------------------------------------------------------------------------------------
// Favourites

OffLineBatchThread::FileList OffLineBatchThread::fvrtFolderInfos() {
    {
        // An unset optional means that the folder was not read yet, while a set but empty list
        // means that there are no favourites; only the first leads to a read. The lock must end
        // before refreshFvrtFolderInfos, which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(listsLock_);
        if (fvrtFolderInfos_) return *fvrtFolderInfos_;
    }
    refreshFvrtFolderInfos();
    std::lock_guard<std::mutex> guard(listsLock_);
    // Another thread may have called clearFvrtFolderInfos since the refresh, hence the empty list
    // as a fallback.
    return fvrtFolderInfos_.value_or(FileList{});
}

// Reads the folder into a local list without the lock, exchanges it under the lock and publishes
// after the lock is released, because publishToStore takes listsLock_ itself.
void OffLineBatchThread::refreshFvrtFolderInfos() {
    const std::string folder = favoritesFolder();
    bool isDirectory = false;
    // Created on first use with mode 0700, readable by its owner alone. If that fails, the listing
    // below yields nothing and an empty list is kept.
    if (!ns::FileManager::fileExists(folder, &isDirectory)) ns::FileManager::createDirectory(folder, true, mode_t(0700));
    FileList records;
    if (auto names = ns::FileManager::contentsOfDirectory(folder)) {
        for (const std::string& name : *names) {
            // The extension test is case-sensitive: "b.FVRT" is no favourite.
            if (ns::pathExtension(name) != kFavoriteExtension) continue;
            records.push_back(favoriteRecord(folder, name));
        }
    }
    {
        std::lock_guard<std::mutex> guard(listsLock_);
        fvrtFolderInfos_ = std::move(records);
    }
    publishToStore();
}

// Goes back to the state before the first read, so the next fvrtFolderInfos() reads the folder
// again. Nothing is published here; dropAllJobs does that afterwards.
void OffLineBatchThread::clearFvrtFolderInfos() {
    std::lock_guard<std::mutex> guard(listsLock_);
    fvrtFolderInfos_.reset();
}

// ------------------------------------------------------------------------------------------------
// Briefcase

std::shared_ptr<BriefCaseList> OffLineBatchThread::arrayBriefCase() const {
    // The caller shares the list object. If setBriefCaseLists replaces it meanwhile, the caller's
    // pointer stays valid but shows the older list.
    std::lock_guard<std::mutex> guard(listsLock_);
    return arrayBriefCase_;
}

std::shared_ptr<BriefCaseList> OffLineBatchThread::arrayBriefCaseOnline() const {
    std::lock_guard<std::mutex> guard(listsLock_);
    return arrayBriefCaseOnline_;
}

// A null argument becomes an empty list, which keeps both members non-null; publishToStore relies
// on that when it calls snapshot() without a check.
void OffLineBatchThread::setBriefCaseLists(std::shared_ptr<BriefCaseList> briefCase,
                                           std::shared_ptr<BriefCaseList> briefCaseOnline) {
    {
        std::lock_guard<std::mutex> guard(listsLock_);
        arrayBriefCase_ = briefCase ? std::move(briefCase) : std::make_shared<BriefCaseList>();
        arrayBriefCaseOnline_ =
            briefCaseOnline ? std::move(briefCaseOnline) : std::make_shared<BriefCaseList>();
    }
    publishToStore();
}

// The flag in memory follows the value in every case, the kept setting does not: true sets it,
// false clears it only while the network is reachable. A download that ends because the network
// went thus has the flag at false, the setting unchanged and an alert on the screen.
void OffLineBatchThread::setIsBriefCaseDownloading(bool value) {
    const bool reachable = CurrentNetworkStatus::reachable();
    isBriefCaseDownloading_.store(value);
    auto config = commonAppDelegate::configDefine();
    if (value) {
        // Kept across a termination, so that a download cut short stays visible.
        if (config) {
            config->setIsOfflineBriefCaseDownloading(true);
            keepSetting(*config);
        }
    } else if (reachable) {
        if (config) {
            config->setIsOfflineBriefCaseDownloading(false);
            keepSetting(*config);
        }
    } else {
        AlertView::alertWithTitle(ns::localizedString("offline_network_error"));
    }
    // The screen is looked up inside the block, so the one that exists when the block runs is
    // reloaded.
    VHCommon::runInMainThread([] {
        if (auto screen = OffLineSetViewController::shared()) screen->reloadBriefCaseSections();
    });
    if (value) {
        if (auto screen = OffLineSetViewController::shared()) screen->updateALLDataCancel();
    }
}

// Made on first use and under the lock, so that two callers at once cannot end up with two queues
// and lose the serial order.
std::shared_ptr<ns::dispatch::Queue> OffLineBatchThread::queueBriefCase() {
    std::lock_guard<std::mutex> guard(listsLock_);
    if (!queueBriefCase_) queueBriefCase_ = ns::dispatch::makeSerialQueue(kBriefCaseQueueLabel);
    return queueBriefCase_;
}

// ------------------------------------------------------------------------------------------------
// Publishing

void OffLineBatchThread::publishToStore() {
    // Copies the engine's state piece by piece under short locks and hands it to the store in one
    // update. The caller must hold neither offlinelock nor listsLock_, since both are taken below
    // and neither is recursive.
    auto manager = commonAppDelegate::calDataManger();
    if (!manager) return;
    // Only the session's engine speaks for the store: an engine dropped at sign-out that is
    // still ending a pass must not bring its jobs back.
    if (manager->offlineThread().get() != static_cast<OfflineEngine*>(this)) return;
    auto store = manager->offLineStore();

    // Only the job pointers are copied under offlinelock. The file lists of each job are
    // snapshotted after its release, so a large folder does not keep other threads from the lock.
    JobList jobs;
    std::shared_ptr<CloudServiceCommand> myFolder;
    std::shared_ptr<CloudServiceCommand> shareFolder;
    {
        std::lock_guard<std::mutex> guard(offlinelock);
        jobs = targetList;
        myFolder = cmdMyFolder;
        shareFolder = cmdShareFolder;
    }
    std::vector<OffLineStoreJob> storeJobs;
    storeJobs.reserve(jobs.size());
    for (const auto& job : jobs) {
        OffLineStoreJob entry;
        entry.folderName = job->folderName();
        entry.folderType = job->folderType.load();
        entry.isDel = job->isDel.load();
        entry.data.fileMapData = job->data->fileMapSnapshot();
        entry.data.updateFiles = job->data->updateFiles.snapshot();
        entry.data.deleteFiles = job->data->deleteFiles.snapshot();
        entry.data.downloadNeedFile = job->data->downloadNeedFileSnapshot();
        storeJobs.push_back(std::move(entry));
    }
    FileList favorites;
    {
        std::lock_guard<std::mutex> guard(listsLock_);
        // Favourites that were not read yet are published as an empty list; no folder is read from
        // here.
        if (fvrtFolderInfos_) favorites = *fvrtFolderInfos_;
    }
    const auto briefCase = arrayBriefCase()->snapshot();

    // The block moves storeJobs and favorites away, so it is good for a single run.
    store->update([&](OffLineStore::Snapshot& state) {
        state.targetList = std::move(storeJobs);
        state.cmdMyFolder = myFolder;
        state.cmdShareFolder = shareFolder;
        state.infoMyFolder = infoMyFolder_;
        state.infoShareFolder = infoShareFolder_;
        state.infoFvrtFolder = infoFvrtFolder_;
        state.infoBriefCaseFolder = infoBriefCaseFolder_;
        state.fvrtFolderInfos = std::move(favorites);
        state.arrayBriefCase = briefCase;
    });
}
