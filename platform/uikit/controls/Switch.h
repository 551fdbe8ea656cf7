#pragma once
// ui::Switch: an on/off control, 51 x 31 points whatever frame it is given.
//
// A tap (touch up inside) flips it and sends ValueChanged (with PrimaryActionTriggered), then
// the TouchUpInside of every control. setOn from code sends nothing.

#include "platform/uikit/controls/Control.h"

namespace ui {

class Switch : public Control {
public:
    static constexpr double kWidth = 51;
    static constexpr double kHeight = 31;

    Switch();
    // The frame's origin is kept; its size is always 51 x 31.
    explicit Switch(const cg::Rect& frame);
    ~Switch() override;

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);

    // The track's colour when on (system green by default).
    std::optional<Color> onTintColor() const { return onTint_; }
    void setOnTintColor(const std::optional<Color>& color);
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(const std::optional<Color>& color);

    void setFrame(const cg::Rect& frame) override;
    cg::Size sizeThatFits(cg::Size size) const override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    void endTracking(Touch* touch, Event* event) override;
    bool preventsGestureRecognizer(const GestureRecognizer& recognizer) const override;

private:
    bool on_ = false;
    std::optional<Color> onTint_;
    std::optional<Color> thumbTint_;
};

}  // namespace ui
