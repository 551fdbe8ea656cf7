#pragma once
// A layer that draws its content in square tiles at several levels of detail, on background
// threads, and keeps what it drew (the platform's tiled layer).
//
// Levels: `levelsOfDetail` levels at the scales 1, 1/2, 1/4 ... (at least one). Rendered at an
// on-screen scale s (the horizontal scale of the context's transform), the layer uses the
// smallest level scale not below s, clamped to its levels. A tile is `tileSize` pixels of that
// level (256 x 256 by default), so it covers tileSize / levelScale points of the bounds.
//
// Drawing: for each tile of the visible part (the context's clip within the bounds) that the
// layer holds, the tile is composited; each tile it does not hold yet and is not drawing goes
// to a queue that the drawing threads (below) serve, several at once (the layer hands the
// queue to one; while tiles wait, each of them hands it to one more, up to a few, before it
// draws a tile's pixels or once it has been busy for a tenth of a millisecond: tiles handed over
// whole cost less than waking a thread). A drawing thread calls drawInContext (the view's drawRect(context, tileRect) for a view's backing
// layer) with a context of the tile's pixels whose transform is the level scale (contents
// scale 1), clipped to the tile; a view that is a TileBitmapSource may hand over a whole tile's
// bitmap instead. Arriving tiles mark the layer changed on the main thread, so a window host
// redraws (one redraw for the tiles that arrive before it runs). setNeedsDisplay drops
// every tile, setNeedsDisplayInRect the tiles that meet the rectangle (through the view's
// setNeedsDisplay as well); a drawing under way for a dropped tile is thrown away when it
// arrives.
//
// Drawing threads: a pool of the process shared by every tiled layer (threads made when every
// one is busy, kept for the life of the process). A thread that runs out of tiles keeps watching
// for new ones for a short while (watchBeforeSleep, yielding now and then) before it sleeps (one
// thread at a time: the others sleep at once), and so does a thread in waitUntilNoTilePending
// before it sleeps on the clock: on machines where waking a sleeping thread costs tens of
// microseconds, a burst of cold draws then meets a thread that is awake. The watch is a
// millisecond: an idle process pays nothing once it is over.
//
// Threads: the layer itself is used on the main thread. Its drawInContext and the view's
// drawRect run on the drawing threads and must touch no view. A view backed by a tiled layer
// calls stopDrawing() in its destructor: it waits for drawings under way and lets no new one
// start, so none runs on a half-destroyed view.
//
// Views name this class as their backing layer (the platform's `layerClass`) by a static
// layerClass() that makes one, passed to View's protected layer constructor:
// `TilingView(frame) : View(frame, layerClass())`.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/graphics/Bitmap.h"

#include "platform/uikit/Layer.h"

namespace ui {

// What a view backed by a tiled layer may add: a tile whose content is a single bitmap handed
// over whole instead of drawn. The layer keeps a bitmap of the tile's own pixel size as the tile
// (bitmaps do not change once made) and stretches any other over it.
class TileBitmapSource {
public:
    virtual ~TileBitmapSource() = default;
    // The content of the tile `rect` (in the bounds) at `levelScale` when it is exactly one bitmap
    // stretched over the whole rectangle: that bitmap, or nullptr for an empty tile. Nothing when
    // the tile has to be drawn (drawTile). Runs on the drawing threads, like drawTile.
    virtual std::optional<cg::BitmapRef> bitmapForTile(const cg::Rect& rect, double levelScale) = 0;
};

class TiledLayer : public Layer {
public:
    TiledLayer();
    ~TiledLayer() override;

    std::size_t levelsOfDetail() const { return levelsOfDetail_; }
    // Changing the levels or the tile size drops every tile.
    void setLevelsOfDetail(std::size_t levels);
    cg::Size tileSize() const { return tileSize_; }
    void setTileSize(cg::Size size);

    // Draws one tile's content; coordinates are the bounds. The default draws the view's
    // drawRect(context, rect) for a view's layer and nothing otherwise. Runs on drawing threads.
    virtual void drawTile(cg::Context& context, const cg::Rect& rect);

    // These hide the plain layer's (View's setNeedsDisplay reaches them too).
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const cg::Rect& rect);

    // The level scale used at an on-screen scale.
    double levelScaleForScale(double onScreenScale) const;

    // ---------------------------------------------------------------- for views and tests
    // See above; safe to call more than once.
    void stopDrawing();
    // Tiles asked for and not arrived yet.
    std::size_t pendingTileCount() const;
    // Tiles held, of all levels.
    std::size_t heldTileCount() const;
    // Waits (through the platform clock) until no tile is pending or `seconds` passed; true
    // when none is pending. Then serve the main run loop to see the arrived tiles' changes.
    bool waitUntilNoTilePending(double seconds = 10.0) const;

    // How long a drawing thread out of tiles, and a thread in waitUntilNoTilePending, watch
    // before they sleep (process-wide; zero: they sleep at once). Benchmarks compare settings.
    struct WatchBeforeSleep {
        std::chrono::microseconds drawingThreads;
        std::chrono::microseconds waiter;
    };
    static WatchBeforeSleep watchBeforeSleep();
    static void setWatchBeforeSleep(WatchBeforeSleep watch);
    // The drawing threads of the process right now.
    struct DrawingThreadCounts {
        unsigned threads = 0;   // made so far
        unsigned busy = 0;      // running a layer's tiles
        unsigned watching = 0;  // out of tiles, watching for more
        unsigned sleeping = 0;  // asleep until tiles come
        std::size_t queued = 0;  // layers' tile runs no thread has taken yet
        // Since the process started: tile runs handed to the watching thread, and sleeping
        // threads woken for one.
        std::uint64_t takenWhileWatching = 0;
        std::uint64_t wokenUp = 0;
    };
    static DrawingThreadCounts drawingThreadCounts();
    // Waits (through the platform clock) until no drawing thread is busy and none has work
    // waiting, or `seconds` passed; true when idle.
    static bool waitUntilDrawingThreadsIdle(double seconds = 10.0);

    // Composites the held tiles of the visible part and asks for the missing ones.
    void drawInContext(cg::Context& context) override;

private:
    struct Shared;
    void dropAll();

    std::shared_ptr<Shared> shared_;
    std::size_t levelsOfDetail_ = 1;
    cg::Size tileSize_{256, 256};
};

}  // namespace ui
