// A picture of the photo library: any bytes give a kind, maybe a date taken and maybe a
// thumbnail (decoded as the picker's grid decodes one), without a crash; a thumbnail only comes
// from bytes of a known kind, within the thumbnail's bounds and at most the size asked for.
#include <algorithm>

#include "fuzz/FuzzTarget.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/photos/LibraryPicture.h"

CC_FUZZ_TARGET(library_image) {
    const ns::Data bytes(data, data + size);
    const photos::PictureFormat format = photos::pictureFormatOfData(bytes);
    const std::string type = photos::uniformTypeOfPictureFormat(format);
    FUZZ_CHECK((format == photos::PictureFormat::Unknown) == type.empty(), "a kind without a type, or the reverse");
    (void)photos::dateTakenOfPictureData(bytes);
    (void)photos::hasDecodablePictureHeader(bytes);

    const cg::Size target{75, 75};
    const auto& limits = photos::kLibraryThumbnailDecodeLimits;
    auto picture = photos::decodePicture(bytes, target, true, limits);
    if (!picture) return 0;
    FUZZ_CHECK(format != photos::PictureFormat::Unknown, "a picture decoded from bytes of no known kind");
    const auto width = static_cast<std::uint64_t>(picture->pixelWidth());
    const auto height = static_cast<std::uint64_t>(picture->pixelHeight());
    FUZZ_CHECK(cg::codec::decodableSize(width, height) && width <= limits.maxSide &&
                   height <= limits.maxSide && width * height <= limits.maxPixels,
               "a picture beyond the thumbnail's bounds");
    const double scale = photos::scaleToTarget(
        cg::Size{static_cast<double>(picture->pixelWidth()), static_cast<double>(picture->pixelHeight())}, target, true);
    auto thumbnail = photos::scaledPicture(picture, scale);
    FUZZ_CHECK(thumbnail != nullptr, "a decoded picture gave no thumbnail");
    // Filling 75 x 75 leaves the shorter side at 75 at the most.
    FUZZ_CHECK(std::min(thumbnail->pixelWidth(), thumbnail->pixelHeight()) <= 75, "a thumbnail larger than asked for");
    return 0;
}
