/*
 * Finds out whether a PulseAudio server answers, and uses it to play sound, to record and to watch
 * the default output. Playback and capture each run a thread of their own for the blocking
 * pa_simple calls; the caller shares a State with it, sets flags under the mutex and joins the
 * thread to finish. The sink watch instead runs PulseAudio's threaded main loop, where callbacks
 * ask for the server's default sink, then for that sink's details, and compare them with the last
 * ones seen. Each of the three starts with serverAnswers() and gives nullptr when that is false.
 */
#include "platform/media/PulseAudioLink.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/LazySymbols.h"

// PulseAudio's client libraries are opened when the sound server is first asked for (the first
// sound played or recorded, the route watch of the first audio session), not at the program's
// start (see SharedLibrary.h). Missing, the server counts as not answering.
#define CC_PULSE_FUNCTIONS(X) \
    X(pa_mainloop_new) \
    X(pa_mainloop_get_api) \
    X(pa_mainloop_prepare) \
    X(pa_mainloop_poll) \
    X(pa_mainloop_dispatch) \
    X(pa_mainloop_free) \
    X(pa_context_new) \
    X(pa_context_connect) \
    X(pa_context_get_state) \
    X(pa_context_disconnect) \
    X(pa_context_unref) \
    X(pa_context_set_state_callback) \
    X(pa_context_set_subscribe_callback) \
    X(pa_context_subscribe) \
    X(pa_context_get_server_info) \
    X(pa_context_get_sink_info_by_name) \
    X(pa_operation_unref) \
    X(pa_usec_to_bytes) \
    X(pa_threaded_mainloop_new) \
    X(pa_threaded_mainloop_get_api) \
    X(pa_threaded_mainloop_start) \
    X(pa_threaded_mainloop_stop) \
    X(pa_threaded_mainloop_free) \
    X(pa_simple_new) \
    X(pa_simple_read) \
    X(pa_simple_write) \
    X(pa_simple_drain) \
    X(pa_simple_flush) \
    X(pa_simple_free)

namespace {

// Two libraries are named because the pa_simple functions live in libpulse-simple and the others
// in libpulse.
CC_LAZY_LIBRARY(PulseFunctions, pulseFunctions, pulseLibrary, "the sound server's client library (PulseAudio)",
                CC_PULSE_FUNCTIONS, "libpulse.so.0", "libpulse-simple.so.0")

}  // namespace

// From here on a plain PulseAudio name means the pointer in the table. The defines must come after
// the PulseAudio headers and the list above, which need the bare names; a macro's own name is not
// expanded again inside it, so the member name survives. A function newly used below needs an
// entry in both lists.
#define pa_mainloop_new (pulseFunctions.pa_mainloop_new)
#define pa_mainloop_get_api (pulseFunctions.pa_mainloop_get_api)
#define pa_mainloop_prepare (pulseFunctions.pa_mainloop_prepare)
#define pa_mainloop_poll (pulseFunctions.pa_mainloop_poll)
#define pa_mainloop_dispatch (pulseFunctions.pa_mainloop_dispatch)
#define pa_mainloop_free (pulseFunctions.pa_mainloop_free)
#define pa_context_new (pulseFunctions.pa_context_new)
#define pa_context_connect (pulseFunctions.pa_context_connect)
#define pa_context_get_state (pulseFunctions.pa_context_get_state)
#define pa_context_disconnect (pulseFunctions.pa_context_disconnect)
#define pa_context_unref (pulseFunctions.pa_context_unref)
#define pa_context_set_state_callback (pulseFunctions.pa_context_set_state_callback)
#define pa_context_set_subscribe_callback (pulseFunctions.pa_context_set_subscribe_callback)
#define pa_context_subscribe (pulseFunctions.pa_context_subscribe)
#define pa_context_get_server_info (pulseFunctions.pa_context_get_server_info)
#define pa_context_get_sink_info_by_name (pulseFunctions.pa_context_get_sink_info_by_name)
#define pa_operation_unref (pulseFunctions.pa_operation_unref)
#define pa_usec_to_bytes (pulseFunctions.pa_usec_to_bytes)
#define pa_threaded_mainloop_new (pulseFunctions.pa_threaded_mainloop_new)
#define pa_threaded_mainloop_get_api (pulseFunctions.pa_threaded_mainloop_get_api)
#define pa_threaded_mainloop_start (pulseFunctions.pa_threaded_mainloop_start)
#define pa_threaded_mainloop_stop (pulseFunctions.pa_threaded_mainloop_stop)
#define pa_threaded_mainloop_free (pulseFunctions.pa_threaded_mainloop_free)
#define pa_simple_new (pulseFunctions.pa_simple_new)
#define pa_simple_read (pulseFunctions.pa_simple_read)
#define pa_simple_write (pulseFunctions.pa_simple_write)
#define pa_simple_drain (pulseFunctions.pa_simple_drain)
#define pa_simple_flush (pulseFunctions.pa_simple_flush)
#define pa_simple_free (pulseFunctions.pa_simple_free)

namespace media::pulse {

namespace {

constexpr const char* kClientName = "cloud-client";

// Connects with a private main loop on the calling thread, so the caller waits until the server is
// ready, has refused or the time-out is over.
bool probeServer() {
    // Tested before the library is asked for, so the silent setting does not open it at all.
    if (const char* forced = std::getenv("CC_AUDIO_SINK"); forced && std::string(forced) == "fake") return false;
    if (!pulseLibrary().available()) return false;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kClientName);
    bool ready = false;
    // PA_CONTEXT_NOAUTOSPAWN keeps the mere question from starting a server.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // Slices of 50 ms of real time, up to the time-out.
        const int slices = static_cast<int>(kConnectTimeout / 0.05);
        for (int i = 0; i < slices; ++i) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // A failed or terminated context will not become ready, so waiting on is useless.
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (pa_mainloop_prepare(loop, 50000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) break;
        }
        pa_context_disconnect(context);
    }
    // The context works on the loop's API, so it is released before the loop is freed.
    if (context) pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

// The channel count is narrowed to 8 bits, so callers check it against PA_CHANNELS_MAX first.
// PA_SAMPLE_FLOAT32NE is the machine's own byte order, which lets float buffers go through
// unconverted.
pa_sample_spec floatSampleFormat(double sampleRate, int channels) {
    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32NE;
    format.rate = static_cast<std::uint32_t>(sampleRate);
    format.channels = static_cast<std::uint8_t>(channels);
    return format;
}

}  // namespace

// The first call does the probe and may wait for it; threads that call meanwhile wait too. The
// answer then holds for the life of the process, even if a server starts or stops later.
bool serverAnswers() {
    static const bool answers = probeServer();
    return answers;
}

// ---------------------------------------------------------------- playback

struct PlaybackStream::State {
    // Guards the queue and the two flags. The channel count is set before the thread starts and
    // stays the same, so it is read without the lock.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::vector<float>> queue;
    bool stopping = false;
    // Draining plays what is queued and then ends the thread; stopping comes before it and drops
    // the queue.
    bool draining = false;
    int channels = 1;
    std::thread thread;
};

std::unique_ptr<PlaybackStream> PlaybackStream::open(double sampleRate, int channels, const std::string& name) {
    if (!serverAnswers() || channels < 1 || channels > static_cast<int>(PA_CHANNELS_MAX)) return nullptr;
    const pa_sample_spec format = floatSampleFormat(sampleRate, channels);
    int error = 0;
    // Opened on the caller's thread so that a failure can be answered with nullptr. Afterwards
    // only the playback thread uses the connection, and it frees it.
    pa_simple* simple =
        pa_simple_new(nullptr, kClientName, PA_STREAM_PLAYBACK, nullptr, name.c_str(), &format, nullptr, nullptr, &error);
    if (!simple) return nullptr;
    std::unique_ptr<PlaybackStream> stream(new PlaybackStream());
    auto state = std::make_shared<State>();
    stream->state_ = state;
    state->channels = channels;
    state->thread = std::thread([state, simple] {
        for (;;) {
            std::vector<float> chunk;
            {
                std::unique_lock lock(state->mutex);
                // The condition is checked before sleeping as well, so a chunk queued before the
                // thread got here is not missed.
                state->wake.wait(lock, [&] { return state->stopping || state->draining || !state->queue.empty(); });
                if (state->stopping) break;
                // The wait is over and stopping is false, so an empty queue can only mean
                // draining.
                if (state->queue.empty()) {
                    int err = 0;
                    pa_simple_drain(simple, &err);
                    break;
                }
                // The chunk is taken out under the lock but written after it is released:
                // pa_simple_write blocks, and write() must be able to queue more meanwhile.
                chunk = std::move(state->queue.front());
                state->queue.pop_front();
            }
            int err = 0;
            if (pa_simple_write(simple, chunk.data(), chunk.size() * sizeof(float), &err) < 0) break;
        }
        int err = 0;
        // Throws away what the server still holds, so that stop() cuts the sound off. After a
        // drain it has already been played.
        pa_simple_flush(simple, &err);
        pa_simple_free(simple);
    });
    return stream;
}

// Stops instead of draining, so queued sound is lost unless drain() was called before.
PlaybackStream::~PlaybackStream() { stop(); }

// Counts frames, not samples: 480 frames of stereo are 960 floats. The samples are copied and the
// volume is applied to the copy, so the caller may reuse its buffer at once. After drain() or
// stop() the call does nothing.
void PlaybackStream::write(const float* frames, std::int64_t count, float volume) {
    if (!state_ || count <= 0) return;
    std::vector<float> chunk(frames, frames + count * state_->channels);
    for (auto& sample : chunk) sample *= volume;
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(std::move(chunk));
    }
    state_->wake.notify_one();
}

// Blocks until the thread has played the queue and ended. The stream cannot be used again
// afterwards, and a later stop() finds no state and returns.
void PlaybackStream::drain() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->draining = true;
    }
    state_->wake.notify_one();
    if (state_->thread.joinable()) state_->thread.join();
    state_.reset();
}

void PlaybackStream::stop() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        // Set under the lock, so the thread cannot miss it between checking its condition and
        // going to sleep.
        state_->stopping = true;
        state_->queue.clear();
    }
    state_->wake.notify_one();
    // The join comes before the state is let go, because destroying a std::thread that is still
    // joinable ends the program.
    if (state_->thread.joinable()) state_->thread.join();
    state_.reset();
}

// ---------------------------------------------------------------- capture

struct CaptureStream::State {
    // Guards only the flag. There is no condition variable, since the thread waits inside
    // pa_simple_read and looks at the flag between reads.
    std::mutex mutex;
    bool stopping = false;
    std::thread thread;
};

std::unique_ptr<CaptureStream> CaptureStream::open(double sampleRate, int channels, Chunk chunk) {
    if (!serverAnswers() || channels < 1 || channels > static_cast<int>(PA_CHANNELS_MAX)) return nullptr;
    const pa_sample_spec format = floatSampleFormat(sampleRate, channels);
    // Chunks of 20 ms, so that stop() never waits long for a read.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // The fragment size is in bytes: 20 ms of stereo floats at 48000 Hz are 960 frames of 8 bytes,
    // so 7680.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &format));
    int error = 0;
    pa_simple* simple =
        pa_simple_new(nullptr, kClientName, PA_STREAM_RECORD, nullptr, "recording", &format, nullptr, &attr, &error);
    if (!simple) return nullptr;
    std::unique_ptr<CaptureStream> stream(new CaptureStream());
    auto state = std::make_shared<State>();
    stream->state_ = state;
    // The same 20 ms in frames, with a fraction cut off: 48000 gives 960, 11025 gives 220.
    const auto frameCount = static_cast<std::size_t>(sampleRate / 50.0);
    state->thread = std::thread([state, simple, chunk = std::move(chunk), frameCount, channels] {
        std::vector<float> buffer(frameCount * static_cast<std::size_t>(channels));
        for (;;) {
            {
                // The lock is held only to look at the flag, so stop() can set it while a read is
                // under way.
                std::lock_guard lock(state->mutex);
                if (state->stopping) break;
            }
            int err = 0;
            if (pa_simple_read(simple, buffer.data(), buffer.size() * sizeof(float), &err) < 0) break;
            // Runs on the capture thread. The buffer is filled again by the next read, so the
            // callback must copy what it wants to keep, and it must not call stop(), which would
            // join the thread it runs on.
            chunk(buffer.data(), static_cast<std::int64_t>(frameCount));
        }
        pa_simple_free(simple);
    });
    return stream;
}

CaptureStream::~CaptureStream() { stop(); }

// Waits for the read and the callback in progress; once it returns, the callback is not called any
// more.
void CaptureStream::stop() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    if (state_->thread.joinable()) state_->thread.join();
    state_.reset();
}

// ---------------------------------------------------------------- the default sink

struct SinkWatch::State {
    // After the start, the last seen values are touched only by callbacks on the loop's own
    // thread, so they need no mutex.
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    Changed changed;
    bool known = false;
    std::string sink;
    bool headphones = false;
};

namespace {

// Goes by parts of the port's name: "analog-output-headphones" counts, "analog-output-speaker"
// does not.
bool isHeadphonePort(const char* name) {
    if (!name) return false;
    const std::string text(name);
    return text.find("headphone") != std::string::npos || text.find("Headphone") != std::string::npos ||
           text.find("headset") != std::string::npos;
}

void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
    // PulseAudio ends a list with an extra call that has eol set and carries no sink.
    if (eol != 0 || !info) return;
    auto* state = static_cast<SinkWatch::State*>(user);
    const bool headphones = info->active_port && isHeadphonePort(info->active_port->name);
    const std::string sink = info->name ? info->name : "";
    // The first answer only records where sound goes. Later ones are reported only when the sink
    // or the headphones differ, so an event for a mere volume change passes silently.
    if (state->known && (sink != state->sink || headphones != state->headphones)) {
        // The state still holds the old values here, and the text names the old route. Headphones
        // pulled out give 2 and "Headphones", plugged in 1 and "Speaker"; a change between two
        // sinks without headphones gives 1 and "Speaker".
        const std::int64_t reason = state->headphones && !headphones ? 2 : 1;
        state->changed(reason, state->headphones ? "Headphones" : "Speaker");
    }
    state->known = true;
    state->sink = sink;
    state->headphones = headphones;
}

// The server's answer holds only the default sink's name, so its port takes a second request. With
// no default sink the last known values stay.
void serverInfo(pa_context* context, const pa_server_info* info, void* user) {
    if (!info || !info->default_sink_name) return;
    if (pa_operation* op = pa_context_get_sink_info_by_name(context, info->default_sink_name, sinkInfo, user))
        pa_operation_unref(op);
}

void refresh(pa_context* context, void* user) {
    // Releasing the operation gives up only this reference to it; the request goes on and its
    // callback still comes.
    if (pa_operation* op = pa_context_get_server_info(context, serverInfo, user)) pa_operation_unref(op);
}

// The event's kind is ignored: each one asks for the whole state again, and sinkInfo() decides
// whether anything changed.
void subscribed(pa_context* context, pa_subscription_event_type_t, std::uint32_t, void* user) { refresh(context, user); }

void contextState(pa_context* context, void* user) {
    if (pa_context_get_state(context) != PA_CONTEXT_READY) return;
    // Set before subscribing, so that no event arrives without a receiver.
    pa_context_set_subscribe_callback(context, subscribed, user);
    // Server events cover a new default sink, sink events a new port on the same one.
    if (pa_operation* op = pa_context_subscribe(
            context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK), nullptr,
            nullptr))
        pa_operation_unref(op);
    // This first request fills in the values that later answers are compared with.
    refresh(context, user);
}

}  // namespace

// The callbacks get a bare pointer to the state, so the watch must keep the state alive until the
// loop has stopped. The changed function is called on the loop's thread and must not destroy the
// watch, because the loop cannot be stopped from its own thread.
std::unique_ptr<SinkWatch> SinkWatch::start(Changed changed) {
    if (!serverAnswers()) return nullptr;
    auto state = std::make_shared<State>();
    state->changed = std::move(changed);
    state->loop = pa_threaded_mainloop_new();
    if (!state->loop) return nullptr;
    state->context = pa_context_new(pa_threaded_mainloop_get_api(state->loop), kClientName);
    if (!state->context) {
        pa_threaded_mainloop_free(state->loop);
        return nullptr;
    }
    pa_context_set_state_callback(state->context, contextState, state.get());
    // The loop's thread starts only after the connection has been set up, so the context can be
    // used up to here without taking the loop's lock.
    if (pa_context_connect(state->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(state->loop) < 0) {
        pa_context_unref(state->context);
        pa_threaded_mainloop_free(state->loop);
        return nullptr;
    }
    std::unique_ptr<SinkWatch> watch(new SinkWatch());
    watch->state_ = state;
    return watch;
}

SinkWatch::~SinkWatch() {
    if (!state_) return;
    // Stopping comes first: it waits for the loop's thread to end, after which the context can be
    // used here without a lock. Disconnecting may still call contextState(), which returns at once
    // as the context is not ready, and the state it was given is still alive.
    pa_threaded_mainloop_stop(state_->loop);
    pa_context_disconnect(state_->context);
    pa_context_unref(state_->context);
    pa_threaded_mainloop_free(state_->loop);
}

}  // namespace media::pulse
