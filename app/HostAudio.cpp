#include "app/HostAudio.h"

#include "app/HostOptions.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"

namespace host {

std::optional<std::string> applyAudioOptions(const HostOptions& options) {
    if (options.microphonePath) {
        if (auto refusal = media::AudioRecorder::useMicrophoneFile(*options.microphonePath)) return refusal;
    } else {
        media::AudioRecorder::useDesktopMicrophone();
    }
    auto& session = media::AudioSession::sharedInstance();
    const std::string answer = options.microphonePermission.value_or("allow");
    session.setPermissionAnswer(answer == "ask"     ? media::PermissionAnswer::Ask
                                : answer == "deny"  ? media::PermissionAnswer::Deny
                                : answer == "restricted" ? media::PermissionAnswer::Restricted
                                                         : media::PermissionAnswer::Allow);
    session.startRouteMonitor();
    return std::nullopt;
}

}  // namespace host
