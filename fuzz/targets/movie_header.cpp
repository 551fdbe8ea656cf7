// A movie file from the photo library: any bytes give no duration or one read from inside the
// data, without a crash or a read past it.
#include "fuzz/FuzzTarget.h"
#include "platform/media/MovieHeader.h"

CC_FUZZ_TARGET(movie_header) {
    const ns::Data bytes(data, data + size);
    if (auto header = media::readMovieHeader(bytes)) {
        FUZZ_CHECK(size >= 8 + 8 + 20, "a header read from fewer bytes than a moov and an mvhd take");
        FUZZ_CHECK(header->seconds() >= 0, "a negative duration");
    }
    return 0;
}
