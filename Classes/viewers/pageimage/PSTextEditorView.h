#pragma once
// PSTextEditorView: the modal panel in which the user types the text of a text annotation and
// chooses its font type, size, text colour and background colour. It covers the whole page
// viewer with a dimming and shows a 600 x 500 panel in its middle: the font-type box (when the
// server supports font types), the size box, size up and down, the two colour buttons with their
// strips, the text view with a hint while empty, and save and cancel. Save reports the values
// and then the text to the delegate; cancel reports nothing; both remove the panel.
//
// While the text view has the keyboard, the panel and its controls sit 150 points higher and
// an open colour dialog 170 points higher.
//
// Main thread only. Build it with initWithFrame; the delegate is held weakly; the panel lives
// in its superview until save or cancel removes it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/frame/TessaraAlertView.h"
#include "Classes/viewers/pageimage/PSColorSelectView.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controllers/Orientation.h"
#include "platform/uikit/controls/TextView.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
class PickerDialogIOS7;

class PSTextEditorViewDelegate {
public:
    virtual ~PSTextEditorViewDelegate() = default;
    virtual std::int64_t getPSDrawTextTypeForTextEditor() = 0;
    virtual double getPSDrawTextSizeForTextEditor() = 0;
    virtual ui::Color getPSDrawColorForTextEditor() = 0;
    virtual ui::Color getPSDrawTextBackColorForTextEditor() = 0;
    virtual void setPSDrawTextTypeForTextEditor(std::int64_t type) = 0;
    virtual void setPSDrawTextSizeForTextEditor(double size) = 0;
    virtual void setPSDrawColorForTextEditor(const ui::Color& color) = 0;
    virtual void setPSDrawTextBackColorForTextEditor(const ui::Color& color) = 0;
    // The text for the item being edited, sent after the panel has closed; may be empty.
    virtual void showCurrentEditingTextShowView(const std::string& text) = 0;
    virtual ui::InterfaceOrientation getPDFViewControllerInterfaceOrientation() = 0;
};

class PSTextEditorView : public ui::View,
                         public PSColorSelectViewDelegate,
                         public ui::TextViewDelegate,
                         public TessaraAlertViewDelegate {
public:
    static constexpr int kFontTypePickerTag = 9002;
    static constexpr int kFontSizePickerTag = 9003;
    static constexpr int kBackColorStripTag = 963;
    static constexpr int kTextColorStripTag = 964;
    static constexpr double kPanelWidth = 600;
    static constexpr double kPanelHeight = 500;
    static constexpr double kKeyboardShift = 150;
    static constexpr double kColorDialogKeyboardShift = 170;

    // Builds the panel for a frame that covers the page viewer (initWithFrame:).
    static std::shared_ptr<PSTextEditorView> initWithFrame(const cg::Rect& frame);
    explicit PSTextEditorView(const cg::Rect& frame);  // use initWithFrame

    // Places every control again for the current bounds (rotation).
    void updateLayout();
    // Starting values for a new text, from the delegate and the user's font setting.
    void initNew();
    // Starting values of an existing text item.
    void initOld(const std::string& text, double fontSize, std::int64_t fontType, const ui::Color& txtColor,
                 const ui::Color& txtBackColor);

    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;

    // Actions of the controls.
    void selectFontType();
    void selectFontSize();
    void saveInfo();
    void cancelInfo();
    void fontToBig();
    void fontToSmall();
    void selectBackColor();
    void selectTextColor();

    void refreshFontTypeAndSize();
    void refreshColorShowView();
    void refreshHelpLabel();

    // The picker dialogs' buttons: 0 OK, 1 cancel.
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;

    // PSColorSelectViewDelegate: the colour being edited (background or text).
    ui::Color PSColorSelectViewColor() override;
    void setPSColorSelectViewColor(const ui::Color& color) override;
    double PSColorSelectViewLineWidth() override { return 3; }
    void setPSColorSelectViewLineWidth(double) override {}
    void changeSelectedImageColorAndWidth() override {}

    // ui::TextViewDelegate.
    bool textViewShouldBeginEditing(ui::TextView& view) override;
    bool textViewShouldEndEditing(ui::TextView&) override { return true; }
    void textViewDidBeginEditing(ui::TextView&) override {}
    void textViewDidEndEditing(ui::TextView& view) override;
    void textViewDidChange(ui::TextView& view) override;

    // The size row a font size maps to: its own entry, else the nearest one (the smaller on a tie).
    static std::int64_t sizeRowFor(double size);
    static const std::vector<std::string>& fontSizeList();

    // ---------------------------------------------------------------- accessors
    std::shared_ptr<PSTextEditorViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PSTextEditorViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<PickerDialogIOS7>& pickerDialogIOS7() const { return pickerDialogIOS7_; }
    const ui::ImagePtr& imgBack() const { return imgBack_; }
    const std::vector<std::shared_ptr<ui::View>>& btnArray() const { return btnArray_; }
    const std::vector<std::string>& fontSizeArray() const { return fontSizeArray_; }
    const std::vector<std::string>& fontTypeArray() const { return fontTypeArray_; }
    const std::shared_ptr<ui::TextView>& contentTxtView() const { return contentTxtView_; }
    const std::shared_ptr<ui::Button>& btnSelectBox() const { return btnSelectBox_; }
    const std::shared_ptr<ui::Button>& fontSelectBox() const { return fontSelectBox_; }
    const std::shared_ptr<ui::Button>& backColorBtn() const { return backColorBtn_; }
    const std::shared_ptr<ui::Button>& fontColorBtn() const { return fontColorBtn_; }
    const std::shared_ptr<ui::Button>& fontSizeBigBtn() const { return fontSizeBigBtn_; }
    const std::shared_ptr<ui::Button>& fontSizeSmallBtn() const { return fontSizeSmallBtn_; }
    const std::shared_ptr<ui::Button>& savebtn() const { return savebtn_; }
    const std::shared_ptr<ui::Button>& cancelbtn() const { return cancelbtn_; }
    const std::shared_ptr<ui::Label>& helpLab() const { return helpLab_; }
    std::int64_t fontTypeSelectedRow() const { return fontTypeSelectedRow_; }
    void setFontTypeSelectedRow(std::int64_t row) { fontTypeSelectedRow_ = row; }
    std::int64_t colorPickerSelectedRow() const { return colorPickerSelectedRow_; }
    void setColorPickerSelectedRow(std::int64_t row) { colorPickerSelectedRow_ = row; }
    const ui::Color& currentBackColor() const { return currentBackColor_; }
    const ui::Color& currentTextColor() const { return currentTextColor_; }
    bool isOpeningBackColorSelect() const { return isOpeningBackColorSelect_; }
    bool isTextViewEditing() const { return isTextViewEditing_; }
    bool fontTypesEnabled() const { return fontTypesEnabled_; }
    // The margin m: 18 with font types, 20 without.
    double margin() const { return fontTypesEnabled_ ? 18 : 20; }
    // The panel rectangle at rest (without the keyboard shift).
    cg::Rect panelRect() const;
    // The open colour dialog (the first PSColorSelectView subview), or nullptr.
    std::shared_ptr<PSColorSelectView> openColorDialog() const;

private:
    void build();
    std::shared_ptr<ui::Button> makeButton(const std::string& picture, void (PSTextEditorView::*action)());
    void placeControls();
    void shiftControls(double dy);
    void openColorDialogFor(bool background);
    void openPicker(int tag, const std::string& title, const std::vector<std::string>& rows, std::int64_t row);
    std::int64_t validSizeRow() const;

    std::weak_ptr<PSTextEditorViewDelegate> delegate_;
    std::shared_ptr<PickerDialogIOS7> pickerDialogIOS7_;
    ui::ImagePtr imgBack_;
    std::vector<std::shared_ptr<ui::View>> btnArray_;
    std::vector<std::string> fontSizeArray_;
    std::vector<std::string> fontTypeArray_;
    std::shared_ptr<ui::TextView> contentTxtView_;
    std::shared_ptr<ui::Button> btnSelectBox_;
    std::shared_ptr<ui::Button> fontSelectBox_;
    std::shared_ptr<ui::Button> backColorBtn_;
    std::shared_ptr<ui::Button> fontColorBtn_;
    std::shared_ptr<ui::Button> fontSizeBigBtn_;
    std::shared_ptr<ui::Button> fontSizeSmallBtn_;
    std::shared_ptr<ui::Button> savebtn_;
    std::shared_ptr<ui::Button> cancelbtn_;
    std::shared_ptr<ui::Label> helpLab_;
    std::int64_t fontTypeSelectedRow_ = 0;
    std::int64_t colorPickerSelectedRow_ = 0;
    ui::Color currentBackColor_ = ui::Color::white();
    ui::Color currentTextColor_ = ui::Color::red();
    bool isOpeningBackColorSelect_ = false;
    bool isTextViewEditing_ = false;
    // How far the panel and an open colour dialog moved up while the text is edited (0 with a
    // hardware keyboard).
    double keyboardShift_ = 0;
    double colorDialogKeyboardShift_ = 0;
    bool fontTypesEnabled_ = false;
};
