#pragma once
// VHTabBarController: a column of the main window. A platform tab bar controller whose own bar is
// hidden (the column shows a VHTabBarView instead) and whose view has the grey screen background
// 235, 235, 241. It adds no state; reSetSubViewsAfterAnimotion is a hook that does nothing.
//
// Main thread only; held by std::shared_ptr like every controller.

#include "platform/uikit/controllers/TabBarController.h"

class VHTabBarController : public ui::TabBarController {
public:
    VHTabBarController() = default;

    // The platform bar is hidden from the start, so the screens fill the column.
    void loadView() override;
    void viewWillAppear(bool animated) override;
    virtual void reSetSubViewsAfterAnimotion() {}
};
