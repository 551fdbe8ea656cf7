// The facade's operations on key paths: the server path of a key, the listing of a folder record
// (online with one request, offline from the offline store), and the path bar's display path.
#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicListing.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"

namespace {

using FileInfoList = StorageServiceLogic::FileInfoList;

constexpr const char* kTabFolder = "TABID_FOLDER";
constexpr const char* kTitleOffLine = "folder_name_offlinefolder2";

// The upload-folder keys that the session settings answer.
std::optional<std::string> sessionUploadFolder(const std::string& uk) {
    // The keys are compared whole, so a key with anything after it is not answered. Without
    // settings, or for any other key, nothing comes back and the caller goes on with the key it
    // has.
    auto settings = commonAppDelegate::settings();
    if (!settings) return std::nullopt;
    if (uk == "UK_TODAYALBUM") return settings->uploadFolderOfAlbum();
    if (uk == "UK_TODAYMEMO") return settings->uploadFolderOfMemo();
    if (uk == "UK_TODAYRECORDER") return settings->uploadFolderOfRecorder();
    if (uk == "UK_FVRTFOLDER") return settings->uploadFolderOfFvrt();
    return std::nullopt;
}

// The localized names of the keys joined as a path.
std::string joinedTitle(std::initializer_list<const char*> keys) {
    std::string title;
    // The first name is taken as it is and later ones are appended as path components, so the
    // title gets no separator of its own at the front.
    for (const char* key : keys)
        title = title.empty() ? ns::localizedString(key)
                              : ns::appendingPathComponent(title, ns::localizedString(key));
    return title;
}

using TitleTable = std::vector<std::pair<std::string, std::string>>;

// Gives each prefix its own row with the same title, so a server path and its UK_ key show the
// same name.
void addRow(TitleTable& table, std::initializer_list<const char*> prefixes, const std::string& title) {
    for (const char* prefix : prefixes) table.emplace_back(prefix, title);
}

// Rows are built afresh on each call and matched by equality in replacedRoot, never as prefixes.
// Rows with one component and rows with two can therefore stand in any order; only rows of the
// same prefix depend on it.
TitleTable titleTable(bool folderTab, const std::map<std::string, std::string>* prefixDict2) {
    TitleTable table;
    addRow(table, {"/SHAREFOLDER", "UK_SHAREFOLDER"}, joinedTitle({"folder_name_sharefolder2"}));
    addRow(table, {"/FOLDER", "UK_MYFOLDER"}, joinedTitle({"folder_name_myfolder2"}));
    addRow(table, {"/OFFLINEFOLDER", "UK_OFFLINEFOLDER"}, joinedTitle({kTitleOffLine}));
    addRow(table, {"UK_UPLOADFOLDER"}, joinedTitle({"folder_name_uploading2"}));
    addRow(table, {"/OFFLINEFOLDER/FOLDER", "UK_OFFLINE_MYFOLDER"},
           joinedTitle({kTitleOffLine, "folder_name_myfolder2"}));
    addRow(table, {"/OFFLINEFOLDER/SHAREFOLDER", "UK_OFFLINE_SHAREFOLDER"},
           joinedTitle({kTitleOffLine, "folder_name_sharefolder2"}));
    addRow(table, {"/FOLDER/.Favorite.", "UK_FVRTFOLDER"},
           joinedTitle({"folder_name_myfolder2", "folder_name_favoritefolder2"}));
    addRow(table, {"/OFFLINEFOLDER/.Favorite.", "UK_OFFLINE_FVRTFOLDER"},
           joinedTitle({kTitleOffLine, "folder_name_favoritefolder2"}));
    addRow(table, {"UK_OFFLINE_BRIEFCASEFOLDER"}, joinedTitle({"folder_name_briefcase"}));
    addRow(table, {"/FOLDER/.MySlide.", "UK_SLIDEFOLDER"},
           joinedTitle({"folder_name_myfolder2", "pdfpicker_root_myslide"}));
    // The album, memo and recorder titles exist only outside the folder tab. In that tab these
    // folders appear under the my-folder title, unless prefixDict2 names them.
    if (folderTab) {
        if (prefixDict2) {
            for (const auto& [prefix, title] : *prefixDict2) table.emplace_back(prefix, title);
        }
    } else {
        addRow(table, {"/FOLDER/Photos", "UK_MYALBUM", "UK_TODAYALBUM"},
               joinedTitle({"folder_name_myalbum2"}));
        addRow(table, {"/FOLDER/Memo", "UK_MYMEMO", "UK_TODAYMEMO"}, joinedTitle({"folder_name_mymemo2"}));
        addRow(table, {"/FOLDER/Recorder", "UK_MYRECORDER", "UK_TODAYRECORDER"},
               joinedTitle({"folder_name_myrecorder2"}));
    }
    return table;
}

// The path with its root replaced by the table's name for it, when the table names that root.
std::optional<std::string> replacedRoot(const TitleTable& table, const std::string& path,
                                        std::uint64_t layer) {
    // The root must be a leading part of path: its length is used below as the offset of the rest,
    // and substr throws when that lies beyond the end.
    const auto root = Path::pathFromPath(path, layer);
    if (!root) return std::nullopt;
    // A later row (the brand's own) overrides an earlier one for the same prefix.
    for (auto row = table.rbegin(); row != table.rend(); ++row) {
        // With the root "/FOLDER/Photos" (14 characters), "/FOLDER/Photos/Trip" becomes the row's
        // title followed by "/Trip".
        if (row->first == *root) return row->second + path.substr(root->size());
    }
    return std::nullopt;
}

}  // namespace

// Off the iPad a folder set in the session settings wins over the general mapping. A missing key,
// or one the settings do not answer, falls through to Path.
std::optional<std::string> StorageServiceLogic::pathFromUk(const std::optional<std::string>& uk) {
    if (!commonAppDelegate::isIPad() && uk) {
        if (auto folder = sessionUploadFolder(*uk)) return folder;
    }
    return Path::pathFromUk(uk);
}

// Answers 2 for a missing record or a file. Both listings append to fileInfos and do not clear it,
// so a caller wanting only this folder passes an empty list.
std::int64_t StorageServiceLogic::getFolderInfo(const std::shared_ptr<const fileInformation>& folder,
                                                FileInfoList& fileInfos) {
    if (!folder || folder->isFile()) return 2;
    return folder->isOffLineMode() ? getFolderInfoWhenOffLine(folder, fileInfos)
                                   : getFolderInfoWhenOnLine(folder, fileInfos);
}

std::int64_t StorageServiceLogic::getFolderInfoWhenOnLine(
    const std::shared_ptr<const fileInformation>& folder, FileInfoList& fileInfos) {
    if (!folder || folder->isOffLineMode() || folder->isFile()) return 2;
    // The key is resolved first and put in URL form second, so the upload-folder keys list the
    // folder the session settings name.
    auto command = CommandFactory::makeLsCommand(Path::urlPathFromPath(pathFromUk(folder->uk())));
    const std::int64_t result = runCommand(command);
    auto out = command->outputParameter();
    // Records are taken whatever the result code is, so the caller must look at the code as well
    // as the list.
    if (auto records = out ? out->fileInfo() : nullptr) {
        for (const auto& record : *records) {
            if (!record || !filterFile(record)) continue;
            setFileType(record);
            fileInfos.push_back(record);
        }
    }
    // Sorts the whole list, including entries the caller had in it before the call.
    listingorder::sortFolderFirstByName(fileInfos);
    return result;
}

std::int64_t StorageServiceLogic::getFolderInfoWhenOffLine(
    const std::shared_ptr<const fileInformation>& folder, FileInfoList& fileInfos) {
    using namespace offlinelisting;
    // The mirror of the online check: a record not in offline mode is refused here, so neither
    // listing can answer for the other.
    if (!folder || !folder->isOffLineMode() || folder->isFile()) return 2;
    auto config = commonAppDelegate::config();
    if (!config || !config->enableNewOfflineFunction()) return 2;
    const std::string uk = folder->uk().value_or("");
    // All branches read this one snapshot, so a listing does not mix two states of the store.
    const OffLineStore::Snapshot store = offLineSnapshot();
    if (uk == "UK_OFFLINEFOLDER") {
        appendRoots(store, fileInfos, false);
        return 1;
    }
    if (uk == "UK_OFFLINE_MYFOLDER" || uk == "UK_OFFLINE_SHAREFOLDER") {
        listTreeRoot(
            store,
            uk == "UK_OFFLINE_MYFOLDER" ? OffLineStoreJob::kFolderTypeMyFolder : OffLineStoreJob::kFolderTypeShareFolder,
            fileInfos);
        return 1;
    }
    if (uk == "UK_OFFLINE_BRIEFCASEFOLDER") {
        FileInfoList kept;
        for (const auto& entry : store.arrayBriefCase) {
            if (!entry) continue;
            if (isFileEntry(entry)) {
                const auto local = PathLocalStore::getOffLineLocalPath(
                    StorageServiceLogic::briefCaseStorePath(entry->uk().value_or("")));
                // The downloaded mark alone is not enough: the file must also be on the disk, so
                // an entry whose local copy is gone is not listed. Folder entries skip this test.
                if (!entry->isBriefCaseFileDownloaded() || !local ||
                    !PathLocalStore::fileExistsAtPath(*local))
                    continue;
            }
            kept.push_back(entry);
        }
        getFolderInfoFromArray(&kept, fileInfos);
        return 1;
    }
    for (const auto& [root, type] :
         {std::pair<std::string, std::int64_t>{"/FOLDER/", OffLineStoreJob::kFolderTypeMyFolder},
          std::pair<std::string, std::int64_t>{"/SHAREFOLDER/", OffLineStoreJob::kFolderTypeShareFolder}}) {
        // The root ends in a slash, so "/FOLDER" alone matches neither root and ends at the final
        // 2. For "/SHAREFOLDER/12/34" the job is looked up by "12/34".
        if (!ns::hasPrefix(uk, root)) continue;
        const OffLineStoreJob* job = findJob(store.targetList, type, uk.substr(root.size()), false);
        if (!job) return 2;
        listJobFolder(*job, Path::urlPathFromPath(uk).value_or(uk), fileInfos);
        return 1;
    }
    if (uk == "UK_OFFLINE_FVRTFOLDER") {
        fileInfos.insert(fileInfos.end(), store.fvrtFolderInfos.begin(), store.fvrtFolderInfos.end());
        return 1;
    }
    return 2;
}

std::optional<std::string> StorageServiceLogic::titlePathFromFileInfo(
    const std::map<std::string, std::string>& fileInfo, const std::string& tabID,
    const std::map<std::string, std::string>* prefixDict2) {
    const auto ukAt = fileInfo.find("uk");
    if (ukAt == fileInfo.end() || ukAt->second.empty()) return std::nullopt;
    const auto offlineAt = fileInfo.find("isOffLineMode");
    const bool offline = offlineAt != fileInfo.end() && offlineAt->second == "1";
    const bool folderTab = tabID == kTabFolder;

    std::string path = ukAt->second;
    // From here on path is the resolved folder, so the table's UK_TODAY rows match only when the
    // settings give none. Unlike pathFromUk, this applies on the iPad too.
    if (auto folder = sessionUploadFolder(path)) path = *folder;

    const TitleTable table = titleTable(folderTab, prefixDict2);
    std::string result = path;
    // The deeper root is tried first; otherwise "/FOLDER/.Favorite." would match the "/FOLDER" row
    // and show the raw ".Favorite." segment. When neither matches, the path itself is shown.
    if (auto twoLevels = replacedRoot(table, path, 1)) {
        result = *twoLevels;
    } else if (auto oneLevel = replacedRoot(table, path, 0)) {
        result = *oneLevel;
    }
    if (folderTab) {
        // The brand's replacements once more over the result, the first matching key (key order) only.
        if (prefixDict2) {
            // A key that begins another sorts before it, so with "/A" and "/A/B" the shorter one
            // wins. Stopping there keeps one title from being replaced by the next.
            for (const auto& [prefix, title] : *prefixDict2) {
                if (!prefix.empty() && ns::hasPrefix(result, prefix)) {
                    result = title + result.substr(prefix.size());
                    break;
                }
            }
        }
    } else if (path == "/FOLDER") {
        // Tests path, since result already carries the title by now.
        return std::nullopt;
    }
    if (ns::hasSuffix(result, "/")) result.pop_back();
    const std::string offlineTitle = ns::localizedString(kTitleOffLine);
    // Titles from the offline rows already begin with this name, and the prefix test keeps it from
    // appearing twice.
    if (offline && !ns::hasPrefix(result, offlineTitle)) result = offlineTitle + "/" + result;
    auto config = commonAppDelegate::config();
    if (config && config->canUseTrash()) {
        result = ns::replacingOccurrences(result, ".Trash.", ns::localizedString("folder_name_trash"));
    }
    return result;
}
