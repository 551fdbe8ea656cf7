// The help page, the survey call and the notice popover of the main window: HelpView's bar and
// page, its address rule, the rotation switch and the refresh it suppresses; the help action with
// and without a system handler; the survey address with plain, encoded and refused values; the
// notice screen with and without a notice, read-only, its links leaving through the open-URL
// service; and the main window stacking screens over the notice popover.
#include <gtest/gtest.h>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/frame/HelpView.h"
#include "Classes/frame/TabScreenViewController.h"
#include "Classes/frame/TodayInfoView.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/security/ProtectedStore.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Orientation.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/Toolbar.h"
#if CC_HAVE_WEB_VIEW
#include "platform/uikit/web/WebView.h"
#endif
#include "tests/frame/FrameTestSupport.h"
#include "tests/support/TempDir.h"

namespace frametest {
namespace {

using ui::ScreenInspector;
using ui::TestInput;

// The main window of a signed-in session, driven by the real application delegate without its
// launch: brand settings of the sample, a settings record and a data manager of the test's own.
class HelpSurveyTest : public FrameTest {
protected:
    // Runs the frame's setup first, then replaces its plain delegate and root controller. The main
    // window controller is made only after the config, the data manager, the record and the
    // settings have been given to the delegate.
    void SetUp() override {
        FrameTest::SetUp();
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        useSampleBrandSettings(home_.path());
        // Fixes the network state, so that the result does not depend on the machine the test runs
        // on.
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        app = std::make_shared<VarnholtHDAppDelegate>();
        // The base fixture's member, the commonAppDelegate object and the appDelegate global must
        // all name this one object; otherwise code that reaches the delegate by different ways
        // would see different sessions.
        delegate = app;
        commonAppDelegate::setObject(app);
        appDelegate = app;
        app->setWindow(window);
        config = std::make_shared<OemConfig>();
        config->setIsAngetAppSupport(true);
        app->setConfig(config);
        ConfigInfo::Setup setup;
        // The key store lies in the temporary folder too, so the test's record shares no stored
        // items with other runs.
        setup.protectedStore = std::make_shared<ns::ProtectedStore>(home_.str() + "/keys");
        setup.protectedItemName = "test.ConfigInfo";
        record = std::make_shared<ConfigInfo>(setup);
        record->setCompanyCode(std::string("ACME"));
        record->setUserName(std::string("ann"));
        // The data manager's storage client watches the storage server: the loopback address.
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Value("127.0.0.1"), "ServerIP_key");
        manager = CalendarDataManager::create();
        app->setCalDataManger(manager);
        app->setCloudSrv(nullptr);
        app->setConfigDefine(record);
        settings = std::make_shared<Settings>();
        app->setSettings(settings);
        split = makeMainWindowController();
        app->varnholtSplitViewController = split;
        // Takes the place of the VHViewController that the base setup installed; that one stays in
        // `root` but is no longer on screen.
        window->setRootViewController(split);
        settle();
        window->layoutIfNeeded();
    }
    // Lets running transitions end, then stops the main window's timer before letting the window
    // controller go. The process-wide settings are put back last, after the base teardown has
    // cleared the shared delegate.
    void TearDown() override {
        settle();
        if (split) split->stopTimer();
        split.reset();
        appDelegate.reset();
        FrameTest::TearDown();
        app.reset();
        // The variable goes before the reload; in the other order the reload would read the sample
        // copy again and leave its values to the next test.
        unsetenv(BrandSettings::kEnvironmentVariable);
        BrandSettings::reload();
        ns::net::Reachability::setOverride(std::nullopt);
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
    }

    // The base setup empties the alert log, so comparing the whole list of titles also proves that
    // no further alert came up.
    std::vector<std::string> alertTitles() const {
        std::vector<std::string> titles;
        for (const auto& alert : ScreenInspector::presentedAlerts()) titles.push_back(alert.info.title);
        return titles;
    }
    static ui::Application& application() { return ui::Application::sharedApplication(); }
    // Answers null both when nothing is presented and when the presented screen is not a HelpView,
    // so one assertion covers both.
    std::shared_ptr<HelpView> presentedHelp() const {
        return std::dynamic_pointer_cast<HelpView>(split->presentedViewController());
    }

    testsupport::TempDir home_;
    std::shared_ptr<VarnholtHDAppDelegate> app;
    std::shared_ptr<OemConfig> config;
    std::shared_ptr<ConfigInfo> record;
    std::shared_ptr<CalendarDataManager> manager;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<VarnholtHDSplitViewController> split;
};

// ---------------------------------------------------------------- HelpView

TEST_F(HelpSurveyTest, HelpViewPutsTheTitleBetweenFlexibleSpacesRightOfCancelAndThePageBelow) {
    auto help = std::make_shared<HelpView>();
    help->setDisplayName("Guide");
    help->setUrl("help.example/guide");
    help->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    split->presentViewController(help, false);
    settle();

    auto bar = help->toolbar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->frame(), cg::Rect(0, 20, 1024, 44));
    EXPECT_TRUE(bar->autoresizingMask() & ui::ViewAutoresizing::FlexibleWidth);
    const auto& items = bar->items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], help->cancelItem());
    EXPECT_EQ(items[0]->title(), ns::localizedString("alert_cancel"));
    EXPECT_EQ(items[1]->systemItem(), ui::BarButtonSystemItem::FlexibleSpace);
    EXPECT_EQ(items[2], help->titleItem());
    EXPECT_EQ(items[2]->title(), "Guide");
    // The title is a bar button item used as a label, so it carries no action.
    EXPECT_FALSE(items[2]->action());
    EXPECT_EQ(items[3]->systemItem(), ui::BarButtonSystemItem::FlexibleSpace);
    // Cancel at the left edge, the title centred in the room the two spaces share.
    bar->layoutIfNeeded();
    const cg::Rect cancel = bar->frameForItem(*items[0]);
    const cg::Rect title = bar->frameForItem(*items[2]);
    EXPECT_EQ(cancel.minX(), ui::Toolbar::kMargin);
    // The room runs from Cancel's right edge to the right margin, and each flexible space should
    // take half of what the title leaves. With 900 points of room and a title 100 wide, the gap on
    // either side would be 400. One point of difference is allowed for rounding.
    const double room = 1024 - ui::Toolbar::kMargin - cancel.maxX();
    EXPECT_NEAR(title.minX() - cancel.maxX(), (room - title.width()) / 2, 1);

#if CC_HAVE_WEB_VIEW
    ASSERT_TRUE(help->webView());
    // The page takes what the bar leaves: it starts at 20 + 44 = 64 and is 768 - 64 = 704 high.
    EXPECT_EQ(help->webView()->frame(), cg::Rect(0, 64, 1024, 704));
    EXPECT_TRUE(help->webView()->autoresizingMask() & ui::ViewAutoresizing::FlexibleHeight);
#endif
    // The bar and the page follow the view's size (the screen turned upright).
    help->view()->setFrame({0, 0, 768, 1024});
    help->view()->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), cg::Rect(0, 20, 768, 44));
#if CC_HAVE_WEB_VIEW
    // Upright, 1024 - 64 = 960 points are left for the page.
    EXPECT_EQ(help->webView()->frame(), cg::Rect(0, 64, 768, 960));
#endif
    split->dismissViewController(false);
}

TEST_F(HelpSurveyTest, AnAddressWithoutSchemeGetsHttpsAndOneWithASchemeIsLoadedAsItStands) {
    // The second case is the delicate one: the text before its first colon is a host and not a
    // scheme, so it still gets https. The file address shows that an existing %20 is not encoded a
    // second time.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"help.example/guide/index.html", "https://help.example/guide/index.html"},
        {"127.0.0.1:8080/help/", "https://127.0.0.1:8080/help/"},
        {"https://help.example/guide", "https://help.example/guide"},
        {"http://help.example/", "http://help.example/"},
        {"file:///opt/app%20resources/helpMenu.html", "file:///opt/app%20resources/helpMenu.html"},
    };
    for (const auto& [given, loaded] : cases) {
        SCOPED_TRACE(given);
        // The rule is checked on the static function and then through a view. After loading, url()
        // answers the completed address as well, not the text it was given.
        EXPECT_EQ(HelpView::addressForLoading(given), loaded);
        auto help = std::make_shared<HelpView>();
        help->setUrl(given);
        help->loadViewIfNeeded();
        EXPECT_EQ(help->url(), loaded);
        EXPECT_EQ(help->loadedAddress(), loaded);
    }
    // No address: nothing is loaded.
    auto empty = std::make_shared<HelpView>();
    empty->loadViewIfNeeded();
    EXPECT_EQ(empty->loadedAddress(), "");
}

TEST_F(HelpSurveyTest, HelpFollowsRotationWhileShownAndCancelSuppressesOneRefreshBelow) {
    auto help = std::make_shared<HelpView>();
    help->setUrl("https://help.example/");
    help->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    // The switch has to start off, or the checks below could not tell that showing the page turned
    // it on.
    ASSERT_FALSE(config->isAllowScreenOrientation());
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(application(), window.get()),
              ui::InterfaceOrientationMask::Landscape);
    split->presentViewController(help, true);
    settle();
    EXPECT_TRUE(config->isAllowScreenOrientation());
    // The delegate's orientation mask goes along with the switch: landscape before the page, all
    // orientations while it is up, and landscape again after Cancel.
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(application(), window.get()),
              ui::InterfaceOrientationMask::All);
    // Still false while the page is up: opening the page does not raise the flag, leaving it
    // through Cancel does.
    EXPECT_FALSE(manager->noNeedRefresh());

    // The cancel button of the bar.
    ASSERT_TRUE(help->cancelItem()->view());
    // Goes through the bar item's view, so the item's wiring to the cancel action is tested along
    // with the action.
    TestInput::tap(help->cancelItem()->view());
    settle();
    EXPECT_FALSE(config->isAllowScreenOrientation());
    EXPECT_TRUE(manager->noNeedRefresh());
    EXPECT_FALSE(split->presentedViewController());
    EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(application(), window.get()),
              ui::InterfaceOrientationMask::Landscape);
}

// ---------------------------------------------------------------- help action

TEST_F(HelpSurveyTest, HelpOpensWithTheSystemWhenItCan) {
    const std::string helpAddress = config->helpUrl();
    // Pins the address that comes from the sample brand settings, so a changed sample shows up
    // here and not as a puzzling failure further down.
    ASSERT_EQ(helpAddress, "http://127.0.0.1:8080/help/");
    // Has to be registered before the click, because the help action asks at that moment whether
    // the system can open the address.
    ui::ApplicationDriver::registerURLScheme("http");
    app->helpBtnClicked();
    settle();
    EXPECT_EQ(application().openedURLs(), std::vector<std::string>{helpAddress});
    EXPECT_FALSE(split->presentedViewController());
}

TEST_F(HelpSurveyTest, HelpOpensInsideTheApplicationWhenTheSystemCannot) {
    const std::string helpAddress = config->helpUrl();
    // No handler: the help page comes up full screen with the help title and the address.
    app->helpBtnClicked();
    settle();
    EXPECT_TRUE(application().openedURLs().empty());
    // The system was asked exactly once, and with the full address, before the application fell
    // back to its own page.
    EXPECT_EQ(application().canOpenURLQueries(), std::vector<std::string>{helpAddress});
    auto help = presentedHelp();
    ASSERT_TRUE(help);
    // Six ideographic spaces (U+3000) follow the help title, and the bar item carries them too. A
    // comparison with the bare localized string would fail.
    EXPECT_EQ(help->displayName(), ns::localizedString("button_help") + "\u3000\u3000\u3000\u3000\u3000\u3000");
    EXPECT_EQ(help->titleItem()->title(), help->displayName());
    EXPECT_EQ(help->url(), helpAddress);
    EXPECT_EQ(help->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(help->view()->frame(), cg::Rect(0, 0, 1024, 768));
    snapshot(*window, "help-view-no-page.png");
    // The page must be gone before the menu row is tried; otherwise the last check would find this
    // page and pass without the row doing anything.
    help->cancelAction();
    settle();

    // The menu's help row (shown greyed) reaches the same action.
    bool helpRowDisabled = false;
    // The flag starts false, so a missing help row fails the check just as an enabled one does.
    for (const auto& row : split->menuRows())
        if (row.key == "button_help") helpRowDisabled = !row.enabled;
    EXPECT_TRUE(helpRowDisabled);
    // Called directly with the row's title and not through a tap. The action does not look at the
    // row's enabled state, so the greyed row still opens the page.
    split->didSelectRowWithMenuTitle(ns::localizedString("button_help"));
    settle();
    EXPECT_TRUE(presentedHelp());
}

// ---------------------------------------------------------------- survey

TEST_F(HelpSurveyTest, SurveyAddressEncodesTheValuesAndRefusesBlanks) {
    struct Case {
        std::string schemeAndHost, company, user;
        // An empty optional means that no address can be built, which is different from an address
        // with empty values.
        std::optional<std::string> address;
    };
    // Reserved characters in a value are percent-encoded, so "A&B=C" becomes A%26B%3DC and cannot
    // split the query. Letters, the marks . _ - ~ and also @ stay as they are. Other text is
    // encoded byte by byte as UTF-8, three bytes for each character of 山田. Blanks are refused and
    // not encoded, be it a space, a tab, a line feed or the ideographic space, and in either
    // value. Empty values are accepted, while an empty scheme and host, or one with a space in it,
    // is refused.
    const std::vector<Case> cases = {
        {"survey-app://go", "ACME", "ann", "survey-app://go/VedidIroVariza?kigyoCode=ACME&userid=ann"},
        {"survey-app://go", "A&B=C", "ann+1/x?y#z", "survey-app://go/VedidIroVariza?kigyoCode=A%26B%3DC&userid=ann%2B1%2Fx%3Fy%23z"},
        {"survey-app://go", "山田", "a.b_c-d~e@f", "survey-app://go/VedidIroVariza?kigyoCode=%E5%B1%B1%E7%94%B0&userid=a.b_c-d~e@f"},
        {"survey-app://go", "", "", "survey-app://go/VedidIroVariza?kigyoCode=&userid="},
        {"survey-app://go", "AC ME", "ann", std::nullopt},
        {"survey-app://go", "ACME", "ann\t", std::nullopt},
        {"survey-app://go", "ACME", "a\u3000b", std::nullopt},
        {"survey-app://go", "ACME", "a\nb", std::nullopt},
        {"no scheme", "ACME", "ann", std::nullopt},
        {"", "ACME", "ann", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schemeAndHost + " " + c.company + " " + c.user);
        EXPECT_EQ(VarnholtHDAppDelegate::surveyAddress(c.schemeAndHost, c.company, c.user), c.address);
    }
}

TEST_F(HelpSurveyTest, SurveyButtonCallsTheSurveyApplicationUnlessAValueHoldsABlank) {
    // The brand's survey application (the sample's setting).
    ASSERT_EQ(config->surveyAppURL(), "cloudclient-survey://survey");
    ASSERT_TRUE(split->ankeitBtn());

    // Installed: the button opens it with the user's values.
    ui::ApplicationDriver::registerURLScheme("cloudclient-survey");
    // Changed after the main window was built, and the opened address still carries AC%26ME: the
    // values are read from the record at the tap, not kept from setup.
    record->setCompanyCode(std::string("AC&ME"));
    TestInput::tap(split->ankeitBtn());
    settle();
    EXPECT_EQ(application().openedURLs(),
              std::vector<std::string>{"cloudclient-survey://survey/VedidIroVariza?kigyoCode=AC%26ME&userid=ann"});
    EXPECT_TRUE(alertTitles().empty());

    // A blank in a value: no address, the install alert with its single OK button.
    record->setUserName(std::string("ann smith"));
    app->goAnkeit();
    settle();
    // Still only the address from the first tap. The scheme remains registered, so the alert that
    // follows comes from the blank in the user name and not from a missing application.
    EXPECT_EQ(application().openedURLs().size(), 1u);
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"アンケートアプリをインストールして下さい"});
    const auto& alert = ScreenInspector::presentedAlerts().back().info;
    EXPECT_EQ(alert.message, "");
    ASSERT_EQ(alert.buttons.size(), 1u);
    EXPECT_EQ(alert.buttons[0].title, ns::localizedString("alert_ok"));
}

TEST_F(HelpSurveyTest, SurveyWithoutTheApplicationAsksToInstallIt) {
    // Nothing handles the scheme: the install alert, nothing opened.
    TestInput::tap(split->ankeitBtn());
    settle();
    EXPECT_TRUE(application().openedURLs().empty());
    // The address was built and the system was asked about it. That sets this case apart from a
    // refused value, although the person sees the same alert.
    EXPECT_EQ(application().canOpenURLQueries(),
              std::vector<std::string>{"cloudclient-survey://survey/VedidIroVariza?kigyoCode=ACME&userid=ann"});
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"アンケートアプリをインストールして下さい"});
}

TEST_F(HelpSurveyTest, SurveyApplicationIsABrandSettingWithADefault) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the reload reads it.
    std::ofstream(home_.path() / "brand-survey.json") << R"({"surveyAppUrl": "acme-survey://poll"})";
    setenv(BrandSettings::kEnvironmentVariable, (home_.path() / "brand-survey.json").c_str(), 1);
    BrandSettings::reload();
    // Asks a new OemConfig and not the fixture's, so the answer cannot rest on anything the other
    // object took over at setup.
    EXPECT_EQ(OemConfig().surveyAppURL(), "acme-survey://poll");
    // A settings file with another key but without surveyAppUrl: the missing key alone is enough
    // to bring in the default, the file need not be absent.
    std::ofstream(home_.path() / "brand-none.json") << R"({"helpPageUrl": "https://help.example/"})";
    setenv(BrandSettings::kEnvironmentVariable, (home_.path() / "brand-none.json").c_str(), 1);
    BrandSettings::reload();
    EXPECT_EQ(OemConfig().surveyAppURL(), AppConfig::kDefaultSurveyAppURL);
}

// ---------------------------------------------------------------- notice

TEST_F(HelpSurveyTest, NoticePopoverShowsTheNoticeReadOnlyAndMarksItViewed) {
    record->setInformation(std::string("Maintenance tonight. Details: https://status.example/notice or call 03-1234-5678."));
    auto screen = split->selectedRightScreen();
    ASSERT_TRUE(screen);
    // Near the lower edge of the 768-point window, so the popover stands above it and its arrow
    // points down.
    const cg::Rect anchor{100, 740, 300, 20};
    // Checked beforehand, so that the true value after presenting can only come from showing the
    // notice.
    ASSERT_FALSE(settings->notificationViewed());
    auto notice = TodayInfoView::presentFrom(screen, screen->view(), anchor);
    settle();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(settings->notificationViewed());
    EXPECT_EQ(screen->presentedViewController(), notice);
    EXPECT_EQ(notice->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    EXPECT_EQ(notice->preferredContentSize(), cg::Size(667, 665));
    auto popover = notice->popoverPresentationController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->sourceView(), screen->view());
    EXPECT_EQ(popover->sourceRect(), anchor);
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirection::Down);

    EXPECT_EQ(notice->view()->bounds().size, cg::Size(667, 665));
    auto text = notice->notificationContent();
    ASSERT_TRUE(text);
    // Inset by 5 on all four sides: 667 - 10 = 657 wide and 665 - 10 = 655 high.
    EXPECT_EQ(text->frame(), cg::Rect(5, 5, 657, 655));
    EXPECT_EQ(text->text(), *record->information());
    EXPECT_EQ(text->font().pointSize(), 26);
    EXPECT_EQ(text->textColor(), ui::Color::blue());
    EXPECT_EQ(notice->view()->backgroundColor(), ui::Color::yellow());
    EXPECT_FALSE(text->isEditable());
    EXPECT_EQ(text->dataDetectorTypes(), ui::DataDetectorTypes::All);
    ASSERT_FALSE(text->detectedLinks().empty());

    auto picture = snapshot(*window, "today-info-view.png");
    ASSERT_TRUE(picture);
    // The picture shows the whole window, so the point is converted to window coordinates first.
    // It lies inside the text view's frame but below the short notice, where the yellow background
    // must show.
    const cg::Point inside = notice->view()->convertPointToView({300, 400}, nullptr);
    EXPECT_TRUE(near(picture->pixelAt(static_cast<int>(inside.x), static_cast<int>(inside.y)), 255, 255, 0));

    // A tap into the text: no keyboard, no editing; typing changes nothing.
    TestInput::tap(text, {20, 300});
    settle();
    EXPECT_FALSE(ui::Keyboard::isVisible());
    // The delegate method is asked directly as well, so the refusal is proved apart from where the
    // tap landed.
    EXPECT_FALSE(notice->textViewShouldBeginEditing(*text));
    // False means that nothing took the typed text, as no view has the keyboard focus.
    EXPECT_FALSE(TestInput::typeText("x"));
    EXPECT_EQ(text->text(), *record->information());
    // A tap on the link leaves through the open-URL service.
    std::optional<cg::Point> onLink;
    // Searches a grid of 4 points for the link, because its place depends on how the text is
    // measured and wrapped. Both loops stop at the first hit. The address is compared since the
    // text view detects all kinds of data, and another part of the notice, such as the telephone
    // number, may answer as a link too.
    for (double y = 0; y < 200 && !onLink; y += 4)
        for (double x = 0; x < 650 && !onLink; x += 4)
            if (auto hit = text->linkAtPoint({x, y}); hit && hit->url == "https://status.example/notice")
                onLink = cg::Point{x, y};
    // Stops the test when the search found nothing, before the empty optional is dereferenced
    // below.
    ASSERT_TRUE(onLink);
    TestInput::tap(text, *onLink);
    settle();
    EXPECT_EQ(application().openedURLs(), std::vector<std::string>{"https://status.example/notice"});
    notice->dismissViewController(false);
}

TEST_F(HelpSurveyTest, NoticePopoverWithoutANoticeSaysSo) {
    // A record without a notice and one with an empty notice must both lead to the same text.
    for (const std::optional<std::string>& information : {std::optional<std::string>{}, std::optional<std::string>("")}) {
        record->setInformation(information);
        auto screen = split->selectedRightScreen();
        auto notice = TodayInfoView::presentFrom(screen, screen->view(), {100, 680, 300, 40});
        settle();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->notificationContent()->text(), ns::localizedString("word_notice_none"));
        snapshot(*window, "today-info-view-none.png");
        // Dismissed and settled in each round, so that the same screen can present the next
        // popover.
        notice->dismissViewController(false);
        settle();
    }
}

TEST_F(HelpSurveyTest, MainWindowStacksScreensOnTheNoticePopover) {
    auto screen = split->selectedRightScreen();
    auto notice = TodayInfoView::presentFrom(screen, screen->view(), {100, 680, 300, 40});
    settle();
    ASSERT_EQ(screen->presentedViewController(), notice);

    // A screen the window presents while the notice is up goes on top of it.
    auto over = std::make_shared<VHViewController>();
    // The split controller is asked, although the notice was presented by the right screen inside
    // it. It has to find the notice and present from there, which the two checks below confirm
    // from both ends.
    split->presentViewController(over, false);
    settle();
    EXPECT_EQ(over->presentingViewController(), notice);
    EXPECT_EQ(notice->presentedViewController(), over);
    // Taken down from the top: the upper screen first, then the notice that presented it.
    over->dismissViewController(false);
    notice->dismissViewController(false);
    settle();

    // Without the notice the window presents on itself.
    auto plain = std::make_shared<VHViewController>();
    split->presentViewController(plain, false);
    settle();
    // With the notice gone, the split controller itself is the presenter again; nothing of the
    // earlier stack may be left over.
    EXPECT_EQ(split->presentedViewController(), plain);
    EXPECT_EQ(plain->presentingViewController(), split);
    plain->dismissViewController(false);
}

}  // namespace
}  // namespace frametest
