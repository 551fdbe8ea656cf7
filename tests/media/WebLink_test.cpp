// The web-link form and its result against the emulator: the pickers over the policy's range,
// the create request, a failure, the result's texts, copy, the two mails and the close question.
#include "tests/media/SharingTestSupport.h"
#include "tests/data/HeldWrite.h"

#include <cstdlib>
#include <ctime>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHLabel.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "Classes/media/WebPublishResultViewController.h"
#include "Classes/media/WebPublishViewController.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/PlainGet.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controllers/MailComposeViewController.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/PickerView.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tools/emulator/StorageService.h"

namespace mediatest {
namespace {

constexpr const char* kFile = "/FILE/docs/plan.txt";

// The device's time zone and region for a scope.
class ScopedZoneAndLocale {
public:
    ScopedZoneAndLocale(const char* zone, const char* locale) {
        if (const char* before = std::getenv("TZ")) zone_ = before;
        setenv("TZ", zone, 1);
        tzset();
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Value(std::string(locale)), "AppleLocale");
    }
    ~ScopedZoneAndLocale() {
        if (zone_) {
            setenv("TZ", zone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey("AppleLocale");
    }

private:
    std::optional<std::string> zone_;
};

class WebLinkTest : public SharingScreenTest {
protected:
    void SetUp() override {
        SharingScreenTest::SetUp();
        tree().addFile(ann(), kFile, "the plan");
    }
    std::shared_ptr<WebPublishViewController> open() {
        auto sheet = std::dynamic_pointer_cast<WebPublishNavigationController>(
            presentFileScreen(FileOperationScreenKind::WebPublishViewController, kFile));
        EXPECT_TRUE(sheet);
        if (!sheet) return nullptr;
        sheet_ = sheet;
        return std::dynamic_pointer_cast<WebPublishViewController>(sheet->viewControllers().front());
    }
    // The policy's web-link values as the settings record holds them after a server answer.
    static void policy(std::int64_t maxDay, std::int64_t initDay, std::int64_t maxCount) {
        auto record = commonAppDelegate::configDefine();
        ASSERT_TRUE(record);
        record->setWebPublishMaxDay(maxDay);
        record->setWebPublishInitDay(initDay);
        record->setWebPublishMaxCount(maxCount);
    }
    static bool tapDialogButton(TessaraAlertView& dialog, const std::string& title) {
        std::vector<std::shared_ptr<ui::View>> pending{dialog.dialogView()};
        while (!pending.empty()) {
            auto view = pending.back();
            pending.pop_back();
            if (auto button = std::dynamic_pointer_cast<ui::Button>(view); button && button->currentTitle() == title) {
                ui::TestInput::tap(button);
                return true;
            }
            for (const auto& sub : view->subviews()) pending.push_back(sub);
        }
        return false;
    }
    std::shared_ptr<WebPublishResultViewController> create(WebPublishViewController& form) {
        ui::TestInput::tap(form.buttonCreate());
        settle();
        return std::dynamic_pointer_cast<WebPublishResultViewController>(sheet_->topViewController());
    }
    std::shared_ptr<ui::NavigationController> sheet_;
};

TEST_F(WebLinkTest, DefaultsAndAPolicyMaximumShapeThePickers) {
    auto form = open();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "Create Web Link") << "the web-link word after the verb, once";
    EXPECT_EQ(form->period(), 2u);
    EXPECT_EQ(form->times(), 3u);
    EXPECT_EQ(form->buttonPeriod()->currentTitle(), ns::localizedFormat("custom_how_much_days", 2UL));
    EXPECT_EQ(form->buttonTimes()->currentTitle(), ns::localizedFormat("custom_times", 3UL));
    EXPECT_EQ(form->periodPickerView()->numberOfRowsInComponent(0), 90);
    EXPECT_EQ(form->timesPickerView()->numberOfRowsInComponent(0), 100);
    EXPECT_EQ(form->titleForRow(*form->periodPickerView(), 0, 0), ns::format("%ld %@", 1L, L("word_days")));
    EXPECT_EQ(form->titleForRow(*form->timesPickerView(), 99, 0), ns::format("%ld %@", 100L, L("word_times")));
    // The layout: the panel right below text 2, the buttons 218 wide at 40 and 282.
    EXPECT_EQ(form->backView()->frame().width(), 460);
    EXPECT_EQ(form->buttonCreate()->frame().origin.x, 40);
    EXPECT_EQ(form->buttonCancel()->frame().origin.x, 282);
    EXPECT_EQ(form->buttonCancel()->frame().width(), 218);
    EXPECT_EQ(form->mainScroll()->contentSize().height, form->buttonCreate()->frame().maxY() + 40);
    snapshot("web-link-form.png");
    SafeModalViewControllerPresenter::dismiss(sheet_, false);
    settle();

    // A policy of 30 days at most, starting at 45 (taken into the range) and 0 downloads at most.
    policy(30, 45, 0);
    form = open();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->periodPickerView()->numberOfRowsInComponent(0), 30);
    EXPECT_EQ(form->titleForRow(*form->periodPickerView(), 29, 0), ns::format("%ld %@", 30L, L("word_days")));
    EXPECT_EQ(form->period(), 30u);
    EXPECT_EQ(form->timesPickerView()->numberOfRowsInComponent(0), 1) << "a maximum below the minimum: one row";
    EXPECT_EQ(form->times(), 1u);

    // A dialog: OK takes the row, cancel keeps the value.
    ui::TestInput::tap(form->buttonPeriod());
    settle();
    ASSERT_TRUE(form->periodIOS7AlertView());
    EXPECT_EQ(form->periodPickerView()->selectedRowInComponent(0), 29);
    form->periodPickerView()->selectRow(9, 0, false);
    auto dialog = form->periodIOS7AlertView();
    ASSERT_TRUE(tapDialogButton(*dialog, L("alert_ok")));
    settle();
    ASSERT_TRUE(waitUntil([&dialog] { return dialog->superview() == nullptr; }));
    EXPECT_EQ(form->period(), 10u);
    ui::TestInput::tap(form->buttonPeriod());
    settle();
    form->periodPickerView()->selectRow(2, 0, false);
    dialog = form->periodIOS7AlertView();
    ASSERT_TRUE(tapDialogButton(*dialog, L("alert_cancel")));
    settle();
    ASSERT_TRUE(waitUntil([&dialog] { return dialog->superview() == nullptr; }));
    EXPECT_EQ(form->period(), 10u);
    EXPECT_EQ(form->buttonPeriod()->currentTitle(), ns::localizedFormat("custom_how_much_days", 10UL));
    EXPECT_TRUE(requestLines().empty());
}

TEST_F(WebLinkTest, CreateSendsTheChoicesAndAFailureKeepsTheForm) {
    emu::Fault refused;
    refused.status = 404;
    refused.times = 1;
    server_->server().setFault("/MAKEURL", refused);
    auto form = open();
    ASSERT_TRUE(form);
    EXPECT_FALSE(create(*form));
    EXPECT_EQ(sheet_->topViewController(), form) << "a failed creation keeps the form";
    EXPECT_EQ(media_->overlayTexts, (std::vector<std::string>{L("word_creting")}));
    takeAlerts();

    auto result = create(*form);
    ASSERT_TRUE(result);
    const auto sent = requestsTo("POST", "/MAKEURL");
    ASSERT_FALSE(sent.empty());
    const emu::Request last = sent.back();
    EXPECT_EQ(last.header("x-qvr-makeurl-valid-day"), std::optional<std::string>("2"));
    EXPECT_EQ(last.header("x-qvr-makeurl-download-limit"), std::optional<std::string>("3"));
    EXPECT_EQ(last.header("x-qvr-makeurl-needpass"), std::optional<std::string>("1"));
    EXPECT_EQ(last.header("x-qvr-makeurl-folder"), std::optional<std::string>(""));
    EXPECT_EQ(last.header("x-qvr-makeurl-file"), std::optional<std::string>(kFile));
    EXPECT_TRUE(overlayDone());

    // The address is the login server's followed by the link's path, and it serves the file.
    const auto links = tree().webLinks();
    ASSERT_EQ(links.size(), 1u);
    const std::string login = "http://127.0.0.1:" + std::to_string(server_->server().port());
    EXPECT_EQ(result->downloadUrl(), login + links[0].url);
    EXPECT_EQ(result->downloadPassword(), links[0].password);
    EXPECT_EQ(result->hours(), 48);
    const auto download = ns::net::plainGet(result->downloadUrl() + "?password=" + result->downloadPassword());
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(std::string(download.body.begin(), download.body.end()), "the plan");
}

// A server that takes the link's creation and holds it: the overlay's Cancel ends the wait, says
// once that the link may or may not have been made (not the changes' text of a list read again), and the form stays as it was set; the late
// answer shows no result.
TEST_F(WebLinkTest, TheOverlaysCancelEndsACreationTheServerHoldsAndKeepsTheForm) {
    auto form = open();
    ASSERT_TRUE(form);
    takeAlerts();
    const auto held = datatest::cancelHeldWrite(server_->server(), "POST", "/MAKEURL",
                                                [&] { ui::TestInput::tap(form->buttonCreate()); });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the creation offers no Cancel";
    settle();
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told";
    EXPECT_EQ(sheet_->topViewController(), form);

    // The late answer: the link was made; said, and the form closes, so that it is not made twice.
    ASSERT_TRUE(datatest::answerLate(server_->server(), held));
    ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{datatest::writeMadeLine()});
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
    settle();
    EXPECT_TRUE(overlayDone());
    EXPECT_FALSE(form->presentingViewController() || (sheet_ && sheet_->presentingViewController()))
        << "the form stayed up for a second link";
}

TEST_F(WebLinkTest, ResultTextsInEnglishAndJapaneseRegions) {
    struct Case {
        const char* locale;
        const char* zone;
        const char* pattern;
    };
    for (const Case& c : {Case{"en_US", "Asia/Tokyo", "MMM dd, yyyy HH:mm"},
                          Case{"ja_JP", "Asia/Tokyo", "yyyy年MM月dd日 HH時mm分"}}) {
        SCOPED_TRACE(c.locale);
        ScopedZoneAndLocale scoped(c.zone, c.locale);
        auto result = std::make_shared<WebPublishResultViewController>();
        result->doShowPublishResult({{"validDay", "Tue, 15 Dec 2026 23:30:00 GMT"},
                                     {"period", "3"},
                                     {"downloadPassword", "pw-77"},
                                     {"downloadUrl", "/WEBLINK/abc" + std::string(90, 'k')}});
        EXPECT_EQ(result->validDay(), std::string(c.locale) == "en_US" ? "Dec 16, 2026 08:30" : "2026年12月16日 08時30分");
        EXPECT_EQ(result->hours(), 72);
        result->view();
        result->viewWillAppear(false);
        EXPECT_EQ(result->labHours()->text(), ns::localizedFormat("custom_download_enabled_time", 72L));
        EXPECT_EQ(result->url()->text(), result->downloadUrl());
        EXPECT_EQ(result->validTime()->text(), result->validDay());
        // The address wraps inside its one word onto a second line; its panel holds all of it.
        const auto url = result->url();
        EXPECT_GT(url->contentSize().height, 2 * 18.0);
        EXPECT_LE(url->contentSize().height, url->frame().height());
        EXPECT_EQ(result->urlBackView()->frame().height(), url->frame().height());
        EXPECT_EQ(result->passwordBackView()->frame().minY(),
                  result->urlBackView()->frame().maxY() + 24 + 20);
        // Addresses of every length about a line's width: the view breaks inside its padding and
        // at the slashes, so some wrap where a plain measure of the text says one line fits.
        for (std::size_t wide = 20; wide <= 46; ++wide) {
            for (std::size_t narrow = 0; narrow < 3; ++narrow) {
                result->doShowPublishResult(
                    {{"validDay", "Tue, 15 Dec 2026 23:30:00 GMT"},
                     {"period", "3"},
                     {"downloadPassword", "pw-77"},
                     {"downloadUrl", "/WEBLINK/" + std::string(wide, 'k') + std::string(narrow, 'i')}});
                result->viewWillAppear(false);
                ASSERT_LE(url->contentSize().height, url->frame().height()) << result->downloadUrl();
            }
        }
    }
}

TEST_F(WebLinkTest, CopyTwoMailsAndTheCloseQuestion) {
    auto form = open();
    ASSERT_TRUE(form);
    auto result = create(*form);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->navigationItem()->hidesBackButton());
    EXPECT_EQ(result->title(), ns::localizedFormat("custom_over", config_->webLinkCreating()));
    EXPECT_EQ(result->title(), "Create Web Link done");
    // The layout: labels 460 wide at x 40, panels right below them, the buttons below panel 3.
    EXPECT_EQ(result->urlBackView()->frame().origin.x, 40);
    EXPECT_GE(result->passwordBackView()->frame().height(), 44);
    EXPECT_EQ(result->buttonCopy()->frame().minY(), result->validTimeBackView()->frame().maxY() + 24);
    EXPECT_EQ(result->buttonMail()->frame().minY(), result->buttonCopy()->frame().maxY() + 10);
    EXPECT_EQ(result->buttonClose()->frame().origin.x, 282);
    snapshot("web-link-result.png");

    ui::TestInput::tap(result->buttonCopy());
    EXPECT_EQ(ui::Pasteboard::general().string(), std::optional<std::string>(result->content()));

    // No mail account: nothing happens.
    ui::TestInput::tap(result->buttonMail());
    settle();
    EXPECT_FALSE(result->presentedViewController());

    // The address mail, then the password mail half a second after it closed; then the pair again.
    ui::MailComposeViewController::setCanSendMail(true);
    for (int round = 0; round < 2; ++round) {
        ui::TestInput::tap(result->buttonMail());
        settle();
        auto first = std::dynamic_pointer_cast<ui::MailComposeViewController>(result->presentedViewController());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->draft().body, result->content1());
        EXPECT_EQ(first->draft().subject, "");
        // The recipient typed for the link's mail is the password mail's too.
        const std::vector<std::string> to{round == 0 ? "mori@example.com" : "ono@example.com"};
        first->setToRecipients(to);
        round == 0 ? first->cancel() : first->send();
        settle();
        EXPECT_TRUE(result->content1Sent());
        EXPECT_FALSE(std::dynamic_pointer_cast<ui::MailComposeViewController>(result->presentedViewController()))
            << "the second mail waits half a second";
        ASSERT_TRUE(waitUntil([&] { return result->presentedViewController() != nullptr; }));
        settle();
        auto second = std::dynamic_pointer_cast<ui::MailComposeViewController>(result->presentedViewController());
        ASSERT_TRUE(second);
        EXPECT_EQ(second->draft().body, result->content2());
        EXPECT_EQ(second->draft().toRecipients, to);
        second->send();
        settle();
        EXPECT_FALSE(result->content1Sent());
        EXPECT_FALSE(result->presentedViewController());
    }

    // Close asks; cancel keeps the screen, OK closes the sheet.
    ui::TestInput::tap(result->buttonClose());
    settle();
    auto question = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title, config_->webLinkCreating());
    EXPECT_EQ(question->message, L("message_close_web_share_info"));
    EXPECT_EQ(question->buttonTitles(), (std::vector<std::string>{L("alert_cancel"), "OK"}));
    ui::ScreenInspector::tapButton(L("alert_cancel"));
    settle();
    EXPECT_TRUE(host->presentedViewController());
    ui::TestInput::tap(result->buttonClose());
    settle();
    ui::ScreenInspector::tapButton("OK");
    settle();
    EXPECT_FALSE(host->presentedViewController());
}

}  // namespace
}  // namespace mediatest
