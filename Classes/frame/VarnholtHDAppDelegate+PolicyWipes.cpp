// VarnholtHDAppDelegate: the server's offline and cache policy. The values are stored in the
// storage configuration and the user defaults (for the next launch); what the policy no longer
// allows is deleted: offline folder copies, their thumbnails and briefcase files, and the offline
// engine switches the jobs off (the engine owns the jobs and publishes them to the offline store).
// Also the endless loop that uploads the log of file accesses made offline.
#include "Classes/frame/VarnholtHDAppDelegate.h"

#include <filesystem>
#include <system_error>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/TabScreenViewController.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace {

constexpr const char* kOffLineDataFolder = "OffLineData";
constexpr const char* kDisableOfflineKey = "disableOffLine";
constexpr const char* kDisableOfflineMyFolderKey = "disableOffLineMyFolder";
constexpr const char* kDisableOfflineShareFolderKey = "disableOffLineShareFolder";

std::shared_ptr<StorageServiceConfig> policyWipesStorageConfigInUse() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    return storage ? storage->config() : nullptr;
}

// The two roots of the offline store's held files, and the job types of their trees.
constexpr const char* kPersonalFileRoot = "FILE";
constexpr const char* kSharedFileRoot = "SHAREFILE";
constexpr std::int64_t kMyFolderJobs = 0;
constexpr std::int64_t kShareFolderJobs = 1;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::int64_t VarnholtHDAppDelegate::takeOverOfflinePolicy(const ns::Notification& notification, const char* key,
                                                          const std::function<void(std::int64_t)>& store) {
    // A missing value reads as 0 (for the folder switches: a wipe).
    const ns::Value value = notification.userInfo.isDictionary() ? notification.userInfo[key] : ns::Value();
    const std::int64_t number = value.integerValue();
    store(number);
    setCommonStandardUserDefaultsObject(value, key);
    ns::performOnMain(
        [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || !self->varnholtSplitViewController) return;
            if (auto screen = self->varnholtSplitViewController->selectedRightScreen()) screen->reSetOfflineBtn();
        },
        true);
    return number;
}

void VarnholtHDAppDelegate::updateDisableOffline(const ns::Notification& notification) {
    auto config = policyWipesStorageConfigInUse();
    const std::int64_t value = takeOverOfflinePolicy(notification, kDisableOfflineKey,
                                                     [config](std::int64_t v) {
                                                         if (config) config->setDisableOffline(v);
                                                     });
    if (value == 0) return;

    deleteAllOfflineThumbnails(kPersonalFileRoot);
    deleteAllOfflineThumbnails(kSharedFileRoot);
    // The engine keeps running for the session; it holds no job any more.
    clearOfflineData();
}

void VarnholtHDAppDelegate::clearOfflineData() {
    std::error_code ignored;
    std::filesystem::remove_all(PathLocalStore::fullPathOfFile(kOffLineDataFolder), ignored);
    removeObjectCommonStandardUserDefaultsKey("folderStrings");
    removeObjectCommonStandardUserDefaultsKey("sharefolderStrings");
    // Every job switched off, the job list and the listing cache emptied, the root listings and
    // the favourites dropped; the engine publishes the empty state to the offline store.
    if (auto engine = offlineEngine()) engine->dropAllJobs();
    setActiveDate(ns::Date::now());
    auto brand = this->config();
    auto record = commonAppDelegate::configDefine();
    if (brand && brand->resetOfflineNotifyDifferenceWhenLogout() && record) {
        record->setOfflineNotifyDifference(true);
        keepSetting(*record);
    }
}

void VarnholtHDAppDelegate::updateDisableOfflineMyFolder(const ns::Notification& notification) {
    auto config = policyWipesStorageConfigInUse();
    const std::int64_t value = takeOverOfflinePolicy(notification, kDisableOfflineMyFolderKey,
                                                     [config](std::int64_t v) {
                                                         if (config) config->setDisableOfflineMyFolder(v);
                                                     });
    if (value == 0) wipeOfflineTree(false);
}

void VarnholtHDAppDelegate::updateDisableOfflineShareFolder(const ns::Notification& notification) {
    auto config = policyWipesStorageConfigInUse();
    const std::int64_t value = takeOverOfflinePolicy(
        notification, kDisableOfflineShareFolderKey, [config](std::int64_t v) {
            if (config) config->setDisableOfflineShareFolder(v);
        });
    if (value == 0) wipeOfflineTree(true);
}

void VarnholtHDAppDelegate::updateDisableUsecacheExpire(const ns::Notification& notification) {
    auto config = policyWipesStorageConfigInUse();
    const ns::Value value = notification.userInfo.isDictionary()
                                ? notification.userInfo[StorageServiceConfig::kDisableUsecacheExpireKey]
                                : ns::Value();
    if (config) config->setDisableUsecacheExpire(value.integerValue());
    setCommonStandardUserDefaultsObject(value, StorageServiceConfig::kDisableUsecacheExpireKey);
}

void VarnholtHDAppDelegate::deleteAllOfflineThumbnails(const std::string& rootFolder) {
    const std::filesystem::path folder =
        std::filesystem::path(PathLocalStore::fullPathOfFile(kOffLineDataFolder)) / rootFolder;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".cmd")) continue;
        StorageServiceLogic::deleteOfflineThumbnails("/" + rootFolder + "/" + name);
    }
}

void VarnholtHDAppDelegate::wipeOfflineTree(bool shared) {
    const std::int64_t folderType = shared ? kShareFolderJobs : kMyFolderJobs;
    const std::string rootFolder = shared ? kSharedFileRoot : kPersonalFileRoot;
    const std::string filePrefix = "/" + rootFolder + "/";
    deleteAllOfflineThumbnails(rootFolder);
    auto engine = offlineEngine();
    if (!engine) return;
    // Each live job of the root is switched off and told so ("OEOFF_BUTTON").
    engine->switchOffRootJobs(folderType);

    // The root's briefcase files: the entries are taken out under the list's lock; their copies
    // go and the list is written after it, since writing takes the lock itself.
    auto briefcase = engine->arrayBriefCase();
    if (!briefcase) return;
    std::vector<std::string> removedKeys;
    {
        std::lock_guard<std::mutex> guard(briefcase->lock());
        auto& items = briefcase->items();
        for (auto it = items.begin(); it != items.end();) {
            const auto uk = *it ? (*it)->uk() : std::nullopt;
            if (uk && startsWith(*uk, filePrefix)) {
                removedKeys.push_back(*uk);
                it = items.erase(it);  // the entry that moves up is looked at next
            } else {
                ++it;
            }
        }
    }
    if (removedKeys.empty()) return;
    for (const auto& key : removedKeys) {
        if (auto local = PathLocalStore::getOffLineLocalPath(StorageServiceLogic::briefCaseStorePath(key))) {
            std::error_code ignored;
            std::filesystem::remove(*local, ignored);
        }
        StorageServiceLogic::deleteOfflineThumbnails(key);
    }
    StorageServiceLogic::saveToBriefCaseLocal(briefcase);
}

bool VarnholtHDAppDelegate::uploadOfflineLogOnce() {
    if (!commonAppDelegate::canUploadOfflineLog()) return false;
    auto manager = commonAppDelegate::calDataManger();
    if (auto log = manager ? manager->offlineLog() : nullptr) log->uploadLogic();
    return true;
}

void VarnholtHDAppDelegate::autoUploadOfflineLog() {
    offlineLogLoop(weak_from_this(), loopControl_);
}

void VarnholtHDAppDelegate::offlineLogLoop(std::weak_ptr<VarnholtHDAppDelegate> weak, std::shared_ptr<LoopControl> control) {
    // The loop holds the delegate only during a turn, so that it ends when the delegate goes.
    while (true) {
        std::unique_lock lock(control->mutex);
        const double deadline = ns::now() + kOfflineLogUploadInterval;
        if (ns::clock().waitUntil(control->wake, lock, deadline, [&] { return control->stopped; })) return;
        lock.unlock();
        auto delegate = weak.lock();
        if (!delegate) return;
        delegate->uploadOfflineLogOnce();
    }
}
