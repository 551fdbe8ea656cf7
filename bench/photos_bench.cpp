// The photo library under a picker's grid: an album of 1,000 JPEG pictures of 2048 x 1536 made in
// a temporary folder (CC_BENCH_PHOTOS=N for another count).
//
//   BM_GridRows            what a tap on the album's row needs before the grid has rows: the
//                          album's items fetched (the folder listed, each file's attributes and,
//                          from the cache the album list filled, its date taken) and every
//                          item's local availability asked.
//   BM_GridRowsFloor       listing the folder and reading each file's attributes (readdir + stat).
//   BM_GridThumbnails      the grid scrolled end to end: every item's thumbnail, 75 x 75 points at
//                          scale 2, aspect fill, exact, synchronous (as a grid cell asks for it).
//   BM_GridThumbnailsFloor libjpeg's scaled decode of each file (the smallest DCT scale at or above
//                          the size) plus one cairo scale to the same size.
//   BM_GridRatios          interleaved rounds of each pair, timed in the thread's CPU time (the
//                          grid's thumbnails with the picture decoder's helpers' CPU time added:
//                          the decodes run there); ratio_rows and ratio_thumbnails are the medians
//                          of the rounds' ratios (goals <= 1.2 and <= 1.3). Each round's rows come
//                          after one untimed walk of each side (see there).
//   BM_GridRowsCold        the first fetch of the album, reading every picture's date taken.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <dirent.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/DevicePermissions.h"

namespace {

constexpr int kPhotosBenchWidth = 2048, kPhotosBenchHeight = 1536;
constexpr double kThumbnailPixels = 75 * 2;

struct Album {
    std::filesystem::path root;
    std::filesystem::path folder;
    std::vector<std::string> files;
    photos::AssetCollectionPtr collection;
};

int photoCount() {
    const char* text = std::getenv("CC_BENCH_PHOTOS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 1000;
}

// Eight different pictures, written in turn (so the files are not all the same bytes).
const Album& album() {
    static Album* made = [] {
        auto* a = new Album;
        char pattern[] = "/tmp/cc-photos-bench-XXXXXX";
        a->root = ::mkdtemp(pattern);
        a->folder = a->root / "Bench";
        std::filesystem::create_directories(a->folder);
        std::vector<ns::Data> variants;
        for (int v = 0; v < 8; ++v) {
            cg::Bitmap bitmap(kPhotosBenchWidth, kPhotosBenchHeight, cg::PixelFormat::RGB24);
            cairo_t* cr = cairo_create(bitmap.cairoSurface());
            cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, kPhotosBenchWidth, kPhotosBenchHeight);
            cairo_pattern_add_color_stop_rgb(sky, 0, 0.1 * v, 0.4, 0.9 - 0.1 * v);
            cairo_pattern_add_color_stop_rgb(sky, 1, 1, 0.9, 0.6);
            cairo_set_source(cr, sky);
            cairo_paint(cr);
            cairo_pattern_destroy(sky);
            for (int i = 0; i < 40; ++i) {
                cairo_set_source_rgba(cr, (i * 37 % 100) / 100.0, (i * 53 % 100) / 100.0, v / 8.0, 0.7);
                cairo_arc(cr, (i * 211 + v * 97) % kPhotosBenchWidth, (i * 137 + v * 61) % kPhotosBenchHeight,
                          40 + i * 3, 0, 2 * M_PI);
                cairo_fill(cr);
            }
            cairo_destroy(cr);
            cairo_surface_mark_dirty(bitmap.cairoSurface());
            variants.push_back(*bitmap.jpegData(0.85));
        }
        const int n = photoCount();
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
            const auto& bytes = variants[static_cast<std::size_t>(i) % variants.size()];
            std::ofstream(a->folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            a->files.push_back((a->folder / name).string());
        }
        ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Allow);
        photos::PhotoLibrary::setFolder(a->root.string());
        auto albums = photos::AssetCollection::fetchAssetCollections(photos::AssetCollectionType::Album,
                                                                      photos::AssetCollectionSubtype::AlbumRegular);
        a->collection = albums.at(0);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(album().root, ignored);
        });
        return a;
    }();
    return *made;
}

// ---------------------------------------------------------------- the measured paths

std::size_t gridRows(const Album& a) {
    auto items = photos::Asset::fetchAssetsInAssetCollection(*a.collection);
    photos::ImageRequestOptions sync;
    sync.synchronous = true;
    std::size_t local = 0;
    for (const auto& item : items)
        photos::ImageManager::defaultManager().requestLocalAvailabilityForAsset(
            item, sync, [&](bool available, const photos::ImageRequestInfo&) { local += available ? 1 : 0; });
    return local;
}

std::size_t gridRowsFloor(const Album& a) {
    DIR* dir = opendir(a.folder.c_str());
    std::size_t count = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat info;
        if (fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) ++count;
    }
    closedir(dir);
    return count;
}

std::size_t gridThumbnails(const std::vector<photos::AssetPtr>& items) {
    photos::ImageRequestOptions options;
    options.synchronous = true;
    options.resizeMode = photos::ImageRequestResizeMode::Exact;
    std::size_t pixels = 0;
    for (const auto& item : items)
        photos::ImageManager::defaultManager().requestImageForAsset(
            item, {kThumbnailPixels, kThumbnailPixels}, photos::ImageContentMode::AspectFill, options,
            [&](ui::ImagePtr image, const photos::ImageRequestInfo&) {
                if (image) pixels += static_cast<std::size_t>(image->pixelWidth()) * image->pixelHeight();
            });
    return pixels;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// One file: read, decoded by libjpeg at the smallest DCT scale that covers the thumbnail, and
// scaled by cairo to the thumbnail's size (aspect fill: the shorter side at 150).
std::size_t floorThumbnail(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    const double scale = std::max(kThumbnailPixels / cinfo.image_width, kThumbnailPixels / cinfo.image_height);
    const auto needWidth = static_cast<unsigned>(std::ceil(cinfo.image_width * scale));
    const auto needHeight = static_cast<unsigned>(std::ceil(cinfo.image_height * scale));
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.scale_denom = 8;
    for (unsigned num = 1; num <= 8; ++num) {
        cinfo.scale_num = num;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width >= needWidth && cinfo.output_height >= needHeight) break;
    }
    jpeg_start_decompress(&cinfo);
    cairo_surface_t* decoded = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(cinfo.output_width),
                                                          static_cast<int>(cinfo.output_height));
    unsigned char* data = cairo_image_surface_get_data(decoded);
    const int stride = cairo_image_surface_get_stride(decoded);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = data + static_cast<std::size_t>(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    const double decodedWidth = cinfo.output_width, decodedHeight = cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    cairo_surface_mark_dirty(decoded);

    const int width = static_cast<int>(std::lround(cinfo.image_width * scale));
    const int height = static_cast<int>(std::lround(cinfo.image_height * scale));
    cairo_surface_t* thumbnail = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(thumbnail);
    cairo_scale(cr, width / decodedWidth, height / decodedHeight);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(thumbnail);
    cairo_surface_destroy(decoded);
    return static_cast<std::size_t>(width) * height;
}

std::size_t gridThumbnailsFloor(const Album& a) {
    std::size_t pixels = 0;
    for (const auto& path : a.files) pixels += floorThumbnail(path);
    return pixels;
}

// The calling thread's CPU seconds for `run`: both sides of each ratio run on this one thread, and
// CPU time is what other processes on a shared machine disturb least (wall times are reported by
// the benchmarks above).
double timed(const std::function<void()>& run) {
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    const double start = cpu();
    run();
    return cpu() - start;
}

// CPU seconds the picture decoder's helpers alive now have used (utime + stime of every thread,
// from /proc/<pid>/stat, in clock ticks). The pool keeps its helpers between pictures, so the
// difference over a pass is the helpers' share of that pass.
double helpersCpuSeconds() {
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    double seconds = 0;
    for (const int pid : cg::PictureDecoder::helperProcessIds()) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        unsigned long long user = 0, system = 0;
        if (std::sscanf(text.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                        &system) == 2)
            seconds += static_cast<double>(user + system) / static_cast<double>(ticks > 0 ? ticks : 100);
    }
    return seconds;
}

// The thread's CPU seconds for `run` (as timed()) and the helpers' over the same time (a helper
// that ended meanwhile is not counted: none ends while every picture decodes).
struct ThreadAndHelpersCpu {
    double thread = 0;
    double helpers = 0;
};
ThreadAndHelpersCpu timedWithHelpers(const std::function<void()>& run) {
    const double helpersBefore = helpersCpuSeconds();
    const double thread = timed(run);
    return {thread, std::max(0.0, helpersCpuSeconds() - helpersBefore)};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ---------------------------------------------------------------- benchmarks

void BM_GridRows(benchmark::State& state) {
    const Album& a = album();
    gridRows(a);  // the album list's fetch of the same album filled the cache
    for (auto _ : state) benchmark::DoNotOptimize(gridRows(a));
    state.counters["items"] = static_cast<double>(a.files.size());
}
BENCHMARK(BM_GridRows)->Unit(benchmark::kMillisecond);

void BM_GridRowsFloor(benchmark::State& state) {
    const Album& a = album();
    for (auto _ : state) benchmark::DoNotOptimize(gridRowsFloor(a));
}
BENCHMARK(BM_GridRowsFloor)->Unit(benchmark::kMillisecond);

void BM_GridRowsCold(benchmark::State& state) {
    const Album& a = album();
    for (auto _ : state) {
        photos::PhotoLibrary::clearCache();
        benchmark::DoNotOptimize(gridRows(a));
    }
}
BENCHMARK(BM_GridRowsCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GridThumbnails(benchmark::State& state) {
    const Album& a = album();
    const auto items = photos::Asset::fetchAssetsInAssetCollection(*a.collection);
    for (auto _ : state) benchmark::DoNotOptimize(gridThumbnails(items));
}
BENCHMARK(BM_GridThumbnails)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GridThumbnailsFloor(benchmark::State& state) {
    const Album& a = album();
    for (auto _ : state) benchmark::DoNotOptimize(gridThumbnailsFloor(a));
}
BENCHMARK(BM_GridThumbnailsFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// Rounds of both pairs, each pair in turned order every other round; the medians of the rounds'
// ratios.
void BM_GridRatios(benchmark::State& state) {
    const Album& a = album();
    const auto items = photos::Asset::fetchAssetsInAssetCollection(*a.collection);
    gridRows(a);
    std::vector<double> rows, thumbnails, thumbnailsThreadOnly;
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            const bool clientFirst = round % 2 == 0;
            double client = 0, floor = 0;
            // The thumbnails' pass before (its two sides stream some 300 MB of file bytes and
            // pixels through the caches) leaves the first walk after it colder than the next ones
            // (0.4-1.0 ms more on two cores, on whichever side comes first): one walk of each side,
            // not timed, before the rows' timed ones keeps that out of either side.
            gridRows(a);
            gridRowsFloor(a);
            // The rows take a millisecond or so: twenty of each per round.
            auto rowsClient = [&] { client = timed([&] { for (int k = 0; k < 20; ++k) gridRows(a); }); };
            auto rowsFloor = [&] { floor = timed([&] { for (int k = 0; k < 20; ++k) gridRowsFloor(a); }); };
            if (clientFirst) { rowsClient(); rowsFloor(); } else { rowsFloor(); rowsClient(); }
            rows.push_back(client / floor);
            ThreadAndHelpersCpu grid;
            auto thumbsClient = [&] { grid = timedWithHelpers([&] { gridThumbnails(items); }); };
            auto thumbsFloor = [&] { floor = timed([&] { gridThumbnailsFloor(a); }); };
            if (clientFirst) { thumbsClient(); thumbsFloor(); } else { thumbsFloor(); thumbsClient(); }
            thumbnails.push_back((grid.thread + grid.helpers) / floor);
            thumbnailsThreadOnly.push_back(grid.thread / floor);
        }
    }
    state.counters["ratio_rows"] = median(rows);
    state.counters["ratio_rows_max"] = *std::max_element(rows.begin(), rows.end());
    state.counters["ratio_thumbnails"] = median(thumbnails);
    state.counters["ratio_thumbnails_max"] = *std::max_element(thumbnails.begin(), thumbnails.end());
    // The grid's thread alone, without the decodes its helpers did.
    state.counters["ratio_thumbnails_thread_only"] = median(thumbnailsThreadOnly);
    double load[1] = {-1};
    state.counters["load_avg_1m"] = ::getloadavg(load, 1) == 1 ? load[0] : -1;
}
BENCHMARK(BM_GridRatios)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
