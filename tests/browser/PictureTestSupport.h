#pragma once
// Helpers of the thumbnail and cover-flow tests: a small JPEG of one colour, a wait on the main
// run loop for a condition (the downloads run on other threads in real time), and a picture of
// a window written under UI_SNAPSHOT_DIR when that is set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/View.h"

namespace browsertest {

inline std::string jpegOf(int w, int h, cg::Pixel colour) {
    auto bitmap = std::make_shared<cg::Bitmap>(w, h, cg::PixelFormat::ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, colour);
    auto data = ui::Image::withBitmap(bitmap)->jpegData(0.9);
    return std::string(data->begin(), data->end());
}

// Serves the run loop until the condition holds, for at most `seconds` of real time. The
// condition is looked at every 20 ms too: it may turn true on another thread without anything
// for the run loop to serve, which would leave a plain runUntil waiting to its date.
inline bool waitFor(const std::function<bool()>& condition, double seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ns::RunLoop::current().runUntil(condition, ns::now() + 0.02);
    }
    return true;
}

inline void snapshotOf(ui::View& window, const std::string& name) {
    if (const char* dir = std::getenv("UI_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::renderToPng(window, (std::filesystem::path(dir) / name).string()));
    }
}

}  // namespace browsertest
