// The long-touch menu: the gate, the brand's file policy for files outside the trash, the
// browser's own items with their insertion points, the trash order, and the sheet.
#include <algorithm>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/SheetView.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"

namespace {

using Entry = FinderViewController::Entry;
using MenuItem = FinderViewController::MenuItem;

bool longTouchStartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}
bool longTouchEndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
// "/a/b" gives "/a"; a path without "/", or with its only "/" in front, gives an empty string.
std::string folderPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The device folder of the offline favourites (no trailing "/").
std::string offlineFavoritesFolder() {
    // Trailing slashes are removed so that the joined path has exactly one "/" before "Documents".
    std::string home = ns::FileManager::homeDirectory();
    while (!home.empty() && home.back() == '/') home.pop_back();
    return home + "/Documents/OffLineData/.Favorite.";
}

// Gives the first match or -1. Titles are the localized texts, so callers must look up with the
// same localized key the item was made from.
std::ptrdiff_t indexOf(const std::vector<MenuItem>& items, const std::string& title) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].title == title) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

}  // namespace

// Judges the folder being browsed, not the touched entry. Without a current folder the answer is
// false.
bool FinderViewController::isInSharedFolder() const {
    const std::string uk = currentDirInfo_ ? currentDirInfo_->uk().value_or("") : std::string();
    return uk == "UK_SHAREFOLDER" || longTouchStartsWith(uk, "/SHAREFOLDER/");
}

// Builds the items in display order: policy items, then the browser's own, then cut and copy path
// placed relative to those already there. An empty result means no menu is to be shown.
std::vector<FinderViewController::MenuItem> FinderViewController::longTouchMenu(const Entry& entry) {
    std::vector<MenuItem> items;
    if (!entry) return items;
    const std::string uk = entry->uk().value_or("");
    const std::string name = entry->displayName().value_or("");
    const std::int64_t kind = entry->fileExt();

    // The gate.
    if (entry->isFile() && entry->isCopyingStatus()) return items;
    if (kind == 16) return items;
    // An offline shortcut gets a menu only when its path lies under the offline favourites folder.
    if (kind == 21 && entry->isOffLineMode() &&
        !longTouchStartsWith(entry->fullPath().value_or(""), offlineFavoritesFolder()))
        return items;
    // The trailing "/" limits this to folders inside the favourites; the favourites folder itself
    // is admitted by its own test below.
    const bool favoritesFolderEntry = entry->isFolder() && longTouchStartsWith(uk, "/FOLDER/.Favorite./");
    // Passing any one of the four tests is enough to get a menu.
    if (!canFvrtWhenLongTouch(entry) && !favoritesFolderEntry && !canBeSelectedAsUploadFolder(entry) &&
        uk != "/FOLDER/.Favorite.")
        return items;

    auto config = commonAppDelegate::config();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Every choice goes to actionSheetTag with index 0, so the title in the dictionary is what
    // tells the items apart. The weak pointer makes a choice do nothing once the controller is
    // gone.
    auto deliver = [weak](const std::string& title) {
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock()))
            self->actionSheetTag(100, 0, ResultDictionary{{"TITLE_MENU", title}});
    };
    const bool trashFile = Path::isTrashFile(entry);
    // The two flags differ for trash folders: the policy and delete tests below use trashFile, the
    // others inTrash.
    const bool inTrash = trashFile || Path::isTrashFolder(entry);

    // The brand's policy, for files outside the trash; its choices reach the dispatcher on the
    // next turn of the main loop, after the sheet has gone.
    if (entry->isFile() && !trashFile && config) {
        for (const auto& title : config->longTouchMenuItems(isDisabled(), isInSharedFolder(), tabID(), entry, editable(entry)))
            items.push_back({title, [deliver, title] { ns::dispatch::mainAsync([deliver, title] { deliver(title); }); }});
    }

    // deliver is borrowed only while the menu is built. The inner lambda copies it, which it must,
    // because the action runs after longTouchMenu has returned.
    auto own = [&deliver](const char* key) {
        const std::string title = ns::localizedString(key);
        return MenuItem{title, [deliver, title] { deliver(title); }};
    };
    const bool inSlideTree = uk == "/FOLDER/.MySlide." || longTouchStartsWith(uk, "UK_SLIDEFOLDER");
    const bool hasShortCut = config && config->hasShortCut();
    auto record = commonAppDelegate::configDefine();

    if (canFolderShowRenameMenu(entry)) items.push_back(own("menu_file_rename"));
    // Kind 15 always qualifies. Other kinds fail only when actionType is "COPY" and actionFileType
    // is not "0"; a missing actionFileType counts as not "0".
    const bool copyQualifies = kind == 15 || !(entry->actionType().value_or("") == "COPY") ||
                               entry->actionFileType().value_or("") == "0";
    if (kind != 21 && hasShortCut && copyQualifies && uk != "UK_MYFOLDER" && !entry->isBriefCaseFile() && !inTrash &&
        !favoritesFolderEntry && !inSlideTree && !entry->isACLFolder() && uk != "/FOLDER/.Favorite.")
        items.push_back(own("menu_file_shortcut_add"));
    if (kind == 21) {
        const bool folderShortcut = longTouchEndsWith(name, fileInformation::kFolderShortCutExtension);
        // Narrower than the gate: offline, the shortcut must sit directly in the favourites
        // folder. One in a subfolder has a folder part ending in the subfolder's name, so it gets
        // a menu but not this item.
        const bool offlineOk =
            !entry->isOffLineMode() ||
            (!folderShortcut && longTouchEndsWith(folderPart(entry->fullPath().value_or("")),
                                                  "/Documents/OffLineData/.Favorite."));
        if (offlineOk && hasShortCut && !folderShortcut && !inTrash) items.push_back(own("button_open_file_path"));
    }
    if (kind == 15 && canBeSelectedAsUploadFolder(entry) && !entry->isACLFolder() && !inTrash && !inSlideTree)
        items.push_back(own("menu_set_upfolder"));
    // The disable setting wins when both briefcase settings are on, and without a configDefine
    // record the item is left out.
    if (!entry->isOffLineMode() && entry->isFile() && kind != 21 && kind != 27 && !inTrash && !inSlideTree && record &&
        !record->disableOfflineBriefCase() && record->enableOfflineBriefCase())
        items.push_back(own("menu_store_in_briefcase"));
    // Files need only the first condition. Folders also need a config that allows the trash, so
    // without a config a folder has no delete item from here.
    if ((canFolderShowDeleteMenu(entry) || favoritesFolderEntry || trashFile) &&
        (!entry->isFolder() || (config && config->canUseTrash())))
        items.push_back(own("menu_file_delete"));
    if (config && config->isSupportServer2_6() && canShowRevertMenu(entry)) {
        items.push_back(own("menu_restore"));
        items.push_back(own("menu_show_original_location"));
    }
    // Cut goes right after delete, else right before copy, else last: rename, delete, restore
    // becomes rename, delete, cut, restore. This has to run after the items above are added, or
    // the lookups would miss them. The copy item is not added by this method itself, so it can
    // come only from the policy.
    if (canShowCutMenu(entry)) {
        MenuItem cut = own("menu_cut");
        const auto del = indexOf(items, ns::localizedString("menu_file_delete"));
        const auto copy = indexOf(items, ns::localizedString("menu_file_copy"));
        if (del >= 0) items.insert(items.begin() + del + 1, cut);
        else if (copy >= 0) items.insert(items.begin() + copy, cut);
        else items.push_back(cut);
    }
    if (canShowCopyPathMenu(entry)) {
        MenuItem copyPath = own("menu_copy_path_to_clipboard");
        // The positions are looked up afresh because inserting cut may have moved them. Folders
        // take copy path after the upload folder item, files after copy; otherwise it goes last.
        const auto upfolder = indexOf(items, ns::localizedString("menu_set_upfolder"));
        const auto copy = indexOf(items, ns::localizedString("menu_file_copy"));
        if (entry->isFolder() && upfolder >= 0) items.insert(items.begin() + upfolder + 1, copyPath);
        else if (entry->isFile() && copy >= 0) items.insert(items.begin() + copy + 1, copyPath);
        else items.push_back(copyPath);
    }

    if (inTrash) {
        const std::vector<std::string> order = {
            ns::localizedString("menu_restore"), ns::localizedString("menu_show_original_location"),
            ns::localizedString("menu_copy_path_to_clipboard"), ns::localizedString("menu_cut"),
            ns::localizedString("menu_file_delete")};
        // A title missing from the order gets rank 5, one past the last index, and so sorts behind
        // the listed ones. The stable sort keeps such items in the order they were added. Delete,
        // cut, restore, original location have ranks 4, 3, 0, 1 and come out as restore, original
        // location, cut, delete.
        auto rank = [&order](const MenuItem& item) {
            const auto it = std::find(order.begin(), order.end(), item.title);
            return static_cast<std::size_t>(it - order.begin());
        };
        std::stable_sort(items.begin(), items.end(), [&rank](const MenuItem& a, const MenuItem& b) { return rank(a) < rank(b); });
    }
    return items;
}

// Remembers the entry before the menu is built, so longTouchedInfo_ changes even when no sheet
// opens.
void FinderViewController::openLongTouch(const Entry& entry) {
    longTouchedInfo_ = entry;
    const auto items = longTouchMenu(entry);
    // Also covers a null entry, for which longTouchMenu returns nothing, so the entry can be
    // dereferenced for the sheet's title.
    if (items.empty()) return;
    std::vector<std::string> titles;
    std::vector<SheetView::Block> blocks;
    for (const auto& item : items) {
        // Titles and blocks are filled in step, so the same index in both belongs to one item.
        titles.push_back(item.title);
        blocks.push_back(item.action);
    }
    auto config = commonAppDelegate::config();
    const auto dic = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    SheetView::sheetWithTitle(entry->displayNameShow(&dic), std::nullopt, titles, blocks,
                              ns::localizedString("alert_cancel"), [weak] {
                                  // Cancel is reported as index -1 with no dictionary, which sets
                                  // it apart from a choice, sent as index 0 with a title.
                                  if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock()))
                                      self->actionSheetTag(100, -1, std::nullopt);
                              });
}

void FinderViewController::actionSheetTag(std::int64_t tag, std::int64_t buttonIndex,
                                          const std::optional<ResultDictionary>& option) {
    // The hand-over is recorded before it is dispatched, so code run by the dispatch already finds
    // it in the list.
    menuHandOvers_.push_back({tag, buttonIndex, option});
    dispatchActionSheet(tag, buttonIndex, option);
}
