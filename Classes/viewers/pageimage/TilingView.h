#pragma once
// TilingView: a view that draws a very large image from square tiles of 256 points at several
// levels of detail, asking its data source for each tile. Its backing layer is a tiled layer,
// which calls drawRect on its own drawing threads, several at once.
//
// Threads: built and configured on the main thread. drawRect, tileForScale and the data
// source's answer run on the drawing threads and touch no view; the data source and the
// bounds they use are read under a lock of the view's own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/graphics/Image.h"
#include "platform/uikit/TiledLayer.h"
#include "platform/uikit/View.h"

class TilingView;

// Gives the tiles; called on the tiled layer's drawing threads.
class TilingViewDataSource {
public:
    virtual ~TilingViewDataSource() = default;
    // The image of a tile at a tile scale (1, 1/2, 1/4 ...), row and column; nullptr for none.
    virtual ui::ImagePtr tilingView(TilingView& view, double tileForScale, std::int64_t row, std::int64_t col) = 0;
};

class TilingView : public ui::View, public ui::TileBitmapSource {
public:
    // `frame` is the full size of the image to draw (initWithFrame:).
    explicit TilingView(const cg::Rect& frame);
    ~TilingView() override;

    // The class of the backing layer: a tiled layer.
    static std::shared_ptr<ui::Layer> layerClass();
    // 1 - log2(min(screen width, height) / max(w, h)) in single precision, truncated; 0 when
    // negative.
    static std::size_t levelsOfDetailWithImageSize(cg::Size size);

    // Asks the data source with this view.
    ui::ImagePtr tileForScale(double scale, std::int64_t row, std::int64_t col);
    // Draws the tiles that meet `rect` at the tile scale of the context's transform.
    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    // A whole tile of the layer at a level scale that is also a tile scale is exactly the one
    // tile image drawRect would draw over it: the data source's answer is handed to the layer
    // (nullptr when it has none). Nothing for a tile cut by the bounds or at another scale.
    std::optional<cg::BitmapRef> bitmapForTile(const cg::Rect& rect, double levelScale) override;

    std::shared_ptr<TilingViewDataSource> dataSource() const;
    void setDataSource(std::weak_ptr<TilingViewDataSource> dataSource);
    std::uint64_t index() const { return index_.load(); }
    void setIndex(std::uint64_t index) { index_.store(index); }

    ui::TiledLayer& tiledLayer() const { return static_cast<ui::TiledLayer&>(*layer()); }

    void setFrame(const cg::Rect& frame) override;
    void setBounds(const cg::Rect& bounds) override;

    // The tile scale used at a drawing scale: the smallest power of two not below it, 1 for
    // every scale of 1 or more.
    static double tileScaleForScale(double scale);

private:
    void keepBounds();

    mutable std::mutex mutex_;  // guards dataSource_ and drawBounds_
    std::weak_ptr<TilingViewDataSource> dataSource_;
    cg::Rect drawBounds_;
    std::atomic<std::uint64_t> index_{0};
};
