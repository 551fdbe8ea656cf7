/*
 * Turns a contact's stored image text into a picture and back, and pads photos to the card's
 * proportions. Stored and picked images are decoded under the same side and pixel limits. Padding
 * first cuts an extreme shape, then works out the canvas, shrinks the photo if that canvas would
 * be too large, and finally draws it over the fill colour. Failures come back as null or an empty
 * optional, so callers must test each result. The only shared state is the test observer, guarded
 * by its mutex.
 */
#include "Classes/phonebook/ContactCardImage.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/NSDataExtension.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Image.h"

namespace phonebook {

std::shared_ptr<const ui::Image> decodeCardImage(const std::string& base64Text) {
    if (base64Text.empty()) return nullptr;
    const auto bytes = dataWithBase64String(base64Text);
    if (!bytes || bytes->empty()) return nullptr;
    return ui::imageFromData(*bytes, ui::ImageDecodeLimits{kCardImageMaxSide, kCardImageMaxPixels});
}

// Compares the shapes by cross-multiplying, so no height is divided by. A 1000 x 300 picture on a
// 540 x 300 card gives 300,000 > 162,000, hence a canvas about 1000 x 555.6 with y about 127.8.
// Equal shapes take the second branch and get offsets of zero.
CardCanvas cardCanvas(double w, double h, double cardWidth, double cardHeight) {
    CardCanvas canvas;
    if (w * cardHeight > h * cardWidth) {
        // Wider than the card: bands above and below.
        canvas.width = static_cast<float>(w);
        canvas.height = static_cast<float>(w * cardHeight / cardWidth);
        canvas.y = static_cast<float>((static_cast<double>(canvas.height) - h) / 2);
    } else {
        canvas.height = static_cast<float>(h);
        canvas.width = static_cast<float>(h * cardWidth / cardHeight);
        canvas.x = static_cast<float>((static_cast<double>(canvas.width) - w) / 2);
    }
    return canvas;
}

namespace {

// The lock covers both replacing the observer and calling it.
struct CardFittingObserver {
    std::mutex lock;
    std::function<void(const ui::Image&)> observe;
};

CardFittingObserver& cardFittingObserver() {
    static CardFittingObserver instance;
    return instance;
}

}  // namespace

std::shared_ptr<const ui::Image> cardPhotoCutToShape(const std::shared_ptr<const ui::Image>& image, cg::Size card) {
    // Written as !(x > 0) so that a NaN side is caught as well as zero and negative ones; the
    // image then goes back uncut.
    if (!image || !(card.width > 0) || !(card.height > 0)) return image;
    const auto& bitmap = image->bitmap();
    if (!bitmap) return image;
    const double width = bitmap->width(), height = bitmap->height();
    if (width < 1 || height < 1) return image;
    const double shape = card.width / card.height;
    const double frameRoom = kCardFrameShare * card.width * card.height;
    double cutWidth = width, cutHeight = height;
    if (width > height * shape) {
        // Bands above and below: the canvas is width x width / shape.
        const double longest = std::max(kCardCutShape * shape * height, std::sqrt(frameRoom * shape));
        // The small subtraction keeps a rounding error just above a whole number from adding a
        // pixel; min() leaves a shorter photo whole.
        cutWidth = std::min(width, std::ceil(longest - 1e-9));
    } else {
        const double longest = std::max(kCardCutShape * width / shape, std::sqrt(frameRoom / shape));
        cutHeight = std::min(height, std::ceil(longest - 1e-9));
    }
    if (cutWidth >= width && cutHeight >= height) return image;
    // Whole-pixel origins keep the cut aligned to the bitmap; for 764 of 16,384 columns it starts
    // at column 7,810.
    auto cut = bitmap->cropped(cg::Rect{std::floor((width - cutWidth) / 2), std::floor((height - cutHeight) / 2),
                                        cutWidth, cutHeight});
    return cut ? ui::Image::withBitmap(std::move(cut), image->scale()) : nullptr;
}

void setCardFittingObserverForTesting(std::function<void(const ui::Image&)> observer) {
    CardFittingObserver& fitting = cardFittingObserver();
    std::lock_guard guard(fitting.lock);
    fitting.observe = std::move(observer);
}

std::shared_ptr<const ui::Image> fitToCard(const std::shared_ptr<const ui::Image>& image, cg::Size card) {
    return fitToCard(image, card, VHCommonUI::dynamicWhiteColor());
}

std::shared_ptr<const ui::Image> fitToCard(const std::shared_ptr<const ui::Image>& image, cg::Size card,
                                           const ui::Color& fill) {
    if (!image || card.width <= 0 || card.height <= 0) return nullptr;
    {
        CardFittingObserver& fitting = cardFittingObserver();
        std::lock_guard guard(fitting.lock);
        // Runs with the lock held, so an observer must not call setCardFittingObserverForTesting,
        // which would deadlock. It sees the picture before any cut.
        if (fitting.observe) fitting.observe(*image);
    }
    std::shared_ptr<const ui::Image> picture = cardPhotoCutToShape(image, card);
    if (!picture) return nullptr;
    cg::Size size = picture->size();
    if (size.width <= 0 || size.height <= 0) return nullptr;
    CardCanvas canvas = cardCanvas(size.width, size.height, card.width, card.height);
    const double area = static_cast<double>(canvas.width) * static_cast<double>(canvas.height);
    if (area > static_cast<double>(kCardImageMaxPixels)) {
        // Too large a canvas: the photo is scaled down first, keeping its proportions.
        const double factor = std::sqrt(static_cast<double>(kCardImageMaxPixels) / area) * 0.999;
        const cg::Size smaller(std::max(1.0, std::floor(size.width * factor)),
                               std::max(1.0, std::floor(size.height * factor)));
        picture = ui::Image::render(smaller, 1.0, false,
                                    [&](cg::Context& ctx) { image->draw(ctx, cg::Rect(cg::Point(), smaller)); });
        if (!picture) return nullptr;
        size = picture->size();
        canvas = cardCanvas(size.width, size.height, card.width, card.height);
    }
    return ui::Image::render(cg::Size(canvas.width, canvas.height), 1.0, false, [&](cg::Context& ctx) {
        ctx.setFillColor(fill);
        ctx.fillRect(cg::Rect(0, 0, canvas.width, canvas.height));
        picture->draw(ctx, cg::Point(canvas.x, canvas.y));
    });
}

bool isWithinCardBounds(const ui::Image& image) {
    const auto& bitmap = image.bitmap();
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) return false;
    const auto w = static_cast<std::uint64_t>(bitmap->width());
    const auto h = static_cast<std::uint64_t>(bitmap->height());
    // The side tests run first, so the product is formed only for sides up to 16,384. Both limits
    // matter: 8,000 x 8,000 passes the sides but fails at 64 million pixels.
    return w <= kCardImageMaxSide && h <= kCardImageMaxSide && w * h <= kCardImageMaxPixels;
}

std::shared_ptr<const ui::Image> rotateCardImage(const std::shared_ptr<const ui::Image>& image, std::int64_t orient) {
    return CalendarDataManager::scaleAndRotateImageWithOrient(image, orient);
}

std::shared_ptr<const ui::Image> cardPhotoFromUpright(const std::shared_ptr<const ui::Image>& upright) {
    if (!upright) return nullptr;
    // Left (2): a quarter turn counter-clockwise.
    if (upright->pixelWidth() < upright->pixelHeight()) return rotateCardImage(upright, 2);
    return upright;
}

std::shared_ptr<const ui::Image> decodePickedCardImage(const ns::Data& bytes) {
    const auto picture = ui::imageFromData(bytes, ui::ImageDecodeLimits{kCardImageMaxSide, kCardImageMaxPixels});
    if (!picture) return nullptr;
    return CalendarDataManager::scaleAndRotateImage(picture);
}

std::optional<std::string> encodeCardImage(const std::shared_ptr<const ui::Image>& image) {
    if (!image) return std::nullopt;
    const auto jpeg = image->jpegData(0.0);
    if (!jpeg) return std::nullopt;
    return stringEncodedWithBase64(*jpeg);
}

}  // namespace phonebook
