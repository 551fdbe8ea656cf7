/*
 * Resolves the path in a chat message to a real entry on the server before anything is opened. A
 * path is first checked, then mapped to the folder that should contain it, that folder is listed,
 * and the last path component is matched against the display names. A folder that is found leads
 * to the folder tab, a file to the viewer after its edit rights are worked out, and no match to an
 * alert. The overlay shown for a listing is hidden before any of these follow, because the jump
 * shows and hides its own.
 */
#include "Classes/memo/ChatAttachmentOpening.h"

#include <memory>
#include <optional>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/memo/ChatMessageFile.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"

namespace chatattachment {

namespace {

constexpr const char* kChatSharedDisplayPrefix = "共有フォルダ/";
// This root ends in a slash while the folder root below does not, so cutting it off leaves a
// relative rest that can be joined to the folder root.
constexpr const char* kChatSharedFileRoot = "/SHAREFILE/";
constexpr const char* kChatSharedFolderRoot = "/SHAREFOLDER";
constexpr std::int64_t kChatListedOk = 1;

std::string chatAttachmentText(const char* key) { return ns::localizedString(key); }

// "file_not_exist" with the single button "alert_ok_space".
void alertMissingChatAttachment() {
    AlertView::alertWithTitle(chatAttachmentText("alert"), chatAttachmentText("file_not_exist"),
                              std::vector<std::string>{}, std::vector<AlertView::Block>{},
                              chatAttachmentText("alert_ok_space"), {});
}

// Returns just the records. The result code is dropped, so callers judge by whether the wanted
// name is among them.
StorageServiceLogic::FileInfoList listChatAttachmentFolder(const std::string& clearPath) {
    StorageServiceLogic::FileInfoList records;
    const std::string url = Path::urlPathFromPath(clearPath).value_or(clearPath);
    StorageServiceLogic::getFolderInfo(url, records, false, nullptr);
    return records;
}

// Gives an empty string when there is no configuration record or no user name, which callers must
// test before comparing it with an owner.
std::string chatAttachmentUser() {
    auto record = commonAppDelegate::configDefine();
    return record ? record->userName().value_or("") : std::string();
}

// Brings the read-only rules of the shared tree up to date, then opens the file in the viewer
// of its kind (a picture alone).
void openChatAttachedFile(const std::shared_ptr<fileInformation>& file) {
    auto settings = commonAppDelegate::settings();
    StorageServiceLogic::FileInfoList top;
    // The rules are updated from the top level of the shared tree only when its listing succeeded,
    // so the removal of old entries never works from a failed one. This comes before the file's
    // own rule is applied below.
    if (StorageServiceLogic::getFolderInfo(std::string(kChatSharedFolderRoot) + "/", top, nullptr) == kChatListedOk &&
        settings) {
        for (const auto& record : top)
            if (record) settings->processReadOnlyOfFileInfo(record, true);
        settings->removeOldReadOnlyOfFileInfo(top);
    }
    const std::string user = chatAttachmentUser();
    // The test for an empty user matters: without it, a file with no owner would equal an unknown
    // user ("" == "") and count as editable.
    file->setCanEdit(!user.empty() && file->owner().value_or("") == user ? 1 : 0);
    if (settings) settings->processReadOnlyOfFileInfo(file, true);
    // Either right is enough to edit, but the read-only mark overrides both. For example, canEdit
    // 0 with editpermission 1 opens for editing if the file is not marked, while canEdit 1 on a
    // marked file opens read-only.
    const bool readOnly = (file->canEdit() != 1 && file->editpermission() != 1) || file->isReadOnly();
    auto option = std::make_shared<StorageServiceLogic::OpenFileOptions>();
    option->set("willOpenChatTempFile", "1");
    StorageServiceLogic::openFile(file, option, readOnly, nullptr);
}

}  // namespace

bool isFolderAttachment(const std::string& attachmentPath) { return ns::hasPrefix(attachmentPath, kChatSharedFolderRoot); }

std::string fileFolderToList(const std::string& attachmentPath) {
    const std::string name = ns::lastPathComponent(attachmentPath);
    std::string folder = attachmentPath;
    // Only the name is erased and the slash before it is kept, so a file directly in the root
    // still matches the prefixes below: "/SHAREFILE/b.txt" becomes "/SHAREFILE/", whose rest is
    // empty.
    if (!name.empty() && ns::hasSuffix(folder, name)) folder.erase(folder.size() - name.size());
    // A view into folder, which must stay unchanged until the join below has copied the
    // characters.
    std::string_view rest;
    if (ns::hasPrefix(folder, kChatSharedDisplayPrefix)) {
        rest = std::string_view(folder).substr(std::string_view(kChatSharedDisplayPrefix).size());
    } else if (ns::hasPrefix(folder, kChatSharedFileRoot)) {
        rest = std::string_view(folder).substr(std::string_view(kChatSharedFileRoot).size());
    } else {
        // Any other path is listed as it stands, with its closing slash: "/X/a.txt" gives "/X/".
        return folder;
    }
    std::string joined = ns::appendingPathComponent(kChatSharedFolderRoot, rest);
    while (joined.size() > std::string_view(kChatSharedFolderRoot).size() && joined.back() == '/') joined.pop_back();
    return joined;
}

std::string folderParentToList(const std::string& attachmentPath) { return ns::deletingLastPathComponent(attachmentPath); }

std::string folderJumpPath(const std::string& attachmentPath) {
    if (!ns::hasPrefix(attachmentPath, kChatSharedFileRoot)) return attachmentPath;
    return ns::appendingPathComponent("/SHAREFOLDER/", attachmentPath.substr(std::string_view(kChatSharedFileRoot).size()));
}

// The tab is switched first and its screen fetched afterwards. If that screen is not a
// FinderViewController, the cast gives null and the switch is all that happens.
void jumpToSharedFolder(const std::string& path) {
    commonAppDelegate::showActivitorWithCancelButton();
    if (appDelegate && appDelegate->varnholtSplitViewController)
        appDelegate->varnholtSplitViewController->changeToRightShareViewController();
    auto settings = commonAppDelegate::settings();
    // The flag stays set while the browser walks the path and redraws, and is cleared at the end
    // whether or not a browser was found.
    if (settings) settings->setIsJumpingToShareFolder(true);
    auto shared = commonAppDelegate::object();
    auto browser = shared ? std::dynamic_pointer_cast<FinderViewController>(shared->shareTabScreen()) : nullptr;
    if (browser) {
        // The third argument is 1 for a path below the shared root and 0 otherwise; "/SHAREFOLDER"
        // alone has no slash after it and gives 0.
        browser->refreshAllFoldersAlongPath(path, std::nullopt, ns::hasPrefix(path, "/SHAREFOLDER/") ? 1 : 0, true);
        browser->updatePageTabBar();
        browser->refreshView(0);
    }
    commonAppDelegate::hideActivitor();
    if (settings) settings->setIsJumpingToShareFolder(false);
}

void openChatAttachment(const std::string& attachmentPath) {
    // A path another user wrote that leaves the shared tree is treated as a missing file.
    if (!isAcceptedChatAttachmentPath(attachmentPath)) {
        alertMissingChatAttachment();
        return;
    }
    const std::string name = ns::lastPathComponent(attachmentPath);
    if (isFolderAttachment(attachmentPath)) {
        commonAppDelegate::showActivitorWithCancelButton();
        const auto records = listChatAttachmentFolder(folderParentToList(attachmentPath));
        commonAppDelegate::hideActivitor();
        for (const auto& record : records) {
            // The name alone is not enough: the entry must also be a folder and shared, so a file
            // of the same name in the parent does not trigger the jump.
            if (record && record->isFolder() && record->isShareFileOrFolder() && record->displayName() == name) {
                jumpToSharedFolder(attachmentPath);
                return;
            }
        }
        AlertView::alertWithTitle(chatAttachmentText("alert"), chatAttachmentText("message_folder_all_deleted"));
        return;
    }
    commonAppDelegate::showActivitorWithCancelButton();
    const auto records = listChatAttachmentFolder(fileFolderToList(attachmentPath));
    std::shared_ptr<fileInformation> found;
    for (const auto& record : records) {
        // The first record with the name wins, whatever its kind; the kind is looked at after the
        // loop.
        if (record && record->displayName() == name) {
            found = record;
            break;
        }
    }
    commonAppDelegate::hideActivitor();
    if (!found) {
        alertMissingChatAttachment();
        return;
    }
    // A path written like a file's can turn out to name a folder. "/SHAREFILE/A/B" is looked up in
    // "/SHAREFOLDER/A", and if B is a folder there, the tab opens "/SHAREFOLDER/A/B".
    if (found->isFolder()) {
        jumpToSharedFolder(folderJumpPath(attachmentPath));
        return;
    }
    openChatAttachedFile(found);
}

}  // namespace chatattachment
