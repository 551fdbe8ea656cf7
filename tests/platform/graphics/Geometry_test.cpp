#include "platform/graphics/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cg::AffineTransform;
using cg::Point;
using cg::Rect;
using cg::Size;
using cg::Transform3D;

constexpr double kEps = 1e-9;

void expectRectNear(const Rect& a, const Rect& b, double eps = kEps) {
    ASSERT_FALSE(a.isNull()) << "expected " << b;
    EXPECT_NEAR(a.origin.x, b.origin.x, eps) << a << " vs " << b;
    EXPECT_NEAR(a.origin.y, b.origin.y, eps) << a << " vs " << b;
    EXPECT_NEAR(a.size.width, b.size.width, eps) << a << " vs " << b;
    EXPECT_NEAR(a.size.height, b.size.height, eps) << a << " vs " << b;
}

void expectPointNear(Point a, Point b, double eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps) << a << " vs " << b;
    EXPECT_NEAR(a.y, b.y, eps) << a << " vs " << b;
}

TEST(RectTest, EdgesOfNegativeSizesAreReadStandardized) {
    Rect r(10, 20, -4, -6);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.midX(), 8);
    EXPECT_EQ(r.width(), 4);
    EXPECT_EQ(r.height(), 6);
    EXPECT_EQ(r.standardized(), Rect(6, 14, 4, 6));
}

TEST(RectTest, NullEmptyAndInfinite) {
    EXPECT_TRUE(Rect::null().isNull());
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_EQ(Rect::null(), Rect::null());
    EXPECT_FALSE(Rect::zero().isNull());
    EXPECT_TRUE(Rect::zero().isEmpty());
    EXPECT_TRUE(Rect(1, 1, 0, 5).isEmpty());
    EXPECT_FALSE(Rect(1, 1, 1, 5).isEmpty());
    EXPECT_TRUE(Rect::infinite().isInfinite());
    EXPECT_TRUE(Rect::infinite().contains(Rect(-1e9, -1e9, 2e9, 2e9)));
}

TEST(RectTest, ContainsPointIsHalfOpen) {
    const Rect r(0, 0, 10, 10);
    struct Case {
        Point p;
        bool inside;
    } cases[] = {
        {{0, 0}, true},   {{9.999, 9.999}, true}, {{10, 5}, false},
        {{5, 10}, false}, {{-0.001, 5}, false},   {{5, 5}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p;
    EXPECT_FALSE(Rect(0, 0, 0, 10).contains(Point(0, 5)));
    EXPECT_FALSE(Rect::null().contains(Point(0, 0)));
}

TEST(RectTest, IntersectionUnionTable) {
    struct Case {
        Rect a, b;
        Rect intersection;  // null when apart
        Rect unionRect;
        bool intersects;
    } cases[] = {
        // overlapping
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}, true},
        // one inside the other
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, {0, 0, 10, 10}, true},
        // apart
        {{0, 0, 10, 10}, {20, 0, 5, 5}, Rect::null(), {0, 0, 25, 10}, false},
        // sharing an edge: a zero-width intersection, but not intersecting
        {{0, 0, 10, 10}, {10, 0, 10, 10}, {10, 0, 0, 10}, {0, 0, 20, 10}, false},
        // negative sizes are standardized first
        {{10, 10, -10, -10}, {5, 5, 10, 10}, {5, 5, 5, 5}, {0, 0, 15, 15}, true},
        // null is ignored by union and absorbs intersection
        {Rect::null(), {1, 2, 3, 4}, Rect::null(), {1, 2, 3, 4}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " & " << c.b);
        if (c.intersection.isNull())
            EXPECT_TRUE(c.a.intersection(c.b).isNull());
        else
            EXPECT_EQ(c.a.intersection(c.b), c.intersection);
        EXPECT_EQ(c.a.unionWith(c.b), c.unionRect);
        EXPECT_EQ(c.b.unionWith(c.a), c.unionRect);
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        EXPECT_EQ(c.b.intersects(c.a), c.intersects);
    }
}

TEST(RectTest, ContainsRect) {
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Rect(0, 0, 10, 10)));
    EXPECT_TRUE(r.contains(Rect(2, 2, 0, 0)));
    EXPECT_FALSE(r.contains(Rect(5, 5, 6, 1)));
    EXPECT_FALSE(r.contains(Rect::null()));
}

TEST(RectTest, InsetOffsetIntegralDivide) {
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(-2, -1), Rect(-2, -1, 14, 12));
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());  // would be negative
    EXPECT_EQ(Rect(0, 0, 10, 10).offsetBy(3, -4), Rect(3, -4, 10, 10));
    EXPECT_EQ(Rect(0.5, 1.2, 2.2, 3.3).integral(), Rect(0, 1, 3, 4));
    EXPECT_EQ(Rect(-0.5, -0.5, 1, 1).integral(), Rect(-1, -1, 2, 2));
    EXPECT_TRUE(Rect::null().integral().isNull());

    auto [slice, rest] = Rect(0, 0, 100, 50).divided(30, cg::RectEdge::MinX);
    EXPECT_EQ(slice, Rect(0, 0, 30, 50));
    EXPECT_EQ(rest, Rect(30, 0, 70, 50));
    auto [bottom, top] = Rect(0, 0, 100, 50).divided(80, cg::RectEdge::MaxY);
    EXPECT_EQ(bottom, Rect(0, 0, 100, 50));  // clamped to the height
    EXPECT_EQ(top, Rect(0, 0, 100, 0));
}

TEST(AffineTransformTest, ApplyTable) {
    struct Case {
        const char* name;
        AffineTransform t;
        Point in, out;
    } cases[] = {
        {"identity", AffineTransform::identity(), {3, 4}, {3, 4}},
        {"translation", AffineTransform::makeTranslation(10, -5), {3, 4}, {13, -1}},
        {"scale", AffineTransform::makeScale(2, 3), {3, 4}, {6, 12}},
        // a quarter turn: +x goes to +y (clockwise on a y-down screen)
        {"rotation", AffineTransform::makeRotation(M_PI / 2), {1, 0}, {0, 1}},
        // translated(): the translation happens first, then the scale
        {"scale then translated", AffineTransform::makeScale(2, 2).translated(5, 0), {1, 1}, {12, 2}},
        // concatenated(): this first, then the argument
        {"scale concatenated translation",
         AffineTransform::makeScale(2, 2).concatenated(AffineTransform::makeTranslation(5, 0)),
         {1, 1},
         {7, 2}},
        {"rotated about a point",
         AffineTransform::makeTranslation(10, 10).rotated(M_PI).translated(-10, -10),
         {12, 10},
         {8, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectPointNear(c.t.apply(c.in), c.out);
        // The inverse brings the point back.
        ASSERT_TRUE(c.t.isInvertible());
        expectPointNear(c.t.inverted().apply(c.out), c.in);
        const AffineTransform round = c.t.concatenated(c.t.inverted());
        EXPECT_NEAR(round.a, 1, kEps);
        EXPECT_NEAR(round.b, 0, kEps);
        EXPECT_NEAR(round.c, 0, kEps);
        EXPECT_NEAR(round.d, 1, kEps);
        EXPECT_NEAR(round.tx, 0, kEps);
        EXPECT_NEAR(round.ty, 0, kEps);
    }
}

TEST(AffineTransformTest, SingularTransformIsNotInverted) {
    const AffineTransform flat = AffineTransform::makeScale(0, 1);
    EXPECT_FALSE(flat.isInvertible());
    EXPECT_EQ(flat.inverted(), flat);
}

TEST(AffineTransformTest, RectsBecomeTheBoundingBoxOfTheirCorners) {
    const Rect r(0, 0, 10, 20);
    expectRectNear(AffineTransform::makeScale(2, -1).apply(r), Rect(0, -20, 20, 20));
    expectRectNear(AffineTransform::makeRotation(M_PI / 2).apply(r), Rect(-20, 0, 20, 10));
    // 45 degrees: the box of a rotated square is wider by sqrt(2).
    const Rect rotated = AffineTransform::makeRotation(M_PI / 4).apply(Rect(0, 0, 10, 10));
    EXPECT_NEAR(rotated.width(), 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(rotated.midY(), 10 * std::sqrt(2.0) / 2, 1e-9);
    EXPECT_TRUE(AffineTransform::makeScale(2, 2).apply(Rect::null()).isNull());
    // Sizes ignore the translation.
    const Size s = AffineTransform::makeTranslation(100, 100).scaled(2, 3).apply(Size(1, 1));
    EXPECT_EQ(s, Size(2, 3));
}

TEST(Transform3DTest, ZRotationEqualsTheAffineRotation) {
    const Transform3D t = Transform3D::makeRotation(0.7, 0, 0, 1);
    const AffineTransform a = AffineTransform::makeRotation(0.7);
    ASSERT_TRUE(t.isAffine());
    EXPECT_NEAR(t.affine().a, a.a, kEps);
    EXPECT_NEAR(t.affine().b, a.b, kEps);
    EXPECT_NEAR(t.affine().c, a.c, kEps);
    EXPECT_NEAR(t.affine().d, a.d, kEps);
    EXPECT_EQ(Transform3D::makeAffine(AffineTransform::makeTranslation(3, 4)).affine(),
              AffineTransform::makeTranslation(3, 4));
}

TEST(Transform3DTest, ConcatenationOrderAndInverse) {
    // translated(): the translation first, then the scale.
    const Transform3D t = Transform3D::makeScale(2, 2, 2).translated(1, 0, 0);
    auto p = t.apply(1, 1, 1);
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->x, 4, kEps);
    EXPECT_NEAR(p->y, 2, kEps);
    EXPECT_NEAR(p->z, 2, kEps);

    const Transform3D r =
        Transform3D::makeRotation(1.4, 0, 1, 0).concatenated(Transform3D::makeTranslation(5, -2, 7));
    const Transform3D back = r.concatenated(r.inverted());
    const double* m = &back.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0 : 0.0, 1e-9) << "element " << i;
    // A singular matrix is answered unchanged.
    const Transform3D flat = Transform3D::makeScale(1, 0, 1);
    EXPECT_EQ(flat.inverted(), flat);
}

TEST(Transform3DTest, PerspectiveMakesFarPointsSmaller) {
    // Eye at distance 900 looking down -z: points pushed back (negative z) come closer to the centre.
    Transform3D perspective;
    perspective.m34 = -1.0 / 900.0;
    auto near = perspective.apply(100, 50, 0);
    auto far = perspective.apply(100, 50, -900);
    ASSERT_TRUE(near && far);
    EXPECT_NEAR(near->x, 100, kEps);
    EXPECT_NEAR(far->x, 50, kEps);  // w = 2: half the size
    EXPECT_NEAR(far->y, 25, kEps);
    // Behind the eye there is no projection.
    EXPECT_FALSE(perspective.apply(0, 0, 900).has_value());

    // A card turned about the y axis: its near edge grows, its far edge shrinks.
    const Transform3D turned = Transform3D::makeRotation(0.5, 0, 1, 0).concatenated(perspective);
    const Rect box = turned.apply(Rect(-50, -50, 100, 100));
    EXPECT_LT(box.width(), 100);   // foreshortened
    EXPECT_GT(box.height(), 100);  // the near edge is taller than the card
}

TEST(GeometryTextTest, PlatformTextFormsRoundTrip) {
    EXPECT_EQ(cg::stringFromPoint({1.5, -2}), "{1.5, -2}");
    EXPECT_EQ(cg::stringFromSize({10, 20}), "{10, 20}");
    EXPECT_EQ(cg::stringFromRect({1, 2, 3, 4}), "{{1, 2}, {3, 4}}");
    EXPECT_EQ(cg::stringFromAffineTransform(AffineTransform::makeTranslation(5, 6)), "[1, 0, 0, 1, 5, 6]");
    EXPECT_EQ(cg::stringFromPoint({0.1, 0}), "{0.10000000000000001, 0}");
    EXPECT_EQ(ui::stringFromEdgeInsets({1, 2, 3, 4}), "{1, 2, 3, 4}");

    const Rect r(12.25, -3.5, 100, 0.125);
    EXPECT_EQ(cg::rectFromString(cg::stringFromRect(r)), r);
    EXPECT_EQ(cg::pointFromString(cg::stringFromPoint({0.1, 1e-7})), Point(0.1, 1e-7));
    EXPECT_EQ(cg::sizeFromString("{3, 4}"), Size(3, 4));
    EXPECT_EQ(cg::affineTransformFromString("[2, 0, 0, 2, 1, 1]"), AffineTransform(2, 0, 0, 2, 1, 1));
    EXPECT_EQ(ui::edgeInsetsFromString("{1, 2, 3, 4}"), ui::EdgeInsets(1, 2, 3, 4));
    // Text that is not a point reads as zeros.
    EXPECT_EQ(cg::pointFromString("garbage"), Point(0, 0));
}

TEST(EdgeInsetsTest, InsetRect) {
    const ui::EdgeInsets e(1, 2, 3, 4);
    EXPECT_EQ(e.inset(Rect(0, 0, 100, 50)), Rect(2, 1, 94, 46));
    EXPECT_EQ(ui::edgeInsetsInsetRect(Rect(0, 0, 100, 50), ui::EdgeInsets(-5, -5, -5, -5)),
              Rect(-5, -5, 110, 60));
    // Insets larger than the rectangle leave a negative size, as on the platform.
    EXPECT_EQ(ui::EdgeInsets(0, 60, 0, 60).inset(Rect(0, 0, 100, 10)).size.width, -20);
}

}  // namespace
