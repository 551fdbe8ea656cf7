// The annotations of the page-image viewer: the device slot "PDFEditorInfo" (one file's
// annotation document, kept between runs), the questions about unsaved annotations, saving on
// the device and the upload that makes the server write an annotated PDF beside the file.
// Everything here runs on the main thread.
#include "Classes/data/AppConfig.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SheetView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/viewers/pageimage/PSAnnotationXml.h"
#include "Classes/viewers/pageimage/PdfImageViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"

namespace {

constexpr const char* kNetworkErrorTitle = "Network Error";
constexpr const char* kNetworkErrorMessage = "Can't connect to network.";

// The English texts are themselves the lookup keys for the localized ones.
void alertNetworkError() {
    AlertView::alertWithTitle(ns::localizedString(kNetworkErrorTitle),
                              ns::localizedString(kNetworkErrorMessage));
}

// The text with the UTF-16 range replaced.
std::string replacing(const std::string& text, ns::Range range, const std::string& replacement) {
    // Positions count UTF-16 units, not bytes, and both ends are clamped to the text: in "abc" a
    // range at 2 of length 5 becomes 2 to 3, so only "c" is replaced.
    const std::size_t length = ns::utf16Length(text);
    const std::size_t from = std::min(range.location, length);
    const std::size_t to = std::min(from + range.length, length);
    return ns::substringToIndex(text, from) + replacement + ns::substringFromIndex(text, to);
}

}  // namespace

// ---------------------------------------------------------------- the device slot

std::string PdfImageViewController::slotPath() {
    // One slot per account: one account's annotations are never shown to, or replaced by, another.
    auto client = commonAppDelegate::cloudSrv();
    return PersonalItems::annotationSlot(client ? client->accountOfNewItems() : std::nullopt);
}

// Gives the uk of the file the annotations belong to and their document. Nothing comes back for a
// missing slot as well as for an unreadable one, so callers treat both as an empty slot; they must
// also compare the uk themselves, since the slot may belong to another file.
std::optional<std::pair<std::string, std::string>> PdfImageViewController::readSlot() {
    const std::string path = slotPath();
    if (path.empty()) return std::nullopt;
    // The slot holds one document's annotations, escaped in a property list: a few times the
    // largest text that is edited, at most.
    constexpr std::uint64_t kMaxSlotBytes = 8 * PSAnnotationXml::kMaxTextBytes;
    auto read = ns::FileManager::readRecord(path, kMaxSlotBytes);
    if (read.state == ns::FileManager::RecordState::kRead) {
        const auto value = ns::PropertyList::valueFromData(read.bytes);
        const auto* items = value ? value->asArray() : nullptr;
        // Only an array of exactly two strings, in the order writeSlot puts them, is accepted.
        const std::string* uk = items && items->size() == 2 ? (*items)[0].asString() : nullptr;
        const std::string* document = items && items->size() == 2 ? (*items)[1].asString() : nullptr;
        if (uk && document) return std::make_pair(*uk, *document);
        // Bytes that were read but have the wrong shape take the same way as a record that was
        // damaged to begin with.
        read.state = ns::FileManager::RecordState::kDamaged;
    }
    // A slot that cannot be read is kept aside, before the next save writes a new one, and said.
    if (read.state == ns::FileManager::RecordState::kDamaged)
        ns::DamagedFiles::setAsideAndTell(read.damagedPath, "message_annotations_reset");
    return std::nullopt;
}

// False covers a missing path, a value that could not be turned into XML and a failed write alike;
// saveOnDevice looks for the cause afterwards.
bool PdfImageViewController::writeSlot(const std::string& uk, const std::string& document) {
    const std::string path = slotPath();
    if (path.empty()) return false;
    const auto xml = ns::PropertyList::xmlFromValue(ns::Value::array({ns::Value(uk), ns::Value(document)}));
    // The mode gives read and write access to the owner alone.
    return xml && ns::writeRecord(path, *xml, mode_t(0600));
}

std::vector<std::shared_ptr<PSXMLDataObject>> PdfImageViewController::createUploadXmlDataArrayFromXmlFile() {
    // A negative page count is raised to 0 before the cast, which would otherwise turn -1 into a
    // huge unsigned number.
    const std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(0, pageCount()));
    const std::string uk = fileInfo() ? fileInfo()->uk().value_or("") : std::string();
    auto slot = readSlot();
    bool whole = true;
    // The slot counts only if its uk is this file's and not empty. In any other case empty text is
    // parsed for the same number of pages, so another file's annotations never land on these
    // pages.
    auto pages = slot && !uk.empty() && slot->first == uk
                     ? PSAnnotationXml::createUploadXmlDataArrayFromXmlText(slot->second, count, &whole)
                     : PSAnnotationXml::createUploadXmlDataArrayFromXmlText("", count, &whole);
    // Remembered for as long as these pages are in use: editing, saving on the device and
    // uploading all check it, because writing back a partial list would lose the rest.
    annotationsReadInPart_ = !whole;
    return pages;
}

// Shows the message itself and returns true when the action must stop, so a caller only has to
// return.
bool PdfImageViewController::refusedAsReadInPart() {
    if (!annotationsReadInPart_) return false;
    AlertView::alertWithTitle(ns::localizedString("message_annotations_too_large_to_edit"));
    return true;
}

// ---------------------------------------------------------------- the frame's questions

bool PdfImageViewController::canSavePSInfo() {
    // One item on one page is enough. The lists are locked one after another, each just for its
    // own check, and pages without a list are passed over.
    for (const auto& page : psXmlDataArray()) {
        auto items = page ? page->psImageArray() : nullptr;
        if (!items) continue;
        std::lock_guard<std::recursive_mutex> lock(items->mutex());
        if (!items->items.empty()) return true;
    }
    return false;
}

bool PdfImageViewController::canShowPSExitDialog() {
    if (!isPSEditing()) return false;
    const std::string current = createUploadXmlDataFromXmlDataArray();
    // Has to come before the slot is looked at: a successful upload deletes the slot while the
    // items stay on the pages, so without this check the fallback below would ask about
    // annotations the server already has.
    if (!uploadSucessString_.empty() && uploadSucessString_ == current) return false;
    const std::string uk = fileInfo() ? fileInfo()->uk().value_or("") : std::string();
    // With a slot of this file, unsaved means different from what it holds, which also catches
    // items that were all removed since. Without one, any item at all counts as unsaved.
    if (auto slot = readSlot(); slot && slot->first == uk) return current != slot->second;
    return canSavePSInfo();
}

// An empty slot or one of this file allows editing. A slot held by another file does not, as there
// is only one per account and saving here would replace that file's annotations.
bool PdfImageViewController::canPressPSEdit() {
    if (annotationsReadInPart_) return false;
    auto slot = readSlot();
    if (!slot) return true;
    return fileInfo() && slot->first == fileInfo()->uk().value_or("");
}

void PdfImageViewController::showDialogDeleteXmlFile() {
    // Annotations read in part are never edited: the edit button says so instead.
    if (refusedAsReadInPart()) return;
    // Yes answers with index 0, which alertViewTag turns into the start of editing; No answers
    // with index 1, which changes nothing.
    AlertView::alertWithTitle(
        ns::localizedString("message_save_again_to_delete_editing_data"), std::nullopt,
        std::vector<std::string>{ns::localizedString("alert_yes"), ns::localizedString("alert_no")},
        std::vector<AlertView::Block>{
            ns::weakly(this, [](PdfImageViewController& self) { self.alertViewTag(kTagDeleteXml, 0, {}); }),
            ns::weakly(this, [](PdfImageViewController& self) { self.alertViewTag(kTagDeleteXml, 1, {}); })},
        std::nullopt, nullptr);
}

// ---------------------------------------------------------------- saving

void PdfImageViewController::savePSInfo() {
    if (refusedAsReadInPart()) return;
    // Pages without items can still be saved once a device copy is in play: that save is how
    // saveOnDevice comes to delete the slot after the last item was removed.
    if (!canSavePSInfo() && !isLoadFromLocalFile_) return;
    std::vector<std::string> titles{ns::localizedString("button_save_editing_photo_note")};
    std::vector<SheetView::Block> blocks{
        ns::weakly(this, [](PdfImageViewController& self) { self.actionSheetTag(kTagSaveSheet, 0); })};
    // A read-only file gets the device save alone. The blocks match the titles by position, and
    // their numbers are the ones actionSheetTag tells apart.
    if (!isReadOnlyFile()) {
        titles.push_back(ns::localizedString("button_save_with_name"));
        blocks.push_back(
            ns::weakly(this, [](PdfImageViewController& self) { self.actionSheetTag(kTagSaveSheet, 1); }));
    }
    SheetView::sheetWithTitle(ns::localizedString("button_save"), std::nullopt, titles, blocks, std::nullopt,
                              nullptr);
}

void PdfImageViewController::actionSheetTag(int tag, std::int64_t buttonIndex) {
    if (tag != kTagSaveSheet) return;
    if (buttonIndex == 0) saveOnDevice(false);
    if (buttonIndex == 1) showSaveNameDialog();
}

// With close set, success shows a dialog whose OK leaves the viewer; otherwise a plain message is
// shown and the viewer stays. Both ways a failed save leaves the viewer open.
void PdfImageViewController::saveOnDevice(bool close) {
    // The page list holds only part of the document: written back, the rest would be gone.
    if (refusedAsReadInPart()) return;
    const std::string text = createUploadXmlDataFromXmlDataArray();
    const std::string uk = fileInfo() ? fileInfo()->uk().value_or("") : std::string();
    // A document without content is not written. The slot is deleted instead, which also leaves it
    // free for another file to be edited.
    if (isNullContentInXML(text)) {
        Path::deleteFile(slotPath());
        if (close) {
            showDialogSaved();
        } else {
            AlertView::alertWithTitle(ns::localizedString("message_save_edits_in_device"));
        }
        return;
    }
    // A document is not stored under an empty uk, because reading it back needs a uk that is not
    // empty and matches.
    const bool written = !uk.empty() && writeSlot(uk, text);
    if (written) {
        // From now on savePSInfo opens the sheet even when all items are gone, so that the stored
        // copy can be removed too.
        isLoadFromLocalFile_ = true;
        if (close) {
            showDialogSaved();
        } else {
            AlertView::alertWithTitle(ns::localizedString("message_save_edits_in_device"));
        }
    } else {
        // Why the device did not keep them: no room, or a store that cannot be written; the
        // edits stay on the screen for Save again.
        const char* cause = "message_save_failed_please_try_again";
        // The device is asked for the cause only when a write was really tried; with an empty uk
        // the general message stays.
        if (!uk.empty()) {
            cause = StorageServiceLogic::deviceRefusalAt(slotPath()) == StorageServiceLogic::UploadOutcome::noRoom
                        ? "message_save_failed_no_room"
                        : "message_save_failed_not_writable";
        }
        if (close) {
            AlertView::alertWithMessage(ns::localizedString(cause));
        } else {
            AlertView::alertWithTitle(ns::localizedString(cause));
        }
    }
}

// OK comes back as kTagSaved, and only then does the viewer go back, so the message is not cut off
// by the screen closing.
void PdfImageViewController::showDialogSaved() {
    AlertView::alertWithTitle(
        ns::localizedString("message_save_edits_in_device"), std::nullopt, ns::localizedString("alert_ok"),
        ns::weakly(this, [](PdfImageViewController& self) { self.alertViewTag(kTagSaved, 0, {}); }),
        std::nullopt, nullptr);
}

// ---------------------------------------------------------------- the name dialog

void PdfImageViewController::showSaveNameDialog() {
    // The field travels to alertViewTag in the option map. If it is gone by then the map stays
    // empty, nameConfirmed receives null and asks for a name.
    showNameDialog(ns::localizedString("button_pdf_file_save"), kTagNameField,
                   [](PdfImageViewController& self, const std::shared_ptr<ui::TextField>& field) {
                       std::map<std::string, std::shared_ptr<ui::TextField>> option;
                       if (field) option[kTextFieldSaveName] = field;
                       self.alertViewTag(kTagNameOK, 0, option);
                   });
}

// The caller gives the title, the tag that marks the field and what happens on OK; Cancel does
// nothing. The field starts with the file's current display name.
void PdfImageViewController::showNameDialog(
    const std::string& title, int tag,
    std::function<void(PdfImageViewController& self, const std::shared_ptr<ui::TextField>& field)> onOK) {
    auto alert = ui::AlertController::alertControllerWithTitle(title, "", ui::AlertControllerStyle::Alert);
    const std::string initial = fileInfo() ? fileInfo()->displayName().value_or("") : std::string();
    // Makes this controller the field's delegate through a weak reference, so that edits reach
    // textFieldShouldChangeCharactersInRange and the field does not keep the controller alive.
    auto delegate = ns::weakSelf<ui::TextFieldDelegate>(this);
    alert->addTextField([&](ui::TextField& field) {
        field.setTag(tag);
        field.setBackgroundColor(VHCommonUI::dynamicWhiteColor());
        field.setPlaceholder(ns::localizedString("message_please_input_new_file_name"));
        field.setText(initial);
        field.setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        field.setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        field.setDelegate(delegate);
    });
    // Can be taken only after addTextField, as the list is empty before. The OK action holds the
    // field weakly, so onOK must be ready for null.
    std::weak_ptr<ui::TextField> weakField = alert->textFields().front();
    alert->addAction(ui::AlertAction::actionWithTitle(
        ns::localizedString("alert_ok"), ui::AlertActionStyle::Default,
        std::function<void()>(ns::weakly(this, [weakField, onOK = std::move(onOK)](PdfImageViewController& self) {
            onOK(self, weakField.lock());
        }))));
    alert->addAction(ui::AlertAction::actionWithTitle(ns::localizedString("alert_cancel"),
                                                      ui::AlertActionStyle::Cancel, std::function<void()>()));
    VHCommonUI::showAlertController(alert);
}

// A field that is missing, carries another tag or is empty leads to the same request for a name.
// The file's own name means overwriting it and is asked about first; a different name is uploaded
// without force, and the server reports whether it is already taken.
void PdfImageViewController::nameConfirmed(const std::shared_ptr<ui::TextField>& field) {
    if (!field || field->tag() != kTagNameField || field->text().empty()) {
        AlertView::alertWithTitle(ns::localizedString("message_please_input_file_name"));
        return;
    }
    const std::string name =
        Path::makeSureFileNameDisplayName(field->text(), std::string("pdf")).value_or("");
    // Kept before any question is shown, because uploadPDFInfo reads it later, when the answer to
    // the question arrives.
    savedPDFFileName_ = name;
    const std::string own = fileInfo() ? fileInfo()->displayName().value_or("") : std::string();
    if (name == own) {
        if (!CurrentNetworkStatus::reachable()) {
            alertNetworkError();
        } else if (fileInfo() && fileInfo()->isRedIconFileForPS()) {
            // Overwriting is not allowed here, so OK comes back as kTagNameAgain and opens the
            // name dialog once more.
            AlertView::alertWithTitle(
                ns::localizedString("message_can_not_update_for_no_permission"), std::nullopt,
                ns::localizedString("alert_ok"),
                ns::weakly(this,
                           [](PdfImageViewController& self) { self.alertViewTag(kTagNameAgain, 0, {}); }),
                std::nullopt, nullptr);
        } else {
            // Yes comes back as kTagReplace and uploads with force, under the name kept above.
            AlertView::alertWithTitle(
                ns::localizedString("message_question_file_exist_update"), std::nullopt,
                std::vector<std::string>{ns::localizedString("alert_yes"), ns::localizedString("alert_no")},
                std::vector<AlertView::Block>{
                    ns::weakly(this,
                               [](PdfImageViewController& self) { self.alertViewTag(kTagReplace, 0, {}); }),
                    [] {}},
                std::nullopt, nullptr);
        }
        return;
    }
    if (Path::checkFileName(name)) uploadPDFInfo(false);
}

// True lets the field make the change itself. False means that the change is refused, or that a
// shortened form of it has already been put in the field here.
bool PdfImageViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                    const std::string& replacement) {
    const std::string extension =
        ns::pathExtension(fileInfo() ? fileInfo()->displayName().value_or("") : std::string());
    // Measures the name as completed with the extension of the current file, so the extension
    // takes up part of the limit even while the user types only the stem.
    const auto fits = [&](const std::string& text) {
        return ns::utf16Length(Path::makeSureFileNameDisplayName(text, extension).value_or(text)) <=
               kMaxNameLength;
    };
    const std::string old = field.text();
    const std::string changed = replacing(old, range, replacement);
    const std::size_t newLength = ns::utf16Length(changed);
    // A change that shortens the text passes even if the result is still too long; otherwise a
    // name that starts over the limit could not be cut down step by step.
    if (newLength < ns::utf16Length(old)) return true;
    if (fits(changed)) return true;
    const std::size_t replacementLength = ns::utf16Length(replacement);
    const std::size_t over = newLength - kMaxNameLength;
    std::string retained =
        replacementLength > over ? ns::substringToIndex(replacement, replacementLength - over) : "";
    // Tries ever shorter beginnings of the inserted text until the whole name fits. If it does not
    // fit even with nothing inserted, the loop ends and the field keeps its old text.
    while (true) {
        const std::string text = replacing(old, range, retained);
        if (fits(text)) {
            if (text != old) field.setText(text);
            break;
        }
        if (retained.empty()) break;
        // Drops the last character (a surrogate pair as a whole).
        retained = ns::substringToIndex(retained, ns::utf16Length(retained) - 1);
    }
    return false;
}

// ---------------------------------------------------------------- the upload

void PdfImageViewController::uploadPDFInfo(bool replace) {
    if (refusedAsReadInPart()) return;
    if (!CurrentNetworkStatus::reachable()) {
        alertNetworkError();
        return;
    }
    // This one string is both sent as the body and kept after success, so canShowPSExitDialog
    // later compares with exactly what the server received.
    const std::string document = createUploadXmlDataFromXmlDataArray();
    const std::string uk = fileInfo() ? fileInfo()->uk().value_or("") : std::string();
    std::string prefix;
    std::string sourceId;
    // The start of the uk picks the target tree, and the rest is the source id: "/FILE/12" gives
    // "/PDF" and "12", and "/SHAREFILE/12" gives "/SHAREPDF" and "12". The cut positions 6 and 11
    // are the lengths of the two prefixes and must change with them.
    if (uk.starts_with("/FILE/")) {
        prefix = "/PDF";
        sourceId = uk.substr(6);
    } else if (uk.starts_with("/SHAREFILE/")) {
        prefix = "/SHAREPDF";
        sourceId = uk.substr(11);
    } else {
        // No upload target outside the two trees: nothing is sent.
        AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_folder_failed"));
        return;
    }
    // fileInfo() needs no check from here on: without it the uk would be empty, and the branch
    // above would have returned.
    std::string fullPath = fileInfo()->fullPath().value_or("");
    // Keeps the prefix a path component of its own: "docs/a.pdf" becomes "/docs/a.pdf", and with
    // "/PDF" in front the folder is "/PDF/docs".
    if (!fullPath.starts_with("/")) fullPath = "/" + fullPath;
    const std::string folder = ns::deletingLastPathComponent(prefix + fullPath);
    // The path and the source id are escaped each on its own: a "?" in a name stays in the name.
    const std::string target = ns::appendingPathComponent(folder, savedPDFFileName_);
    // With nothing to escape, the folder "/PDF/docs", the name "b.pdf" and the id "12" give
    // "/PDF/docs/b.pdf?srcid=12".
    const std::string path = Path::urlPathFromPath(target).value_or(target) +
                             "?srcid=" + Path::urlPathFromPath(sourceId).value_or(sourceId);

    // Set on each upload, to false as well as to true, so that a forced one does not leave the
    // next one forced.
    if (auto service = commonAppDelegate::cloudSrv()) {
        if (auto storage = service->storage(); storage && storage->config())
            storage->config()->setIsForceUploadPDFInfo(replace);
    }
    auto overlay = showActivitorInSubView(view());
    const ns::Data body(document.begin(), document.end());
    // A replacing upload passes on the edit permission of the open file; a first attempt sends
    // "0".
    const std::string permission = replace ? std::to_string(fileInfo()->editpermission()) : std::string("0");
    // Sent at once: the server's answer is said below.
    const std::int64_t result =
        StorageServiceLogic::uploadFile(body, path, path, 8, savedPDFFileName_, true, std::nullopt, permission).code;
    // Taken away before the result is looked at, so no outcome leaves the overlay behind its
    // message.
    hideActivitorInSubView(overlay);
    if (result == 1) {
        // The server has the annotations now, so the device copy is dropped, and the kept text
        // stops the exit question until something changes.
        uploadSucessString_ = document;
        Path::deleteFile(slotPath());
        isFolderNeedRefresh_ = true;
        AlertView::alertWithTitle(ns::localizedString("message_save_edits_to_pdf"));
    } else if (result == 5) {
        // The name is taken. Yes sends the same name again with force; No leaves the pages and the
        // slot as they are.
        AlertView::alertWithTitle(
            ns::localizedString("message_question_file_exist_update"), std::nullopt,
            std::vector<std::string>{ns::localizedString("alert_yes"), ns::localizedString("alert_no")},
            std::vector<AlertView::Block>{
                ns::weakly(this, [](PdfImageViewController& self) { self.alertViewTag(kTagReplace, 0, {}); }),
                [] {}},
            std::nullopt, nullptr);
    } else if (result == 10 || result == CloudServiceResult::kTooLarge) {
        // The server refused the size (413, which the storage client answers with 11).
        AlertView::alertWithTitle(ns::localizedString("message_upload_failed_maxsize2"));
    } else {
        AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_folder_failed"));
    }
}

// ---------------------------------------------------------------- dialog answers

void PdfImageViewController::alertViewTag(
    int tag, std::int64_t buttonIndex, const std::map<std::string, std::shared_ptr<ui::TextField>>& option) {
    // Each dialog answer passes through here and clears the flag first, whatever its tag.
    isShowNetworkErrorDialog_.store(false);
    switch (tag) {
        case kTagSaved:
            forceGoBack();
            break;
        case kTagNameAgain:
            showSaveNameDialog();
            break;
        case kTagDeleteXml:
            // Only Yes starts editing; the flag is set before the viewer switches over.
            if (buttonIndex == 0) {
                setIsFirstShowDialogDeleteXmlFile(true);
                forceGoToPhotoEdit();
            }
            break;
        case kTagExitSave:
            // Saving with close leaves the viewer only after its success message is confirmed, so
            // a failed save keeps the edits on the screen. Index 1 leaves without saving.
            if (buttonIndex == 0) saveOnDevice(true);
            if (buttonIndex == 1) forceGoBack();
            break;
        case kTagNameOK:
            if (buttonIndex == 0) {
                // A missing entry becomes null, which nameConfirmed answers like an empty name.
                auto it = option.find(kTextFieldSaveName);
                nameConfirmed(it == option.end() ? nullptr : it->second);
            }
            break;
        case kTagReplace:
            if (buttonIndex == 0) uploadPDFInfo(true);
            break;
        default:
            break;
    }
}
