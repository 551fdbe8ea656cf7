#pragma once
// The orders, filters and row texts of the binder tab and the memo lists, apart from their
// screens.
//
// Orders are stable (KeyedSort): entries that compare as equal keep the listing's order, and an
// entry whose change time does not parse goes after every dated one. Names are compared with the
// collation of the user's language; the binder filter is a plain substring test (case and
// diacritics matter); the memo search's title test lower-cases both sides with Unicode case
// mapping. An empty search text matches nothing.
//
// Stateless; any thread (the name map is read from the configuration when a key is built).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class fileInformation;

namespace memo {

using Records = std::vector<std::shared_ptr<fileInformation>>;

// The binder orders of the data manager's binderSortType.
inline constexpr std::int64_t kBinderSortNameUp = 0;
inline constexpr std::int64_t kBinderSortNameDown = 1;
inline constexpr std::int64_t kBinderSortNewest = 7;
// The contexts of binderSortCompare: 0 always newest first (the header's default binder), 1 the
// user's sort type (the rows).
inline constexpr int kBinderSortContextNewest = 0;
inline constexpr int kBinderSortContextUser = 1;

// What binderSortCompare reads of a binder: its shown name (with the configuration's name map)
// and its change time.
struct BinderSortKey {
    std::string shownName;
    std::optional<ns::Date> lastModified;
};
BinderSortKey binderSortKey(const fileInformation& binder);

// < 0 when `a` goes first. Context 1 with sort type 0: names ascending; with 1: descending;
// every other case: the later change time first. Undated after dated; two undated are equal.
int binderSortCompare(const BinderSortKey& a, const BinderSortKey& b, int context, std::int64_t sortType);
// Sorts the binders stably by binderSortCompare.
void sortBinders(Records& binders, int context, std::int64_t sortType);

// < 0 when `a` goes first: the later change time first, undated after dated.
int memoLastModifiedCompare(const std::optional<ns::Date>& a, const std::optional<ns::Date>& b);
// Sorts the memos stably by memoLastModifiedCompare of their parsed lastModifiedTime.
void sortMemos(Records& memos);

// The binders whose display name (no name map) contains `text`, in order.
Records filterBindersByName(const Records& binders, const std::string& text);

// The title the memo search tests: the display name without its 35-character id when it begins
// with "mem" and is at least 35 UTF-16 units long, else the whole name; percent-decoded.
std::string memoSearchTitle(const std::string& displayName);
// Whether the lower-cased title contains the lower-cased key (an empty key: never).
bool memoTitleMatchesKey(const std::string& title, const std::string& key);

// Marks a listed record as a binder memo, so that opening it leads to the binder memo editor.
void markAsBinderMemo(fileInformation& memo);

// The five numbers of a row's time (year, month, day, hour, minute) of an RFC 1123 text in a
// calendar ("" for none: the user's current calendar) and the device's time zone; none when
// the text does not parse.
struct RowTime {
    std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
std::optional<RowTime> rowTimeOf(const std::optional<std::string>& rfc1123, bool gregorian);
// The localized format `key` filled with the row time (empty when the time does not parse).
std::string rowTimeText(const char* key, const std::optional<std::string>& rfc1123, bool gregorian);

}  // namespace memo
