// The page-curl PDF viewer's page drawing and document opening against bare poppler.
//
//   BM_PageCurlRenderRatio: page 150 of a 300-page PDF (text and drawings, made here with
//     cairo's PDF surface) drawn by doRenderPageAtIndex into a new bitmap of one spread page at
//     full zoom (1024 x 1470 points), against poppler_page_render with the same fit and centring
//     onto a new cairo image of that size. Counter ratio = viewer time / poppler time, median of
//     interleaved rounds (goal <= 1.15).
//   BM_PageCurlOpenRatio: opening the document up to the layout choice (the viewer's
//     initWithDisplayName) against poppler opening it and reading its first page's size.
//     Counter ratio (goal <= 1.2).

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/viewers/pagecurl/PDFExampleViewController.h"
#include "bench/BenchSupport.h"
#include "bench/PopplerBenchSupport.h"
#include "platform/graphics/Context.h"
#include "tests/support/PdfFixtures.h"

namespace {

constexpr int kViewersPagecurlBenchPages = 300;
constexpr std::uint64_t kPageIndex = 149;
constexpr int kWidth = 1024;
constexpr int kHeight = 1470;

struct ViewersPagecurlBenchFixture {
    ViewersPagecurlBenchFixture() {
        path = pdffixtures::writeTemporary("pagecurl-bench", kViewersPagecurlBenchPages);
        uri = "file://" + path;
        auto app = std::make_shared<AppDelegateShared>();
        app->setConfig(std::make_shared<AppConfig>());
        auto record = std::make_shared<ConfigInfo>();
        record->setCacheOn(1);  // the file stays when a viewer goes
        app->setConfigDefine(record);
        auto settings = std::make_shared<Settings>();
        settings->setLocalPathOfCurrentFile(path);
        app->setSettings(settings);
        commonAppDelegate::setObject(app);
    }
    ~ViewersPagecurlBenchFixture() { std::filesystem::remove(path); }
    std::string path;
    std::string uri;
};

ViewersPagecurlBenchFixture& viewersPagecurlBenchFixture() {
    static ViewersPagecurlBenchFixture* f = new ViewersPagecurlBenchFixture();
    return *f;
}

double timeViewerRender(PDFExampleViewController& viewer) {
    const auto start = std::chrono::steady_clock::now();
    auto context = cg::Context::makeBitmap(kWidth, kHeight);
    context->clipToRect({0, 0, kWidth, kHeight});
    viewer.doRenderPageAtIndex(kPageIndex, *context);
    context->flush();
    benchmark::DoNotOptimize(context->pixelAt(kWidth / 2, kHeight / 2));
    return benchsupport::secondsSince(start);
}

double timePopplerRender(PopplerPage* page) {
    double w = 0, h = 0;
    poppler_page_get_size(page, &w, &h);
    const double scale = std::min(kWidth / w, kHeight / h);
    return benchsupport::timePopplerRender(page, kWidth, kHeight, scale, (kWidth - w * scale) / 2,
                                           (kHeight - h * scale) / 2, false);
}

void BM_PageCurlRenderRatio(benchmark::State& state) {
    auto& f = viewersPagecurlBenchFixture();
    auto viewer = PDFExampleViewController::initWithDisplayName("bench.pdf", false);
    PopplerDocument* document = poppler_document_new_from_file(f.uri.c_str(), nullptr, nullptr);
    PopplerPage* page = poppler_document_get_page(document, static_cast<int>(kPageIndex));
    for (auto _ : state) {
        timeViewerRender(*viewer);  // warm-up: fonts and the page's resources
        timePopplerRender(page);
        benchsupport::Rounds rounds(2);
        rounds.run(benchsupport::roundsFromEnvironment(), [&](std::size_t variant) -> std::optional<double> {
            return variant == 0 ? timePopplerRender(page) : timeViewerRender(*viewer);
        });
        // report() gives floor time / measured time; the goal is stated the other way round (the
        // median of an odd number of rounds turns over with it).
        rounds.report(state, "throughput_vs_poppler", 0, 1);
        state.counters["ratio"] = 1.0 / state.counters["throughput_vs_poppler"];
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
    g_object_unref(page);
    g_object_unref(document);
}
BENCHMARK(BM_PageCurlRenderRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

double timeViewerOpen() {
    const auto start = std::chrono::steady_clock::now();
    auto viewer = PDFExampleViewController::initWithDisplayName("bench.pdf", false);
    benchmark::DoNotOptimize(viewer->folvetView()->mode());
    const double took = benchsupport::secondsSince(start);
    return took;
}

double timePopplerOpen(const std::string& uri) {
    const auto start = std::chrono::steady_clock::now();
    PopplerDocument* document = poppler_document_new_from_file(uri.c_str(), nullptr, nullptr);
    PopplerPage* page = poppler_document_get_page(document, 0);
    double w = 0, h = 0;
    poppler_page_get_size(page, &w, &h);
    benchmark::DoNotOptimize(w + h);
    g_object_unref(page);
    g_object_unref(document);
    return benchsupport::secondsSince(start);
}

void BM_PageCurlOpenRatio(benchmark::State& state) {
    auto& f = viewersPagecurlBenchFixture();
    for (auto _ : state) {
        timeViewerOpen();
        timePopplerOpen(f.uri);
        benchsupport::Rounds rounds(2);
        rounds.run(benchsupport::roundsFromEnvironment(), [&](std::size_t variant) -> std::optional<double> {
            return variant == 0 ? timePopplerOpen(f.uri) : timeViewerOpen();
        });
        rounds.report(state, "throughput_vs_poppler", 0, 1);
        state.counters["ratio"] = 1.0 / state.counters["throughput_vs_poppler"];
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_PageCurlOpenRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
