#pragma once
// ui::Control: a view that tracks a touch and reports what happened through target-action.
//
// Tracking: the first touch that begins on an enabled control is tracked until it lifts or is
// cancelled. Inside means within the bounds grown by 70 points on every side (the slop that
// lets a finger wander off a small button), so:
//   touch down             -> TouchDown (and TouchDownRepeat for the second tap onwards);
//   move, inside           -> TouchDragInside (with TouchDragEnter when it came back in);
//   move, outside          -> TouchDragOutside (with TouchDragExit when it just left);
//   lift inside / outside  -> TouchUpInside / TouchUpOutside;
//   cancelled              -> TouchCancel.
// `highlighted` follows "inside" while tracking. A disabled control tracks nothing: its
// touches go on up the responder chain and it sends no events.
//
// Subclasses refine tracking through beginTracking/continueTracking/endTracking/
// cancelTracking, as on the platform, or override the touches methods and call these.
//
// Target-action: addTarget registers a callback under a target (an identity, may be
// nullptr) for a set of events. sendActionsForControlEvents runs, for each event bit from the
// lowest, every callback registered for it in the order added.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/View.h"

namespace ui {

class GestureRecognizer;

using ControlEvents = std::uint32_t;

struct ControlEvent {
    static constexpr ControlEvents TouchDown = 1u << 0;
    static constexpr ControlEvents TouchDownRepeat = 1u << 1;
    static constexpr ControlEvents TouchDragInside = 1u << 2;
    static constexpr ControlEvents TouchDragOutside = 1u << 3;
    static constexpr ControlEvents TouchDragEnter = 1u << 4;
    static constexpr ControlEvents TouchDragExit = 1u << 5;
    static constexpr ControlEvents TouchUpInside = 1u << 6;
    static constexpr ControlEvents TouchUpOutside = 1u << 7;
    static constexpr ControlEvents TouchCancel = 1u << 8;
    static constexpr ControlEvents ValueChanged = 1u << 12;
    static constexpr ControlEvents PrimaryActionTriggered = 1u << 13;
    static constexpr ControlEvents EditingDidBegin = 1u << 16;
    static constexpr ControlEvents EditingChanged = 1u << 17;
    static constexpr ControlEvents EditingDidEnd = 1u << 18;
    static constexpr ControlEvents EditingDidEndOnExit = 1u << 19;
    static constexpr ControlEvents AllTouchEvents = 0x00000FFFu;
    static constexpr ControlEvents AllEditingEvents = 0x000F0000u;
    static constexpr ControlEvents ApplicationReserved = 0x0F000000u;
    static constexpr ControlEvents SystemReserved = 0xF0000000u;
    static constexpr ControlEvents AllEvents = 0xFFFFFFFFu;
};

using ControlState = std::uint32_t;

struct ControlStates {
    static constexpr ControlState Normal = 0;
    static constexpr ControlState Highlighted = 1u << 0;
    static constexpr ControlState Disabled = 1u << 1;
    static constexpr ControlState Selected = 1u << 2;
    static constexpr ControlState Focused = 1u << 3;
    static constexpr ControlState Application = 0x00FF0000u;
    static constexpr ControlState Reserved = 0xFF000000u;
};

enum class ControlContentHorizontalAlignment { Center, Left, Right, Fill, Leading, Trailing };
enum class ControlContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using Action = std::function<void(Control& sender, Event* event)>;

    Control();
    explicit Control(const cg::Rect& frame);
    ~Control() override;

    // ---------------------------------------------------------------- state
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // Normal, or the Highlighted/Disabled/Selected bits that hold now.
    ControlState state() const;

    ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment a);
    ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment a);

    // ---------------------------------------------------------------- tracking
    bool isTracking() const { return tracking_; }
    // Whether the tracked touch is inside (with the slop) now.
    bool isTouchInside() const { return touchInside_; }
    // The distance the tracked touch may go outside the bounds and still count as inside.
    static constexpr double kTrackingSlop = 70.0;

    // Whether `point` (own coordinates) counts as inside for tracking.
    bool pointInsideTrackingArea(cg::Point point) const;

    // Answer false to stop tracking this touch.
    virtual bool beginTracking(Touch& touch, Event* event);
    virtual bool continueTracking(Touch& touch, Event* event);
    virtual void endTracking(Touch* touch, Event* event);
    virtual void cancelTracking(Event* event);

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;

    // Whether this control keeps `recognizer` (attached to a view around it) from recognizing a
    // gesture whose touches began on the control. By default a control keeps nothing; those
    // whose own action is a single tap keep one-finger single taps.
    virtual bool preventsGestureRecognizer(const GestureRecognizer& recognizer) const;

    // ---------------------------------------------------------------- target-action
    // `name` is an optional label of the action (the selector's name), for actionsForTarget.
    void addTarget(const void* target, Action action, ControlEvents events, const std::string& name = {});
    // Removes the target's actions for those events (every target with nullptr).
    void removeTarget(const void* target, ControlEvents events = ControlEvent::AllEvents);
    // Removes only the actions registered under `name`.
    void removeTarget(const void* target, const std::string& name, ControlEvents events);
    // The distinct targets, in the order first added.
    std::vector<const void*> allTargets() const;
    // The events some action is registered for.
    ControlEvents allControlEvents() const;
    // The names of the target's actions for one event bit (empty names included).
    std::vector<std::string> actionsForTarget(const void* target, ControlEvents event) const;
    // Runs the actions of these events (see above). Disabled controls send too, as on the
    // platform; it is the tracking that stops for them.
    void sendActionsForControlEvents(ControlEvents events, Event* event = nullptr);
    // Runs one action; the hook through which every action goes (subclasses may watch).
    virtual void sendAction(const Action& action, Event* event);

protected:
    // Called when the enabled, selected or highlighted state changed; redraws by default.
    virtual void stateDidChange();

private:
    struct Entry {
        const void* target;
        Action action;
        ControlEvents events;
        std::string name;
    };

    std::vector<Entry> entries_;
    std::shared_ptr<Touch> trackingTouch_;
    ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
    ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
};

}  // namespace ui
