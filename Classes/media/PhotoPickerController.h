#pragma once
// PhotoPickerController: the album's camera screen. It is the platform's camera picker with two
// weak references to the dialogs the album shows over it (the title and comment dialog and the
// quality dialog), and a rotation that keeps what the album put into the camera view in place:
// the dialogs re-lay themselves out, the save bar (tag 3333) spans the bottom 72 points of the
// view in the new orientation, and the menu panel (tag 132421) is centred again.
//
// Main thread only. Made with make(); held by std::shared_ptr like every controller.

#include <memory>

#include "platform/uikit/controllers/ImagePickerController.h"

class PicViewCommitDialogIOS7;
class SingleSelectDialogIOS7;

class PhotoPickerController : public ui::ImagePickerController {
public:
    static constexpr int kSaveBarTag = 3333;
    static constexpr int kMenuPanelTag = 132421;
    static constexpr double kSaveBarHeight = 72;
    // The tool bar inside the save bar: 10 below its top, 52 high.
    static constexpr double kSaveBarToolBarTop = 10;
    static constexpr double kSaveBarToolBarHeight = 52;

    static std::shared_ptr<PhotoPickerController> make();

    std::shared_ptr<PicViewCommitDialogIOS7> picViewCommitDialogIOS7() const { return commitDialog_.lock(); }
    void setPicViewCommitDialogIOS7(const std::weak_ptr<PicViewCommitDialogIOS7>& dialog) { commitDialog_ = dialog; }
    std::shared_ptr<SingleSelectDialogIOS7> singleSelectDialogIOS7() const { return selectDialog_.lock(); }
    void setSingleSelectDialogIOS7(const std::weak_ptr<SingleSelectDialogIOS7>& dialog) { selectDialog_ = dialog; }

    void viewWillTransitionToSize(cg::Size size, ui::TransitionCoordinator& coordinator) override;

    // The save bar at the bottom of a camera view of this size: (0, height - 72, width, 72), its
    // image views over the whole bar and its CameraPicToolBar at (0, 10, width, 52).
    static void layoutSaveBar(ui::View& bar, cg::Size cameraSize);
    // The menu panel centred on a camera view of this size.
    static void centreMenuPanel(ui::View& panel, cg::Size cameraSize);

private:
    PhotoPickerController() = default;

    std::weak_ptr<PicViewCommitDialogIOS7> commitDialog_;
    std::weak_ptr<SingleSelectDialogIOS7> selectDialog_;
};
