// cloud-client's microphone options: parsed (and refused with a reason), then set up in the
// audio layer: a sound file that cannot serve as the microphone is refused before anything runs.
#include <gtest/gtest.h>

#include <fstream>

#include "app/HostAudio.h"
#include "app/HostOptions.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "platform/uikit/controllers/DevicePermissions.h"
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
    EXPECT_EQ(options.devices.permissions.at(ui::DeviceResource::Microphone), ui::PermissionSetting::Restricted);
    EXPECT_NE(host::usageText().find("--microphone FILE"), std::string::npos);
    // The help gives every device one default, ask, and says nothing else of the microphone's.
    const std::string usage = host::usageText();
    EXPECT_NE(usage.find("ask (a\n                         prompt; the default)"), std::string::npos) << usage;
    EXPECT_EQ(usage.find("voice recorder: allow"), std::string::npos) << usage;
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

TEST_F(HostAudioTest, TheMicrophoneFileReachesTheAudioLayer) {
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
    EXPECT_EQ(host::applyAudioOptions(parse({"--microphone", voice})), std::nullopt);
    EXPECT_EQ(media::AudioRecorder::microphoneKind(), media::MicrophoneKind::File);
    // Without the option: the desktop's microphone.
    EXPECT_EQ(host::applyAudioOptions(parse({})), std::nullopt);
    EXPECT_EQ(media::AudioRecorder::microphoneKind(), media::MicrophoneKind::Desktop);
}

}  // namespace
