// The viewers' zip packages (Kolbrand) against bare minizip, in interleaved rounds:
//   BM_ZipUnpackRatio: decodezipFromPath of a package of 2,000 files (CC_BENCH_ZIP_MIB, default
//     200 MiB: half text, half incompressible picture-like bytes) against a bare minizip loop that
//     writes the same entries through the same 4096-byte buffer. ratio_unpack = Kolbrand time /
//     bare time, median of the rounds (goal <= 1.15).
//   BM_ZipPackRatio: encodezipFromPath of the same folder against bare minizip writing one
//     deflated entry per file (whole file read, one write). ratio_pack (goal <= 1.1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "Classes/viewers/Kolbrand.h"
#include "bench/BenchSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;

struct ViewersZipBenchFixture {
    fs::path root;
    fs::path folder;   // root/form: the files
    fs::path package;  // root/form.zip: packed by Kolbrand
    // Sum of the file contents as written, before compression. Both benchmarks divide by their
    // times with it, so their throughput counts plain data and not package size.
    std::uint64_t bytes = 0;

    ViewersZipBenchFixture() {
        root = fs::temp_directory_path() / ("viewers-zip-bench-" + std::to_string(::getpid()));
        folder = root / "form";
        package = root / "form.zip";
        const std::uint64_t total = benchsupport::sizeFromEnvironment("CC_BENCH_ZIP_MIB", 200);
        // Integer division drops the remainder: 200 MiB is 209,715,200 bytes, which gives 104,857
        // bytes per file and 209,714,000 in all.
        const std::uint64_t each = total / kFiles;
        // The fixed start value makes each run produce the same bytes, so results of different
        // runs compare the same data. The 32-bit arithmetic wraps by definition.
        std::uint32_t x = 12345;
        std::string content(each, '\0');
        const std::string words = "form field value request approval date name section ";
        for (int i = 0; i < kFiles; ++i) {
            // As 20 is even, i % 20 and i % 2 agree: the even-numbered parts hold text files, the
            // odd-numbered ones picture-like files, 100 files in each folder.
            const fs::path dir = folder / ("part" + std::to_string(i % 20));
            fs::create_directories(dir);
            const bool text = i % 2 == 0;
            for (std::uint64_t k = 0; k < each; ++k) {
                x = x * 1664525u + 1013904223u;
                // Takes single characters from the 52 in words, not whole words, so the text
                // compresses through its small alphabet. The top eight bits of x pick the
                // character, or are the byte itself.
                content[k] = text ? words[(x >> 24) % words.size()] : static_cast<char>(x >> 24);
            }
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the packing below reads it.
            std::ofstream(dir / (std::to_string(i) + (text ? ".html" : ".jpg")), std::ios::binary) << content;
            bytes += each;
        }
        Kolbrand::encodezipFromPath(folder.string(), package.string(), true);
    }
    ~ViewersZipBenchFixture() {
        std::error_code error;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        fs::remove_all(root, error);
    }
};

ViewersZipBenchFixture& viewersZipBenchFixture() {
    // Built on the first call and shared by both benchmarks, so the files are generated once. Both
    // call it before they start a clock, which keeps the generation out of the measured times.
    static ViewersZipBenchFixture instance;
    return instance;
}

// The floor of unpacking: every entry through a 4096-byte buffer into its file.
bool bareUnpack(const std::string& archive, const fs::path& out) {
    unzFile unz = unzOpen64(archive.c_str());
    if (!unz) return false;
    std::vector<char> buffer(4096);
    std::set<std::string> made;
    for (int status = unzGoToFirstFile(unz); status == UNZ_OK; status = unzGoToNextFile(unz)) {
        if (unzOpenCurrentFile(unz) != UNZ_OK) break;
        unz_file_info64 info{};
        char name[1024] = {};
        unzGetCurrentFileInfo64(unz, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        const fs::path path = out / name;
        const std::string parent = path.parent_path().string();
        // insert reports true for a new parent only, so the directory call is made once per folder
        // instead of once for each of the 2,000 entries.
        if (made.insert(parent).second) fs::create_directories(parent);
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            int n = 0;
            // Writes exactly the count returned, so a short last piece carries nothing over from
            // the one before. A file of 104,857 bytes arrives as 25 full buffers and one of 2,457
            // bytes. Zero marks the end and a negative count an error; both leave the loop.
            while ((n = unzReadCurrentFile(unz, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
                std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), file);
            std::fclose(file);
        }
        unzCloseCurrentFile(unz);
    }
    unzClose(unz);
    return true;
}

// The floor of packing: one deflated entry per file, the whole file read and written at once.
bool barePack(const fs::path& folder, const std::string& archive) {
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    // Entry names start with the folder's own name, for example form/part3/3.jpg.
    const std::string prefix = folder.filename().string();
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files.push_back(item.path());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function named content.
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = prefix + "/" + fs::relative(path, folder).string();
        zip_fileinfo info{};
        // The final 0 leaves out the zip64 fields, which limits one entry to less than 4 GiB. The
        // zeroed info carries no file time.
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(zip);
    }
    // Writes the central directory, without which the archive cannot be opened, so this call
    // belongs inside the measured time.
    zipClose(zip, nullptr);
    return true;
}

void BM_ZipUnpackRatio(benchmark::State& state) {
    ViewersZipBenchFixture& f = viewersZipBenchFixture();
    const fs::path out = f.root / "out";
    // Variant 0 is the bare loop and 1 is Kolbrand, the same numbers that medianThroughput gets
    // below. An empty result means that the run failed.
    auto timeVariant = [&](std::size_t variant) -> std::optional<double> {
        std::error_code error;
        // Clears the previous output before the clock starts, so neither variant pays for the
        // deletion or for overwriting the other's files.
        fs::remove_all(out, error);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = variant == 0 ? bareUnpack(f.package.string(), out)
                                     : Kolbrand::decodezipFromPath(f.package.string(), out.string());
        const double took = benchsupport::secondsSince(start);
        if (!ok) return std::nullopt;
        return took;
    };
    for (auto _ : state) {
        // The results of these two runs are dropped. They bring the package into the file cache,
        // so the first counted round is not slowed by a cold read.
        timeVariant(0);
        timeVariant(1);
        benchsupport::Rounds rounds(2);
        std::vector<double> bare, ours;
        const bool ran = rounds.run(benchsupport::roundsFromEnvironment(), [&](std::size_t variant) {
            auto took = timeVariant(variant);
            // A failed run adds no time to either list, and the empty result goes back to the
            // caller.
            if (took) (variant == 0 ? bare : ours).push_back(*took);
            return took;
        });
        if (!ran) {
            state.SkipWithError("an unpack failed");
            return;
        }
        std::vector<double> ratios;
        // Each ratio pairs times of the same position, so a slowdown that hits both variants
        // cancels out: 2.2 s against 2.0 s and 4.4 s against 4.0 s both give 1.1. Dividing the two
        // medians would not keep that pairing.
        for (std::size_t i = 0; i < std::min(bare.size(), ours.size()); ++i) ratios.push_back(ours[i] / bare[i]);
        state.counters["ratio_unpack"] = benchsupport::median(ratios);
        state.counters["kolbrand_MiBps"] = rounds.medianThroughput(1, f.bytes);
        state.counters["bare_MiBps"] = rounds.medianThroughput(0, f.bytes);
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
// One iteration is enough because its body already holds all the rounds. The library's own time
// includes the warm-up runs and deletions, so the counters are the figures to read.
BENCHMARK(BM_ZipUnpackRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ZipPackRatio(benchmark::State& state) {
    ViewersZipBenchFixture& f = viewersZipBenchFixture();
    const fs::path archive = f.root / "packed.zip";
    auto timeVariant = [&](std::size_t variant) -> std::optional<double> {
        std::error_code error;
        // Removed before timing, so both variants create the archive from nothing.
        fs::remove(archive, error);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = variant == 0 ? barePack(f.folder, archive.string())
                                     : Kolbrand::encodezipFromPath(f.folder.string(), archive.string(), true);
        const double took = benchsupport::secondsSince(start);
        // A reported success counts only if the archive exists. The test comes after the clock is
        // read and does not add to the time.
        if (!ok || !fs::exists(archive)) return std::nullopt;
        return took;
    };
    for (auto _ : state) {
        // Dropped like the warm-up of the unpack benchmark; here it is the source files that get
        // cached.
        timeVariant(0);
        timeVariant(1);
        benchsupport::Rounds rounds(2);
        std::vector<double> bare, ours;
        const bool ran = rounds.run(benchsupport::roundsFromEnvironment(), [&](std::size_t variant) {
            auto took = timeVariant(variant);
            if (took) (variant == 0 ? bare : ours).push_back(*took);
            return took;
        });
        if (!ran) {
            state.SkipWithError("a pack failed");
            return;
        }
        std::vector<double> ratios;
        // Paired by position as in the unpack benchmark; the shorter list sets the limit, so no
        // index runs past either one.
        for (std::size_t i = 0; i < std::min(bare.size(), ours.size()); ++i) ratios.push_back(ours[i] / bare[i]);
        state.counters["ratio_pack"] = benchsupport::median(ratios);
        state.counters["kolbrand_MiBps"] = rounds.medianThroughput(1, f.bytes);
        state.counters["bare_MiBps"] = rounds.medianThroughput(0, f.bytes);
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
// A single iteration for the same reason as above: the rounds are inside it.
BENCHMARK(BM_ZipPackRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
