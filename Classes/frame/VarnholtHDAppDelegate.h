#pragma once
// VarnholtHDAppDelegate: the application delegate. It owns the objects that live for the whole
// process (through the shared fields of AppDelegateShared, which commonAppDelegate forwards to),
// runs the start-up and the life-cycle events, the session (automatic sign-in, sign-out), the
// idle sign-out timer, the push registration, the documents handed over by other
// applications, and the help and survey actions of the main window.
//
// `appDelegate` is the one instance, set as the first step of commonInit() and never cleared.
//
// Threading: main thread unless a member says otherwise.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/frame/TessaraAlertView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controllers/ApplicationDelegate.h"
#include "platform/uikit/controllers/UserNotificationCenter.h"

class VarnholtHDSplitViewController;
class LoginViewController;
class UserPassViewController;
class CreateDeviceIDViewController;
class ConfigViewController;
class VHPasswordChange;
class AutoSignOutTimer;
class ConfigInfo;
class OfflineEngine;
class OfflineSettingsScreen;
namespace ui {
class DocumentInteractionController;
class View;
class ViewController;
}  // namespace ui

class VarnholtHDAppDelegate : public AppDelegateShared,
                              public ui::ApplicationDelegate,
                              public TessaraAlertViewDelegate,
                              public std::enable_shared_from_this<VarnholtHDAppDelegate> {
public:
    VarnholtHDAppDelegate();
    ~VarnholtHDAppDelegate() override;

    // ===== Start-up, life cycle, idle timer, settings refresh, policy wipes =====
    // (VarnholtHDAppDelegate.cpp, +Lifecycle, +IdleTimer, +SettingsRefresh, +PolicyWipes)
    static constexpr const char* kDidBecomeActiveNotification = "APPLICATION_DID_BECOME_ACTIVE";
    static constexpr const char* kWillResignActiveNotification = "APPLICATION_WILL_RESIGN_ACTIVE";
    static constexpr const char* kSettingsVersionKey = "settings_version_key";
    static constexpr std::int64_t kConsentDialogTag = 130000;
    // Below this many free bytes a memory warning tells the user to start the application again.
    static constexpr std::uint64_t kLowMemoryBytes = 6291456;
    // Seconds between two runs of the offline-log upload.
    static constexpr double kOfflineLogUploadInterval = 30;
    // The eight settings-bundle keys registered as defaults at every launch.
    static const std::vector<std::string>& settingsBundleKeys();

    // Whether commonInit starts the two endless loops (re-sign-in, offline-log upload) on
    // threads of their own; on by default, tests that drive the loops themselves turn it off.
    static void setStartsBackgroundLoops(bool on);
    static bool startsBackgroundLoops();

    // --- application events (main thread) ---
    bool didFinishLaunchingWithOptions(ui::Application& application, const ns::Value& options) override;
    void applicationDidBecomeActive(ui::Application& application) override;
    void applicationWillResignActive(ui::Application& application) override;
    void applicationDidEnterBackground(ui::Application& application) override;
    void applicationWillEnterForeground(ui::Application& application) override;
    void applicationDidReceiveMemoryWarning(ui::Application& application) override;
    void applicationWillTerminate(ui::Application& application) override;
    // All four orientations while a popover is open or a full-screen viewer allows turning,
    // else landscape only.
    unsigned supportedInterfaceOrientationsForWindow(ui::Application& application, ui::Window* window) override;
    std::shared_ptr<ui::Window> window() const override { return AppDelegateShared::window(); }

    // Creates the delegate's own objects, installs it as `appDelegate` and as the facade's
    // delegate, starts the two endless loops and registers the first five observers.
    void commonInit();
    // Launch step 7: the settings bundle's defaults for the eight server and proxy keys.
    void registerDefaultsFromSettingsBundle();
    // The main window's columns at launch.
    void resetLayout();
    void initShowRightPanelOnly();
    // The personal-information consent dialog and its answer.
    void showPersonalConfidentialInfoDialog();
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;
    // Free memory of the host in bytes (0 when unknown); tests replace it.
    std::function<std::uint64_t()> freeMemoryBytes;
    // Ends the process (the consent refused); tests replace it.
    std::function<void(int)> exitProcess;

    // --- settings refresh ---
    // The user defaults changed: compares the server and proxy settings with those in use.
    void checkSetting(const ns::Notification& notification);
    // Takes new settings over into the storage client and signs out.
    void doRefreshSetting();

    // --- feature switches of the server's policy (tabs hidden and shown) ---
    // Each stores the new value in the settings record; the tab bars are rebuilt on the main
    // thread, waited for. Any thread (the thread of the response that carried the switch).
    void updateUseCache(const ns::Notification& notification);
    void updateDisableCalendar(const ns::Notification& notification);
    void updateDisablePhoneBookAndGroup(const ns::Notification& notification);
    void updateDisableTvOut(const ns::Notification& notification);
    void updateDisableAlbum(const ns::Notification& notification);
    void updateDisableMemo(const ns::Notification& notification);
    void updateDisableRecorder(const ns::Notification& notification);
    void doDisableShare(const ns::Notification& notification);
    // Main thread: the main window's left / right rebuild; the second form is queued on the
    // main queue without waiting (any thread).
    void updateLeftTabBarOnMainThread();
    void updateRightTabBarOnMainThread();
    void updateRightTabBarOnMainThread2();

    // --- offline and cache policy ---
    void updateDisableOffline(const ns::Notification& notification);
    void updateDisableOfflineMyFolder(const ns::Notification& notification);
    void updateDisableOfflineShareFolder(const ns::Notification& notification);
    void updateDisableUsecacheExpire(const ns::Notification& notification);
    // The endless offline-log upload loop: every 30 clock seconds one turn; runs on the calling
    // thread (commonInit gives it a thread of its own) and ends only when the delegate goes.
    void autoUploadOfflineLog();
    // One turn of the loop after its pause: false while the sign-in screen is the state (nothing
    // is sent), else true and the log's upload runs. Loop thread.
    bool uploadOfflineLogOnce();

    // --- facade operations (AppDelegateShared); forceLogout, the open-in anchor and the
    // document-interaction controller are the session's and the documents' ---
    void showActivitor() override;
    void showActivitor2(const std::string& text) override;
    void showActivitor2Process(double progress) override;
    void showActivitorLoadingWithCancelButton() override;
    void showActivitorWithCancelButton() override;
    void hideActivitor() override;
    void stopTimer() override;
    std::shared_ptr<ui::View> rootview() const override;
    // Forwarded to the main window controller on the main thread (at once when called there).
    void changeMemoViewController() override;
    std::shared_ptr<ui::ViewController> shareTabScreen() const override;
    // The split view controller and its right tab bar controller (the file openers' hosts).
    std::shared_ptr<ui::ViewController> openerSplitViewController() const override;
    std::shared_ptr<ui::ViewController> openerRightTabBarController() const override;
    void logicChatViewController() override;
    bool isIPhone() const { return false; }
    bool isIPad() const { return true; }

    // --- the offline mode (reached through the interfaces the offline library installs) ---
    // The one offline settings screen, made at launch (null when the offline library installed
    // no factory). Any thread: set once at launch, before any other thread asks for it.
    std::shared_ptr<OfflineSettingsScreen> offLineSetView() const { return offLineSetView_; }
    // The data manager's offline engine of the signed-in session, null when there is none. Any
    // thread.
    std::shared_ptr<OfflineEngine> offlineEngine() const;

    // --- objects made at launch (main thread) ---
    std::shared_ptr<VHPasswordChange> passwordChange;
    std::shared_ptr<AutoSignOutTimer> autoSignOutTimer;
    std::shared_ptr<LoginViewController> loginView;
    std::shared_ptr<UserPassViewController> userIdView;
    std::shared_ptr<CreateDeviceIDViewController> createDeviceIDView;
    std::shared_ptr<ConfigViewController> configViewController;
    std::shared_ptr<VarnholtHDSplitViewController> varnholtSplitViewController;

    // ===== Session: automatic sign-in, sign-out, forced sign-out, device id =====
    // One automatic sign-in with the saved credentials: shows the activity overlay, signs in on a
    // global queue and applies the result on the main queue (online, offline fallback, forced
    // sign-out, alerts, password change).
    void doLogin();
    // Applies a result code of the automatic sign-in (main thread); doLogin's second half.
    void doLoginResult(std::int64_t result);
    // The re-sign-in loop: every 5 clock seconds, while signed in offline, no sign-in is running
    // and the sign-in splash is not presented, signs in again (marked automatic). Runs on the
    // calling thread until stopAutoLogin(); startAutoLogin() gives it a thread of its own.
    void autoLogin();
    void startAutoLogin();
    void stopAutoLogin();
    // One pass of the loop after its pause; true when it tried to sign in. Loop thread.
    bool autoLoginPass();
    // Completes the first online sign-in of a session (once until the next sign-out).
    void checkLoginStatus();
    // Process-wide: the first online sign-in of the session has been completed. Any thread.
    static bool loginStatusChecked();
    static void setloginStatusChecked(bool checked);
    // The sign-in splash is presented by the main window controller. Written on the main thread
    // when the splash is presented and dismissed; read from any thread (the loop, forced sign-out).
    bool loginSplashPresented() const { return loginSplashPresented_.load(); }
    void setLoginSplashPresented(bool presented) { loginSplashPresented_.store(presented); }

    // Immediate, complete sign-out (main thread). A sign-out the person did not choose (the idle
    // deadline, a device or account refused, a settings change, the server's) keeps the upload
    // queue and its files: they wait, unsent, for the same account's next sign-in, which says
    // that they are being sent. Only the person's own sign-out, once they answered "Delete
    // Uploads and Sign Out", deletes them.
    void forceLogout() override;
    void forceLogoutDeletingUploads() override;
    // The forced sign-out: any thread; dropped while the sign-in splash is presented, otherwise
    // warns the screens, closes every presented screen, signs out and may drop the saved
    // password. No notification behaves as one without userInfo.
    void forceLogoutWithNotification(const std::optional<ns::Notification>& notification);
    // Observers of "autoSignOutTimeOver" and "NotificationUserDisabled".
    void onAutoSignOutTimeOver(const ns::Notification& notification);
    void onNotificationUserDisabled(const ns::Notification& notification);
    // Dismisses, top down and without animation, every screen above `presenting` (never looking
    // above a sign-in screen), then runs `completion`.
    static void removeALLPresentViewControllers(const std::shared_ptr<ui::ViewController>& presenting,
                                                std::function<void()> completion);

    // ===== Push notifications and documents from other applications =====
    // Registers the observers of this section: "NOTIFICATION_STATUS_WILL_REFRESH"
    // (refreshNotificationStatus), "NotificationPushUnregistInfo" (savePushUnregistInfo, on the
    // posting thread) and "LOGIN_STATUS_CHANGED" (loginStatusChanged). Called once from the
    // start-up; a second call does nothing. They end with the delegate.
    void addPushAndDocumentObservers();
    // Asks for notification permission and, when granted, registers for remote notifications on
    // the main thread (launch and after every automatic sign-in).
    void registPushNotification(ui::Application& application);
    void didRegisterForRemoteNotificationsWithDeviceToken(ui::Application& application,
                                                          const ns::Data& deviceToken) override;
    void didFailToRegisterForRemoteNotificationsWithError(ui::Application& application,
                                                          const ns::Error& error) override;
    void didRegisterUserNotificationSettings(ui::Application& application,
                                             const ui::UserNotificationSettings& settings) override;
    void didReceiveRemoteNotification(ui::Application& application, const ns::Value& userInfo) override;
    // The user-notification centre's questions (the centre's delegate forwards them here).
    void willPresentNotification(const ui::UserNotification& notification,
                                 const std::function<void(unsigned options)>& completion);
    void didReceiveNotificationResponse(const ui::UserNotificationResponse& response,
                                        const std::function<void()>& completion);
    // A payload: shows the file notifications as an alert; chat notifications and payloads
    // without "aps" show nothing.
    void handleRemoteNotif(const ns::Value& payload);
    // The push alert with the text as message (none: title only).
    void showPushAlert(const std::optional<std::string>& text);
    // The notification policy changed: register the stored token, or replay the stored
    // unregistration while no one is signed in.
    void refreshNotificationStatus();
    // Stores a registration's ready-made unregistration in the keychain. Any thread.
    void savePushUnregistInfo(const ns::Value& userInfo);
    // The device token text of the user defaults ("varnholt_push_token"), none when absent.
    static std::optional<std::string> storedPushToken();
    // The token as lower-case hexadecimal text, two digits per byte ("" for an empty token).
    static std::string pushTokenText(const ns::Data& deviceToken);
    // Registers the stored token with the server; 0 without a token. Blocks for one request.
    std::int64_t registerStoredPushToken();
    // Replays the keychain's stored unregistration when it has an entry; 0 without one. Blocks
    // for one request; the entry stays (the sign-in form deletes it after a sign-in).
    std::int64_t sendPushUnregistInfo();
    // Sign-out: deletes the stored token on the server, then unregisters from remote
    // notifications (the application part on the main thread). Blocks for one request.
    void unregistPushNotificationAtSignOut();

    // Posted (object: the delegate) when a handed-over document became the paste source.
    static constexpr const char* kUpdatePasteButton = "UPDATE_PASTE_BUTTON";
    // Another application hands over a document (or the brand's own URL prefix): always true.
    bool openURL(ui::Application& application, const std::string& url, const ns::Value& options) override;
    // Takes over importedFileURL as the paste source, or refuses it.
    void receiveFromOtherApp();
    // "LOGIN_STATUS_CHANGED": a document handed over before the sign-in is taken over now.
    void loginStatusChanged();
    // Deletes the handed-over document's folder (inside the inbox only) and forgets it.
    void deleteImportedFiles();
    // The display name of a handed-over document: last component, percent-decoding removed.
    static std::string getFileNameFromUrl(const std::string& url);
    // Keeps the document-interaction controller alive while its menu is shown (nullptr: release).
    void setStrongUIDocumentInteractionController(
        std::shared_ptr<ui::DocumentInteractionController> controller) override;
    std::shared_ptr<ui::DocumentInteractionController> diCtrl() const { return diCtrl_; }
    // The anchor view of open-in menus: the file browser's bottom tool bar when it is the
    // selected right screen and has one, else the main window's right tab bar (nullptr without
    // a main window).
    std::shared_ptr<ui::View> viewUseOpenUIDocumentInteractionController() const override;

    // ===== Help, survey and the upload queue's tool bar (+Help) =====
    // The survey application's path, the alert shown when it cannot be called, and the help
    // page's title (the help text and six ideographic spaces).
    static constexpr const char* kSurveyPath = "/VedidIroVariza";
    static constexpr const char* kSurveyInstallMessage = "アンケートアプリをインストールして下さい";
    static constexpr const char* kHelpTitleFormat = "%@　　　　　　";
    // The help action of the menu: the brand's help address opened by the system when it can,
    // else the help page (HelpView) presented full screen on the main window.
    void helpBtnClicked();
    // The survey button: calls the survey application with the user's company code and user id;
    // when no address can be made or nothing handles it, the alert asking to install it.
    void goAnkeit();
    // The survey application's address: `schemeAndHost`, the path and the query "kigyoCode=...&
    // userid=..." with both values percent-encoded as query components. nullopt when no valid
    // address results: a value holding a blank, or a scheme and host that name no scheme or
    // hold a blank.
    static std::optional<std::string> surveyAddress(const std::string& schemeAndHost, const std::string& companyCode,
                                                    const std::string& userId);
    // The upload queue calls it each time it is about to be shown; nothing to do.
    void showToolBar(bool show) { (void)show; }
    // "PUBLISH_RESULT" (observed from launch): the web-link screens show their own result and
    // nothing posts it, so it changes nothing.
    void showPublishResult(const ns::Notification& notification);

private:
    // ===== private: start-up, life cycle, idle timer, settings refresh, policy wipes =====
    void observe(const char* name, void (VarnholtHDAppDelegate::*handler)(const ns::Notification&));
    void observe(const char* name, std::function<void()> handler);
    // The sign-in splash as the controller the main window presents (nullptr until made).
    std::shared_ptr<ui::ViewController> loginSplash() const;
    // Album, memo, recorder: the switch stored, the upload folder cleared when switched off,
    // the right bar rebuilt.
    void updateUploadFunctionSwitch(const ns::Notification& notification, const char* key,
                                    std::int64_t (ConfigInfo::*get)() const, void (ConfigInfo::*set)(std::int64_t),
                                    void (ConfigInfo::*clearFolder)(std::optional<std::string>));
    // Launch step 19: splash over the main window, or the main window alone.
    bool needsSplashAtLaunch() const;
    void showFirstScreen(bool splash);
    // The offline handlers' first steps: the integer value into the storage configuration
    // (through `store`), the value object into the user defaults, the offline button redrawn.
    std::int64_t takeOverOfflinePolicy(const ns::Notification& notification, const char* key,
                                       const std::function<void(std::int64_t)>& store);
    // Personal (folderType 0, "/FILE/") or shared (1, "/SHAREFILE/"): the engine switches the
    // root's live jobs off, the root's offline thumbnails and briefcase files go.
    void wipeOfflineTree(bool shared);
    // The offline clearing shared by the sign-out and the server's switch-off of offline use:
    // the folder copies, the job records of the user defaults, the engine's jobs, the activation
    // time and the brand's reset of the difference notice.
    void clearOfflineData();
    // Deletes the cached thumbnails of every file held offline under the root folder of the
    // offline store ("FILE" or "SHAREFILE").
    static void deleteAllOfflineThumbnails(const std::string& rootFolder);

    std::shared_ptr<OfflineSettingsScreen> offLineSetView_;

    std::vector<ns::ObserverToken> observers_;
    std::shared_ptr<ui::View> launchImageView_;
    // The upload loop's stop signal (raised by the destructor).
    struct LoopControl {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
    };
    std::shared_ptr<LoopControl> loopControl_ = std::make_shared<LoopControl>();
    static void offlineLogLoop(std::weak_ptr<VarnholtHDAppDelegate> weak, std::shared_ptr<LoopControl> control);

    // ===== private: session =====
    struct AutoLoginLoop;
    // The offline sign-in; false when offline use is switched off (a forced sign-out follows).
    bool applyOfflineLogin(std::int64_t result);
    void showLoginResultAlert(std::int64_t result);
    void startPasswordChangeIfIdle();
    // forceLogout and forceLogoutDeletingUploads.
    void signOut(bool deleteUploads);
    // Set by the forced sign-out once it has kept the screens' unsaved work (UnsavedWork), before
    // closing them: how many the device refused. The sign-out that follows keeps none again.
    std::optional<std::size_t> unsavedWorkKeptAtSignOut_;
    std::atomic<bool> loginSplashPresented_{false};
    std::shared_ptr<AutoLoginLoop> autoLoginLoop_;

    // ===== private: push and documents =====
    class PushCenterDelegate;
    // The user-notification centre's delegate (the centre holds it weakly).
    std::shared_ptr<PushCenterDelegate> pushCenterDelegate_;
    std::vector<ns::ObserverToken> pushAndDocumentObservers_;
    std::shared_ptr<ui::DocumentInteractionController> diCtrl_;
};

// The one application delegate (null until commonInit() ran).
extern std::shared_ptr<VarnholtHDAppDelegate> appDelegate;
