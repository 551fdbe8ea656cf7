#include "platform/graphics/BoundedImageDecode.h"

#include "platform/graphics/ImageCodec.h"

namespace ui {

ImagePtr imageFromData(const ns::Data& bytes, const ImageDecodeLimits& limits, double scale) {
    const cg::codec::DecodeLimits bounds{limits.maxSide, limits.maxPixels};
    int exif = 1;
    std::shared_ptr<cg::Bitmap> bitmap;
    if (cg::codec::looksLikePNG(bytes)) {
        bitmap = cg::codec::decodePNG(bytes, bounds);
    } else if (cg::codec::looksLikeJPEG(bytes)) {
        bitmap = cg::codec::decodeJPEG(bytes, &exif, bounds);
    } else if (auto kind = cg::codec::pixbufKindOf(bytes)) {
        bitmap = cg::codec::decodeWithPixbuf(bytes, *kind, bounds);
    }
    if (!bitmap) return nullptr;
    return Image::withBitmap(std::move(bitmap), scale, imageOrientationFromExif(exif));
}

ImagePtr thumbnailFromData(const ns::Data& bytes, std::uint32_t side) {
    if (!cg::codec::looksLikeJPEG(bytes)) return imageFromData(bytes, kThumbnailDecodeLimits);
    const cg::codec::DecodeLimits scaled{kThumbnailDecodeLimits.maxSide, kThumbnailDecodeLimits.maxPixels};
    int exif = 1;
    auto bitmap = cg::codec::decodeJPEGScaled(bytes, &exif, side, side, cg::codec::DecodeLimits{}, scaled);
    if (!bitmap) return nullptr;
    return Image::withBitmap(std::move(bitmap), 1.0, imageOrientationFromExif(exif));
}

}  // namespace ui
