#pragma once
// Touch delivery: turns touch events into calls on views and gesture recognizers.
//
// A new touch is hit-tested in the root view (a window, or any view standing for one) and
// belongs to the view hit from then on. The gesture recognizers of that view and of its
// ancestors (deepest first) whose delegates accept the touch receive it, and they receive
// every phase of it before the view does. The view gets touchesBegan/Moved/Ended/Cancelled;
// what it does not handle travels up the responder chain (Responder's default).
//
// The rules between the two:
//   - a recognizer that recognizes with cancelsTouchesInView makes the view's touches
//     cancelled (touchesCancelled if the view saw them begin; nothing more otherwise);
//   - delaysTouchesBegan holds the view's touchesBegan while the recognizer is possible;
//     delaysTouchesEnded (default) holds touchesEnded likewise; what is held is delivered when
//     the recognizer fails and dropped when it recognizes and cancels;
//   - a recognizer that recognizes makes the others sharing its touches fail unless either
//     delegate allows both at once; requireGestureRecognizerToFail makes one wait for another;
//   - a control under the touch keeps its own single taps (and a slider its drags) from the
//     recognizers of the views around it (Control::preventsGestureRecognizer), and so does an
//     editable text view with its single taps;
//   - a view that is not multipleTouchEnabled gets only its first touch (the recognizers
//     still get all).
//
// The tap count of a touch grows when it begins within 0.35 s (platform clock) and 45 points of
// where the previous touch lifted.
//
// One dispatcher serves the process (main thread only). The window's sendEvent and the test
// input driver feed it.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/Touch.h"

namespace ui {

class View;
class GestureRecognizer;
enum class GestureRecognizerState;

class TouchDispatcher {
public:
    static TouchDispatcher& shared();

    // Handles one event. Every touch of event.allTouches() in phase Began, Moved, Ended or
    // Cancelled changed in this event (Stationary ones did not); its location is already set
    // in the root's coordinates. A Began touch is new: it is hit-tested in `root` and gets its
    // view, window, tap count and timestamp here. The caller removes ended and cancelled
    // touches from its event afterwards.
    void sendEvent(View& root, Event& event);

    // Cancels every touch in progress (views get touchesCancelled, recognizers cancel or fail).
    void cancelAllTouches();
    // Touches down now (not yet ended or cancelled).
    std::size_t activeTouchCount() const;
    // Forgets the tap-count history (tests that tap the same spot in separate cases).
    void resetTapHistory();

    // Called by GestureRecognizer::setState.
    void recognizerRequestedState(GestureRecognizer& recognizer, GestureRecognizerState state);
    // Called when a recognizer is disabled or detached: it stops receiving touches.
    void recognizerWithdrawn(GestureRecognizer& recognizer);
    // Called by GestureRecognizer::ignoreTouch.
    void recognizerIgnoredTouch(GestureRecognizer& recognizer, const std::shared_ptr<Touch>& touch);

    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

private:
    TouchDispatcher();
    ~TouchDispatcher();

    struct Record;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
