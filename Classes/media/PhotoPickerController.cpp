/*
 * Keeps the album's additions to the camera view in place when the screen turns. The turn hands
 * its target size to an animation block, which has the two dialogs lay themselves out and then
 * finds the save bar and the menu panel by their tags among the root view's direct subviews. The
 * two layout functions need no picker, so the album calls them as well when it first puts up the
 * bar and the panel.
 */
#include "Classes/media/PhotoPickerController.h"

#include "Classes/frame/CameraPicToolBar.h"
#include "Classes/frame/PicViewCommitDialogIOS7.h"
#include "Classes/frame/SelectDialogIOS7.h"
#include "platform/uikit/controllers/TransitionCoordinator.h"
#include "platform/uikit/controls/ImageView.h"

std::shared_ptr<PhotoPickerController> PhotoPickerController::make() {
    return std::shared_ptr<PhotoPickerController>(new PhotoPickerController);
}

void PhotoPickerController::layoutSaveBar(ui::View& bar, cg::Size cameraSize) {
    const double width = cameraSize.width;
    // For a camera view of 768 by 1024 the bar starts at y 952 and is 768 wide.
    bar.setFrame(cg::Rect(0, cameraSize.height - kSaveBarHeight, width, kSaveBarHeight));
    for (const auto& sub : bar.subviews()) {
        if (std::dynamic_pointer_cast<CameraPicToolBar>(sub))
            sub->setFrame(cg::Rect(0, kSaveBarToolBarTop, width, kSaveBarToolBarHeight));
        else if (std::dynamic_pointer_cast<ui::ImageView>(sub))
            sub->setFrame(cg::Rect(0, 0, width, kSaveBarHeight));
    }
}

void PhotoPickerController::centreMenuPanel(ui::View& panel, cg::Size cameraSize) {
    panel.setCenter(cg::Point(cameraSize.width / 2, cameraSize.height / 2));
}

void PhotoPickerController::viewWillTransitionToSize(cg::Size size, ui::TransitionCoordinator& coordinator) {
    ui::ImagePickerController::viewWillTransitionToSize(size, coordinator);
    // The block holds the picker weakly, so a turn under way does not keep a closed camera alive.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    // The bar follows the size after the turn, whatever the status bar reads meanwhile.
    coordinator.animateAlongsideTransition(
        [weak, size](ui::TransitionCoordinator&) {
            auto self = std::dynamic_pointer_cast<PhotoPickerController>(weak.lock());
            if (!self) return;
            if (auto dialog = self->picViewCommitDialogIOS7()) dialog->willAnimateRotationToInterfaceOrientationForTessara();
            if (auto dialog = self->singleSelectDialogIOS7()) dialog->willAnimateRotationToInterfaceOrientationForTessara();
            auto root = self->isViewLoaded() ? self->view() : nullptr;
            if (!root) return;
            for (const auto& sub : root->subviews()) {
                if (sub->tag() == kSaveBarTag) layoutSaveBar(*sub, size);
                if (sub->tag() == kMenuPanelTag) centreMenuPanel(*sub, size);
            }
        },
        {});
}
