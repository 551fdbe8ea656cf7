/*
 * Runs one chat screen in two roles: composing a new message, or, when remoteFileUrl_ is set,
 * showing an existing one read-only. An attachment reaches the composer from the file picker's
 * notification, the camera or the photo library; each route ends in showAttachment and sets
 * hasAttachment_ and attachPath_, which willPostText then sends. Camera and library items must
 * first be queued for upload, and preparingAttachment_ keeps Send off until finishPreparing
 * reports back on the main thread. The photo path and its flag are shared with background tasks
 * and so are guarded by attachLock_. Closures hold the screen weakly, since an answer may come
 * after it has closed.
 */
#include "Classes/memo/ChatEditViewController.h"

#include <algorithm>

#include "Classes/browser/FileSelectViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/memo/ChatAttachmentOpening.h"
#include "Classes/memo/ChatMessageFile.h"
#include "Classes/memo/MemoEditRules.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathFileNames.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Toolbar.h"

namespace {

// Tested on two results: that of the message write in willPostText and that of the personal file's
// copy in insertFile.
constexpr std::int64_t kChatSendTooLarge = 10;
constexpr std::int64_t kChatSendOk = 1;

// What the composer says of a send that no server took: none reached (refused, dropped, timed
// out: the facade is silent then) or one that failed without a reason of its own. Nothing for
// the results said elsewhere (too large, and the refusals with a code the facade alerts).
const char* chatSendFailureReason(std::int64_t result) {
    switch (result) {
        case CloudServiceResult::kFailure:
        case CloudServiceResult::kNetworkUnreachable:
        case CloudServiceResult::kNoServerConnection:
        case CloudServiceResult::kTimedOut:
        case CloudServiceResult::kServerError:
        case CloudServiceResult::kCannotConnect:
            // A localization key, not the text itself; willPostText looks it up before showing it.
            return "message_chat_send_not_taken";
        default:
            return nullptr;
    }
}
constexpr double kChatTextX = 15;
constexpr double kChatTextY = 55;
constexpr double kChatTextWidth = 510;

std::string chatComposerText(const char* key) { return ns::localizedString(key); }

ui::Color chatAppBlue() { return appTintColor(); }

// Goes with the uploads and the copy started from this screen. They take the options by address,
// so each caller keeps the returned map in a local that lives through the call.
StorageServiceLogic::OptionDictionary chatUploadOptions() { return {{"isChatUploadPic", "1"}}; }

// Empty both when there is no data manager and when no room is current.
std::string currentChatRoom() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->currentChatRoomFullPath().value_or("") : std::string();
}

// Without a configuration record the album counts as allowed.
bool chatAlbumDisabled() {
    auto record = commonAppDelegate::configDefine();
    return record && record->disableAlbum() != 0;
}

// Without a configuration the answer is no, the opposite default to chatAlbumDisabled. It decides
// both whether the camera and album buttons exist on the bar and whether personal files may be
// attached.
bool chatAddFolderEnabled() {
    auto config = commonAppDelegate::config();
    return config && config->enableChatAddFolder();
}

}  // namespace

std::shared_ptr<ChatEditViewController> ChatEditViewController::make() {
    auto screen = std::make_shared<ChatEditViewController>();
    // The view is loaded here and not in the constructor because viewDidLoad calls chatSelf(),
    // which needs a shared_ptr that already owns the screen.
    screen->view();
    return screen;
}

ChatEditViewController::ChatEditViewController() {
    setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    setPreferredContentSize({kScreenWidth, 620});
}

ChatEditViewController::~ChatEditViewController() {
    // A picker still registered must not outlive its owner in the configuration.
    if (auto config = commonAppDelegate::config()) {
        // The entry is cleared when the picker is gone or has lost its delegate. A picker that
        // still has a delegate stays registered, since it may be serving another screen.
        auto registered = config->tmpQMTPickerController().lock();
        if (!registered || registered->delegateQMT().get() == nullptr) config->setTmpQMTPickerController({});
    }
}

std::shared_ptr<ChatEditViewController> ChatEditViewController::chatSelf() {
    return std::static_pointer_cast<ChatEditViewController>(sharedController());
}

std::optional<std::vector<std::string>> ChatEditViewController::parseeChatTextXMLString(const std::string& body) {
    return parseChatTextXMLString(body);
}

// ---------------------------------------------------------------- building

void ChatEditViewController::viewDidLoad() {
    MemoEditViewController::viewDidLoad();
    view()->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    if (buttonSave_) {
        buttonSave_->setTitle(chatComposerText("chat_cmnt_send"));
        // Off until there is something to send; updateSaveItem and the attachment methods turn it
        // on.
        buttonSave_->setEnabled(false);
    }
    toolbar_->setFrame({0, 0, kScreenWidth, 40});
    for (const auto& item : {buttonCancel_, buttonSave_})
        if (item) item->setTintColor(chatAppBlue());
    buttonTitle_->setTitle(chatComposerText("create_new_chat"));
    // The base class has built a table and a file name row that a chat message does not use, so
    // they are taken off the view.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{editTableView_, fileNameLabel_,
                                                                             fileNameTextField_})
        if (view) view->removeFromSuperview();
    detailTextField_->setFrame({kChatTextX, kChatTextY, kChatTextWidth, 220});

    attachView_ = std::make_shared<ui::View>(cg::Rect{0, 291, kScreenWidth, kBarHeight});
    attachView_->setBackgroundColor(VHCommonUI::createiOS13UIColor(229, 229, 229, 1, 44, 44, 44, 1));
    attachView_->setUserInteractionEnabled(true);
    view()->addSubview(attachView_);

    // The button actions and observers below are stored by objects this screen owns or by the
    // notification center. A strong pointer in them would keep the screen alive after it is
    // closed.
    std::weak_ptr<ChatEditViewController> weak = chatSelf();
    // Builds a bar button whose tap calls the given method if the screen still lives. A null image
    // is allowed: addAttachment_ gets its picture from setAddButton at the end of the bar's
    // set-up.
    const auto button = [&](const cg::Rect& frame, const char* image, void (ChatEditViewController::*action)(),
                            const char* selector) {
        auto b = std::make_shared<ui::Button>(frame);
        if (image) b->setImage(VHCommonUI::createDarkModeImage(image), ui::ControlStates::Normal);
        b->addTarget(
            this,
            [weak, action](ui::Control&, ui::Event*) {
                if (auto self = weak.lock()) ((*self).*action)();
            },
            ui::ControlEvent::TouchUpInside, selector);
        return b;
    };
    const double w = kScreenWidth;
    addAttachment_ = button({w - 40, 10, 30, 30}, nullptr, &ChatEditViewController::addFile, "addFile");
    deviceBtn_ = button({w - 42, 4, 36, 36}, "ic_menu_camera", &ChatEditViewController::deviceAction, "deviceAction:");
    albumBtn_ = button({w - 84, 4, 36, 36}, "ic_menu_gallery", &ChatEditViewController::albumActionStep1,
                       "albumActionStep1:");
    attachView_->addSubview(addAttachment_);
    // The two buttons are created in either case and only added to the bar when the setting allows
    // it, so setDeviceButtonsShown can use them without a null check.
    if (chatAddFolderEnabled()) {
        attachView_->addSubview(deviceBtn_);
        attachView_->addSubview(albumBtn_);
    }
    fileImageView_ = std::make_shared<ui::ImageView>(cg::Rect{4, 10, 42, 30});
    attachView_->addSubview(fileImageView_);
    attachNameLabel_ = std::make_shared<ui::Label>(cg::Rect{55, 0, 400, kBarHeight});
    attachNameLabel_->setFont(ui::Font::systemFont(12));
    attachNameLabel_->setBackgroundColor(ui::Color::clear());
    attachView_->addSubview(attachNameLabel_);
    // Has to come after the bar and the button exist, since it reads the bar's width and moves the
    // button.
    setAddButton("chat_file_add", true);

    auto& center = ns::NotificationCenter::defaultCenter();
    showObserver_ = ns::ObserverToken(center, center.addObserver(ui::KeyboardWillShowNotification,
                                                                  [weak](const ns::Notification& note) {
                                                                      if (auto self = weak.lock())
                                                                          self->handleKeyboardWillShow(note);
                                                                  }));
    hideObserver_ = ns::ObserverToken(center, center.addObserver(ui::KeyboardDidHideNotification,
                                                                  [weak](const ns::Notification&) {
                                                                      if (auto self = weak.lock())
                                                                          self->handleKeyboardDidHide();
                                                                  }));
    insertObserver_ = ns::ObserverToken(
        center, center.addObserver(FileSelectViewController::kInsertPathNotification, [weak](const ns::Notification& note) {
            // The strong pointer taken here is passed on to the main-thread closure, so the screen
            // cannot vanish between the notification and insertFile.
            auto self = weak.lock();
            if (!self) return;
            std::shared_ptr<fileInformation> file;
            // The pointer form of any_cast gives null for a payload of another type instead of
            // throwing; file then stays null and insertFile ignores the answer.
            if (const auto* held = std::any_cast<std::shared_ptr<fileInformation>>(&note.payload)) file = *held;
            // The picker posts on the main thread; the attachment is set there.
            VHCommon::runConfirmInMainThread([self, answer = note.objectValue, file] { self->insertFile(answer, file); });
        }));
}

// Sets the picture and the place of the one button that adds, removes or opens the attachment.
// Beside the device buttons it starts at w - 124 and ends at w - 94, ten points left of the album
// button at w - 84. When those buttons are hidden or not enabled it moves to the right edge at w -
// 40.
void ChatEditViewController::setAddButton(const char* image, bool besideDeviceButtons) {
    addAttachmentImage_ = image;
    addAttachment_->setImage(VHCommonUI::createDarkModeImage(image), ui::ControlStates::Normal);
    const double w = attachView_->bounds().width();
    const double x = besideDeviceButtons && chatAddFolderEnabled() ? w - 124 : w - 40;
    addAttachment_->setFrame({x, 10, 30, 30});
}

void ChatEditViewController::setDeviceButtonsShown(bool shown) {
    deviceBtn_->setHidden(!shown);
    albumBtn_->setHidden(!shown);
}

// Places the text and the attachment bar together. The callers keep the bar 16 points below the
// text, which starts at 55: a height of 220 goes with 291, 275 with 346 and 500 with 571. Change
// both numbers of a pair at once.
void ChatEditViewController::layOut(double textHeight, double barY) {
    detailTextField_->setFrame({kChatTextX, kChatTextY, kChatTextWidth, textHeight});
    attachView_->setFrame({0, barY, kScreenWidth, kBarHeight});
}

// Runs again each time the screen reappears, also after a picker closes. newLocalPhotoPath sets
// the photo flag as soon as an item is taken, so the early return also covers one still being
// prepared; setUpNewMessage would otherwise reset hasAttachment_ and the buttons.
void ChatEditViewController::viewWillAppear(bool animated) {
    MemoEditViewController::viewWillAppear(animated);
    // Back from the camera: the chosen item stays.
    if (isAddFromLocalPhoto()) return;
    if (remoteFileUrl_) {
        setUpViewer();
    } else {
        setUpNewMessage();
    }
}

// Leaves the typed text alone. attachPath_ is not cleared either, which does no harm to a send
// because willPostText reads it only while hasAttachment_ is set.
void ChatEditViewController::setUpNewMessage() {
    hasAttachment_ = false;
    detailTextField_->setEditable(true);
    detailTextField_->becomeFirstResponder();
    setAddButton("chat_file_add", true);
    setDeviceButtonsShown(true);
}

// Fills the screen from the stored message: the body is taken from the settings and the author's
// name from the user defaults, so both must be set before the screen appears. The parsed body
// holds the text first, then, if there is an attachment, its name and its path.
void ChatEditViewController::setUpViewer() {
    if (buttonSave_) {
        buttonSave_->setEnabled(false);
        buttonSave_->setTitle("");
    }
    auto defaults = ns::UserDefaults::standardUserDefaults();
    buttonTitle_->setTitle(defaults->stringForKey(kChatAuthorNameKey).value_or(""));
    auto settings = commonAppDelegate::settings();
    const std::string body = settings ? settings->initialContentOfCurrentFile().value_or("") : std::string();
    const auto items = parseeChatTextXMLString(body);
    // A body that cannot be parsed or has no items shows as empty text.
    defaultText_ = items && !items->empty() ? (*items)[0] : std::string();
    detailTextField_->setText(defaultText_);
    // Detected links and numbers can be tapped only in a text view that is not editable, which is
    // why this belongs to the viewer alone.
    detailTextField_->setDataDetectorTypes(ui::DataDetectorTypes::All);
    detailTextField_->setEditable(false);
    detailTextField_->resignFirstResponder();
    setDeviceButtonsShown(false);
    // Exactly three items mean a message with an attachment; with any other count the message is
    // shown as text only.
    if (items && items->size() == 3) {
        hasAttachment_ = true;
        attachPath_ = (*items)[2];
        isFolderAttachPath_ = chatattachment::isFolderAttachment(attachPath_);
        layOut(500, 571);
        attachView_->setHidden(false);
        const std::string& name = (*items)[1];
        showAttachment(name, StorageServiceLogic::getFileImageByFileName(name, false), isFolderAttachPath_);
        setAddButton("icon_view_file", false);
    } else {
        hasAttachment_ = false;
        // With the bar hidden the text takes its room as well: 540 points from 55 end at 595,
        // inside the preferred height of 620.
        detailTextField_->setFrame({kChatTextX, kChatTextY, kChatTextWidth, 540});
        attachView_->setHidden(true);
    }
}

// ---------------------------------------------------------------- layout

void ChatEditViewController::changeFrameKeyBoardUpOrDown() {
    // Puts back the starting height of the text only; the attachment bar stays where it is.
    if (detailTextField_) detailTextField_->setFrame({kChatTextX, kChatTextY, kChatTextWidth, 220});
}

void ChatEditViewController::handleKeyboardWillShow(const ns::Notification& note) {
    const auto end = ui::Keyboard::frameFromUserInfo(note.userInfo, ui::KeyboardFrameEndUserInfoKey);
    // The exact width picks the layout. A wider keyboard, or a notification that carries no end
    // frame, gets the taller text of the other branch.
    if (end && end->size.width == kNarrowKeyboardWidth) {
        layOut(220, 291);
    } else {
        layOut(275, 346);
    }
}

void ChatEditViewController::handleKeyboardDidHide() {
    // A shown message without an attachment keeps the full-height text and the hidden bar that
    // setUpViewer gave it.
    if (remoteFileUrl_ && !hasAttachment_) return;
    layOut(500, 571);
}

// ---------------------------------------------------------------- typing

void ChatEditViewController::updateSaveItem(const std::string& text) {
    // The text is a parameter because textViewShouldChangeTextInRange calls this before the view
    // holds the new text. Send is on when nothing is being prepared and there is text or an
    // attachment, so an attachment alone can be sent. In the viewer the button is left disabled.
    if (!buttonSave_ || remoteFileUrl_) return;
    buttonSave_->setEnabled(!preparingAttachment_ && (!text.empty() || hasAttachment_));
}

bool ChatEditViewController::textViewShouldChangeTextInRange(ui::TextView& view, ns::Range range,
                                                             const std::string& text) {
    // Returning false drops the whole edit, so a paste over the limit leaves the text as it was
    // and is not cut to fit.
    if (!memo::acceptsWholeEdit(view.text(), range, text, memo::kMemoBodyLimit)) return false;
    // Works out the text as it will be after the edit. If the only character \"a\" is deleted, the
    // result is empty and Send goes off at once, unless there is an attachment.
    updateSaveItem(memo::replacingRange(view.text(), range, text));
    return true;
}

void ChatEditViewController::textViewDidChange(ui::TextView& view) {
    MemoEditViewController::textViewDidChange(view);
    scrollCaretIntoView();
}

// Scrolls down just far enough to show the caret, and never up. With no insets, an offset of 0 and
// a height of 220, a caret ending at 230 overshoots by 10, so the offset becomes 17 and 7 points
// stay free beneath the caret.
void ChatEditViewController::scrollCaretIntoView() {
    const auto& textView = *detailTextField_;
    const cg::Rect caret = textView.caretRectForPosition(textView.selectedRange().location);
    const ui::EdgeInsets inset = textView.contentInset();
    const double visibleBottom = textView.contentOffset().y + textView.bounds().height() - inset.bottom - inset.top;
    const double overshoot = caret.maxY() - visibleBottom;
    if (overshoot <= 0) return;
    cg::Point offset = textView.contentOffset();
    offset.y += overshoot + 7;
    detailTextField_->setContentOffset(offset, true);
}

// ---------------------------------------------------------------- closing and sending

void ChatEditViewController::dismisChatEditView() { SafeModalViewControllerPresenter::dismiss(sharedController(), true); }

// Closes without a question when nothing would be lost: in the viewer, or with no text and no
// attachment. Otherwise the screen closes only through the alert's destroy button, by way of
// alertViewTag.
void ChatEditViewController::cancelAction() {
    resignFields();
    if (remoteFileUrl_ || (detailTextField_->text().empty() && !hasAttachment_)) {
        dismisChatEditView();
        return;
    }
    std::weak_ptr<ChatEditViewController> weak = chatSelf();
    AlertView::alertWithTitle(
        chatComposerText("word_editing_chat_destory"), chatComposerText("message_question_editing_chat_destory"),
        chatComposerText("button_destory"),
        [weak] {
            if (auto self = weak.lock()) self->alertViewTag(kTagCloseQuestion, 0);
        },
        chatComposerText("alert_cancel"), {});
}

void ChatEditViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    if (tag == kTagCloseQuestion && buttonIndex == 0) dismisChatEditView();
}

void ChatEditViewController::saveAction() { willPostText(detailTextField_->text()); }

void ChatEditViewController::willPostText(const std::string& text) {
    resignFields();
    // Repeats the rule behind the Send button, so a call that comes another way cannot send an
    // empty message or one whose attachment is not queued yet.
    if (preparingAttachment_ || (text.empty() && !hasAttachment_)) return;
    std::optional<ChatAttachment> attachment;
    if (hasAttachment_) {
        // For items placed in the room's folder the name must match the file there, so it is the
        // last part of attachPath_. A shared item's path is a rewritten one, so its name comes
        // from the picked file's display name. Without a picked file the path is used again.
        const bool copied = isAddFromLocalPhoto() || isAddFromMyFile_;
        std::string name = copied || !attachFile_ ? ns::lastPathComponent(attachPath_)
                                                  : attachFile_->displayName().value_or("");
        attachment = ChatAttachment{std::move(name), attachPath_};
    }
    std::int64_t result = 0;
    // The flag is cleared before the notification is posted, so that whoever reacts to it already
    // finds the flag cleared.
    auto readRoom = [] {
        if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(false);
        ns::NotificationCenter::defaultCenter().post(kChatListRefreshNotification);
    };
    // Held weakly because the overlay may call closeSent long after its Cancel, when the user has
    // already closed the composer. The list refresh is posted from the dismissal's completion,
    // once the composer is out of the way.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    auto closeSent = [weak] {
        SafeModalViewControllerPresenter::dismiss(weak.lock(), true, [] {
            ns::NotificationCenter::defaultCenter().post(kChatListRefreshNotification);
        });
    };
    if (!OverlayWrite::here([&] { result = writeChatMessage(text, attachment); },
                            {.showMade = closeSent, .relist = readRoom})) {
        // Stopped by the overlay's Cancel: the composer stays open with the text and the
        // attachment until the server's answer tells what became of the send (said then; sent
        // after all, the composer closes), and the room's messages are read again.
        readRoom();
        return;
    }
    commonAppDelegate::showActivitor();
    if (result == kChatSendTooLarge) AlertView::alertWithTitle(chatComposerText("message_upload_failed_maxsize2"));
    // Cleared whatever the result was, so a failed send does not leave the room's refresh held
    // back.
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(false);
    commonAppDelegate::hideActivitor();
    // A failed send keeps the text and the attachment, and says why.
    if (const char* reason = chatSendFailureReason(result))
        AlertView::alertWithTitle(chatComposerText("message_chat_send_failed"), chatComposerText(reason));
    if (result != kChatSendOk) return;
    closeSent();
}

// ---------------------------------------------------------------- file-tree attachments

std::optional<std::string> ChatEditViewController::sharedAttachPath(const std::string& displayPath, bool isFolder,
                                                                     const std::string& personalRoot,
                                                                     const std::string& sharedRoot, bool& personal) {
    // Turns a path as shown to the user into the form stored in a message. With a shared root
    // \"Shared\", the file \"Shared/a/b.txt\" becomes \"/Shared/a/b.txt\", loses its first 7
    // characters and gives \"/SHAREFILE/a/b.txt\"; a folder gets \"/SHAREFOLDER\" instead. An
    // empty result has two meanings told apart by personal: true for an item under the personal
    // root, false for one under neither root.
    personal = false;
    const std::string path = ns::hasPrefix(displayPath, "/") ? displayPath : "/" + displayPath;
    const auto startsWithRoot = [&](const std::string& root) {
        const std::string prefix = "/" + root;
        // The root must be followed by a slash or the end of the path, so \"/Shared2/x\" does not
        // count as lying under \"Shared\". An empty root matches nothing.
        return !root.empty() && ns::hasPrefix(path, prefix) &&
               (path.size() == prefix.size() || path[prefix.size()] == '/');
    };
    if (startsWithRoot(personalRoot)) {
        personal = true;
        return std::nullopt;
    }
    if (!startsWithRoot(sharedRoot)) return std::nullopt;
    return std::string(isFolder ? "/SHAREFOLDER" : "/SHAREFILE") + path.substr(1 + sharedRoot.size());
}

// For a name ending in .fvrt both that suffix and the extension before it go: \"plan.docx.fvrt\"
// is shown as \"plan\". This touches the label only; the name and path that are sent keep their
// extensions.
std::string ChatEditViewController::attachmentShownName(const std::string& name) {
    if (!ns::hasSuffix(name, ".fvrt")) return name;
    return ns::deletingPathExtension(ns::deletingPathExtension(name));
}

// Draws the bar for each kind of attachment, in the viewer and the composer alike. It changes no
// attachment state: hasAttachment_ and the paths are up to the caller. For a folder imageName is
// ignored.
void ChatEditViewController::showAttachment(const std::string& name, const std::string& imageName, bool folder) {
    attachView_->setHidden(false);
    if (folder) {
        fileImageView_->setFrame({10, 10, 30, 30});
        fileImageView_->setImage(VHCommonUI::createDarkModeImage("icon_folder"));
    } else {
        fileImageView_->setFrame({4, 10, 42, 30});
        fileImageView_->setImage(VHCommonUI::createDarkModeImage(imageName));
    }
    attachNameLabel_->setText(attachmentShownName(name));
    addAttachment_->titleLabel()->setFont(ui::Font::systemFont(12));
    addAttachment_->setTitleColor(chatAppBlue(), ui::ControlStates::Normal);
}

void ChatEditViewController::insertFile(const ns::Value& answer, const std::shared_ptr<fileInformation>& file) {
    const std::string* displayPath = answer["path"].asString();
    // The notification reaches every living chat screen, so one that is showing a message must
    // ignore it. An answer without a path or a file is dropped before any state changes.
    if (!displayPath || !file || remoteFileUrl_) return;
    const bool isFolder = answer["PATH_SELECT_IS_FOLDER"].asBool() && *answer["PATH_SELECT_IS_FOLDER"].asBool();
    bool personal = false;
    // The displayed path begins with the localized name of its root folder, so it is compared with
    // the same localized strings.
    const auto shared = sharedAttachPath(*displayPath, isFolder, chatComposerText("folder_name_myfolder2"),
                                         chatComposerText("folder_name_sharefolder2"), personal);
    // Personal items go into the room's folder only while that is allowed, and only files.
    if (!shared && !(personal && !isFolder && chatAddFolderEnabled())) return;
    {
        // Forgets an earlier camera or library item, so that viewWillAppear and willPostText no
        // longer treat the attachment as one. The path and the flag change under one lock because
        // background tasks write them too.
        std::lock_guard lock(attachLock_);
        localPhotoPath_.clear();
        isAddFromLocalPhoto_ = false;
    }
    localMyFilePath_.clear();
    // Makes willPostText take the name from attachPath_, which for a personal file is the copy in
    // the room's folder.
    isAddFromMyFile_ = personal;
    attachFile_ = file;
    isFolderAttachPath_ = isFolder;
    const std::string name = file->displayName().value_or(ns::lastPathComponent(*displayPath));
    if (shared) attachPath_ = *shared;
    showAttachment(name, StorageServiceLogic::getFileImageByFileName(name, false), isFolder);
    hasAttachment_ = true;
    // From here on a tap on the same button removes the attachment, because addFile looks at
    // hasAttachment_.
    setAddButton("chat_file_del", false);
    setDeviceButtonsShown(false);
    if (buttonSave_) buttonSave_->setEnabled(!preparingAttachment_);
    if (!personal) return;

    // The message refers to a copy in the room's folder and not to the user's own file, so
    // attachPath_ is pointed at the copy. A shared item needs none and has already returned.
    const std::string folder = chatAttachmentFolder(currentChatRoom());
    localMyFilePath_ = folder + "/" + name;
    attachPath_ = localMyFilePath_;
    // The copy's request names the copy itself: the folder and the item's name.
    const std::string destination = Path::urlPathFromPath(localMyFilePath_).value_or(localMyFilePath_);
    // Captures the destination and the file by value and not the screen, so the copy goes on even
    // if the composer is closed meanwhile.
    ns::dispatch::globalAsync([destination, file] {
        const auto options = chatUploadOptions();
        if (StorageServiceLogic::copyFile(destination, file, nullptr, 1, &options) == kChatSendTooLarge)
            AlertView::alertWithTitle(chatComposerText("message_upload_failed_maxsize"));
    });
}

void ChatEditViewController::removeAttachment() {
    attachFile_.reset();
    fileImageView_->setImage(nullptr);
    attachNameLabel_->setText("");
    setAddButton("chat_file_add", true);
    // Has to be cleared before updateSaveItem, which reads it: with no text left, Send then goes
    // off.
    hasAttachment_ = false;
    updateSaveItem(detailTextField_->text());
    setDeviceButtonsShown(true);
}

// One button with three uses, tested in this order: open the attachment of a shown message, remove
// the one chosen in the composer, or pick a new one.
void ChatEditViewController::addFile() {
    if (remoteFileUrl_) {
        std::weak_ptr<ChatEditViewController> weak = chatSelf();
        // Opening waits for the dismissal to finish, so what it shows does not compete with a
        // screen that is still closing.
        SafeModalViewControllerPresenter::dismiss(sharedController(), true, [weak] {
            if (auto self = weak.lock()) self->openAttachment();
        });
        return;
    }
    if (hasAttachment_) {
        removeAttachment();
        return;
    }
    // The picker does not answer through a return value or a delegate set here; its choice comes
    // back as kInsertPathNotification, which leads to insertFile.
    auto picker = std::make_shared<FileSelectViewController>();
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    picker->setFileInsertType(static_cast<std::int32_t>(SelectViewController::kFileInsertAttach));
    picker->resetFileData();
    presentViewController(picker, true);
}

void ChatEditViewController::openAttachment() { chatattachment::openChatAttachment(attachPath_); }

// ---------------------------------------------------------------- camera and library

bool ChatEditViewController::isAddFromLocalPhoto() const {
    // Locked because newLocalPhotoPath may be writing the flag from doUploadTask on a background
    // queue.
    std::lock_guard lock(attachLock_);
    return isAddFromLocalPhoto_;
}

std::string ChatEditViewController::localPhotoPath() const {
    std::lock_guard lock(attachLock_);
    return localPhotoPath_;
}

// Names a file in the room's folder after the current time, for example the folder, a slash, the
// time and \".jpg\", and marks the composer as holding a photo item. Each call replaces the path
// of the one before. The path is built before the lock is taken, so the lock covers just the two
// assignments that belong together.
std::string ChatEditViewController::newLocalPhotoPath(const std::string& extension) {
    const std::string path = chatAttachmentFolder(currentChatRoom()) + "/" + Path::fileNameFromTime() + "." + extension;
    std::lock_guard lock(attachLock_);
    isAddFromLocalPhoto_ = true;
    localPhotoPath_ = path;
    return path;
}

std::shared_ptr<ui::ViewController> ChatEditViewController::splitHost() const {
    auto delegate = commonAppDelegate::object();
    return delegate ? delegate->openerSplitViewController() : nullptr;
}

// Checks in turn what the configuration allows, whether the device has a camera and whether the
// user has refused access; each failure has its own message.
void ChatEditViewController::deviceAction() {
    if (chatAlbumDisabled()) {
        AlertView::alertWithMessage(chatComposerText("message_capability_not_provided"));
        return;
    }
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerControllerSourceType::Camera)) {
        AlertView::alertWithTitle(chatComposerText("title_error"), chatComposerText("word_camera_not_exist"));
        return;
    }
    const auto status = ui::CaptureDeviceAuthorization::authorizationStatusForMediaType(ui::CaptureMediaType::Video);
    // An undecided permission passes on purpose: the system asks the user itself when the camera
    // is first opened.
    if (status == ui::AuthorizationStatus::Restricted || status == ui::AuthorizationStatus::Denied) {
        AlertView::alertWithMessage(chatComposerText("messgae_privacy_camera_setting"));
        return;
    }
    auto picker = ui::ImagePickerController::make();
    picker->setSourceType(ui::ImagePickerControllerSourceType::Camera);
    picker->setDelegate(std::static_pointer_cast<ui::ImagePickerControllerDelegate>(chatSelf()));
    // Takes all the types the camera offers, so both photos and movies can come back;
    // imagePickerController handles the two separately.
    picker->setMediaTypes(ui::ImagePickerController::availableMediaTypesForSourceType(
        ui::ImagePickerControllerSourceType::Camera));
    picker->setVideoQuality(ui::ImagePickerControllerQualityType::Type640x480);
    picker->setShowsCameraControls(true);
    auto host = splitHost();
    // The camera is presented from the split view when there is one and from this screen
    // otherwise.
    StorageServiceLogic::presentViewControllerMust(host ? host : sharedController(), picker, true, {});
}

bool ChatEditViewController::queueMovedFile(const std::string& file, const std::string& remotePath,
                                            const std::optional<ns::Date>& createDate) {
    // An empty path stands for an item that came without a file; false makes the caller report
    // that nothing was attached. The method uses no state of the screen, so a background task can
    // queue a recording even after the composer is gone.
    if (file.empty()) return false;
    const auto options = chatUploadOptions();
    // Moved into the queue's folder and queued in one step.
    return StorageServiceLogic::uploadFileByMovingFile(file, Path::urlPathFromPath(remotePath).value_or(remotePath),
                                                       kMovieUploadType, ns::lastPathComponent(remotePath), true,
                                                       std::nullopt, createDate, std::nullopt,
                                                       &options)
        .done();
}

// May be called from any thread, as the work moves to the main one. Whatever sets
// preparingAttachment_ must end here, with success or failure, or Send stays off.
void ChatEditViewController::finishPreparing(bool attached) {
    std::weak_ptr<ChatEditViewController> weak = chatSelf();
    VHCommon::runInMainThread([weak, attached] {
        auto self = weak.lock();
        if (!self) return;
        if (attached) {
            self->insertFile2();
            return;
        }
        {
            // With the flag dropped, the next viewWillAppear sets up a new message again instead
            // of keeping an attachment that was never made.
            std::lock_guard lock(self->attachLock_);
            self->isAddFromLocalPhoto_ = false;
            self->localPhotoPath_.clear();
        }
        self->preparingAttachment_ = false;
        self->updateSaveItem(self->detailTextField_->text());
        AlertView::alertWithTitle(chatComposerText("message_chat_attach_failed"));
    });
}

void ChatEditViewController::imagePickerController(ui::ImagePickerController& picker,
                                                   const ui::ImagePickerMediaInfo& info) {
    preparingAttachment_ = true;
    if (buttonSave_) buttonSave_->setEnabled(false);
    auto pickerScreen = picker.sharedController();
    if (info.mediaType == ui::kMediaTypeImage) {
        // The path is taken before the picker is dismissed because it sets the photo flag, which
        // viewWillAppear checks when this screen comes back.
        const std::string path = newLocalPhotoPath("jpg");
        SafeModalViewControllerPresenter::dismiss(pickerScreen, true);
        std::optional<ns::Data> jpeg = info.originalImage ? info.originalImage->jpegData(1.0) : std::nullopt;
        if (!jpeg) {
            finishPreparing(false);
            return;
        }
        const auto options = chatUploadOptions();
        const auto answer =
            StorageServiceLogic::uploadImage(*jpeg, Path::urlPathFromPath(path).value_or(path), ns::Date::now(), &options);
        // Attached only once queued; one the queue refused was said by it, and is not attached.
        finishPreparing(answer.done());
        return;
    }
    const std::string path = newLocalPhotoPath("mov");
    // Copied out of info, a reference that need not outlive this callback, before the background
    // task uses it.
    const std::string recorded = info.mediaPath();
    std::weak_ptr<ChatEditViewController> weak = chatSelf();
    ns::dispatch::globalAsync([weak, recorded, path] {
        // A movie is moved off the main thread, while a photo is handed over from memory above.
        // The queueing does not depend on the screen; only the report to finishPreparing does.
        const bool queued = queueMovedFile(recorded, path, ns::Date::now());
        if (auto self = weak.lock()) self->finishPreparing(queued);
    });
    SafeModalViewControllerPresenter::dismiss(pickerScreen, true);
}

void ChatEditViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    SafeModalViewControllerPresenter::dismiss(picker.sharedController(), true);
}

void ChatEditViewController::albumActionStep1() {
    if (chatAlbumDisabled()) {
        AlertView::alertWithMessage(chatComposerText("message_capability_not_provided"));
        return;
    }
    std::weak_ptr<ChatEditViewController> weak = chatSelf();
    switch (ui::PhotoLibraryAuthorization::authorizationStatus()) {
        case ui::AuthorizationStatus::NotDetermined:
        case ui::AuthorizationStatus::Restricted:
            ui::PhotoLibraryAuthorization::requestAuthorization([weak](ui::AuthorizationStatus status) {
                // The system may deliver the answer on another thread, and the picker and alerts
                // belong on the main one. The weak pointer is locked only after the hop, since the
                // user may have closed the composer while the question was up.
                VHCommon::runInMainThread([weak, status] {
                    auto self = weak.lock();
                    if (!self) return;
                    if (status == ui::AuthorizationStatus::Authorized) {
                        self->albumActionStep2();
                    } else {
                        AlertView::alertWithTitle(chatComposerText("title_error"),
                                                  chatComposerText("message_album_not_exist"));
                    }
                });
            });
            return;
        case ui::AuthorizationStatus::Denied:
            AlertView::alertWithTitle(chatComposerText("title_error"), chatComposerText("messgae_load_image_setting"));
            return;
        case ui::AuthorizationStatus::Authorized:
        case ui::AuthorizationStatus::Limited:
            albumActionStep2();
            return;
    }
}

void ChatEditViewController::albumActionStep2() {
    if (photos::PhotoLibrary::folder().empty()) {
        AlertView::alertWithTitle(chatComposerText("title_error"), chatComposerText("message_album_not_exist"));
        return;
    }
    auto picker = QMTImagePickerController::initImagePicker2(1);
    picker->setDelegateQMT(std::static_pointer_cast<QMTImagePickerControllerDelegate>(chatSelf()));
    // Registered so that other code can reach the open picker; reSetPopView takes it out again on
    // finish and on cancel.
    if (auto config = commonAppDelegate::config()) config->setTmpQMTPickerController(picker);
    // The style is set before the popover controller is asked for, since one is available only for
    // popover presentation. The arrow is then tied to the album button.
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    picker->setPreferredContentSize({320, 480});
    if (auto popover = picker->popoverPresentationController()) {
        popover->setSourceView(albumBtn_);
        popover->setSourceRect(albumBtn_->bounds());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Right);
    }
    presentViewController(picker, true);
}

// The configuration holds the picker weakly, but the closing animation can keep it alive for a
// while. Emptying the entry at once keeps a finished picker from being found there.
void ChatEditViewController::reSetPopView() {
    if (auto config = commonAppDelegate::config()) config->setTmpQMTPickerController({});
}

void ChatEditViewController::qmtImagePickerController(QMTImagePickerController& picker,
                                                      const std::vector<ns::Value>& info) {
    // Kept in a member because doUploadTask reads the list later, on a background queue, when info
    // may no longer exist.
    finishInfo_ = info;
    reSetPopView();
    SafeModalViewControllerPresenter::dismiss(picker.sharedController(), true);
    // An abandoned export (a forced sign-out) delivers nothing: nothing is attached.
    if (finishInfo_.empty()) return;
    preparingAttachment_ = true;
    if (buttonSave_) buttonSave_->setEnabled(false);
    std::weak_ptr<ChatEditViewController> weak = chatSelf();
    ns::dispatch::globalAsync([weak] {
        // The lock keeps the screen alive for the whole of doUploadTask; if it has gone before the
        // task starts, nothing is queued.
        if (auto self = weak.lock()) self->doUploadTask();
    });
}

// Nothing to do yet: the work starts when the finished list arrives in qmtImagePickerController.
void ChatEditViewController::qmtImagePickerControllerWillFinish(AssetTablePicker& /*grid*/) {}

void ChatEditViewController::qmtImagePickerControllerDidCancel(QMTImagePickerController& picker) {
    reSetPopView();
    SafeModalViewControllerPresenter::dismiss(picker.sharedController(), true);
}

// Queues the picked items one after another. The remembered path and attached are both overwritten
// on each pass, so after the loop they describe the last item, and that is the one insertFile2
// shows.
void ChatEditViewController::doUploadTask() {
    bool attached = false;
    for (const ns::Value& item : finishInfo_) {
        const std::string* type = item[QMTImagePickerController::kMediaTypeKey].asString();
        // An item with no type, or one that is not a photo, is treated as a movie and gets the mov
        // extension.
        const bool photo = type && *type == QMTImagePickerController::kMediaTypePhoto;
        const std::string path = newLocalPhotoPath(photo ? "jpg" : "mov");
        const std::string* file = item[QMTImagePickerController::kMediaURLKey].asString();
        const ns::Date* created = item[QMTImagePickerController::kCreateDateKey].asDate();
        // A missing file becomes an empty path, which queueMovedFile answers with false. A missing
        // creation date is passed on as no date.
        attached = queueMovedFile(file ? *file : std::string(), path,
                                  created ? std::optional<ns::Date>(*created) : std::nullopt);
    }
    finishPreparing(attached);
}

// Called by finishPreparing on the main thread once the item is queued. It makes the path left by
// newLocalPhotoPath the attachment and clears what a file-tree choice may have set, so
// willPostText takes the name from that path.
void ChatEditViewController::insertFile2() {
    preparingAttachment_ = false;
    attachFile_.reset();
    attachPath_ = localPhotoPath();
    isFolderAttachPath_ = false;
    isAddFromMyFile_ = false;
    showAttachment(ns::lastPathComponent(attachPath_), "icon_picture", false);
    hasAttachment_ = true;
    setAddButton("chat_file_del", false);
    setDeviceButtonsShown(false);
    // No check of the text is needed: preparation has just ended and an attachment alone is enough
    // to send.
    if (buttonSave_) buttonSave_->setEnabled(true);
}
