#pragma once
// VHNavigationController: the navigation controller used wherever screens are pushed. It
// supports the orientations of its top screen, uses the default status bar style, and tells a
// top screen that is a VHViewController (willPopViewControllerAnimated) just before popping it.
//
// Main thread only.

#include <memory>

#include "platform/uikit/controllers/NavigationController.h"

class VHNavigationController : public ui::NavigationController {
public:
    VHNavigationController() = default;
    explicit VHNavigationController(const std::shared_ptr<ui::ViewController>& root)
        : ui::NavigationController(root) {}

    unsigned supportedInterfaceOrientations() const override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::Default; }
    std::shared_ptr<ui::ViewController> popViewController(bool animated) override;
};
