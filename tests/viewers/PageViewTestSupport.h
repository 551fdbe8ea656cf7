#pragma once
// A small stand-in for the page viewer around the zoomable page view and the thumbnail strip:
// the page views' action delegate and full-image source, the recording annotation editor of
// the canvas tests with a drawing layer and per-page item lists, and the strip's data source
// and delegate, all over a folder of page images written at the start (full pages, their
// low-quality previews and their thumbnails).

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/viewers/pageimage/ImageScrollView.h"
#include "Classes/viewers/pageimage/ImageThumbView.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Rendering.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/viewers/PhotoShopTestSupport.h"

// Page images on disk: page-N.png (full), preview-N.png (half size), thumb-N.png (thumbnail).
class PageImageFolder {
public:
    explicit PageImageFolder(const std::vector<cg::Size>& pageSizes) {
        static std::atomic<int> serial{0};
        folder_ = std::filesystem::temp_directory_path() /
                  ("page-view-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(folder_);
        for (std::size_t i = 0; i < pageSizes.size(); ++i) {
            const cg::Size full = pageSizes[i];
            write(full, "page-" + std::to_string(i) + ".png", i);
            write({full.width / 2, full.height / 2}, "preview-" + std::to_string(i) + ".png", i);
            write(ImageThumbView::thumbSizeOfImageSize(full), "thumb-" + std::to_string(i) + ".png", i);
        }
    }
    ~PageImageFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PageImageFolder(const PageImageFolder&) = delete;
    PageImageFolder& operator=(const PageImageFolder&) = delete;

    ui::ImagePtr full(std::size_t i) const { return load("page-" + std::to_string(i) + ".png"); }
    ui::ImagePtr preview(std::size_t i) const { return load("preview-" + std::to_string(i) + ".png"); }
    ui::ImagePtr thumb(std::size_t i) const { return load("thumb-" + std::to_string(i) + ".png"); }

private:
    static ui::Color tint(std::size_t i) {
        const double hue = static_cast<double>(i % 7) / 7.0;
        return ui::Color::hsb(hue, 0.25, 0.95);
    }
    void write(cg::Size size, const std::string& name, std::size_t page) const {
        auto image = ui::Image::render(size, 1, true, [size, page](cg::Context& ctx) {
            ctx.setFillColor(ui::Color::white());
            ctx.fillRect(cg::Rect(cg::Point{0, 0}, size));
            ctx.setFillColor(tint(page));
            ctx.fillRect(cg::Rect(0, 0, size.width, size.height / 8));
            ctx.setFillColor(ui::Color::rgba(0.8, 0.82, 0.86, 1));
            const double line = size.height / 30;
            for (double y = size.height / 5; y < size.height * 0.9; y += 2 * line) {
                ctx.fillRect(cg::Rect(size.width / 10, y, size.width * 0.8, line));
            }
        });
        auto png = image->pngData();
        ASSERT_TRUE(png);
        ASSERT_TRUE(ns::FileManager::writeFile((folder_ / name).string(), *png, false));
    }
    ui::ImagePtr load(const std::string& name) const { return ui::Image::fromFile((folder_ / name).string()); }

    std::filesystem::path folder_;
};

// The viewer: action delegate and full-image source of the pages, annotation editor of their
// canvases (one drawing layer, one item list per page), data source and delegate of the strip.
struct StandInViewer : RecordingViewer,
                       ImageScrollViewActionDelegate,
                       FullImageDataSource,
                       ImageThumbViewDataSource,
                       ImageThumbViewDelegate {
    explicit StandInViewer(const PageImageFolder& folder, std::size_t pageCount)
        : pages(folder), count(pageCount), layer(PhotoShopLayer::layer()) {}

    const PageImageFolder& pages;
    std::size_t count;
    std::shared_ptr<PhotoShopLayer> layer;
    std::map<std::int64_t, std::shared_ptr<PSItemArray>> itemLists;
    std::int64_t currentPage = 0;
    bool moving = false;
    bool editing = true;
    bool toolBarHidden = true;
    std::optional<std::string> slideInfo;
    std::vector<std::uint64_t> fullImageReads;
    std::vector<std::string> taps;  // "single", "double", "two"
    std::vector<cg::Point> tapPoints;
    std::map<std::uint64_t, PageObject> thumbs;  // the strip's thumbnails
    std::mutex thumbMutex;
    std::vector<std::uint64_t> thumbTaps;
    std::vector<std::string> stripActions;

    // PhotoShopDelegate (the rest records, see RecordingViewer)
    bool getisPSEditing() override { return editing; }
    std::shared_ptr<PhotoShopLayer> getSimpleOnePSLayer() override { return layer; }
    std::shared_ptr<PSItemArray> getXmlDataImageArrayFromIndex(std::int64_t index, cg::Size) override {
        auto& list = itemLists[index];
        if (!list) list = std::make_shared<PSItemArray>();
        return list;
    }

    // ImageScrollViewActionDelegate
    void viewGotSingleTapAtPoint(ImageScrollView&, cg::Point p) override {
        taps.push_back("single");
        tapPoints.push_back(p);
    }
    void viewGotDoubleTapAtPoint(ImageScrollView&, cg::Point p) override {
        taps.push_back("double");
        tapPoints.push_back(p);
    }
    void viewGotTwoFingerTapAtPoint(ImageScrollView&, cg::Point p) override {
        taps.push_back("two");
        tapPoints.push_back(p);
    }
    std::optional<std::string> gotSlideInfoFromPageNo(std::int64_t) override { return slideInfo; }
    bool isMoving() override { return moving; }

    // FullImageDataSource
    std::int64_t viewerCurrentPageIndex() override { return currentPage; }
    PageObject imageScrollView(ImageScrollView&, std::uint64_t index) override {
        fullImageReads.push_back(index);
        return pages.full(index);
    }

    // ImageThumbViewDataSource
    std::uint64_t thumbCountForImageThumbView(ImageThumbView&) override { return count; }
    PageObject thumbAtIndex(std::uint64_t index, ImageThumbView&) override {
        std::lock_guard<std::mutex> lock(thumbMutex);
        auto it = thumbs.find(index);
        if (it != thumbs.end()) return it->second;
        return pages.thumb(index % 4);
    }

    // ImageThumbViewDelegate
    void imageThumbViewThumbTappedAtIndex(ImageThumbView&, std::uint64_t index) override { thumbTaps.push_back(index); }
    void imageThumbViewDidAction(ImageThumbView&, const std::string& action) override {
        stripActions.push_back(action);
    }
    bool isPsEditBarViewHidden() override { return toolBarHidden; }
};

// Renders a view to UI_SNAPSHOT_DIR/<name>.png when the variable is set.
inline void snapshotView(ui::View& view, const std::string& name) {
    if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
        ui::renderToPng(view, std::string(dir) + "/" + name + ".png");
    }
}
