#include "Classes/memo/MemoModule.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/frame/UnsavedWork.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/memo/BinderViewController.h"
#include "Classes/memo/ChatEditViewController.h"
#include "Classes/memo/ChatRoomViewController.h"
#include "Classes/memo/ChatListViewController.h"
#include "Classes/memo/FormerChatViewController.h"
#include "Classes/memo/FormerMemoViewController.h"
#include "Classes/memo/MemoEditViewController.h"
#include "Classes/memo/MemoListViewController.h"
#include "Classes/memo/NewMemoEditViewController.h"

namespace {

// The opener's values as the editors take them before their views load.
template <typename Editor>
OpenerScreen makeEditor(const OpenerScreenRequest& request) {
    // An editor with a make() (the chat screen) has its view loaded before the values go in.
    auto editor = [] {
        if constexpr (requires { Editor::make(); }) return Editor::make();
        else return std::make_shared<Editor>();
    }();
    editor->setRemoteFileUrl(request.remoteFileUrl);
    editor->setDisplayName(request.displayName);
    editor->setIsReadOnly(request.isReadOnly);
    editor->setTimestamp(request.timestamp);
    editor->setAuthor(request.author);
    return {editor, {}};
}

// Kept work of a memo editor, opened again over the main window as the session left it.
template <typename Editor>
std::shared_ptr<HoldsUnsavedWork> reopenMemoEditor(const HeldWork& work, const std::shared_ptr<ui::ViewController>& window) {
    if (!window || !work.state.isDictionary()) return nullptr;
    auto editor = std::make_shared<Editor>();
    editor->restoreWork(work.state);
    editor->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    window->presentViewController(editor, true);
    return editor;
}

}  // namespace

void MemoModule::install() {
    OpenerScreens::setSlot(OpenerScreenKind::MemoEditViewController, &makeEditor<MemoEditViewController>);
    OpenerScreens::setSlot(OpenerScreenKind::NewMemoEditViewController, &makeEditor<NewMemoEditViewController>);
    UnsavedWork::setReopener(MemoEditViewController::kUnsavedWorkKind, &reopenMemoEditor<MemoEditViewController>);
    UnsavedWork::setReopener(NewMemoEditViewController::kUnsavedWorkKind, &reopenMemoEditor<NewMemoEditViewController>);
    // The binder tab.
    VarnholtHDSplitViewController::setRightTabScreenFactory(AppConfig::kRightTabBinder,
                                                            [] { return std::make_shared<BinderViewController>(); });
    OpenerScreens::setSlot(OpenerScreenKind::ChatEditViewController, &makeEditor<ChatEditViewController>);
    // The chat tab.
    VarnholtHDSplitViewController::setRightTabScreenFactory(AppConfig::kRightTabChatRooms,
                                                            [] { return std::make_shared<ChatRoomViewController>(); });
    // The chat and memo history behind the footers of the current-month lists.
    ChatListViewController::setFormerChatScreenFactory([] { return std::make_shared<FormerChatViewController>(); });
    MemoListViewController::setFormerMemoScreenFactory([] { return std::make_shared<FormerMemoViewController>(); });
}
