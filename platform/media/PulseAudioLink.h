#pragma once
// media::pulse: the audio layer's link to the desktop's PulseAudio server (or PipeWire's
// PulseAudio service). Used by the audio player, the recorder, the system sounds and the audio
// session; nothing outside platform/media names it.
//
// serverAnswers() asks once per process whether a server answers: it connects with autospawn
// off and gives up after kConnectTimeout of real time (an I/O time-out, not the platform clock),
// so tests and CI never wait on a sound server. The streams then go through the simple API, each
// on a worker thread of its own; a stream that fails to open or breaks ends quietly (the
// callers keep their time on the platform clock either way).
//
// Threads: open and stop streams from one thread (the main thread in this layer); the writer,
// the capture callback and the sink watch's callback run on the streams' own threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media::pulse {

inline constexpr double kConnectTimeout = 0.5;

// True when a server answered (asked once; later calls answer the first result).
bool serverAnswers();

// Plays interleaved float frames; write() only queues them.
class PlaybackStream {
public:
    static std::unique_ptr<PlaybackStream> open(double sampleRate, int channels, const std::string& name);
    ~PlaybackStream();
    void write(const float* frames, std::int64_t count, float volume);
    // Drops what is queued and ends the stream (waits for its thread).
    void stop();
    // Plays what is queued to its end, then ends the stream (waits for its thread).
    void drain();

    struct State;

private:
    PlaybackStream() = default;
    std::shared_ptr<State> state_;
};

// Reads the default source in the given format and hands each chunk to `chunk` on its thread.
class CaptureStream {
public:
    using Chunk = std::function<void(const float* frames, std::int64_t count)>;
    static std::unique_ptr<CaptureStream> open(double sampleRate, int channels, Chunk chunk);
    ~CaptureStream();
    void stop();

    struct State;

private:
    CaptureStream() = default;
    std::shared_ptr<State> state_;
};

// Watches the server's default sink and its active port. When they change, `changed` runs on
// the watch's thread with the route-change reason (1: a new device, 2: the old device went
// away) and the previous output's port type ("Headphones" or "Speaker").
class SinkWatch {
public:
    using Changed = std::function<void(std::int64_t reason, const std::string& previousPortType)>;
    static std::unique_ptr<SinkWatch> start(Changed changed);
    ~SinkWatch();

    struct State;

private:
    SinkWatch() = default;
    std::shared_ptr<State> state_;
};

}  // namespace media::pulse
