/*
 * Builds the panel, keeps the choices made in it and reports them on save. The state is a row in
 * the size list, a font type number and two colors; initNew or initOld fills it after building,
 * and the refresh methods copy it to the controls. Picker and color dialogs answer through
 * delegate callbacks that change this state and refresh again. Layout is always computed for the
 * resting position, and the keyboard shift is then applied on top, so the shift stored at the
 * start of editing must stay unchanged until editing ends.
 */
#include "Classes/viewers/pageimage/PSTextEditorView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/PickerDialogIOS7.h"
#include "Classes/viewers/pageimage/PSTextShowLayer.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/Label.h"

namespace {

constexpr double kPSTextEditorViewButtonSize = 48;
constexpr double kHintLimit = 1000;
constexpr const char* kSixSpaces = "      ";

// Without a config the answer is false, and the panel is then built without the font type box.
bool fontTypesEnabledByServer() {
    auto config = commonAppDelegate::config();
    return config && config->isEnableFontType();
}

// Compares as text, so a list entry matches only if it is written just as std::to_string writes
// the number. Returns -1 if there is no such entry.
std::int64_t exactRow(const std::vector<std::string>& list, long value) {
    const std::string text = std::to_string(value);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text) return static_cast<std::int64_t>(i);
    }
    return -1;
}

// The entry nearest to the value, the smaller one on a tie.
std::int64_t nearestRow(const std::vector<std::string>& list, double value) {
    // The strict comparison below keeps the earlier entry on a tie, which is the smaller one only
    // because the list ascends. For 13, both 12 (row 5) and 14 (row 6) are 1 away, and row 5
    // stays. An empty list gives 0.
    std::int64_t best = 0;
    double bestDistance = INFINITY;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double distance = std::fabs(std::atof(list[i].c_str()) - value);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<std::int64_t>(i);
        }
    }
    return best;
}

// Casting NaN, infinity or a value outside the range of long is undefined, hence the check and the
// clamp; 1e9 fits even a 32-bit long. 14.9 becomes 14 and NaN becomes 0.
long truncated(double size) {
    if (!std::isfinite(size)) return 0;
    return static_cast<long>(std::clamp(std::trunc(size), -1e9, 1e9));
}

// Sizes the color strip in proportion to the button, so the button must have its final size first.
// A 48 x 48 button gets a strip at (4, 39) that is 40 wide and 6 high.
void placeStrip(ui::Button& button, int tag) {
    const double w = button.bounds().size.width, h = button.bounds().size.height;
    if (auto strip = button.viewWithTag(tag)) strip->setFrame(cg::Rect(w / 12, h * 13 / 16, w * 5 / 6, h / 8));
}

}  // namespace

// Keep the entries ascending: the tie rule of nearestRow and the single steps of fontToBig and
// fontToSmall depend on it.
const std::vector<std::string>& PSTextEditorView::fontSizeList() {
    static const std::vector<std::string> sizes{"6",  "8",  "9",  "10", "11", "12", "14", "16", "18",
                                                "20", "22", "24", "26", "28", "36", "48", "72"};
    return sizes;
}

// The fraction is cut before the search, which can change the result: 13.9 becomes 13, ties
// between 12 and 14 and gives the row of 12, although 14 is nearer to 13.9.
std::int64_t PSTextEditorView::sizeRowFor(double size) {
    const long s = truncated(size);
    const std::int64_t row = exactRow(fontSizeList(), s);
    return row >= 0 ? row : nearestRow(fontSizeList(), static_cast<double>(s));
}

// Construction takes two steps because build hands out weak references to the panel, and these
// need a shared_ptr that already owns it.
std::shared_ptr<PSTextEditorView> PSTextEditorView::initWithFrame(const cg::Rect& frame) {
    auto panel = std::make_shared<PSTextEditorView>(frame);
    panel->build();
    return panel;
}

PSTextEditorView::PSTextEditorView(const cg::Rect& frame) : ui::View(frame) {}

// An empty picture name leaves the button without an image; such callers set a background picture
// and a title themselves. The caller must also add the button to btnArray_ if it is to move with
// the keyboard.
std::shared_ptr<ui::Button> PSTextEditorView::makeButton(const std::string& picture,
                                                         void (PSTextEditorView::*action)()) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    if (!picture.empty()) button->setImage(ui::Image::named(picture), ui::ControlStates::Normal);
    // The panel owns the button as a subview, so the button's handler refers back weakly; a strong
    // reference would form a cycle and keep both alive.
    button->addTarget(this, ns::weakly(this, [action](PSTextEditorView& self, ui::Control&, ui::Event*) {
                          (self.*action)();
                      }),
                      ui::ControlEvent::TouchUpInside);
    addSubview(button);
    return button;
}

// fontTypesEnabled_ has to be set before the controls are made, because it decides whether the
// font type box exists, which picture the size box gets and how wide margin() is. placeControls
// comes last, as it uses every control made here.
void PSTextEditorView::build() {
    setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
    isTextViewEditing_ = false;
    fontTypesEnabled_ = fontTypesEnabledByServer();
    if (auto panel = ui::Image::named("default-panel2")) imgBack_ = panel->stretchable(16, 16);
    fontSizeArray_ = fontSizeList();
    fontTypeArray_ = {ns::localizedString("pdfnote_font_gothic"), ns::localizedString("pdfnote_font_mincho")};

    const ui::Color titleColor = ui::Color::darkGray();
    // With font types disabled fontSelectBox_ stays null, so code that uses it has to check first.
    if (fontTypesEnabled_) {
        fontSelectBox_ = makeButton("", &PSTextEditorView::selectFontType);
        fontSelectBox_->setBackgroundImage(ui::Image::named("download-buttons01.png"), ui::ControlStates::Normal);
        fontSelectBox_->setTitleColor(titleColor, ui::ControlStates::Normal);
        btnArray_.push_back(fontSelectBox_);
    }
    btnSelectBox_ = makeButton("", &PSTextEditorView::selectFontSize);
    btnSelectBox_->setBackgroundImage(
        ui::Image::named(fontTypesEnabled_ ? "fontsize-buttons01" : "download-buttons01"), ui::ControlStates::Normal);
    btnSelectBox_->setTitleColor(titleColor, ui::ControlStates::Normal);
    btnArray_.push_back(btnSelectBox_);
    fontSizeBigBtn_ = makeButton("ps_sizebig", &PSTextEditorView::fontToBig);
    btnArray_.push_back(fontSizeBigBtn_);
    fontSizeSmallBtn_ = makeButton("ps_sizesmall.png", &PSTextEditorView::fontToSmall);
    btnArray_.push_back(fontSizeSmallBtn_);
    backColorBtn_ = makeButton("ps_colorbuton_paint", &PSTextEditorView::selectBackColor);
    btnArray_.push_back(backColorBtn_);
    fontColorBtn_ = makeButton("ps_colorbuton_text.png", &PSTextEditorView::selectTextColor);
    btnArray_.push_back(fontColorBtn_);
    for (auto [button, tag] : {std::pair{backColorBtn_, kBackColorStripTag}, std::pair{fontColorBtn_, kTextColorStripTag}}) {
        auto strip = std::make_shared<ui::View>();
        strip->setTag(tag);
        // Touches on the strip must go through to the button beneath it.
        strip->setUserInteractionEnabled(false);
        strip->layer()->setZPosition(1);  // above the button's picture
        // placeStrip reads the button's bounds, so a size is needed here already. placeControls
        // later moves the button but keeps this size, so the strip still fits.
        button->setFrame(cg::Rect(0, 0, kPSTextEditorViewButtonSize, kPSTextEditorViewButtonSize));
        button->addSubview(strip);
        placeStrip(*button, tag);
    }

    auto bottomPicture = ui::Image::named("ps_button01");
    if (bottomPicture) bottomPicture = bottomPicture->stretchable(48, 20);
    savebtn_ = makeButton("", &PSTextEditorView::saveInfo);
    savebtn_->setTitle(ns::localizedString("alert_ok_space"), ui::ControlStates::Normal);
    cancelbtn_ = makeButton("", &PSTextEditorView::cancelInfo);
    cancelbtn_->setTitle(ns::localizedString("alert_cancel"), ui::ControlStates::Normal);
    for (const auto& button : {savebtn_, cancelbtn_}) {
        button->setBackgroundImage(bottomPicture, ui::ControlStates::Normal);
        button->setTitleColor(ui::Color::white(), ui::ControlStates::Normal);
        btnArray_.push_back(button);
    }

    contentTxtView_ = std::make_shared<ui::TextView>();
    contentTxtView_->layer()->setCornerRadius(8);
    contentTxtView_->setClipsToBounds(true);
    contentTxtView_->setDelegate(ns::weakSelf<ui::TextViewDelegate>(this));
    addSubview(contentTxtView_);
    btnArray_.push_back(contentTxtView_);

    helpLab_ = std::make_shared<ui::Label>();
    helpLab_->setBackgroundColor(ui::Color::clear());
    helpLab_->setTextColor(ui::Color::gray());
    helpLab_->setNumberOfLines(0);
    helpLab_->setText(ns::localizedString("message_text_input"));
    helpLab_->setUserInteractionEnabled(false);
    // As a child of the text view the hint moves along with it, so it is left out of btnArray_;
    // listing it there would shift it twice.
    contentTxtView_->addSubview(helpLab_);

    placeControls();
}

// ---------------------------------------------------------------- layout

cg::Rect PSTextEditorView::panelRect() const {
    // Centers the fixed-size panel: bounds of 1024 x 768 put its origin at (212, 134). Bounds
    // smaller than the panel give a negative origin.
    const cg::Size size = bounds().size;
    return cg::Rect((size.width - kPanelWidth) / 2, (size.height - kPanelHeight) / 2, kPanelWidth, kPanelHeight);
}

// Sets each frame from scratch for the resting position, so repeated calls do not add up.
void PSTextEditorView::placeControls() {
    const cg::Rect panel = panelRect();
    const double px = panel.origin.x, py = panel.origin.y, m = margin();
    // A select box takes the size of its background picture, or 150 x 42 if the picture could not
    // be loaded.
    auto ownSize = [](const std::shared_ptr<ui::Button>& button) {
        auto picture = button->backgroundImageForState(ui::ControlStates::Normal);
        return picture ? picture->size() : cg::Size{150, 42};
    };
    double right = px;
    if (fontSelectBox_) {
        const cg::Size size = ownSize(fontSelectBox_);
        fontSelectBox_->setFrame(cg::Rect(px + m, py + m + 3, size.width, size.height));
        right = fontSelectBox_->frame().maxX();
    }
    const cg::Size boxSize = ownSize(btnSelectBox_);
    btnSelectBox_->setFrame(cg::Rect(right + m, py + m + 3, boxSize.width, boxSize.height));
    right = btnSelectBox_->frame().maxX();
    // right holds the right edge of the last control placed. With margin 20, no font type box and
    // a size box 150 wide, it starts at px + 170, and the four buttons land at px + 190, 258, 326
    // and 394.
    for (const auto& button : {fontSizeBigBtn_, fontSizeSmallBtn_, backColorBtn_, fontColorBtn_}) {
        button->setFrame(
            cg::Rect(right + m, py + m, kPSTextEditorViewButtonSize, kPSTextEditorViewButtonSize));
        right += m + kPSTextEditorViewButtonSize;
    }
    // The height leaves room for a 48 point row above and below plus four margins. With margin 20
    // the text view starts at py + 88 and is 500 - 80 - 96 = 324 high, so it ends at py + 412, 20
    // above the bottom buttons.
    contentTxtView_->setFrame(
        cg::Rect(px + m + 4, py + 2 * m + 48, kPanelWidth - 2 * m - 8, kPanelHeight - 4 * m - 96));
    const cg::Size textSize = contentTxtView_->bounds().size;
    const cg::Rect hint = helpLab_->frame();
    // Keeps a height that refreshHelpLabel has already measured; until then the hint gets the full
    // height of the text view.
    helpLab_->setFrame(cg::Rect(8, 8, textSize.width - 16, hint.size.height > 0 ? hint.size.height : textSize.height));
    // Two buttons and three margins fill the width: with margin 20 each button is (600 - 60) / 2 =
    // 270 wide.
    const double bottomWidth = (kPanelWidth - 3 * m) / 2;
    const double bottomY = py + kPanelHeight - 48 - m;
    savebtn_->setFrame(cg::Rect(px + m, bottomY, bottomWidth, 48));
    cancelbtn_->setFrame(cg::Rect(px + 2 * m + bottomWidth, bottomY, bottomWidth, 48));
    // The frames above are resting positions, so a layout during editing has to apply the shift
    // again; otherwise the controls would part from the background that drawRect draws shifted.
    if (isTextViewEditing_) shiftControls(-keyboardShift_);
}

// A negative dy moves the controls up. The change is relative, so each shift up needs one equal
// shift back.
void PSTextEditorView::shiftControls(double dy) {
    for (const auto& control : btnArray_) {
        cg::Rect frame = control->frame();
        frame.origin.y += dy;
        control->setFrame(frame);
    }
}

std::shared_ptr<PSColorSelectView> PSTextEditorView::openColorDialog() const {
    for (const auto& view : subviews()) {
        if (auto dialog = std::dynamic_pointer_cast<PSColorSelectView>(view)) return dialog;
    }
    return nullptr;
}

// The dialog's frame is also rebuilt from the bounds and then shifted, so a rotation while the
// text is edited does not add a second shift.
void PSTextEditorView::updateLayout() {
    placeControls();
    if (auto dialog = openColorDialog()) {
        cg::Rect frame = bounds();
        if (isTextViewEditing_) frame.origin.y -= colorDialogKeyboardShift_;
        dialog->setFrame(frame);
        dialog->updateLayout();
        dialog->setNeedsDisplay();
    }
    setNeedsDisplay();
}

void PSTextEditorView::drawRect(cg::Context& context, const cg::Rect&) {
    if (!imgBack_) return;
    cg::Rect panel = panelRect();
    // Uses the same offset as shiftControls. The background is drawn here and is not a view, so
    // whoever changes the shift must also call setNeedsDisplay.
    if (isTextViewEditing_) panel.origin.y -= keyboardShift_;
    imgBack_->draw(context, panel);
}

void PSTextEditorView::touchesEnded(const ui::TouchSet&, ui::Event*) {
    // A touch that reaches the panel itself ends text editing, and textViewDidEndEditing then
    // moves everything back down.
    if (contentTxtView_ && contentTxtView_->isFirstResponder()) contentTxtView_->resignFirstResponder();
}

// ---------------------------------------------------------------- starting values

std::int64_t PSTextEditorView::validSizeRow() const {
    // The stored row can be set from outside to any number, so code that indexes the size list
    // goes through this clamp. With the 17 entries set in build the result is 0 to 16.
    const auto count = static_cast<std::int64_t>(fontSizeArray_.size());
    return std::clamp<std::int64_t>(colorPickerSelectedRow_, 0, count - 1);
}

// Set the delegate before calling this; without one the text starts at size 20 (row 9), red on
// white. The font type comes from the user's configuration and not from the delegate, and is 0
// without a configuration.
void PSTextEditorView::initNew() {
    auto owner = delegate();
    colorPickerSelectedRow_ = sizeRowFor(owner ? owner->getPSDrawTextSizeForTextEditor() : 20);
    auto config = commonAppDelegate::configDefine();
    fontTypeSelectedRow_ = config ? config->fontTypeSetting() : 0;
    refreshFontTypeAndSize();
    currentTextColor_ = owner ? owner->getPSDrawColorForTextEditor() : ui::Color::red();
    currentBackColor_ = owner ? owner->getPSDrawTextBackColorForTextEditor() : ui::Color::white();
    refreshColorShowView();
    refreshHelpLabel();
}

void PSTextEditorView::initOld(const std::string& text, double fontSize, std::int64_t fontType,
                               const ui::Color& txtColor, const ui::Color& txtBackColor) {
    // The text goes in first because refreshHelpLabel, called at the end, decides by it whether
    // the hint shows.
    contentTxtView_->setText(text);
    const long s = truncated(fontSize);
    // Tries the exact size, then one larger, then one smaller, and only then the nearest. So 13
    // opens as 14 here, while sizeRowFor(13) picks 12; 30 has no neighbor in the list and falls to
    // 28.
    std::int64_t row = exactRow(fontSizeArray_, s);
    if (row < 0) row = exactRow(fontSizeArray_, s + 1);
    if (row < 0) row = exactRow(fontSizeArray_, s - 1);
    if (row < 0) row = nearestRow(fontSizeArray_, static_cast<double>(s));
    colorPickerSelectedRow_ = row;
    fontTypeSelectedRow_ = fontType;
    refreshFontTypeAndSize();
    currentTextColor_ = txtColor;
    currentBackColor_ = txtBackColor;
    refreshColorShowView();
    refreshHelpLabel();
}

// ---------------------------------------------------------------- refreshing

void PSTextEditorView::refreshFontTypeAndSize() {
    // Title, size and font all follow from the two stored rows, so callers change a row and then
    // call this. They call refreshHelpLabel afterwards, since the hint is measured with the font
    // set here.
    if (fontSelectBox_) {
        const char* key = fontTypeSelectedRow_ == 1 ? "pdfnote_font_mincho" : "pdfnote_font_gothic";
        fontSelectBox_->setTitle(ns::localizedString(key), ui::ControlStates::Normal);
        fontSelectBox_->setTitle(fontSelectBox_->currentTitle().value_or("") + kSixSpaces, ui::ControlStates::Normal);
    }
    const std::int64_t row = validSizeRow();
    const std::string& sizeText = fontSizeArray_[static_cast<std::size_t>(row)];
    btnSelectBox_->setTitle(sizeText, ui::ControlStates::Normal);
    btnSelectBox_->setTitle(btnSelectBox_->currentTitle().value_or("") + kSixSpaces, ui::ControlStates::Normal);
    const double size = std::atof(sizeText.c_str());
    // For another type number the text view keeps the font it has, and a new size then shows only
    // in the size box.
    if (fontTypeSelectedRow_ == 0 || fontTypeSelectedRow_ == 1) {
        contentTxtView_->setFont(PSTextShowLayer::fontFor(fontTypeSelectedRow_, size));
    }
}

void PSTextEditorView::refreshColorShowView() {
    // The strips are looked up by tag within their own button. The text view takes both colors too
    // and so previews the result.
    if (auto strip = backColorBtn_->viewWithTag(kBackColorStripTag)) strip->setBackgroundColor(currentBackColor_);
    if (auto strip = fontColorBtn_->viewWithTag(kTextColorStripTag)) strip->setBackgroundColor(currentTextColor_);
    contentTxtView_->setTextColor(currentTextColor_);
    contentTxtView_->setBackgroundColor(currentBackColor_);
}

void PSTextEditorView::refreshHelpLabel() {
    // A hidden hint is not measured again; that happens on the first refresh after the text has
    // become empty.
    if (!contentTxtView_->text().empty()) {
        helpLab_->setHidden(true);
        return;
    }
    const ui::Font font = contentTxtView_->font();
    helpLab_->setFont(font);
    cg::Rect frame = helpLab_->frame();
    const cg::Rect needed = ui::boundingRect(
        helpLab_->text(), cg::Size{frame.size.width, kHintLimit},
        ui::StringDrawingUsesLineFragmentOrigin | ui::StringDrawingUsesFontLeading, ui::TextAttributes(font));
    // Rounding up keeps a fractional height from cutting off the last line: 23.2 becomes 24. The
    // cap equals the height limit given to the measurement.
    frame.size.height = std::min(std::ceil(needed.size.height), kHintLimit);
    helpLab_->setFrame(frame);
    helpLab_->setHidden(false);
}

// ---------------------------------------------------------------- actions

void PSTextEditorView::openPicker(int tag, const std::string& title, const std::vector<std::string>& rows,
                                  std::int64_t row) {
    auto picker = std::make_shared<PickerDialogIOS7>();
    if (auto content = picker->containerView()) content->setBackgroundColor(ui::Color::white());
    picker->setButtonTitles({ns::localizedString("alert_ok"), ns::localizedString("alert_cancel")});
    // The tag is the only thing that tells the shared answer callback which of the two lists was
    // shown.
    picker->setTag(tag);
    picker->setDelegate(ns::weakSelf<TessaraAlertViewDelegate>(this));
    picker->setTitle(title);
    picker->setDataArray(rows);
    picker->setSelectedRow(static_cast<int>(row));
    // Held in a member until the answer arrives; tessaradialogButtonTouchUpInside clears it.
    pickerDialogIOS7_ = picker;
    auto owner = delegate();
    picker->show(owner ? owner->getPDFViewControllerInterfaceOrientation() : ui::InterfaceOrientation::Portrait);
}

void PSTextEditorView::selectFontType() {
    // The font type may hold a number other than 0 or 1, from an old item for example, while the
    // picker has just these two rows.
    openPicker(kFontTypePickerTag, ns::localizedString("pdfnote_font"), fontTypeArray_,
               std::clamp<std::int64_t>(fontTypeSelectedRow_, 0, 1));
}

void PSTextEditorView::selectFontSize() {
    openPicker(kFontSizePickerTag, ns::localizedString("button_select_font_size"), fontSizeArray_, validSizeRow());
}

void PSTextEditorView::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    auto keep = pickerDialogIOS7_;  // the dialog stays alive while it is answered
    pickerDialogIOS7_.reset();
    dialog.close();
    auto* picker = dynamic_cast<PickerDialogIOS7*>(&dialog);
    // The dialog is closed by now whatever the button; any index but 0 leaves the current choice
    // as it was.
    if (buttonIndex != 0 || !picker || !picker->pickerView()) return;
    const std::int64_t row = picker->pickerView()->selectedRowInComponent(0);
    if (dialog.tag() == kFontTypePickerTag) {
        fontTypeSelectedRow_ = row;
    } else if (dialog.tag() == kFontSizePickerTag) {
        colorPickerSelectedRow_ = row;
    } else {
        return;
    }
    // The new font changes how the hint wraps, so it is measured again after the font is set.
    refreshFontTypeAndSize();
    refreshHelpLabel();
}

void PSTextEditorView::saveInfo() {
    auto keep = sharedView();  // removing the panel must not end it before the report is sent
    auto owner = delegate();
    if (owner) {
        owner->setPSDrawTextTypeForTextEditor(fontTypeSelectedRow_);
        owner->setPSDrawTextSizeForTextEditor(std::atof(fontSizeArray_[static_cast<std::size_t>(validSizeRow())].c_str()));
        owner->setPSDrawColorForTextEditor(currentTextColor_);
        owner->setPSDrawTextBackColorForTextEditor(currentBackColor_);
    }
    // The owner gets the four values first, while the panel is still up. The text is copied before
    // the panel is removed and sent last, so its receiver finds the new values in place and the
    // panel gone.
    const std::string text = contentTxtView_->text();
    cancelInfo();
    if (owner) owner->showCurrentEditingTextShowView(text);
}

void PSTextEditorView::cancelInfo() {
    auto keep = sharedView();
    // Giving up the keyboard before removal lets textViewDidEndEditing undo the shift while the
    // panel is still in its superview. saveInfo closes the panel through this method too.
    if (contentTxtView_->isFirstResponder()) contentTxtView_->resignFirstResponder();
    removeFromSuperview();
}

void PSTextEditorView::fontToBig() {
    // Steps through the list, not by points: from 28 the next size is 36. At the last entry, 72,
    // the row stays. Starting from the clamped row also repairs one that was out of range.
    const auto last = static_cast<std::int64_t>(fontSizeArray_.size()) - 1;
    colorPickerSelectedRow_ = std::min(validSizeRow() + 1, last);
    refreshFontTypeAndSize();
    refreshHelpLabel();
}

void PSTextEditorView::fontToSmall() {
    // The signed type matters: row 0 gives -1, which max turns back into 0, so the size stays at
    // 6.
    colorPickerSelectedRow_ = std::max<std::int64_t>(validSizeRow() - 1, 0);
    refreshFontTypeAndSize();
    refreshHelpLabel();
}

void PSTextEditorView::openColorDialogFor(bool background) {
    // Both color callbacks choose by this flag, so it must be set before the dialog gets its
    // delegate and can ask for the current color.
    isOpeningBackColorSelect_ = background;
    auto dialog = PSColorSelectView::initWithFrame(bounds());
    dialog->setDelegate(ns::weakSelf<PSColorSelectViewDelegate>(this));
    dialog->ChangeToOnlyColorSelectView();
    // The shift for a keyboard already in use happened before this dialog existed, so it is
    // applied here. textViewDidEndEditing later adds the same amount back.
    if (isTextViewEditing_) {
        cg::Rect frame = dialog->frame();
        frame.origin.y -= colorDialogKeyboardShift_;
        dialog->setFrame(frame);
    }
    addSubview(dialog);
}

void PSTextEditorView::selectBackColor() { openColorDialogFor(true); }
void PSTextEditorView::selectTextColor() { openColorDialogFor(false); }

ui::Color PSTextEditorView::PSColorSelectViewColor() {
    return isOpeningBackColorSelect_ ? currentBackColor_ : currentTextColor_;
}

void PSTextEditorView::setPSColorSelectViewColor(const ui::Color& color) {
    // The choice shows in the panel at once but reaches the owner only through saveInfo;
    // cancelling the panel drops it.
    if (isOpeningBackColorSelect_) {
        currentBackColor_ = color;
    } else {
        currentTextColor_ = color;
    }
    refreshColorShowView();
}

// ---------------------------------------------------------------- the keyboard

bool PSTextEditorView::textViewShouldBeginEditing(ui::TextView&) {
    // A repeated request must not shift a second time, because the end of editing takes back only
    // one shift.
    if (isTextViewEditing_) return true;
    isTextViewEditing_ = true;
    // The panel moves up out of the on-screen keyboard's way; with a hardware keyboard (a
    // desktop) nothing covers it, and a click into the text leaves it where it was.
    const bool covered = !ui::Keyboard::isHardwareKeyboard();
    // The amounts are stored, not worked out again at the end, so the way back matches the way up
    // even if a hardware keyboard is connected or removed meanwhile.
    keyboardShift_ = covered ? kKeyboardShift : 0;
    colorDialogKeyboardShift_ = covered ? kColorDialogKeyboardShift : 0;
    setNeedsDisplay();
    shiftControls(-keyboardShift_);
    if (auto dialog = openColorDialog()) {
        cg::Rect frame = dialog->frame();
        frame.origin.y -= colorDialogKeyboardShift_;
        dialog->setFrame(frame);
    }
    return true;
}

void PSTextEditorView::textViewDidEndEditing(ui::TextView&) {
    // Without a matching start there is no shift to undo.
    if (!isTextViewEditing_) return;
    isTextViewEditing_ = false;
    setNeedsDisplay();
    shiftControls(keyboardShift_);
    if (auto dialog = openColorDialog()) {
        cg::Rect frame = dialog->frame();
        frame.origin.y += colorDialogKeyboardShift_;
        dialog->setFrame(frame);
    }
    // Cleared last, since the steps above still need both amounts to move the controls and the
    // dialog back.
    keyboardShift_ = 0;
    colorDialogKeyboardShift_ = 0;
}

// The hint vanishes with the first character and returns once the text is empty again.
void PSTextEditorView::textViewDidChange(ui::TextView&) { refreshHelpLabel(); }
