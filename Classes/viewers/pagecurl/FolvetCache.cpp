/*
 * Renders pages into bitmaps on demand or ahead of time and keeps them by index. Both paths meet
 * in cachedImageForPageIndex, which looks up, renders and stores; a precache is that same call on
 * a detached thread with its image ignored. A count of running precaches lets waitForPrecaching
 * block until they end.
 */
#include "Classes/viewers/pagecurl/FolvetCache.h"

#include <thread>

#include "Classes/viewers/pagecurl/FolvetView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"

std::shared_ptr<FolvetCache> FolvetCache::initWithPageSize(cg::Size pageSize) {
    return std::make_shared<FolvetCache>(pageSize);
}

cg::Size FolvetCache::pageSize() const {
    std::lock_guard guard(settingsLock_);
    return pageSize_;
}

void FolvetCache::setPageSize(cg::Size pageSize) {
    {
        std::lock_guard guard(settingsLock_);
        pageSize_ = pageSize;
    }
    // Runs after settingsLock_ is released, so the two locks are never held together.
    flush();
}

std::shared_ptr<FolvetViewDataSource> FolvetCache::dataSource() const {
    std::lock_guard guard(settingsLock_);
    return dataSource_.lock();
}

void FolvetCache::setDataSource(std::weak_ptr<FolvetViewDataSource> dataSource) {
    std::lock_guard guard(settingsLock_);
    dataSource_ = std::move(dataSource);
}

ui::ImagePtr FolvetCache::imageForPageIndex(std::uint64_t index) {
    const cg::Size size = pageSize();
    if (size.width <= 0 || size.height <= 0) return nullptr;
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    // A size such as 0.5 passes the first test but truncates to 0 pixels.
    if (width <= 0 || height <= 0) return nullptr;
    auto context = cg::Context::makeBitmap(width, height, cg::PixelFormat::ARGB32);
    context->clipToRect(cg::Rect{0, 0, static_cast<double>(width), static_cast<double>(height)});
    auto source = dataSource();
    if (source) source->renderPageAtIndex(index, *context);
    if (source && !ns::RunLoop::isMainThread()) {
        // The last reference to a screen must not go on this thread.
        ns::RunLoop::main().perform([held = std::move(source)] {});
    }
    auto bitmap = context->makeBitmapImage();
    return bitmap ? ui::Image::withBitmap(std::move(bitmap)) : nullptr;
}

ui::ImagePtr FolvetCache::cachedImageForPageIndex(std::uint64_t index) {
    {
        std::lock_guard guard(pageCacheLock_);
        auto found = pageCache_.find(index);
        if (found != pageCache_.end()) return found->second;
    }
    ui::ImagePtr image = imageForPageIndex(index);
    // A failed render is not stored, so the next request tries again.
    if (!image) return nullptr;
    std::lock_guard guard(pageCacheLock_);
    pageCache_[index] = image;
    return image;
}

void FolvetCache::precacheImageForPageIndex(std::uint64_t index) {
    {
        std::lock_guard guard(precacheLock_);
        // Counted before the thread starts, so a wait called straight after this method cannot see
        // 0 and return early.
        ++runningPrecaches_;
    }
    // shared_from_this needs the cache to be owned by a shared_ptr already.
    std::thread([self = shared_from_this(), index] {
        self->precacheImageForPageIndexNumber(index);
        std::lock_guard guard(self->precacheLock_);
        --self->runningPrecaches_;
        self->precacheDone_.notify_all();
    }).detach();
}

void FolvetCache::minimizeToPageIndex(std::uint64_t index, std::int32_t viewMode) {
    // Around page 10, mode 1 keeps 7 to 13 and other modes 8 to 12.
    const std::uint64_t keep = viewMode == 1 ? 3 : 2;
    std::lock_guard guard(pageCacheLock_);
    for (auto it = pageCache_.begin(); it != pageCache_.end();) {
        // Subtracts the smaller from the larger because unsigned values would wrap: for index 1,
        // page 0 is 1 away, not a huge number.
        const std::uint64_t distance = it->first > index ? it->first - index : index - it->first;
        if (distance > keep) {
            it = pageCache_.erase(it);
        } else {
            ++it;
        }
    }
}

void FolvetCache::flush() {
    std::lock_guard guard(pageCacheLock_);
    pageCache_.clear();
}

std::vector<std::uint64_t> FolvetCache::cachedPageIndexes() const {
    std::lock_guard guard(pageCacheLock_);
    std::vector<std::uint64_t> indexes;
    for (const auto& [index, image] : pageCache_) indexes.push_back(index);
    return indexes;
}

void FolvetCache::waitForPrecaching() {
    std::unique_lock guard(precacheLock_);
    // The predicate returns at once when nothing runs, and is checked again after a spurious
    // wakeup.
    precacheDone_.wait(guard, [this] { return runningPrecaches_ == 0; });
}

int FolvetCache::runningPrecaches() const {
    std::lock_guard guard(precacheLock_);
    return runningPrecaches_;
}
