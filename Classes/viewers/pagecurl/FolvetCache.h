#pragma once
// FolvetCache: the page images of a page-curl view. A page is rendered once into a bitmap of
// the page size (whole pixels) by the data source and kept under its index until the view
// drops pages far from the current one; pages ahead of a turn are rendered on background
// threads, one new thread per page.
//
// Threads: every method may be called from any thread. The dictionary is guarded by its own
// lock, and rendering runs outside it, so two threads may render the same page (the later
// store wins). The page size and the data source have a lock of their own. A render on a
// background thread holds the data source only while it draws and lets it go on the main
// thread, so a screen that is the data source is never destroyed off the main thread.
//
// Ownership: held by std::shared_ptr (a background render keeps the cache alive until it ends);
// the data source is held weakly.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

class FolvetViewDataSource;

class FolvetCache : public std::enable_shared_from_this<FolvetCache> {
public:
    static std::shared_ptr<FolvetCache> initWithPageSize(cg::Size pageSize);
    explicit FolvetCache(cg::Size pageSize) : pageSize_(pageSize) {}

    cg::Size pageSize() const;
    // Stores the size and drops every page.
    void setPageSize(cg::Size pageSize);
    std::shared_ptr<FolvetViewDataSource> dataSource() const;
    void setDataSource(std::weak_ptr<FolvetViewDataSource> dataSource);

    // Renders the page into a new bitmap of the page size; none when the size is empty.
    ui::ImagePtr imageForPageIndex(std::uint64_t index);
    // The cached image, rendered and stored first when missing; none when it cannot be rendered.
    ui::ImagePtr cachedImageForPageIndex(std::uint64_t index);
    // Starts a new background thread that caches the page.
    void precacheImageForPageIndex(std::uint64_t index);
    void precacheImageForPageIndexNumber(std::uint64_t index) { cachedImageForPageIndex(index); }

    // Drops every page more than 2 (mode 1: 3) pages away from `index`.
    void minimizeToPageIndex(std::uint64_t index, std::int32_t viewMode);
    void flush();

    // ---------------------------------------------------------------- for tests and tools
    // The indexes held now, ascending.
    std::vector<std::uint64_t> cachedPageIndexes() const;
    // Blocks until every background render started so far has ended.
    void waitForPrecaching();
    int runningPrecaches() const;

private:
    mutable std::mutex settingsLock_;  // pageSize_ and dataSource_
    cg::Size pageSize_;
    std::weak_ptr<FolvetViewDataSource> dataSource_;

    mutable std::mutex pageCacheLock_;  // the lock on the dictionary
    std::map<std::uint64_t, ui::ImagePtr> pageCache_;

    mutable std::mutex precacheLock_;
    std::condition_variable precacheDone_;
    int runningPrecaches_ = 0;
};
