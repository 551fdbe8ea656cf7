#pragma once
// A discrete gesture: numberOfTouchesRequired fingers move quickly in one of the permitted
// directions. It is recognized once their centroid has gone 50 points along a permitted
// direction while straying sideways by at most half that. It fails when the fingers lift
// first, when they go 50 points in any other way, when more fingers come down than required,
// or when 0.5 s (platform clock) pass before the distance is covered.

#include <cstdint>

#include "platform/uikit/controls/GestureRecognizer.h"

namespace ui {

using SwipeDirection = std::uint32_t;

struct SwipeDirections {
    static constexpr SwipeDirection Right = 1u << 0;
    static constexpr SwipeDirection Left = 1u << 1;
    static constexpr SwipeDirection Up = 1u << 2;
    static constexpr SwipeDirection Down = 1u << 3;
};

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kMinimumDistance = 50.0;
    static constexpr double kMaximumDuration = 0.5;

    SwipeGestureRecognizer() = default;
    explicit SwipeGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}

    // Any combination of SwipeDirections (default Right).
    SwipeDirection direction() const { return direction_; }
    void setDirection(SwipeDirection d) { direction_ = d; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

private:
    cg::Point centroid() const;

    SwipeDirection direction_ = SwipeDirections::Right;
    int touchesRequired_ = 1;
    int mostDown_ = 0;
    bool started_ = false;
    cg::Point start_;
    double startTime_ = 0;
};

}  // namespace ui
