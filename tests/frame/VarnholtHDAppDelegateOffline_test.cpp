// The application delegate's side of the offline mode, against test doubles of the engine, the
// access log and the settings screen: the screen made at launch and reached through the folder
// screen's offline button, the background save, the memory flag, the update check on returning
// to the foreground, the log upload's turn and the server's offline policy wipes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/data/AppConfig.h"
#include "Classes/frame/FinderScreen.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "tests/frame/AppDelegateTestSupport.h"
#include "tests/frame/OfflineTestDoubles.h"

namespace frametest {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class AppDelegateOfflineTest : public AppDelegateTest {
protected:
    void TearDown() override {
        AppDelegateTest::TearDown();
        doubles_.reset();
    }

    std::shared_ptr<RecordingOfflineEngine> engine() const {
        return std::dynamic_pointer_cast<RecordingOfflineEngine>(app->calDataManger()->makeOfflineThreadIfMissing());
    }
    std::shared_ptr<RecordingOfflineScreen> screen() const {
        return std::dynamic_pointer_cast<RecordingOfflineScreen>(app->offLineSetView());
    }
    static std::shared_ptr<StorageServiceConfig> storageConfig() {
        return commonAppDelegate::cloudSrv()->storage()->config();
    }

    // Installed before the first launch, so the launch makes its screen from them.
    std::unique_ptr<ScopedOfflineDoubles> doubles_ = std::make_unique<ScopedOfflineDoubles>();
};

// A file of some bytes, with its folder.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// The cached thumbnails of an offline file in the three sizes.
std::vector<fs::path> thumbnailsOf(const std::string& key) {
    std::vector<fs::path> paths;
    for (const std::int64_t size : {50, 150, 400})
        paths.emplace_back(PathLocalStore::fullPathOfTempFile(StorageServiceLogic::offlineThumbnailPath(key, size),
                                                              std::string(PathLocalStore::kCategoryImage)));
    return paths;
}

std::size_t existing(const std::vector<fs::path>& paths) {
    std::size_t n = 0;
    for (const auto& path : paths) n += fs::exists(path) ? 1 : 0;
    return n;
}

TEST_F(AppDelegateOfflineTest, LifeCycleEventsReachTheEngineTheScreenAndTheLog) {
    launch();
    // One settings screen for the process, shown as a form sheet.
    ASSERT_TRUE(screen());
    EXPECT_EQ(doubles_->screensMade(), 1u);
    EXPECT_EQ(screen()->controller->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    auto offline = engine();
    ASSERT_TRUE(offline);
    offline->clear();

    // Background: the screen lock first, then the job records saved under the engine's lock.
    ui::ApplicationDriver::enterBackground();
    EXPECT_EQ(offline->calls(), (Calls{"setIsLockScreen:1", "saveJobToDiskHoldingLock"}));
    EXPECT_TRUE(offline->isLockScreen.load());

    // Memory warnings flag the engine below 6 MiB only.
    offline->clear();
    freeMemory = 6291456;
    ui::ApplicationDriver::memoryWarning();
    EXPECT_TRUE(offline->calls().empty());
    freeMemory = 6291455;
    ui::ApplicationDriver::memoryWarning();
    EXPECT_TRUE(offline->isMemoryShort.load());
    settle();

    // The foreground starts one update check, and none while the sign-in screen is the state.
    ASSERT_TRUE(app->isLoginView());
    ui::ApplicationDriver::enterForeground();
    EXPECT_TRUE(screen()->calls().empty());
    ui::ApplicationDriver::enterBackground();
    app->setIsLoginView(false);
    const double before = ns::now();
    ui::ApplicationDriver::enterForeground();
    EXPECT_EQ(screen()->calls(), Calls{"startUpdateALLDataThread"});
    EXPECT_GE(app->activeDate()->secondsSince1970, before);

    // A turn of the log loop sends the log only away from the sign-in screen.
    auto log = std::dynamic_pointer_cast<RecordingOfflineLog>(app->calDataManger()->offlineLog());
    ASSERT_TRUE(log);
    log->clear();
    app->setIsLoginView(true);
    EXPECT_FALSE(app->uploadOfflineLogOnce());
    EXPECT_TRUE(log->calls().empty());
    app->setIsLoginView(false);
    EXPECT_TRUE(app->uploadOfflineLogOnce());
    EXPECT_EQ(log->calls(), Calls{"uploadLogic"});
}

TEST_F(AppDelegateOfflineTest, TheApplicationsEndStopsTheUpdateCheckAndThenTheEngine) {
    launch();
    auto offline = engine();
    ASSERT_TRUE(offline && screen());
    offline->clear();
    screen()->clear();

    ui::ApplicationDriver::terminate();

    EXPECT_EQ(screen()->calls(), Calls{"cancelAndJoinWork"});
    EXPECT_EQ(offline->calls(), Calls{"shutDown"});
}

TEST_F(AppDelegateOfflineTest, OfflinePolicyWipesWhatItNoLongerAllows) {
    launch();
    auto offline = engine();
    ASSERT_TRUE(offline);
    offline->clear();
    // Briefcase files of both trees with their copies; held files of both trees with thumbnails.
    auto entry = [](const std::string& uk) {
        auto info = std::make_shared<fileInformation>();
        info->setUk(uk);
        return info;
    };
    offline->arrayBriefCase()->replace(
        {entry("/FILE/a"), entry("/FILE/b"), entry("/SHAREFILE/c"), entry("/FILE/d")});
    auto briefcaseCopy = [](const std::string& name) { return fs::path(*PathLocalStore::getOffLineLocalPath("/BRIEFCASE/" + name)); };
    for (const char* name : {"a", "b", "c", "d"}) touch(briefcaseCopy(name));
    const fs::path store = PathLocalStore::fullPathOfFile("OffLineData");
    touch(store / "FILE" / "x");
    touch(store / "FILE" / "x.cmd");
    touch(store / "SHAREFILE" / "y");
    for (const char* key : {"/FILE/x", "/SHAREFILE/y", "/FILE/a"})
        for (const auto& path : thumbnailsOf(key)) touch(path);
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(ns::Value("Reports^^1^^3^^3"), "folderStrings");
    defaults->setObject(ns::Value("Team^^1^^2^^2"), "sharefolderStrings");
    auto& center = ns::NotificationCenter::defaultCenter();

    // Personal folders may no longer be kept offline: the engine switches their jobs off; their
    // thumbnails and the personal briefcase files go (two in a row included), shared ones stay.
    center.post("DISABLE_OFFLINE_MYFOLDER", nullptr, ns::Value::dictionary({{"disableOffLineMyFolder", "0"}}));
    EXPECT_EQ(offline->calls(), Calls{"switchOffRootJobs:0"});
    const auto left = offline->arrayBriefCase()->snapshot();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->uk(), "/SHAREFILE/c");
    for (const char* name : {"a", "b", "d"}) EXPECT_FALSE(fs::exists(briefcaseCopy(name))) << name;
    EXPECT_TRUE(fs::exists(briefcaseCopy("c")));
    EXPECT_EQ(existing(thumbnailsOf("/FILE/x")), 0u);
    EXPECT_EQ(existing(thumbnailsOf("/FILE/a")), 0u);
    EXPECT_EQ(existing(thumbnailsOf("/SHAREFILE/y")), 3u);
    EXPECT_TRUE(fs::exists(store / "FILE" / "x"));
    EXPECT_EQ(defaults->objectForKey("disableOffLineMyFolder"), ns::Value("0"));
    EXPECT_EQ(storageConfig()->disableOfflineMyFolder(), 0);

    // The same for the shared tree; a grant ("1") changes nothing.
    offline->clear();
    center.post("DISABLE_OFFLINE_SHAREFOLDER", nullptr, ns::Value::dictionary({{"disableOffLineShareFolder", "1"}}));
    EXPECT_TRUE(offline->calls().empty());
    center.post("DISABLE_OFFLINE_SHAREFOLDER", nullptr, ns::Value::dictionary({{"disableOffLineShareFolder", "0"}}));
    EXPECT_EQ(offline->calls(), Calls{"switchOffRootJobs:1"});
    EXPECT_TRUE(offline->arrayBriefCase()->empty());
    EXPECT_FALSE(fs::exists(briefcaseCopy("c")));
    EXPECT_EQ(existing(thumbnailsOf("/SHAREFILE/y")), 0u);

    // Offline use allowed ("0"): only the value is stored.
    offline->clear();
    for (const auto& path : thumbnailsOf("/SHAREFILE/y")) touch(path);
    center.post("DISABLE_OFFLINE", nullptr, ns::Value::dictionary({{"disableOffLine", "0"}}));
    EXPECT_TRUE(offline->calls().empty());
    EXPECT_TRUE(fs::exists(store));

    // Switched off: every copy, thumbnail, record and job goes; the engine keeps running.
    const double before = ns::now();
    center.post("DISABLE_OFFLINE", nullptr, ns::Value::dictionary({{"disableOffLine", "1"}}));
    EXPECT_EQ(offline->calls(), Calls{"dropAllJobs"});
    EXPECT_EQ(app->calDataManger()->offlineThread(), offline);
    EXPECT_FALSE(fs::exists(store));
    EXPECT_EQ(existing(thumbnailsOf("/SHAREFILE/y")), 0u);
    EXPECT_TRUE(defaults->objectForKey("folderStrings").isNull());
    EXPECT_TRUE(defaults->objectForKey("sharefolderStrings").isNull());
    EXPECT_GE(app->activeDate()->secondsSince1970, before);
    EXPECT_EQ(storageConfig()->disableOffline(), 1);
    EXPECT_EQ(defaults->objectForKey("disableOffLine"), ns::Value("1"));
}

// With the briefcase switched on, each wipe writes the briefcase index again: read back from
// disk, it lists only what the policy still allows.
TEST_F(AppDelegateOfflineTest, PolicyWipesLeaveTheSavedBriefCaseIndexListingOnlyWhatIsAllowed) {
    launch();
    auto offline = engine();
    ASSERT_TRUE(offline);
    auto record = commonAppDelegate::configDefine();
    record->setDisableOfflineBriefCase(false);
    record->setEnableOfflineBriefCase(true);
    auto entry = [](const std::string& uk) {
        auto info = std::make_shared<fileInformation>();
        info->setUk(uk);
        return info;
    };
    offline->arrayBriefCase()->replace(
        {entry("/FILE/a"), entry("/SHAREFILE/c"), entry("/FILE/b"), entry("/SHAREFILE/e")});
    StorageServiceLogic::saveToBriefCaseLocal(offline->arrayBriefCase());
    const fs::path index = *PathLocalStore::getOffLineLocalPath("/BRIEFCASE/BriefCase", std::string("cmd"));
    auto savedKeys = [&index] {
        std::vector<std::string> keys;
        const auto data = ns::FileManager::readFile(index.string());
        if (!data) return keys;
        auto reader = ns::KeyedUnarchiver::forReadingWithData(*data);
        if (!reader) return keys;
        for (const auto& info : reader->decodeArrayOfObjectsOfClass<fileInformation>(ns::kArchiveRootKey))
            keys.push_back(info ? info->uk().value_or("") : std::string());
        return keys;
    };
    ASSERT_EQ(savedKeys(), (std::vector<std::string>{"/FILE/a", "/SHAREFILE/c", "/FILE/b", "/SHAREFILE/e"}));
    auto& center = ns::NotificationCenter::defaultCenter();

    center.post("DISABLE_OFFLINE_MYFOLDER", nullptr, ns::Value::dictionary({{"disableOffLineMyFolder", "0"}}));
    EXPECT_EQ(savedKeys(), (std::vector<std::string>{"/SHAREFILE/c", "/SHAREFILE/e"}));

    center.post("DISABLE_OFFLINE_SHAREFOLDER", nullptr, ns::Value::dictionary({{"disableOffLineShareFolder", "0"}}));
    EXPECT_TRUE(fs::exists(index));
    EXPECT_TRUE(savedKeys().empty());
}

TEST_F(AppDelegateOfflineTest, TheFolderScreensOfflineButtonFollowsThePolicyAndPresentsTheScreen) {
    launch();
    saveAccount();
    launch();
    ui::ApplicationDriver::becomeActive();
    ASSERT_TRUE(waitForLoginStatus(CalendarDataManager::kSignedInOnline));
    settle();
    auto split = app->varnholtSplitViewController;
    auto folder = std::dynamic_pointer_cast<FinderScreen>(split->selectedRightScreen());
    ASSERT_TRUE(folder);
    auto button = folder->offlineBtn();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isMomentary());

    struct Case {
        const char* name;
        std::int64_t disableOffline, myFolderGrant, shareFolderGrant;
        bool hidden, enabled;
    };
    const Case cases[] = {
        {"offline use switched off", 1, 1, 1, true, false},
        {"neither tree granted", 0, 0, 0, false, false},
        {"shared tree granted", 0, 0, 1, false, true},
        {"personal tree granted", 0, 1, 0, false, true},
    };
    auto config = storageConfig();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        button->setEnabled(!c.enabled);
        config->setDisableOffline(c.disableOffline);
        config->setDisableOfflineMyFolder(c.myFolderGrant);
        config->setDisableOfflineShareFolder(c.shareFolderGrant);
        folder->reSetOfflineBtn();
        EXPECT_EQ(button->isHidden(), c.hidden);
        if (!c.hidden) {
            EXPECT_EQ(button->isEnabled(), c.enabled);
        }
    }

    // The server's policy notifications redraw it on the selected screen.
    auto& center = ns::NotificationCenter::defaultCenter();
    center.post("DISABLE_OFFLINE_MYFOLDER", nullptr, ns::Value::dictionary({{"disableOffLineMyFolder", "0"}}));
    EXPECT_FALSE(button->isEnabled());
    center.post("DISABLE_OFFLINE_MYFOLDER", nullptr, ns::Value::dictionary({{"disableOffLineMyFolder", "1"}}));
    EXPECT_TRUE(button->isEnabled());

    // A tap presents the one settings screen over the main window.
    ui::TestInput::tap(button);
    settle();
    EXPECT_EQ(split->presentedViewController(), screen()->controller);
    // Asked again while it is up, it is not presented twice.
    folder->offLineSet(*button);
    settle();
    EXPECT_EQ(split->presentedViewController(), screen()->controller);
    EXPECT_FALSE(screen()->controller->presentedViewController());
}

}  // namespace
}  // namespace frametest
