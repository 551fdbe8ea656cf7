// A window rendered to pixels: a navigation controller with a title over a coloured screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

class WindowSnapshotTest : public testsupport::ControllerTest {};

int darkPixelsIn(const ui::Image& image, const cg::Rect& r) {
    int n = 0;
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) {
            cg::Pixel p = image.pixelAt(x, y);
            if (p.a > 200 && p.r < 100 && p.g < 100 && p.b < 100) ++n;
        }
    }
    return n;
}

TEST_F(WindowSnapshotTest, NavigationControllerWithTitleIsDrawnInTheBarAndTheContentBelow) {
    const cg::Pixel background{200, 225, 255, 255};
    auto content = make("Documents");
    content->setEdgesForExtendedLayout(ui::RectEdge::None);
    content->view()->setBackgroundColor(ui::Color::rgb255(background.r, background.g, background.b));
    auto nav = std::make_shared<ui::NavigationController>(content);
    show(nav);

    cg::Rect bar = nav->navigationBar()->frame();
    ASSERT_GT(bar.height(), 0);
    EXPECT_EQ(content->view()->frame().minY(), bar.maxY())
        << "no extended layout: the content starts under the bar";

    testsupport::TempDir dir;
    auto path = (dir / "navigation.png").string();
    ASSERT_TRUE(window->writePNG(path));
    ASSERT_TRUE(std::filesystem::exists(path));
    auto image = ui::Image::fromFile(path);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->pixelWidth(), 1024);
    ASSERT_EQ(image->pixelHeight(), 768);

    // The title's ink sits in the middle of the bar, and nowhere near its left end.
    cg::Rect titleArea{bar.midX() - 120, bar.minY() + 4, 240, bar.height() - 8};
    EXPECT_GT(darkPixelsIn(*image, titleArea), 30);
    EXPECT_EQ(darkPixelsIn(*image, {bar.minX() + 100, bar.minY() + 4, 200, bar.height() - 8}), 0);
    // The content's colour everywhere below the bar.
    for (cg::Point p : {cg::Point{5, bar.maxY() + 2}, cg::Point{512, 400}, cg::Point{1020, 765}}) {
        EXPECT_TRUE(image->pixelAt(static_cast<int>(p.x), static_cast<int>(p.y)).near(background, 2)) << p;
    }
    EXPECT_FALSE(image->pixelAt(512, static_cast<int>(bar.midY())).near(background, 2));
}

}  // namespace
