#include "platform/graphics/GraphicsContext.h"

#include <vector>

#include "platform/graphics/Context.h"

namespace ui {

namespace {

struct Entry {
    cg::Context* context;
    std::unique_ptr<cg::Context> owned;  // set for image contexts
};

std::vector<Entry>& stack() {
    thread_local std::vector<Entry> s;
    return s;
}

}  // namespace

cg::Context* graphicsGetCurrentContext() {
    auto& s = stack();
    return s.empty() ? nullptr : s.back().context;
}

void graphicsPushContext(cg::Context& ctx) {
    stack().push_back({&ctx, nullptr});
}

void graphicsPopContext() {
    auto& s = stack();
    if (!s.empty() && !s.back().owned) s.pop_back();
}

void graphicsBeginImageContext(cg::Size size, bool opaque, double scale) {
    if (!(scale > 0)) scale = 1.0;
    auto ctx = cg::Context::makeImage(size, scale, opaque);
    cg::Context* raw = ctx.get();
    stack().push_back({raw, std::move(ctx)});
}

ImagePtr graphicsGetImageFromCurrentImageContext() {
    auto& s = stack();
    if (s.empty() || !s.back().owned) return nullptr;
    return Image::withBitmap(s.back().owned->makeBitmapImage(), s.back().owned->scale());
}

void graphicsEndImageContext() {
    auto& s = stack();
    if (!s.empty() && s.back().owned) s.pop_back();
}

void rectFill(const cg::Rect& r) {
    if (cg::Context* c = graphicsGetCurrentContext()) c->fillRect(r);
}

void rectFrame(const cg::Rect& r) {
    cg::Context* c = graphicsGetCurrentContext();
    if (!c || r.isNull()) return;
    // A one-unit frame inside the rectangle, in the fill colour.
    const cg::Rect s = r.standardized();
    c->save();
    c->beginPath();
    c->addRect(s);
    c->addRect(s.insetBy(1, 1));
    c->eoFillPath();
    c->restore();
}

void setFillColor(const Color& color) {
    if (cg::Context* c = graphicsGetCurrentContext()) c->setFillColor(color);
}

void setStrokeColor(const Color& color) {
    if (cg::Context* c = graphicsGetCurrentContext()) c->setStrokeColor(color);
}

void setColor(const Color& color) {
    setFillColor(color);
    setStrokeColor(color);
}

}  // namespace ui
