#include "platform/uikit/LayerRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/uikit/View.h"

namespace ui {
namespace {

cg::Point anchorIn(const LayerState& s) {
    return {s.bounds.origin.x + s.anchorPoint.x * s.bounds.size.width,
            s.bounds.origin.y + s.anchorPoint.y * s.bounds.size.height};
}

bool hasVisibleBackground(const LayerState& s) {
    return s.backgroundColor && s.backgroundColor->components().a > 0;
}

// A layer's transform for drawing: its own, then its superlayer's sublayer transform, with z
// dropped afterwards (layers are flattened into the superlayer's plane).
cg::Transform3D drawingTransform(const LayerState& s, const cg::Transform3D& parentSublayer) {
    cg::Transform3D t = s.toSuperlayer();
    if (!parentSublayer.isIdentity()) t = t.concatenated(parentSublayer);
    return t;
}

// Three box blurs in each direction, close to a Gaussian of the given deviation.
void blurAlpha(unsigned char* data, int w, int h, int stride, double sigma) {
    int r = static_cast<int>(std::lround(sigma));
    if (r < 1) return;
    std::vector<unsigned char> line(static_cast<std::size_t>(std::max(w, h)));
    auto pass = [&](unsigned char* start, int count, int step) {
        for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(i)] = start[i * step];
        int sum = 0;
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < count) ? line[static_cast<std::size_t>(i)] : 0;
        int width = 2 * r + 1;
        for (int i = 0; i < count; ++i) {
            start[i * step] = static_cast<unsigned char>(sum / width);
            int out = i - r, in = i + r + 1;
            if (out >= 0) sum -= line[static_cast<std::size_t>(out)];
            if (in < count) sum += line[static_cast<std::size_t>(in)];
        }
    };
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < h; ++y) pass(data + y * stride, w, 1);
        for (int x = 0; x < w; ++x) pass(data + x, h, stride);
    }
}

}  // namespace

std::optional<cg::AffineTransform> LayerRenderer::affineOver(const cg::Transform3D& t, const cg::Rect& r) {
    if (t.m14 == 0 && t.m24 == 0 && t.m44 == 1) {
        return cg::AffineTransform{t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
    }
    double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    auto p00 = t.apply(x0, y0, 0), p10 = t.apply(x1, y0, 0), p01 = t.apply(x0, y1, 0),
         p11 = t.apply(x1, y1, 0);
    if (!p00 || !p10 || !p01 || !p11) return std::nullopt;
    double w = r.width(), h = r.height();
    if (w <= 0 || h <= 0) return std::nullopt;
    // Mean edge vectors: the least-squares parallelogram through the four corners.
    double ax = ((p10->x - p00->x) + (p11->x - p01->x)) / 2 / w;
    double ay = ((p10->y - p00->y) + (p11->y - p01->y)) / 2 / w;
    double cx = ((p01->x - p00->x) + (p11->x - p10->x)) / 2 / h;
    double cy = ((p01->y - p00->y) + (p11->y - p10->y)) / 2 / h;
    double mx = (p00->x + p10->x + p01->x + p11->x) / 4;
    double my = (p00->y + p10->y + p01->y + p11->y) / 4;
    double rcx = r.midX(), rcy = r.midY();
    return cg::AffineTransform{ax, ay, cx, cy, mx - (ax * rcx + cx * rcy), my - (ay * rcx + cy * rcy)};
}

void LayerRenderer::render(Layer& layer, cg::Context& ctx, const cg::Transform3D& parentSublayerTransform) {
    LayerState state = layer.presentation();
    if (state.hidden || state.opacity <= 0) return;
    auto affine = affineOver(drawingTransform(state, parentSublayerTransform), state.bounds);
    if (!affine) return;
    ctx.save();
    ctx.concat(*affine);
    renderBody(layer, state, ctx);
    ctx.restore();
}

void LayerRenderer::renderContents(Layer& layer, cg::Context& ctx) {
    LayerState state = layer.presentation();
    if (state.hidden || state.opacity <= 0) return;
    ctx.save();
    renderBody(layer, state, ctx);
    ctx.restore();
}

void LayerRenderer::renderBody(Layer& layer, const LayerState& state, cg::Context& ctx) {
    const cg::Rect& b = state.bounds;
    const double radius = std::max(0.0, std::min(state.cornerRadius, std::min(b.width(), b.height()) / 2));
    // Group opacity: the layer and everything below it are composed first, then blended once.
    const bool group = state.opacity < 1;
    cairo_t* cr = ctx.cairo();
    if (group) {
        cairo_save(cr);
        cairo_push_group(cr);
    }

    if (state.shadowOpacity > 0) drawShadow(layer, state, ctx);

    if (hasVisibleBackground(state)) {
        ctx.setFillColor(*state.backgroundColor);
        if (radius > 0) {
            ctx.beginPath();
            ctx.addRoundedRect(b, radius);
            ctx.fillPath();
        } else {
            ctx.fillRect(b);
        }
    }

    ctx.save();
    if (state.masksToBounds) {
        if (radius > 0) {
            ctx.beginPath();
            ctx.addRoundedRect(b, radius);
            ctx.clip();
        } else {
            ctx.clipToRect(b);
        }
    }

    layer.drawOwnContent(ctx, state);
    if (layer.contents()) drawContentsImage(layer, state, ctx);

    if (layer.view() != nullptr) {
        // A view draws into its own bounds only.
        ctx.save();
        ctx.clipToRect(b);
        graphicsPushContext(ctx);
        layer.drawInContext(ctx);
        graphicsPopContext();
        ctx.restore();
    } else {
        layer.drawInContext(ctx);
    }
    layer.clearNeedsDisplay();

    if (!layer.sublayers().empty()) {
        cg::Transform3D sub;
        if (!state.sublayerTransform.isIdentity()) {
            cg::Point a = anchorIn(state);
            sub = cg::Transform3D::makeTranslation(-a.x, -a.y, 0)
                      .concatenated(state.sublayerTransform)
                      .concatenated(cg::Transform3D::makeTranslation(a.x, a.y, 0));
        }
        auto children = layer.sublayers();
        bool sorted = std::is_sorted(children.begin(), children.end(), [](const auto& x, const auto& y) {
            return x->model().zPosition < y->model().zPosition;
        });
        if (!sorted) {
            std::stable_sort(children.begin(), children.end(), [](const auto& x, const auto& y) {
                return x->presentation().zPosition < y->presentation().zPosition;
            });
        }
        for (const auto& child : children) render(*child, ctx, sub);
    }
    ctx.restore();

    if (state.borderWidth > 0) {
        const Color border = state.borderColor;
        if (border.components().a > 0) {
            double w = state.borderWidth;
            cg::Rect inner = b.insetBy(w / 2, w / 2);
            if (!inner.isNull()) {
                ctx.setStrokeColor(border);
                ctx.setLineWidth(w);
                ctx.beginPath();
                if (radius > 0) {
                    ctx.addRoundedRect(inner, std::max(0.0, radius - w / 2));
                } else {
                    ctx.addRect(inner);
                }
                ctx.strokePath();
            }
        }
    }

    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, state.opacity);
        cairo_restore(cr);
    }
}

void LayerRenderer::drawShadow(Layer& layer, const LayerState& state, cg::Context& ctx) {
    const cg::Rect& b = state.bounds;
    const double radius = std::max(0.0, std::min(state.cornerRadius, std::min(b.width(), b.height()) / 2));
    cg::Path shape;
    if (layer.shadowPath()) {
        shape = *layer.shadowPath();
    } else if (hasVisibleBackground(state) || layer.contents() || !layer.sublayers().empty() ||
               state.borderWidth > 0 || layer.view() != nullptr) {
        // The shape of the layer's content, taken as its rounded bounds.
        shape.addRoundedRect(b, radius);
    }
    if (shape.isEmpty()) return;
    RGBA c = state.shadowColor.components();
    double alpha = c.a * state.shadowOpacity;
    if (alpha <= 0) return;

    // The shape goes into an alpha mask in device pixels, is blurred, and is painted through
    // that mask at the offset, outside the shape itself (the layer covers the rest).
    cg::AffineTransform ctm = ctx.ctm();
    double deviceScale = std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
    double sigma = state.shadowRadius * deviceScale;
    int pad = static_cast<int>(std::ceil(3 * sigma)) + 1;
    cg::Rect box =
        ctm.apply(shape.boundingBox())
            .intersection(ctx.userToDevice(ctx.clipBoundingBox())
                              .insetBy(-pad - std::fabs(state.shadowOffset.width) * deviceScale - 1,
                                       -pad - std::fabs(state.shadowOffset.height) * deviceScale - 1));
    if (box.isNull() || box.isEmpty()) return;
    int sx = static_cast<int>(std::floor(box.minX())) - pad,
        sy = static_cast<int>(std::floor(box.minY())) - pad;
    int sw = static_cast<int>(std::ceil(box.maxX())) + pad - sx,
        sh = static_cast<int>(std::ceil(box.maxY())) + pad - sy;
    if (sw <= 0 || sh <= 0 || sw > 8192 || sh > 8192) return;

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, sh);
    cairo_t* m = cairo_create(mask);
    cairo_matrix_t mm{ctm.a, ctm.b, ctm.c, ctm.d, ctm.tx - sx, ctm.ty - sy};
    cairo_set_matrix(m, &mm);
    for (const auto& e : shape.elements()) {
        switch (e.type) {
            case cg::Path::ElementType::MoveTo:
                cairo_move_to(m, e.points[0].x, e.points[0].y);
                break;
            case cg::Path::ElementType::LineTo:
                cairo_line_to(m, e.points[0].x, e.points[0].y);
                break;
            case cg::Path::ElementType::QuadCurveTo: {
                double x0, y0;
                cairo_get_current_point(m, &x0, &y0);
                const cg::Point& q = e.points[0];
                const cg::Point& p = e.points[1];
                cairo_curve_to(m, x0 + 2.0 / 3 * (q.x - x0), y0 + 2.0 / 3 * (q.y - y0),
                               p.x + 2.0 / 3 * (q.x - p.x), p.y + 2.0 / 3 * (q.y - p.y), p.x, p.y);
                break;
            }
            case cg::Path::ElementType::CurveTo:
                cairo_curve_to(m, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            case cg::Path::ElementType::Close:
                cairo_close_path(m);
                break;
        }
    }
    cairo_fill(m);
    cairo_destroy(m);
    cairo_surface_flush(mask);
    blurAlpha(cairo_image_surface_get_data(mask), sw, sh, cairo_image_surface_get_stride(mask), sigma);
    cairo_surface_mark_dirty(mask);

    ctx.save();
    ctx.beginPath();
    ctx.addRect(ctx.clipBoundingBox().insetBy(-1, -1));
    ctx.addPath(shape);
    ctx.eoClip();
    cg::Size offset = ctm.apply(state.shadowOffset);
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
    cairo_mask_surface(cr, mask, sx + offset.width, sy + offset.height);
    cairo_restore(cr);
    ctx.restore();
    cairo_surface_destroy(mask);
}

void LayerRenderer::drawContentsImage(Layer& layer, const LayerState& state, cg::Context& ctx) {
    const Image& image = *layer.contents();
    cg::Size size = image.size();
    if (layer.contentsScale() > 0) {
        size = {image.pixelWidth() / layer.contentsScale(), image.pixelHeight() / layer.contentsScale()};
    }
    const cg::Rect& b = state.bounds;
    if (size.width <= 0 || size.height <= 0 || b.isEmpty()) return;
    double x = b.minX(), y = b.minY(), w = size.width, h = size.height;
    auto left = [&] { x = b.minX(); };
    auto right = [&] { x = b.maxX() - w; };
    auto hcenter = [&] { x = b.midX() - w / 2; };
    // The y-up naming of the gravities: "top" is the bottom edge of a view.
    auto top = [&] { y = b.maxY() - h; };
    auto bottom = [&] { y = b.minY(); };
    auto vcenter = [&] { y = b.midY() - h / 2; };
    switch (layer.contentsGravity()) {
        case ContentsGravity::Resize:
            x = b.minX();
            y = b.minY();
            w = b.width();
            h = b.height();
            break;
        case ContentsGravity::ResizeAspect:
        case ContentsGravity::ResizeAspectFill: {
            double sx = b.width() / size.width, sy = b.height() / size.height;
            double s = layer.contentsGravity() == ContentsGravity::ResizeAspect ? std::min(sx, sy)
                                                                                : std::max(sx, sy);
            w = size.width * s;
            h = size.height * s;
            hcenter();
            vcenter();
            break;
        }
        case ContentsGravity::Center:
            hcenter();
            vcenter();
            break;
        case ContentsGravity::Top:
            hcenter();
            top();
            break;
        case ContentsGravity::Bottom:
            hcenter();
            bottom();
            break;
        case ContentsGravity::Left:
            left();
            vcenter();
            break;
        case ContentsGravity::Right:
            right();
            vcenter();
            break;
        case ContentsGravity::TopLeft:
            left();
            top();
            break;
        case ContentsGravity::TopRight:
            right();
            top();
            break;
        case ContentsGravity::BottomLeft:
            left();
            bottom();
            break;
        case ContentsGravity::BottomRight:
            right();
            bottom();
            break;
    }
    image.draw(ctx, cg::Rect{x, y, w, h});
}

}  // namespace ui
