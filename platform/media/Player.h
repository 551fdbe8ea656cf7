#pragma once
// media::Player: plays one local audio or video file (the platform's media player), over
// GStreamer's playbin.
//
// Made for a file URL ("file:///...") or a local path; anything else fails at once. Right after
// it is made the player opens the file in the background: its status is Unknown until the file
// has been read far enough to play (ReadyToPlay, with its duration and video size known) or has
// failed (Failed, with a plain error text). play() and pause() may be called at any time; a
// play() asked for before the file is ready starts once it is. At the end of the file the
// player stops (rate 0) and posts PlayerItemDidPlayToEndTimeNotification; a play() after the
// end starts from the beginning.
//
// Pictures: each video frame is converted to a bitmap on GStreamer's streaming thread and
// handed to the main thread, where currentFrame() answers the latest and
// PlayerFrameDidChangeNotification is posted (frames that come faster than the main thread
// takes them are skipped). Sound goes to the desktop's audio output, or to a silent sink that
// keeps the clock when there is none or when the environment sets CC_AUDIO_SINK=fake (tests and
// CI).
//
// Notifications (object: the player, posted on the main thread): status changes, new frames,
// the end of playback. The pipeline's messages are handed from GStreamer's threads to the main
// run loop and handled there, so every state change and every notification happens on the main
// thread.
//
// Threads: main thread only, except where said. Held by std::shared_ptr; blocks in flight hold
// it weakly, so the player is freed when its owner lets it go (the pipeline is stopped then).

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"

struct _GstMessage;

namespace media {

enum class PlayerStatus { Unknown, ReadyToPlay, Failed };

inline constexpr const char* PlayerItemDidPlayToEndTimeNotification = "PlayerItemDidPlayToEndTimeNotification";
inline constexpr const char* PlayerStatusDidChangeNotification = "PlayerStatusDidChangeNotification";
inline constexpr const char* PlayerFrameDidChangeNotification = "PlayerFrameDidChangeNotification";

class Player : public std::enable_shared_from_this<Player> {
public:
    static std::shared_ptr<Player> playerWithURL(const std::string& url);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    const std::string& url() const { return url_; }
    PlayerStatus status() const { return status_; }
    // Why the file cannot be played (Failed only).
    const std::optional<std::string>& error() const { return error_; }

    void play();
    void pause();
    // 1 while playing (or asked to play), 0 otherwise.
    double rate() const { return playing_ ? 1.0 : 0.0; }
    // Moves to the time (seconds, clamped to 0 ... duration); playback goes on as it was.
    void seekToTime(double seconds);
    // The position in seconds (0 before the file is ready).
    double currentTime() const;
    // The length in seconds (0 while unknown).
    double duration() const { return duration_; }
    // True once the end of the file was reached (until the next play or seek).
    bool isAtEnd() const { return atEnd_; }

    // The video's size in pixels (zero for sound alone or before the first frame).
    cg::Size presentationSize() const { return presentationSize_; }
    // The latest frame handed to the main thread (nullptr before the first one).
    const cg::BitmapRef& currentFrame() const { return frame_; }
    // True when sound goes to the silent sink.
    bool isAudioSilent() const { return silentAudio_; }

    // The sink chosen for sound: the environment's CC_AUDIO_SINK=fake, or no audio output on
    // this machine, give the silent one.
    static bool audioOutputIsSilent();

    // Private to the player's source (the pipeline, and what GStreamer's threads share with it,
    // and the two ways back from those threads to the main thread).
    struct Impl;
    struct Shared;
    void handleBusMessage(_GstMessage* message);
    void frameArrived(cg::BitmapRef frame);

private:
    Player() = default;
    void start();
    void fail(const std::string& message);
    void setStatus(PlayerStatus status);
    void applyWantedState();

    std::string url_;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<Shared> shared_;
    PlayerStatus status_ = PlayerStatus::Unknown;
    std::optional<std::string> error_;
    double duration_ = 0;
    mutable double lastPosition_ = 0;
    std::optional<double> pendingSeek_;
    cg::Size presentationSize_;
    cg::BitmapRef frame_;
    bool playing_ = false;
    bool atEnd_ = false;
    bool silentAudio_ = false;
};

}  // namespace media
