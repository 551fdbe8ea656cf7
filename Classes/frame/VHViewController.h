#pragma once
// VHViewController: the base of nearly every screen. Its view has no extended layout edges, no
// automatic scroll-view inset adjustment and the application's screen background (the dynamic
// white on a tablet; 235,235,241 / black elsewhere). Subclasses call the inherited loadView
// first and then build their views.
//
// willPopViewControllerAnimated is the hook VHNavigationController calls on its top screen just
// before popping it. className names the screen's class for the few places that tell screens
// apart by name (the modal tracker keeps the sign-in screens on screen).
//
// Main thread only; held by std::shared_ptr like every controller.

#include <string>

#include "platform/uikit/controllers/ViewController.h"

class VHViewController : public ui::ViewController {
public:
    VHViewController() = default;

    void loadView() override;
    // Called by VHNavigationController just before this screen is popped; nothing here.
    virtual void willPopViewControllerAnimated() {}
    // The name of the screen's class ("VHViewController" here; subclasses answer their own).
    virtual std::string className() const { return "VHViewController"; }
};
