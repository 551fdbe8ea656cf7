/*
 * Turns two drag points into an upright rectangle, strokes it and works out the area to redraw.
 */
#include "Classes/viewers/pageimage/PSRectangleSelectView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"

// Any drag direction works: (50, 20) to (10, 60) gives origin (10, 20) and size 40 x 40.
cg::Rect PSRectangleSelectView::getDrawRect() const {
    return cg::Rect(std::min(startPoint_.x, endPoint_.x), std::min(startPoint_.y, endPoint_.y),
                    std::fabs(startPoint_.x - endPoint_.x), std::fabs(startPoint_.y - endPoint_.y));
}

void PSRectangleSelectView::drawInContext(cg::Context& context) {
    context.save();
    context.setStrokeColor(ui::Color::rgba(0.1, 0.1, 0.1, 1));
    context.strokeRect(getDrawRect(), 3 * sizeProportion());
    context.restore();
}

cg::Rect PSRectangleSelectView::getNeedDisplayRect(const cg::Rect& a, const cg::Rect& b) const {
    // The stroke reaches only half its width, 1.5 x p, past the edge.
    const double grow = 3 * sizeProportion();
    return a.unionWith(b).insetBy(-grow, -grow);
}
