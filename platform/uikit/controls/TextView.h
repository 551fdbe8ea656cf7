#pragma once
// ui::TextView: multi-line text that can be edited and scrolled.
//
// The text wraps at the view's width less textContainerInset and a line-fragment padding of
// 5 points on each side; contentSize is the height of the laid-out text plus the insets, and
// contentOffset scrolls it (basic: no deceleration, no indicators). maximumNumberOfLines
// (0: none) caps the lines drawn.
//
// Editing. An editable text view becomes first responder on a tap (asking
// textViewShouldBeginEditing). Every change a user makes — typed text, the return key (a
// "\n"), a paste, a backspace — is first offered to textViewShouldChangeTextInRange with its
// UTF-16 range; refused, nothing changes. A change that happens calls textViewDidChange,
// posts TextViewTextDidChangeNotification and scrolls the caret into view. Setting `text` from
// code asks nobody. Resigning asks textViewShouldEndEditing. A non-editable text view takes no
// keystrokes (a selectable one may still become first responder, without a keyboard).
//
// Gaining and losing first responder moves the keyboard (Keyboard.h); paste: and copy: go
// through the general pasteboard (Pasteboard.h). Links, phone numbers and addresses are
// detected by dataDetectorTypes; in a selectable text view that is not editable a tap on one
// hands its URL over (see handleTapAt()).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DataDetector.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/KeyInput.h"
#include "platform/uikit/controls/TextInputTraits.h"

namespace ui {

class TextView;

inline constexpr const char* TextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* TextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* TextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

// Bits of TextView::dataDetectorTypes. Links, phone numbers and addresses are detected
// (ns::DataDetector); calendar events are kept as a wish only.
struct DataDetectorTypes {
    static constexpr unsigned None = 0;
    static constexpr unsigned PhoneNumber = 1u << 0;
    static constexpr unsigned Link = 1u << 1;
    static constexpr unsigned Address = 1u << 2;
    static constexpr unsigned CalendarEvent = 1u << 3;
    static constexpr unsigned All = ~0u;
};

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView& view) {
        (void)view;
        return true;
    }
    virtual bool textViewShouldEndEditing(TextView& view) {
        (void)view;
        return true;
    }
    virtual void textViewDidBeginEditing(TextView& view) { (void)view; }
    virtual void textViewDidEndEditing(TextView& view) { (void)view; }
    // `range` is in UTF-16 units of the current text.
    virtual bool textViewShouldChangeTextInRange(TextView& view, ns::Range range,
                                                 const std::string& replacement) {
        (void)view;
        (void)range;
        (void)replacement;
        return true;
    }
    virtual void textViewDidChange(TextView& view) { (void)view; }
    virtual void textViewDidChangeSelection(TextView& view) { (void)view; }
    // A detected link was tapped; answering false keeps it from being opened.
    virtual bool textViewShouldInteractWithURL(TextView& view, const std::string& url,
                                               ns::Range characterRange) {
        (void)view;
        (void)url;
        (void)characterRange;
        return true;
    }
};

class TextView : public View, public KeyInput {
public:
    static constexpr double kLineFragmentPadding = 5.0;

    TextView();
    explicit TextView(const cg::Rect& frame);
    ~TextView() override;

    // ---------------------------------------------------------------- content
    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    int maximumNumberOfLines() const { return maximumNumberOfLines_; }
    void setMaximumNumberOfLines(int lines);
    EdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(const EdgeInsets& insets);
    unsigned dataDetectorTypes() const { return dataDetectorTypes_; }
    void setDataDetectorTypes(unsigned types);

    // ---------------------------------------------------------------- links
    // What the data detectors find in the text now (in text order); a text view that is not
    // editable underlines them in its tint colour.
    const std::vector<ns::DataDetectorMatch>& detectedLinks() const;
    // The detected link drawn under a point of the view's coordinates, if any.
    std::optional<ns::DataDetectorMatch> linkAtPoint(cg::Point point) const;
    // A tap on a link of a selectable text view that is not editable asks the delegate's
    // textViewShouldInteractWithURL and then hands the URL to the opener, which the
    // controllers set to Application::openURL. Answers whether a link was hit.
    bool handleTapAt(cg::Point point);
    using URLOpener = bool (*)(const std::string& url);
    static void setURLOpener(URLOpener opener);

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }

    // ---------------------------------------------------------------- scrolling
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    cg::Point contentOffset() const { return contentOffset_; }
    void setContentOffset(cg::Point offset, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& insets);
    // The laid-out text's size with the container insets (the width is the view's).
    cg::Size contentSize() const;
    // Scrolls the least needed to show the rect (content coordinates).
    void scrollRectToVisible(const cg::Rect& rect, bool animated = false);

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

    // ---------------------------------------------------------------- editing
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<TextViewDelegate>& delegate) { delegate_ = delegate; }
    bool isEditing() const { return editing_; }
    ns::Range selectedRange() const { return selection_; }
    void setSelectedRange(ns::Range range);
    // Where the caret at a UTF-16 index is drawn, in the view's coordinates (the line is found
    // by laying out the text before it).
    cg::Rect caretRectForPosition(std::size_t index) const;

    bool canBecomeFirstResponder() const override { return editable_ || selectable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool canPerformAction(const std::string& action, Responder* sender) const override;

    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool performEditAction(const std::string& action) override;
    bool showsKeyboard() const override { return editable_; }

    void touchesEnded(const TouchSet& touches, Event* event) override;
    void willMoveToWindow(View* newWindow) override;
    cg::Size sizeThatFits(cg::Size size) const override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;

private:
    bool userEdit(ns::Range range, const std::string& replacement);
    void finishEditing();
    // The boxes a range of the text covers, one per line (a wrapped middle as one box).
    std::vector<cg::Rect> rectsForRange(ns::Range range) const;
    TextAttributes attributes() const;
    double textWidth() const;
    double maxOffsetY() const;

    std::string text_;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::label();
    TextAlignment alignment_ = TextAlignment::Natural;
    int maximumNumberOfLines_ = 0;
    EdgeInsets textContainerInset_{8, 0, 8, 0};
    unsigned dataDetectorTypes_ = DataDetectorTypes::None;
    mutable std::optional<std::vector<ns::DataDetectorMatch>> links_;  // cache, cleared on change
    bool editable_ = true;
    bool selectable_ = true;
    bool scrollEnabled_ = true;
    cg::Point contentOffset_;
    EdgeInsets contentInset_;
    TextInputTraits traits_;
    std::weak_ptr<TextViewDelegate> delegate_;
    bool editing_ = false;
    ns::Range selection_{0, 0};
};

}  // namespace ui
