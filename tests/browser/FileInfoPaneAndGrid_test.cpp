// The file information pane and the icon grid against the emulator: the pane's lines for a file
// of either tree, its preview (the exact cached 150-point thumbnail, else the kind icon, and one
// download per picture), the coalesced light refresh, a tap and a hold on the preview; the grid's
// cells, taps and long presses, the empty cells of a last page; and pictures of each.
#include <gtest/gtest.h>

#include <chrono>

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "Classes/browser/ShareViewController.h"
#include "Classes/frame/VHFolderListCell.h"
#include "Classes/browser/VHLauncherButton.h"
#include "Classes/browser/VHLauncherView.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/browser/BrowserTestSupport.h"

namespace browsertest {
namespace {

using Rect = cg::Rect;
constexpr const char* kCreated = "Tue, 03 Feb 2026 10:20:00 GMT";
constexpr const char* kModified = "Wed, 04 Mar 2026 23:05:00 GMT";

std::string plainJpegOf(int w, int h) {
    auto bitmap = std::make_shared<cg::Bitmap>(w, h, cg::PixelFormat::ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, cg::Pixel{40, 120, 200, 255});
    auto data = ui::Image::withBitmap(bitmap)->jpegData(0.9);
    return std::string(data->begin(), data->end());
}

class PaneTest : public BrowserServerTest {
protected:
    void SetUp() override {
        BrowserServerTest::SetUp();
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
        emu::NodeAttributes picture;
        picture.owner = "demo";
        picture.ownerName = "Demo User";
        picture.author = "alice";
        picture.authorName = "Alice Example";
        picture.creationDate = kCreated;
        for (const char* name : {"sunset.jpg", "summer trip.jpg", "富士山.jpg", "a.jpg", "a.jpg.png"})
            tree().addFile(demo(), std::string("/FILE/Pictures/") + name, plainJpegOf(64, 48), picture);
        tree().addFile(demo(), "/FILE/Pictures/empty.jpg", "", picture);
        emu::NodeAttributes plain;
        tree().addFile(demo(), "/FILE/Pictures/notes.txt", "text", plain);
        emu::NodeAttributes shared = picture;
        shared.owner = "alice";
        shared.ownerName = "Alice Example";
        shared.lockUserId = "alice";
        shared.lockUserName = "Alice Example";
        tree().addFile(demo(), "/SHAREFILE/Photos/team photo.jpg", plainJpegOf(64, 48), shared);
        for (int i = 0; i < 29; ++i) tree().addFile(demo(), "/FILE/Pictures/Many/item-" + std::to_string(100 + i) + ".txt", "x");
        for (const char* path : {"/FILE/Pictures/sunset.jpg", "/FILE/Pictures/notes.txt"})
            tree().setTimestamp(demo(), path, 1772665500000);  // kModified

        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
        browser = std::make_shared<ShareViewController>();
        window_->setRootViewController(browser);
        browser->view();
        ui::ScreenInspector::settle();
        clearRequests();
    }
    void TearDown() override {
        ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Light);
        window_->setRootViewController(root_);
        browser.reset();
        BrowserServerTest::TearDown();
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    void tapRow(const std::shared_ptr<ui::TableView>& table, std::int64_t row) {
        ASSERT_GE(row, 0);
        if (table != browser->listView()) browser->columnView()->scrollRectToVisible(table->frame(), false);
        const Rect r = table->rectForRowAtIndexPath({0, static_cast<long>(row)});
        ui::TestInput::tap(table, {r.midX(), r.midY()});
    }
    // Opens a path of names from the first column (index 0: My folder, 1: Share folder).
    void openColumns(std::int64_t root, const std::vector<std::string>& names) {
        tapRow(browser->folderTable()[0], root);
        for (std::size_t i = 0; i < names.size(); ++i)
            tapRow(browser->folderTable()[i + 1], rowOf(*browser, static_cast<std::int64_t>(i + 1), names[i]));
    }
    void chooseStyle(std::int64_t index) {
        browser->styleSeg()->setSelectedSegmentIndex(index);
        browser->styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    }
    void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / name).string()));
        }
    }
    std::vector<std::string> previewRequests() const {
        std::vector<std::string> out;
        for (const auto& r : emuServer_->requests())
            if (r.query == "thumbnail=150x150") out.push_back(r.path);
        return out;
    }
    // Caches a thumbnail of the given size for a key path, as a finished download records it.
    void cacheThumbnail(const std::string& uk, int w, int h) {
        const std::string remote = FinderViewController::thumbnailRemoteName(uk, 150);
        const std::string name = StorageServiceLogic::offlineThumbnailPath(uk, 150);
        const std::string path = Path::fullPathOfTempFile(name, std::string(Path::kCategoryImage));
        ASSERT_TRUE(ns::FileManager::writeFile(path, plainJpegOf(w, h), true));
        commonAppDelegate::object()->setThumbnailImageName(remote, name);
    }
    FinderViewController::Entry entryNamed(std::int64_t layer, const std::string& name) {
        return browser->fileAtLayer(layer, rowOf(*browser, layer, name));
    }
    std::vector<std::string> lineTexts() const {
        std::vector<std::string> out;
        for (const auto& l : browser->fileInfoLines()) out.push_back(l->isHidden() ? "(hidden)" : l->text());
        return out;
    }
    Rect previewFrame() const { return browser->fileInfoPreviewImage()->frame(); }
    // The pane's preview decoded (off the main thread) and shown in `frame`.
    bool previewShownIn(const Rect& frame) const {
        return ns::RunLoop::current().runUntil([&] { return previewFrame() == frame; }, ns::now() + 30.0);
    }
    // A pixel of the window as drawn now.
    cg::Pixel pixel(cg::Point p) {
        auto image = ui::renderViewToImage(*window_);
        return image->bitmap()->pixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    static bool isWhite(const cg::Pixel& p) { return p.near({255, 255, 255, 255}, 10); }
    static bool isDark(const cg::Pixel& p) { return p.r < 80 && p.g < 80 && p.b < 80; }

    std::shared_ptr<ShareViewController> browser;
    std::optional<std::string> savedTz_;
};

TEST_F(PaneTest, LinesOfAPersonalAndOfASharedFile) {
    openColumns(0, {"Pictures", "sunset.jpg"});
    ASSERT_FALSE(browser->fileInfoView()->isHidden());
    ASSERT_EQ(browser->fileInfoView()->superview(), browser->folderTable()[3]) << "the column after the deepest layer";
    const auto file = browser->currentFileInfo();
    ASSERT_TRUE(file);
    EXPECT_EQ(lineTexts(), (std::vector<std::string>{
                               ns::localizedFormat("custom_name", "sunset.jpg"),
                               ns::localizedFormat("custom_sort", browser->getFileTypeString(file, 0)),
                               ns::localizedFormat("custom_size", CalendarDataManager::formatFileSize(
                                                                      static_cast<std::int64_t>(file->fileSize()))),
                               // 10:20 GMT and 23:05 GMT in Tokyo.
                               ns::localizedFormat("custom_create_day", 2026, 2, 3, 19, 20),
                               ns::localizedFormat("custom_update_day", 2026, 3, 5, 8, 5),
                               ns::localizedFormat("custom_owner2", "Demo User"),
                               ns::localizedFormat("custom_update_person", "Alice Example"),
                               "(hidden)",
                               "(hidden)",
                           }));
    EXPECT_EQ(ns::localizedFormat("custom_create_day", 2026, 2, 3, 19, 20), "Created: 2026-02-03 19:20");

    // A file without a creation date: that line is left out (a caption with nothing after it),
    // and the lines below move up into its place.
    tapRow(browser->folderTable()[2], rowOf(*browser, 2, "notes.txt"));
    const auto lines = lineTexts();
    EXPECT_EQ(lines[3], "(hidden)");
    EXPECT_EQ(lines[4], ns::localizedFormat("custom_update_day", 2026, 3, 5, 8, 5));
    EXPECT_EQ(browser->fileInfoLines()[4]->frame().minY(), browser->fileInfoLines()[2]->frame().maxY() + 10);

    // In the shared tree the access right and the lock holder show.
    tapRow(browser->folderTable()[0], 1);
    tapRow(browser->folderTable()[1], rowOf(*browser, 1, "Photos"));
    tapRow(browser->folderTable()[2], rowOf(*browser, 2, "team photo.jpg"));
    const auto shared = browser->currentFileInfo();
    ASSERT_TRUE(shared);
    ASSERT_TRUE(browser->isShare());
    const auto sharedLines = lineTexts();
    EXPECT_EQ(sharedLines[5], ns::localizedFormat("custom_owner2", "Alice Example"));
    EXPECT_EQ(sharedLines[7], ns::localizedFormat("custom_access_permission",
                                                  browser->accessRightFormatString()[static_cast<std::size_t>(shared->accessType())]));
    EXPECT_EQ(sharedLines[8], ns::localizedFormat("custom_lock_is", "Alice Example"));
    // Without the brand's file locks the lock line hides, and so it does for a file nobody locked.
    config_->setHasFileLock(false);
    browser->fillFileInfoView(shared);
    EXPECT_EQ(lineTexts()[8], "(hidden)");
    config_->setHasFileLock(true);
    shared->setLockUserName(std::string());
    browser->fillFileInfoView(shared);
    EXPECT_EQ(lineTexts()[8], "(hidden)");
}

// Away to another tab and back: the open folders and the file's pane stay as the person left
// them; a sign-in (doManualWillAppear) starts again from the roots.
TEST_F(PaneTest, TheOpenFolderStaysAcrossTabChangesAndASignInResetsIt) {
    openColumns(1, {"Projects", "site-photo.png"});
    ASSERT_FALSE(browser->fileInfoView()->isHidden());
    browser->doManualWillDisAppear();
    browser->doManualWillAppearFromTab();
    ui::ScreenInspector::settle();
    ASSERT_TRUE(browser->currentDirInfo());
    EXPECT_EQ(browser->currentDirInfo()->displayName(), std::optional<std::string>("Projects"));
    EXPECT_EQ(browser->selectPath().front(), 1) << "the Shared Folder";
    EXPECT_FALSE(browser->fileInfoView()->isHidden()) << "the file's pane";
    EXPECT_GT(browser->folderTable()[2]->numberOfRowsInSection(0), 0) << "the folder's files listed";

    browser->doManualWillAppear();
    ui::ScreenInspector::settle();
    EXPECT_FALSE(browser->currentDirInfo());
    EXPECT_EQ(browser->folderTable()[1]->numberOfRowsInSection(0), 0);
}

TEST_F(PaneTest, TrashCopyAndAccessWordings) {
    auto file = std::make_shared<fileInformation>();
    file->setUk(std::string("/FILE/x"));
    file->setDisplayName(std::string("x.txt"));
    file->setFileType(fileInformation::kFileTypeFile);
    file->setLastModifiedTime(std::string(kModified));
    file->setFullPath(std::string("/.Trash./x.txt"));
    StorageServiceLogic::setFileType(file);
    ASSERT_TRUE(Path::isTrashFile(file));
    browser->fillFileInfoView(file);
    EXPECT_EQ(lineTexts()[4], ns::localizedFormat("custom_deleted_day", 2026, 3, 5, 8, 5));
    // No owner, no updater: the plain texts.
    EXPECT_EQ(lineTexts()[5], ns::localizedString("word_file_owner2"));
    EXPECT_EQ(lineTexts()[6], ns::localizedString("word_update_person_is2"));
    file->setLastModifiedTime(std::string("not a date"));
    browser->fillFileInfoView(file);
    EXPECT_EQ(lineTexts()[4], ns::localizedString("word_deleted_at_default"));

    file->setActionType(std::string("COPY"));
    file->setActionFileType(std::string("1"));
    file->setActionProgress(std::string("40"));
    browser->fillFileInfoView(file);
    const auto create = browser->fileInfoLines()[3];
    EXPECT_EQ(create->text(), ns::localizedFormat("custom_copying", "40"));
    EXPECT_EQ(create->textColor(), ui::Color::gray());
    EXPECT_EQ(browser->accessRightFormatString(),
              (std::vector<std::string>{ns::localizedString("word_unset"), ns::localizedString("word_read_write"),
                                        ns::localizedString("word_read_write"), ns::localizedString("word_readonly")}));
}

TEST_F(PaneTest, PreviewIsTheExactCachedThumbnailElseTheKindIcon) {
    openColumns(0, {"Pictures", "a.jpg"});
    const auto a = entryNamed(2, "a.jpg");
    const auto aPng = entryNamed(2, "a.jpg.png");
    const auto tall = entryNamed(2, "summer trip.jpg");
    ASSERT_TRUE(a && aPng && tall);
    // Previews cached for the others only: a.jpg keeps its kind icon (square: the tall frame).
    cacheThumbnail(*aPng->uk(), 400, 300);
    cacheThumbnail(*tall->uk(), 300, 400);
    browser->fillFileInfoView(a);
    EXPECT_EQ(previewFrame(), (Rect{50, 50, 100, 150}));
    auto iconPreview = browser->fileInfoPreviewImage()->backgroundImageForState(ui::ControlStates::Normal);
    ASSERT_TRUE(iconPreview);
    browser->fillFileInfoView(aPng);
    EXPECT_EQ(previewFrame(), (Rect{50, 50, 100, 150})) << "the kind icon while the preview is decoded";
    EXPECT_TRUE(previewShownIn(Rect{25, 50, 150, 100})) << "400 x 300 is wider than high";
    for (ui::ControlState state : {ui::ControlStates::Normal, ui::ControlStates::Highlighted, ui::ControlStates::Disabled,
                                   ui::ControlStates::Selected})
        EXPECT_EQ(browser->fileInfoPreviewImage()->backgroundImageForState(state)->size(), (cg::Size{150, 100}));
    browser->fillFileInfoView(tall);
    EXPECT_EQ(previewFrame(), (Rect{50, 50, 100, 150}));
    // A cached name whose file is gone: the plain kind icon.
    std::filesystem::remove(Path::fullPathOfTempFile(StorageServiceLogic::offlineThumbnailPath(*aPng->uk(), 150),
                                                     std::string(Path::kCategoryImage)));
    browser->fillFileInfoView(aPng);
    EXPECT_EQ(previewFrame(), (Rect{50, 50, 100, 150}));
    EXPECT_EQ(browser->getThumbnailImageByFileUrl(std::nullopt, 150), std::nullopt);
    EXPECT_EQ(browser->getThumbnailImageByFileUrl(aPng->uk(), 50), std::nullopt) << "another size is another name";
}

// An offline copy's preview is drawn from the copy off the main thread: the kind icon first,
// the preview when it comes. Work queued for the main thread meanwhile (a tap on a shallower
// folder, which takes the deep columns away) runs after the file's column refresh, never inside
// it, and the refresh does not reach for the columns that tap removed.
TEST_F(PaneTest, AnOfflineCopysPreviewComesLaterAndAShallowerTapWaitsItsTurn) {
    std::vector<std::string> path{"Pictures"};
    std::string folder = "/FILE/Pictures";
    for (int depth = 0; depth < 6; ++depth) {
        path.push_back("Deeper" + std::to_string(depth));
        folder += "/" + path.back();
    }
    tree().addFile(demo(), folder + "/far.jpg", plainJpegOf(64, 48));
    openColumns(0, path);
    ui::ScreenInspector::settle();
    const auto layer = static_cast<std::int64_t>(path.size()) + 1;  // the deepest folder's listing
    const auto far = entryNamed(layer, "far.jpg");
    ASSERT_TRUE(far);
    // Its offline copy: the engine's header, then a wide picture.
    const auto copy = Path::getOffLineLocalPath(*far->uk());
    ASSERT_TRUE(copy);
    std::filesystem::create_directories(std::filesystem::path(*copy).parent_path());
    const std::string body = std::string(CloudServiceCommand::kOffLineHeaderSize, ' ') + plainJpegOf(300, 200);
    ASSERT_TRUE(ns::FileManager::writeFile(*copy, ns::Data(body.begin(), body.end()), true));
    far->setIsOffLineMode(true);

    bool selected = false;
    bool tapCameInside = false;
    bool tapped = false;
    ns::RunLoop::main().perform([&] {
        tapCameInside = !selected;
        browser->didSelectRowAtIndexPath(*browser->folderTable()[0], {0, 0});  // My folder
        tapped = true;
    });
    browser->didSelectRowAtIndexPath(*browser->folderTable()[static_cast<std::size_t>(layer)],
                                     {0, static_cast<long>(rowOf(*browser, layer, "far.jpg"))});
    selected = true;
    EXPECT_FALSE(tapped) << "nothing queued ran inside the selection's refresh";
    EXPECT_EQ(previewFrame(), (Rect{50, 50, 100, 150})) << "the kind icon while the copy's preview is drawn";
    EXPECT_GT(browser->folderTable().size(), static_cast<std::size_t>(layer + 1)) << "the pane's column";

    ASSERT_TRUE(ns::RunLoop::current().runUntil([&] { return tapped; }, ns::now() + 30.0));
    EXPECT_FALSE(tapCameInside);
    EXPECT_EQ(browser->currentLayer(), 1);
    EXPECT_LT(browser->folderTable().size(), static_cast<std::size_t>(layer + 1)) << "the deep columns went";
    EXPECT_EQ(browser->folderTable().size(), browser->barTable().size());
    EXPECT_TRUE(previewShownIn(Rect{25, 50, 150, 100})) << "the copy's 300 x 200 preview came";
}

TEST_F(PaneTest, OnePreviewRequestPerPictureAndNoneForOtherKinds) {
    openColumns(0, {"Pictures"});
    const std::vector<std::string> pictures{"sunset.jpg", "summer trip.jpg", "富士山.jpg", "a.jpg", "a.jpg.png", "empty.jpg"};
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& name : pictures) tapRow(browser->folderTable()[2], rowOf(*browser, 2, name));
        tapRow(browser->folderTable()[2], rowOf(*browser, 2, "notes.txt"));
    }
    // The downloads run on the client's queue; wait for them to reach the server.
    ns::RunLoop::current().runUntil([&] { return previewRequests().size() >= pictures.size(); }, ns::now() + 20.0);
    ns::RunLoop::current().runUntil(ns::now() + 0.3);
    std::vector<std::string> expected;
    for (const auto& name : pictures) {
        const auto e = entryNamed(2, name);
        ASSERT_TRUE(e) << name;
        const std::string remote = FinderViewController::thumbnailRemoteName(*e->uk(), 150);
        expected.push_back(remote.substr(0, remote.find('?')));
    }
    auto got = previewRequests();
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << "one request per picture, failed or not, none for the text file";
    EXPECT_FALSE(browser->fileInfoView()->isHidden());
    EXPECT_EQ(browser->currentFileInfo()->displayName(), std::optional<std::string>("notes.txt"));
}

TEST_F(PaneTest, ArrivingThumbnailsAreShownByOneLightRefresh) {
    openColumns(0, {"Pictures", "sunset.jpg"});
    const auto sunset = browser->currentFileInfo();
    EXPECT_EQ(previewFrame(), (Rect{50, 50, 100, 150})) << "the kind icon at first";
    cacheThumbnail(*sunset->uk(), 400, 300);
    {
        // The clock moves only by the test's hand.
        auto clock = std::make_shared<ns::ManualClock>(ns::now(), false);
        ns::ScopedClock scopedClock(clock);
        auto& loop = ns::RunLoop::current();
        const double delay = FinderViewController::kLightRefreshDelay;
        browser->requestLightRefresh();
        clock->advance(delay * 0.3);
        loop.runOnce(0);
        browser->requestLightRefresh();
        EXPECT_EQ(ns::DelayedPerform::pendingCount(browser.get(), "refreshView"), 1u) << "coalesced";
        EXPECT_FALSE(browser->refreshViewDone());
        clock->advance(delay * 0.6);
        loop.runOnce(0);
        EXPECT_FALSE(browser->refreshViewDone()) << "not before the delay";
        EXPECT_EQ(previewFrame(), (Rect{50, 50, 100, 150})) << "not before the delay";
        clock->advance(delay * 0.2);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!browser->refreshViewDone() && std::chrono::steady_clock::now() < until) {
            loop.runOnce(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(browser->refreshViewDone());
    }
    EXPECT_TRUE(previewShownIn(Rect{25, 50, 150, 100}));
    browser->columnView()->scrollRectToVisible(browser->folderTable()[3]->frame(), false);
    snapshot("browser-pane-preview.png");
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    snapshot("browser-pane-preview-dark.png");
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Light);

    // A full redraw drops a pending light refresh.
    browser->requestLightRefresh();
    browser->refreshView(0);
    EXPECT_EQ(ns::DelayedPerform::pendingCount(browser.get(), "refreshView"), 0u);
    EXPECT_TRUE(browser->refreshViewDone());
}

TEST_F(PaneTest, TapOnThePreviewOpensTheFileAndAHoldOpensItsMenu) {
    openColumns(0, {"Pictures", "sunset.jpg"});
    const auto file = browser->currentFileInfo();
    ASSERT_TRUE(file);
    const auto before = browser->openRequestCount();
    // The pane's column is brought into view first, as a person would scroll to it.
    browser->columnView()->scrollRectToVisible(browser->folderTable()[3]->frame(), false);
    ui::TestInput::tap(browser->fileInfoPreviewImage());
    ASSERT_EQ(browser->openRequestCount(), before + 1);
    EXPECT_EQ(browser->lastOpenRequest()->file, file);
    ns::RunLoop::current().runUntil(ns::now() + 1.0);
    EXPECT_FALSE(ui::ScreenInspector::currentAlert()) << "a tap cancels the hold";

    ui::TestInput::longPress(browser->fileInfoPreviewImage(), 1.0);
    ui::ScreenInspector::settle();
    auto sheet = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, "sunset.jpg");
    EXPECT_EQ(browser->longTouchedInfo(), file);
    EXPECT_EQ(browser->openRequestCount(), before + 1) << "a hold opens nothing";
    EXPECT_FALSE(browser->canFvrtWhenLongTouchFlag());
    EXPECT_FALSE(browser->fvrtLongTouchFileInfo());
}

// The column display as a person meets it: the pane of a file deep on the right comes into view
// whole, a held folder row gives its menu (a file's menu is the pane's, held), and a folder
// shortcut in Favourites leads into its folder rather than showing its pane.
TEST_F(PaneTest, ColumnDisplayShowsThePaneWholeAndFollowsFolderShortcuts) {
    const auto columns = browser->columnView();
    // The columns scroll the pane into view in an animation: the pane lies inside the window
    // once it has ended.
    const auto paneInView = [&] {
        const Rect pane = browser->fileInfoView()->superview()->frame();
        return !columns->isAnimatingScroll() && pane.minX() >= columns->contentOffset().x &&
               pane.maxX() <= columns->contentOffset().x + columns->frame().width();
    };
    struct Row {
        std::int64_t root;
        std::vector<std::string> path;
    };
    for (const Row& row : {Row{1, {"Projects", "site-photo.png"}}, Row{0, {"Archive", "2025", "Q1", "summary.txt"}},
                           Row{0, {"Pictures", "summer trip.jpg"}}}) {
        SCOPED_TRACE(row.path.back());
        columns->setContentOffset({0, 0}, false);
        openColumns(row.root, row.path);
        ui::ScreenInspector::settle();
        ASSERT_FALSE(browser->fileInfoView()->isHidden());
        ns::RunLoop::current().runUntil(paneInView, ns::now() + 30);
        const Rect pane = browser->fileInfoView()->superview()->frame();
        EXPECT_GE(pane.minX(), columns->contentOffset().x);
        EXPECT_LE(pane.maxX(), columns->contentOffset().x + columns->frame().width())
            << "the pane's right edge lies inside the window";
        if (row.root == 1) snapshot("browser-columns-pane-in-view.png");
    }

    // Back to the roots, as a new sign-in resets the browser: the columns are fewer, and the
    // display shows them from the left, not the empty space where the deep columns were.
    columns->setContentOffset({0, 0}, false);
    openColumns(0, {"Archive", "2025", "Q1", "summary.txt"});
    ui::ScreenInspector::settle();
    ns::RunLoop::current().runUntil(paneInView, ns::now() + 30);
    ASSERT_GT(columns->contentOffset().x, 0) << "scrolled to the deep columns";
    browser->doManualWillAppear();
    ui::ScreenInspector::settle();
    EXPECT_LE(columns->contentOffset().x, columns->contentOffsetRange().maxX());
    const Rect roots = browser->folderTable()[0]->frame();
    EXPECT_GE(roots.minX(), columns->contentOffset().x) << "the roots' column shows";
    EXPECT_LE(roots.maxX(), columns->contentOffset().x + columns->frame().width());
    snapshot("browser-columns-reset-to-roots.png");

    // A held folder row: its menu.
    columns->setContentOffset({0, 0}, false);
    openColumns(1, {"Projects"});
    const auto shared = browser->folderTable()[1];
    const Rect r = shared->rectForRowAtIndexPath({0, static_cast<long>(rowOf(*browser, 1, "Projects"))});
    ui::TestInput::longPress(shared, {r.midX(), r.midY()}, 1.0);
    ui::ScreenInspector::settle();
    const auto sheet = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, "Projects");
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_cancel")));
    ui::ScreenInspector::settle();

    // Favourites, then the shortcut to Notes: the Notes folder is open, no pane.
    columns->setContentOffset({0, 0}, false);
    tapRow(browser->folderTable()[0], 2);
    tapRow(browser->folderTable()[1], rowOf(*browser, 1, "Notes.folder.fvrt"));
    turnRunLoop();
    ASSERT_TRUE(browser->currentDirInfo());
    EXPECT_EQ(browser->currentDirInfo()->displayName(), std::optional<std::string>("Notes"));
    EXPECT_EQ(browser->selectPath().front(), 0) << "My Folder";
    EXPECT_TRUE(browser->fileInfoView()->isHidden());
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
}

TEST_F(PaneTest, TheWorkingColumnShowsWholeWhenOpenedAndWhenTheDisplayNarrows) {
    // The column the person works in, the open folder's or, a file selected, its pane, lies whole
    // in the column display (the column and its bar): when it was opened, whether the display
    // added a column for it or it went into one of the four the display always has, past
    // columns widened for their names; and after the left column was hidden and shown again (the
    // menu's "Show/Hide List"), the display at the full width and back at 702 points.
    const auto columns = browser->columnView();
    const auto useStyle = [&](std::int64_t style) {
        commonAppDelegate::object()->setHideFlag(style == FinderViewStyle::kFullWidth);
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(style));
        browser->refreshStyle();
        ui::ScreenInspector::settle();
        ns::RunLoop::current().runUntil([&] { return !columns->isAnimatingScroll(); }, ns::now() + 30);
    };
    struct Row {
        std::int64_t root;
        std::vector<std::string> path;
        bool pane;
    };
    const Row rows[] = {
        {0, {"Archive", "2025"}, false},        // into the fourth column, there from the start
        {0, {"Archive", "2025", "Q1"}, false},  // a fifth column added
        {1, {"Projects", "site-photo.png"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.back());
        useStyle(FinderViewStyle::kBesideLeftColumn);
        columns->setContentOffset({0, 0}, false);
        openColumns(row.root, row.path);
        ui::ScreenInspector::settle();
        ns::RunLoop::current().runUntil([&] { return !columns->isAnimatingScroll(); }, ns::now() + 30);
        ASSERT_EQ(!browser->fileInfoView()->isHidden(), row.pane);
        const std::size_t working = row.path.size() + 1;
        ASSERT_LT(working, browser->folderTable().size());
        if (row.pane) {
            ASSERT_EQ(browser->fileInfoView()->superview(), browser->folderTable()[working]);
        } else {
            ASSERT_EQ(browser->currentLayer(), static_cast<std::int64_t>(working));
        }
        const auto shownWhole = [&] {
            const double left = columns->contentOffset().x;
            return browser->folderTable()[working]->frame().minX() >= left &&
                   browser->barTable()[working]->frame().maxX() <= left + columns->frame().width();
        };
        const auto where = [&] {
            return "column " + std::to_string(working) + " from " +
                   std::to_string(browser->folderTable()[working]->frame().minX()) + " to " +
                   std::to_string(browser->barTable()[working]->frame().maxX()) + ", shown from " +
                   std::to_string(columns->contentOffset().x) + " to " +
                   std::to_string(columns->contentOffset().x + columns->frame().width());
        };
        EXPECT_TRUE(shownWhole()) << "opened: " << where();
        if (row.path.size() == 2 && !row.pane) snapshot("browser-columns-fourth-opened.png");
        useStyle(FinderViewStyle::kFullWidth);
        EXPECT_TRUE(shownWhole()) << "at the full width: " << where();
        useStyle(FinderViewStyle::kBesideLeftColumn);
        EXPECT_TRUE(shownWhole()) << "beside the left column again: " << where();
        if (row.pane) snapshot("browser-columns-pane-beside-again.png");
    }
}

TEST_F(PaneTest, GridCellsTapsAndLongPressesAndAnEmptyLastPage) {
    chooseStyle(FinderViewController::kStyleIconGrid);
    auto grid = browser->launcherView();
    ASSERT_TRUE(grid);
    ASSERT_FALSE(grid->isHidden());
    ASSERT_EQ(grid->buttons().size(), 24u);
    EXPECT_EQ(grid->frame(), (Rect{0, 108, 702, 576}));
    // Centres of the 4 x 6 equal parts; cells keep 160 x 80.
    EXPECT_EQ(grid->buttons()[0]->center(), (cg::Point{702.0 / 8, 576.0 / 12}));
    EXPECT_EQ(grid->buttons()[23]->center(), (cg::Point{702.0 * 7 / 8, 576.0 * 11 / 12}));
    EXPECT_EQ(grid->buttons()[5]->frame().size, (cg::Size{160, 80}));
    // Folders are flat artwork (48 x 34), the name under it; cells past the entries are empty.
    EXPECT_EQ(grid->buttons()[0]->lab()->text(), ns::localizedString("folder_name_myfolder2"));
    EXPECT_EQ(grid->buttons()[0]->imgView()->frame(), (Rect{56, 13, 48, 34}));
    EXPECT_TRUE(grid->buttons()[10]->isNullButton());

    ui::TestInput::tap(grid->buttons()[0]);
    EXPECT_EQ(browser->currentLayer(), 1);
    const auto pictures = rowOf(*browser, 1, "Pictures");
    ui::TestInput::tap(grid->buttons()[static_cast<std::size_t>(pictures)]);
    EXPECT_EQ(browser->currentLayer(), 2);
    snapshot("browser-grid.png");
    // The grid's ground between the cells, and the first cell's folder artwork.
    const cg::Point between{1, grid->frame().maxY() - 2};
    const auto folderCell = grid->buttons()[static_cast<std::size_t>(rowOf(*browser, 2, "Many"))];
    const cg::Point folderArt{folderCell->center().x, grid->frame().origin.y + folderCell->frame().origin.y + 30};
    EXPECT_TRUE(isWhite(pixel(between)));
    EXPECT_FALSE(isWhite(pixel(folderArt)));
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    snapshot("browser-grid-dark.png");
    EXPECT_TRUE(isDark(pixel(between)));
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Light);

    // A picture with its 50-point thumbnail shows it at its own size.
    const auto sunsetRow = rowOf(*browser, 2, "sunset.jpg");
    auto sunset = browser->fileAtLayer(2, sunsetRow);
    sunset->setIsStartDownloadThumbnail(true);
    auto bitmap = std::make_shared<cg::Bitmap>(50, 38, cg::PixelFormat::ARGB32);
    (*sunset->imgThumnails())["50"] = ui::Image::withBitmap(bitmap);
    grid->reloadData();
    EXPECT_EQ(grid->buttons()[static_cast<std::size_t>(sunsetRow)]->imgView()->frame(), (Rect{55, 11, 50, 38}));

    // A long press on a file opens its menu and no tap.
    const auto opened = browser->openRequestCount();
    ui::TestInput::longPress(grid->buttons()[static_cast<std::size_t>(sunsetRow)], 1.0);
    ui::ScreenInspector::settle();
    auto sheet = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, "sunset.jpg");
    EXPECT_EQ(browser->openRequestCount(), opened);
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_cancel")));
    ui::ScreenInspector::settle();
    // A tap opens it.
    ui::TestInput::tap(grid->buttons()[static_cast<std::size_t>(sunsetRow)]);
    ASSERT_EQ(browser->openRequestCount(), opened + 1);
    EXPECT_EQ(browser->lastOpenRequest()->file, sunset);

    // 29 entries: the second page has 5, its other cells ignore taps and presses.
    ui::TestInput::tap(grid->buttons()[static_cast<std::size_t>(rowOf(*browser, 2, "Many"))]);
    ASSERT_EQ(browser->currentLayer(), 3);
    browser->setCurrPage(1);
    browser->refreshView(browser->currentLayer());
    EXPECT_EQ(grid->buttons()[0]->lab()->text(), "item-124.txt") << "the same cell names the entry 24 on";
    EXPECT_FALSE(grid->buttons()[4]->isNullButton());
    const auto layers = browser->currentLayer();
    for (std::size_t i = 5; i < 24; i += 6) {
        EXPECT_TRUE(grid->buttons()[i]->isNullButton()) << i;
        ui::TestInput::tap(grid->buttons()[i]);
        ui::TestInput::longPress(grid->buttons()[i], 1.0);
    }
    ui::ScreenInspector::settle();
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    EXPECT_EQ(browser->currentLayer(), layers);
    EXPECT_EQ(browser->openRequestCount(), opened + 1);
}

TEST_F(PaneTest, ListWithEveryRowKindInBothAppearances) {
    chooseStyle(FinderViewController::kStyleList);
    const auto list = browser->listView();
    auto tapNamed = [&](const std::string& name) { tapRow(list, rowOf(*browser, browser->currentLayer(), name)); };
    tapNamed(ns::localizedString("folder_name_myfolder2"));
    tapNamed("Pictures");
    ASSERT_EQ(browser->currentLayer(), 2);
    // The rows of a personal folder: folders 60 high, files 80.
    const auto many = rowOf(*browser, 2, "Many");
    const auto sunset = rowOf(*browser, 2, "sunset.jpg");
    EXPECT_EQ(list->rectForRowAtIndexPath({0, static_cast<long>(many)}).height(), 60);
    EXPECT_EQ(list->rectForRowAtIndexPath({0, static_cast<long>(sunset)}).height(), 80);
    // Search hits, a file being sent and a briefcase file, laid in the layer as the search and
    // the uploads put them there.
    auto layers = browser->fileInfoTable();
    auto made = [](const std::string& uk, const std::string& name) {
        auto e = std::make_shared<fileInformation>();
        e->setUk(uk);
        e->setDisplayName(name);
        e->setFullPath(uk);
        e->setFileType(fileInformation::kFileTypeFile);
        e->setLastModifiedTime(std::string(kModified));
        e->setFileSize(123456);
        StorageServiceLogic::setFileType(e);
        return e;
    };
    auto hit = made("/FILE/Pictures/0 hit.jpg", "0 hit.jpg");
    hit->setIsSearchResult(true);
    auto sending = made("UPLOAD/0 sending.jpg", "0 sending.jpg");
    sending->setFileExt(16);
    sending->setAccessiBility(std::string("Waiting to send"));
    auto held = made("/FILE/Pictures/0 held.jpg", "0 held.jpg");
    held->setIsBriefCaseFile(true);
    held->setFullPath(std::string("SHAREFOLDER/Photos/0 held.jpg"));
    layers[2].insert(layers[2].begin(), {hit, sending, held});
    browser->setFileInfoTable(layers, browser->selectPath());
    browser->refreshView(2);
    snapshot("browser-list-cells.png");
    // A few pixels: right of the name, a row's ground is white, and dark in the dark appearance.
    ASSERT_EQ(list->cellForRowAtIndexPath({0, 0})->reuseIdentifier(), VHFolderListCell::kTypeFolder);
    const cg::Point ground{699, list->frame().origin.y + list->rectForRowAtIndexPath({0, 0}).midY()};
    EXPECT_TRUE(isWhite(pixel(ground)));
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    snapshot("browser-list-cells-dark.png");
    EXPECT_TRUE(isDark(pixel(ground)));
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Light);
    std::vector<std::string> types;
    for (const auto& cell : list->visibleCells()) types.push_back(cell->reuseIdentifier());
    for (const char* type : {VHFolderListCell::kTypeFolder, VHFolderListCell::kTypeMyFile, VHFolderListCell::kTypeSendFile,
                             VHFolderListCell::kTypeBriefCaseFile, VHFolderListCell::kTypeMyFileSearched})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
}

}  // namespace
}  // namespace browsertest
