#pragma once
// An input event: the set of touches currently on the screen, at one moment.

#include <memory>

#include "platform/uikit/Touch.h"

namespace ui {

class View;

enum class EventType { Touches, Motion, RemoteControl, Presses };

class Event {
public:
    explicit Event(EventType type = EventType::Touches, double timestamp = 0)
        : type_(type), timestamp_(timestamp) {}

    EventType type() const { return type_; }
    double timestamp() const { return timestamp_; }
    void setTimestamp(double t) { timestamp_ = t; }

    // Every touch of the event, in every phase.
    const TouchSet& allTouches() const { return touches_; }
    void setAllTouches(TouchSet touches) { touches_ = std::move(touches); }
    // Adds a touch unless it is already there; removes one (no effect when absent).
    void addTouch(const std::shared_ptr<Touch>& touch);
    void removeTouch(const std::shared_ptr<Touch>& touch);

    // The touches whose view is `view`.
    TouchSet touchesForView(const View* view) const;
    // The touches whose window is `window`.
    TouchSet touchesForWindow(const View* window) const;

private:
    EventType type_;
    double timestamp_;
    TouchSet touches_;
};

}  // namespace ui
