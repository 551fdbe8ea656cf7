#pragma once
// cg::Bitmap: a rectangle of pixels, what the platform calls an image reference (CGImage).
// ui::Image (Image.h) adds a scale, an orientation and cap insets on top of one.
//
// Formats:
//   ARGB32  32 bits per pixel with alpha, premultiplied (the drawing layer's native format)
//   RGB24   32 bits per pixel, opaque (the top byte is unused)
//   Gray8   8 bits of grey per pixel, opaque (masks and grey bitmap contexts)
//   Alpha8  8 bits of alpha per pixel, no colour
// Pixel (0, 0) is the top-left pixel; rows are `stride()` bytes apart.
//
// Bitmaps are shared as std::shared_ptr<const Bitmap> once made; the mutable accessors are
// for the code that fills a new one.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

struct _cairo_surface;

namespace cg {

enum class PixelFormat { ARGB32, RGB24, Gray8, Alpha8 };

// One pixel, 8 bits per channel, straight (not premultiplied) alpha.
struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Pixel&) const = default;
    // True when every channel differs by at most `tolerance`.
    bool near(const Pixel& o, int tolerance = 2) const;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p);

class Bitmap {
public:
    // A bitmap of the given size, every byte zero (transparent, or black when opaque).
    // Sizes below 1 are made 1.
    Bitmap(int width, int height, PixelFormat format);
    // The tag of the constructor below.
    struct UnclearedPixels {
        explicit UnclearedPixels() = default;
    };
    static constexpr UnclearedPixels uncleared{};
    // A bitmap whose pixels are left as the allocator hands them over: whatever that memory held
    // before. Only for a bitmap whose every pixel is written before anything reads it (a picture
    // whose first step fills it whole with an opaque colour): clearing several megabytes that are
    // then painted over is a good part of making a page's picture. Sizes as above.
    Bitmap(int width, int height, PixelFormat format, UnclearedPixels);
    // A bitmap over pixel memory made elsewhere (a decoder's own picture), taken over without a
    // copy: `pixels` holds `height` rows `stride` bytes apart, already in the format's layout, and
    // `release` is called once when the bitmap no longer uses them. nullptr when the bitmap cannot
    // use memory of that layout (see adoptable()) or cannot be made; the memory then stays the
    // caller's and `release` is not called.
    static std::shared_ptr<Bitmap> adopting(int width, int height, PixelFormat format, std::uint8_t* pixels,
                                            int stride, std::function<void()> release);
    // Whether adopting() takes rows of that stride for a picture of that size and format.
    static bool adoptable(int width, int height, PixelFormat format, int stride);
    // Where the bitmaps made afterwards in this process take their pixels from when they take at
    // least `minimumBytes`: `allocate(bytes)` answers zeroed memory of that size and what gives it
    // back (called once, when the bitmap goes), or nullopt for the ordinary allocation. The picture
    // decoder's process makes its pictures in memory it can hand to the client without a copy.
    // Set once, before any bitmap is made; the client sets none.
    struct PixelMemory {
        std::uint8_t* pixels = nullptr;
        std::function<void()> release;
    };
    static void setPixelMemorySource(std::size_t minimumBytes,
                                     std::function<std::optional<PixelMemory>(std::size_t bytes)> allocate);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    bool hasAlpha() const { return format_ == PixelFormat::ARGB32 || format_ == PixelFormat::Alpha8; }
    int stride() const;
    std::uint8_t* data();
    const std::uint8_t* data() const;

    // The pixel at (x, y); transparent black outside the bitmap. Gray8 answers grey, opaque;
    // Alpha8 answers black with the alpha.
    Pixel pixelAt(int x, int y) const;
    void setPixel(int x, int y, const Pixel& p);
    // The pixel at x of a row of the given format (for loops over data()).
    static Pixel readPixel(const std::uint8_t* row, int x, PixelFormat format);
    // Sets every pixel.
    void fill(const Pixel& p);

    std::shared_ptr<Bitmap> copy() const;
    std::shared_ptr<Bitmap> converted(PixelFormat format) const;
    // The part inside `r` (pixel coordinates, made integral and clipped to the bitmap);
    // nullptr when nothing is left (CGImageCreateWithImageInRect).
    std::shared_ptr<Bitmap> cropped(const Rect& r) const;
    // This bitmap with the mask's samples as alpha (CGImageCreateWithMask): the grey of an opaque
    // mask (Gray8, or the luminance of RGB24), the alpha of the others; the mask is stretched to
    // this bitmap's size. Always ARGB32.
    std::shared_ptr<Bitmap> masked(const Bitmap& mask) const;

    // PNG bytes (8-bit RGBA, RGB or grey); std::nullopt only when encoding fails.
    std::optional<ns::Data> pngData() const;
    // JPEG bytes at a quality in 0...1 (clamped; 0 is the smallest file, 1 the best picture;
    // codec::libjpegQualityOf).
    // `exifOrientation` 1...8 is written into an EXIF block when it is not 1.
    std::optional<ns::Data> jpegData(double quality, int exifOrientation = 1) const;
    bool writePNG(const std::string& path) const;

    // PNG, JPEG, GIF, BMP or TIFF bytes, told apart by their signature; nullptr when they do not decode.
    // The EXIF orientation of a JPEG (1...8, 1 when it has none) goes to *exifOrientation.
    static std::shared_ptr<Bitmap> decode(const ns::Data& bytes, int* exifOrientation = nullptr);
    static std::shared_ptr<Bitmap> readFile(const std::string& path, int* exifOrientation = nullptr);
    // The picture `stored` upright for its EXIF orientation (2-8): a new bitmap; nullptr for 1 (or
    // a value out of range), which needs no turn.
    static std::shared_ptr<Bitmap> turnedUpright(const Bitmap& stored, int exifOrientation);

    // The cairo image surface holding the pixels (Gray8 is held as an A8 surface). Owned by
    // the bitmap; for the drawing code.
    _cairo_surface* cairoSurface() const { return surface_; }
    // A surface to paint with: Gray8 converted to an opaque grey RGB24 copy, the others the
    // bitmap's own surface. The caller owns the reference it gets.
    _cairo_surface* paintableSurface() const;

private:
    // Takes over a surface of that size and format.
    Bitmap(int width, int height, PixelFormat format, _cairo_surface* surface);

    int width_;
    int height_;
    PixelFormat format_;
    _cairo_surface* surface_;
};

using BitmapRef = std::shared_ptr<const Bitmap>;

}  // namespace cg
