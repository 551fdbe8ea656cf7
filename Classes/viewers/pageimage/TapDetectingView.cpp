/*
 * Turns the touches on a view into delegate calls. Touch-downs and lifts are fed to taps_, which
 * says what tap, if any, a lift completes. Double and two-finger taps are passed on at once, a
 * single tap only after kSingleTapDelay, and the point is read from taps_ at the moment of the
 * report.
 */
#include "Classes/viewers/pageimage/TapDetectingView.h"

#include "platform/foundation/DelayedPerform.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/Touch.h"

namespace {
const char* const kSingleTap = "handleSingleTap";
}  // namespace

TapDetectingView::TapDetectingView(const cg::Rect& frame) : ui::View(frame) {
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);
}

TapDetectingView::~TapDetectingView() {
    ns::DelayedPerform::cancelPrevious(this);
}

void TapDetectingView::scheduleSingleTap() {
    auto self = std::static_pointer_cast<TapDetectingView>(sharedView());
    ns::DelayedPerform::performAfter(self, kSingleTap, ns::Value(), kSingleTapDelay,
                                     [](TapDetectingView& view, const ns::Value&) { view.handleSingleTap(); });
}

// The name and the empty argument match those given in scheduleSingleTap, so that this very
// request is found and dropped.
void TapDetectingView::cancelSingleTap() {
    ns::DelayedPerform::cancelPrevious(this, kSingleTap, ns::Value());
}

// The second touch-down of a double tap drops the waiting single tap here, so its lift reports the
// double tap alone.
void TapDetectingView::touchesBegan(const ui::TouchSet&, ui::Event* event) {
    cancelSingleTap();
    taps_.began(event != nullptr ? event->touchesForView(this).size() : 1);
}

void TapDetectingView::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    if (touches.empty()) return;
    // With no event the ending touches count as all there are, so the gesture is taken as
    // finished.
    const std::size_t onView = event != nullptr ? event->touchesForView(this).size() : touches.size();
    switch (taps_.ended(touches, touches.size() == onView, *this)) {
        case TapReading::Tap::Single: scheduleSingleTap(); break;
        case TapReading::Tap::Double: handleDoubleTap(); break;
        case TapReading::Tap::TwoFinger: handleTwoFingerTap(); break;
        case TapReading::Tap::None: break;
    }
}

void TapDetectingView::touchesCancelled(const ui::TouchSet&, ui::Event*) {
    taps_.cancelled();
}

void TapDetectingView::handleSingleTap() {
    if (auto d = delegate()) d->tapDetectingViewGotSingleTapAtPoint(*this, taps_.location());
}

void TapDetectingView::handleDoubleTap() {
    if (auto d = delegate()) d->tapDetectingViewGotDoubleTapAtPoint(*this, taps_.location());
}

void TapDetectingView::handleTwoFingerTap() {
    if (auto d = delegate()) d->tapDetectingViewGotTwoFingerTapAtPoint(*this, taps_.location());
}
