#pragma once
// PNG and JPEG reading and writing for cg::Bitmap, over libpng and libjpeg. Internal to the
// graphics library: everything else goes through Bitmap and ui::Image.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"

namespace cg::codec {

bool looksLikePNG(const ns::Data& bytes);
bool looksLikeJPEG(const ns::Data& bytes);

// nullptr when the bytes do not decode. Opaque PNGs give RGB24 (Gray8 when grey), others ARGB32.
std::shared_ptr<Bitmap> decodePNG(const ns::Data& bytes);
// Always RGB24. *exifOrientation gets the EXIF orientation (1 when absent).
std::shared_ptr<Bitmap> decodeJPEG(const ns::Data& bytes, int* exifOrientation);

std::optional<ns::Data> encodePNG(const Bitmap& bitmap);
// quality 0...1; exifOrientation 2...8 adds an EXIF block.
std::optional<ns::Data> encodeJPEG(const Bitmap& bitmap, double quality, int exifOrientation);

// The EXIF orientation tag of a JPEG's APP1 segment payload ("Exif\0\0" + TIFF); 1 when absent.
int exifOrientationFromApp1(const std::uint8_t* data, std::size_t size);

}  // namespace cg::codec
