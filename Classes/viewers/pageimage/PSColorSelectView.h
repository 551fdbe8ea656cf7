#pragma once
// PSColorSelectView: the annotation editor's modal dialog for a drawing colour (a colour
// wheel) and, optionally, a line width (a slider). It covers its whole host with a translucent
// dimming and draws a fixed-size dialog in its centre: the wheel, the OK disc in its middle
// showing the colour picked so far, and below the wheel a number label, a preview line and the
// width slider. A tap on the OK disc hands colour and width to the delegate and closes the
// dialog; a tap outside closes it without a change.
//
// The colour depends on the angle around the wheel centre only (eight sectors of 45 degrees
// blending between key colours), not on the pixels of the wheel picture.
//
// Main thread only. The delegate is held weakly; the dialog lives in its superview's subviews
// until it removes itself.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/View.h"

namespace ui {
class Label;
class Slider;
}  // namespace ui

class PSColorSelectViewDelegate {
public:
    virtual ~PSColorSelectViewDelegate() = default;
    virtual ui::Color PSColorSelectViewColor() = 0;
    virtual void setPSColorSelectViewColor(const ui::Color& color) = 0;
    virtual double PSColorSelectViewLineWidth() = 0;
    virtual void setPSColorSelectViewLineWidth(double width) = 0;
    // Sent on OK after both setters.
    virtual void changeSelectedImageColorAndWidth() = 0;
};

class PSColorSelectView : public ui::View {
public:
    // Touch status: what the current touch began on.
    enum ClickStatus : std::int32_t { None = 0, OkButton = 1, ColorArea = 2, Inside = 3, Cancel = 4 };

    // Builds the dialog for a view of that frame (initWithFrame:).
    static std::shared_ptr<PSColorSelectView> initWithFrame(const cg::Rect& frame);
    explicit PSColorSelectView(const cg::Rect& frame);  // use initWithFrame

    // Stores the delegate and loads the start colour and width from it.
    void setDelegate(std::weak_ptr<PSColorSelectViewDelegate> delegate);
    std::shared_ptr<PSColorSelectViewDelegate> delegate() const { return delegate_.lock(); }
    // Colour only, without dimming (the text panel).
    void ChangeToOnlyColorSelectView();
    // Colour only, dimming kept (the tool bar, for a selection of text items).
    void ChangeToOnlyColorSelectViewForOnlySelectText();
    // Places label and slider again from the current bounds.
    void updateLayout();
    void updateSliderValue(ui::Slider& slider);
    void drawRect(cg::Context& context, const cg::Rect& rect) override;

    ui::Color getColorFromCGPoint(cg::Point p) const;
    std::int32_t getClickStatusFromCGPoint(cg::Point p) const;
    bool isInOKButton(cg::Point p) const;
    bool isInColorSelect(cg::Point p) const;
    bool isInCancelArea(cg::Point p) const;

    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, ui::Event* event) override;

    // Accessors.
    const ui::Color& currentColor() const { return currentColor_; }
    void setCurrentColor(const ui::Color& color) { currentColor_ = color; }
    const ui::ImagePtr& imgBack() const { return imgBack_; }
    const ui::ImagePtr& imgColorSelect() const { return imgColorSelect_; }
    const std::shared_ptr<ui::Label>& linewidthLabel() const { return linewidthLabel_; }
    const std::shared_ptr<ui::Slider>& lineWidthSelectSlider() const { return lineWidthSelectSlider_; }
    std::int32_t currentClickStatus() const { return currentClickStatus_; }
    cg::Point circleCenter() const { return circleCenter_; }
    double currentLineWidth() const { return currentLineWidth_; }
    double psColorSelect_Dialog_Width() const { return dialogWidth_; }
    double psColorSelect_Dialog_Height() const { return dialogHeight_; }
    // The dialog rectangle in the view's bounds.
    cg::Rect dialogRect() const;

    // The key colours of the wheel (index 8 repeats index 0).
    static const std::array<std::array<double, 3>, 9>& keyColors();

private:
    void build();
    // The width of a slider value: truncated + 1, at most 20.
    static double widthForSliderValue(float value);
    void setWidthLabel();
    void finishTouch(const ui::TouchSet& touches);
    cg::Point computedCenter() const;

    std::weak_ptr<PSColorSelectViewDelegate> delegate_;
    ui::Color currentColor_ = ui::Color::black();
    ui::ImagePtr imgBack_;
    ui::ImagePtr imgColorSelect_;
    std::shared_ptr<ui::Label> linewidthLabel_;
    std::shared_ptr<ui::Slider> lineWidthSelectSlider_;
    std::int32_t currentClickStatus_ = None;
    cg::Point circleCenter_;
    bool centerDrawn_ = false;
    double currentLineWidth_ = 0;
    double dialogWidth_ = 300;
    double dialogHeight_ = 380;
};
