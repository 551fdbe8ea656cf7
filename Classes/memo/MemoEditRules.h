#pragma once
// The text rules of the memo editors: the limits of the body and of the file-name field, the
// insertion in front of the selection, and the date and time texts the insert bar puts in.
// Every length and range is in UTF-16 units; no cut ever splits a surrogate pair (it stops
// before the pair).
//
// Stateless; any thread.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/NSString.h"
#include "platform/foundation/Value.h"

namespace memo {

// The body's limit and the file name's.
inline constexpr std::size_t kMemoBodyLimit = 100'000;
inline constexpr std::size_t kMemoNameLimit = 200;
inline constexpr const char* kMemoExtension = "txt";

// `text` with `range` (clamped to it) replaced by `replacement`.
std::string replacingRange(const std::string& text, ns::Range range, const std::string& replacement);

// An edit that makes the text shorter is always accepted; any other only when the result has at
// most `limit` units (a paste that would pass it is refused whole).
bool acceptsWholeEdit(const std::string& text, ns::Range range, const std::string& replacement, std::size_t limit);

// The file-name field: an edit that shortens the name, or whose result completed with ".txt"
// has at most 200 units, goes through. Otherwise it is refused, and the inserted text, cut until
// the completed name fits, gives the name the field takes instead (when it differs from the
// current one).
struct NameEdit {
    bool accept = true;
    std::optional<std::string> replacedName;
};
NameEdit limitMemoNameEdit(const std::string& text, ns::Range range, const std::string& replacement);

// The name completed with ".txt" unless it already ends in it (case ignored).
std::string completedMemoName(const std::string& name);

// Inserts `inserted` in front of the selection (a selected text stays); `caret` gets the place
// right after the inserted text.
std::string insertingBeforeSelection(const std::string& text, ns::Range selection, const std::string& inserted,
                                     std::size_t& caret);

// "yyyy-MM-dd HH:mm:ss" of the date in the current locale and time zone, and its two parts the
// insert bar uses: the date with the blank after it (11 units) and the time (8 units).
std::string memoDateTimeText(ns::Date date);
std::string memoInsertedDate(ns::Date date);
std::string memoInsertedTime(ns::Date date);

}  // namespace memo
