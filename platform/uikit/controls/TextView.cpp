#include "platform/uikit/controls/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/TextEditing.h"

namespace ui {
namespace {

void post(const char* name, const TextView* view) {
    ns::NotificationCenter::defaultCenter().post(name, static_cast<const void*>(view));
}

TextView::URLOpener& urlOpener() {
    static TextView::URLOpener opener = nullptr;
    return opener;
}

}  // namespace

TextView::TextView() : TextView(cg::Rect{}) {}

TextView::TextView(const cg::Rect& frame) : View(frame) {
    setBackgroundColor(Color::systemBackground());
    setClipsToBounds(true);
}

TextView::~TextView() = default;

// ---------------------------------------------------------------- content

void TextView::setText(const std::string& text) {
    text_ = text;
    links_.reset();
    selection_ = {ns::utf16Length(text_), 0};
    setNeedsDisplay();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void TextView::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextView::setMaximumNumberOfLines(int lines) {
    maximumNumberOfLines_ = std::max(0, lines);
    setNeedsDisplay();
}

void TextView::setTextContainerInset(const EdgeInsets& insets) {
    textContainerInset_ = insets;
    setNeedsDisplay();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable && editing_) resignFirstResponder();
}

TextAttributes TextView::attributes() const {
    TextAttributes a(font_, textColor_);
    a.alignment = alignment_;
    a.lineBreakMode = LineBreakMode::WordWrapping;
    a.maximumNumberOfLines = maximumNumberOfLines_;
    return a;
}

double TextView::textWidth() const {
    return std::max(0.0, bounds().width() - textContainerInset_.left - textContainerInset_.right -
                             2 * kLineFragmentPadding);
}

// ---------------------------------------------------------------- scrolling

cg::Size TextView::contentSize() const {
    double h = font_.lineHeight();
    if (!text_.empty()) {
        h = boundingRect(text_, {textWidth(), 0}, StringDrawingUsesLineFragmentOrigin, attributes()).height();
    }
    return {bounds().width(), std::ceil(h + textContainerInset_.top + textContainerInset_.bottom)};
}

double TextView::maxOffsetY() const {
    return std::max(-contentInset_.top, contentSize().height + contentInset_.bottom - bounds().height());
}

void TextView::setContentOffset(cg::Point offset, bool animated) {
    (void)animated;
    if (contentOffset_ == offset) return;
    contentOffset_ = offset;
    setNeedsDisplay();
}

void TextView::setContentInset(const EdgeInsets& insets) {
    contentInset_ = insets;
    setNeedsDisplay();
}

void TextView::scrollRectToVisible(const cg::Rect& rect, bool animated) {
    cg::Point o = contentOffset_;
    const double h = bounds().height();
    if (rect.maxY() > o.y + h) o.y = rect.maxY() - h;
    if (rect.minY() < o.y) o.y = rect.minY();
    o.y = std::clamp(o.y, -contentInset_.top, maxOffsetY());
    setContentOffset(o, animated);
}

// ---------------------------------------------------------------- editing

void TextView::setSelectedRange(ns::Range range) {
    ns::Range r = clampedRange(text_, range);
    if (r == selection_) return;
    selection_ = r;
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

cg::Rect TextView::caretRectForPosition(std::size_t index) const {
    const double lineHeight = font_.lineHeight();
    const double w = textWidth();
    // Placed in the layout of the whole text: a prefix alone may wrap elsewhere (a long word
    // that moved to the next line fits on the line before once its end is cut off).
    const std::size_t byte = ns::substringToIndex(text_, index).size();
    const CaretPosition at = caretPosition(text_, w, attributes(), byte);
    const double left = textContainerInset_.left + kLineFragmentPadding;
    return {left + std::min(w, at.x) - contentOffset_.x,
            textContainerInset_.top + at.line * lineHeight - contentOffset_.y, 2, lineHeight};
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    Keyboard::FocusChange focus;
    auto keep = weak_from_this().lock();
    if (editable_) {
        if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    }
    if (!View::becomeFirstResponder()) return false;
    if (!editable_) return true;
    editing_ = true;
    selection_ = {ns::utf16Length(text_), 0};
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    post(TextViewTextDidBeginEditingNotification, this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return View::resignFirstResponder();
    auto keep = weak_from_this().lock();
    if (editing_) {
        if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    }
    if (!View::resignFirstResponder()) return false;
    finishEditing();
    Keyboard::inputDidResign(*this);
    return true;
}

void TextView::finishEditing() {
    bool was = editing_;
    editing_ = false;
    setNeedsDisplay();
    if (was) {
        if (auto d = delegate()) d->textViewDidEndEditing(*this);
        post(TextViewTextDidEndEditingNotification, this);
    }
}

void TextView::willMoveToWindow(View* newWindow) {
    View::willMoveToWindow(newWindow);
    if (newWindow == nullptr && isFirstResponder()) {
        auto keep = weak_from_this().lock();
        Responder::resignFirstResponder();
        finishEditing();
        Keyboard::inputDidResign(*this);
    }
}

bool TextView::canPerformAction(const std::string& action, Responder* sender) const {
    (void)sender;
    if (action == "paste:") return editing_ && Pasteboard::general().hasStrings();
    if (action == "copy:") return selection_.length > 0 && selectable_;
    if (action == "cut:") return selection_.length > 0 && editing_;
    if (action == "select:" || action == "selectAll:") return selectable_ && !text_.empty();
    return false;
}

bool TextView::performEditAction(const std::string& action) {
    if (!canPerformAction(action, nullptr)) return false;
    return performPasteboardEditAction(action, text_, selection_,
                                       {[this](const std::string& text) { pasteText(text); },
                                        [this](ns::Range range) { userEdit(range, ""); },
                                        [this](ns::Range range) { setSelectedRange(range); }});
}

// ---------------------------------------------------------------- links

void TextView::setDataDetectorTypes(unsigned types) {
    if (types == dataDetectorTypes_) return;
    dataDetectorTypes_ = types;
    links_.reset();
}

const std::vector<ns::DataDetectorMatch>& TextView::detectedLinks() const {
    if (!links_) {
        constexpr unsigned detectable =
            DataDetectorTypes::PhoneNumber | DataDetectorTypes::Link | DataDetectorTypes::Address;
        links_ = ns::DataDetector::matches(text_, dataDetectorTypes_ & detectable);
    }
    return *links_;
}

std::vector<cg::Rect> TextView::rectsForRange(ns::Range range) const {
    const cg::Rect first = caretRectForPosition(range.location);
    const cg::Rect last = caretRectForPosition(range.end());
    const double lineHeight = first.height();
    const double left = textContainerInset_.left + kLineFragmentPadding - contentOffset_.x;
    const double right = left + textWidth();
    if (std::abs(first.minY() - last.minY()) < 0.5) {
        return {cg::Rect(first.minX(), first.minY(), std::max(0.0, last.minX() - first.minX()), lineHeight)};
    }
    // Wrapped: the rest of the first line, the lines between, the start of the last.
    const double width = textWidth();
    const std::size_t byte = ns::substringToIndex(text_, range.location).size();
    const double firstLineEnd = left + std::min(width, caretPosition(text_, width, attributes(), byte).lineWidth);
    std::vector<cg::Rect> rects{
        cg::Rect(first.minX(), first.minY(), std::max(0.0, firstLineEnd - first.minX()), lineHeight)};
    if (last.minY() > first.minY() + lineHeight)
        rects.emplace_back(left, first.minY() + lineHeight, right - left,
                           last.minY() - first.minY() - lineHeight);
    rects.emplace_back(left, last.minY(), std::max(0.0, last.minX() - left), lineHeight);
    return rects;
}

std::optional<ns::DataDetectorMatch> TextView::linkAtPoint(cg::Point point) const {
    for (const auto& link : detectedLinks()) {
        for (const auto& r : rectsForRange(link.range)) {
            if (point.x >= r.minX() && point.x < r.maxX() && point.y >= r.minY() && point.y < r.maxY())
                return link;
        }
    }
    return std::nullopt;
}

bool TextView::handleTapAt(cg::Point point) {
    if (editable_ || !selectable_ || dataDetectorTypes_ == DataDetectorTypes::None) return false;
    auto link = linkAtPoint(point);
    if (!link) return false;
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->textViewShouldInteractWithURL(*this, link->url, link->range))
        return true;
    if (auto opener = urlOpener()) opener(link->url);
    return true;
}

void TextView::setURLOpener(URLOpener opener) {
    urlOpener() = opener;
}

bool TextView::userEdit(ns::Range range, const std::string& replacement) {
    if (!editing_) return false;
    auto keep = weak_from_this().lock();
    ns::Range r = clampedRange(text_, range);
    if (auto d = delegate(); d && !d->textViewShouldChangeTextInRange(*this, r, replacement)) return false;
    text_ = replacingRange(text_, r, replacement);
    links_.reset();
    selection_ = {r.location + ns::utf16Length(replacement), 0};
    setNeedsDisplay();
    if (scrollEnabled_) {
        cg::Rect caret = caretRectForPosition(selection_.location);
        scrollRectToVisible(caret.offsetBy(contentOffset_.x, contentOffset_.y));
    }
    if (auto d = delegate()) d->textViewDidChange(*this);
    post(TextViewTextDidChangeNotification, this);
    return true;
}

void TextView::insertText(const std::string& text) {
    if (text.empty()) return;
    userEdit(selection_, text);
}

void TextView::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    ns::Range r = selection_;
    if (r.length == 0) {
        if (r.location == 0) return;
        r = rangeOfCharacterBefore(text_, r.location);
    }
    userEdit(r, "");
}

void TextView::touchesEnded(const TouchSet& touches, Event* event) {
    (void)event;
    if (!editable_ && touches.size() == 1 && handleTapAt(touches.front()->locationInView(this))) return;
    if (editable_ && !isFirstResponder()) becomeFirstResponder();
}

cg::Size TextView::sizeThatFits(cg::Size size) const {
    double width = size.width > 0 ? size.width : bounds().width();
    double inner = std::max(
        0.0, width - textContainerInset_.left - textContainerInset_.right - 2 * kLineFragmentPadding);
    double h = font_.lineHeight();
    if (!text_.empty())
        h = boundingRect(text_, {inner, 0}, StringDrawingUsesLineFragmentOrigin, attributes()).height();
    return {width, std::ceil(h + textContainerInset_.top + textContainerInset_.bottom)};
}

void TextView::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    const double left = textContainerInset_.left + kLineFragmentPadding - contentOffset_.x;
    const double top = textContainerInset_.top - contentOffset_.y;
    if (!text_.empty()) {
        double h = contentSize().height;
        drawText(context, text_, cg::Rect{left, top, textWidth(), h}, attributes());
    }
    if (!editable_ && dataDetectorTypes_ != DataDetectorTypes::None) {
        // Detected links are underlined in the tint colour.
        context.save();
        context.setFillColor(tintColor());
        for (const auto& link : detectedLinks()) {
            for (const auto& r : rectsForRange(link.range))
                context.fillRect({r.minX(), r.maxY() - 2, r.width(), 1});
        }
        context.restore();
    }
    if (editing_ && isFirstResponder() && selection_.length == 0) {
        context.save();
        context.setFillColor(tintColor());
        context.fillRect(caretRectForPosition(selection_.location));
        context.restore();
    }
}

}  // namespace ui
