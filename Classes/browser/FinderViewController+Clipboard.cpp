// The clipboard's paste into the current folder: the same-named entry, the question whether
// others may edit the pasted file, the lock check, the server-side copy or move with its options
// (the owner options of confidential sub folders), the wait for the facade's overwrite question,
// and the upload of a document another application handed over. The toolbar's paste control is
// built hidden and stays so; showPasteBtn only keeps its state. Main thread only.
#include <algorithm>
#include <any>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controls/SegmentedControl.h"

namespace {

using Entry = FinderViewController::Entry;

using ns::labels::text;

Entry clipboardEntry() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->copyingSourceFileInfo() : nullptr;
}

void emptyClipboard() {
    if (auto manager = commonAppDelegate::calDataManger()) manager->setCopyingSourceFileInfo(nullptr);
}

std::string optionText(const Entry& entry, const char* key) {
    auto option = entry ? entry->option() : nullptr;
    if (!option) return {};
    const auto found = option->find(key);
    return found == option->end() ? std::string() : found->second.stringValue();
}

bool isConfidentialSubFolder(const Entry& folder) {
    return optionText(folder, "isALCSubFolder1") == "1" || optionText(folder, "isALCSubFolder2") == "1";
}

}  // namespace

// ----------------------------------------------------------------------------- starting a paste

void FinderViewController::getFileWithSameName(const std::optional<std::string>& name) {
    duplicatedFile_ = nullptr;
    if (!name || currentLayer_ < 0 || currentLayer_ >= static_cast<std::int64_t>(fileInfoTable_.size())) return;
    for (const auto& e : fileInfoTable_[static_cast<std::size_t>(currentLayer_)]) {
        if (e && e->displayName() && ns::caseInsensitiveCompare(*e->displayName(), *name) == 0) {
            duplicatedFile_ = e;
            return;
        }
    }
}

void FinderViewController::doPaste() {
    const Entry source = clipboardEntry();
    if (!source) return;
    getFileWithSameName(source->displayName());
    if (!duplicatedFileEditable()) {
        AlertView::alertWithTitle(text("alert"), ns::format(text("custom_file_no_permission_can_not_update"),
                                                            duplicatedFile_->displayName().value_or("")));
        return;
    }
    if (!isShare() || (duplicatedFile_ && duplicatedFile_->canEdit() != 1) || source->isFolder()) {
        carryOutPaste(2);
        return;
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto answer = [weak](std::int64_t index) -> AlertView::Block {
        return [weak, index] {
            if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock()))
                self->alertViewTag(kTagPaste, index, std::nullopt);
        };
    };
    AlertView::alertWithTitle(text("button_paste"), text("message_question_selected_file_paste"),
                              std::vector<std::string>{text("button_paste_other_allow"), text("button_paste_other_forbidden")},
                              std::vector<AlertView::Block>{answer(0), answer(1)}, text("alert_cancel"), answer(-1));
}

// ----------------------------------------------------------------------------- carrying it out

FinderViewController::ResultDictionary FinderViewController::ownerOptions(const Entry& source) const {
    std::string owner = source->owner().value_or("");
    std::string ownerName = source->ownername().value_or("");
    // A folder named "Name(id)" hands its pastes to that user; the server has the last word.
    const std::string folderName = currentDirInfo_ ? currentDirInfo_->displayName().value_or("") : std::string();
    const auto open = folderName.find('(');
    const auto close = open == std::string::npos ? std::string::npos : folderName.find(')', open + 1);
    if (close != std::string::npos) {
        ownerName = folderName.substr(0, open);
        owner = folderName.substr(open + 1, close - open - 1);
    }
    ResultDictionary option{{"dialog409", "1"}};
    if (!owner.empty()) option["x-qvr-userid"] = option["x-qvr-owner"] = owner;
    if (!ownerName.empty())
        option["x-qvr-username"] = option["x-qvr-ownername"] =
            Path::urlPathFromPath(ownerName, std::string(":/?-=.")).value_or("");
    return option;
}

void FinderViewController::carryOutPaste(std::int64_t answer) {
    if (answer < 0 || answer > 2) return;
    const Entry source = clipboardEntry();
    if (!source) return;
    if (isLockingFromSrcInfo(source, currentDirInfo_)) {
        AlertView::alertWithTitle(text("title_error"), text("message_can_not_update_for_no_permission"));
        return;
    }
    const std::int64_t flag = ((duplicatedFile_ && duplicatedFile_->canEdit() != 1) || answer == 0) ? 1 : 0;

    if (source->copyFromOtherApp()) {
        duplicatedFileAccess_ = flag;
        if (!duplicatedFile_) {
            pasteRemoteFile(true);
            return;
        }
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        AlertView::alertWithTitle(text("message_question_update_for_same_folder_name"), std::nullopt, text("alert_yes"),
                                  [weak] {
                                      auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
                                      if (self) self->alertViewTag(kTagReplaceHandedOver, 0, std::nullopt);
                                  },
                                  text("alert_no"), nullptr);
        return;
    }

    const bool cut = optionText(source, "isMenuCut") == "1";
    const bool confidential = isConfidentialSubFolder(currentDirInfo_);
    const std::string folder =
        StorageServiceLogic::pathFromUk(currentDirInfo_ ? currentDirInfo_->uk() : std::nullopt).value_or("");
    const std::string name = source->displayName().value_or("");
    // The overlay is up until copyoverblock, over the overwrite question and its request; the copy
    // or move itself, and the overwrite after a "yes", each wait under a wait of their own, which
    // the overlay's Cancel ends (said; the clipboard kept).
    // What the paste changes: the name it makes, and for a cut the entry it takes away.
    std::vector<std::string> targets{ns::appendingPathComponent(folder, name)};
    if (cut) targets.push_back(StorageServiceLogic::pathFromUk(source->uk()).value_or(""));
    auto wait = OverlayWrite::start(targets);
    if (!wait) return;  // a stopped write's outcome is still awaited (said)
    commonAppDelegate::showActivitor();
    std::optional<RequestCancelScope> scope(std::in_place, wait->cancel());

    auto& center = ns::NotificationCenter::defaultCenter();
    if (copyOverObserver_) center.removeObserver(copyOverObserver_);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Owned by the browser: its destructor removes the observer with the others.
    copyOverObserver_ = center.addObserverFor(this, StorageServiceLogic::kCopyOverCompleted, nullptr, [weak](const ns::Notification& n) {
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock())) self->onNotificationCopyOverCompleted(n);
    });

    std::int64_t result = 0;
    if (!cut) {
        const ResultDictionary owners = confidential ? ownerOptions(source) : ResultDictionary{};
        // The copy's destination names the copy, as the facade's same-name handling reads it.
        const auto destination = Path::urlPathFromPath(ns::appendingPathComponent(folder, name));
        result = sendableOptions(owners) ? StorageServiceLogic::copyFile(destination, source, duplicatedFile_, flag,
                                                                         confidential ? &owners : nullptr)
                                         : refuseUnsendable(true);
    } else if (source->isFolder()) {
        const ResultDictionary option{
            {"x-qvr-folder-rename-src", Path::urlPathFromPath(source->uk(), std::string("+")).value_or("")},
            {"x-qvr-uptype", "2"},
            {"isMoveForPaste", "1"}};
        result = sendableOptions(option)
                     ? StorageServiceLogic::moveFile(Path::urlPathFromPath(ns::appendingPathComponent(folder, name)),
                                                     source->uk(), &option, source)
                     : refuseUnsendable(false);
    } else {
        ResultDictionary option{{"x-qvr-uptype", "1"}, {"x-qvr-editpermission", std::to_string(flag)}, {"isMoveForPaste", "1"}};
        std::string destination = ns::appendingPathComponent(folder, name);
        if (confidential) {
            const ResultDictionary owners = ownerOptions(source);
            // The move carries the owner as user id and name, and asks before overwriting.
            static const std::array<std::string, 3> kMoveOwnerOptions = {"x-qvr-userid", "x-qvr-username", "dialog409"};
            for (const std::string& optionName : kMoveOwnerOptions) {
                const auto found = owners.find(optionName);
                if (found != owners.end()) option[optionName] = found->second;
            }
            if (ns::hasPrefix(destination, "/SHAREFOLDER/")) destination = "/SHAREFILE/" + destination.substr(13);
            if (optionText(currentDirInfo_, "isALCSubFolder1") == "1") {
                auto parts = ns::pathComponents(ns::deletingLastPathComponent(destination));
                if (parts.size() >= 2) parts.resize(parts.size() - 2);
                std::string above;
                for (const auto& part : parts) above = ns::appendingPathComponent(above, part);
                destination = ns::appendingPathComponent(above, name);
            }
        }
        result = sendableOptions(option)
                     ? StorageServiceLogic::moveFile(Path::urlPathFromPath(destination), source->uk(), &option, source)
                     : refuseUnsendable(false);
    }
    scope.reset();
    std::weak_ptr<ui::Responder> weakBrowser = weak_from_this();
    auto relist = [weakBrowser] {
        auto self = std::dynamic_pointer_cast<FinderViewController>(weakBrowser.lock());
        if (self) self->refreshCurrentFolderAndTrySelectFileWithName(self->currentFileInfo_ ? self->currentFileInfo_->displayName() : std::nullopt);
    };
    if (!OverlayWrite::finish(wait, {.relist = relist, .what = name, .targets = targets})) {
        // Stopped by the overlay's Cancel: the clipboard stays, the folder is listed as the server
        // has it now (and again once the server's answer tells what became of the paste).
        if (copyOverObserver_) center.removeObserver(std::exchange(copyOverObserver_, 0));
        commonAppDelegate::hideActivitor();
        refreshCurrentFolderAndTrySelectFileWithName(currentFileInfo_ ? currentFileInfo_->displayName() : std::nullopt);
        return;
    }
    // 28: the facade asks whether to overwrite; its answer arrives as "CopyOverCompleted".
    if (result == 28) return;
    if (copyOverObserver_) center.removeObserver(std::exchange(copyOverObserver_, 0));
    copyoverblock(result);
}

void FinderViewController::onNotificationCopyOverCompleted(const ns::Notification& notification) {
    if (copyOverObserver_) ns::NotificationCenter::defaultCenter().removeObserver(std::exchange(copyOverObserver_, 0));
    const auto* stopped = std::any_cast<std::shared_ptr<OverlayWait>>(&notification.payload);
    if (stopped && *stopped) {
        // The overwrite the overlay's Cancel ended, as the first request's: the clipboard stays,
        // the folder is listed as the server has it now, and again once the overwrite's answer
        // has told what became of it (said then).
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        (void)OverlayWrite::finish(*stopped, {.relist = [weak] {
                                       auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
                                       if (self)
                                           self->refreshCurrentFolderAndTrySelectFileWithName(
                                               self->currentFileInfo_ ? self->currentFileInfo_->displayName() : std::nullopt);
                                   }});
        commonAppDelegate::hideActivitor();
        refreshCurrentFolderAndTrySelectFileWithName(currentFileInfo_ ? currentFileInfo_->displayName() : std::nullopt);
        return;
    }
    copyoverblock(notification.objectValue.integerValue());
}

void FinderViewController::copyoverblock(std::int64_t result) {
    if (result == 1 || result == 9) emptyClipboard();
    refreshCurrentFolderAndTrySelectFileWithName(currentFileInfo_ ? currentFileInfo_->displayName() : std::nullopt);
    commonAppDelegate::hideActivitor();
}

// ----------------------------------------------------------------------------- handed-over documents

void FinderViewController::pasteRemoteFile(bool isNew) {
    const Entry source = clipboardEntry();
    if (!source || !source->copyFromOtherApp()) return;
    const std::string name = source->displayName().value_or("");
    // The name comes from another application: it must be a plain name before it becomes a path.
    if (!checkFileName(name, true)) return;
    if (!isNew && !duplicatedFile_) return;
    const std::string folder = Path::filePathFromPath(
        StorageServiceLogic::pathFromUk(currentDirInfo_ ? currentDirInfo_->uk() : std::nullopt)).value_or("");
    const std::string newPath = ns::standardizingPath(Path::urlPathFromPath(folder + "/" + name).value_or(""));
    const std::string remote = isNew ? newPath : duplicatedFile_->uk().value_or("");
    const std::string url = source->url().value_or("");
    const std::string local = Path::pathCopyFileToRandomFileName(url);
    if (local.empty()) {
        AlertView::alertWithTitle(text("alert"), text("file_not_exist"));
        return;
    }
    if (auto config = commonAppDelegate::config()) config->deleteImportFilePath(ns::lastPathComponent(url));
    const auto answer = StorageServiceLogic::uploadFileByFile(local, remote, 0, source->displayName(), isNew,
                                                              isNew ? std::nullopt : duplicatedFile_->timestamp(),
                                                              std::nullopt, std::to_string(duplicatedFileAccess_), nullptr);
    if (!answer.done()) {
        // Not queued (said): the copy goes, the clipboard stays for another paste.
        ns::FileManager::removeItem(local);
        StorageServiceLogic::alertUploadNotDone(answer);
        return;
    }
    emptyClipboard();
}

// ----------------------------------------------------------------------------- the hidden control

void FinderViewController::showPasteBtn() {
    if (!pasteBtn_) return;
    auto manager = commonAppDelegate::calDataManger();
    const Entry source = manager ? manager->copyingSourceFileInfo() : nullptr;
    if (!source) return;
    const bool fromThisTab = manager->copySourceFindViewIndex() == selectedRightTabIndex();
    if ((fromThisTab || selectedRightTabKind() == TabKind::Folder) && currentDirInfo_ && !currentDirInfo_->isOffLineMode()) {
        layoutPasteButton();
        if (!CurrentNetworkStatus::reachable()) pasteBtn_->setEnabled(false);
    }
}
