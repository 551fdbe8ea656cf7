#include "platform/uikit/controllers/MailComposeViewController.h"

#include <algorithm>
#include <cstdio>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"

namespace ui {
namespace {

struct MailState {
    bool canSend = false;
    std::vector<MailDraft> sent;
};

MailState& mailState() {
    static MailState s;
    return s;
}

std::string mailComposeJoined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& item : list) out += (out.empty() ? "" : ", ") + item;
    return out;
}

std::string mailComposeTitle(const std::string& subject) {
    return subject.empty() ? std::string("New Message") : subject;
}

}  // namespace

bool MailComposeViewController::canSendMail() {
    return mailState().canSend;
}

void MailComposeViewController::setCanSendMail(bool on) {
    mailState().canSend = on;
}

std::shared_ptr<MailComposeViewController> MailComposeViewController::make() {
    if (!canSendMail()) return nullptr;
    return std::shared_ptr<MailComposeViewController>(new MailComposeViewController);
}

MailComposeViewController::MailComposeViewController() {
    setModalPresentationStyle(ModalPresentationStyle::FormSheet);
}

MailComposeViewController::~MailComposeViewController() = default;

void MailComposeViewController::setToRecipients(const std::vector<std::string>& recipients) {
    draft_.toRecipients = recipients;
    if (toField_) toField_->setText(mailComposeJoined(recipients));
}

void MailComposeViewController::setCcRecipients(const std::vector<std::string>& recipients) {
    draft_.ccRecipients = recipients;
    if (ccField_) ccField_->setText(mailComposeJoined(recipients));
}

void MailComposeViewController::setBccRecipients(const std::vector<std::string>& recipients) {
    draft_.bccRecipients = recipients;
    if (bccField_) bccField_->setText(mailComposeJoined(recipients));
}

void MailComposeViewController::setSubject(const std::string& subject) {
    draft_.subject = subject;
    if (subjectField_) subjectField_->setText(subject);
    if (titleLabel_) titleLabel_->setText(mailComposeTitle(subject));
}

void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    draft_.body = body;
    draft_.bodyIsHTML = isHTML;
    if (bodyView_) bodyView_->setText(body);
}

MailDraft MailComposeViewController::draft() const {
    MailDraft now = draft_;
    if (toField_) now.toRecipients = recipientsFromText(toField_->text());
    if (ccField_) now.ccRecipients = recipientsFromText(ccField_->text());
    if (bccField_) now.bccRecipients = recipientsFromText(bccField_->text());
    if (subjectField_) now.subject = subjectField_->text();
    if (bodyView_) now.body = bodyView_->text();
    return now;
}

std::vector<std::string> MailComposeViewController::recipientsFromText(const std::string& text) {
    std::vector<std::string> out;
    std::string part;
    auto take = [&] {
        const auto first = part.find_first_not_of(" \t\r\n");
        if (first != std::string::npos) {
            const auto last = part.find_last_not_of(" \t\r\n");
            out.push_back(part.substr(first, last - first + 1));
        }
        part.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ';') {
            take();
        } else {
            part += c;
        }
    }
    take();
    return out;
}

void MailComposeViewController::addAttachmentData(const ns::Data& data, const std::string& mimeType,
                                                  const std::string& fileName) {
    draft_.attachments.push_back(MailAttachment{data, mimeType, fileName});
}

std::string MailComposeViewController::sizeText(std::size_t bytes) {
    char buffer[32];
    if (bytes < 1024) {
        std::snprintf(buffer, sizeof buffer, "%zu bytes", bytes);
    } else if (bytes < 1024 * 1024) {
        std::snprintf(buffer, sizeof buffer, "%.1f KB", static_cast<double>(bytes) / 1024.0);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    }
    return buffer;
}

std::vector<std::string> MailComposeViewController::shownLines() const {
    const MailDraft now = draft();
    std::vector<std::string> lines = {"To: " + mailComposeJoined(now.toRecipients)};
    if (!now.ccRecipients.empty()) lines.push_back("Cc: " + mailComposeJoined(now.ccRecipients));
    if (!now.bccRecipients.empty()) lines.push_back("Bcc: " + mailComposeJoined(now.bccRecipients));
    lines.push_back("Subject: " + now.subject);
    lines.push_back(now.body);
    for (const auto& attachment : now.attachments)
        lines.push_back(attachment.fileName + " (" + sizeText(attachment.data.size()) + ")");
    return lines;
}

void MailComposeViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(Color::systemBackground());
    const double width = root->bounds().size.width;
    constexpr double kMargin = 16;
    constexpr double kBar = 52;
    constexpr double kRow = 40;
    constexpr double kCaption = 72;
    constexpr double kAttachmentRow = 32;
    constexpr double kMinimumBody = 120;

    // The bar: Cancel, the subject as title, Send.
    auto bar = std::make_shared<View>(cg::Rect(0, 0, width, kBar));
    bar->setBackgroundColor(Color::white(0.96));
    bar->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    root->addSubview(bar);
    std::weak_ptr<ViewController> weakSelf = sharedController();
    auto makeButton = [&](const std::string& title, double x, bool bold, void (MailComposeViewController::*action)()) {
        auto button = Button::make(ButtonType::System);
        button->setFrame(cg::Rect(x, 8, 90, kBar - 16));
        button->setTitle(title, ControlStates::Normal);
        if (bold) button->titleLabel()->setFont(Font::boldSystemFont(17));
        button->addTarget(this, [weakSelf, action](Control&, Event*) {
            if (auto self = std::dynamic_pointer_cast<MailComposeViewController>(weakSelf.lock())) ((*self).*action)();
        }, ControlEvent::TouchUpInside, title);
        bar->addSubview(button);
        return button;
    };
    cancelButton_ = makeButton("Cancel", kMargin, false, &MailComposeViewController::cancel);
    sendButton_ = makeButton("Send", width - kMargin - 90, true, &MailComposeViewController::send);
    sendButton_->setAutoresizingMask(ViewAutoresizing::FlexibleLeftMargin);
    titleLabel_ = std::make_shared<Label>(cg::Rect(120, 0, width - 240, kBar));
    titleLabel_->setText(mailComposeTitle(draft_.subject));
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    bar->addSubview(titleLabel_);

    double y = kBar;
    auto addRule = [&] {
        auto rule = std::make_shared<View>(cg::Rect(kMargin, y - 1, width - 2 * kMargin, 1));
        rule->setBackgroundColor(Color::separator());
        rule->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
        root->addSubview(rule);
    };
    // A header row: its caption, then a one-line field seeded with `text`.
    auto addField = [&](const std::string& caption, const std::string& text, KeyboardType keyboard) {
        auto label = std::make_shared<Label>(cg::Rect(kMargin, y, kCaption, kRow));
        label->setText(caption);
        label->setFont(Font::systemFont(15));
        label->setTextColor(Color::secondaryLabel());
        root->addSubview(label);
        auto field = std::make_shared<TextField>(
            cg::Rect(kMargin + kCaption, y + 4, width - 2 * kMargin - kCaption, kRow - 8));
        field->setText(text);
        field->setFont(Font::systemFont(15));
        field->setKeyboardType(keyboard);
        field->setAutocapitalizationType(TextAutocapitalizationType::None);
        field->setAutocorrectionType(TextAutocorrectionType::No);
        field->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
        root->addSubview(field);
        y += kRow;
        addRule();
        return field;
    };
    toField_ = addField("To:", mailComposeJoined(draft_.toRecipients), KeyboardType::EmailAddress);
    ccField_ = addField("Cc:", mailComposeJoined(draft_.ccRecipients), KeyboardType::EmailAddress);
    if (!draft_.bccRecipients.empty())
        bccField_ = addField("Bcc:", mailComposeJoined(draft_.bccRecipients), KeyboardType::EmailAddress);
    subjectField_ = addField("Subject:", draft_.subject, KeyboardType::Default);
    subjectField_->setAutocapitalizationType(TextAutocapitalizationType::Sentences);
    std::weak_ptr<Label> weakTitle = titleLabel_;
    subjectField_->addTarget(
        this,
        [weakTitle](Control& sender, Event*) {
            auto title = weakTitle.lock();
            auto field = dynamic_cast<TextField*>(&sender);
            if (title && field) title->setText(mailComposeTitle(field->text()));
        },
        ControlEvent::EditingChanged, "subjectChanged");

    // The body takes the height the attachment rows leave.
    const double attachments =
        draft_.attachments.empty() ? 0 : 8 + kAttachmentRow * static_cast<double>(draft_.attachments.size());
    const double bodyHeight = std::max(kMinimumBody, root->bounds().size.height - y - attachments - 8);
    bodyView_ =
        std::make_shared<TextView>(cg::Rect(kMargin - 4, y + 4, width - 2 * kMargin + 8, bodyHeight - 4));
    bodyView_->setText(draft_.body);
    bodyView_->setFont(Font::systemFont(15));
    // The sheet may be sized after this: the body takes the height, the rows below keep to the
    // bottom.
    bodyView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    root->addSubview(bodyView_);
    y += bodyHeight;
    addRule();
    root->subviews().back()->setAutoresizingMask(ViewAutoresizing::FlexibleWidth |
                                                 ViewAutoresizing::FlexibleTopMargin);
    y += 8;
    for (const auto& attachment : draft_.attachments) {
        auto label = std::make_shared<Label>(cg::Rect(kMargin, y, width - 2 * kMargin, kAttachmentRow));
        label->setText(attachment.fileName + " (" + sizeText(attachment.data.size()) + ")");
        label->setFont(Font::systemFont(14));
        label->setTextColor(Color::rgb255(55, 135, 247));
        label->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleTopMargin);
        root->addSubview(label);
        y += kAttachmentRow;
    }
}

void MailComposeViewController::send() {
    if (finished_) return;
    // What the person typed last is what goes: the open field gives up the keyboard first.
    if (isViewLoaded()) view()->endEditing(true);
    draft_ = draft();
    auto desktop = DesktopHandover::current();
    if (auto why = desktop ? desktop->mailRefusal(draft_) : std::nullopt) {
        // Nothing typed is lost: the composer stays open and says what to mend.
        auto alert = AlertController::alertControllerWithTitle("Cannot Send Mail", *why, AlertControllerStyle::Alert);
        alert->addAction(AlertAction::actionWithTitle("OK", AlertActionStyle::Cancel));
        refusalAlert_ = alert;
        presentViewController(alert, true);
        return;
    }
    if (desktop && !desktop->sendMail(draft_)) {
        ns::Error error{
            "MFMailComposeErrorDomain", 1,
            ns::Value::dictionary({{ns::kLocalizedDescriptionKey, "The mail could not be handed over."}})};
        finish(MailComposeResult::Failed, error);
        return;
    }
    mailState().sent.push_back(draft_);
    finish(MailComposeResult::Sent, std::nullopt);
}

void MailComposeViewController::saveDraft() {
    if (finished_) return;
    draft_ = draft();
    finish(MailComposeResult::Saved, std::nullopt);
}

void MailComposeViewController::cancel() {
    if (!finished_) finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposeViewController::finish(MailComposeResult result, const std::optional<ns::Error>& error) {
    finished_ = true;
    auto keep = sharedController();
    if (auto d = mailComposeDelegate()) d->mailComposeControllerDidFinish(*this, result, error);
}

const std::vector<MailDraft>& MailComposeViewController::sentMail() {
    return mailState().sent;
}

void MailComposeViewController::clearSentMail() {
    mailState().sent.clear();
}

}  // namespace ui
