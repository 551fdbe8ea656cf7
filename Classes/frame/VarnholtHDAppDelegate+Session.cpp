// VarnholtHDAppDelegate, the session: automatic sign-in and its result, the offline fallback,
// the re-sign-in loop, the completion of the first online sign-in, sign-out and forced sign-out.

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/ConvertedDocuments.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/VarnholtCloudService.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/FinderScreen.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/frame/LoginViewController.h"
#include "Classes/frame/PhoneBookScreen.h"
#include "Classes/frame/UnsavedWork.h"
#include "Classes/frame/VHPasswordChange.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/HistoryBuffer.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Transitions.h"

namespace {

constexpr double kAutoLoginPause = 5;
constexpr double kSettleRetry = 0.05;
constexpr const char* kAutoSignOutTimeOver = "autoSignOutTimeOver";

std::atomic<bool> gLoginStatusChecked{false};

// The sign-in screens, above which closing the presented screens never looks.
bool isSignInScreen(const std::shared_ptr<ui::ViewController>& controller) {
    auto screen = std::dynamic_pointer_cast<VHViewController>(controller);
    if (!screen) return false;
    const std::string name = screen->className();
    return name == "LoginViewController" || name == "UserPassViewController";
}

bool userInfoFlagSet(const ns::Value& userInfo, const char* key) {
    if (!userInfo.isDictionary() || !userInfo.contains(key)) return false;
    const ns::Value& value = userInfo[key];
    return value.isString() ? *value.asString() == "1" : (value.isNumber() && value.integerValue() == 1);
}

// Runs block on the main thread once no screen transition is running (an alert presented during
// the splash's presentation would be refused).
void whenScreensSettled(std::function<void()> block) {
    if (ui::Transitions::inProgress() > 0) {
        ns::dispatch::after(kSettleRetry, ns::dispatch::mainQueue(),
                            [block = std::move(block)]() mutable { whenScreensSettled(std::move(block)); });
        return;
    }
    block();
}

}  // namespace

// The loop's stop signal: raised by stopAutoLogin(); the loop also ends when the delegate goes.
struct VarnholtHDAppDelegate::AutoLoginLoop {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;

    // Waits one pause; false when the loop must end.
    bool pause() {
        std::unique_lock<std::mutex> lock(mutex);
        const double deadline = ns::now() + kAutoLoginPause;
        ns::clock().waitUntil(wake, lock, deadline, [this] { return stopped; });
        return !stopped;
    }
    static void run(const std::weak_ptr<VarnholtHDAppDelegate>& weak, const std::shared_ptr<AutoLoginLoop>& loop) {
        while (loop->pause()) {
            auto self = weak.lock();
            if (!self) return;
            self->autoLoginPass();
        }
    }
};

// ------------------------------------------------------------------------------------------------
// Automatic sign-in

bool VarnholtHDAppDelegate::loginStatusChecked() { return gLoginStatusChecked.load(); }
void VarnholtHDAppDelegate::setloginStatusChecked(bool checked) { gLoginStatusChecked.store(checked); }

void VarnholtHDAppDelegate::doLogin() {
    // The sign-in waits under the activity overlay, whose Cancel ends it: the session then goes on
    // offline, as after a sign-in no server answered.
    auto wait = OverlayWait::start();
    std::weak_ptr<VarnholtHDAppDelegate> weak = weak_from_this();
    ns::dispatch::globalAsync([weak, wait] {
        std::int64_t result = CloudServiceResult::kNotRun;
        {
            RequestCancelScope scope(wait->cancel());
            result = StorageServiceLogic::commonLogin(false);
        }
        ns::dispatch::mainAsync([weak, wait, result] {
            wait->finish();
            if (auto self = weak.lock()) self->doLoginResult(result);
        });
    });
}

void VarnholtHDAppDelegate::doLoginResult(std::int64_t result) {
    auto manager = calDataManger();
    switch (result) {
    case 1:
        registPushNotification(ui::Application::sharedApplication());
        if (manager) manager->setLoginStatus(CalendarDataManager::kSignedInOnline, true);
        if (varnholtSplitViewController) varnholtSplitViewController->doAutoLogin();
        return;
    case 9:
        ns::NotificationCenter::defaultCenter().post(kNotificationUserDisabled, nullptr,
                                                     ns::Value::dictionary({{"KeyNotExist", "1"}}));
        return;
    case 16:
    case 21:
        return;
    default:
        break;
    }
    const bool offline = applyOfflineLogin(result);
    if (result == 30) {
        startPasswordChangeIfIdle();
        return;
    }
    if (offline) {
        showLoginResultAlert(result);
        return;
    }
    // The forced sign-out queued on the main queue closes every presented screen: the alert
    // that names the cause comes after it, over the sign-in splash.
    std::weak_ptr<VarnholtHDAppDelegate> weak = weak_from_this();
    ns::dispatch::mainAsync([weak, result] {
        whenScreensSettled([weak, result] {
            if (auto self = weak.lock()) self->showLoginResultAlert(result);
        });
    });
}

bool VarnholtHDAppDelegate::applyOfflineLogin(std::int64_t result) {
    (void)result;
    auto client = cloudSrv();
    auto adaptor = client ? client->storage() : nullptr;
    auto storageConfig = adaptor ? adaptor->config() : nullptr;
    if (storageConfig && storageConfig->disableOffline()) {
        // Offline use is switched off: the forced sign-out follows.
        ns::NotificationCenter::defaultCenter().post(kNotificationUserDisabled);
        return false;
    }
    registPushNotification(ui::Application::sharedApplication());
    if (auto manager = calDataManger()) manager->setLoginStatus(CalendarDataManager::kSignedInOffline, true);
    setHideFlag(false);
    if (varnholtSplitViewController) {
        varnholtSplitViewController->shiftToRight();
        varnholtSplitViewController->doAutoLoginOffLine();
    }
    return true;
}

void VarnholtHDAppDelegate::showLoginResultAlert(std::int64_t result) {
    switch (result) {
    case 3:
        AlertView::alertWithTitle(std::string(StorageServiceLogic::kNetworkErrorTitle),
                                  std::string(StorageServiceLogic::kNetworkErrorMessage));
        return;
    case 4:
        return;
    case 13:
        AlertView::alertWithTitle(ns::localizedString("title_storageserver_address_setting_error"),
                                  ns::localizedString("message_storageserver_address_setting_error"));
        return;
    case 26:
        AlertView::alertWithTitle(ns::localizedString("message_error_bad_requst_400"));
        return;
    case 27:
        AlertView::alertWithTitle(ns::localizedString("message_network_error_ex_css"));
        return;
    default:
        AlertView::alertWithTitle(ns::localizedString("title_authserver_address_setting_error"),
                                  ns::localizedString("message_authserver_address_setting_error"));
        return;
    }
}

void VarnholtHDAppDelegate::startPasswordChangeIfIdle() {
    if (!passwordChange || passwordChange->isPasswordChanging()) return;
    passwordChange->setIsPasswordChanging(passwordChange->changePassword(std::string("showEditedPass")));
}

// ------------------------------------------------------------------------------------------------
// Re-sign-in loop

void VarnholtHDAppDelegate::autoLogin() {
    if (!autoLoginLoop_) autoLoginLoop_ = std::make_shared<AutoLoginLoop>();
    AutoLoginLoop::run(weak_from_this(), autoLoginLoop_);
}

void VarnholtHDAppDelegate::startAutoLogin() {
    if (!autoLoginLoop_) autoLoginLoop_ = std::make_shared<AutoLoginLoop>();
    ns::Thread::detach([weak = weak_from_this(), loop = autoLoginLoop_] { AutoLoginLoop::run(weak, loop); },
                       "auto-login");
}

void VarnholtHDAppDelegate::stopAutoLogin() {
    auto loop = autoLoginLoop_;
    if (!loop) return;
    std::lock_guard<std::mutex> lock(loop->mutex);
    loop->stopped = true;
    loop->wake.notify_all();
}

bool VarnholtHDAppDelegate::autoLoginPass() {
    auto manager = calDataManger();
    if (!manager || manager->loginStatus() != CalendarDataManager::kSignedInOffline) return false;
    if (StorageServiceLogic::isLogining() || loginSplashPresented()) return false;
    StorageServiceLogic::setisLogining(true);
    bool tried = false;
    if (!passwordChange || !passwordChange->isPasswordChanging()) {
        tried = true;
        const std::int64_t result = StorageServiceLogic::commonLogin(true);
        std::weak_ptr<VarnholtHDAppDelegate> weak = weak_from_this();
        if (result == 30) {
            ns::dispatch::mainAsync([weak] {
                if (auto self = weak.lock()) self->startPasswordChangeIfIdle();
            });
        } else if (result == 1) {
            ns::dispatch::mainAsync([weak] {
                auto self = weak.lock();
                auto current = self ? self->calDataManger() : nullptr;
                if (current) current->setLoginStatus(CalendarDataManager::kSignedInOnline, true);
            });
        }
    }
    StorageServiceLogic::setisLogining(false);
    return tried;
}

void VarnholtHDAppDelegate::checkLoginStatus() {
    auto manager = calDataManger();
    if (loginStatusChecked() || !manager || manager->loginStatus() != CalendarDataManager::kSignedInOnline) return;
    if (varnholtSplitViewController) varnholtSplitViewController->setLoginCompleted(true);
    hideActivitor();
    setloginStatusChecked(true);
    ns::NotificationCenter::defaultCenter().post("updateToolBar");
}

// ------------------------------------------------------------------------------------------------
// Sign-out

void VarnholtHDAppDelegate::forceLogout() {
    signOut(false);
}

void VarnholtHDAppDelegate::forceLogoutDeletingUploads() {
    signOut(true);
}

void VarnholtHDAppDelegate::signOut(bool deleteUploads) {
    auto config = this->config();
    auto record = configDefine();
    auto manager = calDataManger();
    auto client = cloudSrv();
    auto split = varnholtSplitViewController;

    // What the screens hold unsaved is kept for the account each was opened under, before any
    // screen lets go of it: by the forced sign-out before it closed them, else here. The person's
    // own choice to delete the account's items keeps none.
    std::size_t unsavedWorkInMemory = 0;
    if (unsavedWorkKeptAtSignOut_) unsavedWorkInMemory = *unsavedWorkKeptAtSignOut_;
    else if (!deleteUploads) unsavedWorkInMemory = UnsavedWork::keepWorkOfScreens(split);
    unsavedWorkKeptAtSignOut_.reset();

    // The server forgets the device's push token. The requests of the sign-out wait under the
    // activity overlay, whose Cancel ends them: the sign-out goes on here all the same (a removal
    // that did not reach the server is sent at the next sign-in, from what its registration kept).
    if (storedPushToken())
        OverlayWait::readHere(ns::localizedString("word_signing_out"), [this] { unregistPushNotificationAtSignOut(); });
    setloginStatusChecked(false);
    setAutoLoginStatus(2);
    removeAllThumbnailImageNames();

    // Screens that hold session state let go of it: a picker left open is told it is being left.
    FrameHooks::runPickerSignOutHook();
    if (passwordChange && passwordChange->isPasswordChanging()) passwordChange->forceClose();
    if (split && split->tabVCLeft()) {
        for (const auto& screen : split->tabVCLeft()->viewControllers()) {
            if (auto phoneBook = std::dynamic_pointer_cast<PhoneBookScreen>(screen)) {
                phoneBook->removeALLTmpPhoneBooksWhenLogout();
                break;
            }
        }
    }
    if (split && split->tabVCRight()) {
        for (const auto& screen : split->tabVCRight()->viewControllers()) {
            if (auto finder = std::dynamic_pointer_cast<FinderScreen>(screen))
                finder->removeALLThumbnailManagerArray();
        }
    }
    // The album takes down what it shows over itself.
    FrameHooks::runAlbumSignOutHook();

    // Briefcase.
    if (record) {
        record->setDisableOfflineBriefCase(true);
        record->setEnableOfflineBriefCase(false);
    }
    StorageServiceLogic::deleteALLBriefCase();
    auto engine = offlineEngine();
    if (engine) engine->setBriefCaseLists(std::make_shared<BriefCaseList>(), std::make_shared<BriefCaseList>());

    if (split) split->reSetWhenLogout();

    // Offline copies, their job records and the engine's jobs.
    clearOfflineData();
    // The batch thread ends after its pass (it is not waited for: it may itself be waiting for
    // this thread); the next sign-in makes a new engine.
    if (engine) engine->stopBatch();
    if (manager) manager->setOfflineThread(nullptr);

    // Upload queue, GET cache, temporary files. Nobody is signed in: nothing of the queue is
    // sent (an upload running now ends, kept with its offset) until its account signs in again.
    // What the device keeps for a person (PersonalItems) stays, of every account, but for the
    // person's own choice to delete the signed-in account's: exactly those go.
    const auto signedIn = client ? client->sendingAccount() : std::nullopt;
    if (client) {
        client->setSendingAccount(std::nullopt);
        if (deleteUploads && signedIn) (void)PersonalItems::deleteOf(client.get(), *signedIn);
        if (auto buffer = client->historyBuffer()) buffer->clearAllBuffer();
    }
    PathLocalStore::deleteAllTempFiles(true);
    PathLocalStore::deleteBinTempFiles();
    // The documents converted for showing outlive launches, not the user.
    converteddocuments::removeAll();

    if (manager) manager->setCopyingSourceFileInfo(nullptr);
    deleteImportedFiles();
    if (config) config->deleteALLImportFileArrayAndFile();
    // The account screen shows no company, user or password fields yet, so there are none to empty.

    if (manager) manager->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);

    OverlayWait::readHere(ns::localizedString("word_saving"), [] { StorageServiceLogic::commonLogout(); });
    if (client) client->setForceStopFlag(false);

    setIsLoginView(true);
    if (record) {
        record->setDisableChat(1);
        record->setDisableBinder(1);
        record->setEnableNotification(0);
        keepSetting(*record);
    }

    if (split && loginView) {
        // The splash is (or is about to be) on screen either way.
        setLoginSplashPresented(true);
        // A screen that came up during the sign-out (an alert over the main window) keeps its
        // place: the splash follows once it has been closed, and is never dropped.
        if (split->presentedViewController() != loginView)
            split->presentViewControllerAfterCurrent(loginView, true, [] {
                ns::NotificationCenter::defaultCenter().post("NOTIFICATION_UPDATE_RIGHT_TABBAR");
            });
    }
    ns::NotificationCenter::defaultCenter().post("NOTIFICATION_DID_LOGOUT");
    // Said once, over the sign-in splash: what the device refused is held for this run only.
    if (unsavedWorkInMemory > 0) {
        ns::dispatch::mainAsync([unsavedWorkInMemory] {
            whenScreensSettled([unsavedWorkInMemory] { UnsavedWork::sayKeptInMemory(unsavedWorkInMemory); });
        });
    }
}

void VarnholtHDAppDelegate::forceLogoutWithNotification(const std::optional<ns::Notification>& notification) {
    // Already at the sign-in splash: nothing to sign out of, nothing is queued.
    if (loginSplashPresented()) return;
    std::string name;
    ns::Value userInfo;
    if (notification) {
        name = notification->name;
        userInfo = notification->userInfo;
    }
    std::weak_ptr<VarnholtHDAppDelegate> weak = weak_from_this();
    ns::dispatch::mainAsync([weak, name, userInfo] {
        auto self = weak.lock();
        if (!self) return;
        ns::NotificationCenter::defaultCenter().post("NotificationWillBeForcedLogout");
        const bool idleTimeOut = name == kAutoSignOutTimeOver;
        // A screen cannot be dismissed while another transition runs: the screens are closed
        // once the running one has ended.
        whenScreensSettled([weak, idleTimeOut] {
            auto owner = weak.lock();
            if (!owner) return;
            // What the screens hold unsaved is kept before they are closed.
            owner->unsavedWorkKeptAtSignOut_ = UnsavedWork::keepWorkOfScreens(owner->varnholtSplitViewController);
            removeALLPresentViewControllers(owner->varnholtSplitViewController, [weak, idleTimeOut] {
                auto delegate = weak.lock();
                if (!delegate) return;
                delegate->forceLogout();
                // Shown over the sign-in splash once it is up, to a person already signed out (so
                // its one button is OK), with the uploads it kept when some wait.
                if (idleTimeOut) {
                    whenScreensSettled([] {
                        auto client = commonAppDelegate::cloudSrv();
                        const std::optional<std::string> kept =
                            client && client->getBatchCount() > 0
                                ? std::optional<std::string>(ns::localizedString("message_sign_out_uploads_kept"))
                                : std::nullopt;
                        AlertView::alertWithTitle(ns::localizedString("message_enabled_time_not_enough_logout"), kept,
                                                  ns::localizedString("alert_ok"));
                    });
                }
            });
        });
        for (const char* key : {"KeyUserForbidden", "KeyDeviceValidationFailed", "KeyNotExist"}) {
            if (!userInfoFlagSet(userInfo, key)) continue;
            if (auto record = self->configDefine()) {
                record->setSavePasswordClient(false);
                keepSetting(*record);
            }
        }
    });
}

void VarnholtHDAppDelegate::onAutoSignOutTimeOver(const ns::Notification& notification) {
    forceLogoutWithNotification(notification);
}

void VarnholtHDAppDelegate::onNotificationUserDisabled(const ns::Notification& notification) {
    forceLogoutWithNotification(notification);
}

void VarnholtHDAppDelegate::removeALLPresentViewControllers(const std::shared_ptr<ui::ViewController>& presenting,
                                                            std::function<void()> completion) {
    auto presented = presenting ? presenting->presentedViewController() : nullptr;
    if (!presented || isSignInScreen(presented)) {
        if (completion) completion();
        return;
    }
    // Dismissing from the presenter takes the screen down with whatever it still presents.
    removeALLPresentViewControllers(presented, [presenting, completion] {
        presenting->dismissViewController(false, completion);
    });
}
