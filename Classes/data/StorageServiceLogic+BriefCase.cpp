// The briefcase of the facade: adding a file to the offline engine's briefcase list, fetching its
// body into the briefcase store, writing the list's index and emptying the briefcase; the test
// whether a folder of the offline tree can be reached through the cached listings; and the entry
// that opening a file of the offline store adds to the offline access log.
#include <array>
#include <cstdio>
#include <mutex>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathFileNames.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/StringFormat.h"

namespace {

using AlertKeys = StorageServiceLogic::AlertKeys;

// The lengths of this root and the next, 6 and 11 characters, are repeated as plain numbers in
// briefCaseStorePath; changing either text means changing the offset there.
constexpr const char* kFileRoot = "/FILE/";
constexpr const char* kShareFileRoot = "/SHAREFILE/";
constexpr const char* kBriefCaseFolder = "/BRIEFCASE";
// This path lies under kBriefCaseFolder, so deleteALLBriefCase has no separate step for the index:
// it deletes the folder that holds it.
constexpr const char* kBriefCaseIndex = "/BRIEFCASE/BriefCase";
constexpr const char* kIndexExtension = "cmd";
constexpr const char* kMyFolderPrefix = "FOLDER/";
constexpr const char* kShareFolderPrefix = "SHAREFOLDER/";

bool briefCaseHasText(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// Two key paths name the same briefcase file when their object keys are equal.
bool sameObject(const std::optional<std::string>& a, const std::string& objectKey) {
    // A missing or empty path matches nothing, even when objectKey is empty as well, so list
    // entries without a key are never taken for one another.
    return briefCaseHasText(a) && StorageServiceLogic::offlineGetObject(*a) == objectKey;
}

// The fullPath of a briefcase record: "FOLDER/" or "SHAREFOLDER/" and the path below the root,
// joined with one separator.
std::optional<std::string> briefCaseFullPath(const std::optional<std::string>& uk,
                                             const std::optional<std::string>& fullPath) {
    // The root in uk picks the prefix, and fullPath supplies the rest. With uk "/FILE/a/b.txt" and
    // fullPath "/a/b.txt" the result is "FOLDER/a/b.txt"; a fullPath that already starts with the
    // prefix comes back unchanged, and an empty one, or one of slashes alone, gives just
    // "FOLDER/". A uk under neither root leaves fullPath as it was.
    const std::string key = uk.value_or("");
    const char* prefix = ns::hasPrefix(key, kFileRoot)        ? kMyFolderPrefix
                         : ns::hasPrefix(key, kShareFileRoot) ? kShareFolderPrefix
                                                           : nullptr;
    if (!prefix) return fullPath;
    std::string path = fullPath.value_or("");
    if (ns::hasPrefix(path, prefix)) return path;
    const auto below = path.find_first_not_of('/');
    return std::string(prefix) + (below == std::string::npos ? std::string() : path.substr(below));
}

// The display name with " (n)" before its extension: for n = 1 after the whole name without its
// extension, for larger n in place of the last " (...)" that an earlier pass added.
std::string numberedName(const std::string& name, std::int64_t n) {
    // For "report.pdf", n = 1 turns the base into "report (1)"; the next pass receives that name,
    // cuts at the last " (" and builds "report (2)". The cut waits for n > 1 because at n = 1 a
    // bracket belongs to the user's own name: "plan (old)" becomes "plan (old) (1)", then "plan
    // (old) (2)".
    const std::string extension = ns::pathExtension(name);
    std::string base = ns::deletingPathExtension(name);
    if (n > 1) {
        const auto at = base.rfind(" (");
        if (at != std::string::npos) base.resize(at);
    }
    const std::string numbered = ns::format("%@ (%ld)", base, static_cast<long>(n));
    return PathFileNames::makeSureFileNameDisplayName(numbered, extension).value_or(numbered);
}

// Works on the bare items, so the caller must already hold the list's lock. Entries without a
// shown name never count as a clash, hence a record without a name is not numbered either.
bool nameTaken(const BriefCaseList::Items& items, const fileInformation& record) {
    const auto shown = record.displayNameShow();
    for (const auto& entry : items) {
        if (!entry) continue;
        const auto other = entry->displayNameShow();
        if (briefCaseHasText(other) && other == shown) return true;
    }
    return false;
}

// Maps a key path to the place where its body is stored. saveToBriefCase uses the one result both
// as the download target and as the file to remove after certain failures.
std::optional<std::string> bodyPath(const std::optional<std::string>& uk) {
    return CalendarDataManager::getDocumentNameForOffLine(StorageServiceLogic::briefCaseStorePath(uk.value_or("")));
}

// Does nothing when the store path resolves to no local path.
void deleteBody(const std::optional<std::string>& uk) {
    if (auto local = Path::getOffLineLocalPath(StorageServiceLogic::briefCaseStorePath(uk.value_or("")))) {
        PathLocalStore::deleteFile(*local);
    }
}

// Null when there is no data manager; callers test the result before touching a list.
std::shared_ptr<OfflineEngine> engine() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->offlineThread() : nullptr;
}

// The alert of a failed body download and whether what was stored of the body goes.
struct BodyFailure {
    // Left empty, the failure stays silent, though the return code still reaches the caller of
    // saveToBriefCase.
    std::optional<AlertKeys> alert;
    // When set, the text of titleKey is shown as the message of an alert without a title, and
    // messageKey is not read.
    bool messageOnly = false;
    bool deleteBody = false;
};

// Codes 7, 9 and 22 also ask for the stored body to be deleted; every other code leaves whatever
// is on disk. The function only decides, and saveToBriefCase carries out the deletion and the
// alert.
BodyFailure bodyFailure(std::int64_t code) {
    const auto titled = [](const char* title) { return AlertKeys{title, std::nullopt}; };
    switch (code) {
        case CloudServiceResult::kNetworkUnreachable:
            return {AlertKeys{StorageServiceLogic::kNetworkErrorTitle,
                              std::string(StorageServiceLogic::kNetworkErrorMessage)}};
        // A cancelled download shows nothing and deletes nothing.
        case CloudServiceResult::kCancelled:
            return {};
        case 7:
            return {titled("message_file_updating_please_try_again"), false, true};
        case 9:
            return {AlertKeys{"alert", std::string("file_not_exist")}, false, true};
        case 16:
            return {titled("message_device_failed"), true};
        case 18:
            return {titled("message_cache_file_not_exist"), true};
        case 22:
            return {titled("message_sharefolder_gone"), false, true};
        case 23:
            return {titled("FileCopySourceErrorMessage")};
        case 24:
            return {titled("FileCopyDestErrorMessage")};
        case 26:
            return {titled("message_error_bad_requst_400")};
        case 27:
            return {titled("message_network_error_ex_css")};
        case CloudServiceResult::kDeviceStorageFull:
            return {AlertKeys{"download_file_failed", std::string("message_device_storage_full")}};
        case CloudServiceResult::kLocalWriteFailed:
            return {AlertKeys{"download_file_failed", std::string("message_local_write_failed")}};
        default:
            // A code without a row of its own is reported only while the network is reachable;
            // otherwise the user sees no alert.
            if (!CurrentNetworkStatus::reachable()) return {};
            return {AlertKeys{"warning", std::string("download_file_failed")}};
    }
}

void showFailure(const BodyFailure& failure) {
    if (!failure.alert) return;
    if (failure.messageOnly) {
        NeighbourServices::alertWithMessage(ns::localizedString(failure.alert->titleKey));
    } else {
        StorageServiceLogic::showAlert(*failure.alert);
    }
}

}  // namespace

std::string StorageServiceLogic::briefCaseStorePath(const std::string& keyPath) {
    // "/FILE/docs/a.txt" becomes "/BRIEFCASE/docs/a.txt": the root goes and the folders below it
    // stay. A key under neither root keeps just its last component, so "/OTHER/x/b.txt" becomes
    // "/BRIEFCASE/b.txt".
    if (ns::hasPrefix(keyPath, kFileRoot)) return std::string(kBriefCaseFolder) + "/" + keyPath.substr(6);
    if (ns::hasPrefix(keyPath, kShareFileRoot)) return std::string(kBriefCaseFolder) + "/" + keyPath.substr(11);
    return ns::appendingPathComponent(kBriefCaseFolder, ns::lastPathComponent(keyPath));
}

// Puts a changed copy of info on the list, so the caller's record keeps its flags and path. It
// stores no body; that is the work of saveToBriefCase, which later finds this entry again by its
// object key.
void StorageServiceLogic::saveToBriefCaseFileInfo(const std::shared_ptr<const fileInformation>& info,
                                                  const std::shared_ptr<BriefCaseList>& arrayBriefCase) {
    if (!info || !arrayBriefCase || !enableALLBriefCase()) return;
    auto record = info->copy();
    record->setIsOffLineMode(true);
    record->setIsBriefCaseFile(true);
    record->setFullPath(briefCaseFullPath(record->uk(), record->fullPath()));
    const std::string objectKey = offlineGetObject(record->uk().value_or(""));
    std::optional<std::string> replacedUk;
    {
        // This scope must end before saveToBriefCaseLocal is called below, because that method
        // locks the same non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> guard(arrayBriefCase->lock());
        auto& items = arrayBriefCase->items();
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (!*it || !sameObject((*it)->uk(), objectKey)) continue;
            // Adding a file again keeps the name it was shown under, including a number it got
            // earlier, instead of the name in info.
            record->setDisplayName((*it)->displayName());
            replacedUk = (*it)->uk();
            // The key is copied out before the erase destroys the entry's place in the list, and
            // the loop must stop here since the iterator is no longer valid.
            items.erase(it);
            break;
        }
        // Runs after the old entry has been removed, so a file does not clash with itself. Each
        // round renames the result of the round before: with "a.txt" and "a (1).txt" listed, a new
        // "a.txt" goes through "a (1).txt" to "a (2).txt".
        for (std::int64_t n = 1; nameTaken(items, *record); ++n) {
            record->setDisplayName(numberedName(record->displayName().value_or(""), n));
        }
        items.push_back(record);
    }
    // Uses the key of the replaced entry, as two key paths can name the same object and still
    // differ as text. The old body goes so that it does not stand in for the newly added file.
    if (replacedUk) deleteBody(replacedUk);
    saveToBriefCaseLocal(arrayBriefCase);
}

std::int64_t StorageServiceLogic::saveToBriefCase(const std::shared_ptr<fileInformation>& info, bool isUpdate,
                                                  const std::shared_ptr<BriefCaseList>& arrayBriefCase) {
    (void)isUpdate;
    // With no record or with the briefcase disabled, 0 is returned without a download or an alert.
    if (!info || !enableALLBriefCase()) return 0;
    const auto uk = info->uk();
    const auto local = bodyPath(uk);
    // Starting from failure sends a record without a key or a local path through the same alert
    // handling as a failed download.
    std::int64_t result = CloudServiceResult::kFailure;
    if (local && briefCaseHasText(uk)) {
        // The command gets the decoded key; if decoding yields nothing, the key is used as it
        // stands.
        const std::string key = ns::percentDecode(*uk).value_or(*uk);
        auto command = CommandFactory::makeGetCommand(*local, key, nullptr);
        command->setIsCanUseCache(false);
        command->setApplicationType(std::string("file"));
        auto options = std::make_shared<CommandParameter::OptionDictionary>();
        (*options)[CommandOptionKey::kTotalSize] = std::to_string(info->fileSize());
        if (const auto timestamp = info->timestamp(); briefCaseHasText(timestamp))
            (*options)[CommandOptionKey::kTimestamp] = *timestamp;
        (*options)[CommandOptionKey::kIsOfflineGet] = "1";
        command->inputParameter()->setCmdOption(options);
        result = runCommand(command);
    }
    if (result == CloudServiceResult::kSuccess) {
        if (arrayBriefCase) {
            const std::string objectKey = offlineGetObject(uk.value_or(""));
            // The list holds its own copy of the record, so the downloaded flag is set there under
            // the lock and again on info further down. Setting one of them would leave the other
            // showing the file as not downloaded.
            std::lock_guard<std::mutex> guard(arrayBriefCase->lock());
            for (const auto& entry : arrayBriefCase->items()) {
                if (entry && sameObject(entry->uk(), objectKey)) {
                    entry->setIsBriefCaseFileDownloaded(true);
                    break;
                }
            }
        }
        info->setIsBriefCaseFileDownloaded(true);
        // The index is rewritten so that the new flag is kept on disk. The list's lock has been
        // released by now, which this call needs.
        saveToBriefCaseLocal(arrayBriefCase);
        return result;
    }
    const BodyFailure failure = bodyFailure(result);
    if (failure.deleteBody && local) PathLocalStore::deleteFile(*local);
    showFailure(failure);
    return result;
}

void StorageServiceLogic::saveToBriefCaseLocal(const std::shared_ptr<BriefCaseList>& arrayBriefCase) {
    if (!arrayBriefCase || !enableALLBriefCase()) return;
    const auto owner = engine();
    // Only the list the engine currently owns may be written. Any other list handed in is ignored,
    // since saving it would replace the engine's index with foreign entries.
    if (!owner || owner->arrayBriefCase() != arrayBriefCase) return;
    const auto path = Path::getOffLineLocalPath(std::string(kBriefCaseIndex), std::string(kIndexExtension));
    if (!path) return;
    // Held through encoding and writing, so the index shows one state of the list and two saves of
    // it cannot overlap.
    std::lock_guard<std::mutex> guard(arrayBriefCase->lock());
    ns::KeyedArchiver archiver;
    archiver.encodeArrayOfObjects(arrayBriefCase->items(), ns::kArchiveRootKey);
    const auto data = archiver.finishEncoding();
    // When encoding yields nothing, the index already on disk is left alone.
    if (!data) return;
    // In its folder opened inside the home (made when missing, set aside and made anew when it has
    // become a file or a link). A failed write keeps the list in memory; the next change writes it.
    ns::Error error;
    if (!ns::writeRecord(*path, *data, PathLocalStore::kFileMode, &error))
        std::fprintf(stderr, "cloud-client: the briefcase list was not saved: %s\n", error.localizedDescription().c_str());
}

// Empties the lists in memory first, then the folder on disk, then the published snapshot. Folder
// and snapshot are handled even when there is no engine.
void StorageServiceLogic::deleteALLBriefCase() {
    if (const auto owner = engine()) {
        if (const auto list = owner->arrayBriefCase()) {
            std::lock_guard<std::mutex> guard(list->lock());
            const BriefCaseList::Items snapshot = list->items();
            for (const auto& entry : snapshot) {
                // Thumbnails are found through the entries' keys, so this has to happen before the
                // list is cleared.
                if (entry && briefCaseHasText(entry->uk())) deleteOfflineThumbnails(*entry->uk());
            }
            list->items().clear();
        }
        // The first list's lock is already released here, so the two locks are never held together
        // and no locking order arises between them.
        if (const auto online = owner->arrayBriefCaseOnline()) {
            std::lock_guard<std::mutex> guard(online->lock());
            online->items().clear();
        }
    }
    if (const auto folder = Path::getOffLineLocalPath(std::string(kBriefCaseFolder))) {
        PathLocalStore::deleteFile(*folder);
    }
    // The offline listings read the briefcase from the store the engine publishes into.
    auto manager = commonAppDelegate::calDataManger();
    if (auto store = manager ? manager->offLineStore() : nullptr) {
        store->update([](OffLineStore::Snapshot& state) { state.arrayBriefCase.clear(); });
    }
}

// Climbs from path to the root, asking at each level that the path is in the map and that its
// parent's listing contains it as a folder. For "/FOLDER/a/b" the listing of "/FOLDER/a" must name
// b; then "/FOLDER/a" must be in the map, and its parent "/FOLDER" ends the climb with true.
bool StorageServiceLogic::isHaveOfflineFile(const std::string& path, const OfflineFileMap& fileMapData) {
    if (!fileMapData.contains(path)) return false;
    const std::string parent = ns::deletingLastPathComponent(path);
    if (parent == "/FOLDER" || parent == "/SHAREFOLDER") return true;
    // The parent of "/" is "/" again; without this test the recursion would not end for a path
    // outside both roots.
    if (parent == path) return false;
    FileInfoList records;
    getFolderInfoFromCmd(fileMapData.find(parent), records);
    for (const auto& record : records) {
        if (!record || !record->isFolder()) continue;
        // The record's key is converted to the form of path before comparing. The first folder
        // that matches decides the answer through its parent.
        if (Path::urlPathFromPath(record->uk()) == path) return isHaveOfflineFile(parent, fileMapData);
    }
    return false;
}

std::optional<std::string> StorageServiceLogic::offlineLogPath(const std::shared_ptr<const fileInformation>& info) {
    if (!info) return std::nullopt;
    const std::string uk = info->uk().value_or("");
    const char* area = nullptr;
    std::optional<std::string> last;
    // Tested before the roots because a briefcase record can carry a "/FILE/" or "/SHAREFILE/" key
    // too and would otherwise be logged under that folder. Its entry uses the display name, while
    // the others use the full path.
    if (info->isBriefCaseFile()) {
        area = "folder_name_briefcase";
        last = info->displayName();
    } else if (ns::hasPrefix(uk, kFileRoot)) {
        area = "folder_name_myfolder2";
        last = info->fullPath();
    } else if (ns::hasPrefix(uk, kShareFileRoot)) {
        area = "folder_name_sharefolder2";
        last = info->fullPath();
    } else {
        // A key under neither root has no log path, and addOfflineAccessLog then writes nothing.
        return std::nullopt;
    }
    const std::string folder = localizeTitlePath(std::string("folder_name_offlinefolder2"), std::string(area));
    return ns::appendingPathComponent(folder, last.value_or(""));
}

void StorageServiceLogic::addOfflineAccessLog(const std::shared_ptr<const fileInformation>& info) {
    if (!info || !info->isFile() || !info->isOffLineMode()) return;
    if (info->fileExt() == fileInformation::kFileExtShortCut) return;
    const auto record = commonAppDelegate::configDefine();
    // A missing configuration suppresses the entry just as the disabling setting does.
    if (!record || record->disableOffLineLog()) return;
    const auto path = offlineLogPath(info);
    if (!path) return;
    auto manager = commonAppDelegate::calDataManger();
    if (auto log = manager ? manager->offlineLog() : nullptr) log->createJsonAndSaveOfflineLogFP(*path);
}
