/*
 * Wraps a root screen in a navigation stack, sets the stack up as an anchored popover and shows it
 * if there is a presenter.
 */
#include "Classes/calendar/UserPickerStack.h"

#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"

std::shared_ptr<ui::NavigationController> UserPickerStack::present(const std::shared_ptr<ui::ViewController>& presenter,
                                                                   const std::shared_ptr<ui::ViewController>& root,
                                                                   const std::shared_ptr<ui::View>& sourceView,
                                                                   cg::Rect sourceRect, unsigned arrowDirections) {
    auto stack = std::make_shared<ui::NavigationController>(root);
    stack->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    // The list and the button row add 176 + 44 = 220 points to the bar's height.
    stack->setPreferredContentSize({kWidth, ui::NavigationController::kBarHeight + kListHeight + kButtonHeight});
    auto popover = stack->popoverPresentationController();
    popover->setSourceView(sourceView);
    popover->setSourceRect(sourceRect);
    popover->setPermittedArrowDirections(arrowDirections);
    // Comes last, once the anchor and arrows are set; without a presenter the stack is still
    // returned, only not shown.
    if (presenter) presenter->presentViewController(stack, true);
    return stack;
}
