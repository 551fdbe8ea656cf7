/*
 * Maps ranges counted in UTF-16 units onto UTF-8 strings, finds how far one backspace reaches, and
 * runs the pasteboard edit commands for a text input. Replacing clamps first and converts to byte
 * offsets only afterwards, so out-of-range input is cut rather than rejected. The edit commands
 * change no text themselves: they call back through the target, which decides how the edit is
 * applied. No state is kept between calls.
 */
#include "platform/uikit/controls/TextEditing.h"

#include <algorithm>

#include "platform/uikit/Pasteboard.h"

namespace ui {
namespace {

bool isHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

constexpr char32_t kZeroWidthJoiner = 0x200D;

// Marks that belong to the character before them.
bool isExtender(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x3099 || c == 0x309A ||
           (c >= 0xE0020 && c <= 0xE007F);
}

bool isRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// The code point ending at `end` of u (end > 0) and its length in units.
std::size_t codePointBefore(const std::u16string& u, std::size_t end, char32_t& cp) {
    char16_t last = u[end - 1];
    if (isLow(last) && end >= 2 && isHigh(u[end - 2])) {
        // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        cp = 0x10000 + ((static_cast<char32_t>(u[end - 2]) - 0xD800) << 10) + (last - 0xDC00);
        return 2;
    }
    // An unpaired surrogate counts as a character of its own, so the backward walk always
    // advances.
    cp = last;
    return 1;
}

}  // namespace

ns::Range clampedRange(std::string_view text, ns::Range range) {
    const std::size_t len = ns::utf16Length(text);
    std::size_t loc = range.location == ns::kNotFound ? len : std::min(range.location, len);
    // Comparing with len - loc avoids adding location and length, which could overflow. For five
    // units, {3, 10} becomes {3, 2}.
    std::size_t n = std::min(range.length, len - loc);
    return {loc, n};
}

std::string replacingRange(std::string_view text, ns::Range range, std::string_view replacement) {
    ns::Range r = clampedRange(text, range);
    std::size_t a = ns::utf8OffsetOfIndex(text, r.location);
    std::size_t b = ns::utf8OffsetOfIndex(text, r.location + r.length);
    std::string out(text.substr(0, a));
    out.append(replacement);
    out.append(text.substr(b));
    return out;
}

ns::Range rangeOfCharacterBefore(std::string_view text, std::size_t index) {
    const std::u16string u = ns::toUtf16(text);
    std::size_t end = std::min(index, u.size());
    if (end == 0) return {0, 0};
    std::size_t start = end;
    char32_t cp = 0;
    // Marks first, then the base they sit on.
    while (start > 0) {
        start -= codePointBefore(u, start, cp);
        if (!isExtender(cp) && cp != kZeroWidthJoiner) break;
    }
    // Joined emoji and flag pairs.
    while (start > 0) {
        char32_t before = 0;
        std::size_t n = codePointBefore(u, start, before);
        // The joiner needs something before it to join. For two 2-unit emoji around a joiner,
        // start goes 5, 3, 2, 0 and the range is {0, 5}.
        if (before == kZeroWidthJoiner && start > n) {
            start -= n;
            while (start > 0) {
                start -= codePointBefore(u, start, cp);
                if (!isExtender(cp)) break;
            }
            continue;
        }
        // A flag is two indicators, four units in all; resetting cp keeps a third one from joining
        // them.
        if (isRegionalIndicator(cp) && isRegionalIndicator(before)) {
            start -= n;
            cp = 0;  // a pair is complete
            continue;
        }
        break;
    }
    return {start, end - start};
}

std::string bulletsFor(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Continuation bytes have the form 10xxxxxx, so only the first byte of each code point
        // yields a bullet.
        if ((c & 0xC0) != 0x80) out += "\u2022";
    }
    return out;
}

bool performPasteboardEditAction(const std::string& action, std::string_view text, ns::Range selection,
                                 const EditActionTarget& target) {
    if (action == "paste:") {
        auto pasted = Pasteboard::general().string();
        if (!pasted) return false;
        target.paste(*pasted);
        return true;
    }
    if (action == "copy:" || action == "cut:") {
        // The copy is made before the erase, while the selection still refers to the unchanged
        // text.
        Pasteboard::general().setString(ns::substringWithRange(text, selection));
        if (action == "cut:") target.erase(selection);
        return true;
    }
    if (action == "selectAll:") {
        target.select({0, ns::utf16Length(text)});
        return true;
    }
    return false;
}

}  // namespace ui
