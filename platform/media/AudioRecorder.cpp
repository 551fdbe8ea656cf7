/*
 * Records the process's microphone into a sound file. The microphone is shared by all recorders
 * and is the desktop's, a decoded file or none; record() picks the source from its kind at that
 * moment. Desktop frames arrive on a capture thread, file frames are produced by a main run loop
 * timer in step with the clock, and both end in writeFrames(). Two locks are used: the
 * microphone's mutex for the shared choice, and each recorder's lock_ for its writer, last samples
 * and meters.
 */
#include "platform/media/AudioRecorder.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/foundation/Clock.h"
#include "platform/media/PulseAudioLink.h"

namespace media {

namespace {

// The process's microphone: its kind and, for a file, its samples (mono, at the file's rate)
// with their conversions to the rates recorders asked for.
struct Microphone {
    // Guards the fields below; hold it for each access to them.
    std::mutex mutex;
    MicrophoneKind kind = MicrophoneKind::Desktop;
    // Shared and const, so a recorder that took samples keeps them unchanged when another
    // microphone is chosen.
    std::shared_ptr<const std::vector<float>> samples;
    double rate = 0;
    // Keyed by the target rate and made from the current samples, so it must be cleared whenever
    // those change.
    std::map<double, std::shared_ptr<const std::vector<float>>> converted;
};

Microphone& microphone() {
    static Microphone mic;
    return mic;
}

}  // namespace

std::optional<std::string> AudioRecorder::useMicrophoneFile(const std::string& path) {
    std::string error;
    auto reader = AudioFileReader::open(path, &error);
    if (!reader) return "The microphone file " + path + " cannot be used: " + error;
    if (reader->channels() > kMaxMicrophoneChannels)
        return "The microphone file " + path + " has " + std::to_string(reader->channels()) + " channels; at most " +
               std::to_string(kMaxMicrophoneChannels) + " are mixed.";
    if (reader->sampleRate() > kMaxMicrophoneRate)
        return "The microphone file " + path + " has a rate of " + std::to_string(static_cast<long>(reader->sampleRate())) +
               " Hz; at most " + std::to_string(static_cast<long>(kMaxMicrophoneRate)) + " Hz is taken.";
    if (reader->frames() <= 0) return "The microphone file " + path + " holds no sound.";
    // Longer files are cut here, which bounds the buffer allocated next.
    const std::int64_t frames =
        std::min<std::int64_t>(reader->frames(), static_cast<std::int64_t>(kMaxMicrophoneSeconds * reader->sampleRate()));
    std::vector<float> interleaved(static_cast<std::size_t>(frames) * static_cast<std::size_t>(reader->channels()));
    const std::int64_t got = reader->read(interleaved.data(), frames);
    if (got <= 0) return "The microphone file " + path + " holds no sound that can be read.";
    // A read can come up short; without the cut the unread rest would be played as silence.
    interleaved.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(reader->channels()));
    auto mono = std::make_shared<const std::vector<float>>(mixToMono(interleaved, reader->channels()));
    auto& mic = microphone();
    // Locked after the decoding, so other callers don't wait for the file, and every failure above
    // leaves the earlier microphone in place.
    std::lock_guard lock(mic.mutex);
    mic.kind = MicrophoneKind::File;
    mic.samples = std::move(mono);
    mic.rate = reader->sampleRate();
    mic.converted.clear();
    return std::nullopt;
}

void AudioRecorder::useDesktopMicrophone() {
    auto& mic = microphone();
    std::lock_guard lock(mic.mutex);
    mic.kind = MicrophoneKind::Desktop;
    mic.samples.reset();
    mic.converted.clear();
}

void AudioRecorder::useNoMicrophone() {
    auto& mic = microphone();
    std::lock_guard lock(mic.mutex);
    mic.kind = MicrophoneKind::None;
    mic.samples.reset();
    mic.converted.clear();
}

MicrophoneKind AudioRecorder::microphoneKind() {
    auto& mic = microphone();
    std::lock_guard lock(mic.mutex);
    return mic.kind;
}

std::shared_ptr<AudioRecorder> AudioRecorder::recorderWithURL(const std::string& path,
                                                              const AudioRecorderSettings& settings, std::string* error) {
    if (settings.formatID != kAudioFormatLinearPCM) {
        if (error) *error = "Only linear PCM is recorded.";
        return nullptr;
    }
    // Refused here, before any file is touched; the file itself is created in record().
    if (!containerForPath(path)) {
        if (error) *error = "The file's extension names no container the recorder writes.";
        return nullptr;
    }
    std::shared_ptr<AudioRecorder> recorder(new AudioRecorder());
    recorder->path_ = path;
    recorder->settings_ = settings;
    return recorder;
}

AudioRecorder::~AudioRecorder() { stop(); }

bool AudioRecorder::prepareToRecord() {
    auto& mic = microphone();
    std::lock_guard lock(mic.mutex);
    switch (mic.kind) {
        case MicrophoneKind::None: return false;
        case MicrophoneKind::Desktop: return pulse::serverAnswers();
        case MicrophoneKind::File: break;
    }
    const double rate = settings_.pcm.sampleRate;
    // The lookup adds an empty entry for a new rate. If the conversion fails the entry stays
    // empty, and the next call tries again.
    auto& converted = mic.converted[rate];
    if (!converted) {
        auto samples = convertRate(*mic.samples, mic.rate, rate);
        if (samples.empty()) return false;
        converted = std::make_shared<const std::vector<float>>(std::move(samples));
    }
    fileInput_ = converted;
    return true;
}

bool AudioRecorder::record() {
    if (recording_) return true;
    // Reads the kind through a call that releases the mutex again, since prepareToRecord() locks
    // the same non-recursive one.
    const MicrophoneKind kind = microphoneKind();
    if (kind == MicrophoneKind::File && !prepareToRecord()) return false;
    if (kind == MicrophoneKind::None) return false;
    // Creating the writer replaces the file's content, so it comes after the microphone checks: a
    // refused recording leaves the old file as it was.
    auto writer = AudioFileWriter::create(path_, settings_.pcm);
    if (!writer) return false;
    {
        std::lock_guard lock(lock_);
        // In place before the capture stream opens, because its thread may deliver frames at once
        // and writeFrames() drops them without a writer.
        writer_ = std::move(writer);
        lastSamples_.clear();
        meters_ = {};
    }
    if (kind == MicrophoneKind::Desktop) {
        // The capture thread writes through `this`: stop() (also run by the destructor) joins it.
        capture_ = pulse::CaptureStream::open(settings_.pcm.sampleRate, settings_.pcm.channels,
                                              [this](const float* frames, std::int64_t count) { writeFrames(frames, count); });
        if (!capture_) {
            std::lock_guard lock(lock_);
            writer_.reset();
            return false;
        }
    } else {
        // Counts the frames written since startClock_; it is also the read position in the looping
        // source.
        framesDue_ = 0;
        std::weak_ptr<AudioRecorder> weak = weak_from_this();
        pumpTimer_ = ns::RunLoop::main().addTimer(kPumpInterval, true, [weak] {
            if (auto self = weak.lock()) self->pumpFile();
        });
    }
    startClock_ = ns::now();
    recording_ = true;
    return true;
}

void AudioRecorder::pumpFile() {
    if (!recording_ || !fileInput_ || fileInput_->empty()) return;
    // Computed from the whole elapsed time instead of per tick, so late or uneven ticks add no
    // drift: 0.02 s at 44100 Hz makes 882 frames due, 0.05 s makes 2205.
    const auto due = static_cast<std::int64_t>(std::llround((ns::now() - startClock_) * settings_.pcm.sampleRate));
    const int channels = std::max(1, settings_.pcm.channels);
    const auto& source = *fileInput_;
    // In pieces of at most a second, however far the clock has moved.
    const auto piece = std::max<std::int64_t>(1, static_cast<std::int64_t>(settings_.pcm.sampleRate));
    std::vector<float> frames;
    // A jump of 2.5 s at 8000 Hz leaves 20000 frames due, written as 8000, 8000 and 4000.
    while (framesDue_ < due) {
        const std::int64_t count = std::min(piece, due - framesDue_);
        frames.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels), 0.0f);
        for (std::int64_t i = 0; i < count; ++i) {
            // The source repeats when it runs out: with 3 samples, frames 0 to 4 take samples 0,
            // 1, 2, 0, 1. Each is copied to every channel.
            const float sample = source[static_cast<std::size_t>(framesDue_ + i) % source.size()];
            for (int c = 0; c < channels; ++c)
                frames[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = sample;
        }
        framesDue_ += count;
        writeFrames(frames.data(), count);
    }
}

// Called from the capture thread or from pumpFile(); lock_ keeps the writer from being closed in
// the middle of a write.
void AudioRecorder::writeFrames(const float* frames, std::int64_t count) {
    std::lock_guard lock(lock_);
    if (!writer_) return;
    writer_->write(frames, count);
    // Replaced by each block, so the meters describe the latest block and not the whole recording.
    if (metering_) lastSamples_.assign(frames, frames + count * std::max(1, settings_.pcm.channels));
}

void AudioRecorder::stop() {
    if (!recording_) return;
    if (capture_) {
        // Called without lock_: the capture thread may be waiting for it in writeFrames(), and
        // joining that thread while holding it would never end.
        capture_->stop();
        capture_.reset();
    } else {
        // Writes what came due since the last tick. It needs recording_ still true and the writer
        // still open, hence its place before both are cleared.
        pumpFile();
    }
    if (pumpTimer_) ns::RunLoop::main().cancelTimer(pumpTimer_);
    pumpTimer_ = 0;
    {
        std::lock_guard lock(lock_);
        if (writer_) writer_->close();
        writer_.reset();
    }
    // Cleared before the delegate is told, so a stop() from its callback returns at once.
    recording_ = false;
    if (auto delegate = delegate_.lock()) delegate->audioRecorderDidFinishRecording(*this, true);
}

double AudioRecorder::currentTime() const { return recording_ ? ns::now() - startClock_ : 0.0; }

void AudioRecorder::updateMeters() {
    std::lock_guard lock(lock_);
    // Takes one snapshot for both getters, so average and peak belong to the same block, with all
    // channels measured together. Without metering both fall back to -160.
    meters_ = metering_ ? powerLevels(lastSamples_.data(), lastSamples_.size()) : PowerLevels{};
}

float AudioRecorder::averagePowerForChannel(int) const {
    std::lock_guard lock(lock_);
    return meters_.average;
}

float AudioRecorder::peakPowerForChannel(int) const {
    std::lock_guard lock(lock_);
    return meters_.peak;
}

}  // namespace media
