// The file-operation dispatcher: the long-touch menu's chosen title (tag 100) and the kind of
// search (tag 1700) turned into work on the long-touched entry. The operations carried out here
// are the clipboard's cut and copy, the copy of the path, the original location of a trashed
// entry, lock and unlock, the edit permission, the name dialog, the web link, net print, open in
// another application, the upload-folder chooser and the briefcase; the others are handed to the
// parts of the browser that own them.
#include <algorithm>

#include "Classes/browser/FileOperationScreens.h"
#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FileLockError.h"
#include "Classes/data/FvrtFileInfo.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/UploadCategorySelectionDialogRenew.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/offline/JobObject.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controls/TextField.h"

namespace {

using Entry = FinderViewController::Entry;

using ns::labels::text;

// The title is the localized text of one of the keys.
bool isOneOf(const std::string& title, std::initializer_list<const char*> keys) {
    // Menu choices arrive as displayed text, not as identifiers, so they are compared in the
    // current language. If two keys share one translation, the branch tested first wins.
    return std::any_of(keys.begin(), keys.end(), [&title](const char* key) { return title == text(key); });
}

// Answers the upload-folder dialog for the browser, which it holds weakly.
class UploadDialogForwarder : public UploadCategorySelectionDialogRenewDelegate {
public:
    // The browser keeps this object in uploadDialogForwarder_, so a strong reference back to the
    // browser would make a cycle in which neither is released.
    explicit UploadDialogForwarder(std::weak_ptr<ui::Responder> browser) : browser_(std::move(browser)) {}
    void reSetTessaraAlertView(std::shared_ptr<TessaraAlertView> dialog) override { dialog_ = std::move(dialog); }
    ui::InterfaceOrientation getViewControllerInterfaceOrientation() override {
        auto browser = std::dynamic_pointer_cast<FinderViewController>(browser_.lock());
        // Orientation 0 stands in when the browser has gone.
        return static_cast<ui::InterfaceOrientation>(browser ? browser->getViewControllerInterfaceOrientation() : 0);
    }

private:
    std::weak_ptr<ui::Responder> browser_;
    std::shared_ptr<TessaraAlertView> dialog_;
};

// The notification carries the app delegate as its sender, so observers that filter by sender must
// register with that same object.
void postFolderNeedRefresh() {
    auto delegate = commonAppDelegate::object();
    ns::NotificationCenter::defaultCenter().post("FOLDER_NEED_REFRESH", delegate.get());
}

// Null when there is no data manager or when its offline thread is not of this type; callers have
// to check before use.
std::shared_ptr<OffLineBatchThread> operationsOfflineEngine() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? std::dynamic_pointer_cast<OffLineBatchThread>(manager->offlineThread()) : nullptr;
}

// Walks from service to storage to configuration and gives null as soon as one of them is missing.
std::shared_ptr<StorageServiceConfig> operationsStorageConfig() {
    auto service = commonAppDelegate::cloudSrv();
    auto storage = service ? service->storage() : nullptr;
    return storage ? storage->config() : nullptr;
}

}  // namespace

// ----------------------------------------------------------------------------- the dispatcher

void FinderViewController::dispatchActionSheet(std::int64_t tag, std::int64_t buttonIndex,
                                               const std::optional<ResultDictionary>& option) {
    if (buttonIndex == -1) return;
    if (tag == kTagSearchKind) {
        // Index 0 searches by file name and 1 by author. Any other index opens the search bar with
        // neither flag changed here.
        if (buttonIndex == 0) searchByFileName_ = true;
        if (buttonIndex == 1) searchByAuthor_ = true;
        openSearchBar();
        return;
    }
    if (tag != kTagLongTouchMenu || !option) return;
    const auto found = option->find("TITLE_MENU");
    if (found == option->end()) return;
    const std::string& title = found->second;
    // The entry is copied into a local, so the operation keeps the same object even if
    // longTouchedInfo_ changes while it runs.
    const Entry entry = longTouchedInfo_;
    if (!entry) return;
    auto config = commonAppDelegate::config();

    if (isOneOf(title, {"menu_file_show", "menu_file_play", "menu_file_edit", "word_reference"})) {
        documentEdit(entry, std::nullopt);
    } else if (isOneOf(title, {"menu_file_delete"})) {
        askHowToDelete();
    } else if (isOneOf(title, {"menu_restore"})) {
        revertCurrentFile();
    } else if (isOneOf(title, {"menu_cut"})) {
        putOnClipboard(entry, true);
    } else if (isOneOf(title, {"menu_copy_path_to_clipboard"})) {
        if (auto path = copyPathText(entry)) ui::Pasteboard::general().setString(*path);
    } else if (isOneOf(title, {"menu_show_original_location"})) {
        if (auto where = originalLocationText(entry)) AlertView::alertWithTitle(text("menu_show_original_location"), *where);
    } else if (isOneOf(title, {"menu_file_copy"})) {
        putOnClipboard(entry, false);
    } else if (isOneOf(title, {"menu_file_lock"})) {
        // The next test compares only the start of the title, since more text can follow it. Every
        // string starts with the empty one, so without the check for an empty translation that
        // test would swallow all the branches after it.
        lockOrUnlockFile(entry, true);
    } else if (!text("menu_file_locking").empty() && ns::hasPrefix(title, text("menu_file_locking"))) {
        lockAndOpenFile(entry, false);
    } else if (isOneOf(title, {"menu_file_unlock"})) {
        lockOrUnlockFile(entry, false);
    } else if (isOneOf(title, {"menu_file_edit_allow", "menu_file_edit_forbidden"})) {
        // Both permission titles share this branch; comparing with the allow text tells which of
        // the two was chosen.
        changeEditPermission(entry, title == text("menu_file_edit_allow"));
    } else if (isOneOf(title, {"menu_file_rename"})) {
        showRenameDialog(entry);
    } else if (isOneOf(title, {"menu_file_mail_send"})) {
        // The forwarder is kept in a member because the mail code holds it weakly; a temporary
        // would be gone before the composer answers.
        if (!mailForwarder_) mailForwarder_ = makeMailForwarder();
        auto self = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
        sendFileByMail(entry, mailForwarder_, self);
    } else if (config && title == config->webLinkCreating()) {
        createWebLink(entry);
    } else if (isOneOf(title, {"menu_file_netprint"})) {
        showNetPrint(entry);
    } else if (isOneOf(title, {"menu_file_open_other_app"})) {
        openWithOtherApplication(entry);
    } else if (isOneOf(title, {"menu_file_shortcut_add"})) {
        addShortCutFile(false, entry);
    } else if (isOneOf(title, {"button_open_file_path"})) {
        // Goes through the normal opening path; the flag tells the opener to show the folder above
        // the shortcut's target instead of the file.
        documentEdit(entry, ResultDictionary{{"isFvrtFileOpenUpFolder", "1"}});
    } else if (isOneOf(title, {"menu_set_upfolder"})) {
        showUploadFolderChooser(entry);
    } else if (isOneOf(title, {"menu_store_in_briefcase"})) {
        storeInBriefCase(entry);
    } else if (isOneOf(title, {"pdfpicker_menu_create_slidelist"})) {
        openSlidePanelView();
    }
}

// ----------------------------------------------------------------------------- clipboard and paths

void FinderViewController::putOnClipboard(const Entry& entry, bool cut) {
    auto manager = commonAppDelegate::calDataManger();
    if (!manager || !entry) return;
    manager->setCopyingSourceFileInfo(entry);
    entry->addOptionValue(ns::Value(std::string(cut ? "1" : "0")), "isMenuCut");
    // The tab the entry came from is stored beside it, so the source side is known once the user
    // has moved to another tab.
    manager->setCopySourceFindViewIndex(selectedRightTabIndex());
    showPasteBtn();
}

// Builds the path as the user sees it, in fixed order: roots are replaced by their titles,
// shortcut endings are removed, the trash folder gets its localized name, and finally an upload
// folder's name is replaced by its configured location. The last step compares with already
// translated text, so it cannot come earlier.
std::string FinderViewController::displayPathForClipboard(const std::optional<std::string>& path, bool offline,
                                                          bool shortcut) const {
    auto config = commonAppDelegate::config();
    const std::map<std::string, std::string> fileInfo = {{"uk", path.value_or("")},
                                                         {"isOffLineMode", offline ? "1" : "0"}};
    const auto prefixes = config ? config->dictionaryForCurrentPathShowToChange() : std::nullopt;
    // The prefix table may be absent, and a null pointer is passed then. The pointer refers to the
    // local optional, which lives until the end of this method.
    std::string shown =
        StorageServiceLogic::titlePathFromFileInfo(fileInfo, tabID(), prefixes ? &*prefixes : nullptr).value_or("");

    // Shortcut names carry two extensions, so both are cut: "Plans.folder.fvrt" becomes "Plans".
    if (shortcut && ns::hasSuffix(shown, ".fvrt")) shown = ns::deletingPathExtension(ns::deletingPathExtension(shown));

    if (config && config->canUseTrash()) {
        // The first search finds a trash folder in the middle of the path, the second one at its
        // very end, where no slash follows.
        std::size_t at = shown.find("/.Trash./");
        if (at == std::string::npos && ns::hasSuffix(shown, "/.Trash.")) at = shown.size() - 8;
        // "/.Trash." has 8 characters, and the 7 after the slash are replaced. In "Me/.Trash." (10
        // characters) at is 2, so the replacement starts at 3 and the slash stays.
        if (at != std::string::npos) shown.replace(at + 1, 7, text("folder_name_trash"));
    }

    if (config) {
        const auto upload = config->dictionaryForCurrentPathShowToChange2();
        for (const char* key : {"folder_name_myalbum2", "folder_name_mymemo2", "folder_name_myrecorder2"}) {
            const std::string name = text(key);
            // An empty translation would be a prefix of every path, so it is skipped.
            if (name.empty() || !ns::hasPrefix(shown, name)) continue;
            const auto target = upload.find(name);
            // Only the leading name is exchanged and the rest is kept: with the name "Album",
            // "Album/May" keeps "/May" and gets the configured folder in front. The loop ends at
            // the first name that matches, even if the table has no location for it.
            if (target != upload.end()) shown = ns::appendingPathComponent(target->second, shown.substr(name.size()));
            break;
        }
    }
    return shown;
}

// A file's key does not spell out its folder path, so the path is rebuilt from the tree root and
// the full path: a "/FILE/" key with full path "/Docs/a.txt" gives "/FOLDER/Docs/a.txt". A
// folder's key is used as it is. No value means there is nothing to copy, and the caller then
// leaves the pasteboard alone.
std::optional<std::string> FinderViewController::copyPathText(const Entry& entry) const {
    if (!entry) return std::nullopt;
    const std::string uk = entry->uk().value_or("");
    std::optional<std::string> path;
    if (entry->isFile()) {
        const std::string full = entry->fullPath().value_or("");
        if (ns::hasPrefix(uk, "/FILE/")) path = ns::appendingPathComponent("/FOLDER/", full);
        else if (ns::hasPrefix(uk, "/SHAREFILE/")) path = ns::appendingPathComponent("/SHAREFOLDER/", full);
        else path = entry->fullPath();
    } else {
        path = entry->uk();
    }
    const std::string shown =
        displayPathForClipboard(path, entry->isOffLineMode(), entry->fileExt() == fileInformation::kFileExtShortCut);
    if (shown.empty()) return std::nullopt;
    return shown;
}

// Tells where a trashed entry used to lie. The path already on the entry is preferred; only when
// it is empty is the server record fetched, with separate look-ups for files and folders.
std::optional<std::string> FinderViewController::originalLocationText(const Entry& entry) const {
    if (!entry) return std::nullopt;
    std::string original = entry->originalPath().value_or("");
    if (original.empty()) {
        std::shared_ptr<fileInformation> record;
        const std::int64_t result =
            entry->isFile() ? StorageServiceLogic::getObjectRealFile(entry->uk(), record)
                            : StorageServiceLogic::getObjectRealFolder(Path::urlPathFromPath(entry->uk()), record);
        if (result == 1 && record) original = record->originalPath().value_or("");
    }
    // Nothing could be had: the look-up has said so already.
    if (original.empty()) return std::nullopt;
    // The location is the containing folder, so the entry's own name is dropped:
    // "/FILE/Docs/a.txt" becomes "/FOLDER/Docs/a.txt" and then "/FOLDER/Docs".
    const std::string parent = ns::deletingLastPathComponent(originalTreePath(entry, original));
    return displayPathForClipboard(parent, entry->isOffLineMode(), false);
}

std::string FinderViewController::originalTreePath(const Entry& entry, const std::string& original) {
    // File keys are mapped to the folder tree, because the displayed path is built from folder
    // roots. The numbers are the prefix lengths, 6 for "/FILE/" and 11 for "/SHAREFILE/".
    if (ns::hasPrefix(original, "/FILE/")) return "/FOLDER/" + original.substr(6);
    if (ns::hasPrefix(original, "/SHAREFILE/")) return "/SHAREFOLDER/" + original.substr(11);
    if (ns::hasPrefix(original, "/FOLDER/") || ns::hasPrefix(original, "/SHAREFOLDER/")) return original;
    // A path below the tree root (without the root) lies in the entry's own tree.
    return (entry && entry->isShareFileOrFolder() ? "/SHAREFOLDER" : "/FOLDER") + original;
}

// ----------------------------------------------------------------------------- lock, unlock, permission

std::optional<std::string> FinderViewController::lockResultTitle(bool lock, std::int64_t result,
                                                                 const std::shared_ptr<const FileLockError>& error) {
    const std::string failed = text(lock ? "message_failed_to_lock" : "word_failed_to_unlock");
    switch (result) {
        case 1:
            return text(lock ? "message_have_locked" : "message_have_unlocked");
        case 5:
            // Who holds the file matters only when locking; an unlock conflict, or one without
            // details, gets the general failure text.
            if (!error || !lock) return failed;
            if (error->type() == FileLockError::kTypeLocked)
                return ns::format(text("custom_person_locking"), error->lockingUserName().value_or(""));
            if (error->type() == FileLockError::kTypeUpdating)
                return ns::format(text("custom_updating_try_again"), error->lockingUserName().value_or(""));
            // Conflicts other than locked or updating stay silent, as they do in lockAndOpenFile.
            return std::nullopt;
        case 23:
            return text(lock ? "message_can_not_lock_for_copying" : "message_can_not_unlock_for_copying");
        case 24:
            return text("FileCopyDestErrorMessage");
        case 26:
            return text("message_error_bad_requst_400");
        case 27:
            return text("message_network_error_ex_css");
        default:
            return failed;
    }
}

// Locks or unlocks without opening the file. The folder is asked to refresh after success and
// failure alike, since a refused request can also mean that the displayed lock state is out of
// date. Only the offline case returns without it, because no request was sent.
void FinderViewController::lockOrUnlockFile(const Entry& entry, bool lock) {
    if (!CurrentNetworkStatus::reachable()) {
        AlertView::alertWithTitle(text("Network Error"), text("Can't connect to network."));
        return;
    }
    std::shared_ptr<FileLockError> error;
    std::int64_t result = 0;
    // Stopped by the overlay's Cancel (said), the folder is listed again all the same.
    if (OverlayWrite::here([&] { result = StorageServiceLogic::lockFile(entry, lock, error); })) {
        if (auto title = lockResultTitle(lock, result, lock ? error : nullptr)) AlertView::alertWithTitle(*title);
    }
    postFolderNeedRefresh();
}

// The entry in memory changes only after the server has confirmed with result 1, so the list does
// not show a permission that was refused. On success redrawing the current layer is enough, and
// the folder is not read again.
void FinderViewController::changeEditPermission(const Entry& entry, bool allow) {
    std::int64_t result = 0;
    if (!OverlayWrite::here([&] { result = StorageServiceLogic::chmodFile(Path::urlPathFromPath(entry->uk()), allow ? 1 : 0); })) {
        // Stopped by the overlay's Cancel (said): the folder listed as the server has it now.
        refreshCurrentFolderAndTrySelectFileWithName(currentFileInfo_ ? currentFileInfo_->displayName() : std::nullopt);
        return;
    }
    if (result != 1) return;
    entry->setEditpermission(allow ? 1 : 0);
    refreshView(currentLayer_);
}

// ----------------------------------------------------------------------------- the name dialog

void FinderViewController::showRenameDialog(const Entry& entry, const std::optional<std::string>& typed) {
    auto config = commonAppDelegate::config();
    const auto dictionary = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    const std::string placeholder = text(entry->isFolder() ? "word_input_folder_name" : "message_new_file_name_input");
    const std::string name = typed ? *typed : entry->displayNameShow(&dictionary).value_or("");
    auto dialog = ui::AlertController::alertControllerWithTitle(text("menu_file_rename"), "", ui::AlertControllerStyle::Alert);
    // The block refers to the local name and placeholder, so it has to run before this method
    // returns.
    dialog->addTextField([&](ui::TextField& field) {
        field.setTag(1000);
        field.setBackgroundColor(VHCommonUI::dynamicWhiteColor());
        field.setPlaceholder(placeholder);
        field.setText(name);
        field.setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        field.setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        field.setDelegate(textFieldDelegate());
    });
    auto record = commonAppDelegate::configDefine();
    if (record) {
        // The settings record knows that a rename dialog is open and which one it is; the Cancel
        // action below clears both again.
        record->setIsShowRenameDialog(true);
        record->setRenameDialog(dialog);
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The dialog owns its actions, so an action holding the dialog strongly would keep it alive
    // forever.
    std::weak_ptr<ui::AlertController> weakDialog = dialog;
    dialog->addAction(ui::AlertAction::actionWithTitle(text("alert_ok"), ui::AlertActionStyle::Default, [weak, weakDialog](ui::AlertAction&) {
        auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
        auto shown = weakDialog.lock();
        // The field is passed on only while browser and dialog both still exist and the dialog has
        // a text field to read.
        if (self && shown && !shown->textFields().empty()) self->renameFromDialog(shown->textFields().front());
    }));
    dialog->addAction(ui::AlertAction::actionWithTitle(text("alert_cancel"), ui::AlertActionStyle::Cancel, [](ui::AlertAction&) {
        if (auto settings = commonAppDelegate::configDefine()) {
            settings->setIsShowRenameDialog(false);
            settings->setRenameDialog({});
        }
    }));
    VHCommonUI::showAlertController(dialog);
}

void FinderViewController::renameFromDialog(const std::shared_ptr<ui::TextField>& textField) {
    // OK is reported as button 0 of the rename tag, with the field in the dictionary, so the
    // rename itself is carried out by the general dialog handler and not here.
    alertViewTag(kTagRename, 0, DialogFields{{"TEXTFIELD_RENAME", textField}});
}

// ----------------------------------------------------------------------------- web link, net print, other apps

std::shared_ptr<ui::ViewController> FinderViewController::mainSplitViewController() const {
    auto delegate = commonAppDelegate::object();
    return delegate ? delegate->openerSplitViewController() : nullptr;
}

// Refuses files over the configured size, otherwise shows the web link screen for the entry's key.
void FinderViewController::createWebLink(const Entry& entry) {
    auto record = commonAppDelegate::configDefine();
    auto config = commonAppDelegate::config();
    const std::int64_t maxMegabytes = record ? record->webPublishMaxFileSize() : 0;
    // The setting is in megabytes: 20 gives 20971520 bytes. Negative values are raised to 0 before
    // the unsigned cast, which would turn them into a huge limit. With 0, or without settings,
    // every file that is not empty is refused; a file of exactly the limit passes.
    const auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(maxMegabytes, 0)) * 1048576ULL;
    if (entry->fileSize() > limit) {
        const std::string key = config ? config->oemCustomString("custom_more_size_can_not_link_create")
                                       : std::string("custom_more_size_can_not_link_create");
        AlertView::alertWithTitle(text("title_error"),
                                  ns::format(ns::localizedString(key), static_cast<long>(maxMegabytes)));
        return;
    }
    auto screen = FileOperationScreens::make(FileOperationScreenKind::WebPublishViewController,
                                             {entry->uk().value_or(""), std::nullopt});
    screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Presenting waits for the next turn of the main queue. The block owns the screen but holds
    // the browser weakly, so if the browser goes away first, nothing is presented.
    ns::dispatch::mainAsync([weak, screen] {
        auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
        auto host = self ? self->mainSplitViewController() : nullptr;
        if (host) StorageServiceLogic::presentViewControllerMust(host, screen, true, {});
    });
}

void FinderViewController::showNetPrint(const Entry& entry) {
    auto screen = FileOperationScreens::make(FileOperationScreenKind::NetPrintViewController,
                                             {entry->uk().value_or(""), entry->displayName()});
    screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    if (auto host = mainSplitViewController()) StorageServiceLogic::presentViewControllerMust(host, screen, true, {});
}

// Chooses among three ways out of the app: through the lock when the entry needs one, through the
// opener for a shortcut, which must be resolved first, and directly for the rest. The permission
// check comes first, so a forbidden file is never locked.
void FinderViewController::openWithOtherApplication(const Entry& entry) {
    auto record = commonAppDelegate::configDefine();
    // The ban is not total: file kinds that the logic layer allows may still be sent while the
    // setting is on.
    if (record && record->disableSendFileToOtherApp() && !StorageServiceLogic::fileCanSendFileToOtherApp(entry->fileExt())) {
        AlertView::alertWithMessage(text("message_capability_not_provided"));
        return;
    }
    if (needsAutomaticLock(entry)) {
        lockAndOpenFile(entry, true);
    } else if (entry->fileExt() == fileInformation::kFileExtShortCut) {
        documentEdit(entry, ResultDictionary{{"isFvrtFileOpenOtherApp", "1"}});
    } else {
        auto host = mainSplitViewController();
        StorageServiceLogic::openWithOtherApp(entry, host ? host->view() : nullptr);
    }
}

void FinderViewController::showUploadFolderChooser(const Entry& entry) {
    // Created once and kept by the browser, so it is still there to answer while the dialog is
    // open.
    if (!uploadDialogForwarder_) uploadDialogForwarder_ = std::make_shared<UploadDialogForwarder>(weak_from_this());
    auto config = commonAppDelegate::config();
    const auto dictionary = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    UploadCategorySelectionDialogRenew::showWithTmpUploadFolder(StorageServiceLogic::pathFromUk(entry->uk()).value_or(""),
                                                                entry->displayNameShow(&dictionary).value_or(""),
                                                                uploadDialogForwarder_);
}

// ----------------------------------------------------------------------------- briefcase

double FinderViewController::freeDiskSpaceMB() const { return StorageServiceLogic::getMBFreeDiskspace(); }

// Gives the text key of the reason why an entry may not be stored, or no value when it may. The
// permission checks come before the network check, so a user without the right is not told to look
// at the connection.
std::optional<std::string> FinderViewController::briefCaseRefusal(const Entry& entry) const {
    const std::string permission = "offline_briefcase_permission_error";
    auto record = commonAppDelegate::configDefine();
    if (!record || record->disableOfflineBriefCase() || !record->enableOfflineBriefCase()) return permission;
    auto storage = operationsStorageConfig();
    const bool shared = entry->isShareFileOrFolder();
    // Despite its name, a nonzero value here is the grant, and 0 refuses. A missing storage
    // configuration refuses as well. The general switch further down works the other way round,
    // with nonzero meaning off.
    if (!shared && (!storage || storage->disableOfflineMyFolder() == 0)) return permission;
    if (shared && (!storage || storage->disableOfflineShareFolder() == 0)) return permission;
    if (shared) {
        auto engine = operationsOfflineEngine();
        const std::string full = entry->fullPath().value_or("");
        // A copy of the job list is walked, so changes to the engine's own list do not disturb the
        // loop.
        for (const auto& job : engine ? engine->targetListCopy() : OffLineBatchThread::JobList{}) {
            if (!job || job->folderType.load() != 1) continue;
            auto folder = job->infoJob();
            // Slashes on both sides make the folder name match as a whole: "/Sales/a.txt" belongs
            // to the job "Sales", "/Sales2/a.txt" does not. The first job that matches decides; if
            // none matches, this loop refuses nothing.
            if (!folder || !ns::hasPrefix(full, "/" + job->folderName() + "/")) continue;
            if (folder->offlineflg() == 0) return permission;
            break;
        }
    }
    if (storage && storage->disableOffline() != 0) return permission;
    if (!CurrentNetworkStatus::reachable()) return std::string("offline_network_error");
    return std::nullopt;
}

// Stores an entry in the briefcase. Permission and free space are checked first, then the entry is
// put on the list at once, and the download follows on the engine's briefcase queue, so the caller
// does not wait for it.
void FinderViewController::storeInBriefCase(const Entry& entry) {
    if (auto refusal = briefCaseRefusal(entry)) {
        AlertView::alertWithTitle(text(refusal->c_str()));
        return;
    }
    auto engine = operationsOfflineEngine();
    if (!engine) return;
    if (freeDiskSpaceMB() < 1024.0) {
        // exchange sets the flag and gives its former value in one step, so only the first request
        // shows the warning. Further ones return silently until OK clears the flag.
        if (engine->flag_offline_not_enough_capacity2.exchange(true)) return;
        std::weak_ptr<OffLineBatchThread> weakEngine = engine;
        AlertView::alertWithTitle(text("offline_not_enough_capacity2"), std::nullopt, std::vector<std::string>{},
                                  std::vector<AlertView::Block>{}, std::string("OK"), [weakEngine] {
                                      if (auto strong = weakEngine.lock()) strong->flag_offline_not_enough_capacity2 = false;
                                  });
        return;
    }
    auto list = engine->arrayBriefCase();
    // The entry is listed before its download starts, which is why some failures below have to
    // take it out again.
    StorageServiceLogic::saveToBriefCaseFileInfo(entry, list);
    std::weak_ptr<OffLineBatchThread> weakEngine = engine;
    // The block owns the entry and the list but not the engine, so it can finish its work even if
    // the engine is gone; only the downloading flag is skipped then.
    engine->queueBriefCase()->async([weakEngine, entry, list] {
        auto strong = weakEngine.lock();
        if (strong) strong->setIsBriefCaseDownloading(true);
        const std::int64_t result = StorageServiceLogic::saveToBriefCase(entry, false, list);
        // For these three results the entry is removed from the list again; with other results it
        // stays listed.
        if (result == 7 || result == 9 || result == 22) {
            const std::string key = StorageServiceLogic::offlineGetObject(entry->uk().value_or(""));
            {
                std::lock_guard<std::mutex> guard(list->lock());
                auto& items = list->items();
                // Both keys go through offlineGetObject, so they are compared in the same form.
                // Null items and items without a key are passed over, and only the first match is
                // removed.
                const auto found = std::find_if(items.begin(), items.end(), [&key](const auto& item) {
                    const std::string uk = item ? item->uk().value_or("") : std::string();
                    return !uk.empty() && StorageServiceLogic::offlineGetObject(uk) == key;
                });
                if (found != items.end()) items.erase(found);
            }
            // The shortened list is saved after the lock's scope has ended, so the lock is held
            // only for the search and the removal.
            StorageServiceLogic::saveToBriefCaseLocal(list);
        }
        if (strong) strong->setIsBriefCaseDownloading(false);
    });
}
