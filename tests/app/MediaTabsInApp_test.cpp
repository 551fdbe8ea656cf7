// cloud-client's application in-process and headless, signed in to the emulator: the memo,
// recorder, folder and upload-queue tabs are the media module's screens in the main window (the
// application delegate keeping the folder tab), each showing its place; the memo tab's button
// opens the real memo editor full screen, and Save queues the memo, which the upload-queue tab
// then lists. A folder whose listing passes its bound is said in the window. With UI_SNAPSHOT_DIR
// set, each tab and the editor are kept as PNGs.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/browser/ShareViewController.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/frame/CalendarPage.h"
#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/frame/PhoneBookScreen.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VHTabBarView.h"
#include "Classes/media/MemoViewController.h"
#include "Classes/media/RecorderViewController.h"
#include "Classes/media/SendingViewController.h"
#include "Classes/media/VHUploadListCell.h"
#include "Classes/memo/MemoEditViewController.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "app/ApplicationDelegateFactory.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/net/Gzip.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Button.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/app/SignedInAppTestSupport.h"

namespace {

namespace fs = std::filesystem;

class MediaTabsInAppTest : public apptest::SignedInAppTest {
protected:
    void SetUp() override {
        SignedInAppTest::SetUp();
        signInWithSavedAccount();
        ASSERT_FALSE(HasFatalFailure());
        // Uploads wait in the queue while the test looks at them.
        StorageServiceLogic::forceStopBatch();
        ui::ScreenInspector::clearAlertLog();
        OpenerScreens::takeMade();
    }
    void TearDown() override {
        if (app && mainWindow() && mainWindow()->presentedViewController()) {
            mainWindow()->dismissViewController(false);
            settle();
        }
        SignedInAppTest::TearDown();
    }

    // Selects the right tab of the kind, as a tap on its bar button does; its screen.
    template <typename Screen>
    std::shared_ptr<Screen> selectTab(std::int64_t kind) {
        auto split = mainWindow();
        const auto& screens = split->tabVCRight()->viewControllers();
        for (std::size_t i = 0; i < screens.size(); ++i) {
            auto screen = std::dynamic_pointer_cast<TabScreenViewController>(screens[i]);
            if (!screen || screen->rightTabKind() != kind) continue;
            split->rightTabBar()->setSelectedIndex(static_cast<std::int64_t>(i));
            split->clickVHTabBarView(1, static_cast<std::int64_t>(i));
            settle();
            return std::dynamic_pointer_cast<Screen>(screen);
        }
        return nullptr;
    }
    static void snapshot(const std::string& name) {
        const char* keep = std::getenv("UI_SNAPSHOT_DIR");
        auto window = ui::ScreenInspector::mainWindow();
        if (!keep || !window) return;
        EXPECT_TRUE(ui::renderToPng(*window, (fs::path(keep) / name).string()));
    }
};

TEST_F(MediaTabsInAppTest, TheFourTabsAreTheMediaScreensAndShowTheirPlaces) {
    auto memo = selectTab<MemoViewController>(AppConfig::kRightTabMemo);
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->homeDirPath(), "/FOLDER/Memo");
    ASSERT_TRUE(memo->addMemoButton());
    snapshot("app-tab-memo.png");

    auto recorder = selectTab<RecorderViewController>(AppConfig::kRightTabRecorder);
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->homeDirPath(), "/FOLDER/Recorder");
    ASSERT_TRUE(recorder->addRecorderButton());
    snapshot("app-tab-recorder.png");

    auto folders = selectTab<ShareViewController>(AppConfig::kRightTabSharedFiles);
    ASSERT_TRUE(folders);
    // The main window and the application delegate keep this very screen as the folder tab.
    EXPECT_EQ(mainWindow()->shareViewController(), folders);
    EXPECT_EQ(app->shareTabScreen(), folders);
    EXPECT_GE(folders->fileInfoTable().at(0).size(), 2u);
    snapshot("app-tab-folder.png");

    auto sending = selectTab<SendingViewController>(AppConfig::kRightTabSending);
    ASSERT_TRUE(sending);
    EXPECT_EQ(app->calDataManger()->sendingView(), sending);
    EXPECT_EQ(sending->retryControl()->titleForSegmentAtIndex(0), ns::localizedString("word_open_again"));
    snapshot("app-tab-sending.png");
}

// In the application's own window: a column tap on a folder whose answer passes the listing's
// bound says so in the refused-answer alert, opens no column, and asks for the folder once.
TEST_F(MediaTabsInAppTest, AFolderPastTheListingBoundIsSaidInTheWindow) {
    struct RestoreBound {
        ~RestoreBound() { RestStorageServiceAdaptor::setMaxListingBodyBytes(0); }
    } restore;
    RestStorageServiceAdaptor::setMaxListingBodyBytes(4ll << 20);
    server->tree().addFolder({"ACME", "ann"}, "/FILE/Huge");
    auto folders = selectTab<ShareViewController>(AppConfig::kRightTabSharedFiles);
    ASSERT_TRUE(folders);
    auto tapRow = [&](std::size_t column, std::int64_t row) {
        auto table = folders->folderTable().at(column);
        folders->columnView()->scrollRectToVisible(table->frame(), false);
        const cg::Rect r = table->rectForRowAtIndexPath({0, row});
        ui::TestInput::tap(table, {r.midX(), r.midY()});
        settle();
    };
    tapRow(0, 0);  // My folder
    std::int64_t huge = -1;
    const auto& layer = folders->fileInfoTable().at(1);
    for (std::size_t i = 0; i < layer.size(); ++i)
        if (layer[i]->displayName().value_or("") == "Huge") huge = static_cast<std::int64_t>(i);
    ASSERT_GE(huge, 0);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListResult xmlns=\"" +
                             BrandSettings::shared()->protocolNamespace() + "\"><Contents ";
    emu::Fault bomb;
    bomb.status = 200;
    bomb.body = ns::net::gzipCompress(head + std::string(8u << 20, ' ') + "/></ListResult>").value();
    bomb.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"Content-Encoding", "gzip"}};
    server->server().setFault("/FOLDER/Huge", bomb);
    server->server().clearRequests();
    ui::ScreenInspector::clearAlertLog();
    const std::size_t columns = folders->fileInfoTable().size();
    tapRow(1, huge);
    ui::TestInput::wait(1.0);
    settle();
    EXPECT_EQ(folders->fileInfoTable().size(), columns);
    std::vector<std::pair<std::string, std::string>> alerts;
    for (const auto& alert : ui::ScreenInspector::presentedAlerts()) alerts.emplace_back(alert.info.title, alert.info.message);
    EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                          {ns::localizedString("warning"), ns::localizedString("get_folder_failed")}}));
    std::size_t listings = 0;
    for (const auto& request : server->server().requests()) listings += request.method == "GET" && request.path == "/FOLDER/Huge";
    EXPECT_EQ(listings, 1u);
}

TEST_F(MediaTabsInAppTest, TheMemoButtonOpensTheMemoEditorFullScreenAndItsSaveIsQueued) {
    auto memo = selectTab<MemoViewController>(AppConfig::kRightTabMemo);
    ASSERT_TRUE(memo);
    ui::TestInput::tap(memo->addMemoButton());
    settle();
    auto editor = std::dynamic_pointer_cast<MemoEditViewController>(mainWindow()->presentedViewController());
    ASSERT_TRUE(editor) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(editor->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(editor->view()->frame(), (cg::Rect{0, 0, 1024, 768}));
    ui::TestInput::tap(editor->detailTextField());
    ASSERT_TRUE(ui::TestInput::typeText("Call the printer"));
    snapshot("app-memo-editor.png");
    const cg::Rect save = editor->toolbar()->frameForItem(*editor->buttonSave());
    ui::TestInput::tap(editor->toolbar(), {save.midX(), save.midY()});
    settle();
    EXPECT_FALSE(mainWindow()->presentedViewController());

    // The memo waits in the queue; the upload-queue tab lists it.
    ASSERT_EQ(SendingViewController::queueCount(), 1u);
    auto sending = selectTab<SendingViewController>(AppConfig::kRightTabSending);
    ASSERT_TRUE(sending);
    ASSERT_EQ(sending->tableInfoView()->numberOfRowsInSection(0), 1);
    auto row = std::dynamic_pointer_cast<VHUploadListCell>(sending->tableInfoView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->lab1()->text(), editor->fileNameTextField()->text());
    EXPECT_EQ(row->lab2()->text(), "16 B");
    snapshot("app-tab-sending-memo.png");
}

}  // namespace
