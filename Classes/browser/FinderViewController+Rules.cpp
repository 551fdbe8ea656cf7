// The availability rules: which file and folder operations the browser offers. Each list of
// rules is read top down; the first line that matches gives the answer.
#include <regex>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"

namespace {

using Entry = FinderViewController::Entry;

// Passing 0 as the start position makes rfind test only the beginning of the string, so a match
// further along does not count. An empty prefix matches every string.
bool rulesStartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}
// The size test has to come first: with a suffix longer than the string, the unsigned subtraction
// would wrap to a huge position and compare would throw.
bool rulesEndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A null entry and an entry without a key both become an empty string, so the rules can compare
// keys without testing for null each time.
std::string keyOf(const Entry& e) { return e ? e->uk().value_or("") : std::string(); }
// The path is worked out from the key and need not look like it, which is why many rules test
// both. An empty result means that no path could be derived, and the upload, delete and revert
// rules refuse on it.
std::string serverPath(const Entry& e) {
    return e ? StorageServiceLogic::pathFromUk(e->uk()).value_or("") : std::string();
}

// Compares the whole key, so "UK_MYFOLDER" is a root but a key that merely begins with one of
// these strings is not. The delete, cut and revert rules use it to keep these places from being
// removed or moved.
bool isFixedRoot(const std::string& uk) {
    static const char* const kRoots[] = {"UK_MYFOLDER",      "UK_MYALBUM",     "UK_MYMEMO",        "UK_MYRECORDER",
                                         "UK_TODAYALBUM",    "UK_TODAYMEMO",   "UK_TODAYRECORDER", "UK_SHAREFOLDER",
                                         "UK_OFFLINEFOLDER", "UK_SLIDEFOLDER", "/FOLDER/.MySlide.", "UK_FVRTFOLDER"};
    for (const char* root : kRoots)
        if (uk == root) return true;
    return false;
}

// Decided by the ending of the folder id alone; a null entry or a missing id counts as not
// confidential.
bool isConfidential(const Entry& e) {
    return e && rulesEndsWith(e->folderid().value_or(""), fileInformation::kConfidentialDistributionSuffix);
}

// Reads one switch from the entry's option table. Only the text "1" counts as set; a null entry,
// no table, a missing key, a value that is not text or any other text all give false.
bool optionFlag(const Entry& e, const char* key) {
    auto option = e ? e->option() : nullptr;
    if (!option) return false;
    auto it = option->find(key);
    const std::string* text = it == option->end() ? nullptr : it->second.asString();
    return text && *text == "1";
}

// Either of the two flags is enough. They live in the option table, so this is independent of the
// folder id that isConfidential looks at.
bool belowConfidential(const Entry& e) { return optionFlag(e, "isALCSubFolder1") || optionFlag(e, "isALCSubFolder2"); }

// The key path without its last component.
std::string parentKey(const std::string& uk) {
    // "/SHAREFOLDER/Team/Plans" gives "/SHAREFOLDER/Team", and "/SHAREFOLDER/Team" gives
    // "/SHAREFOLDER". A key without a slash, such as "UK_MYFOLDER", has no parent and gives an
    // empty string.
    const auto slash = uk.rfind('/');
    return slash == std::string::npos ? std::string() : uk.substr(0, slash);
}

// Asked by canMakeDir, canDeleteDir and canPasteInDir; the menu rules for single entries do not
// consult it.
bool online() { return CurrentNetworkStatus::reachable(); }

// Stays empty both when there is no configuration record and when the record holds no name.
// Callers compare it as an optional, so an unknown user never equals a lock holder who has a name.
std::optional<std::string> userName() {
    auto record = commonAppDelegate::configDefine();
    return record ? record->userName() : std::nullopt;
}

// Null means that there is nothing to paste, or that no data manager exists; callers treat both
// alike.
std::shared_ptr<fileInformation> rulesClipboardEntry() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->copyingSourceFileInfo() : nullptr;
}

// The mark sits on the entry itself and tells a cut from a copy. The paste rules refuse the
// entry's own folder only for a cut, since moving something to where it already is would do
// nothing.
bool isCut(const Entry& e) { return optionFlag(e, "isMenuCut"); }

// The folder part of a path (without its last component).
std::string rulesFolderPart(const std::string& path) {
    // "/Photos/a.jpg" gives "/Photos", while "/a.jpg" gives an empty string because its only slash
    // is the first character.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The five pairs of a parent key and a current folder that mean "back where it came from".
bool isHomePair(const std::string& parent, const std::string& current) {
    // A place opened through its fixed key has a current key that differs from the path its
    // children name as parent. For example, a photo's parent is "/FOLDER/Photos" while the open
    // folder is "UK_MYALBUM"; a plain comparison would miss that these are the same place.
    return (current == "UK_FVRTFOLDER" && parent == "/FOLDER/.Favorite.") ||
           (parent == "/FOLDER" && current == "UK_MYFOLDER") || (parent == "/FOLDER/Photos" && current == "UK_MYALBUM") ||
           (parent == "/FOLDER/Memo" && current == "UK_MYMEMO") ||
           (parent == "/FOLDER/Recorder" && current == "UK_MYRECORDER");
}

// A leading slash becomes a component of its own and empty pieces are dropped. "/.Trash./a.txt"
// gives "/", ".Trash." and "a.txt", so three parts; canShowRevertMenu relies on this count.
std::vector<std::string> pathComponents(const std::string& path) {
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    if (path[0] == '/') parts.emplace_back("/");
    // Each round takes the text up to the next slash and moves one past it. The leading slash
    // yields an empty piece on the first round, which is skipped because "/" has already been
    // added.
    std::size_t at = 0;
    while (at < path.size()) {
        const auto next = path.find('/', at);
        std::string part = path.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (!part.empty()) parts.push_back(std::move(part));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return parts;
}

}  // namespace

// ---------------------------------------------------------------- the selected tab

FinderScreen::TabKind FinderViewController::selectedRightTabKind() const {
    // Every link of this chain may be absent, and the selected controller may not be a
    // FinderScreen, in which case the cast gives null. All these cases end as TabKind::None, which
    // no policy switch applies to.
    auto split = appDelegate ? appDelegate->varnholtSplitViewController : nullptr;
    auto tabs = split ? split->tabVCRight() : nullptr;
    auto screen = tabs ? std::dynamic_pointer_cast<FinderScreen>(tabs->selectedViewController()) : nullptr;
    return screen ? screen->tabKind() : TabKind::None;
}

// Gives -1 when there is no tab bar, a value no real tab position has. canShowPasteInDir compares
// it with the tab that the copy was started from.
std::int64_t FinderViewController::selectedRightTabIndex() const {
    auto split = appDelegate ? appDelegate->varnholtSplitViewController : nullptr;
    auto tabs = split ? split->tabVCRight() : nullptr;
    return tabs ? static_cast<std::int64_t>(tabs->selectedIndex()) : -1;
}

// ---------------------------------------------------------------- policy switches

bool FinderViewController::isDisabled() const {
    // Without a configuration record nothing is disabled. Only the album, memo and recorder tabs
    // have a switch, so the same entry can be allowed in the folder tab and refused in one of
    // these three.
    auto record = commonAppDelegate::configDefine();
    if (!record) return false;
    switch (selectedRightTabKind()) {
        case TabKind::Album:
            return record->disableAlbum() != 0;
        case TabKind::Memo:
            return record->disableMemo() != 0;
        case TabKind::Recorder:
            return record->disableRecorder() != 0;
        default:
            return false;
    }
}

// Besides answering, this shows an alert when the feature is disabled. Call it when an action is
// attempted; for enabling a menu item use isDisabled, which stays silent.
bool FinderViewController::checkDisabled() const {
    if (!isDisabled()) return false;
    AlertView::alertWithMessage(ns::localizedString("message_capability_not_provided"));
    return true;
}

// Either of the two edit grants is enough, but a disabled tab, a read-only entry or offline mode
// each overrules them.
bool FinderViewController::editable(const Entry& e) const {
    return e && e->fileExt() == 5 && (e->canEdit() == 1 || e->editpermission() == 1) && !isDisabled() &&
           !e->isReadOnly() && !e->isOffLineMode();
}

// With no duplicated file there is nothing to restrict, so the answer is true. Otherwise one of
// the same two grants as in editable is needed, without its other conditions.
bool FinderViewController::duplicatedFileEditable() const {
    if (!duplicatedFile_) return true;
    if (duplicatedFile_->canEdit() == 1) return true;
    return duplicatedFile_->editpermission() == 1;
}

// The slash in the prefix keeps siblings out: "/FOLDER/BackupFolder/x" matches,
// "/FOLDER/BackupFolder2" does not.
bool FinderViewController::isBackupFolder(const std::optional<std::string>& path) {
    if (!path) return false;
    return *path == "/FOLDER/BackupFolder" || rulesStartsWith(*path, "/FOLDER/BackupFolder/");
}

// Without settings no folder counts as read-only here. This is separate from an entry's own
// isReadOnly, so the rules that need both ask both.
bool FinderViewController::folderIsReadOnly(const std::optional<std::string>& path) const {
    auto settings = commonAppDelegate::settings();
    return settings && settings->folderIsReadOnly(path);
}

// ---------------------------------------------------------------- entry rules

bool FinderViewController::canBeSelectedAsUploadFolder(const Entry& e) const {
    if (!e) return false;
    const std::string path = serverPath(e);
    const std::string uk = keyOf(e);
    if (path.empty()) return false;
    // The three "today" places are refused by key, since their path does not have to reveal which
    // of them was opened.
    if (uk == "UK_TODAYALBUM" || uk == "UK_TODAYMEMO" || uk == "UK_TODAYRECORDER") return false;
    if (path == "/OFFLINEFOLDER" || e->isOffLineMode() || path == "/SHAREFOLDER" || uk == "UK_FRONTFOLDER") return false;
    if (isBackupFolder(path) || Path::isFavoriteFolder(path) || folderIsReadOnly(path)) return false;
    // The root of the shared tree was refused above, so only folders inside it can pass, hence the
    // slash after "/SHAREFOLDER".
    return rulesStartsWith(path, "/FOLDER") || rulesStartsWith(path, "/SHAREFOLDER/");
}

// Needs the shortcut feature to be switched on in the configuration. The rest works as a refusal
// list: a key that is not listed and does not lie below the favourites folder is accepted.
bool FinderViewController::canFvrtWhenLongTouch(const Entry& e) const {
    auto config = commonAppDelegate::config();
    if (!e || !config || !config->hasShortCut()) return false;
    const std::string uk = keyOf(e);
    static const char* const kRefused[] = {"UK_OFFLINEFOLDER",   "UK_OFFLINE_MYFOLDER",       "UK_OFFLINE_SHAREFOLDER",
                                           "UK_OFFLINE_FVRTFOLDER", "UK_OFFLINE_BRIEFCASEFOLDER", "UK_MYFOLDER",
                                           "UK_SHAREFOLDER",     "/FOLDER/.Favorite.",        "UK_TODAYALBUM",
                                           "UK_TODAYMEMO",       "UK_TODAYRECORDER",          "UK_FVRTFOLDER",
                                           "UK_FRONTFOLDER"};
    for (const char* key : kRefused)
        if (uk == key) return false;
    return !rulesStartsWith(uk, "/FOLDER/.Favorite./");
}

bool FinderViewController::canShowCopyPathMenu(const Entry& e) const {
    if (!e || e->isOffLineMode()) return false;
    // Files are accepted before the folder checks, so neither the root list nor the confidential
    // rules apply to them.
    if (e->isFile()) return true;
    const std::string uk = keyOf(e);
    static const char* const kRoots[] = {"UK_TODAYALBUM",  "UK_TODAYMEMO",     "UK_TODAYRECORDER", "UK_MYFOLDER",
                                         "UK_SHAREFOLDER", "UK_OFFLINEFOLDER", "UK_SLIDEFOLDER",   "UK_FVRTFOLDER"};
    for (const char* root : kRoots)
        if (uk == root) return false;
    return !isConfidential(e) && !belowConfidential(e);
}

bool FinderViewController::canFolderShowDeleteMenu(const Entry& e) const {
    if (!e || !e->isFolder()) return false;
    const std::string path = serverPath(e);
    // This rule is also the first test that canShowCutMenu makes for folders, so a change here
    // alters the cut menu as well.
    if (path.empty() || isFixedRoot(keyOf(e))) return false;
    if (path == "/OFFLINEFOLDER" || e->isOffLineMode() || path == "/SHAREFOLDER" || isBackupFolder(path) ||
        Path::isFavoriteFolder(path) || Path::isTrashFolderOrUnder(e) || folderIsReadOnly(path) || e->isReadOnly())
        return false;
    if (!rulesStartsWith(path, "/FOLDER") && !rulesStartsWith(path, "/SHAREFOLDER/")) return false;
    if (belowConfidential(e) || isConfidential(e) || optionFlag(e, "isConfidential") || e->isACLFolder()) return false;
    // A folder directly below the shared root cannot be deleted: "/SHAREFOLDER/Team" has the
    // parent "/SHAREFOLDER" and is refused, "/SHAREFOLDER/Team/Plans" is not.
    return parentKey(keyOf(e)) != "/SHAREFOLDER";
}

bool FinderViewController::canShowCutMenu(const Entry& e) const {
    if (!e) return false;
    const std::string uk = keyOf(e);
    if (e->isFolder()) {
        // Folders and files have separate early answers, and a true here skips the common checks
        // at the end. A folder that fails the delete rule is not refused yet: one inside the
        // trash, for instance, goes on to the remaining checks.
        if (rulesStartsWith(uk, "/FOLDER/.Favorite./")) return true;
        if (canFolderShowDeleteMenu(e)) return true;
        if (e->isTrashFolder() || optionFlag(e, "isConfidential") || parentKey(uk) == "/SHAREFOLDER") return false;
    } else {
        if (Path::isTrashFile(e)) return true;
        if (e->canEdit() != 1 && !e->isBriefCaseFile()) return false;
        auto config = commonAppDelegate::config();
        const std::string holder = e->lockUserId().value_or("");
        // A shared file locked by someone else may not be moved. The holder is wrapped in an
        // optional so that an unknown user name counts as different, which refuses the cut. An
        // empty holder means that no lock is in the way.
        if (config && config->hasFileLock() && rulesStartsWith(uk, "/SHAREFILE/") && !e->isOffLineMode() &&
            e->accessType() != fileInformation::kAccessReadOnly && !holder.empty() &&
            std::optional<std::string>(holder) != userName())
            return false;
        if (e->actionType().value_or("") == "COPY" && e->actionFileType().value_or("") == "0") return false;
    }
    const std::string path = serverPath(e);
    if ((e->isShareFileOrFolder() && e->isReadOnly()) || isDisabled() || path.empty()) return false;
    if (isFixedRoot(uk)) return false;
    if (path == "/OFFLINEFOLDER" || e->isOffLineMode() || path == "/SHAREFOLDER" || isBackupFolder(path) ||
        Path::isFavoriteFolder(path) || folderIsReadOnly(path) || e->isReadOnly() || isConfidential(e))
        return false;
    return !e->isACLFolder();
}

bool FinderViewController::canShowRevertMenu(const Entry& e) const {
    if (!e) return false;
    const std::string path = serverPath(e);
    if (path.empty() || isFixedRoot(keyOf(e))) return false;
    if (path == "/OFFLINEFOLDER" || e->isOffLineMode() || path == "/SHAREFOLDER" || isBackupFolder(path) ||
        Path::isFavoriteFolder(path))
        return false;
    // True for an entry that Path places in the trash but that is not flagged as the trash folder
    // itself. For such entries the two read-only checks below are waived, so that something in a
    // read-only tree can still be restored.
    const bool inTrashFolder = Path::isTrashFolder(e) && !e->isTrashFolder();
    if (folderIsReadOnly(path) && !inTrashFolder) return false;
    if (!inTrashFolder && e->isReadOnly()) return false;
    if (isConfidential(e) || e->isACLFolder()) return false;
    const std::string full = e->fullPath().value_or("");
    const auto parts = pathComponents(full);
    // The trash sits at a different depth in each tree. In the person's own tree "/.Trash./a.txt"
    // has three parts with ".Trash." second; in the shared tree "/Team/.Trash./a.txt" has four
    // with ".Trash." third. Entries deeper in the trash can be restored only if they are files,
    // through the last line.
    if (!e->isShareFileOrFolder() && parts.size() == 3 && parts[0] == "/" && parts[1] == ".Trash.") return true;
    if (e->isShareFileOrFolder() && parts.size() == 4 && parts[0] == "/" && parts[2] == ".Trash.") return true;
    return e->isFile() && full.find("/.Trash./") != std::string::npos;
}

// ---------------------------------------------------------------- folder rules (top-right menu)

bool FinderViewController::canMakeDir(const Dir& dir) {
    if (!online() || !dir || dir->isOffLineMode()) return false;
    if (keyOf(dir) == "UK_SHAREFOLDER" || isBackupFolder(serverPath(dir)) || dir->isReadOnly()) return false;
    // A new folder needs its parent's folder id, so a folder without one is refused.
    if (dir->folderid().value_or("").empty() || isConfidential(dir)) return false;
    return !Path::isTrashFolder(dir);
}

bool FinderViewController::canDeleteDir(const Dir& dir) {
    if (!online() || !dir || dir->isOffLineMode() || !dir->isFolder()) return false;
    const std::string path = serverPath(dir);
    const std::string uk = keyOf(dir);
    // Unlike canFolderShowDeleteMenu, this rule accepts only an empty folder and also needs a
    // network connection.
    if (path.empty() || !dir->isEmpty() || isFixedRoot(uk)) return false;
    // Static, so the pattern is compiled once, on the first call that gets this far.
    static const std::regex kSharedFolderItself("^/SHAREFOLDER/[^/]+$");
    if (std::regex_match(uk, kSharedFolderItself)) return false;
    if (isBackupFolder(path) || dir->isReadOnly() || dir->folderid().value_or("").empty() || isConfidential(dir) ||
        Path::isFavoriteFolder(path) || Path::isTrashFolderOrUnder(dir) || folderIsReadOnly(path))
        return false;
    if (!rulesStartsWith(path, "/FOLDER") && !rulesStartsWith(path, "/SHAREFOLDER/")) return false;
    if (belowConfidential(dir) || optionFlag(dir, "isConfidential") || dir->isACLFolder() ||
        parentKey(uk) == "/SHAREFOLDER")
        return false;
    return !Path::isTrashFolder(dir);
}

// Decides whether pasting makes sense at this place, whereas canPasteInDir decides whether it is
// permitted. It looks at the folder passed in and also at currentDirInfo_, the folder being shown.
bool FinderViewController::canShowPasteInDir(const Dir& dir) {
    auto clip = rulesClipboardEntry();
    if (!clip) return false;
    const std::string current = keyOf(currentDirInfo_);
    if (isCut(clip) && clip->isFolder() && !Path::isTrashFolder(clip)) {
        const std::string parent = parentKey(keyOf(clip));
        if (current == parent || rulesStartsWith(current, keyOf(clip)) || isHomePair(parent, current))
            return false;
    }
    if (isCut(clip) && clip->isFile() && !Path::isTrashFile(clip)) {
        // The tree's root joined with the folder part of the file's path, as path components.
        std::string parent = clip->isShareFileOrFolder() ? "/SHAREFOLDER" : "/FOLDER";
        // A file at "/Photos/a.jpg" in the person's own tree gives "/FOLDER/Photos", and one at
        // "/a.jpg" gives "/FOLDER". The "/" component is skipped because the loop adds its own
        // separators.
        for (const auto& part : pathComponents(rulesFolderPart(clip->fullPath().value_or(""))))
            if (part != "/") parent += "/" + part;
        if (current == parent || isHomePair(parent, current)) return false;
    }
    if (dir && dir->isShareFileOrFolder() && isConfidential(dir)) return false;
    if (dir && dir->isShareFileOrFolder() && clip->isFolder() && belowConfidential(dir)) return false;
    auto manager = commonAppDelegate::calDataManger();
    // Outside the folder tab, a paste is offered only in the tab where the copy began.
    if (selectedRightTabKind() != TabKind::Folder && manager &&
        manager->copySourceFindViewIndex() != selectedRightTabIndex())
        return false;
    return !(currentDirInfo_ && currentDirInfo_->isOffLineMode());
}

bool FinderViewController::canPasteInDir(const Dir& dir) {
    if (!online() || !dir || dir->isOffLineMode()) return false;
    if (keyOf(dir) == "UK_SHAREFOLDER" || isBackupFolder(serverPath(dir)) || dir->isReadOnly()) return false;
    auto clip = rulesClipboardEntry();
    // The favourites folder accepts nothing but shortcuts, and without a clipboard entry it
    // refuses as well.
    if (Path::isFavoriteFolder(dir->uk()) && !(clip && clip->fileExt() == fileInformation::kFileExtShortCut)) return false;
    if (dir->isTrashFolder()) return false;
    if (clip && isCut(clip) && clip->isFolder()) {
        // Limits only a cut folder from the shared tree: its key must begin with the destination's
        // two-layer path. Folders from the person's own tree pass, as does any destination for
        // which no such path exists.
        const std::string top = getFolderPathWith2Layer(dir->uk()).value_or("");
        return top.empty() || rulesStartsWith(keyOf(clip), top) || !clip->isShareFileOrFolder();
    }
    return true;
}

// Looks in a shared destination for a locked entry of the same kind and shown name as the source,
// and tells whether someone else holds the lock. A failed folder listing counts as not locked.
bool FinderViewController::isLockingFromSrcInfo(const Entry& source, const Entry& destination) const {
    if (!source || !destination || !destination->isShareFileOrFolder()) return false;
    StorageServiceLogic::FileInfoList listed;
    if (StorageServiceLogic::getFolderInfo(destination, listed) != 1) return false;
    auto config = commonAppDelegate::config();
    const auto dic = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    // Both names are built with the same dictionary, so they are compared in the form in which
    // they are shown.
    const auto name = source->displayNameShow(&dic);
    for (const auto& e : listed) {
        if (!e || !e->isLocking() || e->isFile() != source->isFile() || e->displayNameShow(&dic) != name) continue;
        // The first match decides; later entries are not examined. A lock held by the current user
        // does not block.
        return e->lockUserId() != userName();
    }
    return false;
}

std::string FinderViewController::folderIconForPathBar() const {
    const Entry& dir = currentDirInfo_;
    const std::string uk = keyOf(dir);
    // The order sets the priority: read-only comes before offline, offline before favourites and
    // shared. A read-only backup folder skips this icon and gets one of those below.
    if (dir && dir->isReadOnly() && !isBackupFolder(serverPath(dir))) return "icon_folder_readonly.png";
    if (dir && dir->isOffLineMode())
        return uk == "UK_OFFLINE_FVRTFOLDER" ? "icon_folder_offline_fvrt.png" : "icon_folder_offline.png";
    if (uk == "UK_FVRTFOLDER" || uk == "/FOLDER/.Favorite." || rulesStartsWith(uk, "/FOLDER/.Favorite./"))
        return "icon_folder_fvrt.png";
    if (uk == "UK_SHAREFOLDER" || rulesStartsWith(uk, "/SHAREFOLDER/")) return "icon_folder_share.png";
    return "icon_folder.png";
}
