#pragma once
// Drawing a view tree: a layout pass, then every layer through cg::Context in the order the
// screen shows them (see Layer.h for the order within one layer).

#include <string>

#include "platform/graphics/Image.h"

namespace cg {
class Context;
}

namespace ui {

class View;

// Lays out the view's subtree and draws the view into `ctx`, whose current coordinates are
// the view's bounds space (the view's own position and transform are not applied).
void renderView(View& view, cg::Context& ctx);
// The view drawn into a new image of its bounds size at `scale` pixels per point.
ImagePtr renderViewToImage(View& view, double scale = 1.0);
// The same written as a PNG file; false when the file cannot be written.
bool renderToPng(View& view, const std::string& path, double scale = 1.0);

}  // namespace ui
