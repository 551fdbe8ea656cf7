// The delegate cloud-client runs: the application's own, made with the offline mode installed
// into the layers below it, and released again after the application's main.
#include <gtest/gtest.h>

#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "Classes/phonebook/PhoneBookViewController.h"
#include "app/ApplicationDelegateFactory.h"
#include "platform/foundation/RunLoop.h"

namespace {

TEST(ApplicationDelegateFactory, MakesTheApplicationsDelegateWithTheOfflineModeInstalled) {
    ns::RunLoop::setMainThread();
    OfflineEngineHooks::install({});
    OfflineSettingsScreen::setFactory({});

    auto delegate = host::makeApplicationDelegate();
    ASSERT_TRUE(std::dynamic_pointer_cast<VarnholtHDAppDelegate>(delegate));
    // The data manager can make the engine and the access log, the launch the settings screen.
    const auto hooks = OfflineEngineHooks::installed();
    EXPECT_TRUE(hooks.makeEngine);
    EXPECT_TRUE(hooks.makeLog);
    auto screen = std::dynamic_pointer_cast<OffLineSetViewController>(OfflineSettingsScreen::make());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->offlineSettingsController());
    // The viewers fill the document viewer's slot of the openers.
    EXPECT_TRUE(OpenerScreens::hasSlot(OpenerScreenKind::DocViewController));
    // The phone book fills the left column's second tab.
    EXPECT_TRUE(std::dynamic_pointer_cast<PhoneBookViewController>(PhoneBookScreen::make()));

    // After the application's main the process-wide pointer lets the delegate go.
    appDelegate = std::dynamic_pointer_cast<VarnholtHDAppDelegate>(delegate);
    std::weak_ptr<ui::ApplicationDelegate> weak = delegate;
    delegate.reset();
    host::releaseApplicationDelegate();
    EXPECT_TRUE(weak.expired());

    OfflineEngineHooks::install({});
    OfflineSettingsScreen::setFactory({});
    OpenerScreens::resetAll();
    PhoneBookScreen::setFactory({});
}

}  // namespace
