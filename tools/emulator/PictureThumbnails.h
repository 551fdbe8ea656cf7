#pragma once
// What the storage server makes of a stored picture when a thumbnail is asked for: the picture
// (JPEG, PNG, GIF's first frame, BMP or TIFF, turned upright by its EXIF orientation) scaled to
// fit a box of width x height, its sides in proportion, as a JPEG of quality 85. The loader is
// chosen by the file's signature, and a picture of more than 100 megapixels or more than 32,767
// pixels a side is refused before it is decoded. A GIF is cut after its first frame before the
// loader sees it, and a picture whose decoding runs past ten seconds is given up (the endpoint
// then answers a flat grey picture); the endpoint makes thumbnails on the server's slow lane.
//
// Safe to call from any thread (gdk-pixbuf's loaders keep no state between calls).
#include <optional>
#include <string>

#include "tools/emulator/PictureFiles.h"

namespace emu::thumbnails {

// Nothing when the file is no picture of those kinds, is damaged or too large.
std::optional<std::string> scaledPictureJpeg(const std::string& path, int width, int height);

// A picture of width x height pixels drawn by the pixel function (frame 0), written as "jpeg"
// (quality 90) or "png"; nothing for another type or a size outside 1 ... 4096.
std::optional<std::string> encodedPicture(int width, int height, const picturefiles::PixelAt& pixel, const char* type);

}  // namespace emu::thumbnails
