// The tiled layer: level choice, tiles drawn on background threads and kept, dropping tiles.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/TiledLayer.h"
#include "platform/uikit/View.h"

namespace {

// A view backed by a tiled layer that records every tile it is asked to draw.
class TiledTestView : public ui::View {
public:
    explicit TiledTestView(const cg::Rect& frame) : ui::View(frame, layerClass()) {}
    ~TiledTestView() override { tiled().stopDrawing(); }
    static std::shared_ptr<ui::Layer> layerClass() { return std::make_shared<ui::TiledLayer>(); }
    ui::TiledLayer& tiled() { return static_cast<ui::TiledLayer&>(*layer()); }

    struct Drawn {
        cg::Rect rect;
        double ctmScale;
        std::thread::id thread;
        cg::Rect clip;
    };
    void drawRect(cg::Context& ctx, const cg::Rect& rect) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            drawn.push_back({rect, ctx.ctm().a, std::this_thread::get_id(), ctx.clipBoundingBox()});
        }
        ctx.setFillColor(0, 0.5, 1, 1);
        ctx.fillRect(bounds());  // more than the tile: the clip keeps it in
    }
    std::vector<Drawn> takeDrawn() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(drawn, {});
    }

    std::mutex mutex;
    std::vector<Drawn> drawn;
};

// A tiled view that hands over some tiles whole: by their origin, a bitmap, nullptr (an empty
// tile) or nothing (drawn through drawRect, which fills with blue).
class HandingTestView : public TiledTestView, public ui::TileBitmapSource {
public:
    using TiledTestView::TiledTestView;
    std::optional<cg::BitmapRef> bitmapForTile(const cg::Rect& rect, double) override {
        auto it = handed.find({rect.origin.x, rect.origin.y});
        if (it == handed.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::pair<double, double>, cg::BitmapRef> handed;
};

cg::BitmapRef solidBitmap(int w, int h, double r, double g, double b) {
    auto ctx = cg::Context::makeImage(cg::Size(w, h));
    ctx->setFillColor(r, g, b, 1);
    ctx->fillRect({0, 0, static_cast<double>(w), static_cast<double>(h)});
    return ctx->makeBitmapImage();
}

std::unique_ptr<cg::Context> renderOnce(ui::View& view, cg::Size area, double scale) {
    auto ctx = cg::Context::makeImage(cg::Size(area.width * scale, area.height * scale));
    ctx->scaleBy(scale, scale);
    view.layer()->renderInContext(*ctx);
    return ctx;
}

void settle(ui::TiledLayer& layer) {
    ASSERT_TRUE(layer.waitUntilNoTilePending());
    ns::RunLoop::main().runUntil(ns::clock().now() + 0.02);
}

TEST(TiledLayer, LevelScaleForScale) {
    ui::TiledLayer layer;
    layer.setLevelsOfDetail(3);
    struct Case {
        double onScreen, level;
    } cases[] = {{2, 1}, {1, 1}, {0.6, 1}, {0.5, 0.5}, {0.3, 0.5}, {0.25, 0.25}, {0.1, 0.25}};
    for (const auto& c : cases) EXPECT_EQ(layer.levelScaleForScale(c.onScreen), c.level) << c.onScreen;
    layer.setLevelsOfDetail(0);
    EXPECT_EQ(layer.levelScaleForScale(0.1), 1);
}

TEST(TiledLayer, DrawsVisibleTilesOnBackgroundThreadsAndKeepsThem) {
    auto view = std::make_shared<TiledTestView>(cg::Rect(0, 0, 1000, 600));
    view->tiled().setLevelsOfDetail(2);
    const std::uint64_t changesBefore = ui::Layer::changeCount();

    auto first = renderOnce(*view, {500, 300}, 1.0);  // the visible part: 2 x 2 tiles
    EXPECT_EQ(first->pixelAt(10, 10).a, 0);             // nothing held yet
    settle(view->tiled());
    EXPECT_GT(ui::Layer::changeCount(), changesBefore);  // arrived tiles mark the layer changed
    auto drawn = view->takeDrawn();
    ASSERT_EQ(drawn.size(), 4u);
    for (const auto& d : drawn) {
        EXPECT_NE(d.thread, std::this_thread::get_id());
        EXPECT_EQ(d.ctmScale, 1);
        EXPECT_EQ(d.rect.size.width, 256);
        EXPECT_EQ(d.clip.size.width, 256);
    }
    EXPECT_EQ(view->tiled().heldTileCount(), 4u);

    auto second = renderOnce(*view, {500, 300}, 1.0);
    EXPECT_TRUE(view->takeDrawn().empty());
    EXPECT_EQ(second->pixelAt(10, 10).b, 255);
    EXPECT_EQ(second->pixelAt(499, 299).b, 255);

    // At half the scale: the second level, tiles of 512 points drawn at scale 0.5.
    renderOnce(*view, {1000, 600}, 0.5);
    settle(view->tiled());
    drawn = view->takeDrawn();
    ASSERT_EQ(drawn.size(), 4u);  // 2 columns (512 + 488) x 2 rows (512 + 88)
    for (const auto& d : drawn) EXPECT_EQ(d.ctmScale, 0.5);
    EXPECT_EQ(view->tiled().heldTileCount(), 8u);
}

TEST(TiledLayer, NeedsDisplayDropsTheTilesConcerned) {
    auto view = std::make_shared<TiledTestView>(cg::Rect(0, 0, 600, 600));
    renderOnce(*view, {600, 600}, 1.0);
    settle(view->tiled());
    ASSERT_EQ(view->takeDrawn().size(), 9u);

    view->setNeedsDisplayInRect({300, 300, 10, 10});  // tile (1, 1) only
    EXPECT_EQ(view->tiled().heldTileCount(), 8u);
    renderOnce(*view, {600, 600}, 1.0);
    settle(view->tiled());
    auto drawn = view->takeDrawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].rect.origin.x, 256);
    EXPECT_EQ(drawn[0].rect.origin.y, 256);

    view->setNeedsDisplay();
    EXPECT_EQ(view->tiled().heldTileCount(), 0u);
    // A drawing under way when its tile is dropped is thrown away and asked for again.
    renderOnce(*view, {600, 600}, 1.0);
    view->setNeedsDisplay();
    settle(view->tiled());
    EXPECT_EQ(view->tiled().heldTileCount(), 0u);
    renderOnce(*view, {600, 600}, 1.0);
    settle(view->tiled());
    EXPECT_EQ(view->tiled().heldTileCount(), 9u);
}

// A tile drawn through drawRect is worth another drawing thread at once: the first drawing
// meets a second one without waiting for its own end.
TEST(TiledLayer, DrawnTilesAreSharedAmongDrawingThreadsAtOnce) {
    struct MeetingView : TiledTestView {
        using TiledTestView::TiledTestView;
        void drawRect(cg::Context& ctx, const cg::Rect& rect) override {
            std::unique_lock<std::mutex> lock(meetMutex);
            ++inside;
            maxInside = std::max(maxInside, inside);
            meet.notify_all();
            if (!meet.wait_for(lock, std::chrono::seconds(5), [&] { return maxInside >= 2; })) metLate = true;
            --inside;
            lock.unlock();
            TiledTestView::drawRect(ctx, rect);
        }
        std::mutex meetMutex;
        std::condition_variable meet;
        int inside = 0;
        int maxInside = 0;
        bool metLate = false;
    };
    auto view = std::make_shared<MeetingView>(cg::Rect(0, 0, 768, 512));
    renderOnce(*view, {768, 512}, 1.0);
    settle(view->tiled());
    EXPECT_EQ(view->takeDrawn().size(), 6u);
    std::lock_guard<std::mutex> lock(view->meetMutex);
    EXPECT_GE(view->maxInside, 2);
    EXPECT_FALSE(view->metLate);
}

TEST(TiledLayer, TilesHandedOverWholeAreKeptOrStretched) {
    auto view = std::make_shared<HandingTestView>(cg::Rect(0, 0, 1024, 256));
    const cg::BitmapRef red = solidBitmap(256, 256, 1, 0, 0);
    view->handed[{0, 0}] = red;                               // the tile's own size: kept as it is
    view->handed[{256, 0}] = solidBitmap(16, 16, 0, 1, 0);    // another size: stretched over it
    view->handed[{512, 0}] = nullptr;                          // an empty tile
    renderOnce(*view, {1024, 256}, 1.0);
    settle(view->tiled());
    auto drawn = view->takeDrawn();
    ASSERT_EQ(drawn.size(), 1u);  // only the tile handed over as nothing
    EXPECT_EQ(drawn[0].rect.origin.x, 768);
    EXPECT_NE(drawn[0].thread, std::this_thread::get_id());
    EXPECT_EQ(view->tiled().heldTileCount(), 4u);

    auto ctx = renderOnce(*view, {1024, 256}, 1.0);
    struct Probe {
        int x;
        cg::Pixel pixel;
    } probes[] = {{10, {255, 0, 0, 255}}, {250, {255, 0, 0, 255}}, {260, {0, 255, 0, 255}},
                  {500, {0, 255, 0, 255}}, {600, {0, 0, 0, 0}}, {800, {0, 128, 255, 255}}};
    for (const auto& p : probes) EXPECT_TRUE(ctx->pixelAt(p.x, 128).near(p.pixel)) << p.x << " " << ctx->pixelAt(p.x, 128);
    EXPECT_EQ(red.use_count(), 3);  // here, in the table of the view and held by the layer
}

// Sets the watches before sleeping for one test.
class ScopedWatch {
public:
    explicit ScopedWatch(ui::TiledLayer::WatchBeforeSleep watch) : previous_(ui::TiledLayer::watchBeforeSleep()) {
        ui::TiledLayer::setWatchBeforeSleep(watch);
    }
    ~ScopedWatch() { ui::TiledLayer::setWatchBeforeSleep(previous_); }

private:
    ui::TiledLayer::WatchBeforeSleep previous_;
};

// Polls `holds` in real time for up to a minute (the drawing threads watch in real time).
template <class Holds>
bool eventually(const Holds& holds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Tiles asked for while a drawing thread watches are handed to that thread, and nothing is lost.
TEST(TiledLayer, TilesAskedForDuringTheWatchAreTakenByTheWatchingThread) {
    ScopedWatch watch({std::chrono::seconds(10), std::chrono::microseconds(200)});
    auto first = std::make_shared<TiledTestView>(cg::Rect(0, 0, 512, 256));
    renderOnce(*first, {512, 256}, 1.0);
    settle(first->tiled());
    ASSERT_EQ(first->takeDrawn().size(), 2u);
    ASSERT_TRUE(ui::TiledLayer::waitUntilDrawingThreadsIdle());
    const auto before = ui::TiledLayer::drawingThreadCounts();
    ASSERT_EQ(before.watching, 1u);  // one thread watches, the others sleep

    // Tiles handed over whole: one thread makes them all.
    auto second = std::make_shared<HandingTestView>(cg::Rect(0, 0, 512, 256));
    second->handed[{0, 0}] = solidBitmap(256, 256, 1, 0, 0);
    second->handed[{256, 0}] = solidBitmap(256, 256, 0, 1, 0);
    renderOnce(*second, {512, 256}, 1.0);
    settle(second->tiled());
    EXPECT_EQ(second->tiled().heldTileCount(), 2u);
    ASSERT_TRUE(ui::TiledLayer::waitUntilDrawingThreadsIdle());
    const auto after = ui::TiledLayer::drawingThreadCounts();
    // The first hand-over went to the watching thread (more may follow when it shares).
    EXPECT_GE(after.takenWhileWatching, before.takenWhileWatching + 1);
    EXPECT_TRUE(renderOnce(*second, {512, 256}, 1.0)->pixelAt(300, 100).near({0, 255, 0, 255}));
}

// Once the watch is over, the drawing threads sleep: an idle layer costs no CPU.
TEST(TiledLayer, IdleDrawingThreadsGoToSleep) {
    auto view = std::make_shared<TiledTestView>(cg::Rect(0, 0, 512, 512));
    renderOnce(*view, {512, 512}, 1.0);
    settle(view->tiled());
    EXPECT_EQ(view->takeDrawn().size(), 4u);
    EXPECT_TRUE(eventually([] { return ui::TiledLayer::drawingThreadCounts().watching == 0; }));
    const auto counts = ui::TiledLayer::drawingThreadCounts();
    EXPECT_EQ(counts.busy, 0u);
    EXPECT_GE(counts.sleeping, 1u);
    EXPECT_EQ(counts.sleeping, counts.threads);

    // A watch cut short (a setting made while threads watch) ends at once.
    {
        ScopedWatch longWatch({std::chrono::seconds(30), std::chrono::seconds(0)});
        view->setNeedsDisplay();
        renderOnce(*view, {512, 512}, 1.0);
        settle(view->tiled());
        ASSERT_TRUE(eventually([] { return ui::TiledLayer::drawingThreadCounts().watching >= 1; }));
    }
    EXPECT_TRUE(eventually([] { return ui::TiledLayer::drawingThreadCounts().watching == 0; }));
}

// Cold draws one after the other with watches that end at about the time the next tiles are
// asked for: every tile arrives (a thread that stops watching as tiles come still takes them).
TEST(TiledLayer, ColdDrawsAtTheEndOfTheWatchAllArrive) {
    for (int watchMicroseconds : {0, 1, 5, 20, 80}) {
        ScopedWatch watch({std::chrono::microseconds(watchMicroseconds), std::chrono::microseconds(watchMicroseconds)});
        for (int draw = 0; draw < 40; ++draw) {
            auto view = std::make_shared<TiledTestView>(cg::Rect(0, 0, 300, 300));
            renderOnce(*view, {300, 300}, 1.0);
            ASSERT_TRUE(view->tiled().waitUntilNoTilePending()) << watchMicroseconds << " us, draw " << draw;
            ASSERT_EQ(view->tiled().heldTileCount(), 4u);
        }
    }
    ns::RunLoop::main().runUntil(ns::clock().now());
}

TEST(TiledLayer, EdgeTilesAreCutToTheBounds) {
    auto view = std::make_shared<TiledTestView>(cg::Rect(0, 0, 300, 100));
    renderOnce(*view, {300, 100}, 1.0);
    settle(view->tiled());
    auto drawn = view->takeDrawn();
    ASSERT_EQ(drawn.size(), 2u);
    double widths = drawn[0].rect.size.width + drawn[1].rect.size.width;
    EXPECT_EQ(widths, 300);
    EXPECT_EQ(drawn[0].rect.size.height, 100);
}

}  // namespace
