/*
 * Plays a sound file by letting the platform clock, not the output, decide the position. play()
 * anchors a file position to a clock reading, and the timer's pump() reads the frames between what
 * was already handed over and what is now due. With a server stream they are written to it, else
 * they are dropped, so both outputs follow the same path to looping, finishing or a decode error.
 * Anchor, reader position and fedUntil_ must move together.
 */
#include "platform/media/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/media/AudioFile.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/PulseAudioLink.h"

namespace media {

std::shared_ptr<AudioPlayer> AudioPlayer::playerWithContentsOfFile(const std::string& path, std::string* error) {
    auto reader = AudioFileReader::open(path, error);
    if (!reader) return nullptr;
    std::shared_ptr<AudioPlayer> player(new AudioPlayer());
    player->duration_ = reader->duration();
    player->reader_ = std::move(reader);
    return player;
}

AudioPlayer::~AudioPlayer() {
    if (pumpTimer_) ns::RunLoop::main().cancelTimer(pumpTimer_);
    stopOutput();
}

double AudioPlayer::currentTime() const {
    if (!playing_) return position_;
    // The clock can pass the end between two pumps, so the answer is held at the duration until
    // the next one loops or finishes.
    return std::clamp(startPosition_ + (ns::now() - startClock_), 0.0, duration_);
}

void AudioPlayer::setCurrentTime(double seconds) {
    seconds = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, duration_);
    position_ = seconds;
    if (playing_) {
        startPosition_ = seconds;
        startClock_ = ns::now();
        // What was queued ahead belongs to the old place.
        stopOutput();
        startOutput();
    }
}

void AudioPlayer::setVolume(float volume) { volume_ = std::clamp(std::isfinite(volume) ? volume : 1.0f, 0.0f, 1.0f); }

bool AudioPlayer::play() {
    if (duration_ <= 0) return false;
    if (playing_) return true;
    // Starting at the very end would finish at the first pump, so it begins again at 0.
    if (position_ >= duration_) position_ = 0;
    playing_ = true;
    loopsPlayed_ = 0;
    startPosition_ = position_;
    startClock_ = ns::now();
    startOutput();
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    pumpTimer_ = ns::RunLoop::main().addTimer(kPumpInterval, true, [weak] {
        // The locked pointer also keeps the player alive for the whole pump, whatever a delegate
        // releases.
        if (auto self = weak.lock()) self->pump();
    });
    return true;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    // Taken while playing_ is still true; afterwards currentTime() would just give back the old
    // position_.
    position_ = currentTime();
    playing_ = false;
    if (pumpTimer_) ns::RunLoop::main().cancelTimer(pumpTimer_);
    pumpTimer_ = 0;
    stopOutput();
}

void AudioPlayer::stop() { pause(); }

void AudioPlayer::startOutput() {
    const double from = playing_ ? startPosition_ : position_;
    reader_->seek(static_cast<std::int64_t>(std::floor(from * reader_->sampleRate())));
    fedUntil_ = from;
    paced_ = audioOutputIsPaced();
    if (!paced_) {
        stream_ = pulse::PlaybackStream::open(reader_->sampleRate(), reader_->channels(), "recording");
        // A stream that fails to open does not fail playback: the clock carries on and the samples
        // are dropped.
        if (!stream_) paced_ = true;
    }
}

void AudioPlayer::stopOutput() {
    if (stream_) stream_->stop();
    stream_.reset();
}

void AudioPlayer::pump() {
    if (!playing_) return;
    const double now = startPosition_ + (ns::now() - startClock_);
    // Hands over what is due (and, for the server, a little ahead).
    const double until = std::min(duration_, now + (paced_ ? 0.0 : kLead));
    const double rate = reader_->sampleRate();
    // The difference of two floored positions loses no fraction between pumps: at 1000 Hz,
    // reaching 0.0205 s gives 20 frames, and going on to 0.0415 s gives 21, 41 in all.
    const auto wanted = static_cast<std::int64_t>(std::floor(until * rate)) - static_cast<std::int64_t>(std::floor(fedUntil_ * rate));
    if (wanted > 0) {
        std::vector<float> samples(static_cast<std::size_t>(wanted) * static_cast<std::size_t>(reader_->channels()));
        const std::int64_t got = reader_->read(samples.data(), wanted);
        if (stream_ && got > 0) stream_->write(samples.data(), got, volume_);
        if (got < wanted) {
            decodeError("The sound file's data ends early or is damaged.");
            return;
        }
        fedUntil_ = until;
    }
    if (now < duration_) return;
    if (numberOfLoops_ < 0 || loopsPlayed_ < numberOfLoops_) {
        ++loopsPlayed_;
        startPosition_ = 0;
        // The overshoot is carried into the next round: with a duration of 2 s and now at 2.015,
        // the new round is already 0.015 s old.
        startClock_ = ns::now() - std::max(0.0, now - duration_);
        reader_->seek(0);
        fedUntil_ = 0;
        return;
    }
    finish();
}

void AudioPlayer::finish() {
    pause();
    // Reset before the delegate is told, so that a play() from within the callback starts over at
    // 0.
    position_ = 0;
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->audioPlayerDidFinishPlaying(*this, true);
}

void AudioPlayer::decodeError(const std::string& error) {
    pause();
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->audioPlayerDecodeErrorDidOccur(*this, error);
}

}  // namespace media
