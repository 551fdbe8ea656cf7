/*
 * Turns month numbers and slash-separated folder paths into the texts, listing paths and stored
 * choices of the chat and memo history. Both month name functions share one range-checked table
 * lookup, and both listing path functions one prefix swap. The title and the current-month test
 * take year and month from path components, while the selection pair reads and writes the standard
 * user defaults.
 */
#include "Classes/memo/HistoryRules.h"

#include <array>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr std::array<const char*, 12> kShortMonthKeys = {"jan", "feb", "mar", "apr", "may", "jun",
                                                         "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<const char*, 12> kLongMonthKeys = {"january", "february", "march",     "april",
                                                        "may",     "june",     "july",      "august",
                                                        "september", "october", "november", "december"};

// The range check comes before the subtraction and the unsigned cast, so 0 or a negative number
// cannot turn into a huge index; 12 reads index 11.
std::string historyMonthText(const std::array<const char*, 12>& keys, std::int64_t month) {
    if (month < 1 || month > 12) return "";
    return ns::localizedString(keys[static_cast<std::size_t>(month - 1)]);
}

}  // namespace

std::string getLocalizedShortMonthName(std::int64_t month) { return historyMonthText(kShortMonthKeys, month); }

std::string getLocalizedMonthName(std::int64_t month) { return historyMonthText(kLongMonthKeys, month); }

namespace history {

// The prefix test also guarantees that the path is at least as long as the removed part. With the
// memo roots, "/FOLDER/a/b" becomes "/MEMOCAT/a/b".
std::string replaceLeadingRoot(const std::string& path, std::string_view from, std::string_view to) {
    if (!ns::hasPrefix(path, from)) return path;
    return std::string(to) + path.substr(from.size());
}

std::string chatListingPath(const std::string& keyPath) {
    return replaceLeadingRoot(keyPath, "/SHAREFOLDER", "/CHATROOM");
}

std::string memoListingPath(const std::string& keyPath) { return replaceLeadingRoot(keyPath, "/FOLDER", "/MEMOCAT"); }

std::string monthScreenTitle(std::string_view titleKey, const std::string& monthPath, const std::string& yearPath,
                             bool nonJapanese) {
    // A last component "03" reads as 3 and takes the key "mar"; a number outside 1 to 12 leaves
    // the month part of the title empty.
    const std::string month = getLocalizedShortMonthName(ns::integerValue(ns::lastPathComponent(monthPath)));
    const std::string year = ns::lastPathComponent(yearPath);
    const std::string format = ns::localizedString(titleKey);
    return nonJapanese ? ns::format(format, month, year) : ns::format(format, year, month);
}

bool isCurrentMonthFolder(const std::string& monthPath, ns::Date now) {
    const std::vector<std::string> parts = ns::pathComponents(monthPath);
    // Without this check the unsigned size() - 2 below would wrap around for a path of one
    // component.
    if (parts.size() < 2) return false;
    const std::string& year = parts[parts.size() - 2];
    std::string month = parts.back();
    // Today's month is formatted without padding, so "03" must become "3" to match, while "10"
    // keeps its zero.
    if (ns::hasPrefix(month, "0")) month.erase(0, 1);
    using Unit = ns::CalendarUnit;
    const ns::DateComponents today = ns::Calendar::gregorian().components(Unit::Year | Unit::Month, now);
    return year == ns::format("%ld", today.year.value_or(0)) && month == ns::format("%ld", today.month.value_or(0));
}

void storeSelection(const char* key, const std::string& value) {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(key);
    defaults->setString(value, key);
    defaults->synchronize();
}

std::string storedSelection(const char* key) {
    return ns::UserDefaults::standardUserDefaults()->stringForKey(key).value_or("");
}

}  // namespace history
