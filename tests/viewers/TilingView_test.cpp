// Tiled drawing: levels of detail, tile scales, the tiles asked for a rectangle, drawing on
// several threads, and a page drawn through tiles against the same page drawn directly.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

#include "Classes/viewers/pageimage/PSXMLDataObject.h"
#include "Classes/viewers/pageimage/TilingView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controllers/Screen.h"
#include "tests/viewers/AnnotationTestSupport.h"

namespace {

// A page of coloured bands and circles, drawn the same way directly and tile by tile.
void drawPage(cg::Context& ctx, cg::Size size) {
    ctx.setFillColor(1, 1, 1, 1);
    ctx.fillRect({0, 0, size.width, size.height});
    for (int i = 0; i * 97 < size.width; ++i) {
        ctx.setFillColor((i % 5) / 5.0, (i % 3) / 3.0, (i % 7) / 7.0, 1);
        ctx.fillRect({i * 97.0, 0, 40, size.height});
    }
    for (int j = 0; j * 131 < size.height; ++j) {
        ctx.setFillColor(0.1, 0.2, 0.9, 1);
        ctx.fillEllipseInRect({std::fmod(j * 211.0, size.width), j * 131.0, 90, 90});
    }
}

// Answers tiles cut from the page at the tile scale, counting calls and threads.
struct PageTiles : TilingViewDataSource {
    explicit PageTiles(cg::Size page) : page(page) {}

    ui::ImagePtr tilingView(TilingView& view, double scale, std::int64_t row, std::int64_t col) override {
        {
            std::unique_lock<std::mutex> lock(mutex);
            asked.emplace(scale, row, col);
            indexes.insert(view.index());
            ++active;
            maxActive = std::max(maxActive, active);
            // Hold the first calls a little so that concurrent ones can meet.
            if (holdForConcurrency) {
                meet.notify_all();
                meet.wait_for(lock, std::chrono::milliseconds(500), [&] { return active >= 2; });
                meet.notify_all();
            }
        }
        const double side = 256 / scale;
        const cg::Rect area = cg::Rect(col * side, row * side, side, side).intersection({0, 0, page.width, page.height});
        ui::ImagePtr image;
        if (!area.isEmpty()) {
            auto ctx = cg::Context::makeImage(
                cg::Size(std::ceil(area.size.width * scale - 1e-9), std::ceil(area.size.height * scale - 1e-9)));
            ctx->scaleBy(scale, scale);
            ctx->translate(-area.origin.x, -area.origin.y);
            drawPage(*ctx, page);
            image = ui::Image::withBitmap(ctx->makeBitmapImage());
        }
        std::lock_guard<std::mutex> lock(mutex);
        --active;
        return image;
    }

    cg::Size page;
    std::mutex mutex;
    std::condition_variable meet;
    std::set<std::tuple<double, std::int64_t, std::int64_t>> asked;
    std::set<std::uint64_t> indexes;
    int active = 0;
    int maxActive = 0;
    bool holdForConcurrency = false;
};

// Renders the view's layer at `scale` until every tile is there.
std::unique_ptr<cg::Context> renderThroughTiles(TilingView& view, double scale) {
    const cg::Size size = view.bounds().size;
    auto render = [&] {
        auto ctx = cg::Context::makeImage(cg::Size(size.width * scale, size.height * scale));
        ctx->scaleBy(scale, scale);
        view.layer()->renderInContext(*ctx);
        return ctx;
    };
    render();  // asks for the tiles
    EXPECT_TRUE(view.tiledLayer().waitUntilNoTilePending());
    ns::RunLoop::main().runUntil(ns::clock().now() + 0.05);
    return render();
}

// Fraction of pixels that differ by more than `tolerance` in some channel.
double differingFraction(const cg::Context& a, const cg::Context& b, int tolerance) {
    EXPECT_EQ(a.pixelWidth(), b.pixelWidth());
    EXPECT_EQ(a.pixelHeight(), b.pixelHeight());
    long differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y) {
        for (int x = 0; x < a.pixelWidth(); ++x) {
            if (!a.pixelAt(x, y).near(b.pixelAt(x, y), tolerance)) ++differing;
        }
    }
    return static_cast<double>(differing) / (a.pixelWidth() * a.pixelHeight());
}

TEST(TilingView, LevelsOfDetailFromTheScreen) {
    const cg::Rect screen = ui::Screen::main().bounds();
    ASSERT_EQ(std::min(screen.size.width, screen.size.height), 768);
    struct Case {
        cg::Size size;
        std::size_t levels;
    } cases[] = {
        {{3000, 3000}, 2}, {{1536, 1024}, 2}, {{768, 500}, 1}, {{700, 500}, 0},
        {{0, 0}, 0},       {{6144, 100}, 4},  {{1600, 1200}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TilingView::levelsOfDetailWithImageSize(c.size), c.levels) << c.size.width << "x" << c.size.height;
    }
    auto view = std::make_shared<TilingView>(cg::Rect(0, 0, 3000, 2000));
    EXPECT_EQ(view->tiledLayer().levelsOfDetail(), 2u);
    EXPECT_EQ(view->tiledLayer().tileSize().width, 256);
    EXPECT_EQ(view->tiledLayer().tileSize().height, 256);
}

TEST(TilingView, TileScalePerDrawingScale) {
    struct Case {
        double scale, tileScale;
    } cases[] = {{0.3, 0.5}, {0.25, 0.25}, {0.2, 0.25}, {0.7, 1}, {1, 1}, {2.5, 1}, {0.125, 0.125}, {0.13, 0.25}};
    for (const auto& c : cases) EXPECT_EQ(TilingView::tileScaleForScale(c.scale), c.tileScale) << c.scale;
}

TEST(TilingView, RowsAndColumnsAskedForARectangle) {
    auto view = std::make_shared<TilingView>(cg::Rect(0, 0, 4000, 4000));
    auto tiles = std::make_shared<PageTiles>(cg::Size(4000, 4000));
    view->setDataSource(tiles);
    view->setIndex(7);
    const double side = 256 / 0.3;
    struct Case {
        double scale;
        cg::Rect rect;
        std::set<std::tuple<double, std::int64_t, std::int64_t>> asked;
    } cases[] = {
        // At a drawing scale of 0.3 tiles are asked for scale 0.5, each covering 256 / 0.3 points.
        {0.3, {0, 0, 2000, 1000}, {{0.5, 0, 0}, {0.5, 0, 1}, {0.5, 0, 2}, {0.5, 1, 0}, {0.5, 1, 1}, {0.5, 1, 2}}},
        // One tile exactly: one point inside each edge keeps its neighbours out.
        {0.3, {side, side, side, side}, {{0.5, 1, 1}}},
        {1, {256, 0, 256, 256}, {{1, 0, 1}}},
        {1, {255, 0, 257, 256}, {{1, 0, 1}}},
        {1, {254, 0, 260, 256}, {{1, 0, 0}, {1, 0, 1}, {1, 0, 2}}},
        {2, {0, 0, 256, 256}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}}},
    };
    for (const auto& c : cases) {
        tiles->asked.clear();
        auto ctx = cg::Context::makeImage({64, 64});
        ctx->scaleBy(c.scale, c.scale);
        view->drawRect(*ctx, c.rect);
        EXPECT_EQ(tiles->asked, c.asked) << c.scale << " " << c.rect.origin.x << "," << c.rect.size.width;
    }
    EXPECT_EQ(tiles->indexes, std::set<std::uint64_t>{7});
}

TEST(TilingView, LargePageThroughTilesMatchesDirectDrawing) {
    const cg::Size page(1600, 1200);
    auto view = std::make_shared<TilingView>(cg::Rect(cg::Point(), page));
    auto tiles = std::make_shared<PageTiles>(page);
    tiles->holdForConcurrency = true;
    view->setDataSource(tiles);

    for (double scale : {1.0, 0.5}) {
        auto tiled = renderThroughTiles(*view, scale);
        auto direct = cg::Context::makeImage(cg::Size(page.width * scale, page.height * scale));
        direct->scaleBy(scale, scale);
        drawPage(*direct, page);
        writeSnapshot(*tiled, scale == 1.0 ? "tiling_scale1" : "tiling_scale05");
        EXPECT_LT(differingFraction(*tiled, *direct, 8), 0.002) << scale;
        EXPECT_EQ(view->tiledLayer().pendingTileCount(), 0u);
    }
    // Several tiles were drawn at once, on the layer's drawing threads.
    EXPECT_GE(tiles->maxActive, 2);
    EXPECT_TRUE(tiles->asked.count({0.5, 2, 3}));
    EXPECT_TRUE(tiles->asked.count({1, 4, 6}));

    // A missing tile leaves its place empty.
    auto none = std::make_shared<TilingView>(cg::Rect(0, 0, 300, 300));
    auto ctx = renderThroughTiles(*none, 1.0);
    EXPECT_EQ(ctx->pixelAt(100, 100).a, 0);
}

// Tiles made once, answered as they are.
struct FixedTiles : TilingViewDataSource {
    ui::ImagePtr tilingView(TilingView&, double scale, std::int64_t row, std::int64_t col) override {
        auto it = tiles.find({scale, row, col});
        return it == tiles.end() ? nullptr : it->second;
    }
    std::map<std::tuple<double, std::int64_t, std::int64_t>, ui::ImagePtr> tiles;
};

ui::ImagePtr solidTile(int side, double r, double g, double b) {
    auto ctx = cg::Context::makeImage(cg::Size(side, side));
    ctx->setFillColor(r, g, b, 1);
    ctx->fillRect({0, 0, static_cast<double>(side), static_cast<double>(side)});
    return ui::Image::withBitmap(ctx->makeBitmapImage());
}

TEST(TilingView, WholeTilesAreHandedToTheLayerAsTheirImages) {
    auto view = std::make_shared<TilingView>(cg::Rect(0, 0, 1100, 700));
    auto tiles = std::make_shared<FixedTiles>();
    tiles->tiles[{1, 0, 1}] = solidTile(256, 1, 0, 0);
    tiles->tiles[{1, 2, 4}] = solidTile(256, 0, 1, 0);
    tiles->tiles[{0.5, 0, 1}] = solidTile(256, 0, 0, 1);
    view->setDataSource(tiles);
    struct Case {
        cg::Rect rect;
        double levelScale;
        std::optional<ui::ImagePtr> handed;  // nothing: the tile is drawn through drawRect
    } cases[] = {
        {{256, 0, 256, 256}, 1, tiles->tiles[{1, 0, 1}]},
        {{512, 0, 512, 512}, 0.5, tiles->tiles[{0.5, 0, 1}]},
        {{0, 0, 256, 256}, 1, ui::ImagePtr()},         // the data source has none: an empty tile
        {{1024, 512, 76, 188}, 1, std::nullopt},       // cut by the bounds
        {{1024, 512, 256, 256}, 1, std::nullopt},      // reaches past the bounds
        {{256, 0, 256, 256}, 0.75, std::nullopt},      // not a tile scale
        {{100, 0, 256, 256}, 1, std::nullopt},         // not a tile's place
    };
    for (const auto& c : cases) {
        const auto handed = view->bitmapForTile(c.rect, c.levelScale);
        ASSERT_EQ(handed.has_value(), c.handed.has_value()) << c.rect.origin.x << " " << c.levelScale;
        if (handed) {
            EXPECT_EQ(handed->get(), *c.handed ? (*c.handed)->bitmap().get() : nullptr);
        }
    }

    // The layer keeps the images it was handed, and still draws the tiles at the edges through
    // drawRect (row 2, column 4: 76 x 188 points inside the bounds).
    auto ctx = renderThroughTiles(*view, 1.0);
    EXPECT_EQ(ctx->pixelAt(300, 100), (cg::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ctx->pixelAt(1050, 600), (cg::Pixel{0, 255, 0, 255}));
    EXPECT_EQ(ctx->pixelAt(100, 100).a, 0);
}

TEST(TilingView, ViewGoesWhileTilesAreDrawn) {
    auto tiles = std::make_shared<PageTiles>(cg::Size(2000, 2000));
    tiles->holdForConcurrency = true;
    std::size_t askedWhenGone = 0;
    {
        auto view = std::make_shared<TilingView>(cg::Rect(0, 0, 2000, 2000));
        view->setDataSource(tiles);
        auto ctx = cg::Context::makeImage({1000, 1000});
        view->layer()->renderInContext(*ctx);
        view.reset();  // waits for drawings under way, lets no new one start
        std::lock_guard<std::mutex> lock(tiles->mutex);
        askedWhenGone = tiles->asked.size();
    }
    EXPECT_TRUE(ui::TiledLayer::waitUntilDrawingThreadsIdle());
    ns::RunLoop::main().runUntil(ns::clock().now() + 0.05);
    std::lock_guard<std::mutex> lock(tiles->mutex);
    EXPECT_EQ(tiles->asked.size(), askedWhenGone);  // nothing drawn after the view went
}

TEST(PSXMLDataObject, StartsEmptyAndKeepsItsSize) {
    PSXMLDataObject page;
    ASSERT_TRUE(page.psImageArray());
    EXPECT_TRUE(page.psImageArray()->items.empty());
    EXPECT_EQ(page.imgSize().width, 0);
    page.setImgSize({800, 1000});
    EXPECT_EQ(page.imgSize().width, 800);
    EXPECT_EQ(page.imgSize().height, 1000);
    // The list's lock is re-entrant: the canvas takes it twice on one thread.
    std::lock_guard<std::recursive_mutex> outer(page.psImageArray()->mutex());
    std::lock_guard<std::recursive_mutex> inner(page.psImageArray()->mutex());
}

}  // namespace
