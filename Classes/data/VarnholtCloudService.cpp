/*
 * Connects the storage command engine to the application's settings, configuration and
 * notifications. The overrides keep no state here: each fetches what it needs from
 * commonAppDelegate, the storage configuration or the notification's payload when it runs, and
 * falls back to doing nothing or to a zero count when that is missing. The upload hook does the
 * most, changing the saved folder choice first and then the command's own target path.
 */
#include "Classes/data/VarnholtCloudService.h"

#include <utility>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/net/Reachability.h"

namespace {

constexpr double kSecondsPerHour = 3600;

// Changes only ASCII letters, whatever the locale; the bytes of multi-byte characters pass through
// untouched. "JPG" becomes "jpg".
std::string lowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

VarnholtCloudService::VarnholtCloudService(std::shared_ptr<StorageServiceAdaptor> storage)
    : CloudService(std::move(storage)) {}

VarnholtCloudService::~VarnholtCloudService() = default;

void VarnholtCloudService::commandDidRun(const Command& command) {
    if (!command || command->commandRes() != CloudServiceResult::kSuccess || !storage()) return;
    auto storageConfig = storage()->config();
    if (!storageConfig || !storageConfig->isCanCheckTimeMyFolder()) return;
    // The setting counts hours and the interval takes seconds, so 24 gives 86400. Each success
    // counts again from now, not from the previous expiry.
    storageConfig->setDisapperTimeMyFolder(ns::Date::now().addingTimeInterval(
        static_cast<double>(storageConfig->disableUsecacheExpire()) * kSecondsPerHour));
}

void VarnholtCloudService::reachabilityChanged(const ns::Notification& notification) {
    // The pointer form of any_cast yields null for a payload of another type, where the reference
    // form would throw.
    const auto* monitor = std::any_cast<std::shared_ptr<ns::net::Reachability>>(&notification.payload);
    if (!monitor || !*monitor) return;
    if ((*monitor)->currentReachabilityStatus() == ns::net::Reachability::NotReachable) return;
    startBatch();
}

CloudService::Text VarnholtCloudService::getPDFFileCountUseCaChe() {
    auto settings = commonAppDelegate::settings();
    return std::to_string(settings ? settings->pdfImageViewerPageCount() : 0);
}

void VarnholtCloudService::convertToDefaultUploadSet(const Command& command) {
    auto input = command ? command->inputParameter() : nullptr;
    if (!input) return;
    // A missing name becomes empty, has no extension and so ends in the last branch, before
    // anything is saved or posted.
    const std::string name = input->displayName().value_or("");
    const std::string extension = lowercased(ns::pathExtension(name));
    auto record = commonAppDelegate::configDefine();
    auto settings = commonAppDelegate::settings();
    if (!record || !settings) return;

    std::string folder;
    if (extension == "jpg" || extension == "jpeg" || extension == "jpe" || extension == "mov") {
        record->setUploadFolderOfAlbum(std::nullopt);
        folder = settings->uploadFolderOfAlbum();
    } else if (extension == "txt") {
        record->setUploadFolderOfMemo(std::nullopt);
        folder = settings->uploadFolderOfMemo();
    } else if (extension == "caf") {
        record->setUploadFolderOfRecorder(std::nullopt);
        folder = settings->uploadFolderOfRecorder();
    } else if (extension == "fvrt") {
        record->setUploadFolderOfFvrt(std::nullopt);
        folder = settings->uploadFolderOfFvrt();
    } else {
        return;
    }
    keepSetting(*record);
    ns::NotificationCenter::defaultCenter().post(kUploadSetClearBtnResetNotification);
    // The folder above was asked after the chosen one was cleared, so it is the default one.
    std::string target = ns::appendingPathComponent(folder, name);
    // A folder's key path turns into that of a file inside it: "/FOLDER/12/34" with "a.jpg" is
    // joined to "/FOLDER/12/34/a.jpg" and becomes "/FILE/12/34/a.jpg". Targets without the prefix,
    // even shorter ones, are kept as joined.
    static constexpr std::string_view kFolderPrefix = "/FOLDER/";
    if (target.compare(0, kFolderPrefix.size(), kFolderPrefix) == 0) {
        target = "/FILE/" + target.substr(kFolderPrefix.size());
    }
    input->setRemoteFileName(target);
}

// The hooks capture nothing, so they depend on no instance of this class. Without a configuration
// the name dictionary is empty.
void VarnholtCloudService::installApplicationServices() {
    NeighbourServices::setCanUseTrashHook([] { return commonAppDelegate::canUseTrashByAppDelegate(); });
    NeighbourServices::setDisplaynameShowDicHook([] {
        auto config = commonAppDelegate::config();
        return config ? config->displaynameShowDic() : std::map<std::string, std::string>{};
    });
}
