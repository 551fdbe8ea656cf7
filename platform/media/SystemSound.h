#pragma once
// media::SystemSound: the short system sounds the recorder plays, 1113 (recording begins) and
// 1114 (recording ends). The layer makes each as a short tone (rising for the beginning,
// falling for the end) and plays it through the desktop's output when a server answers; on the
// paced sink it is only recorded. Every play is recorded, with the session category it was
// played in, so that tests can check which sounds played, in what order and how.
//
// Threads: any thread; the record has its own lock.

#include <cstdint>
#include <vector>

#include "platform/media/AudioSession.h"

namespace media {

inline constexpr std::uint32_t kSystemSoundBeginRecording = 1113;
inline constexpr std::uint32_t kSystemSoundEndRecording = 1114;

struct PlayedSystemSound {
    std::uint32_t soundID = 0;
    AudioSessionCategory category = AudioSessionCategory::SoloAmbient;
    double time = 0;  // platform clock
    bool operator==(const PlayedSystemSound&) const = default;
};

class SystemSound {
public:
    SystemSound() = delete;
    static void play(std::uint32_t soundID);
    // The tone of a sound (mono floats at kToneRate); empty for a sound the layer does not know.
    static std::vector<float> tone(std::uint32_t soundID);
    static constexpr double kToneRate = 44100.0;

    static std::vector<PlayedSystemSound> played();
    static std::vector<PlayedSystemSound> takePlayed();
};

}  // namespace media
