#include "platform/uikit/controls/LongPressGestureRecognizer.h"

#include <cmath>

namespace ui {
namespace {

constexpr double kMaximumIntervalBetweenTaps = 0.35;

}  // namespace

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
    cancelTimer();
}

void LongPressGestureRecognizer::cancelTimer() {
    if (timer_ != 0) ns::RunLoop::main().cancelTimer(timer_);
    timer_ = 0;
}

void LongPressGestureRecognizer::startTimer(double seconds, bool pressTimer) {
    cancelTimer();
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = ns::RunLoop::main().performAfter(seconds, [weak, this, pressTimer] {
        auto self = weak.lock();
        if (!self) return;
        timer_ = 0;
        if (state() != GestureRecognizerState::Possible) return;
        if (pressTimer && down_ == touchesRequired_) {
            setState(GestureRecognizerState::Began);
        } else if (!pressTimer) {
            setState(GestureRecognizerState::Failed);  // the next tap did not come
        }
    });
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    (void)event;
    if (recognizing(state())) return;  // extra fingers once pressing are ignored
    for (const auto& t : touches) starts_.push_back(Start{t.get(), t->locationInWindow()});
    down_ += static_cast<int>(touches.size());
    if (down_ > touchesRequired_) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    if (down_ == touchesRequired_) {
        if (tapsDone_ < tapsRequired_) {
            cancelTimer();  // a tap in progress
        } else {
            startTimer(minimumPressDuration_, true);
        }
    }
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
    (void)event;
    if (recognizing(state())) {
        setState(GestureRecognizerState::Changed);
        return;
    }
    for (const auto& t : touches) {
        for (const auto& s : starts_) {
            if (s.touch != t.get()) continue;
            cg::Point p = t->locationInWindow();
            if (std::hypot(p.x - s.location.x, p.y - s.location.y) > allowableMovement_) {
                setState(GestureRecognizerState::Failed);
                return;
            }
        }
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    (void)event;
    down_ -= static_cast<int>(touches.size());
    if (down_ < 0) down_ = 0;
    if (recognizing(state())) {
        if (down_ < touchesRequired_) setState(GestureRecognizerState::Ended);
        return;
    }
    if (down_ > 0) return;
    // Lifted before the press was long enough: a tap that counts, or a failure.
    if (tapsDone_ < tapsRequired_) {
        ++tapsDone_;
        starts_.clear();
        startTimer(kMaximumIntervalBetweenTaps, false);
        return;
    }
    setState(GestureRecognizerState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    setState(recognizing(state()) ? GestureRecognizerState::Cancelled : GestureRecognizerState::Failed);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    cancelTimer();
    down_ = 0;
    tapsDone_ = 0;
    starts_.clear();
}

}  // namespace ui
