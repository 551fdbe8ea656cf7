// VarnholtHDAppDelegate: start-up, the application events, the orientations and the consent
// dialog.
#include "Classes/frame/UnsavedWork.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/FrameHooks.h"

#include <cmath>

#include "Classes/data/AppConfig.h"
#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/DescriptionBuilder.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/KeyChainSave.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/VarnholtCloudService.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SignInAlerts.h"
#include "Classes/frame/AlertViewSync.h"
#include "Classes/frame/AutoSignOutTimer.h"
#include "Classes/frame/ConfigViewController.h"
#include "Classes/frame/CreateDeviceIDViewController.h"
#include "Classes/frame/LoginViewController.h"
#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/frame/TabScreenViewController.h"
#include "Classes/frame/UserPassViewController.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/frame/VHPasswordChange.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/ProgramFiles.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SettingsFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

constexpr unsigned kAllOrientationsMask = 30;
constexpr unsigned kLandscapeMask = 24;

bool isEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

// The brand requires the consent and it has not been given yet.
bool consentPending() {
    auto config = commonAppDelegate::config();
    auto record = commonAppDelegate::configDefine();
    return config && config->enablePersonalConfidentialInfo() && record && !record->personalConfidentialInfoShowed();
}

}  // namespace

// ------------------------------------------------------------------ observers

void VarnholtHDAppDelegate::observe(const char* name, void (VarnholtHDAppDelegate::*handler)(const ns::Notification&)) {
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<VarnholtHDAppDelegate> weak = weak_from_this();
    observers_.emplace_back(center, center.addObserver(name, [weak, handler](const ns::Notification& n) {
                                if (auto self = weak.lock()) ((*self).*handler)(n);
                            }));
}

void VarnholtHDAppDelegate::observe(const char* name, std::function<void()> handler) {
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<VarnholtHDAppDelegate> weak = weak_from_this();
    observers_.emplace_back(center, center.addObserver(name, [weak, handler](const ns::Notification&) {
                                if (auto self = weak.lock()) handler();
                            }));
}

// ------------------------------------------------------------------ start-up

void VarnholtHDAppDelegate::commonInit() {
    auto self = shared_from_this();
    appDelegate = self;
    commonAppDelegate::setObject(self);

    passwordChange = std::make_shared<VHPasswordChange>();
    auto config = std::make_shared<OemConfig>();
    setConfig(config);
    KeyChainSave::setOemKeyChainDataBase(config->oemKeyChainDataBase());
    config->setBaseUUID(KeyChainSave::readOrCreateUUID());

    setSettings(std::make_shared<Settings>());
    autoSignOutTimer = AutoSignOutTimer::create();

    if (startsBackgroundLoops()) {
        startAutoLogin();
        ns::Thread::detach([weak = weak_from_this(), control = loopControl_] { offlineLogLoop(weak, control); },
                           "offline-log-upload");
    }

    observe("autoSignOutTimeOver", &VarnholtHDAppDelegate::onAutoSignOutTimeOver);
    observe("NotificationUserDisabled", &VarnholtHDAppDelegate::onNotificationUserDisabled);
    // What a sign-out nobody chose kept of the screens opens again at its account's sign-in.
    observe(StorageServiceLogic::kNotificationAccountSignedIn,
            [this] { UnsavedWork::reopenKeptWork(varnholtSplitViewController); });
    observe(Settings::kDisableShareChanged, &VarnholtHDAppDelegate::doDisableShare);
    observe(Settings::kUpdateRightTabBar, [this] { updateRightTabBarOnMainThread2(); });
    // "NOTIFICATION_STATUS_WILL_REFRESH", with the push and document observers.
    addPushAndDocumentObservers();
}

bool VarnholtHDAppDelegate::didFinishLaunchingWithOptions(ui::Application& application, const ns::Value& options) {
    // The string tables follow the preferred language; records describe themselves with their
    // secrets masked; the data layer's alerts are the frame's.
    applyPreferredLanguage();
    DescriptionBuilder::installForStorageClient();
    // Held while the sign-in form signs in (SignInAlerts.h).
    SignInAlerts::installAsStorageAlerts();
    // The data layer's questions: those with several buttons (the file opening's copy and lock
    // questions), the two-button overwrite question, and the overlay of the same-name listing.
    StorageServiceLogic::setSyncQuestionHook(
        [](const StorageServiceLogic::SyncQuestion& question, StorageServiceLogic::QuestionAnswer answer) {
            AlertViewSync::createNewSyncAlertView(question.title, question.message, std::move(answer),
                                                  question.buttons);
        });
    StorageServiceLogic::setQuestionHook(
        [](const StorageServiceLogic::Question& question, StorageServiceLogic::QuestionAnswer answer) {
            auto shared = std::make_shared<StorageServiceLogic::QuestionAnswer>(std::move(answer));
            AlertView::alertWithTitle(question.title, question.message, question.confirmButton,
                                      [shared] { (*shared)(0); }, question.cancelButton,
                                      [shared] { (*shared)(-1); });
        });
    StorageServiceLogic::setActivityHooks([] { commonAppDelegate::showActivitor(); },
                                          [] { commonAppDelegate::hideActivitor(); });
    // A missing part of the program (the picture metadata module, the PDF checker) is said to the
    // person the first time it matters, besides the error stream: what would otherwise be lost
    // without a word (a photo's title, a PDF that does not open).
    ns::ProgramFiles::setMissingListener([](const std::string&, const std::string& message) {
        AlertView::alertWithTitle(ns::localizedString("title_program_part_missing"), message);
    });
    // A file of the home that could not be read (the settings, the protected store, the offline
    // index ...) was kept aside and started afresh: said once, what was reset and where the file
    // is kept, also when it was read before this (the preferences of the language above).
    ns::DamagedFiles::setListener([](const std::string& message) {
        AlertView::alertWithTitle(ns::localizedString("title_damaged_file_kept"), message);
    });

    registPushNotification(application);
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(ns::Value(BrandSettings::shared()->bundleVersion()), kSettingsVersionKey);
    defaults->synchronize();
    removeAllThumbnailImageNames();
    PathLocalStore::deleteBinTempFiles();

    commonInit();

    observe(ns::UserDefaults::kDidChangeNotification, &VarnholtHDAppDelegate::checkSetting);
    observe("USE_CACHE_CHANGE", &VarnholtHDAppDelegate::updateUseCache);
    observe("DISABLE_CALENDAR", &VarnholtHDAppDelegate::updateDisableCalendar);
    observe("DISABLE_PHONE_BOOK_AND_GROUP", &VarnholtHDAppDelegate::updateDisablePhoneBookAndGroup);
    observe("DISABLE_TV_OUT", &VarnholtHDAppDelegate::updateDisableTvOut);
    observe("DISABLE_ALBUM", &VarnholtHDAppDelegate::updateDisableAlbum);
    observe("DISABLE_MEMO", &VarnholtHDAppDelegate::updateDisableMemo);
    observe("DISABLE_RECORDER", &VarnholtHDAppDelegate::updateDisableRecorder);
    observe("PUBLISH_RESULT", &VarnholtHDAppDelegate::showPublishResult);
    // "LOGIN_STATUS_CHANGED" and "NotificationPushUnregistInfo" came with the push and document
    // observers above.
    observe("DISABLE_OFFLINE", &VarnholtHDAppDelegate::updateDisableOffline);
    observe("DISABLE_OFFLINE_MYFOLDER", &VarnholtHDAppDelegate::updateDisableOfflineMyFolder);
    observe("DISABLE_OFFLINE_SHAREFOLDER", &VarnholtHDAppDelegate::updateDisableOfflineShareFolder);
    observe("DISABLE_USECACHE_EXPIRE", &VarnholtHDAppDelegate::updateDisableUsecacheExpire);

    // Uploads of the signed-in person queued for another server: the person chooses.
    StorageServiceLogic::setOtherServerQuestion([](const std::string& question, std::function<void(bool)> answer) {
        AlertView::alertWithTitle(ns::localizedString("title_upload_queue"), question,
                                  ns::localizedString("button_send_uploads_here"), [answer] { answer(true); },
                                  ns::localizedString("button_keep_uploads_aside"), [answer] { answer(false); });
    });
    registerDefaultsFromSettingsBundle();
    // A save that the last run ended in the middle of keeps its file (a recording lies in a work
    // folder until it is moved into the queue, marked saved from the moment Save is pressed);
    // the recorder's unsaved recording is kept for the recorder; every other work file goes.
    StorageServiceLogic::clearTemporaryStoreAtStart();
    RestStorageServiceAdaptor::removeLeftListingFiles();

    auto manager = CalendarDataManager::create();
    setCalDataManger(manager);
    autoSignOutTimer->initAutoSignOut();
    // The layout with the left column shown, until the window restores the last run's layout.
    const std::int64_t shownStyle = FinderViewStyle::kBesideLeftColumn;
    manager->setCurrentFinderViewStyle(std::make_shared<const FinderViewStyle>(shownStyle));
    manager->setCurrentBinderViewStyle(std::make_shared<const BinderViewStyle>(shownStyle));

    loginView = std::make_shared<LoginViewController>();
    loginView->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    userIdView = std::make_shared<UserPassViewController>();
    userIdView->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    createDeviceIDView = std::make_shared<CreateDeviceIDViewController>();
    createDeviceIDView->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);

    const ns::Value storedIsLoginView = defaults->objectForKey(kIsLoginViewKey);
    setIsLoginView(storedIsLoginView.isNull() ? true : storedIsLoginView.boolValue());
    setActiveDate(ns::Date::now());

    // The one offline settings screen of the process, shown as a form sheet over the main window.
    offLineSetView_ = OfflineSettingsScreen::make();
    if (offLineSetView_) {
        if (auto controller = offLineSetView_->offlineSettingsController())
            controller->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    }
    configViewController = std::make_shared<ConfigViewController>();
    configViewController->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    setIsShowLogin(false);

    // A relaunch after the idle deadline signs out at once.
    auto record = commonAppDelegate::configDefine();
    if (record && record->isAutoSignOut()) {
        const auto killText = record->dateAppKill();
        const double killDate = killText ? ns::doubleValue(*killText) : 0;
        if (killDate < ns::Date::now().secondsSince1970) {
            forceLogout();
            setIsShowLogin(true);
        }
    }

    // Behind the full-screen sign-in splash the main window's columns are not seen: their screens
    // are loaded after the first frame, so that the sign-in screen comes first.
    const bool splash = needsSplashAtLaunch();
    auto window = std::make_shared<ui::Window>(VHCommonUI::getMainScreenBounds());
    varnholtSplitViewController = VarnholtHDSplitViewController::create(splash);
    window->setRootViewController(varnholtSplitViewController);
    window->setBackgroundColor(ui::Color::black());
    setWindow(window);
    window->makeKeyAndVisible();

    showFirstScreen(splash);
    // What the clean-up above said (a recording kept, a save that waits) shows now.
    VHCommonUI::showAlertsAskedBeforeTheWindow();
    if (auto client = manager->cloudSrv()) {
        // The queue is the account's the settings name (a queue file that names no account is
        // theirs); it is sent at once only when that account's session resumes without the
        // sign-in screens, else from its next sign-in.
        const QueueAccount account = StorageServiceLogic::queueAccountOfSettings();
        client->setQueueOwner(account);
        if (!splash) client->setSendingAccount(account);
        client->readBatchQueueAndCommandHistory();
    }
    // A recording whose Save the last run did not live to hand over is queued now.
    StorageServiceLogic::queueRecordingsKeptAtStart();
    // What an older version left without an account: kept, and given to the settings' account
    // at its sign-in only where nothing else makes it ambiguous.
    StorageServiceLogic::takeStockOfEarlierVersionItems();
    resetLayout();
    if (consentPending()) showPersonalConfidentialInfoDialog();

    if (options.isDictionary() && options.contains(ui::ApplicationLaunchOptionsRemoteNotificationKey))
        handleRemoteNotif(options[ui::ApplicationLaunchOptionsRemoteNotificationKey]);

    if (isLoginView()) {
        ns::dispatch::globalAsync([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->sendPushUnregistInfo();
        });
    }
    return true;
}

void VarnholtHDAppDelegate::registerDefaultsFromSettingsBundle() {
    std::map<std::string, std::optional<std::string>> values;
    if (auto specifiers = ns::SettingsFile::readBundle(ns::SettingsFile::bundleRootPlistPath())) {
        for (const auto& specifier : *specifiers) {
            for (const auto& key : settingsBundleKeys()) {
                if (specifier.key != key) continue;
                if (specifier.defaultValue.isNull())
                    values[key] = std::nullopt;
                else
                    values[key] = specifier.defaultValue.stringValue();
            }
        }
    }
    std::string serverIP = values["ServerIP_key"].value_or("");
    std::string serverPort = values["ServerPort_key"].value_or("");
    std::string loginIP = values["LoginServerIP_key"].value_or("");
    std::string loginPort = values["LoginServerPort_key"].value_or("");
    if (auto config = this->config()) config->filterServerIP(serverIP, serverPort, loginIP, loginPort);
    // What the brand filter leaves empty stays unregistered, as an absent value does.
    auto setFiltered = [&](const char* key, const std::string& value) {
        values[key] = value.empty() ? std::nullopt : std::optional<std::string>(value);
    };
    setFiltered("ServerIP_key", serverIP);
    setFiltered("ServerPort_key", serverPort);
    setFiltered("LoginServerIP_key", loginIP);
    setFiltered("LoginServerPort_key", loginPort);

    ns::Value::Dictionary registered;
    for (const auto& key : settingsBundleKeys()) {
        if (values[key]) registered[key] = ns::Value(*values[key]);
    }
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->registerDefaults(registered);
    defaults->synchronize();
}

bool VarnholtHDAppDelegate::needsSplashAtLaunch() const {
    auto record = commonAppDelegate::configDefine();
    if (!record) return true;
    return isEmpty(record->userName()) || isEmpty(record->userPass()) || isEmpty(record->companyCode()) ||
           record->lastSessionSignOut() || isLoginView() || isShowLogin() || consentPending();
}

void VarnholtHDAppDelegate::showFirstScreen(bool splash) {
    if (!splash || !varnholtSplitViewController) return;
    auto splashController = loginSplash();
    if (!splashController) return;
    // The launch image covers the main window until the splash is up.
    launchImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("Default-Landscape"));
    launchImageView_->setFrame({0, 0, 1024, 768});
    launchImageView_->setBackgroundColor(ui::Color::black());
    varnholtSplitViewController->view()->addSubview(launchImageView_);
    std::weak_ptr<VarnholtHDAppDelegate> weak = weak_from_this();
    setLoginSplashPresented(true);
    varnholtSplitViewController->presentViewController(splashController, false, [weak] {
        auto self = weak.lock();
        if (!self || !self->launchImageView_) return;
        self->launchImageView_->removeFromSuperview();
        self->launchImageView_.reset();
    });
}

void VarnholtHDAppDelegate::resetLayout() {
    auto split = varnholtSplitViewController;
    if (!split) return;
    auto config = this->config();
    auto record = commonAppDelegate::configDefine();
    const bool rightOnlyAtFirst = config && config->showRightPanelOnlyInitially();
    if (!rightOnlyAtFirst && record && record->leftRightMode() != 0) {
        split->setPreferredDisplayMode(ui::SplitViewControllerDisplayMode::AllVisible);
        split->setMinimumPrimaryColumnWidth(VarnholtHDSplitViewController::kLeftColumnWidth);
        split->setMaximumPrimaryColumnWidth(VarnholtHDSplitViewController::kLeftColumnWidth);
        split->setPresentsWithGesture(false);
        setHideFlag(false);
    } else {
        initShowRightPanelOnly();
    }
}

void VarnholtHDAppDelegate::initShowRightPanelOnly() {
    if (!varnholtSplitViewController) return;
    setHideFlag(true);
    varnholtSplitViewController->shiftToLeft(false);
}

std::shared_ptr<OfflineEngine> VarnholtHDAppDelegate::offlineEngine() const {
    auto manager = calDataManger();
    return manager ? manager->offlineThread() : nullptr;
}

// ------------------------------------------------------------------ application events

void VarnholtHDAppDelegate::applicationDidBecomeActive(ui::Application& application) {
    (void)application;
    StorageServiceLogic::setisLogining(true);
    auto manager = calDataManger();
    auto record = commonAppDelegate::configDefine();
    const auto state = manager ? manager->loginStatus() : CalendarDataManager::kSignedOut;
    const bool noAutoLogin = !manager || !record || manager->noNeedRefresh() || record->lastSessionSignOut() ||
                             state == CalendarDataManager::kSignedInOnline ||
                             state == CalendarDataManager::kSignedInOffline || isEmpty(record->companyCode()) ||
                             isEmpty(record->userName()) || isEmpty(record->userPass()) || isLoginView() ||
                             isShowLogin();
    setAutoLoginStatus(noAutoLogin ? 2 : 1);
    if (!noAutoLogin) {
        if (consentPending()) {
            if (auto config = this->config()) config->setWillAutoLogin(true);
        } else {
            std::weak_ptr<VarnholtHDAppDelegate> weak = weak_from_this();
            ns::RunLoop::main().performAfter(0.1, [weak] {
                if (auto self = weak.lock()) self->doLogin();
            });
        }
    } else {
        receiveFromOtherApp();
        if (manager) manager->setNoNeedRefresh(false);
        if (varnholtSplitViewController) {
            if (auto screen = varnholtSplitViewController->selectedRightScreen()) {
                screen->showPasteBtn();
                screen->updateSearchStatus();
            }
        }
    }
    ns::NotificationCenter::defaultCenter().post(kDidBecomeActiveNotification);
    StorageServiceLogic::setisLogining(false);
}

void VarnholtHDAppDelegate::applicationWillResignActive(ui::Application& application) {
    (void)application;
    ns::NotificationCenter::defaultCenter().post(kWillResignActiveNotification);
    if (auto client = cloudSrv()) client->writeBatchQueueAndCommandHistory();
    if (auto record = commonAppDelegate::configDefine()) keepSetting(*record);
}

void VarnholtHDAppDelegate::applicationDidEnterBackground(ui::Application& application) {
    (void)application;
    // The job records are saved as they stand; a recorder presented over the main window resets
    // its recording.
    if (auto engine = offlineEngine()) {
        engine->setIsLockScreen(true);
        engine->saveJobToDiskHoldingLock();
    }
    FrameHooks::runBackgroundHooks(varnholtSplitViewController ? varnholtSplitViewController->presentedViewController()
                                                               : nullptr);
}

void VarnholtHDAppDelegate::applicationWillEnterForeground(ui::Application& application) {
    if (application.applicationState() == ui::ApplicationState::Inactive) return;
    if (varnholtSplitViewController) {
        if (auto screen = varnholtSplitViewController->selectedRightScreen()) screen->isTurnOffFromTime();
    }
    setActiveDate(ns::Date::now());
    if (!isLoginView()) {
        if (offLineSetView_) offLineSetView_->startUpdateALLDataThread();
        auto record = commonAppDelegate::configDefine();
        if (record && record->enableNotification() && storedPushToken()) registerStoredPushToken();
    } else {
        sendPushUnregistInfo();
    }
}

void VarnholtHDAppDelegate::applicationDidReceiveMemoryWarning(ui::Application& application) {
    (void)application;
    const std::uint64_t available = freeMemoryBytes ? freeMemoryBytes() : 0;
    if (available >= kLowMemoryBytes) return;
    // A running folder download stops at its next file.
    if (auto engine = offlineEngine()) engine->setIsMemoryShort(true);
    AlertView::alertWithTitle(ns::localizedString("word_memory_not_enough"),
                              ns::localizedString("message_please_run_this_app_again"));
}

void VarnholtHDAppDelegate::applicationWillTerminate(ui::Application& application) {
    (void)application;
    // The offline mode's threads use objects that end with the process: none may outlive main().
    // The update check first (a download start would otherwise cancel it from the batch thread).
    if (offLineSetView_) offLineSetView_->cancelAndJoinWork();
    if (auto engine = offlineEngine()) engine->shutDown();
}

unsigned VarnholtHDAppDelegate::supportedInterfaceOrientationsForWindow(ui::Application& application,
                                                                       ui::Window* window) {
    (void)application;
    (void)window;
    auto config = this->config();
    if (config && (config->isOpenUIPopoverController() || config->isAllowScreenOrientation()))
        return kAllOrientationsMask;
    return kLandscapeMask;
}

// ------------------------------------------------------------------ consent dialog

void VarnholtHDAppDelegate::showPersonalConfidentialInfoDialog() {
    auto content = std::make_shared<ui::View>(cg::Rect{0, 0, 540, 180});
    content->setBackgroundColor(ui::Color::white());
    content->layer()->setCornerRadius(8);
    content->setClipsToBounds(true);

    auto title = VHLabel::createNewVHLabelBlackBig();
    title->setFrame({20, 10, 500, 30});
    title->setText(ns::localizedString("about_login_info"));
    title->setTextColor(ui::Color::black());
    title->setBackgroundColor(ui::Color::clear());
    title->setFont(ui::Font::boldSystemFont(14));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setDefaultBoundAfterTextSet(title->frame().size.width);
    content->addSubview(title);

    const ui::Font bodyFont = ui::Font::systemFont(12);
    const std::string text = ns::localizedString("review_personal_confidential_info") + "\n" +
                             ns::localizedString("review_terms_of_usage");
    const double textHeight =
        VHViewUtils::exeTextHeight(text, 490, bodyFont, ui::LineBreakMode::WordWrapping).height + 30;
    auto body = std::make_shared<ui::TextView>(cg::Rect{0, 0, 500, textHeight});
    body->setEditable(false);
    body->setScrollEnabled(false);
    body->setDataDetectorTypes(ui::DataDetectorTypes::All);
    body->setText(text);
    body->setFont(bodyFont);
    body->setTextColor(ui::Color::black());
    body->setBackgroundColor(ui::Color::clear());

    const double titleBottom = title->frame().origin.y + title->frame().size.height;
    const double scrollHeight = 536 - title->frame().size.height - 10;
    auto scroll = std::make_shared<ui::ScrollView>(cg::Rect{20, titleBottom, 500, scrollHeight});
    scroll->addSubview(body);
    scroll->setContentSize({500, textHeight});
    content->addSubview(scroll);
    content->setFrame({0, 0, 540, titleBottom + scrollHeight});

    auto dialog = std::make_shared<TessaraAlertView>();
    dialog->setBackgroundColor(ui::Color::white());
    dialog->setContainerView(content);
    dialog->setButtonTitles({ns::localizedString("agree_personal_confidential_info"),
                             ns::localizedString("disagree_personal_confidential_info")});
    dialog->setDelegate(weak_from_this());
    dialog->setTag(static_cast<int>(kConsentDialogTag));
    dialog->show(ui::Application::sharedApplication().statusBarOrientation());
}

void VarnholtHDAppDelegate::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    if (dialog.tag() == kConsentDialogTag) {
        if (buttonIndex == 0) {
            if (auto record = commonAppDelegate::configDefine()) {
                record->setPersonalConfidentialInfoShowed(true);
                keepSetting(*record);
            }
            auto config = this->config();
            if (config && config->willAutoLogin()) {
                auto splash = loginSplash();
                std::weak_ptr<VarnholtHDAppDelegate> weak = weak_from_this();
                // The splash is gone once the dismissal completes: from then on a forced sign-out
                // and the re-sign-in loop must see it gone.
                auto signIn = [weak] {
                    auto self = weak.lock();
                    if (!self) return;
                    self->setLoginSplashPresented(false);
                    self->doLogin();
                };
                if (splash && splash->presentingViewController()) {
                    splash->dismissViewController(true, signIn);
                } else {
                    signIn();
                }
            }
        } else if (buttonIndex == 1) {
            dialog.close();
            if (exitProcess) exitProcess(0);
            return;
        }
    }
    dialog.close();
}

std::shared_ptr<ui::ViewController> VarnholtHDAppDelegate::loginSplash() const {
    return loginView;
}
