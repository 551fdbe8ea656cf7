#pragma once
// Plane geometry of the drawing layer: points, sizes, rectangles, 2-D affine transforms,
// 3-D layer transforms, and the edge insets of the UI layer.
//
// Naming: the platform's geometry types live in namespace `cg` without their prefix
// (cg::Point, cg::Size, cg::Rect, cg::AffineTransform, cg::Transform3D); the UI layer's
// value types in namespace `ui` (ui::EdgeInsets, ui::Offset). Colours are ui::Color
// (platform/graphics/Color.h).
//
// Coordinates are doubles (cg::Float). The y axis points down, as in every view.
//
// Rectangles follow the platform's rules:
//  - A rectangle may have a negative width or height; minX()/maxX()/width() ... read it as
//    its standardized form (positive size). Every operation below standardizes first.
//  - The null rectangle (Rect::null(), origin at infinity) is "no rectangle": what two
//    disjoint rectangles intersect to. Union ignores it; intersecting with it gives null.
//  - contains(point) is half-open: the left and top edges are inside, the right and bottom
//    edges are not, so that neighbouring rectangles never share a point.
//  - Rectangles that only touch at an edge do not intersect(); their intersection() is the
//    zero-width (or zero-height) rectangle of the shared edge.
//
// Affine transforms use row vectors, as the platform does:
//   x' = a*x + c*y + tx,   y' = b*x + d*y + ty.
// t1.concatenated(t2) applies t1 first, then t2. t.translated(dx, dy) (and scaled,
// rotated) applies the translation first, then t — the order of the platform's
// "Translate(t, dx, dy)". A positive rotation angle turns clockwise on screen (y down).

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>

namespace cg {

using Float = double;

struct Point {
    Float x = 0;
    Float y = 0;

    constexpr Point() = default;
    constexpr Point(Float x_, Float y_) : x(x_), y(y_) {}
    static constexpr Point zero() { return {}; }

    constexpr bool operator==(const Point&) const = default;
};

struct Size {
    Float width = 0;
    Float height = 0;

    constexpr Size() = default;
    constexpr Size(Float w, Float h) : width(w), height(h) {}
    static constexpr Size zero() { return {}; }

    constexpr bool operator==(const Size&) const = default;
};

enum class RectEdge { MinX, MinY, MaxX, MaxY };

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(Float x, Float y, Float w, Float h) : origin(x, y), size(w, h) {}

    static constexpr Rect zero() { return {}; }
    // The null rectangle (see above).
    static Rect null();
    // The rectangle that contains every point.
    static Rect infinite();

    // Exact comparison of origin and size (two null rectangles are equal).
    bool operator==(const Rect& o) const;

    // Edges and centre of the standardized rectangle.
    Float minX() const;
    Float midX() const;
    Float maxX() const;
    Float minY() const;
    Float midY() const;
    Float maxY() const;
    Float width() const;   // never negative
    Float height() const;  // never negative
    Point center() const { return {midX(), midY()}; }

    bool isNull() const;
    bool isInfinite() const;
    // True for a null rectangle and for one of zero width or height.
    bool isEmpty() const;

    bool contains(Point p) const;
    // True when r is not null and lies inside this rectangle (edges may coincide).
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;

    Rect standardized() const;
    // The common part, or null when the rectangles are apart (or either is null).
    Rect intersection(const Rect& r) const;
    // The smallest rectangle that holds both; null rectangles are ignored.
    Rect unionWith(const Rect& r) const;
    // Moves every edge inward by dx (left and right) and dy (top and bottom); negative values
    // grow the rectangle. Null when the result would have a negative width or height.
    Rect insetBy(Float dx, Float dy) const;
    Rect offsetBy(Float dx, Float dy) const;
    // The smallest rectangle with integer edges that contains this one. A null rectangle stays null.
    Rect integral() const;
    // Splits off a slice of `amount` from the given edge: {slice, remainder}.
    std::pair<Rect, Rect> divided(Float amount, RectEdge edge) const;
};

struct AffineTransform {
    Float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(Float a_, Float b_, Float c_, Float d_, Float tx_, Float ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform makeTranslation(Float dx, Float dy) { return {1, 0, 0, 1, dx, dy}; }
    static constexpr AffineTransform makeScale(Float sx, Float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(Float radians);

    constexpr bool operator==(const AffineTransform&) const = default;
    bool isIdentity() const { return *this == AffineTransform{}; }

    // Applies the given step first, then this transform.
    AffineTransform translated(Float dx, Float dy) const;
    AffineTransform scaled(Float sx, Float sy) const;
    AffineTransform rotated(Float radians) const;
    // This transform first, then `then`.
    AffineTransform concatenated(const AffineTransform& then) const;
    // The inverse; a transform that cannot be inverted (determinant 0) is answered unchanged.
    AffineTransform inverted() const;
    bool isInvertible() const;

    Point apply(Point p) const;
    // Sizes are vectors: the translation does not apply.
    Size apply(Size s) const;
    // The bounding box of the transformed corners. Null stays null.
    Rect apply(const Rect& r) const;
};

// A layer transform: a 4x4 matrix for row vectors [x y z 1], translation in m41..m43;
// perspective is m34 = -1/eyeDistance.
struct Transform3D {
    Float m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    Float m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    Float m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    Float m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static constexpr Transform3D identity() { return {}; }
    static Transform3D makeTranslation(Float tx, Float ty, Float tz);
    static Transform3D makeScale(Float sx, Float sy, Float sz);
    // Rotation by `radians` about the axis (x, y, z); a zero axis gives the identity.
    // About (0, 0, 1) it equals AffineTransform::makeRotation.
    static Transform3D makeRotation(Float radians, Float x, Float y, Float z);
    // The 3-D form of a 2-D transform.
    static Transform3D makeAffine(const AffineTransform& t);

    constexpr bool operator==(const Transform3D&) const = default;
    bool isIdentity() const { return *this == Transform3D{}; }
    // True when the matrix is a 2-D affine transform (no z, no perspective).
    bool isAffine() const;
    // The 2-D part (meaningful when isAffine()).
    AffineTransform affine() const;

    // Applies the given step first, then this transform (the platform's Translate/Scale/Rotate).
    Transform3D translated(Float tx, Float ty, Float tz) const;
    Transform3D scaled(Float sx, Float sy, Float sz) const;
    Transform3D rotated(Float radians, Float x, Float y, Float z) const;
    // This transform first, then `then`.
    Transform3D concatenated(const Transform3D& then) const;
    // The inverse; a singular matrix is answered unchanged.
    Transform3D inverted() const;

    struct Point3 {
        Float x = 0, y = 0, z = 0;
    };
    // Transforms (x, y, z, 1) and divides by w (the perspective projection).
    // std::nullopt when the point lands behind the eye (w <= 0).
    std::optional<Point3> apply(Float x, Float y, Float z) const;
    // The projection of a point of the z = 0 plane; the point itself when it falls behind the eye.
    Point apply(Point p) const;
    // The bounding box of the projected corners (of the z = 0 plane).
    Rect apply(const Rect& r) const;
};

// The platform's text forms: "{x, y}", "{w, h}", "{{x, y}, {w, h}}", "[a, b, c, d, tx, ty]",
// numbers written with up to 17 significant digits ("%.17g").
std::string stringFromPoint(Point p);
std::string stringFromSize(Size s);
std::string stringFromRect(const Rect& r);
std::string stringFromAffineTransform(const AffineTransform& t);
// The reverse; text that does not parse gives zeros, as on the platform.
Point pointFromString(const std::string& s);
Size sizeFromString(const std::string& s);
Rect rectFromString(const std::string& s);
AffineTransform affineTransformFromString(const std::string& s);

// For test output.
std::ostream& operator<<(std::ostream& os, Point p);
std::ostream& operator<<(std::ostream& os, Size s);
std::ostream& operator<<(std::ostream& os, const Rect& r);
std::ostream& operator<<(std::ostream& os, const AffineTransform& t);

}  // namespace cg

namespace ui {

struct EdgeInsets {
    cg::Float top = 0, left = 0, bottom = 0, right = 0;

    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(cg::Float t, cg::Float l, cg::Float b, cg::Float r)
        : top(t), left(l), bottom(b), right(r) {}
    static constexpr EdgeInsets zero() { return {}; }
    constexpr bool operator==(const EdgeInsets&) const = default;

    // The rectangle moved in by the insets on each side (negative insets grow it). Width and
    // height may come out negative, as on the platform; callers clamp when they need to.
    cg::Rect inset(const cg::Rect& r) const;
};

// The platform's free-function spelling of EdgeInsets::inset.
inline cg::Rect edgeInsetsInsetRect(const cg::Rect& r, const EdgeInsets& insets) {
    return insets.inset(r);
}

// "{top, left, bottom, right}" and back.
std::string stringFromEdgeInsets(const EdgeInsets& e);
EdgeInsets edgeInsetsFromString(const std::string& s);
std::ostream& operator<<(std::ostream& os, const EdgeInsets& e);

struct Offset {
    cg::Float horizontal = 0, vertical = 0;
    constexpr bool operator==(const Offset&) const = default;
};

}  // namespace ui
