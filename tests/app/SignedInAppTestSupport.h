#pragma once
// cloud-client's application in-process and headless (its own delegate, with the modules above the
// frame installed), signed in as a person who signed in once before: the account saved on a first
// launch, no offline folders chosen, and a relaunch that signs in by itself. The tear-down takes
// back what the application's delegate installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Classes/data/AppConfig.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/frame/CalendarPage.h"
#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/frame/PhoneBookScreen.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "app/ApplicationDelegateFactory.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "tests/frame/AppDelegateTestSupport.h"

namespace apptest {

class SignedInAppTest : public frametest::AppDelegateTest {
protected:
    // The media player plays into a sink that needs no sound device.
    static void SetUpTestSuite() { setenv("CC_AUDIO_SINK", "fake", 1); }

    void TearDown() override {
        quit();
        // What makeApplicationDelegate() installed.
        OfflineEngineHooks::install({});
        OfflineSettingsScreen::setFactory({});
        CalendarPage::setFactory({});
        VarnholtHDSplitViewController::setFolderScreenFactory({});
        for (auto kind : {AppConfig::kRightTabPhotos, AppConfig::kRightTabMemo, AppConfig::kRightTabRecorder,
                          AppConfig::kRightTabSending, AppConfig::kRightTabBinder, AppConfig::kRightTabChatRooms})
            VarnholtHDSplitViewController::setRightTabScreenFactory(kind, {});
        OpenerScreens::resetAll();
        PhoneBookScreen::setFactory({});
        AppDelegateTest::TearDown();
    }

    std::shared_ptr<VarnholtHDAppDelegate> makeDelegate() override {
        return std::dynamic_pointer_cast<VarnholtHDAppDelegate>(host::makeApplicationDelegate());
    }
    std::shared_ptr<VarnholtHDSplitViewController> mainWindow() const { return app->varnholtSplitViewController; }

    // The account saved on a first launch; the relaunch signs in by itself (online) and settles.
    void signInWithSavedAccount(const std::string& company = "ACME", const std::string& user = "ann",
                                const std::string& password = "pw-1") {
        launch();
        saveAccount(company, user, password);
        ASSERT_FALSE(HasFatalFailure());
        // The offline folders chosen so far (none), as an earlier session leaves them: without
        // them an automatic sign-in asks for a restart.
        auto defaults = ns::UserDefaults::standardUserDefaults();
        defaults->setObject(ns::Value(std::string()), OffLineBatchThread::kFolderStringsKey);
        defaults->setObject(ns::Value(std::string()), OffLineBatchThread::kShareFolderStringsKey);
        launch();
        ui::ApplicationDriver::becomeActive();
        ASSERT_TRUE(waitForLoginStatus(CalendarDataManager::kSignedInOnline)) << ui::ScreenInspector::describeScreen();
        settle();
    }
};

}  // namespace apptest
