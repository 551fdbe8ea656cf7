#pragma once
// Text helpers with the platform's string semantics, over UTF-8 std::string.
//
// Lengths, indexes and ranges are counted in UTF-16 code units, as the platform's strings
// count them: "a" is 1, "あ" is 1, "😀" is 2. Bytes that are not valid UTF-8 count as one
// unit each (they read as U+FFFD).
//
// Substrings never split a character: an index that falls between the two halves of a
// surrogate pair is moved back to the start of that character. So substringToIndex(s, k)
// never holds more than k units and substringToIndex(s, k) + substringFromIndex(s, k) == s
// for every k. Indexes and ranges past the end are clamped to the end.
//
// Comparisons answer -1, 0 or 1. Without options they compare UTF-16 code units, as the
// platform's compare: does (not canonical equivalence: "é" precomposed and decomposed differ).
// CaseInsensitive compares the Unicode case folding of both texts ("Straße" == "STRASSE");
// Numeric compares runs of ASCII digits by their value ("file2" < "file10", "a007" == "a7"). Localized
// comparisons use an ICU collator of the given locale, by default the application's
// preferred language (ns::preferredLanguage()).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/CharacterSet.h"

namespace ns {

enum class CompareOptions : unsigned {
    None = 0,
    CaseInsensitive = 1,
    Literal = 2,  // accepted; comparisons are always by code units
    Backwards = 4,
    Anchored = 8,
    Numeric = 64,
};
constexpr CompareOptions operator|(CompareOptions a, CompareOptions b) {
    return static_cast<CompareOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasOption(CompareOptions set, CompareOptions flag) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// A range of UTF-16 units. A search that finds nothing answers {kNotFound, 0}.
struct Range {
    std::size_t location = kNotFound;
    std::size_t length = 0;
    bool found() const { return location != kNotFound; }
    std::size_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

// --- UTF-16 view -------------------------------------------------------------------------

std::size_t utf16Length(std::string_view s);
// Invalid UTF-8 bytes become U+FFFD.
std::u16string toUtf16(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view s);
// The UTF-16 unit at index; 0 past the end.
char16_t characterAtIndex(std::string_view s, std::size_t index);
// Byte offset in s of the character that holds UTF-16 index (moved back to the start of a
// surrogate pair); s.size() at or past the end.
std::size_t utf8OffsetOfIndex(std::string_view s, std::size_t index);
// UTF-16 index of a byte offset (offsets inside a character count up to that character).
std::size_t indexOfUtf8Offset(std::string_view s, std::size_t offset);

std::string substringWithRange(std::string_view s, Range range);
std::string substringFromIndex(std::string_view s, std::size_t index);
std::string substringToIndex(std::string_view s, std::size_t index);

// --- Trimming and case --------------------------------------------------------------------

std::string trimming(std::string_view s, const CharacterSet& set);
// Trims the Unicode whitespace-and-newline set (CharacterSet::whitespacesAndNewlines()).
std::string trimmingWhitespaceAndNewlines(std::string_view s);
// True when every character belongs to the set (true for "").
bool consistsOf(std::string_view s, const CharacterSet& set);

// Full Unicode case mapping (ICU). The empty locale is the root locale, which is what the
// platform's lowercaseString/uppercaseString use; pass "tr" or "lt" for their special rules.
std::string lowercase(std::string_view s, std::string_view locale = "");
std::string uppercase(std::string_view s, std::string_view locale = "");
// Full Unicode case folding ("ß" folds to "ss").
std::string caseFolded(std::string_view s);

// --- Search ------------------------------------------------------------------------------

inline bool hasPrefix(std::string_view s, std::string_view prefix) {
    return s.starts_with(prefix);
}
inline bool hasSuffix(std::string_view s, std::string_view suffix) {
    return s.ends_with(suffix);
}
bool hasPrefixCaseInsensitive(std::string_view s, std::string_view prefix);
bool hasSuffixCaseInsensitive(std::string_view s, std::string_view suffix);

// The first (with Backwards: the last) occurrence of target in s. Anchored only looks at the
// start (Backwards|Anchored: at the end). An empty target is never found.
Range rangeOfString(std::string_view s, std::string_view target,
                    CompareOptions options = CompareOptions::None);
inline bool containsString(std::string_view s, std::string_view target) {
    return !target.empty() && s.find(target) != std::string_view::npos;
}
bool containsStringCaseInsensitive(std::string_view s, std::string_view target);

// --- Comparison --------------------------------------------------------------------------

int compare(std::string_view a, std::string_view b, CompareOptions options = CompareOptions::None);
inline int caseInsensitiveCompare(std::string_view a, std::string_view b) {
    return compare(a, b, CompareOptions::CaseInsensitive);
}
// Collation of the locale (BCP 47 or ICU form: "ja", "zh-Hans", "en_US"); "" is the
// application's preferred language. Tertiary strength: case and accents matter, after letters.
int localizedCompare(std::string_view a, std::string_view b, std::string_view locale = "");
// Secondary strength: case does not matter.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, std::string_view locale = "");
// As a file browser sorts names: case-insensitive, digits by value.
int localizedStandardCompare(std::string_view a, std::string_view b, std::string_view locale = "");

// --- Splitting and replacing --------------------------------------------------------------

// "a,b,,c" by "," gives {"a", "b", "", "c"}; "" gives {""}; an empty separator gives {s}.
std::vector<std::string> componentsSeparatedBy(std::string_view s, std::string_view separator);
std::vector<std::string> componentsSeparatedByCharacters(std::string_view s, const CharacterSet& separators);
std::string componentsJoinedBy(const std::vector<std::string>& parts, std::string_view separator);
// Every non-overlapping occurrence, from the start. An empty target changes nothing.
std::string replacingOccurrences(std::string_view s, std::string_view target, std::string_view replacement);

}  // namespace ns
