#pragma once
// A continuous gesture of two fingers moving apart or together. It begins once their distance
// has changed by 8 points, and ends when one of them lifts (fails if that happens first).
// scale is the distance now over the distance when they came down (or when setScale was last
// called, as with the platform); velocity is the change of scale per second of the platform
// clock. A third finger is ignored.

#include "platform/uikit/controls/GestureRecognizer.h"

namespace ui {

class PinchGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 8.0;

    PinchGestureRecognizer() = default;
    explicit PinchGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}

    double scale() const { return scale_; }
    // Makes the current distance read as `scale`.
    void setScale(double scale);
    double velocity() const { return velocity_; }

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

private:
    double distance() const;

    double scale_ = 1.0;
    double velocity_ = 0;
    double startDistance_ = 0;  // the distance where the fingers came down
    double base_ = 0;           // the distance that reads as scale 1
    double lastTime_ = 0;
};

}  // namespace ui
