#include "platform/uikit/GradientLayer.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/graphics/Gradient.h"

namespace ui {

void GradientLayer::drawOwnContent(cg::Context& ctx, const LayerState& state) {
    if (colors_.empty()) return;
    const cg::Rect& b = state.bounds;
    if (b.isEmpty()) return;
    std::vector<double> locations = locations_;
    if (locations.size() != colors_.size()) locations.clear();
    cg::Gradient gradient(colors_, locations);
    double radius = std::max(0.0, std::min(state.cornerRadius, std::min(b.width(), b.height()) / 2));
    ctx.save();
    ctx.beginPath();
    ctx.addRoundedRect(b, radius);
    ctx.clip();
    cg::Point start{b.minX() + start_.x * b.width(), b.minY() + start_.y * b.height()};
    cg::Point end{b.minX() + end_.x * b.width(), b.minY() + end_.y * b.height()};
    if (start == end) {
        // No direction: the first colour everywhere, as an empty axis draws.
        ctx.setFillColor(colors_.front());
        ctx.fillRect(b);
    } else {
        ctx.drawLinearGradient(gradient, start, end,
                               cg::GradientDrawsBeforeStartLocation | cg::GradientDrawsAfterEndLocation);
    }
    ctx.restore();
}

}  // namespace ui
