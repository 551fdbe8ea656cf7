#pragma once
// NewMemoEditViewController: the editor of binder memos, on the memo editor's screen, focus
// tracking and body limit. In place of the file name it shows the current binder as a button
// that opens the binder chooser; an insert bar (date, time, the path of a file or folder picked
// in the file picker) stands above the body while the keyboard is up, and an opened memo gets an
// operations bar (edit, delete, duplicate, copy) below it.
//
// States: new (insert bar with the keyboard, body focused, Save enabled), opened and viewing
// (operations bar, body not editable, Save disabled, the binder fixed), editing (after edit:
// insert bar, Save enabled) and duplicated (after duplicate: saved as a new memo). A read-only
// memo has no Save item and its operations bar offers only copy.
//
// Save writes a new memo synchronously into the current binder's current month (the editor
// stays open with its text when that fails) or moves and rewrites an opened one; Cancel, a save
// and a deletion post "REFRESH_CONTENT" for the binder screens. A confirmed discard puts back the
// binder that was current when the editor appeared.
//
// Unsaved work (kind "binderMemo"): the memo editor's, with the binder it goes into; a reopened
// opened memo comes back being edited.
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Classes/memo/MemoEditViewController.h"
#include "platform/foundation/NotificationCenter.h"

namespace ui {
class Button;
class View;
}  // namespace ui
class MemoBottomView;

class NewMemoEditViewController : public MemoEditViewController {
public:
    static constexpr const char* kRefreshContentNotification = "REFRESH_CONTENT";
    static constexpr std::int64_t kTagDelete = 2500;
    static constexpr std::int64_t kTagDuplicate = 2600;
    static constexpr std::int64_t kTagCopy = 2700;
    static constexpr double kCloseDelay = 0.1;
    static constexpr const char* kUnsavedWorkKind = "binderMemo";

    NewMemoEditViewController();
    ~NewMemoEditViewController() override;

    std::string className() const override { return "NewMemoEditViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;

    void cancelAction() override;
    void saveAction() override;
    void restoreWork(const ns::Value& state) override;
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex) override;

    // The binder button's title: the current binder, a blank and "greater_than".
    void refreshBinderLabel();
    static std::string binderButtonTitle(const std::string& binder);
    // Inserts the path handed by the file picker and gives the body the focus.
    void insertPath(const std::string& path);
    // The insert bar: 0 date, 1 time, 2 a path from the file picker.
    void memoTextEditButtonSelect(int tag);
    // Puts text in front of the body's selection, the caret after it.
    void insertTime(const std::string& text);
    void selectFile();
    // Opens the binder chooser from the binder button.
    void selectBinder();
    // Saves the body text (a new memo or the opened one) under the editor's overlay.
    virtual void willPostText(const std::string& text);
    void dismisMemoEditView();
    // The operations bar: 0 edit, 1 delete, 2 duplicate, 3 copy.
    void memoFileEditButtonClick(int tag);

    const std::shared_ptr<ui::Button>& currentBinder() const { return currentBinder_; }
    const std::string& binder() const { return binder_; }
    const std::shared_ptr<MemoBottomView>& memoEditExtention() const { return memoEditExtention_; }
    const std::shared_ptr<MemoBottomView>& oprationsView() const { return oprationsView_; }
    const std::optional<std::string>& oldBinderName() const { return oldBinderName_; }
    // The overlay shown while saving or deleting (nullptr otherwise).
    const std::shared_ptr<ui::View>& overlay() const { return overlay_; }
    // Whether a save known done has scheduled the editor's close (it closes only then).
    bool closeScheduled() const { return closeScheduled_; }

protected:
    const char* unsavedWorkKind() const override { return kUnsavedWorkKind; }
    void addToHeldState(ns::Value& state) const override;

private:
    void handleKeyboardDidShow();
    void handleKeyboardWillHide();
    void showOverlay(const char* key);
    void hideOverlay();
    void confirmOperation(const char* messageKey, std::int64_t tag);
    void postRefresh();
    void setBodyEditable(bool editable, bool focus);
    // The operations a read-only memo may not run are shown disabled.
    void disableOperation(int tag);

    std::shared_ptr<ui::Button> currentBinder_;
    std::shared_ptr<MemoBottomView> memoEditExtention_;
    std::shared_ptr<MemoBottomView> oprationsView_;
    std::optional<std::string> oldBinderName_;
    std::shared_ptr<ui::View> overlay_;
    bool closeScheduled_ = false;
    // The binder the memo is saved into: the one an opened memo's path names, else the current
    // binder when the editor was made; a binder chosen in the chooser replaces it.
    std::string binder_;
    ns::ObserverToken insertObserver_;
    ns::ObserverToken showObserver_;
    ns::ObserverToken hideObserver_;
};
