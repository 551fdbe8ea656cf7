#pragma once
// OptionLabel: a check-box line: an ImageLabel (check image "multi_select_off" / "multi_select_on"
// and the option's text) under a button that covers the whole control and toggles the choice.
// Every change of `selected` (tap or code) that changes the value is told to the delegate. An
// optional right button ("passwordreset", 36 x 36) is made once by setButtonRightAfterFrameSet.
//
// Make it with create(): its parts are added once it is held by a shared_ptr. Main thread only.
// The delegate is held weakly.

#include <memory>

#include "Classes/frame/ImageLabel.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/View.h"

namespace ui {
class Button;
}
class OptionLabel;

class OptionLabelDelegate {
public:
    virtual ~OptionLabelDelegate() = default;
    virtual void optionLabelValueChanged(OptionLabel& label, bool selected) {
        (void)label;
        (void)selected;
    }
    virtual void optionLabelclickButtonRight() {}
};

class OptionLabel : public ui::View {
public:
    OptionLabel();
    explicit OptionLabel(const cg::Rect& frame);
    ~OptionLabel() override;
    static std::shared_ptr<OptionLabel> create(const cg::Rect& frame = {});

    void updateMetrics();
    void setButton(const std::shared_ptr<ui::Button>& button);
    void setImageLabel(const std::shared_ptr<ImageLabel>& imageLabel);
    void setFrame(const cg::Rect& frame) override;
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    void buttonClicked();
    // Makes the right button once, at the right edge of the current frame.
    void setButtonRightAfterFrameSet();
    void clickButtonRight();

    const std::shared_ptr<ui::Button>& button() const { return button_; }
    const std::shared_ptr<ImageLabel>& imageLabel() const { return imageLabel_; }
    const std::shared_ptr<ui::Button>& buttonRight() const { return buttonRight_; }
    ui::ImagePtr imageNonSelected() const { return imageNonSelected_; }
    ui::ImagePtr imageSelected() const { return imageSelected_; }
    std::shared_ptr<OptionLabelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OptionLabelDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    void commonInit();

    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ImageLabel> imageLabel_;
    std::shared_ptr<ui::Button> buttonRight_;
    ui::ImagePtr imageNonSelected_;
    ui::ImagePtr imageSelected_;
    std::weak_ptr<OptionLabelDelegate> delegate_;
    bool selected_ = false;
};
