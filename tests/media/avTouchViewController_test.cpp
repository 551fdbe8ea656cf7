// The recording player on the test clock: its layout and labels, play always from the start,
// the position slider while playing, the wrap-around rule, the end, the headphones rule with the
// notice posted from another thread, closing, the local copy kept or deleted by the cache rule,
// and a damaged file.
#include <gtest/gtest.h>

#include <thread>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/media/avTouchViewController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Slider.h"
#include "tests/media/MediaTestSupport.h"

namespace mediatest {
namespace {

using ui::ScreenInspector;
using ui::TestInput;

// A test must call open first: apart from recording and open, each helper dereferences screen,
// which is null until then. The tests read the player's state through the controls and labels as
// well as from the player itself.
class PlayerTest : public MediaServerTest {
protected:
    // The null check covers a test that has already let the screen go, as the closing test does
    // after each row. The dismissal is settled and the reference dropped before the base fixture
    // is torn down.
    void TearDown() override {
        if (screen) screen->dismissViewController(false);
        ScreenInspector::settle();
        screen.reset();
        MediaServerTest::TearDown();
    }
    // A recording of `seconds` as the recorder writes it, in the downloads' place.
    std::string recording(const std::string& name, double seconds) {
        media::PcmFormat format;
        format.sampleRate = 8000;
        const std::string path = Path::fullPathOfTempFile(name, std::string("other"));
        auto writer = media::AudioFileWriter::create(path, format);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed create is
        // only recorded here and the write below needs its own null check.
        EXPECT_TRUE(writer);
        // The buffer starts as zeros, hence silence. The factor 8000 must match format.sampleRate,
        // or the file's length would differ from `seconds`: 2.0 gives 16000 samples.
        std::vector<float> silence(static_cast<std::size_t>(seconds * 8000));
        if (writer) writer->write(silence.data(), static_cast<std::int64_t>(silence.size()));
        return path;
    }
    // The player made by the opener's slot and presented as the opener does.
    void open(const std::string& path, bool offline = false) {
        OpenerScreenRequest request;
        request.displayName = "voice-note.caf";
        request.recordFilePath = path;
        request.isOffline = offline;
        screen = std::dynamic_pointer_cast<avTouchViewController>(
            OpenerScreens::make(OpenerScreenKind::avTouchViewController, request).controller);
        // A fatal failure leaves only this function, not the test that called it.
        ASSERT_TRUE(screen);
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        SafeModalViewControllerPresenter::present(root_, screen, false);
        ScreenInspector::settle();
    }
    void tapPlay() { TestInput::tap(screen->playButton()); }
    // Setting a slider's value in code does not send its action, so ValueChanged is sent by hand,
    // as a finger's drag would.
    void slideTo(double seconds) {
        screen->progressBar()->setValue(static_cast<float>(seconds));
        screen->progressBar()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    }
    std::string elapsed() const { return screen->currentTime()->text(); }
    // This compares image pointers, so it relies on Image::named giving the same object for the
    // same name. False means only "not the pause image".
    bool showsPause() const {
        return screen->playButton()->imageForState(ui::ControlStates::Normal) == ui::Image::named("ic_voicememo_pause");
    }

    std::shared_ptr<avTouchViewController> screen;
};

TEST_F(PlayerTest, TimesAreWholeMinutesAndSeconds) {
    // Fractions are cut, not rounded (125.7 is 2 * 60 + 5, so "2:05"), minutes run past 59 instead
    // of turning into hours, and a negative time shows as zero.
    const std::pair<double, const char*> rows[] = {{0, "0:00"}, {61.2, "1:01"}, {125.7, "2:05"}, {3600.9, "60:00"},
                                                   {-1, "0:00"}};
    for (const auto& [seconds, text] : rows) EXPECT_EQ(avTouchViewController::timeText(seconds), text);
}

TEST_F(PlayerTest, TheSheetShowsTheNameTheLabelsAndTheRecordingsLength) {
    open(recording("long.caf", 125.7));
    EXPECT_EQ(ScreenInspector::topViewController(), screen);
    EXPECT_EQ(screen->title(), "Audio Player");
    EXPECT_EQ(screen->fileName()->text(), "voice-note.caf");
    EXPECT_EQ(screen->fileName()->frame(), (cg::Rect{40, 60, 460, 30}));
    EXPECT_EQ(screen->progressBar()->frame(), (cg::Rect{80, 120, 380, 30}));
    EXPECT_EQ(screen->volumeSlider()->frame(), (cg::Rect{80, 380, 380, 30}));
    EXPECT_EQ(screen->volumemin()->frame(), (cg::Rect{72, 408, 44, 44}));
    EXPECT_EQ(screen->volumemax()->frame(), (cg::Rect{421, 408, 44, 44}));
    // The play button: the play image's size, centred below the volume slider.
    const auto button = screen->playButton()->frame();
    EXPECT_EQ(button.size, ui::Image::named("ic_voicememo_play")->size());
    EXPECT_DOUBLE_EQ(button.midX(), 270);
    // 410 is the volume slider's bottom edge, 380 + 30, so the centre is expected at 515.
    EXPECT_DOUBLE_EQ(button.midY(), (410 + 620) / 2.0);
    EXPECT_EQ(elapsed(), "0:00");
    // The length shows before Play.
    EXPECT_EQ(screen->duration()->text(), "2:05");
    EXPECT_FLOAT_EQ(screen->progressBar()->maximumValue(), 125.7f);
    EXPECT_EQ(media::AudioSession::sharedInstance().category(), media::AudioSessionCategory::Playback);
    snapshot(*screen->view(), "player-at-rest.png");

    tapPlay();
    EXPECT_EQ(screen->duration()->text(), "2:05");
    EXPECT_FLOAT_EQ(screen->progressBar()->maximumValue(), 125.7f);
    EXPECT_TRUE(showsPause());
    EXPECT_TRUE(screen->hasUpdateTimer());
    // 61.2 plus the 0.05 wait is 61.25, still inside the second shown as "1:01".
    slideTo(61.2);
    wait(0.05);
    EXPECT_EQ(elapsed(), "1:01");
    snapshot(*screen->view(), "player-playing.png");
}

TEST_F(PlayerTest, PlayAfterPauseStartsFromTheBeginningAndTheSliderMovesPlayback) {
    open(recording("ten.caf", 10.0));
    tapPlay();
    // The extra 0.05 keeps the position clear of the whole second, where a tiny difference would
    // show "0:02" instead.
    wait(3.05);
    EXPECT_EQ(elapsed(), "0:03");
    tapPlay();  // pause
    EXPECT_FALSE(screen->player()->isPlaying());
    EXPECT_FALSE(showsPause());
    EXPECT_FALSE(screen->hasUpdateTimer());
    // Had playback or the label run on during the pause, it would now read "0:05".
    wait(2.0);
    EXPECT_EQ(elapsed(), "0:03");
    tapPlay();  // from 0
    EXPECT_LT(screen->player()->currentTime(), 0.1);
    wait(1.05);
    EXPECT_EQ(elapsed(), "0:01");
    // Forward while playing: on from there.
    slideTo(4.0);
    // 4.0 + 1.05 is 5.05, so the label cuts to "0:05" while the slider keeps the fraction.
    wait(1.05);
    EXPECT_TRUE(screen->player()->isPlaying());
    EXPECT_EQ(elapsed(), "0:05");
    EXPECT_NEAR(screen->progressBar()->value(), 5.05, 0.02);
}

TEST_F(PlayerTest, DraggingBackFromNearTheEndToTheStartStopsPlayback) {
    // Both ends of the drag count in this ten-second recording: 8.0 to 1.0 stops, but the same
    // target from 5.0 does not, nor does 8.0 to 4.5. The rows do not fix the exact limits.
    const struct {
        double from, to;
        bool stops;
    } rows[] = {{8.0, 1.0, true}, {5.0, 1.0, false}, {8.0, 4.5, false}};
    open(recording("ten.caf", 10.0));
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        // The button toggles, so each row must begin with playback stopped. The first row ends
        // that way through the drag itself, the others through the tap at the end of the loop.
        tapPlay();
        ASSERT_TRUE(screen->player()->isPlaying());
        slideTo(row.from);
        wait(0.05);
        slideTo(row.to);
        EXPECT_EQ(screen->player()->isPlaying(), !row.stops);
        if (row.stops) {
            EXPECT_EQ(elapsed(), "0:00");
            EXPECT_EQ(screen->player()->currentTime(), 0.0);
        } else {
            // The label is compared with row.to itself, so the wait must not reach the next whole
            // second: 4.5 becomes 4.55, still "0:04".
            wait(0.05);
            EXPECT_EQ(elapsed(), avTouchViewController::timeText(row.to));
            tapPlay();  // pause for the next row
        }
    }
}

TEST_F(PlayerTest, TheEndPutsTheLabelAndTheSliderBackToZero) {
    open(recording("short.caf", 2.0));
    tapPlay();
    wait(1.5);
    EXPECT_EQ(elapsed(), "0:01");
    // That makes 2.5 seconds in all, past the end of the two-second recording.
    wait(1.0);
    EXPECT_FALSE(screen->player()->isPlaying());
    EXPECT_EQ(elapsed(), "0:00");
    EXPECT_EQ(screen->progressBar()->value(), 0.0f);
    EXPECT_FALSE(showsPause());
    EXPECT_FALSE(screen->hasUpdateTimer());
}

TEST_F(PlayerTest, UnpluggingHeadphonesPausesOnTheMainThreadAndOtherChangesDoNot) {
    open(recording("ten.caf", 10.0));
    tapPlay();
    // The join makes each post finish before the next line runs, while the main thread, blocked in
    // it, cannot handle anything queued for it. That is what allows the check straight after the
    // headphones notice to see playback still running.
    const auto post = [](std::int64_t reason, const char* port) {
        std::thread([reason, port] { media::AudioSession::sharedInstance().postRouteChange(reason, {port}); }).join();
    };
    // Each of these two notices meets half of the rule: the headphones port with the wrong reason,
    // then the right reason with another port. The wait after them gives a wrong pause time to
    // show.
    post(media::kRouteChangeReasonNewDeviceAvailable, media::kAudioSessionPortHeadphones);
    post(media::kRouteChangeReasonOldDeviceUnavailable, media::kAudioSessionPortSpeaker);
    wait(0.1);
    EXPECT_TRUE(screen->player()->isPlaying());
    post(media::kRouteChangeReasonOldDeviceUnavailable, media::kAudioSessionPortHeadphones);
    // Nothing changes until the main thread takes it.
    EXPECT_TRUE(screen->player()->isPlaying());
    wait(0.1);
    EXPECT_FALSE(screen->player()->isPlaying());
    EXPECT_FALSE(showsPause());
    // Plugging them in again does not resume.
    post(media::kRouteChangeReasonNewDeviceAvailable, media::kAudioSessionPortSpeaker);
    wait(0.1);
    EXPECT_FALSE(screen->player()->isPlaying());
}

TEST_F(PlayerTest, ClosingStopsAndTheCacheRuleKeepsOrDeletesTheLocalCopy) {
    // The copy survives only with the cache on and the screen not opened offline; the other three
    // combinations delete it.
    const struct {
        std::int64_t cacheOn;
        bool offline;
        bool kept;
    } rows[] = {{1, false, true}, {0, false, false}, {1, true, false}, {0, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "cache " << row.cacheOn << " offline " << row.offline);
        commonAppDelegate::configDefine()->setCacheOn(row.cacheOn);
        // The file is written anew for each row, since an earlier row may have deleted it under
        // the same name.
        const std::string path = recording("copy.caf", 3.0);
        open(path, row.offline);
        tapPlay();
        wait(0.5);
        // Taken before the close, so the player can still be asked whether it stopped, whatever
        // the screen does with its own reference.
        auto player = screen->player();
        tapItem(screen->toolbar(), *screen->cancelItem());
        EXPECT_FALSE(player->isPlaying());
        wait(0.5);
        EXPECT_NE(root_->presentedViewController(), screen);
        // The test's own reference is dropped before the file is looked for, so it does not keep
        // the controller alive at that point.
        screen.reset();
        EXPECT_EQ(std::filesystem::exists(path), row.kept);
    }
}

TEST_F(PlayerTest, ADamagedFileLeavesTheLabelsAtRestAndPlayDoesNothing) {
    const std::string path = Path::fullPathOfTempFile("damaged.caf", std::string("other"));
    // The explicit length 12 is needed because the text holds zero bytes; without it the string
    // would end after "caff". The stream is a temporary, so the file is closed at the end of this
    // statement, before the player opens it.
    std::ofstream(path, std::ios::binary) << std::string("caff\0\1\0\0desc", 12) << std::string(40, '\xff');
    open(path);
    EXPECT_FALSE(screen->player());
    EXPECT_EQ(screen->fileName()->text(), "voice-note.caf");
    tapPlay();
    // Long enough that a playback wrongly started would have moved the label to "0:01".
    wait(1.0);
    EXPECT_EQ(elapsed(), "0:00");
    EXPECT_EQ(screen->duration()->text(), "0:00");
    EXPECT_FALSE(showsPause());
}

}  // namespace
}  // namespace mediatest
