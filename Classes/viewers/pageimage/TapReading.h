#pragma once
// TapReading: the taps the page views read from their touches: one finger's single and double
// taps and the two-finger tap (both fingers down and up together, or one after the other while
// the first is still down). Three fingers at once make no two-finger tap until every finger is up.
// The views own the timing (a single tap is reported only after the double-tap delay) and what a
// tap does; this class only says which tap a set of ending touches completes, and where.
//
// Main thread only, like the views that hold it.

#include <cstddef>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Touch.h"

namespace ui {
class View;
}

class TapReading {
public:
    enum class Tap { None, Single, Double, TwoFinger };

    // Touches began; touchesOnView counts the touches now down on the view.
    void began(std::size_t touchesOnView);
    // Touches ended on the view; allEnded when none of the view's touches stays down. The
    // location of a tap it completes is in the view's own coordinates.
    Tap ended(const ui::TouchSet& touches, bool allEnded, const ui::View& view);
    // The touches were taken away (a scroll or zoom began): the reading starts afresh.
    void cancelled();

    cg::Point location() const { return location_; }
    bool multipleTouches() const { return multipleTouches_; }
    bool twoFingerTapIsPossible() const { return twoFingerTapIsPossible_; }

private:
    cg::Point location_;
    bool multipleTouches_ = false;
    bool twoFingerTapIsPossible_ = true;
};
