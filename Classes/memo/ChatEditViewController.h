#pragma once
// ChatEditViewController: the 540-point form sheet in which the user writes one chat message for
// the open room, with at most one attachment, and sends it; opened on an existing message it is
// the read-only message viewer. Built on the memo editor (its toolbar, body view, cancel and save
// steps and the body's 100000-unit limit); the file-name row is taken off and an attachment bar
// lies under the text: the add/remove/open button, and while the build configuration's
// enableChatAddFolder is on a camera and a photo-library button.
//
// Attachments: a shared file or folder picked in the file picker (its path "/SHAREFILE/..." or
// "/SHAREFOLDER/..."); a personal file, copied at once into the room's "Attachment_Folder" (the
// message names the copy); a camera photo or movie, or a library item, queued as an upload into
// that folder (the message does not wait for it). Choosing again replaces the attachment;
// removing it leaves a started copy or upload alone.
//
// Sending writes the message file with one synchronous upload under the overlay. The screen
// closes and posts "CHATLIST_REFRESH_NOTIFICATION" only when the write succeeded; otherwise it
// stays open with its text and attachment (the facade has alerted). Send stays disabled while a
// camera or library item is being prepared, so a message never goes out without the attachment
// the user chose.
//
// make() loads the view at once, so the toolbar and its Send item exist before an opener sets
// any property (remoteFileUrl makes it the viewer at viewWillAppear).
//
// Threads: the screen on the main thread. The personal copy and the queueing of a camera movie
// run on a global queue, the library items on a thread of their own; each hands back to the main
// queue for insertFile2. The fields those threads set are guarded by attachLock_.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/media/QMTImagePickerController.h"
#include "Classes/memo/MemoEditViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/controllers/ImagePickerController.h"

namespace ui {
class Button;
class ImageView;
class Label;
class View;
}  // namespace ui
class fileInformation;

class ChatEditViewController : public MemoEditViewController,
                               public ui::ImagePickerControllerDelegate,
                               public QMTImagePickerControllerDelegate {
public:
    static constexpr const char* kChatListRefreshNotification = "CHATLIST_REFRESH_NOTIFICATION";
    static constexpr const char* kChatAuthorNameKey = "chat_authorname";
    static constexpr std::int64_t kTagCloseQuestion = 1000;
    static constexpr double kScreenWidth = 540;
    static constexpr double kBarHeight = 50;
    static constexpr double kNarrowKeyboardWidth = 406;
    static constexpr std::int64_t kMovieUploadType = 5;

    // A new screen with its view loaded.
    static std::shared_ptr<ChatEditViewController> make();
    ChatEditViewController();
    ~ChatEditViewController() override;

    std::string className() const override { return "ChatEditViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // A chat message being typed is no memo: it is not kept as one (the memo editor's keep).
    std::optional<HeldWork> heldWork() const override { return std::nullopt; }

    // ---- the body
    void textViewDidChange(ui::TextView& view) override;
    bool textViewShouldChangeTextInRange(ui::TextView& view, ns::Range range, const std::string& text) override;

    // ---- closing and sending
    void cancelAction() override;
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex) override;
    void saveAction() override;
    void willPostText(const std::string& text);
    void dismisChatEditView();
    void closeEditor() override { dismisChatEditView(); }
    void changeFrameKeyBoardUpOrDown() override;
    void handleKeyboardWillShow(const ns::Notification& note);
    void handleKeyboardDidHide();

    // ---- attachments
    // The add-attachment button: open (viewer), remove (with one), or pick a file-tree item.
    void addFile();
    // A file-tree item from the picker: {"path", "PATH_SELECT_IS_FOLDER"} and the record.
    void insertFile(const ns::Value& answer, const std::shared_ptr<fileInformation>& file);
    void openAttachment();
    void deviceAction();
    void albumActionStep1();
    void albumActionStep2();
    // The library items of finishInfo: moved and queued; then insertFile2 on the main queue.
    void doUploadTask();
    // A camera or library item becomes the attachment.
    void insertFile2();
    // Forgets the picker registered for a forced sign-out.
    void reSetPopView();

    // ---- the photo picker and the camera
    void qmtImagePickerController(QMTImagePickerController& picker, const std::vector<ns::Value>& info) override;
    void qmtImagePickerControllerDidCancel(QMTImagePickerController& picker) override;
    void qmtImagePickerControllerWillFinish(AssetTablePicker& grid) override;
    void imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

    // The message body read back (Memos I's reader).
    static std::optional<std::vector<std::string>> parseeChatTextXMLString(const std::string& body);

    // Where a display path of the file picker puts the attachment: "/" + the personal root's
    // name begins a personal item (nothing returned: it is copied); "/" + the shared root's name
    // is replaced by "/SHAREFOLDER" or "/SHAREFILE". Any other path is not attachable (nullopt
    // with `personal` false).
    static std::optional<std::string> sharedAttachPath(const std::string& displayPath, bool isFolder,
                                                       const std::string& personalRoot,
                                                       const std::string& sharedRoot, bool& personal);
    // The name shown on the bar: a ".fvrt" shortcut without its last two extensions.
    static std::string attachmentShownName(const std::string& name);

    // ---- state (tests)
    bool hasAttachment() const { return hasAttachment_; }
    const std::shared_ptr<fileInformation>& attachFile() const { return attachFile_; }
    const std::string& attachPath() const { return attachPath_; }
    bool isFolderAttachPath() const { return isFolderAttachPath_; }
    bool isAddFromMyFile() const { return isAddFromMyFile_; }
    const std::string& localMyFilePath() const { return localMyFilePath_; }
    bool isAddFromLocalPhoto() const;
    std::string localPhotoPath() const;
    const std::string& defaultText() const { return defaultText_; }
    bool isPreparingAttachment() const { return preparingAttachment_; }
    const std::shared_ptr<ui::View>& attachView() const { return attachView_; }
    const std::shared_ptr<ui::Button>& addAttachment() const { return addAttachment_; }
    const std::shared_ptr<ui::ImageView>& fileImageView() const { return fileImageView_; }
    const std::shared_ptr<ui::Label>& attachNameLabel() const { return attachNameLabel_; }
    const std::shared_ptr<ui::Button>& deviceBtn() const { return deviceBtn_; }
    const std::shared_ptr<ui::Button>& albumBtn() const { return albumBtn_; }
    // The image name the add-attachment button shows ("chat_file_add", "chat_file_del", "icon_view_file").
    const std::string& addAttachmentImageName() const { return addAttachmentImage_; }

private:
    std::shared_ptr<ChatEditViewController> chatSelf();
    void setUpNewMessage();
    void setUpViewer();
    void showAttachment(const std::string& name, const std::string& imageName, bool folder);
    void removeAttachment();
    void setAddButton(const char* image, bool besideDeviceButtons);
    void setDeviceButtonsShown(bool shown);
    void updateSaveItem(const std::string& text);
    void layOut(double textHeight, double barY);
    void scrollCaretIntoView();
    // The room's attachment folder + "/" + T + extension; remembered as the photo path.
    std::string newLocalPhotoPath(const std::string& extension);
    // Moves a picked or recorded file and queues its upload; false when the move failed.
    static bool queueMovedFile(const std::string& file, const std::string& remotePath,
                               const std::optional<ns::Date>& createDate);
    // On the main queue: the attachment, or the alert of an item that could not be attached.
    void finishPreparing(bool attached);
    std::shared_ptr<ui::ViewController> splitHost() const;

    bool hasAttachment_ = false;
    std::shared_ptr<fileInformation> attachFile_;
    std::string attachPath_;
    bool isFolderAttachPath_ = false;
    bool isAddFromMyFile_ = false;
    std::string localMyFilePath_;
    mutable std::mutex attachLock_;
    bool isAddFromLocalPhoto_ = false;
    std::string localPhotoPath_;
    std::vector<ns::Value> finishInfo_;
    std::string defaultText_;
    bool preparingAttachment_ = false;
    std::string addAttachmentImage_;

    std::shared_ptr<ui::View> attachView_;
    std::shared_ptr<ui::Button> addAttachment_;
    std::shared_ptr<ui::ImageView> fileImageView_;
    std::shared_ptr<ui::Label> attachNameLabel_;
    std::shared_ptr<ui::Button> deviceBtn_;
    std::shared_ptr<ui::Button> albumBtn_;

    ns::ObserverToken showObserver_;
    ns::ObserverToken hideObserver_;
    ns::ObserverToken insertObserver_;
};
