#pragma once
// The test input driver: synthetic fingers and keystrokes, delivered through the touch
// dispatcher exactly as real input would be.
//
// Points are in the coordinates of the view given (its centre when left out); the touch goes
// to whatever is hit there in the view's root (the window, or the topmost ancestor), so a view
// covered by another is not reached. The paths of drag, pinch and swipe are placed on screen
// once, when the fingers come down, so a view that moves under them (a scroll view) does not
// carry the path along; touchMove and touchesMove convert their points at the time of the
// move. Gestures that take time (long press, the wait after a single tap that a double-tap
// recognizer may need) move the platform clock: a ManualClock is advanced in steps and the
// main run loop serves what fell due; with the system clock the main run loop runs for that
// long.
//
// Typing goes to the first responder (Responder::currentFirstResponder()) through KeyInput,
// one keystroke per character, asking again for the first responder before each one (a
// return key may move it). The functions answer false when no responder takes text.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/controls/SwipeGestureRecognizer.h"

namespace ui {

class View;

class TestInput {
public:
    // ---------------------------------------------------------------- gestures
    static void tap(const std::shared_ptr<View>& view);
    static void tap(const std::shared_ptr<View>& view, cg::Point point);
    // `fingers` fingers down and up together, 20 points apart horizontally around the point.
    static void tapWithFingers(const std::shared_ptr<View>& view, int fingers);
    static void doubleTap(const std::shared_ptr<View>& view);
    static void doubleTap(const std::shared_ptr<View>& view, cg::Point point);
    // Down, held for `seconds` of clock time, up.
    static void longPress(const std::shared_ptr<View>& view, double seconds = 1.0);
    static void longPress(const std::shared_ptr<View>& view, cg::Point point, double seconds);
    // Down at the first point, a move to each next one, up at the last; `seconds` of clock time
    // spread evenly over the moves (0: no time passes).
    static void drag(const std::shared_ptr<View>& view, const std::vector<cg::Point>& path,
                     double seconds = 0);
    // Two fingers on a horizontal line through the view's centre, from `fromDistance` apart to
    // `toDistance` apart in `steps` moves over `seconds`.
    static void pinch(const std::shared_ptr<View>& view, double fromDistance, double toDistance,
                      int steps = 5, double seconds = 0.2);
    // One finger from the centre, `distance` points in the direction (one of SwipeDirections),
    // in 5 moves over `seconds`.
    static void swipe(const std::shared_ptr<View>& view, SwipeDirection direction, double distance = 120,
                      double seconds = 0.1);

    // ---------------------------------------------------------------- single fingers
    // Answers the touch, to move or lift later.
    static std::shared_ptr<Touch> touchDown(const std::shared_ptr<View>& view, cg::Point point);
    static void touchMove(const std::shared_ptr<Touch>& touch, const std::shared_ptr<View>& view,
                          cg::Point point);
    static void touchUp(const std::shared_ptr<Touch>& touch);
    static void touchCancel(const std::shared_ptr<Touch>& touch);
    // Several fingers in one event (all down, all moved, all up).
    static std::vector<std::shared_ptr<Touch>> touchesDown(const std::shared_ptr<View>& view,
                                                           const std::vector<cg::Point>& points);
    static void touchesMove(const std::vector<std::shared_ptr<Touch>>& touches,
                            const std::shared_ptr<View>& view, const std::vector<cg::Point>& points);
    static void touchesUp(const std::vector<std::shared_ptr<Touch>>& touches);

    // ---------------------------------------------------------------- time
    // Lets `seconds` of clock time pass, serving the main run loop (see above).
    static void wait(double seconds);

    // ---------------------------------------------------------------- keyboard
    static bool typeText(const std::string& text);
    // Taps the view (making a text field or view first responder), then types.
    static bool typeInto(const std::shared_ptr<View>& view, const std::string& text);
    // Puts text on the general pasteboard (as a copy elsewhere would), then pastes.
    static bool paste(const std::string& text);
    // The first responder's edit command ("copy:", "cut:", "paste:", "selectAll:") through
    // the general pasteboard, only when it offers the command (canPerformAction).
    static bool performEditAction(const std::string& action);
    static bool paste() { return performEditAction("paste:"); }
    static bool copy() { return performEditAction("copy:"); }
    static bool cut() { return performEditAction("cut:"); }
    static bool deleteBackward(int times = 1);
    static bool pressReturn();
};

}  // namespace ui
