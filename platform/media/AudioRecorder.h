#pragma once
// media::AudioRecorder: records sound into a file (the platform's audio recorder), in the linear
// PCM format of its settings, in the container its file's extension names (CAF or WAV).
//
// Input, chosen for the whole process:
//  - a sound file as the microphone (useMicrophoneFile: cloud-client --microphone FILE, or a
//    test's): read with libsndfile, mixed to mono, converted to the recorder's rate with
//    libsamplerate and delivered in real time on the platform clock, from its start again at its
//    end. A timer of the main run loop writes what is due, and stop() writes the rest, so a
//    recording holds exactly the clock time it ran;
//  - the desktop's default source through PulseAudio (the server converts to the recorder's
//    format), when a server answers; its frames are written on the capture thread;
//  - none: record() answers false.
// record() also answers false when the file cannot be written; it never reports a recording
// that is not running.
//
// Metering: with metering on, updateMeters() takes the average and peak power (dB) of the last
// samples written.
//
// Threads: main thread only, except that the desktop input writes on its own thread under the
// recorder's lock. Held by std::shared_ptr; the timer holds it weakly. The delegate is not owned;
// its finish callback runs on the main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioFile.h"

namespace media {

namespace pulse {
class CaptureStream;
}
class AudioRecorder;

// The four-character format ids of the settings.
inline constexpr std::uint32_t kAudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'

struct AudioRecorderSettings {
    std::uint32_t formatID = kAudioFormatLinearPCM;
    PcmFormat pcm;
};

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AudioRecorder& /*recorder*/, bool /*successfully*/) {}
};

enum class MicrophoneKind { File, Desktop, None };

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    static constexpr double kPumpInterval = 0.1;
    // A microphone file is refused above these, before any conversion is set up; of a longer
    // file the first kMaxMicrophoneSeconds are used.
    static constexpr int kMaxMicrophoneChannels = 8;
    static constexpr double kMaxMicrophoneRate = 192000.0;
    static constexpr double kMaxMicrophoneSeconds = 600.0;

    // nullptr (the reason in *error) for settings that are not linear PCM of a format the
    // file's container holds.
    static std::shared_ptr<AudioRecorder> recorderWithURL(const std::string& path, const AudioRecorderSettings& settings,
                                                          std::string* error = nullptr);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    const std::string& url() const { return path_; }
    const AudioRecorderSettings& settings() const { return settings_; }
    void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate) { delegate_ = std::move(delegate); }

    // Readies the input (converts a microphone file to the recorder's rate); false without one.
    bool prepareToRecord();
    // Starts recording into the file, replacing it; false when there is no input or the file
    // cannot be written.
    bool record();
    void stop();
    bool isRecording() const { return recording_; }
    // Seconds recorded so far (0 when not recording).
    double currentTime() const;

    void setMeteringEnabled(bool on) { metering_ = on; }
    bool isMeteringEnabled() const { return metering_; }
    void updateMeters();
    float averagePowerForChannel(int channel) const;
    float peakPowerForChannel(int channel) const;

    // --- the process's input ---
    // Takes a sound file as the microphone; the refusal's text when it cannot serve as one
    // (unreadable, empty, too many channels, too high a rate). A refusal keeps the input as it was.
    static std::optional<std::string> useMicrophoneFile(const std::string& path);
    static void useDesktopMicrophone();
    static void useNoMicrophone();
    static MicrophoneKind microphoneKind();

private:
    AudioRecorder() = default;
    void pumpFile();
    void writeFrames(const float* frames, std::int64_t count);

    std::string path_;
    AudioRecorderSettings settings_;
    std::weak_ptr<AudioRecorderDelegate> delegate_;
    bool recording_ = false;
    bool metering_ = false;
    double startClock_ = 0;
    // The microphone file at the recorder's rate (mono), and how far the recording has come.
    std::shared_ptr<const std::vector<float>> fileInput_;
    std::int64_t framesDue_ = 0;
    ns::RunLoop::TimerId pumpTimer_ = 0;
    std::unique_ptr<pulse::CaptureStream> capture_;

    mutable std::mutex lock_;  // guards what follows (the desktop input writes on its thread)
    std::unique_ptr<AudioFileWriter> writer_;
    std::vector<float> lastSamples_;
    PowerLevels meters_;
};

}  // namespace media
