#pragma once
// One finger on the screen. A touch object lives from the finger going down to it lifting
// (or being cancelled); the same object is handed to the responder in every phase, with its
// location and phase updated in place. Locations are kept in window coordinates.

#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    Touch() = default;
    Touch(const Touch&) = delete;
    Touch& operator=(const Touch&) = delete;

    TouchPhase phase() const { return phase_; }
    void setPhase(TouchPhase p) { phase_ = p; }

    // Where the finger is (and was at the previous event) in the coordinates of the touch's
    // window; without a window, in the coordinates of the topmost ancestor of the touch's view.
    cg::Point locationInWindow() const { return location_; }
    cg::Point previousLocationInWindow() const { return previous_; }
    void setLocationInWindow(cg::Point p) { location_ = p; }
    void setPreviousLocationInWindow(cg::Point p) { previous_ = p; }
    // Moves the finger: the current location becomes the previous one.
    void moveTo(cg::Point windowPoint) {
        previous_ = location_;
        location_ = windowPoint;
    }

    // The location in the coordinates of `view` (nullptr: the window).
    cg::Point locationInView(const View* view) const;
    cg::Point previousLocationInView(const View* view) const;

    int tapCount() const { return tapCount_; }
    void setTapCount(int n) { tapCount_ = n; }
    // Clock time (ns::now()) of the last change.
    double timestamp() const { return timestamp_; }
    void setTimestamp(double t) { timestamp_ = t; }

    // The view the touch began in (the hit-test answer) and its window.
    std::shared_ptr<View> view() const { return view_.lock(); }
    void setView(const std::shared_ptr<View>& v) { view_ = v; }
    std::shared_ptr<View> window() const { return window_.lock(); }
    void setWindow(const std::shared_ptr<View>& w) { window_ = w; }

private:
    cg::Point convert(cg::Point windowPoint, const View* view) const;

    TouchPhase phase_ = TouchPhase::Began;
    cg::Point location_;
    cg::Point previous_;
    int tapCount_ = 1;
    double timestamp_ = 0;
    std::weak_ptr<View> view_;
    std::weak_ptr<View> window_;
};

// The touches of one delivery, in the order the fingers went down.
using TouchSet = std::vector<std::shared_ptr<Touch>>;

}  // namespace ui
