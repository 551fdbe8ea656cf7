#include "platform/graphics/Context.h"
#include "platform/graphics/BitmapContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace cg {

using ui::RGBA;

void replayPathIntoCairo(cairo_t* cr, const Path& path);  // Path.cpp

namespace {

cairo_operator_t cairoOperator(BlendMode m) {
    switch (m) {
        case BlendMode::Normal:
            return CAIRO_OPERATOR_OVER;
        case BlendMode::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen:
            return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay:
            return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::Darken:
            return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::ColorDodge:
            return CAIRO_OPERATOR_COLOR_DODGE;
        case BlendMode::ColorBurn:
            return CAIRO_OPERATOR_COLOR_BURN;
        case BlendMode::SoftLight:
            return CAIRO_OPERATOR_SOFT_LIGHT;
        case BlendMode::HardLight:
            return CAIRO_OPERATOR_HARD_LIGHT;
        case BlendMode::Difference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case BlendMode::Exclusion:
            return CAIRO_OPERATOR_EXCLUSION;
        case BlendMode::Hue:
            return CAIRO_OPERATOR_HSL_HUE;
        case BlendMode::Saturation:
            return CAIRO_OPERATOR_HSL_SATURATION;
        case BlendMode::Color:
            return CAIRO_OPERATOR_HSL_COLOR;
        case BlendMode::Luminosity:
            return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case BlendMode::Clear:
            return CAIRO_OPERATOR_CLEAR;
        case BlendMode::Copy:
            return CAIRO_OPERATOR_SOURCE;
        case BlendMode::SourceIn:
            return CAIRO_OPERATOR_IN;
        case BlendMode::SourceOut:
            return CAIRO_OPERATOR_OUT;
        case BlendMode::SourceAtop:
            return CAIRO_OPERATOR_ATOP;
        case BlendMode::DestinationOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case BlendMode::DestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case BlendMode::DestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case BlendMode::DestinationAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case BlendMode::XOR:
            return CAIRO_OPERATOR_XOR;
        // Cairo has no "plus darker"; darken is the closest of its operators.
        case BlendMode::PlusDarker:
            return CAIRO_OPERATOR_DARKEN;
        case BlendMode::PlusLighter:
            return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

// The largest side of an image surface.
constexpr int kMaxPixels = 32767;

cairo_filter_t filterFor(InterpolationQuality q) {
    switch (q) {
        case InterpolationQuality::None:
            return CAIRO_FILTER_NEAREST;
        case InterpolationQuality::High:
            return CAIRO_FILTER_GOOD;
        default:
            return CAIRO_FILTER_BILINEAR;
    }
}

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

AffineTransform fromCairo(const cairo_matrix_t& m) {
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// Three box blurs approximate a Gaussian of the given standard deviation (in pixels).
void blurA8(std::uint8_t* data, int w, int h, int stride, double sigma) {
    if (sigma <= 0.0) return;
    const int box = std::max(1, static_cast<int>(std::lround(std::sqrt(4.0 * sigma * sigma + 1.0))));
    const int r = box / 2;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max(w, h)));
    auto pass = [&](std::uint8_t* base, int n, int step) {
        for (int i = 0; i < n; ++i) line[i] = base[static_cast<std::ptrdiff_t>(i) * step];
        int sum = 0;
        const int width = 2 * r + 1;
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? line[i] : 0;
        for (int i = 0; i < n; ++i) {
            base[static_cast<std::ptrdiff_t>(i) * step] = static_cast<std::uint8_t>(sum / width);
            const int out = i - r, in = i + r + 1;
            if (out >= 0) sum -= line[out];
            if (in < n) sum += line[in];
        }
    };
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < h; ++y) pass(data + static_cast<std::ptrdiff_t>(y) * stride, w, 1);
        for (int x = 0; x < w; ++x) pass(data + x, h, stride);
    }
}

}  // namespace

// ---------------------------------------------------------------- making

Context::Context(cairo_surface_t* surface, cairo_t* cr, bool ownsCairo, double scale, Size size,
                 PixelFormat format)
    : surface_(surface), cr_(cr), ownsCairo_(ownsCairo), scale_(scale), size_(size), format_(format) {}

std::unique_ptr<Context> Context::makeImage(Size size, double scale, bool opaque) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    auto pixels = [scale](double points) {
        const double p = std::ceil(std::clamp(points, 0.0, 1e6) * scale - 1e-9);
        return std::clamp(static_cast<int>(std::min(p, 1e9)), 1, kMaxPixels);
    };
    const int pw = pixels(size.width), ph = pixels(size.height);
    cairo_surface_t* s =
        cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    return std::unique_ptr<Context>(
        new Context(s, cr, true, scale, size, opaque ? PixelFormat::RGB24 : PixelFormat::ARGB32));
}

std::unique_ptr<Context> Context::makeBitmap(int width, int height, PixelFormat format) {
    width = std::clamp(width, 1, kMaxPixels);
    height = std::clamp(height, 1, kMaxPixels);
    cairo_format_t cf = CAIRO_FORMAT_ARGB32;
    if (format == PixelFormat::RGB24 || format == PixelFormat::Gray8) cf = CAIRO_FORMAT_RGB24;
    if (format == PixelFormat::Alpha8) cf = CAIRO_FORMAT_A8;
    cairo_surface_t* s = cairo_image_surface_create(cf, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, 0, height);
    cairo_scale(cr, 1, -1);
    std::unique_ptr<Context> ctx(new Context(s, cr, true, 1.0, Size(width, height), format));
    ctx->baseFlipped_ = true;
    return ctx;
}

std::unique_ptr<Context> Context::wrap(cairo_t* cr, double scale) {
    cairo_reference(cr);
    cairo_surface_t* target = cairo_get_target(cr);
    Size size;
    PixelFormat format = PixelFormat::ARGB32;
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
        size = Size(cairo_image_surface_get_width(target) / scale,
                    cairo_image_surface_get_height(target) / scale);
        if (cairo_image_surface_get_format(target) == CAIRO_FORMAT_RGB24) format = PixelFormat::RGB24;
        if (cairo_image_surface_get_format(target) == CAIRO_FORMAT_A8) format = PixelFormat::Alpha8;
    }
    return std::unique_ptr<Context>(new Context(nullptr, cr, true, scale, size, format));
}

Context::~Context() {
    if (ownsCairo_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

namespace {

cairo_surface_t* imageTarget(cairo_t* cr) {
    cairo_surface_t* t = cairo_get_target(cr);
    return cairo_surface_get_type(t) == CAIRO_SURFACE_TYPE_IMAGE ? t : nullptr;
}

}  // namespace

int Context::pixelWidth() const {
    cairo_surface_t* t = imageTarget(cr_);
    return t ? cairo_image_surface_get_width(t) : 0;
}

int Context::pixelHeight() const {
    cairo_surface_t* t = imageTarget(cr_);
    return t ? cairo_image_surface_get_height(t) : 0;
}

// ---------------------------------------------------------------- state

void Context::save() {
    cairo_save(cr_);
    stack_.push_back(state_);
}

void Context::restore() {
    if (stack_.empty()) return;
    cairo_restore(cr_);
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

void Context::translate(Float tx, Float ty) {
    cairo_translate(cr_, tx, ty);
}

void Context::scaleBy(Float sx, Float sy) {
    // A zero scale would leave cairo with a matrix it cannot invert; keep it tiny instead.
    if (sx == 0) sx = 1e-9;
    if (sy == 0) sy = 1e-9;
    cairo_scale(cr_, sx, sy);
}

void Context::rotate(Float radians) {
    cairo_rotate(cr_, radians);
}

void Context::concat(const AffineTransform& t) {
    if (!t.isInvertible()) return;
    cairo_matrix_t m = toCairo(t);
    cairo_transform(cr_, &m);
}

AffineTransform Context::ctm() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return fromCairo(m);
}

Point Context::userToDevice(Point p) const {
    double x = p.x, y = p.y;
    cairo_user_to_device(cr_, &x, &y);
    return {x, y};
}

Point Context::deviceToUser(Point p) const {
    double x = p.x, y = p.y;
    cairo_device_to_user(cr_, &x, &y);
    return {x, y};
}

Rect Context::userToDevice(const Rect& r) const {
    return ctm().apply(r);
}

// ---------------------------------------------------------------- clipping

void Context::clipToRect(const Rect& r) {
    Path saved = currentPath();
    if (r.isNull()) {
        // Nothing is left to draw in.
        cairo_new_path(cr_);
        cairo_rectangle(cr_, 0, 0, 0, 0);
        cairo_clip(cr_);
        replayPathIntoCairo(cr_, saved);
        return;
    }
    cairo_new_path(cr_);
    Rect s = r.standardized();
    cairo_rectangle(cr_, s.minX(), s.minY(), s.width(), s.height());
    cairo_clip(cr_);
    replayPathIntoCairo(cr_, saved);
}

void Context::clipToRects(const std::vector<Rect>& rects) {
    Path saved = currentPath();
    cairo_new_path(cr_);
    for (const Rect& r : rects) {
        if (r.isNull()) continue;
        Rect s = r.standardized();
        cairo_rectangle(cr_, s.minX(), s.minY(), s.width(), s.height());
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
    replayPathIntoCairo(cr_, saved);
}

void Context::clip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

void Context::eoClip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void Context::clipToMask(const Rect& r, const BitmapRef& mask) {
    clipToMaskImpl(r, mask, true);
}
void Context::clipToMaskUpright(const Rect& r, const BitmapRef& mask) {
    clipToMaskImpl(r, mask, false);
}

void Context::clipToMaskImpl(const Rect& rect, const BitmapRef& mask, bool flipped) {
    if (!mask || rect.isNull() || rect.isEmpty()) {
        clipToRect(Rect::null());
        return;
    }
    Rect r = rect.standardized();
    clipToRect(r);
    BitmapRef m = mask;
    if (m->format() == PixelFormat::RGB24) m = m->converted(PixelFormat::Gray8);
    const double sx = m->width() / r.width(), sy = m->height() / r.height();
    // User space to the mask's pixels.
    AffineTransform userToMask = flipped ? AffineTransform(sx, 0, 0, -sy, -r.minX() * sx, r.maxY() * sy)
                                         : AffineTransform(sx, 0, 0, sy, -r.minX() * sx, -r.minY() * sy);
    auto entry = std::make_shared<Mask>();
    entry->bitmap = m;
    entry->ctm = ctm();
    entry->filter = filterFor(state_.interpolation);
    // Stored from device space, so that later transforms do not move the mask.
    entry->deviceToMask = entry->ctm.inverted().concatenated(userToMask);
    state_.masks.push_back(std::move(entry));
}

Rect Context::clipBoundingBox() const {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

bool Context::mayPaintWithin(const Rect& area) const {
    if (state_.shadow) return true;
    // One pixel in user space, along each axis.
    const AffineTransform inverse = ctm().inverted();
    const double px = std::fabs(inverse.a) + std::fabs(inverse.c);
    const double py = std::fabs(inverse.b) + std::fabs(inverse.d);
    const Rect clip = clipBoundingBox();
    return area.minX() - px <= clip.maxX() && clip.minX() <= area.maxX() + px && area.minY() - py <= clip.maxY() &&
           clip.minY() <= area.maxY() + py;
}

// ---------------------------------------------------------------- settings

void Context::setFillColor(const Color& c) {
    state_.fill = c;
}
void Context::setStrokeColor(const Color& c) {
    state_.stroke = c;
}
const Color& Context::fillColor() const {
    return state_.fill;
}
const Color& Context::strokeColor() const {
    return state_.stroke;
}

void Context::setLineWidth(Float w) {
    cairo_set_line_width(cr_, std::max(0.0, w));
}
Float Context::lineWidth() const {
    return cairo_get_line_width(cr_);
}

void Context::setLineCap(LineCap cap) {
    cairo_set_line_cap(cr_, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                            : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
}

void Context::setLineJoin(LineJoin join) {
    cairo_set_line_join(cr_, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
}

void Context::setMiterLimit(Float limit) {
    cairo_set_miter_limit(cr_, limit);
}

Float Context::strokeReach(Float width) const {
    double factor = cairo_get_line_cap(cr_) == CAIRO_LINE_CAP_SQUARE ? std::sqrt(2.0) : 1.0;
    // A mitre is at most the miter limit times the width long; longer ones are bevelled.
    if (cairo_get_line_join(cr_) == CAIRO_LINE_JOIN_MITER) factor = std::max(factor, cairo_get_miter_limit(cr_));
    return std::fabs(width) / 2 * factor;
}

void Context::setLineDash(Float phase, const std::vector<Float>& lengths) {
    bool allZero = std::all_of(lengths.begin(), lengths.end(), [](Float v) { return v <= 0; });
    if (lengths.empty() || allZero) {
        cairo_set_dash(cr_, nullptr, 0, 0);
        return;
    }
    cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void Context::setAlpha(double alpha) {
    state_.alpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
}
double Context::alpha() const {
    return state_.alpha;
}
void Context::setBlendMode(BlendMode mode) {
    state_.blend = mode;
}
BlendMode Context::blendMode() const {
    return state_.blend;
}

void Context::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Context::setInterpolationQuality(InterpolationQuality q) {
    state_.interpolation = q;
}

void Context::setShadow(Size offset, Float blur, const Color& color) {
    state_.shadow = color.alphaComponent() > 0;
    state_.shadowOffset = offset;
    state_.shadowBlur = std::max(0.0, blur);
    state_.shadowColor = color;
}

void Context::setShadowNone() {
    state_.shadow = false;
}

// ---------------------------------------------------------------- paths

void Context::beginPath() {
    cairo_new_path(cr_);
}
void Context::moveTo(Float x, Float y) {
    cairo_move_to(cr_, x, y);
}

void Context::addLineTo(Float x, Float y) {
    if (!cairo_has_current_point(cr_))
        cairo_move_to(cr_, x, y);
    else
        cairo_line_to(cr_, x, y);
}

void Context::addQuadCurveTo(Float cpx, Float cpy, Float x, Float y) {
    double x0 = cpx, y0 = cpy;
    if (cairo_has_current_point(cr_))
        cairo_get_current_point(cr_, &x0, &y0);
    else
        cairo_move_to(cr_, cpx, cpy);
    cairo_curve_to(cr_, x0 + 2.0 / 3.0 * (cpx - x0), y0 + 2.0 / 3.0 * (cpy - y0), x + 2.0 / 3.0 * (cpx - x),
                   y + 2.0 / 3.0 * (cpy - y), x, y);
}

void Context::addCurveTo(Float cp1x, Float cp1y, Float cp2x, Float cp2y, Float x, Float y) {
    if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, cp1x, cp1y);
    cairo_curve_to(cr_, cp1x, cp1y, cp2x, cp2y, x, y);
}

void Context::addRect(const Rect& r) {
    if (r.isNull()) return;
    Rect s = r.standardized();
    cairo_rectangle(cr_, s.minX(), s.minY(), s.width(), s.height());
}

void Context::addRoundedRect(const Rect& r, Float radius) {
    addPath(Path::roundedRect(r, radius));
}
void Context::addEllipseInRect(const Rect& r) {
    addPath(Path::ellipse(r));
}

void Context::addArc(Float x, Float y, Float radius, Float a0, Float a1, bool clockwise) {
    // clockwise is the y-up sense: toward decreasing angles.
    if (clockwise)
        cairo_arc_negative(cr_, x, y, radius, a0, a1);
    else
        cairo_arc(cr_, x, y, radius, a0, a1);
}

void Context::addArcToPoint(Float x1, Float y1, Float x2, Float y2, Float radius) {
    if (!cairo_has_current_point(cr_)) {
        cairo_move_to(cr_, x1, y1);
        return;
    }
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    const double v1x = x0 - x1, v1y = y0 - y1, v2x = x2 - x1, v2y = y2 - y1;
    const double l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
    const double cross = v1x * v2y - v1y * v2x;
    if (radius <= 0 || l1 == 0 || l2 == 0 || std::fabs(cross) < 1e-12 * l1 * l2) {
        cairo_line_to(cr_, x1, y1);
        return;
    }
    const double u1x = v1x / l1, u1y = v1y / l1, u2x = v2x / l2, u2y = v2y / l2;
    const double angle = std::acos(std::clamp(u1x * u2x + u1y * u2y, -1.0, 1.0));
    const double t = radius / std::tan(angle / 2);
    const double bx = u1x + u2x, by = u1y + u2y, bl = std::hypot(bx, by);
    const double d = radius / std::sin(angle / 2);
    const double cx = x1 + bx / bl * d, cy = y1 + by / bl * d;
    const double t1x = x1 + u1x * t, t1y = y1 + u1y * t, t2x = x1 + u2x * t, t2y = y1 + u2y * t;
    cairo_line_to(cr_, t1x, t1y);
    const double a0 = std::atan2(t1y - cy, t1x - cx), a1 = std::atan2(t2y - cy, t2x - cx);
    double sweep = a1 - a0;
    while (sweep > M_PI) sweep -= 2 * M_PI;
    while (sweep <= -M_PI) sweep += 2 * M_PI;
    if (sweep > 0)
        cairo_arc(cr_, cx, cy, radius, a0, a0 + sweep);
    else
        cairo_arc_negative(cr_, cx, cy, radius, a0, a0 + sweep);
}

void Context::addLines(const std::vector<Point>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            cairo_move_to(cr_, points[i].x, points[i].y);
        else
            cairo_line_to(cr_, points[i].x, points[i].y);
    }
}

void Context::addPath(const Path& path) {
    replayPathIntoCairo(cr_, path);
}
void Context::closePath() {
    cairo_close_path(cr_);
}
bool Context::isPathEmpty() const {
    return !cairo_has_current_point(cr_);
}

Point Context::currentPoint() const {
    if (!cairo_has_current_point(cr_)) return {};
    double x, y;
    cairo_get_current_point(cr_, &x, &y);
    return {x, y};
}

Path Context::currentPath() const {
    Path p;
    cairo_path_t* path = cairo_copy_path(cr_);
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO:
                p.moveTo({d[1].point.x, d[1].point.y});
                break;
            case CAIRO_PATH_LINE_TO:
                p.lineTo({d[1].point.x, d[1].point.y});
                break;
            case CAIRO_PATH_CURVE_TO:
                p.curveTo({d[1].point.x, d[1].point.y}, {d[2].point.x, d[2].point.y},
                          {d[3].point.x, d[3].point.y});
                break;
            case CAIRO_PATH_CLOSE_PATH:
                p.close();
                break;
        }
    }
    cairo_path_destroy(path);
    return p;
}

Rect Context::pathBoundingBox() const {
    if (isPathEmpty()) return Rect::null();
    double x1, y1, x2, y2;
    cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// ---------------------------------------------------------------- painting

void Context::setSourceColor(const Color& c) {
    RGBA v = c.components();
    cairo_set_source_rgba(cr_, v.r, v.g, v.b, v.a);
}

void Context::beginPaint() {
    if (paintDepth_++ > 0) return;
    cairo_save(cr_);
    painting_ = state_.alpha < 1.0 || !state_.masks.empty() || state_.shadow;
    if (painting_)
        cairo_push_group(cr_);
    else
        cairo_set_operator(cr_, cairoOperator(state_.blend));
}

void Context::endPaint() {
    if (--paintDepth_ > 0) return;
    if (painting_) applyMaskAndShadow();
    cairo_restore(cr_);
    painting_ = false;
}

void Context::applyMaskAndShadow() {
    cairo_pattern_t* content = cairo_pop_group(cr_);
    // Composite in device space: the content's matrix maps user space to the group, so fold the
    // current transform out of it.
    cairo_matrix_t ctmM, patM;
    cairo_get_matrix(cr_, &ctmM);
    cairo_pattern_get_matrix(content, &patM);
    AffineTransform deviceToGroup = fromCairo(ctmM).inverted().concatenated(fromCairo(patM));
    cairo_matrix_t d2g = toCairo(deviceToGroup);
    cairo_pattern_set_matrix(content, &d2g);
    cairo_identity_matrix(cr_);

    if (state_.shadow && state_.alpha > 0) {
        double x1, y1, x2, y2;
        cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);  // device space now
        const double sigma = state_.shadowBlur * scale_ / 2.0;
        const double pad = std::ceil(3 * sigma) + 1;
        // The shadow offset is in base units: y down for image contexts, y up for raw bitmaps.
        const double ox = state_.shadowOffset.width * scale_;
        const double oy = state_.shadowOffset.height * scale_ * (baseFlipped_ ? -1.0 : 1.0);
        const int sx = static_cast<int>(std::floor(x1 - ox - pad)),
                  sy = static_cast<int>(std::floor(y1 - oy - pad));
        const int sw = static_cast<int>(std::ceil(x2 - x1 + 2 * pad)),
                  sh = static_cast<int>(std::ceil(y2 - y1 + 2 * pad));
        if (sw > 0 && sh > 0 && sw < 16384 && sh < 16384) {
            cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, sh);
            cairo_t* m = cairo_create(a8);
            cairo_translate(m, -sx, -sy);
            cairo_set_source(m, content);
            cairo_paint(m);
            cairo_destroy(m);
            cairo_surface_flush(a8);
            blurA8(cairo_image_surface_get_data(a8), sw, sh, cairo_image_surface_get_stride(a8), sigma);
            cairo_surface_mark_dirty(a8);
            RGBA c = state_.shadowColor.components();
            cairo_set_operator(cr_, cairoOperator(state_.blend));
            cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * state_.alpha);
            cairo_mask_surface(cr_, a8, sx + ox, sy + oy);
            cairo_surface_destroy(a8);
        }
    }

    cairo_pattern_t* src = content;
    cairo_pattern_reference(src);
    auto replace = [&](cairo_pattern_t* next) {
        cairo_pattern_destroy(src);
        src = next;
    };
    if (state_.alpha < 1.0) {
        cairo_push_group(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr_, src);
        cairo_paint_with_alpha(cr_, state_.alpha);
        replace(cairo_pop_group(cr_));
    }
    auto maskPattern = [](const Mask& mk) {
        cairo_pattern_t* p = cairo_pattern_create_for_surface(mk.bitmap->cairoSurface());
        cairo_matrix_t mm = toCairo(mk.deviceToMask);
        cairo_pattern_set_matrix(p, &mm);
        cairo_pattern_set_filter(p, static_cast<cairo_filter_t>(mk.filter));
        // Edges come from the clip to the mask's rectangle; inside, the outer pixels reach the edge.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        return p;
    };
    const auto& masks = state_.masks;
    for (std::size_t i = 0; i + 1 < masks.size(); ++i) {
        cairo_push_group(cr_);
        cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr_, src);
        cairo_pattern_t* mp = maskPattern(*masks[i]);
        cairo_mask(cr_, mp);
        cairo_pattern_destroy(mp);
        replace(cairo_pop_group(cr_));
    }
    cairo_set_operator(cr_, cairoOperator(state_.blend));
    cairo_set_source(cr_, src);
    if (!masks.empty()) {
        cairo_pattern_t* mp = maskPattern(*masks.back());
        cairo_mask(cr_, mp);
        cairo_pattern_destroy(mp);
    } else {
        cairo_paint(cr_);
    }
    cairo_pattern_destroy(src);
    cairo_pattern_destroy(content);
    cairo_set_matrix(cr_, &ctmM);
}

void Context::fillCurrent(bool evenOdd) {
    beginPaint();
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    setSourceColor(state_.fill);
    cairo_fill(cr_);
    endPaint();
}

void Context::strokeCurrent() {
    beginPaint();
    setSourceColor(state_.stroke);
    cairo_stroke(cr_);
    endPaint();
}

void Context::fillPath() {
    fillCurrent(false);
}
void Context::eoFillPath() {
    fillCurrent(true);
}
void Context::strokePath() {
    strokeCurrent();
}

void Context::drawPath(PathDrawingMode mode) {
    switch (mode) {
        case PathDrawingMode::Fill:
            fillCurrent(false);
            return;
        case PathDrawingMode::EOFill:
            fillCurrent(true);
            return;
        case PathDrawingMode::Stroke:
            strokeCurrent();
            return;
        case PathDrawingMode::FillStroke:
        case PathDrawingMode::EOFillStroke:
            beginPaint();
            cairo_set_fill_rule(cr_, mode == PathDrawingMode::EOFillStroke ? CAIRO_FILL_RULE_EVEN_ODD
                                                                           : CAIRO_FILL_RULE_WINDING);
            setSourceColor(state_.fill);
            cairo_fill_preserve(cr_);
            setSourceColor(state_.stroke);
            cairo_stroke(cr_);
            endPaint();
            return;
    }
}

void Context::fillRect(const Rect& r) {
    beginPath();
    addRect(r);
    fillCurrent(false);
}

void Context::fillRects(const std::vector<Rect>& rects) {
    beginPath();
    for (const Rect& r : rects) addRect(r);
    fillCurrent(false);
}

void Context::strokeRect(const Rect& r) {
    beginPath();
    addRect(r);
    strokeCurrent();
}

void Context::strokeRect(const Rect& r, Float width) {
    cairo_save(cr_);
    setLineWidth(width);
    strokeRect(r);
    cairo_restore(cr_);
}

void Context::clearRect(const Rect& r) {
    if (r.isNull()) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    Rect s = r.standardized();
    cairo_rectangle(cr_, s.minX(), s.minY(), s.width(), s.height());
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Context::fillEllipseInRect(const Rect& r) {
    beginPath();
    addEllipseInRect(r);
    fillCurrent(false);
}

void Context::strokeEllipseInRect(const Rect& r) {
    beginPath();
    addEllipseInRect(r);
    strokeCurrent();
}

void Context::strokeLineSegments(const std::vector<Point>& points) {
    beginPath();
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        cairo_move_to(cr_, points[i].x, points[i].y);
        cairo_line_to(cr_, points[i + 1].x, points[i + 1].y);
    }
    strokeCurrent();
}

// ---------------------------------------------------------------- gradients

void Context::drawLinearGradient(const Gradient& g, Point start, Point end, unsigned options) {
    drawGradient(g, false, start, 0, end, 0, options);
}

void Context::drawRadialGradient(const Gradient& g, Point c0, Float r0, Point c1, Float r1,
                                 unsigned options) {
    drawGradient(g, true, c0, r0, c1, r1, options);
}

void Context::drawGradient(const Gradient& g, bool radial, Point p0, Float r0, Point p1, Float r1,
                           unsigned options) {
    if (g.isEmpty()) return;
    cairo_pattern_t* pat =
        radial ? cairo_pattern_create_radial(p0.x, p0.y, std::max(0.0, r0), p1.x, p1.y, std::max(0.0, r1))
               : cairo_pattern_create_linear(p0.x, p0.y, p1.x, p1.y);
    for (const Gradient::Stop& s : g.stops()) {
        RGBA c = s.color.components();
        cairo_pattern_add_color_stop_rgba(pat, s.location, c.r, c.g, c.b, c.a);
    }
    const bool before = options & GradientDrawsBeforeStartLocation;
    const bool after = options & GradientDrawsAfterEndLocation;
    cairo_pattern_set_extend(pat, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    const Path saved = currentPath();
    cairo_new_path(cr_);
    beginPaint();
    if (!radial && before != after) {
        // Padded on one side only: clip away the half-plane beyond the other end.
        const double dx = p1.x - p0.x, dy = p1.y - p0.y, len = std::hypot(dx, dy);
        if (len > 0) {
            const double ux = dx / len, uy = dy / len, nx = -uy, ny = ux, far = 1e5;
            const Point from = before ? p1 : p0;  // the end that stops
            const double dir = before ? -1 : 1;   // toward the painted side
            cairo_move_to(cr_, from.x + nx * far, from.y + ny * far);
            cairo_line_to(cr_, from.x - nx * far, from.y - ny * far);
            cairo_line_to(cr_, from.x - nx * far + ux * far * dir, from.y - ny * far + uy * far * dir);
            cairo_line_to(cr_, from.x + nx * far + ux * far * dir, from.y + ny * far + uy * far * dir);
            cairo_close_path(cr_);
            cairo_clip(cr_);
        }
    }
    cairo_set_source(cr_, pat);
    cairo_paint(cr_);
    endPaint();
    cairo_pattern_destroy(pat);
    replayPathIntoCairo(cr_, saved);
}

// ---------------------------------------------------------------- images

void Context::drawImage(const Rect& r, const BitmapRef& image) {
    drawBitmap(r, image, true);
}
void Context::drawImageUpright(const Rect& r, const BitmapRef& image) {
    drawBitmap(r, image, false);
}

void Context::drawBitmap(const Rect& rect, const BitmapRef& image, bool flipped) {
    if (!image || rect.isNull() || rect.isEmpty()) return;
    const Rect r = rect.standardized();
    cairo_surface_t* s = image->paintableSurface();
    const int pw = image->width(), ph = image->height();
    const Path saved = currentPath();
    cairo_new_path(cr_);
    beginPaint();
    cairo_save(cr_);
    cairo_translate(cr_, r.minX(), flipped ? r.maxY() : r.minY());
    cairo_scale(cr_, r.width() / pw, (flipped ? -1.0 : 1.0) * r.height() / ph);
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_pattern_t* pat = cairo_get_source(cr_);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pat, filterFor(state_.interpolation));
    cairo_rectangle(cr_, 0, 0, pw, ph);
    cairo_fill(cr_);
    cairo_restore(cr_);
    endPaint();
    cairo_surface_destroy(s);
    replayPathIntoCairo(cr_, saved);
}

void Context::drawImageUprightPart(const Rect& rect, const BitmapRef& image, const Rect& source,
                                   double tileScale) {
    const bool tile = tileScale > 0;
    if (!image || rect.isNull() || rect.isEmpty()) return;
    const Rect src = source.intersection(Rect(0, 0, image->width(), image->height()));
    if (src.isNull() || src.isEmpty()) return;
    const Rect r = rect.standardized();
    cairo_surface_t* whole = image->paintableSurface();
    cairo_surface_t* part =
        cairo_surface_create_for_rectangle(whole, src.minX(), src.minY(), src.width(), src.height());
    beginPaint();
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
    cairo_translate(cr_, r.minX(), r.minY());
    if (tile)
        cairo_scale(cr_, 1.0 / tileScale, 1.0 / tileScale);
    else
        cairo_scale(cr_, r.width() / src.width(), r.height() / src.height());
    cairo_set_source_surface(cr_, part, 0, 0);
    cairo_pattern_t* pat = cairo_get_source(cr_);
    cairo_pattern_set_extend(pat, tile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pat, filterFor(state_.interpolation));
    cairo_fill(cr_);
    cairo_restore(cr_);
    endPaint();
    cairo_surface_destroy(part);
    cairo_surface_destroy(whole);
}

void Context::drawTiledImage(const Rect& rect, const BitmapRef& image) {
    if (!image || rect.isNull() || rect.isEmpty()) return;
    const Rect r = rect.standardized();
    cairo_surface_t* s = image->paintableSurface();
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pat, filterFor(state_.interpolation));
    // Pattern space: one tile per r, the top row at r's maxY.
    const AffineTransform userToPattern =
        AffineTransform(image->width() / r.width(), 0, 0, -image->height() / r.height(),
                        -r.minX() * image->width() / r.width(), r.maxY() * image->height() / r.height());
    cairo_matrix_t m = toCairo(userToPattern);
    cairo_pattern_set_matrix(pat, &m);
    const Path saved = currentPath();
    cairo_new_path(cr_);
    beginPaint();
    cairo_set_source(cr_, pat);
    cairo_paint(cr_);
    endPaint();
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(s);
    replayPathIntoCairo(cr_, saved);
}

// ---------------------------------------------------------------- results

void Context::flush() const {
    cairo_surface_flush(cairo_get_target(cr_));
}

BitmapRef Context::makeBitmapImage() const {
    cairo_surface_t* t = imageTarget(cr_);
    if (!t) return nullptr;
    cairo_surface_flush(t);
    const int w = cairo_image_surface_get_width(t), h = cairo_image_surface_get_height(t);
    PixelFormat held = format_ == PixelFormat::Gray8 ? PixelFormat::RGB24 : format_;
    auto out = std::make_shared<Bitmap>(w, h, held);
    const int ss = cairo_image_surface_get_stride(t);
    const std::uint8_t* src = cairo_image_surface_get_data(t);
    std::uint8_t* dst = out->data();
    const std::size_t rowBytes = static_cast<std::size_t>(std::min(ss, out->stride()));
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * out->stride(), src + static_cast<std::size_t>(y) * ss,
                    rowBytes);
    cairo_surface_mark_dirty(out->cairoSurface());
    if (format_ == PixelFormat::Gray8) return out->converted(PixelFormat::Gray8);
    return out;
}

Pixel Context::pixelAt(int x, int y) const {
    cairo_surface_t* t = imageTarget(cr_);
    if (!t) return {};
    cairo_surface_flush(t);
    const int w = cairo_image_surface_get_width(t), h = cairo_image_surface_get_height(t);
    if (x < 0 || y < 0 || x >= w || y >= h) return {};
    const std::uint8_t* row =
        cairo_image_surface_get_data(t) + static_cast<std::size_t>(y) * cairo_image_surface_get_stride(t);
    PixelFormat f = format_ == PixelFormat::Gray8 ? PixelFormat::RGB24 : format_;
    if (cairo_image_surface_get_format(t) == CAIRO_FORMAT_A8) f = PixelFormat::Alpha8;
    Pixel p = Bitmap::readPixel(row, x, f);
    if (format_ == PixelFormat::Gray8) {
        auto g = static_cast<std::uint8_t>(std::lround(0.299 * p.r + 0.587 * p.g + 0.114 * p.b));
        p = {g, g, g, 255};
    }
    return p;
}

Pixel Context::pixelAtPoint(Point p) const {
    Point d = userToDevice(p);
    return pixelAt(static_cast<int>(std::floor(d.x)), static_cast<int>(std::floor(d.y)));
}

std::optional<ns::Data> Context::pngData() const {
    BitmapRef b = makeBitmapImage();
    if (!b) return std::nullopt;
    return b->pngData();
}

bool Context::writePNG(const std::string& path) const {
    BitmapRef b = makeBitmapImage();
    return b && b->writePNG(path);
}

std::unique_ptr<Context> drawingInto(Bitmap& bitmap) {
    if (bitmap.format() == PixelFormat::Gray8) return nullptr;
    cairo_t* cr = cairo_create(bitmap.cairoSurface());
    cairo_translate(cr, 0, bitmap.height());
    cairo_scale(cr, 1, -1);
    // The context holds its own reference to the cairo context.
    auto context = Context::wrap(cr);
    cairo_destroy(cr);
    return context;
}

}  // namespace cg
