/*
 * Maps between window pixels and screen points, working everything out from the stored window size
 * on each call, so no derived value can go stale after resize(). scale() feeds destination(), and
 * the conversions in both directions use the two together.
 */
#include "app/Viewport.h"

#include <algorithm>

namespace host {

void Viewport::resize(int windowWidth, int windowHeight) {
    width_ = std::max(0, windowWidth);
    height_ = std::max(0, windowHeight);
}

double Viewport::scale() const {
    // The smaller ratio fits both sides: 1920 x 1080 gives min(1.875, 1.40625), a screen 1440 wide
    // with 240 pixels left over on either side.
    return std::min(width_ / kScreenWidth, height_ / kScreenHeight);
}

cg::Rect Viewport::destination() const {
    double s = scale();
    double w = kScreenWidth * s;
    double h = kScreenHeight * s;
    return {{(width_ - w) / 2, (height_ - h) / 2}, {w, h}};
}

std::optional<cg::Point> Viewport::toScreen(double windowX, double windowY) const {
    double s = scale();
    if (s <= 0) return std::nullopt;
    cg::Rect d = destination();
    cg::Point p{(windowX - d.origin.x) / s, (windowY - d.origin.y) / s};
    if (p.x < 0 || p.y < 0 || p.x >= kScreenWidth || p.y >= kScreenHeight) return std::nullopt;
    return p;
}

cg::Point Viewport::toScreenClamped(double windowX, double windowY) const {
    double s = scale();
    if (s <= 0) return {0, 0};
    cg::Rect d = destination();
    // Stays just below the width, because toScreen() counts 1024 itself as outside.
    return {std::clamp((windowX - d.origin.x) / s, 0.0, kScreenWidth - 1e-6),
            std::clamp((windowY - d.origin.y) / s, 0.0, kScreenHeight - 1e-6)};
}

cg::Point Viewport::toWindow(cg::Point screenPoint) const {
    double s = scale();
    cg::Rect d = destination();
    return {d.origin.x + screenPoint.x * s, d.origin.y + screenPoint.y * s};
}

}  // namespace host
