// The device id screen against the emulator on loopback: ids made from the installation id and the
// time, going back stores nothing, saving stores and copies the id and signs out, and the next
// sign-in carries the new id.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "Classes/frame/CreateDeviceIDViewController.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHLabel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/Pasteboard.h"
#include "tests/frame/SignInTestSupport.h"

namespace frametest {
namespace {

using ui::ScreenInspector;
using ui::TestInput;

class CreateDeviceIDTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        config->setBaseUUID(std::string("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
        record->setCompanyCode(std::string("ACME"));
        record->setUserName(std::string("ann"));
        record->setUserPass(std::string("pw-1"));
        split = makeMainWindowController();
        // The application has to know the main window and the splash before the screen is used,
        // because signing out at the end presents this splash from this split controller.
        app->varnholtSplitViewController = split;
        window->setRootViewController(split);
        splash = std::make_shared<LoginViewController>();
        app->loginView = splash;
        screen = std::make_shared<CreateDeviceIDViewController>();
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        // The main window's connect request finished first, so the clock moves for the screens only.
        settle();
        drainGlobalQueues();
        // Presented with animation, so the screens must settle before a test taps; the assertion
        // stops the test if the sheet never came up.
        split->presentViewController(screen, true);
        settle();
        ASSERT_EQ(split->presentedViewController(), screen);
    }
    void TearDown() override {
        // Releases the screen while the environment set up by the base class still exists.
        screen.reset();
        SignInTest::TearDown();
    }
    std::string shownId() const { return screen->deviceIDLabel()->text(); }

    std::shared_ptr<CreateDeviceIDViewController> screen;
};

TEST_F(CreateDeviceIDTest, ShowsTheStoredIdAndMakesANewOneEachSecond) {
    EXPECT_EQ(shownId(), "dev-1");
    // The rows follow each other in steps of 80: the label at 104, the first button at 184 and the
    // cancel button two steps further down at 344.
    EXPECT_EQ(screen->deviceIDLabel()->frame(), (cg::Rect{10, 104, 520, 40}));
    EXPECT_EQ(screen->btnCreate()->frame(), (cg::Rect{10, 184, 520, 40}));
    EXPECT_EQ(screen->btnCancel()->frame(), (cg::Rect{10, 344, 520, 40}));

    TestInput::tap(screen->btnCreate());
    const std::string first = shownId();
    // An id is the fixed prefix and 32 upper-case hexadecimal digits, 36 characters in all. The
    // match covers the whole string, so extra characters would fail too.
    EXPECT_TRUE(std::regex_match(first, std::regex("dc04[0-9A-F]{32}"))) << first;

    // The time that goes into an id counts in seconds, so without this wait the second tap could
    // give the same id again.
    TestInput::wait(1.0);
    TestInput::tap(screen->btnCreate());
    EXPECT_NE(shownId(), first);
    EXPECT_TRUE(std::regex_match(shownId(), std::regex("dc04[0-9A-F]{32}")));

    // Another installation makes other ids at the same moment.
    const std::string mine = shownId();
    // The clock isn't moved before the next tap, so the installation id is the only input that
    // differs.
    config->setBaseUUID(std::string("11111111-2222-3333-4444-555555555555"));
    TestInput::tap(screen->btnCreate());
    EXPECT_NE(shownId(), mine);
}

TEST_F(CreateDeviceIDTest, GoingBackStoresNothing) {
    // A known text on the pasteboard makes an unwanted copy visible at the end.
    ui::Pasteboard::general().setString("before");
    TestInput::tap(screen->btnCreate());
    TestInput::tap(screen->btnCancel());
    settle();

    EXPECT_FALSE(split->presentedViewController());
    // The newly made id was only shown in the label; the record keeps the old one until the save
    // button is tapped.
    EXPECT_EQ(record->deviceID(), "dev-1");
    EXPECT_EQ(ui::Pasteboard::general().string(), "before");
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_FALSE(splash->presentingViewController());
}

TEST_F(CreateDeviceIDTest, SavingStoresAndCopiesTheIdSignsOutAndTheNextSignInSendsIt) {
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    // Starts from a signed-in state with the login view flag off, so the checks at the end see
    // both of them change.
    manager->setLoginStatus(CalendarDataManager::kSignedInOnline, true);
    app->setIsLoginView(false);

    TestInput::tap(screen->btnCreate());
    const std::string id = shownId();
    TestInput::tap(screen->btnSave());
    settle();

    EXPECT_EQ(record->deviceID(), id);
    const auto copied = ui::Pasteboard::general().valueForPasteboardType(ui::PasteboardTypeUTF8PlainText);
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, ns::Value(id));
    const auto alert = ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "");
    EXPECT_EQ(alert->message, ns::localizedString("message_device_id_create_clipboard_copy_please_say_to_admin"));
    // The alert offers a single button, so signing out is the only way on once the id has been
    // saved.
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{ns::localizedString("word_sign_out")});
    // Not signed out before the button.
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedInOnline);

    ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("word_sign_out")));
    settle();

    // The device id sheet must be gone by now, since the splash takes its place on the same split
    // controller.
    EXPECT_FALSE(screen->presentingViewController());
    EXPECT_EQ(splash->presentingViewController(), split);
    EXPECT_EQ(manager->loginStatus(), CalendarDataManager::kSignedOut);
    EXPECT_TRUE(app->isLoginView());

    // Forgets the requests of the first sign-in, which went out before the new id was saved, so
    // the header checked below can only come from the second.
    server->server().clearRequests();
    ASSERT_EQ(StorageServiceLogic::commonLogin(false), 1);
    const auto requests = signInRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header("X-Device-Id"), id);
}

}  // namespace
}  // namespace frametest
