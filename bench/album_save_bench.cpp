// Saving a photo from the album's camera: a 4032 x 3024 picture (drawn here: gradients and
// noise, so that it compresses like a photo) encoded as the album saves it, against the floor of
// encoding the same bitmap with bare libjpeg at the same quality.
//
//   BM_AlbumSave             PhotoViewController::encodePhoto of an upright picture at level 2
//                            of a large picture (q 0.8): one JPEG encoding, then the title and
//                            comment and the GPS tags written in one pass over the metadata.
//   BM_AlbumSaveTurned       the same picture held sideways (EXIF orientation "right"), from the
//                            camera's pixels: the image made of them (which turns its pixels
//                            upright once) and then saved as above.
//   BM_AlbumSaveTurnedHeld   the save alone of that image, made beforehand.
//   BM_AlbumSaveFloor        jpeg_write_scanlines of the bitmap's rows (BGRX) at quality 80.
//   BM_AlbumSaveTurnedFloor  the turned floor: the bitmap's pixels turned by a plain loop (in
//                            64 x 64 tiles) into a new buffer, whose rows libjpeg then encodes.
//   BM_AlbumSaveRatio        interleaved rounds of BM_AlbumSave and its floor: ratio is the median
//                            of the rounds' time ratios (goal <= 1.3).
//   BM_AlbumSaveTurnedRatio  the same for BM_AlbumSaveTurned against the turned floor.
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bench/BenchSupport.h"
#include "Classes/media/GpsInfo.h"
#include "Classes/media/PhotoViewController.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"

namespace {

constexpr int kAlbumPhotoWidth = 4032, kAlbumPhotoHeight = 3024;
constexpr std::int64_t kLevel = 1;

std::shared_ptr<cg::Bitmap> makePhotoBitmap() {
    auto bitmap = std::make_shared<cg::Bitmap>(kAlbumPhotoWidth, kAlbumPhotoHeight, cg::PixelFormat::RGB24);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kAlbumPhotoHeight; ++y) {
        std::uint8_t* row = bitmap->data() + static_cast<std::size_t>(y) * bitmap->stride();
        for (int x = 0; x < kAlbumPhotoWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>((seed >> 24) & 15) - 8;
            const double u = static_cast<double>(x) / kAlbumPhotoWidth, v = static_cast<double>(y) / kAlbumPhotoHeight;
            const int r = static_cast<int>(120 + 90 * std::sin(u * 9 + v * 3)) + noise;
            const int g = static_cast<int>(140 + 70 * std::cos(v * 11 - u * 2)) + noise;
            const int b = static_cast<int>(160 + 60 * std::sin((u + v) * 7)) + noise;
            row[x * 4 + 0] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
            row[x * 4 + 1] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
            row[x * 4 + 2] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
            row[x * 4 + 3] = 0xff;
        }
    }
    return bitmap;
}

struct Photos {
    std::shared_ptr<cg::Bitmap> bitmap = makePhotoBitmap();
    ui::ImagePtr upright = ui::Image::withBitmap(bitmap, 1.0, ui::ImageOrientation::Up);
    double quality = PhotoViewController::jpegQualityFor(kLevel, std::max(kAlbumPhotoWidth, kAlbumPhotoHeight));
};

const Photos& photos() {
    static Photos p;
    return p;
}

std::size_t albumSave(const ui::ImagePtr& photo) {
    auto data = PhotoViewController::encodePhoto(photo, photos().quality, "North wall",
                                                 "Crack above the window, to be checked on Monday.", true);
    return data ? data->size() : 0;
}

// Bare libjpeg: the rows of `pixels` (BGRX) encoded at the quality into memory.
std::size_t encodeBareJpeg(const std::uint8_t* pixels, std::size_t stride, int width, int height, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(pixels) + static_cast<std::size_t>(cinfo.next_scanline) * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return size;
}

std::size_t albumSaveFloor(const cg::Bitmap& bitmap, int quality) {
    return encodeBareJpeg(bitmap.data(), static_cast<std::size_t>(bitmap.stride()), bitmap.width(), bitmap.height(),
                          quality);
}

// The stored pixels shown with EXIF orientation "right" (a quarter turn clockwise): the picture's
// pixel (x, y) is the stored (y, H - 1 - x). Turned into a new buffer in 64 x 64 tiles, then encoded.
std::size_t albumSaveTurnedFloor(const cg::Bitmap& bitmap, int quality) {
    constexpr int kTile = 64;
    const int w = bitmap.width(), h = bitmap.height();
    const int outW = h, outH = w;
    const std::size_t srcStride = static_cast<std::size_t>(bitmap.stride()) / 4;
    std::unique_ptr<std::uint32_t[]> turned(new std::uint32_t[static_cast<std::size_t>(outW) * outH]);
    const auto* src = reinterpret_cast<const std::uint32_t*>(bitmap.data());
    for (int ty = 0; ty < outH; ty += kTile) {
        const int yEnd = std::min(outH, ty + kTile);
        for (int tx = 0; tx < outW; tx += kTile) {
            const int xEnd = std::min(outW, tx + kTile);
            for (int y = ty; y < yEnd; ++y) {
                std::uint32_t* out = turned.get() + static_cast<std::size_t>(y) * outW;
                for (int x = tx; x < xEnd; ++x) out[x] = src[static_cast<std::size_t>(h - 1 - x) * srcStride + y];
            }
        }
    }
    return encodeBareJpeg(reinterpret_cast<const std::uint8_t*>(turned.get()), static_cast<std::size_t>(outW) * 4,
                          outW, outH, quality);
}

// The camera's sideways pixels made into the image (its upright pixels turned once) and saved.
std::size_t albumSaveTurned() {
    return albumSave(ui::Image::withBitmap(photos().bitmap, 1.0, ui::ImageOrientation::Right));
}

int floorQuality() { return static_cast<int>(std::lround(photos().quality * 100)); }

void BM_AlbumSave(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(albumSave(photos().upright));
}
BENCHMARK(BM_AlbumSave)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AlbumSaveTurned(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(albumSaveTurned());
}
BENCHMARK(BM_AlbumSaveTurned)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AlbumSaveTurnedHeld(benchmark::State& state) {
    const ui::ImagePtr turned = ui::Image::withBitmap(photos().bitmap, 1.0, ui::ImageOrientation::Right);
    for (auto _ : state) benchmark::DoNotOptimize(albumSave(turned));
}
BENCHMARK(BM_AlbumSaveTurnedHeld)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AlbumSaveFloor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(albumSaveFloor(*photos().bitmap, floorQuality()));
}
BENCHMARK(BM_AlbumSaveFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AlbumSaveTurnedFloor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(albumSaveTurnedFloor(*photos().bitmap, floorQuality()));
}
BENCHMARK(BM_AlbumSaveTurnedFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// Interleaved rounds against the floor (CC_BENCH_ROUNDS, 7 by default): "ratio" = the save's
// time / the floor's.
void BM_AlbumSaveRatio(benchmark::State& state) {
    benchsupport::runTimeRatio(state, "save", [] { return albumSave(photos().upright) > 0; },
                            [] { return albumSaveFloor(*photos().bitmap, floorQuality()) > 0; });
    state.counters["quality"] = photos().quality;
}
BENCHMARK(BM_AlbumSaveRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AlbumSaveTurnedRatio(benchmark::State& state) {
    benchsupport::runTimeRatio(state, "save_turned", [] { return albumSaveTurned() > 0; },
                            [] { return albumSaveTurnedFloor(*photos().bitmap, floorQuality()) > 0; });
}
BENCHMARK(BM_AlbumSaveTurnedRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
