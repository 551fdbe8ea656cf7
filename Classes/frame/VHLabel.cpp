/*
 * Makes the app's multi-line labels in two styles and sizes them to their text, which must be set
 * before either bounds method is called.
 */
#include "Classes/frame/VHLabel.h"

#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"

namespace {
std::shared_ptr<VHLabel> makeLabel(double fontSize, const ui::Color& color) {
    auto label = std::make_shared<VHLabel>(cg::Rect{0, 0, 0, 0});
    // Zero lifts the line limit, so the text can wrap to as many lines as it needs.
    label->setNumberOfLines(0);
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextColor(color);
    return label;
}
}  // namespace

std::shared_ptr<VHLabel> VHLabel::createNewVHLabelGraySmall() {
    return makeLabel(14, VHCommonUI::createiOS13UIColor(111, 113, 121, 1, 165, 167, 173, 1));
}

std::shared_ptr<VHLabel> VHLabel::createNewVHLabelBlackBig() { return makeLabel(17, VHCommonUI::dynamicBlackColor()); }

// Measures at the current width, so the bounds must be set first.
double VHLabel::textHeight() const {
    return VHViewUtils::exeTextHeight(text(), bounds().width(), font(), lineBreakMode()).height;
}

// Keeps the full given width; a measured height of 20 gives 32.
void VHLabel::setDefaultBoundAfterTextSet(double width) {
    const double height = VHViewUtils::exeTextHeight(text(), width, font(), lineBreakMode()).height;
    setBounds({0, 0, width, height + 12});
}

// Takes the measured width instead of the given one.
void VHLabel::setMinBoundAfterTextSet(double width) {
    const cg::Size size = VHViewUtils::exeTextHeight(text(), width, font(), lineBreakMode());
    setBounds({0, 0, size.width, size.height + 12});
}
