// The test input driver places a gesture's path on screen when the fingers come down, so a
// scroll view that follows the finger does not carry the rest of the path along with it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/platform/uikit_scrolling/ScrollingFixture.h"

namespace {

class ZoomTarget : public ui::ScrollViewDelegate {
public:
    std::shared_ptr<ui::View> view;
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override { return view; }
};

class DragPathTest : public uitest::ScrollingTest {};

TEST_F(DragPathTest, DragOnAScrollViewMovesItByThePathLength) {
    struct Case {
        cg::Point start;
        cg::Point from, to;  // in the scroll view's coordinates at touch-down
        cg::Point expected;
    };
    const Case cases[] = {
        {{0, 0}, {200, 250}, {200, 50}, {0, 200}},
        {{0, 500}, {200, 50}, {200, 250}, {0, 300}},
        {{300, 0}, {100, 150}, {350, 150}, {50, 0}},
    };
    for (const auto& c : cases) {
        auto sv = std::make_shared<ui::ScrollView>(cg::Rect{100, 100, 400, 300});
        sv->setContentSize({1200, 2000});
        sv->setDirectionalLockEnabled(true);
        root->addSubview(sv);
        sv->setContentOffset(c.start);
        const cg::Point o = sv->contentOffset();
        // Held still at the end, so that nothing decelerates afterwards.
        const cg::Point from{o.x + c.from.x, o.y + c.from.y}, to{o.x + c.to.x, o.y + c.to.y};
        ui::TestInput::drag(sv, {from, {(from.x + to.x) / 2, (from.y + to.y) / 2}, to, to}, 0.3);
        settle();
        EXPECT_EQ(sv->contentOffset(), c.expected) << "from " << c.from << " to " << c.to;
        sv->removeFromSuperview();
    }
}

TEST_F(DragPathTest, PinchOnAZoomedScrollViewKeepsItsFingersOnScreen) {
    auto sv = std::make_shared<ui::ScrollView>(cg::Rect{100, 100, 400, 300});
    auto zoom = std::make_shared<ZoomTarget>();
    zoom->view = std::make_shared<ui::View>(cg::Rect{0, 0, 400, 300});
    sv->addSubview(zoom->view);
    sv->setContentSize({400, 300});
    sv->setDelegate(zoom);
    sv->setMinimumZoomScale(1);
    sv->setMaximumZoomScale(4);
    root->addSubview(sv);
    sv->setZoomScale(2);
    sv->setContentOffset({200, 150});  // the middle of the content in the middle of the view
    // The content point under the middle of the view stays there while the fingers spread.
    const cg::Point middle =
        sv->convertPointToView({sv->contentOffset().x + 200, sv->contentOffset().y + 150}, zoom->view.get());
    ui::TestInput::pinch(sv, 100, 200, 5, 0.2);
    settle();
    EXPECT_NEAR(sv->zoomScale(), 4.0, 1e-6);
    const cg::Point now =
        sv->convertPointToView({sv->contentOffset().x + 200, sv->contentOffset().y + 150}, zoom->view.get());
    EXPECT_NEAR(now.x, middle.x, 0.5);
    EXPECT_NEAR(now.y, middle.y, 0.5);
}

}  // namespace
