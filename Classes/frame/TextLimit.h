#pragma once
// TextLimit: the input limit of the editors' text fields and text views, counted in UTF-16
// units. An edit replaces a range of the current text with the typed or pasted text:
// - it is accepted as it is when the new text is shorter than the current one (even above the
//   limit) or not longer than the limit;
// - otherwise it is refused, and the inserted text is cut to what still fits (never inside a
//   surrogate pair, so no lone surrogate is ever made); when that gives a text that fits and
//   differs from the current one, the field takes it instead. Typing into a full field thus
//   changes nothing and a long paste goes in as far as it fits.
//
// Stateless; the field and view helpers run on the main thread, as the fields' delegates do.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/NSString.h"

namespace ui {
class TextField;
class TextView;
}  // namespace ui

struct TextLimit {
    struct Edit {
        // The edit goes through as typed.
        bool accept = true;
        // When refused: the text to put into the field instead, if any.
        std::optional<std::string> replacedText;
    };

    // The decision for replacing `range` (UTF-16 units, clamped to the text) of `text` with
    // `replacement` under `limit` UTF-16 units.
    static Edit limitEdit(const std::string& text, ns::Range range, const std::string& replacement,
                          std::size_t limit);

    // For the delegates' should-change calls: decides, puts the cut text into the field or view
    // when there is one, and answers whether the edit may go through as typed.
    static bool shouldChange(ui::TextField& field, ns::Range range, const std::string& replacement,
                             std::size_t limit);
    static bool shouldChange(ui::TextView& view, ns::Range range, const std::string& replacement,
                             std::size_t limit);

    // For limits applied after a change: the text's first `limit` UTF-16 units, one fewer when
    // the cut would fall inside a surrogate pair; the text itself when it fits.
    static std::string prefix(const std::string& text, std::size_t limit);
};
