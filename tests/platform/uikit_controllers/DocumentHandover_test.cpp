// Handing documents to the outside: the open-in menu with its three callbacks in the
// platform's order, a one-item preview, and the mail composer recording what it would send.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/uikit/controllers/DesktopHandover.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"
#include "platform/uikit/controllers/MailComposeViewController.h"
#include "platform/uikit/controllers/PreviewController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/scrolling/PDFView.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

namespace testsupport {
namespace {

using ui::DocumentInteractionController;

// Like the export delegate: deletes the handed-over copy when sending ended, or when the menu
// closed before anything was sent.
class ExportDelegate : public ui::DocumentInteractionControllerDelegate {
public:
    std::vector<std::string> calls;
    bool sending = false;
    void documentInteractionControllerWillBeginSendingToApplication(DocumentInteractionController&,
                                                                    const std::string& app) override {
        calls.push_back("willBegin " + app);
        sending = true;
    }
    void documentInteractionControllerDidEndSendingToApplication(DocumentInteractionController& c,
                                                                 const std::string& app) override {
        calls.push_back("didEnd " + app);
        ns::FileManager::removeItem(c.path());
    }
    void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController& c) override {
        calls.push_back("dismissed");
        if (!sending) ns::FileManager::removeItem(c.path());
    }
};

class DocumentHandoverTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        screen = make("Browser");
        show(screen);
        file = (dir / "export report.PDF").string();
        ASSERT_TRUE(ns::FileManager::writeFile(file, std::string_view("%PDF-1.4"), false));
        DocumentInteractionController::registerHandlerApplication(
            {"com.example.reader", "Reader", {"pdf", "txt"}});
        DocumentInteractionController::registerHandlerApplication({"com.example.notes", "Notes", {"txt"}});
    }
    TempDir dir;
    std::string file;
    std::shared_ptr<RecordingController> screen;
    std::shared_ptr<ExportDelegate> delegate = std::make_shared<ExportDelegate>();
};

TEST_F(DocumentHandoverTest, PickingAnApplicationSendsTheFileWithTheCallbacksInOrder) {
    auto interaction = DocumentInteractionController::interactionControllerWithURL("file://" + dir.str() +
                                                                                   "/export%20report.PDF");
    interaction->setDelegate(delegate);
    EXPECT_EQ(interaction->path(), file);
    EXPECT_EQ(interaction->name(), "export report.PDF");

    auto anchor = screen->view();
    ASSERT_TRUE(interaction->presentOpenInMenuFromRect(anchor->bounds(), anchor, true));
    EXPECT_TRUE(interaction->isMenuVisible());
    EXPECT_EQ(interaction->menuView(), anchor);
    ASSERT_EQ(interaction->menuApplications().size(), 1u);  // only the reader takes PDF files
    EXPECT_FALSE(interaction->chooseApplication("com.example.notes"));

    ASSERT_TRUE(interaction->chooseApplication("com.example.reader"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"willBegin com.example.reader", "dismissed",
                                                         "didEnd com.example.reader"}));
    ASSERT_EQ(DocumentInteractionController::sentDocuments().size(), 1u);
    const auto& sent = DocumentInteractionController::sentDocuments().front();
    EXPECT_EQ(sent.application, "com.example.reader");
    EXPECT_EQ(std::string(sent.contents.begin(), sent.contents.end()), "%PDF-1.4");
    EXPECT_FALSE(ns::FileManager::fileExists(file));  // the delegate's clean-up ran
    EXPECT_FALSE(interaction->isMenuVisible());
}

TEST_F(DocumentHandoverTest, NoTakerMeansNoMenuAndClosingTheMenuSendsNothing) {
    auto odd = DocumentInteractionController::interactionControllerWithURL((dir / "data.xyz").string());
    EXPECT_FALSE(odd->presentOpenInMenuFromRect({0, 0, 10, 10}, screen->view(), false));
    EXPECT_FALSE(odd->isMenuVisible());

    auto interaction = DocumentInteractionController::interactionControllerWithURL(file);
    interaction->setDelegate(delegate);
    ASSERT_TRUE(interaction->presentOpenInMenuFromRect({0, 0, 10, 10}, screen->view(), false));
    interaction->dismissMenu(true);
    interaction->dismissMenu(true);  // once only
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"dismissed"}));
    EXPECT_TRUE(DocumentInteractionController::sentDocuments().empty());
    EXPECT_FALSE(ns::FileManager::fileExists(file));

    // A desktop hand-over takes the file in a window build.
    struct Desktop : ui::DesktopHandover {
        std::vector<std::string> opened;
        bool openFile(const std::string& path, const std::string& app) override {
            opened.push_back(app + " " + path);
            return true;
        }
        bool sendMail(const ui::MailDraft&) override { return false; }
    };
    auto desktop = std::make_shared<Desktop>();
    ui::DesktopHandover::setCurrent(desktop);
    DocumentInteractionController::registerHandlerApplication({"org.desktop.any", "Any", {"*"}});
    ASSERT_TRUE(odd->presentOpenInMenuFromRect({0, 0, 10, 10}, screen->view(), false));
    ASSERT_TRUE(odd->chooseApplication("org.desktop.any"));
    ui::DesktopHandover::setCurrent(nullptr);
    EXPECT_EQ(desktop->opened, (std::vector<std::string>{"org.desktop.any " + (dir / "data.xyz").string()}));
}

class OneItem : public ui::PreviewControllerDataSource {
public:
    explicit OneItem(std::string url) : url_(std::move(url)) {}
    std::int64_t numberOfPreviewItemsInPreviewController(ui::PreviewController&) override { return 1; }
    std::string previewItemAtIndex(ui::PreviewController&, std::int64_t) override { return url_; }

private:
    std::string url_;
};

TEST_F(DocumentHandoverTest, APreviewShowsItsOneItemThroughTheInstalledViewer) {
    std::vector<std::string> viewed;
    ui::PreviewController::setViewerFactory([&](const std::string& path, const cg::Rect& frame) {
        viewed.push_back(path);
        return std::make_shared<ui::View>(frame);
    });
    auto source = std::make_shared<OneItem>("file://" + file);
    auto preview = std::make_shared<ui::PreviewController>();
    preview->setDataSource(source);
    EXPECT_TRUE(ui::PreviewController::canPreviewItem(file));
    EXPECT_FALSE(ui::PreviewController::canPreviewItem(dir.str()));
    screen->presentViewController(preview, false);
    ui::PreviewController::setViewerFactory(nullptr);

    EXPECT_EQ(preview->currentPreviewItem(), "file://" + file);
    EXPECT_EQ(preview->shownItems(), (std::vector<std::string>{"file://" + file}));
    EXPECT_EQ(viewed, (std::vector<std::string>{file}));
    EXPECT_EQ(preview->view()->subviews().size(), 1u);
    preview->reloadData();  // the same item is not shown twice
    EXPECT_EQ(preview->shownItems().size(), 1u);
}

TEST_F(DocumentHandoverTest, APreviewShowsAPdfInThePlatformsPdfViewAndOtherFilesByName) {
    const std::string pdf = (dir / "plan.pdf").string();
    ASSERT_TRUE(pdffixtures::write(pdf, {pdffixtures::Page{}, pdffixtures::Page{}}));
    struct Case {
        std::string path;
        bool pdfView;
    };
    // A readable PDF, a damaged one (the file of the set-up) and a text.
    const std::string text = (dir / "note.txt").string();
    ASSERT_TRUE(ns::FileManager::writeFile(text, std::string_view("note"), false));
    for (const Case& item : {Case{pdf, true}, Case{file, false}, Case{text, false}}) {
        SCOPED_TRACE(item.path);
        auto source = std::make_shared<OneItem>("file://" + item.path);
        auto preview = std::make_shared<ui::PreviewController>();
        preview->setDataSource(source);
        screen->presentViewController(preview, false);
        ASSERT_EQ(preview->view()->subviews().size(), 1u);
        auto shown = std::dynamic_pointer_cast<ui::PDFView>(preview->view()->subviews().front());
        EXPECT_EQ(shown != nullptr, item.pdfView);
        if (shown) {
            ASSERT_NE(shown->document(), nullptr);
            EXPECT_EQ(shown->document()->numberOfPages(), 2);
            EXPECT_EQ(shown->frame(), preview->view()->bounds());
        } else {
            auto label = std::dynamic_pointer_cast<ui::Label>(preview->view()->subviews().front());
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), std::filesystem::path(item.path).filename().string());
        }
        preview->dismissViewController(false);
    }
}

class MailDelegate : public ui::MailComposeViewControllerDelegate {
public:
    std::vector<ui::MailComposeResult> results;
    void mailComposeControllerDidFinish(ui::MailComposeViewController& c, ui::MailComposeResult result,
                                        const std::optional<ns::Error>&) override {
        results.push_back(result);
        c.dismissViewController(true);
    }
};

TEST_F(DocumentHandoverTest, TheMailComposerRecordsWhatItWouldSend) {
    EXPECT_FALSE(ui::MailComposeViewController::canSendMail());
    EXPECT_EQ(ui::MailComposeViewController::make(), nullptr);  // no mail account: no composer

    ui::MailComposeViewController::setCanSendMail(true);
    auto mail = ui::MailComposeViewController::make();
    ASSERT_NE(mail, nullptr);
    auto mailDelegate = std::make_shared<MailDelegate>();
    mail->setMailComposeDelegate(mailDelegate);
    mail->setSubject("word_file_send");
    mail->setMessageBody("custom_send report.pdf", false);
    mail->addAttachmentData({1, 2, 3}, "application/pdf", "report.pdf");
    screen->presentViewController(mail, true);
    finishAnimations();
    mail->send();
    finishAnimations();

    EXPECT_EQ(mailDelegate->results, (std::vector<ui::MailComposeResult>{ui::MailComposeResult::Sent}));
    ASSERT_EQ(ui::MailComposeViewController::sentMail().size(), 1u);
    const auto& sent = ui::MailComposeViewController::sentMail().front();
    EXPECT_EQ(sent.subject, "word_file_send");
    EXPECT_FALSE(sent.bodyIsHTML);
    ASSERT_EQ(sent.attachments.size(), 1u);
    EXPECT_EQ(sent.attachments[0], (ui::MailAttachment{{1, 2, 3}, "application/pdf", "report.pdf"}));
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    // Cancelled mail is not recorded; a finished composer finishes once.
    auto other = ui::MailComposeViewController::make();
    other->setMailComposeDelegate(mailDelegate);
    other->cancel();
    other->send();
    EXPECT_EQ(mailDelegate->results.back(), ui::MailComposeResult::Cancelled);
    EXPECT_EQ(mailDelegate->results.size(), 2u);
    EXPECT_EQ(ui::MailComposeViewController::sentMail().size(), 1u);
}

TEST_F(DocumentHandoverTest, TheComposerScreenShowsTheDraftAndItsButtonsFinishIt) {
    ui::MailComposeViewController::setCanSendMail(true);
    auto mailDelegate = std::make_shared<MailDelegate>();
    struct Case {
        const char* button;
        ui::MailComposeResult result;
        std::size_t sent;
    };
    for (const Case& c : {Case{"Cancel", ui::MailComposeResult::Cancelled, 0}, Case{"Send", ui::MailComposeResult::Sent, 1}}) {
        SCOPED_TRACE(c.button);
        auto mail = ui::MailComposeViewController::make();
        mail->setMailComposeDelegate(mailDelegate);
        mail->setToRecipients({"ann@example.com", "bob@example.com"});
        mail->setSubject("Quarterly figures");
        mail->setMessageBody("The file figures.xlsx is attached.", false);
        mail->addAttachmentData(ns::Data(1536, 7), "application/msexcel", "figures.xlsx");
        mail->addAttachmentData(ns::Data(12, 1), "text/plain", "notes.txt");
        screen->presentViewController(mail, true);
        finishAnimations();
        EXPECT_EQ(mail->shownLines(), (std::vector<std::string>{"To: ann@example.com, bob@example.com",
                                                                "Subject: Quarterly figures",
                                                                "The file figures.xlsx is attached.",
                                                                "figures.xlsx (1.5 KB)", "notes.txt (12 bytes)"}));
        // The draft seeds the fields; the attachments are read-only rows.
        ASSERT_TRUE(mail->toField() && mail->ccField() && mail->subjectField() && mail->bodyView());
        EXPECT_EQ(mail->toField()->text(), "ann@example.com, bob@example.com");
        EXPECT_EQ(mail->ccField()->text(), "");
        EXPECT_EQ(mail->bccField(), nullptr);
        EXPECT_EQ(mail->subjectField()->text(), "Quarterly figures");
        EXPECT_EQ(mail->bodyView()->text(), "The file figures.xlsx is attached.");
        std::vector<std::string> shown;
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) shown.push_back(label->text());
            for (const auto& child : view->subviews()) walk(child);
        };
        walk(mail->view());
        for (const char* line : {"figures.xlsx (1.5 KB)", "notes.txt (12 bytes)"})
            EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line;
        ASSERT_TRUE(mail->sendButton());
        ASSERT_TRUE(mail->cancelButton());
        ui::TestInput::tap(std::string(c.button) == "Send" ? mail->sendButton() : mail->cancelButton());
        finishAnimations();
        EXPECT_EQ(mailDelegate->results.back(), c.result);
        EXPECT_EQ(ui::MailComposeViewController::sentMail().size(), c.sent);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
    EXPECT_EQ(ui::MailComposeViewController::sizeText(2 * 1024 * 1024), "2.0 MB");
}

}  // namespace
}  // namespace testsupport
