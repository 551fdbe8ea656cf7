#pragma once
// Library files for the photo library's tests: pictures whose left half is red and right half
// blue (so a turned or mirrored picture shows), as JPEG (optionally with a date taken or an
// orientation, written with exiv2), PNG and HEIC, and a QuickTime movie whose "mdat" holds one
// JPEG frame and whose "mvhd" gives its duration.
//
// HEIC is encoded with libheif's own HEVC encoder when the library has one; otherwise the two
// committed fixtures (64 x 48 and 48 x 64) are read, so the tests never depend on how the
// distribution built libheif.

#include <libheif/heif.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "tests/support/ExifFixtures.h"
#include "tests/support/SourcePaths.h"

namespace photofixtures {

inline const cg::Pixel kRed{220, 30, 30, 255};
inline const cg::Pixel kBlue{30, 40, 220, 255};

inline std::shared_ptr<cg::Bitmap> halves(int w, int h) {
    auto bitmap = std::make_shared<cg::Bitmap>(w, h, cg::PixelFormat::RGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, x < w / 2 ? kRed : kBlue);
    return bitmap;
}

inline ns::Data jpeg(int w, int h) { return *halves(w, h)->jpegData(0.9); }
inline ns::Data png(int w, int h) { return *halves(w, h)->pngData(); }
inline ns::Data jpegTakenAt(int w, int h, const std::string& exifDate) {
    return testsupport::withExif(jpeg(w, h), {{"Exif.Photo.DateTimeOriginal", exifDate}});
}
inline ns::Data jpegWithOrientation(int w, int h, int orientation) {
    return testsupport::withExif(jpeg(w, h), {{"Exif.Image.Orientation", std::to_string(orientation)}});
}

inline bool libheifCanEncode() { return heif_have_encoder_for_format(heif_compression_HEVC) != 0; }

// A HEIC picture of w x h (64 x 48 or 48 x 64 when read from the fixtures).
inline ns::Data heic(int w, int h) {
    if (!libheifCanEncode()) {
        const auto path = std::string(CC_RESOURCES_DIR) + "/../tests/platform/photos/fixtures/halves-" + std::to_string(w) +
                          "x" + std::to_string(h) + ".heic";
        return ns::FileManager::readFile(path).value_or(ns::Data{});
    }
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const cg::Pixel& p = x < w / 2 ? kRed : kBlue;
            std::uint8_t* q = plane + y * stride + x * 3;
            q[0] = p.r;
            q[1] = p.g;
            q[2] = p.b;
        }
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    struct Out {
        static heif_error write(heif_context*, const void* data, size_t size, void* userdata) {
            auto* out = static_cast<ns::Data*>(userdata);
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            out->insert(out->end(), bytes, bytes + size);
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
        }
    };
    ns::Data bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = &Out::write;
    heif_context_write(context, &writer, &bytes);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string box(const std::string& type, const std::string& payload) {
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}
// A QuickTime file: ftyp, an mdat holding `frame`, a moov with an mvhd of seconds x 600.
inline std::string movie(double seconds, const ns::Data& frame = {}) {
    const std::string mvhd = box("mvhd", std::string(4, '\0') + be32(1) + be32(2) + be32(600) +
                                             be32(static_cast<std::uint32_t>(seconds * 600)) + std::string(80, '\0'));
    return box("ftyp", std::string("qt  \0\0\0\0qt  ", 12)) + box("mdat", std::string(frame.begin(), frame.end())) +
           box("moov", mvhd);
}

inline void write(const std::filesystem::path& path, const ns::Data& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}
inline void write(const std::filesystem::path& path, const std::string& bytes) {
    write(path, ns::Data(bytes.begin(), bytes.end()));
}

// Whether the picture's left side is red and its right side blue (the colours near the edges).
inline bool redLeftBlueRight(const ui::Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    return image.pixelAt(w / 8, h / 2).near(kRed, 40) && image.pixelAt(w - 1 - w / 8, h / 2).near(kBlue, 40);
}
inline bool redTopBlueBottom(const ui::Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    return image.pixelAt(w / 2, h / 8).near(kRed, 40) && image.pixelAt(w / 2, h - 1 - h / 8).near(kBlue, 40);
}

}  // namespace photofixtures
