#pragma once
// A page-curl data source and delegate for tests: page i is filled with a colour whose red
// channel is 8 × (i + 1), so the page a layer shows can be read from its contents; renders
// (index and whether on the main thread) and the delegate's events are recorded.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/viewers/pagecurl/FolvetView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Layer.h"

struct RecordingPages : FolvetViewDataSource, FolvetViewDelegate {
    std::uint64_t pages = 5;
    std::mutex lock;
    std::vector<std::pair<std::uint64_t, bool>> renders;  // index, on the main thread
    std::vector<std::string> events;

    std::uint64_t numberOfPagesInFolvetView(FolvetView&) override { return pages; }
    void renderPageAtIndex(std::uint64_t index, cg::Context& context) override {
        {
            std::lock_guard guard(lock);
            renders.emplace_back(index, ns::RunLoop::isMainThread());
        }
        context.setFillColor(8.0 * static_cast<double>(index + 1) / 255.0, 0.5, 0.25, 1);
        context.fillRect(context.clipBoundingBox());
    }
    void folvetViewWillTurnToPageAtIndex(FolvetView&, std::uint64_t index) override {
        events.push_back("will " + std::to_string(index));
    }
    void folvetViewDidTurnToPageAtIndex(FolvetView&, std::uint64_t index) override {
        events.push_back("did " + std::to_string(index));
    }
    void folvetViewEnableScrollAndZoom(FolvetView&, bool enable) override {
        events.push_back(enable ? "scroll on" : "scroll off");
    }
    std::vector<std::string> takeEvents() {
        auto taken = std::move(events);
        events.clear();
        return taken;
    }
};

// The page a layer shows, read from its contents; none when it shows nothing.
inline std::optional<int> pageShown(const ui::Layer& layer) {
    const auto& image = layer.contents();
    if (!image) return std::nullopt;
    return image->pixelAt(0, 0).r / 8 - 1;
}
