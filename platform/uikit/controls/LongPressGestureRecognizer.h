#pragma once
// A continuous gesture: numberOfTouchesRequired fingers stay down for minimumPressDuration
// (platform clock; the check is a main run-loop timer) without moving more than
// allowableMovement. It then begins, changes as the fingers move, and ends when they lift.
//
// With numberOfTapsRequired > 0 that many quick taps (each lifted before the duration, the next
// beginning within 0.35 s) come first. Lifting or moving too far before it began makes it fail.

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controls/GestureRecognizer.h"

namespace ui {

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    LongPressGestureRecognizer() = default;
    explicit LongPressGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}
    ~LongPressGestureRecognizer() override;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds < 0 ? 0 : seconds; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }
    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int n) { tapsRequired_ = n < 0 ? 0 : n; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

private:
    struct Start {
        const Touch* touch;
        cg::Point location;
    };
    void cancelTimer();
    void startTimer(double seconds, bool pressTimer);

    double minimumPressDuration_ = 0.5;
    int touchesRequired_ = 1;
    int tapsRequired_ = 0;
    double allowableMovement_ = 10.0;
    int down_ = 0;
    int tapsDone_ = 0;
    std::vector<Start> starts_;
    ns::RunLoop::TimerId timer_ = 0;
};

}  // namespace ui
