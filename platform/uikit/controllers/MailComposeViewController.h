#pragma once
// ui::MailComposeViewController: the system's mail composer.
//
// Whether mail can be sent is a device setting (a mail account is set up): canSendMail()
// answers it, setCanSendMail() changes it (off until set). make() answers nullptr when no mail
// can be sent, as the platform's composer cannot be made then.
//
// The composer is a real screen (a form sheet): under a bar with Cancel and Send, which finish
// it as below, the To, Cc and Subject fields and the body, editable and seeded from the draft,
// and one read-only row per attachment (name and size).
//
// The screen fills in recipients, subject, body and attachments, sets its delegate and
// presents the composer; the person may then change the recipients (separated by commas or
// semicolons), the subject and the body, and what they finally show is what is sent. The user's side (tests,
// the window build) finishes it with send(), saveDraft() or cancel(): a sent mail is recorded (sentMail())
// and, in a window build, handed to the desktop's mail program (DesktopHandover); then the delegate hears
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

class AlertController;
class Button;
class Label;
class MailComposeViewController;
class TextField;
class TextView;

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

    void setToRecipients(const std::vector<std::string>& recipients);
    void setCcRecipients(const std::vector<std::string>& recipients);
    void setBccRecipients(const std::vector<std::string>& recipients);
    void setSubject(const std::string& subject);
    void setMessageBody(const std::string& body, bool isHTML);
    void addAttachmentData(const ns::Data& data, const std::string& mimeType, const std::string& fileName);
    // What would be sent now: the draft with what the fields show.
    MailDraft draft() const;

    // ---------------------------------------------------------------- the user's side
    // Sends (Sent; Failed with an error when the desktop hand-over fails to write it). A draft
    // the hand-over refuses (mailRefusal) is not sent: an alert says why, the composer stays.
    void send();
    // The alert of the last refusal (tests).
    std::shared_ptr<AlertController> refusalAlert() const { return refusalAlert_.lock(); }
    void saveDraft();
    void cancel();
    bool isFinished() const { return finished_; }

    static const std::vector<MailDraft>& sentMail();
    static void clearSentMail();

    // The screen: a bar with Cancel, the subject and Send; below it the To, Cc, (Bcc when the
    // draft has any) and Subject fields, the plain body and one row per attachment with its
    // name and size.
    void loadView() override;
    // The draft as shown, in order ("To: ...", "Cc: ..." and "Bcc: ..." when there are any,
    // "Subject: ...", the body, then "name (size)" per attachment).
    std::vector<std::string> shownLines() const;
    std::shared_ptr<Button> sendButton() const { return sendButton_; }
    std::shared_ptr<Button> cancelButton() const { return cancelButton_; }
    // The editable parts (nullptr until the view is loaded; no Bcc field without Bcc recipients).
    std::shared_ptr<TextField> toField() const { return toField_; }
    std::shared_ptr<TextField> ccField() const { return ccField_; }
    std::shared_ptr<TextField> bccField() const { return bccField_; }
    std::shared_ptr<TextField> subjectField() const { return subjectField_; }
    std::shared_ptr<TextView> bodyView() const { return bodyView_; }
    // A recipients field's text as addresses: split at commas and semicolons, trimmed, empty
    // parts dropped.
    static std::vector<std::string> recipientsFromText(const std::string& text);
    // A byte count as shown ("512 bytes", "1.5 KB", "2.0 MB").
    static std::string sizeText(std::size_t bytes);

private:
    MailComposeViewController();
    void finish(MailComposeResult result, const std::optional<ns::Error>& error);
    std::weak_ptr<AlertController> refusalAlert_;

    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    MailDraft draft_;
    bool finished_ = false;
    std::shared_ptr<Button> sendButton_;
    std::shared_ptr<Button> cancelButton_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<TextField> toField_;
    std::shared_ptr<TextField> ccField_;
    std::shared_ptr<TextField> bccField_;
    std::shared_ptr<TextField> subjectField_;
    std::shared_ptr<TextView> bodyView_;
};

}  // namespace ui
