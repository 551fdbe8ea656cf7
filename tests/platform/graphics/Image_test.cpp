#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/Appearance.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageCodec.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/TempDir.h"

namespace {

using cg::Bitmap;
using cg::Pixel;
using cg::Rect;
using cg::Size;
using ui::Image;
using ui::ImageOrientation;
using ui::ImagePtr;

const Pixel kImageClear{0, 0, 0, 0};
const Pixel kImageRed{255, 0, 0, 255};
const Pixel kImageGreen{0, 255, 0, 255};
const Pixel kImageBlue{0, 0, 255, 255};
const Pixel kImageWhite{255, 255, 255, 255};

std::shared_ptr<Bitmap> solid(int w, int h, Pixel p, cg::PixelFormat f = cg::PixelFormat::ARGB32) {
    auto b = std::make_shared<Bitmap>(w, h, f);
    b->fill(p);
    return b;
}

// A picture with detail everywhere, so that JPEG quality shows in the file size.
std::shared_ptr<Bitmap> noisy(int w, int h) {
    auto b = std::make_shared<Bitmap>(w, h, cg::PixelFormat::RGB24);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const auto n = static_cast<std::uint8_t>(seed >> 24);
            b->setPixel(x, y, {static_cast<std::uint8_t>(x * 4), n, static_cast<std::uint8_t>(y * 4), 255});
        }
    return b;
}

void writeFile(const std::string& path, const ns::Data& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ImageTest : public ::testing::Test {
protected:
    void TearDown() override {
        ui::setSystemUserInterfaceStyle(ui::UserInterfaceStyle::Light);
        Image::setResourcesDirectory("");
    }
};

TEST_F(ImageTest, PngRoundTripIsLossless) {
    struct Case {
        const char* name;
        cg::PixelFormat format;
        Pixel a, b;
    } cases[] = {
        {"rgba", cg::PixelFormat::ARGB32, {10, 200, 30, 255}, {255, 255, 255, 0}},
        {"half transparent", cg::PixelFormat::ARGB32, {255, 0, 0, 128}, {0, 0, 255, 51}},
        {"opaque", cg::PixelFormat::RGB24, {1, 2, 3, 255}, {250, 251, 252, 255}},
        {"grey", cg::PixelFormat::Gray8, {77, 77, 77, 255}, {200, 200, 200, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = std::make_shared<Bitmap>(3, 2, c.format);
        b->fill(c.a);
        b->setPixel(2, 1, c.b);
        auto png = b->pngData();
        ASSERT_TRUE(png);
        auto back = Bitmap::decode(*png);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->format(), c.format);
        EXPECT_EQ(back->width(), 3);
        EXPECT_EQ(back->height(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(back->pixelAt(x, y), b->pixelAt(x, y)) << x << "," << y;
    }
    EXPECT_FALSE(Bitmap::decode(ns::Data{1, 2, 3}));
    EXPECT_FALSE(Image::fromData(ns::Data{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}));
}

TEST_F(ImageTest, JpegQualityTradesSizeForFidelity) {
    auto b = noisy(64, 64);
    auto low = b->jpegData(0.1);
    auto mid = b->jpegData(0.5);
    auto high = b->jpegData(1.0);
    ASSERT_TRUE(low && mid && high);
    EXPECT_LT(low->size(), mid->size());
    EXPECT_LT(mid->size(), high->size());
    // Quality 0 is accepted (the smallest file).
    auto zero = b->jpegData(0.0);
    ASSERT_TRUE(zero);
    EXPECT_LE(zero->size(), low->size());

    auto decoded = Image::fromData(*high);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), Size(64, 64));
    EXPECT_EQ(decoded->orientation(), ImageOrientation::Up);
    // At full quality a smooth picture comes back close everywhere.
    auto smooth = std::make_shared<Bitmap>(32, 32, cg::PixelFormat::RGB24);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            smooth->setPixel(x, y,
                             {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 128, 255});
    auto smoothBack = Bitmap::decode(*smooth->jpegData(1.0));
    ASSERT_TRUE(smoothBack);
    for (int y = 0; y < 32; y += 5)
        for (int x = 0; x < 32; x += 5)
            EXPECT_TRUE(smoothBack->pixelAt(x, y).near(smooth->pixelAt(x, y), 4)) << x << "," << y;
    // A flat colour survives even the lowest quality.
    auto flat = Image::withBitmap(solid(16, 16, {200, 40, 90, 255}, cg::PixelFormat::RGB24));
    auto back = Image::fromData(*flat->jpegData(0.0));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->pixelAt(8, 8).near({200, 40, 90, 255}, 16)) << back->pixelAt(8, 8);
}

TEST_F(ImageTest, ExifOrientationNumbering) {
    const std::pair<int, ImageOrientation> table[] = {
        {1, ImageOrientation::Up},           {3, ImageOrientation::Down},
        {8, ImageOrientation::Left},         {6, ImageOrientation::Right},
        {2, ImageOrientation::UpMirrored},   {4, ImageOrientation::DownMirrored},
        {5, ImageOrientation::LeftMirrored}, {7, ImageOrientation::RightMirrored},
    };
    for (auto [exif, o] : table) {
        EXPECT_EQ(ui::imageOrientationFromExif(exif), o) << exif;
        EXPECT_EQ(ui::exifFromImageOrientation(o), exif) << exif;
    }
    EXPECT_EQ(ui::imageOrientationFromExif(0), ImageOrientation::Up);
    EXPECT_EQ(ui::imageOrientationFromExif(9), ImageOrientation::Up);
}

// The orientation entry is read as the EXIF block lays it out: its first value, inside the entry
// or where the entry points. An entry pointing at its values once had its pointer read as the
// orientation (a photo shown turned that the writers then wrote upright).
TEST_F(ImageTest, ExifOrientationIsTheEntrysFirstValueWhereverItIs) {
    // "Exif\0\0", a little-endian TIFF header, one IFD of one entry (tag 0x0112), no next IFD, then
    // bytes the entry may point at (from offset 26 of the TIFF data on).
    auto block = [](std::uint16_t type, std::uint32_t count, std::uint32_t field, std::vector<std::uint8_t> after) {
        std::vector<std::uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2a, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01};
        auto put = [&b](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        put(type, 2);
        put(count, 4);
        put(field, 4);
        put(0, 4);
        b.insert(b.end(), after.begin(), after.end());
        return b;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> app1;
        int orientation;
    } cases[] = {
        {"one short inside the entry", block(3, 1, 6, {}), 6},
        {"one long inside the entry", block(4, 1, 8, {}), 8},
        {"three shorts where the entry points", block(3, 3, 26, {3, 0, 1, 0, 1, 0}), 3},
        {"shorts pointed at holding no orientation", block(3, 3, 26, {0, 0, 6, 0, 6, 0}), 1},
        {"4096 shorts running past the block, pointer 6", block(3, 4096, 6, {}), 1},
        {"a pointer past the block", block(3, 3, 4000, {}), 1},
        {"no values", block(3, 0, 6, {}), 1},
        {"a text entry", block(2, 2, 6, {}), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cg::codec::exifOrientationFromApp1(c.app1.data(), c.app1.size()), c.orientation) << c.what;
    }
}

constexpr std::size_t kAfterHeader = 8 + 25;  // a PNG's signature and its IHDR chunk

// libpng sizes the buffer of some chunks (eXIf) from the chunk's own length before it reads them,
// so a few hundred bytes claiming a 1 GB chunk took 1 GB for each decode (a fuzz finding).
TEST_F(ImageTest, APngChunkRunningPastTheFileIsRefusedBeforeTheDecoderSizesItsBuffer) {
    const auto png = solid(16, 8, kImageRed)->pngData();
    ASSERT_TRUE(png);
    // The picture with a chunk inserted after the header: its length field, its type and `body`.
    const auto withChunk = [&](std::uint32_t length, const std::string& body, std::size_t at = kAfterHeader) {
        ns::Data out(png->begin(), png->begin() + static_cast<std::ptrdiff_t>(at));
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        out.insert(out.end(), body.begin(), body.end());
        out.insert(out.end(), png->begin() + static_cast<std::ptrdiff_t>(at), png->end());
        return out;
    };
    const struct {
        const char* what;
        ns::Data bytes;
    } cases[] = {
        {"an eXIf chunk claiming 1 GB before the image data", withChunk(0x400000B5u, std::string("eXIfII*\0", 8))},
        {"an eXIf chunk one byte past the file", withChunk(static_cast<std::uint32_t>(png->size() - kAfterHeader - 4 + 1), "eXIf")},
        {"the signature and a cut header", ns::Data(png->begin(), png->begin() + 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::LargestAllocation watch;
        EXPECT_FALSE(Image::fromData(c.bytes));
        if (watch.available()) {
            EXPECT_LT(watch.bytes(), 16u << 20) << "bytes asked for at once";
        }
    }
    // Whole chunks the decoder does not know are passed over as before.
    EXPECT_TRUE(Image::fromData(withChunk(4, "zzZzabcd0000")));
    // The decoder reads nothing past the image data: a chunk cut short there decodes as before.
    EXPECT_TRUE(Image::fromData(withChunk(100, "tEXtab", png->size() - 12)));
}

TEST_F(ImageTest, OrientationTurnsSizePixelsAndDrawing) {
    // Stored pixels, 3 x 2:  R G B
    //                        W W W
    auto raw = std::make_shared<Bitmap>(3, 2, cg::PixelFormat::ARGB32);
    raw->fill(kImageWhite);
    raw->setPixel(0, 0, kImageRed);
    raw->setPixel(1, 0, kImageGreen);
    raw->setPixel(2, 0, kImageBlue);
    // The same corners in grey.
    auto greyRaw = std::make_shared<Bitmap>(3, 2, cg::PixelFormat::Gray8);
    greyRaw->fill(kImageWhite);
    greyRaw->setPixel(0, 0, {10, 10, 10, 255});
    greyRaw->setPixel(2, 0, {200, 200, 200, 255});
    struct Case {
        ImageOrientation o;
        Size size;
        int redX, redY, blueX, blueY;  // where the stored corners show
    } cases[] = {
        {ImageOrientation::Up, {3, 2}, 0, 0, 2, 0},
        {ImageOrientation::Down, {3, 2}, 2, 1, 0, 1},
        {ImageOrientation::Left, {2, 3}, 0, 2, 0, 0},   // turned a quarter counter-clockwise
        {ImageOrientation::Right, {2, 3}, 1, 0, 1, 2},  // turned a quarter clockwise
        {ImageOrientation::UpMirrored, {3, 2}, 2, 0, 0, 0},
        {ImageOrientation::DownMirrored, {3, 2}, 0, 1, 2, 1},
        {ImageOrientation::LeftMirrored, {2, 3}, 0, 0, 0, 2},
        {ImageOrientation::RightMirrored, {2, 3}, 1, 2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.o));
        ImagePtr img = Image::withBitmap(raw, 1, c.o);
        EXPECT_EQ(img->size(), c.size);
        EXPECT_EQ(img->pixelAt(c.redX, c.redY), kImageRed);
        EXPECT_EQ(img->pixelAt(c.blueX, c.blueY), kImageBlue);
        EXPECT_EQ(img->bitmap(), raw);  // the stored pixels are kept as they are

        // Drawn upright, magnified ten times.
        auto ctx = cg::Context::makeImage(Size(c.size.width * 10, c.size.height * 10));
        ctx->setInterpolationQuality(cg::InterpolationQuality::None);
        img->draw(*ctx, Rect(0, 0, c.size.width * 10, c.size.height * 10));
        EXPECT_EQ(ctx->pixelAt(c.redX * 10 + 5, c.redY * 10 + 5), kImageRed);
        EXPECT_EQ(ctx->pixelAt(c.blueX * 10 + 5, c.blueY * 10 + 5), kImageBlue);

        // JPEG keeps the orientation in EXIF; PNG bakes it into the pixels.
        auto fromJpeg = Image::fromData(*img->jpegData(1.0));
        ASSERT_TRUE(fromJpeg);
        EXPECT_EQ(fromJpeg->orientation(), c.o);
        EXPECT_EQ(fromJpeg->size(), c.size);
        auto fromPng = Image::fromData(*img->pngData());
        ASSERT_TRUE(fromPng);
        EXPECT_EQ(fromPng->orientation(), ImageOrientation::Up);
        EXPECT_EQ(fromPng->pixelAt(c.redX, c.redY), kImageRed);
        // normalized() turns the pixels upright.
        EXPECT_EQ(img->normalized()->bitmap()->pixelAt(c.blueX, c.blueY), kImageBlue);

        // One byte a pixel turns the same way.
        ImagePtr grey = Image::withBitmap(greyRaw, 1, c.o);
        EXPECT_EQ(grey->size(), c.size);
        EXPECT_EQ(grey->pixelAt(c.redX, c.redY), (cg::Pixel{10, 10, 10, 255}));
        EXPECT_EQ(grey->pixelAt(c.blueX, c.blueY), (cg::Pixel{200, 200, 200, 255}));
    }
}

TEST_F(ImageTest, ScaleFromFileNamesAndDrawingAtAPoint) {
    testsupport::TempDir dir;
    const auto png = *solid(20, 10, kImageGreen)->pngData();
    writeFile((dir / "pic@2x.png").string(), png);
    writeFile((dir / "pic.png").string(), png);
    auto twice = Image::fromFile((dir / "pic@2x.png").string());
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->scale(), 2);
    EXPECT_EQ(twice->size(), Size(10, 5));
    EXPECT_EQ(Image::fromFile((dir / "pic.png").string())->size(), Size(20, 10));
    EXPECT_EQ(Image::fromFile((dir / "missing.png").string()), nullptr);

    auto ctx = cg::Context::makeImage(Size(30, 30));
    twice->draw(*ctx, cg::Point(5, 5));  // 10 x 5 points
    EXPECT_EQ(ctx->pixelAt(14, 9), kImageGreen);
    EXPECT_EQ(ctx->pixelAt(15, 9), kImageClear);
    EXPECT_EQ(ctx->pixelAt(14, 10), kImageClear);
}

TEST_F(ImageTest, NamedImagesWithDarkVariants) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "images");
    writeFile((dir / "icon.png").string(), *solid(4, 4, kImageRed)->pngData());
    writeFile((dir / "images" / "icon_dark.png").string(), *solid(4, 4, kImageBlue)->pngData());
    writeFile((dir / "badge@2x.png").string(), *solid(8, 8, kImageGreen)->pngData());
    writeFile((dir / "photo.jpg").string(), *solid(6, 4, kImageWhite, cg::PixelFormat::RGB24)->jpegData(0.9));
    Image::setResourcesDirectory(dir.str());

    ImagePtr icon = Image::named("icon");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->hasAppearanceVariants());
    EXPECT_EQ(icon->pixelAt(1, 1), kImageRed);
    EXPECT_EQ(Image::named("icon"), icon);  // cached
    EXPECT_EQ(Image::named("icon.png"), Image::named("icon.png"));
    EXPECT_TRUE(Image::named("icon.png")->hasAppearanceVariants());

    // The variant is picked where the image is used, by the appearance in effect.
    ui::setSystemUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    EXPECT_EQ(icon->pixelAt(1, 1), kImageBlue);
    auto ctx = cg::Context::makeImage(Size(4, 4));
    icon->draw(*ctx, Rect(0, 0, 4, 4));
    EXPECT_EQ(ctx->pixelAt(2, 2), kImageBlue);
    {
        ui::ScopedUserInterfaceStyle light(ui::UserInterfaceStyle::Light);
        icon->draw(*ctx, Rect(0, 0, 4, 4));
        EXPECT_EQ(ctx->pixelAt(2, 2), kImageRed);
    }

    ImagePtr badge = Image::named("badge");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->scale(), 2);
    EXPECT_EQ(badge->size(), Size(4, 4));
    EXPECT_FALSE(badge->hasAppearanceVariants());
    ASSERT_TRUE(Image::named("photo"));
    EXPECT_EQ(Image::named("photo")->size(), Size(6, 4));
    EXPECT_EQ(Image::named("nothing"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);

    // Variants can be put together by hand too; derived images keep both.
    ImagePtr pair = Image::withAppearanceVariants(Image::withBitmap(solid(2, 2, kImageGreen)),
                                                  Image::withBitmap(solid(2, 2, kImageWhite)));
    ImagePtr stretched = pair->resizable(ui::EdgeInsets(0, 0, 0, 0));
    EXPECT_EQ(stretched->pixelAt(0, 0), kImageWhite);  // dark is in effect
    EXPECT_EQ(stretched->resolved(ui::UserInterfaceStyle::Light).pixelAt(0, 0), kImageGreen);
}

// A 30 x 30 image: red 10-point corners, green edges, blue middle.
ImagePtr ninePartSource(double scale) {
    const int s = static_cast<int>(scale);
    auto b = std::make_shared<Bitmap>(30 * s, 30 * s, cg::PixelFormat::ARGB32);
    for (int y = 0; y < 30 * s; ++y)
        for (int x = 0; x < 30 * s; ++x) {
            const bool edgeX = x < 10 * s || x >= 20 * s, edgeY = y < 10 * s || y >= 20 * s;
            b->setPixel(x, y, edgeX && edgeY ? kImageRed : (edgeX || edgeY) ? kImageGreen : kImageBlue);
        }
    return Image::withBitmap(b, scale);
}

TEST_F(ImageTest, ResizableImagesKeepTheirCaps) {
    for (double scale : {1.0, 2.0}) {
        for (auto mode : {ui::ImageResizingMode::Stretch, ui::ImageResizingMode::Tile}) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << " mode " << static_cast<int>(mode));
            ImagePtr img = ninePartSource(scale)->resizable(ui::EdgeInsets(10, 10, 10, 10), mode);
            ASSERT_TRUE(img->isResizable());
            auto ctx = cg::Context::makeImage(Size(100, 60), 1);
            img->draw(*ctx, Rect(0, 0, 100, 60));
            // Corners stay 10 x 10 at the four corners.
            for (auto [x, y] : {std::pair{5, 5}, {94, 5}, {5, 54}, {94, 54}, {1, 1}, {98, 58}})
                EXPECT_EQ(ctx->pixelAt(x, y), kImageRed) << x << "," << y;
            // Edges stretch along, keep their thickness across.
            for (auto [x, y] : {std::pair{50, 5}, {50, 54}, {5, 30}, {94, 30}, {12, 5}, {87, 54}})
                EXPECT_EQ(ctx->pixelAt(x, y), kImageGreen) << x << "," << y;
            for (auto [x, y] : {std::pair{50, 30}, {12, 12}, {87, 47}})
                EXPECT_EQ(ctx->pixelAt(x, y), kImageBlue) << x << "," << y;
            EXPECT_EQ(ctx->pixelAt(50, 11), kImageBlue);
            EXPECT_EQ(ctx->pixelAt(50, 8), kImageGreen);
        }
    }
    // A plain image is simply stretched: the "corner" grows.
    auto ctx = cg::Context::makeImage(Size(90, 90));
    ninePartSource(1)->draw(*ctx, Rect(0, 0, 90, 90));
    EXPECT_EQ(ctx->pixelAt(25, 25), kImageRed);
    // A destination smaller than the caps shrinks them evenly.
    auto small = cg::Context::makeImage(Size(10, 10));
    ninePartSource(1)->resizable(ui::EdgeInsets(10, 10, 10, 10))->draw(*small, Rect(0, 0, 10, 10));
    EXPECT_EQ(small->pixelAt(2, 2), kImageRed);
    EXPECT_EQ(small->pixelAt(7, 7), kImageRed);
}

TEST_F(ImageTest, StretchableCapsAreThePlatformsOldRule) {
    ImagePtr img = ninePartSource(1)->stretchable(10, 12);
    EXPECT_EQ(img->capInsets(), ui::EdgeInsets(12, 10, 17, 19));
    EXPECT_EQ(img->leftCapWidth(), 10);
    EXPECT_EQ(img->topCapHeight(), 12);
    ImagePtr horizontalOnly = ninePartSource(1)->stretchable(10, 0);
    EXPECT_EQ(horizontalOnly->capInsets(), ui::EdgeInsets(0, 10, 0, 19));
}

TEST_F(ImageTest, RenderedTintedAndModeImages) {
    ImagePtr drawn = Image::render(Size(10, 10), 2, false, [](cg::Context& ctx) {
        ctx.setFillColor(ui::Color::red());
        ctx.fillEllipseInRect(Rect(0, 0, 10, 10));
    });
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), Size(10, 10));
    EXPECT_EQ(drawn->pixelWidth(), 20);
    EXPECT_EQ(drawn->pixelAt(10, 10), kImageRed);
    EXPECT_EQ(drawn->pixelAt(0, 0), kImageClear);

    ImagePtr tinted = drawn->tinted(ui::Color::blue());
    EXPECT_EQ(tinted->pixelAt(10, 10), kImageBlue);
    EXPECT_EQ(tinted->pixelAt(0, 0), kImageClear);  // the shape is kept
    ImagePtr dynamicTint = drawn->tinted(ui::Color::dynamic(ui::Color::green(), ui::Color::white()));
    EXPECT_EQ(dynamicTint->pixelAt(10, 10), kImageGreen);
    ui::setSystemUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    EXPECT_EQ(dynamicTint->pixelAt(10, 10), kImageWhite);

    ImagePtr tmpl = drawn->withRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(tmpl->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(drawn->renderingMode(), ui::ImageRenderingMode::Automatic);
    EXPECT_EQ(drawn->withScale(1)->size(), Size(20, 20));
}

TEST_F(ImageTest, BitmapCropMaskAndConvert) {
    auto b = std::make_shared<Bitmap>(4, 4, cg::PixelFormat::ARGB32);
    b->fill(kImageRed);
    b->setPixel(3, 3, kImageBlue);
    auto crop = b->cropped(Rect(2, 2, 5, 5));  // clipped to the bitmap
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width(), 2);
    EXPECT_EQ(crop->pixelAt(1, 1), kImageBlue);
    EXPECT_EQ(b->cropped(Rect(10, 10, 2, 2)), nullptr);

    // A grey mask: its grey is the alpha of the result (stretched to the image).
    auto mask = std::make_shared<Bitmap>(2, 1, cg::PixelFormat::Gray8);
    mask->setPixel(0, 0, {0, 0, 0, 255});
    mask->setPixel(1, 0, kImageWhite);
    auto masked = solid(20, 4, kImageGreen)->masked(*mask);
    EXPECT_EQ(masked->format(), cg::PixelFormat::ARGB32);
    EXPECT_EQ(masked->pixelAt(1, 1).a, 0);
    EXPECT_EQ(masked->pixelAt(18, 1), kImageGreen);

    auto grey = solid(2, 2, {255, 255, 255, 255}, cg::PixelFormat::RGB24)->converted(cg::PixelFormat::Gray8);
    EXPECT_EQ(grey->pixelAt(0, 0), kImageWhite);
    EXPECT_EQ(solid(2, 2, {0, 0, 0, 100})->converted(cg::PixelFormat::Alpha8)->pixelAt(1, 1).a, 100);
}

}  // namespace

namespace {

// A progressive grey JPEG of side x side: a first DC scan whose codes are all "no change"
// (a middle grey), then `moreScans` DC scans of no data at all, 10 bytes each (libjpeg warns of
// a bogus progression and of missing data, and walks the whole picture again for each).
ns::Data progressiveJpegOfScans(int side, int moreScans) {
    std::string out("\xFF\xD8", 2);
    out += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');  // quantisation: all 1
    out += std::string("\xFF\xC2\x00\x0B\x08", 5);                            // progressive, 8 bits
    out += static_cast<char>(side >> 8);
    out += static_cast<char>(side & 0xFF);
    out += static_cast<char>(side >> 8);
    out += static_cast<char>(side & 0xFF);
    out += std::string("\x01\x01\x11\x00", 4);  // one component, 1 x 1 sampling, table 0
    // DC table 0: one code of one bit, for a difference of no bits.
    out += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
    const std::string scan("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    const std::size_t blocks =
        static_cast<std::size_t>((side + 7) / 8) * static_cast<std::size_t>((side + 7) / 8);
    out += scan + std::string((blocks + 7) / 8, '\0');
    for (int i = 0; i < moreScans; ++i) out += scan;
    out += std::string("\xFF\xD9", 2);
    return ns::Data(out.begin(), out.end());
}

// Each scan of a progressive JPEG makes libjpeg walk the whole picture again: 5,000 empty scans
// (50 KB) over 10,000 x 10,000 took 50 s. The decode stops past 500 scans, in every decoding path.
TEST_F(ImageTest, AProgressiveJpegOfMoreScansThanTheBoundIsRefused) {
    const auto within = progressiveJpegOfScans(64, 499);
    const auto image = Image::fromData(within);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 64);
    EXPECT_TRUE(image->pixelAt(10, 10).near(Pixel{128, 128, 128, 255}, 2)) << image->pixelAt(10, 10);
    EXPECT_TRUE(ui::thumbnailFromData(within));
    int orientation = 0;
    EXPECT_TRUE(cg::codec::decodeJPEGScaled(within, &orientation, 16, 16));

    const auto past = progressiveJpegOfScans(64, 500);
    EXPECT_FALSE(Image::fromData(past));
    EXPECT_FALSE(ui::thumbnailFromData(past));
    EXPECT_FALSE(cg::codec::decodeJPEGScaled(past, &orientation, 16, 16));
    EXPECT_FALSE(Image::fromData(progressiveJpegOfScans(64, 5000)));
}

}  // namespace
