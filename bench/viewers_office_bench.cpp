// Opening an office document in the document viewer against a bare LibreOffice conversion, in
// interleaved rounds:
//   BM_OfficeOpenRatio: a 20-page word-processor document (made once by LibreOffice from an HTML
//     page of 20 pages) is opened as the viewer opens it: OfficeConverter::convert of a version
//     not converted before (a new timestamp each round, so the cache never answers), the PDF
//     opened and its first page drawn at the screen's width. The floor is the plain command
//     `soffice --headless --convert-to pdf --outdir DIR FILE` (with the user's own profile, as a
//     person would type it). ratio_open = viewer time / bare time, median of the rounds (goal
//     <= 1.1). vs_bare_private_profile compares with the same bare command given a warm private
//     profile of its own (the cost of the process start alone).
//   BM_OfficeReopenAfterLaunchRatio: the same document opened in a new launch after it was opened
//     in an earlier one. Each round makes a new version, then, twice: the launch's clean-up of the
//     temporary store (PathLocalStore::deleteAllTempFiles), a new converter (as a new process has),
//     and the viewer's opening (the cached result looked up by the file's version and user, else
//     converted; the PDF opened, its first page drawn 1024 wide). The first opening converts, the
//     second finds the first's result. ratio_reopen = second / first, median of the rounds (goal
//     <= 0.1). The converter's profile lies outside the temporary store here, so that the first
//     opening is not slowed by making a profile (which a real launch's clean-up also costs).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Classes/viewers/OfficeConverter.h"
#include "Classes/data/ConvertedDocuments.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PDFDocument.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 20;

struct Fixture {
    fs::path root;
    fs::path document;  // root/report.docx
    std::unique_ptr<OfficeConverter> converter;
    bool ready = false;

    Fixture() {
        root = fs::temp_directory_path() / ("viewers-office-bench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        OfficeConverter::Options options;
        options.cacheFolder = (root / "cache").string();
        options.profileFolder = (root / "profile").string();
        converter = std::make_unique<OfficeConverter>(options);
        std::string html = "<html><head><meta charset=\"utf-8\"></head><body>";
        for (int page = 1; page <= kPages; ++page) {
            html += "<h1 style=\"page-break-before:always\">Section " + std::to_string(page) + "</h1>";
            for (int paragraph = 0; paragraph < 6; ++paragraph)
                html += "<p>The quarterly figures of the sales regions were reviewed, the budget of the next "
                        "quarter was agreed and the open points were given to their owners.</p>";
        }
        html += "</body></html>";
        std::ofstream(root / "report.html") << html;
        document = root / "report.docx";
        ready = converter->convertTo((root / "report.html").string(), "docx:MS Word 2007 XML", document.string())
                    .succeeded();
    }
    ~Fixture() {
        std::error_code error;
        fs::remove_all(root, error);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// The bare command, as a person types it (optionally with a profile of its own).
bool bareConvert(const fs::path& file, const fs::path& out, const std::optional<fs::path>& profile) {
    std::vector<std::string> argv = {"soffice", "--headless", "--convert-to", "pdf", "--outdir", out.string(), file.string()};
    if (profile) argv.insert(argv.begin() + 1, "-env:UserInstallation=file://" + profile->string());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, "soffice", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(out / (file.stem().string() + ".pdf"));
}

// The PDF opened and its first page drawn at the screen's width, as the viewer shows it.
bool drawFirstPage(const std::string& path) {
    auto pdf = cg::PDFDocument::openFile(path);
    if (!pdf || pdf->numberOfPages() != kPages) return false;
    auto page = pdf->page(1);
    const double scale = 1024 / page->rotatedBox().width();
    auto context = cg::Context::makeBitmap(1024, static_cast<int>(page->rotatedBox().height() * scale));
    context->concat({scale, 0, 0, scale, 0, 0});
    page->drawInContext(*context);
    return true;
}

// What the viewer does: convert a new version, open the PDF, draw its first page 1024 wide.
bool viewerOpen(Fixture& f, int version) {
    const OfficeConverter::CacheKey key{"bench", "/FILE/report.docx", std::to_string(version)};
    const auto result = f.converter->convert(f.document.string(), key);
    if (result.outcome != OfficeConverter::Outcome::Converted) return false;
    if (!drawFirstPage(result.pdfPath)) return false;
    f.converter->removeCachedPDF(f.document.string(), key);
    return true;
}

void BM_OfficeOpenRatio(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("LibreOffice could not make the document (is it installed?)");
        return;
    }
    const fs::path out = f.root / "bare";
    const fs::path privateProfile = f.root / "bare-profile";
    int version = 0;
    auto timeVariant = [&](std::size_t variant) -> std::optional<double> {
        std::error_code error;
        fs::remove_all(out, error);
        const auto start = std::chrono::steady_clock::now();
        bool ok = false;
        if (variant == 0) ok = bareConvert(f.document, out, std::nullopt);
        if (variant == 1) ok = viewerOpen(f, ++version);
        if (variant == 2) ok = bareConvert(f.document, out, privateProfile);
        const double took = benchsupport::secondsSince(start);
        if (!ok) return std::nullopt;
        return took;
    };
    for (auto _ : state) {
        // Warm-up: every profile exists and the files are in the page cache.
        for (std::size_t v = 0; v < 3; ++v) timeVariant(v);
        benchsupport::Rounds rounds(3);
        std::vector<std::vector<double>> times(3);
        const bool ran = rounds.run(benchsupport::roundsFromEnvironment(), [&](std::size_t variant) {
            auto took = timeVariant(variant);
            if (took) times[variant].push_back(*took);
            return took;
        });
        if (!ran) {
            state.SkipWithError("a conversion failed");
            return;
        }
        auto ratio = [&](std::size_t floor) {
            std::vector<double> ratios;
            for (std::size_t i = 0; i < std::min(times[1].size(), times[floor].size()); ++i)
                ratios.push_back(times[1][i] / times[floor][i]);
            return benchsupport::median(ratios);
        };
        state.counters["ratio_open"] = ratio(0);
        state.counters["vs_bare_private_profile"] = ratio(2);
        state.counters["viewer_s"] = benchsupport::median(times[1]);
        state.counters["bare_s"] = benchsupport::median(times[0]);
        state.counters["bare_private_profile_s"] = benchsupport::median(times[2]);
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_OfficeOpenRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OfficeReopenAfterLaunchRatio(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("LibreOffice could not make the document (is it installed?)");
        return;
    }
    // The client's documents folder of its own, and a profile outside its temporary store.
    ns::FileManager::setHomeDirectory((f.root / "home").string());
    OfficeConverter::Options options;
    options.profileFolder = (f.root / "reopen-profile").string();
    int version = 0;
    // One opening in a new launch: the launch's clean-up, a new converter, the viewer's opening.
    auto openInNewLaunch = [&](const OfficeConverter::CacheKey& key, OfficeConverter::Outcome expected) -> std::optional<double> {
        PathLocalStore::deleteAllTempFiles(true);
        const auto start = std::chrono::steady_clock::now();
        OfficeConverter converter(options);
        const auto result = converter.convert(f.document.string(), key);
        const bool drawn = result.succeeded() && drawFirstPage(result.pdfPath);
        const double took = benchsupport::secondsSince(start);
        if (!drawn || result.outcome != expected) return std::nullopt;
        return took;
    };
    for (auto _ : state) {
        // Warm-up: the profile exists and the files are in the page cache.
        openInNewLaunch({"ann", "/FILE/report.docx", "warm-up"}, OfficeConverter::Outcome::Converted);
        std::vector<double> first, second, ratios;
        for (int round = 0; round < benchsupport::roundsFromEnvironment(); ++round) {
            const OfficeConverter::CacheKey key{"ann", "/FILE/report.docx", std::to_string(++version)};
            const auto converted = openInNewLaunch(key, OfficeConverter::Outcome::Converted);
            const auto cached = openInNewLaunch(key, OfficeConverter::Outcome::FromCache);
            if (!converted || !cached) {
                state.SkipWithError("an opening failed or did not find the earlier launch's result");
                return;
            }
            first.push_back(*converted);
            second.push_back(*cached);
            ratios.push_back(*cached / *converted);
        }
        state.counters["ratio_reopen"] = benchsupport::median(ratios);
        state.counters["ratio_reopen_max"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters["first_open_ms"] = benchsupport::median(first) * 1000;
        state.counters["reopen_ms"] = benchsupport::median(second) * 1000;
    }
    converteddocuments::removeAll();
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_OfficeReopenAfterLaunchRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
