#pragma once
// ui::TextField: one line of editable text.
//
// Editing. A tap makes the field first responder (asking the delegate's
// textFieldShouldBeginEditing first); it then takes keystrokes through KeyInput. Every change
// a user makes — a typed character, a paste, a backspace, typing over a selection — is first
// offered to the delegate's textFieldShouldChangeCharactersInRange with the range it replaces
// in UTF-16 units and the replacement; when the delegate answers false nothing changes. A
// change that happens sends EditingChanged and posts TextFieldTextDidChangeNotification.
// Setting `text` from code asks nobody and sends nothing.
//
// The return key asks textFieldShouldReturn; when it answers true the field sends
// EditingDidEndOnExit and PrimaryActionTriggered, and resigns if some target listens for
// EditingDidEndOnExit. The clear button asks textFieldShouldClear, then empties the field
// (EditingChanged, no change check). Resigning asks textFieldShouldEndEditing.
//
// A secure field draws a bullet per character; its first edit after editing began replaces the
// whole text (the change check sees the whole range).
//
// Begin and end send EditingDidBegin / EditingDidEnd, call the delegate's did-methods and post
// TextFieldTextDidBeginEditingNotification / ...DidEndEditingNotification (object: the field);
// then the keyboard shows or hides (Keyboard.h). copy:, cut: and paste: go through the general
// pasteboard (Pasteboard.h).

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Control.h"
#include "platform/uikit/controls/KeyInput.h"
#include "platform/uikit/controls/TextInputTraits.h"

namespace ui {

class TextField;

inline constexpr const char* TextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* TextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) {
        (void)field;
        return true;
    }
    virtual void textFieldDidBeginEditing(TextField& field) { (void)field; }
    virtual bool textFieldShouldEndEditing(TextField& field) {
        (void)field;
        return true;
    }
    virtual void textFieldDidEndEditing(TextField& field) { (void)field; }
    // `range` is in UTF-16 units of the current text.
    virtual bool textFieldShouldChangeCharactersInRange(TextField& field, ns::Range range,
                                                        const std::string& replacement) {
        (void)field;
        (void)range;
        (void)replacement;
        return true;
    }
    virtual bool textFieldShouldClear(TextField& field) {
        (void)field;
        return true;
    }
    virtual bool textFieldShouldReturn(TextField& field) {
        (void)field;
        return true;
    }
    virtual void textFieldDidChangeSelection(TextField& field) { (void)field; }
};

class TextField : public Control, public KeyInput {
public:
    TextField();
    explicit TextField(const cg::Rect& frame);
    ~TextField() override;

    // ---------------------------------------------------------------- content
    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    // The placeholder's colour (the platform sets it through an attributed placeholder).
    std::optional<Color> placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const std::optional<Color>& color);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size);
    // The font the text is drawn with (smaller than font() when fitted to the width).
    Font effectiveFont() const;

    // ---------------------------------------------------------------- look
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    ImagePtr background() const { return background_; }
    void setBackground(ImagePtr image);
    ImagePtr disabledBackground() const { return disabledBackground_; }
    void setDisabledBackground(ImagePtr image);
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool on) { clearsOnBeginEditing_ = on; }
    std::shared_ptr<View> leftView() const { return leftView_; }
    void setLeftView(const std::shared_ptr<View>& view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    std::shared_ptr<View> rightView() const { return rightView_; }
    void setRightView(const std::shared_ptr<View>& view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode);
    // Whether the clear button shows now (mode, editing state, text).
    bool isClearButtonVisible() const;

    // ---------------------------------------------------------------- keyboard traits
    const TextInputTraits& traits() const { return traits_; }
    KeyboardType keyboardType() const { return traits_.keyboardType; }
    void setKeyboardType(KeyboardType t) { traits_.keyboardType = t; }
    ReturnKeyType returnKeyType() const { return traits_.returnKeyType; }
    void setReturnKeyType(ReturnKeyType t) { traits_.returnKeyType = t; }
    TextAutocapitalizationType autocapitalizationType() const { return traits_.autocapitalizationType; }
    void setAutocapitalizationType(TextAutocapitalizationType t) { traits_.autocapitalizationType = t; }
    TextAutocorrectionType autocorrectionType() const { return traits_.autocorrectionType; }
    void setAutocorrectionType(TextAutocorrectionType t) { traits_.autocorrectionType = t; }
    TextSpellCheckingType spellCheckingType() const { return traits_.spellCheckingType; }
    void setSpellCheckingType(TextSpellCheckingType t) { traits_.spellCheckingType = t; }
    KeyboardAppearance keyboardAppearance() const { return traits_.keyboardAppearance; }
    void setKeyboardAppearance(KeyboardAppearance a) { traits_.keyboardAppearance = a; }
    bool enablesReturnKeyAutomatically() const { return traits_.enablesReturnKeyAutomatically; }
    void setEnablesReturnKeyAutomatically(bool on) { traits_.enablesReturnKeyAutomatically = on; }
    bool isSecureTextEntry() const { return traits_.secureTextEntry; }
    void setSecureTextEntry(bool on);

    // ---------------------------------------------------------------- editing
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<TextFieldDelegate>& delegate) { delegate_ = delegate; }
    bool isEditing() const { return editing_; }
    // The selection (the caret when empty), in UTF-16 units.
    ns::Range selectedRange() const { return selection_; }
    void setSelectedRange(ns::Range range);

    // Disabling an editing field, or taking it out of its window, ends editing.
    void setEnabled(bool enabled) override;
    void willMoveToWindow(View* newWindow) override;

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // paste: while editing with a string on the general pasteboard; copy: with a selection and
    // cut: with one while editing (neither for secure entry); select: and selectAll: with text.
    bool canPerformAction(const std::string& action, Responder* sender) const override;

    // KeyInput.
    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    // Line breaks in pasted text become spaces.
    void pasteText(const std::string& text) override;
    // copy:/cut: put the selection on the general pasteboard; paste: inserts its string.
    bool performEditAction(const std::string& action) override;

    // The clear button's work (as if it were tapped).
    void clearText();

    // ---------------------------------------------------------------- geometry
    virtual cg::Rect borderRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect textRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect placeholderRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect editingRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect clearButtonRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect leftViewRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect rightViewRectForBounds(const cg::Rect& bounds) const;

    cg::Size sizeThatFits(cg::Size size) const override;
    void layoutSubviews() override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    virtual void drawTextInRect(cg::Context& context, const cg::Rect& rect);
    virtual void drawPlaceholderInRect(cg::Context& context, const cg::Rect& rect);

    void endTracking(Touch* touch, Event* event) override;
    // A tap on the field is the field's: one-finger single taps are kept from the recognizers
    // around it (a "tap outside to close the keyboard" recognizer, say).
    bool preventsGestureRecognizer(const GestureRecognizer& recognizer) const override;

private:
    // Offers the change to the delegate and applies it; true when it happened.
    bool userEdit(ns::Range range, const std::string& replacement);
    void applyEdit(ns::Range range, const std::string& replacement);
    void textDidChange();
    // After the responder let go: the end-of-editing calls.
    void finishEditing();
    void handleReturn();
    bool shows(TextFieldViewMode mode) const;
    std::string displayedText() const;
    double insetX() const;
    std::size_t indexAtX(double x, const cg::Rect& textRect) const;

    std::string text_;
    std::string placeholder_;
    std::optional<Color> placeholderColor_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::label();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool adjustsFontSize_ = false;
    double minimumFontSize_ = 0;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    ImagePtr background_;
    ImagePtr disabledBackground_;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    bool clearsOnBeginEditing_ = false;
    std::shared_ptr<View> leftView_;
    std::shared_ptr<View> rightView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
    TextInputTraits traits_;
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool editing_ = false;
    bool replaceAllOnEdit_ = false;  // a secure field's first edit replaces everything
    ns::Range selection_{0, 0};
};

}  // namespace ui
