#pragma once
// MemoViewController: the memo tab of the main window (right tab kind 1): the file browser set
// up for the memo folder ("/FOLDER/Memo" under the root "/FOLDER", tab id "TABID_MEMO", titled
// "button_memo"), with the base's first layer (the memo folder and today's uploads). Its toolbar
// ends in the new-memo button ("ic_menu_edit"), which opens an empty plain memo editor full
// screen over the main window, unless the server's policy switched memos off. The editor is
// made through the openers' screen registry (slot MemoEditViewController); its Save queues the
// memo for upload.
//
// Main thread only; held by std::shared_ptr like every controller.

#include <memory>
#include <string>

#include "Classes/browser/FinderViewController.h"

namespace ui {
class Button;
}

class MemoViewController : public FinderViewController {
public:
    MemoViewController();

    TabKind tabKind() const override { return TabKind::Memo; }
    std::string className() const override { return "MemoViewController"; }

    // The browser's screen and the new-memo button at the right end of the toolbar.
    void loadView() override;
    // The base's value less the new-memo button's share (43 points).
    double rightButtonArrayLeft() const override;
    // The new-memo button: the policy check, then the memo editor, full screen.
    void addMemoClick();

    const std::shared_ptr<ui::Button>& addMemoButton() const { return addMemoButton_; }

private:
    std::shared_ptr<ui::Button> addMemoButton_;
};
