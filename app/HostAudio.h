#pragma once
// HostAudio: what cloud-client's options set up in the audio layer before the application
// starts: the recorder's microphone (--microphone FILE: that sound file, checked now; else the
// desktop's default source) and the route monitor that follows the desktop's default output (headphones unplugged).
//
// Main thread, once at start-up.

#include <optional>
#include <string>

namespace host {

struct HostOptions;

// nullopt when set up; else what is wrong (a microphone file that cannot serve), for the user.
std::optional<std::string> applyAudioOptions(const HostOptions& options);

}  // namespace host
