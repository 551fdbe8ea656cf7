#include "platform/uikit/controllers/MailComposeViewController.h"

#include <cstdio>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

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

void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    draft_.body = body;
    draft_.bodyIsHTML = isHTML;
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
    auto joined = [](const std::vector<std::string>& list) {
        std::string out;
        for (const auto& item : list) out += (out.empty() ? "" : ", ") + item;
        return out;
    };
    std::vector<std::string> lines = {"To: " + joined(draft_.toRecipients)};
    if (!draft_.ccRecipients.empty()) lines.push_back("Cc: " + joined(draft_.ccRecipients));
    if (!draft_.bccRecipients.empty()) lines.push_back("Bcc: " + joined(draft_.bccRecipients));
    lines.push_back("Subject: " + draft_.subject);
    lines.push_back(draft_.body);
    for (const auto& attachment : draft_.attachments)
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
    constexpr double kRow = 36;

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
    auto title = std::make_shared<Label>(cg::Rect(120, 0, width - 240, kBar));
    title->setText(draft_.subject.empty() ? std::string("New Message") : draft_.subject);
    title->setFont(Font::boldSystemFont(17));
    title->setTextAlignment(TextAlignment::Center);
    title->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    bar->addSubview(title);

    // The header rows, the body, then one row per attachment.
    const auto lines = shownLines();
    const std::size_t headerRows = lines.size() - 1 - draft_.attachments.size();
    double y = kBar;
    auto addLine = [&](const std::string& text, double height, const Font& font, const Color& color, int lines) {
        auto label = std::make_shared<Label>(cg::Rect(kMargin, y, width - 2 * kMargin, height));
        label->setText(text);
        label->setFont(font);
        label->setTextColor(color);
        label->setNumberOfLines(lines);
        label->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
        root->addSubview(label);
        y += height;
        auto rule = std::make_shared<View>(cg::Rect(kMargin, y - 1, width - 2 * kMargin, 1));
        rule->setBackgroundColor(Color::separator());
        rule->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
        root->addSubview(rule);
        return label;
    };
    for (std::size_t i = 0; i < headerRows; ++i) addLine(lines[i], kRow, Font::systemFont(15), Color::label(), 1);
    addLine(lines[headerRows], 160, Font::systemFont(15), Color::label(), 0);
    y += 8;
    for (std::size_t i = headerRows + 1; i < lines.size(); ++i)
        addLine(lines[i], kRow, Font::systemFont(14), Color::rgb255(55, 135, 247), 1);
}

void MailComposeViewController::send() {
    if (finished_) return;
    if (auto desktop = DesktopHandover::current(); desktop && !desktop->sendMail(draft_)) {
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
    if (!finished_) finish(MailComposeResult::Saved, std::nullopt);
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
