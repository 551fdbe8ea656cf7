#include "platform/uikit/controls/PinchGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/Clock.h"

namespace ui {

double PinchGestureRecognizer::distance() const {
    const TouchSet& set = touches();
    if (set.size() < 2) return 0;
    cg::Point a = set[0]->locationInWindow();
    cg::Point b = set[1]->locationInWindow();
    return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::setScale(double scale) {
    if (scale <= 0) return;
    double d = distance();
    if (d > 0) base_ = d / scale;
    scale_ = scale;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    for (const auto& t : touches) {
        if (this->touches().size() > 2) ignoreTouch(t, event);
    }
    if (this->touches().size() == 2 && startDistance_ == 0) {
        startDistance_ = distance();
        base_ = startDistance_;
        lastTime_ = ns::now();
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    if (this->touches().size() < 2 || base_ <= 0) return;
    double d = distance();
    double scale = d / base_;
    double t = ns::now();
    if (t > lastTime_) {
        velocity_ = (scale - scale_) / (t - lastTime_);
        lastTime_ = t;
    }
    scale_ = scale;
    if (recognizing(state())) {
        setState(GestureRecognizerState::Changed);
    } else if (std::fabs(d - startDistance_) >= kHysteresis) {
        setState(GestureRecognizerState::Began);
    }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    setState(recognizing(state()) ? GestureRecognizerState::Ended : GestureRecognizerState::Failed);
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    setState(recognizing(state()) ? GestureRecognizerState::Cancelled : GestureRecognizerState::Failed);
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    scale_ = 1.0;
    velocity_ = 0;
    startDistance_ = 0;
    base_ = 0;
    lastTime_ = 0;
}

}  // namespace ui
