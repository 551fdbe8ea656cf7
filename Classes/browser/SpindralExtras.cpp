// The cover flow's image helpers: stretching, reflection and cropping over cairo.
#include "Classes/browser/SpindralExtras.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Gradient.h"

namespace SpindralExtras {

ui::ImagePtr rescaleImageToSize(const ui::ImagePtr& image, cg::Size size) {
    if (!image || !(size.width > 0) || !(size.height > 0)) return nullptr;
    if (image->size() == size) return image;
    return ui::Image::render(size, image->scale(), false,
                             [&](cg::Context& ctx) { image->draw(ctx, cg::Rect{0, 0, size.width, size.height}); });
}

namespace {

// A grey ramp one pixel wide: black at the top row, white at the bottom, then darkened by half
// (grey 0 at alpha 0.5 over it), so the mask lets at most half of the mirror through.
cg::BitmapRef reflectionMask(int height) {
    auto mask = cg::Context::makeBitmap(1, height, cg::PixelFormat::Gray8);
    const cg::Gradient ramp({ui::Color::rgba(0, 0, 0, 1), ui::Color::rgba(1, 1, 1, 1)}, {0, 1});
    // y up: (0, height) is the top row.
    mask->drawLinearGradient(ramp, {0, double(height)}, {0, 0},
                             cg::GradientDrawsBeforeStartLocation | cg::GradientDrawsAfterEndLocation);
    mask->setFillColor(ui::Color::rgba(0, 0, 0, 0.5));
    mask->fillRect({0, 0, 1, double(height)});
    return mask->makeBitmapImage();
}

}  // namespace

ui::ImagePtr addImageReflection(const ui::ImagePtr& image, double fraction) {
    if (!image) return nullptr;
    const cg::Size size = image->size();
    const int reflection = static_cast<int>(size.height * fraction);
    if (reflection <= 0 || !(size.width > 0)) return image;
    const double r = reflection;
    const cg::BitmapRef mask = reflectionMask(reflection);
    const cg::BitmapRef pixels = image->bitmap();
    return ui::Image::render({size.width, size.height + r}, image->scale(), false, [&](cg::Context& ctx) {
        image->draw(ctx, cg::Rect{0, 0, size.width, size.height});
        if (!pixels || !mask) return;
        // drawImage and clipToMask both put the top row at the rectangle's bottom in this y-down
        // space: the mirror stands upside down, its mask with it.
        const cg::Rect below{0, size.height, size.width, r};
        ctx.save();
        ctx.clipToMask(below, mask);
        ctx.drawImage(below, pixels);
        ctx.restore();
    });
}

ui::ImagePtr cropImageToRect(const ui::ImagePtr& image, const cg::Rect& rect) {
    if (!image || !(rect.width() > 0) || !(rect.height() > 0)) return nullptr;
    const cg::Size size = image->size();
    return ui::Image::render(rect.size, image->scale(), false, [&](cg::Context& ctx) {
        image->draw(ctx, cg::Rect{-rect.origin.x, -rect.origin.y, size.width, size.height});
    });
}

cg::Size calculateNewSizeForCroppingBox(const ui::ImagePtr& image, cg::Size box) {
    if (!image) return box;
    const cg::Size size = image->size();
    if (!(size.width > 0) || !(size.height > 0)) return box;
    const double ratio = std::max(box.width / size.width, box.height / size.height);
    return {size.width * ratio, size.height * ratio};
}

ui::ImagePtr cropCenterAndScaleImageToSize(const ui::ImagePtr& image, cg::Size size) {
    if (!image || !(size.width > 0) || !(size.height > 0)) return nullptr;
    // Drawn covering the box straight into it: the covering picture itself is never made (a
    // picture of an extreme shape covering a small box would be hundreds of megapixels).
    const cg::Size covering = calculateNewSizeForCroppingBox(image, size);
    return ui::Image::render(size, image->scale(), false, [&](cg::Context& ctx) {
        image->draw(ctx, cg::Rect{(size.width - covering.width) / 2, (size.height - covering.height) / 2,
                                  covering.width, covering.height});
    });
}

}  // namespace SpindralExtras
