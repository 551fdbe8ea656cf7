// Images from the server (thumbnails, page images, photos of the offline copies): any bytes give
// no image or an image of a sane size whose orientation is one of the eight, without a crash
// and without memory beyond the decoder's bound (a few bytes of header once asked for gigabytes).
// The EXIF reader alone is fed the same bytes as an APP1 payload.
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodec.h"

CC_FUZZ_TARGET(server_image) {
    const int exif = cg::codec::exifOrientationFromApp1(data, size);
    FUZZ_CHECK(exif >= 1 && exif <= 8, "an EXIF orientation out of range");

    const ns::Data bytes(data, data + size);
    const auto image = ui::Image::fromData(bytes);
    if (!image) return 0;
    const auto& bitmap = image->bitmap();
    FUZZ_CHECK(bitmap && bitmap->width() > 0 && bitmap->height() > 0, "an image without pixels");
    const auto pixels = static_cast<std::uint64_t>(bitmap->width()) * static_cast<std::uint64_t>(bitmap->height());
    FUZZ_CHECK(pixels <= cg::codec::kMaxDecodedPixels, "a decoded image beyond the pixel bound");
    const int orientation = static_cast<int>(image->orientation());
    FUZZ_CHECK(orientation >= 0 && orientation <= 7, "an orientation out of range");
    const auto size_ = image->size();
    FUZZ_CHECK(size_.width > 0 && size_.height > 0, "an image of no size");
    // The pixels can be read where the image says they are.
    (void)image->pixelAt(image->pixelWidth() - 1, image->pixelHeight() - 1);
    return 0;
}
