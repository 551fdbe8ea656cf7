#pragma once
// The audio layer's choice of output: the desktop's sound server, or the paced sink. The paced
// sink is chosen with CC_AUDIO_SINK=fake in the environment (tests and CI; the media player
// honours the same variable) or when no PulseAudio server answers. The audio player then reads
// and drops its samples in step with the platform clock, so that its position, its end and the
// screens' refresh behave alike in a window, headless and on the test clock.
//
// Threads: any thread.

namespace media {

bool audioOutputIsPaced();

}  // namespace media
