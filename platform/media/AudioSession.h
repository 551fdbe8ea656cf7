#pragma once
// media::AudioSession: the one audio session of the process. It holds the category (solo
// ambient, play and record, playback) and whether it is active, and posts the route-change
// notification. The microphone permission is not kept here: it is the device permissions' (one
// store for every device, ui::CaptureDeviceAuthorization), which the recorder asks.
//
// Route changes: AudioSessionRouteChangeNotification, userInfo a dictionary with the reason
// (kRouteChangeReasonKey, an integer: 1 a new device, 2 the old device went away) and the
// previous route's output port types (kRouteChangePreviousOutputsKey, an array of texts such as
// "Headphones"). The host starts the route monitor, which follows PulseAudio's default sink on
// PulseAudio's own thread and posts each change on the main thread (through the main queue);
// tests post with postRouteChange() from whatever thread they like. Observers that touch the
// screen hop to the main thread themselves.
//
// Errors of category and activation are not reported: the calls answer true.
//
// Threads: any thread; the state is guarded by the session's lock, which is never held while a
// notification is posted.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media {

namespace pulse {
class SinkWatch;
}

enum class AudioSessionCategory { SoloAmbient, PlayAndRecord, Playback };

inline constexpr const char* AudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
inline constexpr const char* kRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";
inline constexpr const char* kRouteChangePreviousOutputsKey = "AVAudioSessionRouteChangePreviousRouteKey";
inline constexpr std::int64_t kRouteChangeReasonNewDeviceAvailable = 1;
inline constexpr std::int64_t kRouteChangeReasonOldDeviceUnavailable = 2;
inline constexpr const char* kAudioSessionPortHeadphones = "Headphones";
inline constexpr const char* kAudioSessionPortSpeaker = "Speaker";

class AudioSession {
public:
    static AudioSession& sharedInstance();

    bool setCategory(AudioSessionCategory category);
    AudioSessionCategory category() const;
    bool setActive(bool active);
    bool isActive() const;

    // Posts the route-change notification on the calling thread.
    void postRouteChange(std::int64_t reason, const std::vector<std::string>& previousOutputPortTypes);
    // Follows PulseAudio's default sink (nothing happens when no server answers) from the
    // session's first use on (the first setCategory or setActive(true)), so that a launch that
    // plays and records nothing opens no sound library; stop ends it.
    void startRouteMonitor();
    void stopRouteMonitor();

    // Back to a fresh session: solo ambient, inactive (tests).
    void reset();

    AudioSession();
    ~AudioSession();
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

private:
    mutable std::mutex mutex_;
    AudioSessionCategory category_ = AudioSessionCategory::SoloAmbient;
    bool active_ = false;
    std::unique_ptr<pulse::SinkWatch> monitor_;
    bool monitorWanted_ = false;
    // Starts the watch when it is wanted and not running; mutex_ held.
    void startWantedRouteMonitor();
};

const char* categoryName(AudioSessionCategory category);

}  // namespace media
