// The media player and the PDF view as the file openers present them, signed in against the
// emulator: a tap on a clip or a tone plays it once the player is shown; the file is deleted at
// the player's release by the cache rule (checked on disk after Done, also when another file
// was opened meanwhile); a damaged file shows the error and is deleted the same way. The PDF
// view opened through its opener shows the pages under the bar and keeps its file on cancel
// whatever the cache setting; a file that is not a PDF shows an empty view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/viewers/PDFViewController.h"
#include "Classes/viewers/VHAVPlayerViewController.h"
#include "Classes/viewers/ViewersModule.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/PDFView.h"
#include "tests/data/OpeningTestSupport.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PdfFixtures.h"

namespace {

namespace fs = std::filesystem;
using mediafixtures::serveMainUntil;

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the media
// bytes unchanged, and the extra parentheses keep the line from being parsed as a function
// declaration.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The bytes are on disk on return, since the stream closes at the end
// of the scope.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class MediaAndPdfViewTest : public datatest::OpeningTest {
protected:
    // Runs once before the first test of the suite, so the variable is set before a player exists;
    // the 1 overwrites a value set outside.
    static void SetUpTestSuite() { setenv("CC_AUDIO_SINK", "fake", 1); }
    // The presenter keeps state across tests, so it is reset here and again in TearDown. The two
    // media files are made anew for each test in its own scratch directory.
    void SetUp() override {
        OpeningTest::SetUp();
        SafeModalViewControllerPresenter::resetForTesting();
        ViewersModule::install();
        ASSERT_TRUE(mediafixtures::writeClip((scratch.path() / "clip.mov").string(), {2.0, 320, 180, 10, 0x2040c0}));
        ASSERT_TRUE(mediafixtures::writeTone((scratch.path() / "tone.wav").string(), 1.0));
    }
    // A failed ASSERT leaves a test before it closes its screen, so a screen still presented is
    // dismissed here. It has to settle before the base class takes down what the screen relies on.
    void TearDown() override {
        if (auto presented = host_->split->presentedViewController()) presented->dismissViewController(false);
        settle();
        SafeModalViewControllerPresenter::resetForTesting();
        OpeningTest::TearDown();
    }

    // The player is presented directly, without a navigation controller; null when nothing or
    // something else is shown.
    std::shared_ptr<VHAVPlayerViewController> shownPlayer() {
        return std::dynamic_pointer_cast<VHAVPlayerViewController>(host_->split->presentedViewController());
    }
    std::shared_ptr<PDFViewController> shownPdfView() {
        // The PDF view sits inside a navigation controller, so it is found in two steps, either of
        // which may give null.
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(host_->split->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<PDFViewController>(navigation->topViewController()) : nullptr;
    }
    // A local copy as a download leaves it: the current local path.
    std::string localCopy(const std::string& name, const std::string& bytes) {
        const std::string local = Path::fullPathOfTempFile(name, std::nullopt);
        writeBytes(local, bytes);
        // This setting follows the file opened last. A second call while a player is open moves it
        // to the other file, which is how the tests stage "opened meanwhile".
        commonAppDelegate::settings()->setLocalPathOfCurrentFile(local);
        return local;
    }
    std::shared_ptr<fileInformation> localRecord(const std::string& name, bool offline) {
        auto info = record("/FILE/t/" + name, name);
        // The offline flag lives on the record; together with the cache setting it decides what
        // happens to the player's file.
        info->setIsOffLineMode(offline);
        return info;
    }
    // Taps Done and lets the screen go: nothing else holds it.
    void done(std::shared_ptr<VHAVPlayerViewController>& player) {
        // The parameter is a reference, so reset() drops the caller's own pointer. With that gone
        // and the dismissal settled, the weak pointer must be expired; only then has the release,
        // and with it the deletion of the file, taken place, and callers may look at the disk.
        std::weak_ptr<VHAVPlayerViewController> weak = player;
        ui::TestInput::tap(player->doneButton());
        player.reset();
        settle();
        EXPECT_EQ(host_->split->presentedViewController(), nullptr);
        EXPECT_TRUE(weak.expired());
    }

    testsupport::TempDir scratch;
};

TEST_F(MediaAndPdfViewTest, ATapOnAClipOrAToneOpensThePlayerPlaying) {
    struct Case {
        std::string name;
        std::string source;
        bool pictures;
    };
    for (const Case& c : {Case{"site visit.mov", "clip.mov", true}, Case{"greeting.wav", "tone.wav", false}}) {
        SCOPED_TRACE(c.name);
        // The file exists only on the emulated server here, so the tap has to fetch it before the
        // player can open it.
        tree().addFile(ann(), "/FILE/t/" + c.name, readBytes((scratch.path() / c.source).string()));
        StorageServiceLogic::openFile(record("/FILE/t/" + c.name, c.name), nullptr, false, nullptr);
        settle();
        auto player = shownPlayer();
        ASSERT_TRUE(player);
        ASSERT_TRUE(player->player());
        // Playback was started once the presentation had finished.
        EXPECT_EQ(player->player()->rate(), 1.0);
        // A rate of 1 only says that playing was asked for; the advancing time shows that it runs.
        // 0.2 s is well within the 1 s of the tone.
        ASSERT_TRUE(serveMainUntil([&] { return player->player()->currentTime() > 0.2; })) << player->player()->error().value_or("");
        if (c.pictures) {
            ASSERT_TRUE(serveMainUntil([&] { return player->player()->currentFrame() != nullptr; }));
            // The picture of 320 by 180 is fitted to the screen of 1024 by 768: at full width it
            // is 1024 * 180 / 320 = 576 high, which leaves (768 - 576) / 2 = 96 above and below.
            const cg::Rect shown = player->videoRect();
            EXPECT_NEAR(shown.width(), 1024, 1e-6);
            EXPECT_NEAR(shown.minY(), 96, 1e-6);
            auto image = ui::renderViewToImage(*splitWindow_);
            const cg::Pixel middle = image->pixelAt(512, 420);
            EXPECT_GT(middle.b, 150);
            EXPECT_LT(middle.r, 90);
            snapshot(*splitWindow_, "media-player.png");
        } else {
            // A tone has no picture, so there is no frame even while it plays.
            EXPECT_EQ(player->player()->currentFrame(), nullptr);
        }
        done(player);
    }
}

TEST_F(MediaAndPdfViewTest, ReleasingThePlayerDeletesItsFileByTheCacheRule) {
    struct Case {
        const char* name;
        bool cacheOn;
        bool offline;
        bool otherFileOpened;
        bool kept;
    };
    // The file stays only when the cache is on and the record is not offline. Opening another file
    // changes nothing about this rule and must not redirect the deletion to that file.
    const Case cases[] = {
        {"online, cache on: kept", true, false, false, true},
        {"online, cache off: deleted", false, false, false, false},
        {"offline, cache on: deleted", true, true, false, false},
        {"offline, cache off: deleted", false, true, false, false},
        {"another file opened meanwhile: its own file goes, the other stays", false, false, true, false},
        {"another file opened meanwhile, cache on: both stay", true, false, true, true},
    };
    const std::string clip = readBytes((scratch.path() / "clip.mov").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commonAppDelegate::configDefine()->setCacheOn(c.cacheOn ? 1 : 0);
        // The space and the percent sign are deliberate: the path has to come through to the
        // player unchanged, without being escaped or decoded on the way.
        const std::string local = localCopy("walkthrough 50%.mov", clip);
        // Opens the local copy directly, without a download, so the copy and the setting must be
        // in place before.
        StorageServiceLogic::openMoviePlayer(localRecord("walkthrough 50%.mov", c.offline), nullptr);
        settle();
        auto player = shownPlayer();
        ASSERT_TRUE(player);
        EXPECT_EQ(player->isOffline(), c.offline);
        EXPECT_EQ(player->localPath(), local);
        // Waits until loading has ended either way, so a clip that fails is reported with its
        // error by the next check instead of as a timeout.
        ASSERT_TRUE(serveMainUntil([&] { return player->player()->status() != media::PlayerStatus::Unknown; }));
        EXPECT_EQ(player->player()->status(), media::PlayerStatus::ReadyToPlay) << player->player()->error().value_or("");
        std::string other;
        // From here on the current local path names the other file. The player must delete the
        // path it took when it was opened, not the one the setting holds at its release.
        if (c.otherFileOpened) other = localCopy("minutes.pdf", "%PDF-1.4 another file");
        done(player);
        EXPECT_EQ(fs::exists(local), c.kept);
        if (!other.empty()) {
            EXPECT_TRUE(fs::exists(other));
        }
        // Clears the way for the next case, which uses the same name. Removing a file that is
        // already gone is no error for fs::remove.
        fs::remove(local);
        if (!other.empty()) fs::remove(other);
    }
}

TEST_F(MediaAndPdfViewTest, AFileThatCannotBePlayedShowsTheErrorAndIsDeletedOnClosing) {
    // With the cache off an online file is to be deleted, so the check at the end can show that a
    // failed player follows the same rule.
    commonAppDelegate::configDefine()->setCacheOn(0);
    const std::string local = localCopy("broken.mp4", "not a movie, only text the test wrote");
    StorageServiceLogic::openMoviePlayer(localRecord("broken.mp4", false), nullptr);
    settle();
    auto player = shownPlayer();
    ASSERT_TRUE(player);
    // The player is presented first and the failure arrives later, while the main queue is served,
    // so the label may only be checked after this.
    ASSERT_TRUE(serveMainUntil([&] { return player->player()->status() == media::PlayerStatus::Failed; }));
    EXPECT_FALSE(player->errorLabel()->isHidden());
    EXPECT_EQ(player->errorLabel()->text(), ns::localizedString("player_cannot_play"));
    snapshot(*splitWindow_, "media-player-error.png");
    done(player);
    EXPECT_FALSE(fs::exists(local));
}

TEST_F(MediaAndPdfViewTest, ThePdfViewShowsThePagesAndKeepsItsFileOnCancel) {
    const std::string pdfPath = (scratch.path() / "pages.pdf").string();
    ASSERT_TRUE(pdffixtures::write(pdfPath, {pdffixtures::Page{}, pdffixtures::Page{}, pdffixtures::Page{}}));
    const std::string pdf = readBytes(pdfPath);
    struct Case {
        const char* name;
        bool cacheOn;
        bool offline;
        bool readable;
    };
    // The first two cases are those in which the media player would delete its file; the PDF view
    // is expected to keep it in all four.
    for (const Case& c : {Case{"cache off", false, false, true}, Case{"offline copy", true, true, true},
                          Case{"cache on", true, false, true}, Case{"not a PDF", false, false, false}}) {
        SCOPED_TRACE(c.name);
        commonAppDelegate::configDefine()->setCacheOn(c.cacheOn ? 1 : 0);
        // Both values are set to the opposite of what closing the view must leave behind, so the
        // checks after the cancel cannot pass on a value left from the case before.
        commonAppDelegate::config()->setIsAllowScreenOrientation(true);
        commonAppDelegate::calDataManger()->setNoNeedRefresh(false);
        // The damaged content still begins like a PDF, so it takes more than a look at the first
        // bytes to find out that there is no document.
        const std::string local = localCopy("handbook.pdf", c.readable ? pdf : std::string("%PDF- damaged"));
        StorageServiceLogic::openPDFKitViewer(localRecord("handbook.pdf", c.offline), false, nullptr);
        settle();
        auto viewer = shownPdfView();
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->displayName(), "handbook.pdf");
        EXPECT_EQ(viewer->fileuk(), "/FILE/t/handbook.pdf");
        EXPECT_EQ(viewer->isOffline(), c.offline);
        EXPECT_EQ(viewer->navigationItem()->title(), "handbook.pdf");
        EXPECT_EQ(viewer->cancelItem()->title(), ns::localizedString("alert_cancel"));
        auto pdfView = viewer->pdfView();
        ASSERT_TRUE(pdfView);
        EXPECT_EQ(pdfView->superview(), viewer->view());
        // Under the bar, over the rest of the screen.
        EXPECT_EQ(pdfView->frame(), viewer->view()->bounds());
        // The controller's view already ends up shorter than the screen by the bars' height, so
        // the PDF view fills it from its own origin.
        EXPECT_EQ(pdfView->frame().size, (cg::Size{1024, 768 - PDFViewController::kBarsHeight}));
        if (c.readable) {
            ASSERT_TRUE(pdfView->document());
            EXPECT_EQ(pdfView->document()->numberOfPages(), 3);
            // Page numbers count from 1.
            EXPECT_EQ(pdfView->currentPage()->pageNumber(), 1);
            // Pages are rendered in the background; the snapshot is taken only when nothing is in
            // progress and at least one page is there.
            ASSERT_TRUE(serveMainUntil([&] { return !pdfView->isRendering() && !pdfView->renders().empty(); }));
            snapshot(*splitWindow_, "pdf-view-controller.png");
        } else {
            // A file that cannot be read still opens the screen with its bar, so it can be
            // cancelled in the same way; only the document and the kept pages are absent.
            EXPECT_EQ(pdfView->document(), nullptr);
            EXPECT_TRUE(pdfView->keptPageNumbers().empty());
        }

        viewer->cancelAction();
        // The local pointer would keep the controller alive; it is dropped before settling, so the
        // file is checked after the test has let the screen go.
        viewer.reset();
        settle();
        EXPECT_EQ(host_->split->presentedViewController(), nullptr);
        EXPECT_FALSE(commonAppDelegate::config()->isAllowScreenOrientation());
        EXPECT_TRUE(commonAppDelegate::calDataManger()->noNeedRefresh());
        EXPECT_TRUE(fs::exists(local));
        fs::remove(local);
    }
}

}  // namespace
