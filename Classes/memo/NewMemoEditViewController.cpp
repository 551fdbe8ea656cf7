/*
 * Edits a binder memo, either a new one or one opened from the server; remoteFileUrl_ being set is
 * what tells the two apart throughout. An opened memo starts locked, with a bar offering edit,
 * delete, duplicate and copy; a new one starts editable. The bar's confirmed choices come back
 * through alertViewTag. Saving runs from saveAction through willPostText to either writeNewMemo or
 * updateMemo, and the editor closes only after success. The binder is shared with the data
 * manager, whose current name refreshBinderLabel copies into binder_.
 */
#include "Classes/memo/NewMemoEditViewController.h"

#include "Classes/browser/FileSelectViewController.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/memo/MemoBinderStore.h"
#include "Classes/memo/MemoBottomView.h"
#include "Classes/memo/MemoEditRules.h"
#include "Classes/memo/SelectBinderViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/Label.h"

namespace {

std::string binderEditorText(const char* key) { return ns::localizedString(key); }

std::optional<std::string> editorBinderName() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->currentBinderName() : std::nullopt;
}

// No data manager, no current name and an empty name all count as having no binder.
bool editorHasBinder() { return !editorBinderName().value_or("").empty(); }

}  // namespace

NewMemoEditViewController::NewMemoEditViewController() = default;

NewMemoEditViewController::~NewMemoEditViewController() = default;

std::string NewMemoEditViewController::binderButtonTitle(const std::string& binder) {
    // A binder named "Work" gives "Work", a space and the localized "greater_than" text.
    return ns::format("%@ %@", binder, binderEditorText("greater_than"));
}

void NewMemoEditViewController::viewDidLoad() {
    // The base builds the fields, the bar buttons and the table that the rest of this method
    // changes, so it has to run first.
    MemoEditViewController::viewDidLoad();
    std::weak_ptr<NewMemoEditViewController> weak = std::static_pointer_cast<NewMemoEditViewController>(selfPointer());
    auto& center = ns::NotificationCenter::defaultCenter();
    // The picker posts on the main thread; the keyboard's notifications come from it too.
    insertObserver_ = ns::ObserverToken(
        center, center.addObserver(SelectViewController::kInsertPathNotification, [weak](const ns::Notification& note) {
            auto self = weak.lock();
            if (!self) return;
            // A notification whose "path" is absent or not a string is ignored.
            const ns::Value& path = note.objectValue["path"];
            if (const std::string* text = path.asString()) self->insertPath(*text);
        }));
    showObserver_ = ns::ObserverToken(center, center.addObserver(ui::KeyboardWillShowNotification, [weak](const ns::Notification&) {
                                          if (auto self = weak.lock()) self->handleKeyboardDidShow();
                                      }));
    hideObserver_ = ns::ObserverToken(center, center.addObserver(ui::KeyboardWillHideNotification, [weak](const ns::Notification&) {
                                          if (auto self = weak.lock()) self->handleKeyboardWillHide();
                                      }));

    buttonTitle_->setTintColor(ui::Color::black());
    buttonCancel_->setTintColor(appTintColor());
    // The Save item can be missing, as it is for a read-only memo, which is why each use of it is
    // tested.
    if (buttonSave_) buttonSave_->setTintColor(appTintColor());
    // Hidden but still in use: saveAction checks the name in this field for a new memo, and
    // duplicating writes a fresh name into it.
    fileNameLabel_->setHidden(true);
    fileNameTextField_->setHidden(true);

    currentBinder_ = std::make_shared<ui::Button>(cg::Rect{20, 100, 800, 40});
    currentBinder_->setBackgroundColor(ui::Color::clear());
    currentBinder_->titleLabel()->setFont(ui::Font::systemFont(14));
    currentBinder_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    currentBinder_->setTitleColor(ui::Color::gray(), ui::ControlStates::Normal);
    currentBinder_->addTarget(
        this,
        [weak](ui::Control&, ui::Event*) {
            if (auto self = weak.lock()) self->selectBinder();
        },
        ui::ControlEvent::TouchUpInside, "selectBinder:");
    view()->addSubview(currentBinder_);
    // An opened memo's binder is the one its path names; a new memo's the current one.
    if (remoteFileUrl_) {
        // The settings' path of the current file is asked first; the memo's own key is the
        // fallback when that path is missing or names no binder.
        auto settings = commonAppDelegate::settings();
        binder_ = memoBinderOfPath(settings ? settings->remotePathOfCurrentFile().value_or("") : std::string());
        if (binder_.empty()) binder_ = memoBinderOfPath(*remoteFileUrl_);
    }
    refreshBinderLabel();

    memoEditExtention_ = MemoBottomView::make(cg::Rect{704, 96, 320, 42}, MemoBottomView::kTypeInsert);
    const char* insertTitles[] = {"word_memo_edit_insert_date", "word_memo_edit_insert_time",
                                  "word_memo_edit_insert_file_path", "word_memo_edit_insert_folder_path"};
    // The index is the button's place in the bar and also the tag memoTextEditButtonSelect
    // switches on, so titles, buttons and cases must keep the same order.
    for (int tag = 0; tag < 4; ++tag) {
        auto button = memoEditExtention_->button(static_cast<std::size_t>(tag));
        button->setTitle(binderEditorText(insertTitles[tag]), ui::ControlStates::Normal);
        // The folder path button is hidden and gets no action, which leaves tags 0 to 2 to be
        // handled.
        if (tag == 3) {
            button->setHidden(true);
            continue;
        }
        button->addTarget(
            this,
            [weak, tag](ui::Control&, ui::Event*) {
                if (auto self = weak.lock()) self->memoTextEditButtonSelect(tag);
            },
            ui::ControlEvent::TouchUpInside, "memoTextEditButtonSelect:");
    }
    memoEditExtention_->reSetFrameAutoReSize();
    view()->addSubview(memoEditExtention_);

    oprationsView_ = MemoBottomView::make(cg::Rect{320, 732, 400, 36}, MemoBottomView::kTypeOperations);
    const char* operationTitles[] = {"menu_file_edit", "menu_file_delete", "word_duplicate", "menu_file_copy"};
    // As above, the index doubles as the tag, here for memoFileEditButtonClick: 0 edit, 1 delete,
    // 2 duplicate, 3 copy.
    for (int tag = 0; tag < 4; ++tag) {
        auto button = oprationsView_->button(static_cast<std::size_t>(tag));
        button->setTitle(binderEditorText(operationTitles[tag]), ui::ControlStates::Normal);
        button->addTarget(
            this,
            [weak, tag](ui::Control&, ui::Event*) {
                if (auto self = weak.lock()) self->memoFileEditButtonClick(tag);
            },
            ui::ControlEvent::TouchUpInside, "memoFileEditButtonClick:");
    }
    view()->addSubview(oprationsView_);
    if (isReadOnly_) {
        // No Save item and no deletion: only copy is offered.
        for (int tag = 0; tag < 3; ++tag) disableOperation(tag);
    }

    // A default binder is made only when neither this memo nor the data manager names one; the
    // label is then refreshed to take up the new name. viewDidAppear tries again if there is still
    // none.
    if (binder_.empty() && !editorHasBinder()) {
        createMemoBinder(std::nullopt);
        refreshBinderLabel();
    }

    detailTextField_->setDataDetectorTypes(ui::DataDetectorTypes::All);
    // Both flags are lowered before the layout call, so the first layout is the one without a
    // keyboard.
    keyboardUp_ = false;
    cursorInTextView_ = false;
    changeFrameKeyBoardUpOrDown();

    // An opened memo is shown for reading first: no insertion buttons, and its binder cannot be
    // tapped. Only a new memo gets a title.
    if (remoteFileUrl_) {
        memoEditExtention_->setHidden(true);
        currentBinder_->setUserInteractionEnabled(false);
        buttonTitle_->setTitle("");
    } else {
        buttonTitle_->setTitle(binderEditorText("binder_new_note"));
    }
}

void NewMemoEditViewController::disableOperation(int tag) {
    // Used for a read-only memo and, once editing has begun, for delete. The button stays visible,
    // grey and faint, but takes no taps.
    auto button = oprationsView_->button(static_cast<std::size_t>(tag));
    button->setEnabled(false);
    button->setTitleColor(ui::Color::gray(), ui::ControlStates::Normal);
    button->setAlpha(0.3);
}

void NewMemoEditViewController::setBodyEditable(bool editable, bool focus) {
    detailTextField_->setEditable(editable);
    // Locking the body also drops its focus and so the keyboard. The focus argument counts only
    // when the body is made editable; with false the focus is left as it was.
    if (!editable) {
        detailTextField_->resignFirstResponder();
    } else if (focus) {
        detailTextField_->becomeFirstResponder();
    }
}

void NewMemoEditViewController::viewWillAppear(bool animated) {
    if (remoteFileUrl_) {
        setBodyEditable(false, false);
    } else {
        setBodyEditable(true, true);
        // The operations act on a memo that exists on the server, so a new one does not show them.
        oprationsView_->setHidden(true);
    }
    MemoEditViewController::viewWillAppear(animated);
}

void NewMemoEditViewController::viewDidAppear(bool animated) {
    // A second attempt, for the case that viewDidLoad could not make the default binder.
    if (binder_.empty() && !editorHasBinder()) createMemoBinder(std::nullopt);
    refreshBinderLabel();
    // Remembered after a missing binder has been made, so that discarding can put back the binder
    // current at this point.
    oldBinderName_ = editorBinderName();
    // Body and Save stay off until edit or duplicate is chosen from the operations bar.
    if (remoteFileUrl_) {
        detailTextField_->setEditable(false);
        if (buttonSave_) buttonSave_->setEnabled(false);
    }
    MemoEditViewController::viewDidAppear(animated);
    // An opened memo kept while it was being edited comes back being edited.
    if (workRestored_ && remoteFileUrl_ && !isReadOnly_) {
        // Cleared first so that this happens once and not on a later appearance. The edit step has
        // to follow the locking above and the base's call; run earlier, the lock would undo it.
        workRestored_ = false;
        memoFileEditButtonClick(0);
    }
    // Reached with an editable body by a new memo and by restored work that has just been switched
    // to editing.
    if (detailTextField_->isEditable()) detailTextField_->becomeFirstResponder();
}

void NewMemoEditViewController::addToHeldState(ns::Value& state) const {
    // restoreWork reads this name back to return the text to the binder it was meant for.
    state.set("binder", binder_);
    state.set("new", !remoteFileUrl_.has_value());
}

void NewMemoEditViewController::restoreWork(const ns::Value& state) {
    MemoEditViewController::restoreWork(state);
    // The binder it was being written into is the current one as the editor is made.
    const std::string binder = state["binder"].stringValue();
    // An empty name changes nothing. Otherwise the data manager must get the name as well:
    // refreshBinderLabel lets a non-empty current name replace binder_, so setting binder_ alone
    // would be lost when the view loads.
    if (!binder.empty()) {
        binder_ = binder;
        if (auto manager = commonAppDelegate::calDataManger()) manager->setCurrentBinderName(binder);
    }
}

std::shared_ptr<ui::TableViewCell> NewMemoEditViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    auto cell = plainCell(tableView, indexPath);
    // Row 1 holds the body; the other rows are passed on as plainCell made them.
    if (indexPath.row == 1) {
        // The body's focus comes from viewDidAppear, not from the first display of its row.
        if (isReadOnly_) detailTextField_->setEditable(false);
        isFirstView_ = false;
    }
    return cell;
}

// ---------------------------------------------------------------- keyboard and binder

void NewMemoEditViewController::handleKeyboardDidShow() {
    // A keyboard that comes up while the body is locked does not bring the insertion buttons.
    if (!detailTextField_->isEditable()) return;
    memoEditExtention_->setHidden(false);
}

void NewMemoEditViewController::handleKeyboardWillHide() {
    memoEditExtention_->setHidden(true);
    // The flags change before the reload and the layout, so both work with the keyboard already
    // counted as gone.
    keyboardUp_ = false;
    cursorInTextView_ = false;
    editTableView_->reloadData();
    changeFrameKeyBoardUpOrDown();
}

void NewMemoEditViewController::refreshBinderLabel() {
    // A binder chosen becomes the editor's; a state emptied meanwhile (a listing that failed)
    // leaves the editor's binder as it is.
    if (const std::string chosen = editorBinderName().value_or(""); !chosen.empty()) binder_ = chosen;
    // The button does not exist until viewDidLoad; the name is kept in binder_ either way. With
    // binder_ "A", a current name "B" makes both "B", and an empty one leaves "A".
    if (currentBinder_) currentBinder_->setTitle(binderButtonTitle(binder_), ui::ControlStates::Normal);
}

void NewMemoEditViewController::selectBinder() {
    // Giving up the focus sends the keyboard away before the popover opens. The chooser is handed
    // this editor to work with.
    detailTextField_->resignFirstResponder();
    auto chooser = std::make_shared<SelectBinderViewController>();
    chooser->setMemoEdit(std::static_pointer_cast<NewMemoEditViewController>(selfPointer()));
    chooser->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    chooser->setPreferredContentSize({320, 500});
    // The popover controller is available only once the style is Popover, and it needs its source
    // view before presenting, or the platform has nothing to point the arrow at.
    if (auto popover = chooser->popoverPresentationController()) {
        popover->setSourceView(currentBinder_);
        popover->setSourceRect(currentBinder_->bounds());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
    }
    presentViewController(chooser, true);
}

// ---------------------------------------------------------------- insertion

void NewMemoEditViewController::memoTextEditButtonSelect(int tag) {
    switch (tag) {
        case 0:
            // The body takes the focus first, so that typing can go on after the inserted text.
            detailTextField_->becomeFirstResponder();
            insertTime(memo::memoInsertedDate(ns::Date::now()));
            break;
        case 1:
            detailTextField_->becomeFirstResponder();
            insertTime(memo::memoInsertedTime(ns::Date::now()));
            break;
        // Nothing is inserted yet: the picked path arrives later as the notification observed in
        // viewDidLoad, which calls insertPath.
        case 2: selectFile(); break;
        default: break;
    }
}

void NewMemoEditViewController::selectFile() {
    auto picker = std::make_shared<FileSelectViewController>();
    picker->setFileInsertType(static_cast<std::int32_t>(SelectViewController::kFileInsertPath));
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    presentViewController(picker, true);
    detailTextField_->resignFirstResponder();
}

void NewMemoEditViewController::insertTime(const std::string& inserted) {
    const std::string current = detailTextField_->text();
    std::size_t caret = 0;
    // The text is put in before the selection and replaces nothing, so the limit is checked with a
    // range of length 0: in a full body with five characters selected, the insertion is still
    // refused. A refusal leaves text, caret and change flag as they were.
    const std::string next = memo::insertingBeforeSelection(current, detailTextField_->selectedRange(), inserted, caret);
    // The body's limit holds for insertions as for typing.
    if (!memo::acceptsWholeEdit(current, {detailTextField_->selectedRange().location, 0}, inserted, memo::kMemoBodyLimit))
        return;
    detailTextField_->setText(next);
    // Set after the text, because giving a text view new text moves its caret; this puts it where
    // insertingBeforeSelection computed.
    detailTextField_->setSelectedRange({caret, 0});
    // Text set from code does not go through the view's typing callbacks, so the change is
    // recorded by hand; saveAction and cancelAction ask isContentsChanged before they close.
    contentChanged_ = true;
}

void NewMemoEditViewController::insertPath(const std::string& path) {
    // The body is made editable before it is asked to take the focus. insertTime then serves for
    // paths too, with the same limit and caret handling.
    detailTextField_->setEditable(true);
    detailTextField_->becomeFirstResponder();
    insertTime(path);
}

// ---------------------------------------------------------------- operations

void NewMemoEditViewController::confirmOperation(const char* messageKey, std::int64_t tag) {
    // OK calls alertViewTag with the tag and index 0; cancel has an empty action, so nothing
    // changes. The weak pointer covers an editor that closes while the question is still up.
    std::weak_ptr<NewMemoEditViewController> weak = std::static_pointer_cast<NewMemoEditViewController>(selfPointer());
    AlertView::alertWithTitle(
        std::nullopt, binderEditorText(messageKey), "OK",
        [weak, tag] {
            if (auto self = weak.lock()) self->alertViewTag(tag, 0);
        },
        binderEditorText("alert_cancel"), {});
}

void NewMemoEditViewController::memoFileEditButtonClick(int tag) {
    // Only edit acts at once. The other three ask first, and their work is done in alertViewTag.
    switch (tag) {
        case 0:
            oprationsView_->setHidden(true);
            memoEditExtention_->setHidden(false);
            if (buttonSave_) buttonSave_->setEnabled(true);
            // Once editing has begun, the memo can no longer be deleted from here.
            disableOperation(1);
            setBodyEditable(true, true);
            break;
        case 1: confirmOperation("message_memo_delete", kTagDelete); break;
        case 2: confirmOperation("message_memo_copy", kTagDuplicate); break;
        case 3: confirmOperation("message_memo_paste", kTagCopy); break;
        default: break;
    }
}

void NewMemoEditViewController::showOverlay(const char* key) {
    // Without the app's split view no overlay is made and overlay_ stays as it was; hideOverlay
    // copes with an empty one, so callers can pair the two calls without testing.
    if (appDelegate && appDelegate->varnholtSplitViewController)
        overlay_ = appDelegate->varnholtSplitViewController->showActivitorInSubView(view(), binderEditorText(key), false);
}

void NewMemoEditViewController::hideOverlay() {
    if (overlay_) VarnholtHDSplitViewController::hideActivitorInSubView(overlay_);
    overlay_.reset();
}

void NewMemoEditViewController::postRefresh() {
    ns::NotificationCenter::defaultCenter().post(kRefreshContentNotification);
}

void NewMemoEditViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    if (buttonIndex != 0) return;
    switch (tag) {
        case kTagDelete: {
            showOverlay("word_deleting");
            // The key is sent encoded, or unchanged if it cannot be encoded.
            const std::string key = remoteFileUrl_.value_or("");
            deleteMemoFile(Path::urlPathFromPath(key).value_or(key), true);
            hideOverlay();
            // The person chose to delete the memo: what a sign-out kept of it goes with it.
            workSettled();
            // Posted after the deletion has returned, so lists that reload on it ask the server
            // after the memo's removal was requested.
            postRefresh();
            closeEditor();
            break;
        }
        case kTagDuplicate:
            contentChanged_ = true;
            if (buttonSave_) buttonSave_->setEnabled(true);
            setBodyEditable(true, true);
            // From here on the editor holds a new memo: without a key the next save takes the
            // writeNewMemo way, and the memo it was copied from is not updated.
            remoteFileUrl_.reset();
            oprationsView_->setHidden(true);
            memoEditExtention_->setHidden(false);
            // A new memo's name is checked on saving, so the copy gets one made from the time.
            fileNameTextField_->setText(ns::format("%@.txt", Path::fileNameFromTime()));
            break;
        // The whole body goes to the pasteboard, whatever is selected.
        case kTagCopy: ui::Pasteboard::general().setString(detailTextField_->text()); break;
        case kTagDiscard:
            // The person's own discard: what a sign-out kept of it goes too.
            workSettled();
            closeEditor();
            // Choosing a binder in the editor changes the data manager's current one, so a discard
            // puts back the name noted in viewDidAppear.
            if (auto manager = commonAppDelegate::calDataManger()) manager->setCurrentBinderName(oldBinderName_);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- cancel and save

void NewMemoEditViewController::cancelAction() {
    resignFields();
    // With changes the editor stays open until the question is answered; the discard answer closes
    // it in alertViewTag.
    if (isContentsChanged()) {
        askDiscard();
    } else {
        closeEditor();
    }
    postRefresh();
}

void NewMemoEditViewController::saveAction() {
    resignFields();
    const std::string body = detailTextField_->text();
    // The checks run from the cheapest refusal on: an empty body gets an alert, and a new memo
    // with a bad file name stays open.
    if (body.empty()) {
        AlertView::alertWithTitle(binderEditorText("alert"), binderEditorText("blank_memo_saved"));
        return;
    }
    if (!remoteFileUrl_ && !Path::checkFileName(fileNameTextField_->text())) return;
    // An opened memo without changes is closed with nothing sent. A new memo never takes this way,
    // so its text is written even if it counts as unchanged.
    if (remoteFileUrl_ && !isContentsChanged()) {
        closeEditor();
        return;
    }
    willPostText(body);
}

void NewMemoEditViewController::willPostText(const std::string& body) {
    auto manager = commonAppDelegate::calDataManger();
    if (!remoteFileUrl_) {
        // A new memo needs a binder: the default one is made once more when none is current; when
        // that fails too its alert has been shown and nothing is sent.
        if (binder_.empty()) {
            if (createMemoBinder(std::nullopt) != CloudServiceResult::kSuccess) return;
            refreshBinderLabel();
        }
        showOverlay("word_saving");
        const auto result = writeNewMemo(body, binder_);
        // The flag is cleared whether or not the write succeeded, before the result is looked at.
        if (manager) manager->setNoNeedRefresh(false);
        hideOverlay();
        // The write is synchronous: on a failure the editor says so and stays open with its text
        // (the store has already alerted a memo too large and a path it refused).
        if (!result.done()) {
            // These three outcomes already had their message or need none, so a second alert is
            // held back. Any other failure, such as a server error, gets the general one.
            const bool saidAlready = result.code == kMemoUploadTooLarge || result.code == CloudServiceResult::kCancelled ||
                                     result.outcome == StorageServiceLogic::UploadOutcome::badPath;
            if (!saidAlready)
                AlertView::alertWithTitle(binderEditorText("title_error"), binderEditorText("message_save_failed_please_try_again"));
            return;
        }
    } else {
        showOverlay("word_saving");
        auto settings = commonAppDelegate::settings();
        MemoUpdate update;
        // The memo is named twice, by the settings' path of the current file and by the key it was
        // opened with. timestamp_ and the chosen binder go along for updateMemo to work with.
        update.openedPath = settings ? settings->remotePathOfCurrentFile().value_or("") : std::string();
        update.openedKey = *remoteFileUrl_;
        update.timestamp = timestamp_;
        update.text = body;
        update.binder = binder_;
        const MemoUpdateResult result = updateMemo(update);
        hideOverlay();
        // The key can change even if the upload then fails, so it is taken over before the upload
        // is tested. Otherwise a second Save would name a place the memo has left.
        if (result.memoKey != *remoteFileUrl_) {
            // The memo stays where the server has it now, for Save again.
            remoteFileUrl_ = result.memoKey;
            // The settings hold the file path form, not the key, hence the conversion.
            if (settings) settings->setRemotePathOfCurrentFile(Path::filePathFromPath(result.memoKey));
        }
        // Closed only once the text is queued: refused, the editor stays open with it (the queue
        // or the store said why) and the server's memo is as it was.
        if (!result.upload.done()) {
            if (manager) manager->setNoNeedRefresh(false);
            return;
        }
    }
    // Known done: what a sign-out kept of it goes.
    workSettled();
    // The close comes kCloseDelay later, and the weak pointer lets it lapse if the editor is gone
    // by then. closeScheduled_ is set before the timer starts.
    std::weak_ptr<NewMemoEditViewController> weak = std::static_pointer_cast<NewMemoEditViewController>(selfPointer());
    closeScheduled_ = true;
    ns::RunLoop::main().performAfter(kCloseDelay, [weak] {
        if (auto self = weak.lock()) self->dismisMemoEditView();
    });
    // Posted at once, without waiting for the delayed close, so lists can reload while the editor
    // is still on screen.
    postRefresh();
}

void NewMemoEditViewController::dismisMemoEditView() { closeEditor(); }
