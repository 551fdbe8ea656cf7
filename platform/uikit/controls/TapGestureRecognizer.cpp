#include "platform/uikit/controls/TapGestureRecognizer.h"

#include <cmath>

namespace ui {
namespace {

double distance(cg::Point a, cg::Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

TapGestureRecognizer::~TapGestureRecognizer() {
    cancelTimer();
}

void TapGestureRecognizer::cancelTimer() {
    if (timer_ != 0) ns::RunLoop::main().cancelTimer(timer_);
    timer_ = 0;
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    (void)event;
    cancelTimer();
    for (const auto& t : touches) {
        cg::Point p = t->locationInWindow();
        if (!haveFirst_) {
            haveFirst_ = true;
            first_ = p;
        } else if (distance(p, first_) > kMaximumTapDistance) {
            setState(GestureRecognizerState::Failed);
            return;
        }
        starts_.push_back(Start{t.get(), p});
    }
    down_ += static_cast<int>(touches.size());
    if (down_ > mostDown_) mostDown_ = down_;
    if (mostDown_ > touchesRequired_) setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
    (void)event;
    for (const auto& t : touches) {
        for (const auto& s : starts_) {
            if (s.touch == t.get() && distance(t->locationInWindow(), s.location) > kAllowableMovement) {
                setState(GestureRecognizerState::Failed);
                return;
            }
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    (void)event;
    down_ -= static_cast<int>(touches.size());
    if (down_ > 0) return;
    down_ = 0;
    if (mostDown_ != touchesRequired_) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    mostDown_ = 0;
    starts_.clear();
    if (++tapsDone_ >= tapsRequired_) {
        setState(GestureRecognizerState::Recognized);
        return;
    }
    // Waits for the next tap.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = ns::RunLoop::main().performAfter(kMaximumIntervalBetweenTaps, [weak, this] {
        auto self = weak.lock();
        if (!self) return;
        timer_ = 0;
        setState(GestureRecognizerState::Failed);
    });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    cancelTimer();
    tapsDone_ = 0;
    down_ = 0;
    mostDown_ = 0;
    haveFirst_ = false;
    starts_.clear();
}

}  // namespace ui
