// cloud-client's microphone options: parsed (and refused with a reason), then set up in the
// audio layer: a sound file that cannot serve as the microphone is refused before anything runs.
#include <gtest/gtest.h>

#include <fstream>

#include "app/HostAudio.h"
#include "app/HostOptions.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "tests/support/TempDir.h"

namespace {

host::HostOptions parse(const std::vector<std::string>& args) {
    auto parsed = host::parseHostOptions(args, std::nullopt, std::string("/h"));
    EXPECT_TRUE(parsed.options) << parsed.error;
    return parsed.options.value_or(host::HostOptions{});
}

class HostAudioTest : public ::testing::Test {
protected:
    void TearDown() override {
        media::AudioRecorder::useDesktopMicrophone();
        media::AudioSession::sharedInstance().reset();
    }
    testsupport::TempDir dir_;
};

TEST_F(HostAudioTest, MicrophoneOptionsAreParsedAndBadOnesRefused) {
    const auto options = parse({"--microphone", "voice.wav", "--microphone-permission", "restricted"});
    EXPECT_EQ(options.microphonePath, "voice.wav");
    EXPECT_EQ(options.microphonePermission, "restricted");
    EXPECT_NE(host::usageText().find("--microphone FILE"), std::string::npos);
    EXPECT_NE(host::usageText().find("--microphone-permission"), std::string::npos);
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--microphone"}, "--microphone needs a value"},
        {{"--microphone-permission", "maybe"}, "--microphone-permission takes ask, allow, deny or restricted, not \"maybe\""},
    };
    for (const auto& [args, error] : bad) {
        auto parsed = host::parseHostOptions(args, std::nullopt, std::string("/h"));
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, error);
    }
}

TEST_F(HostAudioTest, TheMicrophoneFileAndThePermissionAnswerReachTheAudioLayer) {
    // A file that is no sound is refused, naming it.
    std::ofstream(dir_.path() / "notes.wav") << "not a sound";
    const std::string notes = (dir_.path() / "notes.wav").string();
    auto refusal = host::applyAudioOptions(parse({"--microphone", notes}));
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find(notes), std::string::npos) << *refusal;

    media::PcmFormat format;
    format.sampleRate = 16000;
    const std::string voice = (dir_.path() / "voice.wav").string();
    auto writer = media::AudioFileWriter::create(voice, format);
    ASSERT_TRUE(writer);
    const std::vector<float> samples(1600, 0.25f);
    ASSERT_TRUE(writer->write(samples.data(), 1600));
    writer->close();
    const std::pair<const char*, media::PermissionAnswer> answers[] = {
        {"ask", media::PermissionAnswer::Ask},
        {"allow", media::PermissionAnswer::Allow},
        {"deny", media::PermissionAnswer::Deny},
        {"restricted", media::PermissionAnswer::Restricted},
    };
    for (const auto& [word, answer] : answers) {
        EXPECT_EQ(host::applyAudioOptions(parse({"--microphone", voice, "--microphone-permission", word})), std::nullopt);
        EXPECT_EQ(media::AudioRecorder::microphoneKind(), media::MicrophoneKind::File);
        EXPECT_EQ(media::AudioSession::sharedInstance().permissionAnswer(), answer) << word;
    }
    // Without the option: the desktop's microphone, the permission allowed.
    EXPECT_EQ(host::applyAudioOptions(parse({})), std::nullopt);
    EXPECT_EQ(media::AudioRecorder::microphoneKind(), media::MicrophoneKind::Desktop);
    EXPECT_EQ(media::AudioSession::sharedInstance().permissionAnswer(), media::PermissionAnswer::Allow);
}

}  // namespace
