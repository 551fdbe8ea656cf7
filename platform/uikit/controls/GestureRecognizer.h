#pragma once
// The base of the gesture recognizers: a state machine fed with the touches of a view and
// its descendants, with target-action.
//
// Touches reach a recognizer before the hit view sees them (TouchDispatcher). A recognizer
// reports what it saw with setState():
//   - a discrete gesture (tap, swipe) goes Possible -> Recognized (or Failed);
//   - a continuous one (long press, pan, pinch) goes Possible -> Began -> Changed* -> Ended
//     (or Cancelled), or Possible -> Failed.
// Leaving Possible is not immediate: the recognizer may have to wait until the recognizers it
// requires to fail have failed, its delegate may refuse to begin, and a control under the
// touch may keep the gesture for itself. Once it recognizes, the recognizers sharing its
// touches fail unless one of them may recognize simultaneously, and the hit view's touches are
// cancelled when cancelsTouchesInView is on.
//
// Actions run on Began, Changed, Recognized/Ended and Cancelled. After Recognized, Ended,
// Cancelled or Failed the recognizer is reset to Possible once the event has been handled; it
// does not see the rest of the touches it was tracking.
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/Touch.h"

namespace ui {

class View;
class GestureRecognizer;
class TouchDispatcher;

enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

// A continuous gesture under way: it has begun and not yet ended.
inline bool recognizing(GestureRecognizerState s) {
    return s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed;
}

// Optional hooks of a recognizer's owner; every default leaves the standard behaviour.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // Asked when the recognizer is about to leave Possible; false makes it fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
        (void)recognizer;
        return true;
    }
    // Asked before a new touch is handed to the recognizer; false keeps the touch from it.
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, Touch& touch) {
        (void)recognizer;
        (void)touch;
        return true;
    }
    // True lets both recognize at once (either delegate may say so).
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        GestureRecognizer& recognizer, GestureRecognizer& other) {
        (void)recognizer;
        (void)other;
        return false;
    }
    // True: `recognizer` waits for `other` to fail (checked for the touches they share).
    virtual bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(GestureRecognizer& recognizer,
                                                                          GestureRecognizer& other) {
        (void)recognizer;
        (void)other;
        return false;
    }
    // True: `other` waits for `recognizer` to fail.
    virtual bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(GestureRecognizer& recognizer,
                                                                            GestureRecognizer& other) {
        (void)recognizer;
        (void)other;
        return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer& recognizer)>;

    GestureRecognizer();
    // A recognizer with one action (target nullptr).
    explicit GestureRecognizer(Action action);
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // ---------------------------------------------------------------- target-action
    // `target` identifies the action for removeTarget (any address, may be nullptr). Actions
    // run in the order added.
    void addTarget(const void* target, Action action);
    // Removes every action of the target; nullptr removes all actions.
    void removeTarget(const void* target);
    std::size_t numberOfActions() const { return actions_.size(); }

    // ---------------------------------------------------------------- state
    GestureRecognizerState state() const { return state_; }
    // The view it is attached to (View::addGestureRecognizer), or nullptr.
    std::shared_ptr<View> view() const;

    bool isEnabled() const { return enabled_; }
    // Disabling a recognizer that is recognizing cancels it; one still possible fails.
    void setEnabled(bool enabled);

    // Whether the hit view's touches are cancelled when the gesture is recognized (default on).
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool on) { cancelsTouchesInView_ = on; }
    // Whether the view gets touchesBegan only after this recognizer failed (default off).
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool on) { delaysTouchesBegan_ = on; }
    // Whether the view gets touchesEnded only once this recognizer is no longer possible
    // (default on): a recognized gesture then cancels them instead.
    bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
    void setDelaysTouchesEnded(bool on) { delaysTouchesEnded_ = on; }

    // This recognizer leaves Possible only after `other` has failed; when `other` recognizes,
    // this one fails.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // Held weakly.
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<GestureRecognizerDelegate>& delegate) { delegate_ = delegate; }

    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }

    // ---------------------------------------------------------------- touches
    // The centroid of the touches (after they lifted: where they lifted) in `view`'s
    // coordinates (nullptr: the window's).
    virtual cg::Point locationInView(const View* view) const;
    // The touches being tracked now.
    std::size_t numberOfTouches() const { return touches_.size(); }
    cg::Point locationOfTouch(std::size_t index, const View* view) const;

    // Whether this recognizer may make `other` fail / be made to fail by it (both true by default).
    virtual bool canPreventGestureRecognizer(const GestureRecognizer& other) const;
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer& other) const;
    // Subclass hooks for failure requirements between recognizers sharing touches (false).
    virtual bool shouldRequireFailureOfGestureRecognizer(const GestureRecognizer& other) const;
    virtual bool shouldBeRequiredToFailByGestureRecognizer(const GestureRecognizer& other) const;

    // ---------------------------------------------------------------- for subclasses
    // Called with the touches of each phase, before the hit view gets them.
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);
    // Back to the start; subclasses clear their own state and call the base.
    virtual void reset();
    // Stops tracking a touch (it is not handed to this recognizer again).
    void ignoreTouch(const std::shared_ptr<Touch>& touch, Event* event);

    // Reports the recognizer's progress (see above). Transitions that make no sense from the
    // current state are ignored; Cancelled from Possible reads as Failed.
    void setState(GestureRecognizerState state);

    // The touches being tracked (subclasses).
    const TouchSet& touches() const { return touches_; }

private:
    friend class TouchDispatcher;
    struct Target {
        const void* target;
        Action action;
    };

    static void installViewHook();
    void attachToView(View* view);
    void sendActions();

    std::vector<Target> actions_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    View* viewRaw_ = nullptr;
    std::weak_ptr<View> view_;
    bool viewShared_ = false;  // view_ was taken from a view held by a shared_ptr
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
    std::string name_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool delaysTouchesEnded_ = true;

    // Bookkeeping of the dispatcher.
    TouchSet touches_;                            // tracked now
    TouchSet lastTouches_;                        // the last ones seen (for locations after lift-off)
    TouchSet seen_;                               // every touch since the last reset
    bool engaged_ = false;                        // got a touch since the last reset
    bool waiting_ = false;                        // recognized, waiting for others to fail
    std::vector<GestureRecognizerState> queued_;  // states reported while waiting
    bool resetPending_ = false;
};

}  // namespace ui
