#pragma once
// PNG and JPEG reading and writing for cg::Bitmap, over libpng and libjpeg. Internal to the
// graphics library: everything else goes through Bitmap and ui::Image.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"

namespace cg::codec {

// The largest picture a decoder takes: a side of at most kMaxSide pixels (the bitmap's limit) and
// at most kMaxDecodedPixels pixels in all (a photo of 100 megapixels; 400 MB as a bitmap). A
// header that claims more is refused before any pixel memory is taken: a few bytes of a server's
// answer must not make the client take gigabytes.
inline constexpr std::uint32_t kMaxSide = 32767;
inline constexpr std::uint64_t kMaxDecodedPixels = 100'000'000;
// Whether a picture of that size may be decoded.
bool decodableSize(std::uint64_t width, std::uint64_t height);

// Tighter bounds a caller sets for pictures from outside (a server's record, a picked file):
// a side of at most maxSide pixels and at most maxPixels pixels in all. They only narrow the
// decoder's own limits above; the header is checked before any pixel memory is taken.
struct DecodeLimits {
    std::uint32_t maxSide = kMaxSide;
    std::uint64_t maxPixels = kMaxDecodedPixels;
    bool allows(std::uint64_t width, std::uint64_t height) const;
};

bool looksLikePNG(const ns::Data& bytes);
bool looksLikeJPEG(const ns::Data& bytes);

// The size a JPEG's frame header (read by libjpeg, no pixels) or a PNG's IHDR gives; nullopt for
// another kind or a header that does not read.
struct HeaderSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
std::optional<HeaderSize> pictureHeaderSize(const ns::Data& bytes);

// GIF, BMP and TIFF, read through gdk-pixbuf (PixbufCodec.cpp). The loader is chosen by these
// signatures, never by the library's own detection, so a server's file never reaches another
// loader (SVG, icons ...). The size the header claims is checked against the limits in the
// loader's size-prepared signal, before any pixel memory is taken. An animated GIF gives its
// first frame, and the loader reads no further than that frame (gifFirstFrame; a GIF whose first
// frame is not found is refused). The picture is held once: the loader's own is turned into the
// bitmap where it lies, or an uncompressed BMP is read a band of rows at a time (one whose rows
// stop short of its height is refused). Of the other BMPs only a run-length coded one whose
// header's counts hold goes to the loader; any other is refused. A TIFF's first directory is read
// before the loader: tiles larger than the picture, more than 8 samples a pixel or 16 bits a
// sample, or a compression other than none, the fax codings, LZW, JPEG, deflate and PackBits are
// refused.
enum class PixbufKind { GIF, BMP, TIFF };
std::optional<PixbufKind> pixbufKindOf(const ns::Data& bytes);
// Whether a TIFF's first directory passes that check (the loader is handed only such a TIFF).
bool tiffFirstDirectoryAccepted(const ns::Data& bytes);
// Of a GIF, its header (with the global colour table), the last graphic control extension before
// its first picture, that picture and the trailer, read as the loader reads it (bytes between
// blocks that start nothing are passed over); nullopt when no first picture ends within the bytes.
std::optional<ns::Data> gifFirstFrame(const ns::Data& bytes);
// How a BMP is read: an uncompressed one (1, 4, 8, 16, 24 or 32 bits, bit fields at 16 and 32)
// a band of rows at a time, a run-length coded one whose header's counts hold by the loader
// whole; any other is refused before a loader sees it.
enum class BmpRoute { Bands, Loader, Refused };
BmpRoute bmpRouteOf(const ns::Data& bytes);
// ARGB32 (premultiplied) when the picture has alpha, else RGB24; nullptr when the bytes do not
// decode, exceed the limits, or the loader is missing.
std::shared_ptr<Bitmap> decodeWithPixbuf(const ns::Data& bytes, PixbufKind kind, const DecodeLimits& limits = {});
// Whether gdk-pixbuf has a loader for the kind (the loaders are modules installed beside it).
bool pixbufLoaderAvailable(PixbufKind kind);

// nullptr when the bytes do not decode. Opaque PNGs give RGB24 (Gray8 when grey), others ARGB32.
std::shared_ptr<Bitmap> decodePNG(const ns::Data& bytes, const DecodeLimits& limits = {});
// Always RGB24. *exifOrientation gets the EXIF orientation (1 when absent). A file of more than
// 500 scans is refused (libjpeg walks the whole picture again for each).
std::shared_ptr<Bitmap> decodeJPEG(const ns::Data& bytes, int* exifOrientation, const DecodeLimits& limits = {});
// The same at the smallest of libjpeg's DCT scales (1/8, 2/8 ... 8/8) that gives at least
// minWidth x minHeight pixels (in the stored, unturned axes; 0 leaves a side free). The limits
// apply to the picture's own size, as for the whole decode.
std::shared_ptr<Bitmap> decodeJPEGScaled(const ns::Data& bytes, int* exifOrientation, std::uint32_t minWidth,
                                         std::uint32_t minHeight, const DecodeLimits& limits = {});
// The same with the size decoded bounded on its own as well (checked before its pixel memory is
// taken): a picture of any size `limits` allow, whose scaled size `outputLimits` allow.
std::shared_ptr<Bitmap> decodeJPEGScaled(const ns::Data& bytes, int* exifOrientation, std::uint32_t minWidth,
                                         std::uint32_t minHeight, const DecodeLimits& limits,
                                         const DecodeLimits& outputLimits);

std::optional<ns::Data> encodePNG(const Bitmap& bitmap);
// The platform's JPEG quality (0 the smallest file ... 1 the best picture) on libjpeg's scale: a
// hundred times it, but never below kLowestLibjpegQuality. The platform's smallest settings still
// keep a photo recognizable (libjpeg's lowest qualities flatten a sky into bands and turn its
// colours), so they stop where libjpeg's tables are about one and two thirds of its standard
// ones; 0.3 and above are libjpeg's own (the album's 0.4 and 0.7 are 40 and 70).
inline constexpr int kLowestLibjpegQuality = 30;
int libjpegQualityOf(double quality);
// quality 0...1 (libjpegQualityOf); exifOrientation 2...8 adds an EXIF block.
std::optional<ns::Data> encodeJPEG(const Bitmap& bitmap, double quality, int exifOrientation);

// The EXIF orientation tag of a JPEG's APP1 segment payload ("Exif\0\0" + TIFF); 1 when absent.
int exifOrientationFromApp1(const std::uint8_t* data, std::size_t size);

}  // namespace cg::codec
