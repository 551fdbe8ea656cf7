#include "platform/uikit/controllers/MailComposeViewController.h"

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

void MailComposeViewController::loadView() {
    ViewController::loadView();
    view()->setBackgroundColor(Color::systemBackground());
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
