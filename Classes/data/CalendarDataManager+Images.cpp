// The data manager's picture routines shared by the phone-book, file-browser and picture screens:
// fitting a picture into a frame of given proportions and turning a picture upright.
#include <cmath>
#include <numbers>

#include "Classes/data/CalendarDataManager.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

namespace {

using ImagePtr = std::shared_ptr<const ui::Image>;

// The picture of the current image context, the context ended.
ImagePtr finishContext() {
    ImagePtr result = ui::graphicsGetImageFromCurrentImageContext();
    ui::graphicsEndImageContext();
    return result;
}

}  // namespace

ImagePtr CalendarDataManager::fitToSize(const ImagePtr& image, double width, double height) {
    if (!image || width <= 0 || height <= 0) return nullptr;
    const float w0 = static_cast<float>(image->size().width);
    const float h0 = static_cast<float>(image->size().height);
    const float r = static_cast<float>(width) / static_cast<float>(height);
    cg::Size canvas;
    cg::Point at;
    cg::Size final;
    if (w0 <= h0) {
        canvas = cg::Size(r * h0, h0);
        at = cg::Point((r * h0 - w0) / 2.0f, 0);
        final = cg::Size(width, height);
    } else {
        canvas = cg::Size(w0, r * w0);
        at = cg::Point(0, (r * w0 - h0) / 2.0f);
        final = cg::Size(height, width);
    }
    // The padded canvas is drawn straight at the frame's size (both have its proportions): a
    // picture of an extreme shape would make a canvas of hundreds of megapixels (16,384 x 2 padded
    // to 2 : 3 is 16,384 x 24,576) for a frame of a few thousand pixels.
    if (!(canvas.width > 0) || !(canvas.height > 0)) return nullptr;
    const double scale = final.width / canvas.width;
    ui::graphicsBeginImageContext(final, false, 1.0);
    cg::Context* ctx = ui::graphicsGetCurrentContext();
    if (!ctx) {
        ui::graphicsEndImageContext();
        return nullptr;
    }
    const ui::Color background = ui::Color::dynamic(
        ui::Color::rgba(1, 1, 1, 1), ui::Color::rgba(128 / 255.0, 128 / 255.0, 128 / 255.0, 1));
    ctx->setFillColor(background);
    ctx->fillRect(cg::Rect(0, 0, final.width, final.height));
    image->draw(*ctx, cg::Rect(at.x * scale, at.y * scale, w0 * scale, h0 * scale));
    return finishContext();
}

ImagePtr CalendarDataManager::scaleAndRotateImage(const ImagePtr& image) {
    if (!image) return nullptr;
    return scaleAndRotateImageWithOrient(image, static_cast<std::int64_t>(image->orientation()));
}

ImagePtr CalendarDataManager::scaleAndRotateImageWithOrient(const ImagePtr& image, std::int64_t orient,
                                                            std::string* error) {
    if (orient < 0 || orient > 7) {
        if (error) *error = "Invalid image orientation";
        return nullptr;
    }
    if (!image || !image->bitmap()) return nullptr;
    const cg::BitmapRef& bitmap = image->bitmap();
    const double w = bitmap->width();
    const double h = bitmap->height();
    constexpr double pi = std::numbers::pi;
    using T = cg::AffineTransform;
    T transform;
    bool turned = false;  // width and height exchanged
    switch (orient) {
        case 0:
            break;
        case 1:
            transform = T::makeTranslation(w, h).rotated(pi);
            break;
        case 2:
            transform = T::makeTranslation(0, w).rotated(3 * pi / 2);
            turned = true;
            break;
        case 3:
            transform = T::makeTranslation(h, 0).rotated(pi / 2);
            turned = true;
            break;
        case 4:
            transform = T::makeTranslation(w, 0).scaled(-1, 1);
            break;
        case 5:
            transform = T::makeTranslation(0, h).scaled(1, -1);
            break;
        case 6:
            // Left, mirrored: the bitmap's rows become the picture's columns (a transposition).
            transform = T::makeScale(-1, 1).rotated(pi / 2);
            turned = true;
            break;
        case 7:
            // Right, mirrored: the transposition turned half round.
            transform = T::makeTranslation(h, w).scaled(-1, 1).rotated(3 * pi / 2);
            turned = true;
            break;
    }
    ui::graphicsBeginImageContext(turned ? cg::Size(h, w) : cg::Size(w, h), false, 1.0);
    cg::Context* ctx = ui::graphicsGetCurrentContext();
    if (!ctx) {
        ui::graphicsEndImageContext();
        return nullptr;
    }
    // Every turned orientation, the mirrored ones included, flips along x into the turned
    // canvas; flipping them along y as the unturned ones are left the mirrored quarter turns
    // outside the canvas.
    if (turned) {
        ctx->scaleBy(-1, 1);
        ctx->translate(-h, 0);
    } else {
        ctx->scaleBy(1, -1);
        ctx->translate(0, -h);
    }
    ctx->concat(transform);
    ctx->drawImage(cg::Rect(0, 0, w, h), bitmap);
    return finishContext();
}
