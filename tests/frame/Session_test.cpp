// The session against the emulator on loopback: the automatic sign-in online and offline, the
// re-sign-in loop once the network is back, and the forced sign-out with what it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "Classes/frame/ConfigViewController.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/CreateDeviceIDViewController.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/frame/SignInAlerts.h"
#include "Classes/frame/TabScreenViewController.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "tests/CloudService/DownloadTestSupport.h"
#include "tests/frame/OfflineTestDoubles.h"
#include "tests/data/HeldWrite.h"
#include "tests/frame/SignInTestSupport.h"

namespace frametest {
namespace {

using ui::ScreenInspector;
namespace fs = std::filesystem;

class SessionTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        VarnholtHDAppDelegate::setloginStatusChecked(false);
        // The observers the start-up registers for the forced sign-out.
        auto& center = ns::NotificationCenter::defaultCenter();
        std::weak_ptr<VarnholtHDAppDelegate> weak = app;
        observers_.emplace_back(center, center.addObserver("NotificationUserDisabled", [weak](const ns::Notification& n) {
            if (auto a = weak.lock()) a->onNotificationUserDisabled(n);
        }));
        observers_.emplace_back(center, center.addObserver("autoSignOutTimeOver", [weak](const ns::Notification& n) {
            if (auto a = weak.lock()) a->onAutoSignOutTimeOver(n);
        }));
        // Saved credentials, the main window on screen, nobody signed in.
        record->setCompanyCode(std::string("ACME"));
        record->setUserName(std::string("ann"));
        record->setUserPass(std::string("pw-1"));
        record->setSavePasswordClient(true);
        makeSignInScreens();
        app->setIsLoginView(false);
        // The main window's connect request finished first, so the clock moves for the screens only.
        settle();
        drainGlobalQueues();
        settle();
    }
    void TearDown() override {
        app->stopAutoLogin();
        observers_.clear();
        VarnholtHDAppDelegate::setloginStatusChecked(false);
        SignInTest::TearDown();
    }

    // Turns the main run loop until pred holds (real time is bounded; work runs on other threads).
    static bool runUntil(const std::function<bool()>& pred) {
        for (int i = 0; i < 4000; ++i) {
            if (pred()) return true;
            ns::RunLoop::main().runOnce(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    // doLogin and its result applied.
    void autoSignIn() {
        app->doLogin();
        EXPECT_EQ(split->activityCount(), 1);
        ASSERT_TRUE(runUntil([this] { return split->activityCount() == 0; }));
        settle();
    }
    std::size_t requestsTo(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& r : server->server().requests()) n += r.path.find(prefix) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::string> alertTitles() const {
        std::vector<std::string> out;
        for (const auto& a : ScreenInspector::presentedAlerts()) out.push_back(a.info.title);
        return out;
    }
    void setOfflineUseDisabled() {
        manager->cloudSrv()->storage()->config()->setDisableOffline(1);
    }

    // ann and bob of company ACME.
    std::vector<std::pair<std::string, std::string>> serverUsers() const override {
        return {{"ann", "pw-1"}, {"bob", "pw-2"}};
    }

    // What an upload queued now sends: a memo from memory, or a recording handed over from a
    // work file (moved into the queue's copy, whose path the command then names).
    std::shared_ptr<CloudServiceCommand> queueMemo(const std::string& remote, const std::string& text) {
        auto command = CommandFactory::makePutCommand(std::nullopt, remote,
                                                      std::make_shared<ns::Data>(text.begin(), text.end()));
        command->setApplicationType(std::string("file"));
        command->setPostOrPut(1);
        command->inputParameter()->setDisplayName(fs::path(remote).filename().string());
        EXPECT_TRUE(manager->cloudSrv()->addCommand(command));
        return command;
    }
    std::shared_ptr<CloudServiceCommand> queueRecording(const std::string& remote, const std::string& bytes) {
        const std::string source = PathLocalStore::fullPathOfTempFile(fs::path(remote).filename().string(),
                                                                      std::string(PathLocalStore::kCategoryCaf));
        downloadtest::writeFile(source, bytes);
        auto command = CommandFactory::makePutCommand(source, remote, nullptr);
        command->setApplicationType(std::string("file"));
        command->setPostOrPut(1);
        command->inputParameter()->setDisplayName(fs::path(remote).filename().string());
        EXPECT_TRUE(manager->cloudSrv()->addCommandMovingFile(command, source));
        return command;
    }
    // What the device keeps for the account signed in, besides its uploads, as the screens make
    // it: a recording marked saved and kept for the queue, the recorder's unsaved recording and
    // the annotations saved on the device. Path and bytes of each.
    std::vector<std::pair<std::string, std::string>> keepOtherItemsOfSignedInAccount(const std::string& tag) {
        const auto account = manager->cloudSrv()->sendingAccount();
        EXPECT_TRUE(account);
        if (!account) return {};
        EXPECT_TRUE(PersonalItems::rememberAccount(*account));
        const std::string saved =
            (fs::path(PathLocalStore::fullPathOfTempFile("", std::string(PathLocalStore::kCategorySaved) + "/caf")) /
             ("saved-@" + PersonalItems::accountTag(*account) + "@recording-" + tag + ".caf"))
                .string();
        std::vector<std::pair<std::string, std::string>> items = {
            {saved, "saved recording " + tag},
            {StorageServiceLogic::recorderWorkFile(), "unsaved recording " + tag},
            {PersonalItems::annotationSlot(*account), "annotations " + tag},
        };
        for (const auto& [path, bytes] : items) downloadtest::writeFile(path, bytes);
        return items;
    }
    // Until the queue has nothing left it may send now and its worker has ended.
    bool queueWorkerDone() {
        auto client = manager->cloudSrv();
        return runUntil([&] { return client->getRunnableCount() == 0 && !client->batch()->isWorkerAlive(); });
    }
    // The upload queue's messages said so far.
    static std::vector<std::string> queueMessages() {
        std::vector<std::string> out;
        for (const auto& alert : NeighbourServices::recordedAlerts()) {
            if (alert.title == L("title_upload_queue")) out.push_back(alert.message.value_or(""));
        }
        return out;
    }
    // Every alert on screen answered with its first button, then the splash taken down, as the
    // person's next sign-in finds the main window.
    void backToTheMainWindow() {
        for (int i = 0; i < 10; ++i) {
            const auto alert = ScreenInspector::currentAlert();
            if (!alert || alert->buttonTitles().empty()) break;
            ASSERT_TRUE(ScreenInspector::tapButton(alert->buttonTitles().front()));
            settle();
        }
        splash->dismissViewController(false);
        app->setLoginSplashPresented(false);
        app->setIsLoginView(false);
        settle();
    }

    const emu::UserRef ann_{"ACME", "ann"};
    const emu::UserRef bob_{"ACME", "bob"};
    std::vector<ns::ObserverToken> observers_;
};

TEST_F(SessionTest, AutomaticSignInOnlineCompletesOnceAndShowsNoAlert) {
    resttest::NotificationRecorder toolBar({"updateToolBar"});

    autoSignIn();

    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    EXPECT_TRUE(ScreenInspector::presentedAlerts().empty());
    EXPECT_EQ(requestsTo("/Storage9/JOVPrivateStorage/account/"), 1u);
    // The left column screens complete the first online sign-in once per session.
    app->checkLoginStatus();
    app->checkLoginStatus();
    EXPECT_TRUE(split->loginCompleted());
    EXPECT_TRUE(VarnholtHDAppDelegate::loginStatusChecked());
    EXPECT_EQ(toolBar.entries().size(), 1u);
}

TEST_F(SessionTest, WithoutNetworkTheUserWorksOfflineAndTheLoopSignsInOnceTheNetworkIsBack) {
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    app->setHideFlag(true);

    autoSignIn();

    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOffline);
    EXPECT_FALSE(app->hideFlag());
    ASSERT_EQ(ScreenInspector::presentedAlerts().size(), 1u);
    EXPECT_EQ(ScreenInspector::presentedAlerts()[0].info.title, "Network Error");
    EXPECT_EQ(ScreenInspector::presentedAlerts()[0].info.message, "Can't connect to network.");
    ASSERT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
    settle();
    ScreenInspector::clearAlertLog();

    // The loop on its own thread (the manual clock lets its 5-second pauses pass at once):
    // while the network is away it keeps the user offline without a request or an alert.
    app->startAutoLogin();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOffline);
    EXPECT_EQ(requestsTo("/Storage9/JOVPrivateStorage/account/"), 0u);

    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    const bool online = runUntil([this] {
        return manager->loginStatus() == CalendarDataManager::kSignedInOnline && !StorageServiceLogic::isLogining();
    });
    app->stopAutoLogin();
    EXPECT_TRUE(online);
    EXPECT_TRUE(ScreenInspector::presentedAlerts().empty());
    EXPECT_GE(requestsTo("/Storage9/JOVPrivateStorage/account/"), 1u);
}

// The alerts that name the cause of a failed automatic sign-in, shown after the offline sign-in.
TEST_F(SessionTest, AFailedAutomaticSignInNamesItsCauseAndSignsInOffline) {
    struct Case {
        std::int64_t result;
        std::string title;    // none: no alert
        std::string message;
    };
    const Case cases[] = {
        {3, "Network Error", "Can't connect to network."},
        {4, "", ""},
        {13, L("title_storageserver_address_setting_error"), L("message_storageserver_address_setting_error")},
        {26, L("message_error_bad_requst_400"), ""},
        {27, L("message_network_error_ex_css"), ""},
        {2, L("title_authserver_address_setting_error"), L("message_authserver_address_setting_error")},
        {25, L("title_authserver_address_setting_error"), L("message_authserver_address_setting_error")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        manager->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
        ScreenInspector::clearAlertLog();
        app->doLoginResult(c.result);
        settle();
        EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOffline);
        const auto alerts = ScreenInspector::presentedAlerts();
        if (c.title.empty()) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].info.title, c.title);
        EXPECT_EQ(alerts[0].info.message, c.message);
        ASSERT_TRUE(ScreenInspector::tapButton(alerts[0].info.buttons.at(0).title));
        settle();
    }
}

// A login server that takes the automatic sign-in and holds it: the overlay's Cancel ends the wait
// at once and the session goes on offline, nothing said; the late answer changes nothing.
TEST_F(SessionTest, TheOverlaysCancelEndsTheAutomaticSignInWhichGoesOnOffline) {
    ScreenInspector::clearAlertLog();
    const auto held = datatest::cancelHeldWrite(server->server(), "GET", "/Storage9/JOVPrivateStorage/account/",
                                                [&] { app->doLogin(); });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the sign-in offers no Cancel";
    ASSERT_TRUE(runUntil([this] { return manager->loginStatus() == CalendarDataManager::kSignedInOffline; }));
    settle();
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    EXPECT_EQ(split->activityCount(), 0);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(datatest::alertsSince(held).empty());

    ASSERT_TRUE(datatest::answerLate(server->server(), held));
    settle();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOffline);
    EXPECT_TRUE(datatest::alertsSince(held).empty());
}

TEST_F(SessionTest, TheLoopSignsInOnlyWhenOfflineIdleAndAwayFromTheSplash) {
    struct Case {
        const char* name;
        std::int64_t state;
        bool splash;
        bool logining;
        bool changingPassword;
        bool tries;
    };
    const Case cases[] = {
        {"offline", CalendarDataManager::kSignedInOffline, false, false, false, true},
        {"online", CalendarDataManager::kSignedInOnline, false, false, false, false},
        {"signed out", CalendarDataManager::kSignedOut, false, false, false, false},
        {"splash presented", CalendarDataManager::kSignedInOffline, true, false, false, false},
        {"sign-in running", CalendarDataManager::kSignedInOffline, false, true, false, false},
        {"password change open", CalendarDataManager::kSignedInOffline, false, false, true, false},
    };
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->setLoginStatusForLogOut(c.state);
        app->setLoginSplashPresented(c.splash);
        StorageServiceLogic::setisLogining(c.logining);
        app->passwordChange->setIsPasswordChanging(c.changingPassword);

        EXPECT_EQ(app->autoLoginPass(), c.tries);

        EXPECT_EQ(StorageServiceLogic::isLogining(), c.logining);
        EXPECT_EQ(manager->loginStatus(), c.state);
        StorageServiceLogic::setisLogining(false);
        app->passwordChange->setIsPasswordChanging(false);
    }
    app->setLoginSplashPresented(false);
    EXPECT_TRUE(ScreenInspector::presentedAlerts().empty());
}

TEST_F(SessionTest, OfflineUseSwitchedOffSignsOutKeepingThePasswordAndStillNamesTheCause) {
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    setOfflineUseDisabled();

    autoSignIn();
    ASSERT_TRUE(runUntil([this] { return app->loginSplashPresented() && splash->presentingViewController(); }));
    settle();

    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_TRUE(app->isLoginView());
    EXPECT_TRUE(record->savePasswordClient());
    const auto titles = alertTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Network Error"), titles.end());
}

TEST_F(SessionTest, ARefusedUserIsSignedOutAndThePasswordIsNoLongerKept) {
    autoSignIn();
    ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);

    // Result 9 of the automatic sign-in, then the server's own refusal.
    for (const char* how : {"result 9", "KeyUserForbidden"}) {
        SCOPED_TRACE(how);
        record->setSavePasswordClient(true);
        if (std::string(how) == "result 9") {
            app->doLoginResult(9);
        } else {
            ns::NotificationCenter::defaultCenter().post("NotificationUserDisabled", nullptr,
                                                         ns::Value::dictionary({{"KeyUserForbidden", "1"}}));
        }
        ASSERT_TRUE(runUntil([this] { return splash->presentingViewController() != nullptr; }));
        settle();
        EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
        EXPECT_FALSE(record->savePasswordClient());
        // Back to the main window for the next round.
        splash->dismissViewController(false);
        app->setLoginSplashPresented(false);
        settle();
    }
}

TEST_F(SessionTest, AForcedSignOutAtTheSplashIsDropped) {
    app->setLoginSplashPresented(true);
    resttest::NotificationRecorder warned({"NotificationWillBeForcedLogout", "NOTIFICATION_DID_LOGOUT"});
    record->setSavePasswordClient(true);

    app->forceLogoutWithNotification(ns::Notification{"NotificationUserDisabled", nullptr, {},
                                                      ns::Value::dictionary({{"KeyNotExist", "1"}}), {}});
    for (int i = 0; i < 20; ++i) ns::RunLoop::main().runOnce(0.01);

    EXPECT_TRUE(warned.entries().empty());
    EXPECT_TRUE(record->savePasswordClient());
    EXPECT_FALSE(splash->presentingViewController());
}

TEST_F(SessionTest, IdleTimeOutClosesEveryScreenAndLeavesExactlyTheSignedOutState) {
    autoSignIn();
    ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    app->checkLoginStatus();
    ASSERT_TRUE(VarnholtHDAppDelegate::loginStatusChecked());

    // What a session leaves on disk and in memory.
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(ns::Value("ab12cd"), StorageServiceLogic::kPushTokenDefaultsKey);
    defaults->setObject(ns::Value("x"), "folderStrings");
    defaults->setObject(ns::Value("y"), "sharefolderStrings");
    const fs::path offline = PathLocalStore::fullPathOfFile("OffLineData");
    fs::create_directories(offline / "FOLDER");
    std::ofstream(offline / "FOLDER" / "a.txt") << "a";
    const fs::path temp = PathLocalStore::fullPathOfTempFile("t.txt", std::string("other"));
    std::ofstream(temp) << "t";
    const fs::path kept = PathLocalStore::fullPathOfTempFile("k.txt", std::string("do_not_delete_keep"));
    std::ofstream(kept) << "k";
    // A recording saved in a run that ended before it was queued, kept for the upload queue.
    const fs::path savedRecording = fs::path(PathLocalStore::fullPathOfTempFile(
                                        "", std::string(PathLocalStore::kCategorySaved) + "/caf")) /
                                    "saved-r.caf";
    std::ofstream(savedRecording) << "r";
    auto client = manager->cloudSrv();
    // An upload that waits (the sending stopped).
    stopUploadQueue();
    client->addCommand(CommandFactory::makeConnectCommand());
    ASSERT_EQ(client->getBatchCount(), 1u);
    ASSERT_TRUE(fs::exists(client->commandDataFilePath()));
    manager->setCopyingSourceFileInfo(std::make_shared<fileInformation>());
    app->setThumbnailImageName("/FILE/a", "thumb-a");
    app->setAutoLoginStatus(1);
    record->setDisableChat(0);
    record->setDisableBinder(0);
    record->setEnableNotification(1);

    // A dialog over a screen over the main window.
    auto lower = std::make_shared<VHViewController>();
    auto upper = std::make_shared<VHViewController>();
    split->presentViewController(lower, false);
    lower->presentViewController(upper, false);
    settle();
    ASSERT_EQ(upper->presentingViewController(), lower);

    resttest::NotificationRecorder posted(
        {"NotificationWillBeForcedLogout", "NOTIFICATION_DID_LOGOUT", "NOTIFICATION_UPDATE_RIGHT_TABBAR", "LOGIN_STATUS_CHANGED"});
    server->server().clearRequests();

    ns::NotificationCenter::defaultCenter().post("autoSignOutTimeOver");
    ASSERT_TRUE(runUntil([this] { return splash->presentingViewController() != nullptr; }));
    settle();

    // Screens: both closed, the splash up, the time-out alert with its OK (the person is signed
    // out already), saying the uploads kept when some wait.
    EXPECT_FALSE(lower->presentingViewController());
    EXPECT_FALSE(upper->presentingViewController());
    EXPECT_EQ(splash->presentingViewController(), split);
    EXPECT_TRUE(app->loginSplashPresented());
    bool timeOutAlert = false;
    for (const auto& a : ScreenInspector::presentedAlerts()) {
        if (a.info.title != L("message_enabled_time_not_enough_logout")) continue;
        timeOutAlert = a.info.buttonTitles() == std::vector<std::string>{L("alert_ok")};
        EXPECT_EQ(a.info.message, manager->cloudSrv()->getBatchCount() > 0 ? L("message_sign_out_uploads_kept") : "");
    }
    EXPECT_TRUE(timeOutAlert);

    // State.
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_TRUE(app->isLoginView());
    EXPECT_EQ(defaults->objectForKey("isLoginView"), ns::Value(true));
    EXPECT_EQ(app->autoLoginStatus(), 2);
    EXPECT_FALSE(VarnholtHDAppDelegate::loginStatusChecked());
    EXPECT_FALSE(manager->copyingSourceFileInfo());
    EXPECT_FALSE(app->thumbnailImageName("/FILE/a"));
    EXPECT_EQ(record->disableChat(), 1);
    EXPECT_EQ(record->disableBinder(), 1);
    EXPECT_EQ(record->enableNotification(), 0);
    EXPECT_FALSE(record->enableOfflineBriefCase());
    EXPECT_TRUE(record->disableOfflineBriefCase());
    EXPECT_TRUE(record->savePasswordClient());
    EXPECT_FALSE(client->forceStopFlag());

    // Files and defaults.
    EXPECT_FALSE(fs::exists(offline));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(kept));
    // The waiting upload and the saved recording stay for the account's next sign-in.
    EXPECT_TRUE(fs::exists(savedRecording));
    EXPECT_EQ(client->getBatchCount(), 1u);
    EXPECT_TRUE(fs::exists(client->commandDataFilePath()));
    EXPECT_TRUE(defaults->objectForKey("folderStrings").isNull());
    EXPECT_TRUE(defaults->objectForKey("sharefolderStrings").isNull());
    // The push token stays stored; the server was asked to forget it.
    EXPECT_EQ(defaults->stringForKey(StorageServiceLogic::kPushTokenDefaultsKey), "ab12cd");
    EXPECT_EQ(requestsTo("/UNTOKENREGIST/"), 1u);

    // Notifications: the warning first, the sign-out last of the session's.
    const auto entries = posted.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().name, "NotificationWillBeForcedLogout");
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    EXPECT_EQ(std::count(names.begin(), names.end(), "NOTIFICATION_DID_LOGOUT"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "NOTIFICATION_UPDATE_RIGHT_TABBAR"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "LOGIN_STATUS_CHANGED"), 1);

    // A new session completes its first online sign-in again.
    ASSERT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
    settle();
    splash->dismissViewController(false);
    app->setLoginSplashPresented(false);
    app->setIsLoginView(false);
    settle();
    resttest::NotificationRecorder toolBar({"updateToolBar"});
    autoSignIn();
    app->checkLoginStatus();
    EXPECT_EQ(toolBar.entries().size(), 1u);
}

// A forced sign-out over a sheet, a form sheet and an alert closes them all; an alert that comes
// up while the sign-out runs (a notice shown during the logout request) stays, and the splash
// follows once it has been answered instead of being dropped.
TEST_F(SessionTest, AForcedSignOutOverOpenScreensAndANewAlertStillEndsAtTheSplash) {
    autoSignIn();
    ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    auto sheet = std::make_shared<VHViewController>();
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    auto formSheet = std::make_shared<VHViewController>();
    formSheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    split->presentViewController(sheet, false);
    sheet->presentViewController(formSheet, false);
    AlertView::alertWithTitle(std::string("open alert"));
    settle();
    ASSERT_TRUE(formSheet->presentedViewController());

    // The notice arrives in the middle of the sign-out, after the screens were closed.
    auto& center = ns::NotificationCenter::defaultCenter();
    ns::ObserverToken notice(center, center.addObserver("LOGIN_STATUS_CHANGED", [](const ns::Notification&) {
        AlertView::alertWithTitle(std::string("notice during sign-out"));
    }));

    app->forceLogoutWithNotification(ns::Notification{"NotificationUserDisabled", nullptr, {}, {}, {}});
    ASSERT_TRUE(runUntil([this] { return manager->loginStatus() == CalendarDataManager::kSignedOut; }));
    settle();

    EXPECT_FALSE(sheet->presentingViewController());
    EXPECT_FALSE(formSheet->presentingViewController());
    auto alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "notice during sign-out");
    EXPECT_FALSE(splash->presentingViewController());
    EXPECT_EQ(split->queuedPresentationCount(), 1u);
    EXPECT_TRUE(app->loginSplashPresented());

    ASSERT_TRUE(ScreenInspector::tapButton(L("alert_ok")));
    settle();
    EXPECT_EQ(splash->presentingViewController(), split);
    EXPECT_EQ(split->queuedPresentationCount(), 0u);
    EXPECT_FALSE(ScreenInspector::currentAlert());
}

// The picker hook runs before the right screens let go of their thumbnails, the album hook after
// them and before the briefcase is emptied; both on the main thread while the session still
// stands, and the sign-out goes on after them.
TEST_F(SessionTest, SignOutRunsThePickerAndAlbumHooksAtTheirMoments) {
    EmptyFrameSlots slots;
    autoSignIn();
    ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    record->setDisableOfflineBriefCase(false);
    auto folder = split->rightScreen(*split->shareTabIndex());
    folder->clearHookLog();
    struct Seen {
        std::string hook;
        bool onMain;
        bool thumbnailsDropped;
        bool briefCaseOff;
        std::int64_t loginStatus;
    };
    std::vector<Seen> seen;
    auto look = [&](const std::string& hook) {
        const auto& log = folder->hookLog();
        seen.push_back({hook, ns::RunLoop::isMainThread(),
                        std::find(log.begin(), log.end(), "removeALLThumbnailManagerArray") != log.end(),
                        record->disableOfflineBriefCase(), manager->loginStatus()});
    };
    FrameHooks::setPickerSignOutHook([&] { look("picker"); });
    FrameHooks::setAlbumSignOutHook([&] { look("album"); });

    app->forceLogout();
    settle();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].hook, "picker");
    EXPECT_FALSE(seen[0].thumbnailsDropped);
    EXPECT_EQ(seen[1].hook, "album");
    EXPECT_TRUE(seen[1].thumbnailsDropped);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.hook);
        EXPECT_TRUE(s.onMain);
        EXPECT_FALSE(s.briefCaseOff);
        EXPECT_EQ(s.loginStatus, CalendarDataManager::kSignedInOnline);
    }
    EXPECT_TRUE(record->disableOfflineBriefCase());
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_EQ(splash->presentingViewController(), split);
}

TEST_F(SessionTest, SignOutWithoutAStoredPushTokenSendsNoTokenDeletion) {
    autoSignIn();
    server->server().clearRequests();

    app->forceLogout();
    settle();

    EXPECT_EQ(requestsTo("/UNTOKENREGIST/"), 0u);
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_EQ(splash->presentingViewController(), split);
}

TEST_F(SessionTest, SignOutEmptiesStopsAndDropsTheOfflineEngine) {
    ScopedOfflineDoubles doubles;
    autoSignIn();
    auto engine = std::dynamic_pointer_cast<RecordingOfflineEngine>(manager->makeOfflineThreadIfMissing());
    ASSERT_TRUE(engine);
    const auto oldBriefCase = engine->arrayBriefCase();
    const auto oldBriefCaseOnline = engine->arrayBriefCaseOnline();
    engine->clear();

    app->forceLogout();
    settle();

    // New empty briefcase lists, the jobs dropped, then the batch thread told to end; the next
    // sign-in makes a new engine.
    EXPECT_EQ(engine->calls(), (std::vector<std::string>{"setBriefCaseLists", "dropAllJobs", "stopBatch"}));
    EXPECT_NE(engine->arrayBriefCase(), oldBriefCase);
    EXPECT_NE(engine->arrayBriefCaseOnline(), oldBriefCaseOnline);
    EXPECT_TRUE(engine->arrayBriefCase()->empty());
    EXPECT_TRUE(engine->arrayBriefCaseOnline()->empty());
    EXPECT_FALSE(manager->offlineThread());
}

// A briefcase file held before the sign-out is gone afterwards, from what the offline listings
// read and from disk, whether or not an offline engine runs.
TEST_F(SessionTest, SignOutDeletesTheBriefCaseWithOrWithoutAnOfflineEngine) {
    for (const bool withEngine : {true, false}) {
        SCOPED_TRACE(withEngine ? "with an engine" : "without an engine");
        std::optional<ScopedOfflineDoubles> doubles;
        if (withEngine) doubles.emplace();
        autoSignIn();
        ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
        auto engine = manager->makeOfflineThreadIfMissing();
        ASSERT_EQ(static_cast<bool>(engine), withEngine);
        record->setDisableOfflineBriefCase(false);
        record->setEnableOfflineBriefCase(true);
        auto held = std::make_shared<fileInformation>();
        held->setUk(std::string("/FILE/brief1"));
        if (engine) engine->arrayBriefCase()->replace({held});
        manager->offLineStore()->update([held](OffLineStore::Snapshot& state) { state.arrayBriefCase = {held}; });
        const fs::path copy = *PathLocalStore::getOffLineLocalPath(StorageServiceLogic::briefCaseStorePath("/FILE/brief1"));
        fs::create_directories(copy.parent_path());
        std::ofstream(copy) << "held";
        ASSERT_TRUE(fs::exists(copy));

        app->forceLogout();
        settle();

        EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
        EXPECT_TRUE(manager->offLineStore()->snapshot().arrayBriefCase.empty());
        EXPECT_FALSE(fs::exists(copy));
        if (engine) {
            EXPECT_TRUE(engine->arrayBriefCase()->empty());
        }
        // Back to the main window for the next round.
        splash->dismissViewController(false);
        app->setLoginSplashPresented(false);
        app->setIsLoginView(false);
        settle();
    }
}

TEST_F(SessionTest, ClosingScreensStopsBelowASignInScreen) {
    // A screen presents the splash, which presents the form: only the screen itself is closed,
    // and the sign-in screens go with it.
    auto screen = std::make_shared<VHViewController>();
    split->presentViewController(screen, false);
    screen->presentViewController(splash, false);
    splash->presentViewController(form, false);
    settle();
    bool done = false;

    VarnholtHDAppDelegate::removeALLPresentViewControllers(split, [&done] { done = true; });
    settle();

    EXPECT_TRUE(done);
    EXPECT_FALSE(split->presentedViewController());
    EXPECT_FALSE(splash->presentingViewController());
    EXPECT_FALSE(form->presentingViewController());
}

// Every sign-out the person did not choose keeps what waits to be sent: a queued memo, a queued
// recording and a recording saved for the queue stay, bytes whole, nothing reaches the server
// while nobody is signed in, and the same account's next sign-in sends them once and says so.
TEST_F(SessionTest, NoSignOutThePersonDidNotChooseDeletesAWaitingUpload) {
    struct SignOutRow {
        const char* how;
        std::function<void()> signOut;
    };
    const std::vector<SignOutRow> rows = {
        {"the idle time-out", [] { ns::NotificationCenter::defaultCenter().post("autoSignOutTimeOver"); }},
        {"the server's refusal of the user",
         [] {
             ns::NotificationCenter::defaultCenter().post("NotificationUserDisabled", nullptr,
                                                          ns::Value::dictionary({{"KeyUserForbidden", "1"}}));
         }},
        {"the automatic sign-in refused", [this] { app->doLoginResult(9); }},
        // The device-id screen's alert, answered: the screen closes and signs out.
        {"the device-id screen",
         [this] {
             auto screen = std::make_shared<CreateDeviceIDViewController>();
             split->presentViewController(screen, false);
             settle();
             screen->alertViewTag(0, -1);
         }},
        // As the relaunch after the idle deadline and the password change call it (the browser's
        // and the phone book's device refusals: the application's tests).
        {"the immediate sign-out", [] { commonAppDelegate::forceLogout(); }},
        // The server settings changed in the system settings (written back as they are, so that
        // the next sign-in reaches the same server): the session ends on the old one.
        {"a settings change",
         [this] {
             auto config = manager->cloudSrv()->storage()->config();
             const std::string url = config->connectUrl().value_or("");
             const auto hostAt = url.find("://");
             const auto portAt = url.rfind(':');
             ASSERT_TRUE(hostAt != std::string::npos && portAt > hostAt + 3) << url;
             auto defaults = ns::UserDefaults::standardUserDefaults();
             ASSERT_TRUE(defaults->setString(url.substr(hostAt + 3, portAt - hostAt - 3), StorageServiceConfig::kServerIPKey));
             ASSERT_TRUE(defaults->setString(url.substr(portAt + 1), StorageServiceConfig::kServerPortKey));
             ASSERT_TRUE(defaults->setString(config->loginIP().value_or(""), StorageServiceConfig::kLoginServerIPKey));
             ASSERT_TRUE(defaults->setString(config->loginPort().value_or(""), StorageServiceConfig::kLoginServerPortKey));
             defaults->setBool(false, StorageServiceConfig::kUseProxyKey);
             app->doRefreshSetting();
             ASSERT_EQ(config->connectUrl().value_or(""), url);
         }},
    };
    server->tree().addFolder(ann_, "/FOLDER/Notes");
    auto client = manager->cloudSrv();
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        ++round;
        const std::string tag = std::to_string(round);
        record->setSavePasswordClient(true);
        autoSignIn();
        ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
        // Queued with the sending stopped: both wait.
        stopUploadQueue();
        const std::string memoText = "memo of round " + tag;
        const std::string recording = downloadtest::makeBytes(300 * 1024 + round, 40 + round);
        queueMemo("/FILE/Notes/memo-" + tag + ".txt", memoText);
        const auto queuedRecording = queueRecording("/FILE/Notes/rec-" + tag + ".caf", recording);
        const std::string recordingCopy = queuedRecording->inputParameter()->localFileName().value_or("");
        const fs::path savedRecording = fs::path(PathLocalStore::fullPathOfTempFile(
                                            "", std::string(PathLocalStore::kCategorySaved) + "/caf")) /
                                        ("saved-" + tag + ".caf");
        downloadtest::writeFile(savedRecording, "saved " + tag);
        const auto others = keepOtherItemsOfSignedInAccount(tag);
        ASSERT_EQ(client->getBatchCount(), 2u);

        row.signOut();
        ASSERT_TRUE(runUntil([this] { return splash->presentingViewController() != nullptr; }));
        settle();
        ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
        // Nobody signed in: nothing is sent, even when the queue is started.
        StorageServiceLogic::startBatch(true);
        ASSERT_TRUE(queueWorkerDone());
        EXPECT_EQ(client->getBatchCount(), 2u);
        EXPECT_EQ(downloadtest::readFile(recordingCopy), recording);
        EXPECT_EQ(downloadtest::readFile(savedRecording), "saved " + tag);
        EXPECT_FALSE(server->tree().content(ann_, "/FILE/Notes/memo-" + tag + ".txt"));
        EXPECT_FALSE(server->tree().content(ann_, "/FILE/Notes/rec-" + tag + ".caf"));
        for (const auto& [path, bytes] : others) EXPECT_EQ(downloadtest::readFile(path), bytes) << path;

        backToTheMainWindow();
        NeighbourServices::clearRecordedAlerts();
        record->setSavePasswordClient(true);
        autoSignIn();
        ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
        ASSERT_TRUE(queueWorkerDone());
        EXPECT_EQ(client->getBatchCount(), 0u);
        EXPECT_EQ(server->tree().content(ann_, "/FILE/Notes/memo-" + tag + ".txt"), memoText);
        EXPECT_EQ(server->tree().content(ann_, "/FILE/Notes/rec-" + tag + ".caf"), recording);
        EXPECT_EQ(queueMessages(), (std::vector<std::string>{ns::localizedFormat(
                                       "message_upload_kept_uploads_sent", std::int64_t{2},
                                       "memo-" + tag + ".txt, rec-" + tag + ".caf")}));
        EXPECT_EQ(downloadtest::readFile(savedRecording), "saved " + tag);
        for (const auto& [path, bytes] : others) EXPECT_EQ(downloadtest::readFile(path), bytes) << path;
        for (const auto& [path, bytes] : others) fs::remove(path);
        NeighbourServices::clearRecordedAlerts();
    }
}

// The person's own sign-out asks about this account's items alone, of every kind, and says that
// another account's stay; Cancel keeps everything and the session; "Delete Uploads and Sign Out"
// deletes exactly this account's (the upload with its command file and copy, the saved and the
// unsaved recording, the annotations), and another account's stay whole, sent at its sign-in.
TEST_F(SessionTest, ThePersonsOwnDeletionTakesOnlyTheSignedInAccountsItemsOfEveryKind) {
    server->tree().addFolder(ann_, "/FOLDER/Notes");
    server->tree().addFolder(bob_, "/FOLDER/Notes");
    auto client = manager->cloudSrv();
    // bob's items, from a session of his before ann's.
    record->setUserName(std::string("bob"));
    record->setUserPass(std::string("pw-2"));
    autoSignIn();
    ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    stopUploadQueue();
    queueMemo("/FILE/Notes/bob-plan.txt", "bob's plan");
    const auto bobs = keepOtherItemsOfSignedInAccount("bob");
    app->forceLogout();
    settle();
    backToTheMainWindow();
    // ann's.
    record->setUserName(std::string("ann"));
    record->setUserPass(std::string("pw-1"));
    autoSignIn();
    ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    stopUploadQueue();
    queueMemo("/FILE/Notes/ann-diary.txt", "ann's diary");
    const auto queuedRecording = queueRecording("/FILE/Notes/ann-voice.caf", "ann's voice");
    const std::string recordingCopy = queuedRecording->inputParameter()->localFileName().value_or("");
    std::vector<std::string> annsCommandFiles;
    for (const auto& entry : *client->batchQueue()) {
        if (sameAccount(entry->queuedBy(), client->sendingAccount())) annsCommandFiles.push_back(entry->realFileName());
    }
    ASSERT_EQ(annsCommandFiles.size(), 2u);
    const auto anns = keepOtherItemsOfSignedInAccount("ann");
    ASSERT_EQ(client->getBatchCount(), 3u);

    std::shared_ptr<ConfigViewController> settings;
    for (const auto& screen : split->tabVCLeft()->viewControllers())
        if (auto found = std::dynamic_pointer_cast<ConfigViewController>(screen)) settings = found;
    ASSERT_TRUE(settings);
    // The files never sent (the uploads, the recording saved for the queue, by the name it goes
    // under), then what lives on this device alone, each named.
    const std::string expected =
        ns::localizedFormat("message_have_uploading_file_sign_out_stopped", std::int64_t{3},
                            "ann-diary.txt, ann-voice.caf, recording-ann.caf") +
        " " +
        ns::localizedFormat("message_sign_out_also_deletes_kept_items", std::int64_t{2},
                            L("word_kept_item_unsaved_recording") + ", " + L("word_kept_item_annotations")) +
        " " + ns::localizedFormat("message_sign_out_other_accounts_items_stay", std::int64_t{4});
    settings->doLogout();
    settle();
    ASSERT_TRUE(ScreenInspector::currentAlert());
    EXPECT_EQ(ScreenInspector::currentAlert()->message, expected);
    ASSERT_TRUE(ScreenInspector::tapButton(L("button_cancel_japanese")));
    settle();
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    EXPECT_EQ(client->getBatchCount(), 3u);
    for (const auto& [path, bytes] : anns) EXPECT_EQ(downloadtest::readFile(path), bytes) << path;

    client->setForceStopFlag(true);
    settings->doLogout();
    settle();
    ASSERT_TRUE(ScreenInspector::tapButton(L("button_delete_uploads_sign_out")));
    ASSERT_TRUE(runUntil([this] { return manager->loginStatus() == CalendarDataManager::kSignedOut; }));
    settle();
    // ann's: every kind gone from the device.
    ASSERT_EQ(client->getBatchCount(), 1u);
    for (const auto& file : annsCommandFiles) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(recordingCopy));
    for (const auto& [path, bytes] : anns) EXPECT_FALSE(fs::exists(path)) << path;
    // bob's: whole, his upload still in the queue file.
    for (const auto& [path, bytes] : bobs) EXPECT_EQ(downloadtest::readFile(path), bytes) << path;
    EXPECT_EQ(client->batchQueue()->front()->displayName(), std::optional<std::string>("bob-plan.txt"));
    ASSERT_TRUE(fs::exists(client->commandDataFilePath()));
    EXPECT_NE(downloadtest::readFile(client->commandDataFilePath()).find("bob-plan.txt"), std::string::npos);

    // bob signs in: his upload goes into his tree, nothing of ann's anywhere.
    backToTheMainWindow();
    NeighbourServices::clearRecordedAlerts();
    record->setUserName(std::string("bob"));
    record->setUserPass(std::string("pw-2"));
    client->setForceStopFlag(false);
    autoSignIn();
    ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    ASSERT_TRUE(queueWorkerDone());
    EXPECT_EQ(client->getBatchCount(), 0u);
    EXPECT_EQ(server->tree().content(bob_, "/FILE/Notes/bob-plan.txt"), "bob's plan");
    EXPECT_FALSE(server->tree().content(ann_, "/FILE/Notes/ann-diary.txt"));
    EXPECT_FALSE(server->tree().content(bob_, "/FILE/Notes/ann-diary.txt"));
}

// With nothing to send, what lives on this device alone for the account (the recording not
// saved, the annotations saved here) is still asked about, each named as the person knows it,
// not called files waiting to be sent; "Delete Uploads and Sign Out" deletes exactly those.
TEST_F(SessionTest, TheSignOutQuestionNamesWhatLivesOnTheDeviceAloneAndDeletesExactlyThat) {
    auto client = manager->cloudSrv();
    std::shared_ptr<ConfigViewController> settings;
    for (const auto& screen : split->tabVCLeft()->viewControllers())
        if (auto found = std::dynamic_pointer_cast<ConfigViewController>(screen)) settings = found;
    ASSERT_TRUE(settings);
    struct Row {
        bool unsavedRecording;
        bool annotations;
    };
    for (const Row& row : {Row{true, false}, Row{false, true}, Row{true, true}}) {
        SCOPED_TRACE(std::string(row.unsavedRecording ? "unsaved recording " : "") + (row.annotations ? "annotations" : ""));
        record->setSavePasswordClient(true);
        autoSignIn();
        ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
        const auto account = client->sendingAccount();
        ASSERT_TRUE(account);
        std::vector<std::string> paths;
        std::vector<std::string> names;
        if (row.unsavedRecording) {
            paths.push_back(StorageServiceLogic::recorderWorkFile());
            names.push_back(L("word_kept_item_unsaved_recording"));
        }
        if (row.annotations) {
            paths.push_back(PersonalItems::annotationSlot(*account));
            names.push_back(L("word_kept_item_annotations"));
        }
        for (const auto& path : paths) downloadtest::writeFile(path, "kept " + path);
        // Another account's unsaved recording stays whatever ann chooses.
        const QueueAccount bob{"ACME", "bob", account->server};
        ASSERT_TRUE(PersonalItems::rememberAccount(bob));
        const std::string bobs = PersonalItems::recorderWorkFile(bob);
        downloadtest::writeFile(bobs, "bob's voice");

        settings->doLogout();
        settle();
        ASSERT_TRUE(ScreenInspector::currentAlert()) << "signed out unasked";
        std::string named;
        for (const auto& name : names) named += (named.empty() ? "" : ", ") + name;
        EXPECT_EQ(ScreenInspector::currentAlert()->message,
                  ns::localizedFormat("message_sign_out_deletes_kept_items", static_cast<std::int64_t>(names.size()),
                                      named) +
                      " " + ns::localizedFormat("message_sign_out_other_accounts_items_stay", std::int64_t{1}));
        ASSERT_TRUE(ScreenInspector::tapButton(L("button_delete_uploads_sign_out")));
        ASSERT_TRUE(runUntil([this] { return manager->loginStatus() == CalendarDataManager::kSignedOut; }));
        settle();
        for (const auto& path : paths) EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_EQ(downloadtest::readFile(bobs), "bob's voice");
        fs::remove(bobs);
        backToTheMainWindow();
    }
}

// The queue is kept to its account: ann's memo, queued with the sending stopped, is never sent
// once bob signs in over it through the form, even when the person starts the queue; it waits,
// said, and ann's next sign-in sends it into ann's tree.
TEST_F(SessionTest, AnotherAccountsSignInNeverSendsTheQueueWhichWaitsForItsAccount) {
    server->tree().addFolder(ann_, "/FOLDER/Notes");
    server->tree().addFolder(bob_, "/FOLDER/Notes");
    autoSignIn();
    ASSERT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);
    stopUploadQueue();
    queueMemo("/FILE/Notes/ann-memo.txt", "ann's words");
    auto client = manager->cloudSrv();
    ASSERT_EQ(client->getBatchCount(), 1u);

    // The sign-in form over the main window, bob typed.
    NeighbourServices::clearRecordedAlerts();
    SafeModalViewControllerPresenter::present(split, splash, false);
    app->setLoginSplashPresented(true);
    settle();
    openForm();
    enterAccount("ACME", "bob", "pw-2");
    tapSignIn();
    ASSERT_TRUE(runUntil([this] { return manager->loginStatus() == CalendarDataManager::kSignedInOnline; }));
    settle();
    StorageServiceLogic::startBatch(true);
    ASSERT_TRUE(queueWorkerDone());
    EXPECT_EQ(client->getBatchCount(), 1u);
    EXPECT_FALSE(server->tree().content(bob_, "/FILE/Notes/ann-memo.txt"));
    EXPECT_FALSE(server->tree().content(ann_, "/FILE/Notes/ann-memo.txt"));
    EXPECT_EQ(queueMessages(),
              (std::vector<std::string>{ns::localizedFormat("message_upload_other_account_waiting", std::int64_t{1})}));

    // ann again, the storage client's alerts shown as the application shows them: her memo goes
    // into her tree, once, and she is told over the main window, which the sign-in reached.
    SignInAlerts::installAsStorageAlerts();
    NeighbourServices::clearRecordedAlerts();
    backToTheMainWindow();
    SafeModalViewControllerPresenter::present(split, splash, false);
    app->setLoginSplashPresented(true);
    settle();
    openForm();
    enterAccount("ACME", "ann", "pw-1");
    tapSignIn();
    ASSERT_TRUE(runUntil([this] {
        return manager->loginStatus() == CalendarDataManager::kSignedInOnline && record->userName() == "ann";
    }));
    ASSERT_TRUE(queueWorkerDone());
    EXPECT_EQ(client->getBatchCount(), 0u);
    EXPECT_EQ(server->tree().content(ann_, "/FILE/Notes/ann-memo.txt"), "ann's words");
    EXPECT_FALSE(server->tree().content(bob_, "/FILE/Notes/ann-memo.txt"));
    ASSERT_TRUE(runUntil([this] { return !splash->presentingViewController() && !formShown(); }))
        << "the sign-in screens stayed up";
    auto alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert) << "the kept uploads were not said";
    EXPECT_EQ(alert->message, ns::localizedFormat("message_upload_kept_uploads_sent", std::int64_t{1}, "ann-memo.txt"));
    ASSERT_TRUE(ScreenInspector::tapButton(alert->buttons.back().title));
    settle();
    EXPECT_EQ(ScreenInspector::topViewController(), split);
    NeighbourServices::setAlertHook(nullptr);
}

}  // namespace
}  // namespace frametest
