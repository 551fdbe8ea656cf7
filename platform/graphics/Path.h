#pragma once
// cg::Path: a reusable path (the platform's mutable path, and what a bezier path holds):
// sub-paths of lines and curves, built once and added to any context, hit-tested or measured.
//
// Arcs take angles in radians measured from the positive x axis toward positive y. addArc's
// `clockwise` has the sense of the platform's path and context API, which thinks in a y-up space:
// clockwise = true runs toward decreasing angles, which on a y-down screen turns
// counter-clockwise. addArcScreen (the bezier-path spelling) takes the screen's sense:
// clockwise = true runs toward increasing angles, clockwise as seen in a y-down view.

#include <vector>

#include "platform/graphics/Geometry.h"

namespace cg {

class Path {
public:
    enum class ElementType { MoveTo, LineTo, QuadCurveTo, CurveTo, Close };
    struct Element {
        ElementType type;
        Point points[3];
    };

    Path() = default;
    static Path rect(const Rect& r);
    static Path ellipse(const Rect& r);
    static Path roundedRect(const Rect& r, Float cornerRadius);

    void moveTo(Point p);
    void lineTo(Point p);
    void quadCurveTo(Point control, Point end);
    void curveTo(Point control1, Point control2, Point end);
    void close();
    void addRect(const Rect& r);
    // A closed ellipse inscribed in the rectangle, starting at its right end.
    void addEllipse(const Rect& r);
    // A rectangle with rounded corners; the radius is limited to half the shorter side.
    void addRoundedRect(const Rect& r, Float cornerRadius);
    // The platform's path arc (see above). Lines from the current point to the arc's start.
    void addArc(Point center, Float radius, Float startAngle, Float endAngle, bool clockwise);
    // The bezier-path arc: clockwise = true turns clockwise on screen (increasing angles).
    void addArcScreen(Point center, Float radius, Float startAngle, Float endAngle, bool clockwise);
    // Every element of `other`, transformed.
    void addPath(const Path& other, const AffineTransform& t = AffineTransform{});

    bool isEmpty() const { return elements_.empty(); }
    // The current point (the end of the last element), zero when empty.
    Point currentPoint() const { return current_; }
    const std::vector<Element>& elements() const { return elements_; }
    // The box of every point, control points included; null when empty.
    Rect boundingBox() const;
    // The box of the curves themselves; null when empty.
    Rect pathBoundingBox() const;
    // Whether the point is inside the filled path (non-zero or even-odd rule).
    bool contains(Point p, bool evenOdd = false) const;
    Path transformed(const AffineTransform& t) const;

    bool operator==(const Path& o) const;

private:
    std::vector<Element> elements_;
    Point current_;
    Point subpathStart_;
};

}  // namespace cg
