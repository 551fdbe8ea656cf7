// The audio layer on the test clock: a recording made from a sound file as the microphone holds
// the file's sound at the recorder's rate, in the recorder's container and format, for exactly
// the clock time it ran; microphone files that cannot serve are refused; the player keeps its
// time on the clock (pause, seek, loops, end), plays what a cut file holds, and refuses what is
// not sound; system sounds are recorded in order with their session category.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "platform/media/SystemSound.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Writes `seconds` of a sine of `frequency` Hz (amplitude 0.5) on every channel.
std::string writeSine(const fs::path& path, int rate, int channels, double seconds, double frequency,
                      int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_TRUE(file) << sf_strerror(nullptr);
    if (!file) return path.string();
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    return path.string();
}

class Delegate : public media::AudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(media::AudioPlayer& player, bool ok) override {
        finished.push_back({player.currentTime(), ok});
    }
    void audioPlayerDecodeErrorDidOccur(media::AudioPlayer&, const std::string& error) override { errors.push_back(error); }
    std::vector<std::pair<double, bool>> finished;
    std::vector<std::string> errors;
};

class AudioLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        setenv("CC_AUDIO_SINK", "fake", 1);
        media::AudioSession::sharedInstance().reset();
        media::SystemSound::takePlayed();
    }
    void TearDown() override { media::AudioRecorder::useDesktopMicrophone(); }
    // Runs the main run loop for `seconds` of the test clock.
    static void runFor(double seconds) { ns::RunLoop::main().runUntil(ns::now() + seconds); }

    std::shared_ptr<ns::ManualClock> clock_ = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped_{clock_};
    testsupport::TempDir dir_;
};

TEST_F(AudioLayerTest, RecordingFromAFileMicrophoneHoldsItsSoundAtTheRecordersFormatForTheClockTime) {
    // A stereo 44.1 kHz sine of 440 Hz, 1.5 s long: the 2.25 s recording loops over its end.
    ASSERT_EQ(media::AudioRecorder::useMicrophoneFile(writeSine(dir_.path() / "voice.wav", 44100, 2, 1.5, 440.0)),
              std::nullopt);
    media::AudioRecorderSettings settings;
    settings.pcm = {8000.0, 1, 16, false, false};
    const std::string out = (dir_.path() / "rec.caf").string();
    auto recorder = media::AudioRecorder::recorderWithURL(out, settings);
    ASSERT_TRUE(recorder);
    recorder->setMeteringEnabled(true);
    ASSERT_TRUE(recorder->prepareToRecord());
    ASSERT_TRUE(recorder->record());
    EXPECT_TRUE(recorder->isRecording());
    runFor(2.25);
    recorder->updateMeters();
    // A sine of amplitude 0.5: about -9 dB average, -6 dB peak.
    EXPECT_NEAR(recorder->averagePowerForChannel(0), -9.0, 1.0);
    EXPECT_NEAR(recorder->peakPowerForChannel(0), -6.0, 1.0);
    {
        // Read while it records, as the next start reads what a killed process left: the header
        // already gives the length written so far (all but the last piece, which the stop writes).
        auto during = media::AudioFileReader::open(out);
        ASSERT_TRUE(during);
        EXPECT_GE(during->frames(), 18000 - 800);
        EXPECT_LE(during->frames(), 18000);
    }
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());

    auto reader = media::AudioFileReader::open(out);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->format(), SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE);
    EXPECT_EQ(reader->sampleRate(), 8000.0);
    EXPECT_EQ(reader->channels(), 1);
    EXPECT_EQ(reader->frames(), 18000);
    std::vector<float> samples(18000);
    ASSERT_EQ(reader->read(samples.data(), 18000), 18000);
    // The source's sine at the new rate, away from the ends of the conversion.
    double worst = 0;
    for (std::size_t i = 200; i < 11800; ++i) {
        const double expected = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 8000.0);
        worst = std::max(worst, std::fabs(samples[i] - expected));
    }
    EXPECT_LT(worst, 0.02);
    // After 1.5 s the file starts over (away from the seam, which the conversion smooths).
    EXPECT_NEAR(samples[12000 + 400], samples[400], 0.02);
}

TEST_F(AudioLayerTest, MicrophoneFilesThatCannotServeAreRefusedAndKeepTheInput) {
    std::ofstream(dir_.path() / "text.wav") << "not a sound at all";
    writeSine(dir_.path() / "empty.wav", 8000, 1, 0.0, 440.0);
    writeSine(dir_.path() / "many.wav", 8000, 9, 0.1, 440.0, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    writeSine(dir_.path() / "fast.wav", 384000, 1, 0.01, 440.0);
    writeSine(dir_.path() / "ok.wav", 16000, 1, 0.1, 440.0);
    media::AudioRecorder::useNoMicrophone();
    const struct {
        const char* name;
        const char* says;
    } rows[] = {{"missing.wav", "cannot"}, {"text.wav", "cannot"}, {"empty.wav", "no sound"},
                {"many.wav", "channels"}, {"fast.wav", "Hz"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto refusal = media::AudioRecorder::useMicrophoneFile((dir_.path() / row.name).string());
        ASSERT_TRUE(refusal);
        EXPECT_NE(refusal->find(row.says), std::string::npos) << *refusal;
        EXPECT_EQ(media::AudioRecorder::microphoneKind(), media::MicrophoneKind::None);
    }
    EXPECT_EQ(media::AudioRecorder::useMicrophoneFile((dir_.path() / "ok.wav").string()), std::nullopt);
    EXPECT_EQ(media::AudioRecorder::microphoneKind(), media::MicrophoneKind::File);
}

TEST_F(AudioLayerTest, RecordAnswersFalseWithoutInputOrAWritableFile) {
    media::AudioRecorderSettings settings;
    settings.pcm = {8000.0, 1, 16, false, false};
    // No microphone.
    media::AudioRecorder::useNoMicrophone();
    auto recorder = media::AudioRecorder::recorderWithURL((dir_.path() / "a.caf").string(), settings);
    ASSERT_TRUE(recorder);
    EXPECT_FALSE(recorder->record());
    EXPECT_FALSE(recorder->isRecording());
    // A microphone, but a folder that is not there.
    ASSERT_EQ(media::AudioRecorder::useMicrophoneFile(writeSine(dir_.path() / "v.wav", 8000, 1, 0.5, 300.0)), std::nullopt);
    auto lost = media::AudioRecorder::recorderWithURL((dir_.path() / "no" / "a.caf").string(), settings);
    ASSERT_TRUE(lost);
    EXPECT_FALSE(lost->record());
    EXPECT_FALSE(lost->isRecording());
    // Formats the recorder does not write.
    auto mp3 = media::AudioRecorder::recorderWithURL((dir_.path() / "a.mp3").string(), settings);
    EXPECT_FALSE(mp3);
    settings.formatID = 0x61616320;  // 'aac '
    EXPECT_FALSE(media::AudioRecorder::recorderWithURL((dir_.path() / "b.caf").string(), settings));
}

// The sound libraries are opened on first use: without them a sound file is refused with the
// reader's and writer's own texts and a microphone file at another rate cannot be prepared; with
// them back the same calls work.
TEST_F(AudioLayerTest, WithoutTheSoundLibrariesFilesAndConversionsFailClearlyUntilTheyAreBack) {
    const std::string sine = writeSine(dir_.path() / "s.wav", 16000, 1, 0.2, 300.0);
    const std::string out = (dir_.path() / "out.caf").string();
    const media::PcmFormat pcm{8000.0, 1, 16, false, false};
    std::string error;

    ns::SharedLibrary::setMissingForTesting("the sound file library (libsndfile)", true);
    EXPECT_FALSE(media::AudioFileReader::open(sine, &error));
    EXPECT_EQ(error, "The file is not a sound this player reads.");
    EXPECT_FALSE(media::AudioFileWriter::create(out, pcm, &error));
    EXPECT_EQ(error, "The recording file cannot be written.");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(media::AudioRecorder::useMicrophoneFile(sine)) << "a microphone file that cannot be read is refused";
    ns::SharedLibrary::setMissingForTesting("the sound file library (libsndfile)", false);
    EXPECT_TRUE(media::AudioFileReader::open(sine, &error)) << error;

    ASSERT_EQ(media::AudioRecorder::useMicrophoneFile(sine), std::nullopt);
    media::AudioRecorderSettings settings;
    settings.pcm = pcm;
    auto recorder = media::AudioRecorder::recorderWithURL(out, settings);
    ASSERT_TRUE(recorder);
    ns::SharedLibrary::setMissingForTesting("the sample rate converter (libsamplerate)", true);
    EXPECT_TRUE(media::convertRate({0.1f, 0.2f, 0.3f}, 16000, 8000).empty());
    EXPECT_FALSE(recorder->prepareToRecord()) << "16 kHz sound for an 8 kHz recording needs the converter";
    ns::SharedLibrary::setMissingForTesting("the sample rate converter (libsamplerate)", false);
    EXPECT_TRUE(recorder->prepareToRecord());
}

TEST_F(AudioLayerTest, ThePlayerKeepsItsTimeOnTheClockAndEndsAtZero) {
    const auto path = writeSine(dir_.path() / "p.caf", 8000, 1, 4.0, 300.0, SF_FORMAT_CAF | SF_FORMAT_PCM_16);
    auto player = media::AudioPlayer::playerWithContentsOfFile(path);
    ASSERT_TRUE(player);
    auto delegate = std::make_shared<Delegate>();
    player->setDelegate(delegate);
    EXPECT_DOUBLE_EQ(player->duration(), 4.0);
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isOutputPaced());
    runFor(1.0);
    EXPECT_NEAR(player->currentTime(), 1.0, 0.03);
    player->pause();
    runFor(5.0);
    EXPECT_NEAR(player->currentTime(), 1.0, 0.03);
    EXPECT_TRUE(delegate->finished.empty());
    player->setCurrentTime(3.0);
    ASSERT_TRUE(player->play());
    runFor(0.5);
    EXPECT_NEAR(player->currentTime(), 3.5, 0.03);
    runFor(1.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0.0);
    ASSERT_EQ(delegate->finished.size(), 1u);
    EXPECT_TRUE(delegate->finished[0].second);

    // One loop: twice the length, then the end.
    player->setNumberOfLoops(1);
    ASSERT_TRUE(player->play());
    runFor(6.0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 2.0, 0.05);
    runFor(2.1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(delegate->finished.size(), 2u);
    EXPECT_TRUE(delegate->errors.empty());
}

TEST_F(AudioLayerTest, WhatIsNotSoundGivesNoPlayerAndCutDataPlaysWhatIsThereOrStopsWithADecodeError) {
    std::ofstream(dir_.path() / "junk.caf") << "caff but not really";
    EXPECT_FALSE(media::AudioPlayer::playerWithContentsOfFile((dir_.path() / "junk.caf").string()));
    EXPECT_FALSE(media::AudioPlayer::playerWithContentsOfFile((dir_.path() / "none.caf").string()));
    EXPECT_FALSE(media::AudioPlayer::playerWithContentsOfFile(dir_.path().string()));

    // A WAV whose header promises 2 s but whose data stops after about half of it.
    const auto whole = writeSine(dir_.path() / "cut.wav", 8000, 1, 2.0, 300.0);
    fs::resize_file(whole, 44 + 2 * 8000);
    auto player = media::AudioPlayer::playerWithContentsOfFile(whole);
    ASSERT_TRUE(player);
    auto delegate = std::make_shared<Delegate>();
    player->setDelegate(delegate);
    // libsndfile measures the data by what the file holds: one second, played to its end.
    EXPECT_NEAR(player->duration(), 1.0, 0.01);
    ASSERT_TRUE(player->play());
    runFor(1.5);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(delegate->finished.size(), 1u);
    EXPECT_TRUE(delegate->errors.empty());

    // A file cut short while it is open: the missing data is a decode error, and playback stops.
    const auto shrinking = writeSine(dir_.path() / "shrinking.wav", 8000, 1, 2.0, 300.0);
    auto open = media::AudioPlayer::playerWithContentsOfFile(shrinking);
    ASSERT_TRUE(open);
    auto told = std::make_shared<Delegate>();
    open->setDelegate(told);
    fs::resize_file(shrinking, 44 + 2 * 4000);
    ASSERT_TRUE(open->play());
    runFor(2.5);
    EXPECT_FALSE(open->isPlaying());
    EXPECT_EQ(told->errors.size(), 1u);
    EXPECT_TRUE(told->finished.empty());
}

TEST_F(AudioLayerTest, SystemSoundsAreRecordedInOrderWithTheirCategory) {
    auto& session = media::AudioSession::sharedInstance();
    session.setCategory(media::AudioSessionCategory::SoloAmbient);
    media::SystemSound::play(media::kSystemSoundBeginRecording);
    session.setCategory(media::AudioSessionCategory::PlayAndRecord);
    media::SystemSound::play(media::kSystemSoundEndRecording);
    const auto played = media::SystemSound::takePlayed();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].soundID, 1113u);
    EXPECT_EQ(played[0].category, media::AudioSessionCategory::SoloAmbient);
    EXPECT_EQ(played[1].soundID, 1114u);
    EXPECT_EQ(played[1].category, media::AudioSessionCategory::PlayAndRecord);
    EXPECT_TRUE(media::SystemSound::takePlayed().empty());
    // The two tones are short and not the same.
    EXPECT_FALSE(media::SystemSound::tone(1113).empty());
    EXPECT_NE(media::SystemSound::tone(1113), media::SystemSound::tone(1114));
    EXPECT_TRUE(media::SystemSound::tone(1000).empty());
}

}  // namespace
