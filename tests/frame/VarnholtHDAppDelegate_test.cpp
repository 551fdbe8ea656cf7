// The application delegate driven through the application's life: launch, the first screen,
// the registered defaults, becoming active (automatic sign-in), resigning, the background and
// the foreground, the idle sign-out across the background and a relaunch, memory warnings, the
// orientations and the consent dialog. Against the emulator on loopback, on the test clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "Classes/data/AppConfig.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/KeyChainSave.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/VarnholtCloudService.h"
#include "Classes/frame/AutoSignOutTimer.h"
#include "Classes/frame/FinderScreen.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VHViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/ProgramFiles.h"
#include "platform/foundation/SettingsFile.h"
#include "platform/foundation/StringFormat.h"
#include "Classes/frame/UserPassViewController.h"
#include "platform/uikit/controllers/ApplicationMain.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/ImageView.h"
#include "tests/frame/AppDelegateTestSupport.h"

namespace frametest {
namespace {

std::shared_ptr<TessaraAlertView> findConsentDialog(ui::View& root) {
    for (const auto& view : root.subviews()) {
        if (auto dialog = std::dynamic_pointer_cast<TessaraAlertView>(view);
            dialog && dialog->tag() == VarnholtHDAppDelegate::kConsentDialogTag)
            return dialog;
        if (auto inner = findConsentDialog(*view)) return inner;
    }
    return nullptr;
}

double killDateOf(const ConfigInfo& record) {
    auto text = record.dateAppKill();
    return text ? ns::doubleValue(*text) : 0;
}

TEST_F(AppDelegateTest, FirstLaunchShowsTheSplashAndWritesTheDefaults) {
    launch();
    auto defaults = ns::UserDefaults::standardUserDefaults();
    // The sign-in screen is the state of a first launch, and written so.
    EXPECT_TRUE(app->isLoginView());
    EXPECT_EQ(defaults->objectForKey("isLoginView"), ns::Value(true));
    EXPECT_EQ(defaults->stringForKey("settings_version_key"), BrandSettings::shared()->bundleVersion());
    // The bundle's defaults answer for keys nobody set; the emulator's address set by the
    // settings keeps precedence.
    EXPECT_EQ(defaults->stringForKey("ServerIP_key"), "127.0.0.1");
    EXPECT_EQ(defaults->stringForKey("ServerPort_key"), std::to_string(server->server().port()));
    EXPECT_EQ(defaults->stringForKey("ProxyIP_key"), "");
    EXPECT_FALSE(defaults->objectForKey("ProxyPass_key").isString());
    EXPECT_TRUE(defaults->objectForKey("UseProxy_key").isNull());
    // The installation identifier is created once, kept in the keychain and in the configuration.
    const auto uuid = KeyChainSave::readUUID();
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->size(), 36u);
    EXPECT_EQ(app->config()->baseUUID(), uuid);
    // The process-wide objects and the first screen: the splash over the main window.
    EXPECT_EQ(appDelegate, app);
    EXPECT_EQ(commonAppDelegate::object(), app);
    ASSERT_TRUE(app->window());
    EXPECT_EQ(app->window()->rootViewController(), app->varnholtSplitViewController);
    EXPECT_EQ(commonAppDelegate::rootview(), app->varnholtSplitViewController->view());
    EXPECT_TRUE(splashShown());
    EXPECT_EQ(app->loginView->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(app->userIdView->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_FALSE(app->isShowLogin());
    EXPECT_TRUE(app->activeDate());
    // The launch image went when the splash was up.
    for (const auto& view : app->varnholtSplitViewController->view()->subviews())
        EXPECT_FALSE(view->frame() == cg::Rect(0, 0, 1024, 768) && dynamic_cast<ui::ImageView*>(view.get()));

    // Becoming active with nobody signed in starts no sign-in.
    ui::ApplicationDriver::becomeActive();
    settle();
    EXPECT_EQ(app->autoLoginStatus(), 2);
    EXPECT_EQ(posted[VarnholtHDAppDelegate::kDidBecomeActiveNotification], 1);
    EXPECT_FALSE(StorageServiceLogic::isLogining());
    EXPECT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedOut);

    ui::ApplicationDriver::resignActive();
    EXPECT_EQ(posted[VarnholtHDAppDelegate::kWillResignActiveNotification], 1);
    ui::ApplicationDriver::enterBackground();
    ui::TestInput::wait(30);
    const double beforeForeground = ns::now();
    ui::ApplicationDriver::enterForeground();
    EXPECT_GE(app->activeDate()->secondsSince1970, beforeForeground);

    // The data manager's file browser is the folder tab's own screen, not a registered one.
    auto manager = app->calDataManger();
    manager->setFinderView(std::make_shared<ui::ViewController>());
    auto finder = std::dynamic_pointer_cast<TabScreenViewController>(manager->finderView());
    ASSERT_TRUE(finder);
    EXPECT_EQ(finder->rightTabKind(), AppConfig::kRightTabSharedFiles);
    EXPECT_EQ(finder, app->varnholtSplitViewController->tabVCRight()->viewControllers().at(
                          app->varnholtSplitViewController->shareTabIndex().value()));

    // A second launch registers the defaults again and keeps the identifier.
    launch();
    EXPECT_EQ(KeyChainSave::readUUID(), uuid);
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->stringForKey("ProxyIP_key"), "");
    EXPECT_TRUE(splashShown());
}

// Behind the sign-in splash the main window's columns (the tab controllers' views and their
// selected screens) are loaded on the turn after the first frame, not before it; with a saved
// account the first frame is the main window and they are there at once.
TEST_F(AppDelegateTest, TheMainWindowsColumnsComeAfterTheFirstFrameOnlyBehindTheSignInSplash) {
    // Records at each frame whether the columns are loaded and placed; ends after two frames.
    class FrameProbe : public ui::ApplicationHost {
    public:
        explicit FrameProbe(std::shared_ptr<VarnholtHDAppDelegate> delegate) : delegate_(std::move(delegate)) {}
        void update() override {
            const auto split = delegate_->varnholtSplitViewController;
            columnsAtFrame.push_back(split && split->tabVCRight()->isViewLoaded() &&
                                     split->secondaryViewController() == split->tabVCRight());
            if (columnsAtFrame.size() == 2) ui::exitApplication(0);
        }
        bool waitForEvents(double) override { return true; }
        std::vector<bool> columnsAtFrame;

    private:
        std::shared_ptr<VarnholtHDAppDelegate> delegate_;
    };
    const auto runTwoFrames = [this] {
        quit();
        ui::ApplicationDriver::reset();
        ns::UserDefaults::standardUserDefaults()->synchronize();
        ns::UserDefaults::resetStandardUserDefaults();
        ns::ProtectedStore::resetDefaultStore();
        app = makeDelegate();
        FrameProbe host(app);
        EXPECT_EQ(ui::applicationMain(app, host), 0);
        return host.columnsAtFrame;
    };

    EXPECT_EQ(runTwoFrames(), (std::vector<bool>{false, true})) << "first launch: the sign-in splash first";
    EXPECT_TRUE(splashShown());
    saveAccount();
    EXPECT_EQ(runTwoFrames(), (std::vector<bool>{true, true})) << "a saved account: the main window first";
    EXPECT_FALSE(splashShown());
}

TEST_F(AppDelegateTest, ASavedAccountSignsInWhenActiveAndTheIdleSignOutFollowsTheClock) {
    launch();
    saveAccount();

    // Relaunch: the saved account signs in 0.1 s after becoming active, no splash.
    launch();
    EXPECT_FALSE(app->isLoginView());
    EXPECT_FALSE(splashShown());
    ui::ApplicationDriver::becomeActive();
    EXPECT_EQ(app->autoLoginStatus(), 1);
    ASSERT_TRUE(waitForLoginStatus(CalendarDataManager::kSignedInOnline));
    settle();

    // The company's policy: automatic sign-out after 600 idle seconds; kept in the record.
    auto& center = ns::NotificationCenter::defaultCenter();
    center.post(AutoSignOutTimer::kAutoLogoutNotification, nullptr, ns::Value::dictionary({{"autoLogout", "1"}}));
    center.post(AutoSignOutTimer::kSessionExpireTimeNotification, nullptr,
                ns::Value::dictionary({{"expireTime", "600"}}));
    auto record = commonAppDelegate::configDefine();
    EXPECT_TRUE(record->isAutoSignOut());
    EXPECT_EQ(record->autoSignOutTimeOut(), 600);
    settle();
    auto timer = app->autoSignOutTimer;
    ASSERT_TRUE(timer->timerRunning());

    // A request at second 599 restarts the count at 600; the kill date moves with it.
    manualClock->setAutoAdvance(false);
    center.post(AutoSignOutTimer::kServerAccessCompletedNotification);
    for (int i = 0; i < 599; ++i) ui::TestInput::wait(1.0);
    EXPECT_EQ(timer->autoSignOutTimeLeft(), 1);
    center.post(AutoSignOutTimer::kServerAccessCompletedNotification);
    EXPECT_EQ(timer->autoSignOutTimeLeft(), 600);
    EXPECT_NEAR(killDateOf(*record), ns::now() + 600, 1.0);
    EXPECT_EQ(posted["autoSignOutTimeOver"], 0);

    // Inactive time does not tick, but it is subtracted on becoming active again: 700 s away
    // with 600 left signs the user out at once.
    ui::ApplicationDriver::resignActive();
    ui::ApplicationDriver::enterBackground();
    ui::TestInput::wait(700);
    EXPECT_EQ(timer->autoSignOutTimeLeft(), 600);
    ui::ApplicationDriver::becomeActive();
    EXPECT_EQ(posted["autoSignOutTimeOver"], 1);
    manualClock->setAutoAdvance(true);
    settle();
    EXPECT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_TRUE(splashShown());
    EXPECT_EQ(alertTitles(), std::vector<std::string>{ns::localizedString("message_enabled_time_not_enough_logout")});
}

// The idle policy of 5 seconds on a signed-in session in front, with only the test moving the clock.
class IdleSignOutTest : public AppDelegateTest {
protected:
    // Signed in online, or (without a network, the automatic sign-in failing) offline.
    void signInWithFiveIdleSeconds(std::int64_t state = CalendarDataManager::kSignedInOnline) {
        launch();
        saveAccount();
        // No idle policy yet: one left from an earlier round would sign out at the relaunch.
        auto record = commonAppDelegate::configDefine();
        record->setIsAutoSignOut(false);
        record->setDateAppKill(std::nullopt);
        ASSERT_TRUE(record->save());
        launch();
        if (state == CalendarDataManager::kSignedInOffline)
            ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
        ui::ApplicationDriver::becomeActive();
        ASSERT_TRUE(waitForLoginStatus(state));
        settle();
        auto& center = ns::NotificationCenter::defaultCenter();
        center.post(AutoSignOutTimer::kAutoLogoutNotification, nullptr, ns::Value::dictionary({{"autoLogout", "1"}}));
        center.post(AutoSignOutTimer::kSessionExpireTimeNotification, nullptr,
                    ns::Value::dictionary({{"expireTime", "5"}}));
        settle();
        ASSERT_TRUE(app->autoSignOutTimer->timerRunning());
        manualClock->setAutoAdvance(false);
    }
};

// The count running out while the application is in front: at exactly zero the time-over is
// posted once and the idle user is signed out, whether signed in online or offline.
TEST_F(IdleSignOutTest, TheCountReachingZeroWhileActivePostsOnceAndSignsOut) {
    for (const std::int64_t state : {CalendarDataManager::kSignedInOnline, CalendarDataManager::kSignedInOffline}) {
        SCOPED_TRACE(state == CalendarDataManager::kSignedInOnline ? "online" : "offline");
        posted["autoSignOutTimeOver"] = 0;
        signInWithFiveIdleSeconds(state);
        auto timer = app->autoSignOutTimer;
        ns::NotificationCenter::defaultCenter().post(AutoSignOutTimer::kServerAccessCompletedNotification);
        for (int i = 0; i < 4; ++i) ui::TestInput::wait(1.0);
        EXPECT_EQ(timer->autoSignOutTimeLeft(), 1);
        EXPECT_EQ(posted["autoSignOutTimeOver"], 0);
        ui::TestInput::wait(1.0);
        EXPECT_EQ(timer->autoSignOutTimeLeft(), 0);
        EXPECT_EQ(posted["autoSignOutTimeOver"], 1);
        ui::TestInput::wait(1.0);
        EXPECT_EQ(posted["autoSignOutTimeOver"], 1);
        manualClock->setAutoAdvance(true);
        settle();
        EXPECT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedOut);
        EXPECT_TRUE(splashShown());
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    }
}

// Each restart of the count writes the kill date into the settings record on disk, so that a
// relaunch after a crash while in front still signs out at the policy's deadline.
TEST_F(IdleSignOutTest, EachRestartOfTheCountWritesTheKillDateToDisk) {
    signInWithFiveIdleSeconds();
    auto timer = app->autoSignOutTimer;
    auto killDateOnDisk = [] {
        ConfigInfo stored;
        stored.load();
        return killDateOf(stored);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Some idle seconds first, so that a kill date left from before is off by them.
        ui::TestInput::wait(2.0);
        ns::NotificationCenter::defaultCenter().post(AutoSignOutTimer::kServerAccessCompletedNotification);
        EXPECT_EQ(timer->autoSignOutTimeLeft(), 5);
        EXPECT_NEAR(killDateOnDisk(), ns::now() + 5, 0.5);
    }
    manualClock->setAutoAdvance(true);
}

// Launch step 17: a relaunch after the stored kill date signs out before the window shows.
TEST_F(AppDelegateTest, ARelaunchAfterTheKillDateSignsOutAtOnce) {
    struct Case {
        const char* name;
        bool autoSignOut;
        std::optional<double> killDateFromNow;  // none: no kill date stored
        bool signedOut;
    };
    const Case cases[] = {
        {"passed", true, -10.0, true},
        {"not stored (counts as 1970)", true, std::nullopt, true},
        {"still ahead", true, 1e6, false},
        {"passed, automatic sign-out off", false, -10.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launch();
        saveAccount();
        auto record = commonAppDelegate::configDefine();
        record->setIsAutoSignOut(c.autoSignOut);
        record->setDateAppKill(c.killDateFromNow ? std::optional<std::string>(ns::format("%f", ns::now() + *c.killDateFromNow))
                                                 : std::nullopt);
        ASSERT_TRUE(record->save());

        launch();
        EXPECT_EQ(app->isShowLogin(), c.signedOut);
        EXPECT_EQ(splashShown(), c.signedOut);
        ui::ApplicationDriver::becomeActive();
        EXPECT_EQ(app->autoLoginStatus(), c.signedOut ? 2 : 1);
        settle();
        ui::ApplicationDriver::resignActive();
    }
}

// A relaunch after the kill date signs out, and what waited to be sent stays: a queued memo and
// a recording saved for the queue, bytes whole; nothing is sent while nobody is signed in, and
// the same account's next sign-in sends both and says so.
TEST_F(AppDelegateTest, ARelaunchAfterTheKillDateKeepsTheWaitingUploadsForTheNextSignIn) {
    namespace fs = std::filesystem;
    const emu::UserRef ann{"ACME", "ann"};
    server->tree().addFolder(ann, "/FOLDER/Notes");
    launch();
    saveAccount();
    launch();
    ui::ApplicationDriver::becomeActive();
    ASSERT_TRUE(waitForLoginStatus(CalendarDataManager::kSignedInOnline));
    // The memo waits (the sending stopped); a recording's Save was cut short before the queue
    // took it (the next start queues it).
    auto client = app->calDataManger()->cloudSrv();
    client->stopBatch();
    ASSERT_TRUE(client->batch()->waitUntilWorkerEnds(30));
    const std::string memoText = "what ann typed";
    auto memo = CommandFactory::makePutCommand(std::nullopt, std::string("/FILE/Notes/memo.txt"),
                                               std::make_shared<ns::Data>(memoText.begin(), memoText.end()));
    memo->setApplicationType(std::string("file"));
    memo->setPostOrPut(1);
    memo->inputParameter()->setDisplayName(std::string("memo.txt"));
    ASSERT_TRUE(client->addCommand(memo));
    const fs::path work = PathLocalStore::fullPathOfTempFile("", std::string(PathLocalStore::kCategoryCaf));
    const auto ann_ = client->sendingAccount();
    ASSERT_TRUE(ann_);
    ASSERT_TRUE(PersonalItems::rememberAccount(*ann_));
    std::ofstream(work / ("saved-@" + PersonalItems::accountTag(*ann_) + "@recording.caf"), std::ios::binary)
        << "recording of ann";
    // What lives on the device alone: the recorder's recording not saved, the annotations saved.
    const std::vector<std::pair<std::string, std::string>> onTheDevice = {
        {StorageServiceLogic::recorderWorkFile(), "unsaved recording of ann"},
        {PersonalItems::annotationSlot(*ann_), "annotations of ann"},
    };
    for (const auto& [file, bytes] : onTheDevice) std::ofstream(file, std::ios::binary) << bytes;
    const auto readWhole = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto record = commonAppDelegate::configDefine();
    record->setIsAutoSignOut(true);
    record->setDateAppKill(ns::format("%f", ns::now() - 10));
    ASSERT_TRUE(record->save());

    launch();
    ASSERT_TRUE(app->isShowLogin());
    ASSERT_TRUE(splashShown());
    // The fixture's storage client is made again after the start (for plain HTTP): it reads the
    // queue the start left on the disk, as the start's own client did.
    client = app->calDataManger()->cloudSrv();
    client->setQueueOwner(StorageServiceLogic::queueAccountOfSettings());
    client->readBatchQueueAndCommandHistory();
    ASSERT_EQ(client->getBatchCount(), 2u);
    // The recording's queued copy, and where it goes.
    std::string recordingCopy;
    std::string recordingRemote;
    std::string recordingName;
    for (const auto& entry : *client->batchQueue()) {
        auto command = CloudServiceCommand::read2Cmd(entry->realFileName());
        ASSERT_TRUE(command);
        if (command->inputParameter()->memoryData()) continue;
        recordingCopy = command->inputParameter()->usableLocalFileName().value_or("");
        recordingRemote = command->inputParameter()->remoteFileName().value_or("");
        recordingName = entry->displayName().value_or("");
    }
    ASSERT_FALSE(recordingRemote.empty());
    const std::string recordingFolder = fs::path(recordingRemote).parent_path().string();
    ASSERT_TRUE(recordingFolder.starts_with("/FILE"));
    server->tree().addFolder(ann, "/FOLDER" + recordingFolder.substr(5));
    std::ifstream copy(recordingCopy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), std::istreambuf_iterator<char>()), "recording of ann");
    StorageServiceLogic::startBatch(true);
    EXPECT_TRUE(serveUntil([&] { return !client->batch()->isWorkerAlive(); }));
    EXPECT_EQ(client->getBatchCount(), 2u) << "nothing is sent while nobody is signed in";
    EXPECT_FALSE(server->tree().content(ann, "/FILE/Notes/memo.txt"));
    for (const auto& [file, bytes] : onTheDevice) EXPECT_EQ(readWhole(file), bytes) << file;

    // ann signs in again.
    ui::ScreenInspector::clearAlertLog();
    StorageServiceLogic::setisLogining(true);
    const std::int64_t signedIn = StorageServiceLogic::commonLogin(false);
    StorageServiceLogic::setisLogining(false);
    ASSERT_EQ(signedIn, 1);
    EXPECT_TRUE(serveUntil([&] { return client->getBatchCount() == 0 && !client->batch()->isWorkerAlive(); }));
    EXPECT_EQ(server->tree().content(ann, "/FILE/Notes/memo.txt"), memoText);
    EXPECT_EQ(server->tree().content(ann, recordingRemote), "recording of ann");
    const std::string keptAndSent =
        ns::localizedFormat("message_upload_kept_uploads_sent", std::int64_t{2},
                            "memo.txt, " + StorageServiceLogic::uploadNamesAsKnown({recordingName}).front());
    std::vector<std::string> said;
    serveUntil([&] {
        said.clear();
        for (const auto& alert : ui::ScreenInspector::presentedAlerts()) said.push_back(alert.info.message);
        return std::count(said.begin(), said.end(), keptAndSent) > 0;
    });
    EXPECT_EQ(std::count(said.begin(), said.end(), keptAndSent), 1) << testing::PrintToString(said);
    for (const auto& [file, bytes] : onTheDevice) EXPECT_EQ(readWhole(file), bytes) << file;
}

// What an older version left without an account (its recorder's recording, its annotations) is
// never deleted. It becomes the account's at the first sign-in after the start that found it
// only where that is unambiguous: the settings at that start name that account and nothing of
// another account waits. Otherwise it stays as it was, and the person is told once.
TEST_F(AppDelegateTest, ItemsAnEarlierVersionLeftGoToTheSettingsAccountOnlyWhereUnambiguous) {
    namespace fs = std::filesystem;
    server = std::make_unique<resttest::TreeServer>(
        home_.path(), emu::Options{}, std::vector<std::pair<std::string, std::string>>{{"ann", "pw-1"}, {"bob", "pw-2"}});
    const auto readWhole = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string told = ns::localizedString("message_items_of_earlier_version_kept");
    const auto timesTold = [&] {
        std::size_t n = 0;
        for (const auto& alert : ui::ScreenInspector::presentedAlerts()) n += alert.info.message == told ? 1 : 0;
        return n;
    };
    struct Row {
        const char* how;
        bool bobsRecordingWaits;
        bool bobSignsInFirst;
        bool adopted;
    };
    for (const Row& row : {Row{"ann's settings, nothing else", false, false, true},
                           Row{"bob's recording waits", true, false, false},
                           Row{"bob signs in first", false, true, false}}) {
        SCOPED_TRACE(row.how);
        launch();
        saveAccount();
        const QueueAccount ann{"ACME", "ann", StorageServiceLogic::queueAccountOfSettings().server};
        const QueueAccount bob{"ACME", "bob", ann.server};
        const std::string oldRecording = PersonalItems::recorderWorkFile(std::nullopt);
        const std::string oldAnnotations = PersonalItems::annotationSlot(std::nullopt);
        std::ofstream(oldRecording, std::ios::binary) << "recording of an earlier version";
        std::ofstream(oldAnnotations, std::ios::binary) << "annotations of an earlier version";
        if (row.bobsRecordingWaits) {
            ASSERT_TRUE(PersonalItems::rememberAccount(bob));
            std::ofstream(PersonalItems::recorderWorkFile(bob), std::ios::binary) << "bob's voice";
        }

        launch();
        if (row.bobSignsInFirst) saveAccount("ACME", "bob", "pw-2");
        StorageServiceLogic::setisLogining(true);
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        StorageServiceLogic::setisLogining(false);
        settle();
        const QueueAccount& signedIn = row.bobSignsInFirst ? bob : ann;
        if (row.adopted) {
            EXPECT_EQ(readWhole(PersonalItems::recorderWorkFile(ann)), "recording of an earlier version");
            EXPECT_EQ(readWhole(PersonalItems::annotationSlot(ann)), "annotations of an earlier version");
            EXPECT_FALSE(fs::exists(oldRecording));
            EXPECT_FALSE(fs::exists(oldAnnotations));
            EXPECT_EQ(timesTold(), 0u);
        } else {
            EXPECT_EQ(readWhole(oldRecording), "recording of an earlier version");
            EXPECT_EQ(readWhole(oldAnnotations), "annotations of an earlier version");
            EXPECT_FALSE(fs::exists(PersonalItems::annotationSlot(signedIn)));
            if (!row.bobsRecordingWaits) {
                EXPECT_FALSE(fs::exists(PersonalItems::recorderWorkFile(signedIn)));
            }
            EXPECT_TRUE(serveUntil([&] { return timesTold() > 0; }));
            EXPECT_EQ(timesTold(), 1u);
            // Told once: a later start with them still there says nothing again, and keeps them.
            EXPECT_EQ(StorageServiceLogic::commonLogout(), 1);
            launch();
            EXPECT_EQ(timesTold(), 0u);
            EXPECT_EQ(readWhole(oldRecording), "recording of an earlier version");
        }
        if (row.bobsRecordingWaits) {
            EXPECT_EQ(readWhole(PersonalItems::recorderWorkFile(bob)), "bob's voice");
        }
        (void)StorageServiceLogic::commonLogout();
        for (const auto& file : {oldRecording, oldAnnotations, PersonalItems::recorderWorkFile(ann),
                                 PersonalItems::annotationSlot(ann), PersonalItems::recorderWorkFile(bob),
                                 PersonalItems::annotationSlot(bob)})
            fs::remove(file);
    }
}

TEST_F(AppDelegateTest, ResigningSavesTheRecordAndTheQueueForTheNextLaunch) {
    launch();
    // A new installation: both columns, the layout metrics beside the left column.
    auto record = commonAppDelegate::configDefine();
    EXPECT_EQ(record->leftRightMode(), -1);
    EXPECT_FALSE(app->hideFlag());
    EXPECT_EQ(app->varnholtSplitViewController->displayMode(),
              ui::SplitViewControllerDisplayMode::AllVisible);
    ASSERT_TRUE(app->calDataManger()->currentFinderViewStyle());
    EXPECT_EQ(app->calDataManger()->currentFinderViewStyle()->styleType(), 0);
    ASSERT_TRUE(app->calDataManger()->currentBinderViewStyle());
    EXPECT_EQ(app->calDataManger()->currentBinderViewStyle()->binderViewWidth(), 381);
    record->setLeftRightMode(0);
    ui::ApplicationDriver::becomeActive();
    ui::ApplicationDriver::resignActive();
    launch();
    EXPECT_EQ(commonAppDelegate::configDefine()->leftRightMode(), 0);
    // leftRightMode 0: the right panel alone, with the full-width metrics.
    EXPECT_TRUE(app->hideFlag());
    EXPECT_EQ(app->varnholtSplitViewController->displayMode(),
              ui::SplitViewControllerDisplayMode::PrimaryHidden);
    EXPECT_TRUE(app->varnholtSplitViewController->leftTabBar()->isHidden());
    EXPECT_EQ(app->calDataManger()->currentFinderViewStyle()->styleType(), 1);
    EXPECT_EQ(app->calDataManger()->currentBinderViewStyle()->binderViewWidth(), 703);
}

// A recording whose Save the last run did not live to hand over (marked saved in the recorder's
// work folder, before its name was chosen) is queued by the application's own start, under the
// name of its time, into the recorder's folder, as the account its mark names, and the person is
// told; the work folder goes. A mark of no account (an older version's) is sent to nobody: its
// file is kept in the not-sent folder, said.
TEST_F(AppDelegateTest, TheStartQueuesARecordingKeptFromAKilledSave) {
    namespace fs = std::filesystem;
    launch();
    const QueueAccount account = StorageServiceLogic::queueAccountOfSettings();
    ASSERT_TRUE(PersonalItems::rememberAccount(account));
    const fs::path work = PathLocalStore::fullPathOfTempFile("", std::string(PathLocalStore::kCategoryCaf));
    std::ofstream(work / ("saved-@" + PersonalItems::accountTag(account) + "@recording.caf"), std::ios::binary)
        << "recording r";
    std::ofstream(work / "saved-recording.caf", std::ios::binary) << "recording of nobody";
    ui::ScreenInspector::clearAlertLog();
    launch();

    // The queue as the start left it on the disk: its command files.
    const fs::path queueFolder =
        PathLocalStore::fullPathOfTempFile("", std::string(CloudServiceCommand::kQueueCategory), false);
    std::vector<std::shared_ptr<CloudServiceCommand>> queued;
    for (const auto& item : fs::directory_iterator(queueFolder)) {
        if (item.path().extension() != ".cmd") continue;
        auto command = CloudServiceCommand::read2Cmd(item.path().string());
        ASSERT_TRUE(command) << item.path();
        queued.push_back(command);
    }
    ASSERT_EQ(queued.size(), 1u);
    auto in = queued[0]->inputParameter();
    const std::string name = in->displayName().value_or("");
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{14}_\d{3}\.caf)"))) << name;
    EXPECT_TRUE(in->remoteFileName().value_or("").ends_with("/" + name)) << in->remoteFileName().value_or("");
    std::ifstream copy(in->usableLocalFileName().value_or(""), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), std::istreambuf_iterator<char>()), "recording r");
    EXPECT_FALSE(fs::exists(work));
    std::vector<std::string> messages;
    for (const auto& alert : ui::ScreenInspector::presentedAlerts()) messages.push_back(alert.info.message);
    EXPECT_NE(std::find(messages.begin(), messages.end(), ns::localizedFormat("message_upload_save_completed", name)),
              messages.end())
        << testing::PrintToString(messages);
    EXPECT_TRUE(sameAccount(queued[0]->queuedBy(), account));
    std::ifstream legacy(fs::path(CloudService::notSentFolder()) / "recording.caf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(legacy), std::istreambuf_iterator<char>()),
              "recording of nobody");
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        ns::localizedFormat("message_upload_account_unknown_set_aside", CloudService::notSentFolder(),
                                            "recording.caf")),
              messages.end())
        << testing::PrintToString(messages);
}

// What the start says while it clears the last run's work files, before it has a window, is
// shown once the window is up, not lost: here, that the recorder's unsaved recording was kept
// (the recorder offers it), with the recording left whole where the recorder finds it.
TEST_F(AppDelegateTest, WhatTheStartSaysBeforeItsWindowIsShown) {
    namespace fs = std::filesystem;
    const fs::path work = PathLocalStore::fullPathOfTempFile("", std::string(PathLocalStore::kCategoryCaf));
    std::ofstream(work / "temprecord.caf", std::ios::binary) << "recording k";
    std::ofstream(work / "other.tmp", std::ios::binary) << "work";
    launch();

    std::ifstream kept(work / "temprecord.caf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "recording k");
    EXPECT_FALSE(fs::exists(work / "other.tmp"));
    std::vector<std::string> messages;
    for (const auto& alert : ui::ScreenInspector::presentedAlerts()) messages.push_back(alert.info.message);
    EXPECT_NE(std::find(messages.begin(), messages.end(), ns::localizedString("message_recording_kept_unsaved")),
              messages.end())
        << testing::PrintToString(messages);
}

// Settings the start cannot read (the preferences, the settings record) are kept aside, and the
// person reads once, after the window is up, what was reset and where each damaged file is kept.
TEST_F(AppDelegateTest, SettingsThatCannotBeReadAreSaidOnceWithWhereTheyAreKept) {
    namespace fs = std::filesystem;
    // A new process: nothing told yet, and no listener until the delegate sets its own.
    ns::DamagedFiles::setListener(nullptr);
    ns::DamagedFiles::resetForTesting();
    const std::string preferences =
        ns::UserDefaults::preferencesDirectory() + "/" + ns::UserDefaults::applicationDomain() + ".plist";
    const std::string record = Path::pathOfConfigEntity(ConfigInfo::kEntityName, true);
    for (const auto& path : {preferences, record}) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << "\x01 not a settings file <";
    }
    ns::UserDefaults::resetStandardUserDefaults();
    launch();

    std::vector<std::string> messages;
    for (const auto& alert : ui::ScreenInspector::presentedAlerts()) messages.push_back(alert.info.message);
    for (const auto& path : {preferences, record}) {
        const auto copies = ns::DamagedFiles::copiesOf(path);
        ASSERT_EQ(copies.size(), 1u) << path;
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [&](const std::string& m) { return m.find(copies[0]) != std::string::npos; }),
                  1)
            << testing::PrintToString(messages);
    }
    // The start's own setting is written into a new preferences file beside the copy.
    EXPECT_TRUE(fs::is_regular_file(preferences));

    launch();
    for (const auto& alert : ui::ScreenInspector::presentedAlerts())
        EXPECT_EQ(alert.info.message.find(ns::DamagedFiles::kInfix), std::string::npos) << alert.info.message;
    ns::DamagedFiles::setListener(nullptr);
}

// Entering the background hands the recorder hook the screen presented over the main window, or
// nothing when none is.
TEST_F(AppDelegateTest, EnteringTheBackgroundHandsTheRecorderHookThePresentedScreen) {
    EmptyFrameSlots slots;
    launch();
    auto split = app->varnholtSplitViewController;
    ASSERT_TRUE(split);
    if (auto shown = split->presentedViewController()) shown->dismissViewController(false);
    settle();
    std::vector<std::shared_ptr<ui::ViewController>> given;
    FrameHooks::setRecorderBackgroundHook([&given](const std::shared_ptr<ui::ViewController>& presented) {
        EXPECT_TRUE(ns::RunLoop::isMainThread());
        given.push_back(presented);
    });

    ui::ApplicationDriver::enterBackground();
    ui::ApplicationDriver::enterForeground();
    settle();
    if (auto shown = split->presentedViewController()) shown->dismissViewController(false);
    settle();
    auto sheet = std::make_shared<VHViewController>();
    split->presentViewController(sheet, false);
    settle();
    ui::ApplicationDriver::enterBackground();

    EXPECT_EQ(given, (std::vector<std::shared_ptr<ui::ViewController>>{nullptr, sheet}));
}

TEST_F(AppDelegateTest, MemoryWarningsAlertBelowSixMebibytesOnly) {
    launch();
    ui::ApplicationDriver::becomeActive();
    settle();
    ui::ScreenInspector::clearAlertLog();
    freeMemory = 6291456;
    ui::ApplicationDriver::memoryWarning();
    settle();
    EXPECT_TRUE(alertTitles().empty());
    freeMemory = 6291455;
    ui::ApplicationDriver::memoryWarning();
    settle();
    ASSERT_EQ(alertTitles(), std::vector<std::string>{ns::localizedString("word_memory_not_enough")});
    EXPECT_EQ(ui::ScreenInspector::presentedAlerts()[0].info.message,
              ns::localizedString("message_please_run_this_app_again"));
}

// A missing part of the program (reported by the platform from any thread, the first time it
// matters) is put before the person in an alert, once.
TEST_F(AppDelegateTest, AMissingPartOfTheProgramIsSaidInAnAlertOnce) {
    ns::ProgramFiles::resetReportsForTesting();
    launch();
    ui::ApplicationDriver::becomeActive();
    settle();
    ui::ScreenInspector::clearAlertLog();
    std::thread([] {
        ns::ProgramFiles::reportMissing("module", "Photo titles can be neither read nor saved.");
    }).join();
    ns::ProgramFiles::reportMissing("module", "Photo titles can be neither read nor saved.");
    settle();
    ASSERT_EQ(alertTitles(), std::vector<std::string>{ns::localizedString("title_program_part_missing")});
    EXPECT_EQ(ui::ScreenInspector::presentedAlerts()[0].info.message, "Photo titles can be neither read nor saved.");
    ns::ProgramFiles::setMissingListener(nullptr);
    ns::ProgramFiles::resetReportsForTesting();
}

TEST_F(AppDelegateTest, OrientationsAreLandscapeUnlessAPopoverOrViewerAllowsTurning) {
    launch();
    auto& application = ui::Application::sharedApplication();
    auto config = app->config();
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(application, nullptr), 24u);
    config->setIsOpenUIPopoverController(true);
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(application, nullptr), 30u);
    config->setIsOpenUIPopoverController(false);
    config->setIsAllowScreenOrientation(true);
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(application, nullptr), 30u);
}

TEST_F(AppDelegateTest, TheConsentDialogHoldsTheSignInUntilAgreedAndDisagreeingEndsTheProcess) {
    launch();
    saveAccount();
    // The brand asks for the consent: its switch is set on the configuration that the launch
    // makes, before the first screen is chosen (the launch writes "isLoginView" in between).
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::ObserverToken consentSwitch(center, center.addObserver(ns::UserDefaults::kDidChangeNotification,
                                                              [this](const ns::Notification&) {
                                                                  if (!app) return;
                                                                  if (auto c = app->config())
                                                                      c->setEnablePersonalConfidentialInfo(true);
                                                              }));
    launch();
    consentSwitch.reset();
    ASSERT_TRUE(app->config()->enablePersonalConfidentialInfo());
    EXPECT_TRUE(splashShown());
    auto dialog = findConsentDialog(*app->window());
    ASSERT_TRUE(dialog) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(dialog->buttonTitles(), (std::vector<std::string>{ns::localizedString("agree_personal_confidential_info"),
                                                                ns::localizedString("disagree_personal_confidential_info")}));

    // Becoming active starts no sign-in but leaves it to the answer.
    ui::ApplicationDriver::becomeActive();
    EXPECT_EQ(app->autoLoginStatus(), 1);
    EXPECT_TRUE(app->config()->willAutoLogin());
    ui::TestInput::wait(1.0);
    EXPECT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedOut);

    // Agreeing is kept in the record; the splash closes and the sign-in runs.
    app->tessaradialogButtonTouchUpInside(*dialog, 0);
    // The sign-in's requests wait on the test clock in real time, so the clock may run far ahead
    // while they are in flight: the screens are settled once the sign-in is through.
    EXPECT_TRUE(waitForLoginStatus(CalendarDataManager::kSignedInOnline));
    settle();
    EXPECT_TRUE(commonAppDelegate::configDefine()->personalConfidentialInfoShowed());
    EXPECT_FALSE(findConsentDialog(*app->window()));
    EXPECT_FALSE(splashShown());
    EXPECT_FALSE(exitStatus);

    // With the splash gone, a forced sign-out is no longer dropped: it signs out and brings the
    // splash back.
    EXPECT_FALSE(app->loginSplashPresented());
    ns::NotificationCenter::defaultCenter().post("NotificationUserDisabled");
    settle();
    EXPECT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_TRUE(splashShown());
    EXPECT_TRUE(app->loginSplashPresented());

    // Disagreeing ends the process with status 0.
    app->showPersonalConfidentialInfoDialog();
    settle();
    dialog = findConsentDialog(*app->window());
    ASSERT_TRUE(dialog);
    app->tessaradialogButtonTouchUpInside(*dialog, 1);
    EXPECT_EQ(exitStatus, 0);
}


TEST_F(AppDelegateTest, TheIdleTimerFollowsThePolicyAndPostsOnlyWhileSignedIn) {
    launch();
    ui::ApplicationDriver::becomeActive();
    settle();
    auto timer = app->autoSignOutTimer;
    auto record = commonAppDelegate::configDefine();
    auto& center = ns::NotificationCenter::defaultCenter();

    // No idle period received: requests keep the count at no limit and write no kill date.
    center.post(AutoSignOutTimer::kServerAccessCompletedNotification);
    EXPECT_EQ(timer->autoSignOutTimeLeft(), AutoSignOutTimer::kNoLimit);
    EXPECT_FALSE(record->dateAppKill());
    EXPECT_FALSE(timer->timerRunning());

    center.post(AutoSignOutTimer::kAutoLogoutNotification, nullptr, ns::Value::dictionary({{"autoLogout", "1"}}));
    center.post(AutoSignOutTimer::kSessionExpireTimeNotification, nullptr, ns::Value::dictionary({{"expireTime", "5"}}));
    settle();
    EXPECT_TRUE(timer->timerRunning());
    // An idle period below 1 while running is ignored: the previous one stays.
    center.post(AutoSignOutTimer::kSessionExpireTimeNotification, nullptr, ns::Value::dictionary({{"expireTime", "0"}}));
    EXPECT_EQ(timer->autoSignOutTimeOut(), 5);
    EXPECT_EQ(record->autoSignOutTimeOut(), 5);

    // Inactive time does not tick. (A request of the data managers that ends meanwhile restarts
    // the count: it is counted, and then the count may only have risen.)
    std::atomic<int> accesses{0};
    ns::ObserverToken countAccesses(center, center.addObserver(AutoSignOutTimer::kServerAccessCompletedNotification,
                                                               [&](const ns::Notification&) { ++accesses; }));
    const auto left = timer->autoSignOutTimeLeft();
    ui::ApplicationDriver::resignActive();
    for (int i = 0; i < 3; ++i) ui::TestInput::wait(1.0);
    if (accesses == 0) {
        EXPECT_EQ(timer->autoSignOutTimeLeft(), left);
    } else {
        EXPECT_GE(timer->autoSignOutTimeLeft(), left);
    }
    ui::ApplicationDriver::becomeActive();

    // At zero while signed out nothing is posted.
    center.post(AutoSignOutTimer::kServerAccessCompletedNotification);
    // The tick is a repeating timer that, like any, skips the fires a jump of the clock passed
    // over (other threads waiting on the test clock move it ahead): wait for the count to run out.
    for (int i = 0; i < 30 && timer->autoSignOutTimeLeft() > 0; ++i) ui::TestInput::wait(1.0);
    EXPECT_LE(timer->autoSignOutTimeLeft(), 0);
    EXPECT_EQ(posted["autoSignOutTimeOver"], 0);

    // "autoLogout" "0": the tick stops; requests still restart the count.
    center.post(AutoSignOutTimer::kAutoLogoutNotification, nullptr, ns::Value::dictionary({{"autoLogout", "0"}}));
    EXPECT_FALSE(timer->timerRunning());
    EXPECT_FALSE(record->isAutoSignOut());
    center.post(AutoSignOutTimer::kServerAccessCompletedNotification);
    EXPECT_EQ(timer->autoSignOutTimeLeft(), 5);
    for (int i = 0; i < 3; ++i) ui::TestInput::wait(1.0);
    EXPECT_EQ(timer->autoSignOutTimeLeft(), 5);
}

TEST_F(AppDelegateTest, ASettingsFileChangeSignsOutAndTakesTheNewServerOver) {
    launch();
    saveAccount();
    launch();
    const std::string port = std::to_string(server->server().port());
    const auto path = (home_.path() / "settings.conf").string();
    auto writeSettings = [&](const std::string& serverPort, const std::string& extra) {
        std::ofstream(path, std::ios::trunc) << "ServerIP_key = 127.0.0.1\nServerPort_key = " << serverPort
                                             << "\nLoginServerIP_key = 127.0.0.1\nLoginServerPort_key = " << port
                                             << "\n" << extra;
    };
    writeSettings(port, "");
    auto specifiers = ns::SettingsFile::readBundle(ns::SettingsFile::bundleRootPlistPath());
    ASSERT_TRUE(specifiers);
    auto settingsFile = ns::SettingsFile::create(path, *specifiers, ns::UserDefaults::standardUserDefaults());
    ASSERT_TRUE(settingsFile->load());
    ui::ApplicationDriver::becomeActive();
    ASSERT_TRUE(waitForLoginStatus(CalendarDataManager::kSignedInOnline));
    settle();
    ui::ScreenInspector::clearAlertLog();
    auto storageConfig = commonAppDelegate::cloudSrv()->storage()->config();

    // The proxy password alone while the proxy is off changes nothing.
    writeSettings(port, "ProxyPass_key = secret\n");
    ASSERT_TRUE(settingsFile->load());
    settle();
    EXPECT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedInOnline);
    // Nor does a write of the application's own.
    app->setCommonStandardUserDefaultsObject(ns::Value("1"), "ServerPort_key");
    settle();
    EXPECT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedInOnline);
    app->setCommonStandardUserDefaultsObject(ns::Value(port), "ServerPort_key");
    EXPECT_TRUE(alertTitles().empty());

    // A new storage server port while signed in: signed out on the old server, told, taken to
    // the splash; the storage client uses the new address.
    writeSettings("9", "");
    ASSERT_TRUE(settingsFile->load());
    settle();
    EXPECT_EQ(storageConfig->connectUrl(), "http://127.0.0.1:9");
    EXPECT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_TRUE(splashShown());
    EXPECT_EQ(alertTitles(), std::vector<std::string>{ns::localizedString("message_address_info_changed") +
                                                      ns::localizedString("message_log_out")});

    // The same at the splash: taken over and told, no second sign-out.
    ui::ScreenInspector::clearAlertLog();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok"))) << ui::ScreenInspector::describeScreen();
    settle();
    ui::ScreenInspector::clearAlertLog();
    writeSettings("10", "");
    ASSERT_TRUE(settingsFile->load());
    settle();
    EXPECT_EQ(storageConfig->connectUrl(), "http://127.0.0.1:10");
    EXPECT_TRUE(splashShown());
    EXPECT_EQ(alertTitles(), std::vector<std::string>{ns::localizedString("message_address_info_changed")});
}

// The folder tab's screen as the browser is to the frame: it takes finished thumbnails.
class ThumbnailTakingScreen : public FinderScreen {
public:
    TabKind tabKind() const override { return TabKind::Folder; }
    bool savesThumbnails() const override { return true; }
    void saveThumbnailImage(const std::shared_ptr<CloudServiceCommand>& command) override { saved.push_back(command); }
    std::vector<std::shared_ptr<CloudServiceCommand>> saved;
};

TEST_F(AppDelegateTest, FinishedThumbnailsGoToTheSelectedRightScreenWhenItTakesThem) {
    auto screen = std::make_shared<ThumbnailTakingScreen>();
    VarnholtHDSplitViewController::setFolderScreenFactory([screen] { return screen; });
    launch();
    VarnholtHDSplitViewController::setFolderScreenFactory(nullptr);
    auto split = app->varnholtSplitViewController;
    const auto folderTab = split->shareTabIndex();
    ASSERT_TRUE(folderTab);
    auto manager = app->calDataManger();
    auto finish = [&](std::int64_t userInfo, std::int64_t result) {
        auto command = std::make_shared<CloudServiceCommand>();
        command->setUserInfo(userInfo);
        command->setCommandRes(result);
        manager->addToDo(command);
        manager->requestFinished(command);
        return command;
    };
    // Another tab shown: the thumbnail only leaves the list.
    split->clickVHTabBarView(1, *folderTab == 0 ? 1 : 0);
    finish(CalendarDataManager::kThumbnailDownloadUserInfo, 1);
    EXPECT_TRUE(screen->saved.empty());
    EXPECT_TRUE(manager->toDoArray().empty());
    // The folder tab shown: the successful thumbnail download reaches it, nothing else does.
    split->clickVHTabBarView(1, static_cast<std::int64_t>(*folderTab));
    const auto arrived = finish(CalendarDataManager::kThumbnailDownloadUserInfo, 1);
    finish(CalendarDataManager::kThumbnailDownloadUserInfo, 5);
    finish(0, 1);
    EXPECT_EQ(screen->saved, std::vector<std::shared_ptr<CloudServiceCommand>>{arrived});
    EXPECT_TRUE(manager->toDoArray().empty()) << "every finished command leaves the list";
}

}  // namespace
}  // namespace frametest
