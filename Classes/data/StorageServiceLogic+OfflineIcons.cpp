// The offline icons of the facade: the icon of an offline copy with the update or deletion mark
// that the offline engine's findings ask for (the briefcase's server entries, the update and
// delete lists of the jobs, the files still to download), and the marks of the offline roots.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicListing.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"

namespace {

constexpr const char* kOfflineRoot = "UK_OFFLINEFOLDER";
constexpr const char* kOfflineMyFolder = "UK_OFFLINE_MYFOLDER";
constexpr const char* kOfflineShareFolder = "UK_OFFLINE_SHAREFOLDER";
constexpr const char* kOfflineBriefCaseFolder = "UK_OFFLINE_BRIEFCASEFOLDER";
constexpr const char* kOfflineFvrtFolder = "UK_OFFLINE_FVRTFOLDER";
constexpr const char* kPlainOfflineFolder = "icon_folder_offline.png";
constexpr const char* kPlainOfflineFvrtFolder = "icon_folder_offline_fvrt.png";
constexpr std::int64_t kFolderKind = 15;

// A prefix test in which an empty prefix matches nothing.
bool beginsWith(const std::string& text, std::string_view prefix) {
    return !prefix.empty() && text.starts_with(prefix);
}

bool isEmptyText(const std::optional<std::string>& text) {
    return !text || text->empty();
}

bool listed(const std::vector<std::string>& list, const std::string& key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

struct BriefCaseLists {
    BriefCaseList::Items local;
    BriefCaseList::Items online;
};

// The engine's briefcase lists, copied under their locks.
BriefCaseLists briefCaseLists() {
    auto manager = commonAppDelegate::calDataManger();
    auto engine = manager ? manager->offlineThread() : nullptr;
    if (!engine) return {};
    auto local = engine->arrayBriefCase();
    auto online = engine->arrayBriefCaseOnline();
    return {local ? local->snapshot() : BriefCaseList::Items{},
            online ? online->snapshot() : BriefCaseList::Items{}};
}

std::shared_ptr<fileInformation> entryWithFullPath(const BriefCaseList::Items& list,
                                                   const std::optional<std::string>& fullPath) {
    for (const auto& entry : list) {
        if (entry && entry->fullPath() == fullPath) return entry;
    }
    return nullptr;
}

// The mark of a briefcase built from both lists: update, deletion or none.
std::string briefCaseIcon(const BriefCaseLists& lists) {
    bool update = false;
    bool deleted = false;
    for (const auto& server : lists.online) {
        if (!server) continue;
        const auto local = entryWithFullPath(lists.local, server->fullPath());
        if (!local) continue;
        if (isEmptyText(server->timestamp())) {
            if (!update) deleted = true;
        } else if (server->timestamp().value_or("") != local->timestamp().value_or("")) {
            update = true;
        } else if (!local->isBriefCaseFileDownloaded()) {
            update = true;
        }
    }
    if (update) return StorageServiceLogic::kOfflineUpdateMark;
    if (deleted) return StorageServiceLogic::kOfflineDeleteMark;
    return kPlainOfflineFolder;
}

// The icon of a root shown without marks.
std::optional<std::string> plainRootIcon(const std::shared_ptr<const fileInformation>& info) {
    if (!info->isFolder()) return std::nullopt;
    return info->uk() == std::string(kOfflineFvrtFolder) ? kPlainOfflineFvrtFolder : kPlainOfflineFolder;
}

// The mark of the first job that is not being deleted (of the tree when folderType is given)
// with an update list (update mark) or a delete list (deletion mark); none when no job has one.
std::optional<std::string> jobsMark(const std::vector<OffLineStoreJob>& jobs,
                                    std::optional<std::int64_t> folderType) {
    for (const auto& job : jobs) {
        if (job.isDel || (folderType && job.folderType != *folderType)) continue;
        if (!job.data.updateFiles.empty()) return StorageServiceLogic::kOfflineUpdateMark;
        if (!job.data.deleteFiles.empty()) return StorageServiceLogic::kOfflineDeleteMark;
    }
    return std::nullopt;
}

// A job looks at a key path of its own tree only.
bool jobConsiders(const OffLineStoreJob& job, const std::string& uk) {
    if (job.folderType == OffLineStoreJob::kFolderTypeMyFolder) {
        return beginsWith(uk, "/FOLDER") || beginsWith(uk, "/FILE");
    }
    if (job.folderType == OffLineStoreJob::kFolderTypeShareFolder) {
        return beginsWith(uk, "/SHAREFOLDER") || beginsWith(uk, "/SHAREFILE");
    }
    return false;
}

// What one job says of a record below the roots; none when it says nothing.
std::optional<std::string> jobAnswer(const OffLineStoreJob& job,
                                     const std::shared_ptr<const fileInformation>& info,
                                     const std::string& uk) {
    using SSL = StorageServiceLogic;
    if (listed(job.data.updateFiles, uk)) {
        if (!info->isFile()) return SSL::kOfflineUpdateMark;
        return SSL::getIconHaveOrFile(
            info, listed(job.data.deleteFiles, uk) ? SSL::kOfflineDeleteMark : SSL::kOfflineUpdateMark);
    }
    if (listed(job.data.deleteFiles, uk)) return SSL::getIconHaveOrFile(info, SSL::kOfflineDeleteMark);
    const std::string fullPath = info->fullPath().value_or("");
    for (const auto& pending : job.data.downloadNeedFile) {
        if (!pending) continue;
        if (pending->uk() == uk || beginsWith(pending->fullPath().value_or(""), fullPath)) {
            return SSL::getIconHaveOrFile(info, SSL::kOfflineUpdateMark);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> StorageServiceLogic::getFileImageByFileInfo(
    const std::shared_ptr<const fileInformation>& info) {
    if (info && info->isOffLineMode()) return getFileImageByFileInfoOffLine(info);
    return getFileImageByFileInfoOnLine(info);
}

std::string StorageServiceLogic::getIconNameBriefCase() {
    return briefCaseIcon(briefCaseLists());
}

std::optional<std::string> StorageServiceLogic::getFileImageByFileInfoOffLine(
    const std::shared_ptr<const fileInformation>& info) {
    if (!info || !info->isOffLineMode()) return std::nullopt;

    // A briefcase file against its server entry.
    if (info->isBriefCaseFile()) {
        const auto server = entryWithFullPath(briefCaseLists().online, info->fullPath());
        if (!server) return getFileImageByFileInfoOnLine(info);
        if (isEmptyText(server->timestamp())) return getIconHaveOrFile(info, kOfflineDeleteMark);
        if (server->timestamp() == info->timestamp()) return getFileImageByFileInfoOnLine(info);
        return getIconHaveOrFile(info, kOfflineUpdateMark);
    }

    const std::string uk = info->uk().value_or("");
    const bool isRoot = uk == kOfflineRoot || uk == kOfflineMyFolder || uk == kOfflineShareFolder ||
                        uk == kOfflineBriefCaseFolder;

    // Below the roots: the first job of the record's tree that knows something of it.
    if (!isRoot) {
        const auto store = offlinelisting::offLineSnapshot();
        for (const auto& job : store.targetList) {
            if (!jobConsiders(job, uk)) continue;
            if (auto answer = jobAnswer(job, info, uk)) return answer;
        }
        const std::string icon = getFileImageByFileInfoOnLine(info);
        if (icon == "icon_folder_fvrt.png") return kPlainOfflineFvrtFolder;
        if (icon == "icon_folder_readonly.png") return kPlainOfflineFolder;
        return icon;
    }

    // The roots: marked only as the offline root itself or as one of its entries.
    if (getFileTypeByFileInfo(info) != kFolderKind) return std::nullopt;
    if (uk != kOfflineRoot && info->fatherid() != std::string(kOfflineRoot)) return plainRootIcon(info);
    if (uk == kOfflineBriefCaseFolder) return getIconNameBriefCase();
    const auto store = offlinelisting::offLineSnapshot();
    if (uk == kOfflineMyFolder || uk == kOfflineShareFolder) {
        const std::int64_t folderType = uk == kOfflineMyFolder ? OffLineStoreJob::kFolderTypeMyFolder
                                                               : OffLineStoreJob::kFolderTypeShareFolder;
        if (auto mark = jobsMark(store.targetList, folderType)) return mark;
        return plainRootIcon(info);
    }
    // The offline root: the jobs' mark joined with the briefcase's.
    const auto jobs = jobsMark(store.targetList, std::nullopt);
    const std::string briefCase = getIconNameBriefCase();
    if (briefCase == kOfflineUpdateMark) return kOfflineUpdateMark;
    if (briefCase == kOfflineDeleteMark)
        return jobs == kOfflineUpdateMark ? kOfflineUpdateMark : kOfflineDeleteMark;
    if (jobs) return jobs;
    return plainRootIcon(info);
}
