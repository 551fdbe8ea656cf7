#pragma once
// ui::MailComposeViewController: the system's mail composer.
//
// Whether mail can be sent is a device setting (a mail account is set up): canSendMail()
// answers it, setCanSendMail() changes it (off until set). make() answers nullptr when no mail
// can be sent, as the platform's composer cannot be made then.
//
// The screen fills in recipients, subject, body and attachments, sets its delegate and
// presents the composer. The user's side (tests, the window build) finishes it with send(),
// saveDraft() or cancel(): a sent mail is recorded (sentMail()) and, in a window build, handed
// to the desktop's mail program (DesktopHandover); then the delegate hears
// mailComposeControllerDidFinish with the result. The composer does not dismiss itself: the
// delegate does.
//
// The delegate is held weakly. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/uikit/controllers/DesktopHandover.h"
#include "platform/uikit/controllers/ViewController.h"

namespace ui {

class MailComposeViewController;

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    // `error` is set when the result is Failed.
    virtual void mailComposeControllerDidFinish(MailComposeViewController& controller,
                                                MailComposeResult result,
                                                const std::optional<ns::Error>& error) {
        (void)controller;
        (void)result;
        (void)error;
    }
};

class MailComposeViewController : public ViewController {
public:
    static bool canSendMail();
    static void setCanSendMail(bool on);
    // nullptr when canSendMail() is false.
    static std::shared_ptr<MailComposeViewController> make();
    ~MailComposeViewController() override;

    std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const {
        return delegate_.lock();
    }
    void setMailComposeDelegate(const std::weak_ptr<MailComposeViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

    void setToRecipients(const std::vector<std::string>& recipients) { draft_.toRecipients = recipients; }
    void setCcRecipients(const std::vector<std::string>& recipients) { draft_.ccRecipients = recipients; }
    void setBccRecipients(const std::vector<std::string>& recipients) { draft_.bccRecipients = recipients; }
    void setSubject(const std::string& subject) { draft_.subject = subject; }
    void setMessageBody(const std::string& body, bool isHTML);
    void addAttachmentData(const ns::Data& data, const std::string& mimeType, const std::string& fileName);
    // What would be sent now.
    const MailDraft& draft() const { return draft_; }

    // ---------------------------------------------------------------- the user's side
    // Sends (Sent; Failed with an error when a desktop hand-over refuses), or not.
    void send();
    void saveDraft();
    void cancel();
    bool isFinished() const { return finished_; }

    static const std::vector<MailDraft>& sentMail();
    static void clearSentMail();

    void loadView() override;

private:
    MailComposeViewController();
    void finish(MailComposeResult result, const std::optional<ns::Error>& error);

    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    MailDraft draft_;
    bool finished_ = false;
};

}  // namespace ui
