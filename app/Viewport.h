#pragma once
// Where the application's 1024 x 768 point screen lies in a desktop window of any size: scaled
// uniformly to fit, centred, the rest of the window left black. Maps window pixels to screen
// points and back.
//
// A plain value; no threads.

#include <optional>

#include "platform/graphics/Geometry.h"

namespace host {

class Viewport {
public:
    static constexpr double kScreenWidth = 1024;
    static constexpr double kScreenHeight = 768;

    Viewport() = default;
    Viewport(int windowWidth, int windowHeight) { resize(windowWidth, windowHeight); }
    void resize(int windowWidth, int windowHeight);
    int windowWidth() const { return width_; }
    int windowHeight() const { return height_; }

    // Window pixels per screen point (0 for an empty window).
    double scale() const;
    // The screen's rectangle in window pixels.
    cg::Rect destination() const;
    // A window pixel as a screen point; nullopt outside the screen's rectangle.
    std::optional<cg::Point> toScreen(double windowX, double windowY) const;
    // The same, moved onto the screen's edge when outside (a finger dragged off the screen).
    cg::Point toScreenClamped(double windowX, double windowY) const;
    // A screen point as a window pixel.
    cg::Point toWindow(cg::Point screenPoint) const;

private:
    int width_ = static_cast<int>(kScreenWidth);
    int height_ = static_cast<int>(kScreenHeight);
};

}  // namespace host
