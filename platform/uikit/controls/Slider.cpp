#include "platform/uikit/controls/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/uikit/controls/PanGestureRecognizer.h"
#include "platform/uikit/controls/SwipeGestureRecognizer.h"

namespace ui {

Slider::Slider() : Slider(cg::Rect{}) {}

Slider::Slider(const cg::Rect& frame) : Control(frame) {
    setOpaque(false);
}

Slider::~Slider() = default;

void Slider::setValue(float value, bool animated) {
    (void)animated;
    float v = std::clamp(value, min_, max_);
    if (v == value_) return;
    value_ = v;
    setNeedsDisplay();
}

void Slider::setMinimumValue(float value) {
    min_ = value;
    if (max_ < min_) max_ = min_;
    setValue(value_);
    setNeedsDisplay();
}

void Slider::setMaximumValue(float value) {
    max_ = value;
    if (min_ > max_) min_ = max_;
    setValue(value_);
    setNeedsDisplay();
}

void Slider::setMinimumTrackTintColor(const std::optional<Color>& color) {
    minTrackTint_ = color;
    setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(const std::optional<Color>& color) {
    maxTrackTint_ = color;
    setNeedsDisplay();
}

void Slider::setThumbTintColor(const std::optional<Color>& color) {
    thumbTint_ = color;
    setNeedsDisplay();
}

void Slider::setMinimumValueImage(ImagePtr image) {
    minImage_ = std::move(image);
    setNeedsDisplay();
}

void Slider::setMaximumValueImage(ImagePtr image) {
    maxImage_ = std::move(image);
    setNeedsDisplay();
}

cg::Rect Slider::trackRectForBounds(const cg::Rect& b) const {
    double left = b.minX(), right = b.maxX();
    if (minImage_) left += minImage_->size().width + 8;
    if (maxImage_) right -= maxImage_->size().width + 8;
    return {left, b.midY() - 1, std::max(0.0, right - left), 2};
}

cg::Rect Slider::thumbRectForBounds(const cg::Rect& b, const cg::Rect& track, float value) const {
    (void)b;
    double span = std::max(0.0, track.width() - kThumbSize);
    double f = max_ > min_ ? (value - min_) / (max_ - min_) : 0;
    double x = track.minX() + span * f;
    return {x, track.midY() - kThumbSize / 2, kThumbSize, kThumbSize};
}

float Slider::valueAtX(double centreX) const {
    cg::Rect track = trackRectForBounds(bounds());
    double span = track.width() - kThumbSize;
    if (span <= 0) return min_;
    double f = std::clamp((centreX - kThumbSize / 2 - track.minX()) / span, 0.0, 1.0);
    return static_cast<float>(min_ + f * (max_ - min_));
}

cg::Size Slider::sizeThatFits(cg::Size size) const {
    return {size.width > 0 ? size.width : bounds().width(), kHeight};
}

bool Slider::beginTracking(Touch& touch, Event* event) {
    (void)event;
    cg::Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
    cg::Point p = touch.locationInView(this);
    if (!thumb.insetBy(-10, -10).contains(p)) return false;
    grabOffset_ = p.x - thumb.midX();
    valueAtBegin_ = value_;
    return true;
}

bool Slider::continueTracking(Touch& touch, Event* event) {
    float v = valueAtX(touch.locationInView(this).x - grabOffset_);
    if (v != value_) {
        value_ = v;
        setNeedsDisplay();
        if (continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged, event);
    }
    return true;
}

void Slider::endTracking(Touch* touch, Event* event) {
    if (touch) {
        float v = valueAtX(touch->locationInView(this).x - grabOffset_);
        if (v != value_) {
            value_ = v;
            setNeedsDisplay();
            if (continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged, event);
        }
    }
    if (!continuous_ && value_ != valueAtBegin_)
        sendActionsForControlEvents(ControlEvent::ValueChanged, event);
}

bool Slider::preventsGestureRecognizer(const GestureRecognizer& recognizer) const {
    if (auto* pan = dynamic_cast<const PanGestureRecognizer*>(&recognizer))
        return pan->minimumNumberOfTouches() == 1;
    if (auto* swipe = dynamic_cast<const SwipeGestureRecognizer*>(&recognizer))
        return swipe->numberOfTouchesRequired() == 1;
    return false;
}

void Slider::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    const cg::Rect b = bounds();
    const cg::Rect track = trackRectForBounds(b);
    const cg::Rect thumb = thumbRectForBounds(b, track, value_);
    context.save();
    if (!isEnabled()) context.setAlpha(0.5);
    if (minImage_) {
        cg::Size s = minImage_->size();
        minImage_->draw(context, cg::Rect{b.minX(), b.midY() - s.height / 2, s.width, s.height});
    }
    if (maxImage_) {
        cg::Size s = maxImage_->size();
        maxImage_->draw(context, cg::Rect{b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height});
    }
    context.setFillColor(maxTrackTint_.value_or(Color::rgba(0.71, 0.71, 0.72, 1)));
    context.addRoundedRect(track, 1);
    context.fillPath();
    context.setFillColor(minTrackTint_.value_or(tintColor()));
    context.addRoundedRect({track.minX(), track.minY(), thumb.midX() - track.minX(), track.height()}, 1);
    context.fillPath();
    context.setShadow({0, 2}, 3, Color::rgba(0, 0, 0, 0.25));
    context.setFillColor(thumbTint_.value_or(Color::white()));
    context.fillEllipseInRect(thumb);
    context.setShadowNone();
    context.setStrokeColor(Color::rgba(0, 0, 0, 0.1));
    context.setLineWidth(0.5);
    context.strokeEllipseInRect(thumb);
    context.restore();
}

}  // namespace ui
