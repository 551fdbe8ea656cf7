#pragma once
// String tables: localized texts by key, read from Resources/<language>.lproj/<table>.strings.
//
// Look-up order for a key: the preferred language's table, then the language without its
// region ("ja-JP" -> "ja"), then "en"; when no table has the key, the key itself. A missing
// or unreadable table counts as empty. Each file is read once and cached; all functions are
// thread-safe.
//
// The resources folder is, in order: the one set by setResourcesDirectory(), else the
// environment variable CC_RESOURCES_DIR, else the folder the build was configured with.
// Setting the folder drops the cache.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/StringFormat.h"

namespace ns {

// The text of key in the table, or the key itself.
std::string localizedString(std::string_view key, std::string_view table = "Localizable");

// format(localizedString(key), args...).
template <class... Args>
std::string localizedFormat(std::string_view key, const Args&... args) {
    return ns::format(localizedString(key), args...);
}

// The screens' short name for a label's text: `using ns::labels::text;` in a source, then
// text("KEY") is localizedString("KEY").
namespace labels {
inline std::string text(const char* key) {
    return localizedString(key);
}
}  // namespace labels

// The languages the application ships: "en", "ja", "zh-Hans".
const std::vector<std::string>& supportedLanguages();
// The language the texts are taken from ("en" unless set). The application sets it once at
// start-up from the user's preferred language (see applyPreferredLanguage of the storage client).
std::string preferredLanguage();
void setPreferredLanguage(std::string_view language);

// The user's languages as the environment gives them, best first, as language identifiers:
// the list of LANGUAGE (colon-separated), else the first set of LC_ALL, LC_MESSAGES and LANG.
// Codeset and modifier are dropped, "_" becomes "-" ("ja_JP.UTF-8" -> "ja-JP"), and Chinese is
// named by its script: "zh_CN", "zh_SG" and "zh" give "zh-Hans", "zh_TW", "zh_HK" and "zh_MO"
// give "zh-Hant". "C" and "POSIX" name no language; empty when nothing is set.
std::vector<std::string> environmentLanguages();

std::string resourcesDirectory();
// "" goes back to the environment or build default.
void setResourcesDirectory(std::string_view path);
// Forgets every loaded table (they are read again on next use).
void clearLocalizationCache();

// Parses the text of a .strings file: lines of `"key" = "value";` with /* */ and // comments,
// the escapes \" \\ \' \n \t \r \0 and \UXXXX / \uXXXX (a UTF-16 unit; a surrogate pair is
// joined), and unquoted keys or values of letters, digits, '_', '.', '-', '$', ':' and '/'.
// Accepts UTF-8 with or without a byte-order mark and UTF-16 (either order) with its mark.
// A later key replaces an earlier one. nullopt when the text is not in this format.
std::optional<std::map<std::string, std::string>> parseStringsTable(std::string_view bytes);

}  // namespace ns
