/*
 * Answers static calls by fetching the installed AppDelegateShared and forwarding to it, so the
 * look-ups start from one process-wide pointer. object() copies that pointer under a mutex, and
 * the forwarded call then runs with the mutex released. Getters that reach through an object that
 * may be missing answer false or an empty list instead. Overlay calls take a further step through
 * onMainThread, while the other forwards run on the caller's thread.
 */
#include "Classes/data/commonAppDelegate.h"

#include <mutex>
#include <utility>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

namespace {

std::mutex gDelegateMutex;
std::shared_ptr<AppDelegateShared> gDelegate;  // guarded by gDelegateMutex

// The activity overlay belongs to the screen: a call from a worker is carried to the main queue,
// in the order made, so that the overlay's count and views change on the main thread alone.
template <typename Call>
void onMainThread(Call call) {
    // On the main thread the call has finished when this returns; from a worker it has only been
    // queued, so the caller can't rely on the overlay having changed yet.
    if (ns::RunLoop::isMainThread()) {
        call();
    } else {
        ns::dispatch::mainAsync(std::move(call));
    }
}

}  // namespace

std::shared_ptr<AppDelegateShared> commonAppDelegate::object() {
    // The test and the creation share one lock, so two threads making the first call get the same
    // object. The mutex is not recursive: the AppDelegateShared constructor runs under it and must
    // not call back into this facade.
    std::lock_guard lock(gDelegateMutex);
    if (!gDelegate) gDelegate = std::make_shared<AppDelegateShared>();
    return gDelegate;
}

void commonAppDelegate::setObject(std::shared_ptr<AppDelegateShared> delegate) {
    std::lock_guard lock(gDelegateMutex);
    gDelegate = std::move(delegate);
}

std::shared_ptr<CalendarDataManager> commonAppDelegate::calDataManger() {
    return object()->calDataManger();
}

std::shared_ptr<AppConfig> commonAppDelegate::config() {
    return object()->config();
}

std::shared_ptr<CloudService> commonAppDelegate::cloudSrv() {
    return object()->cloudSrv();
}

std::shared_ptr<Settings> commonAppDelegate::settings() {
    return object()->settings();
}

std::shared_ptr<ConfigInfo> commonAppDelegate::configDefine() {
    return object()->configDefine();
}

void commonAppDelegate::setCurrentCmd(std::shared_ptr<CloudServiceCommand> command) {
    object()->setCurrentCmd(std::move(command));
}

bool commonAppDelegate::isUploading(const std::string& path) {
    return object()->isUploading(path);
}

std::vector<std::string> commonAppDelegate::commonUploadingFileArray() {
    return object()->uploadingFileArray();
}

bool commonAppDelegate::canUploadOfflineLog() {
    return !object()->isLoginView();
}

bool commonAppDelegate::isLoginViewStatus() {
    return object()->isLoginView();
}

bool commonAppDelegate::isPressButtonLoginStatus() {
    auto client = cloudSrv();
    // The chain is checked link by link: the client, its storage, then the storage's
    // configuration. A missing link reads as false.
    if (!client || !client->storage()) return false;
    auto storageConfig = client->storage()->config();
    return storageConfig && storageConfig->isPressButtonLogin();
}

bool commonAppDelegate::canUseTrashByAppDelegate() {
    auto configuration = config();
    return configuration && configuration->canUseTrash();
}

std::shared_ptr<ui::Window> commonAppDelegate::rootViewWindow() {
    return object()->window();
}

bool commonAppDelegate::disableAlert() {
    return object()->disableAlert();
}

std::vector<std::shared_ptr<fileInformation>> commonAppDelegate::picArray() {
    auto manager = calDataManger();
    if (!manager) return {};
    return manager->picArray();
}

void commonAppDelegate::showActivitor() {
    // object() is called inside the block, so a queued call reaches the delegate installed when it
    // runs, not the one installed when it was made.
    onMainThread([] { object()->showActivitor(); });
}

void commonAppDelegate::showActivitor2(const std::string& text) {
    // The text is captured by value: a queued block can outlive the caller's string, and a
    // captured reference would then dangle.
    onMainThread([text] { object()->showActivitor2(text); });
}

void commonAppDelegate::showActivitor2Process(double progress) {
    onMainThread([progress] { object()->showActivitor2Process(progress); });
}

void commonAppDelegate::showActivitorLoadingWithCancelButton() {
    onMainThread([] { object()->showActivitorLoadingWithCancelButton(); });
}

void commonAppDelegate::showActivitorWithCancelButton() {
    onMainThread([] { object()->showActivitorWithCancelButton(); });
}

void commonAppDelegate::hideActivitor() {
    onMainThread([] { object()->hideActivitor(); });
}

void commonAppDelegate::stopTimer() {
    // Not carried to the main queue like the overlay calls above, so the caller must already be on
    // the main thread.
    object()->stopTimer();
}

void commonAppDelegate::forceLogout() {
    object()->forceLogout();
}

void commonAppDelegate::forceLogoutDeletingUploads() {
    object()->forceLogoutDeletingUploads();
}

std::shared_ptr<ui::View> commonAppDelegate::rootview() {
    return object()->rootview();
}

std::shared_ptr<ui::View> commonAppDelegate::viewUseOpenUIDocumentInteractionController() {
    return object()->viewUseOpenUIDocumentInteractionController();
}

void commonAppDelegate::setStrongUIDocumentInteractionController(std::shared_ptr<ui::DocumentInteractionController> c) {
    object()->setStrongUIDocumentInteractionController(std::move(c));
}
