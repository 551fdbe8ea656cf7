// The voice recorder driven by taps on the test clock, against the emulator: its states (the
// start sound, the recording a second later, stop, the save question and its answers, going
// back in each state, the background hook), the file it records, the upload it queues, and the
// alerts of a recording that cannot start or be handed over to the upload queue.
#include <gtest/gtest.h>

#include <regex>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/media/RecorderEditViewController.h"
#include "Classes/media/RecordingScreens.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "tests/media/MediaTestSupport.h"

namespace mediatest {
namespace {

using ui::ScreenInspector;
using ui::TestInput;
using media::kSystemSoundBeginRecording;
using media::kSystemSoundEndRecording;

class RecorderTest : public MediaServerTest {
protected:
    void SetUp() override {
        MediaServerTest::SetUp();
        screen = std::make_shared<RecorderEditViewController>();
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        SafeModalViewControllerPresenter::present(root_, screen, false);
        wait(0.5);
        ASSERT_EQ(root_->presentedViewController(), screen);
    }
    void TearDown() override {
        screen.reset();
        MediaServerTest::TearDown();
    }

public:
    std::string clock() const { return screen->timerLabel()->text(); }
    bool showsStop() const {
        return screen->recordBtn()->imageForState(ui::ControlStates::Normal) == ui::Image::named("voice_rec_stop");
    }
    std::vector<std::uint32_t> sounds() const {
        std::vector<std::uint32_t> ids;
        for (const auto& s : media::SystemSound::played()) ids.push_back(s.soundID);
        return ids;
    }
    void tapRecord() { TestInput::tap(screen->recordBtn()); }
    // Record for `seconds` from Idle and stop.
    void recordFor(double seconds) {
        tapRecord();
        wait(RecorderEditViewController::kStartDelay);
        ASSERT_TRUE(screen->isBeginRecord());
        wait(seconds);
        tapRecord();
        ASSERT_FALSE(screen->isBeginRecord());
    }
    bool closed() const { return root_->presentedViewController() != screen; }

    std::shared_ptr<RecorderEditViewController> screen;
};

TEST_F(RecorderTest, TheClockShowsHoursMinutesAndSeconds) {
    const std::pair<std::int64_t, const char*> rows[] = {{0, "00:00:00"}, {1, "00:00:01"}, {59, "00:00:59"},
                                                         {60, "00:01:00"}, {3725, "01:02:05"}, {36000, "10:00:00"}};
    for (const auto& [seconds, text] : rows) EXPECT_EQ(RecorderEditViewController::clockText(seconds), text);
}

TEST_F(RecorderTest, StartSoundThenOneRecordingAfterASecondThenStopWithTheEndSound) {
    EXPECT_EQ(screen->view()->bounds().size.width, 540);
    EXPECT_EQ(screen->recordBtn()->frame(), (cg::Rect{216, 252, 128, 128}));
    EXPECT_EQ(screen->timerLabel()->frame(), (cg::Rect{184, 146, 192, 60}));
    EXPECT_EQ(clock(), "00:00:00");
    EXPECT_FALSE(screen->buttonSave()->isEnabled());
    EXPECT_TRUE(screen->isSaved());
    snapshot(*screen->view(), "recorder-idle.png");

    tapRecord();
    EXPECT_TRUE(screen->isSoundPlaying());
    EXPECT_FALSE(screen->isBeginRecord());
    ASSERT_EQ(media::SystemSound::played().size(), 1u);
    EXPECT_EQ(media::SystemSound::played()[0].category, media::AudioSessionCategory::SoloAmbient);
    // A second tap during the sound starts nothing more.
    wait(0.5);
    tapRecord();
    wait(0.5);
    EXPECT_FALSE(screen->isSoundPlaying());
    EXPECT_TRUE(screen->isBeginRecord());
    EXPECT_TRUE(screen->recorder()->isRecording());
    EXPECT_EQ(media::AudioSession::sharedInstance().category(), media::AudioSessionCategory::PlayAndRecord);
    EXPECT_TRUE(showsStop());
    EXPECT_FALSE(screen->isSaved());
    EXPECT_FALSE(screen->buttonSave()->isEnabled());
    EXPECT_EQ(sounds(), (std::vector<std::uint32_t>{kSystemSoundBeginRecording}));

    wait(1.0);
    EXPECT_EQ(clock(), "00:00:01");
    wait(2.0);
    EXPECT_EQ(clock(), "00:00:03");
    snapshot(*screen->view(), "recorder-recording.png");

    tapRecord();
    EXPECT_FALSE(screen->isBeginRecord());
    EXPECT_FALSE(screen->recorder()->isRecording());
    EXPECT_FALSE(showsStop());
    EXPECT_TRUE(screen->buttonSave()->isEnabled());
    EXPECT_FALSE(screen->isSaved());
    EXPECT_FALSE(screen->hasClockTimer());
    EXPECT_EQ(clock(), "00:00:03");
    EXPECT_EQ(sounds(), (std::vector<std::uint32_t>{kSystemSoundBeginRecording, kSystemSoundEndRecording}));
    EXPECT_EQ(media::AudioSession::sharedInstance().category(), media::AudioSessionCategory::SoloAmbient);
    snapshot(*screen->view(), "recorder-unsaved.png");

    // The temporary file: 3 s of 8000 Hz mono 16-bit little-endian linear PCM in a CAF file.
    // The work file of the account signed in.
    EXPECT_EQ(screen->filePath(), StorageServiceLogic::recorderWorkFile());
    EXPECT_EQ(std::filesystem::path(screen->filePath()).parent_path(),
              std::filesystem::path(Path::fullPathOfTempFile("", std::string("caf"))));
    auto reader = media::AudioFileReader::open(screen->filePath());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->frames(), 24000);
    EXPECT_EQ(reader->sampleRate(), 8000.0);
    EXPECT_EQ(reader->channels(), 1);
}

TEST_F(RecorderTest, SavingQueuesOneUploadOfTheMovedFileIntoTodaysRecordingsFolder) {
    recordFor(2.0);
    manager_->setNoNeedRefresh(true);
    tapItem(screen->toolbar(), *screen->buttonSave());
    EXPECT_EQ(alertMessage(), ns::localizedString("message_question_recorded_file_save"));
    ASSERT_TRUE(answer("button_save"));
    EXPECT_FALSE(closed());

    const auto uploads = queuedUploads();
    ASSERT_EQ(uploads.size(), 1u);
    const auto& upload = uploads[0];
    EXPECT_EQ(upload.kind, 3);
    std::smatch name;
    ASSERT_TRUE(std::regex_match(upload.displayName, name, std::regex(R"((\d{4})(\d{2})(\d{2})\d{6}_\d{3}\.caf)")))
        << upload.displayName;
    EXPECT_EQ(upload.remoteFileName, "/FILE/Recorder/" + name[1].str() + "/" + name[2].str() + "/" + name[3].str() + "/" +
                                         upload.displayName);
    // Sent from the moved file; the temporary one is gone.
    EXPECT_NE(upload.localFileName.find("/tmp/do_not_delete_moved/"), std::string::npos) << upload.localFileName;
    auto moved = media::AudioFileReader::open(upload.localFileName);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->frames(), 16000);
    EXPECT_FALSE(std::filesystem::exists(screen->filePath()));
    EXPECT_FALSE(manager_->noNeedRefresh());
    EXPECT_TRUE(screen->isSaved());
    EXPECT_FALSE(screen->buttonSave()->isEnabled());
    EXPECT_EQ(clock(), "00:00:00");
    // Back now closes without a question.
    tapItem(screen->toolbar(), *screen->buttonBack());
    wait(0.5);
    EXPECT_FALSE(ScreenInspector::currentAlert());
    EXPECT_TRUE(closed());
}

TEST_F(RecorderTest, ARecordTapWithAnUnsavedRecordingAsksToSaveItFirst) {
    recordFor(1.0);
    tapRecord();
    EXPECT_EQ(alertMessage(), ns::localizedString("message_question_recorded_file_save"));
    // Cancel keeps it and starts nothing.
    ASSERT_TRUE(answer("alert_cancel"));
    wait(2.0);
    EXPECT_FALSE(screen->isBeginRecord());
    EXPECT_FALSE(screen->isSaved());
    EXPECT_TRUE(queuedUploads().empty());
    EXPECT_TRUE(std::filesystem::exists(screen->filePath()));

    // Save: the first is queued and a second recording starts after the start sound.
    tapRecord();
    ASSERT_TRUE(answer("button_save"));
    EXPECT_EQ(queuedUploads().size(), 1u);
    // The start sound plays first; on a busy machine the alert's dismissal, which runs the clock
    // by itself, may already have carried the screen past it into the recording.
    EXPECT_TRUE(screen->isSoundPlaying() || screen->isBeginRecord());
    for (int i = 0; i < 100 && !screen->isBeginRecord(); ++i) wait(0.01);
    ASSERT_TRUE(screen->isBeginRecord());
    wait(3.0);
    // The recording may have begun while the alert's dismissal ran the clock by itself, so its
    // length is what the recorder counted, not the 3 s waited here.
    const double recorded = screen->recorder()->currentTime();
    ASSERT_GE(recorded, 3.0);
    tapRecord();
    // A fresh file holding the second recording alone (without the first's second of sound).
    auto second = media::AudioFileReader::open(screen->filePath());
    ASSERT_TRUE(second);
    EXPECT_NEAR(static_cast<double>(second->frames()), recorded * 8000.0, 80.0);
    EXPECT_EQ(sounds(), (std::vector<std::uint32_t>{1113, 1114, 1113, 1114}));
}

TEST_F(RecorderTest, GoingBackInEachState) {
    struct Row {
        const char* state;
        std::function<void(RecorderTest&)> reach;
        const char* question;  // nullptr: closes at once
        const char* confirm;
        bool endSound;
    };
    const std::vector<Row> rows = {
        {"idle", [](RecorderTest&) {}, nullptr, nullptr, false},
        {"starting", [](RecorderTest& t) { t.tapRecord(); }, nullptr, nullptr, false},
        {"recording",
         [](RecorderTest& t) {
             t.tapRecord();
             t.wait(2.0);
         },
         "message_question_recording_close", "button_back", true},
        {"unsaved", [](RecorderTest& t) { t.recordFor(1.0); }, "message_question_recorded_file_not_save_destory",
         "button_destory", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        if (!screen) {
            screen = std::make_shared<RecorderEditViewController>();
            screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
            SafeModalViewControllerPresenter::present(root_, screen, false);
            wait(0.5);
        }
        row.reach(*this);
        media::SystemSound::takePlayed();
        const std::string file = screen->filePath();
        tapItem(screen->toolbar(), *screen->buttonBack());
        if (row.question) {
            EXPECT_EQ(alertMessage(), ns::localizedString(row.question));
            ASSERT_TRUE(answer(row.confirm));
        }
        wait(0.5);
        EXPECT_FALSE(ScreenInspector::currentAlert());
        EXPECT_TRUE(closed());
        auto recorder = screen->recorder();
        std::weak_ptr<RecorderEditViewController> gone = screen;
        screen.reset();
        // The pending start of the closed screen never begins a recording.
        wait(2.0);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(sounds(), row.endSound ? std::vector<std::uint32_t>{1114} : std::vector<std::uint32_t>{});
        EXPECT_TRUE(gone.expired());
        EXPECT_TRUE(queuedUploads().empty());
        media::SystemSound::takePlayed();
    }
}

TEST_F(RecorderTest, EnteringTheBackgroundStopsARecordingAndLeavesItUnsaved) {
    // Not recording: nothing happens.
    FrameHooks::runBackgroundHooks(screen);
    EXPECT_TRUE(media::SystemSound::played().empty());
    EXPECT_EQ(RecordingScreens::presentedRecorder(screen), screen);

    tapRecord();
    wait(2.0);
    ASSERT_TRUE(screen->isBeginRecord());
    FrameHooks::runBackgroundHooks(screen);
    EXPECT_FALSE(screen->isBeginRecord());
    EXPECT_FALSE(screen->recorder()->isRecording());
    EXPECT_FALSE(screen->isSaved());
    EXPECT_TRUE(screen->buttonSave()->isEnabled());
    EXPECT_EQ(sounds(), (std::vector<std::uint32_t>{1113, 1114}));
    // Back again, it can be saved.
    tapItem(screen->toolbar(), *screen->buttonSave());
    ASSERT_TRUE(answer("button_save"));
    EXPECT_EQ(queuedUploads().size(), 1u);
}

TEST_F(RecorderTest, ARecordingThatCannotStartLeavesTheScreenIdleWithAnAlert) {
    media::AudioRecorder::useNoMicrophone();
    tapRecord();
    wait(1.0);
    EXPECT_EQ(alertMessage(), ns::localizedString("message_recording_not_possible"));
    ASSERT_TRUE(answer("alert_ok"));
    EXPECT_FALSE(screen->isBeginRecord());
    EXPECT_FALSE(screen->isSoundPlaying());
    EXPECT_TRUE(screen->isSaved());
    EXPECT_FALSE(screen->buttonSave()->isEnabled());
    EXPECT_FALSE(showsStop());
    EXPECT_FALSE(screen->hasClockTimer());
    wait(2.0);
    EXPECT_EQ(clock(), "00:00:00");
    // Back closes at once: nothing is unsaved.
    tapItem(screen->toolbar(), *screen->buttonBack());
    wait(0.5);
    EXPECT_TRUE(closed());
}

// Save marks the recording saved before the save's command file is written, so that a process
// ended anywhere in the save leaves it to the next start, which queues it into the recorder's
// folder as the Save would have, and says so.
TEST_F(RecorderTest, ARecordingSavedWhenTheProcessEndsIsQueuedAtTheNextStart) {
    namespace fs = std::filesystem;
    const fs::path work = fs::path(screen->filePath()).parent_path();
    auto namesInWork = [&] {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(work)) names.push_back(item.path().filename().string());
        return names;
    };
    recordFor(2.0);
    std::vector<std::string> atTheCommandFile;
    ns::FileManager::setAtomicWriteHook([&](const std::string& path) {
        if (fs::path(path).extension() == ".pending") atTheCommandFile = namesInWork();
    });
    tapItem(screen->toolbar(), *screen->buttonSave());
    ASSERT_TRUE(answer("button_save"));
    ns::FileManager::setAtomicWriteHook({});
    const auto first = queuedUploads();
    ASSERT_EQ(first.size(), 1u);
    // Marked under the fixed name before its own was chosen, with its account's tag.
    const auto account = commonAppDelegate::cloudSrv()->accountOfNewItems();
    ASSERT_TRUE(account);
    const std::string tag = PersonalItems::accountTag(*account);
    EXPECT_EQ(atTheCommandFile, std::vector<std::string>{"saved-@" + tag + "@recording.caf"});

    // What a process ended right after that mark leaves; then the next start.
    recordFor(1.0);
    const std::string name = "20261217093000_000.caf";
    ASSERT_FALSE(PathLocalStore::markWorkFileSaved(screen->filePath(), name, tag).empty());
    NeighbourServices::clearRecordedAlerts();
    CloudService::clearTemporaryStoreAtStart();
    StorageServiceLogic::queueRecordingsKeptAtStart();
    const auto uploads = queuedUploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].kind, 3);
    EXPECT_EQ(uploads[1].displayName, name);
    const std::string todaysFolder = first[0].remoteFileName.substr(0, first[0].remoteFileName.rfind('/') + 1);
    EXPECT_EQ(uploads[1].remoteFileName, todaysFolder + name);
    auto moved = media::AudioFileReader::open(uploads[1].localFileName);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->frames(), 8000);
    const auto said = NeighbourServices::recordedAlerts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].message.value_or(""), ns::localizedFormat("message_upload_save_completed", name));
    EXPECT_FALSE(fs::exists(work));
}

// A recording the last run left in the recorder's work file (the start keeps it) is offered as
// unsaved when the recorder opens: Save is enabled, and going back asks before discarding it.
TEST_F(RecorderTest, ARecordingTheLastRunLeftIsOfferedAsUnsaved) {
    recordFor(3.0);
    EXPECT_EQ(clock(), "00:00:03");
    EXPECT_TRUE(screen->keptLabel()->isHidden()) << "nothing was left when this one opened";
    auto next = std::make_shared<RecorderEditViewController>();
    next->loadViewIfNeeded();
    EXPECT_FALSE(next->isSaved());
    EXPECT_TRUE(next->buttonSave()->isEnabled());
    // Its length on the clock, and a line that says it waits.
    EXPECT_EQ(next->timerLabel()->text(), "00:00:03");
    EXPECT_FALSE(next->keptLabel()->isHidden());
    EXPECT_EQ(next->keptLabel()->text(), ns::localizedString("message_recording_kept"));

    std::filesystem::remove(screen->filePath());
    auto empty = std::make_shared<RecorderEditViewController>();
    empty->loadViewIfNeeded();
    EXPECT_TRUE(empty->isSaved());
    EXPECT_FALSE(empty->buttonSave()->isEnabled());
    EXPECT_EQ(empty->timerLabel()->text(), "00:00:00");
    EXPECT_TRUE(empty->keptLabel()->isHidden());
}

TEST_F(RecorderTest, ARecordingThatCannotBeMovedAsideIsNotQueuedAndStaysUnsaved) {
    recordFor(1.0);
    // A file where the moved-uploads folder belongs: the move fails.
    const auto movedFolder = std::filesystem::path(Path::temporaryDirectory()) / "do_not_delete_moved";
    std::filesystem::remove_all(movedFolder);
    std::ofstream(movedFolder) << "in the way";
    tapItem(screen->toolbar(), *screen->buttonSave());
    NeighbourServices::clearRecordedAlerts();
    ASSERT_TRUE(answer("button_save"));
    // The queue says that it could not take the recording (through the application's alert,
    // which this fixture does not install: the alert is recorded).
    // The recording stays marked saved (a later start queues it), and the person reads that.
    const std::string notQueued = ns::localizedString("message_upload_not_queued_kept");
    const auto said = NeighbourServices::recordedAlerts();
    ASSERT_EQ(said.size(), 1u);
    const std::string message = said[0].message.value_or("");
    ASSERT_NE(notQueued.find("%@"), std::string::npos);
    EXPECT_TRUE(message.starts_with(notQueued.substr(0, notQueued.find("%@")))) << message;
    EXPECT_TRUE(message.ends_with(notQueued.substr(notQueued.find("%@") + 2))) << message;
    EXPECT_TRUE(queuedUploads().empty());
    EXPECT_FALSE(screen->isSaved());
    EXPECT_TRUE(screen->buttonSave()->isEnabled());
    const auto work = std::filesystem::path(screen->filePath()).parent_path();
    EXPECT_FALSE(std::filesystem::exists(screen->filePath()));
    const auto account = commonAppDelegate::cloudSrv()->accountOfNewItems();
    ASSERT_TRUE(account);
    EXPECT_TRUE(std::filesystem::exists(work / ("saved-@" + PersonalItems::accountTag(*account) + "@recording.caf")));

    // Once the way is clear, the same recording saves.
    std::filesystem::remove(movedFolder);
    tapItem(screen->toolbar(), *screen->buttonSave());
    ASSERT_TRUE(answer("button_save"));
    const auto uploads = queuedUploads();
    ASSERT_EQ(uploads.size(), 1u);
    auto moved = media::AudioFileReader::open(uploads[0].localFileName);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->frames(), 8000);
}

}  // namespace
}  // namespace mediatest
