#include "platform/uikit/controls/Control.h"

#include <algorithm>

namespace ui {

Control::Control() : Control(cg::Rect{}) {}

Control::Control(const cg::Rect& frame) : View(frame) {}

Control::~Control() = default;

// ---------------------------------------------------------------- state

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled && tracking_) {
        // A control switched off in the middle of a touch lets it go without further events.
        tracking_ = false;
        touchInside_ = false;
        trackingTouch_.reset();
        highlighted_ = false;
    }
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
}

ControlState Control::state() const {
    ControlState s = ControlStates::Normal;
    if (highlighted_) s |= ControlStates::Highlighted;
    if (!enabled_) s |= ControlStates::Disabled;
    if (selected_) s |= ControlStates::Selected;
    return s;
}

void Control::setContentHorizontalAlignment(ControlContentHorizontalAlignment a) {
    if (hAlign_ == a) return;
    hAlign_ = a;
    setNeedsLayout();
    setNeedsDisplay();
}

void Control::setContentVerticalAlignment(ControlContentVerticalAlignment a) {
    if (vAlign_ == a) return;
    vAlign_ = a;
    setNeedsLayout();
    setNeedsDisplay();
}

void Control::stateDidChange() {
    setNeedsLayout();
    setNeedsDisplay();
}

// ---------------------------------------------------------------- tracking

bool Control::pointInsideTrackingArea(cg::Point point) const {
    cg::Rect area = bounds().insetBy(-kTrackingSlop, -kTrackingSlop);
    return area.contains(point);
}

bool Control::beginTracking(Touch& touch, Event* event) {
    (void)touch;
    (void)event;
    return true;
}

bool Control::continueTracking(Touch& touch, Event* event) {
    (void)touch;
    (void)event;
    return true;
}

void Control::endTracking(Touch* touch, Event* event) {
    (void)touch;
    (void)event;
}

void Control::cancelTracking(Event* event) {
    (void)event;
}

void Control::touchesBegan(const TouchSet& touches, Event* event) {
    if (!enabled_ || touches.empty()) {
        View::touchesBegan(touches, event);
        return;
    }
    if (trackingTouch_) return;  // one touch at a time
    auto keep = weak_from_this().lock();
    const auto& touch = touches.front();
    trackingTouch_ = touch;
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    ControlEvents events = ControlEvent::TouchDown;
    if (touch->tapCount() > 1) events |= ControlEvent::TouchDownRepeat;
    // A subclass that declines stops continue/endTracking; the touch events still follow.
    tracking_ = beginTracking(*touch, event);
    sendActionsForControlEvents(events, event);
}

void Control::touchesMoved(const TouchSet& touches, Event* event) {
    if (!trackingTouch_ || std::find(touches.begin(), touches.end(), trackingTouch_) == touches.end()) {
        if (!trackingTouch_) View::touchesMoved(touches, event);
        return;
    }
    auto keep = weak_from_this().lock();
    auto touch = trackingTouch_;
    bool inside = pointInsideTrackingArea(touch->locationInView(this));
    bool wasInside = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    if (tracking_) tracking_ = continueTracking(*touch, event);
    ControlEvents events = 0;
    if (inside) {
        events = ControlEvent::TouchDragInside;
        if (!wasInside) events |= ControlEvent::TouchDragEnter;
    } else {
        events = ControlEvent::TouchDragOutside;
        if (wasInside) events |= ControlEvent::TouchDragExit;
    }
    sendActionsForControlEvents(events, event);
}

void Control::touchesEnded(const TouchSet& touches, Event* event) {
    if (!trackingTouch_ || std::find(touches.begin(), touches.end(), trackingTouch_) == touches.end()) {
        if (!trackingTouch_) View::touchesEnded(touches, event);
        return;
    }
    auto keep = weak_from_this().lock();
    auto touch = trackingTouch_;
    bool inside = pointInsideTrackingArea(touch->locationInView(this));
    touchInside_ = inside;
    bool wasTracking = tracking_;
    tracking_ = false;
    trackingTouch_.reset();
    if (wasTracking) endTracking(touch.get(), event);
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside, event);
    touchInside_ = false;
}

void Control::touchesCancelled(const TouchSet& touches, Event* event) {
    if (!trackingTouch_ || std::find(touches.begin(), touches.end(), trackingTouch_) == touches.end()) {
        if (!trackingTouch_) View::touchesCancelled(touches, event);
        return;
    }
    auto keep = weak_from_this().lock();
    bool wasTracking = tracking_;
    tracking_ = false;
    touchInside_ = false;
    trackingTouch_.reset();
    if (wasTracking) cancelTracking(event);
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel, event);
}

bool Control::preventsGestureRecognizer(const GestureRecognizer& recognizer) const {
    (void)recognizer;
    return false;
}

// ---------------------------------------------------------------- target-action

void Control::addTarget(const void* target, Action action, ControlEvents events, const std::string& name) {
    if (!action || events == 0) return;
    entries_.push_back(Entry{target, std::move(action), events, name});
}

void Control::removeTarget(const void* target, ControlEvents events) {
    for (auto& e : entries_) {
        if (target == nullptr || e.target == target) e.events &= ~events;
    }
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.events == 0; }),
        entries_.end());
}

void Control::removeTarget(const void* target, const std::string& name, ControlEvents events) {
    for (auto& e : entries_) {
        if ((target == nullptr || e.target == target) && e.name == name) e.events &= ~events;
    }
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.events == 0; }),
        entries_.end());
}

std::vector<const void*> Control::allTargets() const {
    std::vector<const void*> out;
    for (const auto& e : entries_) {
        if (std::find(out.begin(), out.end(), e.target) == out.end()) out.push_back(e.target);
    }
    return out;
}

ControlEvents Control::allControlEvents() const {
    ControlEvents all = 0;
    for (const auto& e : entries_) all |= e.events;
    return all;
}

std::vector<std::string> Control::actionsForTarget(const void* target, ControlEvents event) const {
    std::vector<std::string> out;
    for (const auto& e : entries_) {
        if (e.target == target && (e.events & event) != 0) out.push_back(e.name);
    }
    return out;
}

void Control::sendActionsForControlEvents(ControlEvents events, Event* event) {
    auto keep = weak_from_this().lock();
    for (int bit = 0; bit < 32; ++bit) {
        ControlEvents one = 1u << bit;
        if ((events & one) == 0) continue;
        // A copy: an action may add or remove targets.
        std::vector<Action> due;
        for (const auto& e : entries_) {
            if ((e.events & one) != 0) due.push_back(e.action);
        }
        for (const auto& a : due) sendAction(a, event);
    }
}

void Control::sendAction(const Action& action, Event* event) {
    if (action) action(*this, event);
}

}  // namespace ui
