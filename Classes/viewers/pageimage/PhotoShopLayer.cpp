#include "Classes/viewers/pageimage/PhotoShopLayer.h"

#include <mutex>

#include "Classes/viewers/pageimage/PSRectangleSelectView.h"
#include "Classes/viewers/pageimage/PSXMLDataObject.h"
#include "platform/graphics/Context.h"

void PhotoShopLayer::drawInContext(cg::Context& context) {
    wholeRedrawPending_ = false;
    pendingRedrawRect_.reset();
    auto delegate = psldelegate();
    if (!delegate) return;
    context.save();
    context.setLineCap(cg::LineCap::Round);
    if (auto image = delegate->getUIImageLast()) image->draw(context, cg::Point{0, 0});
    if (auto items = delegate->getPSImageArray()) {
        std::lock_guard<std::recursive_mutex> lock(items->mutex());
        // Items draw in list order, the first at the bottom; the band, when there is one, last.
        // An item that cannot touch the clip (a partial redraw) is left out.
        for (const auto& item : items->items) {
            if (!item) continue;
            const std::optional<cg::Rect> area = item->paintedArea(context);
            if (area && !context.mayPaintWithin(*area)) continue;
            item->drawInContext(context);
        }
    }
    context.restore();
}

void PhotoShopLayer::redrawAll() {
    wholeRedrawPending_ = true;
    setNeedsDisplay();
}

void PhotoShopLayer::redrawInRect(const cg::Rect& rect) {
    pendingRedrawRect_ = pendingRedrawRect_ ? pendingRedrawRect_->unionWith(rect) : rect;
    setNeedsDisplayInRect(rect);
}
