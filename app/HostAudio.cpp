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
    // The microphone's permission is the device permissions' (--microphone-permission, applied
    // with the other devices' by DeviceOptions).
    media::AudioSession::sharedInstance().startRouteMonitor();
    return std::nullopt;
}

}  // namespace host
