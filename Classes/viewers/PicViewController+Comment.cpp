// The picture viewer's comment dialog and its upload, and the saving of the shown picture into
// the device's photo library.
#include <utility>

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/PhotoComment.h"
#include "Classes/frame/PicViewCommitDialogIOS7.h"
#include "Classes/frame/TextLimit.h"
#include "Classes/viewers/PicViewController.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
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

// What the comment dialog takes of a picture's stored title and comment: as much as the dialog
// lets a person type (its limits, which typing holds the texts to as well). A picture from outside
// may carry a comment of up to the document's bound (about 170,000 characters), whose layout
// would hold the window for seconds at every opening. Answers whether either text was cut.
bool picCommentCutToTheDialogsLimits(std::vector<std::string>& comment) {
    const std::size_t limits[] = {PicViewCommitDialogIOS7::kTitleLimit, PicViewCommitDialogIOS7::kCommentLimit};
    bool cut = false;
    for (std::size_t i = 0; i < comment.size() && i < 2; ++i) {
        std::string shown = TextLimit::prefix(comment[i], limits[i]);
        if (shown.size() == comment[i].size()) continue;
        comment[i] = std::move(shown);
        cut = true;
    }
    return cut;
}

}  // namespace

void PicViewController::photoCommentOpen() {
    if (!imageData_ && isHavePhotoComment_) {
        // Over the thumbnail: the whole picture first, as "zoom" loads it; the dialog follows.
        if (waitView_) return;
        commentAfterFullLoad_ = true;
        changeImage(Segment::Zoom);
        return;
    }
    if (readingComment_) return;
    if (!imageData_) {
        openCommentDialog(std::nullopt);
        return;
    }
    // The picture's metadata is read off the main thread (in the picture decoder's process),
    // under the loading indicator; the dialog opens when it is here, if the picture is still shown.
    readingComment_ = true;
    commentWaitView_ = showActivitorInSubView(view());
    std::weak_ptr<PicViewController> weak = self();
    const auto data = imageData_;
    const std::uint64_t load = pictureLoads_;
    ns::dispatch::globalAsync([weak, data, load] {
        auto comment = readPhotoCommentFromImageData(*data);
        const bool cut = comment && picCommentCutToTheDialogsLimits(*comment);
        ns::dispatch::mainAsync([weak, data, load, cut, comment = std::move(comment)] {
            auto viewer = weak.lock();
            if (!viewer) return;
            viewer->readingComment_ = false;
            viewer->endCommentWait();
            if (load != viewer->pictureLoads_ || viewer->imageData_ != data) return;
            viewer->openCommentDialog(comment);
            // Said over the dialog: what it shows, and what Save would keep, is the first part.
            if (cut) AlertView::alertWithTitle(text("message_comment_shown_in_part"));
        });
    });
}

void PicViewController::openCommentDialog(const std::optional<std::vector<std::string>>& comment) {
    auto record = currentInformation();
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
    const std::string title = keep->titleField()->text();
    const std::string comment = keep->txtView()->text();
    if (!CurrentNetworkStatus::reachable()) {
        // Not saved: the dialog comes back with what was typed, for Save once connected.
        openCommentDialog(std::vector<std::string>{title, comment});
        AlertView::alertWithTitle(text("Network Error"), text("Can't connect to network."));
        return;
    }
    if (!imageData_ || savingComment_) return;
    auto record = currentInformation();
    if (!record) return;
    // The comment is written into the picture off the main thread, in the picture decoder's
    // process (which also decodes the picture before and after), under the loading indicator; the
    // upload is queued when it is done.
    savingComment_ = true;
    commentWaitView_ = showActivitorInSubView(view());
    std::weak_ptr<PicViewController> weak = self();
    const auto data = imageData_;
    ns::dispatch::globalAsync([weak, data, title, comment, record] {
        auto rewritten = makeJpegDataWithPhotoComment(*data, title, comment);
        ns::dispatch::mainAsync([weak, data, record, title, comment, rewritten = std::move(rewritten)]() mutable {
            auto viewer = weak.lock();
            if (!viewer) return;
            viewer->savingComment_ = false;
            viewer->endCommentWait();
            if (!rewritten || rewritten->empty()) {
                // Refused (the picture is not one the comment can be written into within the
                // helper's limits): said, and nothing goes up.
                AlertView::alertWithTitle(text("word_comment_show"), text("message_comment_not_saved"));
                return;
            }
            const std::string fullPath = record->fullPath().value_or("");
            const std::string fallback =
                ns::format(record->isShareFileOrFolder() ? "/SHAREFILE%@" : "/FILE%@", fullPath);
            const auto answer =
                StorageServiceLogic::uploadFile(*rewritten, record->uk().value_or(""), fallback, kUploadTypeReplace,
                                                record->displayName(), false, record->timestamp(), std::string());
            const bool stillShown = viewer->imageData_ == data;
            if (!answer.done()) {
                // Not queued: the picture stays as it was and, while it is shown, the dialog comes
                // back with what was typed, for Save again (the queue said why it refused).
                if (!answer.notQueued()) StorageServiceLogic::alertUploadNotDone(answer);
                if (stillShown) viewer->openCommentDialog(std::vector<std::string>{title, comment});
                return;
            }
            // Queued, and the picture shown is still this one: its data now carries the comment.
            if (stillShown) viewer->imageData_ = std::make_shared<const ns::Data>(std::move(*rewritten));
        });
    });
}

void PicViewController::endCommentWait() {
    // A load begun meanwhile keeps the indicator for itself; only the comment's dimming goes.
    if (waitView_) {
        if (commentWaitView_) commentWaitView_->removeFromSuperview();
    } else {
        hideActivitorInSubView(commentWaitView_);
    }
    commentWaitView_.reset();
}

void PicViewController::recentreCommentDialog() {
    if (picViewCommitDialogIOS7_) picViewCommitDialogIOS7_->willAnimateRotationToInterfaceOrientationForTessara();
}

void PicViewController::saveImage() {
    const auto image = imageView_ ? imageView_->image() : nullptr;
    const bool saved = photos::writeImageToSavedPhotosAlbum(image).has_value();
    AlertView::alertWithTitle(text("word_photo_save"), text(saved ? "word_save_success" : "word_save_failed"));
}
