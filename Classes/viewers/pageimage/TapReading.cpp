/*
 * Keeps the state of one gesture between touch-downs and lifts: whether a second finger joined,
 * and whether a two-finger tap can still come of it. began sets these flags, ended picks the tap
 * by them, and the lift of the last finger resets them.
 */
#include "Classes/viewers/pageimage/TapReading.h"

#include "platform/uikit/View.h"

namespace {

cg::Point midpoint(cg::Point a, cg::Point b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

}  // namespace

void TapReading::began(std::size_t touchesOnView) {
    if (touchesOnView >= 2) multipleTouches_ = true;
    if (touchesOnView >= 3) twoFingerTapIsPossible_ = false;
}

TapReading::Tap TapReading::ended(const ui::TouchSet& touches, bool allEnded, const ui::View& view) {
    Tap tap = Tap::None;
    if (!multipleTouches_) {
        const auto& touch = touches.front();
        location_ = touch->locationInView(&view);
        if (touch->tapCount() == 1) {
            tap = Tap::Single;
        } else if (touch->tapCount() == 2) {
            tap = Tap::Double;
        }
    } else if (twoFingerTapIsPossible_) {
        if (touches.size() == 2 && allEnded) {
            if (touches[0]->tapCount() == 1 && touches[1]->tapCount() == 1) {
                location_ = midpoint(touches[0]->locationInView(&view), touches[1]->locationInView(&view));
                tap = Tap::TwoFinger;
            }
        } else if (touches.size() == 1 && !allEnded) {
            if (touches[0]->tapCount() == 1) {
                location_ = touches[0]->locationInView(&view);
            } else {
                twoFingerTapIsPossible_ = false;
            }
        } else if (touches.size() == 1) {
            if (touches[0]->tapCount() == 1) {
                // The first finger's lift left its point in location_: with (10, 10) there and the
                // second lift at (30, 20), the tap is at (20, 15).
                location_ = midpoint(location_, touches[0]->locationInView(&view));
                tap = Tap::TwoFinger;
            }
        }
    }
    if (allEnded) cancelled();
    return tap;
}

// location_ is kept, because the delayed report of a single tap reads it after this reset.
void TapReading::cancelled() {
    twoFingerTapIsPossible_ = true;
    multipleTouches_ = false;
}
