#include "platform/uikit/controls/ImageView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/graphics/Context.h"

namespace ui {

ImageView::ImageView() : ImageView(cg::Rect{}) {}

ImageView::ImageView(const cg::Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

ImageView::ImageView(ImagePtr image, ImagePtr highlightedImage) : ImageView(cg::Rect{}) {
    image_ = std::move(image);
    highlightedImage_ = std::move(highlightedImage);
    if (image_) setFrame({{0, 0}, image_->size()});
}

ImageView::~ImageView() {
    stopTimer();
}

void ImageView::setImage(ImagePtr image) {
    if (image_ == image) return;
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(ImagePtr image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<ImagePtr> images) {
    animationImages_ = std::move(images);
    if (animationImages_.empty()) stopAnimating();
    setNeedsDisplay();
}

double ImageView::frameDuration() const {
    if (animationImages_.empty()) return 1.0 / 30;
    double total = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    return total / static_cast<double>(animationImages_.size());
}

void ImageView::stopTimer() {
    if (timer_ != 0) ns::RunLoop::main().cancelTimer(timer_);
    timer_ = 0;
}

void ImageView::startAnimating() {
    if (animationImages_.empty() || animating_) return;
    animating_ = true;
    animationStart_ = ns::now();
    std::weak_ptr<Responder> weak = weak_from_this();
    // Redraws at every frame change while the animation runs.
    timer_ = ns::RunLoop::main().addTimer(frameDuration(), true, [weak, this] {
        auto self = weak.lock();
        if (!self) return;
        setNeedsDisplay();
        if (!isAnimating()) stopAnimating();
    });
    setNeedsDisplay();
}

void ImageView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    stopTimer();
    setNeedsDisplay();
}

bool ImageView::isAnimating() const {
    if (!animating_) return false;
    if (animationRepeatCount_ == 0) return true;
    double total = frameDuration() * static_cast<double>(animationImages_.size()) * animationRepeatCount_;
    return ns::now() - animationStart_ < total;
}

ImagePtr ImageView::displayedImage() const {
    if (isAnimating()) {
        double elapsed = std::max(0.0, ns::now() - animationStart_);
        auto frame = static_cast<std::size_t>(std::floor(elapsed / frameDuration() + 1e-9));
        return animationImages_[frame % animationImages_.size()];
    }
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

cg::Rect ImageView::imageRect(ViewContentMode mode, cg::Size size, const cg::Rect& b) {
    using M = ViewContentMode;
    const double w = size.width, h = size.height;
    switch (mode) {
        case M::ScaleToFill:
        case M::Redraw:
            return b;
        case M::ScaleAspectFit:
        case M::ScaleAspectFill: {
            if (w <= 0 || h <= 0) return b;
            double sx = b.width() / w, sy = b.height() / h;
            double s = mode == M::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            return {b.midX() - w * s / 2, b.midY() - h * s / 2, w * s, h * s};
        }
        default:
            break;
    }
    double x = b.midX() - w / 2, y = b.midY() - h / 2;
    if (mode == M::Left || mode == M::TopLeft || mode == M::BottomLeft) x = b.minX();
    if (mode == M::Right || mode == M::TopRight || mode == M::BottomRight) x = b.maxX() - w;
    if (mode == M::Top || mode == M::TopLeft || mode == M::TopRight) y = b.minY();
    if (mode == M::Bottom || mode == M::BottomLeft || mode == M::BottomRight) y = b.maxY() - h;
    return {x, y, w, h};
}

cg::Size ImageView::sizeThatFits(cg::Size size) const {
    if (auto img = displayedImage()) return img->size();
    return View::sizeThatFits(size);
}

void ImageView::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    ImagePtr img = displayedImage();
    if (!img) return;
    if (img->renderingMode() == ImageRenderingMode::AlwaysTemplate) img = img->tinted(tintColor());
    img->draw(context, imageRect(contentMode(), img->size(), bounds()));
}

}  // namespace ui
