/*
 * Draws a large image from tiles that a data source supplies, on top of a tiled layer. drawRect
 * takes the zoom from the context, rounds it to a power-of-two level, and asks the data source for
 * each tile the rectangle touches; bitmapForTile hands out a bitmap directly when the rectangle is
 * exactly one whole tile. Drawing may run off the main thread, so the bounds and the data source
 * are shared under mutex_.
 */
#include "Classes/viewers/pageimage/TilingView.h"

#include <cmath>

#include "Classes/frame/VHCommon+UI.h"
#include "platform/graphics/Context.h"

TilingView::TilingView(const cg::Rect& frame) : ui::View(frame, layerClass()) {
    tiledLayer().setLevelsOfDetail(levelsOfDetailWithImageSize(frame.size));
    tiledLayer().setTileSize(cg::Size(256, 256));
    // While the base constructor runs, this class's setFrame is not reachable, so the first copy
    // of the bounds is taken here.
    keepBounds();
}

TilingView::~TilingView() {
    // No drawing thread may run drawRect on what is left of this view.
    tiledLayer().stopDrawing();
}

std::shared_ptr<ui::Layer> TilingView::layerClass() {
    return std::make_shared<ui::TiledLayer>();
}

// One level, plus one for each halving that brings the longer image side down to the shorter
// screen side: 1600 against 400 gives r = 0.25 and 3 levels. The cap of 64 keeps an infinite count
// from being cast.
std::size_t TilingView::levelsOfDetailWithImageSize(cg::Size size) {
    const cg::Rect screen = VHCommonUI::getMainScreenBounds();
    const float shorter = static_cast<float>(std::min(screen.size.width, screen.size.height));
    const float longest = static_cast<float>(std::max(size.width, size.height));
    const float r = shorter / longest;
    const float count = 1.0f - std::log2(r);
    if (!(count > 0)) return 0;  // negative, or no image at all
    return static_cast<std::size_t>(std::trunc(std::min(count, 64.0f)));
}

// Rounds up to the next power of two, at most 1, so tiles are shrunk rather than enlarged below
// full size: 0.3 gives the exponent 1.74, one step, and 0.5.
double TilingView::tileScaleForScale(double scale) {
    const float exponent = -std::log2(static_cast<float>(scale));
    const auto steps = exponent > 0 ? static_cast<unsigned>(std::min(exponent, 63.0f)) : 0u;
    return static_cast<double>(std::exp2(-static_cast<float>(steps)));
}

ui::ImagePtr TilingView::tileForScale(double scale, std::int64_t row, std::int64_t col) {
    auto source = dataSource();
    return source ? source->tilingView(*this, scale, row, col) : nullptr;
}

void TilingView::drawRect(cg::Context& ctx, const cg::Rect& rect) {
    const double scale = ctx.ctm().a;
    if (!(scale > 0)) return;
    const double tileScale = tileScaleForScale(scale);
    const cg::Size tile = tiledLayer().tileSize();
    const double tw = tile.width / scale;
    const double th = tile.height / scale;
    cg::Rect bounds;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bounds = drawBounds_;
    }
    // One point inside each edge of the rectangle.
    const auto firstRow = static_cast<std::int64_t>(std::floor(static_cast<float>(rect.minY() + 1) / static_cast<float>(th)));
    const auto lastRow = static_cast<std::int64_t>(std::floor(static_cast<float>(rect.maxY() - 1) / static_cast<float>(th)));
    const auto firstCol = static_cast<std::int64_t>(std::floor(static_cast<float>(rect.minX() + 1) / static_cast<float>(tw)));
    const auto lastCol = static_cast<std::int64_t>(std::floor(static_cast<float>(rect.maxX() - 1) / static_cast<float>(tw)));
    for (std::int64_t row = firstRow; row <= lastRow; ++row) {
        for (std::int64_t col = firstCol; col <= lastCol; ++col) {
            ui::ImagePtr image = tileForScale(tileScale, row, col);
            if (!image || !image->bitmap()) continue;
            cg::Rect tileRect(static_cast<double>(col) * tw, static_cast<double>(row) * th, tw, th);
            // Tiles at the right and bottom edges are cut to the bounds, and the image is drawn
            // into what remains.
            tileRect = bounds.intersection(tileRect);
            if (tileRect.isEmpty()) continue;
            ctx.drawImageUpright(tileRect, image->bitmap());
        }
    }
}

// No value means the rectangle cannot be served as one tile and has to be drawn; an empty bitmap
// means the tile is right but has no image. levelScale must itself be a level, such as 1, 0.5 or
// 0.25.
std::optional<cg::BitmapRef> TilingView::bitmapForTile(const cg::Rect& rect, double levelScale) {
    if (!(levelScale > 0) || tileScaleForScale(levelScale) != levelScale) return std::nullopt;
    const cg::Size tile = tiledLayer().tileSize();
    const double tw = tile.width / levelScale;
    const double th = tile.height / levelScale;
    const double col = std::floor(rect.minX() / tw);
    const double row = std::floor(rect.minY() / th);
    const cg::Rect whole(col * tw, row * th, tw, th);
    cg::Rect bounds;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bounds = drawBounds_;
    }
    // drawRect would draw the tile at (row, col) over bounds ∩ whole: here that is the whole tile.
    if (rect != whole || bounds.intersection(whole) != whole || tw <= 2 || th <= 2) return std::nullopt;
    ui::ImagePtr image = tileForScale(levelScale, static_cast<std::int64_t>(row), static_cast<std::int64_t>(col));
    if (!image || !image->bitmap()) return cg::BitmapRef();
    return image->bitmap();
}

std::shared_ptr<TilingViewDataSource> TilingView::dataSource() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The strong reference keeps the source alive during the caller's request, which runs after
    // the lock is released.
    return dataSource_.lock();
}

void TilingView::setDataSource(std::weak_ptr<TilingViewDataSource> dataSource) {
    std::lock_guard<std::mutex> lock(mutex_);
    dataSource_ = std::move(dataSource);
}

void TilingView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    keepBounds();
}

void TilingView::setBounds(const cg::Rect& bounds) {
    ui::View::setBounds(bounds);
    keepBounds();
}

// Runs after each change of frame or bounds, so that drawing threads read this copy and not the
// view's own geometry.
void TilingView::keepBounds() {
    cg::Rect b = bounds();
    std::lock_guard<std::mutex> lock(mutex_);
    drawBounds_ = b;
}
