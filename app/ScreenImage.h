#pragma once
// What the screen shows: the application's visible windows, lowest level first, each at its
// frame, drawn by the view renderer into one 1024 x 768 point image; and the decision when it
// must be drawn again.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "platform/graphics/Image.h"

namespace host {

// The screen at `scale` pixels per point, black where no window is. The windows are laid out
// first; `laidOut`, when given, receives the layers' change count then (see RedrawTracker): a
// change made while the picture is drawn (a drawing that changes a layer, a wait inside it that
// runs the main run loop) is not in the picture.
ui::ImagePtr renderScreen(double scale = 1.0, std::uint64_t* laidOut = nullptr);

// Whether a label, text field or text view of a visible window shows `text` (part of its text
// is enough) where the screen shows it: not hidden or transparent itself or through a
// superview, and not clipped away. A secure field's text does not count (it shows bullets).
bool screenShowsText(const std::string& text);

// Redraw on change only: something a layer shows changed since the last drawing (the layers'
// change count), an animation is running, or the host invalidated the picture (the window was
// resized or uncovered).
class RedrawTracker {
public:
    bool needsRedraw() const;
    void invalidate() { invalid_ = true; }
    // After drawing: what changed up to the layers' change count `laidOut` (renderScreen's,
    // the layout done for the picture included) is drawn; a change made later, while the
    // picture was drawn, is drawn the next time.
    void didDraw(std::uint64_t laidOut);
    // The same with the change count now: everything so far counts as drawn.
    void didDraw();

private:
    bool invalid_ = true;
    std::uint64_t drawnAt_ = 0;
};

}  // namespace host
