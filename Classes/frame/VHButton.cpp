/*
 * Produces ready-styled buttons in two families. The bordered ones start from a shared default
 * look, and the black and red variants then override its colours. The page button is built
 * separately, without that border, and expresses selection through its disabled state. Callers
 * replace the initial frame as their layout needs.
 */
#include "Classes/frame/VHButton.h"

#include "Classes/frame/VHCommon+UI.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/Label.h"

namespace {
// Dividing by 255.0f keeps the fraction that integer division would lose: 140 becomes about 0.549.
ui::Color c255(int r, int g, int b) { return ui::Color::rgba(r / 255.0f, g / 255.0f, b / 255.0f, 1); }
}  // namespace

// Sets no disabled title colour, so the black and red variants add their own.
void VHButton::initVHButton(ui::Button& button) {
    button.setTitleColor(c255(0, 140, 255), ui::ControlStates::Normal);
    button.setTitleColor(c255(100, 100, 100), ui::ControlStates::Highlighted);
    button.layer()->setCornerRadius(5);
    button.layer()->setBorderColor(c255(0, 140, 255));
    button.layer()->setBorderWidth(1);
}

std::shared_ptr<VHButton> VHButton::createNewVHButtonDefault() {
    auto button = std::make_shared<VHButton>(ui::ButtonType::System);
    initVHButton(*button);
    button->setFrame({0, 0, 200, 40});
    return button;
}

std::shared_ptr<VHButton> VHButton::createNewVHButtonBlack() {
    auto button = createNewVHButtonDefault();
    const ui::Color black = VHCommonUI::dynamicBlackColor();
    button->setTitleColor(black, ui::ControlStates::Normal);
    button->setTitleColor(black, ui::ControlStates::Highlighted);
    button->setTitleColor(ui::Color::gray(), ui::ControlStates::Disabled);
    // The title keeps the dynamic colour, while the layer is given the colour resolved at this
    // moment.
    button->layer()->setBorderColor(black.resolved());
    return button;
}

std::shared_ptr<VHButton> VHButton::createNewVHButtonRed() {
    auto button = createNewVHButtonDefault();
    button->setTitleColor(ui::Color::red(), ui::ControlStates::Normal);
    // Replaces the default's grey, so the title stays red while pressed.
    button->setTitleColor(ui::Color::red(), ui::ControlStates::Highlighted);
    button->setTitleColor(ui::Color::gray(), ui::ControlStates::Disabled);
    button->layer()->setBorderColor(ui::Color::red());
    return button;
}

std::shared_ptr<VHButton> VHButton::createNewVHButtonPageSelect() {
    auto button = std::make_shared<VHButton>(ui::ButtonType::Custom);
    button->setTitleColor(c255(87, 107, 149), ui::ControlStates::Normal);
    button->setTitleColor(ui::Color::white(), ui::ControlStates::Disabled);
    if (auto image = VHCommonUI::createDarkModeImage("PageNumberSelected")) {
        // The 19 points at the left and right ends keep their shape; only the middle stretches to
        // the button's width. If the image is not found, the button simply has no background.
        button->setBackgroundImage(image->resizable(ui::EdgeInsets{0, 19, 0, 19}), ui::ControlStates::Disabled);
    }
    button->titleLabel()->setFont(ui::Font::boldSystemFont(13));
    button->setTitleShadowColor(ui::Color::white(1.0).withAlphaComponent(0.9), ui::ControlStates::Normal);
    button->setTitleShadowColor(ui::Color::black().withAlphaComponent(0.5), ui::ControlStates::Disabled);
    button->titleLabel()->setShadowOffset({0, -1});
    button->setFrame({0, 0, 200, 40});
    return button;
}
