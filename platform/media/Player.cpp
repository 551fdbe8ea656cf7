#include "platform/media/Player.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <chrono>

#include "platform/foundation/LazySymbols.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/RunLoop.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// GStreamer is opened by the first player, not at the program's start (see SharedLibrary.h).
#define CC_GSTREAMER_FUNCTIONS(X)                                                                  \
    X(gst_init_check)                                                                              \
    X(gst_app_sink_get_type)                                                                       \
    X(gst_app_sink_pull_preroll)                                                                   \
    X(gst_app_sink_pull_sample)                                                                    \
    X(gst_app_sink_set_callbacks)                                                                  \
    X(gst_bus_set_sync_handler)                                                                    \
    X(gst_caps_from_string)                                                                        \
    X(gst_element_factory_make)                                                                    \
    X(gst_element_get_bus)                                                                         \
    X(gst_element_query_duration)                                                                  \
    X(gst_element_query_position)                                                                  \
    X(gst_element_seek_simple)                                                                     \
    X(gst_element_set_state)                                                                       \
    X(gst_filename_to_uri)                                                                         \
    X(gst_message_parse_error)                                                                     \
    X(gst_mini_object_ref)                                                                         \
    X(gst_mini_object_unref)                                                                       \
    X(gst_object_ref_sink)                                                                         \
    X(gst_object_unref)                                                                            \
    X(gst_sample_get_buffer)                                                                       \
    X(gst_sample_get_caps)                                                                         \
    X(gst_video_frame_map)                                                                         \
    X(gst_video_frame_unmap)                                                                       \
    X(gst_video_info_from_caps)

namespace {

CC_LAZY_LIBRARY(GStreamerFunctions, gstreamerFunctions, gstreamerLibrary, "the media framework (GStreamer)",
                CC_GSTREAMER_FUNCTIONS, "libgstreamer-1.0.so.0", "libgstapp-1.0.so.0", "libgstvideo-1.0.so.0")

}  // namespace

// The headers' inline functions (gst_caps_unref, gst_message_ref ...) call these two by name, here
// and in whatever else of the program uses GStreamer's headers: this program's own copies, hidden
// so that they never stand in for GStreamer's in the library or its plug-ins. An object to count
// means the library is open; available() only makes sure the table is filled.
extern "C" __attribute__((visibility("hidden"))) GstMiniObject* gst_mini_object_ref(GstMiniObject* object) {
    gstreamerLibrary().available();
    return gstreamerFunctions.gst_mini_object_ref(object);
}
extern "C" __attribute__((visibility("hidden"))) void gst_mini_object_unref(GstMiniObject* object) {
    gstreamerLibrary().available();
    gstreamerFunctions.gst_mini_object_unref(object);
}

#define gst_init_check (gstreamerFunctions.gst_init_check)
#define gst_app_sink_get_type (gstreamerFunctions.gst_app_sink_get_type)
#define gst_app_sink_pull_preroll (gstreamerFunctions.gst_app_sink_pull_preroll)
#define gst_app_sink_pull_sample (gstreamerFunctions.gst_app_sink_pull_sample)
#define gst_app_sink_set_callbacks (gstreamerFunctions.gst_app_sink_set_callbacks)
#define gst_bus_set_sync_handler (gstreamerFunctions.gst_bus_set_sync_handler)
#define gst_caps_from_string (gstreamerFunctions.gst_caps_from_string)
#define gst_element_factory_make (gstreamerFunctions.gst_element_factory_make)
#define gst_element_get_bus (gstreamerFunctions.gst_element_get_bus)
#define gst_element_query_duration (gstreamerFunctions.gst_element_query_duration)
#define gst_element_query_position (gstreamerFunctions.gst_element_query_position)
#define gst_element_seek_simple (gstreamerFunctions.gst_element_seek_simple)
#define gst_element_set_state (gstreamerFunctions.gst_element_set_state)
#define gst_filename_to_uri (gstreamerFunctions.gst_filename_to_uri)
#define gst_message_parse_error (gstreamerFunctions.gst_message_parse_error)
#define gst_object_ref_sink (gstreamerFunctions.gst_object_ref_sink)
#define gst_object_unref (gstreamerFunctions.gst_object_unref)
#define gst_sample_get_buffer (gstreamerFunctions.gst_sample_get_buffer)
#define gst_sample_get_caps (gstreamerFunctions.gst_sample_get_caps)
#define gst_video_frame_map (gstreamerFunctions.gst_video_frame_map)
#define gst_video_frame_unmap (gstreamerFunctions.gst_video_frame_unmap)
#define gst_video_info_from_caps (gstreamerFunctions.gst_video_info_from_caps)

namespace media {

// What GStreamer's threads share with the main thread: the way back to the player (weak, so a
// late message or frame finds nothing) and the frame waiting to be handed over.
struct Player::Shared {
    std::weak_ptr<Player> player;
    std::mutex lock;
    cg::BitmapRef pendingFrame;
    bool framePosted = false;
};

namespace {

bool gstreamerReady() {
    if (!gstreamerLibrary().available()) return false;
    static const bool ready = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (error) g_error_free(error);
        return ok;
    }();
    return ready;
}

// How long a file may take to become ready (its first picture and sound prepared) before it
// counts as one that cannot be played.
constexpr double kPrepareLimitSeconds = 20;

using SharedHolder = std::shared_ptr<Player::Shared>;

// GStreamer's threads (the bus's and the streaming threads) reach the player through the holders
// below: what the main thread set up before the pipeline starts (the holders, the table of
// GStreamer's functions) is theirs to read, and a holder is dropped only once no callback runs.
// GStreamer guarantees both with its own locks and atomics, inside the library, where
// ThreadSanitizer sees nothing (it is not instrumented, and its calls are ignored, see
// tests/tsan.supp): without these marks each of those hand-overs would be reported as a race.
// They mark exactly those hand-overs and nothing else; in a build without ThreadSanitizer they
// are nothing.
void handedToGStreamer([[maybe_unused]] SharedHolder* holder) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(holder);
#endif
}
// In a callback: the main thread's set-up before it, the end of the callback's use after it.
void takenFromGStreamer([[maybe_unused]] SharedHolder* holder) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(holder);
#endif
}
void givenBackToGStreamer([[maybe_unused]] SharedHolder* holder) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(holder);
#endif
}

void deleteHolder(gpointer data) {
    auto* holder = static_cast<SharedHolder*>(data);
    takenFromGStreamer(holder);
    delete holder;
}

// On a GStreamer thread: the messages the player acts on go to the main run loop.
GstBusSyncReply forwardMessage(GstBus*, GstMessage* message, gpointer data) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_DURATION_CHANGED:
        break;
    default:
        return GST_BUS_DROP;
    }
    auto* holder = static_cast<SharedHolder*>(data);
    takenFromGStreamer(holder);
    SharedHolder shared = *holder;
    givenBackToGStreamer(holder);
    gst_message_ref(message);
    ns::RunLoop::main().perform([shared, message] {
        if (auto player = shared->player.lock()) player->handleBusMessage(message);
        gst_message_unref(message);
    });
    return GST_BUS_DROP;
}

// On a streaming thread: the sample's picture as an opaque bitmap.
cg::BitmapRef bitmapOfSample(GstSample* sample) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return nullptr;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoFrame frame;
    if (!buffer || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return nullptr;
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    auto bitmap = std::make_shared<cg::Bitmap>(width, height, cg::PixelFormat::RGB24);
    const auto* source = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int sourceStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const std::size_t rowBytes = static_cast<std::size_t>(std::min(sourceStride, bitmap->stride()));
    // BGRx in memory is what the bitmap's opaque format holds on this (little-endian) machine.
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap->data() + static_cast<std::ptrdiff_t>(y) * bitmap->stride(),
                    source + static_cast<std::ptrdiff_t>(y) * sourceStride, rowBytes);
    gst_video_frame_unmap(&frame);
    return bitmap;
}

void handOver(const SharedHolder& shared, GstSample* sample) {
    if (!sample) return;
    cg::BitmapRef bitmap = bitmapOfSample(sample);
    gst_sample_unref(sample);
    if (!bitmap) return;
    std::lock_guard guard(shared->lock);
    shared->pendingFrame = std::move(bitmap);
    if (shared->framePosted) return;
    shared->framePosted = true;
    ns::RunLoop::main().perform([shared] {
        cg::BitmapRef frame;
        {
            std::lock_guard guard(shared->lock);
            frame = std::move(shared->pendingFrame);
            shared->framePosted = false;
        }
        if (auto player = shared->player.lock()) player->frameArrived(std::move(frame));
    });
}

GstFlowReturn onNewSample(GstAppSink* sink, gpointer data) {
    auto* holder = static_cast<SharedHolder*>(data);
    takenFromGStreamer(holder);
    handOver(*holder, gst_app_sink_pull_sample(sink));
    givenBackToGStreamer(holder);
    return GST_FLOW_OK;
}

GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer data) {
    auto* holder = static_cast<SharedHolder*>(data);
    takenFromGStreamer(holder);
    handOver(*holder, gst_app_sink_pull_preroll(sink));
    givenBackToGStreamer(holder);
    return GST_FLOW_OK;
}

bool hasSoundCard() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        if (entry.path().filename().string().starts_with("pcmC")) return true;
    }
    return false;
}

constexpr double kNanosecondsPerSecond = 1e9;

}  // namespace

struct Player::Impl {
    GstElement* playbin = nullptr;
    GstBus* bus = nullptr;

    ~Impl() {
        if (playbin) gst_element_set_state(playbin, GST_STATE_NULL);
        if (bus) {
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
        }
        if (playbin) gst_object_unref(playbin);
    }
};

bool Player::audioOutputIsSilent() {
    if (const char* forced = std::getenv("CC_AUDIO_SINK"); forced && std::string(forced) == "fake") return true;
    if (std::getenv("PULSE_SERVER")) return false;
    std::error_code error;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const std::filesystem::path folder(runtime);
        if (std::filesystem::exists(folder / "pulse" / "native", error) || std::filesystem::exists(folder / "pipewire-0", error))
            return false;
    }
    return !hasSoundCard();
}

std::shared_ptr<Player> Player::playerWithURL(const std::string& url) {
    std::shared_ptr<Player> player(new Player());
    player->url_ = url;
    player->shared_ = std::make_shared<Shared>();
    player->shared_->player = player;
    player->start();
    return player;
}

Player::~Player() {
    // Stops the pipeline; messages and frames still on their way find no player.
    impl_.reset();
}

void Player::start() {
    std::string path;
    if (url_.starts_with("file://")) {
        path = ns::pathOfFileURL(url_);
    } else if (url_.starts_with("/")) {
        path = url_;
    }
    if (path.empty()) {
        fail("Only files on this device can be played.");
        return;
    }
    if (!gstreamerReady()) {
        fail("The media framework could not be started.");
        return;
    }
    impl_ = std::make_unique<Impl>();
    impl_->playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* videoSink = gst_element_factory_make("appsink", nullptr);
    silentAudio_ = audioOutputIsSilent();
    GstElement* audioSink = gst_element_factory_make(silentAudio_ ? "fakesink" : "autoaudiosink", nullptr);
    if (!impl_->playbin || !videoSink || !audioSink) {
        for (GstElement* element : {impl_->playbin, videoSink, audioSink})
            if (element) gst_object_unref(gst_object_ref_sink(element));
        impl_->playbin = nullptr;
        fail("The media framework lacks the parts to play files.");
        return;
    }
    gst_object_ref_sink(impl_->playbin);
    if (silentAudio_) g_object_set(audioSink, "sync", TRUE, nullptr);

    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx,pixel-aspect-ratio=1/1");
    g_object_set(videoSink, "caps", caps, "sync", TRUE, "max-buffers", 2u, "drop", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = onNewPreroll;
    callbacks.new_sample = onNewSample;
    auto* frameHolder = new SharedHolder(shared_);
    handedToGStreamer(frameHolder);
    gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, frameHolder, deleteHolder);

    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    g_object_set(impl_->playbin, "uri", uri, "video-sink", videoSink, "audio-sink", audioSink, nullptr);
    g_free(uri);
    // No subtitles: only the file's own sound and pictures.
    gint flags = 0;
    g_object_get(impl_->playbin, "flags", &flags, nullptr);
    flags &= ~(1 << 2);  // GST_PLAY_FLAG_TEXT
    g_object_set(impl_->playbin, "flags", flags, nullptr);

    impl_->bus = gst_element_get_bus(impl_->playbin);
    auto* messageHolder = new SharedHolder(shared_);
    handedToGStreamer(messageHolder);
    gst_bus_set_sync_handler(impl_->bus, forwardMessage, messageHolder, deleteHolder);
    if (gst_element_set_state(impl_->playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        fail("The file cannot be played.");
        return;
    }
    // A file GStreamer neither reads nor refuses (a few bytes of a movie can leave it waiting for
    // more for good) fails after a while instead of leaving the screen waiting forever.
    // Real time, not the run loop's clock: the pipeline reads in real time.
    std::weak_ptr<Shared> weak = shared_;
    std::thread([weak] {
        std::this_thread::sleep_for(std::chrono::duration<double>(kPrepareLimitSeconds));
        ns::RunLoop::main().perform([weak] {
            auto shared = weak.lock();
            auto player = shared ? shared->player.lock() : nullptr;
            if (player && player->status_ == PlayerStatus::Unknown)
                player->fail("The file cannot be played: it could not be read.");
        });
    }).detach();
}

void Player::fail(const std::string& message) {
    if (status_ == PlayerStatus::Failed) return;
    error_ = message;
    playing_ = false;
    if (impl_ && impl_->playbin) gst_element_set_state(impl_->playbin, GST_STATE_NULL);
    setStatus(PlayerStatus::Failed);
}

void Player::setStatus(PlayerStatus status) {
    status_ = status;
    ns::NotificationCenter::defaultCenter().post(PlayerStatusDidChangeNotification, this);
}

void Player::handleBusMessage(GstMessage* message) {
    if (status_ == PlayerStatus::Failed) return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const std::string detail = error && error->message ? error->message : "";
        if (error) g_error_free(error);
        fail(detail.empty() ? "The file cannot be played." : "The file cannot be played: " + detail);
        break;
    }
    case GST_MESSAGE_EOS:
        atEnd_ = true;
        playing_ = false;
        lastPosition_ = duration_;
        gst_element_set_state(impl_->playbin, GST_STATE_PAUSED);
        ns::NotificationCenter::defaultCenter().post(PlayerItemDidPlayToEndTimeNotification, this);
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        if (gint64 length = 0; gst_element_query_duration(impl_->playbin, GST_FORMAT_TIME, &length) && length > 0)
            duration_ = static_cast<double>(length) / kNanosecondsPerSecond;
        break;
    case GST_MESSAGE_ASYNC_DONE:
        if (status_ != PlayerStatus::Unknown) break;
        if (gint64 length = 0; gst_element_query_duration(impl_->playbin, GST_FORMAT_TIME, &length) && length > 0)
            duration_ = static_cast<double>(length) / kNanosecondsPerSecond;
        setStatus(PlayerStatus::ReadyToPlay);
        if (pendingSeek_) {
            const double at = *pendingSeek_;
            pendingSeek_.reset();
            seekToTime(at);
        }
        applyWantedState();
        break;
    default:
        break;
    }
}

void Player::frameArrived(cg::BitmapRef frame) {
    if (!frame) return;
    presentationSize_ = cg::Size{static_cast<double>(frame->width()), static_cast<double>(frame->height())};
    frame_ = std::move(frame);
    ns::NotificationCenter::defaultCenter().post(PlayerFrameDidChangeNotification, this);
}

void Player::applyWantedState() {
    if (status_ != PlayerStatus::ReadyToPlay) return;
    gst_element_set_state(impl_->playbin, playing_ ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

void Player::play() {
    if (status_ == PlayerStatus::Failed) return;
    playing_ = true;
    if (atEnd_) seekToTime(0);
    applyWantedState();
}

void Player::pause() {
    if (status_ == PlayerStatus::Failed) return;
    playing_ = false;
    applyWantedState();
}

void Player::seekToTime(double seconds) {
    if (status_ == PlayerStatus::Failed) return;
    seconds = std::max(0.0, seconds);
    if (duration_ > 0) seconds = std::min(seconds, duration_);
    atEnd_ = false;
    if (status_ != PlayerStatus::ReadyToPlay) {
        pendingSeek_ = seconds;
        return;
    }
    lastPosition_ = seconds;
    gst_element_seek_simple(impl_->playbin, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            static_cast<gint64>(seconds * kNanosecondsPerSecond));
}

double Player::currentTime() const {
    if (status_ != PlayerStatus::ReadyToPlay || atEnd_) return lastPosition_;
    gint64 position = 0;
    if (gst_element_query_position(impl_->playbin, GST_FORMAT_TIME, &position) && position >= 0)
        lastPosition_ = static_cast<double>(position) / kNanosecondsPerSecond;
    return lastPosition_;
}

}  // namespace media
