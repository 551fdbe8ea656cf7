#pragma once
// A discrete gesture: numberOfTouchesRequired fingers come down and lift, numberOfTapsRequired
// times in a row.
//
// It fails when more fingers come down than required, when a finger moves more than 10 points
// from where it came down, when a later tap lands more than 45 points from the first, or when
// the next tap does not begin within 0.35 s (platform clock) of the previous lift-off.

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controls/GestureRecognizer.h"

namespace ui {

class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kAllowableMovement = 10.0;
    static constexpr double kMaximumTapDistance = 45.0;
    static constexpr double kMaximumIntervalBetweenTaps = 0.35;

    TapGestureRecognizer() = default;
    explicit TapGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}
    ~TapGestureRecognizer() override;

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int n) { tapsRequired_ = n < 1 ? 1 : n; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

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

    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int tapsDone_ = 0;
    int down_ = 0;      // fingers down in the current tap
    int mostDown_ = 0;  // the most fingers down at once in the current tap
    bool haveFirst_ = false;
    cg::Point first_;  // window location of the first finger of the first tap
    std::vector<Start> starts_;
    ns::RunLoop::TimerId timer_ = 0;
};

}  // namespace ui
