#include "platform/uikit/Touch.h"

#include "platform/uikit/View.h"

namespace ui {

cg::Point Touch::convert(cg::Point windowPoint, const View* view) const {
    if (view == nullptr) return windowPoint;
    // The window coordinates are those of the touch's window; without one, those of the
    // topmost ancestor of `view`, which is what convertPointFromView(p, nullptr) reads.
    if (auto w = window()) return view->convertPointFromView(windowPoint, w.get());
    return view->convertPointFromView(windowPoint, nullptr);
}

cg::Point Touch::locationInView(const View* view) const {
    return convert(location_, view);
}

cg::Point Touch::previousLocationInView(const View* view) const {
    return convert(previous_, view);
}

}  // namespace ui
