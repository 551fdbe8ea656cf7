#pragma once
// The recorder and the recording player against the emulator on loopback, signed in as the demo
// user (the browser tests' fixture), on the test clock, with the media module installed, sound
// going to the paced sink and a voice-like sound file as the microphone. Helpers tap toolbar
// items, read the upload queue and render screens to PNG (kept under UI_SNAPSHOT_DIR).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/media/MediaModule.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemSound.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/data/QueuedUploads.h"

namespace mediatest {

using datatest::QueuedUpload;

class MediaServerTest : public browsertest::BrowserServerTest {
protected:
    void SetUp() override {
        setenv("CC_AUDIO_SINK", "fake", 1);
        browsertest::BrowserServerTest::SetUp();
        StorageServiceLogic::forceStopBatch();
        media::AudioSession::sharedInstance().reset();
        media::SystemSound::takePlayed();
        MediaModule::install();
        microphone_ = writeVoice(home_.path() / "voice.wav", 16000, 3.0);
        ASSERT_EQ(media::AudioRecorder::useMicrophoneFile(microphone_), std::nullopt);
        // From here on the clock moves only by TestInput::wait: the storage client's threads
        // would otherwise carry it to their own deadlines while they idle.
        clock_->setAutoAdvance(false);
    }
    void TearDown() override {
        media::AudioRecorder::useDesktopMicrophone();
        media::AudioSession::sharedInstance().reset();
        browsertest::BrowserServerTest::TearDown();
    }

    // A voice-like sound: a 180 Hz tone with two overtones, rising and falling each half second.
    static std::string writeVoice(const std::filesystem::path& path, double rate, double seconds) {
        media::PcmFormat format;
        format.sampleRate = rate;
        auto writer = media::AudioFileWriter::create(path.string(), format);
        EXPECT_TRUE(writer);
        std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double envelope = 0.5 + 0.4 * std::sin(2 * std::numbers::pi * 2.0 * t);
            double v = 0;
            for (int k = 1; k <= 3; ++k) v += std::sin(2 * std::numbers::pi * 180.0 * k * t) / k;
            samples[i] = static_cast<float>(0.3 * envelope * v);
        }
        if (writer) writer->write(samples.data(), static_cast<std::int64_t>(samples.size()));
        return path.string();
    }

public:
    // Moves the test clock by exactly `seconds` in small steps, serving the main run loop's
    // timers on the way (steps of a hundredth would otherwise sum to a hair less).
    void wait(double seconds) {
        const double target = ns::now() + seconds;
        ui::TestInput::wait(seconds);
        if (ns::now() < target) clock_->setNow(target);
        for (int i = 0; i < 1000 && ns::RunLoop::main().runOnce(0); ++i) {
        }
    }

    // The message of the alert on screen once it has come ("" when none).
    std::string alertMessage() {
        wait(0.5);
        auto alert = ui::ScreenInspector::currentAlert();
        return alert ? alert->message : std::string();
    }
    // Taps the alert's button with the text of `key` and waits for the alert to go (the clock
    // runs by itself meanwhile, as the dismissal's animation needs it).
    bool answer(const char* key) {
        clock_->setAutoAdvance(true);
        const bool tapped = ui::ScreenInspector::tapButton(ns::localizedString(key));
        clock_->setAutoAdvance(false);
        wait(0.5);
        return tapped;
    }

protected:
    // Taps a toolbar item as a finger would.
    static void tapItem(const std::shared_ptr<ui::Toolbar>& toolbar, const ui::BarButtonItem& item) {
        const cg::Rect r = toolbar->frameForItem(item);
        ui::TestInput::tap(toolbar, {r.midX(), r.midY()});
    }

    // The uploads on the queue, oldest first.
    static std::vector<QueuedUpload> queuedUploads() { return datatest::queuedUploads(); }

    static void snapshot(ui::View& view, const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(view, (std::filesystem::path(keep) / name).string()));
        }
    }

    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scopedClock_{clock_};
    std::string microphone_;
};

}  // namespace mediatest
