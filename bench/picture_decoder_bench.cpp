// The picture decoder's process (cg::PictureDecoder) against decoding in the client: the same
// decodes, once through the helpers and once in this process (PictureDecoder::setInProcess).
// A folder of 100 pictures is made in a temporary folder: 25 JPEGs, 25 PNGs and 25 HEICs (when
// libheif can encode HEVC; else more JPEGs) of 4032 x 3024 (12 MP), and 25 GIFs of 1008 x 756, a
// few variants of each written in turn. The GIFs are smaller: the test writer's GIFs are not
// compressed (12 MB for 12 MP), and gdk-pixbuf's GIF loader takes such a file in time that grows
// with the square of its size (minutes for one, in the client or in a helper, where the processor
// limit ends it: such a GIF gets no thumbnail either way).
//
//   BM_FolderThumbnails/helpers|client  every picture's thumbnail, 150 x 150 filled, one after
//                          another on one thread as a grid asks for them: JPEG, PNG and HEIC as
//                          the photo library decodes a thumbnail (photos::decodePicture within its
//                          thumbnail bound), GIF through ui::imageFromData within the same bound,
//                          each scaled to the target.
//   BM_ViewerOpen/helpers|client        a 12 MP JPEG decoded whole as the picture viewer opens it
//                          (ui::imageFromData within the decoders' bounds).
//   BM_DecoderRatios       interleaved rounds of each pair in wall time (the helpers' work is in
//                          other processes); ratio_thumbnails (goal <= 1.15) and ratio_viewer
//                          (goal <= 1.1) are the medians of the rounds' ratios, with the helpers'
//                          resident memory at rest (helpers_rss_MiB, helpers) after the folder
//                          and the time to a first thumbnail from no helper (first_thumbnail_ms:
//                          the helper's start, its libraries' loading and one JPEG thumbnail).
//   BM_CommentSaveRatio    a comment's Save of the 12 MP JPEG from outside (the comment written
//                          by a helper, the picture decoded before and after, the answer checked
//                          with the fields read back in fresh helpers) against the same work in
//                          this process: ratio_comment_save, goal <= 1.3. Each Save starts with
//                          the pool at rest: the ready helpers the one before left started and
//                          asleep, so that no helper's start is timed in the client's own Save.
//   BM_LargePicturesAtOnce memory while pictures of 10000 x 10000 stored turned (EXIF orientation
//                          6) are asked at once from threads of their own: two baseline JPEGs
//                          opened whole and held (the viewer and a library worker:
//                          two_turned_held_client_peak_MiB, goal under 1.2 GiB), four opened whole
//                          and each let go as it comes, and four thumbnails and four whole of a
//                          progressive JPEG without chroma subsampling (the client's and the helpers' memory
//                          together: *_total_peak_MiB, goal under 2 GiB). The client's peak is its
//                          VmHWM, reset before each case; the total is the largest sum of the
//                          client's and the helpers' proportional sizes (Pss: pages the client
//                          maps from a helper's memfd count once), sampled every 20 ms.
//
// CC_BENCH_ROUNDS=N for another count of rounds (default 5).
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <jpeglib.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/photos/LibraryPicture.h"
#include "tools/demodevice/DemoDevice.h"
#include "tools/emulator/PictureFiles.h"

namespace {

constexpr int kDecoderBenchWidth = 4032, kDecoderBenchHeight = 3024;
constexpr int kDecoderBenchGifWidth = 1008, kDecoderBenchGifHeight = 756;
constexpr int kDecoderBenchFiles = 100;
const cg::Size kDecoderBenchTarget{150, 150};

enum class BenchKind { JPEG, PNG, HEIC, GIF };

struct BenchPicture {
    BenchKind kind;
    ns::Data bytes;
};

std::shared_ptr<cg::Bitmap> drawBenchScene(int variant) {
    auto bitmap = std::make_shared<cg::Bitmap>(kDecoderBenchWidth, kDecoderBenchHeight, cg::PixelFormat::RGB24);
    cairo_t* cr = cairo_create(bitmap->cairoSurface());
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, kDecoderBenchWidth, kDecoderBenchHeight);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.1 * variant, 0.4, 0.9 - 0.1 * variant);
    cairo_pattern_add_color_stop_rgb(sky, 1, 1, 0.9, 0.6);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    for (int i = 0; i < 60; ++i) {
        cairo_set_source_rgba(cr, (i * 37 % 100) / 100.0, (i * 53 % 100) / 100.0, variant / 4.0, 0.7);
        cairo_arc(cr, (i * 311 + variant * 97) % kDecoderBenchWidth, (i * 197 + variant * 61) % kDecoderBenchHeight,
                  60 + (i * 29) % 300, 0, 6.283);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(bitmap->cairoSurface());
    return bitmap;
}

// The folder: written once, read back as a grid would read each file.
const std::vector<BenchPicture>& benchFolder() {
    static std::vector<BenchPicture>* made = [] {
        auto* files = new std::vector<BenchPicture>;
        char pattern[] = "/tmp/cc-picdecode-bench-XXXXXX";
        const std::filesystem::path root = ::mkdtemp(pattern);
        std::vector<BenchPicture> variants;
        for (int v = 0; v < 2; ++v) {
            const auto scene = drawBenchScene(v);
            variants.push_back({BenchKind::JPEG, *scene->jpegData(0.9)});
            variants.push_back({BenchKind::PNG, *scene->pngData()});
            if (auto heic = demodevice::heicData(*scene)) variants.push_back({BenchKind::HEIC, std::move(*heic)});
            else variants.push_back({BenchKind::JPEG, *scene->jpegData(0.85)});
            const std::string gif = emu::picturefiles::gif(
                kDecoderBenchGifWidth, kDecoderBenchGifHeight, 1, [&scene](int x, int y, int) {
                    const cg::Pixel p = scene->pixelAt(x * 4, y * 4);
                    return (std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b;
                });
            variants.push_back({BenchKind::GIF, ns::Data(gif.begin(), gif.end())});
        }
        for (int i = 0; i < kDecoderBenchFiles; ++i) {
            const BenchPicture& variant = variants[static_cast<std::size_t>(i) % variants.size()];
            const auto path = root / ("picture-" + std::to_string(i));
            if (!ns::FileManager::writeFile(path.string(), variant.bytes, true)) {
                std::fprintf(stderr, "picture_decoder_bench: %s could not be written\n", path.c_str());
                std::exit(1);
            }
            files->push_back({variant.kind, ns::FileManager::readFile(path.string()).value_or(ns::Data{})});
        }
        std::filesystem::remove_all(root);
        return files;
    }();
    return *made;
}

// One picture's thumbnail, as the photo library and a grid make it.
ui::ImagePtr benchThumbnail(const BenchPicture& picture) {
    if (picture.kind == BenchKind::GIF) {
        auto whole = ui::imageFromData(picture.bytes, photos::kLibraryThumbnailDecodeLimits);
        if (!whole) return nullptr;
        const cg::Size pixels{static_cast<double>(whole->pixelWidth()), static_cast<double>(whole->pixelHeight())};
        return photos::scaledPicture(whole, photos::scaleToTarget(pixels, kDecoderBenchTarget, true));
    }
    auto decoded = photos::decodePicture(picture.bytes, kDecoderBenchTarget, true, photos::kLibraryThumbnailDecodeLimits);
    if (!decoded) return nullptr;
    const cg::Size pixels{static_cast<double>(decoded->pixelWidth()), static_cast<double>(decoded->pixelHeight())};
    return photos::scaledPicture(decoded, photos::scaleToTarget(pixels, kDecoderBenchTarget, true));
}

double folderThumbnailsSeconds(bool helpers, benchmark::State* state) {
    cg::PictureDecoder::setInProcess(!helpers);
    const auto start = std::chrono::steady_clock::now();
    int made = 0;
    for (const auto& picture : benchFolder()) made += benchThumbnail(picture) ? 1 : 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cg::PictureDecoder::setInProcess(false);
    if (made != kDecoderBenchFiles && state != nullptr)
        state->SkipWithError(("only " + std::to_string(made) + " thumbnails were made").c_str());
    return seconds;
}

const ns::Data& viewerJpeg() {
    static const ns::Data jpeg = *drawBenchScene(3)->jpegData(0.9);
    return jpeg;
}

double viewerOpenSeconds(bool helpers, benchmark::State* state) {
    cg::PictureDecoder::setInProcess(!helpers);
    const auto start = std::chrono::steady_clock::now();
    const auto picture = ui::imageFromData(viewerJpeg(), ui::kPictureDecodeLimits);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cg::PictureDecoder::setInProcess(false);
    if ((!picture || picture->pixelWidth() != kDecoderBenchWidth) && state != nullptr)
        state->SkipWithError("the picture did not decode");
    return seconds;
}

// Resident memory of the helpers alive now, in MiB.
double helpersResidentMiB() {
    double kib = 0;
    for (const int pid : cg::PictureDecoder::helperProcessIds()) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0) kib += std::atof(line.c_str() + 6);
    }
    return kib / 1024.0;
}

int benchRounds() {
    const char* text = std::getenv("CC_BENCH_ROUNDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 5;
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Three pairs of the work through the helpers and in the client, in turned order every other
// round: the ratio of their sums (helpers / client) and the client's mean time.
std::pair<double, double> pairedRatio(double (*seconds)(bool helpers, benchmark::State*), bool helpersFirst) {
    double helpers = 0, client = 0;
    for (int k = 0; k < 3; ++k) {
        const double a = seconds(helpersFirst, nullptr);
        const double b = seconds(!helpersFirst, nullptr);
        helpers += helpersFirst ? a : b;
        client += helpersFirst ? b : a;
    }
    return {helpers / client, client / 3};
}

void BM_FolderThumbnails(benchmark::State& state) {
    const bool helpers = state.range(0) == 1;
    benchFolder();
    folderThumbnailsSeconds(helpers, &state);  // warm: the libraries loaded, the helpers started
    for (auto _ : state) state.SetIterationTime(folderThumbnailsSeconds(helpers, &state));
    state.SetLabel(helpers ? "helpers" : "client");
}
BENCHMARK(BM_FolderThumbnails)->Arg(1)->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ViewerOpen(benchmark::State& state) {
    const bool helpers = state.range(0) == 1;
    viewerOpenSeconds(helpers, &state);
    for (auto _ : state) state.SetIterationTime(viewerOpenSeconds(helpers, &state));
    state.SetLabel(helpers ? "helpers" : "client");
}
BENCHMARK(BM_ViewerOpen)->Arg(1)->Arg(0)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_DecoderRatios(benchmark::State& state) {
    benchFolder();
    for (auto _ : state) {
        // From no helper: the start, the libraries' loading in the helper, one JPEG thumbnail.
        cg::PictureDecoder::endIdleHelpers();
        const auto first = std::chrono::steady_clock::now();
        const auto thumbnail = benchThumbnail(benchFolder().front());
        state.counters["first_thumbnail_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
        if (!thumbnail) state.SkipWithError("no first thumbnail");
        folderThumbnailsSeconds(true, nullptr);
        folderThumbnailsSeconds(false, nullptr);
        std::vector<double> thumbnails, viewer;
        for (int round = 0; round < benchRounds(); ++round) {
            const bool helpersFirst = round % 2 == 0;
            const double a = folderThumbnailsSeconds(helpersFirst, nullptr);
            const double b = folderThumbnailsSeconds(!helpersFirst, nullptr);
            thumbnails.push_back(helpersFirst ? a / b : b / a);
            viewer.push_back(pairedRatio(viewerOpenSeconds, helpersFirst).first);
        }
        state.counters["ratio_thumbnails"] = medianOf(thumbnails);
        state.counters["ratio_thumbnails_min"] = *std::min_element(thumbnails.begin(), thumbnails.end());
        state.counters["ratio_thumbnails_max"] = *std::max_element(thumbnails.begin(), thumbnails.end());
        state.counters["ratio_viewer"] = medianOf(viewer);
        state.counters["ratio_viewer_min"] = *std::min_element(viewer.begin(), viewer.end());
        state.counters["ratio_viewer_max"] = *std::max_element(viewer.begin(), viewer.end());
        // At rest after the folder: the helpers the pool kept.
        state.counters["helpers"] = static_cast<double>(cg::PictureDecoder::helperProcessIds().size());
        state.counters["helpers_rss_MiB"] = helpersResidentMiB();
        double load[1] = {-1};
        state.counters["load_avg_1m"] = ::getloadavg(load, 1) == 1 ? load[0] : -1;
    }
}
BENCHMARK(BM_DecoderRatios)->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------- a comment's Save

// Whether every helper alive waits for a request (its libraries loaded: asleep on its socket).
bool helpersAsleep() {
    for (const int pid : cg::PictureDecoder::helperProcessIds()) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S') return false;
    }
    return true;
}

// Waits (at most two seconds) until the ready helpers a Save left (PictureDecoder.h) are started and
// asleep, so that their start is timed in neither Save that follows.
void waitForHelpersAtRest() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((cg::PictureDecoder::readyHelperStartingForTesting() || !helpersAsleep()) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A comment's Save of the 12 MP JPEG from outside: the comment written by a helper (which decodes
// the picture before and after the write, and sends the new picture back; the pool at rest
// before it) or by the same work in this process.
double commentSaveSeconds(bool helpers, benchmark::State* state) {
    waitForHelpersAtRest();
    cg::PictureDecoder::setInProcess(!helpers);
    cg::MetadataChanges changes;
    changes.userComment = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ImageDescription><name>67 114 97 99 107</name>"
                          "<description>83 101 101 110</description></ImageDescription>";
    const auto start = std::chrono::steady_clock::now();
    const auto written = cg::writeOutsidePictureMetadata(viewerJpeg(), changes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cg::PictureDecoder::setInProcess(false);
    if ((!written || written->size() < viewerJpeg().size()) && state != nullptr)
        state->SkipWithError("the comment was not written");
    return seconds;
}

// Interleaved rounds of the Save through a helper and in this process: ratio_comment_save (goal
// <= 1.3) is the median of the rounds' ratios.
void BM_CommentSaveRatio(benchmark::State& state) {
    for (auto _ : state) {
        commentSaveSeconds(true, &state);
        commentSaveSeconds(false, &state);
        std::vector<double> ratios;
        for (int round = 0; round < benchRounds(); ++round) {
            const auto [ratio, client] = pairedRatio(commentSaveSeconds, round % 2 == 0);
            ratios.push_back(ratio);
            state.counters["client_save_ms"] = client * 1000;
        }
        state.counters["ratio_comment_save"] = medianOf(ratios);
        state.counters["ratio_comment_save_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["ratio_comment_save_max"] = *std::max_element(ratios.begin(), ratios.end());
        double load[1] = {-1};
        state.counters["load_avg_1m"] = ::getloadavg(load, 1) == 1 ? load[0] : -1;
    }
}
BENCHMARK(BM_CommentSaveRatio)->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------- large pictures at once

constexpr int kLargeSide = 10000;

// A large picture written row by row by libjpeg (no 400 MB bitmap in this process), with an EXIF
// block that says it is stored turned (orientation 6): baseline with the usual chroma subsampling
// (a camera's), or progressive without subsampling (the decoder keeps every coefficient of such a
// picture while it reads it: 600 MB).
ns::Data largeTurnedJpeg(bool progressive) {
    {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = kLargeSide;
        cinfo.image_height = kLargeSide;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 80, TRUE);
        if (progressive) {
            for (int c = 0; c < 3; ++c) {
                cinfo.comp_info[c].h_samp_factor = 1;
                cinfo.comp_info[c].v_samp_factor = 1;
            }
            jpeg_simple_progression(&cinfo);
        }
        jpeg_start_compress(&cinfo, TRUE);
        // Exif, a big-endian TIFF header, one directory of one entry: Orientation (SHORT) = 6.
        static const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                             0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
        std::vector<unsigned char> row(static_cast<std::size_t>(kLargeSide) * 3);
        while (cinfo.next_scanline < cinfo.image_height) {
            const int y = static_cast<int>(cinfo.next_scanline);
            for (int x = 0; x < kLargeSide; ++x) {
                row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(x * 255 / kLargeSide);
                row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(y * 255 / kLargeSide);
                row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(((x / 97 + y / 89) & 1) * 200);
            }
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        ns::Data bytes(out, out + size);
        std::free(out);
        jpeg_destroy_compress(&cinfo);
        return bytes;
    }
}

// A number of kB from a /proc file's line that starts with `key`; 0 when there is none.
double procKiB(const std::string& path, const char* key) {
    std::ifstream in(path);
    const std::size_t keyLength = std::strlen(key);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, keyLength, key) == 0) return std::atof(line.c_str() + keyLength);
    return 0;
}

// The client's and its helpers' proportional set sizes together, in MiB.
double clientAndHelpersPssMiB() {
    double kib = procKiB("/proc/self/smaps_rollup", "Pss:");
    for (const int pid : cg::PictureDecoder::helperProcessIds())
        kib += procKiB("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
    return kib / 1024.0;
}

// Reads a byte of every page of the picture's pixels, as drawing it reads them all: pixels mapped
// from a helper's memfd are resident in the client from then on.
std::uint64_t readEveryPage(const ui::ImagePtr& picture) {
    if (!picture || !picture->bitmap()) return 0;
    const auto& bitmap = *picture->bitmap();
    const std::size_t bytes = static_cast<std::size_t>(bitmap.stride()) * static_cast<std::size_t>(bitmap.height());
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < bytes; at += 4096) sum += bitmap.data()[at];
    return sum;
}

struct MemoryPeaks {
    double clientMiB = 0;
    double totalMiB = 0;
    int pictures = 0;
};

// `callers` threads each calling `open` at once, keeping what it gives until all are done when
// `hold`; the peaks meanwhile.
MemoryPeaks memoryWhileOpening(int callers, bool hold, const std::function<ui::ImagePtr()>& open) {
    cg::PictureDecoder::endIdleHelpers();
    ::malloc_trim(0);
    // The peak resident size from here (VmHWM set back to the resident size now).
    std::ofstream("/proc/self/clear_refs") << "5";
    std::atomic<bool> done{false};
    double totalPeak = 0;
    std::thread sampler([&] {
        while (!done.load()) {
            totalPeak = std::max(totalPeak, clientAndHelpersPssMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::mutex lock;
    std::vector<ui::ImagePtr> held;
    std::atomic<int> pictures{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < callers; ++k)
        threads.emplace_back([&] {
            auto picture = open();
            benchmark::DoNotOptimize(readEveryPage(picture));
            if (picture && picture->pixelWidth() > 0) ++pictures;
            if (hold) {
                std::lock_guard guard(lock);
                held.push_back(std::move(picture));
            }
        });
    for (auto& thread : threads) thread.join();
    MemoryPeaks peaks;
    peaks.clientMiB = procKiB("/proc/self/status", "VmHWM:") / 1024.0;
    done.store(true);
    sampler.join();
    peaks.totalMiB = std::max(totalPeak, clientAndHelpersPssMiB());
    peaks.pictures = pictures.load();
    return peaks;
}

void BM_LargePicturesAtOnce(benchmark::State& state) {
    const ns::Data jpeg = largeTurnedJpeg(false);
    const ns::Data progressive = largeTurnedJpeg(true);
    for (auto _ : state) {
        const auto whole = [&jpeg] { return ui::imageFromData(jpeg, ui::kPictureDecodeLimits); };
        const MemoryPeaks twoHeld = memoryWhileOpening(2, true, whole);
        const MemoryPeaks fourWhole = memoryWhileOpening(4, false, whole);
        const MemoryPeaks fourThumbnails = memoryWhileOpening(4, false, [&progressive] {
            return photos::decodePicture(progressive, kDecoderBenchTarget, true, photos::kLibraryThumbnailDecodeLimits);
        });
        const MemoryPeaks fourProgressive = memoryWhileOpening(
            4, false, [&progressive] { return ui::imageFromData(progressive, ui::kPictureDecodeLimits); });
        state.counters["jpeg_MiB"] = static_cast<double>(jpeg.size()) / (1 << 20);
        state.counters["progressive_jpeg_MiB"] = static_cast<double>(progressive.size()) / (1 << 20);
        state.counters["two_turned_held_client_peak_MiB"] = twoHeld.clientMiB;
        state.counters["two_turned_held_total_peak_MiB"] = twoHeld.totalMiB;
        state.counters["two_turned_held_decoded"] = twoHeld.pictures;
        state.counters["four_whole_client_peak_MiB"] = fourWhole.clientMiB;
        state.counters["four_whole_total_peak_MiB"] = fourWhole.totalMiB;
        state.counters["four_whole_decoded"] = fourWhole.pictures;
        state.counters["four_thumbnails_total_peak_MiB"] = fourThumbnails.totalMiB;
        state.counters["four_progressive_whole_total_peak_MiB"] = fourProgressive.totalMiB;
        state.counters["four_progressive_whole_decoded"] = fourProgressive.pictures;
        state.counters["four_thumbnails_decoded"] = fourThumbnails.pictures;
        double load[1] = {-1};
        state.counters["load_avg_1m"] = ::getloadavg(load, 1) == 1 ? load[0] : -1;
    }
}
BENCHMARK(BM_LargePicturesAtOnce)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
