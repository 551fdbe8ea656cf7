// Documents handed over by other applications (accepted as the paste source, or refused with
// nothing outside the inbox touched) and the clean-up after an export to another application.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"
#include "CloudServiceSDK/CloudService/BatchThread.h"
#include "tests/frame/SignInTestSupport.h"

namespace frametest {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders, so it also brings back an inbox that a refusal has deleted. The
// stream is a temporary and closes at the end of its statement, so the file is complete on return.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Encodes what a URL path can't hold, such as the space in "My Plan.pdf", which becomes %20; the
// slashes stay.
std::string fileURL(const fs::path& path) {
    return "file://" + ns::percentEncode(path.string(), ns::CharacterSet::URLPathAllowed());
}

class DocumentsTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        // Without these observers the application wouldn't notice a change of the login status,
        // and a waiting document would never be taken up.
        app->addPushAndDocumentObservers();
        stopUploadQueue();
        inbox = fs::path(Path::documentDirectory()) / "Inbox";
        outside = home_.path() / "outside";
        // Stands for data that no hand-over or clean-up may touch; several tests end by checking
        // that it still exists.
        writeFile(outside / "secret.txt", "keep me");
        // Counts the posts and checks that the application object sent them. The handler captures
        // the fixture, so the id is kept for removing it in TearDown.
        pasteButton = ns::NotificationCenter::defaultCenter().addObserver(
            VarnholtHDAppDelegate::kUpdatePasteButton, [this](const ns::Notification& n) {
                EXPECT_EQ(n.object, app.get());
                ++pasteButtonPosts;
            });
    }
    void TearDown() override {
        // Pending work is finished first, while the observer and the fixture's members are still
        // there for it.
        settleFully();
        ns::NotificationCenter::defaultCenter().removeObserver(pasteButton);
        SignInTest::TearDown();
    }

    // A file the platform placed in the inbox; its URL.
    std::string handOver(const std::string& name, const std::string& text = "doc") {
        // Only puts the file in place. The test must open the returned URL itself, which allows
        // for files that were never handed over.
        writeFile(inbox / name, text);
        return fileURL(inbox / name);
    }
    void signIn() { manager->setLoginStatus(CalendarDataManager::kSignedInOnline, false); }
    bool openURL(const std::string& url) { return ui::ApplicationDriver::openURL(url); }
    std::vector<ui::ScreenInspector::PresentedAlert> alerts() const { return ui::ScreenInspector::presentedAlerts(); }

    fs::path inbox;
    fs::path outside;
    int pasteButtonPosts = 0;
    ns::NotificationCenter::ObserverId pasteButton = 0;
};

TEST_F(DocumentsTest, HandOverWhileSignedInBecomesThePasteSourceAndOnlyTheLatestStays) {
    // This test goes through the application driver, which needs a delegate to pass the URL to;
    // the other tests call the delegate directly.
    ui::Application::sharedApplication().setDelegate(app);
    signIn();
    const std::string first = handOver("My Plan.pdf");
    EXPECT_TRUE(openURL(first));
    auto source = manager->copyingSourceFileInfo();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->displayName(), "My Plan.pdf");
    // The source keeps the URL in its encoded form, while the display name above is the decoded
    // file name with its space.
    EXPECT_EQ(source->url(), first);
    EXPECT_TRUE(source->copyFromOtherApp());
    EXPECT_EQ(manager->copySourceFindViewIndex(), -1);
    EXPECT_EQ(config->importFileArray(), std::vector<std::string>{"My Plan.pdf"});
    EXPECT_EQ(pasteButtonPosts, 1);

    // A second document replaces the first: the earlier file is deleted from the inbox, and the
    // list of imports holds the new name alone instead of growing.
    const std::string second = handOver("b.txt");
    EXPECT_TRUE(openURL(second));
    EXPECT_FALSE(fs::exists(inbox / "My Plan.pdf"));
    EXPECT_TRUE(fs::exists(inbox / "b.txt"));
    EXPECT_EQ(config->importFileArray(), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(manager->copyingSourceFileInfo()->url(), second);
    EXPECT_EQ(app->importedFileURL(), second);
    EXPECT_EQ(pasteButtonPosts, 2);
    EXPECT_TRUE(alerts().empty());
    // Takes the delegate off again so that it doesn't stay with the shared application after this
    // test.
    ui::Application::sharedApplication().setDelegate(nullptr);
}

TEST_F(DocumentsTest, AddressesOutsideTheInboxAreRefusedAndNothingIsDeleted) {
    signIn();
    // Written but not opened, so it must outlive every refusal below.
    handOver("kept.txt");
    // The link itself lies in the inbox, but its target doesn't, so a check of the path's text
    // alone would let it pass.
    fs::create_symlink(outside / "secret.txt", inbox / "link.txt");
    writeFile(inbox / "sub" / "nested.txt", "nested");
    // In turn: a file elsewhere, a climb out with plain dots, the same with dots written as %2E, a
    // link to the outside, a file in a subfolder, a missing file, the inbox itself, a web address,
    // and a bare path without a scheme.
    const std::string cases[] = {
        fileURL(outside / "secret.txt"),
        "file://" + inbox.string() + "/../outside-of-inbox.txt",
        "file://" + inbox.string() + "/%2E%2E/%2E%2E/outside/secret.txt",
        fileURL(inbox / "link.txt"),
        fileURL(inbox / "sub" / "nested.txt"),
        fileURL(inbox / "missing.txt"),
        fileURL(inbox),
        "https://127.0.0.1/Inbox/kept.txt",
        inbox.string() + "/kept.txt",
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        // The call returns true even for a refused address, so the result can't be used to tell
        // whether a document was accepted.
        EXPECT_TRUE(app->openURL(ui::Application::sharedApplication(), url, {}));
        EXPECT_FALSE(app->importedFileURL());
    }
    EXPECT_FALSE(manager->copyingSourceFileInfo());
    EXPECT_TRUE(config->importFileArray().empty());
    EXPECT_EQ(pasteButtonPosts, 0);
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(fs::exists(outside / "secret.txt"));
    EXPECT_TRUE(fs::exists(inbox / "kept.txt"));
    EXPECT_TRUE(fs::exists(inbox / "sub" / "nested.txt"));

    // A remembered address that is no inbox document (not set by a hand-over) is forgotten
    // without deleting its folder.
    app->setImportedFileURL(fileURL(outside / "secret.txt"));
    app->deleteImportedFiles();
    EXPECT_FALSE(app->importedFileURL());
    EXPECT_TRUE(fs::exists(outside / "secret.txt"));
}

TEST_F(DocumentsTest, BrandPrefixIsAcceptedAndIgnored) {
    signIn();
    const auto prefix = config->oemCustomURL();
    // Guards the dereference below. The prefix comes from the configuration, so the test doesn't
    // depend on a particular one.
    ASSERT_TRUE(prefix && !prefix->empty());
    EXPECT_TRUE(app->openURL(ui::Application::sharedApplication(), *prefix + "://open?x=1", {}));
    EXPECT_FALSE(app->importedFileURL());
    EXPECT_EQ(pasteButtonPosts, 0);
}

TEST_F(DocumentsTest, RefusalsAlertAndDeleteTheInbox) {
    // The company forbids accepting files.
    signIn();
    record->setDisableAcceptFileFromOtherApp(true);
    // The argument is evaluated first, so the file is already in the inbox when the URL is opened.
    EXPECT_TRUE(app->openURL(ui::Application::sharedApplication(), handOver("a.txt"), {}));
    settleFully();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].info.message, ns::localizedString("message_capability_not_provided"));
    // A refusal removes the whole inbox folder, not just the document that was refused.
    EXPECT_FALSE(fs::exists(inbox));
    EXPECT_FALSE(app->importedFileURL());
    EXPECT_FALSE(manager->copyingSourceFileInfo());
    ASSERT_TRUE(ui::ScreenInspector::tapButton(alerts()[0].info.buttons.at(0).title));

    // Handed over while the sign-in splash is shown: refused at once, signed out or left in the
    // offline state by a failed manual sign-in.
    record->setDisableAcceptFileFromOtherApp(false);
    // This flag separates a refusal from waiting: the next test is not signed in either but leaves
    // the flag alone, and there the document is kept.
    app->setLoginSplashPresented(true);
    for (const std::int64_t state : {CalendarDataManager::kSignedOut, CalendarDataManager::kSignedInOffline}) {
        SCOPED_TRACE(state);
        // The log still holds the alerts of earlier rounds, and the count below expects exactly
        // one.
        ui::ScreenInspector::clearAlertLog();
        manager->setLoginStatusForLogOut(state);
        EXPECT_TRUE(app->openURL(ui::Application::sharedApplication(), handOver("b.txt"), {}));
        settleFully();
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].info.title, ns::localizedString("alert"));
        EXPECT_EQ(alerts()[0].info.message, ns::localizedString("message_not_login"));
        EXPECT_FALSE(fs::exists(inbox));
        EXPECT_FALSE(app->importedFileURL());
        EXPECT_FALSE(manager->copyingSourceFileInfo());
        EXPECT_TRUE(config->importFileArray().empty());
        EXPECT_TRUE(fs::exists(outside / "secret.txt"));
        EXPECT_EQ(pasteButtonPosts, 0);
        ASSERT_TRUE(ui::ScreenInspector::tapButton(alerts()[0].info.buttons.at(0).title));
        settleFully();
    }
}

// Before the sign-in only the URL is remembered: there is no paste source yet and the file stays.
// The status change then completes the hand-over, with a single post in total.
TEST_F(DocumentsTest, DocumentHandedOverBeforeTheAutomaticSignInWaitsForIt) {
    const std::string url = handOver("waiting.txt");
    EXPECT_TRUE(app->openURL(ui::Application::sharedApplication(), url, {}));
    EXPECT_EQ(app->importedFileURL(), url);
    EXPECT_FALSE(manager->copyingSourceFileInfo());
    signIn();  // "LOGIN_STATUS_CHANGED"
    ASSERT_TRUE(manager->copyingSourceFileInfo());
    EXPECT_EQ(manager->copyingSourceFileInfo()->displayName(), "waiting.txt");
    EXPECT_EQ(pasteButtonPosts, 1);
    EXPECT_TRUE(fs::exists(inbox / "waiting.txt"));
}

TEST_F(DocumentsTest, ExportCleanUpDeletesOnlyFilesDirectlyInTheExportFolder) {
    const fs::path exportFolder = fs::path(Path::temporaryDirectory()) / "export";
    writeFile(exportFolder / "sent.pdf", "x");
    writeFile(exportFolder / "sub" / "deeper.pdf", "x");
    // By its path, a file reached through this link seems to be inside the export folder, though
    // it really lies outside.
    fs::create_directory_symlink(outside, exportFolder / "link");
    writeFile(fs::path(Path::temporaryDirectory()) / "other" / "f.pdf", "x");
    auto settings = commonAppDelegate::settings();
    struct Case {
        fs::path file;
        bool deleted;
    };
    // The fourth path begins with the export folder but resolves to the same file as the third, so
    // comparing prefixes wouldn't be enough. The one file that may go, directly in the folder,
    // comes last.
    const Case cases[] = {
        {exportFolder / "sub" / "deeper.pdf", false},
        {exportFolder / "link" / "secret.txt", false},
        {fs::path(Path::temporaryDirectory()) / "other" / "f.pdf", false},
        {exportFolder / "sub" / ".." / ".." / "other" / "f.pdf", false},
        {exportFolder / "sent.pdf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        auto controller = ui::DocumentInteractionController::interactionControllerWithURL(fileURL(c.file));
        // Set anew in each round because the end of sending clears it.
        app->setStrongUIDocumentInteractionController(controller);
        // The settings take a plain path here, not the URL given to the controller.
        settings->setExportTmpFileName(c.file.string());
        settings->didEndSendingToApplication();
        // Every file exists before its round, so its presence afterwards shows directly whether it
        // was spared.
        EXPECT_EQ(fs::exists(c.file), !c.deleted);
        // The controller is released whether or not the file was deleted.
        EXPECT_FALSE(app->diCtrl());
    }
    EXPECT_TRUE(fs::exists(outside / "secret.txt"));
}

}  // namespace
}  // namespace frametest
