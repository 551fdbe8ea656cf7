/*
 * Maps the point where a touch ended to a month tile and passes its index to the delegate,
 * dropping touches outside the strip.
 */
#include "Classes/calendar/SSScrollView.h"

#include "platform/uikit/Touch.h"

std::optional<std::int64_t> SSScrollView::indexForContentX(double x) {
    // Negating the whole range test also rejects NaN; 250 gives tile 2, 100 tile 1.
    if (!(x > 0 && x < kTileWidth * kTileCount)) return std::nullopt;
    return static_cast<std::int64_t>(x / kTileWidth);
}

void SSScrollView::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    (void)event;
    if (isHidden() || touches.empty() || !touches.front()) return;
    const cg::Point point = touches.front()->locationInView(this);
    auto index = indexForContentX(point.x);
    if (!index) return;
    if (auto delegate = delegateSS.lock()) delegate->changeYearMonthOver(*index);
}
