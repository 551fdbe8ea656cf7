#include "platform/uikit/Rendering.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/View.h"

namespace ui {

void renderView(View& view, cg::Context& ctx) {
    view.layoutIfNeeded();
    view.layer()->renderInContext(ctx);
}

ImagePtr renderViewToImage(View& view, double scale) {
    view.layoutIfNeeded();
    cg::Rect b = view.bounds();
    return Image::render(b.size, scale > 0 ? scale : 1.0, false, [&](cg::Context& ctx) {
        ctx.translate(-b.origin.x, -b.origin.y);
        view.layer()->renderInContext(ctx);
    });
}

bool renderToPng(View& view, const std::string& path, double scale) {
    view.layoutIfNeeded();
    cg::Rect b = view.bounds();
    auto ctx = cg::Context::makeImage(b.size, scale > 0 ? scale : 1.0);
    ctx->translate(-b.origin.x, -b.origin.y);
    view.layer()->renderInContext(*ctx);
    return ctx->writePNG(path);
}

}  // namespace ui
