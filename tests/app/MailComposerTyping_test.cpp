// The mail composer driven from the desktop's mouse and keyboard: what a person types into a
// composer the screens seeded ends up in the message file of the outbox.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/DesktopOutbox.h"
#include "app/HostInput.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/MailComposeViewController.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "tests/app/HostTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using host::HostEvent;
using host::HostKey;
using Kind = host::HostEvent::Kind;

// Binary mode keeps each "\r\n" as written, which the header checks rely on. A file that cannot be
// opened reads as an empty string, so a search in it fails.
std::string mailTypingReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Joins the test window to a real outbox folder and feeds it mouse and keyboard events through the
// router, so that focus, typing and sending take the same path as in the desktop program.
class MailComposerTypingTest : public testsupport::HostTest {
protected:
    // The base class goes first because it resets the application and shows the window. The mail
    // switch, the sent list and the current handover are static, so they are set afresh for each
    // test.
    void SetUp() override {
        HostTest::SetUp();
        ui::MailComposeViewController::setCanSendMail(true);
        ui::MailComposeViewController::clearSentMail();
        outbox_ = std::make_shared<host::DesktopOutbox>(outbox().string(), "");
        ui::DesktopHandover::setCurrent(outbox_);
    }
    // The static state is put back before the base class takes the window down; otherwise the next
    // test would start with this outbox and with mail switched on.
    void TearDown() override {
        ui::DesktopHandover::setCurrent(nullptr);
        ui::MailComposeViewController::setCanSendMail(false);
        ui::MailComposeViewController::clearSentMail();
        HostTest::TearDown();
    }
    fs::path outbox() const { return dir_.path() / "outbox"; }
    // A click with the mouse at the middle of the view.
    void click(const std::shared_ptr<ui::View>& view) {
        // A null target asks for window coordinates. The viewport then turns that point into a
        // position in the desktop window, which is what the router expects from a mouse.
        const cg::Point inWindow = view->convertPointToView(view->bounds().center(), nullptr);
        const cg::Point p = viewport_.toWindow(inWindow);
        router_.handle(HostEvent::pointer(Kind::PointerDown, p.x, p.y));
        router_.handle(HostEvent::pointer(Kind::PointerUp, p.x, p.y));
    }
    std::vector<fs::path> mails() const {
        std::vector<fs::path> out;
        // Iterating over a missing directory throws, and the folder need not exist before a mail
        // is written. The order of entries is unspecified, so the tests check for a single file
        // before using the first.
        if (fs::exists(outbox())) {
            for (const auto& entry : fs::directory_iterator(outbox())) out.push_back(entry.path());
        }
        return out;
    }
    void snapshot(const std::string& name) {
        // Pictures are drawn only when the variable names a folder, so an ordinary run writes
        // none.
        const char* keep = std::getenv("UI_SNAPSHOT_DIR");
        if (keep) {
            EXPECT_TRUE(ui::renderToPng(*window, (fs::path(keep) / name).string()));
        }
    }

    testsupport::TempDir dir_;
    std::shared_ptr<host::DesktopOutbox> outbox_;
    // 1124 by 384 has neither the size nor the proportions of the 1024 by 768 screen, so a click
    // lands only if its point goes through the viewport. It is declared before the router because
    // members are initialised in that order and the router is built from it.
    host::Viewport viewport_{1124, 384};
    host::InputRouter router_{viewport_};
};

// Seeded as a web link's mail: no recipient, an empty subject, the link in the body.
TEST_F(MailComposerTypingTest, TypedRecipientsAndSubjectAreInTheWrittenMail) {
    auto mail = ui::MailComposeViewController::make();
    ASSERT_TRUE(mail);
    mail->setSubject("");
    mail->setMessageBody("https://files.example.com/share/abc", false);
    root->presentViewController(mail, false);
    ASSERT_TRUE(mail->toField() && mail->subjectField() && mail->bodyView());
    // The clicks aim at the middle of a view, so a body reaching below the sheet could be missed.
    EXPECT_LE(mail->bodyView()->frame().maxY(), mail->view()->bounds().height())
        << "the body stays on the sheet";

    click(mail->toField());
    ASSERT_TRUE(mail->toField()->isFirstResponder());
    router_.handle(HostEvent::typed("ann@example.con"));
    router_.handle(HostEvent::pressed(HostKey::Backspace));
    router_.handle(HostEvent::typed("m, "));
    ui::Pasteboard::general().setString("bob@example.com");
    router_.handle(HostEvent::pressed(HostKey::Paste));
    // Focus has to move before more is typed, as keys go to the first responder and would
    // otherwise extend the recipients.
    click(mail->subjectField());
    ASSERT_TRUE(mail->subjectField()->isFirstResponder());
    router_.handle(HostEvent::typed("The plan"));
    EXPECT_EQ(mail->toField()->text(), "ann@example.com, bob@example.com");
    click(mail->bodyView());
    ASSERT_TRUE(mail->bodyView()->isFirstResponder());
    // Everything is selected first so that the typing replaces the seeded link instead of adding
    // to it.
    router_.handle(HostEvent::pressed(HostKey::SelectAll));
    router_.handle(HostEvent::typed("Hello team"));
    snapshot("mail_composer_typed.png");

    click(mail->sendButton());
    ASSERT_TRUE(mail->isFinished());
    ASSERT_EQ(ui::MailComposeViewController::sentMail().size(), 1u);
    const auto& sent = ui::MailComposeViewController::sentMail().front();
    EXPECT_EQ(sent.toRecipients, (std::vector<std::string>{"ann@example.com", "bob@example.com"}));
    EXPECT_EQ(sent.subject, "The plan");
    EXPECT_EQ(sent.body, "Hello team");
    const auto files = mails();
    ASSERT_EQ(files.size(), 1u);
    const std::string text = mailTypingReadAll(files[0]);
    // The recipients are folded over two lines; the blank that starts the second marks it as a
    // continuation of the To header.
    EXPECT_NE(text.find("To: ann@example.com,\r\n bob@example.com\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: The plan\r\n"), std::string::npos) << text;
    // The empty line ends the headers. "Hello team" is 10 bytes, three groups of three and one
    // byte over, hence 16 base64 characters ending in two equals signs.
    EXPECT_NE(text.find("\r\n\r\nSGVsbG8gdGVhbQ==\r\n"), std::string::npos) << "the typed body, in base64: " << text;
}

// A pasted recipient that is no one address (here with a header of its own after a line break)
// is not sent: the composer stays with everything typed and says which address it is.
TEST_F(MailComposerTypingTest, ARecipientThatIsNoAddressIsRefusedSayingWhich) {
    auto mail = ui::MailComposeViewController::make();
    mail->setSubject("Plan");
    mail->setMessageBody("Body", false);
    root->presentViewController(mail, false);
    click(mail->toField());
    // The pasted text holds no comma or semicolon, so it counts as one recipient and is judged as
    // a whole.
    ui::Pasteboard::general().setString("ann@example.com\nBcc: eve@example.com");
    router_.handle(HostEvent::pressed(HostKey::Paste));
    click(mail->sendButton());
    ui::ScreenInspector::settle();
    EXPECT_FALSE(mail->isFinished());
    // A refusal must leave no trace in either place: no file in the outbox and no entry in the
    // sent list.
    EXPECT_TRUE(mails().empty());
    EXPECT_TRUE(ui::MailComposeViewController::sentMail().empty());
    auto alert = mail->refusalAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(mail->presentedViewController().get(), alert.get());
    EXPECT_NE(alert->message().find("eve@example.com"), std::string::npos) << alert->message();
    EXPECT_NE(alert->message().find("is not a mail address"), std::string::npos) << alert->message();
    snapshot("mail_composer_refused.png");
    EXPECT_EQ(mail->subjectField()->text(), "Plan");

    // Mended, it goes.
    ASSERT_TRUE(ui::ScreenInspector::tapButton("OK"));
    // The alert has to be gone before the next clicks, which are meant for the composer beneath
    // it.
    ui::ScreenInspector::settle();
    EXPECT_FALSE(mail->presentedViewController());
    click(mail->toField());
    router_.handle(HostEvent::pressed(HostKey::SelectAll));
    router_.handle(HostEvent::typed("Ann <ann@example.com>"));
    click(mail->sendButton());
    EXPECT_TRUE(mail->isFinished());
    const auto files = mails();
    ASSERT_EQ(files.size(), 1u);
    // The display name is written in quotes, with the address kept in angle brackets.
    EXPECT_NE(mailTypingReadAll(files[0]).find("To: \"Ann\" <ann@example.com>\r\n"), std::string::npos);
}

// What the fields make of typed recipients, and a seeded composer sent untouched.
TEST_F(MailComposerTypingTest, RecipientsAreSplitAtCommasAndSeededFieldsAreSentAsSeeded) {
    using ui::MailComposeViewController;
    using List = std::vector<std::string>;
    // Pieces that are empty or only blanks are dropped, so separators alone give no recipients.
    // Commas and semicolons both split, and the blanks around each address are trimmed.
    EXPECT_EQ(MailComposeViewController::recipientsFromText(""), List{});
    EXPECT_EQ(MailComposeViewController::recipientsFromText(" , ;"), List{});
    EXPECT_EQ(MailComposeViewController::recipientsFromText(" a@x.org ;b@y.org,, c@z.org "),
              (List{"a@x.org", "b@y.org", "c@z.org"}));

    auto mail = MailComposeViewController::make();
    mail->setToRecipients({"mori@example.com"});
    mail->setCcRecipients({"ono@example.com", "abe@example.com"});
    mail->setSubject("Minutes");
    root->presentViewController(mail, false);
    ASSERT_TRUE(mail->toField());
    EXPECT_EQ(mail->toField()->text(), "mori@example.com");
    // Several seeded addresses are shown joined by a comma and a blank, a form that splits back
    // into the same list.
    EXPECT_EQ(mail->ccField()->text(), "ono@example.com, abe@example.com");
    // Cleared to nothing, a field sends no address.
    click(mail->ccField());
    router_.handle(HostEvent::pressed(HostKey::SelectAll));
    router_.handle(HostEvent::pressed(HostKey::Backspace));
    click(mail->sendButton());
    const auto files = mails();
    ASSERT_EQ(files.size(), 1u);
    const std::string text = mailTypingReadAll(files[0]);
    EXPECT_NE(text.find("To: mori@example.com\r\n"), std::string::npos) << text;
    // An emptied field leaves out the whole Cc header rather than writing one without addresses.
    EXPECT_EQ(text.find("Cc:"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: Minutes\r\n"), std::string::npos) << text;
}

}  // namespace
