// The cover-flow display style of the browser against the emulator: the strip and its name label
// in both layout styles (rendered), icon and picture covers and their sizes, the first selection
// asking for four covers only, clicks that open files (with the automatic lock) and folders, the
// long tap's menu, a page change while covers load (no picture lands on another file's cover),
// and the icon each kind of entry gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "Classes/browser/ShareViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/PictureTestSupport.h"

namespace browsertest {
namespace {

using Entry = FinderViewController::Entry;
using Rect = cg::Rect;

class CoverFlowTest : public BrowserServerTest {
protected:
    void SetUp() override {
        serverThreads_ = 16;
        BrowserServerTest::SetUp();
        const std::string picture = jpegOf(64, 48, cg::Pixel{60, 140, 90, 255});
        tree().addFolder(demo(), "/FOLDER/Gallery/Album");
        tree().addFile(demo(), "/FILE/Gallery/Album/inside.txt", "x");
        landscapeKey = tree().addFile(demo(), "/FILE/Gallery/landscape.jpg", picture).key;
        portraitKey = tree().addFile(demo(), "/FILE/Gallery/portrait.jpg", picture).key;
        tree().addFile(demo(), "/FILE/Gallery/report.pdf", "%PDF-1.4");
        tree().addFile(demo(), "/FILE/Gallery/notes.txt", "text");
        auto& gate = endpoint().thumbnails();
        gate.shape(landscapeKey, 400, 300);
        gate.shape(portraitKey, 300, 400);
        for (int i = 1; i <= 30; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/FILE/Many/p%02d.jpg", i);
            manyKeys.push_back(tree().addFile(demo(), name, picture).key);
            // The first page's pictures are wide, the second page's tall.
            if (i <= 24) {
                gate.shape(manyKeys.back(), 400, 200);
            } else {
                gate.shape(manyKeys.back(), 200, 400);
            }
        }
        tree().addFile(demo(), "/SHAREFILE/Locking/plan.pdf", "%PDF-1.4");

        useStyle(FinderViewStyle::kBesideLeftColumn);
        browser = std::make_shared<ShareViewController>();
        recorder_->thumbnailScreen = browser;
        window_->setRootViewController(browser);
        browser->view();
        ui::ScreenInspector::settle();
        clearRequests();
    }
    void TearDown() override {
        endpoint().thumbnails().release();
        waitFor([&] { return manager_->toDoArray().empty() && browser->coverOperationCount() == 0; });
        window_->setRootViewController(root_);
        browser.reset();
        BrowserServerTest::TearDown();
    }

    void useStyle(std::int64_t style) { manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(style)); }
    void chooseStyle(std::int64_t index) {
        browser->styleSeg()->setSelectedSegmentIndex(index);
        browser->styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    }
    void openFolder(std::int64_t root, const std::string& name) {
        browser->updateFileDataForSelectLayer(0, root, true, false);
        browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, name), true, false);
        browser->refreshView(1);
        ASSERT_EQ(browser->currentLayer(), 2);
    }
    std::shared_ptr<QXSpindralView> strip() const { return browser->coverFlowView(); }
    // The middle of a cover's picture in the strip's coordinates.
    cg::Point pointOnCover(std::int64_t index) const {
        const auto& cover = strip()->onscreenCovers().at(index);
        const cg::Point inCover{cover->bounds().width() / 2, cover->originalImageHeight() / 2};
        return cover->imageView()->layer()->convertPointToLayer(inCover, strip()->layer().get());
    }
    cg::Size coverSize(std::int64_t index) const { return strip()->onscreenCovers().at(index)->bounds().size; }
    std::vector<std::string> coverRequests() const {
        std::vector<std::string> out;
        for (const auto& r : emuServer_->requests())
            if (r.query == "thumbnail=400x400") out.push_back(r.path);
        return out;
    }
    bool coversLoaded(std::int64_t from, std::int64_t to) const {
        if (browser->coverOperationCount() != 0) return false;
        for (std::int64_t i = from; i <= to; ++i)
            if (!strip()->hasImageForIndex(i)) return false;
        return true;
    }
    void snapshot(const std::string& name) { snapshotOf(*window_, name); }

    std::shared_ptr<ShareViewController> browser;
    std::string landscapeKey;
    std::string portraitKey;
    std::vector<std::string> manyKeys;
};

TEST_F(CoverFlowTest, ThePageAsCoversInBothLayoutStyles) {
    openFolder(0, "Gallery");
    chooseStyle(FinderViewController::kStyleCoverFlow);
    ASSERT_FALSE(strip()->isHidden());
    EXPECT_EQ(strip()->frame(), (Rect{0, 108, 702, 616}));
    EXPECT_EQ(strip()->bounds(), (Rect{0, 108, 702, 616})) << "the strip's coordinates start at its frame origin";
    EXPECT_EQ(browser->coverFlowFileNameLabel()->frame(), (Rect{201, 134, 300, 30}));
    EXPECT_EQ(browser->coverFlowFileNameLabel()->text(), "Album") << "the first entry's name";
    EXPECT_EQ(strip()->numberOfImages(), 5);
    ASSERT_TRUE(waitFor([&] { return coversLoaded(0, 3); }));
    // Folders and other files: their large icon at 740 x 740; pictures fitted to 984 x 656 or
    // 656 x 984 by their own shape (the entry order puts the folder first, then by name).
    const std::vector<std::string> order{"Album", "landscape.jpg", "notes.txt", "portrait.jpg", "report.pdf"};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(browser->fileInfoTable()[2][i]->displayName(), std::optional<std::string>(order[i]));
    EXPECT_EQ(coverSize(0), (cg::Size{740, 740 + 629}));
    EXPECT_EQ(coverSize(1), (cg::Size{984, 656 + 557}));
    EXPECT_EQ(coverSize(2), (cg::Size{740, 740 + 629}));
    EXPECT_EQ(coverSize(3), (cg::Size{656, 984 + 836}));
    // (Each redraw rebuilds the strip: a picture may be asked for again by the newer strip.)
    auto asked = coverRequests();
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    std::vector<std::string> pictures{landscapeKey, portraitKey};
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(asked, pictures) << "the two pictures of the first four covers";
    snapshot("browser-coverflow-beside.png");

    // Selecting another cover names it.
    strip()->setSelectedCover(1);
    strip()->centerOnSelectedCover(false);
    ui::TestInput::tap(strip(), pointOnCover(2));
    EXPECT_EQ(browser->coverFlowFileNameLabel()->text(), "notes.txt");

    // Full width: the strip is rebuilt for the new layout and shows the page again at cover 0.
    useStyle(FinderViewStyle::kFullWidth);
    browser->refreshStyle();
    EXPECT_EQ(strip()->frame(), (Rect{0, 124, 1024, 600}));
    EXPECT_EQ(browser->coverFlowFileNameLabel()->frame(), (Rect{362, 134, 300, 30}));
    EXPECT_EQ(strip()->selectedIndex(), 0);
    EXPECT_EQ(browser->coverFlowFileNameLabel()->text(), "Album");
    ASSERT_TRUE(waitFor([&] { return coversLoaded(0, 3); }));
    snapshot("browser-coverflow-full.png");

    // Another style hides it; a rebuild while hidden keeps it hidden.
    chooseStyle(FinderViewController::kStyleList);
    browser->refreshStyle();
    EXPECT_TRUE(strip()->isHidden());
    EXPECT_FALSE(browser->listView()->isHidden());
}

TEST_F(CoverFlowTest, FirstSelectionAsksForFourCoversAndClicksOpenFilesAndFolders) {
    openFolder(0, "Many");
    clearRequests();
    chooseStyle(FinderViewController::kStyleCoverFlow);
    EXPECT_EQ(strip()->numberOfImages(), 24) << "one page";
    ASSERT_TRUE(waitFor([&] { return coversLoaded(0, 3); }));
    auto asked = coverRequests();
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    std::vector<std::string> firstFour(manyKeys.begin(), manyKeys.begin() + 4);
    std::sort(firstFour.begin(), firstFour.end());
    EXPECT_EQ(asked, firstFour);
    // A long tap opens the menu of the middle cover's entry.
    strip()->setSelectedCover(2);
    strip()->centerOnSelectedCover(false);
    auto finger = ui::TestInput::touchDown(strip(), pointOnCover(2));
    ASSERT_TRUE(waitFor([&] { return browser->longTouchedInfo() != nullptr; }, 10)) << "the long tap after 0.7 s";
    ui::TestInput::touchUp(finger);
    EXPECT_EQ(browser->longTouchedInfo()->displayName(), std::optional<std::string>("p03.jpg"));
    closeAlerts();
    if (auto presented = browser->presentedViewController()) presented->dismissViewController(false);
    ui::ScreenInspector::settle();

    // A click on the middle cover opens its picture.
    ui::TestInput::tap(strip(), pointOnCover(2));
    ASSERT_EQ(browser->openRequestCount(), 1u);
    EXPECT_EQ(browser->lastOpenRequest()->file->displayName(), std::optional<std::string>("p03.jpg"));
    EXPECT_FALSE(browser->lastOpenRequest()->lockFirst);
    closeAlerts();
    if (auto presented = browser->presentedViewController()) presented->dismissViewController(false);
    ui::ScreenInspector::settle();

    // A folder's cover opens the folder as the next layer; the strip starts again at cover 0.
    openFolder(0, "Gallery");
    chooseStyle(FinderViewController::kStyleCoverFlow);
    const std::uint64_t generation = browser->coverFlowGeneration();
    ui::TestInput::tap(strip(), pointOnCover(0));
    EXPECT_EQ(browser->currentLayer(), 3);
    EXPECT_EQ(browser->currentDirInfo()->displayName(), std::optional<std::string>("Album"));
    EXPECT_GT(browser->coverFlowGeneration(), generation);
    EXPECT_EQ(strip()->numberOfImages(), 1);
    EXPECT_EQ(browser->coverFlowFileNameLabel()->text(), "inside.txt");
}

TEST_F(CoverFlowTest, AClickOnASharedFileLocksItFirstWhenTheUserAsksSo) {
    commonAppDelegate::configDefine()->setAutoFileLockOn(1);
    openFolder(1, "Locking");
    chooseStyle(FinderViewController::kStyleCoverFlow);
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{}));
    // The shared folder also lists its trash: the file's cover is brought to the middle first.
    const std::int64_t plan = rowOf(*browser, 2, "plan.pdf");
    ASSERT_GE(plan, 0);
    strip()->setSelectedCover(plan);
    strip()->centerOnSelectedCover(false);
    ui::TestInput::tap(strip(), pointOnCover(plan));
    ASSERT_EQ(browser->openRequestCount(), 1u);
    EXPECT_EQ(browser->lastOpenRequest()->file->displayName(), std::optional<std::string>("plan.pdf"));
    EXPECT_TRUE(browser->lastOpenRequest()->lockFirst);
    closeAlerts();
    if (auto presented = browser->presentedViewController()) presented->dismissViewController(false);
    ui::ScreenInspector::settle();
}

TEST_F(CoverFlowTest, APageChangeWhileCoversLoadKeepsEveryCoverItsOwnPicture) {
    auto& gate = endpoint().thumbnails();
    openFolder(0, "Many");
    gate.hold();
    chooseStyle(FinderViewController::kStyleCoverFlow);
    // The first page's four covers are held at the server.
    ASSERT_TRUE(waitFor([&] { return coverRequests().size() >= 4 && gate.waiting() >= 4; }));
    browser->setCurrPage(1);
    browser->refreshView(browser->currentLayer());
    EXPECT_EQ(strip()->numberOfImages(), 6);
    EXPECT_EQ(browser->coverFlowFileNameLabel()->text(), "p25.jpg");
    const std::set<std::string> secondPage(manyKeys.begin() + 24, manyKeys.end());
    ASSERT_TRUE(waitFor([&] {
        const auto asked = coverRequests();
        return std::count_if(asked.begin(), asked.end(), [&](const std::string& p) { return secondPage.count(p) != 0; }) >= 4;
    }));
    gate.release();
    ASSERT_TRUE(waitFor([&] { return coversLoaded(0, 3); }));
    // Only tall pictures (the second page's) on the covers: the wide ones came for a strip
    // that is gone.
    for (std::int64_t i = 0; i <= 3; ++i) EXPECT_EQ(coverSize(i), (cg::Size{656, 984 + 836})) << i;
    strip()->setSelectedCover(5);
    ASSERT_TRUE(waitFor([&] { return coversLoaded(2, 5); }));
    for (std::int64_t i = 2; i <= 5; ++i) EXPECT_EQ(coverSize(i), (cg::Size{656, 984 + 836})) << i;
}

TEST_F(CoverFlowTest, CoverIconsOfEachKindOfEntry) {
    auto config = commonAppDelegate::config();
    auto make = [](const std::string& uk, bool folder, std::int64_t kind = 0, bool readOnly = false) {
        auto e = std::make_shared<fileInformation>();
        e->setUk(uk);
        e->setDisplayName(uk);
        e->setFileType(folder ? fileInformation::kFileTypeFolder : 0);
        e->setFileExt(kind);
        e->setIsReadOnly(readOnly);
        return e;
    };
    struct Case {
        Entry entry;
        bool newOffline;
        std::optional<std::string> icon;
    };
    // On the first layer (the browser starts there).
    ASSERT_EQ(browser->currentLayer(), 0);
    const std::vector<Case> cases{
        {make("/FOLDER/Plans", true), true, "icon_folder.png"},
        {make("UK_SHAREFOLDER", true), true, "icon_folder_share.png"},
        {make("/SHAREFOLDER/Team", true, 0, true), true, "icon_folder_readonly.png"},
        {make("UK_FVRTFOLDER", true), true, "icon_folder_fvrt.png"},
        {make("/FOLDER/.Trash.", true), true, "icon_folder_trash_bigX"},
        {make("/SHAREFOLDER/Team/.Trash.", true, 0, true), true, "icon_folder_readonly_trash_bigX"},
        {make("UK_SHAREFOLDER", true), false, "icon_folder.png"},
        {make("/FOLDER/.Trash.", true), false, "icon_folder.png"},
        {make("/FILE/a.jpg", false, 2), true, std::nullopt},
        {make("/FILE/a.jpg", false, 2), false, std::nullopt},
    };
    for (const Case& c : cases) {
        config->setEnableNewOfflineFunction(c.newOffline);
        EXPECT_EQ(browser->coverIconName(c.entry), c.icon) << *c.entry->uk() << " " << c.newOffline;
    }
    config->setEnableNewOfflineFunction(true);
    const Entry pdf = make("/FILE/b.pdf", false, 5);
    EXPECT_EQ(browser->coverIconName(pdf), browser->getFileImage(pdf, 0));
    EXPECT_EQ(FinderViewController::bigXIconName("icon_folder.png"), "icon_folder_bigX.png");
    EXPECT_EQ(FinderViewController::bigXIconName("icon_folder_trash_bigX"), "icon_folder_trash_bigX");
    // Every icon a cover can show has its large artwork.
    for (const Case& c : cases) {
        if (c.icon) {
            EXPECT_TRUE(ui::Image::named(FinderViewController::bigXIconName(*c.icon))) << *c.icon;
        }
    }
    EXPECT_TRUE(browser->defaultImage());
}

}  // namespace
}  // namespace browsertest
