// Deleting the long-touched entry and restoring it from the trash: the choice of question by
// kind and place, the move into the personal or the shared folder's trash, the delete for good,
// the device-only removal of briefcase files and offline shortcut copies, and the move back to
// the former location. Main thread only; requests are synchronous through the storage facade,
// which alerts their failures itself.
#include <algorithm>
#include <filesystem>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/offline/OffLineData.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"

namespace {

using Entry = FinderViewController::Entry;

using ns::labels::text;

// Gives null while there is no calendar data manager, so callers test the result before use.
// Briefcase and shortcut deletion then skip the engine step and still reload the folder.
std::shared_ptr<OfflineEngine> trashOfflineEngine() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->offlineThread() : nullptr;
}

// The name put into the delete questions. Without a configuration an empty dictionary is passed,
// and an entry that yields no name gives an empty string, so the question can still be formatted.
std::string trashShownName(const Entry& entry) {
    auto config = commonAppDelegate::config();
    const auto dictionary = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    return entry->displayNameShow(&dictionary).value_or("");
}

// Runs an action of the browser from an alert's button, when the browser is still there.
AlertView::Block onBrowser(std::weak_ptr<ui::Responder> weak, void (FinderViewController::*action)()) {
    // The weak pointer keeps an open alert from extending the browser's life. The action receives
    // no entry: it reads longTouchedInfo_ when the button is pressed, so that field must still
    // hold the entry the question was about.
    return [weak, action] {
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock())) ((*self).*action)();
    };
}

}  // namespace

// ----------------------------------------------------------------------------- paths

std::string FinderViewController::trashDestination(const Entry& entry) {
    const std::string name = entry->displayName().value_or("");
    // Only a shared folder goes to the shared folder's own trash. The first three components of
    // its uk are kept, the root counting as one: for /A/B/C/D shown as D they are "/", "A" and
    // "B", which gives /A/B/.Trash./D.
    if (entry->isFolder() && entry->isShareFileOrFolder()) {
        const auto components = ns::pathComponents(entry->uk().value_or(""));
        std::string shared;
        // The minimum keeps the loop inside a uk with fewer than three components. An empty uk
        // leaves the prefix empty.
        for (std::size_t i = 0; i < std::min<std::size_t>(3, components.size()); ++i)
            shared = ns::appendingPathComponent(shared, components[i]);
        return shared + "/.Trash./" + name;
    }
    // Everything else lands here, including a file from a shared folder, which is what the
    // question in askHowToDelete announces. The two must change together.
    return "/FILE/.Trash./" + name;
}

// Turns a path into the one that may be deleted, or nullopt when it does not lie below the folder.
// Callers delete the returned string and not their own input, so what was checked is what is
// removed.
std::optional<std::string> FinderViewController::resolvedInside(const std::string& folder, const std::string& path) {
    // A path with an embedded zero byte is refused because system calls stop at that byte and
    // would act on a shorter path than the one compared here.
    if (folder.empty() || path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    std::error_code error;
    // Links and ".." steps are resolved on both sides, since a link in the root alone would make
    // the comparison fail. The weak form accepts a path whose last parts do not exist, and the
    // error code form reports a failure without a filesystem exception.
    const auto root = std::filesystem::weakly_canonical(folder, error);
    if (error) return std::nullopt;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error) return std::nullopt;
    // Strictly below the folder: the folder itself is never the target.
    const auto relative = resolved.lexically_relative(root);
    // With root /d/store, the path /d/store/a/../../x resolves to /d/x, whose relative form is
    // ../x, and is refused. A whole path element is compared, so a file named "..x" directly in
    // the folder still passes.
    if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
    return resolved.string();
}

std::string FinderViewController::deviceShortcutFolder() {
    return ns::appendingPathComponent(Path::documentDirectory(), "OffLineData/.Favorite.");
}

// Maps an entry's uk to its briefcase copy on the device: /FILE/docs/a.txt loses the 6 characters
// of its prefix and is looked up as /BRIEFCASE/docs/a.txt. Any uk without one of the two prefixes,
// and any result outside the BRIEFCASE folder, gives nullopt.
std::optional<std::string> FinderViewController::briefCaseLocalFile(const Entry& entry) {
    const std::string uk = entry->uk().value_or("");
    std::string rest;
    if (ns::hasPrefix(uk, "/FILE/")) rest = uk.substr(6);
    else if (ns::hasPrefix(uk, "/SHAREFILE/")) rest = uk.substr(11);
    else return std::nullopt;
    const auto local = Path::getOffLineLocalPath("/BRIEFCASE/" + rest);
    if (!local) return std::nullopt;
    return resolvedInside(ns::appendingPathComponent(Path::documentDirectory(), "OffLineData/BRIEFCASE"), *local);
}

// ----------------------------------------------------------------------------- the questions

void FinderViewController::askHowToDelete() {
    const Entry entry = longTouchedInfo_;
    if (!entry) return;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Tested first: where the revert menu applies, the trash is not offered and only the permanent
    // delete is asked about.
    if (canShowRevertMenu(entry)) {
        showDeleteDialog();
        return;
    }
    auto manager = commonAppDelegate::calDataManger();
    const Entry clipboard = manager ? manager->copyingSourceFileInfo() : nullptr;
    // The clipboard's uk must have a value, because two empty optionals compare equal and an entry
    // without a uk would otherwise count as the copied one.
    if (clipboard && clipboard->uk() && clipboard->uk() == entry->uk()) {
        AlertView::alertWithTitle(text("message_deleted_file_copy"), text("message_question_delete"), text("alert_yes"),
                                  [weak] {
                                      auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
                                      if (self) self->alertViewTag(kTagDeleteClipboardEntry, 0, std::nullopt);
                                  },
                                  text("alert_no"), nullptr);
        return;
    }
    const std::string question = ns::format(text("custom_question_file_delete"), trashShownName(entry));
    // Stands before the trash test so that an offline entry is not asked about the trash.
    // deleteCurrentFile then picks the device-only path by the entry's kind.
    if (entry->isOffLineMode()) {
        AlertView::alertWithTitle(text("button_file_delete"), question, "OK",
                                  onBrowser(weak, &FinderViewController::deleteCurrentFile), text("alert_cancel"), nullptr);
        return;
    }
    auto config = commonAppDelegate::config();
    if (config && config->canUseTrash()) {
        AlertView::Block toTrash = [weak] {
            auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
            if (self) self->alertViewTag(kTagMoveToTrash, 0, std::nullopt);
        };
        // A folder gets a single OK button that moves it. A file gets two buttons, matched to
        // their blocks by position, and its Delete opens showDeleteDialog as a second question
        // before anything is removed.
        if (entry->isFolder()) {
            AlertView::alertWithTitle(text("confrim_title"), text("message_move_to_trash"), std::vector<std::string>{"OK"},
                                      std::vector<AlertView::Block>{toTrash}, text("alert_cancel"), nullptr);
        } else {
            // A file goes to the user's own trash, also from a shared folder: the question says
            // so, as the others of the folder will not find it in the folder's trash.
            const bool shared = entry->isShareFileOrFolder();
            AlertView::alertWithTitle(text("confrim_title"),
                                      text(shared ? "message_move_shared_file_to_own_trash" : "message_move_to_trash"),
                                      std::vector<std::string>{text("button_move"), text("button_delete")},
                                      std::vector<AlertView::Block>{toTrash, onBrowser(weak, &FinderViewController::showDeleteDialog)},
                                      text("alert_cancel"), nullptr);
        }
        return;
    }
    // Reached when there is no configuration or the trash cannot be used, so OK here deletes for
    // good.
    AlertView::alertWithTitle(text("button_file_delete"), question, "OK",
                              onBrowser(weak, &FinderViewController::deleteLongTouchedFile), text("alert_cancel"), nullptr);
}

void FinderViewController::showDeleteDialog() {
    const Entry entry = longTouchedInfo_;
    if (!entry) return;
    AlertView::alertWithTitle(text("button_file_delete"),
                              ns::format(text("message_permanently_delete"), trashShownName(entry)), "OK",
                              onBrowser(weak_from_this(), &FinderViewController::deleteLongTouchedFile),
                              text("alert_cancel"), nullptr);
}

// ----------------------------------------------------------------------------- the work

namespace {

// Reload the current folder; the selection stays on the same row (none when there was none).
void reloadKeepingRow(FinderViewController& browser) {
    const std::int64_t row = browser.currentLayerSelection();
    // A negative row must not reach the cast: -1 would become 18446744073709551615 as an unsigned
    // index.
    if (row < 0) browser.refreshCurrentFolderAndTrySelectFileWithName(std::nullopt);
    else browser.refreshCurrentFolderAndTrySelectFileWithIndex(static_cast<std::uint64_t>(row));
}

}  // namespace

// Deletes for good, without passing through the trash. The list is reloaded on success or after a
// stop; with another result it stays as it is.
void FinderViewController::deleteLongTouchedFile() {
    const Entry entry = longTouchedInfo_;
    if (!entry) return;
    // Written inside the block below, and meaningful only when the overlay reports the work as
    // done, which is why done is tested before it.
    std::int64_t result = 0;
    const bool done = OverlayWrite::here([&] {
        result = StorageServiceLogic::deleteFile(Path::urlPathFromPath(StorageServiceLogic::pathFromUk(entry->uk())));
    });
    // Stopped by the overlay's Cancel (said), the folder is listed as the server has it now.
    if (!done || result == 1) reloadKeepingRow(*this);
}

// Takes one of three ways: an offline briefcase file and an offline shortcut are removed on the
// device and return early, and anything else is moved into the trash. The order matters, since an
// offline entry of those two kinds must not reach the move.
void FinderViewController::deleteCurrentFile() {
    const Entry entry = longTouchedInfo_;
    if (!entry) return;
    const std::string uk = entry->uk().value_or("");

    if (entry->isOffLineMode() && entry->isBriefCaseFile()) {
        // A missing or refused local file does not end the removal: the thumbnails and the list
        // entry below are still cleared.
        if (auto local = briefCaseLocalFile(entry)) Path::deleteFile(*local);
        // Thumbnails are deleted by size, so each of the three sizes needs its own call.
        for (const std::int64_t size : {50, 150, 400}) OffLineData::deleteThumbnailPath(uk, size);
        if (auto engine = trashOfflineEngine()) {
            if (auto list = engine->arrayBriefCase()) {
                // Both sides of the comparison go through offlineGetObject, so the uk is matched
                // in that form and not as it was written.
                const std::string key = StorageServiceLogic::offlineGetObject(uk);
                {
                    // The inner braces release the lock before the list is saved. A std::mutex
                    // must not be locked twice by one thread, so keep the save outside.
                    std::lock_guard<std::mutex> guard(list->lock());
                    auto& items = list->items();
                    // Removes every item with the same key, duplicates included, and keeps the
                    // order of the rest. Null items and items without a uk stay.
                    items.erase(std::remove_if(items.begin(), items.end(),
                                               [&key](const auto& item) {
                                                   return item && item->uk() &&
                                                          StorageServiceLogic::offlineGetObject(*item->uk()) == key;
                                               }),
                                items.end());
                }
                StorageServiceLogic::saveToBriefCaseLocal(list);
            }
        }
        reloadKeepingRow(*this);
        return;
    }
    if (entry->isOffLineMode() && entry->fileExt() == fileInformation::kFileExtShortCut) {
        const std::string store = ns::appendingPathComponent(Path::documentDirectory(), "OffLineData");
        // The limit here is the whole OffLineData store, wider than the BRIEFCASE folder used
        // above. A path outside it deletes nothing, yet the refresh and the reload still follow.
        if (auto local = resolvedInside(store, entry->fullPath().value_or(""))) Path::deleteFile(*local);
        if (auto engine = trashOfflineEngine()) engine->refreshFvrtFolderInfos();
        reloadKeepingRow(*this);
        return;
    }

    // The isMoveToTrash option sets this move apart from the one in revertCurrentFile, which sends
    // the same x-qvr-uptype without it.
    StorageServiceLogic::OptionDictionary option{{"x-qvr-uptype", "2"}, {"isMoveToTrash", "1"}};
    if (entry->isFolder()) option["x-qvr-folder-rename-src"] = Path::urlPathFromPath(uk, std::string("+")).value_or("");
    std::int64_t result = 0;
    const bool done = OverlayWrite::here([&] {
        // The options are checked before the request. When they are refused no move is sent, and
        // the value from refuseUnsendable decides whether the folders are listed again.
        result = sendableOptions(option)
                     ? StorageServiceLogic::moveFile(Path::urlPathFromPath(trashDestination(entry)), uk, &option, entry)
                     : refuseUnsendable(false);
    });
    // Stopped by the overlay's Cancel (said), the folders are listed as the server has them now.
    if (!done || result == 1) reloadAfterMove(entry);
}

void FinderViewController::reloadAfterMove(const Entry& entry) {
    if (entry->isFolder()) {
        // Each part may be absent: the current folder is null at the first layer, the current file
        // is null when no file is selected, and an empty selection path falls back to row 0.
        refreshAllFoldersAlongPath(StorageServiceLogic::pathFromUk(currentDirInfo_ ? currentDirInfo_->uk() : std::nullopt).value_or(""),
                                   currentFileInfo_ ? currentFileInfo_->displayName() : std::nullopt,
                                   selectPath_.empty() ? 0 : selectPath_[0], false);
    } else {
        reloadKeepingRow(*this);
    }
}

std::int64_t FinderViewController::layerListingFolder(const std::string& path) const {
    // Starts at 1 because layer 0 holds the roots. The lowest matching layer wins, and the match
    // is exact, so a trailing slash in the path would give -1.
    for (std::int64_t layer = 1; layer <= currentLayer_; ++layer) {
        const Entry folder = folderOfLayer(layer);
        if (folder && StorageServiceLogic::pathFromUk(folder->uk()) == path) return layer;
    }
    return -1;
}

// Moves the entry back to its former path, taken from the entry itself or, when that is empty,
// from a record fetched for it.
void FinderViewController::revertCurrentFile() {
    const Entry entry = longTouchedInfo_;
    if (!entry) return;
    std::string original = entry->originalPath().value_or("");
    std::optional<std::string> modified = entry->preModified();
    std::optional<std::string> author = entry->preAuthor();
    std::optional<std::string> authorName = entry->preAuthorname();
    if (original.empty()) {
        std::shared_ptr<fileInformation> record;
        // For a file, the date and author values are replaced together with the path, so all of
        // them come from one record. A folder needs only the path, as those values are sent for
        // files alone.
        if (entry->isFile()) {
            if (StorageServiceLogic::getObjectRealFile(entry->uk(), record) == 1 && record) {
                original = record->originalPath().value_or("");
                modified = record->preModified();
                author = record->preAuthor();
                authorName = record->preAuthorname();
            }
        } else if (StorageServiceLogic::getObjectRealFolder(Path::urlPathFromPath(entry->uk()), record) == 1 && record) {
            original = record->originalPath().value_or("");
        }
    }
    // With no known former location nothing is sent and the entry stays where it is.
    if (original.empty()) return;
    const std::string uk = entry->uk().value_or("");
    const std::string destination = Path::urlPathFromPath(original).value_or("");
    if (destination.empty()) return;

    StorageServiceLogic::OptionDictionary option{{"x-qvr-uptype", "2"}};
    if (entry->isFolder()) {
        option["x-qvr-folder-rename-src"] = Path::urlPathFromPath(uk, std::string("+")).value_or("");
    } else {
        // A value the record lacks is left out rather than sent empty.
        if (modified && !modified->empty()) option["x-qvr-modifydate"] = *modified;
        if (author && !author->empty()) option["x-qvr-author"] = *author;
        if (authorName && !authorName->empty()) option["x-qvr-authorname"] = *authorName;
    }
    std::int64_t result = 0;
    const bool done = OverlayWrite::here([&] {
        result = sendableOptions(option) ? StorageServiceLogic::moveFile(destination, uk, &option, entry)
                                         : refuseUnsendable(false);
    });
    if (!done) {
        // Stopped by the overlay's Cancel (said): the folders listed as the server has them now.
        reloadAfterMove(entry);
    } else if (result == 1) {
        // The folder the entry returns to is listed again when a column shows it (the trash's
        // own tree beside the trash), so that the entry is there at once.
        const std::int64_t shown = layerListingFolder(ns::deletingLastPathComponent(originalTreePath(entry, original)));
        // Only a column before the current one is relisted this way. With currentLayer_ 3 and the
        // destination in layer 2, the relisting starts at 2. A result of -1, the current layer
        // itself, or a moved folder goes through reloadAfterMove.
        if (shown >= 1 && shown < currentLayer_ && !entry->isFolder()) relistLayersFrom(shown);
        else reloadAfterMove(entry);
    }
}
