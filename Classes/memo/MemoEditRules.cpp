/*
 * Works out the results of edits to memo text without touching any control. Each function turns
 * the UTF-8 text into UTF-16 units, clamps the given range, cuts or joins there and converts back.
 * The name limit is checked against the completed name, so the extension counts even while the
 * field does not show it.
 */
#include "Classes/memo/MemoEditRules.h"

#include <algorithm>

#include "CloudServiceSDK/CloudService/PathFileNames.h"
#include "platform/foundation/DateFormatter.h"

namespace memo {

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The first `count` units of the text, one fewer when that would split a pair.
std::u16string prefixUnits(const std::u16string& text, std::size_t count) {
    count = std::min(count, text.size());
    // The check applies only to a cut inside the text: a high half as the last unit kept would
    // lose its low half, so it is dropped too.
    if (count > 0 && count < text.size() && isHighSurrogate(text[count - 1])) --count;
    return text.substr(0, count);
}

// The range clamped to a text of `size` units.
std::pair<std::size_t, std::size_t> clamp(ns::Range range, std::size_t size) {
    // A range that was not found counts as an empty one at the end of the text, so an insertion
    // appends.
    const std::size_t start = range.found() ? std::min(range.location, size) : size;
    // The length is limited to what is left before it is added, so a huge length cannot wrap
    // around. Size 5 with location 3 and length 10 gives 3 to 5.
    const std::size_t end = std::min(size, start + std::min(range.length, size - start));
    return {start, end};
}

}  // namespace

std::string replacingRange(const std::string& text, ns::Range range, const std::string& replacement) {
    const std::u16string units = ns::toUtf16(text);
    const auto [start, end] = clamp(range, units.size());
    return ns::fromUtf16(units.substr(0, start) + ns::toUtf16(replacement) + units.substr(end));
}

bool acceptsWholeEdit(const std::string& text, ns::Range range, const std::string& replacement, std::size_t limit) {
    const std::size_t before = ns::utf16Length(text);
    const std::size_t after = ns::utf16Length(replacingRange(text, range, replacement));
    // The first test lets a text already over the limit be cut down step by step; an edit that
    // keeps such a text at the same length is refused.
    return after < before || after <= limit;
}

std::string completedMemoName(const std::string& name) {
    return PathFileNames::makeSureFileNameDisplayName(name, std::string(kMemoExtension)).value_or(name);
}

NameEdit limitMemoNameEdit(const std::string& text, ns::Range range, const std::string& replacement) {
    const std::u16string current = ns::toUtf16(text);
    const auto [start, end] = clamp(range, current.size());
    const std::u16string head = current.substr(0, start);
    const std::u16string tail = current.substr(end);
    std::u16string inserted = ns::toUtf16(replacement);
    const std::size_t editedLength = head.size() + inserted.size() + tail.size();
    // An empty NameEdit means accepted with nothing to replace.
    if (editedLength < current.size()) return {};
    const auto completedLength = [&](const std::u16string& piece) {
        return ns::utf16Length(completedMemoName(ns::fromUtf16(head + piece + tail)));
    };
    if (completedLength(inserted) <= kMemoNameLimit) return {};

    // One cut removes what is over the limit without the extension; the loop then goes unit by
    // unit, as completing may or may not add to the name. Inserting 20 units into a 190-unit name
    // without extension: 10 over, cut to 10, then down to 6, so that 196 and ".txt" make 200.
    const std::size_t over = editedLength > kMemoNameLimit ? editedLength - kMemoNameLimit : 0;
    inserted = prefixUnits(inserted, inserted.size() > over ? inserted.size() - over : 0);
    while (!inserted.empty() && completedLength(inserted) > kMemoNameLimit)
        inserted = prefixUnits(inserted, inserted.size() - 1);
    NameEdit edit;
    edit.accept = false;
    const std::string name = ns::fromUtf16(head + inserted + tail);
    // When nothing of the insertion fits and no text was selected, the name is unchanged and the
    // field is left alone.
    if (name != text) edit.replacedName = name;
    return edit;
}

std::string insertingBeforeSelection(const std::string& text, ns::Range selection, const std::string& inserted,
                                     std::size_t& caret) {
    const std::u16string units = ns::toUtf16(text);
    const auto [start, end] = clamp(selection, units.size());
    (void)end;
    const std::u16string piece = ns::toUtf16(inserted);
    // Only the start of the selection is used. "abcd" with "bc" selected and "X" inserted gives
    // "aXbcd" and caret 2.
    caret = start + piece.size();
    return ns::fromUtf16(units.substr(0, start) + piece + units.substr(start));
}

std::string memoDateTimeText(ns::Date date) {
    // The user's locale and time zone.
    ns::DateFormatter formatter("yyyy-MM-dd HH:mm:ss", "", "");
    return formatter.format(date);
}

std::string memoInsertedDate(ns::Date date) {
    // From "2024-05-06 07:08:09" this keeps "2024-05-06 " with its blank, and memoInsertedTime
    // takes the "07:08:09" that follows.
    return ns::fromUtf16(prefixUnits(ns::toUtf16(memoDateTimeText(date)), 11));
}

std::string memoInsertedTime(ns::Date date) {
    const std::u16string units = ns::toUtf16(memoDateTimeText(date));
    // The size check comes first because substr throws when it starts past the end.
    return units.size() > 11 ? ns::fromUtf16(units.substr(11, 8)) : std::string();
}

}  // namespace memo
