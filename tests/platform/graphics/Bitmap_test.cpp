// cg::Bitmap's two ways of being made: cleared (every byte zero) and uncleared (for a picture that
// is painted whole before it is read). Memory that held other pixels is handed out again before
// each check, so a bitmap that skipped its clearing, or a paint that missed pixels, shows them.

#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"

namespace {

using cg::Bitmap;
using cg::PixelFormat;

struct BitmapMemoryCase {
    int width;
    int height;
    PixelFormat format;
};

// Small (filled by the sanitizer's allocator with its own pattern) and larger sizes, each format.
const BitmapMemoryCase kBitmapMemoryCases[] = {
    {16, 16, PixelFormat::ARGB32}, {64, 64, PixelFormat::ARGB32}, {61, 37, PixelFormat::RGB24},
    {64, 64, PixelFormat::RGB24},  {33, 20, PixelFormat::Alpha8}, {70, 9, PixelFormat::Gray8},
};

// Makes and drops uncleared bitmaps of this size full of a non-zero pattern, so that the
// allocator has memory that held pixels to hand out for the next bitmap of that size.
void leaveDirtyPixelMemoryBehind(const BitmapMemoryCase& c) {
    for (int i = 0; i < 4; ++i) {
        Bitmap dirty(c.width, c.height, c.format, Bitmap::uncleared);
        std::memset(dirty.data(), 0xA7, static_cast<std::size_t>(dirty.stride()) * dirty.height());
    }
}

std::size_t bitmapByteCount(const Bitmap& b) { return static_cast<std::size_t>(b.stride()) * b.height(); }

TEST(BitmapTest, AnOrdinaryBitmapStartsWithEveryByteZero) {
    for (const auto& c : kBitmapMemoryCases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " format " << static_cast<int>(c.format));
        leaveDirtyPixelMemoryBehind(c);
        Bitmap fresh(c.width, c.height, c.format);
        const std::vector<std::uint8_t> zeros(bitmapByteCount(fresh), 0);
        EXPECT_EQ(std::memcmp(fresh.data(), zeros.data(), zeros.size()), 0);
        const cg::Pixel nothing = fresh.hasAlpha() ? cg::Pixel{0, 0, 0, 0} : cg::Pixel{0, 0, 0, 255};
        EXPECT_EQ(fresh.pixelAt(c.width - 1, c.height - 1), nothing);
    }
}

TEST(BitmapTest, AnUnclearedBitmapPaintedWholeHoldsOnlyWhatWasPainted) {
    // What a page's picture gets: an opaque white fill of the whole bitmap, then a drawing.
    auto paint = [](Bitmap& b) {
        auto context = cg::drawingInto(b);
        ASSERT_NE(context, nullptr);
        context->setFillColor(ui::Color::white());
        context->fillRect(cg::Rect{0, 0, static_cast<double>(b.width()), static_cast<double>(b.height())});
        context->setFillColor(ui::Color::rgba(0.1, 0.3, 0.9));
        context->fillRect(cg::Rect{2.5, 3, 7, 4.25});
        context->flush();
    };
    for (const auto& c : kBitmapMemoryCases) {
        if (c.format == PixelFormat::Gray8) continue;  // held as alpha: not drawn into as grey
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " format " << static_cast<int>(c.format));
        Bitmap expected(c.width, c.height, c.format);
        paint(expected);

        leaveDirtyPixelMemoryBehind(c);
        Bitmap picture(c.width, c.height, c.format, Bitmap::uncleared);
        ASSERT_EQ(picture.width(), c.width);
        ASSERT_EQ(picture.height(), c.height);
        ASSERT_EQ(picture.format(), c.format);
        ASSERT_EQ(picture.stride(), expected.stride());
        paint(picture);
        // Compared pixel by pixel: the unused top byte of RGB24 and a row's padding are not pixels.
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) differing += picture.pixelAt(x, y) != expected.pixelAt(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(picture.pixelAt(0, 0), expected.pixelAt(0, 0));
        // The copy of an uncleared bitmap is an ordinary bitmap with the same pixels.
        auto copied = picture.copy();
        EXPECT_EQ(copied->pixelAt(c.width - 1, c.height - 1), expected.pixelAt(c.width - 1, c.height - 1));
    }
}

// A picture stored turned comes upright pixel for pixel, in each format and for each orientation:
// larger than one of the turn's square tiles each way and not a whole number of them, every pixel
// its own, so that a tile that reads the wrong stored row or column shows.
TEST(BitmapTest, ATurnedPictureComesUprightPixelForPixel) {
    constexpr int W = 150, H = 100;
    for (const PixelFormat format : {PixelFormat::ARGB32, PixelFormat::RGB24, PixelFormat::Gray8}) {
        Bitmap stored(W, H, format);
        const int bytes = format == PixelFormat::Gray8 ? 1 : 4;
        for (int y = 0; y < H; ++y) {
            std::uint8_t* row = stored.data() + static_cast<std::size_t>(y) * stored.stride();
            for (int x = 0; x < W; ++x) {
                const std::uint32_t value = 0xFF000000u | static_cast<std::uint32_t>(x << 8 | y);
                if (bytes == 1) row[x] = static_cast<std::uint8_t>(x * 7 + y * 13);
                else std::memcpy(row + x * 4, &value, 4);
            }
        }
        // Where the upright pixel (X, Y) is stored, for each orientation.
        struct Turn {
            int exif;
            int (*x)(int X, int Y);
            int (*y)(int X, int Y);
        } turns[] = {
            {2, [](int X, int) { return W - 1 - X; }, [](int, int Y) { return Y; }},
            {3, [](int X, int) { return W - 1 - X; }, [](int, int Y) { return H - 1 - Y; }},
            {4, [](int X, int) { return X; }, [](int, int Y) { return H - 1 - Y; }},
            {5, [](int, int Y) { return Y; }, [](int X, int) { return X; }},
            {6, [](int, int Y) { return Y; }, [](int X, int) { return H - 1 - X; }},
            {7, [](int, int Y) { return W - 1 - Y; }, [](int X, int) { return H - 1 - X; }},
            {8, [](int, int Y) { return W - 1 - Y; }, [](int X, int) { return X; }},
        };
        for (const Turn& turn : turns) {
            SCOPED_TRACE("format " + std::to_string(static_cast<int>(format)) + ", orientation " +
                         std::to_string(turn.exif));
            const auto upright = Bitmap::turnedUpright(stored, turn.exif);
            ASSERT_TRUE(upright);
            const bool swaps = turn.exif >= 5;
            ASSERT_EQ(upright->width(), swaps ? H : W);
            ASSERT_EQ(upright->height(), swaps ? W : H);
            int wrong = 0;
            for (int Y = 0; Y < upright->height(); ++Y) {
                for (int X = 0; X < upright->width(); ++X) {
                    const std::uint8_t* at = upright->data() + static_cast<std::size_t>(Y) * upright->stride() + X * bytes;
                    const std::uint8_t* from = stored.data() + static_cast<std::size_t>(turn.y(X, Y)) * stored.stride() +
                                               turn.x(X, Y) * bytes;
                    if (std::memcmp(at, from, static_cast<std::size_t>(bytes)) != 0 && ++wrong <= 3)
                        ADD_FAILURE() << "upright pixel " << X << "," << Y;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
