#pragma once
// TapDetectingView: tells single, double and two-finger taps apart and reports each with its
// location. A single tap is reported 0.35 s after the lift (a second touch-down cancels it), a
// double tap at the second lift, a two-finger tap at the lift of both fingers (together or one
// after the other); a third finger rules the two-finger tap out for the rest of the gesture.
//
// Main thread only; the delayed single tap goes through the main run loop's delayed performs.
// The delegate is held weakly.

#include <memory>

#include "Classes/viewers/pageimage/TapReading.h"
#include "platform/uikit/View.h"

class TapDetectingView;

// Every operation is optional.
class TapDetectingViewDelegate {
public:
    virtual ~TapDetectingViewDelegate() = default;
    virtual void tapDetectingViewGotSingleTapAtPoint(TapDetectingView& view, cg::Point tapPoint) {
        (void)view;
        (void)tapPoint;
    }
    virtual void tapDetectingViewGotDoubleTapAtPoint(TapDetectingView& view, cg::Point tapPoint) {
        (void)view;
        (void)tapPoint;
    }
    virtual void tapDetectingViewGotTwoFingerTapAtPoint(TapDetectingView& view, cg::Point tapPoint) {
        (void)view;
        (void)tapPoint;
    }
};

class TapDetectingView : public ui::View {
public:
    explicit TapDetectingView(const cg::Rect& frame);
    ~TapDetectingView() override;

    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, ui::Event* event) override;

    void handleSingleTap();
    void handleDoubleTap();
    void handleTwoFingerTap();

    std::shared_ptr<TapDetectingViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TapDetectingViewDelegate> delegate) { delegate_ = std::move(delegate); }
    cg::Point tapLocation() const { return taps_.location(); }
    bool multipleTouches() const { return taps_.multipleTouches(); }
    bool twoFingerTapIsPossible() const { return taps_.twoFingerTapIsPossible(); }

    static constexpr double kSingleTapDelay = 0.35;

private:
    void scheduleSingleTap();
    void cancelSingleTap();

    std::weak_ptr<TapDetectingViewDelegate> delegate_;
    TapReading taps_;
};
