// The long-touch menu's file policy: candidate titles in a fixed order, then the removal rules.
// Titles are localized texts and are compared as texts, so two keys with equal texts are one item.
#include <algorithm>
#include <set>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/StringFormat.h"

namespace {

// Searching backwards from position 0 can only match at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
// The size test must come first: for a shorter text the subtraction would wrap around and compare
// would throw.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The extension of a name, without the point ("" when none).
std::string extensionOf(const std::string& name) {
    // A point before the last slash belongs to a folder: "a.b/c" gives "", as does "name." with
    // nothing after the point. "photo.JPG" gives "JPG", case kept.
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 >= name.size()) return "";
    return name.substr(dot + 1);
}

std::string folderPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

using ns::labels::text;

}  // namespace

// Without a record the menu is empty. Otherwise the first pass adds titles in display order and
// the second collects texts to drop, so a rule may name a title that was never added.
std::vector<std::string> CommonAppConfig::longTouchMenuItems(bool isDisabled, bool senderIsInSharedFolder,
                                                             const std::string& tabID,
                                                             const std::shared_ptr<fileInformation>& fileInfo,
                                                             bool editable) const {
    std::vector<std::string> titles;
    if (!fileInfo) return titles;
    // Null when this object is not an AppConfig; the lock, mail, other-app and net print titles
    // are then not offered.
    const auto* brand = dynamic_cast<const AppConfig*>(this);
    auto record = commonAppDelegate::configDefine();
    auto settings = commonAppDelegate::settings();
    const std::optional<std::string> user = record ? record->userName() : std::nullopt;

    const std::int64_t kind = fileInfo->fileExt();
    const std::string uk = fileInfo->uk().value_or("");
    const std::string name = fileInfo->displayName().value_or("");
    const bool inTrash = Path::isTrashFile(fileInfo);
    const bool offline = fileInfo->isOffLineMode();
    const std::int64_t access = fileInfo->accessType();
    const std::string holder = fileInfo->lockUserId().value_or("");
    const std::string webLink = webLinkCreating();

    // Pass 1: candidates.
    if (!inTrash) {
        // Exactly one of edit, play or show comes first outside the trash; the custom locking
        // title below relies on it being at the front.
        if (editable) titles.push_back(text("menu_file_edit"));
        else if (kind == 6 || kind == 3) titles.push_back(text("menu_file_play"));
        else titles.push_back(text("menu_file_show"));
    }
    if ((kind == 8 || kind == 2) && isSupportServer2_7()) titles.push_back(text("pdfpicker_menu_create_slidelist"));
    if (!inTrash) {
        titles.push_back(text("menu_file_rename"));
        titles.push_back(text("menu_file_delete"));
        titles.push_back(text("menu_file_copy"));
    }
    bool lockedByOther = false;
    const bool lockable = brand && brand->hasFileLock() && startsWith(uk, "/SHAREFILE/") && !offline;
    if (lockable && !inTrash) {
        if (access != fileInformation::kAccessReadOnly && holder.empty()) {
            titles.push_back(text("menu_file_lock"));
            // The front title is formatted into the "custom_locking" text.
            if (!endsWith(name, fileInformation::kFolderShortCutExtension))
                titles.push_back(ns::format(text("custom_locking"), titles.front()));
        } else if (!holder.empty() && std::optional<std::string>(holder) == user) {
            titles.push_back(text("menu_file_unlock"));
        }
    }
    // With no user name known, any non-empty holder counts as someone else.
    if (lockable && !holder.empty() && std::optional<std::string>(holder) != user && access != fileInformation::kAccessReadOnly)
        lockedByOther = true;
    // Offers the opposite of the present state: a non-zero permission offers to forbid editing,
    // zero offers to allow it.
    if (senderIsInSharedFolder && !inTrash)
        titles.push_back(text(fileInfo->editpermission() != 0 ? "menu_file_edit_forbidden" : "menu_file_edit_allow"));
    if (brand && brand->enableSendingMail() && record && record->enableMail() && !inTrash)
        titles.push_back(text("menu_file_mail_send"));
    if (enableWebLinkCreating(settings ? settings->disableWebDownload() : -1) && !inTrash) titles.push_back(webLink);
    // The record's switch against sending files is overridden for kinds that
    // fileCanSendFileToOtherApp accepts. Without a record the switch counts as off.
    const bool otherAppAllowed = brand && brand->filterOpenWithOtherApp(kind) &&
                                 (!(record && record->disableSendFileToOtherApp()) ||
                                  StorageServiceLogic::fileCanSendFileToOtherApp(kind));
    if (otherAppAllowed && !inTrash && !(kind == 21 && endsWith(name, fileInformation::kFolderShortCutExtension)))
        titles.push_back(text("menu_file_open_other_app"));
    if (brand && brand->enableNetPrint() && !inTrash && (tabID == "TABID_FOLDER" || tabID == "TABID_ALBUM") &&
        brand->filterNetPrintFileByExtension(extensionOf(name)))
        titles.push_back(text("menu_file_netprint"));

    // Pass 2: the titles any rule names.
    std::set<std::string> removed;
    auto remove = [&removed](std::initializer_list<std::string> list) { removed.insert(list.begin(), list.end()); };
    const std::string edit = text("menu_file_edit"), play = text("menu_file_play"), show = text("menu_file_show");
    const std::string rename = text("menu_file_rename"), del = text("menu_file_delete"), copy = text("menu_file_copy");
    const std::string mail = text("menu_file_mail_send"), other = text("menu_file_open_other_app");
    const std::string allow = text("menu_file_edit_allow"), forbid = text("menu_file_edit_forbidden");
    if (kind == 0) {
        // Kind 0 keeps its opening title only for these six extensions, compared in lower case, so
        // "scan.TIFF" keeps it and "data.bin" loses it.
        const std::string ext = ns::lowercase(extensionOf(name));
        if (ext != "tif" && ext != "tiff" && ext != "mp3" && ext != "wav" && ext != "m4a" && ext != "qt")
            remove({edit, play, show});
    }
    if (isDisabled) remove({rename, del, copy, mail, webLink});
    // Briefcase files keep rename and delete even without the edit right, but lose both permission
    // titles.
    if (fileInfo->canEdit() != 1) {
        if (!fileInfo->isBriefCaseFile()) remove({rename, del});
        remove({allow, forbid});
    }
    if (fileInfo->isReadOnly()) {
        // A list of what may stay, so a new candidate title disappears for read-only files unless
        // it is added here. Being listed does not bring back a title that another rule removes.
        std::set<std::string> keep = {play, show, copy, webLink, mail, other};
        if (fileInfo->isBriefCaseFile() && !Path::isBackupFolder(fileInfo)) keep.insert({rename, del});
        for (const auto& title : titles)
            if (!keep.count(title)) removed.insert(title);
    }
    if (kind == 21) remove({mail, webLink});
    if (offline) {
        // The parent folder itself must end this way: a file directly in ".Favorite." keeps rename
        // and delete, one in a subfolder of it does not, unless it is a briefcase file.
        if (!endsWith(folderPart(fileInfo->fullPath().value_or("")), "Documents/OffLineData/.Favorite.") &&
            !fileInfo->isBriefCaseFile())
            remove({rename, del});
        remove({copy, allow, forbid, mail, webLink, text("menu_file_netprint")});
    }
    // Someone else's lock blocks renaming, deleting and changing the permission; opening and
    // copying are untouched by this rule.
    if (lockedByOther) remove({rename, del, allow, forbid});
    if (fileInfo->isFile() && fileInfo->actionType().value_or("") == "COPY" && fileInfo->actionFileType().value_or("") == "0") {
        remove({rename, del, allow, forbid, text("menu_file_lock"), text("menu_file_unlock")});
        // Titles built with a format cannot be matched as fixed texts, so they are found by this
        // prefix. The empty test matters because every title starts with "", which would clear the
        // whole menu.
        const std::string locking = text("menu_file_locking");
        for (const auto& title : titles)
            if (!locking.empty() && startsWith(title, locking)) removed.insert(title);
    }
    // Drops every title whose text was collected and keeps the order of the rest.
    titles.erase(std::remove_if(titles.begin(), titles.end(), [&removed](const std::string& t) { return removed.count(t) > 0; }),
                 titles.end());
    return titles;
}
