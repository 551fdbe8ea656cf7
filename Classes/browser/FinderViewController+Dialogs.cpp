// The answers of the browser's questions and input dialogs (alertViewTag: the paste, the folder
// dialogs, the rename, the deletions, the handed-over document, the search and the shortcut
// replacement), the rename itself, and the slide-list dialog's answer. Main thread only; server
// work is synchronous through the storage facade behind the activity overlay.
#include <algorithm>
#include <filesystem>

#include "Classes/browser/FinderViewController.h"
#include "Classes/browser/SlideListDialog.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/uikit/controls/TextField.h"

namespace {

using Entry = FinderViewController::Entry;

using ns::labels::text;

// A missing dictionary, key or field all give an empty string, so callers cannot tell them from a
// field left blank.
std::string fieldText(const std::optional<FinderViewController::DialogFields>& option, const char* key) {
    if (!option) return {};
    const auto found = option->find(key);
    if (found == option->end() || !found->second) return {};
    return found->second->text();
}

// Null without a manager or an engine; callers test it and then skip the offline part.
std::shared_ptr<OfflineEngine> offlineEngine() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->offlineThread() : nullptr;
}

bool hasControlCharacter(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative: 0xE3 would
        // be -29 and pass as below 0x20. The cast keeps such names from being taken for control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// A picked slide list's text: UTF-8, else Shift JIS, with CR LF turned into LF.
std::string slideListText(const ns::Data& bytes) {
    std::string decoded(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Bytes that are neither valid UTF-8 nor decodable as Shift JIS end as an empty text, not as
    // an error.
    if (!ns::isValidUTF8(decoded)) decoded = ns::decodeShiftJIS(decoded).value_or(std::string());
    std::string out;
    out.reserve(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        // Drops a CR only when an LF follows directly: "a\r\nb" becomes "a\nb", while a lone CR
        // stays.
        if (decoded[i] == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n') continue;
        out.push_back(decoded[i]);
    }
    return out;
}

}  // namespace

// ----------------------------------------------------------------------------- the answers

void FinderViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex,
                                        const std::optional<DialogFields>& option) {
    // Two rounds. The tags here are handled whichever button was pressed; those in the second
    // switch act on button 0 alone, so button 1 on kTagMakeFolder does nothing.
    switch (tag) {
        case kTagPaste:
            carryOutPaste(buttonIndex);
            return;
        case kTagCloseSearch:
            closeSearch(false);
            return;
        case kTagRename:
            // The stored dialog state is cleared for every button, before the rename, which may
            // offer the dialog again and must not have that state wiped afterwards.
            finishRenameDialog();
            if (buttonIndex == 0) renameLongTouchedEntry(fieldText(option, "TEXTFIELD_RENAME"));
            return;
        default:
            break;
    }
    if (buttonIndex != 0) return;
    switch (tag) {
        case kTagDeleteFolder:
            deleteCurrentFolder();
            break;
        case kTagMakeFolder:
            makeFolderNamed(fieldText(option, "TEXTFIELD_MKDIR"));
            break;
        case kTagDeleteClipboardEntry:
            // The copy source is cleared first, so that showPasteBtn already sees an empty
            // clipboard and no paste can refer to the entry about to be deleted.
            if (auto manager = commonAppDelegate::calDataManger()) manager->setCopyingSourceFileInfo(nullptr);
            showPasteBtn();
            deleteCurrentFile();
            break;
        case kTagMoveToTrash:
            deleteCurrentFile();
            break;
        case kTagReplaceHandedOver:
            pasteRemoteFile(false);
            break;
        case kTagReplaceShortcut:
            addShortCutFile(true, longTouchedInfo_);
            break;
        default:
            break;
    }
}

// Clears both the "dialog is showing" flag and the stored dialog. The slide-list dialog's answer
// ends through here as well.
void FinderViewController::finishRenameDialog() {
    if (auto settings = commonAppDelegate::configDefine()) {
        settings->setIsShowRenameDialog(false);
        settings->setRenameDialog({});
    }
}

// Adds the control character test in front of Path::checkFileName, which decides on everything
// else. A nullopt name skips the first test and is left to the second.
bool FinderViewController::checkFileName(const std::optional<std::string>& name, bool isFile) {
    // A control character would reach a request line, a header or a local file name.
    if (name && hasControlCharacter(*name)) {
        NeighbourServices::alertWithTitleMessage(text(PathFileNames::kAlertTitleKey),
                                                 text(PathFileNames::kMessageIllegalCharacter));
        return false;
    }
    return Path::checkFileName(name, isFile);
}

// Looks only at options whose key begins with x-qvr-; a line break in such a value makes the
// answer false. Other keys are not examined, and an empty dictionary passes.
bool FinderViewController::sendableOptions(const ResultDictionary& option) {
    return std::none_of(option.begin(), option.end(), [](const auto& item) {
        return ns::hasPrefix(item.first, "x-qvr-") && hasControlCharacter(item.second);
    });
}

// Stands in for the send: it shows the alert that belongs to code 26 for a copy or a move and
// returns that code, so callers can treat it like a failed operation. If there is no alert for it,
// the code is still returned.
std::int64_t FinderViewController::refuseUnsendable(bool copy) {
    constexpr std::int64_t kBadRequest = 26;
    const auto operation = copy ? StorageServiceLogic::FileOperation::Copy : StorageServiceLogic::FileOperation::Move;
    if (auto alert = StorageServiceLogic::fileOperationAlert(operation, kBadRequest)) StorageServiceLogic::showAlert(*alert);
    return kBadRequest;
}

// ----------------------------------------------------------------------------- layers of an entry

std::int64_t FinderViewController::layerHolding(const Entry& entry) const {
    if (!entry) return currentLayer_;
    // The first search compares pointers and runs through every layer before uks are compared, so
    // the very object wins over another record with the same uk. A null or unknown entry falls
    // back to the current layer.
    for (std::size_t layer = 0; layer < fileInfoTable_.size(); ++layer) {
        const auto& files = fileInfoTable_[layer];
        if (std::find(files.begin(), files.end(), entry) != files.end()) return static_cast<std::int64_t>(layer);
    }
    // Without this test two entries that both lack a uk would compare equal, and the first such
    // entry would be taken for the one sought.
    if (entry->uk()) {
        for (std::size_t layer = 0; layer < fileInfoTable_.size(); ++layer) {
            for (const auto& e : fileInfoTable_[layer])
                if (e && e->uk() == entry->uk()) return static_cast<std::int64_t>(layer);
        }
    }
    return currentLayer_;
}

// Above the current layer, a layer's folder is the entry selected one layer up: layer 2 belongs to
// the selection in layer 1. Layer 0 has none and gives null, unless it is the current layer, where
// currentDirInfo_ answers.
FinderViewController::Entry FinderViewController::folderOfLayer(std::int64_t layer) const {
    if (layer == currentLayer_) return currentDirInfo_;
    return layer >= 1 ? fileAtLayer(layer - 1, selectionOf(layer - 1)) : nullptr;
}

void FinderViewController::reloadLayerAndSelect(std::int64_t layer, const std::optional<std::string>& name) {
    if (layer == currentLayer_) {
        refreshCurrentFolderAndTrySelectFileWithName(name);
        return;
    }
    // A layer is read again by selecting its folder's row one layer up, which layer 0 does not
    // have. Layers beyond the current one are not shown, so both cases do nothing.
    if (layer < 1 || layer > currentLayer_) return;
    updateFileDataForSelectLayer(layer - 1, selectionOf(layer - 1), false, false);
    // Checked again after the reload, since it may have been stopped or have left a shorter table.
    // An index of -1 means the name is not listed, and nothing is selected.
    if (name && !reReadStopped_ && layer < static_cast<std::int64_t>(fileInfoTable_.size())) {
        const std::int64_t i = indexForName(name, fileInfoTable_[static_cast<std::size_t>(layer)]);
        if (i != -1) updateFileDataForSelectLayer(layer, i, false, false);
    }
    updatePageTabBar();
    // The selections above can change currentLayer_, hence the smaller of the two: for layer 2 the
    // view is refreshed from layer 1, or from layer 0 if the current layer has become 1.
    refreshView(std::min(layer, currentLayer_) - 1);
}

// ----------------------------------------------------------------------------- rename

void FinderViewController::renameLongTouchedEntry(const std::string& typed) {
    // Kept in a local because the member can point to another entry by the time the work and the
    // relisting are done. The name checks that follow come before anything is changed or sent.
    const Entry entry = longTouchedInfo_;
    if (!entry) return;
    if (!checkFileName(typed, !entry->isFolder())) return;
    const std::int64_t layer = layerHolding(entry);
    const std::string uk = entry->uk().value_or("");

    if (entry->isFolder()) {
        if (isSameFileInDirName(layer, typed)) {
            AlertView::alertWithTitle(text("menu_file_rename"), text("message_same_folder_name_exist"));
            return;
        }
        // Swaps the last component: a uk ending in a/old with "new" typed ends in a/new. Search
        // results use this joined uk as it is; for listed folders the parent's uk is first turned
        // into a path.
        const std::string joined = ns::appendingPathComponent(ns::deletingLastPathComponent(uk), typed);
        const std::string target =
            entry->isSearchResult() ? joined
                                    : ns::appendingPathComponent(
                                          StorageServiceLogic::pathFromUk(ns::deletingLastPathComponent(uk)).value_or(""), typed);
        const StorageServiceLogic::OptionDictionary option{
            {"x-qvr-folder-rename-src", Path::urlPathFromPath(uk, std::string("+")).value_or("")},
            {"x-qvr-uptype", "2"}};
        // The source path travels as an x-qvr- option, so the options are tested before the move;
        // if they fail, the alert is shown and nothing is sent. The result tells whether the
        // overlay ran to its end, and it decides whether the new or the old name is selected
        // afterwards.
        const bool done = OverlayWrite::here([&] {
            if (sendableOptions(option)) StorageServiceLogic::moveFile(Path::urlPathFromPath(target), uk, &option, entry);
            else refuseUnsendable(false);
        }, {.offerAgain = offerRenameAgain(entry, typed)});
        // Stopped by the overlay's Cancel or not, the layer is listed as the server has it now.
        if (entry->isSearchResult()) doSearch(searchedKeyword_.value_or(""), searchedType_, std::nullopt);
        else reloadLayerAndSelect(layer, done ? std::optional<std::string>(typed) : entry->displayName());
        return;
    }

    std::string newName;
    // A shortcut keeps its inner extension: "report.pdf.fvrt" with "plan" typed becomes
    // "plan.pdf.fvrt".
    if (entry->fileExt() == fileInformation::kFileExtShortCut) {
        const std::string inner = ns::pathExtension(ns::deletingPathExtension(entry->displayName().value_or("")));
        newName = ns::format("%@.%@.fvrt", typed, inner);
    } else {
        newName = PathFileNames::sameTypeFileName(typed, entry->displayName()).value_or(typed);
    }
    // Compared with the finished name, extension included, since that is what the listing holds.
    if (isSameFileInDirName(layer, newName)) {
        AlertView::alertWithTitle(text("menu_file_rename"), text("message_can_not_rename_for_same_file_name"));
        return;
    }
    std::string target;
    if (entry->isSearchResult()) {
        // A search result need not lie in the listed folder, so its target comes from its own full
        // path. The uk's prefix is then put back: docs/a.txt renamed to b.txt under /FILE/ gives
        // /FILE/docs/b.txt.
        target = ns::appendingPathComponent(ns::deletingLastPathComponent(entry->fullPath().value_or("")), newName);
        if (ns::hasPrefix(uk, "/FILE/")) target = ns::appendingPathComponent("/FILE", target);
        else if (ns::hasPrefix(uk, "/SHAREFILE/")) target = ns::appendingPathComponent("/SHAREFILE", target);
    } else {
        const Entry folder = folderOfLayer(layer);
        const auto folderPath = StorageServiceLogic::pathFromUk(folder ? folder->uk() : std::nullopt);
        target = ns::appendingPathComponent(Path::filePathFromPath(folderPath).value_or(""), newName);
    }

    // Three ways from here: a briefcase file in offline mode and a shortcut kept on the device are
    // renamed locally; everything else is moved on the server.
    if (entry->isOffLineMode() && entry->isBriefCaseFile()) {
        // Renamed on the device alone: the listed record and the briefcase list's own record.
        entry->setDisplayName(newName);
        if (auto engine = offlineEngine()) {
            if (auto list = engine->arrayBriefCase()) {
                // The briefcase list has records of its own, so they are matched by the object key
                // derived from each uk, not by pointer.
                const std::string key = StorageServiceLogic::offlineGetObject(uk);
                {
                    // The lock covers just the loop. std::mutex is not recursive, so the save,
                    // which is handed the same list, runs after the lock has been released.
                    std::lock_guard<std::mutex> guard(list->lock());
                    for (const auto& item : list->items()) {
                        if (item && item->uk() && StorageServiceLogic::offlineGetObject(*item->uk()) == key)
                            item->setDisplayName(newName);
                    }
                }
                StorageServiceLogic::saveToBriefCaseLocal(list);
            }
        }
    } else if (entry->fileExt() == fileInformation::kFileExtShortCut && uk == "UK_OFFLINE_FVRTFOLDER_FILE") {
        const std::string folder = deviceShortcutFolder();
        // Old and new path both have to resolve inside the shortcut folder; if either does not, no
        // file is touched.
        const auto destination = resolvedInside(folder, ns::appendingPathComponent(folder, newName));
        const auto source = resolvedInside(folder, entry->fullPath().value_or(""));
        std::error_code error;
        if (destination && source && std::filesystem::exists(*source, error)) {
            // Reports through the error code instead of throwing. The entry takes its new name and
            // path only once the file has really been renamed, so the record keeps matching the
            // disk.
            std::filesystem::rename(*source, *destination, error);
            if (!error) {
                entry->setDisplayName(newName);
                entry->setFullPath(*destination);
                if (auto engine = offlineEngine()) engine->refreshFvrtFolderInfos();
            }
        }
    } else {
        const bool done = OverlayWrite::here([&] { StorageServiceLogic::moveFile(Path::urlPathFromPath(target), uk, nullptr, entry); },
                                             {.offerAgain = offerRenameAgain(entry, typed)});
        // Search results have no layer to reload; the search is run again whether or not the move
        // was stopped.
        if (entry->isSearchResult()) doSearch(searchedKeyword_.value_or(""), searchedType_, std::nullopt);
        // Stopped by the overlay's Cancel (said), the layer is listed as the server has it now.
        if (!done && !entry->isSearchResult()) {
            // This branch never changes the entry's name, so displayName() is still the old one,
            // the name to select after a stopped move.
            reloadLayerAndSelect(layer, entry->displayName());
            return;
        }
    }
    // The local branches and a completed server move meet here. The reload builds the list anew
    // and selects the row by its new name.
    if (!entry->isSearchResult()) reloadLayerAndSelect(layer, newName);
}

// Gives the overlay a way to bring the dialog back with the typed name. The entry is held strongly
// and the browser weakly, so a waiting offer does not keep the browser alive.
std::function<void()> FinderViewController::offerRenameAgain(const Entry& entry, const std::string& typed) {
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    return [weak, entry, typed] {
        auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
        if (!self) return;
        // Has to be set again before the dialog shows, because renameLongTouchedEntry takes its
        // entry from this member, which may have changed since.
        self->setLongTouchedInfo(entry);
        self->showRenameDialog(entry, typed);
    };
}

// ----------------------------------------------------------------------------- the slide-list dialog

void FinderViewController::tessaradialogButtonTouchUpInside(SlideListDialog& dialog, std::int64_t buttonIndex) {
    finishRenameDialog();
    const auto lists = dialog.dataArray();
    const std::int64_t i = dialog.selectIndex();
    // Any button but 0, or no valid selection, only closes the dialog.
    if (buttonIndex != 0 || i < 0 || i >= static_cast<std::int64_t>(lists.size())) {
        dialog.close();
        return;
    }
    const Entry chosen = lists[static_cast<std::size_t>(i)];
    const Entry entry = longTouchedInfo_;
    auto config = commonAppDelegate::config();
    // The picked list is downloaded, so it has to be a file that is not in offline mode, and the
    // configuration has to report support for server 2.7. Otherwise the dialog closes with nothing
    // started.
    if (chosen && entry && chosen->isFile() && config && config->isSupportServer2_7() && !chosen->isOffLineMode()) {
        // The kind is that of the long-touched entry, not of the picked list: 8 opens the editor,
        // 2 goes to the image save, and other kinds do nothing.
        const std::int64_t kind = entry->fileExt();
        if (kind == 8 || kind == 2) {
            std::weak_ptr<ui::Responder> weak = weak_from_this();
            StorageServiceLogic::downloadFileToMemory(chosen, [weak, chosen, entry, kind](std::shared_ptr<const ns::Data> bytes) {
                auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
                // The browser may be gone when the bytes arrive, or there may be no bytes; either
                // way nothing is opened.
                if (!self || !bytes) return;
                // Stored before either screen is opened, so the list's text is already in the
                // settings when they start.
                if (auto settings = commonAppDelegate::settings())
                    settings->setInitialContentOfCurrentFile(slideListText(*bytes));
                if (kind == 8) {
                    // Remembers which list is being edited, set before documentEdit starts.
                    self->slideListForSave_ = chosen;
                    self->documentEdit(entry, ResultDictionary{{"isSlideMode3", "1"}});
                } else {
                    self->goToSlideSaveForImage3(chosen);
                }
            });
        }
    }
    // Reached whether or not a download was started; the download's callback does not use the
    // dialog.
    dialog.close();
}
