// The memo and recorder tabs against the emulator as the demo user, on the test clock: their
// place in the tree, the button at the right end of their toolbars and where the browser's own
// right-hand buttons start; the memo button opening the memo editor full screen; the record
// button asking for the microphone (a refusal alerting at every tap, a grant opening the recorder
// as a form sheet), both buttons refused by the server's policy; and a recording saved there
// showing as a row of the upload-queue tab within a second.
#include <gtest/gtest.h>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/media/MemoViewController.h"
#include "Classes/media/RecorderEditViewController.h"
#include "Classes/media/RecorderViewController.h"
#include "Classes/media/SendingViewController.h"
#include "Classes/media/VHUploadListCell.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "tests/media/MediaTabsTestSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/PickerTestSupport.h"

namespace mediatest {
namespace {

using ui::ScreenInspector;
using ui::TestInput;

// A tab as the main window has it selected (the policy check asks the selected tab).
template <typename Tab>
class SelectedTab : public Tab {
public:
    FinderScreen::TabKind selectedRightTabKind() const override { return this->tabKind(); }
};

class MediaTabsTest : public TabHostTest<MediaServerTest> {
protected:
    void SetUp() override {
        TabHostTest::SetUp();
        manager_->setCurrentFinderViewStyle(std::make_shared<FinderViewStyle>(FinderViewStyle::kBesideLeftColumn));
        OpenerScreens::takeMade();
        // A new run: every device's permission not decided yet.
        ui::DevicePermissions::reset();
    }
    void TearDown() override {
        ui::DevicePermissions::reset();
        if (auto presented = root_->presentedViewController()) {
            root_->dismissViewController(false);
            wait(0.5);
        }
        clock_->setAutoAdvance(true);
        TabHostTest::TearDown();
    }

    static std::shared_ptr<ui::Toolbar> toolbarOf(const FinderViewController& tab) {
        return std::dynamic_pointer_cast<ui::Toolbar>(tab.toolBar());
    }
    void tapButton(const std::shared_ptr<ui::Button>& button) {
        ASSERT_TRUE(button);
        TestInput::tap(button);
        wait(0.5);
    }
    void settleScreen() override {
        clock_->setAutoAdvance(true);
        ScreenInspector::settle();
        clock_->setAutoAdvance(false);
    }
    // The title and message of the alert on screen ("|" between them), closed; "" when none.
    std::string takeAlertMessage() {
        auto alert = ScreenInspector::currentAlert();
        if (!alert) return {};
        const std::string message = alert->title + "|" + alert->message;
        clock_->setAutoAdvance(true);
        ScreenInspector::tapButton(alert->buttons.back().title);
        clock_->setAutoAdvance(false);
        wait(0.5);
        return message;
    }
    // Taps the alert's button titled so, the clock running meanwhile.
    bool tapAlertButton(const char* key) { return answer(key); }
    // Waits for the alert with this title and message ("|" between them): a permission's answer
    // comes back through a queue.
    bool waitForAlert(const std::string& expected) {
        return pickertest::PickerDriver::waitFor([&] {
            auto alert = ScreenInspector::currentAlert();
            return alert && alert->title + "|" + alert->message == expected;
        });
    }
};

TEST_F(MediaTabsTest, EachTabShowsItsPlaceAndEndsItsToolbarWithItsButton) {
    struct Case {
        std::shared_ptr<FinderViewController> tab;
        std::function<std::shared_ptr<ui::Button>()> button;
        const char* home;
        const char* titleKey;
        const char* tabID;
        std::int64_t rightTabKind;
        std::vector<std::string> rootKeys;
        const char* image;
        const char* png;
    };
    auto memo = std::make_shared<MemoViewController>();
    auto recorder = std::make_shared<RecorderViewController>();
    const Case cases[] = {
        {memo, [memo] { return memo->addMemoButton(); }, "/FOLDER/Memo", "button_memo", "TABID_MEMO",
         AppConfig::kRightTabMemo, {"UK_MYMEMO", "UK_TODAYMEMO"}, "ic_menu_edit", "tab-memo.png"},
        {recorder, [recorder] { return recorder->addRecorderButton(); }, "/FOLDER/Recorder", "button_recorder",
         "TABID_RECORDER", AppConfig::kRightTabRecorder, {"UK_MYRECORDER", "UK_TODAYRECORDER"}, "ic_voice",
         "tab-recorder.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tabID);
        // Set in init, first layer built: the home folder and today's uploads, nothing selected.
        EXPECT_EQ(c.tab->homeDirPath(), c.home);
        EXPECT_EQ(c.tab->idStr(), ns::localizedString(c.titleKey));
        EXPECT_EQ(c.tab->rootPath(), "/FOLDER");
        EXPECT_EQ(c.tab->tabID(), c.tabID);
        EXPECT_EQ(c.tab->rightTabKind(), c.rightTabKind);
        ASSERT_EQ(c.tab->fileInfoTable().size(), 1u);
        std::vector<std::string> keys;
        for (const auto& entry : c.tab->fileInfoTable()[0]) keys.push_back(entry->uk().value_or(""));
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.rootKeys);
        EXPECT_EQ(c.tab->selectPath(), (std::vector<std::int64_t>{-1}));

        show(c.tab);
        auto toolbar = toolbarOf(*c.tab);
        ASSERT_TRUE(toolbar);
        auto button = c.button();
        ASSERT_TRUE(button);
        ASSERT_EQ(toolbar->items().size(), 2u);
        EXPECT_TRUE(toolbar->items()[0]->isFlexibleSpace());
        EXPECT_EQ(toolbar->items()[1]->customView(), button);
        EXPECT_EQ(button->frame().size, (cg::Size{36, 36}));
        EXPECT_EQ(button->backgroundImageForState(ui::ControlStates::Normal), ui::Image::named(c.image));
        // At the bar's right end: only the bar's margin lies right of it.
        const cg::Rect item = toolbar->frameForItem(*toolbar->items()[1]);
        EXPECT_EQ(item.maxX(), toolbar->frame().width() - ui::Toolbar::kMargin);
        EXPECT_EQ(c.tab->rightButtonArrayLeft(), 702 - 43);
        keepPng(c.png);
        c.tab->view()->removeFromSuperview();
    }
}

TEST_F(MediaTabsTest, TheMemoButtonOpensTheMemoEditorFullScreenUnlessMemosAreSwitchedOff) {
    auto tab = show(std::make_shared<SelectedTab<MemoViewController>>());
    tapButton(tab->addMemoButton());
    const auto made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, OpenerScreenKind::MemoEditViewController);
    // A new memo: nothing opened.
    EXPECT_FALSE(made[0].request.remoteFileUrl);
    auto presented = root_->presentedViewController();
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    root_->dismissViewController(false);
    wait(0.5);

    commonAppDelegate::configDefine()->setDisableMemo(1);
    tapButton(tab->addMemoButton());
    EXPECT_EQ(takeAlertMessage(), "|" + ns::localizedString("message_capability_not_provided"));
    EXPECT_TRUE(OpenerScreens::takeMade().empty());
    EXPECT_FALSE(root_->presentedViewController());
}

// The microphone is asked like every other device: with nothing decided beforehand (a fresh run,
// no --microphone-permission) the record button shows the device permission prompt first.
TEST_F(MediaTabsTest, TheRecordButtonAsksForTheMicrophoneAndARefusalAlertsAtEveryTap) {
    auto tab = show(std::make_shared<SelectedTab<RecorderViewController>>());
    ASSERT_EQ(ui::CaptureDeviceAuthorization::authorizationStatusForMediaType(ui::CaptureMediaType::Audio),
              ui::AuthorizationStatus::NotDetermined);
    tapButton(tab->addRecorderButton());
    auto question = ScreenInspector::currentAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title, ns::localizedString("permission_prompt_title_microphone"));
    EXPECT_FALSE(root_->presentedViewController() &&
                 std::dynamic_pointer_cast<RecorderEditViewController>(root_->presentedViewController()));
    keepPng("recorder-microphone-question.png");
    ASSERT_TRUE(tapAlertButton("permission_dont_allow"));
    const std::string refused = ns::localizedString("messgae_privacy_microphone_setting") + "|";
    ASSERT_TRUE(waitForAlert(refused));
    EXPECT_EQ(takeAlertMessage(), refused);
    EXPECT_FALSE(root_->presentedViewController());
    // Again: the refusal is remembered, the alert shows again and nothing opens.
    for (int tap = 0; tap < 2; ++tap) {
        tapButton(tab->addRecorderButton());
        ASSERT_TRUE(waitForAlert(refused));
        EXPECT_EQ(takeAlertMessage(), refused);
        EXPECT_FALSE(root_->presentedViewController());
    }
}

TEST_F(MediaTabsTest, AGrantedMicrophoneOpensTheRecorderAsAFormSheet) {
    auto tab = show(std::make_shared<SelectedTab<RecorderViewController>>());
    tapButton(tab->addRecorderButton());
    ASSERT_TRUE(tapAlertButton("permission_allow"));
    ASSERT_TRUE(pickertest::PickerDriver::waitFor([&] {
        return std::dynamic_pointer_cast<RecorderEditViewController>(root_->presentedViewController()) != nullptr;
    }));
    auto recorder = std::dynamic_pointer_cast<RecorderEditViewController>(root_->presentedViewController());
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(ui::CaptureDeviceAuthorization::authorizationStatusForMediaType(ui::CaptureMediaType::Audio),
              ui::AuthorizationStatus::Authorized);
    keepPng("recorder-opened.png");
}

TEST_F(MediaTabsTest, TheRecordButtonOfARecorderSwitchedOffAsksNothing) {
    auto tab = show(std::make_shared<SelectedTab<RecorderViewController>>());
    commonAppDelegate::configDefine()->setDisableRecorder(1);
    tapButton(tab->addRecorderButton());
    EXPECT_EQ(takeAlertMessage(), "|" + ns::localizedString("message_capability_not_provided"));
    EXPECT_EQ(ui::CaptureDeviceAuthorization::authorizationStatusForMediaType(ui::CaptureMediaType::Audio),
              ui::AuthorizationStatus::NotDetermined);
    EXPECT_FALSE(root_->presentedViewController());
}

TEST_F(MediaTabsTest, ARecordingSavedInTheRecorderShowsInTheUploadQueueTabWithinASecond) {
    // The queue runs, each chunk answered late, so the recording waits in the queue a while.
    emu::setUploadChunkDelay(2.0);
    tree().addFolder(demo(), "/FOLDER/Recorder/" + Path::partialTodayPathFromDate());
    auto sending = SendingViewController::make();
    show(sending);
    StorageServiceLogic::startBatch(true);
    wait(0.1);
    ASSERT_TRUE(sending->timerRunning());
    ASSERT_EQ(sending->tableInfoView()->numberOfRowsInSection(0), 0);
    ui::DevicePermissions::setSetting(ui::DeviceResource::Microphone, ui::PermissionSetting::Allow);
    auto tab = show(std::make_shared<SelectedTab<RecorderViewController>>());
    tapButton(tab->addRecorderButton());
    ASSERT_TRUE(pickertest::PickerDriver::waitFor([&] {
        return std::dynamic_pointer_cast<RecorderEditViewController>(root_->presentedViewController()) != nullptr;
    }));
    auto recorder = std::dynamic_pointer_cast<RecorderEditViewController>(root_->presentedViewController());
    ASSERT_TRUE(recorder);
    TestInput::tap(recorder->recordBtn());
    wait(RecorderEditViewController::kStartDelay);
    wait(2.0);
    TestInput::tap(recorder->recordBtn());
    tapItem(recorder->toolbar(), *recorder->buttonSave());
    ASSERT_TRUE(answer("button_save"));
    ASSERT_EQ(queuedUploads().size(), 1u);

    // The refresh timer brings the row within a second.
    wait(1.0);
    ASSERT_EQ(sending->tableInfoView()->numberOfRowsInSection(0), 1);
    auto row = std::dynamic_pointer_cast<VHUploadListCell>(sending->tableInfoView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    // Named as the person knows it: the recording and its moment, not the file name it goes under.
    const std::string file = queuedUploads()[0].displayName;  // "20231114221525_000.caf"
    ASSERT_GE(file.size(), 14u) << file;
    const std::string moment = "(" + file.substr(0, 4) + "-" + file.substr(4, 2) + "-" + file.substr(6, 2) + " " +
                               file.substr(8, 2) + ":" + file.substr(10, 2) + ":" + file.substr(12, 2) + ")";
    EXPECT_EQ(row->name(), "Recording " + moment);
    // Fitted to the row, the moment is shown whole.
    EXPECT_NE(row->lab1()->text().find(moment), std::string::npos) << row->lab1()->text();
    // Two seconds of 8000 Hz 16-bit mono and the container's header.
    EXPECT_EQ(row->lab2()->text().substr(row->lab2()->text().size() - 2), "KB");
    // On its way: the chunk is sent, its answer is late.
    EXPECT_EQ(row->lab3()->text(), std::to_string(row->progress()) + "%");
    EXPECT_LE(row->progress(), 95);
    StorageServiceLogic::forceStopBatch();
}

}  // namespace
}  // namespace mediatest
