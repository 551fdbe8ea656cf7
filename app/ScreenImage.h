#pragma once
// What the screen shows: the application's visible windows, lowest level first, each at its
// frame, drawn by the view renderer into one 1024 x 768 point image; and the decision when it
// must be drawn again.
//
// Main thread only.

#include <cstdint>

#include "platform/graphics/Image.h"

namespace host {

// The screen at `scale` pixels per point, black where no window is.
ui::ImagePtr renderScreen(double scale = 1.0);

// Redraw on change only: something a layer shows changed since the last drawing (the layers'
// change count), an animation is running, or the host invalidated the picture (the window was
// resized or uncovered).
class RedrawTracker {
public:
    bool needsRedraw() const;
    void invalidate() { invalid_ = true; }
    // After drawing: the layout and drawing done while drawing count as drawn.
    void didDraw();

private:
    bool invalid_ = true;
    std::uint64_t drawnAt_ = 0;
};

}  // namespace host
