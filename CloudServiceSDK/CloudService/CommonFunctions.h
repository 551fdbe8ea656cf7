#pragma once
// Free helper functions shared by the whole client: cutting and trimming texts, language and
// region tests, month abbreviations, identifiers, page-image path tests, the reader of the
// server's XML error body, and a few host queries. All are stateless and thread-safe.
//
// Lengths are counted in UTF-16 units, as the platform's strings count characters.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// The text unchanged when it has at most n characters; else its first n-4 characters and " ..."
// (n characters in all); " ..." alone when n is below 4. A character made of two UTF-16 units is
// never split: the cut moves before it, and the result is one unit shorter.
std::string truncateWithEllipsis(std::string_view text, std::int64_t n);

// Free physical memory in bytes; 0 when the host does not say.
std::uint64_t getFreeMemory();

// "mp3", "wav", "m4a" or "qt", ignoring case.
bool isAudioExtension(std::string_view extension);
// "tif" or "tiff", ignoring case.
bool isTiffExtension(std::string_view extension);

// The bytes read as UTF-8, or as Shift JIS when they are not valid UTF-8, with every CR LF made a
// LF; null when neither reading succeeds.
std::optional<std::string> stringFromTextData(const ns::Data& data);

// As VHCommon::runInBackground.
void runOnGlobalQueue(std::function<void()> block);

// The standardized path ("//", "." and ".." taken out); a path of 1025 characters or more is
// answered unchanged.
std::string standardizePath(std::string_view path);

// From the first entry of the user defaults' "AppleLanguages" list: 0 for Japanese ("ja" or
// "ja-..."), 2 for "zh-Hans", 1 for every other language (and when the list is missing).
int preferredLanguageCheck();
bool isNonJapaneseLanguage();
// The language of the string tables by preferredLanguageCheck(): "ja", "zh-Hans" or "en".
std::string stringTableLanguage();
// Called once at start-up: the environment's languages (ns::environmentLanguages()) become the
// registered default of "AppleLanguages" (a list the user set wins), then the string tables
// take stringTableLanguage(). Texts keep that language until the next start.
void applyPreferredLanguage();
// True when the current locale's identifier does not end with "_JP". The identifier is the user
// defaults' "AppleLocale" when set, else the one of the environment (LC_ALL, then LANG, without
// the codeset and modifier: "ja_JP.UTF-8" is "ja_JP"), else "en_US_POSIX".
bool isNonJapanRegion();
// True when the string tables are Chinese (preferredLanguageCheck() 2) and the region is not
// Japan's: dates are then written the Chinese way (the Japanese region keeps its own formats,
// every other region with another language the English ones).
bool isChineseDates();
std::string currentLocaleIdentifier();

// "Jan." ... "Dec." ("May" without a point) for 1-12; an empty string for any other number.
std::string getEnglishMonthAbbreviation(std::int64_t month);

// A new random UUID as 36 characters (upper-case hexadecimal digits and hyphens).
std::string makeUUIDString();
// The first 8 characters of a new UUID, lower-cased.
std::string makeRequestId();

// True for null and for the empty string.
bool isEmptyString(const std::optional<std::string>& text);

// A page image of a PDF: the path begins with "/PDF/" or "/SHAREPDF/"; the first page ends with
// "pageno=1", any page contains "?pageno=".
bool isPdfFirstPagePath(const std::optional<std::string>& path);
bool isPdfPagePath(const std::optional<std::string>& path);

// The server's XML error body as {"Code", "Message", "RequestId"} (those of the root element's
// children that are there, the last of a name winning). Null for a null or empty text; an empty
// dictionary when the text is not an XML document.
std::optional<std::map<std::string, std::string>> parseErrorXml(const std::optional<std::string>& body);

// The text without leading and trailing spaces, tabs, CR and LF. A null or empty text, and one
// that would become empty, is answered unchanged.
std::optional<std::string> trimBlanks(const std::optional<std::string>& text);

// The localized text of the first key, followed by "/" and the localized text of the second when
// both are non-empty; the localized text of the second key alone when the first is null or empty
// (an empty string when the second is null).
std::string localizeTitlePath(const std::optional<std::string>& firstKey,
                              const std::optional<std::string>& secondKey);

// 20.0 on a system version of 6.9 or lower, else 0.0.
double getStatusBarOffset();
// The system version read as a number. The version is the user defaults' "SystemVersion" text
// when set, else kDefaultSystemVersion.
float systemVersionFloat();
inline constexpr const char* kDefaultSystemVersion = "17.0";
