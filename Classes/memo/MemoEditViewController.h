#pragma once
// MemoEditViewController: the full-screen editor of a plain text memo, a ".txt" file of the memo
// upload folder. A toolbar (Cancel, the title, Save) over a grouped table of two rows, with the
// file-name caption and field lying over the first row and the body over the second. A new memo
// gets a time-based name; an opened one shows its name fixed and its text as the opener decoded
// it (the session settings' initialContentOfCurrentFile), read-only when the opener asks.
//
// Save queues the body (UTF-8, CR LF line ends) as an upload of type 2: a new memo into the memo
// folder under the typed name completed with ".txt", an opened one under the path and name it
// was opened with (also when nothing changed). Cancel asks before dropping body changes. The
// editor closes itself through SafeModalViewControllerPresenter.
//
// The base of the binder memo editor and of the chat composer: every step they replace is
// virtual, and they rely on loadView (the toolbar's items Cancel, space, title, space, Save, so
// that Save is item 4), on viewWillAppear filling the fields, on the focus tracking, the body's
// layout and its 100000-unit limit.
//
// What was typed and not saved is held for a sign-out nobody chose (HoldsUnsavedWork, kind
// "memo"): the body, the name and what an opened memo was opened with; restoreWork() opens it
// again with them, and its keep goes once the Save is queued or the person discards the text.
//
// Main thread only; held by std::shared_ptr like every controller.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/frame/UnsavedWork.h"
#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/scrolling/TableView.h"

namespace ui {
class BarButtonItem;
class Label;
class Toolbar;
}  // namespace ui

class MemoEditViewController : public VHViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::TextFieldDelegate,
                               public ui::TextViewDelegate,
                               public HoldsUnsavedWork {
public:
    static constexpr const char* kUnsavedWorkKind = "memo";

    static constexpr std::int64_t kTagDiscard = 3000;
    static constexpr std::int64_t kUploadType = 2;
    static constexpr double kNameRowHeight = 44;
    static constexpr double kBodyRowHeightDown = 594;
    static constexpr double kBodyRowHeightUp = 208;
    static constexpr double kTitleWidthWithAuthor = 410;

    MemoEditViewController();
    ~MemoEditViewController() override;

    std::string className() const override { return "MemoEditViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::Default; }

    // ---- the table
    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- the body
    bool textViewShouldBeginEditing(ui::TextView& view) override;
    void textViewDidEndEditing(ui::TextView& view) override;
    void textViewDidChange(ui::TextView& view) override;
    bool textViewShouldChangeTextInRange(ui::TextView& view, ns::Range range, const std::string& text) override;

    // ---- the name field
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    // ---- actions
    virtual bool isContentsChanged() const { return contentChanged_; }
    virtual void cancelAction();
    virtual void saveAction();
    // Button 0 of the discard question (tag 3000) closes the editor.
    virtual void alertViewTag(std::int64_t tag, std::int64_t buttonIndex);
    // Lays the body out for the keyboard's state.
    virtual void changeFrameKeyBoardUpOrDown();
    // Closes the editor (animated).
    virtual void closeEditor();

    // ---- unsaved work
    std::optional<HeldWork> heldWork() const override;
    // Before the view loads: the editor opens again with what heldWork() answered (state), its
    // text changed, as the session left it.
    virtual void restoreWork(const ns::Value& state);

    // ---- what the opener sets before the view loads
    void setRemoteFileUrl(std::optional<std::string> v) { remoteFileUrl_ = std::move(v); }
    void setDisplayName(std::optional<std::string> v) { displayName_ = std::move(v); }
    void setAuthor(std::optional<std::string> v) { author_ = std::move(v); }
    void setTimestamp(std::optional<std::string> v) { timestamp_ = std::move(v); }
    void setIsReadOnly(bool v) { isReadOnly_ = v; }

    const std::optional<std::string>& remoteFileUrl() const { return remoteFileUrl_; }
    const std::optional<std::string>& displayName() const { return displayName_; }
    const std::optional<std::string>& author() const { return author_; }
    const std::optional<std::string>& timestamp() const { return timestamp_; }
    bool isReadOnly() const { return isReadOnly_; }
    bool keyboardUp() const { return keyboardUp_; }
    bool cursorInTextView() const { return cursorInTextView_; }
    bool cursorInTextField() const { return cursorInTextField_; }
    bool isFirstView() const { return isFirstView_; }
    bool contentChanged() const { return contentChanged_; }

    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::TableView>& editTableView() const { return editTableView_; }
    const std::shared_ptr<ui::BarButtonItem>& buttonSave() const { return buttonSave_; }
    const std::shared_ptr<ui::BarButtonItem>& buttonCancel() const { return buttonCancel_; }
    const std::shared_ptr<ui::BarButtonItem>& buttonTitle() const { return buttonTitle_; }
    const std::shared_ptr<ui::Label>& fileNameLabel() const { return fileNameLabel_; }
    const std::shared_ptr<ui::TextField>& fileNameTextField() const { return fileNameTextField_; }
    const std::shared_ptr<ui::TextView>& detailTextField() const { return detailTextField_; }

    // The title item's text for a read-only state and an author.
    static std::string titleText(bool readOnly, const std::optional<std::string>& author);
    // Whether the author names someone (not absent, empty or blank).
    static bool namesAnOwner(const std::optional<std::string>& author);

protected:
    // The table's empty cell of a row (the fields lie over the table).
    std::shared_ptr<ui::TableViewCell> plainCell(ui::TableView& tableView, const ui::IndexPath& indexPath);
    void setKeyboardUp(bool up);
    void setCursorInTextView(bool v) { cursorInTextView_ = v; }
    void setCursorInTextField(bool v) { cursorInTextField_ = v; }
    void setIsFirstView(bool v) { isFirstView_ = v; }
    void setContentChanged(bool v) { contentChanged_ = v; }
    // Both fields give up the focus.
    void resignFields();
    // Asks before dropping body changes (tag 3000 on "button_destory").
    void askDiscard();
    std::shared_ptr<MemoEditViewController> selfPointer();
    // The kind of work heldWork() answers, and what the kind adds to its state.
    virtual const char* unsavedWorkKind() const { return kUnsavedWorkKind; }
    virtual void addToHeldState(ns::Value& state) const { (void)state; }

    std::optional<std::string> remoteFileUrl_;
    std::optional<std::string> displayName_;
    std::optional<std::string> author_;
    std::optional<std::string> timestamp_;
    bool isReadOnly_ = false;

    bool keyboardUp_ = true;
    bool cursorInTextView_ = true;
    bool cursorInTextField_ = false;
    bool isFirstView_ = true;
    bool contentChanged_ = false;
    // The session's path of the opened memo, as it was when the editor appeared.
    std::optional<std::string> openedPath_;
    // What restoreWork() was given, put in the fields when the view appears.
    std::optional<ns::Value> restoredState_;
    // Set once the fields show what restoreWork() gave (the binder editor then edits it).
    bool workRestored_ = false;

    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::TableView> editTableView_;
    std::shared_ptr<ui::BarButtonItem> buttonCancel_;
    std::shared_ptr<ui::BarButtonItem> buttonSave_;
    std::shared_ptr<ui::BarButtonItem> buttonTitle_;
    std::shared_ptr<ui::Label> fileNameLabel_;
    std::shared_ptr<ui::TextField> fileNameTextField_;
    std::shared_ptr<ui::TextView> detailTextField_;
};
