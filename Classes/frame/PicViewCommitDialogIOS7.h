#pragma once
// PicViewCommitDialogIOS7: the dialog in which the user types, or only reads, a photo's title and
// comment. It is a TessaraAlertView whose content view holds a heading (innerLabel), the title
// field inside a sideways scroller (titleScrollView, so a long title scrolls) and the comment
// text view (txtView) inside a non-editable field (commitField, tag 1) that draws its border and
// the comment placeholder while the comment is empty.
//
// The dialog reads and writes no photo: the opener fills titleField and txtView, shows it, and
// reads both back in the base's button callback. Typing and pasting are cut to kTitleLimit and
// kCommentLimit UTF-16 units (never inside a surrogate pair); text set from code is not cut.
//
// Layout (layoutDialog, run by show and each time the dialog draws): the content view's
// 280 x 200 design; on a tablet every content subview that is no image view is scaled by 1.7
// horizontally and 1.5 vertically and the content view becomes 476 x 300. The title field is
// as wide as its text plus 20, at least 263 (phone) or 447.1 (tablet).
//
// Main thread only. Build it with init(); the dialog is the delegate of its own fields, text
// view and scroller (held weakly by them).

#include <cstddef>
#include <memory>
#include <string>

#include "Classes/frame/TessaraAlertView.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace ui {
class Label;
}

class PicViewCommitDialogIOS7 : public TessaraAlertView,
                                public ui::TextFieldDelegate,
                                public ui::TextViewDelegate,
                                public ui::ScrollViewDelegate {
public:
    static constexpr std::size_t kTitleLimit = 100;
    static constexpr std::size_t kCommentLimit = 500;
    static constexpr int kCommitFieldTag = 1;

    // Builds the dialog, not yet shown.
    static std::shared_ptr<PicViewCommitDialogIOS7> init();
    PicViewCommitDialogIOS7();  // use init()

    // The heading's text.
    void setTitle(const std::string& title);
    // Lays the content out, then shows the dialog in the main window.
    void show(ui::InterfaceOrientation orientation);
    void show(ui::InterfaceOrientation orientation, const std::shared_ptr<ui::Window>& window);

    bool isReadOnly() const { return isReadOnly_; }
    // Read-only: the title field disabled, the comment not editable (the comment frame stays
    // enabled either way).
    void setIsReadOnly(bool readOnly);

    // Places the content's subviews (see above).
    void layoutDialog();
    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    // A touch on the dialog outside the inputs ends editing of both.
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;

    // The title field's editing-changed target: the title limit.
    void TextFieldEditingChangedNotification(ui::TextField& sender);

    // ui::TextFieldDelegate.
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField&) override {}
    bool textFieldShouldEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField&) override { return true; }
    // Sizes the title field to its text; always lets the change through.
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;

    // ui::TextViewDelegate.
    bool textViewShouldBeginEditing(ui::TextView& view) override;
    bool textViewShouldEndEditing(ui::TextView& view) override;
    // Switches the comment placeholder and applies the comment limit.
    void textViewDidChange(ui::TextView& view) override;

    // ui::ScrollViewDelegate.
    void scrollViewDidScroll(ui::ScrollView&) override {}

    // ---------------------------------------------------------------- views
    const std::shared_ptr<ui::Label>& innerLabel() const { return innerLabel_; }
    const std::shared_ptr<ui::ScrollView>& titleScrollView() const { return titleScrollView_; }
    const std::shared_ptr<ui::TextField>& titleField() const { return titleField_; }
    const std::shared_ptr<ui::TextField>& commitField() const { return commitField_; }
    const std::shared_ptr<ui::TextView>& txtView() const { return txtView_; }

private:
    void build();
    // Widens the title field to its text (at least the minimum) and the scroller's content to it.
    void sizeTitleFieldToText();

    std::shared_ptr<ui::Label> innerLabel_;
    std::shared_ptr<ui::ScrollView> titleScrollView_;
    std::shared_ptr<ui::TextField> titleField_;
    std::shared_ptr<ui::TextField> commitField_;
    std::shared_ptr<ui::TextView> txtView_;
    bool isReadOnly_ = false;
};
