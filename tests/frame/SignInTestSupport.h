#pragma once
// The sign-in screens against the emulator on loopback: a fresh application delegate with the
// brand configuration, the session settings and the data manager over the emulator (company
// "ACME", user "ann" with password "pw-1"), the main window as the window's root with the splash
// presented over it, and helpers that open the form, type into its fields and tap its buttons.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/VarnholtCloudService.h"
#include "Classes/frame/LoginViewController.h"
#include "Classes/frame/UserPassViewController.h"
#include "Classes/frame/VHPasswordChange.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/security/ProtectedStore.h"
#include "platform/uikit/controls/Button.h"
#include "tests/CloudService/RestTestSupport.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/support/TempDir.h"

namespace frametest {

// A text of the screens in the current language.
inline std::string L(const char* key) {
    return ns::localizedString(key);
}

class SignInTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        useSampleBrandSettings(home_.path());
        ns::RunLoop::setMainThread();
        ns::ProtectedStore::resetDefaultStore();
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        CurrentNetworkStatus::setDebug(false);
        NeighbourServices::reset();
        resetFacadeHooks();
        requestCancelFlag.store(false);
        StorageServiceLogic::setisLogining(false);

        app = std::make_shared<VarnholtHDAppDelegate>();
        commonAppDelegate::setObject(app);
        appDelegate = app;
        app->setWindow(window);
        config = std::make_shared<OemConfig>();
        config->setUseHttps(false);
        app->setConfig(config);
        app->setSettings(std::make_shared<Settings>());
        server = std::make_unique<resttest::TreeServer>(home_.path(), emu::Options{}, serverUsers());
        manager = CalendarDataManager::create();
        app->setCalDataManger(manager);
        record = commonAppDelegate::configDefine();
        ASSERT_TRUE(record);
        record->setDeviceID(std::string("dev-1"));
        app->passwordChange = std::make_shared<VHPasswordChange>();
    }
    // The emulator's accounts of company "ACME" (id, password).
    virtual std::vector<std::pair<std::string, std::string>> serverUsers() const { return {{"ann", "pw-1"}}; }

    void TearDown() override {
        settle();
        if (split) split->stopTimer();
        if (server) server->server().setRequestListener(nullptr);
        FrameTest::TearDown();
        appDelegate.reset();
        split.reset();
        form.reset();
        splash.reset();
        record.reset();
        manager.reset();
        app.reset();
        server.reset();
        NeighbourServices::reset();
        resetFacadeHooks();
        requestCancelFlag.store(false);
        StorageServiceLogic::setisLogining(false);
        ns::net::Reachability::setOverride(std::nullopt);
        ns::ProtectedStore::resetDefaultStore();
        unsetenv(BrandSettings::kEnvironmentVariable);
        BrandSettings::reload();
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
    }

    // As FrameTest::settle. The network threads wait on the test clock too, and their waits may
    // move it past a settle's deadline while a transition still has its last step to run; a
    // settle that ends so is simply asked again. Tells what is still on its way when it does not
    // settle.
    static bool settledOnce() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (ui::ScreenInspector::settle()) return true;
        }
        return false;
    }
    static void settle() {
        ASSERT_TRUE(settledOnce()) << ui::ScreenInspector::describeScreen();
        ui::TestInput::wait(1.0);
        ASSERT_TRUE(settledOnce()) << ui::ScreenInspector::describeScreen();
    }

    // Lets running transitions end. Other threads of the fixture (the emulator, the storage
    // client) may move the shared test clock past one settle()'s deadline between two animation
    // steps, so this settles again until nothing runs.
    static void settleFully() {
        bool settled = false;
        for (int i = 0; i < 100 && !settled; ++i) settled = ui::ScreenInspector::settle();
        ASSERT_TRUE(settled);
    }

    // Waits for the blocks queued on the global queues while the main run loop keeps turning (they
    // may hand work to the main thread and wait for it).
    static void drainGlobalQueues() {
        std::atomic<bool> drained{false};
        std::thread drainer([&drained] {
            ns::dispatch::drainGlobalQueues();
            drained.store(true);
        });
        for (int i = 0; i < 10000 && !drained.load(); ++i) {
            ns::RunLoop::main().runOnce(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        drainer.join();
    }

    // The upload queue's worker pauses through the test clock, which moves that clock on while it
    // runs; tests that queue no upload stop it for steady alert timings.
    static void stopUploadQueue() {
        auto client = commonAppDelegate::cloudSrv();
        if (!client || !client->batch()) return;
        client->stopBatch();
        ASSERT_TRUE(client->batch()->waitUntilWorkerEnds(10));
    }

    // The main window as the window's root, and the splash and the form made for the brand layout
    // as it stands; nothing presented.
    void makeSignInScreens() {
        split = makeMainWindowController();
        app->varnholtSplitViewController = split;
        window->setRootViewController(split);
        splash = std::make_shared<LoginViewController>();
        form = std::make_shared<UserPassViewController>();
        app->loginView = splash;
        app->userIdView = form;
    }
    // The main window with the splash over it.
    void showSplash() {
        makeSignInScreens();
        SafeModalViewControllerPresenter::present(split, splash, false);
        app->setLoginSplashPresented(true);
        settle();
    }
    // The splash's button, then the form on screen.
    void openForm() {
        ui::TestInput::tap(splash->loginButton());
        settle();
        ASSERT_EQ(splash->presentedViewController(), form);
    }
    void tapSignIn() {
        ui::TestInput::tap(form->signInButton());
        settle();
    }
    // Types the account into the three-field layout (the field emptied first).
    static void typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        field->setText(std::string());
        ASSERT_TRUE(ui::TestInput::typeInto(field, text));
    }
    void enterAccount(const std::string& company, const std::string& user, const std::string& password) {
        typeInto(form->compField(), company);
        typeInto(form->userField(), user);
        typeInto(form->passwordField(), password);
    }

    std::vector<emu::Request> signInRequests() const {
        std::vector<emu::Request> out;
        for (const auto& r : server->server().requests())
            if (r.path.find("/Storage9/JOVPrivateStorage/account/") == 0) out.push_back(r);
        return out;
    }
    // The password the protected store keeps for the record (none when absent).
    std::optional<std::string> storedPassword() const {
        auto secrets = ns::ProtectedStore::defaultStore()->load(record->protectedItemName());
        if (!secrets) return std::nullopt;
        auto it = secrets->find(ConfigInfo::kUserPassKey);
        if (it == secrets->end() || !it->second.isString()) return std::nullopt;
        return *it->second.asString();
    }
    bool formShown() const { return form && form->presentingViewController() != nullptr; }

    testsupport::TempDir home_;
    std::shared_ptr<VarnholtHDAppDelegate> app;
    std::shared_ptr<OemConfig> config;
    std::unique_ptr<resttest::TreeServer> server;
    std::shared_ptr<CalendarDataManager> manager;
    std::shared_ptr<ConfigInfo> record;
    std::shared_ptr<VarnholtHDSplitViewController> split;
    std::shared_ptr<LoginViewController> splash;
    std::shared_ptr<UserPassViewController> form;
};

}  // namespace frametest
