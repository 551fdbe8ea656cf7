#pragma once
// VHButton: the application's bordered buttons (default blue, black, red) and the page button
// of the page selection strip, which shows the selected page by being disabled. Main thread
// only.

#include <memory>

#include "platform/uikit/controls/Button.h"

class VHButton : public ui::Button {
public:
    explicit VHButton(ui::ButtonType type = ui::ButtonType::Custom) : ui::Button(type) {}

    // The default look: title colours 0,140,255 (normal) and 100,100,100 (highlighted), corner
    // radius 5, border 1 in the normal title colour.
    static void initVHButton(ui::Button& button);
    // A system button of the default look, frame 0,0,200,40.
    static std::shared_ptr<VHButton> createNewVHButtonDefault();
    static std::shared_ptr<VHButton> createNewVHButtonBlack();
    static std::shared_ptr<VHButton> createNewVHButtonRed();
    static std::shared_ptr<VHButton> createNewVHButtonPageSelect();
};
