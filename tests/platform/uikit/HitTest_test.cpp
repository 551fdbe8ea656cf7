// Hit testing: front-to-back order, the views that are passed over, and points outside a
// superview's bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/uikit/View.h"

namespace {

using cg::Rect;
using ui::View;

struct Tree {
    std::shared_ptr<View> root = std::make_shared<View>(Rect{0, 0, 200, 200});
    std::shared_ptr<View> back = std::make_shared<View>(Rect{0, 0, 100, 100});
    std::shared_ptr<View> front = std::make_shared<View>(Rect{50, 50, 100, 100});
    Tree() {
        root->addSubview(back);
        root->addSubview(front);
    }
};

TEST(HitTest, FrontmostViewUnderThePointWins) {
    Tree t;
    EXPECT_EQ(t.root->hitTest({75, 75}, nullptr), t.front);
    EXPECT_EQ(t.root->hitTest({25, 25}, nullptr), t.back);
    EXPECT_EQ(t.root->hitTest({190, 10}, nullptr), t.root);
    EXPECT_EQ(t.root->hitTest({250, 10}, nullptr), nullptr);
    t.root->bringSubviewToFront(t.back);
    EXPECT_EQ(t.root->hitTest({75, 75}, nullptr), t.back);
}

TEST(HitTest, HiddenTransparentAndNonInteractiveViewsArePassedOver) {
    struct Case {
        const char* name;
        void (*apply)(View&);
        bool frontHit;
    };
    const Case cases[] = {
        {"visible", [](View&) {}, true},
        {"hidden", [](View& v) { v.setHidden(true); }, false},
        {"alpha below 0.01", [](View& v) { v.setAlpha(0.005); }, false},
        {"alpha 0.02", [](View& v) { v.setAlpha(0.02); }, true},
        {"interaction off", [](View& v) { v.setUserInteractionEnabled(false); }, false},
    };
    for (const auto& c : cases) {
        Tree t;
        auto inner = std::make_shared<View>(Rect{0, 0, 100, 100});
        t.front->addSubview(inner);
        c.apply(*t.front);
        // The whole subtree of a passed-over view goes with it; the point falls to the view behind.
        EXPECT_EQ(t.root->hitTest({75, 75}, nullptr), c.frontHit ? inner : t.back) << c.name;
    }
    Tree t;
    t.root->setUserInteractionEnabled(false);
    EXPECT_EQ(t.root->hitTest({75, 75}, nullptr), nullptr);
}

TEST(HitTest, PartsOfSubviewsOutsideTheirSuperviewAreNotHit) {
    for (bool clips : {false, true}) {
        auto root = std::make_shared<View>(Rect{0, 0, 200, 200});
        auto parent = std::make_shared<View>(Rect{0, 0, 50, 50});
        auto child = std::make_shared<View>(Rect{40, 40, 30, 30});
        root->addSubview(parent);
        parent->addSubview(child);
        parent->setClipsToBounds(clips);
        EXPECT_EQ(root->hitTest({45, 45}, nullptr), child) << clips;
        EXPECT_EQ(root->hitTest({60, 60}, nullptr), root) << clips;
    }
}

// A superview that answers for points around it (what scroll views without clipping do).
class WideTarget : public View {
public:
    using View::View;
    bool pointInside(cg::Point p, ui::Event*) override { return bounds().insetBy(-50, -50).contains(p); }
};

TEST(HitTest, OverriddenPointInsideReachesSubviewsOutsideTheBounds) {
    auto root = std::make_shared<View>(Rect{0, 0, 200, 200});
    auto parent = std::make_shared<WideTarget>(Rect{0, 0, 50, 50});
    auto child = std::make_shared<View>(Rect{40, 40, 30, 30});
    root->addSubview(parent);
    parent->addSubview(child);
    EXPECT_EQ(root->hitTest({60, 60}, nullptr), child);
    EXPECT_EQ(root->hitTest({90, 90}, nullptr), parent);
}

TEST(HitTest, TransformsAndBoundsOriginsAreFollowed) {
    auto root = std::make_shared<View>(Rect{0, 0, 200, 200});
    auto bar = std::make_shared<View>(Rect{0, 0, 100, 20});
    root->addSubview(bar);
    bar->setTransform(cg::AffineTransform::makeRotation(M_PI / 2));  // now upright, x 40...60
    EXPECT_EQ(root->hitTest({50, 50}, nullptr), bar);
    EXPECT_EQ(root->hitTest({90, 10}, nullptr), root);

    auto scroller = std::make_shared<View>(Rect{100, 100, 100, 100});
    auto content = std::make_shared<View>(Rect{0, 100, 100, 50});
    root->addSubview(scroller);
    scroller->addSubview(content);
    scroller->setBounds({0, 100, 100, 100});  // scrolled so that the content is at the top
    EXPECT_EQ(root->hitTest({150, 120}, nullptr), content);
    EXPECT_EQ(root->hitTest({150, 170}, nullptr), scroller);
}

}  // namespace

namespace {

// Plain layers: zPosition decides before sublayer order, and masksToBounds cuts off sublayers.
TEST(LayerHitTest, HighestZPositionFirstThenFrontToBack) {
    auto root = std::make_shared<ui::Layer>();
    root->setFrame({0, 0, 100, 100});
    auto low = std::make_shared<ui::Layer>(), high = std::make_shared<ui::Layer>(),
         last = std::make_shared<ui::Layer>();
    high->setFrame({10, 10, 50, 50});
    high->setZPosition(5);
    low->setFrame({10, 10, 50, 50});
    last->setFrame({40, 40, 80, 80});  // sticks out of root
    root->addSublayer(high);
    root->addSublayer(low);
    root->addSublayer(last);
    EXPECT_EQ(root->hitTest({20, 20}), high);
    EXPECT_EQ(root->hitTest({50, 50}), high);
    EXPECT_EQ(root->hitTest({70, 70}), last);
    EXPECT_EQ(root->hitTest({110, 110}), last);  // outside root, inside its sublayer
    root->setMasksToBounds(true);
    EXPECT_EQ(root->hitTest({110, 110}), nullptr);
    high->setHidden(true);
    EXPECT_EQ(root->hitTest({20, 20}), low);
    EXPECT_EQ(root->hitTest({95, 5}), root);
}

}  // namespace
