#include "tools/emulator/DemoDayFiles.h"

#include <array>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace emu {

namespace {

void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putBigEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t crc32(const std::string& data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void pngChunk(std::string& png, const char* type, const std::string& data) {
    putBigEndian(png, data.size(), 4);
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    putBigEndian(png, crc32(typed), 4);
}

}  // namespace

std::string demoPicturePng() {
    constexpr int width = 64;
    constexpr int height = 48;
    // Rows of RGB pixels, each with filter byte 0: a sky over a green hill and a sun.
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            const double hill = 34 - 8 * std::sin(x / 10.0);
            const double sun = std::hypot(x - 48, y - 12);
            unsigned char r = 120, g = 180, b = 235;
            if (sun < 7) {
                r = 255, g = 210, b = 60;
            } else if (y > hill) {
                r = 70, g = 150, b = 70;
            }
            raw += static_cast<char>(r);
            raw += static_cast<char>(g);
            raw += static_cast<char>(b);
        }
    }
    // A zlib stream of stored (uncompressed) blocks.
    std::string z = "\x78\x01";
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z += static_cast<char>(at + n == raw.size() ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>((n >> 8) & 0xFF);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
        at += n;
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(z, (static_cast<std::uint64_t>(b) << 16) | a, 4);
    std::string header;
    putBigEndian(header, width, 4);
    putBigEndian(header, height, 4);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    pngChunk(png, "IHDR", header);
    pngChunk(png, "IDAT", z);
    pngChunk(png, "IEND", "");
    return png;
}

static std::vector<std::int16_t> demoVoiceSamples(int rate, double seconds) {
    // A low voice: a 150 Hz fundamental with falling overtones, its pitch gliding a little and
    // its loudness rising and falling like syllables, with short pauses between them.
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<std::int16_t> samples(frames);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double pitch = 150.0 + 25.0 * std::sin(2 * M_PI * 0.7 * t);
        phase += 2 * M_PI * pitch / rate;
        double v = 0;
        for (int k = 1; k <= 6; ++k) v += std::sin(k * phase) / (k * k * 0.6 + 0.4);
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 2.5 * t));
        const double fade = std::min(1.0, std::min(t, seconds - t) / 0.05);
        samples[i] = static_cast<std::int16_t>(9000.0 * fade * syllable * v / 2.0);
    }
    return samples;
}

std::string demoRecordingCaf() {
    // As the recorder writes it: linear PCM, 8000 Hz, mono, 16-bit signed little-endian.
    constexpr int rate = 8000;
    const auto samples = demoVoiceSamples(rate, 3.0);
    std::string caf = "caff";
    putBigEndian(caf, 1, 2);  // version
    putBigEndian(caf, 0, 2);  // flags
    caf += "desc";
    putBigEndian(caf, 32, 8);
    const double sampleRate = rate;
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof sampleRate);
    std::memcpy(&bits, &sampleRate, sizeof bits);
    putBigEndian(caf, bits, 8);
    caf += "lpcm";
    putBigEndian(caf, 2, 4);  // little-endian signed integers
    putBigEndian(caf, 2, 4);  // bytes per packet
    putBigEndian(caf, 1, 4);  // frames per packet
    putBigEndian(caf, 1, 4);  // channels
    putBigEndian(caf, 16, 4);
    caf += "data";
    putBigEndian(caf, 4 + 2 * samples.size(), 8);
    putBigEndian(caf, 0, 4);  // edit count
    for (const auto sample : samples) putLittleEndian(caf, static_cast<std::uint16_t>(sample), 2);
    return caf;
}

std::string demoVoiceWav(int rate, double seconds) {
    const auto samples = demoVoiceSamples(rate, seconds);
    const std::uint64_t dataBytes = 2 * samples.size();
    std::string wav = "RIFF";
    putLittleEndian(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    putLittleEndian(wav, 16, 4);
    putLittleEndian(wav, 1, 2);  // PCM
    putLittleEndian(wav, 1, 2);  // mono
    putLittleEndian(wav, static_cast<std::uint64_t>(rate), 4);
    putLittleEndian(wav, static_cast<std::uint64_t>(rate) * 2, 4);
    putLittleEndian(wav, 2, 2);
    putLittleEndian(wav, 16, 2);
    wav += "data";
    putLittleEndian(wav, dataBytes, 4);
    for (const auto sample : samples) putLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    return wav;
}

int seedDemoDayFiles(FolderTree& tree, const UserRef& user, const std::string& day) {
    struct DayFile {
        const char* folder;
        const char* name;
        std::string content;
    };
    const DayFile files[] = {
        {"/FOLDER/Photos/", "photo.png", demoPicturePng()},
        {"/FOLDER/Memo/", "memo.txt", "Call the printer about the brochure proofs.\nBring the sales figures.\n"},
        {"/FOLDER/Recorder/", "recording.caf", demoRecordingCaf()},
    };
    int made = 0;
    for (const auto& file : files) {
        const std::string folder = file.folder + day;
        if (tree.find(user, folder)) continue;
        tree.addFile(user, folder + "/" + file.name, file.content);
        ++made;
        // The memo day also holds a memo alice keeps locked: it opens for reference only.
        if (std::string(file.name) == "memo.txt") {
            const std::string locked = folder + "/site-visit.txt";
            tree.addFile(user, locked, "Site visit with the client at 14:00.\nBring the floor plans.\n");
            tree.updateAttributes(user, locked, [](NodeAttributes& attributes) {
                attributes.lockUserId = "alice";
                attributes.lockUserName = "Alice Example";
            });
        }
    }
    return made;
}

}  // namespace emu
