/*
 * Shows one memo as a name field and a body over a two-row table, for reading or editing, and
 * queues the body for upload on Save. Whether remoteFileUrl_ is set decides the course: without it
 * the memo is new and gets its path from the typed name, with it the name is locked and the path
 * comes from the settings. loadView builds the controls, viewWillAppear fills them, and text given
 * to restoreWork waits in restoredState_ until then. heldWork packs the same fields back into a
 * value that restoreWork can read. The two cursor flags and keyboardUp_ together decide the height
 * of the body.
 */
#include "Classes/memo/MemoEditViewController.h"

#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/memo/MemoBinderStore.h"
#include "Classes/memo/MemoEditRules.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

constexpr const char* kCellIdentifier0 = "MemoEditViewControllerCellIdentifier0";
constexpr const char* kCellIdentifier1 = "MemoEditViewControllerCellIdentifier1";
constexpr double kEditorFontSize = 17;

std::string editorText(const char* key) { return ns::localizedString(key); }

}  // namespace

MemoEditViewController::MemoEditViewController() = default;

MemoEditViewController::~MemoEditViewController() = default;

std::shared_ptr<MemoEditViewController> MemoEditViewController::selfPointer() {
    return std::static_pointer_cast<MemoEditViewController>(sharedController());
}

bool MemoEditViewController::namesAnOwner(const std::optional<std::string>& author) {
    // A name made only of blanks, tabs or line ends counts as no name.
    return author && author->find_first_not_of(" \t\r\n") != std::string::npos;
}

std::string MemoEditViewController::titleText(bool readOnly, const std::optional<std::string>& author) {
    // A listing without the owner's name (an empty one) leaves the owner part out.
    const bool owner = namesAnOwner(author);
    if (readOnly) {
        return owner ? ns::format(editorText("custom_memo_reference_owner_is"), *author)
                     : editorText("word_memo_reference_readonly");
    }
    return owner ? ns::format(editorText("custom_memo_edit_owner_is"), *author)
                 : editorText("word_memo_edit");
}

void MemoEditViewController::loadView() {
    VHViewController::loadView();
    auto self = selfPointer();
    // The button handlers are kept by items this controller owns, so a strong pointer in them
    // would keep the controller alive for good.
    std::weak_ptr<MemoEditViewController> weak = self;
    view()->setBackgroundColor(VHCommonUI::createiOS13UIColor(170, 170, 170, 1, 110, 110, 110, 1));

    // The fixed frames fill an area of 1024 by 768: the toolbar takes 20 to 60, the table 60 to
    // 768.
    toolbar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, 20, 1024, 40});
    buttonCancel_ = std::make_shared<ui::BarButtonItem>(editorText("alert_cancel"), ui::BarButtonItemStyle::Plain,
                                                        [weak](ui::BarButtonItem&) {
                                                            if (auto s = weak.lock()) s->cancelAction();
                                                        });
    buttonTitle_ = std::make_shared<ui::BarButtonItem>(titleText(isReadOnly_, author_), ui::BarButtonItemStyle::Plain);
    // The title is a bar item only so that it can stand among the buttons; disabled, it takes no
    // taps. The text colour is therefore set for the disabled state as well.
    buttonTitle_->setEnabled(false);
    for (auto state : {ui::ControlStates::Normal, ui::ControlStates::Disabled})
        buttonTitle_->setTitleTextAttributes(ui::TitleTextAttributes{std::nullopt, VHCommonUI::dynamicBlackColor()}, state);
    if (namesAnOwner(author_)) buttonTitle_->setWidth(kTitleWidthWithAuthor);
    // The flexible spaces on both sides of the title share the free width and push Cancel and Save
    // to the edges.
    std::vector<std::shared_ptr<ui::BarButtonItem>> items{buttonCancel_, ui::BarButtonItem::flexibleSpace(),
                                                          buttonTitle_, ui::BarButtonItem::flexibleSpace()};
    // Decided once, here: a read-only editor has no Save item and buttonSave_ stays empty, so
    // isReadOnly_ must be settled before the view loads.
    if (!isReadOnly_) {
        buttonSave_ = std::make_shared<ui::BarButtonItem>(editorText("button_save"), ui::BarButtonItemStyle::Plain,
                                                          [weak](ui::BarButtonItem&) {
                                                              if (auto s = weak.lock()) s->saveAction();
                                                          });
        items.push_back(buttonSave_);
    }
    toolbar_->setItems(items);
    view()->addSubview(toolbar_);

    editTableView_ = std::make_shared<ui::TableView>(cg::Rect{0, 60, 1024, 708}, ui::TableViewStyle::Grouped);
    editTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    editTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    // The label, the name field and the body are not in the cells; they lie over the table as its
    // siblings at fixed places. Scrolling would move the rows away from under them.
    editTableView_->setScrollEnabled(false);
    editTableView_->setSeparatorInset({0, 20, 0, 0});
    editTableView_->setCellLayoutMarginsFollowReadableWidth(false);
    view()->addSubview(editTableView_);

    // The controls are added after the table so that they are drawn above its rows and get the
    // touches first.
    fileNameLabel_ = std::make_shared<ui::Label>(cg::Rect{50, 99, 85, 38});
    fileNameLabel_->setBackgroundColor(ui::Color::clear());
    fileNameLabel_->setText(editorText("word_file_name_is"));
    fileNameLabel_->setFont(ui::Font::systemFont(kEditorFontSize));
    view()->addSubview(fileNameLabel_);

    fileNameTextField_ = std::make_shared<ui::TextField>();
    fileNameTextField_->setFrame({134, 105, 837, 24});
    fileNameTextField_->setFont(ui::Font::systemFont(kEditorFontSize));
    fileNameTextField_->setText("");
    fileNameTextField_->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    fileNameTextField_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
    view()->addSubview(fileNameTextField_);

    detailTextField_ = std::make_shared<ui::TextView>();
    detailTextField_->setFont(ui::Font::systemFont(kEditorFontSize));
    detailTextField_->setBackgroundColor(ui::Color::clear());
    // Not editable until the table asks for the body row; cellForRowAtIndexPath then sets it from
    // isReadOnly_.
    detailTextField_->setEditable(false);
    detailTextField_->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(self));
    view()->addSubview(detailTextField_);
    // The body has no frame yet; this call gives it its first one.
    changeFrameKeyBoardUpOrDown();
}

void MemoEditViewController::viewDidLoad() {
    VHViewController::viewDidLoad();
    setNeedsStatusBarAppearanceUpdate();
}

void MemoEditViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    auto settings = commonAppDelegate::settings();
    // For an opened memo the text comes from the settings, where its opener left it, and the name
    // is shown but cannot be changed, since Save writes back to the memo's own path.
    if (remoteFileUrl_) {
        fileNameTextField_->setText(displayName_.value_or(""));
        fileNameTextField_->setEnabled(false);
        fileNameTextField_->setTextColor(ui::Color::gray());
        detailTextField_->setText(settings ? settings->initialContentOfCurrentFile().value_or("") : std::string());
        // Remembered only the first time, so that a path brought by restoreWork is not
        // overwritten. heldWork stores it, as the memo cannot be saved to its place without it.
        if (!openedPath_ && settings) openedPath_ = settings->remotePathOfCurrentFile();
    } else {
        fileNameTextField_->setText(ns::format("%@.txt", Path::fileNameFromTime()));
    }
    // Comes after the normal filling so that the restored text replaces the text from the settings
    // or the name made from the time.
    if (restoredState_) {
        const ns::Value& state = *restoredState_;
        if (!remoteFileUrl_) fileNameTextField_->setText(state["fileName"].stringValue());
        detailTextField_->setText(state["text"].stringValue());
        // Setting the text from code is not an edit by the person, so the mark is set by hand; the
        // restored text has not been saved yet.
        contentChanged_ = true;
        // Last of the reads, because state refers to the value inside restoredState_. From here on
        // heldWork takes its answer from the fields.
        restoredState_.reset();
        workRestored_ = true;
    }
    changeFrameKeyBoardUpOrDown();
}

std::optional<HeldWork> MemoEditViewController::heldWork() const {
    // Not yet put in the fields: what it was given is still what it holds.
    if (restoredState_) {
        // A copy, so the waiting state is still there for viewWillAppear and for a further call.
        ns::Value state = *restoredState_;
        const std::string name = UnsavedWork::nameOfText(state["text"].stringValue(), state["fileName"].stringValue());
        return HeldWork{unsavedWorkKind(), name, std::move(state)};
    }
    // Also answers nothing before loadView has made the fields.
    if (isReadOnly_ || !detailTextField_ || !fileNameTextField_) return std::nullopt;
    // A reopened editor holds its work until its Save or the person's discard, changed or not.
    if (!isContentsChanged() && keptPath().empty()) return std::nullopt;
    const std::string text = detailTextField_->text();
    // An opened memo keeps its listed name; only a new one takes what the field holds.
    const std::string fileName = remoteFileUrl_ ? displayName_.value_or("") : fileNameTextField_->text();
    ns::Value state = ns::Value::dictionary({{"text", text}, {"fileName", fileName}});
    // Absent values are left out rather than stored empty, and restoreWork reads a missing key as
    // no value. That keeps a new memo new after a round trip: an empty remoteFileUrl would count
    // as an opened memo.
    if (remoteFileUrl_) state.set("remoteFileUrl", *remoteFileUrl_);
    if (displayName_) state.set("displayName", *displayName_);
    if (timestamp_) state.set("timestamp", *timestamp_);
    if (author_) state.set("author", *author_);
    if (openedPath_) state.set("openedPath", *openedPath_);
    addToHeldState(state);
    return HeldWork{unsavedWorkKind(), UnsavedWork::nameOfText(text, fileName), std::move(state)};
}

// Fills members only and touches no control, so it can run before the view exists. It has to run
// before loadView, which reads the owner and the read-only flag for the toolbar.
void MemoEditViewController::restoreWork(const ns::Value& state) {
    auto optionalText = [&state](const char* key) -> std::optional<std::string> {
        if (!state[key].isString()) return std::nullopt;
        return state[key].stringValue();
    };
    remoteFileUrl_ = optionalText("remoteFileUrl");
    displayName_ = optionalText("displayName");
    timestamp_ = optionalText("timestamp");
    author_ = optionalText("author");
    openedPath_ = optionalText("openedPath");
    // heldWork never packs the fields of a read-only editor, so restored work belongs to one that
    // can be edited.
    isReadOnly_ = false;
    // The session names the opened memo as its opener did.
    if (remoteFileUrl_) {
        // viewWillAppear takes the text and saveAction the path from the settings. Without this
        // they would use whatever memo the settings name at that moment.
        if (auto settings = commonAppDelegate::settings()) {
            settings->setRemotePathOfCurrentFile(openedPath_);
            settings->setInitialContentOfCurrentFile(optionalText("text"));
        }
    }
    restoredState_ = state;
}

// ---------------------------------------------------------------- table

long MemoEditViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

long MemoEditViewController::numberOfRowsInSection(ui::TableView&, long) { return 2; }

std::optional<double> MemoEditViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.row == 0) return kNameRowHeight;
    // Read again each time setKeyboardUp reloads the table, which is how the row follows the
    // keyboard. A read-only memo keeps the tall row.
    return (isReadOnly_ || !keyboardUp_) ? kBodyRowHeightDown : kBodyRowHeightUp;
}

std::shared_ptr<ui::TableViewCell> MemoEditViewController::plainCell(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) {
    // One identifier for each row, so the name row and the body row do not exchange cells.
    const char* identifier = indexPath.row == 0 ? kCellIdentifier0 : kCellIdentifier1;
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

std::shared_ptr<ui::TableViewCell> MemoEditViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath) {
    auto cell = plainCell(tableView, indexPath);
    if (indexPath.row == 1) {
        detailTextField_->setEditable(!isReadOnly_);
        // The cell is asked for again at every reload, and setKeyboardUp reloads. The flag gives
        // the body the focus once only; otherwise a reload would pull the cursor out of the name
        // field.
        if (!isReadOnly_ && isFirstView_) {
            detailTextField_->becomeFirstResponder();
            isFirstView_ = false;
        }
    }
    return cell;
}

void MemoEditViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
}

// ---------------------------------------------------------------- focus

void MemoEditViewController::setKeyboardUp(bool up) {
    // Both fields report focus changes, so a repeated state is dropped here before it costs a
    // reload.
    if (keyboardUp_ == up) return;
    keyboardUp_ = up;
    // The reload makes the table ask for the row heights again; the body lies outside the cells,
    // so its frame has to be changed separately.
    if (editTableView_) editTableView_->reloadData();
    changeFrameKeyBoardUpOrDown();
}

bool MemoEditViewController::textViewShouldBeginEditing(ui::TextView&) {
    // The cursor is coming from the name field and the keyboard is already up, so only the flags
    // change hands. This relies on the new field being asked to begin before the old one is told
    // it ended: textFieldDidEndEditing then finds its flag cleared and does not lower the keyboard
    // state.
    if (cursorInTextField_) {
        cursorInTextField_ = false;
        cursorInTextView_ = true;
    } else if (!keyboardUp_) {
        cursorInTextView_ = true;
        cursorInTextField_ = false;
        setKeyboardUp(true);
    }
    return true;
}

void MemoEditViewController::textViewDidEndEditing(ui::TextView&) {
    // Holds only when editing really ends. When the cursor moves to the name field,
    // textFieldShouldBeginEditing has already cleared cursorInTextView_, and the layout stays as
    // it is.
    if (cursorInTextView_ && keyboardUp_) {
        cursorInTextView_ = false;
        setKeyboardUp(false);
    }
}

void MemoEditViewController::textViewDidChange(ui::TextView&) { contentChanged_ = true; }

bool MemoEditViewController::textViewShouldChangeTextInRange(ui::TextView& view, ns::Range range,
                                                             const std::string& replacement) {
    // view.text() is still the text before the edit. With 99,990 units in the body, a paste of 20
    // is refused and nothing of it goes in.
    return memo::acceptsWholeEdit(view.text(), range, replacement, memo::kMemoBodyLimit);
}

bool MemoEditViewController::textFieldShouldBeginEditing(ui::TextField&) {
    // The counterpart of textViewShouldBeginEditing: a move from the body passes the flag on, and
    // only a first focus raises the keyboard state.
    if (cursorInTextView_) {
        cursorInTextField_ = true;
        cursorInTextView_ = false;
    } else if (!keyboardUp_) {
        cursorInTextField_ = true;
        cursorInTextView_ = false;
        setKeyboardUp(true);
    }
    return true;
}

void MemoEditViewController::textFieldDidEndEditing(ui::TextField&) {
    // True only when the focus leaves both fields; after a move into the body the flag is already
    // off and the tall layout must not come back.
    if (cursorInTextField_ && keyboardUp_) {
        cursorInTextField_ = false;
        setKeyboardUp(false);
    } else if (cursorInTextView_) {
        cursorInTextField_ = false;
    }
}

bool MemoEditViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                    const std::string& replacement) {
    const memo::NameEdit edit = memo::limitMemoNameEdit(field.text(), range, replacement);
    // The shortened name is put in directly, and the refusal returned below keeps the field from
    // applying the original edit on top of it.
    if (edit.replacedName) field.setText(*edit.replacedName);
    return edit.accept;
}

bool MemoEditViewController::textFieldShouldReturn(ui::TextField&) { return true; }

void MemoEditViewController::changeFrameKeyBoardUpOrDown() {
    if (!detailTextField_) return;
    // The tall body ends at 724 and the short one at 339. The left edge, top and width stay the
    // same, so only the lower edge moves.
    if (keyboardUp_ && !isReadOnly_) {
        detailTextField_->setFrame({48, 139, 927, 200});
    } else {
        detailTextField_->setFrame({48, 139, 927, 585});
    }
}

// ---------------------------------------------------------------- close and save

void MemoEditViewController::resignFields() {
    // The checks allow a call before loadView has made the fields.
    if (fileNameTextField_) fileNameTextField_->resignFirstResponder();
    if (detailTextField_) detailTextField_->resignFirstResponder();
}

void MemoEditViewController::closeEditor() { SafeModalViewControllerPresenter::dismiss(sharedController(), true); }

void MemoEditViewController::askDiscard() {
    std::weak_ptr<MemoEditViewController> weak = selfPointer();
    AlertView::alertWithTitle(
        editorText("warning"), editorText("message_question_editing_memo_destory"), editorText("button_destory"),
        [weak] {
            if (auto s = weak.lock()) s->alertViewTag(kTagDiscard, 0);
        },
        editorText("alert_cancel"), {});
}

void MemoEditViewController::cancelAction() {
    // Ends editing first, so that the did-end handlers have put the layout back before the editor
    // closes or the question appears.
    resignFields();
    if (!isContentsChanged()) {
        closeEditor();
        return;
    }
    askDiscard();
}

void MemoEditViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    // Any other alert or button is ignored, so only a confirmed discard gets past this line.
    if (tag != kTagDiscard || buttonIndex != 0) return;
    // The person's own discard: what a sign-out kept of it goes too.
    workSettled();
    closeEditor();
}

void MemoEditViewController::saveAction() {
    resignFields();
    const std::string body = detailTextField_->text();
    auto settings = commonAppDelegate::settings();
    StorageServiceLogic::UploadResult answer;
    if (!remoteFileUrl_) {
        const std::string typed = fileNameTextField_->text();
        // A refused name ends the save before anything is queued, and the editor stays open for
        // another one.
        if (!Path::checkFileName(typed)) return;
        const std::string memoFolder = settings ? settings->uploadFolderOfMemo() : std::string(Path::kMemoFolder);
        const std::string folder = Path::filePathFromPath(memoFolder).value_or(memoFolder);
        // The name is completed before the path is built, so path and display name agree: "notes"
        // becomes "notes.txt" in both.
        const std::string name = memo::completedMemoName(typed);
        const std::string path = ns::format("%@/%@", folder, name);
        // Escaped as a whole path after joining. A new memo has no earlier key, so this one value
        // is passed for both path arguments.
        const std::string url = Path::urlPathFromPath(path).value_or(path);
        // textDataFromString writes each LF as CR LF, so "a", LF, "b" is uploaded as four bytes.
        answer = StorageServiceLogic::uploadFile(textDataFromString(body), url, url, kUploadType, name, true,
                                                 std::nullopt);
    } else {
        // The path is the one the settings hold now, not openedPath_, so the settings must still
        // name this memo when Save is pressed.
        const std::string opened = settings ? settings->remotePathOfCurrentFile().value_or("") : std::string();
        const std::string url = Path::urlPathFromPath(opened).value_or(opened);
        // The opened memo goes out under the key it was opened from, together with its listed name
        // and timestamp, and the name field is not read.
        answer = StorageServiceLogic::uploadFile(textDataFromString(body), *remoteFileUrl_, url, kUploadType,
                                                 displayName_, false, timestamp_, std::string());
    }
    // Closed only once the text is on the queue: refused (no room, a store that cannot be
    // written: the queue said which), the editor stays open with everything typed, for Save again.
    if (!answer.done()) {
        StorageServiceLogic::alertUploadNotDone(answer);
        return;
    }
    // Only after the queue has taken the text: settling earlier would give up the kept work while
    // a refused upload still needs it.
    workSettled();
    closeEditor();
}
