#pragma once
// media::AudioPlayer: plays one sound file (the platform's audio player). The file is read
// through libsndfile (CAF, WAV, AIFF and the other containers it reads); a file it cannot read
// gives no player.
//
// Time is kept on the platform clock: while playing, the position is where play() (or the last
// setCurrentTime) started plus the clock time since, up to the duration. A timer of the main
// run loop reads the samples that are due (a little ahead for the sound server) and hands them
// to the output: PulseAudio when a server answers, else the paced sink, which drops them (see
// AudioOutput.h). At the end the player plays again from the start while loops are left
// (numberOfLoops, -1 for ever), else it stops at 0 and tells its delegate. A read that comes
// short before the end is a decode error: playback stops and the delegate is told.
//
// Threads: main thread only; the delegate's callbacks run on the main thread. Held by
// std::shared_ptr; the timer holds it weakly. The delegate is not owned.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"

namespace media {

class AudioFileReader;
class AudioPlayer;
namespace pulse {
class PlaybackStream;
}

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& /*player*/, bool /*successfully*/) {}
    virtual void audioPlayerDecodeErrorDidOccur(AudioPlayer& /*player*/, const std::string& /*error*/) {}
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // How often the samples that are due are handed to the output, and how far ahead.
    static constexpr double kPumpInterval = 0.02;
    static constexpr double kLead = 0.1;

    // nullptr (with the reason in *error when given) for a file that cannot be read as sound.
    static std::shared_ptr<AudioPlayer> playerWithContentsOfFile(const std::string& path, std::string* error = nullptr);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    double duration() const { return duration_; }
    double currentTime() const;
    // Moves to the time, clamped to 0 ... duration; playback goes on from there.
    void setCurrentTime(double seconds);
    float volume() const { return volume_; }
    void setVolume(float volume);
    std::int64_t numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(std::int64_t loops) { numberOfLoops_ = loops; }
    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AudioPlayerDelegate> delegate() const { return delegate_.lock(); }

    bool prepareToPlay() { return true; }
    // Starts (or goes on) from the current position; false for an empty file.
    bool play();
    // Keeps the position.
    void pause();
    // Stops; the position stays where it was (set it to 0 to start over).
    void stop();
    bool isPlaying() const { return playing_; }
    // True when the samples go to the paced sink.
    bool isOutputPaced() const { return paced_; }

private:
    AudioPlayer() = default;
    void startOutput();
    void stopOutput();
    void pump();
    void finish();
    void decodeError(const std::string& error);

    std::unique_ptr<AudioFileReader> reader_;
    double duration_ = 0;
    double position_ = 0;     // while stopped or paused
    double startPosition_ = 0;  // while playing: position at startClock_
    double startClock_ = 0;
    double fedUntil_ = 0;  // seconds of the file handed to the output
    float volume_ = 1.0f;
    std::int64_t numberOfLoops_ = 0;
    std::int64_t loopsPlayed_ = 0;
    bool playing_ = false;
    bool paced_ = true;
    ns::RunLoop::TimerId pumpTimer_ = 0;
    std::unique_ptr<pulse::PlaybackStream> stream_;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
};

}  // namespace media
