// Offline utilities of the facade: the free share of the device's storage, the validity of the
// cached My Folder data and its remaining time as text, the download of one file into the offline
// store, and the upright drawing of a picture at a given size.
#include <cmath>
#include <cstdio>
#include <mutex>

#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace {

// Helpers around offline data: they measure free storage, judge and word how long cached My Folder
// data stays valid, remove thumbnails, store an offline copy and draw a picture upright. The
// validity methods share the storage configuration fetched here, which is null when the client or
// its storage is missing. The overloads taking hours answer for a proposed validity period by
// shifting the stored end time by its difference from the configured one. A period of 0 hours
// means that the data does not expire.
std::shared_ptr<StorageServiceConfig> storageConfig() {
    auto client = commonAppDelegate::cloudSrv();
    if (!client || !client->storage()) return nullptr;
    return client->storage()->config();
}

// A function-local static is built on first use, so the lock exists even if another static
// initializer calls in early.
std::mutex& documentsFileSystemLock() {
    static std::mutex lock;
    return lock;
}

// Must be read or replaced only while holding documentsFileSystemLock; the returned reference
// itself gives no protection.
std::function<std::optional<ns::FileSystemAttributes>()>& documentsFileSystemSource() {
    static std::function<std::optional<ns::FileSystemAttributes>()> source;
    return source;
}

// Whole seconds from now to the end of the cached data's validity, cut toward zero.
std::int64_t secondsToDisappearance(const StorageServiceConfig& config) {
    // The cut matters at the edge: half a second past the end gives 0, not -1, so the text still
    // reads zero seconds although isTurnOffLineData already answers true.
    return static_cast<std::int64_t>(config.disapperTimeMyFolder().timeIntervalSince(ns::Date::now()));
}

}  // namespace

std::optional<ns::FileSystemAttributes> StorageServiceLogic::documentsFileSystem() {
    std::function<std::optional<ns::FileSystemAttributes>()> source;
    {
        std::lock_guard<std::mutex> guard(documentsFileSystemLock());
        // The source is copied under the lock and called after its release, so a slow source
        // blocks nobody and one that calls the setter does not deadlock.
        source = documentsFileSystemSource();
    }
    if (source) return source();
    return ns::FileManager::attributesOfFileSystem(Path::documentDirectory());
}

// Passing an empty function brings back the real file system query.
void StorageServiceLogic::setDocumentsFileSystemSourceForTesting(
    std::function<std::optional<ns::FileSystemAttributes>()> source) {
    std::lock_guard<std::mutex> guard(documentsFileSystemLock());
    documentsFileSystemSource() = std::move(source);
}

// Gives a share between 0 and 1, for example 16 free of 64 total is 0.25, or -1 when the share
// cannot be known. Callers must test for the negative value before comparing with a threshold.
float StorageServiceLogic::getFreeDiskspace() {
    auto attributes = documentsFileSystem();
    if (!attributes || attributes->totalSize == 0) return -1.0f;
    // Both sizes are converted before dividing; an integer division would give 0 for any disk that
    // is not entirely free.
    return static_cast<float>(attributes->freeSize) / static_cast<float>(attributes->totalSize);
}

bool StorageServiceLogic::isTurnOffLineData() {
    auto config = storageConfig();
    if (!config || config->disableUsecacheExpire() == 0) return false;
    return config->disapperTimeMyFolder() < ns::Date::now();
}

bool StorageServiceLogic::isTurnOffLineData(std::int64_t hours) {
    auto config = storageConfig();
    if (!config || hours == 0) return false;
    // With 24 hours configured and 48 asked, the shift is 86400 seconds, so the data counts as
    // expired only once its stored end lies more than a day back. A shorter period gives a
    // negative shift and an earlier expiry.
    const double shift = static_cast<double>(hours - config->disableUsecacheExpire()) * 3600.0;
    return config->disapperTimeMyFolder() < ns::Date::now().addingTimeInterval(-shift);
}

// Shows the two largest units and drops the rest without rounding: 90061 seconds become 1 day 1
// hour, 3725 become 1 hour 2 minutes. Zero still counts as time left; only negative values give
// the "none" text.
std::string StorageServiceLogic::remainingTimeText(std::int64_t s) {
    const auto n = [](std::int64_t v) { return static_cast<long>(v); };
    if (s < 0) return ns::localizedString("word_enabled_time_none");
    if (s >= 86400) return ns::localizedFormat("custom_enabled_time_day_hour", n(s / 86400), n((s / 3600) % 24));
    if (s >= 3600) return ns::localizedFormat("custom_enabled_time_hour_minute", n(s / 3600), n((s / 60) % 60));
    if (s >= 60) return ns::localizedFormat("custom_enabled_time_minute_second", n(s / 60), n(s % 60));
    return ns::localizedFormat("custom_enabled_time_second", n(s));
}

std::string StorageServiceLogic::TimeOfOffLineDisapper() {
    auto config = storageConfig();
    if (!config || config->disableUsecacheExpire() == 0) return ns::localizedString("word_enabled_time_max");
    return remainingTimeText(secondsToDisappearance(*config));
}

std::string StorageServiceLogic::TimeOfOffLineDisapper(std::int64_t hours) {
    auto config = storageConfig();
    if (!config || hours == 0) return ns::localizedString("word_enabled_time_max");
    // The same shift as in isTurnOffLineData(hours), added to the time left: 3600 seconds left, 24
    // hours configured and 48 asked give 90000, shown as 1 day 1 hour.
    return remainingTimeText(secondsToDisappearance(*config) + (hours - config->disableUsecacheExpire()) * 3600);
}

void StorageServiceLogic::deleteOfflineThumbnail(const std::string& filePath, std::int64_t size) {
    const std::string file = PathLocalStore::fullPathOfTempFile(offlineThumbnailPath(filePath, size),
                                                                std::string(PathLocalStore::kCategoryImage), false);
    if (!file.empty() && PathLocalStore::fileExistsAtPath(file)) PathLocalStore::deleteFile(file);
}

// Covers only the sizes in kOfflineThumbnailSizes, so a thumbnail made at a size outside that list
// stays on disk.
void StorageServiceLogic::deleteOfflineThumbnails(const std::string& filePath) {
    for (const auto size : kOfflineThumbnailSizes) deleteOfflineThumbnail(filePath, size);
}

std::int64_t StorageServiceLogic::downloadFileToFileUseForOffLine(const std::string& localFile,
                                                                  const std::string& filePath,
                                                                  std::int64_t targetFileSize,
                                                                  const std::optional<std::string>& timestamp,
                                                                  OfflineFileMap& fileMapData) {
    // The engine stores the copy only when it came whole at the listed size, and its record after
    // it; a failed, cut or lying download leaves the held copy and record as they were.
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return CloudServiceResult::kNotRun;
    std::shared_ptr<CloudServiceCommand> command;
    const std::int64_t result = client->downloadOffLineCopy(localFile, filePath, targetFileSize, timestamp, command);
    // The map is touched on success alone; otherwise it would name a file as held that was never
    // stored.
    if (result == CloudServiceResult::kSuccess) fileMapData.setHeldFile(filePath, command);
    return result;
}

std::shared_ptr<const ui::Image> StorageServiceLogic::scaleAndRotateImage(
    const std::shared_ptr<const ui::Image>& image, double boundsWidth, double boundsHeight) {
    if (!image) return nullptr;
    bool turned = false;
    switch (image->orientation()) {
        case ui::ImageOrientation::Left:
        case ui::ImageOrientation::Right:
        case ui::ImageOrientation::LeftMirrored:
        case ui::ImageOrientation::RightMirrored:
            turned = true;
            break;
        default:
            break;
    }
    // The turned orientations swap the sides of the context; the image, drawn upright, fills it.
    const cg::Size size = turned ? cg::Size{boundsHeight, boundsWidth} : cg::Size{boundsWidth, boundsHeight};
    // The drawing block captures the image and size by reference, so it has to run before this
    // call returns.
    return ui::Image::render(size, 1.0, false, [&](cg::Context& ctx) {
        image->draw(ctx, cg::Rect{cg::Point{0, 0}, size});
    });
}
