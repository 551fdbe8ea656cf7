// The application delegate's documents from other applications: a handed-over file becomes the
// file browser's paste source or is refused and deleted; the document-interaction controller of
// an export is kept alive here and its menu anchored on a view chosen here.
//
// A handed-over address is outside input. Only a "file:" URL whose real path (symbolic links
// resolved) lies directly inside the real "<Documents>/Inbox" folder is taken; its name is one
// path component; nothing outside the inbox is ever deleted.
#include <filesystem>
#include <system_error>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/FinderScreen.h"
#include "Classes/frame/VHTabBarView.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"

namespace fs = std::filesystem;

namespace {

// The inbox folder as it is named below the documents folder.
fs::path inboxFolder() {
    return fs::path(Path::documentDirectory()) / Path::kInboxFolderName;
}

// The real path of the inbox; none when it is missing or is not a real folder (a symbolic link
// in its place is not the inbox).
std::optional<fs::path> canonicalInbox() {
    std::error_code error;
    const fs::path inbox = inboxFolder();
    if (!fs::is_directory(fs::symlink_status(inbox, error))) return std::nullopt;
    fs::path real = fs::canonical(inbox, error);
    if (error) return std::nullopt;
    return real;
}

// The real path of a handed-over document: a "file:" URL of an existing regular file whose real
// parent is the real inbox, with a name that is one path component. None for any other address.
std::optional<fs::path> inboxDocumentPath(const std::string& url) {
    if (!url.starts_with("file:")) return std::nullopt;
    const std::string path = ns::pathOfFileURL(url);
    if (path.empty() || path.front() != '/') return std::nullopt;
    const auto inbox = canonicalInbox();
    if (!inbox) return std::nullopt;
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error || !fs::is_regular_file(real, error)) return std::nullopt;
    if (real.parent_path() != *inbox) return std::nullopt;
    if (!Path::isSafeName(real.filename().string())) return std::nullopt;
    return real;
}

bool signedIn(std::int64_t state) {
    return state == CalendarDataManager::kSignedInOnline || state == CalendarDataManager::kSignedInOffline;
}

std::int64_t loginStatus() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->loginStatus() : CalendarDataManager::kSignedOut;
}

}  // namespace

bool VarnholtHDAppDelegate::openURL(ui::Application& application, const std::string& url,
                                    const ns::Value& options) {
    (void)application;
    (void)options;
    auto config = commonAppDelegate::config();
    const auto customURL = config ? config->oemCustomURL() : std::nullopt;
    // The brand's own address: accepted and ignored.
    if (customURL && !customURL->empty() && url.starts_with(*customURL)) return true;

    if (!inboxDocumentPath(url)) {
        // Refused: nothing is remembered and nothing is deleted for an address that is no
        // inbox document.
        return true;
    }
    setImportedFileURL(url);
    // While the sign-in screen is up (no activation follows while the application is in front)
    // the take-over refuses it now rather than leave it waiting.
    if (loginStatus() != CalendarDataManager::kSignedOut || loginSplashPresented()) receiveFromOtherApp();
    return true;
}

void VarnholtHDAppDelegate::receiveFromOtherApp() {
    const auto url = importedFileURL();
    if (!url) return;
    // Behind the sign-in splash nobody is signed in for the user, even when a failed manual
    // sign-in left the offline state.
    if (!signedIn(loginStatus()) || loginSplashPresented()) {
        AlertView::alertWithTitle(ns::localizedString("alert"), ns::localizedString("message_not_login"));
        deleteImportedFiles();
        return;
    }
    auto record = commonAppDelegate::configDefine();
    if (record && record->disableAcceptFileFromOtherApp()) {
        AlertView::alertWithMessage(ns::localizedString("message_capability_not_provided"));
        deleteImportedFiles();
        return;
    }
    const auto document = inboxDocumentPath(*url);
    if (!document) {
        // Set by someone other than openURL and no inbox document: forget it, delete nothing.
        setImportedFileURL(std::nullopt);
        return;
    }
    const std::string name = document->filename().string();

    if (auto config = commonAppDelegate::config()) {
        if (!config->importFileArray().empty()) {
            config->deleteImportFileArrayWithOut(name);
            config->setImportFileArray({});
            config->saveImportFileArray();
        }
        auto names = config->importFileArray();
        names.push_back(name);
        config->setImportFileArray(std::move(names));
        config->saveImportFileArray();
    }

    auto info = std::make_shared<fileInformation>();
    info->setDisplayName(getFileNameFromUrl(*url));
    info->setUrl(*url);
    info->setCopyFromOtherApp(true);
    if (auto manager = commonAppDelegate::calDataManger()) {
        manager->setCopyingSourceFileInfo(info);
        manager->setCopySourceFindViewIndex(-1);
    }
    ns::NotificationCenter::defaultCenter().post(kUpdatePasteButton, this);
}

void VarnholtHDAppDelegate::loginStatusChanged() {
    // The sign-in state changes on the thread of the sign-in; alerts and the paste button
    // belong to the main thread.
    if (ns::RunLoop::isMainThread()) {
        receiveFromOtherApp();
    } else {
        ns::dispatch::mainAsync([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->receiveFromOtherApp();
        });
    }
}

void VarnholtHDAppDelegate::deleteImportedFiles() {
    std::error_code error;
    const fs::path inbox = inboxFolder();
    const auto realInbox = canonicalInbox();
    if (const auto url = importedFileURL()) {
        // The folder that holds the document, when that folder is the inbox.
        const fs::path folder = fs::path(ns::pathOfFileURL(*url)).parent_path();
        const fs::path realFolder = fs::weakly_canonical(folder, error);
        if (!error && realInbox && realFolder == *realInbox) fs::remove_all(inbox, error);
        setImportedFileURL(std::nullopt);
        return;
    }
    // A missing inbox is no error; a symbolic link in its place is left alone.
    if (realInbox) fs::remove_all(inbox, error);
}

std::string VarnholtHDAppDelegate::getFileNameFromUrl(const std::string& url) {
    const std::string decoded = ns::percentDecode(url).value_or(url);
    return ns::lastPathComponent(decoded);
}

void VarnholtHDAppDelegate::setStrongUIDocumentInteractionController(
    std::shared_ptr<ui::DocumentInteractionController> controller) {
    diCtrl_ = std::move(controller);
}

std::shared_ptr<ui::View> VarnholtHDAppDelegate::viewUseOpenUIDocumentInteractionController() const {
    auto main = VarnholtHDSplitViewController::current();
    if (!main) return nullptr;
    if (auto finder = std::dynamic_pointer_cast<FinderScreen>(main->selectedRightScreen())) {
        if (auto bar = finder->bottomToolBar()) return bar;
    }
    return main->rightTabBar();
}
