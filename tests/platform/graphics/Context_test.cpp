#include "platform/graphics/Context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "tests/support/TempDir.h"

namespace {

using cg::Context;
using cg::Pixel;
using cg::Point;
using cg::Rect;
using cg::Size;
using ui::Color;

const Pixel kClear{0, 0, 0, 0};
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kWhite{255, 255, 255, 255};
const Pixel kBlack{0, 0, 0, 255};

// A 2x2 bitmap: red, green on top; blue, white below.
cg::BitmapRef quadrants() {
    auto b = std::make_shared<cg::Bitmap>(2, 2, cg::PixelFormat::ARGB32);
    b->setPixel(0, 0, kRed);
    b->setPixel(1, 0, kGreen);
    b->setPixel(0, 1, kBlue);
    b->setPixel(1, 1, kWhite);
    return b;
}

TEST(ContextTest, FilledRectCoversExactlyItsPixelsAtEveryScale) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto ctx = Context::makeImage(Size(20, 10), scale);
        ASSERT_EQ(ctx->pixelWidth(), static_cast<int>(20 * scale));
        ASSERT_EQ(ctx->pixelHeight(), static_cast<int>(10 * scale));
        ctx->setFillColor(Color::red());
        ctx->fillRect(Rect(5, 2, 10, 6));
        const int s = static_cast<int>(scale);
        EXPECT_EQ(ctx->pixelAt(5 * s, 2 * s), kRed);
        EXPECT_EQ(ctx->pixelAt(15 * s - 1, 8 * s - 1), kRed);
        EXPECT_EQ(ctx->pixelAt(5 * s - 1, 5 * s), kClear);
        EXPECT_EQ(ctx->pixelAt(15 * s, 5 * s), kClear);
        EXPECT_EQ(ctx->pixelAt(10 * s, 8 * s), kClear);
        EXPECT_EQ(ctx->pixelAtPoint(Point(10, 5)), kRed);
    }
}

TEST(ContextTest, OpaqueImageContextStartsBlack) {
    auto ctx = Context::makeImage(Size(4, 4), 1, true);
    EXPECT_EQ(ctx->pixelAt(1, 1), kBlack);
    EXPECT_EQ(ctx->makeBitmapImage()->format(), cg::PixelFormat::RGB24);
}

TEST(ContextTest, StrokedLinesWidthsCapsAndDashes) {
    auto ctx = Context::makeImage(Size(40, 20));
    ctx->setStrokeColor(Color::blue());
    ctx->setLineWidth(2);
    ctx->beginPath();
    ctx->moveTo(10, 5);
    ctx->addLineTo(30, 5);
    ctx->strokePath();
    // Two pixels high, centred on y = 5; butt caps end at the end points.
    EXPECT_EQ(ctx->pixelAt(20, 4), kBlue);
    EXPECT_EQ(ctx->pixelAt(20, 5), kBlue);
    EXPECT_EQ(ctx->pixelAt(20, 3), kClear);
    EXPECT_EQ(ctx->pixelAt(20, 6), kClear);
    EXPECT_EQ(ctx->pixelAt(9, 5), kClear);
    EXPECT_EQ(ctx->pixelAt(30, 5), kClear);
    EXPECT_TRUE(ctx->isPathEmpty());  // stroking consumed the path

    // Square caps reach half the width beyond the ends.
    ctx->setLineCap(cg::LineCap::Square);
    ctx->setLineWidth(4);
    ctx->strokeLineSegments({Point(10, 15), Point(30, 15)});
    EXPECT_EQ(ctx->pixelAt(8, 15), kBlue);
    EXPECT_EQ(ctx->pixelAt(31, 15), kBlue);
    EXPECT_EQ(ctx->pixelAt(7, 15), kClear);

    // A dash of 4 on, 4 off.
    auto dashed = Context::makeImage(Size(40, 4));
    dashed->setStrokeColor(Color::black());
    dashed->setLineWidth(2);
    dashed->setLineDash(0, {4, 4});
    dashed->strokeLineSegments({Point(0, 2), Point(40, 2)});
    EXPECT_EQ(dashed->pixelAt(1, 2), kBlack);
    EXPECT_EQ(dashed->pixelAt(5, 2), kClear);
    EXPECT_EQ(dashed->pixelAt(9, 2), kBlack);
}

TEST(ContextTest, ClipNarrowsUntilRestore) {
    auto ctx = Context::makeImage(Size(20, 20));
    ctx->save();
    ctx->clipToRect(Rect(5, 5, 5, 5));
    ctx->clipToRect(Rect(7, 0, 20, 20));  // clips intersect
    EXPECT_EQ(ctx->clipBoundingBox(), Rect(7, 5, 3, 5));
    ctx->setFillColor(Color::green());
    ctx->fillRect(Rect(0, 0, 20, 20));
    ctx->restore();
    EXPECT_EQ(ctx->pixelAt(8, 6), kGreen);
    EXPECT_EQ(ctx->pixelAt(6, 6), kClear);
    EXPECT_EQ(ctx->pixelAt(8, 12), kClear);
    // After restore the whole context is open again, and the fill colour is back to black.
    EXPECT_EQ(ctx->fillColor(), Color::black());
    ctx->fillRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(ctx->pixelAt(0, 0), kBlack);
    EXPECT_EQ(ctx->saveDepth(), 0);

    // Clipping to the null rectangle leaves nothing to draw in, until restore.
    ctx->save();
    ctx->clipToRect(Rect::null());
    ctx->fillRect(Rect(10, 10, 5, 5));
    EXPECT_EQ(ctx->pixelAt(12, 12), kClear);
    ctx->restore();
    ctx->fillRect(Rect(10, 10, 5, 5));
    EXPECT_EQ(ctx->pixelAt(12, 12), kBlack);
}

TEST(ContextTest, ClipToAPathAndEvenOddFill) {
    auto ctx = Context::makeImage(Size(30, 30));
    ctx->setFillColor(Color::red());
    // Two nested squares: non-zero fills the hole, even-odd leaves it.
    ctx->addRect(Rect(0, 0, 30, 30));
    ctx->addRect(Rect(10, 10, 10, 10));
    ctx->eoFillPath();
    EXPECT_EQ(ctx->pixelAt(5, 5), kRed);
    EXPECT_EQ(ctx->pixelAt(15, 15), kClear);

    auto ctx2 = Context::makeImage(Size(30, 30));
    ctx2->addEllipseInRect(Rect(0, 0, 30, 30));
    ctx2->clip();
    ctx2->setFillColor(Color::blue());
    ctx2->fillRect(Rect(0, 0, 30, 30));
    EXPECT_EQ(ctx2->pixelAt(15, 15), kBlue);
    EXPECT_EQ(ctx2->pixelAt(1, 1), kClear);  // the corner is outside the circle
}

TEST(ContextTest, TransformsMoveDrawingAndRestore) {
    auto ctx = Context::makeImage(Size(40, 40));
    ctx->save();
    ctx->translate(20, 20);
    ctx->rotate(M_PI / 2);  // +x now points down
    ctx->setFillColor(Color::red());
    ctx->fillRect(Rect(0, 0, 10, 2));
    EXPECT_EQ(ctx->userToDevice(Point(10, 0)), Point(20, 30));
    ctx->restore();
    EXPECT_EQ(ctx->pixelAt(19, 25), kRed);  // x in [18, 20), y in [20, 30)
    EXPECT_EQ(ctx->pixelAt(25, 21), kClear);
    EXPECT_TRUE(ctx->ctm().isIdentity());
}

TEST(ContextTest, RawBitmapContextHasItsOriginAtTheBottomLeft) {
    auto ctx = Context::makeBitmap(20, 20);
    ctx->setFillColor(Color::red());
    ctx->fillRect(Rect(0, 0, 5, 5));
    EXPECT_EQ(ctx->pixelAt(0, 19), kRed);
    EXPECT_EQ(ctx->pixelAt(0, 0), kClear);
    EXPECT_EQ(ctx->ctm(), cg::AffineTransform(1, 0, 0, -1, 0, 20));

    // A grey bitmap context gives a grey image.
    auto grey = Context::makeBitmap(4, 4, cg::PixelFormat::Gray8);
    grey->setFillColor(Color::white(0.5));
    grey->fillRect(Rect(0, 0, 4, 4));
    auto img = grey->makeBitmapImage();
    EXPECT_EQ(img->format(), cg::PixelFormat::Gray8);
    EXPECT_TRUE(img->pixelAt(2, 2).near({128, 128, 128, 255}, 1)) << img->pixelAt(2, 2);
}

TEST(ContextTest, AContextOverABitmapDrawsIntoItsPixelsAsANewBitmapContextWould) {
    // The same drawing (bottom-left origin, a half-transparent blend, an image) through a new
    // raw bitmap context and through one over a bitmap: the bitmap's own pixels hold the very
    // bytes the new context's image would.
    auto draw = [](Context& ctx) {
        ctx.setFillColor(Color::red());
        ctx.fillRect(Rect(0, 0, 5, 5));
        ctx.setAlpha(0.5);
        ctx.setFillColor(Color::blue());
        ctx.fillRect(Rect(3, 3, 10, 6));
        ctx.setAlpha(1);
        ctx.drawImage(Rect(12, 12, 6, 6), quadrants());
    };
    for (auto format : {cg::PixelFormat::ARGB32, cg::PixelFormat::RGB24, cg::PixelFormat::Alpha8}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto fresh = Context::makeBitmap(20, 20, format);
        draw(*fresh);
        const cg::BitmapRef expected = fresh->makeBitmapImage();

        cg::Bitmap target(20, 20, format);
        const std::uint8_t* pixels = target.data();
        auto ctx = cg::drawingInto(target);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->ctm(), cg::AffineTransform(1, 0, 0, -1, 0, 20));
        draw(*ctx);
        ctx.reset();
        EXPECT_EQ(target.data(), pixels);
        ASSERT_EQ(target.stride(), expected->stride());
        EXPECT_EQ(std::memcmp(target.data(), expected->data(), static_cast<std::size_t>(target.stride()) * 20), 0);
        const Pixel inked = format == cg::PixelFormat::Alpha8 ? Pixel{0, 0, 0, 255} : kRed;
        EXPECT_EQ(target.pixelAt(0, 19), inked);
    }
    // Grey bitmaps are held as alpha and cannot be drawn into as grey.
    cg::Bitmap grey(4, 4, cg::PixelFormat::Gray8);
    EXPECT_EQ(cg::drawingInto(grey), nullptr);
}

TEST(ContextTest, LinearGradientEndsAndExtension) {
    const cg::Gradient g({Color::red(), Color::blue()});
    struct Case {
        unsigned options;
        bool paintsBefore, paintsAfter;
    } cases[] = {
        {0, false, false},
        {cg::GradientDrawsBeforeStartLocation, true, false},
        {cg::GradientDrawsAfterEndLocation, false, true},
        {cg::GradientDrawsBeforeStartLocation | cg::GradientDrawsAfterEndLocation, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        auto ctx = Context::makeImage(Size(100, 4));
        ctx->drawLinearGradient(g, Point(20, 0), Point(80, 0), c.options);
        EXPECT_TRUE(ctx->pixelAt(20, 2).near(kRed, 6)) << ctx->pixelAt(20, 2);
        EXPECT_TRUE(ctx->pixelAt(79, 2).near(kBlue, 6)) << ctx->pixelAt(79, 2);
        const Pixel mid = ctx->pixelAt(50, 2);
        EXPECT_NEAR(mid.r, 128, 6);
        EXPECT_NEAR(mid.b, 128, 6);
        EXPECT_EQ(ctx->pixelAt(5, 2) == kRed, c.paintsBefore) << ctx->pixelAt(5, 2);
        EXPECT_EQ(ctx->pixelAt(5, 2) == kClear, !c.paintsBefore);
        EXPECT_EQ(ctx->pixelAt(95, 2) == kBlue, c.paintsAfter) << ctx->pixelAt(95, 2);
        EXPECT_EQ(ctx->pixelAt(95, 2) == kClear, !c.paintsAfter);
    }
}

TEST(ContextTest, RadialGradientFromCentreToRim) {
    auto ctx = Context::makeImage(Size(41, 41));
    ctx->drawRadialGradient(cg::Gradient({Color::white(), Color::black()}), Point(20.5, 20.5), 0,
                            Point(20.5, 20.5), 20, cg::GradientDrawsAfterEndLocation);
    EXPECT_GT(ctx->pixelAt(20, 20).r, 240);
    EXPECT_LT(ctx->pixelAt(20, 1).r, 20);
    EXPECT_EQ(ctx->pixelAt(0, 0), kBlack);  // padded beyond the rim
}

TEST(ContextTest, ImagesDrawScaledAndTheirRowsFollowThePlatformRule) {
    auto ctx = Context::makeImage(Size(20, 20));
    ctx->setInterpolationQuality(cg::InterpolationQuality::None);
    // Upright: the top row of the bitmap at the top in a y-down space.
    ctx->drawImageUpright(Rect(0, 0, 20, 20), quadrants());
    EXPECT_EQ(ctx->pixelAt(2, 2), kRed);
    EXPECT_EQ(ctx->pixelAt(17, 2), kGreen);
    EXPECT_EQ(ctx->pixelAt(2, 17), kBlue);
    EXPECT_EQ(ctx->pixelAt(17, 17), kWhite);

    // The platform rule: drawn upside down in a y-down space ...
    ctx->drawImage(Rect(0, 0, 20, 20), quadrants());
    EXPECT_EQ(ctx->pixelAt(2, 2), kBlue);
    EXPECT_EQ(ctx->pixelAt(2, 17), kRed);
    // ... and upright in a raw (y-up) bitmap context.
    auto raw = Context::makeBitmap(20, 20);
    raw->setInterpolationQuality(cg::InterpolationQuality::None);
    raw->drawImage(Rect(0, 0, 20, 20), quadrants());
    EXPECT_EQ(raw->pixelAt(2, 2), kRed);
    EXPECT_EQ(raw->pixelAt(17, 17), kWhite);

    // A part of an image, and tiling.
    auto part = Context::makeImage(Size(10, 10));
    part->drawImageUprightPart(Rect(0, 0, 10, 10), quadrants(), Rect(1, 0, 1, 1));
    EXPECT_EQ(part->pixelAt(5, 5), kGreen);
    auto tiles = Context::makeImage(Size(8, 8));
    tiles->setInterpolationQuality(cg::InterpolationQuality::None);
    tiles->drawTiledImage(Rect(0, 0, 2, 2), quadrants());
    EXPECT_EQ(tiles->pixelAt(4, 4), tiles->pixelAt(0, 0));
    EXPECT_EQ(tiles->pixelAt(5, 4), tiles->pixelAt(1, 0));
    EXPECT_NE(tiles->pixelAt(0, 0), tiles->pixelAt(1, 0));
}

TEST(ContextTest, AlphaAndBlendModes) {
    auto ctx = Context::makeImage(Size(10, 10), 1, true);
    ctx->setFillColor(Color::white());
    ctx->fillRect(Rect(0, 0, 10, 10));
    ctx->setAlpha(0.5);
    ctx->setFillColor(Color::black());
    ctx->fillRect(Rect(0, 0, 5, 10));
    EXPECT_TRUE(ctx->pixelAt(2, 2).near({128, 128, 128, 255}, 2)) << ctx->pixelAt(2, 2);
    ctx->setAlpha(1);
    ctx->setBlendMode(cg::BlendMode::Multiply);
    ctx->setFillColor(Color::rgba(1, 0, 0, 1));
    ctx->fillRect(Rect(5, 0, 5, 10));
    EXPECT_EQ(ctx->pixelAt(7, 2), kRed);  // white x red

    auto clear = Context::makeImage(Size(4, 4));
    clear->setFillColor(Color::green());
    clear->fillRect(Rect(0, 0, 4, 4));
    clear->clearRect(Rect(0, 0, 2, 4));
    EXPECT_EQ(clear->pixelAt(1, 1), kClear);
    EXPECT_EQ(clear->pixelAt(3, 1), kGreen);
}

TEST(ContextTest, MaskClipsByGreyOrAlpha) {
    // A grey mask: black left half, white right half.
    auto mask = std::make_shared<cg::Bitmap>(2, 1, cg::PixelFormat::Gray8);
    mask->setPixel(0, 0, kBlack);
    mask->setPixel(1, 0, kWhite);
    auto ctx = Context::makeImage(Size(20, 10));
    ctx->save();
    ctx->setInterpolationQuality(cg::InterpolationQuality::None);
    ctx->clipToMaskUpright(Rect(0, 0, 20, 10), mask);
    ctx->setFillColor(Color::red());
    ctx->fillRect(Rect(0, 0, 20, 10));
    ctx->restore();
    EXPECT_EQ(ctx->pixelAt(2, 5).a, 0);
    EXPECT_EQ(ctx->pixelAt(17, 5), kRed);

    // An alpha mask works by its alpha; the mask stays where it was set when the transform changes.
    auto alphaMask = std::make_shared<cg::Bitmap>(1, 2, cg::PixelFormat::ARGB32);
    alphaMask->setPixel(0, 0, {0, 0, 0, 255});
    alphaMask->setPixel(0, 1, {0, 0, 0, 0});
    auto ctx2 = Context::makeImage(Size(10, 20));
    ctx2->clipToMaskUpright(Rect(0, 0, 10, 20), alphaMask);
    ctx2->translate(0, 10);
    ctx2->setFillColor(Color::blue());
    ctx2->fillRect(Rect(0, -10, 10, 20));
    EXPECT_EQ(ctx2->pixelAt(5, 2), kBlue);
    EXPECT_EQ(ctx2->pixelAt(5, 18).a, 0);

    // The platform's rule puts the mask's top row at maxY.
    auto ctx3 = Context::makeImage(Size(10, 20));
    ctx3->clipToMask(Rect(0, 0, 10, 20), alphaMask);
    ctx3->setFillColor(Color::blue());
    ctx3->fillRect(Rect(0, 0, 10, 20));
    EXPECT_EQ(ctx3->pixelAt(5, 2).a, 0);
    EXPECT_EQ(ctx3->pixelAt(5, 18), kBlue);
}

TEST(ContextTest, ShadowFallsAtItsOffset) {
    auto ctx = Context::makeImage(Size(30, 30));
    ctx->setShadow(Size(5, 5), 0, Color::black());
    ctx->setFillColor(Color::red());
    ctx->fillRect(Rect(5, 5, 10, 10));
    EXPECT_EQ(ctx->pixelAt(7, 7), kRed);
    EXPECT_EQ(ctx->pixelAt(17, 17), kBlack);  // shadow only
    EXPECT_EQ(ctx->pixelAt(22, 22), kClear);
    ctx->setShadowNone();
    ctx->fillRect(Rect(20, 0, 5, 5));
    EXPECT_EQ(ctx->pixelAt(26, 6), kClear);

    // A blurred shadow fades out instead of stopping.
    auto soft = Context::makeImage(Size(60, 30));
    soft->setShadow(Size(0, 0), 6, Color::black());
    soft->setFillColor(Color::white());
    soft->fillRect(Rect(20, 5, 20, 20));
    const int a1 = soft->pixelAt(18, 15).a, a2 = soft->pixelAt(14, 15).a;
    EXPECT_GT(a1, a2);
    EXPECT_GT(a2, 0);
}

TEST(ContextTest, ArcsRoundedRectsAndTangentArcs) {
    auto ctx = Context::makeImage(Size(40, 40));
    // A half-disc below the centre: in a y-down space, decreasing angles run under... no: the
    // platform's clockwise runs toward decreasing angles, so 0 -> pi clockwise passes through -pi/2 (above).
    ctx->moveTo(20, 20);
    ctx->addArc(20, 20, 10, 0, M_PI, true);
    ctx->closePath();
    ctx->setFillColor(Color::red());
    ctx->fillPath();
    EXPECT_EQ(ctx->pixelAt(20, 14), kRed);
    EXPECT_EQ(ctx->pixelAt(20, 26), kClear);

    cg::Path screen;
    screen.moveTo({20, 20});
    screen.addArcScreen({20, 20}, 10, 0, M_PI, true);  // clockwise on screen: through the bottom
    screen.close();
    EXPECT_TRUE(screen.contains({20, 26}));
    EXPECT_FALSE(screen.contains({20, 14}));

    const cg::Path rounded = cg::Path::roundedRect(Rect(0, 0, 20, 20), 8);
    EXPECT_FALSE(rounded.contains({0.5, 0.5}));
    EXPECT_TRUE(rounded.contains({10, 0.5}));
    const Rect box = rounded.pathBoundingBox();
    EXPECT_NEAR(box.width(), 20, 1e-6);

    // A tangent arc turns a right-angle corner with the given radius.
    auto corner = Context::makeImage(Size(40, 40));
    corner->moveTo(0, 0);
    corner->addArcToPoint(30, 0, 30, 30, 10);
    const Point p = corner->currentPoint();
    EXPECT_NEAR(p.x, 30, 1e-6);
    EXPECT_NEAR(p.y, 10, 1e-6);
}

TEST(ContextTest, PathsSurviveClippingAndImageDrawing) {
    auto ctx = Context::makeImage(Size(10, 10));
    ctx->addRect(Rect(0, 0, 4, 4));
    ctx->clipToRect(Rect(0, 0, 10, 10));
    ctx->drawImageUpright(Rect(5, 5, 2, 2), quadrants());
    EXPECT_FALSE(ctx->isPathEmpty());
    EXPECT_EQ(ctx->pathBoundingBox(), Rect(0, 0, 4, 4));
    const cg::Path copy = ctx->currentPath();
    EXPECT_TRUE(copy.contains({2, 2}));
}

TEST(ContextTest, PngOfAContextRoundTrips) {
    testsupport::TempDir dir;
    auto ctx = Context::makeImage(Size(8, 4));
    ctx->setFillColor(Color::rgba(0, 0, 1, 0.5));
    ctx->fillRect(Rect(0, 0, 4, 4));
    const std::string path = (dir / "snap.png").string();
    ASSERT_TRUE(ctx->writePNG(path));
    auto back = cg::Bitmap::readFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 8);
    EXPECT_TRUE(back->pixelAt(1, 1).near(ctx->pixelAt(1, 1), 1)) << back->pixelAt(1, 1);
    EXPECT_EQ(back->pixelAt(6, 1), kClear);
}

TEST(GraphicsContextTest, CurrentContextStackAndImageContexts) {
    EXPECT_EQ(ui::graphicsGetCurrentContext(), nullptr);
    ui::rectFill(Rect(0, 0, 1, 1));  // nothing to draw on: no effect, no crash

    auto outer = Context::makeImage(Size(4, 4));
    ui::graphicsPushContext(*outer);
    EXPECT_EQ(ui::graphicsGetCurrentContext(), outer.get());
    EXPECT_EQ(ui::graphicsGetImageFromCurrentImageContext(), nullptr);  // not an image context

    ui::graphicsBeginImageContext(Size(10, 5), false, 2);
    ASSERT_NE(ui::graphicsGetCurrentContext(), outer.get());
    ui::setFillColor(Color::green());
    ui::rectFill(Rect(0, 0, 5, 5));
    auto image = ui::graphicsGetImageFromCurrentImageContext();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), Size(10, 5));
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixelAt(9, 9), kGreen);
    EXPECT_EQ(image->pixelAt(10, 9), kClear);
    ui::graphicsPopContext();  // not ours to pop: the image context stays
    EXPECT_NE(ui::graphicsGetCurrentContext(), outer.get());
    ui::graphicsEndImageContext();
    EXPECT_EQ(ui::graphicsGetCurrentContext(), outer.get());

    ui::setColor(Color::red());
    ui::rectFrame(Rect(0, 0, 4, 4));
    EXPECT_EQ(outer->pixelAt(0, 2), kRed);
    EXPECT_EQ(outer->pixelAt(2, 2), kClear);
    ui::graphicsPopContext();
    EXPECT_EQ(ui::graphicsGetCurrentContext(), nullptr);
}

}  // namespace
