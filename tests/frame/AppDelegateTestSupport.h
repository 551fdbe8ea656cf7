#pragma once
// The whole application for a test: a home folder and the sample brand settings of the test's
// own, the emulator on loopback with the user defaults pointing at it, the test clock, and the
// application delegate driven through the platform's application events (launch, active,
// resign, background, foreground), with relaunches in the same home folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/LoginViewController.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/security/ProtectedStore.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/CloudService/RestTestSupport.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/support/TempDir.h"

namespace frametest {

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        useSampleBrandSettings(home_.path());
        ns::ProtectedStore::resetDefaultStore();
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        CurrentNetworkStatus::setDebug(false);
        NeighbourServices::reset();
        resetFacadeHooks();
        StorageServiceLogic::setisLogining(false);
        VarnholtHDAppDelegate::setloginStatusChecked(false);
        // The endless loops would run on the test clock; the tests drive their turns.
        VarnholtHDAppDelegate::setStartsBackgroundLoops(false);
        server = std::make_unique<resttest::TreeServer>(home_.path(), emu::Options{});
        for (const char* name : {VarnholtHDAppDelegate::kDidBecomeActiveNotification,
                                 VarnholtHDAppDelegate::kWillResignActiveNotification, "autoSignOutTimeOver"}) {
            auto& center = ns::NotificationCenter::defaultCenter();
            counters_.emplace_back(center, center.addObserver(name, [this, name](const ns::Notification&) {
                                       ++posted[name];
                                   }));
        }
    }
    void TearDown() override {
        quit();
        counters_.clear();
        server.reset();
        VarnholtHDAppDelegate::setStartsBackgroundLoops(true);
        NeighbourServices::reset();
        resetFacadeHooks();
        StorageServiceLogic::setisLogining(false);
        ns::net::Reachability::setOverride(std::nullopt);
        ns::ProtectedStore::resetDefaultStore();
        unsetenv(BrandSettings::kEnvironmentVariable);
        BrandSettings::reload();
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
    }

    // A new process in the same home folder: a fresh application with a new delegate, launched.
    void launch() {
        quit();
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        ui::ScreenInspector::clearAlertLog();
        VHCommonUI::forgetAlertsAskedBeforeTheWindowForTesting();
        ns::UserDefaults::standardUserDefaults()->synchronize();
        ns::UserDefaults::resetStandardUserDefaults();
        ns::ProtectedStore::resetDefaultStore();
        app = makeDelegate();
        ASSERT_TRUE(app);
        app->freeMemoryBytes = [this] { return freeMemory; };
        app->exitProcess = [this](int status) { exitStatus = status; };
        ui::Application::sharedApplication().setDelegate(app);
        ASSERT_TRUE(ui::ApplicationDriver::launch());
        // The emulator here speaks plain HTTP: the storage client is made again for it.
        app->config()->setUseHttps(false);
        app->calDataManger()->initCloudService();
        settle();
    }
    // The delegate of a new process; cloud-client's own (with the modules above the frame
    // installed) in the tests of the application.
    virtual std::shared_ptr<VarnholtHDAppDelegate> makeDelegate() { return std::make_shared<VarnholtHDAppDelegate>(); }
    // The process ends: the delegate and everything it made go.
    void quit() {
        if (!app) return;
        settle();
        if (app->varnholtSplitViewController) app->varnholtSplitViewController->stopTimer();
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        commonAppDelegate::setObject(nullptr);
        appDelegate.reset();
        app.reset();
        ns::UserDefaults::standardUserDefaults()->synchronize();
    }

    static void settle() {
        ASSERT_TRUE(ui::ScreenInspector::settle());
        ui::TestInput::wait(0.5);
        ASSERT_TRUE(ui::ScreenInspector::settle());
    }

    // Serves the main run loop until the data manager reaches the sign-in state; the requests
    // run on other threads in real time, so the wait is bounded in real time, generously: with
    // the sanitizers on a loaded machine a sign-in can take many seconds.
    bool waitForLoginStatus(std::int64_t state) {
        return serveUntil([this, state] {
            auto manager = app->calDataManger();
            return manager && manager->loginStatus() == state;
        });
    }
    // Serves the main run loop until the condition holds, bounded in real time as above.
    static bool serveUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ns::RunLoop::main().runOnce(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The emulator's account saved in the settings record, and the sign-in screen not the
    // persisted state: the next launch signs in by itself.
    void saveAccount(const std::string& company = "ACME", const std::string& user = "ann",
                     const std::string& password = "pw-1") {
        auto record = commonAppDelegate::configDefine();
        ASSERT_TRUE(record);
        record->setCompanyCode(company);
        record->setUserName(user);
        record->setUserPass(password);
        record->setDeviceID(std::string("dev-1"));
        record->setLastSessionSignOut(false);
        ASSERT_TRUE(record->save());
        app->setIsLoginView(false);
    }

    bool splashShown() const {
        return app->varnholtSplitViewController &&
               app->varnholtSplitViewController->presentedViewController() == app->loginView;
    }

    std::vector<std::string> alertTitles() const {
        std::vector<std::string> titles;
        for (const auto& alert : ui::ScreenInspector::presentedAlerts()) titles.push_back(alert.info.title);
        return titles;
    }

    testsupport::TempDir home_;
    // Moves by itself while every thread waits; the idle-timer checks turn that off so that only
    // the test moves it.
    std::shared_ptr<ns::ManualClock> manualClock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock clock_{manualClock};
    std::unique_ptr<resttest::TreeServer> server;
    std::shared_ptr<VarnholtHDAppDelegate> app;
    std::map<std::string, int> posted;
    std::uint64_t freeMemory = 64u << 20;
    std::optional<int> exitStatus;

private:
    std::vector<ns::ObserverToken> counters_;
};

}  // namespace frametest
