// The facade's folder listings: the main listing (online, or from the offline store for its
// paths), the simple online listing, the offline engine's listing, the listings of a stored
// command and of an array, the same-name look-up, folder creation, and the two list orders.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicListing.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/CollationKey.h"
#include "platform/foundation/NSString.h"

namespace {

namespace K = CommandOptionKey;
using FileInfoList = StorageServiceLogic::FileInfoList;
using OptionDictionary = StorageServiceLogic::OptionDictionary;
using AlertKeys = StorageServiceLogic::AlertKeys;

// Silences all alerts of the main listing, while the two dialog keys below silence one result
// each: 404 goes with result 9 and 410 with result 22.
constexpr const char* kStopShowDialog = "stopShowDialog";
// Sends a listing to the offline store, but only when the brand has the new offline function;
// otherwise it has no effect here.
constexpr const char* kIsOffLineMode = "isOffLineMode";
constexpr const char* kIsDisableDialog404 = "isDisableDialog404";
constexpr const char* kIsDisableDialog410 = "isDisableDialog410";
constexpr const char* kMemoCategoryPrefix = "/MEMOCAT/.MEMO.";
// The default for memo categories in the main listing and for every binder listing. A caller's own
// version is used in its place.
constexpr const char* kListingApiVersion = "2.0";

// A missing dictionary, a missing key and any value other than kFlagOn all count as off.
bool foldersOptionIsOn(const OptionDictionary* option, const char* key) {
    if (!option) return false;
    auto at = option->find(key);
    return at != option->end() && at->second == K::kFlagOn;
}

// Brings any comparison result down to -1, 0 or 1, so callers may rely on these exact values.
int orderOf(int comparison) {
    return comparison < 0 ? -1 : (comparison > 0 ? 1 : 0);
}

// Folders first; otherwise the given comparison of the two names.
template <class NameCompare>
int folderFirst(const std::shared_ptr<const fileInformation>& a,
                const std::shared_ptr<const fileInformation>& b, NameCompare&& names) {
    // A null entry counts as a file. When one entry is a folder and the other is not, the names
    // callback is not run at all: folder "z" comes before file "a".
    const bool aFolder = a && a->isFolder();
    const bool bFolder = b && b->isFolder();
    if (aFolder != bFolder) return aFolder ? -1 : 1;
    return orderOf(names());
}

// The sort is stable, so entries that compare equal keep the order in which they arrived.
void sortList(FileInfoList& list, int (*compare)(const std::shared_ptr<const fileInformation>&,
                                                 const std::shared_ptr<const fileInformation>&)) {
    std::stable_sort(list.begin(), list.end(),
                     [compare](const auto& a, const auto& b) { return compare(a, b) < 0; });
}

}  // namespace

// Gives the same order as fileInfoFolderFirstNameCompare, but builds each entry's collation key
// once instead of folding both names at every comparison. Names run from last to first within each
// group: folders A and C with files b and d come out as C, A, d, b.
void listingorder::sortFolderFirstByName(FileInfoList& list) {
    struct Keyed {
        bool folder;
        std::string name;
        std::shared_ptr<fileInformation> entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(list.size());
    for (auto& entry : list) {
        const bool folder = entry && entry->isFolder();
        std::string name = ns::localizedCaseInsensitiveCompareKey(entry ? entry->displayName().value_or("") : "");
        // Moving the pointer leaves the list's slot empty until the last loop refills it, so the
        // folder flag and the name have to be read first.
        keyed.push_back({folder, std::move(name), std::move(entry)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.folder != b.folder) return a.folder;
        // The operands are swapped on purpose of the descending order; writing them the other way
        // round would turn every listing upside down.
        return b.name < a.name;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) list[i] = std::move(keyed[i].entry);
}

namespace {

// Appends the command's output records that pass the backup filter, typed.
void appendFiltered(const std::shared_ptr<CloudServiceCommand>& command, FileInfoList& list) {
    // A command without output or without records adds nothing. The list is appended to and not
    // cleared, so entries the caller already holds stay.
    auto out = command ? command->outputParameter() : nullptr;
    auto records = out ? out->fileInfo() : nullptr;
    if (!records) return;
    for (const auto& record : *records) {
        // filterFile lets a null record pass, so null has to be tested first.
        if (!record || !StorageServiceLogic::filterFile(record)) continue;
        // Works on the command's own record, which the list then shares; the kind is therefore
        // visible through the command as well.
        StorageServiceLogic::setFileType(record);
        list.push_back(record);
    }
}

void showUnless(bool suppressed, const AlertKeys& alert) {
    if (!suppressed) StorageServiceLogic::showAlert(alert);
}

// The main listing's alerts for a result other than 1.
void handleListingResult(std::int64_t result, const OptionDictionary* option) {
    // Only the alerts depend on this flag. The method still runs through its cases, because one of
    // them also changes a setting.
    const bool suppressed = foldersOptionIsOn(option, kStopShowDialog);
    // Comes before the result is looked at: without a recorded sign-in, any failure is reported as
    // a login problem.
    if (StorageServiceLogic::noSignInRecorded()) {
        showUnless(suppressed, {"word_login", std::string("message_can_not_login_please_check")});
        return;
    }
    switch (result) {
        // These results end the listing without a word, whatever the options say.
        case CloudServiceResult::kCancelled:
        case 6:
        case 16:
        case 21:
            return;
        case CloudServiceResult::kNetworkUnreachable:
            showUnless(suppressed, {StorageServiceLogic::kNetworkErrorTitle,
                                    std::string(StorageServiceLogic::kNetworkErrorMessage)});
            return;
        case 27:
            showUnless(suppressed, {"message_network_error_ex_css", std::nullopt});
            return;
        case 26:
            showUnless(suppressed, {"message_error_bad_requst_400", std::nullopt});
            return;
        // The answer came, and this device could not write it: its storage, not the server.
        case CloudServiceResult::kDeviceStorageFull:
            showUnless(suppressed, {"get_folder_failed", std::string("message_device_storage_full")});
            return;
        case CloudServiceResult::kLocalWriteFailed:
            showUnless(suppressed, {"get_folder_failed", std::string("message_local_write_failed")});
            return;
        case 9:
            // Leaves before the shared handling below, so neither an alert nor a change of
            // settings follows.
            if (foldersOptionIsOn(option, kIsDisableDialog404)) return;
            break;
        case 22:
            if (foldersOptionIsOn(option, kIsDisableDialog410)) return;
            break;
        default:
            showUnless(suppressed, {"warning", std::string("get_folder_failed")});
            return;
    }
    // The folder is gone (9 or 22).
    auto config = commonAppDelegate::config();
    // While the favourites folder is open, 9 and 22 lead to the same message. Outside it, only 22
    // goes further.
    if (config && config->isFvrtFolderOpen()) {
        showUnless(suppressed, {"message_folder_all_deleted", std::nullopt});
        return;
    }
    if (result != 22) return;
    auto settings = commonAppDelegate::settings();
    if (settings && settings->isLoadingFvrtFolder()) {
        // The favourite upload folder no longer exists: forget it even when nothing is shown.
        if (auto record = commonAppDelegate::configDefine()) {
            record->setUploadFolderOfFvrt(std::nullopt);
            keepSetting(*record);
        }
        showUnless(suppressed, {"message_reset_upfolder_not_be_found", std::nullopt});
        return;
    }
    showUnless(suppressed, {"message_sharefolder_gone", std::nullopt});
}

// Without a configuration the answer is no, and listings go to the server even for offline paths.
bool brandHasNewOffline() {
    auto config = commonAppDelegate::config();
    return config && config->enableNewOfflineFunction();
}

// Serves a path of the offline store; 1, or 0 when nothing holds it.
std::int64_t serveOffLinePath(const std::string& path, FileInfoList& list) {
    using namespace offlinelisting;
    // One snapshot serves the whole call, so all steps see the same state of the store. It must
    // also outlive the job pointer found below, which leads into its targetList.
    const OffLineStore::Snapshot store = offLineSnapshot();
    const std::string root = StorageServiceLogic::kOffLineRoot;
    if (path == root) {
        appendRoots(store, list, true);
        return 1;
    }
    // Each tree root is accepted in its plain and in its encoded spelling, since callers may pass
    // either.
    if (path == StorageServiceLogic::kOffLineMyFolder ||
        path == StorageServiceLogic::kOffLineMyFolderEncoded) {
        listTreeRoot(store, OffLineStoreJob::kFolderTypeMyFolder, list);
        return 1;
    }
    if (path == StorageServiceLogic::kOffLineShareFolder ||
        path == StorageServiceLogic::kOffLineShareFolderEncoded) {
        listTreeRoot(store, OffLineStoreJob::kFolderTypeShareFolder, list);
        return 1;
    }
    // Below a tree root: the rest after the root and its separator is the folder's path below it.
    const std::pair<const char*, std::int64_t> trees[] = {
        {StorageServiceLogic::kOffLineMyFolderEncoded, OffLineStoreJob::kFolderTypeMyFolder},
        {StorageServiceLogic::kOffLineShareFolderEncoded, OffLineStoreJob::kFolderTypeShareFolder},
        {StorageServiceLogic::kOffLineMyFolder, OffLineStoreJob::kFolderTypeMyFolder},
        {StorageServiceLogic::kOffLineShareFolder, OffLineStoreJob::kFolderTypeShareFolder},
    };
    for (const auto& [prefix, type] : trees) {
        const std::string_view prefixView(prefix);
        if (!ns::hasPrefix(path, prefixView)) continue;
        // The extra 1 skips the separator: with a prefix of 10 characters, a path of 15 leaves the
        // 4 from position 11 on. A path no longer than prefix and separator leaves an empty
        // string.
        const std::string relative =
            path.size() > prefixView.size() + 1 ? path.substr(prefixView.size() + 1) : "";
        const OffLineStoreJob* job = findJob(store.targetList, type, relative, true);
        // No job covers this folder, so the list stays as it was and the caller gets 0 without an
        // alert.
        if (!job) return 0;
        // The job's map is keyed by the server's folder path, so the offline prefix is replaced by
        // the tree's own root: "docs/a" below My Folder becomes "/FOLDER/docs/a".
        const std::string treeRoot = type == OffLineStoreJob::kFolderTypeMyFolder ? "/FOLDER/" : "/SHAREFOLDER/";
        listJobFolder(*job, treeRoot + relative, list);
        return 1;
    }
    // Matched by prefix alone, so a path below the favourites root gives the same flat list as the
    // root itself.
    if (ns::hasPrefix(path, StorageServiceLogic::kOffLineFavorite)) {
        list.insert(list.end(), store.fvrtFolderInfos.begin(), store.fvrtFolderInfos.end());
        return 1;
    }
    return 0;
}

}  // namespace

namespace offlinelisting {

// With no manager or no store the snapshot is empty, so callers simply find nothing and need no
// null check.
OffLineStore::Snapshot offLineSnapshot() {
    auto manager = commonAppDelegate::calDataManger();
    auto store = manager ? manager->offLineStore() : nullptr;
    return store ? store->snapshot() : OffLineStore::Snapshot{};
}

// Tells files from folders by the start of the uk. A record without a uk is no file, which keeps
// it out of the clean-ups that remove files.
bool isFileEntry(const std::shared_ptr<const fileInformation>& info) {
    const auto uk = info ? info->uk() : std::nullopt;
    return uk && (ns::hasPrefix(*uk, "/FILE") || ns::hasPrefix(*uk, "/SHAREFILE"));
}

// Adds the roots in a fixed order, each only if the store has a record for it. My Folder and the
// Shared Folder need a non-zero configuration value, so without a client or a configuration both
// are left out.
void appendRoots(const OffLineStore::Snapshot& store, FileInfoList& list, bool briefCaseAlways) {
    auto client = commonAppDelegate::cloudSrv();
    auto adaptor = client ? client->storage() : nullptr;
    auto config = adaptor ? adaptor->config() : nullptr;
    const bool myFolder = config && config->disableOfflineMyFolder() != 0;
    const bool shareFolder = config && config->disableOfflineShareFolder() != 0;
    bool briefCase = briefCaseAlways;
    // Only when the caller does not insist on the briefcase do the user's settings decide, and
    // then both of them must agree; no record means no.
    if (!briefCaseAlways) {
        auto record = commonAppDelegate::configDefine();
        briefCase = record && !record->disableOfflineBriefCase() && record->enableOfflineBriefCase();
    }
    if (briefCase && store.infoBriefCaseFolder) list.push_back(store.infoBriefCaseFolder);
    if (myFolder && store.infoMyFolder) list.push_back(store.infoMyFolder);
    if (shareFolder && store.infoShareFolder) list.push_back(store.infoShareFolder);
    // The favourites root has no switch of its own: it is offered as soon as one of the two trees
    // is.
    if ((myFolder || shareFolder) && store.infoFvrtFolder) list.push_back(store.infoFvrtFolder);
}

// Lists the top folder of a tree from the command kept in the store, then takes out what can no
// longer be opened. Both clean-ups go over the whole list, including entries the caller had put
// there before.
void listTreeRoot(const OffLineStore::Snapshot& store, std::int64_t folderType, FileInfoList& list) {
    StorageServiceLogic::getFolderInfoFromCmd(
        folderType == OffLineStoreJob::kFolderTypeMyFolder ? store.cmdMyFolder : store.cmdShareFolder, list);
    // The folders of jobs being deleted are no longer offered.
    for (const OffLineStoreJob& job : store.targetList) {
        if (!job.isDel || job.folderType != folderType || list.empty()) continue;
        // Removes at most one entry per deleted job, the first whose file name equals the job's
        // folder name exactly.
        auto at = std::find_if(list.begin(), list.end(), [&](const auto& record) {
            return Path::fileNameOfFileInfo(record) == job.folderName;
        });
        if (at != list.end()) list.erase(at);
    }
    if (list.empty()) return;
    // Files whose offline copy is gone.
    std::erase_if(list, [](const auto& record) {
        // Folders stay whatever the disk holds. For files this test also guarantees a uk for the
        // lines below.
        if (!isFileEntry(record)) return false;
        const auto local = PathLocalStore::getOffLineLocalPath(record->uk());
        // A directory at the local path does not count as the file's copy, so such an entry is
        // dropped too.
        return !local || !PathLocalStore::fileExistsAtPath(*local) || PathLocalStore::isDirectory(*local);
    });
}

// Finds the job whose top folder holds the relative path. The pointer leads into jobs and is valid
// only as long as that vector is neither changed nor destroyed; null means that no job answers.
const OffLineStoreJob* findJob(const std::vector<OffLineStoreJob>& jobs, std::int64_t folderType,
                         const std::string& relative, bool encodedNames) {
    const bool nested = relative.find('/') != std::string::npos;
    for (const OffLineStoreJob& job : jobs) {
        if (job.folderType != folderType) continue;
        // A My Folder job being deleted no longer answers; a Shared Folder one still does.
        if (folderType == OffLineStoreJob::kFolderTypeMyFolder && job.isDel) continue;
        // With encodedNames the job's name is encoded before it is compared, because the path
        // arrives encoded. If encoding fails, the plain name is used.
        const std::string name =
            encodedNames ? Path::urlPathFromPath(job.folderName).value_or(job.folderName) : job.folderName;
        // The added slash keeps similar names apart: "docs/a" belongs to job "docs", but "docs2/a"
        // does not. A path without a slash has to equal the name completely.
        if (nested ? ns::hasPrefix(relative, name + "/") : relative == name) return &job;
    }
    return nullptr;
}

// Lists one folder out of the job's stored commands, then drops the files the job does not hold.
// Folders are kept, and a mapKey the job does not know adds nothing.
void listJobFolder(const OffLineStoreJob& job, const std::string& mapKey, FileInfoList& list) {
    StorageServiceLogic::getFolderInfoFromCmd(job.data.fileMapData.find(mapKey), list);
    // One pass over the job's map for the whole listing, not one per file.
    const OfflineObjectIndex held(job.data.fileMapData);
    std::erase_if(list, [&](const auto& record) { return isFileEntry(record) && !held.find(record->uk()); });
}

}  // namespace offlinelisting

// The names are passed in reverse, b before a, which makes the order descending. Both entries must
// be set, because the comparison reads their names directly.
int StorageServiceLogic::fileInfoFolderFirstNameCompare(const std::shared_ptr<const fileInformation>& a,
                                                        const std::shared_ptr<const fileInformation>& b) {
    return folderFirst(a, b, [&] {
        return ns::localizedCaseInsensitiveCompare(b->displayName().value_or(""),
                                                   a->displayName().value_or(""));
    });
}

// Ascending, unlike the online order, and by the name that convertJobFolderName gives. The
// listings built from stored records are sorted with it.
int StorageServiceLogic::fileInfoFolderFirstJobNameCompare(const std::shared_ptr<const fileInformation>& a,
                                                           const std::shared_ptr<const fileInformation>& b) {
    return folderFirst(a, b, [&] {
        return ns::localizedCaseInsensitiveCompare(convertJobFolderName(a), convertJobFolderName(b));
    });
}

// Prefers the configuration's filtered name and falls back to the record's display name. A null
// record or a missing name gives an empty string, so it can be compared without further tests.
std::string StorageServiceLogic::convertJobFolderName(const std::shared_ptr<const fileInformation>& info) {
    if (!info) return {};
    auto config = commonAppDelegate::config();
    const auto name = config ? config->displayNameByFilter(info) : info->displayName();
    return name.value_or("");
}

// The main listing. It takes the offline branch when the brand allows it and the path or the
// option asks for it; otherwise it sends a request, appends the filtered records, sorts, and
// reports a failure. New entries are added to what fileInfo already holds.
std::int64_t StorageServiceLogic::getFolderInfo(const std::optional<std::string>& path,
                                                FileInfoList& fileInfo, const OptionDictionary* option) {
    std::string standardized = standardizePath(path.value_or(""));
    if (brandHasNewOffline()) {
        // The prefix test keeps the offline root from being added twice to a path that already has
        // it.
        if (foldersOptionIsOn(option, kIsOffLineMode) && !ns::hasPrefix(standardized, kOffLineRoot)) {
            standardized = kOffLineRoot + standardized;
        }
        // An offline path ends here: it never becomes a request, even when the store holds nothing
        // for it and the result is 0.
        if (ns::hasPrefix(standardized, kOffLineRoot)) return serveOffLinePath(standardized, fileInfo);
    }
    auto command = CommandFactory::makeLsCommand(standardized);
    if (ns::hasPrefix(standardized, kMemoCategoryPrefix))
        command->setInputOptionValue(kListingApiVersion, K::kApiVersion);
    if (option) {
        // Set after the memo default, so an API version given by the caller is the last one
        // written.
        for (const char* key : {K::kApiVersion, K::kHeaderAccessTime, K::kIsGetChatList}) {
            if (auto at = option->find(key); at != option->end())
                command->setInputOptionValue(at->second, key);
        }
    }
    const std::int64_t result = runCommand(command);
    // Done before the result is looked at, so records that came with a failed request are listed
    // too. The sort then covers the whole list, not just the new entries.
    appendFiltered(command, fileInfo);
    listingorder::sortFolderFirstByName(fileInfo);
    if (result != CloudServiceResult::kSuccess) handleListingResult(result, option);
    return result;
}

// Goes to the server whatever the offline options are. The failure alert can be switched off,
// while the records and the result stay the same.
std::int64_t StorageServiceLogic::getFolderInfoOnLine(const std::optional<std::string>& path,
                                                      FileInfoList& fileInfo, bool sayFailure) {
    auto command = CommandFactory::makeLsCommand(standardizePath(path.value_or("")));
    const std::int64_t result = runCommand(command);
    appendFiltered(command, fileInfo);
    listingorder::sortFolderFirstByName(fileInfo);
    if (!sayFailure) return result;
    if (auto alert = fileOperationAlert(FileOperation::FolderInfoOnLine, result)) showAlert(*alert);
    return result;
}

// Hands back the command after it has run, so the caller reads both the result and the records
// from it. Nothing is filtered, sorted or reported here.
std::shared_ptr<CloudServiceCommand> StorageServiceLogic::getFolderInfo(
    const std::optional<std::string>& path, bool isOffline, bool isRealTime) {
    auto command = CommandFactory::makeLsCommand(standardizePath(path.value_or("")));
    if (isOffline) command->setInputOptionValue(K::kFlagOn, K::kIsOfflineGet);
    if (isRealTime) command->setInputOptionValue(K::kFlagOn, K::kIsRealTime);
    runCommand(command);
    return command;
}

// Reads a command that has already run and sends nothing. A null command returns 0 and leaves the
// list unsorted and unchanged.
std::int64_t StorageServiceLogic::getFolderInfoFromCmd(const std::shared_ptr<CloudServiceCommand>& command,
                                                       FileInfoList& fileInfo) {
    if (!command) return 0;
    auto out = command->outputParameter();
    if (auto records = out ? out->fileInfo() : nullptr) {
        for (const auto& record : *records) {
            if (!record) continue;
            setFileType(record);
            // The record is shared with the stored command, so the offline mark and the kind
            // remain on it after this call.
            record->setIsOffLineMode(true);
            fileInfo.push_back(record);
        }
    }
    sortList(fileInfo, &fileInfoFolderFirstJobNameCompare);
    const std::int64_t result = command->commandRes();
    // The result is the one stored with the command, so an alert appears only when it is a failure
    // and no sign-in is recorded.
    if (result != CloudServiceResult::kSuccess && noSignInRecorded()) {
        showAlert({"word_login", std::string("message_can_not_login_please_check")});
    }
    return result;
}

// Treats the records as getFolderInfoFromCmd does, but there is no command behind them, so the
// return value is 0 in every case and says nothing about success.
std::int64_t StorageServiceLogic::getFolderInfoFromArray(const FileInfoList* array, FileInfoList& fileInfo) {
    if (!array) return 0;
    for (const auto& record : *array) {
        if (!record) continue;
        setFileType(record);
        record->setIsOffLineMode(true);
        fileInfo.push_back(record);
    }
    sortList(fileInfo, &fileInfoFolderFirstJobNameCompare);
    return 0;
}

StorageServiceLogic::FileInfoList StorageServiceLogic::getFolderFileList(
    const std::optional<std::string>& path, std::int64_t* errorCode) {
    FileInfoList list;
    showActivitor();
    // The overlay is up only while the request runs; each show here is paired with one hide.
    const std::int64_t result = getFolderInfoOnLine(path, list);
    hideActivitor();
    if (result == CloudServiceResult::kSuccess) {
        auto record = commonAppDelegate::configDefine();
        const auto userName = record ? record->userName() : std::nullopt;
        // The listing's own canEdit is replaced: 1 when the owner equals the signed-in user's
        // name, else 0. After a failed request the entries are left as they came.
        for (const auto& info : list) info->setCanEdit(info->owner() == userName ? 1 : 0);
    }
    if (errorCode) *errorCode = result;
    return list;
}

// Ignores case, so "Report.TXT" finds "report.txt", and the first match in list order wins. Null
// entries and entries without a display name are passed over.
std::shared_ptr<fileInformation> StorageServiceLogic::fileWithName(const std::optional<std::string>& name,
                                                                   const FileInfoList& inList) {
    if (!name) return nullptr;
    for (const auto& info : inList) {
        const auto displayName = info ? info->displayName() : std::nullopt;
        if (displayName && ns::caseInsensitiveCompare(*displayName, *name) == 0) return info;
    }
    return nullptr;
}

// A folder is made with a put command that carries no content; the command type and the "folder"
// application type set it apart from an upload. The path also serves as the display name.
std::int64_t StorageServiceLogic::makeFolder(const std::optional<std::string>& path) {
    auto command = CommandFactory::makePutCommand(std::nullopt, path, nullptr);
    if (auto in = command->inputParameter()) in->setDisplayName(path);
    command->setApplicationType(std::string("folder"));
    command->setPostOrPut(1);
    command->setInputOptionValue(K::kCmdTypeMakeFolder, K::kCmdType);
    runCommand(command);
    showResultAlert(FileOperation::MakeFolder, command);
    return command->commandRes();
}

// The silent flag has no effect in this form; to keep alerts away a caller has to set
// "stopShowDialog" in the options.
std::int64_t StorageServiceLogic::getFolderInfo(const std::optional<std::string>& path, FileInfoList& fileInfo,
                                                bool /*silentFlag*/, const OptionDictionary* option) {
    return getFolderInfo(path, fileInfo, option);
}

namespace {

// The binder listing's alerts for a result other than 1.
void handleBinderListingResult(std::int64_t result, const OptionDictionary* option) {
    // Unlike the main listing's handler, this one looks neither at the recorded sign-in nor at
    // "stopShowDialog"; its caller decides beforehand whether it runs at all.
    switch (result) {
        case CloudServiceResult::kNetworkUnreachable:
            StorageServiceLogic::showAlert({StorageServiceLogic::kNetworkErrorTitle,
                                            std::string(StorageServiceLogic::kNetworkErrorMessage)});
            return;
        case CloudServiceResult::kCancelled:
        case 6:
        case 16:
        case 21:
            return;
        case 26:
            StorageServiceLogic::showAlert({"message_error_bad_requst_400", std::nullopt});
            return;
        case 27:
            StorageServiceLogic::showAlert({"message_network_error_ex_css", std::nullopt});
            return;
        case 9:
        case 22:
            break;
        default:
            StorageServiceLogic::showAlert({"warning", std::string("get_folder_failed")});
            return;
    }
    // Each result has its own key: 9 is silenced by the 404 option and 22 by the 410 option, and
    // neither key affects the other result.
    if (foldersOptionIsOn(option, result == 9 ? kIsDisableDialog404 : kIsDisableDialog410)) return;
    auto config = commonAppDelegate::config();
    if (config && config->isFvrtFolderOpen()) {
        StorageServiceLogic::showAlert({"message_folder_all_deleted", std::nullopt});
        return;
    }
    if (result == 9) return;
    auto settings = commonAppDelegate::settings();
    // The upload folder is forgotten only for result 22, as 9 has returned above.
    if (settings && settings->isLoadingFvrtFolder()) {
        if (auto record = commonAppDelegate::configDefine()) {
            record->setUploadFolderOfFvrt(std::nullopt);
            keepSetting(*record);
        }
        StorageServiceLogic::showAlert({"message_reset_upfolder_not_be_found", std::nullopt});
        return;
    }
    // During a jump to a shared folder nothing is said, and the same holds when there are no
    // settings to ask.
    if (settings && !settings->isJumpingToShareFolder()) {
        StorageServiceLogic::showAlert({"message_sharefolder_gone", std::nullopt});
    }
}

}  // namespace

// Always asks the server and sends an API version for every path, "2.0" unless the options name
// another. The sorted records are appended even when the request fails.
std::int64_t StorageServiceLogic::getBinderFolderInfo(const std::optional<std::string>& path,
                                                      FileInfoList& fileInfo, bool silentFlag,
                                                      const OptionDictionary* option) {
    auto command = CommandFactory::makeLsCommand(standardizePath(path.value_or("")));
    std::string apiVersion = kListingApiVersion;
    if (option) {
        if (auto at = option->find(K::kApiVersion); at != option->end()) apiVersion = at->second;
    }
    command->setInputOptionValue(apiVersion, K::kApiVersion);
    const std::int64_t result = runCommand(command);
    appendFiltered(command, fileInfo);
    listingorder::sortFolderFirstByName(fileInfo);
    // The silent flag skips the whole handler, so the favourite upload folder is not reset either.
    // In the main listing "stopShowDialog" hides the alert but still resets it.
    if (result != CloudServiceResult::kSuccess && !silentFlag) handleBinderListingResult(result, option);
    return result;
}

// Passes straight through to CalendarDataManager, so that callers of the facade need not know that
// class.
std::optional<std::string> StorageServiceLogic::getDocumentNameForOffLine(
    const std::optional<std::string>& serverPath) {
    return CalendarDataManager::getDocumentNameForOffLine(serverPath);
}
