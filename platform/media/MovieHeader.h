#pragma once
// The duration of a QuickTime or MP4 movie from its own container header: the "mvhd" box inside
// the top-level "moov" box gives a time scale and a duration in that scale. A small bounded
// reader: boxes are walked by their sizes without reading past the data, at most kMaxBoxes boxes
// are looked at, and damaged sizes end the walk.
//
// Any thread; no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace media {

struct MovieHeader {
    std::uint32_t timeScale = 0;  // units per second
    std::uint64_t duration = 0;   // in timeScale units
    // Seconds; 0 when the time scale is 0.
    double seconds() const { return timeScale == 0 ? 0.0 : static_cast<double>(duration) / timeScale; }
};

inline constexpr std::size_t kMaxMovieBoxes = 4096;

// The header of the movie in `bytes`; nullopt when there is no readable "moov"/"mvhd".
std::optional<MovieHeader> readMovieHeader(const ns::Data& bytes);
// The same from a file, reading only the boxes' headers and the "moov" box (at most
// kMaxMoovBytes of it).
inline constexpr std::uint64_t kMaxMoovBytes = 64u << 20;
std::optional<MovieHeader> readMovieHeaderOfFile(const std::string& path);

}  // namespace media
