// Folders from the main window's top-right menu: making a folder in the current folder (its name
// dialog and checks), deleting the current folder, whether a name is taken in the current layer,
// and the toolbar's back and forward between the open layers. Main thread only; requests are
// synchronous through the storage facade, which alerts their failures itself; each waits under
// the overlay, whose Cancel ends it (OverlayWrite).
#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controls/TextField.h"

namespace {

using ns::labels::text;

}  // namespace

void FinderViewController::toMakeDir() {
    if (checkDisabled()) return;
    showMakeDirDialog(text("NewFolder_default_text"));
}

void FinderViewController::showMakeDirDialog(const std::string& typed, const std::optional<std::string>& inFolder) {
    auto dialog = ui::AlertController::alertControllerWithTitle(text("word_folder_create"),
                                                                text("message_please_input_folder_name"),
                                                                ui::AlertControllerStyle::Alert);
    dialog->addTextField([this, typed](ui::TextField& field) {
        // The rename field's tag: both follow the same length rule.
        field.setTag(1000);
        field.setBackgroundColor(VHCommonUI::dynamicWhiteColor());
        field.setPlaceholder(text("word_input_folder_name"));
        field.setText(typed);
        // Selected whole, so that what is typed replaces the proposed name.
        field.setSelectedRange(ns::Range{0, ns::utf16Length(typed)});
        field.setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        field.setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        field.setDelegate(textFieldDelegate());
    });
    if (!dialog->textFields().empty()) setMakeDirTextField(dialog->textFields().front());
    if (auto record = commonAppDelegate::configDefine()) {
        record->setIsShowRenameDialog(true);
        record->setRenameDialog(dialog);
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    std::weak_ptr<ui::AlertController> weakDialog = dialog;
    dialog->addAction(ui::AlertAction::actionWithTitle(text("alert_ok"), ui::AlertActionStyle::Default, [weak, weakDialog, inFolder](ui::AlertAction&) {
        auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
        if (!self) return;
        self->finishRenameDialog();
        auto shown = weakDialog.lock();
        if (shown && !shown->textFields().empty()) {
            self->makeDirTarget_ = inFolder;
            self->alertViewTag(kTagMakeFolder, 0, DialogFields{{"TEXTFIELD_MKDIR", shown->textFields().front()}});
            self->makeDirTarget_.reset();
        }
    }));
    dialog->addAction(ui::AlertAction::actionWithTitle(text("alert_cancel"), ui::AlertActionStyle::Cancel, [weak](ui::AlertAction&) {
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock())) self->finishRenameDialog();
    }));
    VHCommonUI::showAlertController(dialog);
}

void FinderViewController::makeFolderNamed(const std::string& name) {
    const std::string current =
        StorageServiceLogic::pathFromUk(currentDirInfo_ ? currentDirInfo_->uk() : std::nullopt).value_or("");
    // A name offered again after a stopped make goes into the folder it was asked for, wherever
    // the browser is now; the name check of the layer on screen holds only there.
    const std::string parent = makeDirTarget_.value_or(current);
    if (parent == current && fileAlreadyExistWithName(name)) {
        AlertView::alertWithTitle(text("title_error"), text("message_same_folder_name_exist"));
        return;
    }
    if (!checkFileName(name, false)) return;
    const std::string path = ns::appendingPathComponent(parent, name);
    // Stopped by the overlay's Cancel, the folder is listed as the server has it now, and what
    // became of the make is said once the server's answer tells: the typed name is offered again
    // (for the same folder) only when it was not made.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto relist = [weak] {
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock()))
            self->refreshCurrentFolderAndTrySelectFileWithName(std::nullopt);
    };
    (void)OverlayWrite::here([&] { StorageServiceLogic::makeFolder(Path::urlPathFromPath(path)); },
                             {.offerAgain =
                                  [weak, name, parent] {
                                      auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
                                      if (self) self->showMakeDirDialog(name, parent);
                                  },
                              .relist = relist,
                              .what = name,
                              .targets = {path}});
    refreshCurrentFolderAndTrySelectFileWithName(std::nullopt);
}

void FinderViewController::toDeleteDir() {
    if (checkDisabled() || !currentDirInfo_) return;
    auto config = commonAppDelegate::config();
    const auto dictionary = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    AlertView::alertWithTitle(currentDirInfo_->displayNameShow(&dictionary), text("message_question_null_folder_delete"),
                              text("menu_file_delete"),
                              [weak] {
                                  auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
                                  if (self) self->alertViewTag(kTagDeleteFolder, 0, std::nullopt);
                              },
                              text("alert_cancel"), nullptr);
}

void FinderViewController::deleteCurrentFolder() {
    if (!currentDirInfo_) return;
    const auto folder = Path::urlPathFromPath(currentDirInfo_->uk());
    // Stopped (said by OverlayWrite) or not, the parent is listed as the server has it now.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    (void)OverlayWrite::here([&] { StorageServiceLogic::deleteFile(folder); },
                             {.relist =
                                  [weak] {
                                      auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
                                      if (self) self->refreshCurrentFolderAndTrySelectFileWithName(std::nullopt);
                                  },
                              .targets = {StorageServiceLogic::pathFromUk(currentDirInfo_->uk()).value_or("")}});
    const std::int64_t row = parentLayerSelection();
    refreshParentFolderAndTrySelectFileWithIndex(row < 0 ? 0 : static_cast<std::uint64_t>(row));
}

bool FinderViewController::fileAlreadyExistWithName(const std::string& name) const {
    if (currentLayer_ < 0 || currentLayer_ >= static_cast<std::int64_t>(fileInfoTable_.size())) return false;
    for (const auto& e : fileInfoTable_[static_cast<std::size_t>(currentLayer_)]) {
        if (!e) continue;
        if (e->displayName() && ns::caseInsensitiveCompare(*e->displayName(), name) == 0) return true;
        if (e->uk() == std::optional<std::string>("/FOLDER/.Favorite.") && name == text("folder_name_favoritefolder2"))
            return true;
        if (e->isTrashFolder() && name == text("folder_name_trash")) return true;
    }
    return false;
}

void FinderViewController::moveCurrentFolder(std::int64_t segment) {
    if (segment == 0) {
        if (currentLayer_ <= 0) return;
        --currentLayer_;
        removeALLThumbnailManagerArray2();
    } else if (segment == 1) {
        if (currentLayer_ >= static_cast<std::int64_t>(selectPath_.size()) - 1) return;
        ++currentLayer_;
        updateCurrentDirAndFile();
        refreshView(currentLayer_ - 1);
    } else {
        return;
    }
    if (coverFlowView_ && !coverFlowView_->isHidden()) refreshCoverFlowView();
    setCurrPage(0);
    updateCurrentDirAndFile();
    updatePageTabBar();
    refreshView(currentLayer_);
}
