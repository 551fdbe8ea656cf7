#pragma once
// Shared pieces of the settings and account screen tests: the data layer over the emulator on
// loopback (company "ACME", user "ann", password "pw-1"), a signed-in session, a key window on a
// manual clock, and an application delegate whose sign-out and activity overlay are the real
// requests and state changes without the main window (it records what it was asked).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/net/Reachability.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/data/DataLayerTestSupport.h"

namespace settingstest {

// The application delegate of the tests: sign-out sends the sign-out request and moves the data
// manager to signed out, as the frame's delegate does; the overlay calls are recorded.
class SessionDelegate : public AppDelegateShared {
public:
    void forceLogout() override {
        ++signOuts;
        StorageServiceLogic::commonLogout();
        if (auto manager = calDataManger()) manager->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
    }
    void forceLogoutDeletingUploads() override {
        ++deletingSignOuts;
        forceLogout();
    }
    void showActivitor2(const std::string& text) override { overlayTexts.push_back(text); }
    void showActivitorWithCancelButton() override { ++overlayCancelShows; }
    void hideActivitor() override { ++overlayHides; }

    int signOuts = 0;
    int deletingSignOuts = 0;  // of them, the person's own with the deletion (the real delegate's deletion is the session's tests')
    std::vector<std::string> overlayTexts;
    int overlayCancelShows = 0;  // the overlay's Cancel shown over it
    int overlayHides = 0;
};

class SettingsScreensTest : public datatest::DataLayerTest {
protected:
    void SetUp() override {
        DataLayerTest::SetUp();
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        ui::ScreenInspector::clearAlertLog();
        session = std::make_shared<SessionDelegate>();
        session->setConfig(config_);
        session->setSettings(settings_);
        delegate_ = session;
        commonAppDelegate::setObject(session);
        startServer();
        makeManager();
        // The storage client's reachability poll waits on the test clock and would make it jump
        // ahead while the main thread is busy; the tests set the network state by override.
        if (auto monitor = commonAppDelegate::cloudSrv()->hostReach()) monitor->stopNotifier();
        setAccount();
        root = std::make_shared<VHViewController>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        session->setWindow(window);
    }
    void TearDown() override {
        settle();
        SafeModalViewControllerPresenter::resetForTesting();
        window.reset();
        root.reset();
        ui::ApplicationDriver::reset();
        DataLayerTest::TearDown();
    }

    // Signs in to the emulator with the account of the settings record.
    void signIn() {
        ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
        manager_->setLoginStatus(CalendarDataManager::kSignedInOnline, false);
    }

    // Shows the screen's view in the window, over the whole of it.
    void showInWindow(const std::shared_ptr<ui::ViewController>& screen) {
        root->addChildViewController(screen);
        root->view()->addSubview(screen->view());
        settle();
    }

    static void settle() {
        ASSERT_TRUE(ui::ScreenInspector::settle()) << ui::ScreenInspector::describeScreen();
        ui::TestInput::wait(1.0);
        ASSERT_TRUE(ui::ScreenInspector::settle()) << ui::ScreenInspector::describeScreen();
    }

    // Renders the view to a PNG (kept under UI_SNAPSHOT_DIR) and answers the picture.
    static ui::ImagePtr snapshot(ui::View& view, const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(view, (std::filesystem::path(keep) / name).string()));
        }
        return ui::renderViewToImage(view);
    }

    // The title of the alert on screen ("" when none).
    static std::string alertTitle() {
        auto alert = ui::ScreenInspector::currentAlert();
        return alert ? alert->title : std::string();
    }
    static std::string alertMessage() {
        auto alert = ui::ScreenInspector::currentAlert();
        return alert ? alert->message : std::string();
    }

    // The settings record as the next launch reads it.
    std::shared_ptr<ConfigInfo> reloadedRecord() const {
        auto record = std::make_shared<ConfigInfo>();
        EXPECT_TRUE(record->load());
        return record;
    }

    ns::ScopedClock clock_{std::make_shared<ns::ManualClock>()};
    std::shared_ptr<SessionDelegate> session;
    std::shared_ptr<VHViewController> root;
    std::shared_ptr<ui::Window> window;
};

}  // namespace settingstest
