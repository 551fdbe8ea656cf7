// A picture from the photo library or the server through the metadata layer and the two photo
// writers: any bytes give no metadata or some, and each writer gives no data or a picture the
// platform decodes, of the size the input decodes to, without a crash.
#include "Classes/media/GpsInfo.h"
#include "Classes/frame/PhotoComment.h"
#include "fuzz/FuzzTarget.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageMetadata.h"

CC_FUZZ_TARGET(photo_metadata) {
    const ns::Data bytes(data, data + size);
    if (auto metadata = cg::ImageMetadata::read(bytes)) {
        (void)metadata->userComment();
        (void)metadata->dateTaken();
        const int orientation = metadata->orientation();
        FUZZ_CHECK(orientation >= 1 && orientation <= 8, "an orientation out of range");
    }
    const auto input = ui::Image::fromData(bytes);
    for (const auto& written : {makeJpegDataWithPhotoComment(bytes, "title", "comment\n"),
                                GpsInfo::addGPSDataToImage(bytes)}) {
        if (!written) continue;
        FUZZ_CHECK(input != nullptr, "a writer answered for data the platform does not decode");
        const auto output = ui::Image::fromData(*written);
        FUZZ_CHECK(output != nullptr, "a writer gave data the platform does not decode");
        FUZZ_CHECK(output->pixelWidth() == input->pixelWidth() && output->pixelHeight() == input->pixelHeight(),
                   "a writer changed the picture's size as shown");
    }
    return 0;
}
