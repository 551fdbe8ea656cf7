/*
 * Builds alert controllers from titles, texts and blocks and hands them to VHCommonUI for
 * presentation. The simple overloads fill a temporary AlertView and call show(), whose buttons
 * carry no handler. The overloads with blocks skip the object, let addBlockButtons attach the
 * actions and return the controller. Both ways ask alertsDisabled() before building;
 * addBlockButtons does not, so a caller using it directly has to ask for itself.
 */
#include "Classes/frame/AlertView.h"

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"

namespace {

std::string textOrEmpty(const AlertView::Text& text) { return text.value_or(std::string{}); }

// A handler that runs the block when there is one.
std::function<void()> runner(AlertView::Block block) {
    // The block moves into the handler, so the action owns what it runs. Testing it at tap time
    // lets a button go without a block, where calling an empty std::function would throw
    // std::bad_function_call.
    return [block = std::move(block)] {
        if (block) block();
    };
}

}  // namespace

AlertView::AlertView() : cancelButtonTitle(ns::localizedString("alert_ok")) {}

bool AlertView::alertsDisabled() { return commonAppDelegate::disableAlert(); }

void AlertView::show() {
    if (alertsDisabled()) return;
    auto alert = ui::AlertController::alertControllerWithTitle(textOrEmpty(title), textOrEmpty(message),
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(cancelButtonTitle, ui::AlertActionStyle::Cancel));
    for (const auto& other : otherButtonTitles) {
        alert->addAction(ui::AlertAction::actionWithTitle(other, ui::AlertActionStyle::Default));
    }
    VHCommonUI::showAlertController(alert);
}

void AlertView::alertWithMessage(const Text& message) {
    AlertView alert;
    alert.message = message;
    alert.show();
}

void AlertView::alertWithTitle(const Text& title) {
    AlertView alert;
    alert.title = title;
    alert.show();
}

void AlertView::alertWithTitle(const Text& title, const Text& message) {
    AlertView alert;
    alert.title = title;
    alert.message = message;
    alert.show();
}

void AlertView::alertWithTitle(const Text& title, const Text& message, std::weak_ptr<void> delegate) {
    AlertView alert;
    alert.title = title;
    alert.message = message;
    alert.delegate = std::move(delegate);
    alert.show();
}

void AlertView::alertWithTitle(const Text& title, const Text& message, const std::string& buttonTitle) {
    AlertView alert;
    alert.title = title;
    alert.message = message;
    // Replaces the localized default set by the constructor; an empty buttonTitle is used as it
    // is, without falling back to "alert_ok".
    alert.cancelButtonTitle = buttonTitle;
    alert.show();
}

std::shared_ptr<ui::AlertController> AlertView::alertWithTitle(const Text& title, const Text& message,
                                                               const std::string& btnOKTitle, Block btnOKBlock,
                                                               const Text& btnCancelTitle, Block btnCancelBlock) {
    // Wrapping title and block into one-element lists makes the counts match (1 and 1), so the OK
    // button appears even when its block is empty.
    return alertWithTitle(title, message, std::vector<std::string>{btnOKTitle},
                          std::vector<Block>{std::move(btnOKBlock)}, btnCancelTitle, std::move(btnCancelBlock));
}

std::shared_ptr<ui::AlertController> AlertView::alertWithTitle(const Text& title, const Text& message,
                                                               const std::vector<std::string>& btnTitleArray,
                                                               const std::vector<Block>& btnBlockArray,
                                                               const Text& btnCancelTitle, Block btnCancelBlock) {
    if (alertsDisabled()) return nullptr;
    auto alert = ui::AlertController::alertControllerWithTitle(textOrEmpty(title), textOrEmpty(message),
                                                               ui::AlertControllerStyle::Alert);
    addBlockButtons(*alert, btnTitleArray, btnBlockArray, std::nullopt, btnCancelTitle, std::move(btnCancelBlock),
                    static_cast<int>(ui::AlertActionStyle::Cancel));
    VHCommonUI::showAlertController(alert);
    return alert;
}

void AlertView::addBlockButtons(ui::AlertController& controller, const std::vector<std::string>& btnTitleArray,
                                const std::vector<Block>& btnBlockArray,
                                const std::optional<std::vector<bool>>& enableArray, const Text& btnCancelTitle,
                                Block btnCancelBlock, int cancelStyle) {
    // Titles and blocks are paired by index, so unequal lists add none of these buttons: two
    // titles with one block leave just the cancel button, or "alert_ok" when there is no cancel
    // text either.
    if (!btnTitleArray.empty() && btnTitleArray.size() == btnBlockArray.size()) {
        for (std::size_t i = 0; i < btnTitleArray.size(); ++i) {
            auto action = ui::AlertAction::actionWithTitle(btnTitleArray[i], ui::AlertActionStyle::Default,
                                                           runner(btnBlockArray[i]));
            // The enable list may be shorter than the titles: with three titles and {true, false}
            // the second button is disabled and the third keeps the state it was created with.
            if (enableArray && i < enableArray->size()) action->setEnabled((*enableArray)[i]);
            controller.addAction(action);
        }
    }
    // The cast is unchecked, so cancelStyle must be the number of a ui::AlertActionStyle value.
    const auto style = static_cast<ui::AlertActionStyle>(cancelStyle);
    if (btnCancelTitle && !btnCancelTitle->empty()) {
        controller.addAction(ui::AlertAction::actionWithTitle(*btnCancelTitle, style, runner(std::move(btnCancelBlock))));
    } else if (controller.actions().empty()) {
        // Without any button the alert could never be closed.
        controller.addAction(ui::AlertAction::actionWithTitle(ns::localizedString("alert_ok"), style));
    }
}
