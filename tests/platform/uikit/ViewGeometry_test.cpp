// Frame, bounds, centre and transform; conversion between views; autoresizing masks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/uikit/View.h"

namespace {

using cg::Point;
using cg::Rect;
using ui::View;
using ui::ViewAutoresizing;

void expectRect(const Rect& r, double x, double y, double w, double h, const std::string& what = {}) {
    EXPECT_NEAR(r.origin.x, x, 1e-6) << what << " " << r;
    EXPECT_NEAR(r.origin.y, y, 1e-6) << what << " " << r;
    EXPECT_NEAR(r.size.width, w, 1e-6) << what << " " << r;
    EXPECT_NEAR(r.size.height, h, 1e-6) << what << " " << r;
}

void expectPoint(Point p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-6) << p;
    EXPECT_NEAR(p.y, y, 1e-6) << p;
}

TEST(ViewGeometry, FrameBoundsAndCenterStayConsistent) {
    auto v = std::make_shared<View>(Rect{10, 20, 100, 50});
    expectRect(v->bounds(), 0, 0, 100, 50);
    expectPoint(v->center(), 60, 45);

    v->setCenter({0, 0});
    expectRect(v->frame(), -50, -25, 100, 50);
    // A new bounds size grows around the centre; a new bounds origin does not move the frame.
    v->setBounds({0, 0, 200, 50});
    expectRect(v->frame(), -100, -25, 200, 50);
    v->setBounds({30, 40, 200, 50});
    expectRect(v->frame(), -100, -25, 200, 50);
    expectRect(v->bounds(), 30, 40, 200, 50);
    v->setFrame({1, 2, 3, 4});
    expectRect(v->bounds(), 30, 40, 3, 4);
    expectPoint(v->center(), 2.5, 4);
}

TEST(ViewGeometry, TransformsApplyAboutTheCenter) {
    auto v = std::make_shared<View>(Rect{0, 0, 100, 50});
    v->setTransform(cg::AffineTransform::makeScale(2, 2));
    expectRect(v->frame(), -50, -25, 200, 100, "scaled");
    expectRect(v->bounds(), 0, 0, 100, 50, "scaled bounds");
    expectPoint(v->center(), 50, 25);

    // Setting the frame under a transform sizes the bounds so that the transform covers it.
    v->setFrame({0, 0, 100, 100});
    expectRect(v->bounds(), 0, 0, 50, 50, "bounds under scale");
    expectRect(v->frame(), 0, 0, 100, 100, "frame under scale");

    v->setTransform(cg::AffineTransform::makeRotation(M_PI / 2));
    v->setBounds({0, 0, 100, 50});
    expectRect(v->frame(), 25, 0, 50, 100, "rotated");
    v->setTransform({});
    expectRect(v->frame(), 0, 25, 100, 50, "identity again");
}

TEST(ViewGeometry, ConversionThroughOffsetsBoundsOriginsAndTransforms) {
    auto root = std::make_shared<View>(Rect{0, 0, 400, 400});
    auto a = std::make_shared<View>(Rect{10, 10, 200, 200});
    auto b = std::make_shared<View>(Rect{5, 5, 50, 50});
    auto c = std::make_shared<View>(Rect{300, 300, 40, 40});
    root->addSubview(a);
    a->addSubview(b);
    root->addSubview(c);
    a->setBounds({0, 20, 200, 200});  // scrolled down by 20

    expectPoint(b->convertPointToView({0, 0}, root.get()), 15, -5);
    expectPoint(b->convertPointToView({0, 0}, nullptr), 15, -5);  // no window: the topmost view
    expectPoint(root->convertPointToView({15, -5}, b.get()), 0, 0);
    expectPoint(b->convertPointToView({1, 2}, c.get()), 16 - 300, -3 - 300);
    expectPoint(b->convertPointFromView({16 - 300, -3 - 300}, c.get()), 1, 2);
    expectRect(b->convertRectToView({0, 0, 10, 10}, root.get()), 15, -5, 10, 10);

    // A quarter turn about a's centre (110, 110 in root): a's top-left corner goes to the top right.
    a->setBounds({0, 0, 200, 200});
    a->setTransform(cg::AffineTransform::makeRotation(M_PI / 2));
    expectPoint(a->convertPointToView({0, 0}, root.get()), 210, 10);
    expectPoint(a->convertPointFromView({210, 10}, root.get()), 0, 0);
    expectRect(b->convertRectToView({0, 0, 50, 10}, root.get()), 195, 15, 10, 50);
    expectRect(root->convertRectToView(b->convertRectToView({3, 4, 5, 6}, root.get()), b.get()), 3, 4, 5, 6);
}

TEST(ViewGeometry, ConversionThroughAPerspectiveTransformRoundTrips) {
    auto root = std::make_shared<View>(Rect{0, 0, 400, 400});
    auto card = std::make_shared<View>(Rect{100, 100, 200, 200});
    root->addSubview(card);
    cg::Transform3D perspective;
    perspective.m34 = -1.0 / 900;
    card->layer()->setTransform(perspective.rotated(0.6, 0, 1, 0));
    for (Point p : {Point{0, 0}, Point{200, 0}, Point{37, 150}, Point{100, 100}}) {
        Point onScreen = card->convertPointToView(p, root.get());
        Point back = card->convertPointFromView(onScreen, root.get());
        expectPoint(back, p.x, p.y);
    }
    // The centre stays put; the turned card is narrower on screen than it is.
    expectPoint(card->convertPointToView({100, 100}, root.get()), 200, 200);
    Rect f = card->frame();
    EXPECT_LT(f.width(), 200);
    EXPECT_GT(f.width(), 100);
}

struct AutoresizeCase {
    const char* name;
    unsigned mask;
    cg::Size newSuper;
    Rect expected;
};

TEST(ViewGeometry, AutoresizingMaskTable) {
    const unsigned L = ViewAutoresizing::FlexibleLeftMargin, W = ViewAutoresizing::FlexibleWidth,
                   R = ViewAutoresizing::FlexibleRightMargin, T = ViewAutoresizing::FlexibleTopMargin,
                   H = ViewAutoresizing::FlexibleHeight, B = ViewAutoresizing::FlexibleBottomMargin;
    // Superview 100 x 100, subview (10, 20, 30, 40): margins left 10, right 60, top 20, bottom 40.
    const AutoresizeCase cases[] = {
        {"none", ViewAutoresizing::None, {200, 300}, {10, 20, 30, 40}},
        {"left", L, {200, 300}, {110, 20, 30, 40}},
        {"width", W, {200, 300}, {10, 20, 130, 40}},
        {"right", R, {200, 300}, {10, 20, 30, 40}},
        {"top", T, {200, 300}, {10, 220, 30, 40}},
        {"height", H, {200, 300}, {10, 20, 30, 240}},
        {"bottom", B, {200, 300}, {10, 20, 30, 40}},
        {"width+height", W | H, {200, 300}, {10, 20, 130, 240}},
        // Several flexible parts share the change in proportion to their sizes.
        {"left+right", L | R, {170, 100}, {20, 20, 30, 40}},
        {"left+width+right", L | W | R, {200, 100}, {20, 20, 60, 40}},
        {"top+bottom", T | B, {100, 160}, {10, 40, 30, 40}},
        {"shrink left", L, {50, 100}, {-40, 20, 30, 40}},
        {"shrink width+height", W | H, {80, 90}, {10, 20, 10, 30}},
        {"shrink left+width+right", L | W | R, {50, 100}, {5, 20, 15, 40}},
    };
    for (const auto& c : cases) {
        auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
        auto child = std::make_shared<View>(Rect{10, 20, 30, 40});
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame({0, 0, c.newSuper.width, c.newSuper.height});
        expectRect(child->frame(), c.expected.origin.x, c.expected.origin.y, c.expected.size.width,
                   c.expected.size.height, c.name);
    }
}

TEST(ViewGeometry, AutoresizingCascadesAndCanBeTurnedOff) {
    auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto child = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto grandchild = std::make_shared<View>(Rect{0, 90, 100, 10});
    child->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    grandchild->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleTopMargin);
    parent->addSubview(child);
    child->addSubview(grandchild);
    parent->setBounds({0, 0, 300, 200});
    expectRect(child->frame(), 0, 0, 300, 200);
    expectRect(grandchild->frame(), 0, 190, 300, 10);

    parent->setAutoresizesSubviews(false);
    parent->setBounds({0, 0, 100, 100});
    expectRect(child->frame(), 0, 0, 300, 200);
}

class FixedSizeView : public View {
public:
    cg::Size sizeThatFits(cg::Size) const override { return {42, 17}; }
};

TEST(ViewGeometry, SizeToFitKeepsTheOrigin) {
    auto v = std::make_shared<FixedSizeView>();
    v->setFrame({5, 6, 100, 100});
    v->sizeToFit();
    expectRect(v->frame(), 5, 6, 42, 17);
    auto plain = std::make_shared<View>(Rect{1, 2, 3, 4});
    plain->sizeToFit();
    expectRect(plain->frame(), 1, 2, 3, 4);
}

}  // namespace
