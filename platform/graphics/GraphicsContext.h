#pragma once
// The current drawing context of a thread, as the UI layer keeps it: a stack per thread.
// A view's draw(rect) finds its context with graphicsGetCurrentContext(); the view renderer
// pushes it before and pops it after. Image contexts (graphicsBeginImageContext ...) push a
// new bitmap context that graphicsEndImageContext() pops and destroys.

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace cg {
class Context;
}  // namespace cg

namespace ui {

// The top of this thread's stack, or nullptr.
cg::Context* graphicsGetCurrentContext();
// Makes ctx current (not owned) until the matching pop.
void graphicsPushContext(cg::Context& ctx);
void graphicsPopContext();

// A new image context of `size` points (scale 0 means 1), made current.
void graphicsBeginImageContext(cg::Size size, bool opaque = false, double scale = 1.0);
// The image of the current image context so far; nullptr when the current context is not one.
ImagePtr graphicsGetImageFromCurrentImageContext();
// Pops and destroys the current image context (nothing when the top is not an image context).
void graphicsEndImageContext();

// Fills or frames (one unit wide, inside the rect) a rectangle on the current context with
// its fill colour.
void rectFill(const cg::Rect& r);
void rectFrame(const cg::Rect& r);
// Sets the fill and/or stroke colour of the current context (the platform's colour set()).
void setFillColor(const Color& c);
void setStrokeColor(const Color& c);
void setColor(const Color& c);

}  // namespace ui
