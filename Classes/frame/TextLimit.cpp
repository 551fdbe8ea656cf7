/*
 * Holds text fields and text views to a maximum length, counted in UTF-16 units. limitEdit works
 * out the outcome of an edit without touching a control; the shouldChange overloads apply it, and
 * prefix cuts finished text by the same rule.
 */
#include "Classes/frame/TextLimit.h"

#include <algorithm>

#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

TextLimit::Edit TextLimit::limitEdit(const std::string& text, ns::Range range, const std::string& replacement,
                                     std::size_t limit) {
    const std::u16string current = ns::toUtf16(text);
    std::u16string inserted = ns::toUtf16(replacement);
    range.location = std::min(range.location, current.size());
    // Clamped after location, so the unsigned subtraction can't wrap.
    range.length = std::min(range.length, current.size() - range.location);
    const std::size_t kept = current.size() - range.length;
    const std::size_t length = kept + inserted.size();
    // An edit that shortens the text passes even if the result is still over the limit, so
    // overlong text can be deleted step by step.
    if (length < current.size() || length <= limit) return {true, std::nullopt};

    // Too long: keep the part of the inserted text that still fits, never half of a pair.
    const std::size_t over = length - limit;
    // With limit 10, 8 units kept and 5 inserted, over is 3 and 2 units stay.
    inserted.resize(inserted.size() > over ? inserted.size() - over : 0);
    while (!inserted.empty() && (kept + inserted.size() > limit || isHighSurrogate(inserted.back())))
        inserted.pop_back();
    if (kept + inserted.size() > limit) return {false, std::nullopt};
    std::u16string result = current;
    result.replace(range.location, range.length, inserted);
    if (result == current) return {false, std::nullopt};
    return {false, ns::fromUtf16(result)};
}

bool TextLimit::shouldChange(ui::TextField& field, ns::Range range, const std::string& replacement,
                             std::size_t limit) {
    const Edit edit = limitEdit(field.text(), range, replacement, limit);
    // The control gets the trimmed text here, and the false returned keeps the original edit from
    // being applied too.
    if (edit.replacedText) field.setText(*edit.replacedText);
    return edit.accept;
}

bool TextLimit::shouldChange(ui::TextView& view, ns::Range range, const std::string& replacement,
                             std::size_t limit) {
    const Edit edit = limitEdit(view.text(), range, replacement, limit);
    if (edit.replacedText) view.setText(*edit.replacedText);
    return edit.accept;
}

std::string TextLimit::prefix(const std::string& text, std::size_t limit) {
    std::u16string units = ns::toUtf16(text);
    if (units.size() <= limit) return text;
    units.resize(limit);
    // A cut between the halves of a pair drops the first half, leaving limit - 1 units.
    if (!units.empty() && isHighSurrogate(units.back())) units.pop_back();
    return ns::fromUtf16(units);
}
