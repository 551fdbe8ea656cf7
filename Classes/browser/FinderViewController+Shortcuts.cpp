// Favourite shortcuts: making one from the long-touch menu (uploaded to the favourites upload
// folder, or written on the device for an entry shown from an offline copy), the upload's
// results, and the jump into a shortcut's folder when the opener hands a folder shortcut back.
// Main thread only; the upload and the listings are synchronous through the storage facade.
#include <filesystem>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FvrtFileInfo.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/AlertViewSync.h"
#include "Classes/frame/UploadCategorySelectionDialogRenew.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"

namespace {

using Entry = FinderViewController::Entry;

// Used when there are no settings, and compared in uploadShortcut to tell whether a retry in the
// default folder is still open.
constexpr const char* kDefaultFavoriteFolder = "/FOLDER/.Favorite.";

using ns::labels::text;

std::shared_ptr<FinderViewController> shortcutsBrowserOf(const std::weak_ptr<ui::Responder>& weak) {
    return std::dynamic_pointer_cast<FinderViewController>(weak.lock());
}

// Has the offline engine read its favourites again after a shortcut was written on the device.
// Without a manager or an engine nothing happens.
void rebuildOfflineFavorites() {
    auto manager = commonAppDelegate::calDataManger();
    if (auto engine = manager ? manager->offlineThread() : nullptr) engine->refreshFvrtFolderInfos();
}

void shortcutsPostFolderNeedRefresh() {
    ns::Notification note;
    note.name = StorageServiceLogic::kFolderNeedRefresh;
    note.object = commonAppDelegate::object().get();
    ns::NotificationCenter::defaultCenter().post(note);
}

// The alert of an upload result other than 1, 5 and 22 (none for the results shown nothing).
const char* shortcutResultAlert(std::int64_t result) {
    switch (result) {
        case 10:
            return "message_upload_failed_maxsize2";
        case 23:
            return "FileCopySourceErrorMessage";
        case 24:
            return "FileCopyDestErrorMessage";
        case 26:
            return "message_error_bad_requst_400";
        case 27:
            return "message_network_error_ex_css";
        default:
            // Null makes the last branch of uploadShortcut fail, so such a result ends without an
            // alert.
            return nullptr;
    }
}

}  // namespace

// ----------------------------------------------------------------------------- the record and its name

std::shared_ptr<FvrtFileInfo> FinderViewController::shortcutInfoFor(const Entry& entry) {
    // A missing entry gives an empty record instead of null, so the result can be used without a
    // check.
    auto info = std::make_shared<FvrtFileInfo>();
    if (!entry) return info;
    // Arithmetic in place of a table: a file type of 1 gives 0 online and 2 offline, a type of 0
    // gives 1 and 3. The link constants of FvrtFileInfo have to keep matching these values.
    info->linkType = (entry->isOffLineMode() ? 3 : 1) - static_cast<std::int64_t>(entry->fileType());
    const std::string uk = entry->uk().value_or("");
    if (info->linkType == FvrtFileInfo::kLinkFile || info->linkType == FvrtFileInfo::kLinkOfflineFile) {
        const std::string fullPath = entry->fullPath().value_or("");
        const auto slash = fullPath.rfind('/');
        // A file's link names the folder around it, so the last component is cut off.
        // "/Docs/a.txt" with a uk under "/FILE/" becomes "/FOLDER/Docs", and a file at the top,
        // "/a.txt", becomes plain "/FOLDER".
        std::string link = slash == std::string::npos ? std::string() : fullPath.substr(0, slash);
        if (ns::hasPrefix(uk, "/FILE/")) link = "/FOLDER" + link;
        else if (ns::hasPrefix(uk, "/SHAREFILE/")) link = "/SHAREFOLDER" + link;
        info->linkFullPath = link;
        // Only file links carry the uk, because their path names just the folder and would not
        // tell which file is meant.
        info->uk = uk;
    } else {
        info->linkFullPath = StorageServiceLogic::pathFromUk(entry->uk());
    }
    return info;
}

// Puts the kind of the target before the ending. With B as the localized base name, a folder gives
// "B.folder.fvrt", "a.pdf" gives "B.pdf.fvrt" and a name without an extension gives
// "B.unknown.fvrt". textLengthLimit relies on this inner part when such a file is renamed.
std::string FinderViewController::shortcutFileName(const Entry& entry) {
    const std::string displayName = entry ? entry->displayName().value_or("") : std::string();
    const std::string base = ns::format(text("custom_shortcut_name"), displayName);
    if (entry && entry->isFolder()) return ns::format("%@.folder.fvrt", base);
    std::string extension = ns::pathExtension(displayName);
    if (extension.empty()) extension = "unknown";
    return ns::format("%@.%@.fvrt", base, extension);
}

// ----------------------------------------------------------------------------- making a shortcut

void FinderViewController::addShortCutFile(bool replace, const Entry& entry) {
    if (!entry) return;
    // An entry from an offline copy passes without a network, since its shortcut is written on the
    // device.
    if (!CurrentNetworkStatus::reachable() && !entry->isOffLineMode()) {
        AlertView::alertWithTitle(text("Network Error"), text("Can't connect to network."));
        return;
    }
    const auto info = shortcutInfoFor(entry);
    const ns::Data bytes = info->createXMLDataFromSelf2();
    const std::string fileName = shortcutFileName(entry);
    // The link type chooses the destination. The replace flag matters only to the upload; the
    // device copy asks for itself when the name is taken.
    if (info->linkType == FvrtFileInfo::kLinkOfflineFolder || info->linkType == FvrtFileInfo::kLinkOfflineFile) {
        writeOfflineShortcut(fileName, bytes);
    } else {
        uploadShortcut(replace, entry, fileName, bytes);
    }
}

void FinderViewController::writeOfflineShortcut(const std::string& fileName, const ns::Data& bytes) {
    // False has a single meaning here, that the name is taken and overwriting was not asked for,
    // so it leads straight to the question.
    if (createOfflineFvrtFile(fileName, bytes, false)) {
        rebuildOfflineFavorites();
        return;
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    AlertViewSync::createNewSyncAlertView(text("message_question_update_for_same_folder_name"), std::nullopt,
                                          [weak, fileName, bytes](std::int64_t index) {
                                              auto self = shortcutsBrowserOf(weak);
                                              // Index 0 is the yes button, the first in the list
                                              // below.
                                              if (self && index == 0)
                                                  self->createOfflineFvrtFile(fileName, bytes, true);
                                              // Runs after a no as well, and even when the browser
                                              // has gone in the meantime.
                                              rebuildOfflineFavorites();
                                          },
                                          {text("alert_yes"), text("alert_no")});
}

void FinderViewController::uploadShortcut(bool replace, const Entry& entry, const std::string& fileName,
                                          const ns::Data& bytes) {
    auto config = commonAppDelegate::config();
    auto settings = commonAppDelegate::settings();
    // Set on each upload, to false too, so that an earlier permission to replace does not carry
    // over to the next shortcut.
    if (config) config->setIsForceUploadFvrt(replace);
    const std::string folder = settings ? settings->uploadFolderOfFvrt() : std::string(kDefaultFavoriteFolder);
    const auto filePath = Path::filePathFromPath(ns::appendingPathComponent(folder, fileName));
    const std::string urlPath = Path::urlPathFromPath(filePath).value_or("");
    // Sent at once: the server's answer is said below.
    const std::int64_t result =
        StorageServiceLogic::uploadFile(bytes, urlPath, urlPath, kUploadTypeShortcut, fileName, true, std::nullopt)
            .code;
    if (result == 1) {
        // The new file may belong to a folder on show, so listeners are told to read their folders
        // again.
        shortcutsPostFolderNeedRefresh();
    } else if (result == 5) {
        // The name is taken on the server. Nothing is replaced here; the answer goes to
        // alertViewTag together with the kTagReplaceShortcut tag.
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        AlertViewSync::createNewSyncAlertView(
            text("message_question_update_for_same_folder_name"), std::nullopt,
            [weak](std::int64_t index) {
                if (auto self = shortcutsBrowserOf(weak))
                    self->alertViewTag(kTagReplaceShortcut, index, std::nullopt);
            },
            {text("alert_yes"), text("alert_no")});
    } else if (result == 22) {
        // The favourites upload folder is gone: the setting goes back to the default folder, which
        // is tried once; the default folder gone as well only says so.
        if (auto record = commonAppDelegate::configDefine()) {
            // Clearing the value alone changes only the record in memory, so keepSetting follows
            // it.
            record->setUploadFolderOfFvrt(std::nullopt);
            keepSetting(*record);
        }
        ns::NotificationCenter::defaultCenter().post(UploadCategorySelectionDialogRenew::kUploadSetClearBtnReset);
        // The retry runs through addShortCutFile from the start and so reads the folder from the
        // settings again. The comparison uses the folder of this attempt, which ends the chain
        // once the default itself was tried.
        if (folder != kDefaultFavoriteFolder) addShortCutFile(replace, entry);
        else AlertView::alertWithTitle(text("message_folder_all_deleted"));
    } else if (const char* alert = shortcutResultAlert(result)) {
        AlertView::alertWithTitle(text(alert));
    }
}

// Returns false only when the file exists and isForceWrite is off. Missing input, an unusable
// folder, a refused name and a failed write all return true, because false makes
// writeOfflineShortcut ask about replacing.
bool FinderViewController::createOfflineFvrtFile(const std::optional<std::string>& fileName,
                                                 const std::optional<ns::Data>& data, bool isForceWrite) {
    if (!fileName || fileName->empty() || !data) return true;
    const std::string folder = deviceShortcutFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // An error does not matter as long as the folder is there.
    if (error && !std::filesystem::is_directory(folder, error)) return true;
    // The name comes from a server name: the copy goes directly into the folder or nowhere.
    if (fileName->find('/') != std::string::npos || *fileName == "." || *fileName == "..") return true;
    // The joined path is checked as a whole after the name itself; without a resolved target
    // nothing is written.
    const auto target = resolvedInside(folder, ns::appendingPathComponent(folder, *fileName));
    if (!target) return true;
    if (std::filesystem::exists(*target, error) && !isForceWrite) return false;
    // A failed write is reported here, and the method still returns true so that no replace
    // question follows.
    if (!ns::FileManager::writeFile(*target, *data, true))
        AlertView::alertWithTitle(text("message_save_failed_please_try_again"));
    return true;
}

// ----------------------------------------------------------------------------- opening a shortcut's folder

std::int64_t FinderViewController::firstLayerRowForShortcut(const std::string& targetPath) {
    // Maps a path to its row in the first layer. "/OFFLINEFOLDER/FOLDER/Docs" does not begin with
    // "/FOLDER", so it passes the first two tests and reaches the offline one.
    if (ns::hasPrefix(targetPath, "/FOLDER")) return 0;
    if (ns::hasPrefix(targetPath, "/SHAREFOLDER")) return 1;
    if (ns::hasPrefix(targetPath, "/OFFLINEFOLDER/FOLDER") || ns::hasPrefix(targetPath, "/OFFLINEFOLDER/SHAREFOLDER")) {
        auto config = commonAppDelegate::config();
        // The offline row is 4 when the configuration reports server 2.7 support, and 3 otherwise
        // or without a configuration.
        return config && config->isSupportServer2_7() ? 4 : 3;
    }
    // No row fits; fvrtFileOpen then skips the jump.
    return -1;
}

void FinderViewController::fvrtFileOpen(const std::shared_ptr<FvrtFileInfo>& info) {
    if (!info) return;
    std::string target = StorageServiceLogic::pathFromUk(info->linkFullPath).value_or("");
    // The listing is fetched only to learn whether the folder still exists; its entries are not
    // used.
    StorageServiceLogic::FileInfoList scratch;
    if (info->linkType == FvrtFileInfo::kLinkFolder || info->linkType == FvrtFileInfo::kLinkFile) {
        // Asks for no dialogs on 404 and 410, since a folder that is gone gets its own alert
        // below.
        const StorageServiceLogic::OptionDictionary option{{"isDisableDialog404", "1"}, {"isDisableDialog410", "1"}};
        commonAppDelegate::showActivitorWithCancelButton();
        const std::int64_t result = StorageServiceLogic::getFolderInfo(Path::urlPathFromPath(target), scratch, &option);
        // Taken down before the result is looked at, because two of the branches below return
        // early.
        commonAppDelegate::hideActivitor();
        // Only 22 and 9 stop the opening here; any other result goes on to the jump.
        if (result == 22) {
            AlertView::alertWithTitle(text("message_sharefolder_gone"));
            return;
        }
        if (result == 9) {
            AlertView::alertWithTitle(text("message_folder_all_deleted"));
            return;
        }
    } else {
        // The prefix is what firstLayerRowForShortcut recognises as offline: "/FOLDER/Docs"
        // becomes "/OFFLINEFOLDER/FOLDER/Docs". Without it the jump would go to the online row.
        target = ns::appendingPathComponent("/OFFLINEFOLDER", target);
        // This overload reports differently from the one above: here 0 means that the folder could
        // not be listed.
        if (StorageServiceLogic::getFolderInfo(target, scratch, false, nullptr) == 0) {
            AlertView::alertWithTitle(text("message_folder_all_deleted"));
            return;
        }
    }
    auto config = commonAppDelegate::config();
    // Raised only around the walk along the path and lowered right after it, so that later folder
    // changes are not taken for a shortcut's jump.
    if (config) config->setIsFvrtFolderOpen(true);
    if (const std::int64_t row = firstLayerRowForShortcut(target); row >= 0)
        refreshAllFoldersAlongPath(target, std::nullopt, row, true);
    if (config) config->setIsFvrtFolderOpen(false);
    updatePageTabBar();
    // Also reached when no row was found, in which case the first layer is simply drawn again.
    refreshView(0);
}
