/*
 * Points the file browser at the memo folder and adds one toolbar button. A tap runs addMemoClick,
 * which takes the editor from the screen registry and hands it to MediaTabSupport for
 * presentation.
 */
#include "Classes/media/MemoViewController.h"

#include "Classes/data/OpenerScreens.h"
#include "Classes/media/MediaTabSupport.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Toolbar.h"

MemoViewController::MemoViewController() {
    setHomeDirPath("/FOLDER/Memo");
    setIdStr(ns::localizedString("button_memo"));
    setRootPath("/FOLDER");
    setTabID("TABID_MEMO");
    resetFileData();
}

void MemoViewController::loadView() {
    FinderViewController::loadView();
    // Weak, because the screen holds the button and the button holds this closure; a strong
    // pointer would keep the tab alive for good.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    addMemoButton_ = MediaTabSupport::addToolbarButton(std::dynamic_pointer_cast<ui::Toolbar>(toolBar()), "ic_menu_edit",
                                                       [weak] {
                                                           if (auto self = std::dynamic_pointer_cast<MemoViewController>(weak.lock()))
                                                               self->addMemoClick();
                                                       });
}

double MemoViewController::rightButtonArrayLeft() const {
    // A base value of 700 becomes 657, which leaves room for the 36-point button and 7 points
    // beside it.
    return FinderViewController::rightButtonArrayLeft() - MediaTabSupport::kToolbarButtonShare;
}

void MemoViewController::addMemoClick() {
    if (checkDisabled()) return;
    auto editor = OpenerScreens::make(OpenerScreenKind::MemoEditViewController, {}).controller;
    // Without an editor from the registry the tap does nothing.
    if (!editor) return;
    editor->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    MediaTabSupport::presentFromMainWindow(editor);
}
