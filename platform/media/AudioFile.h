#pragma once
// media::AudioFileReader and media::AudioFileWriter: sound files through libsndfile (CAF, WAV,
// AIFF and the other containers it reads), the files of the audio recorder and player.
//
// The reader opens a file, or bytes in memory, through libsndfile's virtual I/O: every read is
// bounded by the size taken when the file was opened, so a file that claims more than it holds
// reads short instead of past its end. A file outside the layer's bounds (no channel or more
// than kMaxChannels, a rate of 0 or above kMaxSampleRate, more frames than kMaxDuration seconds)
// gives no reader. Samples come as interleaved floats (-1 ... 1).
//
// The writer picks the container by the file's extension (".caf", ".wav", ".aif"/".aiff") and
// writes linear PCM in the format of its settings; it replaces what the file held.
//
// Threads: one reader or writer is used by one thread at a time. Owned by std::unique_ptr.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {

// Linear PCM, as the recorder's settings give it.
struct PcmFormat {
    double sampleRate = 44100.0;
    int channels = 1;
    int bitDepth = 16;
    bool bigEndian = false;
    bool isFloat = false;
};

class AudioFileReader {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr double kMaxSampleRate = 384000.0;
    static constexpr double kMaxDuration = 24.0 * 3600.0;

    // nullptr when the file cannot be opened or is not a sound libsndfile reads (the reason in
    // *error when given).
    static std::unique_ptr<AudioFileReader> open(const std::string& path, std::string* error = nullptr);
    static std::unique_ptr<AudioFileReader> openBytes(std::vector<std::uint8_t> bytes, std::string* error = nullptr);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    double sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    std::int64_t frames() const { return frames_; }
    double duration() const { return sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0.0; }
    // libsndfile's format word (container | sample format | byte order).
    int format() const { return format_; }

    // Reads up to `count` frames into `out` (count * channels floats); answers the frames read,
    // fewer at the end of the file or when its data is damaged.
    std::int64_t read(float* out, std::int64_t count);
    bool seek(std::int64_t frame);

    struct Source;

private:
    AudioFileReader() = default;
    static std::unique_ptr<AudioFileReader> openSource(std::unique_ptr<Source> source, std::string* error);

    std::unique_ptr<Source> source_;
    void* file_ = nullptr;  // SNDFILE*
    double sampleRate_ = 0;
    int channels_ = 0;
    std::int64_t frames_ = 0;
    int format_ = 0;
};

class AudioFileWriter {
public:
    // nullptr when the extension names no container we write, the format is not one it holds,
    // or the file cannot be written.
    static std::unique_ptr<AudioFileWriter> create(const std::string& path, const PcmFormat& format,
                                                   std::string* error = nullptr);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Writes interleaved frames; false when the file refused them.
    bool write(const float* frames, std::int64_t count);
    // Finishes the file (its header); later writes fail.
    void close();
    std::int64_t framesWritten() const { return written_; }

private:
    AudioFileWriter() = default;
    void* file_ = nullptr;  // SNDFILE*
    int channels_ = 1;
    std::int64_t written_ = 0;
};

// The libsndfile container of a file name by its extension (0 when none we write).
int containerForPath(const std::string& path);

// Interleaved frames of `channels` mixed to one channel.
std::vector<float> mixToMono(const std::vector<float>& interleaved, int channels);

// Converts mono samples from one rate to another (libsamplerate); the input when the rates are
// equal. Empty when the conversion fails.
std::vector<float> convertRate(const std::vector<float>& mono, double fromRate, double toRate);

// Average and peak power in decibels (-160 for silence ... 0 for full scale) of samples.
struct PowerLevels {
    float average = -160.0f;
    float peak = -160.0f;
};
PowerLevels powerLevels(const float* samples, std::size_t count);

}  // namespace media
