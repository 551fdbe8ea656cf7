#pragma once
// A continuous gesture: between minimumNumberOfTouches and maximumNumberOfTouches fingers
// move. It begins once their centroid has moved 10 points from where it came down, changes
// with every move, and ends when fewer than the minimum remain (fails if that happens before
// it began). Fingers beyond the maximum are ignored.
//
// translationInView is the centroid's movement since it came down (or since setTranslation),
// velocityInView the speed of the last movement that took time, in points per second of the
// platform clock. Fingers joining or leaving do not make the translation jump.

#include "platform/uikit/controls/GestureRecognizer.h"

namespace ui {

class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 10.0;

    PanGestureRecognizer() = default;
    explicit PanGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}

    int minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(int n) { minTouches_ = n < 1 ? 1 : n; }
    int maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(int n) { maxTouches_ = n < 1 ? 1 : n; }

    // In `view`'s coordinate system (nullptr: the window's).
    cg::Point translationInView(const View* view) const;
    void setTranslation(cg::Point translation, const View* view);
    cg::Point velocityInView(const View* view) const;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

private:
    cg::Point windowCentroid() const;
    // Keeps the translation when the set of fingers changes.
    void rebase(cg::Point oldCentroid);
    std::shared_ptr<View> window() const;

    int minTouches_ = 1;
    int maxTouches_ = 1 << 30;
    bool tracking_ = false;
    cg::Point origin_;  // window point the translation is measured from
    cg::Point last_;    // the centroid at the last move
    double lastTime_ = 0;
    cg::Point velocity_;  // window points per second
    std::weak_ptr<View> window_;
};

}  // namespace ui
