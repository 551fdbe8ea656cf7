// A sound file as the recording player opens it (any bytes, read through the reader's bounded
// virtual I/O): no reader, or one within the layer's bounds whose frames read back no more than
// it claims and which seeks back to its start, without a crash.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/media/AudioFile.h"

CC_FUZZ_TARGET(audio_file) {
    auto reader = media::AudioFileReader::openBytes(std::vector<std::uint8_t>(data, data + size));
    if (!reader) return 0;
    using Reader = media::AudioFileReader;
    FUZZ_CHECK(reader->channels() >= 1 && reader->channels() <= Reader::kMaxChannels, "channels out of bounds");
    FUZZ_CHECK(reader->sampleRate() > 0 && reader->sampleRate() <= Reader::kMaxSampleRate, "a rate out of bounds");
    FUZZ_CHECK(reader->frames() >= 0 && reader->duration() <= Reader::kMaxDuration, "a length out of bounds");
    // Reads at most 64 Ki frames in chunks, as the player's refresh does.
    constexpr std::int64_t kChunk = 4096;
    std::vector<float> samples(static_cast<std::size_t>(kChunk) * static_cast<std::size_t>(reader->channels()));
    std::int64_t total = 0;
    for (int i = 0; i < 16; ++i) {
        const std::int64_t got = reader->read(samples.data(), kChunk);
        FUZZ_CHECK(got >= 0 && got <= kChunk, "a read beyond the chunk asked for");
        total += got;
        if (got < kChunk) break;
    }
    FUZZ_CHECK(total <= reader->frames(), "more frames read than the file claims");
    reader->seek(0);
    return 0;
}
