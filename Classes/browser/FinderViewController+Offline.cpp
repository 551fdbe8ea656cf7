// The browser's offline controls: the offline button following the server's offline grants, and
// the expiry check that switches lapsed offline folders off and empties the briefcase after its
// period. Main thread only; the jobs' deleted marks are written under the offline engine's lock.
#include "Classes/browser/FinderViewController.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/offline/JobObject.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/SegmentedControl.h"

namespace {

std::shared_ptr<StorageServiceConfig> storageConfig() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    return storage ? storage->config() : nullptr;
}

std::int64_t offlineLayoutStyle() {
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentFinderViewStyle() : nullptr;
    return style ? style->styleType() : FinderViewStyle::kBesideLeftColumn;
}

}  // namespace

std::string FinderViewController::offlineButtonImageName(std::int64_t styleType, bool enabled) {
    if (styleType == FinderViewStyle::kFullWidth)
        return enabled ? "icon_folder_offline_sml.png" : "icon_folder_offline_black.png";
    return enabled ? "icon_folder_offline_small.png" : "icon_folder_offline_small_black.png";
}

void FinderViewController::resetOfflineBtnImage() {
    if (!browserOfflineBtn_) return;
    // Drawn in its own colours: the black variant marks the disabled state, a tint would hide it.
    auto image =
        ui::Image::named(offlineButtonImageName(offlineLayoutStyle(), browserOfflineBtn_->isEnabled()));
    if (image) image = image->withRenderingMode(ui::ImageRenderingMode::AlwaysOriginal);
    browserOfflineBtn_->setImage(image, 0);
}

void FinderViewController::applyOfflineGrants() {
    if (!browserOfflineBtn_) return;
    auto config = storageConfig();
    if (config && config->disableOffline() != 0) {
        browserOfflineBtn_->setHidden(true);
        return;
    }
    browserOfflineBtn_->setEnabled(config && (config->disableOfflineMyFolder() != 0 || config->disableOfflineShareFolder() != 0));
    browserOfflineBtn_->setHidden(false);
    resetOfflineBtnImage();
}

void FinderViewController::isTurnOffFromTime() {
    record("isTurnOffFromTime");
    auto config = storageConfig();
    auto manager = commonAppDelegate::calDataManger();
    auto engine = manager ? std::dynamic_pointer_cast<OffLineBatchThread>(manager->offlineThread()) : nullptr;
    auto screen = appDelegate ? appDelegate->offLineSetView() : nullptr;
    auto switchOff = [&](const std::shared_ptr<JobObject>& job, const std::string& prefix, bool markDeleted) {
        const std::string name = job->folderName();
        const std::string uk = prefix + name;
        if (markDeleted) {
            // Written under the engine's lock; the notification goes out after it is released,
            // since the jobs take the lock themselves when they react.
            std::lock_guard<std::mutex> guard(engine->offlinelock);
            job->isDel = true;
        }
        if (screen) screen->exeSwitchOff(uk);
        ns::Notification n;
        n.name = JobObject::kOffNotification;
        n.object = screen.get();
        n.userInfo = ns::Value::dictionary({{"filename", ns::Value(name)}, {"uk", ns::Value(uk)}});
        ns::NotificationCenter::defaultCenter().post(n);
    };
    if (engine && config) {
        // Before the engine first ran there is no moment of expiry yet: nothing has lapsed.
        const bool myFolderLapsed = config->disapperTimeMyFolder().secondsSince1970 != 0 && StorageServiceLogic::isTurnOffLineData();
        const auto jobs = engine->targetListCopy();
        if (myFolderLapsed && config->disableOfflineMyFolder() != 0) {
            for (const auto& job : jobs)
                if (job && !job->isDel.load() && job->folderType.load() == JobObject::kFolderTypeMyFolder)
                    switchOff(job, "/FOLDER/", true);
        }
        if (config->disableOfflineShareFolder() != 0) {
            for (const auto& job : jobs) {
                if (!job || job->folderType.load() != JobObject::kFolderTypeShareFolder) continue;
                auto folder = job->infoJob();
                if (!folder || job->isDel.load()) continue;
                if (config->disapperTimeMyFolder().secondsSince1970 == 0 ||
                    !StorageServiceLogic::isTurnOffLineData(folder->expiretime()))
                    continue;
                switchOff(job, "/SHAREFOLDER/", folder->offlineflg() != 2);
            }
        }
    }
    auto info = commonAppDelegate::configDefine();
    if (info && info->enableOfflineBriefCase() && !info->disableOfflineBriefCase() && config &&
        config->disapperTimeMyFolder().secondsSince1970 != 0 && StorageServiceLogic::isTurnOffLineData(info->timeOfflineBriefCase()))
        StorageServiceLogic::deleteALLBriefCase();
}
