// The picture viewer's comment dialog and its upload, and the saving of the shown picture into
// the device's photo library.
#include <utility>

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/PhotoComment.h"
#include "Classes/frame/PicViewCommitDialogIOS7.h"
#include "Classes/viewers/PicViewController.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Color.h"
#include "platform/photos/SavedPhotos.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"

namespace {

// The type of a picture replacing its server file.
constexpr std::int64_t kUploadTypeReplace = 1;

using ns::labels::text;

}  // namespace

void PicViewController::photoCommentOpen() {
    if (!imageData_ && isHavePhotoComment_) {
        // Over the thumbnail: the whole picture first, as "zoom" loads it; the dialog follows.
        if (waitView_) return;
        commentAfterFullLoad_ = true;
        changeImage(Segment::Zoom);
        return;
    }
    auto record = currentInformation();
    const auto comment = imageData_ ? readPhotoCommentFromImageData(*imageData_) : std::nullopt;
    const bool readOnly = isCommentReadOnly(record);
    auto dialog = PicViewCommitDialogIOS7::init();
    dialog->setBackgroundColor(ui::Color::white());
    dialog->setDelegate(std::static_pointer_cast<TessaraAlertViewDelegate>(self()));
    if (readOnly) {
        dialog->setTitle(text("word_comment_show"));
        dialog->setButtonTitles({text("alert_cancel")});
        dialog->setTag(kReadOnlyDialogTag);
    } else {
        dialog->setButtonTitles({text("button_save_space"), text("alert_cancel")});
        dialog->setTitle(text("button_commit_edit"));
        dialog->setTag(kEditDialogTag);
    }
    picViewCommitDialogIOS7_ = dialog;
    if (comment && comment->size() >= 2) {
        dialog->titleField()->setText((*comment)[0]);
        dialog->txtView()->setText((*comment)[1]);
    }
    const bool emptyComment = dialog->txtView()->text().empty();
    dialog->commitField()->setPlaceholder(emptyComment ? text("message_please_input_comment") : std::string());
    if (readOnly) {
        if (dialog->titleField()->text().empty()) {
            dialog->titleField()->setText(std::string());
            dialog->titleField()->setPlaceholder(std::string());
        }
        if (emptyComment) {
            dialog->txtView()->setText(std::string());
            dialog->commitField()->setPlaceholder(std::string());
        }
        dialog->setIsReadOnly(true);
    }
    dialog->show(ui::Application::sharedApplication().statusBarOrientation());
}

void PicViewController::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    // The dialog stays alive until this call ends, whatever the viewer forgets.
    auto keep = picViewCommitDialogIOS7_;
    dialog.close();
    picViewCommitDialogIOS7_.reset();
    if (dialog.tag() != kEditDialogTag || buttonIndex != 0 || !keep) return;
    if (!CurrentNetworkStatus::reachable()) {
        AlertView::alertWithTitle(text("Network Error"), text("Can't connect to network."));
        return;
    }
    if (!imageData_) return;
    const auto rewritten = makeJpegDataWithPhotoComment(*imageData_, keep->titleField()->text(), keep->txtView()->text());
    if (!rewritten || rewritten->empty()) return;
    auto record = currentInformation();
    if (!record) return;
    const std::string fullPath = record->fullPath().value_or("");
    const std::string fallback = ns::format(record->isShareFileOrFolder() ? "/SHAREFILE%@" : "/FILE%@", fullPath);
    StorageServiceLogic::uploadFile(*rewritten, record->uk().value_or(""), fallback, kUploadTypeReplace,
                                    record->displayName(), false, record->timestamp(), std::string());
    imageData_ = std::make_shared<const ns::Data>(std::move(*rewritten));
}

void PicViewController::recentreCommentDialog() {
    if (picViewCommitDialogIOS7_) picViewCommitDialogIOS7_->willAnimateRotationToInterfaceOrientationForTessara();
}

void PicViewController::saveImage() {
    const auto image = imageView_ ? imageView_->image() : nullptr;
    const bool saved = photos::writeImageToSavedPhotosAlbum(image).has_value();
    AlertView::alertWithTitle(text("word_photo_save"), text(saved ? "word_save_success" : "word_save_failed"));
}
