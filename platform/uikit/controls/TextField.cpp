/*
 * Keeps one line of UTF-8 text with a UTF-16 selection and turns taps, keystrokes and edit
 * commands into changes of both. Typing, pasting, cutting and backspacing meet in userEdit, which
 * asks the delegate before applyEdit changes the text and textDidChange reports it; setText and
 * clearText take their own paths. The editing_ flag is raised in becomeFirstResponder and lowered
 * in finishEditing, and it gates edits, the caret and the accessories whose mode depends on
 * editing. Drawing, font fitting and caret placement all start from textRectForBounds, so a change
 * there moves them together.
 */
#include "platform/uikit/controls/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/controls/TextEditing.h"

namespace ui {
namespace {

constexpr double kClearButtonSize = 19.0;
constexpr double kClearButtonMargin = 6.0;
// A floor for fitting that applies even when minimumFontSize_ is left at 0.
constexpr double kSmallestFittedFont = 7.0;

// The object posted is the address of the TextField itself. The class has two polymorphic bases,
// so a KeyInput pointer to the same field can hold another address and would not match as a void
// pointer.
void post(const char* name, const TextField* field) {
    ns::NotificationCenter::defaultCenter().post(name, static_cast<const void*>(field));
}

// The UTF-16 index after each UTF-8 character of `text`.
std::vector<std::pair<std::size_t, std::size_t>> characterEnds(const std::string& text) {
    // For "aé😀" the pairs are (1, 1), (3, 2) and (7, 4): bytes grow by 1, 2 and 4, units by 1, 1
    // and 2.
    std::vector<std::pair<std::size_t, std::size_t>> out;  // (byte end, utf16 end)
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length. A byte that fits no pattern counts
        // as one, so the loop always moves on.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off at the end of the string must not carry the index past it.
        n = std::min(n, text.size() - i);
        // Only four-byte sequences lie above U+FFFF and need a surrogate pair.
        units += n == 4 ? 2 : 1;
        i += n;
        out.emplace_back(i, units);
    }
    return out;
}

}  // namespace

TextField::TextField() : TextField(cg::Rect{}) {}

TextField::TextField(const cg::Rect& frame) : Control(frame) {
    setOpaque(false);
    setContentVerticalAlignment(ControlContentVerticalAlignment::Center);
}

TextField::~TextField() = default;

// ---------------------------------------------------------------- content

void TextField::setText(const std::string& text) {
    text_ = text;
    // The old selection may lie outside the new text, so the caret goes to its end.
    selection_ = {ns::utf16Length(text_), 0};
    // The pending whole-text replacement belonged to the text that was there when editing began;
    // text set from code is edited normally.
    replaceAllOnEdit_ = false;
    setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void TextField::setPlaceholderColor(const std::optional<Color>& color) {
    placeholderColor_ = color;
    setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setAdjustsFontSizeToFitWidth(bool on) {
    adjustsFontSize_ = on;
    setNeedsDisplay();
}

void TextField::setMinimumFontSize(double size) {
    minimumFontSize_ = std::max(0.0, size);
    setNeedsDisplay();
}

// Shrinks the font in half-point steps until the displayed text fits the text rectangle or the
// floor is reached. At the floor the text may still be too wide. The result depends on the side
// views and the clear button, since they narrow that rectangle.
Font TextField::effectiveFont() const {
    if (!adjustsFontSize_ || text_.empty()) return font_;
    const double width = textRectForBounds(bounds()).width();
    const std::string shown = displayedText();
    if (width <= 0 || sizeWithFont(shown, font_).width <= width) return font_;
    // The floor never exceeds the font's own size, so fitting cannot enlarge text: a 17-point font
    // stops at 7 by default, while a 6-point font stays at 6.
    const double smallest = std::min(font_.pointSize(), std::max(minimumFontSize_, kSmallestFittedFont));
    double s = font_.pointSize();
    Font f = font_;
    while (s > smallest && sizeWithFont(shown, f).width > width) {
        s = std::max(smallest, s - 0.5);
        f = font_.withSize(s);
    }
    return f;
}

// ---------------------------------------------------------------- look

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    setNeedsDisplay();
}

void TextField::setBackground(ImagePtr image) {
    background_ = std::move(image);
    setNeedsDisplay();
}

void TextField::setDisabledBackground(ImagePtr image) {
    disabledBackground_ = std::move(image);
    setNeedsDisplay();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearButtonMode_ = mode;
    setNeedsDisplay();
}

void TextField::setLeftView(const std::shared_ptr<View>& view) {
    // The old view is detached only if it is still a child here; it may have been moved to another
    // parent since. The new one is added later, by layoutSubviews.
    if (leftView_ && leftView_->superview().get() == this) leftView_->removeFromSuperview();
    leftView_ = view;
    setNeedsLayout();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftViewMode_ = mode;
    setNeedsLayout();
}

void TextField::setRightView(const std::shared_ptr<View>& view) {
    if (rightView_ && rightView_->superview().get() == this) rightView_->removeFromSuperview();
    rightView_ = view;
    setNeedsLayout();
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightViewMode_ = mode;
    setNeedsLayout();
}

bool TextField::shows(TextFieldViewMode mode) const {
    switch (mode) {
        case TextFieldViewMode::Never:
            return false;
        case TextFieldViewMode::WhileEditing:
            return editing_;
        case TextFieldViewMode::UnlessEditing:
            return !editing_;
        case TextFieldViewMode::Always:
            return true;
    }
    return false;
}

bool TextField::isClearButtonVisible() const {
    return !text_.empty() && shows(clearButtonMode_);
}

void TextField::setSecureTextEntry(bool on) {
    traits_.secureTextEntry = on;
    setNeedsDisplay();
}

std::string TextField::displayedText() const {
    return traits_.secureTextEntry ? bulletsFor(text_) : text_;
}

// ---------------------------------------------------------------- editing

void TextField::setSelectedRange(ns::Range range) {
    ns::Range r = clampedRange(text_, range);
    // An unchanged range stops here, so the delegate hears only of real changes and a handler that
    // sets the same range again does not loop.
    if (r == selection_) return;
    selection_ = r;
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidChangeSelection(*this);
}

bool TextField::canBecomeFirstResponder() const {
    return isEnabled();
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    Keyboard::FocusChange focus;
    // The delegate and event targets called below may drop the last outside reference to the
    // field. This one keeps it alive until the method returns.
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    editing_ = true;
    // Clearing happens before the begin callbacks, so they already see the empty text. A delegate
    // can refuse it through textFieldShouldClear, and without a delegate the text is cleared.
    if (clearsOnBeginEditing_ && !text_.empty()) {
        auto d = delegate();
        if (!d || d->textFieldShouldClear(*this)) text_.clear();
    }
    // Computed after the possible clearing: an emptied field has nothing left to replace, so its
    // first edit is an ordinary one.
    replaceAllOnEdit_ = traits_.secureTextEntry && !text_.empty();
    selection_ = {ns::utf16Length(text_), 0};
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    post(TextFieldTextDidBeginEditingNotification, this);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return Control::resignFirstResponder();
    auto keep = weak_from_this().lock();
    // The delegate can veto only while editing is under way. A refusal returns before any state
    // has changed.
    if (editing_) {
        if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    }
    if (!Control::resignFirstResponder()) return false;
    // The responder has already let go here, so the end callbacks find isFirstResponder() and
    // isEditing() both settled before the keyboard is told.
    finishEditing();
    Keyboard::inputDidResign(*this);
    return true;
}

void TextField::finishEditing() {
    // The flag is remembered and lowered before anyone is called. Callbacks thus see a field that
    // is no longer editing, and a nested or second call does not report the end twice.
    bool was = editing_;
    editing_ = false;
    replaceAllOnEdit_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    if (was) {
        if (auto d = delegate()) d->textFieldDidEndEditing(*this);
        sendActionsForControlEvents(ControlEvent::EditingDidEnd);
        post(TextFieldTextDidEndEditingNotification, this);
    }
}

void TextField::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    if (!enabled && isFirstResponder()) resignFirstResponder();
}

void TextField::willMoveToWindow(View* newWindow) {
    Control::willMoveToWindow(newWindow);
    if (newWindow == nullptr && isFirstResponder()) {
        auto keep = weak_from_this().lock();
        // Leaving the window cannot be refused, so this calls the Responder version directly
        // instead of the override that asks textFieldShouldEndEditing. The remaining steps of a
        // normal resign are then done by hand.
        Responder::resignFirstResponder();
        finishEditing();
        Keyboard::inputDidResign(*this);
    }
}

bool TextField::canPerformAction(const std::string& action, Responder* sender) const {
    (void)sender;
    if (action == "paste:") return editing_ && Pasteboard::general().hasStrings();
    // Secure text is kept off the pasteboard by refusing both copy: and cut:. Copying needs only a
    // selection, whereas cutting changes the text and so needs editing as well.
    if (action == "copy:") return selection_.length > 0 && !traits_.secureTextEntry;
    if (action == "cut:") return editing_ && selection_.length > 0 && !traits_.secureTextEntry;
    if (action == "select:" || action == "selectAll:") return !text_.empty();
    return false;
}

bool TextField::performEditAction(const std::string& action) {
    if (!canPerformAction(action, nullptr)) return false;
    // The callbacks route the work back through the field's own methods: paste: and cut: pass
    // through userEdit and its delegate check, and selectAll: through setSelectedRange. An action
    // the helper does not know, such as select:, answers false.
    return performPasteboardEditAction(action, text_, selection_,
                                       {[this](const std::string& text) { pasteText(text); },
                                        [this](ns::Range range) { userEdit(range, ""); },
                                        [this](ns::Range range) { setSelectedRange(range); }});
}

bool TextField::userEdit(ns::Range range, const std::string& replacement) {
    if (!editing_) return false;
    auto keep = weak_from_this().lock();
    ns::Range r = clampedRange(text_, range);
    // The range is widened before the delegate is asked, so it judges the edit that will really
    // happen. In a secure field holding "abc", typing "x" is offered as {0, 3} replaced by "x".
    if (replaceAllOnEdit_) r = {0, ns::utf16Length(text_)};
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(*this, r, replacement))
        return false;
    // Cleared only after approval: a refused edit leaves the whole-text replacement pending for
    // the next one.
    replaceAllOnEdit_ = false;
    applyEdit(r, replacement);
    return true;
}

void TextField::applyEdit(ns::Range range, const std::string& replacement) {
    text_ = replacingRange(text_, range, replacement);
    // The caret lands after the inserted text: replacing {1, 2} of "abcd" by "xyz" gives "axyzd"
    // with the caret at 4. The range must already be clamped, as userEdit does.
    selection_ = {range.location + ns::utf16Length(replacement), 0};
    textDidChange();
}

void TextField::textDidChange() {
    setNeedsDisplay();
    setNeedsLayout();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    post(TextFieldTextDidChangeNotification, this);
}

void TextField::insertText(const std::string& text) {
    if (!editing_) return;
    // Only a string that is exactly one newline counts as the return key. It never enters the
    // text.
    if (text == "\n") {
        handleReturn();
        return;
    }
    userEdit(selection_, text);
}

void TextField::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    ns::Range r = selection_;
    // With a selection, the selection itself is removed. With a whole-text replacement pending,
    // the caret position does not matter, because userEdit widens the range anyway.
    if (!replaceAllOnEdit_ && r.length == 0) {
        if (r.location == 0) return;
        r = rangeOfCharacterBefore(text_, r.location);
    }
    userEdit(r, "");
}

void TextField::pasteText(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The carriage return of a CR LF pair is dropped and its line feed becomes the space, so
        // "a\r\nb" turns into "a b" with one space, not two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
    }
    if (!line.empty()) userEdit(selection_, line);
}

void TextField::handleReturn() {
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
    // Read before the events are sent, because a target may add or remove registrations while
    // handling them. Without a listener the field keeps the focus after return.
    bool listens = (allControlEvents() & ControlEvent::EditingDidEndOnExit) != 0;
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit | ControlEvent::PrimaryActionTriggered);
    if (listens) resignFirstResponder();
}

void TextField::clearText() {
    auto keep = weak_from_this().lock();
    // The delegate is asked even if the text is already empty; in that case nothing changes and no
    // event follows.
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
    if (text_.empty()) return;
    text_.clear();
    selection_ = {0, 0};
    replaceAllOnEdit_ = false;
    textDidChange();
}

void TextField::endTracking(Touch* touch, Event* event) {
    Control::endTracking(touch, event);
    // A finger lifted outside the field neither focuses it nor moves the caret.
    if (!touch || !isTouchInside()) return;
    auto keep = weak_from_this().lock();
    cg::Point p = touch->locationInView(this);
    // The touch area reaches 6 points beyond the drawn button on each side, making 31 by 31 points
    // out of 19 by 19. This test precedes the focus test, so the button also works on a field that
    // is not editing.
    if (isClearButtonVisible() && clearButtonRectForBounds(bounds()).insetBy(-6, -6).contains(p)) {
        // Clearing from the button starts editing first; if focus is refused, the text stays.
        if (!editing_ && !becomeFirstResponder()) return;
        clearText();
        return;
    }
    if (!isFirstResponder()) {
        becomeFirstResponder();
        return;
    }
    // A tap in the text being edited moves the caret there.
    setSelectedRange({indexAtX(p.x, editingRectForBounds(bounds())), 0});
}

bool TextField::preventsGestureRecognizer(const GestureRecognizer& recognizer) const {
    // The cast yields null for recognizers of other kinds, which are left alone. Double taps and
    // taps with several fingers also pass.
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
    return isEnabled() && tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
}

// ---------------------------------------------------------------- geometry

double TextField::insetX() const {
    switch (borderStyle_) {
        case TextBorderStyle::RoundedRect:
            return 7;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel:
            return 6;
        case TextBorderStyle::None:
            break;
    }
    return 0;
}

cg::Rect TextField::borderRectForBounds(const cg::Rect& bounds) const {
    return bounds;
}

cg::Rect TextField::clearButtonRectForBounds(const cg::Rect& b) const {
    // In bounds 200 wide and 30 high the button sits at x 175, y 5.5: 6 points from the right edge
    // and centred vertically.
    return {b.maxX() - kClearButtonMargin - kClearButtonSize, b.midY() - kClearButtonSize / 2,
            kClearButtonSize, kClearButtonSize};
}

cg::Rect TextField::leftViewRectForBounds(const cg::Rect& b) const {
    if (!leftView_) return {b.minX(), b.midY(), 0, 0};
    // The view's own frame supplies its size; only the position is computed here, so the size set
    // by the owner survives layout.
    cg::Size s = leftView_->frame().size;
    return {b.minX(), b.midY() - s.height / 2, s.width, s.height};
}

cg::Rect TextField::rightViewRectForBounds(const cg::Rect& b) const {
    if (!rightView_) return {b.maxX(), b.midY(), 0, 0};
    cg::Size s = rightView_->frame().size;
    return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
}

cg::Rect TextField::textRectForBounds(const cg::Rect& b) const {
    double left = b.minX() + insetX();
    double right = b.maxX() - insetX();
    // The larger of inset and view edge wins; they are not added. With a 7-point inset and a
    // 20-point view the text starts at 20.
    if (leftView_ && shows(leftViewMode_)) left = std::max(left, leftViewRectForBounds(b).maxX());
    if (rightView_ && shows(rightViewMode_)) {
        right = std::min(right, rightViewRectForBounds(b).minX());
    } else if (isClearButtonVisible()) {
        // Leaves a 2-point gap before the button. A rounded field 200 wide has text from 7 to 173
        // while the button shows.
        right = std::min(right, clearButtonRectForBounds(b).minX() - 2);
    }
    // In a field too narrow for its accessories the width becomes 0 instead of negative;
    // effectiveFont then leaves the font unfitted.
    return {left, b.minY(), std::max(0.0, right - left), b.height()};
}

cg::Rect TextField::placeholderRectForBounds(const cg::Rect& bounds) const {
    return textRectForBounds(bounds);
}

cg::Rect TextField::editingRectForBounds(const cg::Rect& bounds) const {
    return textRectForBounds(bounds);
}

cg::Size TextField::sizeThatFits(cg::Size size) const {
    (void)size;
    // Measures with font_, not the fitted font, whose size depends on the present bounds. The
    // wider of text and placeholder counts, so the size holds for both.
    double w = std::max(sizeWithFont(displayedText(), font_).width, sizeWithFont(placeholder_, font_).width);
    w += 2 * insetX();
    // Space is reserved whenever the button could appear, not only while it shows, so the size
    // does not jump when editing starts or text is typed.
    if (clearButtonMode_ != TextFieldViewMode::Never) w += kClearButtonSize + kClearButtonMargin + 2;
    double h = font_.lineHeight();
    if (borderStyle_ == TextBorderStyle::RoundedRect) h += 12;
    if (borderStyle_ == TextBorderStyle::Line || borderStyle_ == TextBorderStyle::Bezel) h += 8;
    return {std::ceil(w), std::ceil(h)};
}

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    auto place = [&](const std::shared_ptr<View>& v, TextFieldViewMode mode, const cg::Rect& r) {
        if (!v) return;
        // Side views are added on their first layout, and again if something else has taken them
        // out. They are hidden rather than removed when their mode does not apply.
        if (v->superview().get() != this) addSubview(v);
        v->setFrame(r);
        v->setHidden(!shows(mode));
    };
    place(leftView_, leftViewMode_, leftViewRectForBounds(bounds()));
    place(rightView_, rightViewMode_, rightViewRectForBounds(bounds()));
}

// Picks the character boundary nearest to x by measuring each prefix. With boundaries at 0, 10 and
// 20, an offset of 14 gives the one at 10; on a tie the earlier boundary stays.
std::size_t TextField::indexAtX(double x, const cg::Rect& textRect) const {
    const Font f = effectiveFont();
    const std::string shown = displayedText();
    double best = std::fabs(x - textRect.minX());
    std::size_t bestIndex = 0;
    std::size_t shownByte = 0;
    auto shownEnds = characterEnds(shown);
    auto ends = characterEnds(text_);
    // The two lists run in step, as a secure field shows one bullet per character. Widths come
    // from the shown text, but the index returned belongs to text_.
    for (std::size_t i = 0; i < ends.size() && i < shownEnds.size(); ++i) {
        shownByte = shownEnds[i].first;
        double w = sizeWithFont(std::string_view(shown).substr(0, shownByte), f).width;
        double d = std::fabs(x - (textRect.minX() + w));
        if (d < best) {
            best = d;
            bestIndex = ends[i].second;
        }
    }
    return bestIndex;
}

// ---------------------------------------------------------------- drawing

void TextField::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    const cg::Rect b = borderRectForBounds(bounds());
    context.save();
    switch (borderStyle_) {
        case TextBorderStyle::RoundedRect:
            context.setFillColor(Color::systemBackground());
            // Half a point of inset keeps a one-point stroke, which is centred on its path, inside
            // the bounds.
            context.addRoundedRect(b.insetBy(0.5, 0.5), 5);
            context.fillPath();
            context.setStrokeColor(Color::rgba(0.78, 0.78, 0.8, 1));
            context.setLineWidth(1);
            context.addRoundedRect(b.insetBy(0.5, 0.5), 5);
            context.strokePath();
            break;
        case TextBorderStyle::Line:
            context.setStrokeColor(Color::black());
            context.strokeRect(b.insetBy(0.5, 0.5), 1);
            break;
        case TextBorderStyle::Bezel:
            context.setStrokeColor(Color::gray());
            context.strokeRect(b.insetBy(0.5, 0.5), 1);
            context.setStrokeColor(Color::darkGray());
            context.strokeLineSegments({{b.minX(), b.minY() + 1}, {b.maxX(), b.minY() + 1}});
            break;
        case TextBorderStyle::None:
            break;
    }
    if (borderStyle_ != TextBorderStyle::RoundedRect) {
        // A disabled field without an image of its own falls back to the ordinary background. The
        // rounded style draws neither.
        ImagePtr bg = !isEnabled() && disabledBackground_ ? disabledBackground_ : background_;
        if (bg) bg->draw(context, b);
    }
    context.restore();

    const cg::Rect textRect = editing_ ? editingRectForBounds(bounds()) : textRectForBounds(bounds());
    if (text_.empty()) {
        drawPlaceholderInRect(context, placeholderRectForBounds(bounds()));
    }
    // Runs for empty text too, since it also draws the caret.
    drawTextInRect(context, textRect);

    if (isClearButtonVisible()) {
        cg::Rect c = clearButtonRectForBounds(bounds());
        context.save();
        context.setFillColor(Color::rgba(0.7, 0.7, 0.72, 1));
        context.fillEllipseInRect(c);
        context.setStrokeColor(Color::white());
        context.setLineWidth(1.5);
        // The cross reaches 22% of the width from the centre, about 4.2 points for a 19-point
        // button. The points below are taken in pairs, one per diagonal.
        const double a = c.width() * 0.22;
        context.strokeLineSegments({{c.midX() - a, c.midY() - a},
                                    {c.midX() + a, c.midY() + a},
                                    {c.midX() - a, c.midY() + a},
                                    {c.midX() + a, c.midY() - a}});
        context.restore();
    }
}

void TextField::drawPlaceholderInRect(cg::Context& context, const cg::Rect& rect) {
    if (placeholder_.empty()) return;
    TextAttributes a(font_, placeholderColor_.value_or(Color::placeholderText()));
    a.alignment = alignment_;
    a.lineBreakMode = LineBreakMode::TruncatingTail;
    a.maximumNumberOfLines = 1;
    const double h = font_.lineHeight();
    drawText(context, placeholder_, cg::Rect{rect.minX(), rect.midY() - h / 2, rect.width(), h}, a);
}

void TextField::drawTextInRect(cg::Context& context, const cg::Rect& rect) {
    const Font f = effectiveFont();
    const double h = f.lineHeight();
    double y = rect.midY() - h / 2;
    switch (contentVerticalAlignment()) {
        case ControlContentVerticalAlignment::Top:
            y = rect.minY();
            break;
        case ControlContentVerticalAlignment::Bottom:
            y = rect.maxY() - h;
            break;
        default:
            break;
    }
    const std::string shown = displayedText();
    const double width = sizeWithFont(shown, f).width;
    double x = rect.minX();
    if (editing_ && width > rect.width()) {
        // For text 250 wide in a rectangle from 10 to 110, x becomes -140 and the clip cuts off
        // the start.
        x = rect.maxX() - width;  // the end (where typing goes) stays in sight
    } else if (alignment_ == TextAlignment::Center) {
        x = rect.midX() - width / 2;
    } else if (alignment_ == TextAlignment::Right) {
        x = rect.maxX() - width;
    }
    context.save();
    // Clipping hides overflowing text at the sides, while 2 extra points above and below leave
    // room for glyphs that reach past the rectangle.
    context.clipToRect(rect.insetBy(0, -2));
    if (!shown.empty()) {
        Color color = textColor_;
        // Scales the colour's own alpha, so a text colour that is already translucent becomes
        // fainter still.
        if (!isEnabled()) color = color.withAlphaComponent(color.alphaComponent() * 0.44);
        TextAttributes a(f, color);
        drawText(context, shown, cg::Point{x, y}, a);
    }
    if (editing_ && isFirstResponder()) {
        auto prefixWidth = [&](std::size_t index) {
            std::string prefix = ns::substringToIndex(text_, index);
            // The prefix is cut from the real text, because the selection counts its units, and
            // only then turned into bullets; otherwise the caret would not line up with what is
            // shown.
            if (traits_.secureTextEntry) prefix = bulletsFor(prefix);
            return sizeWithFont(prefix, f).width;
        };
        double x0 = x + prefixWidth(selection_.location);
        if (selection_.length == 0) {
            context.setFillColor(tintColor());
            context.fillRect({x0, y + 1, 2, h - 2});
        } else {
            double x1 = x + prefixWidth(selection_.location + selection_.length);
            // The highlight is painted over the text, so it has to be translucent.
            context.setFillColor(tintColor().withAlphaComponent(0.25));
            context.fillRect({x0, y, x1 - x0, h});
        }
    }
    context.restore();
}

}  // namespace ui
