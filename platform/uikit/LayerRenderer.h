#pragma once
// Draws a layer tree through cg::Context, with the values on screen (presentation()).

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Layer.h"

namespace cg {
class Context;
}

namespace ui {

class LayerRenderer {
public:
    // Draws `layer` as its superlayer does: the context's coordinates are the superlayer's
    // bounds space; `parentSublayerTransform` is the superlayer's sublayer transform about
    // its anchor (identity when none).
    static void render(Layer& layer, cg::Context& ctx,
                       const cg::Transform3D& parentSublayerTransform = cg::Transform3D::identity());
    // Draws the layer in its own bounds space: everything but its position and transform.
    static void renderContents(Layer& layer, cg::Context& ctx);

    // The 2-D transform closest to `t` over the rectangle: exact when t is affine; with
    // perspective, the parallelogram that best fits the projected corners (a drawing context
    // cannot draw a true perspective). nullopt when a corner falls behind the eye.
    static std::optional<cg::AffineTransform> affineOver(const cg::Transform3D& t, const cg::Rect& r);

private:
    static void renderBody(Layer& layer, const LayerState& state, cg::Context& ctx);
    static void drawShadow(Layer& layer, const LayerState& state, cg::Context& ctx);
    static void drawContentsImage(Layer& layer, const LayerState& state, cg::Context& ctx);
};

}  // namespace ui
