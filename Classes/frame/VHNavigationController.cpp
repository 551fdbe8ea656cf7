/*
 * Lets the top screen decide two things for the whole stack: the orientations allowed, and what
 * has to run before it is popped.
 */
#include "Classes/frame/VHNavigationController.h"

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controllers/Application.h"

unsigned VHNavigationController::supportedInterfaceOrientations() const {
    auto top = const_cast<VHNavigationController*>(this)->topViewController();
    return top ? top->supportedInterfaceOrientations() : ui::NavigationController::supportedInterfaceOrientations();
}

std::shared_ptr<ui::ViewController> VHNavigationController::popViewController(bool animated) {
    if (auto top = std::dynamic_pointer_cast<VHViewController>(topViewController())) {
        // Told first, because after the base call another screen is on top.
        top->willPopViewControllerAnimated();
    }
    return ui::NavigationController::popViewController(animated);
}
