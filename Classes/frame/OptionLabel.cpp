/*
 * Builds a check line from two stacked views of equal size: the image label shows the state and
 * the button above it takes the taps. A tap goes through buttonClicked to setSelected, which
 * stores the value, swaps the image and then tells the delegate. The optional right button reports
 * to the delegate separately and leaves the selection alone.
 */
#include "Classes/frame/OptionLabel.h"

#include "Classes/frame/VHCommon+UI.h"
#include "platform/uikit/controls/Button.h"

OptionLabel::OptionLabel() = default;

OptionLabel::OptionLabel(const cg::Rect& frame) : ui::View(frame) {}

std::shared_ptr<OptionLabel> OptionLabel::create(const cg::Rect& frame) {
    auto option = std::make_shared<OptionLabel>(frame);
    option->commonInit();
    return option;
}

OptionLabel::~OptionLabel() {
    button_.reset();
    imageLabel_.reset();
    buttonRight_.reset();
}

void OptionLabel::commonInit() {
    setButton(std::make_shared<ui::Button>(ui::ButtonType::Custom));
    imageNonSelected_ = VHCommonUI::createDarkModeImage("multi_select_off");
    imageSelected_ = VHCommonUI::createDarkModeImage("multi_select_on");
    setImageLabel(ImageLabel::create());
    // Written directly, not through setSelected, so building the control sends nothing to the
    // delegate.
    selected_ = false;
    imageLabel_->setImage(imageNonSelected_);
    updateMetrics();
}

void OptionLabel::updateMetrics() {
    // Parts are placed in this view's own coordinates, hence bounds and not frame. Either part may
    // still be null while the control is being built.
    const cg::Rect b = bounds();
    if (button_) button_->setFrame(b);
    if (imageLabel_) imageLabel_->setFrame(b);
}

void OptionLabel::setButton(const std::shared_ptr<ui::Button>& button) {
    if (button_ == button) return;
    if (button_) button_->removeFromSuperview();
    button_ = button;
    if (!button_) return;
    addSubview(button_);
    button_->addTarget(this, [this](ui::Control&, ui::Event*) { buttonClicked(); }, ui::ControlEvent::TouchUpInside,
                       "buttonClicked:");
    bringSubviewToFront(button_);
    updateMetrics();
}

void OptionLabel::setImageLabel(const std::shared_ptr<ImageLabel>& imageLabel) {
    if (imageLabel_ == imageLabel) return;
    if (imageLabel_) imageLabel_->removeFromSuperview();
    imageLabel_ = imageLabel;
    if (!imageLabel_) return;
    // The label must stay under the button whichever is set first, or it would cover the button
    // that takes the taps.
    if (button_) {
        insertSubviewBelow(imageLabel_, button_);
    } else {
        addSubview(imageLabel_);
    }
    updateMetrics();
}

void OptionLabel::setFrame(const cg::Rect& frame) {
    // The base call comes first because updateMetrics reads the bounds it changes.
    ui::View::setFrame(frame);
    updateMetrics();
}

void OptionLabel::setSelected(bool selected) {
    // An unchanged value stops here, so a delegate that sets the same value again from its
    // callback does not loop.
    if (selected == selected_) return;
    selected_ = selected;
    if (imageLabel_) imageLabel_->setImage(selected_ ? imageSelected_ : imageNonSelected_);
    if (auto d = delegate_.lock()) d->optionLabelValueChanged(*this, selected_);
}

void OptionLabel::buttonClicked() { setSelected(!selected_); }

void OptionLabel::setButtonRightAfterFrameSet() {
    if (buttonRight_) return;
    const cg::Rect f = frame();
    buttonRight_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    buttonRight_->setImage(VHCommonUI::createDarkModeImage("passwordreset"), ui::ControlStates::Normal);
    // Flush right and centred vertically: a 300 x 44 frame gives x = 264, y = 4. updateMetrics
    // does not move this button, so the frame must be final before the call.
    buttonRight_->setFrame({f.size.width - 36, (f.size.height - 36) / 2, 36, 36});
    buttonRight_->addTarget(this, [this](ui::Control&, ui::Event*) { clickButtonRight(); },
                            ui::ControlEvent::TouchUpInside, "clickButtonRight:");
    addSubview(buttonRight_);
}

void OptionLabel::clickButtonRight() {
    if (auto d = delegate_.lock()) d->optionLabelclickButtonRight();
}
