#pragma once
// The decodes the picture decoder (cloud-client-picdecode, PictureDecoder.h) runs for the
// graphics layer, in the process that calls them: the pictures of ui::imageFromData and
// ui::thumbnailFromData (BoundedImageDecode.h), with the decoders' checks in front. The client
// calls them itself only where it decodes in its own process on purpose (PictureDecoder::
// inProcess(): the fuzz targets, the benchmarks' reference).
//
// Any thread; no shared state.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/graphics/MetadataModule.h"

namespace cg::picdecode {

// A decoded picture as the decoder gave it, with the EXIF orientation it asks for (1...8).
struct DecodedBitmap {
    std::shared_ptr<Bitmap> bitmap;
    int exifOrientation = 1;
};

// PNG, JPEG, GIF, BMP or TIFF whole, its size within `limits`; no bitmap otherwise.
DecodedBitmap decodeImageHere(const ns::Data& bytes, const codec::DecodeLimits& limits);
// A thumbnail of at least `side` pixels a side: a JPEG of any size the decoder takes at its
// smallest DCT scale that gives that, decoded within `outputLimits`; any other picture whole when
// it lies within them.
DecodedBitmap decodeThumbnailHere(const ns::Data& bytes, std::uint32_t side, const codec::DecodeLimits& outputLimits);

// The JPEG or PNG `bytes` with the metadata `changes` written by `writer` (MetadataFields.h's
// writeChanges), the compressed picture left as it is; nullopt when the picture is of another kind,
// does not decode within `limits`, the writer refuses it, or what it wrote does not decode to a
// picture of the same size and orientation (the library copies only the marker of segments it does
// not know the layout of, so on a damaged picture what it writes may no longer decode).
std::optional<ns::Data> rewriteMetadataHere(cc_metadata_write_fn writer, const ns::Data& bytes,
                                            const MetadataChanges& changes, const codec::DecodeLimits& limits);

}  // namespace cg::picdecode
