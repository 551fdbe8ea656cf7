#pragma once
// media::AudioSession: the one audio session of the process. It holds the category (solo
// ambient, play and record, playback) and whether it is active, the microphone permission, and
// posts the route-change notification.
//
// Route changes: AudioSessionRouteChangeNotification, userInfo a dictionary with the reason
// (kRouteChangeReasonKey, an integer: 1 a new device, 2 the old device went away) and the
// previous route's output port types (kRouteChangePreviousOutputsKey, an array of texts such as
// "Headphones"). The host starts the route monitor, which follows PulseAudio's default sink on
// PulseAudio's own thread and posts each change on the main thread (through the main queue);
// tests post with postRouteChange() from whatever thread they like. Observers that touch the
// screen hop to the main thread themselves.
//
// The microphone permission: the answer the host was given (--microphone-permission: ask,
// allow, deny, restricted). "ask" asks once through the prompt the application installs (none
// installed: refused) and remembers the answer for the process; "restricted" is a refusal.
//
// Errors of category and activation are not reported: the calls answer true.
//
// Threads: any thread; the state is guarded by the session's lock, which is never held while a
// notification is posted or a prompt runs.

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

enum class RecordPermission { Undetermined, Denied, Granted };
// How the host answers the microphone permission.
enum class PermissionAnswer { Ask, Allow, Deny, Restricted };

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

    // --- the microphone permission ---
    using PermissionBlock = std::function<void(bool granted)>;
    // Shows the question and calls back with the user's answer (on the main thread).
    using PermissionPrompt = std::function<void(PermissionBlock answer)>;
    void setPermissionAnswer(PermissionAnswer answer);
    PermissionAnswer permissionAnswer() const;
    void setPermissionPrompt(PermissionPrompt prompt);
    RecordPermission recordPermission() const;
    // Answers at once when decided; with "ask" the first request runs the prompt.
    void requestRecordPermission(PermissionBlock block);

    // Back to a fresh session: solo ambient, inactive, permission "allow", no prompt (tests).
    void reset();

    AudioSession();
    ~AudioSession();
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

private:
    mutable std::mutex mutex_;
    AudioSessionCategory category_ = AudioSessionCategory::SoloAmbient;
    bool active_ = false;
    PermissionAnswer answer_ = PermissionAnswer::Allow;
    RecordPermission asked_ = RecordPermission::Undetermined;
    PermissionPrompt prompt_;
    std::unique_ptr<pulse::SinkWatch> monitor_;
    bool monitorWanted_ = false;
    // Starts the watch when it is wanted and not running; mutex_ held.
    void startWantedRouteMonitor();
};

const char* categoryName(AudioSessionCategory category);

}  // namespace media
