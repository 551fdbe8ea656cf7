#include "platform/graphics/BoundedImageDecode.h"

#include <algorithm>

#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/PictureDecodeWork.h"
#include "platform/graphics/PictureDecoder.h"

namespace ui {

namespace {

// The decode in the picture decoder's process (PictureDecoder.h), or in this one where it decodes
// in its own on purpose.
ImagePtr decodedImage(cg::picdecode::Operation operation, const ns::Data& bytes, const cg::codec::DecodeLimits& limits,
                      std::uint32_t side, double scale) {
    // Bytes of no kind the decoders read are refused without a helper.
    if (!cg::codec::looksLikePNG(bytes) && !cg::codec::looksLikeJPEG(bytes) && !cg::codec::pixbufKindOf(bytes))
        return nullptr;
    cg::picdecode::DecodedBitmap decoded;
    if (cg::PictureDecoder::inProcess()) {
        decoded = operation == cg::picdecode::Operation::Thumbnail
                      ? cg::picdecode::decodeThumbnailHere(bytes, side, limits)
                      : cg::picdecode::decodeImageHere(bytes, limits);
    } else {
        cg::picdecode::DecodeRequest request;
        request.operation = operation;
        request.maxSide = std::min(limits.maxSide, cg::codec::kMaxSide);
        request.maxPixels = std::min(limits.maxPixels, cg::codec::kMaxDecodedPixels);
        request.side = side;
        auto answer = cg::PictureDecoder::decode(request, bytes);
        if (!answer) return nullptr;
        decoded.bitmap = std::move(answer->bitmap);
        decoded.exifOrientation = answer->exifOrientation;
    }
    if (!decoded.bitmap) return nullptr;
    return Image::withBitmap(std::move(decoded.bitmap), scale, imageOrientationFromExif(decoded.exifOrientation));
}

}  // namespace

ImagePtr imageFromData(const ns::Data& bytes, const ImageDecodeLimits& limits, double scale) {
    if (limits.maxSide == 0 || limits.maxPixels == 0) return nullptr;
    return decodedImage(cg::picdecode::Operation::Image, bytes, cg::codec::DecodeLimits{limits.maxSide, limits.maxPixels},
                        0, scale);
}

ImagePtr thumbnailFromData(const ns::Data& bytes, std::uint32_t side) {
    const cg::codec::DecodeLimits scaled{kThumbnailDecodeLimits.maxSide, kThumbnailDecodeLimits.maxPixels};
    return decodedImage(cg::picdecode::Operation::Thumbnail, bytes, scaled, std::max<std::uint32_t>(side, 1), 1.0);
}

}  // namespace ui
