/*
 * Waits on the main run loop until the client can show a file, then looks the server path up and
 * hands its record to the file-opening dispatcher. openWhenSignedIn() reschedules itself until
 * readyToOpen() holds and then calls open(). For a picture, open() first collects its neighbours
 * from the online folder listing. checkPath() and drawnByWebEngine() stand apart from this
 * sequence and open nothing.
 */
#include "app/ViewOpening.h"

#include <memory>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/viewers/DocViewController.h"
#include "Classes/viewers/OfficeConverter.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RunLoop.h"

namespace host {

namespace {

constexpr std::int64_t kResultNotFound = 9;
constexpr std::int64_t kKindPicture = 2;
constexpr const char* kFileRoot = "/FILE/";
constexpr const char* kSharedFileRoot = "/SHAREFILE/";

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The pictures of the file's folder, in the folder's order (the folder of its tree path).
StorageServiceLogic::FileInfoList picturesBeside(const std::shared_ptr<fileInformation>& info) {
    StorageServiceLogic::FileInfoList pictures;
    const std::string uk = info->uk().value_or("");
    const bool shared = startsWith(uk, kSharedFileRoot);
    const std::string treePath = info->fullPath().value_or("");
    if (treePath.empty()) return pictures;
    std::string folder = ns::deletingLastPathComponent(treePath);
    // The prefix added next ends in a slash, so the leading one goes: "/Projects/a.png" gives
    // "Projects", then "/FOLDER/Projects".
    if (!folder.empty() && folder.front() == '/') folder.erase(0, 1);
    const std::string folderPath = std::string(shared ? "/SHAREFOLDER/" : "/FOLDER/") + folder;
    StorageServiceLogic::FileInfoList entries;
    // A non-zero result gives up only when no entries came; a partly filled list is still used.
    if (StorageServiceLogic::getFolderInfoOnLine(folderPath, entries) != 0 && entries.empty()) return pictures;
    for (const auto& entry : entries)
        if (entry && entry->fileExt() == kKindPicture) pictures.push_back(entry);
    return pictures;
}

}  // namespace

std::optional<std::string> ViewOpening::checkPath(const std::string& path) {
    for (const std::string root : {kFileRoot, kSharedFileRoot}) {
        // The bare root is refused as well: "/FILE/" has 6 characters, not more than 6.
        if (startsWith(path, root) && path.size() > root.size()) return std::nullopt;
    }
    return "--view takes a server file path, /FILE/... or /SHAREFILE/..., not \"" + path + "\"";
}

bool ViewOpening::readyToOpen() {
    if (!appDelegate || !appDelegate->varnholtSplitViewController) return false;
    auto client = commonAppDelegate::cloudSrv();
    if (!client || (client->status() != 3 && client->status() != 53)) return false;
    if (appDelegate->loginSplashPresented() || appDelegate->isLoginView()) return false;
    auto split = appDelegate->varnholtSplitViewController;
    // Checking isViewLoaded() first means view() is not called before the view exists.
    return split->isViewLoaded() && split->view()->windowView() && !split->presentedViewController();
}

void ViewOpening::openWhenSignedIn(const std::string& path) {
    // Even a client that is ready waits one interval, and the polling has no time limit. The path
    // is captured by value, as the caller's string may be gone when the block runs.
    ns::RunLoop::main().performAfter(kPollSeconds, [path] {
        if (!readyToOpen()) {
            openWhenSignedIn(path);
            return;
        }
        open(path);
    });
}

void ViewOpening::open(const std::string& path) {
    std::shared_ptr<fileInformation> info;
    const std::int64_t result = StorageServiceLogic::getObjectRealFile(path, info);
    // The record decides, not the code: a success result without a record ends here too.
    if (!info) {
        // A server that answered, but with no such file; other failures have had their alert.
        if (result == kResultNotFound || result == CloudServiceResult::kSuccess)
            StorageServiceLogic::showAlert({"message_file_deleted_please_check", std::nullopt});
        return;
    }
    if (info->fileExt() == kKindPicture) {
        // Set before openFile(), so the list is in place when the viewer opens; a failed listing
        // sets an empty one.
        if (auto manager = commonAppDelegate::calDataManger()) manager->setPicArray(picturesBeside(info));
    }
    StorageServiceLogic::openFile(info, nullptr, false, nullptr);
}

bool ViewOpening::drawnByWebEngine(const std::string& path) {
    // Office documents are settled here, by the converter alone, and never reach the extension
    // list.
    if (DocViewController::isOfficeDocument(path)) return !OfficeConverter::shared()->isAvailable();
    const std::string extension = ns::lowercase(ns::pathExtension(path));
    for (const char* kind : {"html", "htm", "ehtml", "csv", "tif", "tiff"})
        if (extension == kind) return true;
    return false;
}

}  // namespace host
