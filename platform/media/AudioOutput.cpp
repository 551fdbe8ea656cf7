/*
 * The paced sink is chosen by CC_AUDIO_SINK being exactly "fake", without asking the server, or by
 * no server answering.
 */
#include "platform/media/AudioOutput.h"

#include <cstdlib>
#include <string>

#include "platform/media/PulseAudioLink.h"

namespace media {

bool audioOutputIsPaced() {
    if (const char* forced = std::getenv("CC_AUDIO_SINK"); forced && std::string(forced) == "fake") return true;
    return !pulse::serverAnswers();
}

}  // namespace media
