#include "platform/uikit/controls/ProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"

namespace ui {

ProgressView::ProgressView(ProgressViewStyle style) : View(cg::Rect{0, 0, 0, kHeight}), style_(style) {
    setOpaque(false);
}

ProgressView::ProgressView(const cg::Rect& frame) : View(frame) {
    setOpaque(false);
}

ProgressView::~ProgressView() = default;

void ProgressView::setProgressViewStyle(ProgressViewStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void ProgressView::setProgress(float progress, bool animated) {
    (void)animated;
    float p = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    if (p == progress_) return;
    progress_ = p;
    setNeedsDisplay();
}

void ProgressView::setProgressTintColor(const std::optional<Color>& color) {
    progressTint_ = color;
    setNeedsDisplay();
}

void ProgressView::setTrackTintColor(const std::optional<Color>& color) {
    trackTint_ = color;
    setNeedsDisplay();
}

void ProgressView::setProgressImage(ImagePtr image) {
    progressImage_ = std::move(image);
    setNeedsDisplay();
}

void ProgressView::setTrackImage(ImagePtr image) {
    trackImage_ = std::move(image);
    setNeedsDisplay();
}

cg::Size ProgressView::sizeThatFits(cg::Size size) const {
    return {size.width > 0 ? size.width : bounds().width(), kHeight};
}

void ProgressView::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    const cg::Rect b = bounds();
    const cg::Rect filled{b.minX(), b.minY(), b.width() * progress_, b.height()};
    if (trackImage_) {
        trackImage_->draw(context, b);
    } else {
        std::optional<Color> track = trackTint_;
        if (!track && style_ == ProgressViewStyle::Default) track = Color::rgba(0.71, 0.71, 0.72, 0.5);
        if (track) {
            context.setFillColor(*track);
            context.fillRect(b);
        }
    }
    if (progressImage_) {
        progressImage_->draw(context, filled);
    } else {
        context.setFillColor(progressTint_.value_or(tintColor()));
        context.fillRect(filled);
    }
}

}  // namespace ui
