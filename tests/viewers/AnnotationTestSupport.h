#pragma once
// A recording page canvas for the annotation items, and small helpers.

#include <cstdlib>
#include <memory>
#include <string>

#include "Classes/viewers/pageimage/PSDrawBaseView.h"
#include "platform/graphics/Context.h"

struct RecordingCanvas : PSDrawBaseViewDelegate {
    cg::Rect bounds{0, 0, 600, 800};
    double proportion = 1.0;
    int redraws = 0;

    cg::Rect getViewBounds() override { return bounds; }
    double getSizeProportion() override { return proportion; }
    void setViewNeedDisplay() override { ++redraws; }
};

// Writes the context as a PNG under UI_SNAPSHOT_DIR when it is set.
inline void writeSnapshot(const cg::Context& ctx, const std::string& name) {
    if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) ctx.writePNG(std::string(dir) + "/" + name + ".png");
}

// One whole gesture on an item: touch-down at `from`, moves through `path`, lift at the last.
template <class Item>
void runGesture(Item& item, std::int32_t status, cg::Point from, std::initializer_list<cg::Point> path) {
    item.setCurrentPressStatus(status);
    item.setPSSelectViewPressStatusUseStartPoint(from);
    cg::Point last = from;
    for (cg::Point p : path) {
        item.setPSSelectViewPressStatusUseMovePoint(p);
        last = p;
    }
    item.setPSSelectViewPressStatusUseEndPoint(last);
    item.setCurrentPressStatus(-1);
}
