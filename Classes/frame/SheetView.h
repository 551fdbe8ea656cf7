#pragma once
// SheetView: action sheets with one block per button and optional per-button enable flags. On
// the tablet the sheet is a popover without an arrow in the middle of the top-most screen, and
// its cancel button has the destructive style (a popover shows no cancel-style button).
//
// Suppression, missing blocks and the fallback button follow AlertView (AlertView.h).
//
// Threading: any thread may call; the sheet is built on the calling thread and presented on the
// main thread, so the controller answered may not be on screen yet. showiPadSheetControllerMainThread
// is main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/AlertView.h"

namespace ui {
class AlertController;
}

class SheetView {
public:
    using Block = AlertView::Block;
    using Text = AlertView::Text;

    static std::shared_ptr<ui::AlertController> sheetWithTitle(const Text& title, const Text& message,
                                                               const std::string& btnOKTitle, Block btnOKBlock,
                                                               const Text& btnCancelTitle, Block btnCancelBlock);
    static std::shared_ptr<ui::AlertController> sheetWithTitle(const Text& title, const Text& message,
                                                               const std::vector<std::string>& btnTitleArray,
                                                               const std::vector<Block>& btnBlockArray,
                                                               const Text& btnCancelTitle, Block btnCancelBlock);
    // enableArray: an entry at a button's index enables or disables it; without one it stays
    // enabled.
    static std::shared_ptr<ui::AlertController> sheetWithTitle(const Text& title, const Text& message,
                                                               const std::vector<std::string>& btnTitleArray,
                                                               const std::vector<Block>& btnBlockArray,
                                                               const std::optional<std::vector<bool>>& enableArray,
                                                               const Text& btnCancelTitle, Block btnCancelBlock);
    // Presents the controller as a centred popover without arrow on the top-most screen.
    static void showiPadSheetControllerMainThread(const std::shared_ptr<ui::AlertController>& controller);
};
