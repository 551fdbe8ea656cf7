/*
 * Brings up the application's data layer at launch, tracks sign-in transitions and guards the
 * state that screens share. create() runs init(), which loads and publishes the settings record
 * before initCloudService() builds the storage client from it, so that order has to stay. Sign-in
 * changes pass through changeState(), which lets a real change through once; setLoginStatus() then
 * starts the offline engine and registers the push token where needed. Finished commands come back
 * through requestFinished(), which takes them off the to-do list. Two separate mutexes are used,
 * offlineLock_ for the engine and access log and lock_ for the other guarded fields, and factories
 * and the storage client are called with neither held.
 */
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OfflineEngineHooks.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "Classes/data/AppConfig.h"
#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/ThumbnailDelivery.h"
#include "Classes/data/VarnholtCloudService.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// A missing text and an empty one count the same: neither is a value worth sending or clearing.
bool hasText(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// The manager whose session had its push token taken by the server; none after a sign-out and
// for a new manager. One manager serves the process, so one mark is enough.
std::atomic<const CalendarDataManager*> gPushTokenTakenFor{nullptr};

// Registers the stored push token with the server when the record allows notices, and marks the
// session when the server took it.
void registerStoredPushToken(const CalendarDataManager& manager) {
    auto record = manager.configDefine();
    const auto token =
        ns::UserDefaults::standardUserDefaults()->stringForKey(StorageServiceLogic::kPushTokenDefaultsKey);
    // Returning here leaves the mark unset, so a session without a token, or with notices off, is
    // tried again at its next change to online.
    if (!record || !record->enableNotification() || !hasText(token)) return;
    // Any result other than kSuccess also leaves the mark as it was, which is what lets
    // setLoginStatus() repeat the registration later.
    if (StorageServiceLogic::registerToken(token) == CloudServiceResult::kSuccess)
        gPushTokenTakenFor.store(&manager);
}

// Clears the mark only if it names this manager. The compare and the write are one atomic step, so
// a mark set for another manager is never wiped.
void forgetPushTokenTaken(const CalendarDataManager& manager) {
    const CalendarDataManager* expected = &manager;
    gPushTokenTakenFor.compare_exchange_strong(expected, nullptr);
}

// Turns the platform's language number into the tag sent to the server: 0 gives Japanese, 2 gives
// Chinese, and any other number, such as 1 or 5, falls back to English.
std::string osLanguage() {
    switch (preferredLanguageCheck()) {
        case 0:
            return "ja-JP";
        case 2:
            return "zh-CN";
        default:
            return "en-US";
    }
}

}  // namespace

CalendarDataManager::CalendarDataManager() : offLineStore_(std::make_shared<OffLineStore>()) {
    // The mark is a bare address, and a new manager may be allocated where an earlier one stood;
    // clearing it keeps the new one from inheriting that registration.
    forgetPushTokenTaken(*this);
}

CalendarDataManager::~CalendarDataManager() {
    forgetPushTokenTaken(*this);
}

std::shared_ptr<OfflineEngine> CalendarDataManager::offlineThread() const {
    std::lock_guard<std::mutex> guard(offlineLock_);
    return offlineThread_;
}

void CalendarDataManager::setOfflineThread(std::shared_ptr<OfflineEngine> engine) {
    std::lock_guard<std::mutex> guard(offlineLock_);
    // If this field was the last owner of the previous engine, that engine is destroyed while
    // offlineLock_ is held, so its destructor must not call back into the engine or log accessors
    // here.
    offlineThread_ = std::move(engine);
}

// Checks, makes without the lock, then checks again. Two threads may both make an engine, but the
// first one stored wins and both callers receive that one.
std::shared_ptr<OfflineEngine> CalendarDataManager::makeOfflineThreadIfMissing() {
    {
        std::lock_guard<std::mutex> guard(offlineLock_);
        if (offlineThread_) return offlineThread_;
    }
    // The engine is made outside the lock: its creation reads the offline store.
    const auto hooks = OfflineEngineHooks::installed();
    // Without an installed factory this stays null and the method answers null, so callers have to
    // test the result.
    auto made = hooks.makeEngine ? hooks.makeEngine() : nullptr;
    std::lock_guard<std::mutex> guard(offlineLock_);
    // The second check is needed because another thread may have stored an engine while the lock
    // was free. A surplus engine is destroyed after the unlock, since `made` is declared before
    // the guard.
    if (!offlineThread_) offlineThread_ = std::move(made);
    return offlineThread_;
}

std::shared_ptr<OfflineAccessLog> CalendarDataManager::offlineLog() const {
    std::lock_guard<std::mutex> guard(offlineLock_);
    return offlineLog_;
}

std::shared_ptr<CalendarDataManager> CalendarDataManager::create() {
    // init() runs once a shared_ptr owns the object: initCloudService() calls weak_from_this(),
    // which would give an empty pointer inside the constructor. The private constructor also rules
    // out std::make_shared.
    std::shared_ptr<CalendarDataManager> manager(new CalendarDataManager());
    manager->init();
    return manager;
}

void CalendarDataManager::init() {
    auto config = commonAppDelegate::config();
    ConfigInfo::Setup setup;
    // With no brand configuration the Setup keeps its own defaults and launch goes on.
    if (config) {
        setup.defaultFirstFace = config->defaultFirstFace();
        setup.configReferenceLogDefault = config->configReferenceLogDefault();
    }
    auto record = std::make_shared<ConfigInfo>(setup);
    record->load();

    // Upload folders of functions the policy switched off are forgotten.
    bool cleared = false;
    // The three checks are independent, and `cleared` collects them so that the record is saved
    // once at most, and not at all when nothing was dropped.
    if (record->disableAlbum() && hasText(record->uploadFolderOfAlbum())) {
        record->setUploadFolderOfAlbum(std::nullopt);
        cleared = true;
    }
    if (record->disableMemo() && hasText(record->uploadFolderOfMemo())) {
        record->setUploadFolderOfMemo(std::nullopt);
        cleared = true;
    }
    if (record->disableRecorder() && hasText(record->uploadFolderOfRecorder())) {
        record->setUploadFolderOfRecorder(std::nullopt);
        cleared = true;
    }
    if (cleared) keepSetting(*record);
    {
        // The inner block ends the lock before initCloudService(), which takes lock_ again through
        // configDefine(); std::mutex is not recursive, so holding it longer would deadlock.
        std::lock_guard lock(lock_);
        configDefine_ = record;
    }
    commonAppDelegate::object()->setConfigDefine(record);
    initCloudService();
    initCalendarState();
}

std::shared_ptr<StorageServiceConfig> CalendarDataManager::makeStorageServiceConfig(
    const ConfigInfo* record) {
    auto config = commonAppDelegate::config();
    auto defaults = ns::UserDefaults::standardUserDefaults();
    auto storageConfig = std::make_shared<StorageServiceConfig>();
    // A missing brand configuration means no HTTPS here, and the base UUID and user agent are then
    // left unset.
    storageConfig->setUseHttps(config && config->useHttps());
    if (config) {
        storageConfig->setBaseUUID(config->baseUUID());
        storageConfig->setOemUserAgent(config->getOemUserAgent(commonAppDelegate::isIPhone()));
    }
    storageConfig->setOsLanguage(osLanguage());
    storageConfig->setLoginIP(defaults->stringForKey(StorageServiceConfig::kLoginServerIPKey));
    storageConfig->setLoginPort(defaults->stringForKey(StorageServiceConfig::kLoginServerPortKey));
    // The host and port fall back to empty text, so with neither saved the connect URL is just the
    // scheme followed by "://:".
    const std::string serverIP = defaults->stringForKey(StorageServiceConfig::kServerIPKey).value_or("");
    const std::string serverPort = defaults->stringForKey(StorageServiceConfig::kServerPortKey).value_or("");
    storageConfig->setConnectUrl(ns::format("%@://%@:%@", storageConfig->httpType(), serverIP, serverPort));
    storageConfig->setUseProxy(defaults->boolForKey(StorageServiceConfig::kUseProxyKey));
    // The proxy's address and credentials are read only when the proxy is switched on; otherwise
    // those fields keep their initial values.
    if (storageConfig->useProxy()) {
        storageConfig->setProxyHost(defaults->stringForKey(StorageServiceConfig::kProxyIPKey));
        storageConfig->setProxyPort(defaults->integerForKey(StorageServiceConfig::kProxyPortKey));
        storageConfig->setProxyUser(defaults->stringForKey(StorageServiceConfig::kProxyUserKey));
        storageConfig->setProxyPass(defaults->stringForKey(StorageServiceConfig::kProxyPassKey));
    }
    storageConfig->setMaxUploadSize(kTransferChunkSize);
    storageConfig->setMaxDownloadSize(kTransferChunkSize);
    // Only the exact value 1 turns the cache on: a null record, 0 or 2 all give 0.
    storageConfig->setUseCache(record && record->cacheOn() == 1 ? 1 : 0);
    // Certificate validation stays on when there is no brand configuration; otherwise that
    // configuration decides by server host.
    storageConfig->setSslValidate(config ? config->sslValidateFromIP(serverIP) : true);
    // Debug mode follows the bundle version's text: "3.2_RC1" turns it on, "3.2" does not. The
    // match is case-sensitive and may sit anywhere in the text.
    storageConfig->setIsDebugMode(BrandSettings::shared()->bundleVersion().find("_RC") != std::string::npos);
    return storageConfig;
}

void CalendarDataManager::initCloudService() {
    auto storageConfig = makeStorageServiceConfig(configDefine().get());
    auto client =
        std::make_shared<VarnholtCloudService>(std::make_shared<RestStorageServiceAdaptor>(storageConfig));
    // Reachability is watched for the storage server itself.
    const std::string serverIP = ns::UserDefaults::standardUserDefaults()
                                     ->stringForKey(StorageServiceConfig::kServerIPKey)
                                     .value_or("");
    if (!serverIP.empty()) client->setReachabilityHostName(serverIP);
    client->registerForNetworkReachabilityNotifications();
    // The weak pointer avoids an ownership cycle, since this manager owns the client that reports
    // back to it.
    client->setDelegate(weak_from_this());
    {
        // The client is fully set up before it is published, so a thread calling cloudSrv() does
        // not see one without its delegate.
        std::lock_guard lock(lock_);
        cloudSrv_ = client;
    }
    commonAppDelegate::object()->setCloudSrv(client);
    VarnholtCloudService::installApplicationServices();
    // The offline engine (not started before a sign-in) and a new offline access log, when the
    // offline library installed their factories.
    makeOfflineThreadIfMissing();
    const auto hooks = OfflineEngineHooks::installed();
    auto log = hooks.makeLog ? hooks.makeLog() : nullptr;
    std::lock_guard<std::mutex> guard(offlineLock_);
    // Unlike the engine, which is kept when present, the log is replaced on each run, with null
    // when no factory is installed.
    offlineLog_ = std::move(log);
}

// ------------------------------------------------------------------------------------------------
// Sign-in state

bool CalendarDataManager::changeState(std::int64_t status) {
    // The exchange stores the new state and yields the old one in a single step. Going from 0 to 2
    // continues; a second call with 2 gets 2 back and stops here, without a notification.
    if (loginStatus_.exchange(status) == status) return false;
    ns::NotificationCenter::defaultCenter().post(kLoginStatusChanged, this);
    // Both marks belong to one session. Resetting them lets the next sign-in start the engine and
    // register the push token again; the engine object itself is not touched here.
    if (status == kSignedOut) {
        offfLineBatchThreadStarted_.store(false);
        forgetPushTokenTaken(*this);
    }
    return true;
}

// Example: an offline sign-in (0 to 2) starts the engine and tries the push token. If the server
// did not take it, the change from 2 to 1 finds the engine already started and registers the token
// then. A later 1 to 2 to 1 does not repeat it, as the mark now names this manager.
void CalendarDataManager::setLoginStatus(std::int64_t status, bool isForceLogin) {
    if (!changeState(status)) return;
    // A sign-out only records itself, with or without a network: the engine and the push token
    // wait for the next sign-in.
    if (status != kSignedInOnline && status != kSignedInOffline) {
        updateLastSessionSignOut();
        return;
    }
    // Both the engine and the push token depend on this switch: with it off, or with no
    // configuration, a sign-in only updates the record.
    auto config = commonAppDelegate::config();
    if (config && config->enableNewOfflineFunction()) {
        // exchange(true) answers the former value, so of two racing sign-ins just one sees false
        // and goes on to start the engine.
        if (offfLineBatchThreadStarted_.exchange(true)) {
            // The engine runs since an offline sign-in of this session. When the push token could
            // not reach the server then, it is registered now that the session is online:
            // otherwise the server would send no notice for the whole session.
            if (status == kSignedInOnline && gPushTokenTakenFor.load() != this) registerStoredPushToken(*this);
            updateLastSessionSignOut();
            return;
        }
        // The first sign-in since the state was last 0 starts the offline engine.
        if (auto engine = makeOfflineThreadIfMissing()) engine->initThread(isForceLogin);
        // Runs after an offline sign-in too; a failed attempt there leaves the mark unset for the
        // retry above.
        registerStoredPushToken(*this);
    }
    updateLastSessionSignOut();
}

// A sign-in state passed here is still recorded, so a following setLoginStatus() with the same
// value finds no change and starts nothing.
void CalendarDataManager::setLoginStatusForLogOut(std::int64_t status) {
    if (!changeState(status)) return;
    updateLastSessionSignOut();
}

void CalendarDataManager::updateLastSessionSignOut() {
    auto record = configDefine();
    if (!record) return;
    // Reads the live state, so it must run after changeState(). With the sign-in screen showing,
    // states 0 and 2 give true and 1 gives false; without that screen the result is false.
    record->setLastSessionSignOut(loginStatus_.load() != kSignedInOnline &&
                                  commonAppDelegate::isLoginViewStatus());
    keepSetting(*record);
}

void CalendarDataManager::requestFinished(const Command& command) {
    if (!command) return;
    // A thumbnail that arrived goes to the screen that shows it, then leaves the list whatever
    // its result.
    if (command->userInfo() == kThumbnailDownloadUserInfo && command->commandRes() == 1) {
        ThumbnailDelivery::deliver(command);
    }
    // Taken only after the delivery above: a screen that calls a getter of this manager while
    // receiving its thumbnail would otherwise deadlock.
    std::lock_guard lock(lock_);
    auto it = std::find(toDoArray_.begin(), toDoArray_.end(), command);
    // Removes one matching entry. A command that was never listed is ignored, and one added twice
    // stays in the list once.
    if (it != toDoArray_.end()) toDoArray_.erase(it);
}

void CalendarDataManager::changeMemoViewController() {
    if (auto delegate = commonAppDelegate::object()) delegate->changeMemoViewController();
}

void CalendarDataManager::logicChatViewController() {
    if (auto delegate = commonAppDelegate::object()) delegate->logicChatViewController();
}

// ------------------------------------------------------------------------------------------------
// Paths

std::string CalendarDataManager::getDocumentName(const std::string& name) {
    return ns::appendingPathComponent(Path::documentDirectory(), name);
}

// Answers a path whose parent folder exists, but says nothing about whether the file itself is
// there.
std::optional<std::string> CalendarDataManager::getDocumentNameForOffLine(
    const std::optional<std::string>& serverPath) {
    auto local = Path::getOffLineLocalPath(serverPath);
    if (!local) return std::nullopt;
    const std::string parent = ns::deletingLastPathComponent(*local);
    bool isDirectory = false;
    // Both tests matter: a plain file standing where the parent should be also counts as existing,
    // and then the method goes on to try creating the folder.
    if (ns::FileManager::fileExists(parent, &isDirectory) && isDirectory) return local;
    // Mode 0700 gives access to the owner alone. A failed creation answers none, so a caller does
    // not get a path it cannot write under.
    if (!ns::FileManager::createDirectory(parent, true, mode_t(0700))) return std::nullopt;
    return local;
}

std::string CalendarDataManager::getResourceName(const std::string& name) {
    return ns::resourcesDirectory() + "/" + name;
}

// ------------------------------------------------------------------------------------------------
// Fields

std::shared_ptr<VarnholtCloudService> CalendarDataManager::cloudSrv() const {
    // The copied shared_ptr keeps the client alive for the caller even if the field is replaced
    // meanwhile.
    std::lock_guard lock(lock_);
    return cloudSrv_;
}

std::shared_ptr<ConfigInfo> CalendarDataManager::configDefine() const {
    std::lock_guard lock(lock_);
    return configDefine_;
}

std::vector<CalendarDataManager::Command> CalendarDataManager::toDoArray() const {
    // The answer is a snapshot: commands added or finished afterwards do not show in it, though
    // the commands it lists are the same objects.
    std::lock_guard lock(lock_);
    return toDoArray_;
}

// Add a command before it can finish. If requestFinished() runs first it finds nothing to remove,
// and the entry added afterwards stays.
void CalendarDataManager::addToDo(Command command) {
    std::lock_guard lock(lock_);
    toDoArray_.push_back(std::move(command));
}

// Generates a locked getter and setter per field. The lock covers one call, so reading a list,
// changing the copy and setting it back can overwrite another thread's update. List copies share
// their elements, which this lock does not protect. A type with a comma outside parentheses would
// be split into two macro arguments and needs an alias first.
#define MANAGER_GUARDED_FIELD(Type, getter, setter, member) \
    Type CalendarDataManager::getter() const {              \
        std::lock_guard lock(lock_);                        \
        return member;                                      \
    }                                                       \
    void CalendarDataManager::setter(Type v) {              \
        std::lock_guard lock(lock_);                        \
        member = std::move(v);                              \
    }

// FileList is qualified because the macro puts it before the getter's name as return type, where
// the class scope is not yet open.
MANAGER_GUARDED_FIELD(CalendarDataManager::FileList, fileArray, setFileArray, fileArray_)
MANAGER_GUARDED_FIELD(CalendarDataManager::FileList, shareFolderArray, setShareFolderArray, shareFolderArray_)
MANAGER_GUARDED_FIELD(CalendarDataManager::FileList, picArray, setPicArray, picArray_)
MANAGER_GUARDED_FIELD(std::shared_ptr<fileInformation>, copyingSourceFileInfo, setCopyingSourceFileInfo,
                      copyingSourceFileInfo_)
MANAGER_GUARDED_FIELD(std::optional<std::string>, currentBinderName, setCurrentBinderName, currentBinderName_)
MANAGER_GUARDED_FIELD(std::optional<std::string>, currentChatRoomFullPath, setCurrentChatRoomFullPath,
                      currentChatRoomFullPath_)
MANAGER_GUARDED_FIELD(std::optional<std::string>, chatContentLastRequestTime, setChatContentLastRequestTime,
                      chatContentLastRequestTime_)
MANAGER_GUARDED_FIELD(std::optional<std::string>, currentBranchDepartName, setCurrentBranchDepartName,
                      currentBranchDepartName_)
MANAGER_GUARDED_FIELD(std::optional<std::string>, currentBinderIDIndex, setCurrentBinderIDIndex,
                      currentBinderIDIndex_)
MANAGER_GUARDED_FIELD(std::shared_ptr<const FinderViewStyle>, currentFinderViewStyle,
                      setCurrentFinderViewStyle, currentFinderViewStyle_)
MANAGER_GUARDED_FIELD(std::shared_ptr<const BinderViewStyle>, currentBinderViewStyle,
                      setCurrentBinderViewStyle, currentBinderViewStyle_)
MANAGER_GUARDED_FIELD(std::shared_ptr<const ui::Image>, currentImage, setCurrentImage, currentImage_)
MANAGER_GUARDED_FIELD(std::shared_ptr<ui::ViewController>, informationViewController,
                      setInformationViewController, informationViewController_)

#undef MANAGER_GUARDED_FIELD

void CalendarDataManager::setFinderView(const std::shared_ptr<ui::ViewController>& v) {
    std::lock_guard lock(lock_);
    finderView_ = v;
}

std::shared_ptr<ui::ViewController> CalendarDataManager::sendingView() const {
    std::lock_guard lock(lock_);
    // Turns the weak reference into an owning one for the caller; null when no screen was set or
    // it is already gone.
    return sendingView_.lock();
}

void CalendarDataManager::setSendingView(const std::shared_ptr<ui::ViewController>& v) {
    std::lock_guard lock(lock_);
    sendingView_ = v;
}

std::shared_ptr<ui::ViewController> CalendarDataManager::finderView() const {
    // Asked anew on each call, without lock_, since nothing of this object is read; null when
    // there is no application delegate.
    auto delegate = commonAppDelegate::object();
    return delegate ? delegate->shareTabScreen() : nullptr;
}
