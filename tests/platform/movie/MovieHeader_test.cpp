// A movie's duration from its "moov"/"mvhd" boxes, in memory and from a file, and the damaged
// containers that give none.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/media/MovieHeader.h"
#include "tests/support/TempDir.h"

namespace {

// Most significant byte first, as the container stores its numbers: 600 is 0x258 and gives 00 00
// 02 58. The braced list keeps zero bytes, which a C string would end at.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// The size field counts its own eight header bytes, so an empty payload gives 8. The type must be
// four characters long.
std::string box(const std::string& type, const std::string& payload) {
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}
std::string mvhd0(std::uint32_t scale, std::uint32_t duration) {
    // Version and flags, two 32-bit times, scale and duration, then padding: 100 bytes of payload,
    // 108 with the header.
    return box("mvhd", std::string(4, '\0') + be32(1) + be32(2) + be32(scale) + be32(duration) + std::string(80, '\0'));
}
std::string mvhd1(std::uint32_t scale, std::uint64_t duration) {
    // The explicit length 4 keeps the zeros after the version byte. Version 1 has 64-bit times,
    // hence 16 bytes, and its duration goes high word first.
    return box("mvhd", std::string("\x01\0\0\0", 4) + std::string(16, '\0') + be32(scale) +
                           be32(static_cast<std::uint32_t>(duration >> 32)) + be32(static_cast<std::uint32_t>(duration)) +
                           std::string(80, '\0'));
}
ns::Data bytes(const std::string& s) { return ns::Data(s.begin(), s.end()); }

TEST(MovieHeaderTest, TheDurationComesFromMvhdWhereverMoovIs) {
    const std::string ftyp = box("ftyp", "qt  \0\0\0\0qt  ");
    const std::string mdat = box("mdat", std::string(1000, 'x'));
    struct Case {
        const char* name;
        std::string movie;
        // Duration divided by scale, such as 1800 / 600 = 3. In the last case a size of 1 means
        // that a 64-bit size follows the type; 16 covers just that longer header.
        double seconds;
    } cases[] = {
        {"moov first", ftyp + box("moov", mvhd0(600, 1800)) + mdat, 3.0},
        {"moov after the media", ftyp + mdat + box("moov", box("udta", "") + mvhd0(1000, 2500)), 2.5},
        {"version 1, 64-bit duration", ftyp + box("moov", mvhd1(90000, 450000)), 5.0},
        {"a 64-bit box size", ftyp + be32(1) + "wide" + be32(0) + be32(16) + box("moov", mvhd0(10, 70)), 7.0},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = media::readMovieHeader(bytes(c.movie));
        ASSERT_TRUE(header);
        EXPECT_DOUBLE_EQ(header->seconds(), c.seconds);
        const auto path = (dir / "movie.mov").string();
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // they are read back.
        std::ofstream(path, std::ios::binary) << c.movie;
        auto fromFile = media::readMovieHeaderOfFile(path);
        ASSERT_TRUE(fromFile);
        EXPECT_DOUBLE_EQ(fromFile->seconds(), c.seconds);
    }
}

TEST(MovieHeaderTest, DamagedContainersGiveNoDuration) {
    // 116 bytes whole. Cut by 20 it still holds the duration, but its size field promises more
    // than is there.
    const std::string moov = box("moov", mvhd0(600, 1800));
    struct Case {
        const char* name;
        std::string movie;
    } cases[] = {
        {"empty", ""},
        {"no moov", box("ftyp", "isom") + box("mdat", "abc")},
        {"moov without mvhd", box("moov", box("trak", ""))},
        {"a box larger than the data", be32(5000) + "ftyp" + moov},
        {"a box smaller than its header", be32(4) + "ftyp" + moov},
        {"mvhd cut short", box("moov", box("mvhd", std::string(10, '\0')))},
        {"unknown mvhd version", box("moov", box("mvhd", std::string("\x07", 1) + std::string(100, '\0')))},
        {"moov cut off", moov.substr(0, moov.size() - 20)},
    };
    for (const auto& c : cases) EXPECT_FALSE(media::readMovieHeader(bytes(c.movie))) << c.name;
    EXPECT_FALSE(media::readMovieHeaderOfFile("/nonexistent/movie.mov"));
}

}  // namespace
