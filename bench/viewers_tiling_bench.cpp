// Tiled drawing of a large page against bare cairo painting the same tiles.
//
//   BM_TilingColdRatio: a 4096 x 4096 page in a TilingView whose data source answers pre-cut
//     tiles from memory; the visible 1024 x 768 area drawn cold (a fresh view, every tile asked
//     for, drawn on the layer's threads, then composited) at scale 1 and at scale 0.5, against
//     cairo painting the same tiles into a 1024 x 768 surface. Counters ratio_scale1 and
//     ratio_scale05 = tiled time / cairo time, medians of interleaved rounds (goal <= 1.3).
//   BM_TilingHeldRedraw: with the tiles held, a full redraw of the visible area (goal < 2 ms).

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Classes/viewers/pageimage/TilingView.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"

namespace {

constexpr double kPage = 4096;
constexpr double kScreenW = 1024;
constexpr double kScreenH = 768;

void drawPage(cg::Context& ctx) {
    ctx.setFillColor(1, 1, 1, 1);
    ctx.fillRect({0, 0, kPage, kPage});
    for (int i = 0; i * 61 < kPage; ++i) {
        ctx.setFillColor((i % 5) / 5.0, (i % 3) / 3.0, (i % 7) / 7.0, 1);
        ctx.fillRect({i * 61.0, 0, 20, kPage});
    }
}

// Every tile of the page at the scales 1 and 0.5, cut once.
struct PreCutTiles : TilingViewDataSource {
    PreCutTiles() {
        for (double scale : {1.0, 0.5}) {
            const double side = 256 / scale;
            const int count = static_cast<int>(std::ceil(kPage / side));
            for (int row = 0; row < count; ++row) {
                for (int col = 0; col < count; ++col) {
                    auto ctx = cg::Context::makeImage({256, 256});
                    ctx->scaleBy(scale, scale);
                    ctx->translate(-col * side, -row * side);
                    drawPage(*ctx);
                    tiles[{scale, row, col}] = ui::Image::withBitmap(ctx->makeBitmapImage());
                }
            }
        }
    }
    ui::ImagePtr tilingView(TilingView&, double scale, std::int64_t row, std::int64_t col) override {
        auto it = tiles.find({scale, row, col});
        return it == tiles.end() ? nullptr : it->second;
    }
    std::map<std::tuple<double, std::int64_t, std::int64_t>, ui::ImagePtr> tiles;
};

// The view holds its data source weakly: this one lives for the whole program.
const std::shared_ptr<PreCutTiles>& preCutShared() {
    static const auto* tiles = new std::shared_ptr<PreCutTiles>(std::make_shared<PreCutTiles>());
    return *tiles;
}

PreCutTiles& preCut() {
    return *preCutShared();
}

double viewersTilingBenchSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::unique_ptr<cg::Context> renderVisible(TilingView& view, double scale) {
    auto ctx = cg::Context::makeImage({kScreenW, kScreenH});
    ctx->scaleBy(scale, scale);
    view.layer()->renderInContext(*ctx);
    return ctx;
}

// A cold draw: the first pass asks for every visible tile, the second, once they have
// arrived, composites them. Both passes draw into one surface of the visible area, as a window
// redraws into its own, and as the floor paints into one.
double timeTiledCold(double scale) {
    auto view = std::make_shared<TilingView>(cg::Rect(0, 0, kPage, kPage));
    view->setDataSource(preCutShared());
    const auto start = std::chrono::steady_clock::now();
    auto ctx = cg::Context::makeImage({kScreenW, kScreenH});
    ctx->scaleBy(scale, scale);
    view->layer()->renderInContext(*ctx);
    view->tiledLayer().waitUntilNoTilePending();
    view->layer()->renderInContext(*ctx);
    benchmark::DoNotOptimize(ctx->pixelAt(10, 10));
    const double took = viewersTilingBenchSeconds(start);
    ns::RunLoop::main().runUntil(ns::clock().now());  // the changes the tiles posted
    return took;
}

// Whether a cold draw of the view shows the page as the floor paints it (a data source that
// has gone, for one, leaves every tile empty and the comparison meaningless).
bool tiledMatchesFloor(double scale) {
    auto view = std::make_shared<TilingView>(cg::Rect(0, 0, kPage, kPage));
    view->setDataSource(preCutShared());
    auto ctx = cg::Context::makeImage({kScreenW, kScreenH});
    ctx->scaleBy(scale, scale);
    view->layer()->renderInContext(*ctx);
    view->tiledLayer().waitUntilNoTilePending();
    view->layer()->renderInContext(*ctx);
    auto floor = cg::Context::makeImage({kScreenW, kScreenH});
    floor->scaleBy(scale, scale);
    for (int row = 0; row * 256 < kScreenH; ++row) {
        for (int col = 0; col * 256 < kScreenW; ++col) {
            floor->drawImageUpright(cg::Rect(col * 256 / scale, row * 256 / scale, 256 / scale, 256 / scale),
                                    preCut().tiles.at({scale, row, col})->bitmap());
        }
    }
    for (int y = 5; y < kScreenH; y += 37) {
        for (int x = 3; x < kScreenW; x += 29) {
            if (ctx->pixelAt(x, y) != floor->pixelAt(x, y) || ctx->pixelAt(x, y).a != 255) return false;
        }
    }
    return true;
}

double timeCairoFloor(double scale) {
    const auto start = std::chrono::steady_clock::now();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kScreenW),
                                                          static_cast<int>(kScreenH));
    cairo_t* cr = cairo_create(surface);
    const int cols = static_cast<int>(std::ceil(kScreenW / 256));
    const int rows = static_cast<int>(std::ceil(kScreenH / 256));
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const auto& tile = preCut().tiles.at({scale, row, col});
            cairo_set_source_surface(cr, tile->bitmap()->cairoSurface(), col * 256.0, row * 256.0);
            cairo_rectangle(cr, col * 256.0, row * 256.0, 256, 256);
            cairo_fill(cr);
        }
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return viewersTilingBenchSeconds(start);
}

// The share of the cold draws since `before` whose tiles went to a drawing thread that was
// watching for them (the others woke a sleeping one).
double watchedShare(const ui::TiledLayer::DrawingThreadCounts& before) {
    const auto now = ui::TiledLayer::drawingThreadCounts();
    const double watched = static_cast<double>(now.takenWhileWatching - before.takenWhileWatching);
    const double woken = static_cast<double>(now.wokenUp - before.wokenUp);
    return watched + woken > 0 ? watched / (watched + woken) : 0;
}

// CC_BENCH_TILE_WATCH_US, when set, replaces both watches for the whole run (microseconds).
void watchFromEnvironment() {
    if (const char* text = std::getenv("CC_BENCH_TILE_WATCH_US")) {
        const std::chrono::microseconds watch(std::atoll(text));
        ui::TiledLayer::setWatchBeforeSleep({watch, watch});
    }
}

void BM_TilingColdRatio(benchmark::State& state) {
    watchFromEnvironment();
    for (double scale : {1.0, 0.5}) {
        if (!tiledMatchesFloor(scale)) {
            state.SkipWithError("the tiled view does not show the tiles the floor paints");
            return;
        }
    }
    for (auto _ : state) {
        for (double scale : {1.0, 0.5}) {
            timeTiledCold(scale);  // warm-up
            // Interleaved rounds: each ratio compares two times of the same round.
            std::vector<double> floorTimes, tiledTimes;
            const auto before = ui::TiledLayer::drawingThreadCounts();
            benchsupport::Rounds rounds(2);
            rounds.run(benchsupport::roundsFromEnvironment(), [&](std::size_t variant) -> std::optional<double> {
                const double took = variant == 0 ? timeCairoFloor(scale) : timeTiledCold(scale);
                (variant == 0 ? floorTimes : tiledTimes).push_back(took);
                return took;
            });
            std::vector<double> ratios;
            for (std::size_t i = 0; i < floorTimes.size(); ++i) ratios.push_back(tiledTimes[i] / floorTimes[i]);
            const std::string suffix = scale == 1.0 ? "scale1" : "scale05";
            state.counters["ratio_" + suffix] = benchsupport::median(ratios);
            state.counters["tiled_ms_" + suffix] = benchsupport::median(tiledTimes) * 1000;
            state.counters["cairo_ms_" + suffix] = benchsupport::median(floorTimes) * 1000;
            state.counters["watched_" + suffix] = watchedShare(before);
        }
    }
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_TilingColdRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// Watches before sleeping compared in one process, at scale 1, each against the floor of its
// round: none, the waiter's alone, and both at 0.2 ms and at 1 ms. A round is a cold draw
// (untimed), the floor, then the timed cold draw, one setting per round in turn.
void BM_TilingColdWatch(benchmark::State& state) {
    using us = std::chrono::microseconds;
    const ui::TiledLayer::WatchBeforeSleep chosen = ui::TiledLayer::watchBeforeSleep();
    const std::vector<std::pair<std::string, ui::TiledLayer::WatchBeforeSleep>> settings = {
        {"none", {us(0), us(0)}},
        {"waiter", {us(0), us(200)}},
        {"both_200us", {us(200), us(200)}},
        {"both_1ms", {us(1000), us(1000)}},
    };
    preCut();
    for (auto _ : state) {
        timeTiledCold(1.0);  // warm-up
        std::vector<double> floorTimes;
        std::vector<std::vector<double>> ratios(settings.size());
        std::vector<double> watched(settings.size());
        for (int round = 0; round < benchsupport::roundsFromEnvironment() * static_cast<int>(settings.size()); ++round) {
            const std::size_t which = static_cast<std::size_t>(round) % settings.size();
            ui::TiledLayer::setWatchBeforeSleep(settings[which].second);
            timeTiledCold(1.0);
            const double floor = timeCairoFloor(1.0);
            const auto before = ui::TiledLayer::drawingThreadCounts();
            ratios[which].push_back(timeTiledCold(1.0) / floor);
            watched[which] += watchedShare(before);
        }
        for (std::size_t which = 0; which < settings.size(); ++which) {
            state.counters["ratio_" + settings[which].first] = benchsupport::median(ratios[which]);
            state.counters["watched_" + settings[which].first] = watched[which] / static_cast<double>(ratios[which].size());
        }
    }
    ui::TiledLayer::setWatchBeforeSleep(chosen);
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_TilingColdWatch)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TilingHeldRedraw(benchmark::State& state) {
    auto view = std::make_shared<TilingView>(cg::Rect(0, 0, kPage, kPage));
    view->setDataSource(preCutShared());
    renderVisible(*view, 1.0);
    view->tiledLayer().waitUntilNoTilePending();
    ns::RunLoop::main().runUntil(ns::clock().now());
    for (auto _ : state) {
        auto ctx = renderVisible(*view, 1.0);
        benchmark::DoNotOptimize(ctx->pixelAt(10, 10));
    }
}
BENCHMARK(BM_TilingHeldRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
