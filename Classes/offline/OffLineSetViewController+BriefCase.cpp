// The briefcase maintenance of OffLineSetViewController: bringing every briefcase file up to
// date with the server (dropping files gone or moved there), dropping the files of shared folders
// whose offline use the server withdrew, and emptying the briefcase on the user's request.
//
// The update runs on the engine's serial briefcase queue, one at a time; every change of the
// briefcase list holds the list's own lock, which is never held across a request or an alert.
#include <filesystem>
#include <string>

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineData.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"

namespace {

namespace Result = CloudServiceResult;

// Below this many MiB free the briefcase update stops before its next file.
constexpr double kBriefCaseFreeSpaceFloorMiB = 1024.0;
constexpr const char* kShareFolderPathPrefix = "SHAREFOLDER/";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The top-level folder of a Shared Folder briefcase record: its fullPath after "SHAREFOLDER/"
// up to the next "/".
std::string sharedTopFolder(const std::string& fullPath) {
    std::string rest = startsWith(fullPath, kShareFolderPathPrefix)
                           ? fullPath.substr(std::char_traits<char>::length(kShareFolderPathPrefix))
                           : fullPath;
    const auto slash = rest.find('/');
    return slash == std::string::npos ? rest : rest.substr(0, slash);
}

// Deletes a briefcase file's body, when its place lies inside the briefcase store (the place is
// made from the server's key, which must not lead elsewhere), and its three thumbnails.
void deleteBriefCaseBody(const std::shared_ptr<fileInformation>& record) {
    if (!record) return;
    const auto body = Path::getOffLineLocalPath(StorageServiceLogic::briefCaseStorePath(record->uk().value_or("")));
    const auto store = Path::getOffLineLocalPath(std::string("/BRIEFCASE"));
    if (body && store) {
        const std::string normal = std::filesystem::path(*body).lexically_normal().string();
        const std::string root = std::filesystem::path(*store).lexically_normal().string() + "/";
        if (startsWith(normal, root) && normal.size() > root.size()) Path::deleteFile(normal);
    }
    if (const auto uk = record->uk(); uk && !uk->empty()) OffLineData::deleteThumbnails(*uk);
}

// Removes the record (the same object) from the list and writes the index.
void removeRecord(const std::shared_ptr<BriefCaseList>& list, const std::shared_ptr<fileInformation>& record) {
    {
        std::lock_guard<std::mutex> guard(list->lock());
        auto& items = list->items();
        std::erase(items, record);
    }
    StorageServiceLogic::saveToBriefCaseLocal(list);
}

// Removing a file from the briefcase: its record, the index, its body and its thumbnails.
void removeFromBriefCase(const std::shared_ptr<BriefCaseList>& list, const std::shared_ptr<fileInformation>& record) {
    removeRecord(list, record);
    deleteBriefCaseBody(record);
}

}  // namespace

// "FOLDER/" or "SHAREFOLDER/" in front of a server record's full path, as the briefcase keeps it.
void OffLineSetViewController::toBriefCaseFullPath(fileInformation& record) {
    const std::string uk = record.uk().value_or("");
    const std::string fullPath = record.fullPath().value_or("");
    std::string root;
    if (startsWith(uk, "/FILE/") && !startsWith(fullPath, "FOLDER/")) {
        root = "FOLDER";
    } else if (startsWith(uk, "/SHAREFILE/") && !startsWith(fullPath, "SHAREFOLDER/")) {
        root = "SHAREFOLDER";
    } else {
        return;
    }
    std::string below = fullPath;
    below.erase(0, below.find_first_not_of('/'));
    record.setFullPath(below.empty() ? root : root + "/" + below);
}

void OffLineSetViewController::doUpdateALLBriefCaseFile2() {
    auto engine = OffLineBatchThread::current();
    if (!engine) return;
    auto self = sharedSelf();
    engine->queueBriefCase()->async([self] { self->doUpdateALLBriefCaseFile(); });
}

void OffLineSetViewController::doUpdateALLBriefCaseFile() {
    auto engine = OffLineBatchThread::current();
    if (!engine) return;
    engine->setIsBriefCaseDownloading(true);
    const auto list = engine->arrayBriefCase();
    std::weak_ptr<OffLineSetViewController> weak = weakSelf();

    for (const auto& held : list->snapshot()) {
        if (!StorageServiceLogic::enableALLBriefCase()) break;
        if (OffLineBatchThread::freeSpaceMiB() < kBriefCaseFreeSpaceFloorMiB) {
            // One space alert at a time: its button lowers the engine's flag again.
            if (!engine->flag_offline_not_enough_capacity2.exchange(true)) {
                std::weak_ptr<OffLineBatchThread> weakEngine = engine;
                auto clearFlag = [weakEngine] {
                    if (auto owner = weakEngine.lock()) owner->flag_offline_not_enough_capacity2.store(false);
                };
                auto alert = AlertView::alertWithTitle(ns::localizedString("offline_not_enough_capacity2"),
                                                       std::nullopt, std::vector<std::string>{"OK"},
                                                       std::vector<AlertView::Block>{clearFlag}, std::nullopt, {});
                if (!alert) clearFlag();  // alerts held back: nothing on screen to wait for
            }
            break;
        }

        std::shared_ptr<fileInformation> server;
        const std::int64_t result = StorageServiceLogic::getObjectRealFile(held->uk(), server);
        ns::performOnMain(
            [weak] {
                if (auto self = weak.lock()) self->reloadBriefCaseSections();
            },
            false);

        if (result == Result::kGone || result == Result::kNotFound) {
            removeFromBriefCase(list, held);
            continue;
        }
        if (result != Result::kSuccess || !server) continue;

        toBriefCaseFullPath(*server);
        server->setDisplayName(held->displayName());
        if (server->fullPath() != held->fullPath()) {
            // Moved or renamed on the server.
            removeFromBriefCase(list, held);
            continue;
        }
        if (server->timestamp() == held->timestamp() && held->isBriefCaseFileDownloaded()) continue;

        // Fetched again under the same display name.
        removeRecord(list, held);
        if (held->uk() != server->uk()) deleteBriefCaseBody(held);
        for (const auto& online : engine->arrayBriefCaseOnline()->snapshot()) {
            if (online && online->fullPath() == server->fullPath()) {
                online->setTimestamp(server->timestamp());
                break;
            }
        }
        StorageServiceLogic::saveToBriefCaseFileInfo(server, list);
        const std::int64_t saved = StorageServiceLogic::saveToBriefCase(server, true, list);
        if (saved == Result::kConflict || saved == Result::kNotFound || saved == Result::kGone) {
            const std::string object = StorageServiceLogic::offlineGetObject(held->uk().value_or(""));
            {
                std::lock_guard<std::mutex> guard(list->lock());
                auto& items = list->items();
                for (auto it = items.begin(); it != items.end(); ++it) {
                    const std::string uk = (*it) ? (*it)->uk().value_or("") : "";
                    if (!uk.empty() && StorageServiceLogic::offlineGetObject(uk) == object) {
                        items.erase(it);
                        break;
                    }
                }
            }
            StorageServiceLogic::saveToBriefCaseLocal(list);
        }
    }

    engine->publishToStore();
    engine->setIsBriefCaseDownloading(false);
}

void OffLineSetViewController::deleteBriefCaseFileShareFolderOFF() {
    auto engine = OffLineBatchThread::current();
    if (!engine) return;
    const auto list = engine->arrayBriefCase();
    bool removedAny = false;
    for (const auto& job : engine->targetListCopy()) {
        if (job->folderType.load() != JobObject::kFolderTypeShareFolder) continue;
        const auto info = job->infoJob();
        if (!info || info->offlineflg() != 0) continue;
        const std::string folderName = job->folderName();
        BriefCaseList::Items removed;
        {
            std::lock_guard<std::mutex> guard(list->lock());
            auto& items = list->items();
            for (auto it = items.begin(); it != items.end();) {
                const auto& record = *it;
                if (record && startsWith(record->uk().value_or(""), "/SHAREFILE/") &&
                    sharedTopFolder(record->fullPath().value_or("")) == folderName) {
                    removed.push_back(record);
                    it = items.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (removed.empty()) continue;
        removedAny = true;
        StorageServiceLogic::saveToBriefCaseLocal(list);
        for (const auto& record : removed) deleteBriefCaseBody(record);
    }
    if (removedAny) engine->publishToStore();
}

void OffLineSetViewController::doClickBriefCaseDelete() {
    std::weak_ptr<OffLineSetViewController> weak = weakSelf();
    AlertView::alertWithTitle(
        ns::localizedString("offline_briefcase_delete_all_confirmation"), std::nullopt,
        ns::localizedString("alert_yes"),
        [weak] {
            if (auto self = weak.lock()) self->alertViewTag(kBriefCaseDeleteTag, 0);
        },
        ns::localizedString("alert_no"), {});
}
