#pragma once
// Media files made for tests, benchmarks and the demo data with GStreamer's test sources: a
// QuickTime clip (motion-JPEG pictures of one colour or the colour bars, with a PCM tone) and a
// WAVE tone.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/uikit/controls/TestInput.h"

namespace mediafixtures {

struct Clip {
    double seconds = 1.0;
    int width = 320;
    int height = 180;
    int framesPerSecond = 10;
    // 0xRRGGBB of every picture; a negative value draws the colour bars, moving sideways.
    std::int64_t color = 0x00ff00;
};

// Writes the clip as a .mov file; false when it could not be made.
bool writeClip(const std::string& path, const Clip& clip);
// Writes `seconds` of a 440 Hz tone as a 16-bit mono .wav file.
bool writeTone(const std::string& path, double seconds);

// Serves the main run loop (letting clock time pass, manual or not) until `done` holds or
// `limitSeconds` of real time have passed: playback runs on GStreamer's clock, in real time.
inline bool serveMainUntil(const std::function<bool()>& done, double limitSeconds = 60) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        ui::TestInput::wait(0.005);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace mediafixtures
