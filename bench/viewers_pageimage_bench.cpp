// The derived images of a page of the server page-image viewer against bare cairo, libpng and
// libjpeg making the same files.
//
//   BM_PageImageDerivedRatio: an A4 page at 150 dpi (1240 x 1754 pixels); the viewer's
//     generateAllForImage (the PNG thumbnail fitted into 80 x 80 and the low-quality JPEG at
//     quality 0.5 fitted into the screen width squared, both written atomically) against cairo
//     scaling the same bitmap to the same two sizes with the same filter, libpng and libjpeg
//     (quality 50) encoding them and stdio writing the files atomically (a side file renamed).
//     Counter ratio = viewer time / floor time, median of interleaved rounds (goal <= 1.2).

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <jpeglib.h>
#include <png.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/viewers/pageimage/ImageThumbView.h"
#include "Classes/viewers/pageimage/PdfImageViewController.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Context.h"

namespace {

constexpr int kPageWidth = 1240;
constexpr int kPageHeight = 1754;

ui::ImagePtr makePage() {
    return ui::Image::render({kPageWidth, kPageHeight}, 1, true, [](cg::Context& ctx) {
        ctx.setFillColor(1, 1, 1, 1);
        ctx.fillRect({0, 0, kPageWidth, kPageHeight});
        for (int i = 0; i < 60; ++i) {
            ctx.setFillColor((i % 5) / 5.0, (i % 3) / 3.0, (i % 7) / 7.0, 1);
            ctx.fillRect({80.0 + (i % 6) * 180, 100.0 + i * 26, 150, 12});
        }
    });
}

// The floor: one bitmap scaled by cairo onto a new surface of the size, with the filter the
// platform draws images with (bilinear, edges padded), so both sides do the same scaling work.
cairo_surface_t* scaled(cairo_surface_t* source, int width, int height) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, static_cast<double>(width) / kPageWidth, static_cast<double>(height) / kPageHeight);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    return target;
}

// Row y of a cairo RGB24 surface: B, G, R and an unused byte per pixel, which libpng (BGR with
// the filler dropped) and libjpeg-turbo (JCS_EXT_BGRX) read as they stand.
unsigned char* surfaceRow(cairo_surface_t* surface, int y) {
    return cairo_image_surface_get_data(surface) +
           static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
}

// The viewer's files replace the old ones atomically (a side file renamed over the target, so
// that a reader never sees a part); the floor writes its files the same way.
bool renamedOver(const std::string& side, const std::string& path, bool written) {
    if (written && std::rename(side.c_str(), path.c_str()) == 0) return true;
    std::remove(side.c_str());
    return false;
}

bool writePng(cairo_surface_t* surface, const std::string& path) {
    const std::string side = path + ".side";
    std::FILE* file = std::fopen(side.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y) png_write_row(png, surfaceRow(surface, y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return renamedOver(side, path, std::fclose(file) == 0);
}

bool writeJpeg(cairo_surface_t* surface, const std::string& path) {
    const std::string side = path + ".side";
    std::FILE* file = std::fopen(side.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 50, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW rows[1] = {surfaceRow(surface, y)};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return renamedOver(side, path, std::fclose(file) == 0);
}

void BM_PageImageDerivedRatio(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("pageimage-bench-" + std::to_string(::getpid()));
    fs::create_directories(home);
    ns::FileManager::setHomeDirectory(home.string());
    auto app = std::make_shared<AppDelegateShared>();
    auto config = std::make_shared<AppConfig>();
    config->setPdfImageViewerShowThumbs(true);
    app->setConfig(config);
    commonAppDelegate::setObject(app);

    auto viewer = PdfImageViewController::initWithIsUseCache(false);
    auto info = std::make_shared<fileInformation>();
    info->setUk(std::string("/FILE/bench/page.pdf"));
    info->setDisplayName(std::string("page.pdf"));
    viewer->setFileInfo(info);
    const ui::ImagePtr page = makePage();

    // The floor's sizes are the viewer's, rounded to whole pixels.
    const cg::Size thumb = ImageThumbView::thumbSizeOfImageSize({kPageWidth, kPageHeight});
    const cg::Size low = PdfImageViewController::lowQualitySizeOfImageSize({kPageWidth, kPageHeight},
                                                                           CommonAppConfig::getScreenWidth());
    cg::BitmapRef bitmap = page->bitmap();
    auto* pixels = const_cast<unsigned char*>(bitmap->data());
    cairo_surface_t* source = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, bitmap->width(),
                                                                  bitmap->height(), bitmap->stride());
    const std::string floorThumb = (home / "floor_thumb.png").string();
    const std::string floorLow = (home / "floor_low.jpg").string();

    benchsupport::runTimeRatio(
        state, "viewer",
        [&] {
            // Its files are checked after the rounds (below), outside the timing, as the floor's
            // are.
            viewer->generateAllForImage(page, 0);
            return true;
        },
        [&] {
            cairo_surface_t* small = scaled(source, static_cast<int>(std::lround(thumb.width)),
                                            static_cast<int>(std::lround(thumb.height)));
            const bool a = writePng(small, floorThumb);
            cairo_surface_destroy(small);
            cairo_surface_t* medium = scaled(source, static_cast<int>(std::lround(low.width)),
                                             static_cast<int>(std::lround(low.height)));
            const bool b = writeJpeg(medium, floorLow);
            cairo_surface_destroy(medium);
            return a && b;
        });
    // Like with like: both sides wrote pictures of the same sizes.
    for (const auto& [viewerFile, floorFile] : {std::pair{viewer->thumbFilePathAtIndex(0), floorThumb},
                                                std::pair{viewer->lowQualityFilePathAtIndex(0), floorLow}}) {
        const cg::BitmapRef a = cg::Bitmap::readFile(viewerFile);
        const cg::BitmapRef b = cg::Bitmap::readFile(floorFile);
        if (!a || !b || a->width() != b->width() || a->height() != b->height()) {
            state.SkipWithError("the viewer's pictures and the floor's differ in size");
            break;
        }
    }
    state.counters["low_width"] = std::lround(low.width);
    cairo_surface_destroy(source);
    commonAppDelegate::setObject(nullptr);
    ns::FileManager::setHomeDirectory("");
    fs::remove_all(home);
}
BENCHMARK(BM_PageImageDerivedRatio)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
