#include "Classes/media/MediaModule.h"

#include "Classes/media/RecordingScreens.h"

void MediaModule::install() {
    // The recording player, the recorder's background hook and the microphone question.
    RecordingScreens::install();
}
