// Handing a file to another application: the policy test, the export copy in the temporary
// store, the offline access record, and the open-in menu of the applications that take the file.
#include "Classes/data/AppConfig.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicOpening.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"

namespace {

// The export copy's name: the display name when it is one safe path component, else the key
// path's last component; none when neither is.
std::optional<std::string> exportName(const std::shared_ptr<const fileInformation>& info) {
    // The name becomes part of a file path, so both candidates must pass isSafeName. A display
    // name such as "a/b.txt", which is not a single component, gives way to the last part of the
    // key.
    const auto displayName = info->displayName();
    if (displayName && PathLocalStore::isSafeName(*displayName)) return displayName;
    const std::string last = ns::lastPathComponent(info->uk().value_or(""));
    // "/" is refused separately because the last component of a root path can be "/" itself, which
    // names no file.
    if (PathLocalStore::isSafeName(last) && last != "/") return last;
    return std::nullopt;
}

}  // namespace

void StorageServiceLogic::openWithOtherApp(const std::shared_ptr<fileInformation>& info,
                                           const std::shared_ptr<ui::View>& /*view*/) {
    // This entry always asks for the offline access record; the view is not used, as the menu's
    // anchor comes from the app delegate.
    fileopening::openWithOtherApp(info, true);
}

// Runs in strict order: policy, name, download, access record, menu. Each early return leaves the
// later steps undone, so the record is added only after a successful download.
void fileopening::openWithOtherApp(const std::shared_ptr<fileInformation>& info, bool logAccess) {
    if (!info) return;
    auto record = commonAppDelegate::configDefine();
    // Sending is refused only if the configuration disables it and the file's kind has no
    // exception. Without a configuration record nothing is refused.
    if (record && record->disableSendFileToOtherApp() &&
        !StorageServiceLogic::fileCanSendFileToOtherApp(info->fileExt())) {
        NeighbourServices::alertWithMessage(ns::localizedString("message_capability_not_provided"));
        return;
    }
    const auto name = exportName(info);
    if (!name) {
        StorageServiceLogic::showAlert({"warning", std::string("download_file_failed")});
        return;
    }
    std::string exportPath = Path::fullPathOfTempFile(*name, std::string(PathLocalStore::kCategoryExport));
    auto settings = commonAppDelegate::settings();
    if (settings) {
        // Settings must know the copy's path and record before the menu opens, because it is the
        // menu's delegate and didDismissOpenInMenu takes no arguments.
        settings->setExportTmpFileName(exportPath);
        settings->setExportFileInfo(info);
    }

    if (info->isOffLineMode()) {
        commonAppDelegate::showActivitorLoadingWithCancelButton();
    } else {
        commonAppDelegate::showActivitorWithCancelButton();
    }
    auto response = StorageServiceLogic::downloadFileToFile(exportPath, info->uk(),
                                                            static_cast<std::int64_t>(info->fileSize()),
                                                            info->timestamp(), info->isOffLineMode(), false,
                                                            info->isBriefCaseFile(), nullptr);
    // Hidden before the result is examined, so that a failed download does not leave the activity
    // display on screen.
    commonAppDelegate::hideActivitor();
    if (!response || response->res() != CloudServiceResult::kSuccess) return;
    // The download may report that the file ended up elsewhere. Both the local path and the one in
    // settings must follow, or the menu and the later removal would use the old place.
    if (const auto moved = response->localFileMoved(); moved && !moved->empty()) {
        exportPath = *moved;
        if (settings) settings->setExportTmpFileName(exportPath);
    }
    if (logAccess) StorageServiceLogic::addOfflineAccessLog(info);

    auto controller = ui::DocumentInteractionController::interactionControllerWithURL("file://" + exportPath);
    controller->setDelegate(std::weak_ptr<ui::DocumentInteractionControllerDelegate>(settings));
    // The local pointer ends with this method while the menu stays open, so the app delegate has
    // to hold the controller.
    commonAppDelegate::setStrongUIDocumentInteractionController(controller);
    Settings::setSendingToOtherApp(false);
    auto anchor = commonAppDelegate::viewUseOpenUIDocumentInteractionController();
    // Without an anchor view the menu is requested with an empty rectangle and a null view.
    const cg::Rect rect = anchor ? anchor->bounds() : cg::Rect();
    // False means that no menu was shown, so the user gets a message chosen by the kind of the
    // exported name; without a configuration its text is empty.
    if (!controller->presentOpenInMenuFromRect(rect, anchor, true)) {
        auto config = commonAppDelegate::config();
        const std::int64_t kind = StorageServiceLogic::getFileTypeByFileName(*name);
        NeighbourServices::alertWithTitleMessage(
            ns::localizedString("title_error"),
            config ? config->unableToOpenWithOtherAppMessageFileType(kind) : std::string());
        // Nothing will take the copy: it goes at once.
        if (settings) settings->didDismissOpenInMenu();
    }
}
