// A page image of the net-print service: any body gives the placeholder (no picture) or a
// picture within the page bounds, without a crash.
#include <string>

#include "Classes/media/NetPrintPhotoModel.h"
#include "fuzz/FuzzTarget.h"

CC_FUZZ_TARGET(netprint_thumbnail) {
    const ns::Data body(data, data + size);
    const auto image = NetPrintPhotoModel::thumbnailImage(200, body);
    FUZZ_CHECK(!NetPrintPhotoModel::thumbnailImage(404, body), "a picture from an answer that is not 200");
    if (!image) return 0;
    const auto w = static_cast<std::uint64_t>(image->bitmap()->width());
    const auto h = static_cast<std::uint64_t>(image->bitmap()->height());
    FUZZ_CHECK(w > 0 && h > 0, "a picture without pixels");
    FUZZ_CHECK(w <= NetPrintPhotoModel::kMaxSide && h <= NetPrintPhotoModel::kMaxSide, "a side beyond the bound");
    FUZZ_CHECK(w * h <= NetPrintPhotoModel::kMaxPixels, "a picture beyond the pixel bound");
    return 0;
}
