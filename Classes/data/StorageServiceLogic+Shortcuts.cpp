// Following a favourite shortcut file to its target: the shortcut read (from its device copy or
// from the server), its offline target checked against a snapshot of the offline store, the
// personal-tree rule, folder links handed to the browser, file links resolved to their target
// record, which then opens like any other file.
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FvrtFileInfo.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicListing.h"
#include "Classes/data/StorageServiceLogicOpening.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"

namespace {

using Options = fileopening::Options;

constexpr std::int64_t kResultDeleted = 2;
constexpr std::int64_t kResultNotFound = 9;

bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

void shortcutsAlertTitle(const char* key) {
    StorageServiceLogic::showAlert({key, std::nullopt});
}

std::optional<std::string> signedInUser() {
    auto record = commonAppDelegate::configDefine();
    return record ? record->userName() : std::nullopt;
}

// The shortcut's bytes; none when they cannot be read (the download has alerted).
std::optional<ns::Data> readShortcut(const std::shared_ptr<fileInformation>& info) {
    if (info->isOffLineMode()) return ns::FileManager::readFile(info->fullPath().value_or(""));
    commonAppDelegate::showActivitorWithCancelButton();
    std::shared_ptr<ns::Data> data;
    auto response = StorageServiceLogic::downloadFile(data, info->uk(), static_cast<std::int64_t>(info->fileSize()),
                                                      info->timestamp(), info->isOffLineMode(), true, std::nullopt,
                                                      info->isBriefCaseFile(), nullptr);
    commonAppDelegate::hideActivitor();
    if (!response || response->res() != CloudServiceResult::kSuccess) return std::nullopt;
    return data ? *data : ns::Data{};
}

// The folder of the device copies of offline shortcuts.
std::filesystem::path offlineFavoritesFolder() {
    return std::filesystem::path(PathLocalStore::documentDirectory()) / PathLocalStore::kOffLineDataFolderName /
           ".Favorite.";
}

// A link's key path as the server resolves it: repeated slashes taken as one, "." left out, ".."
// taking away the name before it, no trailing slash ("//FOLDER/./a/../b/" is "/FOLDER/b"), so
// that a test of which tree it lies in sees the tree it opens. nullopt for a path whose ".."
// climbs above its first name.
std::optional<std::string> normalizedKeyPath(std::string_view path) {
    std::vector<std::string_view> names;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(at, end - at);
        if (name == "..") {
            if (names.empty()) return std::nullopt;
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        at = end + 1;
    }
    std::string out = path.starts_with('/') ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += '/';
        out += names[i];
    }
    return out;
}

bool insideFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code error;
    const auto parent = std::filesystem::weakly_canonical(file.parent_path(), error);
    if (error) return false;
    const auto root = std::filesystem::weakly_canonical(folder, error);
    return !error && parent == root;
}

// Whether the offline engine still holds the target of an offline link (kinds 2 and 3).
bool offlineTargetPresent(const FvrtFileInfo& fvrt) {
    const std::string link = fvrt.linkFullPath.value_or("");
    std::vector<std::string> parts;
    std::string rest = link.starts_with("/") ? link.substr(1) : link;
    for (std::size_t at = 0; parts.size() < 2;) {
        const auto slash = rest.find('/', at);
        parts.push_back(rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    if (parts.size() < 2) return false;
    std::int64_t folderType = 0;
    if (parts[0] == "FOLDER") {
        folderType = OffLineStoreJob::kFolderTypeMyFolder;
    } else if (parts[0] == "SHAREFOLDER") {
        folderType = OffLineStoreJob::kFolderTypeShareFolder;
    } else {
        return false;
    }
    // The jobs and their file maps are read from a copy taken under the store's lock.
    const OffLineStore::Snapshot store = offlinelisting::offLineSnapshot();
    const OffLineStoreJob* job = nullptr;
    for (const auto& candidate : store.targetList) {
        if (!candidate.isDel && candidate.folderType == folderType && candidate.folderName == parts[1]) {
            job = &candidate;
            break;
        }
    }
    if (!job) return false;
    const std::string urlPath = Path::urlPathFromPath(link).value_or("");
    const OfflineFileMap& fileMap = job->data.fileMapData;
    if (fvrt.linkType == FvrtFileInfo::kLinkOfflineFile) {
        if (!StorageServiceLogic::getObjectForKeyOffline(fileMap, fvrt.uk)) return false;
        auto listing = fileMap.find(urlPath);
        if (!listing) return false;
        StorageServiceLogic::FileInfoList entries;
        StorageServiceLogic::getFolderInfoFromCmd(listing, entries);
        const std::string object = StorageServiceLogic::offlineGetObject(fvrt.uk.value_or(""));
        bool found = false;
        for (const auto& entry : entries) {
            if (entry && entry->isFile() && StorageServiceLogic::offlineGetObject(entry->uk().value_or("")) == object) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return StorageServiceLogic::isHaveOfflineFile(urlPath, fileMap);
}

// A vanished offline target: the alert, and a device copy of the shortcut removed.
void forgetOfflineShortcut(const std::shared_ptr<fileInformation>& info, const FvrtFileInfo& fvrt) {
    shortcutsAlertTitle(fvrt.linkType == FvrtFileInfo::kLinkOfflineFile ? "message_file_deleted_please_check"
                                                                        : "message_folder_all_deleted");
    if (!info->isOffLineMode() || info->fileExt() != fileInformation::kFileExtShortCut) return;
    const std::string file = info->fullPath().value_or("");
    // Only a copy inside the offline favourites folder is ever deleted.
    if (!file.empty() && insideFolder(file, offlineFavoritesFolder()) &&
        PathLocalStore::isSafeName(ns::lastPathComponent(file))) {
        ns::FileManager::removeItem(file);
    }
    auto manager = commonAppDelegate::calDataManger();
    if (auto engine = manager ? manager->offlineThread() : nullptr) engine->refreshFvrtFolderInfos();
    ns::Notification note;
    note.name = StorageServiceLogic::kFolderNeedRefresh;
    note.object = commonAppDelegate::object().get();
    ns::NotificationCenter::defaultCenter().post(note);
}

// The target record of a file link; none when the opening stops (alerted where the rules say).
std::shared_ptr<fileInformation> findTarget(const FvrtFileInfo& fvrt) {
    std::shared_ptr<fileInformation> target;
    if (fvrt.linkType == FvrtFileInfo::kLinkFile) {
        commonAppDelegate::showActivitorWithCancelButton();
        const std::int64_t result = StorageServiceLogic::getObjectRealFile(fvrt.uk, target);
        commonAppDelegate::hideActivitor();
        if (result == kResultNotFound) {
            shortcutsAlertTitle("message_file_deleted_please_check");
            return nullptr;
        }
        if (result != CloudServiceResult::kSuccess) return nullptr;
    } else {
        auto folder = std::make_shared<fileInformation>();
        folder->setIsOffLineMode(true);
        folder->setFileType(fileInformation::kFileTypeFolder);
        folder->setUk(fvrt.linkFullPath);
        StorageServiceLogic::FileInfoList entries;
        const std::int64_t result = StorageServiceLogic::getFolderInfo(folder, entries);
        if (result == kResultDeleted) {
            shortcutsAlertTitle("message_file_deleted_please_check");
            return nullptr;
        }
        if (result != CloudServiceResult::kSuccess) return nullptr;
        if (present(fvrt.uk)) {
            const std::string object = StorageServiceLogic::offlineGetObject(*fvrt.uk);
            for (const auto& entry : entries) {
                if (entry && present(entry->uk()) && StorageServiceLogic::offlineGetObject(*entry->uk()) == object) {
                    target = entry;
                    break;
                }
            }
        }
    }
    if (!target) shortcutsAlertTitle("message_file_deleted_please_check");
    return target;
}

// The shared tree's root listed so that its read-only rules are fresh.
void refreshSharedRoot() {
    auto root = std::make_shared<fileInformation>();
    root->setFileExt(15);
    root->setDisplayName(ns::localizedString("folder_name_sharefolder2"));
    root->setUk(std::string("UK_SHAREFOLDER"));
    root->setFileType(fileInformation::kFileTypeFolder);
    StorageServiceLogic::FileInfoList entries;
    commonAppDelegate::showActivitorWithCancelButton();
    const std::int64_t result = StorageServiceLogic::getFolderInfo(root, entries);
    commonAppDelegate::hideActivitor();
    if (result != CloudServiceResult::kSuccess) return;
    if (auto settings = commonAppDelegate::settings()) {
        for (const auto& entry : entries) settings->processReadOnlyOfFileInfo(entry, true);
    }
}

}  // namespace

void fileopening::openShortcut(const std::shared_ptr<fileInformation>& info, const Options& option,
                               const std::shared_ptr<ui::NavigationController>& navigationController) {
    const auto bytes = readShortcut(info);
    if (!bytes) return;
    const auto fvrt = FvrtFileInfo::createFileInfoFromNSData(&*bytes);
    if (!fvrt || (!present(fvrt->linkFullPath) && !present(fvrt->uk))) {
        StorageServiceLogic::showAlert({"title_error", std::string("message_unknown_shortcut")});
        return;
    }
    // The link as the server will resolve it, so that "//FOLDER/x" or "/SHAREFOLDER/../FOLDER/x"
    // is taken for the My Folder link it is; one that climbs above its root is no link at all.
    if (fvrt->linkFullPath) {
        fvrt->linkFullPath = normalizedKeyPath(*fvrt->linkFullPath);
        if (!fvrt->linkFullPath || *fvrt->linkFullPath == "/") {
            StorageServiceLogic::showAlert({"title_error", std::string("message_unknown_shortcut")});
            return;
        }
    }
    const std::int64_t linkType = fvrt->linkType;
    if (linkType == FvrtFileInfo::kLinkOfflineFolder || linkType == FvrtFileInfo::kLinkOfflineFile) {
        if (!offlineTargetPresent(*fvrt)) {
            forgetOfflineShortcut(info, *fvrt);
            return;
        }
    }
    const std::string link = fvrt->linkFullPath.value_or("");
    const auto user = signedInUser();
    if (link == "/FOLDER" || link.starts_with("/FOLDER/")) {
        const bool ownShortcut = user && info->owner() == user;
        const bool ownLink = !fvrt->linkOwner || fvrt->linkOwner == user;
        if (!ownShortcut || !ownLink) {
            StorageServiceLogic::showAlert({"", std::string("message_can_not_enter_for_other_user_myfoler")});
            return;
        }
    }
    auto delegate = option->fvrtdelegate.lock();
    if (linkType != FvrtFileInfo::kLinkFile && linkType != FvrtFileInfo::kLinkOfflineFile) {
        if (delegate) delegate->fvrtFileOpen(fvrt);
        return;
    }
    option->set("willOpenFvrtFile", "1");
    auto target = findTarget(*fvrt);
    if (!target) return;
    target->setCanEdit(user && target->owner() == user ? 1 : 0);
    if (option->isOn("isFvrtFileOpenUpFolder")) {
        if (delegate) delegate->fvrtFileOpen(fvrt);
        return;
    }
    const std::string holder = ns::deletingLastPathComponent(Path::uniformPathOfFileInfo(target).value_or(""));
    if (holder.starts_with("/SHAREFOLDER/") && !target->isOffLineMode()) refreshSharedRoot();
    auto settings = commonAppDelegate::settings();
    if (settings) settings->processReadOnlyOfFileInfo(target, true);
    // Without the browser that asked, the target opens read-only.
    const bool editable = delegate && delegate->editableFvrt(target);
    if (option->isOn("isFvrtFileOpenOtherApp")) {
        auto record = commonAppDelegate::configDefine();
        const bool allowed = !record || !record->disableSendFileToOtherApp() ||
                             StorageServiceLogic::fileCanSendFileToOtherApp(target->fileExt());
        if (allowed) {
            fileopening::openWithOtherApp(target, true);
            return;
        }
    }
    fileopening::openFile(target, option, !editable, navigationController, false);
}
