#include "platform/uikit/controls/Switch.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/controls/PanGestureRecognizer.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"

namespace ui {

Switch::Switch() : Switch(cg::Rect{}) {}

Switch::Switch(const cg::Rect& frame) : Control(frame) {
    setOpaque(false);
    setFrame(frame);
}

Switch::~Switch() = default;

void Switch::setOn(bool on, bool animated) {
    (void)animated;
    if (on_ == on) return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(const std::optional<Color>& color) {
    onTint_ = color;
    setNeedsDisplay();
}

void Switch::setThumbTintColor(const std::optional<Color>& color) {
    thumbTint_ = color;
    setNeedsDisplay();
}

void Switch::setFrame(const cg::Rect& frame) {
    Control::setFrame({frame.origin, {kWidth, kHeight}});
}

cg::Size Switch::sizeThatFits(cg::Size size) const {
    (void)size;
    return {kWidth, kHeight};
}

void Switch::endTracking(Touch* touch, Event* event) {
    Control::endTracking(touch, event);
    if (!isTouchInside()) return;
    auto keep = weak_from_this().lock();
    setOn(!on_, true);
    sendActionsForControlEvents(ControlEvent::ValueChanged | ControlEvent::PrimaryActionTriggered, event);
}

bool Switch::preventsGestureRecognizer(const GestureRecognizer& recognizer) const {
    if (auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer))
        return tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
    return dynamic_cast<const PanGestureRecognizer*>(&recognizer) != nullptr;
}

void Switch::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    const cg::Rect b{0, 0, kWidth, kHeight};
    const double r = kHeight / 2;
    context.save();
    if (!isEnabled()) context.setAlpha(0.5);
    if (on_) {
        context.setFillColor(onTint_.value_or(Color::systemGreen()));
        context.addRoundedRect(b, r);
        context.fillPath();
    } else {
        context.setFillColor(Color::rgba(0.92, 0.92, 0.93, 1));
        context.addRoundedRect(b, r);
        context.fillPath();
        context.setStrokeColor(Color::rgba(0.85, 0.85, 0.86, 1));
        context.setLineWidth(1.5);
        context.addRoundedRect(b.insetBy(0.75, 0.75), r - 0.75);
        context.strokePath();
    }
    const double d = kHeight - 4;
    const double x = on_ ? kWidth - 2 - d : 2;
    context.setShadow({0, 1}, 2, Color::rgba(0, 0, 0, 0.25));
    context.setFillColor(thumbTint_.value_or(Color::white()));
    context.fillEllipseInRect({x, 2, d, d});
    context.restore();
}

}  // namespace ui
