// Type texts and icon names of entries outside the list rows (information pane, cover flow),
// with the marks of pending offline changes.
#include <algorithm>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/offline/JobObject.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineData.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"

namespace {

using Entry = FinderViewController::Entry;
using Jobs = std::vector<FinderViewController::OfflineJobState>;

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// A pending download path marks a folder when it is the folder's path or continues it after
// "/" ("/Team" is not marked by "/Team2/x").
bool isAtOrBelow(const std::string& pending, const std::string& folder) {
    // Every string starts with an empty prefix, so without this test an entry that has no path
    // would be marked by any pending download.
    if (folder.empty() || !startsWith(pending, folder)) return false;
    // startsWith has already shown that pending is at least as long as folder, so past the size
    // test the index folder.size() lies inside it. For folder "/Team", "/Team/x" has "/" at index
    // 5 and matches, while "/Team2/x" has "2" there and does not. A folder that itself ends in "/"
    // needs no further separator.
    return pending.size() == folder.size() || folder.back() == '/' || pending[folder.size()] == '/';
}

// The first job (not switched off, of the tree when given) with changes decides.
std::optional<std::string> jobSummary(const Jobs& jobs, std::optional<std::int64_t> folderType) {
    // The search ends at the first job with changes, and within that job updates outrank
    // deletions. If the first job only deletes and a later one updates, the result is the delete
    // mark. Pending downloads are not looked at here.
    for (const auto& job : jobs) {
        if (job.isDel || (folderType && job.folderType != *folderType)) continue;
        if (!job.updateFiles.empty()) return std::string(FinderViewController::kUpdateMark);
        if (!job.deleteFiles.empty()) return std::string(FinderViewController::kDeleteMark);
    }
    return std::nullopt;
}

// The numbers are the folderType values that offlineChangeState pairs with personal (0) and shared
// (1) entries. For any other uk the result is nullopt, which jobSummary takes as "no filter", so
// callers must tell the two meanings apart first.
std::optional<std::int64_t> summaryTree(const std::string& uk) {
    if (uk == "UK_OFFLINE_MYFOLDER") return 0;
    if (uk == "UK_OFFLINE_SHAREFOLDER") return 1;
    return std::nullopt;
}

std::string plainOfflineFolderIcon(const std::string& uk) {
    return uk == "UK_OFFLINE_FVRTFOLDER" ? "icon_folder_offline_fvrt.png" : "icon_folder_offline.png";
}

}  // namespace

// Any nonzero useOption gives the unknown text, whatever the entry is.
std::string FinderViewController::getFileTypeString(const Entry& entry, std::int64_t useOption) const {
    if (useOption != 0 || !entry) return ns::localizedString("title_status_unknown");
    switch (entry->fileExt()) {
        case 1: return ns::localizedString("word_event");
        case 2: return ns::localizedString("button_photo");
        case 3: return ns::localizedString("title_movie");
        case 4: return ns::localizedString("word_call_phone");
        case 5: return ns::localizedString("button_memo");
        case 6: return ns::localizedString("button_recorder");
        case 7: return ns::localizedString("word_word");
        case 8: return "PDF";
        case 9: return "XBD";
        case 10: return "XDW";
        case 11: return ns::localizedString("word_excel");
        case 14: return ns::localizedString("word_powerpoint");
        case 15: return ns::localizedString("word_folder");
        case 16: return ns::localizedString("word_sending");
        case 21: return ns::localizedString("word_shortcut");
        case 22: return "HTML";
        case 23: return "EHTML";
        case 24: return "CSV";
        default: return ns::localizedString("title_status_unknown");
    }
}

// Turns a mark into an icon name for files only. A folder, a null entry or a state that is neither
// mark comes back unchanged, so callers can receive the bare mark instead of an image name.
std::string FinderViewController::getIconHaveOrFile(const Entry& entry, const std::string& state) {
    const bool update = state == kUpdateMark;
    const bool remove = state == kDeleteMark;
    if (!entry || !entry->isFile() || (!update && !remove)) return state;
    const std::string base = StorageServiceLogic::getFileImageByFileName(entry->displayName().value_or(""), false);
    // Must come before the ".png" test, which these names would also pass and so get a suffix
    // instead of the fixed icons.
    if (endsWith(base, "fvrt.png")) return update ? "icon_other_upd.png" : "icon_other_del.png";
    // Cuts the four characters of ".png" and adds the suffix: "a.png" becomes "a_upd.png" or
    // "a_del.png".
    if (endsWith(base, ".png")) return base.substr(0, base.size() - 4) + (update ? "_upd.png" : "_del.png");
    return update ? "icon_file_have.png" : "icon_file_none.png";
}

// Looks only at jobs of the entry's own tree, chosen by the prefix of its uk, and the first job
// that knows the entry decides. A uk of neither tree passes no job and gives nullopt.
std::optional<std::string> FinderViewController::offlineChangeState(const Entry& entry, const Jobs& jobs) const {
    if (!entry) return std::nullopt;
    const std::string uk = entry->uk().value_or("");
    const std::string full = entry->fullPath().value_or("");
    const bool personal = startsWith(uk, "/FOLDER") || startsWith(uk, "/FILE");
    const bool shared = startsWith(uk, "/SHAREFOLDER") || startsWith(uk, "/SHAREFILE");
    for (const auto& job : jobs) {
        if (!((personal && job.folderType == 0) || (shared && job.folderType == 1))) continue;
        if (contains(job.updateFiles, uk)) {
            // When a uk is in both lists, a file counts as deleted but a folder as updated.
            if (entry->isFile() && contains(job.deleteFiles, uk)) return std::string(kDeleteMark);
            return std::string(kUpdateMark);
        }
        // Tested before the pending downloads, so a folder listed as deleted keeps that mark even
        // if a download is pending below it.
        if (contains(job.deleteFiles, uk)) return std::string(kDeleteMark);
        for (const auto& [pendingUk, pendingPath] : job.downloadNeedFile) {
            // The path test lets a folder show a download that is waiting anywhere beneath it, not
            // just one for its own uk.
            if (pendingUk == uk || isAtOrBelow(pendingPath, full)) return std::string(kUpdateMark);
        }
    }
    return std::nullopt;
}

// Tries the offline sources first and falls through to the folder and file name rules. Offline
// briefcase files are settled by the online records alone and never reach the job lists.
std::string FinderViewController::getFileImage(const Entry& entry, std::int64_t useOption) const {
    if (!entry) return "icon_other.png";
    const std::string uk = entry->uk().value_or("");
    const std::string name = entry->displayName().value_or("");
    if (entry->isOffLineMode()) {
        if (entry->isBriefCaseFile()) {
            for (const auto& record : briefCaseOnlineSnapshot()) {
                if (!record || record->fullPath() != entry->fullPath()) continue;
                // A matching record without a timestamp means deletion, and one with a different
                // timestamp means an update. An equal timestamp, or no record with this path,
                // leaves the plain icon.
                if (!record->timestamp()) return getIconHaveOrFile(entry, kDeleteMark);
                if (record->timestamp() != entry->timestamp()) return getIconHaveOrFile(entry, kUpdateMark);
                break;
            }
            return StorageServiceLogic::getFileImageByFileName(name, useOption != 0);
        }
        // One copy serves both the entry's own check and the folder summary below, so the two
        // judge the same state.
        const Jobs jobs = offlineJobsSnapshot();
        if (uk != "UK_OFFLINEFOLDER") {
            if (auto mark = offlineChangeState(entry, jobs)) return getIconHaveOrFile(entry, *mark);
        }
        if (entry->fileExt() == 15) {
            const bool offlineRootOrChild = uk == "UK_OFFLINEFOLDER" || entry->fatherid().value_or("") == "UK_OFFLINEFOLDER";
            // summaryTree gives nullopt for the offline root, which here rightly sums the jobs of
            // both trees. Other children of the root also give nullopt, and this condition keeps
            // them from showing that total.
            if (offlineRootOrChild && (uk == "UK_OFFLINEFOLDER" || summaryTree(uk))) {
                if (auto mark = jobSummary(jobs, summaryTree(uk))) return *mark;
            }
            return plainOfflineFolderIcon(uk);
        }
    }
    if (entry->isFolder()) {
        if (startsWith(uk, "/SHAREFOLDER/") || uk == "UK_SHAREFOLDER")
            return entry->isReadOnly() ? "icon_folder_readonly.png" : "icon_folder_share.png";
        return "icon_folder.png";
    }
    const std::string icon = StorageServiceLogic::getFileImageByFileName(name, useOption != 0);
    // Reached by offline entries that are neither fileExt 15 nor a folder but whose name still
    // yields the favourites icon; they get its offline variant.
    if (icon == "icon_folder_fvrt.png" && entry->isOffLineMode()) return "icon_folder_offline_fvrt.png";
    return icon;
}

// Unlike getFileImage, an unchanged file gives nullopt here rather than a plain icon, as does any
// entry outside offline mode. Folders with fileExt 15 get a mark or an icon name.
std::optional<std::string> FinderViewController::getIconNameForOffLine(const Entry& entry,
                                                                       const std::optional<std::string>& label) const {
    (void)label;
    if (!entry || !entry->isOffLineMode()) return std::nullopt;
    const std::string uk = entry->uk().value_or("");
    if (entry->isBriefCaseFile()) {
        for (const auto& record : briefCaseOnlineSnapshot()) {
            if (!record || record->fullPath() != entry->fullPath()) continue;
            if (!record->timestamp()) return StorageServiceLogic::getIconHaveOrFile(entry, kDeleteMark);
            if (record->timestamp() != entry->timestamp()) return StorageServiceLogic::getIconHaveOrFile(entry, kUpdateMark);
            break;
        }
        return std::nullopt;
    }
    const Jobs jobs = offlineJobsSnapshot();
    if (uk != "UK_OFFLINEFOLDER") {
        if (auto mark = offlineChangeState(entry, jobs)) return getIconHaveOrFile(entry, *mark);
    }
    if (entry->fileExt() != 15) return std::nullopt;
    if (summaryTree(uk)) {
        if (auto mark = jobSummary(jobs, summaryTree(uk))) return mark;
        return plainOfflineFolderIcon(uk);
    }
    if (uk == "UK_OFFLINEFOLDER") {
        // The offline root joins two sources, the jobs of both trees and the briefcase, and an
        // update in either outranks a deletion. Briefcase delete with job update gives update;
        // briefcase delete with no job mark gives delete; a briefcase without a mark leaves the
        // jobs' result, or the plain icon if there is none.
        const auto mark = jobSummary(jobs, std::nullopt);
        const std::string briefcase = StorageServiceLogic::getIconNameBriefCase();
        if (briefcase == kUpdateMark) return std::string(kUpdateMark);
        if (briefcase == kDeleteMark) return mark == std::optional<std::string>(kUpdateMark) ? kUpdateMark : kDeleteMark;
        if (mark) return mark;
        return plainOfflineFolderIcon(uk);
    }
    if (uk == "UK_OFFLINE_BRIEFCASEFOLDER") return StorageServiceLogic::getIconNameBriefCase();
    return plainOfflineFolderIcon(uk);
}

// Copies the job state into plain values, so the icon code can loop over it without touching the
// live jobs again. With no manager, or an offline thread that is not an OffLineBatchThread, the
// list is empty and no job marks appear.
std::vector<FinderViewController::OfflineJobState> FinderViewController::offlineJobsSnapshot() const {
    std::vector<OfflineJobState> out;
    auto manager = commonAppDelegate::calDataManger();
    auto engine = manager ? std::dynamic_pointer_cast<OffLineBatchThread>(manager->offlineThread()) : nullptr;
    if (!engine) return out;
    for (const auto& job : engine->targetListCopy()) {
        if (!job) continue;
        OfflineJobState state;
        state.folderType = job->folderType.load();
        state.isDel = job->isDel.load();
        // A job without data is still added, with empty lists, and so marks nothing.
        if (job->data) {
            state.updateFiles = job->data->updateFiles.snapshot();
            state.deleteFiles = job->data->deleteFiles.snapshot();
            for (const auto& pending : job->data->downloadNeedFileSnapshot()) {
                // A missing path becomes "", which isAtOrBelow cannot match to a folder. A missing
                // uk becomes "" too, and an entry with an empty uk is dropped earlier by the tree
                // test in offlineChangeState.
                if (pending) state.downloadNeedFile.emplace_back(pending->uk().value_or(""), pending->fullPath().value_or(""));
            }
        }
        out.push_back(std::move(state));
    }
    return out;
}

// Any missing link in the chain gives an empty layer, and briefcase files then look unchanged.
FinderViewController::Layer FinderViewController::briefCaseOnlineSnapshot() const {
    auto manager = commonAppDelegate::calDataManger();
    auto engine = manager ? manager->offlineThread() : nullptr;
    auto list = engine ? engine->arrayBriefCaseOnline() : nullptr;
    return list ? list->snapshot() : Layer{};
}
