// The contact editor's record copy, change test, cancel and save.
#include <string>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/phonebook/ContactCardImage.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "Classes/phonebook/PhoneBookEditRules.h"
#include "Classes/phonebook/PhoneBookViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"

namespace {

// Makes a missing value and an empty one equal, so an untouched blank field does not look edited
// against a record that has no value for it.
std::string text(const std::optional<std::string>& value) { return value.value_or(""); }

// The contact's name as typed (family name, given name), for what a stopped save awaits.
std::string savedContactName(const std::shared_ptr<PhoneBookItem>& contact) {
    if (!contact) return {};
    std::string name = text(contact->name_sei());
    const std::string given = text(contact->name_mei());
    // The space is put in when both parts are there: "Family" and "Given" make "Family Given",
    // while one part alone stands without a space.
    if (!name.empty() && !given.empty()) name += ' ';
    return name + given;
}

}  // namespace

// Copies the record value by value into an existing one. The input fields go through the table of
// getters and setters, the rest by name below. A new member of the record that is not in that
// table has to be added here, or the copy keeps its old value.
void PhoneBookEditController::savePhoneBookInfo(const PhoneBookItem& source, PhoneBookItem& target) {
    target.setKeyid(source.keyid());
    for (const auto& field : phonebook::editFields()) {
        if (field.get == &PhoneBookItem::memo) continue;  // in the record's own order below
        (target.*field.set)((source.*field.get)());
    }
    target.setGroupIndex(source.groupIndex());
    target.setKanaIndex(source.kanaIndex());
    target.setMemo(source.memo());
    target.setImage(source.image());
    target.setEditpermission(source.editpermission());
    target.setShareRange(source.shareRange());
    target.setShareTarget1(source.shareTarget1());
    target.setShareTarget2(source.shareTarget2());
    target.setShareTarget3(source.shareTarget3());
    target.setCanedit(source.canedit());
    target.setAuthorname(source.authorname());
    target.setAuthor(source.author());
    target.setSharerangedetail(source.sharerangedetail());
    target.setShareedit(source.shareedit());
}

// ---------------------------------------------------------------- change test

bool PhoneBookEditController::isContentsChanged() const {
    const auto& record = *phoneInfo_;
    // A contact with neither right can't be changed, so nothing on the form counts as a change.
    if (record.canedit() == 0 && record.editpermission() == 0) return false;
    // Every input field, the memo included.
    for (int field = 0; field < phonebook::kFieldCount; ++field) {
        const auto& fieldInfo = phonebook::editFields()[static_cast<std::size_t>(field)];
        if (inputText(field) != text((record.*fieldInfo.get)())) return true;
    }
    // Compared as yes or no: any value other than 0 counts as permission given.
    if (shareRange_ && shareRange_->isPermission() != (record.editpermission() != 0)) return true;
    if (cardImageChanged_) return true;
    // With the edit permission alone, the fields, the permission switch and the photo were all
    // there is to compare; group and range below do not count.
    if (record.canedit() == 0) return false;

    // The group is compared by its displayed name, so a group that has just moved to another row
    // is no change. Going from "A" to none, from none to "A" or from "A" to "B" each counts.
    const std::string shown = groupSelectBtn_ ? groupSelectBtn_->text() : std::string();
    const std::string old = text(oldGroupName_);
    if (shown.empty() != old.empty()) return true;
    if (!shown.empty() && shown != old) return true;

    const auto control = segControl();
    if (!control) return false;
    if (control->selectedSegmentIndex() != record.shareRange()) return true;
    // The chosen department of a department contact.
    if (control->selectedSegmentIndex() == 1) {
        // Just the first department counts, as in contactDepartment: stored "D1" against a choice
        // of {"D1", "D2"} is no change, while an empty choice against "D1" is one.
        const auto& chosen = shareRange_->selectArray();
        const std::string first = chosen.empty() ? std::string() : chosen.front();
        if (first != text(record.shareTarget1())) return true;
    }
    return false;
}

// ---------------------------------------------------------------- cancel

void PhoneBookEditController::cancelAction() {
    releaseKeyboard();
    // An unchanged form closes without a question. Otherwise the discard button alone closes the
    // editor; the cancel button has no handler, so the form stays as it is.
    if (!isContentsChanged()) {
        closeEditor();
        return;
    }
    std::weak_ptr<PhoneBookEditController> weak = self();
    AlertView::alertWithTitle(
        ns::localizedString("menu_file_edit"), ns::localizedString("message_question_editing_phone_destory"),
        ns::localizedString("button_destory"),
        [weak] {
            if (auto editor = weak.lock()) editor->alertViewTag(0, 0);
        },
        ns::localizedString("alert_cancel"), nullptr);
}

void PhoneBookEditController::alertViewTag(int tag, std::int64_t buttonIndex) {
    (void)tag;
    if (buttonIndex == 0) closeEditor();
}

// A dropped new contact leaves nothing for the next one: it gets a blank record, and the cleared
// target makes the next first save draft its own. The record of an existing contact is left alone.
void PhoneBookEditController::closeEditor() {
    if (phoneBookIndex_ == kNewContact) {
        phoneInfo_ = std::make_shared<PhoneBookItem>();
        newContactTarget_.clear();
    }
    SafeModalViewControllerPresenter::dismiss(self(), true);
}

// ---------------------------------------------------------------- save

bool PhoneBookEditController::checkDisabled() { return PhoneBookViewController::alertIfSwitchedOff(); }

void PhoneBookEditController::saveAction() {
    releaseKeyboard();
    // One of the two names is enough: the save stops just when both are empty, and the cursor then
    // goes to the first-name field.
    if (inputText(phonebook::kFirstName).empty() && inputText(phonebook::kLastName).empty()) {
        if (auto name = inputControl(phonebook::kFirstName)) name->becomeFirstResponder();
        AlertView::alertWithTitle(ns::localizedString("menu_file_edit"),
                                  ns::localizedString("message_please_input_full_name"));
        return;
    }
    // Trimmed in the field itself and before writeFormIntoRecord reads it, so the form and the
    // record hold the same code.
    setInputText(phonebook::kPostalCode, phonebook::trimPostalCode(inputText(phonebook::kPostalCode)));

    // The main window's overlay is the one box of the save, with the close button that stops it.
    commonAppDelegate::showActivitor2(ns::localizedString("word_saving"));
    writeFormIntoRecord();
    const bool isNew = phoneBookIndex_ == kNewContact;
    // Drafted once and then kept, so saving again after a stopped save names the same target as
    // the first attempt. An existing contact's target is derived from its index instead.
    if (isNew && newContactTarget_.empty()) newContactTarget_ = OverlayWrite::draftTarget("/PHONEBOOK/");
    const std::string target = isNew ? newContactTarget_ : phonebook::contactWriteTarget(phoneBookIndex_);
    // Keeps the editor while the request turns the run loop (the overlay's close button may
    // end the presentation meanwhile).
    auto keep = self();
    std::int64_t result = 0;
    // Editor and phone book are captured weakly, because the callbacks below can run after this
    // method has returned and either screen may be closed by then.
    std::weak_ptr<PhoneBookEditController> weak = keep;
    std::weak_ptr<PhoneBookViewController> book = phoneView_;
    auto readBook = [book] {
        if (auto phoneBook = book.lock()) phoneBook->refreshPhoneBookBackGround();
    };
    // The result of the upload is used just when the write was not stopped. The target and the
    // contact's name go along so that a stopped write can still be told apart when its answer
    // comes.
    const bool done = OverlayWrite::here([&] { result = StorageServiceLogic::uploadPhoneBook(phoneInfo_, isNew); },
                                         {.showMade = [weak] {
                                              // Saved after all: the editor closes as on a save.
                                              if (auto editor = weak.lock()) editor->reportSaveResult(1);
                                          },
                                          .relist = readBook,
                                          .what = savedContactName(phoneInfo_),
                                          .targets = {target}});
    // Taken down on both paths, before any alert of reportSaveResult can appear.
    commonAppDelegate::hideActivitor();
    if (!done) {
        // Stopped by the overlay's Cancel: the editor stays open with what was typed until the
        // server's answer tells what became of the save (said then); the book is read as the
        // server has it now.
        readBook();
        return;
    }
    reportSaveResult(result);
}

// Moves the form into phoneInfo_, the record that the upload sends. The order matters in places:
// the kana index needs the fields written first, and the permission comes after the range.
void PhoneBookEditController::writeFormIntoRecord() {
    auto& record = *phoneInfo_;
    for (int field = 0; field < phonebook::kFieldCount; ++field) {
        (record.*phonebook::editFields()[static_cast<std::size_t>(field)].set)(inputText(field));
    }
    if (auto manager = commonAppDelegate::calDataManger()) {
        const auto groups = manager->phoneGroupArray();
        // The row is checked against the list as it is now. A row that no longer fits, or a null
        // entry, leaves the record's group unchanged rather than clearing it.
        if (pickerRowIndex_ >= 0 && static_cast<std::size_t>(pickerRowIndex_) < groups.size() &&
            groups[static_cast<std::size_t>(pickerRowIndex_)]) {
            record.setGroupIndex(groups[static_cast<std::size_t>(pickerRowIndex_)]->keyid());
        }
    }
    // Has to follow the field loop: it is worked out from the kana name that the loop has just
    // stored.
    record.setKanaIndex(CalendarDataManager::getKanaIndexFromString(text(record.name_kana())));
    if (record.canedit() == 0) record.setShareedit(1);
    // The stored photo changes only when it was changed here: the placeholder is no photo.
    if (cardImageChanged_) {
        // Three ends for a changed photo: a deleted one is stored as an empty string, an encoded
        // one replaces the old, and one that can't be encoded leaves the stored photo in place.
        if (!cardImage_) {
            record.setImage(std::string());
        } else if (const auto encoded = phonebook::encodeCardImage(cardImage_)) {
            record.setImage(*encoded);
        }
    }
    if (shareRange_) shareRange_->saveAuthInfo(record);
    // Written after saveAuthInfo, so the switch on the form has the last word on the permission.
    if (auto permission = permissionBtn()) record.setEditpermission(permission->isOn() ? 1 : 0);
}

// Turns the server's answer into what the person sees. A saved contact is the one case that closes
// the editor; each other outcome leaves it open with the form as typed, and a cancelled save says
// nothing.
void PhoneBookEditController::reportSaveResult(std::int64_t result) {
    switch (phonebook::saveOutcome(result)) {
        case phonebook::SaveOutcome::Saved: {
            // The completion gets its own weak link to the phone book and does not touch the
            // editor, which may be gone once the dismissal is over.
            std::weak_ptr<PhoneBookViewController> screen = phoneView_;
            dismissViewController(true, [screen] {
                // The current group is set back to 0 before the phone book is read again, so the
                // refresh already starts from it.
                if (auto manager = commonAppDelegate::calDataManger()) manager->setCurrentGroupIndex(0);
                if (auto phoneBook = screen.lock()) phoneBook->refreshPhoneBookBackGround();
            });
            break;
        }
        case phonebook::SaveOutcome::NetworkAlert:
            AlertView::alertWithTitle(ns::localizedString("Network Error"), ns::localizedString("Can't connect to network."));
            break;
        case phonebook::SaveOutcome::Cancelled: break;
        case phonebook::SaveOutcome::BadRequest:
            AlertView::alertWithTitle(ns::localizedString("message_error_bad_requst_400"));
            break;
        case phonebook::SaveOutcome::CssError:
            AlertView::alertWithTitle(ns::localizedString("message_network_error_ex_css"));
            break;
        case phonebook::SaveOutcome::Failed:
            AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("update_phonebook_failed"));
            break;
    }
}

// Sets the range label for ranges 0 and 2, whose texts come from the configuration. For range 1
// the label is left as it is, since refreshPhoneGroup fills it with the department's folder name.
void PhoneBookEditController::fixValue() {
    const auto control = segControl();
    auto config = commonAppDelegate::config();
    if (!control || !config) return;
    if (control->selectedSegmentIndex() == 0) authLabel()->setText(config->shareRangePerson());
    if (control->selectedSegmentIndex() == 2) authLabel()->setText(config->shareRangeCompany());
}
