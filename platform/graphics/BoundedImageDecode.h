#pragma once
// The decode of a picture from outside (a server's record, a picked file, a library item) with
// the caller's own bounds on top of the decoder's: the size is read from the picture's header
// and checked before any pixel memory is taken, so a few bytes that claim a huge picture cost
// nothing. Everything else as ui::Image::fromData (EXIF orientation included).
//
// The decoding itself runs in the picture decoder's process, under its memory and time limits
// (cg::PictureDecoder); a picture it did not decode within them is refused as one that does not
// decode. ui::Image::fromData stays for pictures the program itself made or ships.
//
// Any thread; the caller waits for the decoder without turning its run loop. Screens call these
// off the main thread and show the picture when it comes (see PictureDecoder.h).

#include <cstdint>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

namespace ui {

struct ImageDecodeLimits {
    std::uint32_t maxSide = 0;    // pixels a side at the most
    std::uint64_t maxPixels = 0;  // pixels in all at the most
};

// The decoders' own bounds, for a whole picture from outside shown as it is (the picture viewer).
inline constexpr ImageDecodeLimits kPictureDecodeLimits{32767, 100'000'000};

// nullptr when the bytes are no PNG, JPEG, GIF, BMP or TIFF, are damaged, or claim a picture beyond the limits.
ImagePtr imageFromData(const ns::Data& bytes, const ImageDecodeLimits& limits, double scale = 1.0);

// The bounds of a thumbnail or preview the server made (at most 400 pixels a side are asked
// for): a few hundred kilobytes that claim a picture of 100 megapixels take no more than 16 MB.
inline constexpr ImageDecodeLimits kThumbnailDecodeLimits{2048, 2048u * 2048u};
inline ImagePtr thumbnailFromData(const ns::Data& bytes) {
    return imageFromData(bytes, kThumbnailDecodeLimits);
}

// A thumbnail or preview made on the device from a whole picture (an offline copy), at least
// `side` pixels on each side where the picture has them. A JPEG of any size the decoder takes is
// decoded at the smallest DCT scale (1/8 ... 8/8) that still gives that, so only its scaled
// pixels take memory; the size decoded is held to the thumbnail bounds above, and every other
// format is decoded only when the picture itself lies within them. nullptr otherwise.
ImagePtr thumbnailFromData(const ns::Data& bytes, std::uint32_t side);

}  // namespace ui
