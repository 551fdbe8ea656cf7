#pragma once
// ui::Slider: a thumb on a horizontal track selecting a value between minimumValue and
// maximumValue.
//
// A touch that lands on the thumb (or within 10 points of it) drags it; one elsewhere does
// nothing but the touch events. While dragging, a continuous slider sends ValueChanged at every
// change; a non-continuous one once when the finger lifts (when the value changed). Setting
// the value from code clamps it and sends nothing.

#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Control.h"

namespace ui {

class Slider : public Control {
public:
    static constexpr double kHeight = 31;
    static constexpr double kThumbSize = 28;

    Slider();
    explicit Slider(const cg::Rect& frame);
    ~Slider() override;

    float value() const { return value_; }
    void setValue(float value, bool animated = false);
    float minimumValue() const { return min_; }
    // Moving a bound past the value (or the other bound) drags them along.
    void setMinimumValue(float value);
    float maximumValue() const { return max_; }
    void setMaximumValue(float value);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }

    std::optional<Color> minimumTrackTintColor() const { return minTrackTint_; }
    void setMinimumTrackTintColor(const std::optional<Color>& color);
    std::optional<Color> maximumTrackTintColor() const { return maxTrackTint_; }
    void setMaximumTrackTintColor(const std::optional<Color>& color);
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(const std::optional<Color>& color);
    ImagePtr minimumValueImage() const { return minImage_; }
    void setMinimumValueImage(ImagePtr image);
    ImagePtr maximumValueImage() const { return maxImage_; }
    void setMaximumValueImage(ImagePtr image);

    virtual cg::Rect trackRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect thumbRectForBounds(const cg::Rect& bounds, const cg::Rect& trackRect, float value) const;

    cg::Size sizeThatFits(cg::Size size) const override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;

    bool beginTracking(Touch& touch, Event* event) override;
    bool continueTracking(Touch& touch, Event* event) override;
    void endTracking(Touch* touch, Event* event) override;
    // Keeps one-finger pans and swipes (its own drags) from the recognizers around it.
    bool preventsGestureRecognizer(const GestureRecognizer& recognizer) const override;

private:
    float valueAtX(double thumbCentreX) const;

    float value_ = 0;
    float min_ = 0;
    float max_ = 1;
    bool continuous_ = true;
    std::optional<Color> minTrackTint_;
    std::optional<Color> maxTrackTint_;
    std::optional<Color> thumbTint_;
    ImagePtr minImage_;
    ImagePtr maxImage_;
    double grabOffset_ = 0;  // finger x minus thumb centre when the drag began
    float valueAtBegin_ = 0;
};

}  // namespace ui
