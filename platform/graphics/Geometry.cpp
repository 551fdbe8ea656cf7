#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <vector>

namespace cg {

namespace {

constexpr Float kInf = std::numeric_limits<Float>::infinity();
// The platform's infinite rectangle: a huge rectangle centred on the origin.
constexpr Float kHuge = 8.98846567431158e307;

std::string num(Float v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Reads the numbers of a "{a, b}" style text in order; missing numbers are zero.
std::vector<Float> numbersIn(const std::string& s, std::size_t count) {
    std::vector<Float> out;
    const char* p = s.c_str();
    while (*p && out.size() < count) {
        if (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            Float v = std::strtod(p, &end);
            if (end == p) {
                ++p;
                continue;
            }
            out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    out.resize(count, 0.0);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- Rect

Rect Rect::null() {
    return Rect(kInf, kInf, 0, 0);
}
Rect Rect::infinite() {
    return Rect(-kHuge / 2, -kHuge / 2, kHuge, kHuge);
}

bool Rect::operator==(const Rect& o) const {
    if (isNull() || o.isNull()) return isNull() && o.isNull();
    return origin == o.origin && size == o.size;
}

Float Rect::minX() const {
    return size.width < 0 ? origin.x + size.width : origin.x;
}
Float Rect::maxX() const {
    return size.width < 0 ? origin.x : origin.x + size.width;
}
Float Rect::midX() const {
    return origin.x + size.width / 2;
}
Float Rect::minY() const {
    return size.height < 0 ? origin.y + size.height : origin.y;
}
Float Rect::maxY() const {
    return size.height < 0 ? origin.y : origin.y + size.height;
}
Float Rect::midY() const {
    return origin.y + size.height / 2;
}
Float Rect::width() const {
    return std::fabs(size.width);
}
Float Rect::height() const {
    return std::fabs(size.height);
}

bool Rect::isNull() const {
    return std::isinf(origin.x) || std::isinf(origin.y);
}
bool Rect::isInfinite() const {
    return !isNull() && width() >= kHuge && height() >= kHuge;
}
bool Rect::isEmpty() const {
    return isNull() || size.width == 0 || size.height == 0;
}

Rect Rect::standardized() const {
    if (isNull()) return *this;
    return Rect(minX(), minY(), width(), height());
}

bool Rect::contains(Point p) const {
    if (isNull() || isEmpty()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const {
    if (isNull() || r.isNull()) return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const {
    if (isNull() || r.isNull()) return false;
    Float x1 = std::max(minX(), r.minX()), x2 = std::min(maxX(), r.maxX());
    Float y1 = std::max(minY(), r.minY()), y2 = std::min(maxY(), r.maxY());
    if (x2 < x1 || y2 < y1) return false;
    // Touching edges do not count; a degenerate rectangle inside the other does.
    if ((x2 == x1 && width() > 0 && r.width() > 0) || (y2 == y1 && height() > 0 && r.height() > 0))
        return false;
    return true;
}

Rect Rect::intersection(const Rect& r) const {
    if (isNull() || r.isNull()) return null();
    Float x1 = std::max(minX(), r.minX()), x2 = std::min(maxX(), r.maxX());
    Float y1 = std::max(minY(), r.minY()), y2 = std::min(maxY(), r.maxY());
    if (x2 < x1 || y2 < y1) return null();
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

Rect Rect::unionWith(const Rect& r) const {
    if (isNull()) return r.standardized();
    if (r.isNull()) return standardized();
    Float x1 = std::min(minX(), r.minX()), x2 = std::max(maxX(), r.maxX());
    Float y1 = std::min(minY(), r.minY()), y2 = std::max(maxY(), r.maxY());
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

Rect Rect::insetBy(Float dx, Float dy) const {
    if (isNull()) return *this;
    Rect s = standardized();
    Float w = s.size.width - 2 * dx, h = s.size.height - 2 * dy;
    if (w < 0 || h < 0) return null();
    return Rect(s.origin.x + dx, s.origin.y + dy, w, h);
}

Rect Rect::offsetBy(Float dx, Float dy) const {
    if (isNull()) return *this;
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::integral() const {
    if (isNull()) return *this;
    Float x1 = std::floor(minX()), y1 = std::floor(minY());
    Float x2 = std::ceil(maxX()), y2 = std::ceil(maxY());
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

std::pair<Rect, Rect> Rect::divided(Float amount, RectEdge edge) const {
    if (isNull()) return {null(), null()};
    Rect s = standardized();
    Float w = s.size.width, h = s.size.height;
    switch (edge) {
        case RectEdge::MinX: {
            Float a = std::clamp(amount, 0.0, w);
            return {Rect(s.origin.x, s.origin.y, a, h), Rect(s.origin.x + a, s.origin.y, w - a, h)};
        }
        case RectEdge::MaxX: {
            Float a = std::clamp(amount, 0.0, w);
            return {Rect(s.maxX() - a, s.origin.y, a, h), Rect(s.origin.x, s.origin.y, w - a, h)};
        }
        case RectEdge::MinY: {
            Float a = std::clamp(amount, 0.0, h);
            return {Rect(s.origin.x, s.origin.y, w, a), Rect(s.origin.x, s.origin.y + a, w, h - a)};
        }
        case RectEdge::MaxY: {
            Float a = std::clamp(amount, 0.0, h);
            return {Rect(s.origin.x, s.maxY() - a, w, a), Rect(s.origin.x, s.origin.y, w, h - a)};
        }
    }
    return {null(), null()};
}

// ---------------------------------------------------------------- AffineTransform

AffineTransform AffineTransform::makeRotation(Float radians) {
    Float c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concatenated(const AffineTransform& t) const {
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::translated(Float dx, Float dy) const {
    return makeTranslation(dx, dy).concatenated(*this);
}
AffineTransform AffineTransform::scaled(Float sx, Float sy) const {
    return makeScale(sx, sy).concatenated(*this);
}
AffineTransform AffineTransform::rotated(Float radians) const {
    return makeRotation(radians).concatenated(*this);
}

bool AffineTransform::isInvertible() const {
    Float det = a * d - b * c;
    return det != 0 && std::isfinite(det);
}

AffineTransform AffineTransform::inverted() const {
    Float det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return *this;
    Float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Point AffineTransform::apply(Point p) const {
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}
Size AffineTransform::apply(Size s) const {
    return {a * s.width + c * s.height, b * s.width + d * s.height};
}

Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull()) return r;
    Point corners[4] = {apply(Point(r.minX(), r.minY())), apply(Point(r.maxX(), r.minY())),
                        apply(Point(r.minX(), r.maxY())), apply(Point(r.maxX(), r.maxY()))};
    Float x1 = corners[0].x, x2 = x1, y1 = corners[0].y, y2 = y1;
    for (const Point& p : corners) {
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// ---------------------------------------------------------------- Transform3D

namespace {

using M4 = Float[4][4];

void toArray(const Transform3D& t, M4 m) {
    const Float v[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                         t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = v[i];
}

Transform3D fromArray(const M4 m) {
    Transform3D t;
    t.m11 = m[0][0], t.m12 = m[0][1], t.m13 = m[0][2], t.m14 = m[0][3];
    t.m21 = m[1][0], t.m22 = m[1][1], t.m23 = m[1][2], t.m24 = m[1][3];
    t.m31 = m[2][0], t.m32 = m[2][1], t.m33 = m[2][2], t.m34 = m[2][3];
    t.m41 = m[3][0], t.m42 = m[3][1], t.m43 = m[3][2], t.m44 = m[3][3];
    return t;
}

}  // namespace

Transform3D Transform3D::makeTranslation(Float tx, Float ty, Float tz) {
    Transform3D t;
    t.m41 = tx, t.m42 = ty, t.m43 = tz;
    return t;
}

Transform3D Transform3D::makeScale(Float sx, Float sy, Float sz) {
    Transform3D t;
    t.m11 = sx, t.m22 = sy, t.m33 = sz;
    return t;
}

Transform3D Transform3D::makeRotation(Float radians, Float x, Float y, Float z) {
    Float len = std::sqrt(x * x + y * y + z * z);
    if (len == 0) return {};
    x /= len, y /= len, z /= len;
    Float c = std::cos(radians), s = std::sin(radians), k = 1 - c;
    // Rows are the images of the unit vectors (row-vector convention), so this is the
    // transpose of the usual column-vector rotation matrix.
    Transform3D t;
    t.m11 = c + k * x * x, t.m12 = k * x * y + s * z, t.m13 = k * x * z - s * y;
    t.m21 = k * x * y - s * z, t.m22 = c + k * y * y, t.m23 = k * y * z + s * x;
    t.m31 = k * x * z + s * y, t.m32 = k * y * z - s * x, t.m33 = c + k * z * z;
    return t;
}

Transform3D Transform3D::makeAffine(const AffineTransform& a) {
    Transform3D t;
    t.m11 = a.a, t.m12 = a.b, t.m21 = a.c, t.m22 = a.d, t.m41 = a.tx, t.m42 = a.ty;
    return t;
}

bool Transform3D::isAffine() const {
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 &&
           m43 == 0 && m44 == 1;
}

AffineTransform Transform3D::affine() const {
    return {m11, m12, m21, m22, m41, m42};
}

Transform3D Transform3D::concatenated(const Transform3D& then) const {
    M4 a, b, r;
    toArray(*this, a);
    toArray(then, b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            Float s = 0;
            for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
    return fromArray(r);
}

Transform3D Transform3D::translated(Float tx, Float ty, Float tz) const {
    return makeTranslation(tx, ty, tz).concatenated(*this);
}
Transform3D Transform3D::scaled(Float sx, Float sy, Float sz) const {
    return makeScale(sx, sy, sz).concatenated(*this);
}
Transform3D Transform3D::rotated(Float radians, Float x, Float y, Float z) const {
    return makeRotation(radians, x, y, z).concatenated(*this);
}

Transform3D Transform3D::inverted() const {
    // Gauss-Jordan elimination with partial pivoting.
    M4 a, inv;
    toArray(*this, a);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inv[i][j] = i == j ? 1 : 0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-12) return *this;
        if (pivot != col)
            for (int j = 0; j < 4; ++j) {
                std::swap(a[col][j], a[pivot][j]);
                std::swap(inv[col][j], inv[pivot][j]);
            }
        Float p = a[col][col];
        for (int j = 0; j < 4; ++j) {
            a[col][j] /= p;
            inv[col][j] /= p;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            Float f = a[r][col];
            if (f == 0) continue;
            for (int j = 0; j < 4; ++j) {
                a[r][j] -= f * a[col][j];
                inv[r][j] -= f * inv[col][j];
            }
        }
    }
    return fromArray(inv);
}

std::optional<Transform3D::Point3> Transform3D::apply(Float x, Float y, Float z) const {
    Float X = x * m11 + y * m21 + z * m31 + m41;
    Float Y = x * m12 + y * m22 + z * m32 + m42;
    Float Z = x * m13 + y * m23 + z * m33 + m43;
    Float W = x * m14 + y * m24 + z * m34 + m44;
    if (W <= 0) return std::nullopt;
    return Point3{X / W, Y / W, Z / W};
}

Point Transform3D::apply(Point p) const {
    auto r = apply(p.x, p.y, 0);
    if (!r) return p;
    return {r->x, r->y};
}

Rect Transform3D::apply(const Rect& r) const {
    if (r.isNull()) return r;
    if (isAffine()) return affine().apply(r);
    Point corners[4] = {apply(Point(r.minX(), r.minY())), apply(Point(r.maxX(), r.minY())),
                        apply(Point(r.minX(), r.maxY())), apply(Point(r.maxX(), r.maxY()))};
    Float x1 = corners[0].x, x2 = x1, y1 = corners[0].y, y2 = y1;
    for (const Point& p : corners) {
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

// ---------------------------------------------------------------- text forms

std::string stringFromPoint(Point p) {
    return "{" + num(p.x) + ", " + num(p.y) + "}";
}
std::string stringFromSize(Size s) {
    return "{" + num(s.width) + ", " + num(s.height) + "}";
}
std::string stringFromRect(const Rect& r) {
    return "{" + stringFromPoint(r.origin) + ", " + stringFromSize(r.size) + "}";
}
std::string stringFromAffineTransform(const AffineTransform& t) {
    return "[" + num(t.a) + ", " + num(t.b) + ", " + num(t.c) + ", " + num(t.d) + ", " + num(t.tx) + ", " +
           num(t.ty) + "]";
}

Point pointFromString(const std::string& s) {
    auto v = numbersIn(s, 2);
    return {v[0], v[1]};
}
Size sizeFromString(const std::string& s) {
    auto v = numbersIn(s, 2);
    return {v[0], v[1]};
}
Rect rectFromString(const std::string& s) {
    auto v = numbersIn(s, 4);
    return {v[0], v[1], v[2], v[3]};
}
AffineTransform affineTransformFromString(const std::string& s) {
    auto v = numbersIn(s, 6);
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::ostream& operator<<(std::ostream& os, Point p) {
    return os << stringFromPoint(p);
}
std::ostream& operator<<(std::ostream& os, Size s) {
    return os << stringFromSize(s);
}
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    if (r.isNull()) return os << "null";
    return os << stringFromRect(r);
}
std::ostream& operator<<(std::ostream& os, const AffineTransform& t) {
    return os << stringFromAffineTransform(t);
}

}  // namespace cg

namespace ui {

cg::Rect EdgeInsets::inset(const cg::Rect& r) const {
    return cg::Rect(r.origin.x + left, r.origin.y + top, r.size.width - left - right,
                    r.size.height - top - bottom);
}

std::string stringFromEdgeInsets(const EdgeInsets& e) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "{%.17g, %.17g, %.17g, %.17g}", e.top, e.left, e.bottom, e.right);
    return buf;
}

EdgeInsets edgeInsetsFromString(const std::string& s) {
    auto v = cg::numbersIn(s, 4);
    return {v[0], v[1], v[2], v[3]};
}

std::ostream& operator<<(std::ostream& os, const EdgeInsets& e) {
    return os << stringFromEdgeInsets(e);
}

}  // namespace ui
