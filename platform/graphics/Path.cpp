#include "platform/graphics/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace cg {

namespace {

// Points per Bezier quarter circle: the usual kappa.
constexpr Float kKappa = 0.5522847498307936;

}  // namespace

Path Path::rect(const Rect& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::ellipse(const Rect& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

Path Path::roundedRect(const Rect& r, Float radius) {
    Path p;
    p.addRoundedRect(r, radius);
    return p;
}

void Path::moveTo(Point p) {
    elements_.push_back({ElementType::MoveTo, {p, {}, {}}});
    current_ = subpathStart_ = p;
}

void Path::lineTo(Point p) {
    if (elements_.empty()) {
        moveTo(p);
        return;
    }
    elements_.push_back({ElementType::LineTo, {p, {}, {}}});
    current_ = p;
}

void Path::quadCurveTo(Point c, Point e) {
    if (elements_.empty()) moveTo(c);
    elements_.push_back({ElementType::QuadCurveTo, {c, e, {}}});
    current_ = e;
}

void Path::curveTo(Point c1, Point c2, Point e) {
    if (elements_.empty()) moveTo(c1);
    elements_.push_back({ElementType::CurveTo, {c1, c2, e}});
    current_ = e;
}

void Path::close() {
    if (elements_.empty() || elements_.back().type == ElementType::Close) return;
    elements_.push_back({ElementType::Close, {}});
    current_ = subpathStart_;
}

void Path::addRect(const Rect& r) {
    if (r.isNull()) return;
    Rect s = r.standardized();
    moveTo({s.minX(), s.minY()});
    lineTo({s.maxX(), s.minY()});
    lineTo({s.maxX(), s.maxY()});
    lineTo({s.minX(), s.maxY()});
    close();
}

void Path::addEllipse(const Rect& r) {
    if (r.isNull()) return;
    Rect s = r.standardized();
    const Float cx = s.midX(), cy = s.midY(), rx = s.width() / 2, ry = s.height() / 2;
    const Float kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    close();
}

void Path::addRoundedRect(const Rect& r, Float radius) {
    if (r.isNull()) return;
    Rect s = r.standardized();
    radius = std::clamp(radius, 0.0, std::min(s.width(), s.height()) / 2);
    if (radius <= 0) {
        addRect(s);
        return;
    }
    const Float k = radius * kKappa;
    const Float x0 = s.minX(), y0 = s.minY(), x1 = s.maxX(), y1 = s.maxY();
    moveTo({x0 + radius, y0});
    lineTo({x1 - radius, y0});
    curveTo({x1 - radius + k, y0}, {x1, y0 + radius - k}, {x1, y0 + radius});
    lineTo({x1, y1 - radius});
    curveTo({x1, y1 - radius + k}, {x1 - radius + k, y1}, {x1 - radius, y1});
    lineTo({x0 + radius, y1});
    curveTo({x0 + radius - k, y1}, {x0, y1 - radius + k}, {x0, y1 - radius});
    lineTo({x0, y0 + radius});
    curveTo({x0, y0 + radius - k}, {x0 + radius - k, y0}, {x0 + radius, y0});
    close();
}

void Path::addArcScreen(Point c, Float radius, Float a0, Float a1, bool clockwise) {
    // Screen-clockwise (y down) runs toward increasing angles.
    Float sweep = a1 - a0;
    const Float twoPi = 2 * M_PI;
    if (clockwise) {
        if (sweep < 0) sweep = std::fmod(sweep, twoPi) + twoPi;
        if (sweep > twoPi) sweep = twoPi;
    } else {
        if (sweep > 0) sweep = std::fmod(sweep, twoPi) - twoPi;
        if (sweep < -twoPi) sweep = -twoPi;
    }
    Point start{c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)};
    if (elements_.empty())
        moveTo(start);
    else
        lineTo(start);
    if (radius <= 0 || sweep == 0) return;
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    const Float step = sweep / segments;
    const Float k = 4.0 / 3.0 * std::tan(step / 4);
    Float a = a0;
    for (int i = 0; i < segments; ++i) {
        const Float b = a + step;
        const Float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        curveTo({c.x + radius * (ca - k * sa), c.y + radius * (sa + k * ca)},
                {c.x + radius * (cb + k * sb), c.y + radius * (sb - k * cb)},
                {c.x + radius * cb, c.y + radius * sb});
        a = b;
    }
}

void Path::addArc(Point c, Float radius, Float a0, Float a1, bool clockwise) {
    // The path API's clockwise is the y-up sense: toward decreasing angles.
    addArcScreen(c, radius, a0, a1, !clockwise);
}

void Path::addPath(const Path& other, const AffineTransform& t) {
    for (const Element& e : other.elements_) {
        switch (e.type) {
            case ElementType::MoveTo:
                moveTo(t.apply(e.points[0]));
                break;
            case ElementType::LineTo:
                lineTo(t.apply(e.points[0]));
                break;
            case ElementType::QuadCurveTo:
                quadCurveTo(t.apply(e.points[0]), t.apply(e.points[1]));
                break;
            case ElementType::CurveTo:
                curveTo(t.apply(e.points[0]), t.apply(e.points[1]), t.apply(e.points[2]));
                break;
            case ElementType::Close:
                close();
                break;
        }
    }
}

Path Path::transformed(const AffineTransform& t) const {
    Path p;
    p.addPath(*this, t);
    return p;
}

Rect Path::boundingBox() const {
    Rect box = Rect::null();
    for (const Element& e : elements_) {
        int n = e.type == ElementType::CurveTo       ? 3
                : e.type == ElementType::QuadCurveTo ? 2
                : e.type == ElementType::Close       ? 0
                                                     : 1;
        for (int i = 0; i < n; ++i) box = box.unionWith(Rect(e.points[i], Size()));
    }
    return box;
}

namespace {

// Replays a path into a cairo context.
void replay(cairo_t* cr, const std::vector<Path::Element>& elements) {
    Point current;
    for (const Path::Element& e : elements) {
        switch (e.type) {
            case Path::ElementType::MoveTo:
                cairo_move_to(cr, e.points[0].x, e.points[0].y);
                current = e.points[0];
                break;
            case Path::ElementType::LineTo:
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                current = e.points[0];
                break;
            case Path::ElementType::QuadCurveTo: {
                const Point c = e.points[0], p = e.points[1];
                cairo_curve_to(cr, current.x + 2.0 / 3.0 * (c.x - current.x),
                               current.y + 2.0 / 3.0 * (c.y - current.y), p.x + 2.0 / 3.0 * (c.x - p.x),
                               p.y + 2.0 / 3.0 * (c.y - p.y), p.x, p.y);
                current = p;
                break;
            }
            case Path::ElementType::CurveTo:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                current = e.points[2];
                break;
            case Path::ElementType::Close: {
                cairo_close_path(cr);
                double x, y;
                cairo_get_current_point(cr, &x, &y);
                current = {x, y};
                break;
            }
        }
    }
}

// A tiny surface for geometric queries; cairo contexts are not shared between threads.
struct Scratch {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Scratch() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

cairo_t* scratch() {
    thread_local Scratch s;
    cairo_new_path(s.cr);
    cairo_identity_matrix(s.cr);
    return s.cr;
}

}  // namespace

Rect Path::pathBoundingBox() const {
    if (elements_.empty()) return Rect::null();
    cairo_t* cr = scratch();
    replay(cr, elements_);
    double x1, y1, x2, y2;
    cairo_path_extents(cr, &x1, &y1, &x2, &y2);
    cairo_new_path(cr);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

bool Path::contains(Point p, bool evenOdd) const {
    if (elements_.empty()) return false;
    cairo_t* cr = scratch();
    replay(cr, elements_);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    bool in = cairo_in_fill(cr, p.x, p.y);
    cairo_new_path(cr);
    return in;
}

bool Path::operator==(const Path& o) const {
    if (elements_.size() != o.elements_.size()) return false;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const Element &a = elements_[i], &b = o.elements_[i];
        if (a.type != b.type) return false;
        for (int k = 0; k < 3; ++k)
            if (!(a.points[k] == b.points[k])) return false;
    }
    return true;
}

// Exposed to the context: replays a path into cairo.
void replayPathIntoCairo(cairo_t* cr, const Path& path) {
    replay(cr, path.elements());
}

}  // namespace cg
