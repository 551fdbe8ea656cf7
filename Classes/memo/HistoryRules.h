#pragma once
// The rules of the chat and memo history apart from its screens: the localized month names, the
// month folder paths the year and month lists hand on, the month screen's title and the test
// whether a chat month folder is the current month.
//
// Stateless; any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// The short ("jan" ... "dec") and the long ("january" ... "december"; May is "may" in both) name
// of a month 1 to 12 from the string tables; "" for any other number.
std::string getLocalizedShortMonthName(std::int64_t month);
std::string getLocalizedMonthName(std::int64_t month);

namespace history {

// The user defaults of the last chosen chat year and month folder (key paths).
inline constexpr const char* kSelectYearKey = "select_year";
inline constexpr const char* kSelectMonthKey = "select_month";

// `path` with its leading `from` replaced by `to` when it begins with `from`; else unchanged.
std::string replaceLeadingRoot(const std::string& path, std::string_view from, std::string_view to);
// A chat year or month key path ("/SHAREFOLDER/...") as the listing path ("/CHATROOM/...").
std::string chatListingPath(const std::string& keyPath);
// A memo year or month key path ("/FOLDER/...") as the listing path ("/MEMOCAT/...").
std::string memoListingPath(const std::string& keyPath);

// The month screen's title: the format of `titleKey` with the short name of the month (the
// integer value of the month path's last component) and the year (the year path's last
// component); year first for a Japanese interface.
std::string monthScreenTitle(std::string_view titleKey, const std::string& monthPath, const std::string& yearPath,
                             bool nonJapanese);

// Whether a chat month folder ("...<yyyy>/<MM>") is the month of `now` in the Gregorian calendar
// and the device's time zone (one leading "0" of the month is ignored). False for a path of fewer
// than two components.
bool isCurrentMonthFolder(const std::string& monthPath, ns::Date now);

// Removes the user default `key`, sets it to `value` and writes the defaults at once.
void storeSelection(const char* key, const std::string& value);
// The stored selection, "" when none.
std::string storedSelection(const char* key);

}  // namespace history
