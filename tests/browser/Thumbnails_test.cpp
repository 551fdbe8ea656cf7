// The browser's thumbnails against the emulator with thumbnail answers held, failed or shaped:
// the bound on thumbnails in flight while a folder of 30 pictures opens, going up one layer while
// entries wait, one light refresh for a burst of results, a failed thumbnail not asked again until
// the folder is listed anew, names with blanks, hyphens and Japanese characters getting their own
// thumbnail in the list, the grid and the pane; cache file names and lookups by size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "Classes/browser/ShareViewController.h"
#include "Classes/frame/VHFolderListCell.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/PictureTestSupport.h"

namespace browsertest {
namespace {

using Entry = FinderViewController::Entry;

// Counts the light refreshes (the full redraw keeps its own name).
class CountingBrowser : public ShareViewController {
public:
    using ShareViewController::refreshView;
    void refreshView() override {
        ++lightRefreshes;
        ShareViewController::refreshView();
    }
    int lightRefreshes = 0;
};

// Stands between the grid and the browser: counts each cell's asks and what it showed. Past
// `limit` asks in all it answers empty cells without asking the browser, so that a grid whose
// redraws multiply ends (and fails its count) instead of holding the test.
class CountingGrid : public VHLauncherViewDelegate {
public:
    CountingGrid(VHLauncherViewDelegate* inner, std::size_t limit) : inner_(inner), limit_(limit) {}
    std::optional<CellImage> getImageFromCellIndex(std::int64_t index) override {
        const auto i = static_cast<std::size_t>(index);
        if (asks.size() <= i) asks.resize(i + 1), thumbnails.resize(i + 1);
        ++asks[i];
        if (++total > limit_) return std::nullopt;
        auto cell = inner_->getImageFromCellIndex(index);
        thumbnails[i] = cell && cell->isThumnail;
        return cell;
    }
    std::string getNameFromCellIndex(std::int64_t index) override { return inner_->getNameFromCellIndex(index); }
    void didSelectIndexShort(std::int64_t index) override { inner_->didSelectIndexShort(index); }
    void didSelectIndexLongth(std::int64_t index) override { inner_->didSelectIndexLongth(index); }
    VHLauncherViewDelegate* inner() const { return inner_; }

    std::vector<std::size_t> asks;
    std::vector<bool> thumbnails;
    std::size_t total = 0;

private:
    VHLauncherViewDelegate* inner_;
    std::size_t limit_;
};

class ThumbnailTest : public BrowserServerTest {
protected:
    void SetUp() override {
        // Held requests each keep a server thread.
        serverThreads_ = 16;
        BrowserServerTest::SetUp();
        const std::string picture = jpegOf(64, 48, cg::Pixel{200, 120, 40, 255});
        for (int i = 1; i <= 30; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/FILE/Burst/p%02d.jpg", i);
            tree().addFile(demo(), name, picture);
        }
        for (const char* name : {"x.jpg", "y.jpg", "z.jpg"}) tree().addFile(demo(), std::string("/FILE/Trio/") + name, picture);
        for (int i = 1; i <= 40; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/FILE/Many/m%02d.jpg", i);
            tree().addFile(demo(), name, picture);
        }
        badKey = tree().addFile(demo(), "/FILE/Mixed/bad.jpg", picture).key;
        tree().addFile(demo(), "/FILE/Mixed/good.jpg", picture);
        for (const char* name : {"写真 1.jpg", "a.jpg", "a.jpg.png", "my-photo.jpg"})
            keys[name] = tree().addFile(demo(), std::string("/FILE/Names/") + name, picture).key;
        tree().addFile(demo(), "/FILE/Names/notes.txt", "text");

        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
        browser = std::make_shared<CountingBrowser>();
        recorder_->thumbnailScreen = browser;
        window_->setRootViewController(browser);
        browser->view();
        ui::ScreenInspector::settle();
        clearRequests();
    }
    void TearDown() override {
        endpoint().thumbnails().release();
        // Let the last answers in before the browser goes.
        waitFor([&] { return manager_->toDoArray().empty(); });
        window_->setRootViewController(root_);
        browser.reset();
        BrowserServerTest::TearDown();
    }

    // Opens a folder of My folder (the column display's first two columns).
    void openMyFolder(const std::string& name) {
        browser->updateFileDataForSelectLayer(0, 0, true, false);
        browser->updateFileDataForSelectLayer(1, rowOf(*browser, 1, name), true, false);
        browser->refreshView(1);
        ASSERT_EQ(browser->currentLayer(), 2) << name;
    }
    // The 50-point thumbnail requests received, by file key.
    std::vector<std::string> smallRequests() const {
        std::vector<std::string> out;
        for (const auto& r : emuServer_->requests())
            if (r.query == "thumbnail=50x50") out.push_back(r.path);
        return out;
    }
    std::size_t smallRequestsFor(const std::string& key) const {
        const auto all = smallRequests();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), key));
    }
    static std::optional<std::string> attached(const Entry& e) {
        auto thumbnails = e->imgThumnails();
        auto it = thumbnails->find("50");
        if (it == thumbnails->end()) return std::nullopt;
        return std::any_cast<std::string>(it->second);
    }
    static std::string cachePath(const Entry& e, std::int64_t size) {
        return Path::fullPathOfTempFile(
            FinderViewController::thumbnailCacheFileName(FinderViewController::thumbnailRemoteName(*e->uk(), size)),
            std::string(Path::kCategoryImage), false);
    }
    bool allAttached(std::int64_t layer) const {
        const auto& entries = browser->fileInfoTable()[static_cast<std::size_t>(layer)];
        return std::all_of(entries.begin(), entries.end(), [](const Entry& e) { return e->fileExt() != 2 || attached(e); });
    }
    Entry entryNamed(const std::string& name) const { return browser->fileAtLayer(2, rowOf(*browser, 2, name)); }
    void chooseStyle(std::int64_t index) {
        browser->styleSeg()->setSelectedSegmentIndex(index);
        browser->styleSeg()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    }
    void snapshot(const std::string& name) { snapshotOf(*window_, name); }

    std::shared_ptr<CountingBrowser> browser;
    std::string badKey;
    std::map<std::string, std::string> keys;
};

TEST_F(ThumbnailTest, HeldThumbnailsNeverExceedTheBoundAndGoingUpGivesWaitingEntriesBack) {
    auto& gate = endpoint().thumbnails();
    gate.hold();
    openMyFolder("Burst");
    ASSERT_EQ(browser->fileInfoTable()[2].size(), 30u);
    // My folder's own pictures were queued first.
    const auto& top = browser->fileInfoTable()[1];
    const auto mine = static_cast<std::size_t>(std::count_if(top.begin(), top.end(), [](const Entry& e) { return e->fileExt() == 2; }));
    ASSERT_LT(mine, 11u);
    const std::size_t taken = 11 - mine;
    // The worker has found the limit reached twice: 11 in flight, the rest waiting, 3 at the server.
    ASSERT_TRUE(waitFor([&] { return browser->thumbnailWorkerLimitWaits() >= 2 && gate.waiting() == 3; }));
    EXPECT_EQ(manager_->toDoArray().size(), 11u);
    EXPECT_EQ(browser->thumbnailManagerCount(), 30 - taken);
    EXPECT_TRUE(browser->thumbnailManagerRunning());
    EXPECT_EQ(smallRequests().size(), 3u);

    // Up one layer: the waiting entries may be asked for again, the ones taken may not.
    browser->moveCurrentFolder(0);
    EXPECT_EQ(browser->thumbnailManagerCount(), 0u);
    const auto& burst = browser->fileInfoTable()[2];
    EXPECT_EQ(static_cast<std::size_t>(
                  std::count_if(burst.begin(), burst.end(), [](const Entry& e) { return e->isStartDownloadThumbnail(); })),
              taken);
    gate.release();
    ASSERT_TRUE(waitFor([&] { return manager_->toDoArray().empty() && !browser->thumbnailManagerRunning(); }))
        << manager_->toDoArray().size() << " in flight, worker " << browser->thumbnailManagerRunning();
    // Exactly the entries taken were asked for (a request the client repeats counts once).
    auto distinct = [&] {
        auto paths = smallRequests();
        return std::set<std::string>(paths.begin(), paths.end());
    };
    std::set<std::string> expected;
    for (std::size_t i = 0; i < taken; ++i) expected.insert(*burst[i]->uk());
    for (const Entry& e : top)
        if (e->fileExt() == 2) expected.insert(*e->uk());
    EXPECT_EQ(distinct(), expected);
    for (std::size_t i = taken; i < burst.size(); ++i) EXPECT_FALSE(attached(burst[i])) << i;
    EXPECT_EQ(gate.mostWaiting(), 3u) << "the client's three at a time";

    // Forward again: the redraw asks for the rest of the first page only.
    browser->moveCurrentFolder(1);
    ASSERT_TRUE(waitFor([&] { return distinct().size() == 24 + mine && manager_->toDoArray().empty(); }));
    ASSERT_TRUE(waitFor([&] { return attached(burst[23]).has_value(); }));
    EXPECT_FALSE(attached(burst[24]));
    EXPECT_EQ(distinct().count(*burst[24]->uk()), 0u);
    EXPECT_TRUE(takeAlerts().empty());
}

TEST_F(ThumbnailTest, ABurstOfResultsGivesOneLightRefresh) {
    auto& gate = endpoint().thumbnails();
    gate.hold();
    openMyFolder("Trio");
    ASSERT_TRUE(waitFor([&] { return gate.waiting() == 3; }));
    browser->lightRefreshes = 0;
    gate.release();
    ASSERT_TRUE(waitFor([&] { return allAttached(2); }));
    ASSERT_TRUE(waitFor([&] { return browser->lightRefreshes > 0 && browser->refreshViewDone(); }, 10));
    EXPECT_EQ(browser->lightRefreshes, 1);
    EXPECT_EQ(ns::DelayedPerform::pendingCount(browser.get(), "refreshView"), 0u);
    // Each attached file is the thumbnail's cache file, written in full.
    for (const auto& e : browser->fileInfoTable()[2]) {
        EXPECT_EQ(attached(e), cachePath(e, 50));
        EXPECT_GT(std::filesystem::file_size(*attached(e)), 0u);
    }
}

TEST_F(ThumbnailTest, AFailedThumbnailIsNotAskedAgainUntilTheFolderIsListedAnew) {
    endpoint().thumbnails().fail(badKey, 500);
    openMyFolder("Mixed");
    ASSERT_TRUE(waitFor([&] { return smallRequests().size() == 2 && manager_->toDoArray().empty(); }));
    ASSERT_TRUE(waitFor([&] { return attached(entryNamed("good.jpg")).has_value(); }));
    const Entry bad = entryNamed("bad.jpg");
    EXPECT_FALSE(attached(bad));
    EXPECT_TRUE(bad->isStartDownloadThumbnail());
    EXPECT_FALSE(browser->getThumbnailImageByFileUrl(bad->uk(), 50)) << "nothing recorded for a failure";
    // Redraws ask for nothing more.
    browser->refreshView(2);
    chooseStyle(FinderViewController::kStyleList);
    EXPECT_EQ(browser->thumbnailManagerCount(), 0u);
    EXPECT_EQ(smallRequestsFor(badKey), 1u);
    EXPECT_TRUE(takeAlerts().empty()) << "a background thumbnail fails silently";
    // Listed anew: new entries, asked for again.
    chooseStyle(FinderViewController::kStyleColumns);
    openMyFolder("Mixed");
    ASSERT_TRUE(waitFor([&] { return smallRequestsFor(badKey) == 2 && manager_->toDoArray().empty(); }));
}

TEST_F(ThumbnailTest, EveryNameGetsItsOwnThumbnailInListGridAndPane) {
    // The Japanese name's thumbnails are wider than high, the others square.
    endpoint().thumbnails().shape(keys["写真 1.jpg"], 300, 200);
    openMyFolder("Names");
    ASSERT_TRUE(waitFor([&] { return allAttached(2) && manager_->toDoArray().empty(); }));
    std::set<std::string> paths;
    for (const char* name : {"写真 1.jpg", "a.jpg", "a.jpg.png", "my-photo.jpg"}) {
        const Entry e = entryNamed(name);
        ASSERT_TRUE(e) << name;
        EXPECT_EQ(attached(e), cachePath(e, 50)) << name;
        paths.insert(*attached(e));
        // Decoded off the main thread, then kept.
        EXPECT_TRUE(waitFor([&] { return VHFolderListCell::thumbnailOf(e, std::string("icon_picture.png")) != nullptr; }))
            << name;
    }
    EXPECT_EQ(paths.size(), 4u) << "a.jpg never takes a.jpg.png's";
    EXPECT_FALSE(attached(entryNamed("notes.txt")));

    chooseStyle(FinderViewController::kStyleList);
    snapshot("browser-thumbnails-list.png");
    chooseStyle(FinderViewController::kStyleIconGrid);
    for (std::int64_t i = 0; i < 5; ++i) {
        auto cell = browser->getImageFromCellIndex(i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->isThumnail, browser->getNameFromCellIndex(i) != "notes.txt") << browser->getNameFromCellIndex(i);
    }
    snapshot("browser-thumbnails-grid.png");

    // The pane asks for the 150-point preview of the Japanese name and finds exactly its own.
    chooseStyle(FinderViewController::kStyleColumns);
    const Entry japanese = entryNamed("写真 1.jpg");
    browser->updateFileDataForSelectLayer(2, rowOf(*browser, 2, "写真 1.jpg"), true, false);
    browser->refreshView(3);
    ASSERT_TRUE(waitFor([&] { return browser->getThumbnailImageByFileUrl(japanese->uk(), 150).has_value(); }));
    EXPECT_EQ(browser->getThumbnailImageByFileUrl(japanese->uk(), 150),
              FinderViewController::thumbnailCacheFileName(FinderViewController::thumbnailRemoteName(*japanese->uk(), 150)));
    EXPECT_FALSE(browser->getThumbnailImageByFileUrl(entryNamed("a.jpg")->uk(), 150));
    ASSERT_TRUE(waitFor([&] { return browser->fileInfoPreviewImage()->frame() == cg::Rect{25, 50, 150, 100}; }, 10))
        << "the landscape preview shows after the light refresh";
    snapshot("browser-thumbnails-pane.png");
}

// A folder of 40 pictures shown a page (24) at a time while its thumbnails come one after another
// from the server and some are on disk already: each grid cell is drawn again once for its own
// thumbnail besides the whole redraws (the light refreshes, one per burst of downloads), and a
// list row waits with one callback at a time, so the waits never outnumber the rows.
TEST_F(ThumbnailTest, ThumbnailsComingOneByOneRedrawTheirOwnCellOnce) {
    struct Case {
        const char* display;
        std::int64_t style;
    };
    for (const Case& c : {Case{"grid", FinderViewController::kStyleIconGrid}, Case{"list", FinderViewController::kStyleList}}) {
        SCOPED_TRACE(c.display);
        chooseStyle(FinderViewController::kStyleColumns);
        auto& gate = endpoint().thumbnails();
        gate.hold();
        openMyFolder("Many");
        const auto& many = browser->fileInfoTable()[2];
        ASSERT_EQ(many.size(), 40u);
        chooseStyle(c.style);
        ui::ScreenInspector::settle();
        // The page's last eight have their thumbnail files on disk already (as an offline copy's
        // come), each a picture of its own.
        for (std::size_t i = 16; i < 24; ++i) {
            const auto file = home_.path() / (std::string(c.display) + "-on-disk-" + std::to_string(i) + ".jpg");
            const std::string bytes = jpegOf(40, 30, cg::Pixel{40, 90, static_cast<std::uint8_t>(i * 10), 255});
            ASSERT_TRUE(ns::FileManager::writeFile(file.string(), ns::Data(bytes.begin(), bytes.end()), true));
            (*many[i]->imgThumnails())["50"] = file.string();
        }
        CountingGrid grid(browser->launcherView()->delegate(), 24 * 400);
        if (c.style == FinderViewController::kStyleIconGrid) browser->launcherView()->setDelegate(&grid);
        browser->lightRefreshes = 0;
        // Whole redraws while the files on disk are still being decoded (their ends wait for the
        // main thread's next turn): each row or cell still waits with one callback.
        constexpr int kRedraws = 5;
        for (int i = 0; i < kRedraws; ++i) browser->refreshView();
        std::size_t mostCallbacks = VHFolderListCell::thumbnailCacheUse().callbacks;
        // The thumbnails come 3 at a time as the client asks for them; the main thread serves
        // every arrival in between.
        gate.release();
        auto shown = [&] {
            mostCallbacks = std::max(mostCallbacks, VHFolderListCell::thumbnailCacheUse().callbacks);
            for (std::size_t i = 0; i < 24; ++i) {
                const auto iconName = StorageServiceLogic::getFileImageByFileInfo(many[i]);
                if (!VHFolderListCell::thumbnailOf(many[i], iconName)) return false;
            }
            if (c.style == FinderViewController::kStyleList) {
                // Every row shown shows its own entry's thumbnail.
                const auto visible = browser->listView()->indexPathsForVisibleRows();
                return !visible.empty() && std::all_of(visible.begin(), visible.end(), [&](const ui::IndexPath& path) {
                    auto row = std::dynamic_pointer_cast<VHFolderListCell>(browser->listView()->cellForRowAtIndexPath(path));
                    const Entry& e = many[static_cast<std::size_t>(path.row)];
                    return row && row->iconImageView()->image() &&
                           row->iconImageView()->image() ==
                               VHFolderListCell::thumbnailOf(e, StorageServiceLogic::getFileImageByFileInfo(e));
                });
            }
            return grid.thumbnails.size() == 24 && std::all_of(grid.thumbnails.begin(), grid.thumbnails.end(), [](bool b) { return b; });
        };
        EXPECT_TRUE(waitFor([&] { return shown() && manager_->toDoArray().empty() && browser->refreshViewDone(); }))
            << grid.total << " cell asks";
        EXPECT_LE(mostCallbacks, 24u) << "one waiting callback per row or cell";
        if (c.style == FinderViewController::kStyleIconGrid) {
            // Each cell: once per whole redraw (the light refreshes and the ones above), once
            // for its own thumbnail.
            for (std::size_t i = 0; i < grid.asks.size(); ++i)
                EXPECT_LE(grid.asks[i], static_cast<std::size_t>(browser->lightRefreshes + kRedraws) + 1) << "cell " << i;
            EXPECT_LE(static_cast<std::size_t>(browser->lightRefreshes), 24u) << "at most one whole redraw per arrival";
            browser->launcherView()->setDelegate(grid.inner());
        }
        EXPECT_TRUE(takeAlerts().empty());
        browser->moveCurrentFolder(0);
    }
}

TEST_F(ThumbnailTest, CacheFileNamesAndLookupsBySize) {
    struct Case {
        std::string uk;
        std::int64_t size;
        std::string remote;
        std::string cacheFile;
    };
    const std::vector<Case> cases{
        {"/FILE/a.jpg", 50, "/FILE/a.jpg?thumbnail=50x50", "%2FFILE%2Fa%2Ejpg%3Fthumbnail%3D50x50.jpg"},
        {"/SHAREFILE/Team/b.jpg", 150, "/SHAREFILE/Team/b.jpg?thumbnail=150x150",
         "%2FSHAREFILE%2FTeam%2Fb%2Ejpg%3Fthumbnail%3D150x150.jpg"},
        {"/FILE/my-photo.jpg", 400, "/FILE/my-photo.jpg?thumbnail=400x400",
         "%2FFILE%2Fmy%2Dphoto%2Ejpg%3Fthumbnail%3D400x400.jpg"},
        {"/FILE/写真 1.jpg", 50, "/FILE/%E5%86%99%E7%9C%9F%201.jpg?thumbnail=50x50",
         "%2FFILE%2F%E5%86%99%E7%9C%9F%201%2Ejpg%3Fthumbnail%3D50x50.jpg"},
    };
    auto shared = commonAppDelegate::object();
    for (const Case& c : cases) {
        const std::string remote = FinderViewController::thumbnailRemoteName(c.uk, c.size);
        EXPECT_EQ(remote, c.remote);
        EXPECT_EQ(FinderViewController::thumbnailCacheFileName(remote), c.cacheFile);
        shared->setThumbnailImageName(remote, c.cacheFile);
    }
    // Found by exact name and size only.
    shared->setThumbnailImageName(FinderViewController::thumbnailRemoteName("/FILE/a.jpg", 150), "a-150.jpg");
    struct Lookup {
        std::string uk;
        std::int64_t size;
        std::optional<std::string> answer;
    };
    for (const Lookup& l : {Lookup{"/FILE/a.jpg", 50, "%2FFILE%2Fa%2Ejpg%3Fthumbnail%3D50x50.jpg"},
                            Lookup{"/FILE/a.jpg", 150, "a-150.jpg"}, Lookup{"/FILE/a.jpg", 400, std::nullopt},
                            Lookup{"/FILE/a", 50, std::nullopt}, Lookup{"/FILE/a.jpg.png", 50, std::nullopt},
                            Lookup{"/FILE/写真 1.jpg", 50, "%2FFILE%2F%E5%86%99%E7%9C%9F%201%2Ejpg%3Fthumbnail%3D50x50.jpg"},
                            Lookup{"/FILE/写真 1.jpg", 150, std::nullopt}})
        EXPECT_EQ(browser->getThumbnailImageByFileUrl(l.uk, l.size), l.answer) << l.uk << " " << l.size;
}

}  // namespace
}  // namespace browsertest
