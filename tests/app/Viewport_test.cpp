// The screen's place in a window of any size.
#include "app/Viewport.h"

#include <gtest/gtest.h>

namespace {

using host::Viewport;

// Checks Viewport as plain arithmetic, with no window open: first the scale and placement worked
// out from a window size, then the conversions between window pixels and screen points that rest
// on them.
TEST(ViewportTest, FitsTheScreenUniformlyAndCentresIt) {
    struct Case {
        int w, h;
        double scale;
        // In window pixels. For 512x1000 the width limits the scale to 512/1024 = 0.5, so the
        // height is 384 and half of the 616 left over puts the top at 308.
        cg::Rect destination;
    } cases[] = {
        {1024, 768, 1.0, {0, 0, 1024, 768}},
        {2048, 1536, 2.0, {0, 0, 2048, 1536}},
        {2048, 768, 1.0, {512, 0, 1024, 768}},   // wide: black left and right
        {512, 1000, 0.5, {0, 308, 512, 384}},    // tall: black above and below
        {0, 0, 0.0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Viewport v(c.w, c.h);
        EXPECT_DOUBLE_EQ(v.scale(), c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(v.destination(), c.destination) << c.w << "x" << c.h;
    }
}

TEST(ViewportTest, MapsWindowPixelsToScreenPointsAndBack) {
    Viewport v(2048, 768);  // screen at x 512, scale 1
    EXPECT_EQ(v.toScreen(512, 0), (cg::Point{0, 0}));
    EXPECT_EQ(v.toScreen(1000, 300), (cg::Point{488, 300}));
    EXPECT_FALSE(v.toScreen(100, 300)) << "the margin is not the screen";
    // The screen covers x from 512 up to but not including 512 + 1024 = 1536.
    EXPECT_FALSE(v.toScreen(1536, 300)) << "the right edge is outside";
    EXPECT_EQ(v.toWindow({488, 300}), (cg::Point{1000, 300}));
    // Clamping gives a point even in the margin: x 100 lies left of 512 and y -5 above the top, so
    // both become 0.
    EXPECT_EQ(v.toScreenClamped(100, -5), (cg::Point{0, 0}));

    Viewport half(512, 384);
    auto p = half.toScreen(256, 192);
    // Stops the test here if there is no point, since the next lines dereference it.
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (cg::Point{512, 384}));
    EXPECT_EQ(half.toWindow(*p), (cg::Point{256, 192}));
    EXPECT_FALSE(Viewport(0, 0).toScreen(0, 0));
}

}  // namespace
