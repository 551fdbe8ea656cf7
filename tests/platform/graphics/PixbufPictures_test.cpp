// GIF, BMP and TIFF pictures through gdk-pixbuf: the loaders are installed, the pictures decode
// with their pixels (an animated GIF as its first frame), a header that claims a picture past the
// bounds is refused, bytes of another kind never reach a loader, and a picture at the full bound
// is held once while it is decoded.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodec.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/LiveBytesPeak.h"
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

void putLE(std::string& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The two headers and a palette of red and blue (index 0 red, 1 blue).
// The file and info headers (40 bytes) of a BMP; `masks` (bit fields) follow the header, and a
// depth of 8 bits or less has a table of two colours.
std::string bmpHeaders(int width, int height, int bits, std::uint32_t compression, std::size_t pixelBytes,
                       const std::string& masks = {}) {
    const bool palette = bits <= 8;
    const std::uint32_t dataAt = 14 + 40 + (palette ? 8 : 0) + static_cast<std::uint32_t>(masks.size());
    std::string out = "BM";
    putLE(out, dataAt + static_cast<std::uint32_t>(pixelBytes), 4);
    putLE(out, 0, 4);
    putLE(out, dataAt, 4);
    putLE(out, 40, 4);
    putLE(out, static_cast<std::uint32_t>(width), 4);
    putLE(out, static_cast<std::uint32_t>(height), 4);
    putLE(out, 1, 2);
    putLE(out, static_cast<std::uint32_t>(bits), 2);
    putLE(out, compression, 4);
    putLE(out, static_cast<std::uint32_t>(pixelBytes), 4);
    putLE(out, 2835, 4);
    putLE(out, 2835, 4);
    putLE(out, palette ? 2 : 0, 4);
    putLE(out, 0, 4);
    out += masks;
    if (palette) out += std::string("\0\0\xFF\0\xFF\0\0\0", 8);
    return out;
}

// A BMP at the given depth: 1, 4 and 8 bits through the table of red and blue (a pixel not blue
// is red), 16 bits as 5-5-5, 24 and 32 as they are; rows bottom-up unless topDown.
std::string bmpOf(int width, int height, int bits, bool topDown, const files::PixelAt& pixel) {
    const std::size_t rowBytes =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    std::string out =
        bmpHeaders(width, topDown ? -height : height, bits, 0, rowBytes * static_cast<std::size_t>(height));
    for (int i = 0; i < height; ++i) {
        const int y = topDown ? i : height - 1 - i;
        std::string row(rowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixel(x, y, 0);
            const auto at = static_cast<std::size_t>(x);
            if (bits <= 8) {
                const unsigned index = c == 0x0000FF ? 1 : 0;
                const unsigned perByte = 8 / static_cast<unsigned>(bits);
                const unsigned shift = 8 - static_cast<unsigned>(bits) * (1 + at % perByte);
                row[at / perByte] =
                    static_cast<char>(static_cast<unsigned char>(row[at / perByte]) | index << shift);
            } else if (bits == 16) {
                const std::uint32_t v = ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31);
                row[at * 2] = static_cast<char>(v & 0xFF);
                row[at * 2 + 1] = static_cast<char>(v >> 8);
            } else {
                const std::size_t bytes = static_cast<std::size_t>(bits) / 8;
                row[at * bytes] = static_cast<char>(c & 0xFF);
                row[at * bytes + 1] = static_cast<char>((c >> 8) & 0xFF);
                row[at * bytes + 2] = static_cast<char>(c >> 16);
            }
        }
        out += row;
    }
    return out;
}

// RGBA, 8 bits a sample, one uncompressed strip; the colours premultiplied by alpha when
// `associated`, as the file says.
std::string tiffWithAlpha(int width, int height, const files::PixelAt& pixel, std::uint8_t alpha,
                          bool associated) {
    constexpr std::uint32_t kEntries = 10;
    const std::uint32_t bitsAt = 8 + 2 + kEntries * 12 + 4;
    const std::uint32_t stripAt = bitsAt + 8;
    const std::uint32_t stripBytes = static_cast<std::uint32_t>(width * height * 4);
    std::string out = "II";
    putLE(out, 42, 2);
    putLE(out, 8, 4);
    putLE(out, kEntries, 2);
    const auto entry = [&out](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                              std::uint32_t value) {
        putLE(out, tag, 2);
        putLE(out, type, 2);
        putLE(out, count, 4);
        putLE(out, value, type == 3 && count == 1 ? 2 : 4);
        if (type == 3 && count == 1) putLE(out, 0, 2);
    };
    entry(256, 4, 1, static_cast<std::uint32_t>(width));
    entry(257, 4, 1, static_cast<std::uint32_t>(height));
    entry(258, 3, 4, bitsAt);
    entry(259, 3, 1, 1);  // uncompressed
    entry(262, 3, 1, 2);  // RGB
    entry(273, 4, 1, stripAt);
    entry(277, 3, 1, 4);
    entry(278, 4, 1, static_cast<std::uint32_t>(height));
    entry(279, 4, 1, stripBytes);
    entry(338, 3, 1, associated ? 1 : 2);  // the extra sample: alpha, premultiplied or not
    putLE(out, 0, 4);
    for (int i = 0; i < 4; ++i) putLE(out, 8, 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixel(x, y, 0);
            const auto sample = [&](std::uint32_t v) {
                return static_cast<char>(associated ? (v * alpha + 127) / 255 : v);
            };
            out += sample(c >> 16);
            out += sample((c >> 8) & 0xFF);
            out += sample(c & 0xFF);
            out += static_cast<char>(alpha);
        }
    }
    return out;
}

TEST(PixbufPictures, DecodeWithTheirPixels) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint8_t alpha = 255;
    } cases[] = {
        {"GIF", files::gif(40, 30, 1, halves)},
        {"animated GIF, first frame", files::gif(40, 30, 2, halves)},
        {"BMP", files::bmp(40, 30, halves)},
        {"TIFF", files::tiff(40, 30, halves)},
        {"BMP, 1 bit", bmpOf(40, 30, 1, false, halves)},
        {"BMP, 4 bits", bmpOf(40, 30, 4, false, halves)},
        {"BMP, 8 bits", bmpOf(40, 30, 8, false, halves)},
        {"BMP, 16 bits", bmpOf(40, 30, 16, false, halves)},
        {"BMP, 24 bits, top-down", bmpOf(40, 30, 24, true, halves)},
        {"BMP, 32 bits", bmpOf(40, 30, 32, false, halves)},
        {"TIFF, half transparent", tiffWithAlpha(40, 30, halves, 128, false), 128},
        {"TIFF, half transparent, premultiplied", tiffWithAlpha(40, 30, halves, 128, true), 128},
    };
    for (const auto& c : cases) {
        const auto image = ui::Image::fromData(bytesOf(c.bytes));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->pixelWidth(), 40) << c.name;
        EXPECT_EQ(image->pixelHeight(), 30) << c.name;
        EXPECT_TRUE(image->pixelAt(5, 5).near(cg::Pixel{255, 0, 0, c.alpha}, 2))
            << c.name << " " << image->pixelAt(5, 5);
        EXPECT_TRUE(image->pixelAt(35, 25).near(cg::Pixel{0, 0, 255, c.alpha}, 2))
            << c.name << " " << image->pixelAt(35, 25);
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

// A BMP with bit fields: the colour masks follow a 40-byte header (which has no room for them),
// then the rows; each pixel is its red, green and blue placed by the masks.
std::string bitFieldsBmp(int width, int height, int bits, const std::uint32_t (&masks)[3],
                         const files::PixelAt& pixel) {
    const std::size_t rowBytes =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    std::string maskBytes;
    for (const std::uint32_t mask : masks) putLE(maskBytes, mask, 4);
    std::string out = bmpHeaders(width, height, bits, 3 /* bit fields */, rowBytes * static_cast<std::size_t>(height),
                                 maskBytes);
    const auto place = [](std::uint32_t value, std::uint32_t mask) {
        const int shift = __builtin_ctz(mask);
        const int width = __builtin_popcount(mask);
        return ((value >> (8 - width)) << shift) & mask;
    };
    for (int y = height - 1; y >= 0; --y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixel(x, y, 0);
            const std::uint32_t v =
                place(c >> 16, masks[0]) | place((c >> 8) & 0xFF, masks[1]) | place(c & 0xFF, masks[2]);
            for (int i = 0; i < bits / 8; ++i)
                row[static_cast<std::size_t>(x * bits / 8 + i)] = static_cast<char>(v >> (8 * i));
        }
        out += row;
    }
    return out;
}

// Left half red, right half green.
std::uint32_t redAndGreen(int x, int, int) {
    return x < 20 ? 0xFF0000 : 0x00FF00;
}

// Colour masks after a 40-byte header are read as the masks, not as pixels, whatever their layout
// (read as the default 5-5-5 or 8-8-8, each of these pictures comes out in other colours).
TEST(PixbufPictures, ABmpWithColourMasksAfterItsHeaderDecodesInItsColours) {
    struct Case {
        const char* name;
        int bits;
        std::uint32_t masks[3];
    } cases[] = {
        {"16 bits, 5-6-5", 16, {0xF800, 0x07E0, 0x001F}},
        {"32 bits, red in the high byte", 32, {0xFF000000u, 0x00FF0000, 0x0000FF00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = ui::Image::fromData(bytesOf(bitFieldsBmp(40, 30, c.bits, c.masks, redAndGreen)));
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->pixelAt(5, 5).near(cg::Pixel{255, 0, 0, 255}, 2)) << image->pixelAt(5, 5);
        EXPECT_TRUE(image->pixelAt(35, 25).near(cg::Pixel{0, 255, 0, 255}, 2)) << image->pixelAt(35, 25);
    }
}

// A run-length coded BMP (two colours: index 0 red, 1 blue): each row a run of `width` pixels of
// colour 1, then the end of the picture.
std::string runLengthBmp(int width, int height, int bits, std::uint32_t coloursUsed) {
    std::string rows;
    for (int y = 0; y < height; ++y)
        rows += std::string{static_cast<char>(width), bits == 8 ? '\1' : '\x11', '\0', '\0'};
    rows += std::string("\0\1", 2);
    std::string out = bmpHeaders(width, height, bits, bits == 8 ? 1 : 2, rows.size());
    for (int i = 0; i < 4; ++i)
        out[46 + static_cast<std::size_t>(i)] = static_cast<char>(coloursUsed >> (8 * i));
    return out + rows;
}

// A BMP the band reader does not take goes to the loader only when it is run-length coded and its
// header's counts hold: a colours-used count past the depth's (read by the loader as a negative
// number, which passes its own check and sizes a buffer of gigabytes), or a colour table that runs
// into the rows, is refused, as is any other BMP the band reader refuses.
TEST(PixbufPictures, ABmpTheBandReaderRefusesReachesTheLoaderOnlyRunLengthCodedWithItsCountsHeld) {
    // 9 x 2 at 1 bit a pixel, 57 bytes, colours used 0xAA00FFFF.
    std::string manyColours = bmpHeaders(9, 2, 1, 0, 3).substr(0, 54) + std::string("\x80\0\0", 3);
    for (int i = 0; i < 4; ++i)
        manyColours[46 + static_cast<std::size_t>(i)] = static_cast<char>(0xAA00FFFFu >> (8 * i));
    ASSERT_EQ(manyColours.size(), 57u);
    std::string tableIntoTheRows = runLengthBmp(4, 2, 8, 2);
    tableIntoTheRows[10] = 60;  // the rows start 2 bytes before the table's end
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"1 bit, 0xAA00FFFF colours used", manyColours, false},
        {"RLE8, 0xAA00FFFF colours used", runLengthBmp(4, 2, 8, 0xAA00FFFFu), false},
        {"RLE8, the colour table running into the rows", tableIntoTheRows, false},
        {"RLE8", runLengthBmp(4, 2, 8, 2), true},
        {"RLE4", runLengthBmp(4, 2, 4, 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<cg::Bitmap> bitmap;
        {
            const testsupport::LargestAllocation watch;
            bitmap = cg::codec::decodeWithPixbuf(bytesOf(c.bytes), PixbufKind::BMP);
            if (watch.available()) {
                EXPECT_LT(watch.bytes(), 16u << 20) << "bytes asked for at once";
            }
        }
        EXPECT_EQ(bitmap != nullptr, c.decodes);
        if (!bitmap || !c.decodes) continue;
        EXPECT_EQ(bitmap->width(), 4);
        EXPECT_EQ(bitmap->height(), 2);
        EXPECT_EQ(bitmap->pixelAt(0, 0), (cg::Pixel{0, 0, 255, 255}));
        EXPECT_EQ(bitmap->pixelAt(3, 1), (cg::Pixel{0, 0, 255, 255}));
    }
}

// Of an animation only the first frame is read: the loader gets the header, that frame and the
// trailer, never the frames after it (it would build the whole animation, in time that grows with
// the square of their count), nor the extensions before it other than its graphic control.
TEST(PixbufPictures, AnAnimatedGifIsReadToTheEndOfItsFirstFrame) {
    const std::string single = files::gif(40, 30, 1, halves);
    EXPECT_EQ(cg::codec::gifFirstFrame(bytesOf(single)), bytesOf(single));
    const std::string animation = files::gif(40, 30, 500, halves);
    const auto first = cg::codec::gifFirstFrame(bytesOf(animation));
    ASSERT_TRUE(first);
    // The single frame's bytes: the animation's loop extension is left out.
    EXPECT_EQ(*first, bytesOf(single));
    EXPECT_EQ(first->back(), ';');
    const auto image = ui::Image::fromData(*first);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->pixelAt(5, 5).near(cg::Pixel{255, 0, 0, 255}, 2));
    // A first frame that does not end within the bytes, a trailer before the first frame, and
    // bytes of another kind give nothing.
    EXPECT_FALSE(cg::codec::gifFirstFrame(bytesOf(single.substr(0, single.size() - 10))));
    EXPECT_FALSE(cg::codec::gifFirstFrame(
        bytesOf(single.substr(0, 13 + 3 * 128) + ";" + single.substr(13 + 3 * 128))));
    EXPECT_FALSE(cg::codec::gifFirstFrame(bytesOf(files::bmp(4, 4, halves))));
}

// The bytes up to `end`, then the trailer: what the loader is handed of an animation.
ns::Data gifCutAt(const std::string& gif, std::size_t end) {
    ns::Data cut = bytesOf(gif.substr(0, end));
    cut.push_back(';');
    return cut;
}

// A first frame with a colour table of its own (and none for the file) is cut after that table
// and the frame's data, and shows in the table's colours.
TEST(PixbufPictures, AGifWhoseFirstFrameHasItsOwnColourTableIsCutAfterThatFrame) {
    constexpr std::size_t kGlobalTableAt = 13, kTableBytes = 3 * 128;
    const std::string animation = files::gif(40, 30, 500, halves);
    const std::string table = animation.substr(kGlobalTableAt, kTableBytes);
    // No global table; the first frame's descriptor (after the loop and graphic control
    // extensions) says that a table of 128 colours follows it.
    std::string gif = animation.substr(0, kGlobalTableAt) + animation.substr(kGlobalTableAt + kTableBytes);
    gif[10] = static_cast<char>(gif[10] & 0x7F);
    const std::size_t descriptor = kGlobalTableAt + 19 + 8;
    ASSERT_EQ(gif[descriptor], ',');
    gif[descriptor + 9] = static_cast<char>(0x86);
    gif.insert(descriptor + 10, table);
    const std::size_t frameEnd = files::gif(40, 30, 1, halves).size() - 1 + 19;
    const auto first = cg::codec::gifFirstFrame(bytesOf(gif));
    ASSERT_TRUE(first);
    // Without the loop extension (19 bytes after the screen descriptor).
    EXPECT_EQ(*first,
              gifCutAt(gif.substr(0, kGlobalTableAt) + gif.substr(kGlobalTableAt + 19), frameEnd - 19));
    // The frames after it have no table at all: the loader would fail on the second.
    const auto image = ui::Image::fromData(bytesOf(gif));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->pixelAt(5, 5).near(cg::Pixel{255, 0, 0, 255}, 2)) << image->pixelAt(5, 5);
    EXPECT_TRUE(image->pixelAt(35, 25).near(cg::Pixel{0, 0, 255, 255}, 2)) << image->pixelAt(35, 25);
}

// Between blocks the bytes are read as the loader reads them: a byte that starts nothing is passed
// over, and a graphic control or application extension takes its first sub-block even when it is
// empty. The cut still falls after the first frame: the loader is never handed the frames after
// it (one stray byte once gave it the whole animation, every frame built), and of what stands
// before the frame only its own graphic control, the last.
TEST(PixbufPictures, AGifIsCutAfterItsFirstFrameWhateverLiesBetweenItsBlocks) {
    constexpr std::size_t kAfterColourTable = 13 + 3 * 128;
    const std::string animation = files::gif(40, 30, 500, halves);
    const std::string single = files::gif(40, 30, 1, halves);
    struct Case {
        const char* name;
        std::string inserted;
    } cases[] = {
        {"a stray 0x00 after the colour table", std::string(1, '\0')},
        {"stray bytes of other values", std::string("\x00\x01\x2B\x3A\xFE\xFF", 6)},
        // The loader reads ",,,," as the data of a second sub-block, not as pictures.
        {"a graphic control whose first sub-block is empty", std::string("\x21\xF9\x00\x04,,,,\x00", 9)},
        {"an application extension whose first sub-block is empty",
         std::string("\x21\xFF\x00\x03,;,\x00", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gif =
            animation.substr(0, kAfterColourTable) + c.inserted + animation.substr(kAfterColourTable);
        const auto first = cg::codec::gifFirstFrame(bytesOf(gif));
        ASSERT_TRUE(first);
        EXPECT_EQ(*first, bytesOf(single));
        const auto image = ui::Image::fromData(bytesOf(gif));
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->pixelAt(5, 5).near(cg::Pixel{255, 0, 0, 255}, 2)) << image->pixelAt(5, 5);
        EXPECT_TRUE(image->pixelAt(35, 25).near(cg::Pixel{0, 0, 255, 255}, 2)) << image->pixelAt(35, 25);
    }
}

// A graphic control extension: the frame's delay, and index `transparent` transparent when >= 0.
std::string gifGraphicControl(int transparent) {
    std::string out("\x21\xF9\x04", 3);
    out += static_cast<char>(transparent >= 0 ? 1 : 0);
    out += std::string("\x32\x00", 2);
    out += static_cast<char>(transparent >= 0 ? transparent : 0);
    out += '\0';
    return out;
}

// The loader takes time that grows with the square of the graphic control extensions before a
// picture (100,000 of them, 800 KB, took 3 s): it is handed the last alone, the one that applies
// to the picture. Red is index 100 of the test GIF's table.
TEST(PixbufPictures, AGifIsHandedTheLastGraphicControlBeforeItsFirstFrameAlone) {
    constexpr std::size_t kAfterColourTable = 13 + 3 * 128;
    const std::string single = files::gif(40, 30, 1, halves);
    const std::string ownControl = single.substr(kAfterColourTable, 8);
    ASSERT_EQ(ownControl, gifGraphicControl(-1));
    std::string redTransparent;
    for (int i = 0; i < 99'999; ++i) redTransparent += gifGraphicControl(100);
    struct Case {
        const char* name;
        std::string before;   // graphic controls before the frame's own
        std::string control;  // the frame's own, the last
        std::uint8_t redAlpha;
    } cases[] = {
        {"99,999 making red transparent before the frame's own", redTransparent, ownControl, 255},
        {"the last making red transparent", ownControl, gifGraphicControl(100), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gif =
            single.substr(0, kAfterColourTable) + c.before + c.control + single.substr(kAfterColourTable + 8);
        const auto first = cg::codec::gifFirstFrame(bytesOf(gif));
        ASSERT_TRUE(first);
        ASSERT_EQ(*first, bytesOf(single.substr(0, kAfterColourTable) + c.control +
                                  single.substr(kAfterColourTable + 8)));
        const auto bitmap = cg::codec::decodeWithPixbuf(bytesOf(gif), PixbufKind::GIF);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->pixelAt(5, 5).a, c.redAlpha) << bitmap->pixelAt(5, 5);
        EXPECT_EQ(bitmap->pixelAt(35, 25), (cg::Pixel{0, 0, 255, 255}));
    }
}

// Black (index 0) on the left, the table's second colour (index 1) on the right.
std::uint32_t firstTwoIndices(int x, int, int) {
    return x < 20 ? 0x000000 : files::detail::paletteColour(1);
}

// The screen's bits for the size of a global table (128 colours) count whether or not there is
// one: a first frame with a table of its own of 4 colours (red, blue, green, white) and none for
// the file is cut right after that frame, 12 bytes of table, and shows in that table's colours.
TEST(PixbufPictures, AGifFirstFrameWithItsOwnSmallerTableIsCutAfterThatTable) {
    constexpr std::size_t kGlobalTableAt = 13, kTableBytes = 3 * 128;
    const std::string animation = files::gif(40, 30, 500, firstTwoIndices);
    std::string gif = animation.substr(0, kGlobalTableAt) + animation.substr(kGlobalTableAt + kTableBytes);
    gif[10] = static_cast<char>(gif[10] & 0x7F);
    ASSERT_EQ(gif[10] & 7, 6) << "the screen's size bits say 128";
    const std::size_t descriptor = kGlobalTableAt + 19 + 8;
    ASSERT_EQ(gif[descriptor], ',');
    gif[descriptor + 9] = static_cast<char>(0x81);
    const std::string table("\xFF\0\0\0\0\xFF\0\xFF\0\xFF\xFF\xFF", 12);
    gif.insert(descriptor + 10, table);
    // The frame's code size and data: those of the single frame, after its descriptor.
    const std::string single = files::gif(40, 30, 1, firstTwoIndices);
    const std::string frameData = single.substr(kGlobalTableAt + kTableBytes + 8 + 10,
                                                single.size() - 1 - (kGlobalTableAt + kTableBytes + 8 + 10));
    ASSERT_EQ(gif.substr(descriptor + 10 + 12, frameData.size()), frameData);
    const auto first = cg::codec::gifFirstFrame(bytesOf(gif));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, bytesOf(gif.substr(0, 13) + gif.substr(13 + 19, 8 + 10 + 12 + frameData.size()) + ";"));
    const auto image = ui::Image::fromData(bytesOf(gif));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(5, 5), (cg::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image->pixelAt(35, 25), (cg::Pixel{0, 0, 255, 255}));
}

// An animation cut inside its first frame has no first frame: nothing is returned, and the loader
// is never handed the frame's start (from which it would take the frame's memory, 48 MB on the
// screen of 4,000 x 3,000 the file claims).
TEST(PixbufPictures, AGifCutInsideItsFirstFrameGivesNothing) {
    std::string gif = files::gif(40, 30, 500, halves);
    const auto put16 = [&gif](std::size_t at, std::uint32_t value) {
        gif[at] = static_cast<char>(value & 0xFF);
        gif[at + 1] = static_cast<char>(value >> 8);
    };
    put16(6, 4000);
    put16(8, 3000);
    const std::size_t descriptor = 13 + 3 * 128 + 19 + 8;
    ASSERT_EQ(gif[descriptor], ',');
    put16(descriptor + 5, 4000);
    put16(descriptor + 7, 3000);
    const ns::Data cut = bytesOf(gif.substr(0, descriptor + 10 + 700));
    EXPECT_FALSE(cg::codec::gifFirstFrame(cut));
    const testsupport::LargestAllocation watch;
    EXPECT_FALSE(cg::codec::decodeWithPixbuf(cut, PixbufKind::GIF));
    EXPECT_FALSE(ui::Image::fromData(cut));
    if (watch.available()) {
        EXPECT_LT(watch.bytes(), 1u << 20) << "bytes asked for at once";
    }
}

// A BMP of a compression the band reader does not read and the loader is not handed: 32 bits with
// alpha bit fields (6) and 16 bits as JPEG (4) are refused before any loader sees them (the
// loader of today refuses them as well; the gate must not lean on it).
TEST(PixbufPictures, ABmpOfAnotherCompressionIsRefusedByTheGate) {
    std::string masks;
    for (const std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        putLE(masks, mask, 4);
    std::string alphaBitFields = bmpHeaders(40, 30, 32, 6, 40 * 30 * 4, masks);
    for (int i = 0; i < 40 * 30; ++i) putLE(alphaBitFields, 0xFFFF0000u, 4);
    std::string jpegAt16 = bmpHeaders(40, 30, 16, 4, 40 * 30 * 2) + std::string("\xFF\xD8\xFF\xE0", 4);
    jpegAt16.resize(jpegAt16.size() + 40 * 30 * 2 - 4, '\x55');
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"32 bits, compression 6", alphaBitFields},
        {"16 bits, compression 4", jpegAt16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cg::codec::bmpRouteOf(bytesOf(c.bytes)), cg::codec::BmpRoute::Refused);
        EXPECT_FALSE(cg::codec::decodeWithPixbuf(bytesOf(c.bytes), PixbufKind::BMP));
        EXPECT_FALSE(ui::Image::fromData(bytesOf(c.bytes)));
        EXPECT_FALSE(ui::thumbnailFromData(bytesOf(c.bytes)));
    }
    // The same pictures with the compressions each route takes.
    alphaBitFields[30] = 3;
    EXPECT_EQ(cg::codec::bmpRouteOf(bytesOf(alphaBitFields)), cg::codec::BmpRoute::Bands);
    EXPECT_TRUE(cg::codec::decodeWithPixbuf(bytesOf(alphaBitFields), PixbufKind::BMP));
    EXPECT_EQ(cg::codec::bmpRouteOf(bytesOf(runLengthBmp(4, 2, 4, 2))), cg::codec::BmpRoute::Loader);
}

// A tiled RGB TIFF, 8 bits a sample, the tiles stored as they are (whatever `compression` says,
// or `tileData` in place of all of them when given), `samples` samples a pixel.
std::string tiledTiff(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
                      std::uint32_t tileLength, std::uint32_t compression, const files::PixelAt& pixel,
                      const std::string& tileData = {}, std::uint32_t samples = 3) {
    const std::uint32_t across = (width + tileWidth - 1) / tileWidth,
                        down = (height + tileLength - 1) / tileLength;
    std::vector<std::string> tiles;
    if (!tileData.empty()) {
        tiles.push_back(tileData);
    } else {
        for (std::uint32_t ty = 0; ty < down; ++ty)
            for (std::uint32_t tx = 0; tx < across; ++tx) {
                std::string tile;
                for (std::uint32_t y = ty * tileLength; y < (ty + 1) * tileLength; ++y)
                    for (std::uint32_t x = tx * tileWidth; x < (tx + 1) * tileWidth; ++x) {
                        const std::uint32_t c =
                            x < width && y < height ? pixel(static_cast<int>(x), static_cast<int>(y), 0) : 0;
                        tile += static_cast<char>(c >> 16);
                        tile += static_cast<char>((c >> 8) & 0xFF);
                        tile += static_cast<char>(c & 0xFF);
                        for (std::uint32_t k = 3; k < samples; ++k) tile += '\0';
                    }
                tiles.push_back(tile);
            }
    }
    constexpr std::uint32_t kEntries = 11;
    const auto count = static_cast<std::uint32_t>(tiles.size());
    const std::uint32_t bitsAt = 8 + 2 + kEntries * 12 + 4;
    const std::uint32_t offsetsAt = bitsAt + 2 * samples;
    const std::uint32_t countsAt = offsetsAt + 4 * count;
    std::uint32_t dataAt = countsAt + 4 * count;
    std::string out = "II";
    putLE(out, 42, 2);
    putLE(out, 8, 4);
    putLE(out, kEntries, 2);
    const auto entry = [&out](std::uint32_t tag, std::uint32_t type, std::uint32_t n, std::uint32_t value) {
        putLE(out, tag, 2);
        putLE(out, type, 2);
        putLE(out, n, 4);
        putLE(out, value, 4);
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, samples, bitsAt);
    entry(259, 3, 1, compression);
    entry(262, 3, 1, 2);  // RGB
    entry(277, 3, 1, samples);
    entry(284, 3, 1, 1);  // chunky
    entry(322, 4, 1, tileWidth);
    entry(323, 4, 1, tileLength);
    entry(324, 4, count, count == 1 ? dataAt : offsetsAt);
    entry(325, 4, count, count == 1 ? static_cast<std::uint32_t>(tiles[0].size()) : countsAt);
    putLE(out, 0, 4);
    for (std::uint32_t k = 0; k < samples; ++k) putLE(out, 8, 2);
    std::string data;
    for (const auto& tile : tiles) {
        putLE(out, dataAt + static_cast<std::uint32_t>(data.size()), 4);
        data += tile;
    }
    for (const auto& tile : tiles) putLE(out, static_cast<std::uint32_t>(tile.size()), 4);
    return out + data;
}

// A zstd frame of `bytes` zero bytes (a multiple of 128 KB): blocks of one byte repeated, 4 bytes
// for each 128 KB.
std::string zstdZeros(std::uint64_t bytes) {
    std::string out("\x28\xB5\x2F\xFD", 4);  // the magic number
    out += '\0';                             // no content size, no checksum, no dictionary
    out += '\x58';                           // a window of 2 MB
    constexpr std::uint32_t kBlock = 128 * 1024;
    for (std::uint64_t done = 0; done < bytes; done += kBlock) {
        const std::uint32_t last = done + kBlock >= bytes ? 1 : 0;
        putLE(out, kBlock << 3 | 1u << 1 | last, 3);  // a block of one byte repeated
        out += '\0';
    }
    return out;
}

// libtiff sizes a tile's buffer from the tile fields: a 1 x 1 picture of one 16384 x 16384 tile in
// zstd took 1.2 GB and 13 s. The first directory is walked before the loader: a tile larger than
// the picture (rounded up to 16), more samples than a picture has, or a compression the loader is
// not handed is refused with nothing large asked for. (Pictures in strips decode in the tests
// above; the loader of today fails on the tiled pictures written here when they are handed to it
// from memory, though the same bytes decode from a file, so none is decoded here.)
TEST(PixbufPictures, ATiffIsCheckedAgainstItsOwnSizeBeforeTheLoader) {
    const std::string someBytes(64, '\x28');
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"1 x 1, one 16384 x 16384 tile, zstd",
         tiledTiff(1, 1, 16384, 16384, 50000, halves, zstdZeros(std::uint64_t{16384} * 16384 * 3))},
        {"1 x 1, one 16384 x 16384 tile, deflate", tiledTiff(1, 1, 16384, 16384, 8, halves, someBytes)},
        {"40 x 30, tiles of 64 x 16", tiledTiff(40, 30, 64, 16, 1, halves)},
        {"40 x 30, tiles of 16 x 48", tiledTiff(40, 30, 16, 48, 1, halves)},
        {"tiles within the picture, zstd", tiledTiff(40, 30, 16, 16, 50000, halves)},
        {"tiles within the picture, LZMA", tiledTiff(40, 30, 16, 16, 34925, halves)},
        {"3,000 samples a pixel", tiledTiff(40, 30, 16, 16, 8, halves, someBytes, 3000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::LargestAllocation watch;
        EXPECT_FALSE(cg::codec::decodeWithPixbuf(bytesOf(c.bytes), PixbufKind::TIFF));
        EXPECT_FALSE(ui::Image::fromData(bytesOf(c.bytes)));
        if (watch.available()) {
            EXPECT_LT(watch.bytes(), 1u << 20) << "bytes asked for at once";
        }
    }
}

// The compressions the loader is handed are those scanners and cameras write; any other (the
// old-style JPEG of 6, JBIG, JPEG 2000, zstd, LZMA, one no codec knows) is refused by the check
// itself, whatever the loader would make of it.
TEST(PixbufPictures, OnlyTheListedTiffCompressionsPassTheCheck) {
    for (const std::uint32_t compression : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 32773u, 32946u}) {
        EXPECT_TRUE(cg::codec::tiffFirstDirectoryAccepted(bytesOf(tiledTiff(40, 30, 16, 16, compression, halves))))
            << compression;
    }
    for (const std::uint32_t compression : {0u, 6u, 9u, 10u, 32809u, 34712u, 34925u, 50000u, 65535u}) {
        EXPECT_FALSE(cg::codec::tiffFirstDirectoryAccepted(bytesOf(tiledTiff(40, 30, 16, 16, compression, halves))))
            << compression;
    }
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

// A BMP is read a band of rows at a time: every row lands in its place whichever way the rows
// run, a last row without its padding is whole, and a picture with a row missing is refused.
TEST(PixbufPictures, ABmpReadInBandsHasEveryRowInItsPlace) {
    // 1,101 pixels wide (rows of 3,303 bytes and one of padding), in three bands.
    constexpr int kWidth = 1101;
    constexpr int kHeight = 2000;
    const auto rowColour = [](int x, int y, int) {
        return static_cast<std::uint32_t>((y & 0xFF) << 16 | (y >> 8) << 8 | (x == 0 ? 0x11 : 0x22));
    };
    const std::string bottomUp = bmpOf(kWidth, kHeight, 24, false, rowColour);
    const std::string topDown = bmpOf(kWidth, kHeight, 24, true, rowColour);
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"bottom-up", bottomUp, true},
        {"top-down", topDown, true},
        {"the last row's padding left out", bottomUp.substr(0, bottomUp.size() - 1), true},
        {"a pixel of the last row missing", bottomUp.substr(0, bottomUp.size() - 4), false},
        {"the top half missing", bottomUp.substr(0, bottomUp.size() / 2), false},
        {"top-down, the bottom row missing", topDown.substr(0, topDown.size() - 3304), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bitmap = cg::codec::decodeWithPixbuf(bytesOf(c.bytes), PixbufKind::BMP);
        ASSERT_EQ(bitmap != nullptr, c.decodes);
        if (!bitmap) continue;
        ASSERT_EQ(bitmap->width(), kWidth);
        ASSERT_EQ(bitmap->height(), kHeight);
        for (int y = 0; y < kHeight; ++y) {
            const auto red = static_cast<std::uint8_t>(y & 0xFF), green = static_cast<std::uint8_t>(y >> 8);
            ASSERT_EQ(bitmap->pixelAt(0, y), (cg::Pixel{red, green, 0x11, 255})) << "row " << y;
            ASSERT_EQ(bitmap->pixelAt(kWidth - 1, y), (cg::Pixel{red, green, 0x22, 255})) << "row " << y;
        }
    }
    // A band's size is not the picture's: the picture is still held to the bounds.
    EXPECT_FALSE(cg::codec::decodeWithPixbuf(bytesOf(bottomUp), PixbufKind::BMP, {1000, 1u << 30}));
    EXPECT_FALSE(cg::codec::decodeWithPixbuf(bytesOf(bottomUp), PixbufKind::BMP, {4096, 2'000'000}));
}

// Pictures at the decoder's full bound, 32,767 x 3,051 (99.97 megapixels, 400 MB as a bitmap),
// from files of a few bytes: what a server's answer can make the client decode.
constexpr int kFullWidth = 32767;
constexpr int kFullHeight = 3051;
constexpr std::size_t kFullBitmapBytes = std::size_t{kFullWidth} * kFullHeight * 4;

// One pixel on a logical screen of the full size (35 bytes): the loader composites the frame on
// the whole screen.
std::string gifOfOnePixelOnAFullScreen() {
    std::string out = "GIF89a";
    putLE(out, kFullWidth, 2);
    putLE(out, kFullHeight, 2);
    out += std::string("\x80\0\0", 3);          // a global table of two colours
    out += std::string("\xFF\0\0\0\0\xFF", 6);  // red, blue
    out += ',';
    putLE(out, 0, 4);
    putLE(out, 1, 2);
    putLE(out, 1, 2);
    out += '\0';
    // Codes of 3 bits: clear, colour 0, end.
    out += std::string("\x02\x02\x44\x01\0;", 6);
    return out;
}

// Run-length coded, ended at once: every pixel left transparent.
std::string rleBmpEndingAtOnce() {
    return bmpHeaders(kFullWidth, kFullHeight, 8, 1, 2) + std::string("\0\1", 2);
}

// One bit a pixel (12.5 MB): the left half red and the right half blue, swapped in the top ten rows.
std::string oneBitBmpOfHalves() {
    const std::size_t rowBytes = (kFullWidth + 31) / 32 * 4;
    std::string out = bmpHeaders(kFullWidth, kFullHeight, 1, 0, rowBytes * kFullHeight);
    std::string row(rowBytes, '\0'), swapped(rowBytes, '\0');
    for (int x = 0; x < kFullWidth; ++x) {
        const char bit = static_cast<char>(0x80 >> (x % 8));
        (x >= kFullWidth / 2 ? row : swapped)[static_cast<std::size_t>(x / 8)] |= bit;
    }
    // Bottom-up rows.
    for (int y = kFullHeight - 1; y >= 0; --y) out += y < 10 ? swapped : row;
    return out;
}

// 24 bits a pixel, the headers and no pixels (54 bytes).
std::string bmpHeadersAlone() {
    return bmpHeaders(kFullWidth, kFullHeight, 24, 0, 0);
}

// Grey, one strip deflated (97 KB of zlib data for 100 MB of black).
std::string deflatedGreyTiff() {
    std::string strip;
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    const std::vector<unsigned char> zeros(1 << 20, 0);
    std::vector<unsigned char> out(1 << 16);
    std::size_t left = std::size_t{kFullWidth} * kFullHeight;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const std::size_t n = std::min(left, zeros.size());
        z.next_in = const_cast<unsigned char*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        left -= n;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            strip.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (left == 0 && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    constexpr std::uint32_t kEntries = 9;
    const std::uint32_t stripAt = 8 + 2 + kEntries * 12 + 4;
    std::string tiff = "II";
    putLE(tiff, 42, 2);
    putLE(tiff, 8, 4);
    putLE(tiff, kEntries, 2);
    const auto entry = [&tiff](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
        putLE(tiff, tag, 2);
        putLE(tiff, type, 2);
        putLE(tiff, 1, 4);
        putLE(tiff, value, type == 3 ? 2 : 4);
        if (type == 3) putLE(tiff, 0, 2);
    };
    entry(256, 4, kFullWidth);
    entry(257, 4, kFullHeight);
    entry(258, 3, 8);  // bits a sample
    entry(259, 3, 8);  // deflate
    entry(262, 3, 1);  // black is zero
    entry(273, 4, stripAt);
    entry(277, 3, 1);            // one sample a pixel
    entry(278, 4, kFullHeight);  // rows a strip
    entry(279, 4, static_cast<std::uint32_t>(strip.size()));
    putLE(tiff, 0, 4);
    return tiff + strip;
}

// Each is decoded holding the picture once: the loader's own picture is taken over, or read a band
// at a time, never copied whole beside it (which took twice the picture, 800 MB). A BMP whose rows
// are missing is refused: the loader showed whatever its memory held.
TEST(PixbufPictures, APictureAtTheFullBoundIsHeldOnce) {
    const std::string oneBitHalves = oneBitBmpOfHalves();
    struct Case {
        const char* name;
        PixbufKind kind;
        std::string bytes;
        bool decodes;
        cg::Pixel topLeft, bottomRight;
    } cases[] = {
        {"GIF, one red pixel",
         PixbufKind::GIF,
         gifOfOnePixelOnAFullScreen(),
         true,
         {255, 0, 0, 255},
         {0, 0, 0, 0}},
        {"BMP, run-length coded, no runs",
         PixbufKind::BMP,
         rleBmpEndingAtOnce(),
         true,
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {"BMP, 1 bit", PixbufKind::BMP, oneBitHalves, true, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {"BMP, 24 bits, no rows", PixbufKind::BMP, bmpHeadersAlone(), false, {}, {}},
        {"TIFF, grey, deflated", PixbufKind::TIFF, deflatedGreyTiff(), true, {0, 0, 0, 255}, {0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ns::Data bytes = bytesOf(c.bytes);
        std::shared_ptr<cg::Bitmap> bitmap;
        {
            const testsupport::LiveBytesPeak watch;
            bitmap = cg::codec::decodeWithPixbuf(bytes, c.kind);
            if (watch.available()) {
                // The bitmap and what the loader needs beside it (libtiff's strip: 100 MB here).
                EXPECT_LT(watch.bytes(), kFullBitmapBytes * 13 / 10) << "bytes live at once";
            }
        }
        ASSERT_EQ(bitmap != nullptr, c.decodes);
        if (!bitmap) continue;
        EXPECT_EQ(bitmap->width(), kFullWidth);
        EXPECT_EQ(bitmap->height(), kFullHeight);
        EXPECT_EQ(bitmap->pixelAt(0, 0), c.topLeft);
        EXPECT_EQ(bitmap->pixelAt(kFullWidth - 1, kFullHeight - 1), c.bottomRight);
        if (c.bytes == oneBitHalves) {
            // The rows of every band in their place: the top ten rows swapped.
            EXPECT_EQ(bitmap->pixelAt(0, 9), (cg::Pixel{0, 0, 255, 255}));
            EXPECT_EQ(bitmap->pixelAt(0, 10), (cg::Pixel{255, 0, 0, 255}));
            EXPECT_EQ(bitmap->pixelAt(kFullWidth - 1, 0), (cg::Pixel{255, 0, 0, 255}));
            EXPECT_EQ(bitmap->pixelAt(kFullWidth / 2 - 1, kFullHeight / 2), (cg::Pixel{255, 0, 0, 255}));
            EXPECT_EQ(bitmap->pixelAt(kFullWidth / 2, kFullHeight / 2), (cg::Pixel{0, 0, 255, 255}));
        }
    }
}

}  // namespace
