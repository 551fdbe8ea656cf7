#include "Classes/viewers/pageimage/TapDetectingView.h"

#include "platform/foundation/DelayedPerform.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/Touch.h"

namespace {
const char* const kSingleTap = "handleSingleTap";

cg::Point midpoint(cg::Point a, cg::Point b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}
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

void TapDetectingView::cancelSingleTap() {
    ns::DelayedPerform::cancelPrevious(this, kSingleTap, ns::Value());
}

void TapDetectingView::touchesBegan(const ui::TouchSet&, ui::Event* event) {
    cancelSingleTap();
    const std::size_t onView = event != nullptr ? event->touchesForView(this).size() : 1;
    if (onView >= 2) multipleTouches_ = true;
    if (onView >= 3) twoFingerTapIsPossible_ = false;
}

void TapDetectingView::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    if (touches.empty()) return;
    const std::size_t onView = event != nullptr ? event->touchesForView(this).size() : touches.size();
    const bool allTouchesEnded = touches.size() == onView;

    if (!multipleTouches_) {
        const auto& touch = touches.front();
        tapLocation_ = touch->locationInView(this);
        if (touch->tapCount() == 1) {
            scheduleSingleTap();
        } else if (touch->tapCount() == 2) {
            handleDoubleTap();
        }
    } else if (twoFingerTapIsPossible_) {
        if (touches.size() == 2 && allTouchesEnded) {
            if (touches[0]->tapCount() == 1 && touches[1]->tapCount() == 1) {
                tapLocation_ = midpoint(touches[0]->locationInView(this), touches[1]->locationInView(this));
                handleTwoFingerTap();
            }
        } else if (touches.size() == 1 && !allTouchesEnded) {
            if (touches[0]->tapCount() == 1) {
                tapLocation_ = touches[0]->locationInView(this);
            } else {
                twoFingerTapIsPossible_ = false;
            }
        } else if (touches.size() == 1) {
            if (touches[0]->tapCount() == 1) {
                tapLocation_ = midpoint(tapLocation_, touches[0]->locationInView(this));
                handleTwoFingerTap();
            }
        }
    }

    if (allTouchesEnded) {
        twoFingerTapIsPossible_ = true;
        multipleTouches_ = false;
    }
}

void TapDetectingView::touchesCancelled(const ui::TouchSet&, ui::Event*) {
    twoFingerTapIsPossible_ = true;
    multipleTouches_ = false;
}

void TapDetectingView::handleSingleTap() {
    if (auto d = delegate()) d->tapDetectingViewGotSingleTapAtPoint(*this, tapLocation_);
}

void TapDetectingView::handleDoubleTap() {
    if (auto d = delegate()) d->tapDetectingViewGotDoubleTapAtPoint(*this, tapLocation_);
}

void TapDetectingView::handleTwoFingerTap() {
    if (auto d = delegate()) d->tapDetectingViewGotTwoFingerTapAtPoint(*this, tapLocation_);
}
