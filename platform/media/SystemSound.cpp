#include "platform/media/SystemSound.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/PulseAudioLink.h"

namespace media {

namespace {

std::mutex& recordLock() {
    static std::mutex lock;
    return lock;
}

std::vector<PlayedSystemSound>& record() {
    static std::vector<PlayedSystemSound> sounds;
    return sounds;
}

}  // namespace

std::vector<float> SystemSound::tone(std::uint32_t soundID) {
    double from = 0, to = 0;
    if (soundID == kSystemSoundBeginRecording) {
        from = 660.0;
        to = 990.0;
    } else if (soundID == kSystemSoundEndRecording) {
        from = 990.0;
        to = 660.0;
    } else {
        return {};
    }
    // Two notes of 90 ms each, faded in and out so that they do not click.
    const auto noteFrames = static_cast<std::size_t>(0.09 * kToneRate);
    std::vector<float> samples(noteFrames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double frequency = i < noteFrames ? from : to;
        const std::size_t inNote = i % noteFrames;
        const double fade = std::min({1.0, static_cast<double>(inNote) / 200.0, static_cast<double>(noteFrames - inNote) / 200.0});
        samples[i] = static_cast<float>(0.4 * fade * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / kToneRate));
    }
    return samples;
}

void SystemSound::play(std::uint32_t soundID) {
    {
        std::lock_guard lock(recordLock());
        record().push_back({soundID, AudioSession::sharedInstance().category(), ns::now()});
    }
    if (audioOutputIsPaced()) return;
    auto samples = tone(soundID);
    if (samples.empty()) return;
    // The stream plays the tone to its end on a thread of its own.
    std::thread([samples = std::move(samples)] {
        if (auto stream = pulse::PlaybackStream::open(kToneRate, 1, "system sound")) {
            stream->write(samples.data(), static_cast<std::int64_t>(samples.size()), 1.0f);
            stream->drain();
        }
    }).detach();
}

std::vector<PlayedSystemSound> SystemSound::played() {
    std::lock_guard lock(recordLock());
    return record();
}

std::vector<PlayedSystemSound> SystemSound::takePlayed() {
    std::lock_guard lock(recordLock());
    return std::exchange(record(), {});
}

}  // namespace media
