// The server's thumbnails of stored pictures: each kind scaled to fit the box asked for, its
// sides in proportion, as a JPEG; files that are no picture, or claim a huge one, give nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/TempDir.h"
#include "tools/emulator/PictureFiles.h"
#include "tools/emulator/PictureThumbnails.h"

namespace {

namespace files = emu::picturefiles;

std::uint32_t stripes(int x, int, int) { return x % 20 < 10 ? 0xC04030 : 0x3050C0; }

// The width and height of a baseline or progressive JPEG's frame header.
std::optional<std::pair<int, int>> jpegSize(const std::string& jpeg) {
    if (jpeg.size() < 4 || jpeg.compare(0, 2, "\xFF\xD8") != 0) return std::nullopt;
    std::size_t at = 2;
    while (at + 9 < jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(jpeg[i]); };
        const std::size_t length = (byte(at + 2) << 8) | byte(at + 3);
        if (marker == 0xC0 || marker == 0xC2)
            return std::pair((byte(at + 7) << 8) | byte(at + 8), (byte(at + 5) << 8) | byte(at + 6));
        at += 2 + length;
    }
    return std::nullopt;
}

TEST(PictureThumbnails, EveryKindIsScaledIntoTheBox) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        std::pair<int, int> expected;
    } cases[] = {
        {"wide.jpg", emu::thumbnails::encodedPicture(300, 200, stripes, "jpeg"), {100, 67}},
        {"tall.png", emu::thumbnails::encodedPicture(200, 300, stripes, "png"), {67, 100}},
        {"anim.gif", files::gif(300, 150, 2, stripes), {100, 50}},
        {"scan.bmp", files::bmp(120, 120, stripes), {100, 100}},
        {"scan.tif", files::tiff(40, 20, stripes), {100, 50}},  // a small picture grows to the box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.bytes);
        const auto path = (dir.path() / c.name).string();
        std::ofstream(path, std::ios::binary) << *c.bytes;
        const auto thumbnail = emu::thumbnails::scaledPictureJpeg(path, 100, 100);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(jpegSize(*thumbnail), c.expected);
    }
}

// A GIF is read to the end of its first frame alone: a later frame that claims 65,535 x 65,535
// pixels (or any damage past the first frame) is never decoded.
TEST(PictureThumbnails, AGifGivesItsFirstFrameAlone) {
    testsupport::TempDir dir;
    std::string gif = files::gif(300, 150, 2, stripes);
    const std::size_t second = gif.rfind(std::string("\x21\xF9\x04", 3)) + 8;
    ASSERT_EQ(gif[second], ',');
    for (std::size_t at : {second + 5, second + 7}) gif[at] = gif[at + 1] = '\xFF';
    const auto path = (dir.path() / "later-frame.gif").string();
    std::ofstream(path, std::ios::binary) << gif;
    const auto thumbnail = emu::thumbnails::scaledPictureJpeg(path, 100, 100);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(jpegSize(*thumbnail), std::pair(100, 50));
}

TEST(PictureThumbnails, NoPictureNoThumbnail) {
    testsupport::TempDir dir;
    std::string huge = files::gif(2, 2, 1, stripes);
    // The screen and the frame claim 65,535 x 65,535.
    const std::size_t frame = huge.find(',', 13 + 3 * 128);
    for (std::size_t at : {std::size_t{6}, std::size_t{8}, frame + 5, frame + 7}) huge[at] = huge[at + 1] = '\xFF';
    const std::pair<const char*, std::string> cases[] = {
        {"notes.txt", "plain text"},
        {"empty.jpg", ""},
        {"huge.gif", huge},
        {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>"},
    };
    for (const auto& [name, bytes] : cases) {
        const auto path = (dir.path() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_FALSE(emu::thumbnails::scaledPictureJpeg(path, 100, 100)) << name;
    }
    EXPECT_FALSE(emu::thumbnails::scaledPictureJpeg((dir.path() / "missing.png").string(), 100, 100));
}

}  // namespace
