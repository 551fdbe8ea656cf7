// VarnholtHDAppDelegate: the server's offline and cache policy. The values are stored in the
// storage configuration and the user defaults (for the next launch); what the policy no longer
// allows is deleted: offline folder copies, their jobs and briefcase files. Also the endless
// loop that uploads the log of file accesses made offline.
#include "Classes/frame/VarnholtHDAppDelegate.h"

#include <filesystem>
#include <system_error>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OffLineStore.h"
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

constexpr const char* kOfflineButtonNotification = "OEOFF_BUTTON";
constexpr const char* kOffLineDataFolder = "OffLineData";
constexpr const char* kDisableOfflineKey = "disableOffLine";
constexpr const char* kDisableOfflineMyFolderKey = "disableOffLineMyFolder";
constexpr const char* kDisableOfflineShareFolderKey = "disableOffLineShareFolder";

std::shared_ptr<StorageServiceConfig> storageConfigInUse() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    return storage ? storage->config() : nullptr;
}

std::shared_ptr<OffLineStore> offlineStore() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->offLineStore() : nullptr;
}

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
    auto config = storageConfigInUse();
    const std::int64_t value = takeOverOfflinePolicy(notification, kDisableOfflineKey,
                                                     [config](std::int64_t v) {
                                                         if (config) config->setDisableOffline(v);
                                                     });
    if (value == 0) return;

    // The cached thumbnails of the offline files go with the offline engine's thumbnail store.
    std::error_code ignored;
    std::filesystem::remove_all(PathLocalStore::fullPathOfFile(kOffLineDataFolder), ignored);
    removeObjectCommonStandardUserDefaultsKey("folderStrings");
    removeObjectCommonStandardUserDefaultsKey("sharefolderStrings");
    if (auto store = offlineStore()) {
        store->update([](OffLineStore::Snapshot& state) {
            for (auto& job : state.targetList) job.isDel = true;
            state.targetList.clear();
            state.cmdMyFolder.reset();
            state.cmdShareFolder.reset();
            state.fvrtFolderInfos.clear();
        });
    }
    // The listing cache of the offline engine (cmdConfig) is cleared by the offline engine.
    setActiveDate(ns::Date::now());
    auto brand = this->config();
    auto record = commonAppDelegate::configDefine();
    if (brand && brand->resetOfflineNotifyDifferenceWhenLogout() && record) {
        record->setOfflineNotifyDifference(true);
        record->save();
    }
}

void VarnholtHDAppDelegate::updateDisableOfflineMyFolder(const ns::Notification& notification) {
    auto config = storageConfigInUse();
    const std::int64_t value = takeOverOfflinePolicy(notification, kDisableOfflineMyFolderKey,
                                                     [config](std::int64_t v) {
                                                         if (config) config->setDisableOfflineMyFolder(v);
                                                     });
    if (value == 0) wipeOfflineTree(false);
}

void VarnholtHDAppDelegate::updateDisableOfflineShareFolder(const ns::Notification& notification) {
    auto config = storageConfigInUse();
    const std::int64_t value = takeOverOfflinePolicy(
        notification, kDisableOfflineShareFolderKey, [config](std::int64_t v) {
            if (config) config->setDisableOfflineShareFolder(v);
        });
    if (value == 0) wipeOfflineTree(true);
}

void VarnholtHDAppDelegate::updateDisableUsecacheExpire(const ns::Notification& notification) {
    auto config = storageConfigInUse();
    const ns::Value value = notification.userInfo.isDictionary()
                                ? notification.userInfo[StorageServiceConfig::kDisableUsecacheExpireKey]
                                : ns::Value();
    if (config) config->setDisableUsecacheExpire(value.integerValue());
    setCommonStandardUserDefaultsObject(value, StorageServiceConfig::kDisableUsecacheExpireKey);
}

void VarnholtHDAppDelegate::wipeOfflineTree(bool shared) {
    const std::int64_t folderType = shared ? JobObject::kFolderTypeShareFolder : JobObject::kFolderTypeMyFolder;
    const std::string folderPrefix = shared ? "/SHAREFOLDER/" : "/FOLDER/";
    const std::string filePrefix = shared ? "/SHAREFILE/" : "/FILE/";
    // The cached thumbnails of the tree's offline files go with the offline engine's thumbnail
    // store.
    auto store = offlineStore();
    if (!store) return;

    // The jobs are marked under the store's lock; the notifications go out after it, since
    // their observers (the offline jobs) take the lock themselves.
    std::vector<std::string> switchedOff;
    std::vector<std::string> removedFiles;
    store->update([&](OffLineStore::Snapshot& state) {
        for (auto& job : state.targetList) {
            if (job.folderType != folderType || job.isDel) continue;
            job.isDel = true;
            switchedOff.push_back(job.folderName);
        }
        auto& briefcase = state.arrayBriefCase;
        for (auto it = briefcase.begin(); it != briefcase.end();) {
            const auto uk = *it ? (*it)->uk() : std::nullopt;
            if (uk && startsWith(*uk, filePrefix)) {
                removedFiles.push_back("/BRIEFCASE/" + uk->substr(filePrefix.size()));
                it = briefcase.erase(it);  // the entry that moves up is looked at next
            } else {
                ++it;
            }
        }
    });
    for (const auto& name : switchedOff) {
        ns::NotificationCenter::defaultCenter().post(
            kOfflineButtonNotification, nullptr,
            ns::Value::dictionary({{"filename", ns::Value(name)}, {"uk", ns::Value(folderPrefix + name)}}));
    }
    for (const auto& serverPath : removedFiles) {
        if (auto local = PathLocalStore::getOffLineLocalPath(serverPath)) {
            std::error_code ignored;
            std::filesystem::remove(*local, ignored);
        }
    }
    // Writing the briefcase list to disk is the offline engine's.
}

bool VarnholtHDAppDelegate::uploadOfflineLogOnce() {
    if (!commonAppDelegate::canUploadOfflineLog()) return false;
    // The offline log's upload (uploadLogic) is run here once the offline engine provides it.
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
