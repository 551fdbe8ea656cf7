#include "platform/graphics/PictureDecodeWork.h"

namespace cg::picdecode {

DecodedBitmap decodeImageHere(const ns::Data& bytes, const codec::DecodeLimits& limits) {
    DecodedBitmap decoded;
    if (codec::looksLikePNG(bytes)) {
        decoded.bitmap = codec::decodePNG(bytes, limits);
    } else if (codec::looksLikeJPEG(bytes)) {
        decoded.bitmap = codec::decodeJPEG(bytes, &decoded.exifOrientation, limits);
    } else if (auto kind = codec::pixbufKindOf(bytes)) {
        decoded.bitmap = codec::decodeWithPixbuf(bytes, *kind, limits);
    }
    if (decoded.exifOrientation < 1 || decoded.exifOrientation > 8) decoded.exifOrientation = 1;
    return decoded;
}

DecodedBitmap decodeThumbnailHere(const ns::Data& bytes, std::uint32_t side, const codec::DecodeLimits& outputLimits) {
    if (!codec::looksLikeJPEG(bytes)) return decodeImageHere(bytes, outputLimits);
    DecodedBitmap decoded;
    decoded.bitmap = codec::decodeJPEGScaled(bytes, &decoded.exifOrientation, side, side, codec::DecodeLimits{},
                                             outputLimits);
    if (decoded.exifOrientation < 1 || decoded.exifOrientation > 8) decoded.exifOrientation = 1;
    return decoded;
}

}  // namespace cg::picdecode
