// VarnholtHDAppDelegate: the server's feature switches: stored in the settings record, the tabs
// of the functions hidden or shown again.
#include "Classes/frame/VarnholtHDAppDelegate.h"

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/ConvertedDocuments.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/HistoryBuffer.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

namespace {

constexpr const char* kUploadSetClearBtnReset = "uploadSetClearBtnReset";
constexpr const char* kDisableCalendarChanged = "NOTIFICATION_DISABLE_CALENDAR_CHANGED";

// A notification without a userInfo dictionary reads as 0, so handlers cannot tell it from one
// that sends 0.
std::int64_t featureSwitchesUserInfoInteger(const ns::Notification& notification, const char* key) {
    return notification.userInfo.isDictionary() ? notification.userInfo[key].integerValue() : 0;
}

}  // namespace

// The split view controller is created late in the launch, after the observers are registered; a
// switch that arrives before then skips the refresh here.
void VarnholtHDAppDelegate::updateLeftTabBarOnMainThread() {
    if (varnholtSplitViewController) varnholtSplitViewController->updateSplitViewLeftView();
}

void VarnholtHDAppDelegate::updateRightTabBarOnMainThread() {
    if (varnholtSplitViewController) varnholtSplitViewController->updateSplitViewRightView();
}

// Returns at once and leaves the refresh to the main queue. The weak pointer keeps a queued block
// from prolonging the delegate's life, and the block does nothing once the delegate is gone.
void VarnholtHDAppDelegate::updateRightTabBarOnMainThread2() {
    ns::dispatch::mainAsync([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->updateRightTabBarOnMainThread();
    });
}

// The new value is compared with the storage client's configuration, not with the settings record.
// Without a client, storage or configuration, nothing changes, the record included.
void VarnholtHDAppDelegate::updateUseCache(const ns::Notification& notification) {
    const std::int64_t value = featureSwitchesUserInfoInteger(notification, "cache");
    auto client = cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    auto storageConfig = storage ? storage->config() : nullptr;
    if (!storageConfig || storageConfig->useCache() == value) return;
    storageConfig->setUseCache(value);
    if (auto record = commonAppDelegate::configDefine()) record->setCacheOn(value);
    // Reached only when the value has just changed to 0, because an equal value returned above.
    // With the cache already off, a repeated 0 therefore deletes nothing. The history buffer, the
    // temporary files and the converted documents go together.
    if (value == 0) {
        if (auto buffer = client->historyBuffer()) buffer->clearAllBuffer();
        PathLocalStore::deleteAllTempFiles(false);
        converteddocuments::removeAll();
    }
}

void VarnholtHDAppDelegate::updateDisableCalendar(const ns::Notification& notification) {
    const std::int64_t value = featureSwitchesUserInfoInteger(notification, "disableCalendar");
    auto record = commonAppDelegate::configDefine();
    // An unchanged value ends here, so a repeated notification causes no save, no rebuilt left
    // column and no further post.
    if (!record || record->disableCalendar() == value) return;
    record->setDisableCalendar(value);
    keepSetting(*record);
    ns::performOnMain([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->updateLeftTabBarOnMainThread();
    }, true);
    // Posted after the record is saved, so an observer that reads the record finds the new value
    // there. The value travels as a bare number, not under a key as in the incoming notification.
    ns::NotificationCenter::defaultCenter().post(
        ns::Notification{kDisableCalendarChanged, nullptr, ns::Value(value), {}, {}});
}

void VarnholtHDAppDelegate::updateDisablePhoneBookAndGroup(const ns::Notification& notification) {
    const std::int64_t value = featureSwitchesUserInfoInteger(notification, "disablePhoneBookAndGroup");
    auto record = commonAppDelegate::configDefine();
    if (!record || record->disablePhoneBookAndGroup() == value) return;
    record->setDisablePhoneBookAndGroup(value);
    keepSetting(*record);
    ns::performOnMain([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->updateLeftTabBarOnMainThread();
    }, true);
}

// Unlike the other switches stored here, this one is set and saved without comparing it with the
// old value, and no column is refreshed.
void VarnholtHDAppDelegate::updateDisableTvOut(const ns::Notification& notification) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    record->setDisableTvOut(featureSwitchesUserInfoInteger(notification, "disableTvOut"));
    keepSetting(*record);
}

// Shared body of the album, memo and recorder switches. The member pointers select the flag's
// getter and setter and the matching upload folder, so all three must belong to the same function.
void VarnholtHDAppDelegate::updateUploadFunctionSwitch(const ns::Notification& notification, const char* key,
                                                       std::int64_t (ConfigInfo::*get)() const,
                                                       void (ConfigInfo::*set)(std::int64_t),
                                                       void (ConfigInfo::*clearFolder)(std::optional<std::string>)) {
    const std::int64_t value = featureSwitchesUserInfoInteger(notification, key);
    auto record = commonAppDelegate::configDefine();
    if (!record || ((*record).*get)() == value) return;
    ((*record).*set)(value);
    keepSetting(*record);
    // Turning a function off also forgets its upload folder. For disableMemo going from 0 to 1,
    // the flag is saved, the memo folder is set to no value and the record is saved again. Going
    // from 1 to 0 skips this block, so the forgotten folder is not brought back.
    if (value != 0) {
        ((*record).*clearFolder)(std::nullopt);
        keepSetting(*record);
    }
    // Sent for a change in either direction, once the record is saved and before the right column
    // is refreshed.
    ns::NotificationCenter::defaultCenter().post(kUploadSetClearBtnReset);
    ns::performOnMain([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->updateRightTabBarOnMainThread();
    }, true);
}

void VarnholtHDAppDelegate::updateDisableAlbum(const ns::Notification& notification) {
    updateUploadFunctionSwitch(notification, "disableAlbum", &ConfigInfo::disableAlbum, &ConfigInfo::setDisableAlbum,
                               &ConfigInfo::setUploadFolderOfAlbum);
}

void VarnholtHDAppDelegate::updateDisableMemo(const ns::Notification& notification) {
    updateUploadFunctionSwitch(notification, "disableMemo", &ConfigInfo::disableMemo, &ConfigInfo::setDisableMemo,
                               &ConfigInfo::setUploadFolderOfMemo);
}

void VarnholtHDAppDelegate::updateDisableRecorder(const ns::Notification& notification) {
    updateUploadFunctionSwitch(notification, "disableRecorder", &ConfigInfo::disableRecorder,
                               &ConfigInfo::setDisableRecorder, &ConfigInfo::setUploadFolderOfRecorder);
}

// Nothing is read from the notification or stored here; every call just refreshes the right
// column.
void VarnholtHDAppDelegate::doDisableShare(const ns::Notification& notification) {
    (void)notification;
    ns::performOnMain([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->updateRightTabBarOnMainThread();
    }, true);
}
