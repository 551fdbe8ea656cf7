#include "platform/uikit/controls/PanGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/uikit/View.h"

namespace ui {
namespace {

// A window vector in `view`'s coordinates.
cg::Point vectorToView(cg::Point v, const View* view, const View* window) {
    if (view == nullptr) return v;
    cg::Point a = view->convertPointFromView({0, 0}, window);
    cg::Point b = view->convertPointFromView(v, window);
    return {b.x - a.x, b.y - a.y};
}

cg::Point vectorFromView(cg::Point v, const View* view, const View* window) {
    if (view == nullptr) return v;
    cg::Point a = view->convertPointToView({0, 0}, window);
    cg::Point b = view->convertPointToView(v, window);
    return {b.x - a.x, b.y - a.y};
}

}  // namespace

std::shared_ptr<View> PanGestureRecognizer::window() const {
    return window_.lock();
}

cg::Point PanGestureRecognizer::windowCentroid() const {
    const TouchSet& set = touches();
    if (set.empty()) return last_;
    double x = 0, y = 0;
    for (const auto& t : set) {
        x += t->locationInWindow().x;
        y += t->locationInWindow().y;
    }
    auto n = static_cast<double>(set.size());
    return {x / n, y / n};
}

void PanGestureRecognizer::rebase(cg::Point oldCentroid) {
    cg::Point now = windowCentroid();
    origin_.x += now.x - oldCentroid.x;
    origin_.y += now.y - oldCentroid.y;
    last_ = now;
}

cg::Point PanGestureRecognizer::translationInView(const View* view) const {
    cg::Point c = last_;
    auto w = window();
    return vectorToView({c.x - origin_.x, c.y - origin_.y}, view, w.get());
}

void PanGestureRecognizer::setTranslation(cg::Point translation, const View* view) {
    auto w = window();
    cg::Point v = vectorFromView(translation, view, w.get());
    origin_ = {last_.x - v.x, last_.y - v.y};
    velocity_ = {};
}

cg::Point PanGestureRecognizer::velocityInView(const View* view) const {
    auto w = window();
    return vectorToView(velocity_, view, w.get());
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    // The touches are already counted in touches(); the centroid before they came is needed.
    TouchSet kept;
    for (const auto& t : touches) {
        if (static_cast<int>(this->touches().size()) > maxTouches_) {
            ignoreTouch(t, event);
        } else {
            kept.push_back(t);
        }
    }
    if (kept.empty()) return;
    if (!window_.lock()) window_ = kept.front()->window();
    if (!tracking_) {
        tracking_ = true;
        origin_ = windowCentroid();
        last_ = origin_;
        lastTime_ = ns::now();
        return;
    }
    // The centroid of the fingers that were already down.
    double x = 0, y = 0;
    int n = 0;
    for (const auto& t : this->touches()) {
        bool isNew = false;
        for (const auto& k : kept) isNew = isNew || k == t;
        if (isNew) continue;
        x += t->locationInWindow().x;
        y += t->locationInWindow().y;
        ++n;
    }
    if (n > 0) rebase({x / n, y / n});
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    cg::Point c = windowCentroid();
    double t = ns::now();
    if (t > lastTime_) {
        velocity_ = {(c.x - last_.x) / (t - lastTime_), (c.y - last_.y) / (t - lastTime_)};
        lastTime_ = t;
    }
    last_ = c;
    if (recognizing(state())) {
        setState(GestureRecognizerState::Changed);
        return;
    }
    int n = static_cast<int>(this->touches().size());
    if (n >= minTouches_ && std::hypot(c.x - origin_.x, c.y - origin_.y) >= kHysteresis) {
        setState(GestureRecognizerState::Began);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    (void)event;
    // touches() still holds the lifting fingers during this call.
    int remaining = static_cast<int>(this->touches().size() - touches.size());
    if (remaining < minTouches_ || remaining <= 0) {
        if (recognizing(state())) {
            setState(GestureRecognizerState::Ended);
        } else {
            setState(GestureRecognizerState::Failed);
        }
        return;
    }
    double x = 0, y = 0;
    int n = 0;
    for (const auto& t : this->touches()) {
        bool lifting = false;
        for (const auto& l : touches) lifting = lifting || l == t;
        if (lifting) continue;
        x += t->locationInWindow().x;
        y += t->locationInWindow().y;
        ++n;
    }
    cg::Point before = windowCentroid();
    cg::Point after{x / n, y / n};
    origin_.x += after.x - before.x;
    origin_.y += after.y - before.y;
    last_ = after;
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
    setState(recognizing(state()) ? GestureRecognizerState::Cancelled : GestureRecognizerState::Failed);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    tracking_ = false;
    velocity_ = {};
    lastTime_ = 0;
}

}  // namespace ui
