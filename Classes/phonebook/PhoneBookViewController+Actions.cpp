// The phone book screen's actions on one contact (menu, editor, delete, mail, map, web page),
// the new-contact flow, the call history and the clean-up at a forced sign-out.
#include <algorithm>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/RecordPaths.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/SheetView.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "Classes/phonebook/PhoneBookRules.h"
#include "Classes/phonebook/PhoneBookEditRules.h"
#include "Classes/phonebook/PhoneBookViewController.h"
#include "Classes/phonebook/VHPhoneBookListCell.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/SegmentedControl.h"

namespace {

std::shared_ptr<CalendarDataManager> actionsManager() {
    // May be null; the callers test it before use.
    return commonAppDelegate::calDataManger();
}

std::string displayName(const PhoneBookItem& contact) {
    return StorageServiceLogic::getNameFromSei(contact.name_sei(), contact.name_mei());
}

// Wait between a choice in the share range or department sheet and the start of the new contact.
constexpr double kNewContactDelay = 0.5;

}  // namespace

// Editors go over the whole split view when there is one, otherwise over this screen.
std::shared_ptr<ui::ViewController> PhoneBookViewController::presenter() {
    if (auto split = VarnholtHDSplitViewController::current()) return split;
    return sharedController();
}

void PhoneBookViewController::presentEditor(const std::shared_ptr<ui::ViewController>& editor) {
    if (auto host = presenter()) host->presentViewController(editor, true);
}

// ---------------------------------------------------------------- contact menu

void PhoneBookViewController::optionClick(ui::Control& sender) {
    const int row = sender.tag();
    // The tag is a row of dataArray_; one that no longer fits, because the list has become shorter
    // since, is ignored.
    if (row < 0 || static_cast<std::size_t>(row) >= dataArray_.size()) return;
    openUIActionSheet(dataArray_[static_cast<std::size_t>(row)]);
}

bool PhoneBookViewController::mapOffered() const {
    auto config = commonAppDelegate::config();
    // The template is tested here as well as in mapAddress, so the menu does not offer a map entry
    // that could open nothing.
    return config && config->phonebookMapEnabled() && phonebook::validMapTemplate(mapsQueryFormat());
}

void PhoneBookViewController::openUIActionSheet(const std::shared_ptr<PhoneBookItem>& item) {
    if (!item) return;
    // The menu's later steps (edit, delete, mail, map, web page) take their contact from this
    // member, so it must be set before the sheet is shown.
    currentPhoneBookItem_ = item;
    std::vector<std::string> titles;
    std::vector<SheetView::Block> blocks;
    std::weak_ptr<PhoneBookViewController> weak = self();
    for (const auto& key : phonebook::menuEntryKeys(*item, mapOffered())) {
        std::string title = ns::localizedString(key);
        titles.push_back(title);
        // The block holds the screen weakly, so an open sheet does not keep it alive. The button
        // index passed is 0 for each entry: which entry was chosen is told by its title alone.
        blocks.push_back([weak, title] {
            if (auto screen = weak.lock()) screen->actionSheetTag(kTagMenu, 0, {{kOptionTitle, title}});
        });
    }
    SheetView::sheetWithTitle(displayName(*item), std::nullopt, titles, blocks, ns::localizedString("button_cancel_japanese"),
                              nullptr);
}

// Common end point of the three sheets, told apart by the tag. The menu reads the title in option,
// while the share range and department sheets read buttonIndex; -1 stands for no choice and does
// nothing.
void PhoneBookViewController::actionSheetTag(int tag, std::int64_t buttonIndex, const Options& option) {
    if (buttonIndex == -1) return;
    auto data = actionsManager();
    std::weak_ptr<PhoneBookViewController> weak = self();
    auto newContactLater = [this, weak] {
        // The waiting call is filed under this object and the name, but the block reaches the
        // screen through the weak pointer, so a screen that is gone by then starts no contact.
        ns::DelayedPerform::performAfter(this, "newWithoutSelectGroup", ns::Value(), kNewContactDelay, [weak] {
            if (auto screen = weak.lock()) screen->newWithoutSelectGroup();
        });
    };
    switch (tag) {
        case kTagMenu: {
            const auto found = option.find(kOptionTitle);
            if (found == option.end() || !currentPhoneBookItem_) return;
            const std::string& title = found->second;
            // The title is compared with the same localized strings that built the menu. The
            // entries' titles must therefore differ in each language, or the earlier branch would
            // take both. Show and edit share one path.
            if (title == ns::localizedString("menu_file_edit") || title == ns::localizedString("menu_file_show")) {
                openPhoneBookContent();
            } else if (title == ns::localizedString("menu_file_delete")) {
                confirmDelete();
            } else if (title == ns::localizedString("word_mail")) {
                // One address goes straight to the composer; two or three are offered for choice
                // first.
                const auto addresses = phonebook::mailAddresses(*currentPhoneBookItem_);
                if (addresses.size() == 1) {
                    presentMailComposer(addresses.front());
                } else if (addresses.size() > 1) {
                    showMailList(addresses);
                }
            } else if (title == ns::localizedString("word_map")) {
                openMap();
            } else if (title == ns::localizedString("word_hp_show")) {
                gotoUrl(currentPhoneBookItem_->url());
            }
            return;
        }
        case kTagShareRangeSheet:
            // The index is stored because newPhoneBookItem later uses it as the new contact's
            // share range. Choices 0 and 2 are complete as they are; 1 still needs a department,
            // so the second sheet follows.
            if (data) data->setCurrentSegmentSelectIndex(buttonIndex);
            if (buttonIndex == 0 || buttonIndex == 2) {
                newContactLater();
            } else if (buttonIndex == 1) {
                showGroupSelectView();
            }
            return;
        case kTagDepartmentSheet: {
            if (!data) return;
            const auto folders = data->shareFolderArray();
            // The folders are fetched again since the sheet was built, so the index is held
            // against the present list.
            if (buttonIndex < 0 || static_cast<std::size_t>(buttonIndex) >= folders.size()) return;
            // Becomes the new contact's first share target in newPhoneBookItem; the share range is
            // still the 1 stored by the sheet before.
            data->setCurrentBranchDepartName(folders[static_cast<std::size_t>(buttonIndex)]->folderid());
            newContactLater();
            return;
        }
        default: return;
    }
}

// Here kTagMenu with button 0 is the OK of the delete question. From the mail chooser the address
// comes in option, and the index is not used.
void PhoneBookViewController::alertViewTag(int tag, std::int64_t buttonIndex, const Options& option) {
    if (buttonIndex == -1) return;
    if (tag == kTagMenu && buttonIndex == 0) {
        deleteCurrentContact();
    } else if (tag == kTagMailChooser) {
        const auto found = option.find(kOptionMail);
        if (found != option.end()) presentMailComposer(found->second);
    }
}

// ---------------------------------------------------------------- editor

void PhoneBookViewController::openPhoneBookContent() {
    const auto item = currentPhoneBookItem_;
    if (!item) return;
    const std::string key = item->keyid().value_or("");
    std::vector<std::shared_ptr<PhoneBookItem>> fresh;
    // A contact without a usable key cannot be read alone: it is refused like an empty answer.
    std::int64_t result = 0;
    if (isRecordKey(key)) {
        // The overlay's Cancel ends the read (4: nothing opens, nothing is said).
        auto wait = OverlayWait::start();
        {
            // The scope ends with this block, so the overlay's cancel is tied to this one read and
            // no longer in force when finish() is asked.
            RequestCancelScope scope(wait->cancel());
            result = StorageServiceLogic::getPhoneBookInfo(key, fresh);
        }
        // Cancel outranks the answer: even a read that came back with result 1 and one row is
        // turned into 4, which ends in Silent.
        if (!wait->finish()) result = 4;
    }
    // Open alone goes on below the switch. An unusable key leaves the result at 0, which no case
    // names, so it ends in the Failed alert.
    switch (phonebook::contactReadOutcome(result, fresh.size())) {
        case phonebook::ReadOutcome::Open: break;
        case phonebook::ReadOutcome::NetworkAlert:
            AlertView::alertWithTitle(ns::localizedString("Network Error"), ns::localizedString("Can't connect to network."));
            return;
        case phonebook::ReadOutcome::Silent: return;
        case phonebook::ReadOutcome::CssError: AlertView::alertWithTitle(ns::localizedString("message_network_error_ex_css")); return;
        case phonebook::ReadOutcome::BadRequest: AlertView::alertWithTitle(ns::localizedString("message_error_bad_requst_400")); return;
        case phonebook::ReadOutcome::Failed:
            AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_phonebook_failed"));
            return;
    }
    onChgAuthDone2(false);
    // Open means exactly one row was found, so front() is valid here.
    const auto contact = fresh.front();
    // The list's manager and the editor get the same object, and the item read at the start, not
    // the member, says which entry is replaced.
    if (auto data = actionsManager()) data->replacePhoneBookItem(item, contact);
    auto editor = PhoneBookEditController::initWithPhoneBookItem(contact);
    editor->setPhoneView(self());
    std::weak_ptr<PhoneBookViewController> weak = self();
    // The block owns the editor, which would otherwise be gone when this method returns, but holds
    // the screen weakly; if the screen has gone, both are dropped and nothing opens.
    VHCommon::runInMainThread([weak, editor] {
        if (auto screen = weak.lock()) screen->presentEditor(editor);
    });
}

// ---------------------------------------------------------------- delete

void PhoneBookViewController::confirmDelete() {
    const auto item = currentPhoneBookItem_;
    if (!item) return;
    std::weak_ptr<PhoneBookViewController> weak = self();
    AlertView::alertWithTitle(
        ns::localizedString("menu_file_phonebook_delete"),
        ns::format(ns::localizedString("message_phonebook_delete"), item->name_sei().value_or(""), item->name_mei().value_or("")),
        "OK",
        [weak] {
            if (auto screen = weak.lock()) screen->alertViewTag(kTagMenu, 0, {});
        },
        ns::localizedString("alert_cancel"), nullptr);
}

void PhoneBookViewController::deleteCurrentContact() {
    const auto item = currentPhoneBookItem_;
    const std::string key = item ? item->keyid().value_or("") : std::string();
    // A contact without a usable key has no path to delete, so the write is passed over and the
    // book is just read again below.
    if (isRecordKey(key)) {
        // Stopped by the overlay's Cancel, it is said; either way the book is read again.
        std::weak_ptr<PhoneBookViewController> weakBook = self();
        // The same path is what the write deletes and what it names as its target, so the two
        // cannot drift apart.
        const std::string path = phonebook::contactWriteTarget(key);
        (void)OverlayWrite::here([&] { StorageServiceLogic::deleteFile(path); },
                                 {.relist = [weakBook] {
                                      if (auto book = weakBook.lock()) book->refreshPhoneBookBackGround();
                                  },
                                  .targets = {path}});
    }
    refreshPhoneBookBackGround();
}

// ---------------------------------------------------------------- mail, map, web page

void PhoneBookViewController::presentMailComposer(const std::string& address) {
    auto composer = ui::MailComposeViewController::make();
    if (!composer) return;  // no mail account: nothing happens
    composer->setToRecipients({address});
    // This pointer shares the screen's own reference count and merely points at its delegate part.
    // One built from the bare this would start a second count and destroy the screen twice.
    composer->setMailComposeDelegate(
        std::shared_ptr<ui::MailComposeViewControllerDelegate>(self(), static_cast<ui::MailComposeViewControllerDelegate*>(this)));
    SafeModalViewControllerPresenter::present(sharedController(), composer, true);
}

void PhoneBookViewController::showMailList(const std::vector<std::string>& addresses) {
    if (!currentPhoneBookItem_) return;
    std::vector<AlertView::Block> blocks;
    std::weak_ptr<PhoneBookViewController> weak = self();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // The address is copied into the block because the caller's list is gone by the time a
        // button is pressed.
        blocks.push_back([weak, i, address = addresses[i]] {
            if (auto screen = weak.lock())
                screen->alertViewTag(kTagMailChooser, static_cast<std::int64_t>(i), {{kOptionMail, address}});
        });
    }
    AlertView::alertWithTitle(displayName(*currentPhoneBookItem_), std::nullopt, addresses, blocks,
                              ns::localizedString("button_cancel_japanese"), nullptr);
}

void PhoneBookViewController::mailComposeControllerDidFinish(ui::MailComposeViewController& controller,
                                                             ui::MailComposeResult result,
                                                             const std::optional<ns::Error>& error) {
    (void)result;
    (void)error;
    // Sent, cancelled or failed, the composer is closed in the same way and nothing is reported.
    SafeModalViewControllerPresenter::dismiss(controller.sharedController(), true);
}

void PhoneBookViewController::openMap() {
    if (!currentPhoneBookItem_) return;
    // An empty address or a template that does not pass gives none, and then nothing opens and
    // nothing is said.
    const auto url = phonebook::mapAddress(mapsQueryFormat(), currentPhoneBookItem_->address().value_or(""));
    if (url) ui::Application::sharedApplication().openURL(*url);
}

// A missing address is passed over in silence, but one that cannot be opened is reported:
// "host/page", for instance, has no scheme, so webAddress gives none and the alert appears.
void PhoneBookViewController::gotoUrl(const std::optional<std::string>& url) {
    if (!url || url->empty()) return;
    auto& application = ui::Application::sharedApplication();
    const auto address = phonebook::webAddress(*url);
    // The check on the form comes first, so the application is asked about http and https
    // addresses and no other scheme.
    if (address && application.canOpenURL(*address)) {
        application.openURL(*address);
        return;
    }
    AlertView::alertWithTitle(ns::localizedString("message_cannot_open_url"));
}

// ---------------------------------------------------------------- new contact

void PhoneBookViewController::addPhonebookItem() {
    if (checkDisabled()) return;
    auto data = actionsManager();
    if (!data) return;
    // Each flow starts without a department, so a personal or company contact carries none
    // left from an earlier flow.
    data->setCurrentBranchDepartName(std::nullopt);
    onChgAuthDone2(false);
    if (data->currentGroupIndex() != 0) {
        newPhoneBookItem(true);
        return;
    }
    auto config = commonAppDelegate::config();
    std::weak_ptr<PhoneBookViewController> weak = self();
    std::vector<SheetView::Block> blocks;
    // The index i is both the button's place and the share range that gets stored, so the three
    // titles below must stay in this order: person 0, department 1, company 2.
    for (int i = 0; i < 3; ++i) {
        blocks.push_back([weak, i] {
            if (auto screen = weak.lock()) screen->actionSheetTag(kTagShareRangeSheet, i, {});
        });
    }
    SheetView::sheetWithTitle(ns::localizedString("select_share_range_title"), std::nullopt,
                              {config ? config->shareRangePerson() : std::string(), ns::localizedString("select_busyo_and_below"),
                               config ? config->shareRangeCompany() : std::string()},
                              blocks, std::nullopt, nullptr);
}

void PhoneBookViewController::showGroupSelectView() {
    auto data = actionsManager();
    if (!data) return;
    std::vector<std::string> titles;
    std::vector<SheetView::Block> blocks;
    std::weak_ptr<PhoneBookViewController> weak = self();
    const auto folders = data->shareFolderArray();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // A missing folder gets an empty title instead of being left out, so that each button's
        // index stays the folder's index in shareFolderArray.
        titles.push_back(folders[i] ? folders[i]->displayName().value_or("") : std::string());
        blocks.push_back([weak, i] {
            if (auto screen = weak.lock()) screen->actionSheetTag(kTagDepartmentSheet, static_cast<std::int64_t>(i), {});
        });
    }
    SheetView::sheetWithTitle(ns::localizedString("word_department_select"), std::nullopt, titles, blocks, std::nullopt, nullptr);
}

void PhoneBookViewController::newWithoutSelectGroup() {
    newPhoneBookItem(false);
}

// Builds an empty contact in a new editor and fills in who shares it: from the selected group if
// fromSelectedGroup is set, else from the choices stored by the sheets.
void PhoneBookViewController::newPhoneBookItem(bool fromSelectedGroup) {
    if (checkDisabled()) return;
    auto data = actionsManager();
    if (!data) return;
    const auto groups = data->phoneGroupAllArray();
    // Without the groups the book has not been read far enough to place a contact, so the user is
    // asked to try again.
    if (groups.empty()) {
        AlertView::alertWithTitle(ns::localizedString("message_can_not_read_need_data_please_try_again"));
        return;
    }
    std::shared_ptr<PhoneGroupItem> group;
    if (fromSelectedGroup) {
        group = phonebook::selectedGroup(groups, data->currentGroupIndex());
        if (!group) {
            // The groups were read again since the selection: go on without a group.
            data->setCurrentGroupIndex(0);
            refreshData();
            refreshView();
            // Index 0 makes addPhonebookItem take the share range path, so this cannot go round in
            // circles. For example, index 4 with three groups left finds none, is set to 0, and
            // the sheet appears.
            addPhonebookItem();
            return;
        }
    }
    data->setCurrentPhoneBookIndex(-1);
    auto editor = PhoneBookEditController::initWithPhoneBookItem(nullptr);
    const auto& contact = editor->phoneInfo();
    // Holds for a contact without a group; a group's own range replaces it below.
    contact->setShareRange(data->currentSegmentSelectIndex());
    editor->setPhoneView(self());
    if (group) {
        contact->setShareRange(group->shareRange());
        // The stored choice follows the group, so that it agrees with the range just given to the
        // contact.
        data->setCurrentSegmentSelectIndex(group->shareRange());
        contact->setGroupIndex(group->keyid());
        contact->setShareTarget1(group->shareTarget1());
        contact->setShareTarget2(group->shareTarget2());
        contact->setShareTarget3(group->shareTarget3());
    } else {
        // Set by the department sheet alone. For a person or company contact it is absent, because
        // addPhonebookItem cleared it at the start of the flow.
        contact->setShareTarget1(data->currentBranchDepartName());
    }
    presentEditor(editor);
    if (group) {
        editor->selectOverWithName(group->groupName().value_or(""));
    }
}

// ---------------------------------------------------------------- call history

void PhoneBookViewController::toggleEventLog() {
    // The rows are chosen before the table reloads, or it would still show those of the other
    // segment.
    refreshDataPhoneInOut();
    refreshViewPhoneInOut();
}

// Picks one kind of call out of the manager's common list. Type 19 is taken when the settings show
// incoming history and segment 1 is selected; in all other cases, also without settings or segment
// control, it is type 20.
void PhoneBookViewController::refreshDataPhoneInOut() {
    auto config = commonAppDelegate::config();
    const bool received = config && config->showPhoneIncomingHistory() && eventLogSeg_ &&
                          eventLogSeg_->selectedSegmentIndex() == 1;
    const std::int64_t type = received ? 19 : 20;
    // Emptied before the manager is tested, so without a manager the list ends up empty and keeps
    // no old calls.
    dataArrayPhoneInOut_.clear();
    auto data = actionsManager();
    if (!data) return;
    for (const auto& call : data->phoneOutArray()) {
        if (call && call->logType() == type) dataArrayPhoneInOut_.push_back(call);
    }
}

void PhoneBookViewController::refreshViewPhoneInOut() {
    if (phoneInOutTableView_) phoneInOutTableView_->reloadData();
}

// ---------------------------------------------------------------- sign-out

void PhoneBookViewController::removeALLTmpPhoneBooksWhenLogout() {
    // A refresh still under way belongs to the session that ends: its lists are not swapped in.
    ++refreshGeneration_;
    auto data = actionsManager();
    if (data) data->removeAllPhoneBooks();
    // Must follow the removal: the screen's list is built anew from the emptied book, and then the
    // view is drawn from that list.
    refreshData();
    refreshView();
    // The manager's calls go first, since refreshDataPhoneInOut copies from them and would
    // otherwise bring the old rows back.
    if (data) data->setPhoneOutArray({});
    refreshDataPhoneInOut();
    refreshViewPhoneInOut();
}
