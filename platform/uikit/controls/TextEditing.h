#pragma once
// Edits of UTF-8 text addressed in UTF-16 units, as the platform's text inputs address them:
// replacing a range, and finding what one backspace removes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/NSString.h"

namespace ui {

// The range cut to the text's length (a location past the end becomes the end).
ns::Range clampedRange(std::string_view text, ns::Range range);
// The text with the (clamped) range replaced.
std::string replacingRange(std::string_view text, ns::Range range, std::string_view replacement);
// The range one backspace before `index` removes: the whole character, a surrogate pair, a
// base with its combining marks and variation selectors, an emoji joined by zero-width
// joiners, a pair of regional indicators. Empty at index 0.
ns::Range rangeOfCharacterBefore(std::string_view text, std::size_t index);
// The text shown for secure entry: one bullet per character.
std::string bulletsFor(std::string_view text);

// How a text input carries out the edit menu's actions through the general pasteboard.
struct EditActionTarget {
    std::function<void(const std::string&)> paste;  // inserts text at the selection
    std::function<void(ns::Range)> erase;           // removes a range as a user edit
    std::function<void(ns::Range)> select;          // selects a range
};
// Runs "paste:", "copy:", "cut:" or "selectAll:" on `text` with its `selection`; the caller has
// already checked that the action is allowed. False for other actions and for a paste with no
// string on the pasteboard.
bool performPasteboardEditAction(const std::string& action, std::string_view text, ns::Range selection,
                                 const EditActionTarget& target);

}  // namespace ui
