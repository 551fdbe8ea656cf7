/*
 * Shows the result of creating a web link: address, password and end of validity, with buttons to
 * copy them, mail them or close. doShowPublishResult only stores the texts; they reach the views
 * in refreshData, which runs whenever the screen is about to appear and then stacks the panels by
 * measured height. Mailing takes two steps, the link first and the password in a second mail to
 * the same recipients, and content1Sent_ tells which of the two a composer belongs to. Closing
 * asks first and then dismisses the whole sheet.
 */
#include "Classes/media/WebPublishResultViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHLabel.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/net/PlainGet.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

// Layout numbers in points. The labels, the panels and the copy button share the left edge at 40
// and the width of 460, so they end at 500.
constexpr double kX = 40;
constexpr double kWidth = 460;
constexpr double kFirstTop = 24;
constexpr double kLabelHeight = 20;
constexpr double kSecondLabelGap = 16;
constexpr double kBlockGap = 24;
constexpr double kContentFont = 18;
constexpr double kContentExtra = 18;
constexpr double kPasswordMinHeight = 44;
constexpr double kWebPublishResultButtonHeight = 44;
constexpr double kButtonGap = 10;
// Two buttons of 218 side by side leave a gap of 24 in the width of 460.
constexpr double kButtonWidth = 218;
constexpr double kContentEnd = 40;

// The height of a text in the content font at the panels' width.
double textHeight(const std::string& text) {
    ui::Label measure;
    measure.setFont(ui::Font::systemFont(kContentFont));
    // Zero means no limit on lines, so the text wraps and the full height is measured.
    measure.setNumberOfLines(0);
    // An empty text is measured as a space, so its panel keeps the height of one line.
    measure.setText(text.empty() ? std::string(" ") : text);
    return measure.sizeThatFits({kWidth, 100000}).height;
}

// The height of the text a text view holds when it is as wide as the panels: the view wraps
// inside its own insets and padding (a long address breaks inside its one word), so the view
// itself measures.
double textViewTextHeight(const ui::TextView& view) {
    const ui::EdgeInsets inset = view.textContainerInset();
    // The insets are taken off because the caller adds its own extra height; leaving them in would
    // count the margin twice.
    return view.sizeThatFits({kWidth, 100000}).height - inset.top - inset.bottom;
}

std::string webLinkCreating() {
    auto config = commonAppDelegate::config();
    // Without a configuration the name is empty, and the title and the close question then show
    // without it.
    return config ? config->webLinkCreating() : std::string();
}

}  // namespace

WebPublishResultViewController::~WebPublishResultViewController() {
    // Cancels the delayed calls queued for this screen, so a second mail still waiting is not
    // opened for a screen that is gone.
    ns::DelayedPerform::cancelPrevious(this);
}

std::string WebPublishResultViewController::brandText(const std::string& key) {
    auto config = commonAppDelegate::config();
    // The brand may map a key to its own; without a configuration the key is looked up unchanged.
    return ns::localizedString(config ? config->oemCustomString(key) : key);
}

// Must run before the screen appears, since it fills texts_ and touches no view. If it is called
// while the screen is showing, refreshData has to follow for the new texts to be seen.
void WebPublishResultViewController::doShowPublishResult(const std::map<std::string, std::string>& answer) {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    auto storageConfig = storage ? storage->config() : nullptr;
    auto config = commonAppDelegate::config();
    // Each link of the chain may be missing; the login address is then empty and the download
    // address is built on what is left.
    const std::string login = storageConfig ? storageConfig->authenticationUrl() : std::string();
    const std::string base = config ? config->webLinkPublishUrl(login) : login;
    texts_ = sharing::webLinkTexts(answer, base, ns::systemTimeZoneName(), currentLocaleIdentifier(),
                                   isNonJapanRegion(), [config](const std::string& key) {
                                       return config ? config->oemCustomString(key) : key;
                                   });
}

void WebPublishResultViewController::loadView() {
    VHViewController::loadView();
    setTitle(ns::localizedFormat("custom_over", webLinkCreating()));
    // Without a back button, leaving goes through the close button and its question.
    navigationItem()->setHidesBackButton(true);
    mainScroll_ = std::make_shared<ui::ScrollView>(view()->bounds());
    mainScroll_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    view()->addSubview(mainScroll_);

    auto label = [this](const std::string& text) {
        auto made = VHLabel::createNewVHLabelGraySmall();
        made->setText(text);
        made->setNumberOfLines(1);
        mainScroll_->addSubview(made);
        return made;
    };
    labCreate_ = label(brandText("message_download_url_and_password_created"));
    labDownload_ = label(brandText("word_download_url"));
    labPass_ = label(brandText("word_download_password"));
    labHours_ = label("");

    urlBackView_ = VHBackView::createNewVHBackView(1);
    url_ = std::make_shared<ui::TextView>();
    // Link detection in a text view works only while it is not editable.
    url_->setEditable(false);
    url_->setDataDetectorTypes(ui::DataDetectorTypes::Link);
    url_->setFont(ui::Font::systemFont(kContentFont));
    url_->setBackgroundColor(ui::Color::clear());
    // The view holds its delegate weakly, so the screen and its own subview do not keep each other
    // alive.
    url_->setDelegate(ns::weakSelf<ui::TextViewDelegate>(this));
    urlBackView_->addSubview(url_);
    mainScroll_->addSubview(urlBackView_);

    passwordBackView_ = VHBackView::createNewVHBackView(1);
    password_ = std::make_shared<ui::TextView>();
    password_->setEditable(false);
    // The panel is made as high as the password needs, so nothing has to scroll inside it.
    password_->setScrollEnabled(false);
    password_->setTextAlignment(ui::TextAlignment::Center);
    password_->setFont(ui::Font::systemFont(kContentFont));
    password_->setBackgroundColor(ui::Color::clear());
    passwordBackView_->addSubview(password_);
    mainScroll_->addSubview(passwordBackView_);

    validTimeBackView_ = VHBackView::createNewVHBackView(1);
    validTime_ = std::make_shared<ui::Label>();
    validTime_->setTextAlignment(ui::TextAlignment::Center);
    validTime_->setFont(ui::Font::systemFont(kContentFont));
    validTime_->setBackgroundColor(ui::Color::clear());
    validTimeBackView_->addSubview(validTime_);
    mainScroll_->addSubview(validTimeBackView_);

    // Builds a button that calls a member function of this screen. The action goes through a weak
    // wrapper, so the button does not own the screen that holds it.
    auto button = [this](const std::string& key, void (WebPublishResultViewController::*action)(), const char* name) {
        auto made = VHButton::createNewVHButtonDefault();
        made->setTitle(ns::localizedString(key), ui::ControlStates::Normal);
        made->addTarget(this,
                        ns::weakly(this, [action](WebPublishResultViewController& self, ui::Control&, ui::Event*) {
                            (self.*action)();
                        }),
                        ui::ControlEvent::TouchUpInside, name);
        mainScroll_->addSubview(made);
        return made;
    };
    buttonCopy_ = button("word_copy_to_clipboard", &WebPublishResultViewController::copy, "copy");
    buttonMail_ = button("word_mail_create", &WebPublishResultViewController::mail, "mail");
    buttonClose_ = button("word_close", &WebPublishResultViewController::close, "close");

    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        ns::weakly(this, [](WebPublishResultViewController& self, ui::GestureRecognizer&) { self.handleTap(); }));
    // Touches still go on to the buttons and to the link under the finger; otherwise this
    // recogniser, which covers the whole view, would take them away.
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);
}

void WebPublishResultViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    refreshData();
}

void WebPublishResultViewController::handleTap() {
    // The password can be selected although it is not editable; a tap elsewhere ends that
    // selection by giving up the first responder.
    password_->resignFirstResponder();
}

void WebPublishResultViewController::refreshData() {
    labHours_->setText(ns::localizedFormat("custom_download_enabled_time", static_cast<long>(texts_.hours)));
    url_->setText(texts_.downloadUrl);
    password_->setText(texts_.downloadPassword);
    validTime_->setText(texts_.validDay);
    // Has to come last: the heights are measured from the text views, which must already hold the
    // new texts.
    refreshView();
}

void WebPublishResultViewController::refreshView() {
    // y runs down the page, and each step adds the height just placed plus the gap after it. The
    // first label is at 24, the second at 24 + 20 + 16 = 60, and the address panel directly below
    // that at 80.
    double y = kFirstTop;
    labCreate_->setFrame({kX, y, kWidth, kLabelHeight});
    y += kLabelHeight + kSecondLabelGap;
    labDownload_->setFrame({kX, y, kWidth, kLabelHeight});
    y += kLabelHeight;
    // The larger of the two measurements wins, because a text view wraps inside its own padding
    // and may need more lines than a label of the same width. A text 22 high gives a panel of 40.
    const double urlHeight =
        std::max(textHeight(texts_.downloadUrl), textViewTextHeight(*url_)) + kContentExtra;
    urlBackView_->setFrame({kX, y, kWidth, urlHeight});
    url_->setFrame({0, 0, kWidth, urlHeight});
    y += urlHeight + kBlockGap;
    labPass_->setFrame({kX, y, kWidth, kLabelHeight});
    y += kLabelHeight;
    // Same measurement with a lower bound: a text 22 high would give 40 and is raised to 44.
    const double passwordHeight = std::max(
        std::max(textHeight(texts_.downloadPassword), textViewTextHeight(*password_)) + kContentExtra,
        kPasswordMinHeight);
    passwordBackView_->setFrame({kX, y, kWidth, passwordHeight});
    password_->setFrame({0, 0, kWidth, passwordHeight});
    y += passwordHeight + kBlockGap;
    labHours_->setFrame({kX, y, kWidth, kLabelHeight});
    y += kLabelHeight;
    const double validHeight = textHeight(texts_.validDay) + kContentExtra;
    validTimeBackView_->setFrame({kX, y, kWidth, validHeight});
    validTime_->setFrame({0, 0, kWidth, validHeight});
    y += validHeight + kBlockGap;
    buttonCopy_->setFrame({kX, y, kWidth, kWebPublishResultButtonHeight});
    y += kWebPublishResultButtonHeight + kButtonGap;
    buttonMail_->setFrame({kX, y, kButtonWidth, kWebPublishResultButtonHeight});
    // Placed from the right edge: 40 + 460 - 218 = 282, so it ends at 500 like the panels, while
    // the mail button ends at 258.
    buttonClose_->setFrame({kX + kWidth - kButtonWidth, y, kButtonWidth, kWebPublishResultButtonHeight});
    y += kWebPublishResultButtonHeight + kContentEnd;
    // The content ends 40 points below the last buttons; a long address that makes the page higher
    // than the screen can then be scrolled.
    mainScroll_->setContentSize({mainScroll_->frame().width(), y});
}

// The answer tells the text view whether it may open the tapped address itself; nothing is opened
// here.
bool WebPublishResultViewController::textViewShouldInteractWithURL(ui::TextView&, const std::string& url, ns::Range) {
    // Only web addresses leave the application.
    return ns::net::isPlainGetAddress(url);
}

// ---------------------------------------------------------------- copy, mail, close

void WebPublishResultViewController::copy() {
    // The clipboard gets address and password in one text, unlike the mails, which keep them
    // apart.
    ui::Pasteboard::general().setString(texts_.content);
}

void WebPublishResultViewController::mail() {
    // Only the link's mail is started here; the password's mail follows when this composer
    // finishes.
    sendMessage(texts_.content1);
}

// Serves both mails. On the first call content1Sent_ is false and the recipients stay empty for
// the person to fill in; on the second it is true.
void WebPublishResultViewController::sendMessage(const std::string& body) {
    auto composer = ui::MailComposeViewController::make();
    if (!composer) return;  // no mail account: nothing happens
    composer->setMailComposeDelegate(ns::weakSelf<ui::MailComposeViewControllerDelegate>(this));
    composer->setSubject("");
    // The false marks the body as plain text, not HTML.
    composer->setMessageBody(body, false);
    // The password's mail goes to whoever the link's mail was addressed to.
    if (content1Sent_) {
        composer->setToRecipients(linkMailRecipients_.toRecipients);
        composer->setCcRecipients(linkMailRecipients_.ccRecipients);
        composer->setBccRecipients(linkMailRecipients_.bccRecipients);
    }
    SafeModalViewControllerPresenter::present(sharedController(), composer, true);
}

void WebPublishResultViewController::mailComposeControllerDidFinish(ui::MailComposeViewController& controller,
                                                                    ui::MailComposeResult,
                                                                    const std::optional<ns::Error>&) {
    SafeModalViewControllerPresenter::dismiss(controller.sharedController(), true);
    // The second composer has finished: resetting the flag ends the pair, so the next press of the
    // mail button starts again with the link.
    if (content1Sent_) {
        content1Sent_ = false;
        return;
    }
    content1Sent_ = true;
    // The recipients are taken from the finished draft, as the person left them, because
    // sendMessage needs them after this composer is gone.
    linkMailRecipients_ = controller.draft();
    auto self = std::static_pointer_cast<WebPublishResultViewController>(sharedController());
    // The wait lets the animated dismissal above end first; a controller cannot present a new
    // screen while the old one is still going away.
    ns::DelayedPerform::performAfter(self, "sendMessage:", ns::Value(texts_.content2), kSecondMailDelay,
                                     [](WebPublishResultViewController& screen, const ns::Value& body) {
                                         screen.sendMessage(body.stringValue());
                                     });
}

void WebPublishResultViewController::close() {
    // The question holds the screen weakly, so an answer that comes after the screen is gone does
    // nothing.
    std::weak_ptr<WebPublishResultViewController> weak =
        std::static_pointer_cast<WebPublishResultViewController>(sharedController());
    AlertView::alertWithTitle(
        webLinkCreating(), brandText("message_close_web_share_info"), "OK",
        [weak] {
            if (auto self = weak.lock()) self->alertViewTag(kCloseQuestionTag, 0);
        },
        ns::localizedString("alert_cancel"), nullptr);
}

void WebPublishResultViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    // Index 0 is the OK button; another tag or index leaves the screen open.
    if (tag == kCloseQuestionTag && buttonIndex == 0) dismissSheet();
}

void WebPublishResultViewController::dismissSheet() {
    auto navigation = navigationController();
    SafeModalViewControllerPresenter::dismiss(
        navigation ? std::static_pointer_cast<ui::ViewController>(navigation) : sharedController(), true);
}
