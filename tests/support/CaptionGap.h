#pragma once
// The space a person sees between a form's caption and the value beside it: both drawn as the
// form draws them (the container rendered), measured from the caption's last column of ink to
// the value's first, in points.
#include <algorithm>
#include <optional>

#include "platform/graphics/Image.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/View.h"

namespace testsupport {

// `container` holds both views (at any depth). None when either shows no ink in the rows they
// share (nothing drawn, or the two not side by side).
inline std::optional<int> captionInkGap(ui::View& container, const ui::View& caption, const ui::View& value) {
    const auto image = ui::renderViewToImage(container);
    if (!image) return std::nullopt;
    const cg::Point origin = container.bounds().origin;
    auto inContainer = [&](const ui::View& view) {
        cg::Rect r = view.convertRectToView(view.bounds(), &container);
        return cg::Rect{r.origin.x - origin.x, r.origin.y - origin.y, r.width(), r.height()};
    };
    const cg::Rect c = inContainer(caption);
    const cg::Rect v = inContainer(value);
    const int top = std::max(0, static_cast<int>(std::max(c.minY(), v.minY())));
    const int bottom = std::min(image->pixelHeight(), static_cast<int>(std::min(c.maxY(), v.maxY())));
    // Text is dark on the forms' light ground; a clear ground is no ink either.
    auto inked = [&](int x) {
        if (x < 0 || x >= image->pixelWidth()) return false;
        for (int y = top; y < bottom; ++y) {
            const cg::Pixel p = image->pixelAt(x, y);
            if (p.a >= 128 && p.r + p.g + p.b < 3 * 128) return true;
        }
        return false;
    };
    int captionEnd = -1;
    for (int x = static_cast<int>(c.maxX()) - 1; x >= static_cast<int>(c.minX()); --x) {
        if (inked(x)) {
            captionEnd = x;
            break;
        }
    }
    if (captionEnd < 0) return std::nullopt;
    for (int x = std::max(static_cast<int>(v.minX()), captionEnd + 1); x < static_cast<int>(v.maxX()); ++x) {
        if (inked(x)) return x - captionEnd - 1;
    }
    return std::nullopt;
}

}  // namespace testsupport
