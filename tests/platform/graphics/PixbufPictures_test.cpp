// GIF, BMP and TIFF pictures through gdk-pixbuf: the loaders are installed, the pictures decode
// with their pixels (an animated GIF as its first frame), a header that claims a picture past the
// bounds is refused, and bytes of another kind never reach a loader.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodec.h"
#include "tests/support/LargestAllocation.h"
#include "tools/emulator/PictureFiles.h"

namespace {

namespace files = emu::picturefiles;
using cg::codec::PixbufKind;

ns::Data bytesOf(const std::string& s) { return ns::Data(s.begin(), s.end()); }

// Left half red, right half blue; the second frame of an animation all green.
std::uint32_t halves(int x, int, int frame) {
    if (frame > 0) return 0x00FF00;
    return x < 20 ? 0xFF0000 : 0x0000FF;
}

TEST(PixbufPictures, TheThreeLoadersAreInstalled) {
    for (PixbufKind kind : {PixbufKind::GIF, PixbufKind::BMP, PixbufKind::TIFF})
        EXPECT_TRUE(cg::codec::pixbufLoaderAvailable(kind)) << static_cast<int>(kind);
}

TEST(PixbufPictures, DecodeWithTheirPixels) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"GIF", files::gif(40, 30, 1, halves)},
        {"animated GIF, first frame", files::gif(40, 30, 2, halves)},
        {"BMP", files::bmp(40, 30, halves)},
        {"TIFF", files::tiff(40, 30, halves)},
    };
    for (const auto& c : cases) {
        const auto image = ui::Image::fromData(bytesOf(c.bytes));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->pixelWidth(), 40) << c.name;
        EXPECT_EQ(image->pixelHeight(), 30) << c.name;
        EXPECT_TRUE(image->pixelAt(5, 5).near(cg::Pixel{255, 0, 0, 255}, 2)) << c.name;
        EXPECT_TRUE(image->pixelAt(35, 25).near(cg::Pixel{0, 0, 255, 255}, 2)) << c.name;
        // Bounded decoding takes them as well.
        EXPECT_TRUE(ui::thumbnailFromData(bytesOf(c.bytes))) << c.name;
    }
}

// The header of each kind claiming width x height, followed by a little data.
std::string claiming(PixbufKind kind, std::uint32_t width, std::uint32_t height) {
    std::string bytes = kind == PixbufKind::GIF ? files::gif(2, 2, 1, halves)
                        : kind == PixbufKind::BMP ? files::bmp(2, 2, halves)
                                                  : files::tiff(2, 2, halves);
    const auto put = [&](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    if (kind == PixbufKind::GIF) {
        put(6, width, 2);
        put(8, height, 2);
        // The frame's own size too.
        const std::size_t frame = bytes.find(',', 13 + 3 * 128);
        put(frame + 5, width, 2);
        put(frame + 7, height, 2);
    } else if (kind == PixbufKind::BMP) {
        put(18, width, 4);
        put(22, height, 4);
    } else {
        put(8 + 2 + 8, width, 4);
        put(8 + 2 + 12 + 8, height, 4);
    }
    return bytes;
}

TEST(PixbufPictures, AHeaderPastTheBoundsIsRefused) {
    for (PixbufKind kind : {PixbufKind::GIF, PixbufKind::BMP, PixbufKind::TIFF}) {
        // 65,535 x 65,535 is past the decoder's side and pixel limits alike.
        EXPECT_FALSE(ui::Image::fromData(bytesOf(claiming(kind, 65535, 65535)))) << static_cast<int>(kind);
        // 3,000 x 3,000 decodes nowhere near (the data is missing) but is refused by the
        // thumbnail bounds before that.
        EXPECT_FALSE(cg::codec::decodeWithPixbuf(bytesOf(claiming(kind, 3000, 3000)), kind, {2048, 2048u * 2048u}))
            << static_cast<int>(kind);
    }
}

// The BMP loader sizes its header buffer from the info header's size field: a header that claims
// to run past the file is refused before the loader takes that much memory.
TEST(PixbufPictures, ABmpInfoHeaderRunningPastTheFileIsRefusedBeforeTheLoaderSizesItsBuffer) {
    const auto withInfoSize = [](std::string bmp, std::uint32_t size) {
        for (int i = 0; i < 4; ++i) bmp[14 + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
        return bmp;
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a whole picture claiming a 3.5 GB header", withInfoSize(files::bmp(40, 30, halves), 0xD1D1D1D1u)},
        {"a header one byte past the file", withInfoSize(files::bmp(4, 4, halves), 4 * 4 * 3 + 41)},
        {"the file header alone", files::bmp(4, 4, halves).substr(0, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::LargestAllocation watch;
        EXPECT_FALSE(cg::codec::decodeWithPixbuf(bytesOf(c.bytes), PixbufKind::BMP));
        if (watch.available()) {
            EXPECT_LT(watch.bytes(), 16u << 20) << "bytes asked for at once";
        }
    }
}

// Of an animation only the first frame is read: the loader gets that frame and the trailer, never
// the frames after it (it would build the whole animation, in time that grows with the square of
// their count).
TEST(PixbufPictures, AnAnimatedGifIsReadToTheEndOfItsFirstFrame) {
    const std::string single = files::gif(40, 30, 1, halves);
    EXPECT_EQ(cg::codec::gifFirstFrame(bytesOf(single)), bytesOf(single));
    const std::string animation = files::gif(40, 30, 500, halves);
    const auto first = cg::codec::gifFirstFrame(bytesOf(animation));
    ASSERT_TRUE(first);
    // The single frame's bytes and the animation's loop extension (19 bytes).
    EXPECT_EQ(first->size(), single.size() + 19);
    EXPECT_EQ(first->back(), ';');
    const auto image = ui::Image::fromData(*first);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->pixelAt(5, 5).near(cg::Pixel{255, 0, 0, 255}, 2));
    // A first frame that does not end within the bytes, and bytes of another kind, give nothing.
    EXPECT_FALSE(cg::codec::gifFirstFrame(bytesOf(single.substr(0, single.size() - 10))));
    EXPECT_FALSE(cg::codec::gifFirstFrame(bytesOf(files::bmp(4, 4, halves))));
}

TEST(PixbufPictures, OnlyTheSignatureChoosesALoader) {
    const char* svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\"/></svg>";
    EXPECT_FALSE(cg::codec::pixbufKindOf(bytesOf(svg)));
    EXPECT_FALSE(ui::Image::fromData(bytesOf(svg)));
    // A GIF handed to the BMP loader's entry is refused, not detected.
    EXPECT_FALSE(cg::codec::decodeWithPixbuf(bytesOf(files::gif(4, 4, 1, halves)), PixbufKind::BMP));
    // Damaged: the signature alone.
    EXPECT_FALSE(ui::Image::fromData(bytesOf("GIF89a")));
    EXPECT_FALSE(ui::Image::fromData(bytesOf(std::string("II*\0\x08\0\0\0", 8))));
}

}  // namespace
