#include "platform/uikit/controls/SwipeGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/Clock.h"

namespace ui {

cg::Point SwipeGestureRecognizer::centroid() const {
    const TouchSet& set = touches();
    if (set.empty()) return start_;
    double x = 0, y = 0;
    for (const auto& t : set) {
        x += t->locationInWindow().x;
        y += t->locationInWindow().y;
    }
    auto n = static_cast<double>(set.size());
    return {x / n, y / n};
}

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    int down = static_cast<int>(this->touches().size());
    if (down > mostDown_) mostDown_ = down;
    if (mostDown_ > touchesRequired_) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    if (down == touchesRequired_) {
        started_ = true;
        start_ = centroid();
        startTime_ = ns::now();
    }
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    if (!started_) return;
    if (ns::now() - startTime_ > kMaximumDuration) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    cg::Point c = centroid();
    double dx = c.x - start_.x, dy = c.y - start_.y;
    struct Axis {
        SwipeDirection dir;
        double along, across;
    };
    const Axis axes[] = {{SwipeDirections::Right, dx, dy},
                         {SwipeDirections::Left, -dx, dy},
                         {SwipeDirections::Up, -dy, dx},
                         {SwipeDirections::Down, dy, dx}};
    for (const auto& a : axes) {
        if ((direction_ & a.dir) && a.along >= kMinimumDistance && std::fabs(a.across) <= a.along / 2) {
            setState(GestureRecognizerState::Recognized);
            return;
        }
    }
    if (std::hypot(dx, dy) >= kMinimumDistance) setState(GestureRecognizerState::Failed);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    setState(GestureRecognizerState::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    setState(GestureRecognizerState::Failed);
}

void SwipeGestureRecognizer::reset() {
    GestureRecognizer::reset();
    mostDown_ = 0;
    started_ = false;
    startTime_ = 0;
}

}  // namespace ui
