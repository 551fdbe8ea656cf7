// The account information screen against the emulator: the values of the signed-in account, the
// storage text and its notification (also live from the server's policy header), the cache
// indicator, the layout rules of the account panel, the refresh after a sign-in with another
// account, and indicators that ignore taps; rendered to PNG.
#include <gtest/gtest.h>

#include <thread>

#include "Classes/data/OemConfig.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/frame/InformationViewController.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHLabel.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/frame/SettingsScreensTestSupport.h"

namespace settingstest {
namespace {

using ui::TestInput;

// Shows the account screen in a window of a session signed in against the emulator and compares
// its labels, switches and panels with the session's data. Values reach the screen in several
// ways: read from the ConfigInfo record when it appears, pushed by the storage and login
// notifications, or carried by the server's headers during a sign-in. The fixture signs in first
// and then takes the record from commonAppDelegate; a test adjusts record or config and calls
// show. Storage texts reach the label on the main thread, so the tests wait briefly before reading
// them.
class InformationViewControllerTest : public SettingsScreensTest {
protected:
    void SetUp() override {
        SettingsScreensTest::SetUp();
        signIn();
        // Fetched after the sign-in, so that it is the record of the signed-in account.
        record = commonAppDelegate::configDefine();
    }
    void TearDown() override {
        // The screen is let go before the base teardown takes the session away from under it.
        screen.reset();
        SettingsScreensTest::TearDown();
    }
    // Calls viewWillAppear itself once the screen is in the window, which fills the labels from
    // the record as it stands. Changes made to the record before this call are shown; later ones
    // need a notification or another viewWillAppear.
    void show() {
        screen = std::make_shared<InformationViewController>();
        showInWindow(screen);
        screen->viewWillAppear(false);
    }
    void postStorage(const ns::Value& userInfo) {
        ns::NotificationCenter::defaultCenter().post(InformationViewController::kStorageSizeChange, nullptr, userInfo);
        // Lets work queued for the main thread run, since the label is set there.
        TestInput::wait(0.05);
    }

    std::shared_ptr<ConfigInfo> record;
    std::shared_ptr<InformationViewController> screen;
};

TEST_F(InformationViewControllerTest, ShowsTheSignedInAccount) {
    // Sizes are kept as text holding byte counts. Units step by 1024, so 1024 reads 1.0 KB and
    // 1073741824, which is 1024 three times over, reads 1.0 GB.
    record->setUsedSpaceSize(std::string("1024"));
    record->setSpaceSize(std::string("1073741824"));
    record->setCacheOn(1);
    show();
    EXPECT_EQ(screen->companyCodeLabelContent()->text(), "ACME");
    EXPECT_EQ(screen->userIDLabelContent()->text(), "ann");
    EXPECT_EQ(screen->userNameLabelContent()->text(), "Ann");
    // The "?" keeps a record without a device ID from matching an empty label.
    EXPECT_EQ(screen->deviceIDLabelContent()->text(), record->deviceID().value_or("?"));
    EXPECT_EQ(screen->spaceLabelContent()->text(), "1.0 KB / 1.0 GB");
    EXPECT_TRUE(screen->cacheSwitch()->isOn());
    EXPECT_FALSE(screen->autoSignOutSwitch()->isOn());
    EXPECT_FALSE(screen->versionLabelContent()->text().empty());
    EXPECT_FALSE(screen->netprintLabel());  // this brand builds without net print

    // The indicators take no touch.
    TestInput::tap(screen->cacheSwitch());
    TestInput::tap(screen->autoSignOutSwitch());
    EXPECT_TRUE(screen->cacheSwitch()->isOn());
    EXPECT_FALSE(screen->autoSignOutSwitch()->isOn());
    // The record is checked besides the switch, so a tap that changed the setting without moving
    // the switch would be noticed.
    EXPECT_EQ(record->cacheOn(), 1);
}

TEST_F(InformationViewControllerTest, StorageTextFollowsTheNotificationAndIgnoresBadValues) {
    show();
    struct Case {
        const char* value;
        const char* shown;
    };
    // The rows run in this order on one screen, so an ignored value shows the text of the row
    // before it. Below 1024 the number stays in whole bytes. 1048575 bytes are 1023.999 KB, which
    // prints as 1024.0 KB because the unit is chosen before rounding. A value needs exactly one
    // slash: "42" and "5/10/20" change nothing, while "/10" is taken over and its empty first part
    // empties the label.
    const Case cases[] = {
        {"1024/1073741824", "1.0 KB / 1.0 GB"},
        {"1023/1048575", "1023 B / 1024.0 KB"},
        {"0/0", "0 B / 0 B"},
        {"5/10/20", "0 B / 0 B"},  // ignored: the last values stay
        {"42", "0 B / 0 B"},
        {"/10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        postStorage(ns::Value::dictionary({{"storage", ns::Value(std::string(c.value))}}));
        EXPECT_EQ(screen->spaceLabelContent()->text(), c.shown);
    }
    // Both halves of "/10" were stored as they came, the empty one included.
    EXPECT_EQ(record->usedSpaceSize(), "");
    EXPECT_EQ(record->spaceSize(), "10");
    postStorage(ns::Value::dictionary({}));
    EXPECT_EQ(screen->spaceLabelContent()->text(), "");

    // From a request thread: the record at once, the label on the main thread.
    std::thread worker([] {
        ns::NotificationCenter::defaultCenter().post(InformationViewController::kStorageSizeChange, nullptr,
                                                     ns::Value::dictionary({{"storage", ns::Value("2048/4096")}}));
    });
    // The join ends the post before the record is read. The next check passes without a wait, so
    // the record was written on the worker thread itself, while the label has to wait for the main
    // thread.
    worker.join();
    EXPECT_EQ(record->usedSpaceSize(), "2048");
    TestInput::wait(0.05);
    EXPECT_EQ(screen->spaceLabelContent()->text(), "2.0 KB / 4.0 KB");
}

TEST_F(InformationViewControllerTest, AccountValuesFollowThePolicyHeadersLive) {
    show();
    // The headers come with the answers of the next sign-in.
    auto signInAgain = [this] {
        ASSERT_EQ(StorageServiceLogic::commonLogout(), 1);
        manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
        signIn();
        TestInput::wait(0.1);
    };
    // The sign-in answer carries the sizes too; the account says the same as the header.
    auto useSpace = [this](std::int64_t used) {
        server_->service().updateAccount("ACME", "ann", [used](emu::AccountState& a) { a.usedSpaceSize = used; });
        server_->service().setPolicyHeaders({{"X-Qvr-Storage", std::to_string(used) + "/10737418240"},
                                             {"X-Qvr-Usecache", used > 2000000 ? "1" : "0"}});
    };
    useSpace(1048576);
    signInAgain();
    EXPECT_EQ(screen->spaceLabelContent()->text(), "1.0 MB / 10.0 GB");
    EXPECT_EQ(record->usedSpaceSize(), "1048576");
    EXPECT_FALSE(screen->cacheSwitch()->isOn());
    // The switch only shows the policy. It stays disabled whether the header turned it on or off.
    EXPECT_FALSE(screen->cacheSwitch()->isEnabled());

    useSpace(3145728);
    signInAgain();
    EXPECT_EQ(screen->spaceLabelContent()->text(), "3.0 MB / 10.0 GB");
    EXPECT_TRUE(screen->cacheSwitch()->isOn());
    EXPECT_FALSE(screen->cacheSwitch()->isEnabled());
}

TEST_F(InformationViewControllerTest, AccountPanelRowsFollowBrandAndDevicePolicy) {
    struct Case {
        const char* name;
        bool showCompany;
        bool createDeviceID;
        bool autoDeviceRegist;
        double panelHeight;
        double userIdY;
        bool deviceShown;
    };
    // Each hidden row takes 40 off the panel: 201 with all rows, 161 without one, 121 without two.
    // Without the company row the user ID moves up from 40 to 0. In these cases the device row is
    // hidden where device creation is on and automatic registration is off; with creation off it
    // is shown again.
    const Case cases[] = {
        {"everything", true, true, true, 201, 40, true},
        {"device row hidden by policy", true, true, false, 161, 40, false},
        {"no company code, device row hidden", false, true, false, 121, 0, false},
        {"no company code, no device creation", false, false, false, 161, 0, true},
    };
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_->setInformationViewShowCompanyCode(c.showCompany);
        config_->setCreateDeviceIDEnabled(c.createDeviceID);
        settings_->setAutoDeviceRegist(c.autoDeviceRegist);
        // The same screen is laid out anew for each case, so the panel must also recover from the
        // case before: the last one brings back the device row that the third had hidden.
        screen->viewWillAppear(false);
        EXPECT_EQ(screen->backView1()->frame().height(), c.panelHeight);
        EXPECT_EQ(screen->userIDLabelContent()->frame().minY(), c.userIdY);
        EXPECT_EQ(screen->companyCodeLabelContent()->isHidden(), !c.showCompany);
        EXPECT_EQ(!screen->deviceIDLabelContent()->isHidden(), c.deviceShown);
        if (c.deviceShown) {
            EXPECT_GE(screen->deviceIDLabelContent()->frame().height(), 44);
        }
        // Heading, panel, the two indicator rows 40 apart, the version panel last.
        EXPECT_EQ(screen->accountLabel()->frame().origin, (cg::Point{20, 20}));
        EXPECT_EQ(screen->backView1()->frame().minY(), screen->accountLabel()->frame().maxY());
        // Each position is measured from the lower edge of the panel above, so the spacing holds
        // whatever height the account panel has.
        EXPECT_EQ(screen->backView2()->frame().minY(), screen->backView1()->frame().maxY() + 40);
        EXPECT_EQ(screen->backView3()->frame().minY(), screen->backView2()->frame().maxY() + 40);
        EXPECT_EQ(screen->mainScroll()->contentSize().height, screen->backView4()->frame().maxY() + 40);
    }

    // Contents share one column; the display width follows the left column.
    EXPECT_EQ(screen->userIDLabelContent()->frame().minX(), screen->spaceLabelContent()->frame().minX());
    EXPECT_EQ(screen->mainScroll()->frame().width(), 702);
    EXPECT_EQ(screen->cacheSwitch()->frame().maxX(), 682);
    // The hidden left column gives its 322 points to the screen: 702 + 322 = 1024. The switch
    // keeps 20 points to the right edge, ending at 682 before and at 1004 after refreshStyle.
    session->setHideFlag(true);
    screen->refreshStyle();
    EXPECT_EQ(screen->mainScroll()->frame().width(), 1024);
    EXPECT_EQ(screen->cacheSwitch()->frame().maxX(), 1004);
}

// With the brand's net print the list row opens the list through its hook, on the main thread;
// without the hook the row does nothing.
TEST_F(InformationViewControllerTest, TheNetPrintListRowRunsItsHook) {
    // Empties the hook now and again when the test ends, so the lambda below, which refers to a
    // local counter, does not stay installed.
    frametest::EmptyFrameSlots slots;
    // Set before the screen is shown; without net print the row's controls do not exist.
    config_->setEnableNetPrint(true);
    show();
    ASSERT_TRUE(screen->netprintListBtn());
    TestInput::tap(screen->netprintListBtn());
    EXPECT_FALSE(screen->presentedViewController());

    int opened = 0;
    FrameHooks::setNetPrintListHook([&opened] {
        EXPECT_TRUE(ns::RunLoop::isMainThread());
        ++opened;
    });
    TestInput::tap(screen->netprintListBtn());
    EXPECT_EQ(opened, 1);
}

TEST_F(InformationViewControllerTest, SignInWithAnotherAccountRefreshes) {
    show();
    // Changes only the full name. The update is recognised by the user name, so this change stays
    // unseen for now.
    record->setFullName(std::string("Changed"));
    ns::NotificationCenter::defaultCenter().post(InformationViewController::kLoginUpdate);
    EXPECT_EQ(screen->userNameLabelContent()->text(), "Ann");  // same account: nothing happens

    record->setUserName(std::string("bob"));
    ns::NotificationCenter::defaultCenter().post(InformationViewController::kLoginUpdate);
    EXPECT_EQ(screen->userIDLabelContent()->text(), "bob");
    // The new user name triggers a full refresh, which also brings up the full name changed
    // earlier. No wait is needed here: the labels are set while the notification is being posted.
    EXPECT_EQ(screen->userNameLabelContent()->text(), "Changed");
}

TEST_F(InformationViewControllerTest, RendersTheAccountScreen) {
    record->setUsedSpaceSize(std::string("3145728"));
    record->setSpaceSize(std::string("10737418240"));
    record->setCacheOn(1);
    settings_->setAutoDeviceRegist(true);
    show();
    // The width the screen has beside the left column, fixed here so that the pixel positions
    // below hold.
    screen->view()->setFrame({0, 0, 702, 768});
    auto image = snapshot(*screen->view(), "account_screen.png");
    ASSERT_TRUE(image);
    // The scroll area's grouped background and the account panel's white.
    EXPECT_TRUE(frametest::near(image->pixelAt(690, 70), 239, 239, 244)) << image->pixelAt(690, 70);
    // The panel lies inside the scroll view, so its bounds are converted to the coordinates of the
    // rendered view. Using its middle height keeps the sample on the panel, and x = 690 lies to
    // the right of the contents, which end at 682.
    const cg::Rect panel = screen->backView1()->convertRectToView(screen->backView1()->bounds(), screen->view().get());
    EXPECT_TRUE(frametest::near(image->pixelAt(690, static_cast<int>(panel.midY())), 255, 255, 255))
        << image->pixelAt(690, static_cast<int>(panel.midY()));
}

}  // namespace
}  // namespace settingstest
