#include "platform/uikit/TiledLayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>
#include <tuple>
#include <vector>

#include <cairo.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/uikit/View.h"

namespace ui {

// The layer's shared state holds these, so they are not file-local (see TiledLayer::Shared).
namespace tiled_layer {

struct TileKey {
    int level = 0;
    std::int64_t row = 0;
    std::int64_t col = 0;
    bool operator<(const TileKey& o) const { return std::tie(level, row, col) < std::tie(o.level, o.row, o.col); }
};

// A tile asked for: where it lies in the bounds and the level scale it is drawn at.
struct TileJob {
    TileKey key;
    cg::Rect rect;
    double levelScale = 1;
};

}  // namespace tiled_layer

namespace {

using tiled_layer::TileJob;
using tiled_layer::TileKey;

// At most this many drawing threads serve one layer's queue at once.
unsigned maxDrawingThreads() {
    static const unsigned count = std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u);
    return count;
}

// Waking a sleeping thread costs the waker tens of microseconds, and as much again passes before
// the woken one runs, while a tile handed over whole takes about a microsecond. A drawing thread
// that has worked this long on its tiles has shown that they are worth sharing.
constexpr std::chrono::microseconds kShareTilesAfter{100};

// The watches before sleeping (see the header), in microseconds. On the development VM a
// sleeping thread's wake-up costs the waker 20-30 us and the woken thread runs 15-80 us later
// (far later under load); a burst of cold draws comes a few tenths of a millisecond apart. A
// millisecond spans such a burst, costs at most that much of one core after the last tile, and
// is short beside a frame (16.7 ms).
std::atomic<std::int64_t> gDrawingThreadsWatch{1000};
std::atomic<std::int64_t> gWaiterWatch{1000};

void relaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Watches until `ready()` holds or the watch read from `watch` (re-read, so a shorter one set
// meanwhile ends it) has passed since the start, in steady time: it decides only whether a
// thread sleeps, nothing a user sees. It yields now and then, so a loaded core's other threads
// are not kept waiting. Whether `ready()` held.
template <class Ready>
bool watchFor(const std::atomic<std::int64_t>& watch, const Ready& ready) {
    if (ready()) return true;
    if (watch.load(std::memory_order_relaxed) <= 0) return false;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned spin = 1;; ++spin) {
        if (ready()) return true;
        if (spin % 64 != 0) {
            relaxCpu();
            continue;
        }
        if (std::chrono::steady_clock::now() - start >= std::chrono::microseconds(watch.load(std::memory_order_relaxed))) {
            return ready();
        }
        std::this_thread::yield();
    }
}

// The drawing threads of every tiled layer: each task is one layer's run through its queue
// (serveQueue). Threads are made when every one is busy, up to kMaxThreads, and kept; one out of
// work watches for a new task (gDrawingThreadsWatch) before it sleeps, and a task handed over
// while one watches wakes nobody.
class DrawingThreads {
public:
    static DrawingThreads& instance() {
        static auto* threads = new DrawingThreads;  // never destroyed: its threads live until exit
        return *threads;
    }

    void post(std::function<void()> task) {
        bool wake = false;
        bool make = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
            queued_.store(tasks_.size(), std::memory_order_release);
            if (tasks_.size() <= watching_) {
                // The watching thread takes it.
                ++takenWhileWatching_;
            } else if (sleeping_ > 0) {
                --sleeping_;
                ++wakeTokens_;
                ++wokenUp_;
                wake = true;
            } else if (threads_ < kMaxThreads) {
                ++threads_;
                ++busy_;
                make = true;
            }
            // Otherwise a busy thread takes it when it is done.
        }
        if (wake) wakeUp_.notify_one();
        if (make) std::thread([this] { work(); }).detach();
    }

    TiledLayer::DrawingThreadCounts counts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return {threads_, busy_, watching_, sleeping_, tasks_.size(), takenWhileWatching_, wokenUp_};
    }

    bool waitUntilIdle(double seconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        return ns::clock().waitUntil(idle_, lock, ns::clock().now() + seconds,
                                     [this] { return busy_ == 0 && tasks_.empty(); });
    }

private:
    static constexpr unsigned kMaxThreads = 16;

    // A thread made by post() starts busy.
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (!tasks_.empty()) {
                std::function<void()> task = std::move(tasks_.front());
                tasks_.pop_front();
                queued_.store(tasks_.size(), std::memory_order_release);
                lock.unlock();
                task();
                task = nullptr;  // its captures go while the thread still counts as busy
                lock.lock();
                continue;
            }
            --busy_;
            if (busy_ == 0) idle_.notify_all();
            // One watching thread is enough: it shares the tiles that need more.
            if (watching_ == 0) {
                ++watching_;
                lock.unlock();
                watchFor(gDrawingThreadsWatch, [this] { return queued_.load(std::memory_order_acquire) != 0; });
                lock.lock();
                --watching_;
            }
            if (tasks_.empty()) {
                ++sleeping_;
                wakeUp_.wait(lock, [this] { return wakeTokens_ > 0; });
                --wakeTokens_;  // post() counted this thread out of the sleeping ones
            }
            ++busy_;
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    std::atomic<std::size_t> queued_{0};  // tasks_.size(), for the watching threads
    unsigned threads_ = 0;
    unsigned busy_ = 0;
    unsigned watching_ = 0;
    unsigned sleeping_ = 0;
    unsigned wakeTokens_ = 0;  // sleeping threads told to wake, not yet awake
    std::uint64_t takenWhileWatching_ = 0;
    std::uint64_t wokenUp_ = 0;
};

}  // namespace

// What the drawing threads share with the layer; outlives the layer while a drawing runs.
struct TiledLayer::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // signalled when no tile is pending any more
    std::map<TileKey, std::pair<cg::Rect, cg::BitmapRef>> tiles;  // held: rect in the bounds, pixels
    std::set<TileKey> pending;  // asked for, not arrived
    std::atomic<std::size_t> pendingCount{0};  // pending.size(), for a watching waiter
    std::set<TileKey> stale;    // pending ones dropped meanwhile: thrown away on arrival
    std::deque<TileJob> queue;  // pending ones no drawing thread has taken yet
    unsigned drawers = 0;       // drawing threads serving the queue
    bool redrawPosted = false;  // a redraw of the layer is on its way to the main thread

    // Drawings hold it shared; stopDrawing() takes it whole and clears `layer`.
    std::shared_mutex drawing;
    TiledLayer* layer = nullptr;

    // A drawing thread more for the queue (`drawers` counts it already).
    static void startDrawer(const std::shared_ptr<Shared>& shared, const std::weak_ptr<Layer>& weakLayer);
    // One more drawing thread when tiles wait and fewer than maxDrawingThreads() serve them;
    // whether one was started.
    static bool shareQueue(const std::shared_ptr<Shared>& shared, const std::weak_ptr<Layer>& weakLayer);
    // Runs on a drawing thread: makes queued tiles until the queue is empty. It shares the queue
    // with one more drawing thread before it draws a tile's pixels, or once it has been busy for
    // kShareTilesAfter; tiles handed over whole are cheap and are not worth a wake-up.
    static void serveQueue(const std::shared_ptr<Shared>& shared, const std::weak_ptr<Layer>& weakLayer);
    // The pixels of one tile: handed over by the view or drawn by the layer (after `beforeDrawing`);
    // nothing once the layer stopped drawing.
    cg::BitmapRef makeTile(const TileJob& job, const std::function<void()>& beforeDrawing);
};

TiledLayer::TiledLayer() : shared_(std::make_shared<Shared>()) {
    shared_->layer = this;
}

TiledLayer::~TiledLayer() {
    stopDrawing();
}

void TiledLayer::stopDrawing() {
    std::unique_lock<std::shared_mutex> lock(shared_->drawing);
    shared_->layer = nullptr;
}

void TiledLayer::setLevelsOfDetail(std::size_t levels) {
    levelsOfDetail_ = levels;
    dropAll();
}

void TiledLayer::setTileSize(cg::Size size) {
    if (!(size.width >= 1) || !(size.height >= 1)) return;
    tileSize_ = size;
    dropAll();
}

void TiledLayer::drawTile(cg::Context& context, const cg::Rect& rect) {
    if (View* v = view()) v->drawRect(context, rect);
}

void TiledLayer::setNeedsDisplay() {
    dropAll();
    Layer::setNeedsDisplay();
}

void TiledLayer::setNeedsDisplayInRect(const cg::Rect& rect) {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        for (auto it = shared_->tiles.begin(); it != shared_->tiles.end();) {
            if (it->second.first.intersects(rect)) {
                it = shared_->tiles.erase(it);
            } else {
                ++it;
            }
        }
        // A drawing under way may have begun before the change: its result is not kept.
        for (const TileKey& key : shared_->pending) shared_->stale.insert(key);
    }
    Layer::setNeedsDisplayInRect(rect);
}

void TiledLayer::dropAll() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->tiles.clear();
    shared_->stale = shared_->pending;
}

double TiledLayer::levelScaleForScale(double onScreenScale) const {
    std::size_t levels = std::max<std::size_t>(levelsOfDetail_, 1);
    int level = 0;
    // The smallest level scale that is not below the on-screen scale.
    while (level + 1 < static_cast<int>(levels) && std::ldexp(1.0, -(level + 1)) >= onScreenScale) ++level;
    return std::ldexp(1.0, -level);
}

std::size_t TiledLayer::pendingTileCount() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->pending.size();
}

std::size_t TiledLayer::heldTileCount() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->tiles.size();
}

bool TiledLayer::waitUntilNoTilePending(double seconds) const {
    // A cold draw's tiles take a fraction of a millisecond: watched for, they are seen as they
    // arrive, where a sleeping thread would be woken tens of microseconds later.
    if (watchFor(gWaiterWatch, [this] { return shared_->pendingCount.load(std::memory_order_acquire) == 0; })) {
        return true;
    }
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return ns::clock().waitUntil(shared_->changed, lock, ns::clock().now() + seconds,
                                 [this] { return shared_->pending.empty(); });
}

TiledLayer::WatchBeforeSleep TiledLayer::watchBeforeSleep() {
    return {std::chrono::microseconds(gDrawingThreadsWatch.load()), std::chrono::microseconds(gWaiterWatch.load())};
}

void TiledLayer::setWatchBeforeSleep(WatchBeforeSleep watch) {
    gDrawingThreadsWatch.store(std::max<std::int64_t>(0, watch.drawingThreads.count()));
    gWaiterWatch.store(std::max<std::int64_t>(0, watch.waiter.count()));
}

TiledLayer::DrawingThreadCounts TiledLayer::drawingThreadCounts() {
    return DrawingThreads::instance().counts();
}

bool TiledLayer::waitUntilDrawingThreadsIdle(double seconds) {
    return DrawingThreads::instance().waitUntilIdle(seconds);
}

void TiledLayer::drawInContext(cg::Context& context) {
    const cg::Rect bounds = this->bounds();
    if (bounds.isEmpty()) return;
    const cg::AffineTransform ctm = context.ctm();
    const double onScreen = std::hypot(ctm.a, ctm.b);
    if (!(onScreen > 0)) return;
    const double levelScale = levelScaleForScale(onScreen);
    const int level = static_cast<int>(std::lround(-std::log2(levelScale)));
    const double tileW = tileSize_.width / levelScale;
    const double tileH = tileSize_.height / levelScale;

    cg::Rect visible = context.clipBoundingBox().intersection(bounds);
    if (visible.isEmpty()) return;
    const auto firstCol = static_cast<std::int64_t>(std::floor(visible.minX() / tileW));
    const auto lastCol = static_cast<std::int64_t>(std::ceil(visible.maxX() / tileW)) - 1;
    const auto firstRow = static_cast<std::int64_t>(std::floor(visible.minY() / tileH));
    const auto lastRow = static_cast<std::int64_t>(std::ceil(visible.maxY() / tileH)) - 1;

    std::vector<std::pair<cg::Rect, cg::BitmapRef>> held;
    bool startDrawer = false;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        for (std::int64_t row = firstRow; row <= lastRow; ++row) {
            for (std::int64_t col = firstCol; col <= lastCol; ++col) {
                TileKey key{level, row, col};
                auto it = shared_->tiles.find(key);
                if (it != shared_->tiles.end()) {
                    held.push_back(it->second);
                    continue;
                }
                if (shared_->pending.count(key) != 0) continue;
                cg::Rect rect = cg::Rect(static_cast<double>(col) * tileW, static_cast<double>(row) * tileH, tileW, tileH)
                                    .intersection(bounds);
                if (rect.isEmpty()) continue;
                shared_->pending.insert(key);
                shared_->queue.push_back({key, rect, levelScale});
            }
        }
        shared_->pendingCount.store(shared_->pending.size(), std::memory_order_release);
        // The queue is handed to one drawing thread from here, and each one hands it to the next
        // while tiles wait (serveQueue): waking a sleeping thread can hold the waking one until
        // the woken one has run, and this thread has a window to draw.
        if (!shared_->queue.empty() && shared_->drawers == 0) {
            shared_->drawers = 1;
            startDrawer = true;
        }
    }
    for (const auto& [rect, bitmap] : held) context.drawImageUpright(rect, bitmap);
    if (startDrawer) Shared::startDrawer(shared_, weak_from_this());
}

void TiledLayer::Shared::startDrawer(const std::shared_ptr<Shared>& shared, const std::weak_ptr<Layer>& weakLayer) {
    DrawingThreads::instance().post([shared, weakLayer] { serveQueue(shared, weakLayer); });
}

bool TiledLayer::Shared::shareQueue(const std::shared_ptr<Shared>& shared, const std::weak_ptr<Layer>& weakLayer) {
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->queue.empty() || shared->drawers >= maxDrawingThreads()) return false;
        ++shared->drawers;
    }
    startDrawer(shared, weakLayer);
    return true;
}

cg::BitmapRef TiledLayer::Shared::makeTile(const TileJob& job, const std::function<void()>& beforeDrawing) {
    std::shared_lock<std::shared_mutex> lock(drawing);
    if (layer == nullptr) return nullptr;
    const cg::Rect& rect = job.rect;
    const double levelScale = job.levelScale;
    int pw = std::max(1, static_cast<int>(std::ceil(rect.width() * levelScale - 1e-9)));
    int ph = std::max(1, static_cast<int>(std::ceil(rect.height() * levelScale - 1e-9)));
    // A tile that is one bitmap of its own pixel size is kept as it is given: no pixels drawn.
    std::optional<cg::BitmapRef> given;
    if (auto* source = dynamic_cast<TileBitmapSource*>(layer->view())) given = source->bitmapForTile(rect, levelScale);
    if (given && *given && (*given)->width() == pw && (*given)->height() == ph) return *given;
    if (!given || *given) beforeDrawing();  // pixels to draw (an empty tile is only cleared)

    // Drawn straight into the bitmap that is kept: no copy of the pixels.
    auto pixels = std::make_shared<cg::Bitmap>(pw, ph, cg::PixelFormat::ARGB32);
    cairo_t* cr = cairo_create(pixels->cairoSurface());
    {
        auto tile = cg::Context::wrap(cr, 1.0);
        tile->scaleBy(levelScale, levelScale);
        tile->translate(-rect.minX(), -rect.minY());
        tile->clipToRect(rect);
        if (given) {
            // One bitmap of another size stretched over the tile, or an empty tile.
            if (*given) tile->drawImageUpright(rect, *given);
        } else {
            graphicsPushContext(*tile);
            layer->drawTile(*tile, rect);
            graphicsPopContext();
        }
        tile->flush();
    }
    cairo_destroy(cr);
    cairo_surface_flush(pixels->cairoSurface());
    return pixels;
}

void TiledLayer::Shared::serveQueue(const std::shared_ptr<Shared>& shared, const std::weak_ptr<Layer>& weakLayer) {
    // Whether this thread has woken one more (once is enough: that one shares in turn), and since
    // when it is busy. Time here only weighs the cost of a wake-up against the work; it decides
    // nothing a user sees.
    const auto busySince = std::chrono::steady_clock::now();
    bool sharedOnce = false;
    const auto share = [&] {
        if (!sharedOnce) sharedOnce = shareQueue(shared, weakLayer);
    };
    for (;;) {
        TileJob job;
        bool dropped = false;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->queue.empty()) {
                --shared->drawers;
                return;
            }
            job = shared->queue.front();
            shared->queue.pop_front();
            dropped = shared->stale.count(job.key) != 0;
        }
        if (std::chrono::steady_clock::now() - busySince >= kShareTilesAfter) share();
        // A tile dropped before its drawing began is not drawn at all.
        cg::BitmapRef bitmap = dropped ? nullptr : shared->makeTile(job, share);
        bool post = false;
        bool settled = false;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->pending.erase(job.key);
            if (shared->stale.erase(job.key) == 0 && bitmap) shared->tiles[job.key] = {job.rect, bitmap};
            // Last, for a waiter that watches it: the tile is held once it reads the count.
            shared->pendingCount.store(shared->pending.size(), std::memory_order_release);
            post = !shared->redrawPosted;
            shared->redrawPosted = true;
            settled = shared->pending.empty();
        }
        if (settled) shared->changed.notify_all();
        // The window redraws with the new tiles (or asks again for dropped ones): one redraw for
        // the tiles that arrive before it runs.
        if (post) {
            ns::dispatch::mainAsync([weakShared = std::weak_ptr<Shared>(shared), weakLayer] {
                if (auto shared = weakShared.lock()) {
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    shared->redrawPosted = false;
                }
                if (auto layer = weakLayer.lock()) layer->Layer::setNeedsDisplay();
            });
        }
    }
}

}  // namespace ui
