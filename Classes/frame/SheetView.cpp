/*
 * Builds action sheets and puts them on screen. The two shorter overloads only reshape their
 * arguments and pass them on to the one that takes enable flags, which makes the controller, adds
 * the buttons and chooses the presentation from the device idiom. The phone path goes through
 * VHCommonUI, while the tablet path goes through the popover routine, moved to the main thread if
 * needed. No state is kept between calls.
 */
#include "Classes/frame/SheetView.h"

#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/Device.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"

std::shared_ptr<ui::AlertController> SheetView::sheetWithTitle(const Text& title, const Text& message,
                                                               const std::string& btnOKTitle, Block btnOKBlock,
                                                               const Text& btnCancelTitle, Block btnCancelBlock) {
    // One title and one block become lists of one entry, so index 0 pairs them as in the list
    // form.
    return sheetWithTitle(title, message, std::vector<std::string>{btnOKTitle},
                          std::vector<Block>{std::move(btnOKBlock)}, btnCancelTitle, std::move(btnCancelBlock));
}

std::shared_ptr<ui::AlertController> SheetView::sheetWithTitle(const Text& title, const Text& message,
                                                               const std::vector<std::string>& btnTitleArray,
                                                               const std::vector<Block>& btnBlockArray,
                                                               const Text& btnCancelTitle, Block btnCancelBlock) {
    // With no flags given, every button stays enabled.
    return sheetWithTitle(title, message, btnTitleArray, btnBlockArray, std::nullopt, btnCancelTitle,
                          std::move(btnCancelBlock));
}

std::shared_ptr<ui::AlertController> SheetView::sheetWithTitle(const Text& title, const Text& message,
                                                               const std::vector<std::string>& btnTitleArray,
                                                               const std::vector<Block>& btnBlockArray,
                                                               const std::optional<std::vector<bool>>& enableArray,
                                                               const Text& btnCancelTitle, Block btnCancelBlock) {
    const bool tablet = ui::Device::current().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    // While alerts are disabled nothing is built and the caller gets null, so the result must be
    // checked before use.
    if (AlertView::alertsDisabled()) return nullptr;
    auto sheet = ui::AlertController::alertControllerWithTitle(title.value_or(""), message.value_or(""),
                                                               ui::AlertControllerStyle::ActionSheet);
    // The style must be chosen before the buttons are added, because addBlockButtons takes it as
    // an int along with the cancel title and block.
    const auto cancelStyle = tablet ? ui::AlertActionStyle::Destructive : ui::AlertActionStyle::Cancel;
    AlertView::addBlockButtons(*sheet, btnTitleArray, btnBlockArray, enableArray, btnCancelTitle,
                               std::move(btnCancelBlock), static_cast<int>(cancelStyle));
    if (!tablet) {
        VHCommonUI::showAlertController(sheet);
    } else if (ns::RunLoop::isMainThread()) {
        showiPadSheetControllerMainThread(sheet);
    } else {
        // The lambda holds its own shared_ptr to the sheet, so the controller lives until the main
        // thread runs it even if the caller drops the result.
        VHCommon::runInMainThread([sheet] { showiPadSheetControllerMainThread(sheet); });
    }
    return sheet;
}

void SheetView::showiPadSheetControllerMainThread(const std::shared_ptr<ui::AlertController>& controller) {
    auto top = VHCommonUI::getAppCurrentTopViewController();
    // Without a top screen or a controller nothing is presented, and the caller is not told.
    if (!top || !controller) return;
    auto view = top->view();
    auto popover = controller->popoverPresentationController();
    if (popover) {
        const cg::Rect bounds = view->bounds();
        popover->setSourceView(view);
        // The anchor is a 2 x 2 square around the centre of the view: bounds of 768 x 1024 give
        // the origin (383, 511).
        popover->setSourceRect({(bounds.width() - 2) / 2, (bounds.height() - 2) / 2, 2, 2});
        // A mask of 0 permits no arrow direction. The popover has to be set up before the
        // controller is presented below.
        popover->setPermittedArrowDirections(0);
    }
    top->presentViewController(controller, true);
}
