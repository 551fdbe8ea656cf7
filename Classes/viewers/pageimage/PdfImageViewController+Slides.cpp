// Slide lists in the page-image viewer: the slide modes pick pages of the open PDF into the edit
// rows (the slide-use button), and saving writes them as a slide-list document: a new list
// (mode 1), the pages appended to an existing list (mode 3), handed to the slide viewer (mode 2),
// or, in the slide viewer, the edited list over itself or under a new name beside it. The upload
// runs at once behind the busy overlay; the rows stay as they are until it succeeds.
// Everything here runs on the main thread.
#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/SheetView.h"
#include "Classes/slides/PdfInfoModel.h"
#include "Classes/slides/SlideListModel.h"
#include "Classes/viewers/pageimage/ImageThumbView.h"
#include "Classes/viewers/pageimage/PdfImageViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"

namespace {


void alertSlideNetworkError() {
    AlertView::alertWithTitle(ns::localizedString(StorageServiceLogic::kNetworkErrorTitle),
                              ns::localizedString(StorageServiceLogic::kNetworkErrorMessage));
}

// The general refusal: shown when a save has no usable target path, when the upload returns a code
// without its own message, and when looking up an existing file yields no alert of its own.
void alertSlideSaveFailed() {
    AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_folder_failed"));
}

// "alert_yes" runs the block, "alert_no" does nothing.
void askSlideOverwrite(AlertView::Block yes) {
    // Titles and blocks pair up by position, so the two lists must stay in the same order and of
    // the same length.
    AlertView::alertWithTitle(ns::localizedString("message_question_file_exist_update"), std::nullopt,
                              std::vector<std::string>{ns::localizedString("alert_yes"), ns::localizedString("alert_no")},
                              std::vector<AlertView::Block>{std::move(yes), [] {}}, std::nullopt, nullptr);
}

// The upload replaces the file of this record: its name, time stamp and edit permission.
void saveOverRecord(PdfImageViewController::SlideListUpload& upload, const fileInformation& record) {
    // Document and target are left alone, so a caller can turn an upload already prepared as a new
    // file into an overwrite without building it again.
    upload.displayName = record.displayName();
    upload.newFlag = false;
    // The time stamp is that of the record as last read. After result code 5, replaceSlideList
    // reads the record again and calls this once more, so the second attempt carries the fresh
    // stamp.
    upload.timestamp = record.timestamp();
    upload.editpermission = std::to_string(record.editpermission());
}

}  // namespace

// ---------------------------------------------------------------- the rows

std::string PdfImageViewController::slideSourcePath() const {
    // Builds the path that identifies this PDF in the slide rows. A leading slash is added when
    // missing, so "docs/a.pdf" becomes "/FILE/docs/a.pdf", or "/SHAREFILE/docs/a.pdf" for a shared
    // file. Without file information the result is empty.
    const auto& info = fileInfo();
    if (!info) return {};
    std::string fullPath = info->fullPath().value_or("");
    if (!fullPath.starts_with("/")) fullPath = "/" + fullPath;
    return (info->isShareFileOrFolder() ? "/SHAREFILE" : "/FILE") + fullPath;
}

std::shared_ptr<PdfInfoModel> PdfImageViewController::getcurrentPagePdfInfoModel() {
    if (!fileInfo()) return nullptr;
    const std::string path = slideSourcePath();
    const std::int64_t page = currentPageIndex();
    for (const auto& row : arrayPdfInfoModelEdit()) {
        // Path and page must both match: the rows can hold pages of several PDFs, and the same
        // page number may occur in more than one of them.
        if (row && row->fullPathPDF == path && row->indexPageNo == page) return row;
    }
    return nullptr;
}

// Gives the number for the next row, one above the highest in use, or 0 when there are no rows.
// Numbers freed by a removal in the middle are not filled: with 0, 1 and 2 present, removing 1
// still makes the next row 3, so new pages sort to the end.
std::int64_t PdfImageViewController::getLastSlideNum() {
    std::int64_t last = 0;
    for (const auto& row : arrayPdfInfoModelEdit()) {
        if (row) last = std::max(last, row->slideNum + 1);
    }
    return last;
}

// Tells whether the edit rows differ from the last saved or loaded ones. It decides whether the
// save button is enabled as well.
bool PdfImageViewController::canShowSlideExitDialog() {
    const auto& original = arrayPdfInfoModelOriginal();
    const auto& edit = arrayPdfInfoModelEdit();
    // Comparing the sizes first also keeps original[i] in range in the loop below.
    if (original.size() != edit.size()) return true;
    for (std::size_t i = 0; i < edit.size(); ++i) {
        if (!PdfInfoModel::isSamePdfInfoModel(original[i], edit[i])) return true;
    }
    return false;
}

void PdfImageViewController::applySlideSaveButtonRule() {
    auto item = barButtonItemSlideSave();
    if (!item) return;
    // A viewer without file information counts as changeable here; only a file that reports the
    // red icon blocks saving.
    const bool mayChange = !(fileInfo() && fileInfo()->isRedIconFileForPS());
    item->setEnabled(canShowSlideExitDialog() && !isReadOnlyFile() && mayChange);
}

// A toggle: if the current page of this PDF already has a row, the row is removed, otherwise one
// is appended. The button's selected state follows the result.
void PdfImageViewController::goToSlideUse(ui::Button& button) {
    auto& rows = arrayPdfInfoModelEdit();
    if (auto current = getcurrentPagePdfInfoModel()) {
        // The row is erased by pointer identity. `current` is its own shared pointer, so the value
        // compared stays valid while the vector shifts its elements.
        std::erase(rows, current);
        button.setSelected(false);
    } else {
        auto row = std::make_shared<PdfInfoModel>();
        row->fullPathPDF = slideSourcePath();
        row->indexPageNo = currentPageIndex();
        if (auto record = commonAppDelegate::configDefine()) row->registerUser = record->userName();
        row->OwnerName = fileInfo() ? fileInfo()->ownername() : std::nullopt;
        // Taken before the row is added to the list, so the new row does not count itself.
        row->slideNum = getLastSlideNum();
        row->isSelected = true;
        row->imagePathSlide = static_cast<std::int64_t>(rows.size());
        rows.push_back(std::move(row));
        button.setSelected(true);
    }
    if (auto item = barButtonItemSlideSave()) item->setEnabled(canShowSlideExitDialog());
}

std::vector<std::shared_ptr<PdfInfoModel>> PdfImageViewController::arrayForSlideSave2() {
    return SlideListModel::selectedInSlideOrder(arrayPdfInfoModelEdit());
}

// ---------------------------------------------------------------- the documents

std::string PdfImageViewController::createUploadSlideXmlData() {
    return SlideListModel::slideListText(SlideListModel::fullPathArrayForXml(arrayPdfInfoModelEdit()));
}

// For mode 3: the picked pages are joined to the content of the existing list, so the upload,
// which replaces the whole file, keeps the slides already there.
std::string PdfImageViewController::createUploadSlideXmlData3() {
    return SlideListModel::slideListTextAppending(SlideListModel::getSlideDataFromXML(), arrayPdfInfoModelEdit());
}

// ---------------------------------------------------------------- saving: the questions

void PdfImageViewController::goToSlideSave(ui::BarButtonItem& /*button*/) {
    // Outside the slide viewer the mode alone settles the target, so there is nothing to ask. In
    // the slide viewer the user chooses between overwriting and a new name.
    if (!isSlideViewer()) {
        goToSlideSaveExecute(std::nullopt);
        return;
    }
    const std::vector<std::string> titles{ns::localizedString("pdfpicker_cfm_overwrite"),
                                          ns::localizedString("pdfpicker_cfm_save_as")};
    // The blocks run when the user answers, which may be after the viewer has closed, so they hold
    // it weakly. Their order must match the titles above.
    const std::vector<AlertView::Block> blocks{
        ns::weakly(this, [](PdfImageViewController& self) { self.goToSlideFileUpdateConfirm(); }),
        ns::weakly(this, [](PdfImageViewController& self) { self.showSaveSlideNameDialog(); })};
    if (commonAppDelegate::isIPad()) {
        SheetView::sheetWithTitle(ns::localizedString("button_save"), std::nullopt, titles, blocks, std::nullopt,
                                  nullptr);
    } else {
        AlertView::alertWithTitle(ns::localizedString("button_save"), std::nullopt, titles, blocks, std::nullopt,
                                  nullptr);
    }
}

void PdfImageViewController::goToSlideFileUpdateConfirm() {
    askSlideOverwrite(ns::weakly(this, [](PdfImageViewController& self) { self.goToSlideSaveExecute(std::nullopt); }));
}

// The typed text goes to doSaveOtherSlideName; a missing text field is passed on as no text, which
// is answered like an empty name.
void PdfImageViewController::showSaveSlideNameDialog() {
    showNameDialog(ns::localizedString("pdfpicker_cfm_save_as"), kTagSlideName,
                   [](PdfImageViewController& self, const std::shared_ptr<ui::TextField>& field) {
                       self.doSaveOtherSlideName(field ? std::optional<std::string>(field->text()) : std::nullopt);
                   });
}

void PdfImageViewController::doSaveOtherSlideName(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        AlertView::alertWithTitle(ns::localizedString("message_please_input_file_name"));
        return;
    }
    // The name is brought to its final form with the slide-list extension before the comparison
    // below, so what is compared is the name that would be uploaded.
    const std::string name =
        Path::makeSureFileNameDisplayName(*text, std::string(kSlideListExtension)).value_or(*text);
    const std::string own = fileInfo() ? fileInfo()->displayName().value_or("") : std::string();
    // Saving under the list's own name is really an overwrite, so it takes the overwrite question
    // and its permission check instead of being sent as a new file.
    if (name == own) {
        if (!CurrentNetworkStatus::reachable()) {
            alertSlideNetworkError();
        } else if (fileInfo() && fileInfo()->isRedIconFileForPS()) {
            AlertView::alertWithTitle(ns::localizedString("message_can_not_update_for_no_permission"), std::nullopt,
                                      ns::localizedString("alert_ok"), [] {}, std::nullopt, nullptr);
        } else {
            goToSlideFileUpdateConfirm();
        }
        return;
    }
    // Only a name that Path::checkFileName accepts reaches the upload.
    if (Path::checkFileName(name)) goToSlideSaveExecute(name);
}

// ---------------------------------------------------------------- saving: the upload

void PdfImageViewController::goToSlideSaveExecute(const std::optional<std::string>& name) {
    // Mode 2 uploads nothing: the rows go to the slide viewer by notification. It therefore leaves
    // before the network check, and the name is not used.
    if (isSlideMode2()) {
        goToSlideSave2(nullptr);
        return;
    }
    if (!CurrentNetworkStatus::reachable()) {
        alertSlideNetworkError();
        return;
    }
    // Built once, before the target is chosen. The text travels inside the upload, so a later
    // overwrite after a name conflict sends this same document even if the rows have changed
    // meanwhile.
    const std::string document = isSlideMode3() ? createUploadSlideXmlData3() : createUploadSlideXmlData();
    SlideListUpload upload;
    upload.document = document;
    const auto& info = fileInfo();
    // The slide viewer without a name means overwriting the open list. With a name, the next
    // branch creates a new file in the same folder.
    if (isSlideViewer() && !name) {
        if (!info) return;
        upload.target = info->uk().value_or("");
        saveOverRecord(upload, *info);
    } else if (isSlideViewer()) {
        const std::string uk = info ? info->uk().value_or("") : std::string();
        std::string root;
        // The new file stays in the tree of the open one. A root found here also proves that
        // `info` is set, since the key is empty without it, so the dereference below is sound.
        if (uk.starts_with("/FILE/")) root = "/FILE/";
        else if (uk.starts_with("/SHAREFILE/")) root = "/SHAREFILE/";
        if (root.empty()) {
            // Outside the two trees there is nowhere to put it: nothing is sent.
            alertSlideSaveFailed();
            return;
        }
        // The folder loses its leading slashes because the root already ends in one: "/a/b.x"
        // gives "/a", then "a", and with "/FILE/" the target folder "/FILE/a". A file at the top
        // level leaves an empty folder, and the new one lands directly under the root.
        std::string folder = ns::deletingLastPathComponent(info->fullPath().value_or(""));
        while (folder.starts_with("/")) folder.erase(0, 1);
        upload.target = ns::appendingPathComponent(root + folder, *name);
        upload.displayName = name;
        upload.newFlag = true;
    } else if (isSlideMode3()) {
        const auto& list = slideFileInfoForSave();
        if (!list) return;
        upload.target = list->uk().value_or("");
        saveOverRecord(upload, *list);
    } else if (isSlideMode1()) {
        const std::string path = slideFileName().value_or("");
        // A folder path is mapped to the file tree by cutting the eight characters of "/FOLDER/":
        // "/FOLDER/a/list" becomes "/FILE/a/list". Other paths are used as they are.
        upload.target = path.starts_with("/FOLDER/") ? "/FILE/" + path.substr(8) : path;
        upload.displayName = slideFileName();
        upload.newFlag = true;
    } else {
        return;
    }
    if (upload.target.empty()) {
        alertSlideSaveFailed();
        return;
    }
    uploadSlideList(upload);
}

void PdfImageViewController::uploadSlideList(const SlideListUpload& upload) {
    // If the target cannot be turned into a URL path, it is sent unchanged.
    const std::string urlPath = Path::urlPathFromPath(upload.target).value_or(upload.target);
    const ns::Data body(upload.document.begin(), upload.document.end());
    auto overlay = showActivitorInSubView(view());
    // Sent at once: the server's answer is said below.
    const std::int64_t result =
        StorageServiceLogic::uploadFile(body, urlPath, urlPath, kUploadTypeSlideList, upload.displayName,
                                        upload.newFlag, upload.timestamp, upload.editpermission)
            .code;
    // The upload has returned by now, so the overlay is gone before any alert or redraw below.
    hideActivitorInSubView(overlay);
    if (result == 1) {
        slideListSaved();
    } else if (result == 10 || result == CloudServiceResult::kTooLarge) {
        // The server refused the size (413, which the storage client answers with 11).
        AlertView::alertWithTitle(ns::localizedString("message_upload_failed_maxsize2"));
    } else if (result == 5) {
        // A file of that name is there (or changed since it was read): YES saves over it as it is now.
        askSlideOverwrite(ns::weakly(this, [upload](PdfImageViewController& self) { self.replaceSlideList(upload); }));
    } else {
        alertSlideSaveFailed();
    }
}

// Runs after the user agreed to replace a file that caused a conflict. It reads the file's present
// record, takes name, time stamp and permission from it, and uploads again. Should the file change
// once more in between, uploadSlideList simply asks again.
void PdfImageViewController::replaceSlideList(const SlideListUpload& upload) {
    std::shared_ptr<fileInformation> existing;
    const std::int64_t found = StorageServiceLogic::getObjectRealFile(upload.target, existing);
    if (found != 1 || !existing) {
        // A successful code without a record is passed on as 0, so that it is not treated as a
        // success when the alert is chosen.
        auto alert = StorageServiceLogic::fileOperationAlert(StorageServiceLogic::FileOperation::FolderInfoOnLine,
                                                             found == 1 ? 0 : found);
        if (alert) StorageServiceLogic::showAlert(*alert);
        else alertSlideSaveFailed();
        return;
    }
    SlideListUpload over = upload;
    saveOverRecord(over, *existing);
    uploadSlideList(over);
}

void PdfImageViewController::slideListSaved() {
    // Posted for every successful save, in the slide viewer or not, so that folder listings can
    // show the new or changed file.
    ns::Notification refresh;
    refresh.name = StorageServiceLogic::kFolderNeedRefresh;
    refresh.object = commonAppDelegate::object().get();
    ns::NotificationCenter::defaultCenter().post(refresh);

    if (isSlideViewer()) {
        // Rows the user deselected are dropped, and what remains becomes the new baseline that
        // canShowSlideExitDialog compares against. The order matters: the baseline must be made
        // from the reduced rows.
        std::erase_if(arrayPdfInfoModelEdit(), [](const auto& row) { return !row || !row->isSelected; });
        arrayPdfInfoModelOriginal() = PdfInfoModel::createArrayPdfInfoModelEdit(arrayPdfInfoModelEdit());
    }
    if (!isSlideMode2()) applySlideSaveButtonRule();
    if (!isSlideViewer()) return;

    // The page count has to follow the reduced rows before the redraw loop, which posts one
    // notification for each remaining page index.
    pageCount_ = static_cast<std::int64_t>(arrayPdfInfoModelEdit().size());
    for (std::int64_t index = 0; index < pageCount_; ++index) {
        ns::Notification redraw;
        redraw.name = ImageThumbView::kImageDidDownloadNotification2;
        redraw.objectValue = ns::Value(static_cast<long long>(index));
        ns::NotificationCenter::defaultCenter().post(redraw);
    }
    // Deferred to a later turn of the main queue, so the selection, layout and jump to the first
    // page come after the work of this call.
    ns::dispatch::mainAsync(ns::weakly(this, [](PdfImageViewController& self) {
        self.setSelectedRowWhenPageMove(0);
        if (!self.isSlideMode2()) self.applySlideSaveButtonRule();
        self.updateLayout();
        self.gotoPageAtIndex(0, true);
        // Already on page 1 nothing scrolls: the page number and the slide buttons follow the
        // saved rows here.
        if (auto item = self.barButtonItemPageInfo()) item->setTitle(self.pageNumberInfo());
        self.refreshSlideStatus();
    }));
}

// ---------------------------------------------------------------- slide mode 2

void PdfImageViewController::goToSlideSave2(ui::BarButtonItem* /*button*/) {
    // The selected rows travel as the notification's payload, in slide order, so the receiver
    // needs no access to this viewer's list.
    ns::Notification handOver;
    handOver.name = kNotificationGoToSlideSave2;
    handOver.payload = arrayForSlideSave2();
    ns::NotificationCenter::defaultCenter().post(handOver);

    if (!commonAppDelegate::isIPad()) {
        if (auto navigation = navigationController()) {
            const auto stack = navigation->viewControllers();
            // Goes back two screens: with three controllers on the stack it returns to the first,
            // with five to the third. A shorter stack is left as it is, which also keeps the index
            // from running below zero.
            if (stack.size() >= 3) navigation->popToViewController(stack[stack.size() - 3], true);
        }
        return;
    }
    // The viewer is gone: its page downloads stop.
    downloadCancelled_.store(true);
    // The navigation controller is dismissed when there is one, since it is what contains this
    // viewer; otherwise the viewer itself is.
    std::shared_ptr<ui::ViewController> shown = navigationController();
    if (!shown) shown = sharedController();
    // The second notification is posted from the completion block, so whoever acts on it does so
    // after the dismissal and not during it.
    SafeModalViewControllerPresenter::dismiss(shown, true, [] {
        ns::NotificationCenter::defaultCenter().post(kNotificationGoToSlideSave3);
    });
}
