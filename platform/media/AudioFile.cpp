/*
 * Reads and writes sound files through libsndfile as interleaved float frames, and offers helpers
 * for mixing, rate conversion and level measurement. A reader wraps a file or a byte buffer in one
 * Source, which libsndfile reaches through callbacks, and refuses sounds outside its channel, rate
 * and duration limits before handing out a reader. A writer takes its container from the path's
 * extension and its sample encoding from the PCM format, then counts the frames written until it
 * is closed. Both check that the library is available before calling into it, because its
 * functions are resolved lazily.
 */
#include "platform/media/AudioFile.h"

#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/LazySymbols.h"

// libsndfile and libsamplerate are opened by the first sound file read or written and the first
// rate conversion, not at the program's start (see SharedLibrary.h).
#define CC_SNDFILE_FUNCTIONS(X) \
    X(sf_open_virtual)          \
    X(sf_open)                  \
    X(sf_close)                 \
    X(sf_readf_float)           \
    X(sf_writef_float)          \
    X(sf_seek)                  \
    X(sf_format_check)          \
    X(sf_write_sync)            \
    X(sf_command)
#define CC_SAMPLERATE_FUNCTIONS(X) X(src_simple)

namespace {

CC_LAZY_LIBRARY(SndfileFunctions, sndfileFunctions, sndfileLibrary, "the sound file library (libsndfile)",
                CC_SNDFILE_FUNCTIONS, "libsndfile.so.1")
CC_LAZY_LIBRARY(SamplerateFunctions, samplerateFunctions, samplerateLibrary,
                "the sample rate converter (libsamplerate)", CC_SAMPLERATE_FUNCTIONS, "libsamplerate.so.0")

}  // namespace

// From here on the plain library names go through the lazily filled tables. These defines must
// stay below the function lists and the library header, which need the names unreplaced.
#define sf_open_virtual (sndfileFunctions.sf_open_virtual)
#define sf_open (sndfileFunctions.sf_open)
#define sf_close (sndfileFunctions.sf_close)
#define sf_readf_float (sndfileFunctions.sf_readf_float)
#define sf_writef_float (sndfileFunctions.sf_writef_float)
#define sf_seek (sndfileFunctions.sf_seek)
#define sf_format_check (sndfileFunctions.sf_format_check)
#define sf_write_sync (sndfileFunctions.sf_write_sync)
#define sf_command (sndfileFunctions.sf_command)
#define src_simple (samplerateFunctions.src_simple)

namespace media {

// What libsndfile reads through: a file descriptor or bytes, with the size fixed at opening.
struct AudioFileReader::Source {
    // A descriptor of zero or more selects file reading; -1 means that bytes holds the data. The
    // Source owns the descriptor and closes it.
    int fd = -1;
    std::vector<std::uint8_t> bytes;
    sf_count_t size = 0;
    sf_count_t position = 0;

    ~Source() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

using Source = AudioFileReader::Source;

sf_count_t sourceLength(void* user) { return static_cast<Source*>(user)->size; }

// SEEK_SET keeps the base at 0. With a size of 100, an offset of -10 from SEEK_END lands on 90. A
// target before the start returns -1 and leaves the position as it was.
sf_count_t sourceSeek(sf_count_t offset, int whence, void* user) {
    auto* source = static_cast<Source*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = source->position;
    if (whence == SEEK_END) base = source->size;
    const sf_count_t target = base + offset;
    if (target < 0) return -1;
    // Past the end is allowed (as lseek); reads there answer nothing.
    source->position = target;
    return target;
}

// Reads are cut to the size fixed at opening: at position 90 of 100, a request for 64 bytes gives
// 10, even if the file has grown since.
sf_count_t sourceRead(void* out, sf_count_t count, void* user) {
    auto* source = static_cast<Source*>(user);
    if (count <= 0 || source->position >= source->size) return 0;
    const sf_count_t n = std::min(count, source->size - source->position);
    sf_count_t got = 0;
    if (source->fd >= 0) {
        // pread may return fewer bytes than asked, so the loop continues until n is reached. An
        // error or an early end stops it, and the bytes already read still count.
        while (got < n) {
            const ssize_t r = ::pread(source->fd, static_cast<char*>(out) + got, static_cast<size_t>(n - got),
                                      static_cast<off_t>(source->position + got));
            if (r <= 0) break;
            got += r;
        }
    } else {
        std::memcpy(out, source->bytes.data() + source->position, static_cast<size_t>(n));
        got = n;
    }
    source->position += got;
    return got;
}

// Fills the write slot of the callback table; the virtual file is opened for reading only.
sf_count_t sourceWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t sourceTell(void* user) { return static_cast<Source*>(user)->position; }

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::string& path, std::string* error) {
    auto source = std::make_unique<Source>();
    source->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Only regular files pass, since the reader needs a fixed size and random access. On refusal
    // the Source's destructor closes the descriptor if it was opened.
    if (source->fd < 0 || ::fstat(source->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        setError(error, "The file cannot be read.");
        return nullptr;
    }
    source->size = info.st_size;
    return openSource(std::move(source), error);
}

std::unique_ptr<AudioFileReader> AudioFileReader::openBytes(std::vector<std::uint8_t> bytes, std::string* error) {
    auto source = std::make_unique<Source>();
    source->size = static_cast<sf_count_t>(bytes.size());
    source->bytes = std::move(bytes);
    return openSource(std::move(source), error);
}

// Takes over the Source for both ways of opening. libsndfile keeps the raw pointer given here, so
// the Source must stay at the same address and outlive the SNDFILE handle.
std::unique_ptr<AudioFileReader> AudioFileReader::openSource(std::unique_ptr<Source> source, std::string* error) {
    if (!sndfileLibrary().available()) {
        setError(error, "The file is not a sound this player reads.");
        return nullptr;
    }
    SF_VIRTUAL_IO io{sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, source.get());
    if (!file) {
        setError(error, "The file is not a sound this player reads.");
        return nullptr;
    }
    // The rate is checked before the duration, which is compared in frames: the limit in seconds
    // times the rate. Using double keeps a huge frame count from overflowing the comparison.
    std::string refusal;
    if (info.channels < 1 || info.channels > kMaxChannels) {
        refusal = "The sound has " + std::to_string(info.channels) + " channels; at most " +
                  std::to_string(kMaxChannels) + " are read.";
    } else if (info.samplerate <= 0 || info.samplerate > kMaxSampleRate) {
        refusal = "The sound's rate of " + std::to_string(info.samplerate) + " Hz is out of bounds.";
    } else if (info.frames < 0 || static_cast<double>(info.frames) > kMaxDuration * info.samplerate) {
        refusal = "The sound is longer than the player reads.";
    }
    if (!refusal.empty()) {
        // Closed while the Source still exists, because the handle refers to it.
        sf_close(file);
        setError(error, refusal);
        return nullptr;
    }
    std::unique_ptr<AudioFileReader> reader(new AudioFileReader());
    // Moving the unique_ptr changes the owner but not the Source's address, so the callbacks'
    // pointer stays valid.
    reader->source_ = std::move(source);
    reader->file_ = file;
    reader->sampleRate_ = info.samplerate;
    reader->channels_ = info.channels;
    reader->frames_ = info.frames;
    reader->format_ = info.format;
    return reader;
}

AudioFileReader::~AudioFileReader() {
    // The destructor body runs before the members are destroyed, so source_ is still there while
    // libsndfile closes.
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

// Counts are in frames, not samples: 1024 frames of a two-channel sound need room for 2048 floats.
// Fewer frames than asked can come back near the end, and an error reads as 0.
std::int64_t AudioFileReader::read(float* out, std::int64_t count) {
    if (count <= 0) return 0;
    const sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(file_), out, count);
    return got < 0 ? 0 : got;
}

bool AudioFileReader::seek(std::int64_t frame) {
    // A position outside the sound is clamped rather than refused; frames_ itself is allowed and
    // means the end.
    frame = std::clamp<std::int64_t>(frame, 0, frames_);
    return sf_seek(static_cast<SNDFILE*>(file_), frame, SEEK_SET) == frame;
}

// Returns 0 when the extension is missing or not known, which create() treats as a refusal. Case
// does not matter, so "take.WAV" is a WAV.
int containerForPath(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "/a.b/take" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    std::string ext = path.substr(dot + 1);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "caf") return SF_FORMAT_CAF;
    if (ext == "wav") return SF_FORMAT_WAV;
    if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF;
    return 0;
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(const std::string& path, const PcmFormat& format,
                                                         std::string* error) {
    if (!sndfileLibrary().available()) {
        setError(error, "The recording file cannot be written.");
        return nullptr;
    }
    const int container = containerForPath(path);
    int subtype = 0;
    if (format.isFloat) {
        // Float samples come in 32 or 64 bits; another depth leaves subtype 0 and is refused
        // below.
        subtype = format.bitDepth == 64 ? SF_FORMAT_DOUBLE : format.bitDepth == 32 ? SF_FORMAT_FLOAT : 0;
    } else {
        switch (format.bitDepth) {
            // WAV stores 8-bit samples unsigned, while the other containers here use signed ones.
            case 8: subtype = container == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8; break;
            case 16: subtype = SF_FORMAT_PCM_16; break;
            case 24: subtype = SF_FORMAT_PCM_24; break;
            case 32: subtype = SF_FORMAT_PCM_32; break;
            default: break;
        }
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(format.sampleRate));
    info.channels = format.channels;
    info.format = container | subtype | (format.bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
    // All format checks come before sf_open, because opening for writing truncates an existing
    // file; a refused format leaves that file untouched. sf_format_check comes last and judges
    // whether container, encoding and byte order go together.
    if (!container || !subtype || format.channels < 1 || format.channels > AudioFileReader::kMaxChannels ||
        info.samplerate <= 0 || info.samplerate > AudioFileReader::kMaxSampleRate || !sf_format_check(&info)) {
        setError(error, "The recording format is not one this file holds.");
        return nullptr;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        setError(error, "The recording file cannot be written.");
        return nullptr;
    }
    // The header follows every write: a recording whose process is killed (or loses power)
    // before it is closed keeps the length it reached, instead of a header that says it is empty.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    std::unique_ptr<AudioFileWriter> writer(new AudioFileWriter());
    writer->file_ = file;
    writer->channels_ = format.channels;
    return writer;
}

AudioFileWriter::~AudioFileWriter() { close(); }

// Returns true only if every frame was taken. After a short write the frames that did go in are
// still added to written_, and a closed writer returns false.
bool AudioFileWriter::write(const float* frames, std::int64_t count) {
    if (!file_) return false;
    if (count <= 0) return true;
    const sf_count_t put = sf_writef_float(static_cast<SNDFILE*>(file_), frames, count);
    if (put > 0) written_ += put;
    return put == count;
}

void AudioFileWriter::close() {
    // Clearing file_ makes a second call harmless, so the destructor can call this after an
    // explicit close.
    if (!file_) return;
    // The recording reaches the disk before it is closed: it is handed over (moved and queued)
    // right after, and a power cut must not leave a queued recording short.
    sf_write_sync(static_cast<SNDFILE*>(file_));
    sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
}

std::vector<float> mixToMono(const std::vector<float>& interleaved, int channels) {
    if (channels <= 1) return interleaved;
    std::vector<float> mono(interleaved.size() / static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += interleaved[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        mono[i] = sum / static_cast<float>(channels);
    }
    return mono;
}

// Converts one channel, so interleaved sound must be mixed down first. Input at the wanted rate is
// returned as it is; an empty result for non-empty input tells the caller that the converter was
// unavailable or failed.
std::vector<float> convertRate(const std::vector<float>& mono, double fromRate, double toRate) {
    if (mono.empty() || fromRate == toRate) return mono;
    if (!samplerateLibrary().available()) return {};
    const double ratio = toRate / fromRate;
    // The extra 16 frames give the converter room beyond the rounded-up length: 100 samples from
    // 8000 to 16000 Hz get a buffer of 216 and a final length of 200.
    std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(mono.size()) * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = mono.data();
    data.input_frames = static_cast<long>(mono.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1) != 0) return {};
    // The converter may leave the last few frames out; the length follows the duration (a file
    // looped as the microphone keeps its period).
    const auto length = static_cast<std::size_t>(std::llround(static_cast<double>(mono.size()) * ratio));
    out.resize(std::max(length, static_cast<std::size_t>(data.output_frames_gen)), 0.0f);
    // Surplus frames are cut here. If 200 are due and only 197 were made, the last 3 keep the
    // zeros the vector was created with.
    out.resize(length);
    return out;
}

// Measures the root mean square and the largest magnitude, both in decibels relative to an
// amplitude of 1.0. Without samples the levels keep their defaults.
PowerLevels powerLevels(const float* samples, std::size_t count) {
    PowerLevels levels;
    if (!samples || count == 0) return levels;
    // Summed in double so that small squares are not lost against a large total in a long block.
    double sumSquares = 0;
    float peak = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::fabs(samples[i]);
        sumSquares += static_cast<double>(v) * v;
        peak = std::max(peak, v);
    }
    const auto toDecibels = [](double amplitude) {
        // The floor is -160 dB, which is what an amplitude of 1e-8 gives, and it keeps log10 away
        // from zero. An amplitude of 1.0 gives 0 dB and 0.5 about -6; values above 1.0 come out
        // positive.
        return amplitude <= 1e-8 ? -160.0f : static_cast<float>(std::max(-160.0, 20.0 * std::log10(amplitude)));
    };
    levels.average = toDecibels(std::sqrt(sumSquares / static_cast<double>(count)));
    levels.peak = toDecibels(peak);
    return levels;
}

}  // namespace media
