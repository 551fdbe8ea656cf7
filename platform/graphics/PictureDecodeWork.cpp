/*
 * Picks a decoder by what the bytes look like and brings the orientation into 1...8. The metadata
 * rewrite runs the whole decode before and after the writer, and hands back the new bytes only
 * when both results agree.
 */
#include "platform/graphics/PictureDecodeWork.h"

#include "platform/graphics/MetadataFields.h"

namespace cg::picdecode {

DecodedBitmap decodeImageHere(const ns::Data& bytes, const codec::DecodeLimits& limits) {
    DecodedBitmap decoded;
    if (codec::looksLikePNG(bytes)) {
        decoded.bitmap = codec::decodePNG(bytes, limits);
    } else if (codec::looksLikeJPEG(bytes)) {
        // Only this branch sets the orientation; the others leave it at 1.
        decoded.bitmap = codec::decodeJPEG(bytes, &decoded.exifOrientation, limits);
    } else if (auto kind = codec::pixbufKindOf(bytes)) {
        decoded.bitmap = codec::decodeWithPixbuf(bytes, *kind, limits);
    }
    // An orientation of 0 or 9 becomes 1, so the rewrite's comparison treats those as equal.
    if (decoded.exifOrientation < 1 || decoded.exifOrientation > 8) decoded.exifOrientation = 1;
    return decoded;
}

DecodedBitmap decodeThumbnailHere(const ns::Data& bytes, std::uint32_t side, const codec::DecodeLimits& outputLimits) {
    if (!codec::looksLikeJPEG(bytes)) return decodeImageHere(bytes, outputLimits);
    DecodedBitmap decoded;
    // The default limits go with the JPEG itself, `outputLimits` with the scaled result.
    decoded.bitmap = codec::decodeJPEGScaled(bytes, &decoded.exifOrientation, side, side, codec::DecodeLimits{},
                                             outputLimits);
    if (decoded.exifOrientation < 1 || decoded.exifOrientation > 8) decoded.exifOrientation = 1;
    return decoded;
}

std::optional<ns::Data> rewriteMetadataHere(cc_metadata_write_fn writer, const ns::Data& bytes,
                                            const MetadataChanges& changes, const codec::DecodeLimits& limits) {
    if (!codec::looksLikePNG(bytes) && !codec::looksLikeJPEG(bytes)) return std::nullopt;
    int width = 0, height = 0, orientation = 1;
    {
        // Scoped so that this bitmap is let go before the second decode makes another.
        const DecodedBitmap original = decodeImageHere(bytes, limits);
        if (!original.bitmap) return std::nullopt;
        width = original.bitmap->width();
        height = original.bitmap->height();
        orientation = original.exifOrientation;
    }
    auto written = metafields::writeChanges(writer, bytes, changes);
    if (!written) return std::nullopt;
    const DecodedBitmap shown = decodeImageHere(*written, limits);
    // Pixels are not compared; an orientation going from 6 to 1 is refused.
    if (!shown.bitmap || shown.bitmap->width() != width || shown.bitmap->height() != height ||
        shown.exifOrientation != orientation)
        return std::nullopt;
    return written;
}

}  // namespace cg::picdecode
