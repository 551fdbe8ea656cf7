// The browser's thumbnail pipeline: which picture entries get a 50-point thumbnail, the download
// list drained by one worker while fewer than 11 thumbnail commands are in flight, thumbnails of
// offline copies made on a serial queue, the cache files of finished downloads with the
// application's table of them, the attachment to the entry of exactly that remote name and the
// coalesced light refresh; and the shared picture list the picture viewer pages through.
#include <algorithm>
#include <deque>
#include <mutex>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

constexpr std::int64_t kThumbnailsKindPicture = 2;
constexpr const char* kOfflineThumbnailQueue = "offlineDownloadThumbnailImage";
constexpr const char* kThumbnailsLightRefreshPerform = "refreshView";
// The six characters a cache file name escapes.
constexpr const char* kEscapedInCacheNames = "/:?-=.";

std::size_t thumbnailsInFlight() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->toDoArray().size() : 0;
}

void requestThumbnail(const FinderViewController::Entry& entry) {
    StorageServiceLogic::downloadThumbnailImage(entry->uk(), FinderViewController::kThumbnailSmall, entry->timestamp(),
                                                entry->isOffLineMode(), true, entry->isBriefCaseFile());
}

std::shared_ptr<FinderViewController> thumbnailsBrowserOf(const std::weak_ptr<ui::Responder>& weak) {
    return std::dynamic_pointer_cast<FinderViewController>(weak.lock());
}

}  // namespace

// The entries waiting for an online download, first in first out, and whether a worker drains
// them. Shared with the worker, so it outlives a browser that goes while the worker runs.
struct FinderViewController::ThumbnailDownloads {
    std::mutex lock;
    std::deque<Entry> entries;
    bool running = false;
    // Times a worker waited because the limit was reached.
    std::size_t limitWaits = 0;

    // Takes the first entry; none (and the worker's end recorded) when the list is empty.
    Entry takeFirstOrStop() {
        std::lock_guard<std::mutex> guard(lock);
        if (entries.empty()) {
            running = false;
            return nullptr;
        }
        Entry first = std::move(entries.front());
        entries.pop_front();
        return first;
    }
    bool stopWhenEmpty() {
        std::lock_guard<std::mutex> guard(lock);
        if (!entries.empty()) return false;
        running = false;
        return true;
    }

    // The worker: one request each time fewer than the limit are in flight, else a second on
    // its run loop before it looks again. It ends when the list is empty.
    static void drain(const std::shared_ptr<ThumbnailDownloads>& list) {
        for (;;) {
            if (thumbnailsInFlight() < kThumbnailsInFlightLimit) {
                Entry entry = list->takeFirstOrStop();
                if (!entry) return;
                requestThumbnail(entry);
            } else {
                {
                    std::lock_guard<std::mutex> guard(list->lock);
                    ++list->limitWaits;
                }
                ns::RunLoop::current().runOnce(1.0);
            }
            if (list->stopWhenEmpty()) return;
        }
    }
};

// ---------------------------------------------------------------- requesting

void FinderViewController::startDownloadThumbnail(const Layer& list) {
    std::shared_ptr<ns::dispatch::Queue> offlineQueue;
    const std::weak_ptr<ui::Responder> weak = weak_from_this();
    for (const Entry& entry : list) {
        if (!entry || entry->fileExt() != kThumbnailsKindPicture || entry->isStartDownloadThumbnail())
            continue;
        if (entry->isOffLineMode()) {
            if (!offlineQueue) offlineQueue = ns::dispatch::makeSerialQueue(kOfflineThumbnailQueue);
            offlineQueue->async([weak, entry, uk = entry->uk(), timestamp = entry->timestamp(),
                                 briefCase = entry->isBriefCaseFile()] {
                ns::Thread::sleepForTimeInterval(kOfflineThumbnailPause);
                auto response = StorageServiceLogic::downloadThumbnailImage(uk, kThumbnailSmall, timestamp, true, true,
                                                                            briefCase);
                auto path = response ? response->thumbnailImagePath() : std::nullopt;
                ns::dispatch::mainAsync([weak, entry, path] {
                    // The entry belongs to the main thread: attached here, before the reload.
                    if (path && !path->empty()) (*entry->imgThumnails())["50"] = *path;
                    auto self = thumbnailsBrowserOf(weak);
                    if (!self || self->currentLayer_ < 0 ||
                        self->currentLayer_ >= static_cast<std::int64_t>(self->fileInfoTable_.size()))
                        return;
                    // The entry's place in the layer, whichever list it was handed in.
                    const Layer& layer = self->fileInfoTable_[static_cast<std::size_t>(self->currentLayer_)];
                    const auto at = std::find(layer.begin(), layer.end(), entry);
                    if (at == layer.end()) return;
                    const auto row = static_cast<std::int64_t>(at - layer.begin());
                    const std::int64_t first = self->currPage_ * kEntriesPerPage;
                    if (row < first || row >= first + kEntriesPerPage) return;
                    // Only the entry's own row or grid cell is drawn again.
                    const std::int64_t shown = row - first;
                    if (self->listView_ && !self->listView_->isHidden()) {
                        const auto visible = self->listView_->indexPathsForVisibleRows();
                        const auto own = std::find_if(visible.begin(), visible.end(), [shown](const ui::IndexPath& path) {
                            return path.section == 0 && path.row == shown;
                        });
                        if (own != visible.end())
                            self->listView_->reloadRowsAtIndexPaths({*own}, ui::TableViewRowAnimation::None);
                    } else if (self->launcherView_ && !self->launcherView_->isHidden()) {
                        self->launcherView_->reloadCell(shown);
                    }
                });
            });
        } else {
            addFileInfoToThumbnailDownloadManager(entry);
        }
        entry->setIsStartDownloadThumbnail(true);
    }
}

void FinderViewController::addFileInfoToThumbnailDownloadManager(const Entry& entry) {
    if (!thumbnailDownloads_) thumbnailDownloads_ = std::make_shared<ThumbnailDownloads>();
    if (!entry) return;
    const auto list = thumbnailDownloads_;
    std::lock_guard<std::mutex> guard(list->lock);
    list->entries.push_back(entry);
    if (list->running) return;
    list->running = true;
    ns::dispatch::globalAsync([list] { ThumbnailDownloads::drain(list); });
}

void FinderViewController::removeALLThumbnailManagerArray() {
    if (!thumbnailDownloads_) return;
    std::lock_guard<std::mutex> guard(thumbnailDownloads_->lock);
    thumbnailDownloads_->entries.clear();
}

void FinderViewController::removeALLThumbnailManagerArray2() {
    if (!thumbnailDownloads_) return;
    std::lock_guard<std::mutex> guard(thumbnailDownloads_->lock);
    for (const Entry& entry : thumbnailDownloads_->entries) entry->setIsStartDownloadThumbnail(false);
    thumbnailDownloads_->entries.clear();
}

std::size_t FinderViewController::thumbnailManagerCount() const {
    if (!thumbnailDownloads_) return 0;
    std::lock_guard<std::mutex> guard(thumbnailDownloads_->lock);
    return thumbnailDownloads_->entries.size();
}

std::size_t FinderViewController::thumbnailWorkerLimitWaits() const {
    if (!thumbnailDownloads_) return 0;
    std::lock_guard<std::mutex> guard(thumbnailDownloads_->lock);
    return thumbnailDownloads_->limitWaits;
}

bool FinderViewController::thumbnailManagerRunning() const {
    if (!thumbnailDownloads_) return false;
    std::lock_guard<std::mutex> guard(thumbnailDownloads_->lock);
    return thumbnailDownloads_->running;
}

// ---------------------------------------------------------------- storing

std::string FinderViewController::thumbnailCacheFileName(const std::string& remoteName) {
    return Path::urlPathFromPath(remoteName, std::string(kEscapedInCacheNames)).value_or("") + ".jpg";
}

void FinderViewController::saveThumbnailImage(const std::shared_ptr<CloudServiceCommand>& command) {
    if (!command) return;
    auto input = command->inputParameter();
    auto output = command->outputParameter();
    const std::string remoteName = input ? input->remoteFileName().value_or("") : std::string();
    auto bytes = output ? output->memoryData() : nullptr;
    if (remoteName.empty() || !bytes) return;
    const bool succeeded = command->commandRes() == 1;
    const std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Written on a thread of its own; the browser is only touched back on the main thread.
    ns::Thread::detach(
        [weak, remoteName, data = ns::Data(*bytes), succeeded] {
            const std::string fileName = thumbnailCacheFileName(remoteName);
            const std::string path = Path::fullPathOfTempFile(fileName, std::string(Path::kCategoryImage));
            if (path.empty() || !ns::FileManager::writeFile(path, data, true, mode_t(0600))) return;
            if (auto shared = commonAppDelegate::object()) shared->setThumbnailImageName(remoteName, fileName);
            if (!succeeded) return;
            ns::performOnMain(
                [weak, remoteName, path] {
                    auto self = thumbnailsBrowserOf(weak);
                    if (!self) return;
                    // Only the 50-point thumbnail is attached; the others are found through the table.
                    Entry entry = self->entryForThumbnail(remoteName);
                    if (entry && remoteName == thumbnailRemoteName(entry->uk().value_or(""), kThumbnailSmall))
                        (*entry->imgThumnails())["50"] = path;
                    bool expected = true;
                    if (self->refreshViewDone_.compare_exchange_strong(expected, false))
                        self->launchRefresh();
                },
                false);
        },
        "saveThumbnailImage");
}

FinderViewController::Entry FinderViewController::entryForThumbnail(const std::string& remoteName) const {
    for (const Layer& layer : fileInfoTable_) {
        for (const Entry& entry : layer) {
            if (!entry || entry->fileExt() != kThumbnailsKindPicture || !entry->uk()) continue;
            for (const std::int64_t size : {kThumbnailSmall, kThumbnailPreview, kThumbnailCover})
                if (thumbnailRemoteName(*entry->uk(), size) == remoteName) return entry;
        }
    }
    return nullptr;
}

void FinderViewController::launchRefresh() {
    ns::DelayedPerform::cancelPrevious(this, kThumbnailsLightRefreshPerform, ns::Value());
    const std::weak_ptr<ui::Responder> weak = weak_from_this();
    ns::DelayedPerform::performAfter(this, kThumbnailsLightRefreshPerform, ns::Value(), kLightRefreshDelay,
                                     [weak] {
                                         if (auto self = thumbnailsBrowserOf(weak)) self->refreshView();
                                     });
}

void FinderViewController::refreshThumbnailImage(const std::string& remoteName, const ui::ImagePtr& image) {
    if (remoteName.empty() || !image) return;
    auto data = image->jpegData(1.0);
    if (!data) return;
    const std::string fileName = thumbnailCacheFileName(remoteName);
    const std::string path = Path::fullPathOfTempFile(fileName, std::string(Path::kCategoryImage));
    if (path.empty() || !ns::FileManager::writeFile(path, *data, true, mode_t(0600))) return;
    if (auto shared = commonAppDelegate::object()) shared->setThumbnailImageName(remoteName, fileName);
    requestLightRefresh();
}

// ---------------------------------------------------------------- the picture list

void FinderViewController::refreshPicArray() {
    if (currentLayer_ < 0 || currentLayer_ >= static_cast<std::int64_t>(fileInfoTable_.size())) return;
    auto manager = commonAppDelegate::calDataManger();
    if (!manager) return;
    const Layer layer = fileInfoTable_[static_cast<std::size_t>(currentLayer_)];
    CalendarDataManager::FileList pictures;
    for (const Entry& entry : layer)
        if (entry && entry->fileExt() == kThumbnailsKindPicture) pictures.push_back(entry);
    manager->setPicArray(std::move(pictures));
}
