#include "platform/uikit/controls/ActivityIndicatorView.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"

namespace ui {
namespace {

constexpr int kSpokes = 12;
constexpr double kTurnSeconds = 1.0;

}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(cg::Rect{}), style_(style) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    double s = sizeForStyle(style);
    setFrame({0, 0, s, s});
    setHidden(true);
}

ActivityIndicatorView::ActivityIndicatorView(const cg::Rect& frame)
    : View(frame), style_(ActivityIndicatorViewStyle::Medium) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() {
    if (nextSpokeTimer_ != 0) ns::RunLoop::main().cancelTimer(nextSpokeTimer_);
}

double ActivityIndicatorView::sizeForStyle(ActivityIndicatorViewStyle style) {
    return style == ActivityIndicatorViewStyle::WhiteLarge || style == ActivityIndicatorViewStyle::Large ? 37
                                                                                                         : 20;
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    cg::Point c = center();
    double s = sizeForStyle(style);
    setBounds({0, 0, s, s});
    setCenter(c);
    setNeedsDisplay();
}

Color ActivityIndicatorView::color() const {
    if (color_) return *color_;
    switch (style_) {
        case ActivityIndicatorViewStyle::WhiteLarge:
        case ActivityIndicatorViewStyle::White:
            return Color::white();
        case ActivityIndicatorViewStyle::Gray:
            return Color::gray();
        default:
            return Color::systemGray();
    }
}

void ActivityIndicatorView::setColor(const std::optional<Color>& color) {
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    if (!animating_) setHidden(on);
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    started_ = ns::now();
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

cg::Size ActivityIndicatorView::sizeThatFits(cg::Size size) const {
    (void)size;
    double s = sizeForStyle(style_);
    return {s, s};
}

void ActivityIndicatorView::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    const cg::Rect b = bounds();
    const double radius = std::min(b.width(), b.height()) / 2;
    const double inner = radius * 0.45;
    int lead = 0;
    if (animating_) {
        double turns = (ns::now() - started_) / kTurnSeconds;
        lead = static_cast<int>(std::floor((turns - std::floor(turns)) * kSpokes)) % kSpokes;
        // Drawn turning: drawn again when the next spoke leads (once; the drawing then asks again).
        if (nextSpokeTimer_ == 0 && ns::RunLoop::isMainThread()) {
            const double spokes = turns * kSpokes;
            const double untilNext = (std::floor(spokes) + 1 - spokes) * kTurnSeconds / kSpokes;
            std::weak_ptr<Responder> weak = weak_from_this();
            nextSpokeTimer_ = ns::RunLoop::main().performAfter(untilNext, [weak] {
                auto self = std::static_pointer_cast<ActivityIndicatorView>(weak.lock());
                if (!self) return;
                self->nextSpokeTimer_ = 0;
                if (self->animating_) self->setNeedsDisplay();
            });
        }
    }
    const Color ink = color();
    context.save();
    context.setLineCap(cg::LineCap::Round);
    context.setLineWidth(std::max(2.0, radius * 0.18));
    for (int i = 0; i < kSpokes; ++i) {
        double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        int age = (lead - i + kSpokes) % kSpokes;  // the leading spoke is the darkest
        context.setStrokeColor(ink.withAlphaComponent(ink.alphaComponent() * (1.0 - 0.7 * age / kSpokes)));
        context.strokeLineSegments(
            {{b.midX() + std::cos(angle) * inner, b.midY() + std::sin(angle) * inner},
             {b.midX() + std::cos(angle) * (radius - 1.5), b.midY() + std::sin(angle) * (radius - 1.5)}});
    }
    context.restore();
}

}  // namespace ui
