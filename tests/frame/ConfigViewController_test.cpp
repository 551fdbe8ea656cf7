// The settings screen against the emulator: each switch saved at once and read back by the next
// launch, the visibility rules and the layout that follows them (also when a policy arrives from
// the server or from another thread), the binder sort sheet, the note font picker, the upload-
// folder reset button, and sign-out with and without queued uploads; rendered to PNG.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OemConfig.h"
#include "Classes/frame/ConfigViewController.h"
#include "Classes/frame/CreateDeviceIDViewController.h"
#include "Classes/frame/PickerDialogIOS7.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/scrolling/PickerView.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/frame/SettingsScreensTestSupport.h"
#include "tests/support/SmallFileSystem.h"

namespace settingstest {
namespace {

using ui::TestInput;

class ConfigViewControllerTest : public SettingsScreensTest {
protected:
    void SetUp() override {
        SettingsScreensTest::SetUp();
        signIn();
        record = commonAppDelegate::configDefine();
        screen = std::make_shared<ConfigViewController>();
        showInWindow(screen);
        screen->doManualWillAppear();
    }
    void TearDown() override {
        screen.reset();
        SettingsScreensTest::TearDown();
    }

    // Lets the main run loop serve blocks until the flag is raised.
    // The bound is wall time: the worker thread runs on its own, whatever the test clock says.
    static void runUntil(const std::atomic<bool>& flag) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!flag.load() && std::chrono::steady_clock::now() < limit) TestInput::wait(0.01);
        ASSERT_TRUE(flag.load());
    }

    std::shared_ptr<ConfigInfo> record;
    std::shared_ptr<ConfigViewController> screen;
};

TEST_F(ConfigViewControllerTest, EachSwitchIsSavedAtOnceAndSurvivesARelaunch) {
    struct Case {
        const char* name;
        std::shared_ptr<ui::Switch> control;
        std::function<bool(const ConfigInfo&)> field;
    };
    const Case cases[] = {
        {"reference log", screen->logFilterSwitch(), [](const ConfigInfo& r) { return r.showDownloadLogOn() == 1; }},
        {"automatic lock", screen->autoFileLockSwitch(), [](const ConfigInfo& r) { return r.autoFileLockOn() == 1; }},
        {"page flick", screen->pdfSwitchControl(), [](const ConfigInfo& r) { return r.useCustomizedPdfViewer(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.control->isHidden());
        const bool before = c.control->isOn();
        TestInput::tap(c.control);
        ASSERT_NE(c.control->isOn(), before);
        EXPECT_EQ(c.field(*record), !before);
        EXPECT_EQ(c.field(*reloadedRecord()), !before);
    }

    // The next launch: a record read from disk, and a new screen over it shows the same states.
    auto relaunched = reloadedRecord();
    session->setConfigDefine(relaunched);
    auto next = std::make_shared<ConfigViewController>();
    next->view();
    next->doManualWillAppear();
    EXPECT_EQ(next->logFilterSwitch()->isOn(), screen->logFilterSwitch()->isOn());
    EXPECT_EQ(next->autoFileLockSwitch()->isOn(), screen->autoFileLockSwitch()->isOn());
    EXPECT_EQ(next->pdfSwitchControl()->isOn(), screen->pdfSwitchControl()->isOn());

    // Switching back writes the other value, again at once.
    TestInput::tap(screen->pdfSwitchControl());
    EXPECT_EQ(reloadedRecord()->useCustomizedPdfViewer(), screen->pdfSwitchControl()->isOn());
    TestInput::tap(screen->logFilterSwitch());
    EXPECT_EQ(reloadedRecord()->showDownloadLogOn(), screen->logFilterSwitch()->isOn() ? 1 : 0);
}

// On a full disk a switch's change cannot be kept: the person is told once (not once per tap),
// the file keeps the old values, and the next save with room writes every change and arms the
// notice again.
TEST_F(ConfigViewControllerTest, ASettingThatCannotBeSavedIsSaidOnceAndTheOldFileStays) {
    testsupport::SmallFileSystem disk(std::filesystem::path(record->savePath()).parent_path());
    resetSettingFailureSaid();
    NeighbourServices::clearRecordedAlerts();
    const std::string notKept = ns::localizedString("message_setting_not_kept");
    auto saidNotKept = [&] {
        int count = 0;
        for (const auto& alert : NeighbourServices::recordedAlerts()) count += alert.message == notKept ? 1 : 0;
        return count;
    };
    const bool pdfBefore = screen->pdfSwitchControl()->isOn();
    const bool logBefore = screen->logFilterSwitch()->isOn();

    disk.fill();
    TestInput::tap(screen->pdfSwitchControl());
    TestInput::tap(screen->logFilterSwitch());
    EXPECT_EQ(saidNotKept(), 1);
    EXPECT_EQ(reloadedRecord()->useCustomizedPdfViewer(), pdfBefore);
    EXPECT_EQ(reloadedRecord()->showDownloadLogOn() == 1, logBefore);

    disk.release();
    TestInput::tap(screen->autoFileLockSwitch());
    auto kept = reloadedRecord();
    EXPECT_EQ(kept->useCustomizedPdfViewer(), !pdfBefore);
    EXPECT_EQ(kept->showDownloadLogOn() == 1, !logBefore);
    EXPECT_EQ(kept->autoFileLockOn() == 1, screen->autoFileLockSwitch()->isOn());
    EXPECT_EQ(saidNotKept(), 1);

    disk.fill();
    TestInput::tap(screen->pdfSwitchControl());
    disk.release();
    EXPECT_EQ(saidNotKept(), 2);
}

TEST_F(ConfigViewControllerTest, VisibilityRulesFollowBrandPolicyAndServerVersion) {
    struct Case {
        const char* name;
        std::function<void()> apply;
        std::shared_ptr<VHButton> button;
        bool shown;
    };
    auto setVersion = [this](const char* version) { config_->setCurrentServerVersion(std::string(version)); };
    record->setEnablePDFViewer(true);
    record->setDisablePDFNote(false);
    record->setEnabledChangePassword(true);
    const Case cases[] = {
        {"note font with 2.5.0", [&] { setVersion("2.5.0"); }, screen->fontTypeButton(), true},
        {"note font with 2.4.1", [&] { setVersion("2.4.1"); }, screen->fontTypeButton(), false},
        {"note font without version", [&] { setVersion(""); }, screen->fontTypeButton(), false},
        {"note font with notes off",
         [&] {
             setVersion("2.5.0");
             record->setDisablePDFNote(true);
         },
         screen->fontTypeButton(), false},
        {"binder sort, old memo interface", [&] { manager_->setUseNewMemoUIFlag(400); }, screen->binderSortTypeButton(),
         false},
        {"binder sort, new memo interface",
         [&] {
             manager_->setUseNewMemoUIFlag(200);
             config_->setCanUseNewMemo(true);
             record->setDisableBinder(0);
         },
         screen->binderSortTypeButton(), true},
        {"binder sort, binder off", [&] { record->setDisableBinder(1); }, screen->binderSortTypeButton(), false},
        {"password change allowed", [] {}, screen->changePasswordButton(), true},
        {"password change refused by policy", [&] { record->setEnabledChangePassword(false); },
         screen->changePasswordButton(), false},
        {"password change off in the brand",
         [&] {
             record->setEnabledChangePassword(true);
             config_->setChangePasswordEnabled(false);
         },
         screen->changePasswordButton(), false},
        {"device id, server does not register", [&] { settings_->setAutoDeviceRegist(false); },
         screen->createDeviceIDButton(), true},
        {"device id, server registers", [&] { settings_->setAutoDeviceRegist(true); }, screen->createDeviceIDButton(),
         false},
        {"upload reset, brand allows", [] {}, screen->uploadSetClearBtn(), true},
        {"upload reset, brand refuses", [&] { config_->setSelectUploadFolderEnabled(false); },
         screen->uploadSetClearBtn(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply();
        screen->doManualWillAppear();
        EXPECT_EQ(!c.button->isHidden(), c.shown);
        EXPECT_FALSE(screen->logoutButton()->isHidden());
    }

    // Hidden buttons take no place: each visible button stands 20 below the one before, the
    // first 30 below the page-flick row, sign-out last.
    std::vector<std::shared_ptr<VHButton>> visible;
    for (const auto& b : {screen->uploadSetClearBtn(), screen->binderSortTypeButton(), screen->fontTypeButton(),
                          screen->changePasswordButton(), screen->createDeviceIDButton(), screen->logoutButton()})
        if (!b->isHidden()) visible.push_back(b);
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front()->frame().minY(), screen->backView4()->frame().maxY() + 30);
    for (std::size_t i = 1; i < visible.size(); ++i) {
        EXPECT_EQ(visible[i]->frame().minY(), visible[i - 1]->frame().maxY() + 20);
        EXPECT_EQ(visible[i]->frame().minX(), 10);
        EXPECT_EQ(visible[i]->frame().width(), 300);
    }
    EXPECT_EQ(visible.back(), screen->logoutButton());
    EXPECT_EQ(screen->mainScroll()->frame(), (cg::Rect{0, 64, 320, 704}));
    EXPECT_EQ(screen->mainScroll()->contentSize().height, screen->logoutButton()->frame().maxY() + 40);
}

TEST_F(ConfigViewControllerTest, PoliciesFromTheServerAndOtherThreadsApplyAtOnce) {
    // The calendar policy, posted on another thread: the reference-log row goes and the
    // automatic-lock row moves up to y 40, while the posting thread waits for the screen.
    EXPECT_EQ(screen->backView2()->frame().minY(), 40);
    EXPECT_EQ(screen->backView3()->frame().minY(), 111);
    EXPECT_EQ(screen->backView4()->frame().minY(), 182);
    auto postFromWorker = [this](std::int64_t disableCalendar) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            record->setDisableCalendar(disableCalendar);
            ns::NotificationCenter::defaultCenter().post(ConfigViewController::kDisableCalendarChanged);
            done = true;
        });
        runUntil(done);
        worker.join();
    };
    postFromWorker(1);
    EXPECT_TRUE(screen->backView2()->isHidden());
    EXPECT_EQ(screen->backView3()->frame().minY(), 40);
    EXPECT_EQ(screen->backView4()->frame().minY(), 111);
    postFromWorker(0);
    EXPECT_FALSE(screen->backView2()->isHidden());
    EXPECT_EQ(screen->backView3()->frame().minY(), 111);

    // The server announces version 2.5 and switches the PDF viewer on: the note font button
    // appears with the answer, without the tab being shown again.
    ASSERT_TRUE(screen->fontTypeButton()->isHidden());
    auto signInAgain = [this] {
        ASSERT_EQ(StorageServiceLogic::commonLogout(), 1);
        manager_->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
        signIn();
        TestInput::wait(0.1);
    };
    server_->service().setAcceptApiVersion(std::string("2.5.0"));
    server_->service().setPolicyHeaders({{"x-qvr-enable-pdf-viewer", "1"}, {"x-qvr-disablePDFNote", "0"}});
    signInAgain();
    EXPECT_TRUE(record->enablePDFViewer());
    EXPECT_FALSE(screen->fontTypeButton()->isHidden());
    server_->service().setPolicyHeaders({{"x-qvr-enable-pdf-viewer", "0"}, {"x-qvr-disablePDFNote", "0"}});
    signInAgain();
    EXPECT_FALSE(record->enablePDFViewer());
    EXPECT_TRUE(screen->fontTypeButton()->isHidden());
}

TEST_F(ConfigViewControllerTest, UploadResetButtonIsEnabledWhileAFolderIsSet) {
    ASSERT_TRUE(StorageServiceLogic::isNullALLUploadSet());
    EXPECT_FALSE(screen->uploadSetClearBtn()->isHidden());
    EXPECT_FALSE(screen->uploadSetClearBtn()->isEnabled());

    record->setUploadFolderOfMemo(std::string("/FILE/docs"));
    screen->doManualWillAppear();
    EXPECT_TRUE(screen->uploadSetClearBtn()->isEnabled());

    // The reset dialog opens over the screen and hands itself in.
    TestInput::tap(screen->uploadSetClearBtn());
    settle();
    EXPECT_TRUE(screen->uploadSetClearIOS7AlertView());

    // Clearing the last folder (as the dialog does) disables the button at once.
    record->setUploadFolderOfMemo(std::nullopt);
    ns::NotificationCenter::defaultCenter().post(UploadCategorySelectionDialogRenew::kUploadSetClearBtnReset);
    EXPECT_FALSE(screen->uploadSetClearBtn()->isEnabled());
}

TEST_F(ConfigViewControllerTest, BinderSortSheetChangesTheOrderInMemory) {
    manager_->setUseNewMemoUIFlag(200);
    config_->setCanUseNewMemo(true);
    record->setDisableBinder(0);
    screen->doManualWillAppear();
    ASSERT_FALSE(screen->binderSortTypeButton()->isHidden());
    ASSERT_EQ(manager_->binderSortType(), 7);

    TestInput::tap(screen->binderSortTypeButton());
    settle();
    auto sheet = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title,
              ns::localizedString("word_sort_type") + ns::localizedString("menu_sort_file_update_date_down"));
    EXPECT_EQ(sheet->buttonTitles(),
              (std::vector<std::string>{ns::localizedString("menu_sort_binder_name_up"),
                                        ns::localizedString("menu_sort_binder_name_down"),
                                        ns::localizedString("menu_sort_file_update_date_down"),
                                        ns::localizedString("button_cancel_japanese")}));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("menu_sort_binder_name_down")));
    EXPECT_EQ(manager_->binderSortType(), 1);

    // Cancel changes nothing; an unknown order leaves the heading alone in the title.
    TestInput::tap(screen->binderSortTypeButton());
    settle();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("button_cancel_japanese")));
    EXPECT_EQ(manager_->binderSortType(), 1);
    manager_->setBinderSortType(3);
    EXPECT_EQ(screen->SortBinderTypeTitle(), ns::localizedString("word_sort_type"));
}

TEST_F(ConfigViewControllerTest, NoteFontPickerStoresTheChosenRowOnOkOnly) {
    record->setFontTypeSetting(0);
    screen->clickSelectDefaultFontType();
    settle();
    auto picker = std::dynamic_pointer_cast<PickerDialogIOS7>(window->subviews().back());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->dataArray(), (std::vector<std::string>{ns::localizedString("pdfnote_font_gothic"),
                                                             ns::localizedString("pdfnote_font_mincho")}));
    picker->pickerView()->selectRow(1, 0, false);
    screen->tessaradialogButtonTouchUpInside(*picker, 1);  // cancel
    settle();
    EXPECT_EQ(record->fontTypeSetting(), 0);
    EXPECT_EQ(picker->superview(), nullptr);

    screen->clickSelectDefaultFontType();
    settle();
    picker = std::dynamic_pointer_cast<PickerDialogIOS7>(window->subviews().back());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->pickerView()->selectedRowInComponent(0), 0);
    picker->pickerView()->selectRow(1, 0, false);
    screen->tessaradialogButtonTouchUpInside(*picker, 0);  // OK
    settle();
    EXPECT_EQ(record->fontTypeSetting(), 1);
    EXPECT_EQ(reloadedRecord()->fontTypeSetting(), 1);
}

TEST_F(ConfigViewControllerTest, SignOutAsksFirstWhileUploadsAreQueued) {
    // Empty queue: signed out at once, without a question.
    TestInput::tap(screen->logoutButton());
    settle();
    EXPECT_EQ(session->signOuts, 1);
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    EXPECT_EQ(manager_->loginStatus(), CalendarDataManager::kSignedOut);

    signIn();
    // Four uploads wait in the queue (a saved recording among them); the batch is held so that
    // they stay there. The question says how many, names the first three, and that a sign-out
    // deletes them from this device unsent.
    StorageServiceLogic::forceStopBatch();
    auto client = commonAppDelegate::cloudSrv();
    for (const char* name : {"20261217093000_000.caf", "memo.txt", "photo.jpg", "later.pdf"}) {
        auto upload = CommandFactory::makePutCommand(std::nullopt, std::string("/FILE/") + name,
                                                     std::make_shared<ns::Data>(ns::Data{'x'}));
        upload->inputParameter()->setDisplayName(std::string(name));
        client->addCommand(upload);
    }
    ASSERT_EQ(client->getBatchCount(), 4u);

    // The queue stopped by the person says so (nothing is sent until Resume); a queue that runs
    // says the files go once sent. The deleting button says what it does.
    struct Case {
        bool stopped;
        const char* key;
        const char* says;
    };
    for (const Case& c : {Case{true, "message_have_uploading_file_sign_out_stopped", "until you press Resume"},
                          Case{false, "message_have_uploading_file_sign_out", "until they are sent"}}) {
        SCOPED_TRACE(c.key);
        client->setForceStopFlag(c.stopped);
        TestInput::tap(screen->logoutButton());
        settle();
        EXPECT_EQ(alertTitle(), ns::localizedString("alert"));
        // Named as the person knows them: a recording the client named by its moment says its
        // kind and that moment; the others by their own names.
        EXPECT_EQ(alertMessage(),
                  ns::localizedFormat(c.key, std::int64_t{4},
                                      ns::localizedString("word_upload_kind_recording") +
                                          " (2026-12-17 09:30:00), memo.txt, photo.jpg, \u2026"));
        EXPECT_NE(alertMessage().find("deleted from this device"), std::string::npos) << alertMessage();
        EXPECT_NE(alertMessage().find("never reach the server"), std::string::npos) << alertMessage();
        EXPECT_NE(alertMessage().find(c.says), std::string::npos) << alertMessage();
        EXPECT_NE(ui::ScreenInspector::describeScreen().find("Delete Uploads and Sign Out"), std::string::npos)
            << ui::ScreenInspector::describeScreen();
        // The deleting button looks destructive, not like Cancel.
        const auto shownQuestion = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(shownQuestion);
        std::vector<std::pair<std::string, ui::AlertActionStyle>> buttons;
        for (const auto& button : shownQuestion->buttons) buttons.emplace_back(button.title, button.style);
        EXPECT_EQ(buttons, (std::vector<std::pair<std::string, ui::AlertActionStyle>>{
                               {ns::localizedString("button_cancel_japanese"), ui::AlertActionStyle::Cancel},
                               {ns::localizedString("button_delete_uploads_sign_out"), ui::AlertActionStyle::Destructive}}));
        // Nothing is sent while the question is on screen; Cancel leaves the queue as it was.
        EXPECT_TRUE(client->forceStopFlag()) << "the queue sends while asked whether to delete";
        snapshot(*window, "sign-out-question.png");
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("button_cancel_japanese")));
        EXPECT_EQ(client->forceStopFlag(), c.stopped);
        EXPECT_EQ(session->signOuts, 1);
        EXPECT_EQ(client->getBatchCount(), 4u);
        EXPECT_EQ(manager_->loginStatus(), CalendarDataManager::kSignedInOnline);
    }
    client->setForceStopFlag(true);

    TestInput::tap(screen->logoutButton());
    settle();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("button_delete_uploads_sign_out")));
    settle();
    // The deletion is the sign-out's (the delegate's, see the session's tests), asked for here.
    EXPECT_EQ(session->deletingSignOuts, 1);
    EXPECT_EQ(session->signOuts, 2);
    EXPECT_EQ(manager_->loginStatus(), CalendarDataManager::kSignedOut);
}

TEST_F(ConfigViewControllerTest, DeviceIdScreenOpensOverTheMainWindowOnlyWithANetwork) {
    // The settings tab of the main window is this screen.
    auto split = makeMainWindowController();
    window->setRootViewController(split);
    settle();
    auto settings = std::dynamic_pointer_cast<ConfigViewController>(split->tabVCLeft()->viewControllers().at(2));
    ASSERT_TRUE(settings);
    config_->setCreateDeviceIDEnabled(true);
    settings_->setAutoDeviceRegist(false);
    split->tabVCLeft()->setSelectedIndex(2);
    settings->doManualWillAppear();
    ASSERT_FALSE(settings->createDeviceIDButton()->isHidden());

    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    TestInput::tap(settings->createDeviceIDButton());
    settle();
    EXPECT_EQ(alertTitle(), ns::localizedString("Network Error"));
    EXPECT_EQ(alertMessage(), ns::localizedString("Can't connect to network."));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok")));
    EXPECT_EQ(split->presentedViewController(), nullptr);

    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    TestInput::tap(settings->createDeviceIDButton());
    settle();
    auto presented = std::dynamic_pointer_cast<CreateDeviceIDViewController>(split->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
}

TEST_F(ConfigViewControllerTest, RendersTheRowsAndButtons) {
    config_->setCurrentServerVersion(std::string("2.5.0"));
    record->setEnablePDFViewer(true);
    record->setDisablePDFNote(false);
    record->setEnabledChangePassword(true);
    record->setShowDownloadLogOn(1);
    record->setUploadFolderOfAlbum(std::string("/FILE/photos"));
    screen->doManualWillAppear();
    screen->view()->setFrame({0, 0, 320, 768});
    auto image = snapshot(*screen->view(), "settings_screen.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (cg::Size{320, 768}));
    // The sign-out button's red border, on its left edge at mid height.
    const cg::Rect logout = screen->logoutButton()->convertRectToView(screen->logoutButton()->bounds(), screen->view().get());
    EXPECT_TRUE(frametest::near(image->pixelAt(static_cast<int>(logout.minX()), static_cast<int>(logout.midY())), 255, 0,
                                0, 60))
        << image->pixelAt(static_cast<int>(logout.minX()), static_cast<int>(logout.midY()));
    EXPECT_FALSE(screen->fontTypeButton()->isHidden());
    EXPECT_TRUE(screen->uploadSetClearBtn()->isEnabled());
}

}  // namespace
}  // namespace settingstest
