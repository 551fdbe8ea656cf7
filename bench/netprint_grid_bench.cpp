// The print grid of a registration of 2,000 pages (the most the grid takes), its pages answered by
// a server on loopback (each an 800 x 600 JPEG of 40 KB) and decoded by the picture decoder's
// helpers, as the client shows them:
//
//   BM_NetPrintGridOpen    the grid made and its view loaded (its first screen of cells laid out
//                          and its first pages asked): time per opening; cells made.
//   BM_NetPrintGridScroll  one opening scrolled from its top to its end in steps of 30 points (a
//                          slow drag; the main run loop served between steps, as a drag is), then
//                          waited for until every page of its last screen shows: the time of a
//                          step's layout and asks (mean and longest), the time to the last screen
//                          drawn, the growth of the peak resident size, cells made, pages looked
//                          at to find the pages to ask, pages asked.
//
// Run: cmake -DCMAKE_BUILD_TYPE=Release -DCC_BUILD_BENCH=ON, then netprint_grid_bench (the picture
// decoder's helper is linked beside it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "Classes/media/NetPrintPhotoViewController.h"
#include "Classes/media/SharingRules.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tools/emulator/Server.h"

namespace {

constexpr std::size_t kGridBenchPages = sharing::kMostGridPages;
constexpr double kGridBenchStep = 30;

// The page every address answers: a photo-like 800 x 600 JPEG.
std::string gridBenchPage() {
    cg::Bitmap page(800, 600, cg::PixelFormat::RGB24);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, {static_cast<std::uint8_t>(x / 4 + y / 8), static_cast<std::uint8_t>(160 - y / 5),
                                 static_cast<std::uint8_t>((x * y) >> 12), 255});
    const auto jpeg = page.jpegData(0.8);
    return jpeg ? std::string(jpeg->begin(), jpeg->end()) : std::string();
}

// The server of the pages, for the program.
struct GridBenchServer {
    GridBenchServer() {
        emu::Options options;
        options.keepRequestLog = false;
        options.threads = 2;
        server = std::make_unique<emu::Server>(options);
        server->addRoute("GET", "/netprint-pages/", [body = gridBenchPage()](const emu::Request&) {
            emu::Response answer;
            answer.headers = {{"Content-Type", "image/jpeg"}};
            answer.body = body;
            return answer;
        });
        server->start();
    }
    std::vector<std::string> addresses() const {
        std::vector<std::string> out;
        for (std::size_t i = 1; i <= kGridBenchPages; ++i)
            out.push_back(server->baseUrl() + "/netprint-pages/bench/" + std::to_string(i) + ".jpg");
        return out;
    }
    std::unique_ptr<emu::Server> server;
};

GridBenchServer& gridBenchServer() {
    static GridBenchServer instance;
    return instance;
}

std::shared_ptr<NetPrintPhotoViewController> openGrid(const std::vector<std::string>& addresses) {
    auto grid = std::make_shared<NetPrintPhotoViewController>(addresses, false);
    grid->view();
    return grid;
}

// Closes the grid and waits until its fetches under way have ended (the next opening starts alone).
void closeGrid(std::shared_ptr<NetPrintPhotoViewController>& grid) {
    grid->clickBack();
    grid.reset();
    ns::RunLoop::main().runUntil([] { return NetPrintPhotoViewController::processPagesInFlight() == 0; },
                                 ns::now() + 60);
}

void BM_NetPrintGridOpen(benchmark::State& state) {
    const auto addresses = gridBenchServer().addresses();
    std::size_t cells = 0;
    for (auto _ : state) {
        auto grid = openGrid(addresses);
        state.PauseTiming();
        cells = grid->cellsMade();
        closeGrid(grid);
        state.ResumeTiming();
    }
    state.counters["pages"] = static_cast<double>(kGridBenchPages);
    state.counters["cells_made"] = static_cast<double>(cells);
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_NetPrintGridOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_NetPrintGridScroll(benchmark::State& state) {
    const auto addresses = gridBenchServer().addresses();
    for (auto _ : state) {
        benchsupport::resetPeakRss();
        const std::int64_t rssBefore = benchsupport::statusKiB("VmRSS");
        auto grid = openGrid(addresses);
        const auto scroll = grid->scroll();
        const double last = scroll->contentSize().height - scroll->bounds().height();
        double stepsSeconds = 0, longestStep = 0;
        int steps = 0;
        const auto started = std::chrono::steady_clock::now();
        for (double y = 0; y < last;) {
            y = std::min(last, y + kGridBenchStep);
            const auto stepStarted = std::chrono::steady_clock::now();
            scroll->setContentOffset({0, y});
            const double step = benchsupport::secondsSince(stepStarted);
            stepsSeconds += step;
            longestStep = std::max(longestStep, step);
            ++steps;
            // The drag's next move comes after the pages that came meanwhile were drawn.
            ns::RunLoop::main().runUntil(ns::now() + 0.001);
        }
        std::vector<std::size_t> inView;
        for (std::size_t i = 0; i < kGridBenchPages; ++i)
            if (sharing::thumbnailFrame(i).intersects(scroll->bounds())) inView.push_back(i);
        const bool drawn = ns::RunLoop::main().runUntil(
            [&] {
                return std::all_of(inView.begin(), inView.end(), [&](std::size_t i) { return grid->pictureShownOn(i) != nullptr; });
            },
            ns::now() + 120);
        const double toTheEnd = benchsupport::secondsSince(started);
        std::size_t asked = 0;
        for (std::size_t i = 0; i < kGridBenchPages; ++i) asked += static_cast<std::size_t>(grid->attemptsOf(i));
        state.counters["scroll_steps"] = steps;
        state.counters["step_mean_us"] = steps > 0 ? stepsSeconds / steps * 1e6 : 0;
        state.counters["step_longest_us"] = longestStep * 1e6;
        state.counters["to_last_screen_drawn_s"] = toTheEnd;
        state.counters["last_screen_drawn"] = drawn ? 1 : 0;
        state.counters["peak_rss_growth_MiB"] =
            static_cast<double>(benchsupport::statusKiB("VmHWM") - rssBefore) / 1024.0;
        state.counters["cells_made"] = static_cast<double>(grid->cellsMade());
        state.counters["pages_looked_at"] = static_cast<double>(grid->pagesLookedAt());
        state.counters["pages_asked"] = static_cast<double>(asked);
        state.counters["kept_MiB"] = static_cast<double>(grid->keptBytes()) / (1024.0 * 1024.0);
        closeGrid(grid);
    }
    state.counters["pages"] = static_cast<double>(kGridBenchPages);
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_NetPrintGridScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
