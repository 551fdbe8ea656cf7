/*
 * Hides the platform bar when the view loads and again before each appearance, then sets the
 * background and runs the hook.
 */
#include "Classes/frame/VHTabBarController.h"

#include "platform/uikit/controllers/TabBar.h"

void VHTabBarController::loadView() {
    ui::TabBarController::loadView();
    tabBar()->setHidden(true);
}

void VHTabBarController::viewWillAppear(bool animated) {
    ui::TabBarController::viewWillAppear(animated);
    view()->setBackgroundColor(ui::Color::rgb255(235, 235, 241));
    tabBar()->setHidden(true);
    reSetSubViewsAfterAnimotion();
}
