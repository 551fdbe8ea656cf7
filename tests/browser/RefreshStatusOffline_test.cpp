// Moving along server paths (reloads, the path walk, the favourites jump to a gone shared folder,
// finished uploads), the path bar, the status area and the offline controls, against the
// emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "Classes/browser/ShareViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/Settings.h"
#include "Classes/offline/JobObject.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/LoginProtocol.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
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

// Drives a live ShareViewController, the window's root, against the emulated server and checks
// what it asks for and shows. Tests reach a folder by tapping rows layer by layer, or by a path
// walk, then compare the logged listings, the selected entry and the layer. The status and offline
// tests instead change the shared configuration, record or notifications and read the controls
// back. The log also holds the listings that taps cause, so a test clears it just before the step
// it measures. The offline engine exists only in tests that ask for it.
class MovingTest : public BrowserServerTest {
protected:
    // The base set-up comes first because it provides the tree, manager and window used here. The
    // empty folder and the column style are in place before the browser loads its view, and the
    // log is cleared only after settling, so start-up requests don't count against a test.
    void SetUp() override {
        BrowserServerTest::SetUp();
        tree().addFolder(demo(), "/FOLDER/Empty");
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
        browser = std::make_shared<ShareViewController>();
        window_->setRootViewController(browser);
        browser->view();
        ui::ScreenInspector::settle();
        clearRequests();
    }
    // Undoes the set-up in reverse: the manager lets go of the engine before the fixture drops it,
    // and the window gets its old root back before the browser is released. The base tears down
    // last, since the manager and window belong to it.
    void TearDown() override {
        if (engine_) manager_->setOfflineThread(nullptr);
        engine_.reset();
        window_->setRootViewController(root_);
        browser.reset();
        BrowserServerTest::TearDown();
    }
    // Finds the row by its shown name, so tests don't depend on sort positions. A missing name
    // fails the test, but the ASSERT leaves only this helper: the caller carries on with the
    // selection it had.
    void tap(std::int64_t layer, const std::string& name) {
        const std::int64_t row = rowOf(*browser, layer, name);
        ASSERT_GE(row, 0) << name;
        browser->updateFileDataForSelectLayer(layer, row, true, false);
    }
    // "(none)" means that nothing is selected, while an entry without a display name gives an
    // empty string, so the two cases stay apart in a failed comparison.
    std::string selectedName() const {
        auto e = browser->getCurrentFileInformation();
        return e ? e->displayName().value_or("") : std::string("(none)");
    }
    void snapshot(const std::string& name) {
        if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(*window_, (std::filesystem::path(dir) / name).string()));
        }
    }
    std::shared_ptr<StorageServiceConfig> storageConfig() { return manager_->cloudSrv()->storage()->config(); }
    // Creates the engine on first use and hands the same object to the manager, so jobs a test
    // puts into it are the ones the browser sees through the manager. Later calls return that
    // engine.
    std::shared_ptr<OffLineBatchThread> engine() {
        if (!engine_) {
            engine_ = std::make_shared<OffLineBatchThread>();
            manager_->setOfflineThread(engine_);
        }
        return engine_;
    }

    std::shared_ptr<ShareViewController> browser;
    // Null until engine() is called; TearDown relies on this to know whether the manager has an
    // engine to give back.
    std::shared_ptr<OffLineBatchThread> engine_;
};

TEST_F(MovingTest, ReloadsSelectAgainByNameOrClampedRow) {
    // Nothing has been tapped yet, so the browser still stands at layer 0.
    browser->refreshCurrentFolderAndTrySelectFileWithName(std::string("Archive"));
    EXPECT_TRUE(listingRequests().empty()) << "layer 0 is never reloaded";
    tap(0, ns::localizedString("folder_name_myfolder2"));
    tap(1, "Reports");
    // The two taps listed folders themselves; without this the next comparison would count them as
    // part of the reload.
    clearRequests();
    browser->refreshCurrentFolderAndTrySelectFileWithName(std::string("report-07.txt"));
    EXPECT_EQ(listingRequests(), (std::vector<std::string>{"/FOLDER/Reports"}));
    EXPECT_EQ(selectedName(), "report-07.txt");
    browser->refreshCurrentFolderAndTrySelectFileWithIndex(1000);
    EXPECT_EQ(selectedName(), "report-60.txt") << "clamped to the last entry";

    // Tapping in layer 1 replaces what layer 2 shows. The folder has no entries, so index 3 has no
    // last row to be clamped to: the reload must leave nothing selected and stay in layer 2.
    tap(1, "Empty");
    ASSERT_EQ(browser->currentLayer(), 2);
    browser->refreshCurrentFolderAndTrySelectFileWithIndex(3);
    EXPECT_EQ(selectedName(), "(none)");
    EXPECT_EQ(browser->currentLayer(), 2);

    // The parent: in the column display the row is tapped again in it.
    tap(1, "Reports");
    tap(2, "report-03.txt");
    clearRequests();
    browser->refreshParentFolderAndTrySelectFileWithIndex(2);
    // Stops the test before front() is called on an empty list. Only the first request is
    // compared, because tapping the row again may add listings of its own.
    ASSERT_FALSE(listingRequests().empty());
    EXPECT_EQ(listingRequests().front(), "/FOLDER") << "the parent is listed again";
    // Guards the index below: element 1 is the row chosen in layer 1, the parent's list, and must
    // equal the 2 passed in.
    ASSERT_GE(browser->selectPath().size(), 2u);
    EXPECT_EQ(browser->selectPath()[1], 2) << "and its row tapped again in the column display";
}

TEST_F(MovingTest, PathWalkListsInPathOrderAndStopsAtAMissingFolder) {
    // The last argument is false and the browser is at layer 0, so no walk starts. The walk at the
    // end of this test passes false too, but begins at layer 2 and does run.
    browser->refreshAllFoldersAlongPath("/FOLDER/Archive/2025", std::nullopt, 0, false);
    EXPECT_TRUE(listingRequests().empty()) << "a refresh from layer 0 does nothing";
    browser->refreshAllFoldersAlongPath("/FOLDER/Archive/2025/Q1", std::nullopt, 0, true);
    // One listing for each folder from the tree root down. Four path components give four requests
    // and leave the browser at layer 4.
    EXPECT_EQ(listingRequests(), (std::vector<std::string>{"/FOLDER", "/FOLDER/Archive", "/FOLDER/Archive/2025",
                                                            "/FOLDER/Archive/2025/Q1"}));
    EXPECT_EQ(browser->currentLayer(), 4);

    clearRequests();
    // Set by hand to stand for a jump in progress; a walk that ends early must still clear it, as
    // checked below.
    commonAppDelegate::settings()->setIsJumpingToShareFolder(true);
    browser->refreshAllFoldersAlongPath("/FOLDER/Archive/Gone/Deeper", std::nullopt, 0, true);
    // "Gone" is not among the entries of Archive, so it is not even requested, and "Deeper" is not
    // reached. The browser stays at layer 2, the last folder that was found.
    EXPECT_EQ(listingRequests(), (std::vector<std::string>{"/FOLDER", "/FOLDER/Archive"}));
    EXPECT_EQ(browser->currentLayer(), 2);
    EXPECT_FALSE(commonAppDelegate::settings()->isJumpingToShareFolder());

    // With a name: the file is selected at the end of the walk.
    browser->refreshAllFoldersAlongPath("/FOLDER/Reports", std::string("report-09.txt"), 0, false);
    EXPECT_EQ(selectedName(), "report-09.txt");
}

TEST_F(MovingTest, FavouritesJumpToAGoneSharedFolderResetsTheSettingAndStays) {
    auto record = commonAppDelegate::configDefine();
    record->setUploadFolderOfFvrt(std::string("/SHAREFOLDER/Projects"));
    // Removed on the server after sign-in.
    endpoint().forceListing("/SHAREFOLDER/Projects", 410);
    // The row is looked up once and used for both jumps; it is an entry of layer 0, which the
    // jumps don't reorder.
    const std::int64_t favourites = rowOf(*browser, 0, ns::localizedString("folder_name_favoritefolder2"));
    ASSERT_GE(favourites, 0);
    browser->updateFileDataForSelectLayer(0, favourites, true, false);
    const auto alerts = takeAlerts();
    // An ASSERT, because the next line reads the first alert.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, ns::localizedString("message_reset_upfolder_not_be_found"));
    // An unset value and an empty string both count as reset here.
    EXPECT_EQ(record->uploadFolderOfFvrt().value_or(""), "");
    EXPECT_EQ(listingRequests(), (std::vector<std::string>{"/SHAREFOLDER/Projects"})) << "the check only";

    // A folder that is there: the jump walks to it in the folder tab's browser.
    endpoint().clearForcedListings();
    // The first jump cleared the setting, so it has to be written again before the second one.
    record->setUploadFolderOfFvrt(std::string("/SHAREFOLDER/Projects"));
    clearRequests();
    browser->updateFileDataForSelectLayer(0, favourites, true, false);
    EXPECT_TRUE(takeAlerts().empty());
    // Projects appears twice: first as the check that the folder exists, then as the last step of
    // the walk through its parent.
    EXPECT_EQ(listingRequests(), (std::vector<std::string>{"/SHAREFOLDER/Projects", "/SHAREFOLDER", "/SHAREFOLDER/Projects"}));
    EXPECT_EQ(browser->currentDirInfo()->displayName(), std::optional<std::string>("Projects"));
}

// Two of three pending uploads are reported finished. The first matches by its plain path; the
// second arrives as a converted PDF whose srcid, "Reports/scan", replaces the path after the tree
// root and gives "/FILE/Reports/scan". Only other.txt stays pending, and the folder is listed once
// although both files lie in it.
TEST_F(MovingTest, FinishedUploadsPruneTheListAndReloadTheShownFolderOnce) {
    tap(0, ns::localizedString("folder_name_myfolder2"));
    tap(1, "Reports");
    tap(2, "report-05.txt");
    auto shared = commonAppDelegate::object();
    shared->addUploadingFile("/FILE/Reports/new.txt");
    shared->addUploadingFile("/FILE/Reports/scan");
    shared->addUploadingFile("/FILE/Reports/other.txt");
    clearRequests();
    // Posted from another thread, and joined before the run loop is served, so the handler has to
    // cope with a call from off the main thread.
    std::thread poster([] {
        ns::Notification n;
        n.name = "BatchCommandCompleted";
        n.objectValue = ns::Value(ns::Value::Array{ns::Value("/FILE/Reports/new.txt"), ns::Value("/PDF/FILE/Reports/x.pdf?srcid=Reports/scan")});
        ns::NotificationCenter::defaultCenter().post(n);
    });
    poster.join();
    ns::RunLoop::current().runUntil([&] { return !listingRequests().empty(); }, ns::now() + 30.0);
    // Keeps serving the loop after the first listing, so that a second reload would have time to
    // appear and break the count of one below.
    ns::RunLoop::current().runUntil(ns::now() + 0.2);
    EXPECT_EQ(shared->uploadingFileArray(), (std::vector<std::string>{"/FILE/Reports/other.txt"}));
    const auto listings = listingRequests();
    EXPECT_EQ(std::count(listings.begin(), listings.end(), "/FOLDER/Reports"), 1);
    EXPECT_EQ(selectedName(), "report-05.txt");
    // Without a srcid the path is returned unchanged, "/PDF" prefix included, as the second case
    // shows.
    EXPECT_EQ(FinderViewController::normalizedUploadPath("/SHAREPDF/SHAREFILE/a.pdf?srcid=abc"), "/SHAREFILE/abc");
    EXPECT_EQ(FinderViewController::normalizedUploadPath("/PDF/FILE/a.txt"), "/PDF/FILE/a.txt");
}

TEST_F(MovingTest, PathBarAndStatusAreaInBothLayoutStyles) {
    auto record = commonAppDelegate::configDefine();
    for (int style = 0; style < 2; ++style) {
        SCOPED_TRACE(style);
        // The new style reaches the existing browser through refreshStyle(), so both passes use
        // the same controller and the second starts from what the first left.
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(style));
        browser->refreshStyle();
        for (bool flags : {false, true}) {
            config_->setFinderShowUserName(flags);
            config_->setFinderShowSpaceUsage(flags);
            // The values are cleared as well as set, so the second style's pass without flags
            // doesn't see the name and sizes of the first.
            record->setFullName(flags ? std::optional<std::string>("Demo User") : std::nullopt);
            record->setUsedSpaceSize(flags ? std::optional<std::string>("1048576") : std::nullopt);
            record->setSpaceSize(flags ? std::optional<std::string>("10737418240") : std::nullopt);
            browser->updateStatusBar();
            browser->layoutInformationArea();
            const double h = browser->bottomToolBar()->frame().height();
            const double w = browser->bottomToolBar()->frame().width();
            const Rect area = browser->informationArea()->frame();
            if (!flags) {
                // The area is h - 2 wide and flush with the right edge: in a bar 300 wide and 44
                // high it would start at 258 and be 42 wide.
                EXPECT_EQ(area, (Rect{w - (h - 2), 0, h - 2, h})) << "the icon alone";
            } else {
                // Sizes are counted in steps of 1024: 1048576 bytes is 1.0 MB and 10737418240 is
                // 10.0 GB. The two trailing spaces are part of the text. The area grows with the
                // flags on, yet both labels stay hidden.
                EXPECT_EQ(browser->spaceLabel()->text(), "1.0 MB / 10.0 GB  ");
                EXPECT_GT(area.width(), h - 2);
                EXPECT_TRUE(browser->spaceLabel()->isHidden());
                EXPECT_TRUE(browser->userNameLabel()->isHidden());
            }
            // The path bar takes what the information area leaves, less a gap of 10, so it must be
            // laid out after that area's width is known. The icon below is placed in the area's
            // own coordinates, against its right edge.
            EXPECT_EQ(browser->pathInfoScroll()->frame(), (Rect{0, 0, area.origin.x - 10, h}));
            EXPECT_EQ(browser->notificationIconView()->frame(), (Rect{area.width() - 40, 2, 40, 40}));
        }
        tap(0, ns::localizedString("folder_name_myfolder2"));
        tap(1, "Reports");
        browser->updatePathBar();
        EXPECT_FALSE(browser->pathInfoLabel()->text().empty());
        // The scrollable width follows the label and icon plus 5, so a long path can be scrolled
        // rather than cut.
        EXPECT_EQ(browser->pathInfoScroll()->contentSize().width,
                  browser->pathInfoLabel()->frame().width() + browser->pathInfoIcon()->frame().width() + 5);
        snapshot(style == 0 ? "browser-status-beside.png" : "browser-status-full.png");
    }
}

TEST_F(MovingTest, StorageSizesAndNoticesFromAnyThread) {
    auto record = commonAppDelegate::configDefine();
    config_->setFinderShowSpaceUsage(true);
    // Posts from a short-lived thread and joins it, then turns the run loop briefly so that work
    // handed to the main thread is done before the caller checks the result.
    auto post = [](const std::string& name, ns::Value info) {
        std::thread([name, info] {
            ns::Notification n;
            n.name = name;
            n.userInfo = info;
            ns::NotificationCenter::defaultCenter().post(n);
        }).join();
        testsupport::turn(0.1);
    };
    // Known values that a rejected message must leave alone.
    record->setUsedSpaceSize(std::string("1"));
    record->setSpaceSize(std::string("2"));
    // In order: no separator, too many parts, parts that aren't numbers, and two empty parts. The
    // accepted form is used/total, as posted next.
    for (const char* bad : {"1048576", "1/2/3", "a/b", "/"}) {
        post("STORAGE_SIZE_CHANGE", ns::Value::dictionary({{"storage", ns::Value(bad)}}));
        EXPECT_EQ(record->usedSpaceSize(), std::optional<std::string>("1")) << bad;
    }
    post("STORAGE_SIZE_CHANGE", ns::Value::dictionary({{"storage", ns::Value("1048576/10737418240")}}));
    EXPECT_EQ(record->usedSpaceSize(), std::optional<std::string>("1048576"));
    EXPECT_EQ(record->spaceSize(), std::optional<std::string>("10737418240"));
    // The label follows from the notification alone; the test makes no call to update the status
    // bar.
    EXPECT_EQ(browser->spaceLabel()->text(), "1.0 MB / 10.0 GB  ");

    const auto read = ui::Image::named("ic_menu_notifications_read");
    const auto unread = ui::Image::named("ic_menu_notifications_unread");
    // Were both pictures missing, the comparisons below would match null with null and prove
    // nothing.
    ASSERT_TRUE(read && unread);
    commonAppDelegate::settings()->setNotificationViewed(true);
    browser->refreshAnimatingNotification();
    EXPECT_EQ(browser->notificationIconView()->image(), read);
    // The notice had been marked as viewed, so a new text must bring the unread picture back.
    // Tapping the area then marks it viewed again and restores the read one.
    post(LoginProtocol::kNotificationNoticeChanged, ns::Value::dictionary({{"Information", ns::Value("Maintenance")}}));
    EXPECT_EQ(browser->notificationIconView()->image(), unread);
    EXPECT_EQ(record->information(), std::optional<std::string>("Maintenance"));
    ui::TestInput::tap(browser->informationArea());
    ui::ScreenInspector::settle();
    EXPECT_EQ(browser->notificationIconView()->image(), read);
    EXPECT_TRUE(commonAppDelegate::settings()->notificationViewed());
    // An empty notice keeps the read image.
    post(LoginProtocol::kNotificationNoticeChanged, ns::Value::dictionary({{"Information", ns::Value("")}}));
    EXPECT_EQ(browser->notificationIconView()->image(), read);
}

TEST_F(MovingTest, OfflineButtonFollowsTheGrants) {
    auto config = storageConfig();
    auto button = browser->offlineBtn();
    ASSERT_TRUE(button);
    // Despite their names, myFolder and shareFolder act as grants: a 1 in either enables the
    // button. A 1 in disableOffline hides it even with both grants, as the first row shows. The
    // style chooses the picture family, and a button without grants takes the black variant.
    struct Row {
        std::int64_t disableOffline, myFolder, shareFolder, style;
        bool hidden, enabled;
        const char* image;
    };
    const Row rows[] = {
        {1, 1, 1, 0, true, true, nullptr},
        {0, 0, 0, 0, false, false, "icon_folder_offline_small_black.png"},
        {0, 1, 0, 0, false, true, "icon_folder_offline_small.png"},
        {0, 0, 1, 1, false, true, "icon_folder_offline_sml.png"},
        {0, 0, 0, 1, false, false, "icon_folder_offline_black.png"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.image ? r.image : "hidden");
        // Starts each row from a visible, enabled button, so the result can't be left over from
        // the row before.
        button->setHidden(false);
        button->setEnabled(true);
        config->setDisableOffline(r.disableOffline);
        config->setDisableOfflineMyFolder(r.myFolder);
        config->setDisableOfflineShareFolder(r.shareFolder);
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(r.style));
        browser->reSetOfflineBtn();
        EXPECT_EQ(button->isHidden(), r.hidden);
        // A hidden row has a null picture name, which must not reach the lookup below.
        if (r.hidden) continue;
        EXPECT_EQ(button->isEnabled(), r.enabled);
        // The picture itself, drawn in its own colours, never tinted.
        const auto image = button->imageForSegmentAtIndex(0);
        ASSERT_TRUE(image);
        // Bitmaps are compared rather than image objects, which leaves the rendering mode to be
        // checked by itself.
        EXPECT_EQ(image->bitmap(), ui::Image::named(r.image)->bitmap());
        EXPECT_EQ(image->renderingMode(), ui::ImageRenderingMode::AlwaysOriginal);
    }
}

// Three jobs, two outcomes: the personal folder is reported and marked deleted, the shared one
// with a record is reported but kept, and the shared one without a record is not reported at all.
TEST_F(MovingTest, LapsedOfflineJobsAreSwitchedOffAndTheBriefcaseEmptiedOnce) {
    auto config = storageConfig();
    auto mine = JobObject::create();
    mine->setFolderName("Reports");
    mine->folderType.store(JobObject::kFolderTypeMyFolder);
    auto kept = JobObject::create();
    kept->setFolderName("Projects");
    kept->folderType.store(JobObject::kFolderTypeShareFolder);
    auto keptRecord = std::make_shared<fileInformation>();
    keptRecord->setExpiretime(1);
    keptRecord->setOfflineflg(2);
    kept->setInfoJob(keptRecord);
    auto noRecord = JobObject::create();
    noRecord->setFolderName("Sales");
    noRecord->folderType.store(JobObject::kFolderTypeShareFolder);
    {
        // The job list is filled under the engine's lock, and the inner scope releases it before
        // the browser works on the jobs.
        std::lock_guard<std::mutex> guard(engine()->offlinelock);
        engine()->targetList = {mine, kept, noRecord};
    }
    std::vector<std::pair<std::string, std::string>> posted;
    auto& center = ns::NotificationCenter::defaultCenter();
    int token = 0;
    // The callback writes to a local vector, so it is removed by the same token before the test
    // returns. The null sender lets posts from any object through.
    center.addObserverFor(&token, JobObject::kOffNotification, nullptr, [&](const ns::Notification& n) {
        posted.emplace_back(n.userInfo["filename"].stringValue(), n.userInfo["uk"].stringValue());
    });

    // Before the engine first ran there is no moment of expiry: nothing lapses.
    config->setDisableOfflineMyFolder(1);
    config->setDisableOfflineShareFolder(1);
    config->setDisableUsecacheExpire(1);
    // A default date stands for no recorded command, so even with both grants and the expiry
    // switched on nothing is posted.
    config->setDisapperTimeMyFolder(ns::Date());
    browser->isTurnOffFromTime();
    EXPECT_TRUE(posted.empty());

    // Two hours past the last command: both trees lapse.
    config->setDisapperTimeMyFolder(ns::Date::now().addingTimeInterval(-7200));
    browser->isTurnOffFromTime();
    // The order is that of the job list, and each uk is the tree root for the job's folder type
    // followed by its name.
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, std::string>>{{"Reports", "/FOLDER/Reports"},
                                                                        {"Projects", "/SHAREFOLDER/Projects"}}));
    EXPECT_TRUE(mine->isDel.load());
    EXPECT_FALSE(kept->isDel.load()) << "a folder the server keeps offline is switched off, not deleted";
    posted.clear();
    browser->isTurnOffFromTime();
    // Reports is already marked deleted and is skipped, whereas Projects was left unmarked and is
    // posted again on each run.
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, std::string>>{{"Projects", "/SHAREFOLDER/Projects"}}));

    // Without the personal-tree grant its jobs are left alone.
    mine->isDel = false;
    posted.clear();
    // Only the personal grant is withdrawn. The shared tree may still post, so the check looks at
    // the personal job's own mark.
    config->setDisableOfflineMyFolder(0);
    browser->isTurnOffFromTime();
    EXPECT_FALSE(mine->isDel.load());
    center.removeObserversFor(&token);
}

}  // namespace
}  // namespace browsertest
