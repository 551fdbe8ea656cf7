#pragma once
// Desktop input turned into the application's input. The host's window system reports
// HostEvents (in window pixels); InputRouter delivers them to the application's windows:
//
//   left button down / move / up   one finger (a touch through the platform's touch dispatch,
//                                  the path the test input driver uses)
//   the same with the pinch key    two fingers: the pointer and its mirror image through the
//                                  screen's centre, so that dragging pinches or spreads
//   wheel                          scrolls the scroll view under the pointer (the nearest one
//                                  that scrolls), 40 points a step, within its range
//   text                           typed into the first responder, one keystroke a character
//   editing keys                   backspace, return, and the copy/cut/paste/select-all commands
//                                  the first responder offers; Tab, Shift+Tab, the arrows, Home,
//                                  End, Delete and Escape as app/HostKeys.h says
//   window state                   minimised: the application resigns and enters the
//                                  background; restored: it comes back and becomes active;
//                                  focus lost / gained: it resigns / becomes active
//
// Points outside the screen's rectangle (the black margin of a resized window) start no touch;
// a finger dragged out of it stays on the screen's edge. Touches go to the frontmost visible
// window under the point.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/Viewport.h"
#include "platform/graphics/Geometry.h"

namespace ui {
class Touch;
class Window;
}  // namespace ui

namespace host {

enum class HostKey {
    None, Backspace, Return, Copy, Cut, Paste, SelectAll,
    Tab, BackTab, Left, Right, Up, Down, Home, End, Delete, Escape
};

struct HostEvent {
    enum class Kind {
        PointerDown, PointerMove, PointerUp, Wheel, Text, Key, Resize, Expose, Quit, Wait,
        Minimised, Restored, FocusLost, FocusGained, Shot, Await, WindowShot
    };
    // Await: the state the script waits for.
    enum class Awaited { SignedIn, Idle, Text };
    Kind kind = Kind::Expose;
    double x = 0, y = 0;         // window pixels: pointer and wheel events
    double wheelX = 0, wheelY = 0;  // wheel steps; positive wheelY: away from the user (up)
    bool pinch = false;          // PointerDown: the pinch key is held
    std::string text;            // Text: UTF-8; Shot, WindowShot: the PNG file; Await: the text awaited
    HostKey key = HostKey::None;  // Key
    int width = 0, height = 0;   // Resize: the window's new size in pixels
    double seconds = 0;          // Wait: how long the script pauses; Await: its time-out
    Awaited awaited = Awaited::Idle;  // Await
    int line = 0;                // Await: the script's line, for the message of a time-out

    static HostEvent pointer(Kind kind, double x, double y, bool pinch = false);
    static HostEvent wheel(double x, double y, double stepsX, double stepsY);
    static HostEvent typed(std::string text);
    static HostEvent pressed(HostKey key);
    static HostEvent resized(int width, int height);
};

class InputRouter {
public:
    static constexpr double kWheelStep = 40;

    explicit InputRouter(Viewport& viewport) : viewport_(viewport) {}

    // Delivers one event; answers false for Quit. Resize updates the viewport.
    bool handle(const HostEvent& event);

    // The fingers down now (0, 1 or 2).
    std::size_t fingersDown() const { return touches_.size(); }

    // The frontmost visible window of the application containing the screen point.
    static std::shared_ptr<ui::Window> windowAt(cg::Point screenPoint);

private:
    void pointerDown(const HostEvent& event);
    void pointerMove(const HostEvent& event);
    void pointerUp();
    void wheel(const HostEvent& event);
    static void type(const std::string& text);
    static void key(HostKey key);
    std::vector<cg::Point> fingerPoints(cg::Point pointer) const;

    Viewport& viewport_;
    std::shared_ptr<ui::Window> window_;  // the window the fingers are on
    std::vector<std::shared_ptr<ui::Touch>> touches_;
    bool pinch_ = false;
    bool pressing_ = false;        // a press is being delivered
    bool liftAfterPress_ = false;  // the pointer was released meanwhile
};

}  // namespace host
