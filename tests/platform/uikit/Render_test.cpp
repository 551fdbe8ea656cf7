// Rendering a view tree, checked by its pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/GradientLayer.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/View.h"
#include "tests/support/TempDir.h"

namespace {

using cg::Pixel;
using cg::Rect;
using ui::Color;
using ui::View;

const Pixel kWhite{255, 255, 255, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlue{0, 0, 255, 255};

std::shared_ptr<View> colored(const Rect& frame, const Color& c) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(c);
    return v;
}

// A white root with: a red rounded panel with a blue border that clips a green child; a
// half-transparent black square; and a half-transparent group whose opaque child overlaps it.
struct SmallTree {
    std::shared_ptr<View> root = colored({0, 0, 60, 40}, Color::white());
    std::shared_ptr<View> panel = colored({5, 5, 30, 30}, Color::rgba(1, 0, 0));
    std::shared_ptr<View> clipped = colored({15, 5, 30, 20}, Color::rgba(0, 1, 0));
    std::shared_ptr<View> shade = colored({0, 36, 4, 4}, Color::black());
    std::shared_ptr<View> group = colored({40, 0, 20, 20}, Color::black());
    std::shared_ptr<View> groupChild = colored({0, 0, 10, 20}, Color::black());

    SmallTree() {
        root->addSubview(panel);
        panel->layer()->setCornerRadius(10);
        panel->layer()->setBorderWidth(2);
        panel->layer()->setBorderColor(Color::rgba(0, 0, 1));
        panel->setClipsToBounds(true);
        panel->addSubview(clipped);
        root->addSubview(shade);
        shade->setAlpha(0.5);
        root->addSubview(group);
        group->setAlpha(0.5);
        group->addSubview(groupChild);
    }
};

TEST(Render, SmallTreeByItsPixels) {
    SmallTree t;
    auto ctx = cg::Context::makeImage({60, 40}, 1.0);
    ui::renderView(*t.root, *ctx);
    struct Probe {
        int x, y;
        Pixel expected;
        const char* what;
    };
    const Probe probes[] = {
        {15, 15, kRed, "panel background"},
        {6, 6, kWhite, "cut-off rounded corner"},
        {5, 20, kBlue, "left border"},
        {27, 20, kGreen, "child inside the panel"},
        {34, 20, kBlue, "border drawn over the child"},
        {37, 20, kWhite, "child clipped at the panel's edge"},
        {20, 34, kBlue, "bottom border"},
        {1, 37, Pixel{128, 128, 128, 255}, "half-transparent square over white"},
        {42, 10, Pixel{128, 128, 128, 255}, "group: overlap blended once"},
        {55, 10, Pixel{128, 128, 128, 255}, "group: background alone"},
        {45, 30, kWhite, "below the group"},
    };
    for (const auto& p : probes) {
        EXPECT_TRUE(ctx->pixelAt(p.x, p.y).near(p.expected, 3))
            << p.what << " at " << p.x << "," << p.y << ": " << ctx->pixelAt(p.x, p.y);
    }
}

TEST(Render, HiddenViewsAndTransformsAreFollowed) {
    auto root = colored({0, 0, 40, 40}, Color::white());
    auto bar = colored({5, 17, 30, 6}, Color::rgba(0, 0, 1));
    auto hidden = colored({0, 0, 40, 40}, Color::rgba(1, 0, 0));
    root->addSubview(bar);
    root->addSubview(hidden);
    hidden->setHidden(true);
    bar->setTransform(cg::AffineTransform::makeRotation(M_PI / 2));  // upright: x 17...23, y 5...35
    auto ctx = cg::Context::makeImage({40, 40}, 1.0);
    ui::renderView(*root, *ctx);
    EXPECT_TRUE(ctx->pixelAt(20, 8).near(kBlue)) << ctx->pixelAt(20, 8);
    EXPECT_TRUE(ctx->pixelAt(20, 31).near(kBlue)) << ctx->pixelAt(20, 31);
    EXPECT_TRUE(ctx->pixelAt(8, 20).near(kWhite)) << ctx->pixelAt(8, 20);
}

TEST(Render, ShadowFallsByItsOffsetAndGradientLayersBlend) {
    auto root = colored({0, 0, 40, 40}, Color::white());
    auto card = colored({10, 5, 20, 10}, Color::white());
    card->layer()->setShadowOpacity(1);
    card->layer()->setShadowRadius(0);
    card->layer()->setShadowOffset({0, 4});
    root->addSubview(card);
    auto strip = std::make_shared<View>(Rect{0, 20, 10, 20});
    auto gradient = std::make_shared<ui::GradientLayer>();
    gradient->setFrame({0, 0, 10, 20});
    gradient->setColors({Color::rgba(1, 0, 0), Color::rgba(0, 0, 1)});
    strip->layer()->addSublayer(gradient);
    root->addSubview(strip);

    auto ctx = cg::Context::makeImage({40, 40}, 1.0);
    ui::renderView(*root, *ctx);
    EXPECT_TRUE(ctx->pixelAt(20, 10).near(kWhite)) << "the card itself";
    EXPECT_LT(ctx->pixelAt(20, 17).r, 60) << "shadow below the card " << ctx->pixelAt(20, 17);
    EXPECT_TRUE(ctx->pixelAt(20, 3).near(kWhite)) << "nothing above " << ctx->pixelAt(20, 3);
    Pixel top = ctx->pixelAt(5, 20), bottom = ctx->pixelAt(5, 39);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(top.b, 60);
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.r, 60);
}

TEST(Render, PngAndSnapshotHaveThePixelSizeOfTheScale) {
    SmallTree t;
    testsupport::TempDir dir;
    std::string path = (dir / "tree.png").string();
    ASSERT_TRUE(ui::renderToPng(*t.root, path, 2.0));
    auto png = cg::Bitmap::readFile(path);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->width(), 120);
    EXPECT_EQ(png->height(), 80);
    EXPECT_TRUE(png->pixelAt(30, 30).near(kRed, 3)) << png->pixelAt(30, 30);

    auto snapshot = t.panel->snapshotImage();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->pixelWidth(), 30);
    EXPECT_TRUE(snapshot->pixelAt(10, 10).near(kRed, 3)) << snapshot->pixelAt(10, 10);
    EXPECT_EQ(snapshot->pixelAt(0, 0).a, 0) << "outside the rounded corner";
}

// drawRect draws in the view's bounds space and is clipped to the bounds.
class Cross : public View {
public:
    using View::View;
    int draws = 0;
    void drawRect(cg::Context& ctx, const Rect&) override {
        ++draws;
        ctx.setFillColor(Color::rgba(0, 1, 0));
        ctx.fillRect({-10, 4, 40, 2});  // wider than the view
    }
};

TEST(Render, DrawRectIsClippedToTheViewAndBoundsOriginShiftsContent) {
    auto root = colored({0, 0, 40, 20}, Color::white());
    auto cross = std::make_shared<Cross>(Rect{10, 0, 20, 20});
    root->addSubview(cross);
    cross->setNeedsDisplay();
    auto ctx = cg::Context::makeImage({40, 20}, 1.0);
    ui::renderView(*root, *ctx);
    EXPECT_EQ(cross->draws, 1);
    EXPECT_FALSE(cross->needsDisplay());
    EXPECT_TRUE(ctx->pixelAt(15, 5).near(kGreen)) << ctx->pixelAt(15, 5);
    EXPECT_TRUE(ctx->pixelAt(5, 5).near(kWhite)) << "clipped on the left " << ctx->pixelAt(5, 5);
    EXPECT_TRUE(ctx->pixelAt(35, 5).near(kWhite)) << "clipped on the right " << ctx->pixelAt(35, 5);

    cross->setBounds({0, -10, 20, 20});  // content moves down by 10
    auto ctx2 = cg::Context::makeImage({40, 20}, 1.0);
    ui::renderView(*root, *ctx2);
    EXPECT_TRUE(ctx2->pixelAt(15, 15).near(kGreen)) << ctx2->pixelAt(15, 15);
    EXPECT_TRUE(ctx2->pixelAt(15, 5).near(kWhite)) << ctx2->pixelAt(15, 5);
}

}  // namespace

namespace {

// Contents images are placed by gravity; a view's content mode names the edges the y-down way.
TEST(Render, ContentsImageFollowsGravityAndContentMode) {
    auto red = ui::Image::render({4, 4}, 1.0, true, [](cg::Context& ctx) {
        ctx.setFillColor(Color::rgba(1, 0, 0));
        ctx.fillRect({0, 0, 4, 4});
    });
    struct Case {
        ui::ViewContentMode mode;
        int x, y;    // a pixel the image must cover
        int ox, oy;  // a pixel it must not
    };
    const Case cases[] = {
        {ui::ViewContentMode::Left, 1, 10, 18, 10},        {ui::ViewContentMode::Right, 18, 10, 1, 10},
        {ui::ViewContentMode::Top, 10, 1, 10, 18},         {ui::ViewContentMode::BottomRight, 18, 18, 1, 1},
        {ui::ViewContentMode::ScaleToFill, 1, 18, -1, -1},
    };
    for (const auto& c : cases) {
        auto v = colored({0, 0, 20, 20}, Color::white());
        v->layer()->setContents(red);
        v->setContentMode(c.mode);
        auto ctx = cg::Context::makeImage({20, 20}, 1.0);
        ui::renderView(*v, *ctx);
        EXPECT_TRUE(ctx->pixelAt(c.x, c.y).near(kRed)) << static_cast<int>(c.mode);
        if (c.ox >= 0) {
            EXPECT_TRUE(ctx->pixelAt(c.ox, c.oy).near(kWhite)) << static_cast<int>(c.mode);
        }
    }
    auto layer = std::make_shared<ui::Layer>();
    layer->setFrame({0, 0, 20, 20});
    layer->setContents(red);
    layer->setContentsGravity(ui::ContentsGravity::Top);  // the layer's y-up name: the bottom edge
    auto ctx = cg::Context::makeImage({20, 20}, 1.0);
    layer->renderInContext(*ctx);
    EXPECT_TRUE(ctx->pixelAt(10, 18).near(kRed));
    EXPECT_EQ(ctx->pixelAt(10, 1).a, 0);
}

}  // namespace
