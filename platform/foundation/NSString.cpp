#include "platform/foundation/NSString.h"
#include "platform/foundation/CollationKey.h"
#include "platform/foundation/IcuText.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Utf8.h"

namespace ns {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Number of UTF-16 units of the code point that starts at byte i; moves i past it.
inline std::size_t unitsAt(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return 1;
    }
    const char32_t c = utf8::decode(s, i);
    return (c != utf8::kInvalid && c >= 0x10000) ? 2 : 1;
}

using icutext::fromIcu;
using icutext::toIcu;

icu::Locale localeFor(std::string_view name) {
    std::string id(name);
    return icu::Locale::createCanonical(id.c_str());
}

// A text folded code point by code point, remembering where each folded unit came from, so
// that a match in the folded text maps back to a range of the original.
struct FoldedText {
    std::u16string text;
    std::vector<std::uint32_t> origin;  // original UTF-16 index per folded unit
    std::vector<bool> starts;           // first folded unit of an original code point
    std::size_t originalLength = 0;
};

void appendFolded(std::u16string& out, UChar32 c) {
    UChar src[2];
    int32_t srcLen = 0;
    U16_APPEND_UNSAFE(src, srcLen, c);
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(dst, 8, src, srcLen, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status) || n <= 0 || n > 8) {
        out.append(reinterpret_cast<const char16_t*>(src), static_cast<std::size_t>(srcLen));
    } else {
        out.append(reinterpret_cast<const char16_t*>(dst), static_cast<std::size_t>(n));
    }
}

FoldedText foldWithOrigins(std::string_view s) {
    FoldedText f;
    f.text.reserve(s.size());
    std::size_t i = 0;
    std::size_t index = 0;
    while (i < s.size()) {
        char32_t c = utf8::decode(s, i);
        if (c == utf8::kInvalid) c = kReplacement;
        const std::size_t before = f.text.size();
        appendFolded(f.text, static_cast<UChar32>(c));
        for (std::size_t k = before; k < f.text.size(); ++k) {
            f.origin.push_back(static_cast<std::uint32_t>(index));
            f.starts.push_back(k == before);
        }
        index += c >= 0x10000 ? 2 : 1;
    }
    f.originalLength = index;
    return f;
}

std::u16string foldedUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t c = utf8::decode(s, i);
        if (c == utf8::kInvalid) c = kReplacement;
        appendFolded(out, static_cast<UChar32>(c));
    }
    return out;
}

bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int compareUnits(std::u16string_view a, std::u16string_view b, bool numeric) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (numeric && isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && isAsciiDigit(a[ie])) ++ie;
            while (je < b.size() && isAsciiDigit(b[je])) ++je;
            std::size_t is = i;
            std::size_t js = j;
            while (is + 1 < ie && a[is] == u'0') ++is;  // leading zeros do not count
            while (js + 1 < je && b[js] == u'0') ++js;
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            for (; is < ie; ++is, ++js) {
                if (a[is] != b[js]) return a[is] < b[js] ? -1 : 1;
            }
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

enum class CollationKind { Standard, CaseInsensitive, FileNames };

// Configured collators are kept per locale and kind. ICU collators are safe to use from
// several threads once configured (compare is const).
const icu::Collator* collatorFor(std::string_view localeName, CollationKind kind) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, CollationKind>, std::unique_ptr<icu::Collator>> cache;
    std::string name = localeName.empty() ? preferredLanguage() : std::string(localeName);
    std::lock_guard lock(mutex);
    auto key = std::make_pair(name, kind);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(localeFor(name), status));
    if (U_FAILURE(status) || !coll) {
        status = U_ZERO_ERROR;
        coll.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !coll) return nullptr;
    }
    status = U_ZERO_ERROR;
    switch (kind) {
        case CollationKind::Standard:
            coll->setStrength(icu::Collator::TERTIARY);
            break;
        case CollationKind::CaseInsensitive:
            coll->setStrength(icu::Collator::SECONDARY);
            break;
        case CollationKind::FileNames:
            coll->setStrength(icu::Collator::SECONDARY);
            coll->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
            break;
    }
    const icu::Collator* result = coll.get();
    cache.emplace(std::move(key), std::move(coll));
    return result;
}

int collate(std::string_view a, std::string_view b, std::string_view locale, CollationKind kind) {
    const icu::Collator* coll = collatorFor(locale, kind);
    if (!coll) return compare(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        coll->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                          icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return compare(a, b);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

}  // namespace

// --- UTF-16 view -------------------------------------------------------------------------

std::size_t utf16Length(std::string_view s) {
    std::size_t units = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
            units += 8;
        }
        if (i >= n) break;
        units += unitsAt(s, i);
    }
    return units;
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = utf8::decode(s, i);
        if (c == utf8::kInvalid) {
            out.push_back(kReplacement);
        } else if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        utf8::append(out, c);
    }
    return out;
}

char16_t characterAtIndex(std::string_view s, std::size_t index) {
    std::size_t i = 0;
    std::size_t units = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const std::size_t n = unitsAt(s, i);
        if (index < units + n) {
            std::size_t k = start;
            char32_t c = utf8::decode(s, k);
            if (c == utf8::kInvalid) return kReplacement;
            if (c < 0x10000) return static_cast<char16_t>(c);
            return index == units ? static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10))
                                  : static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        units += n;
    }
    return 0;
}

std::size_t utf8OffsetOfIndex(std::string_view s, std::size_t index) {
    std::size_t i = 0;
    std::size_t units = 0;
    while (i < s.size() && units < index) {
        const std::size_t start = i;
        const std::size_t n = unitsAt(s, i);
        if (units + n > index) return start;  // inside a surrogate pair: back to its start
        units += n;
    }
    return i;
}

std::size_t indexOfUtf8Offset(std::string_view s, std::size_t offset) {
    std::size_t i = 0;
    std::size_t units = 0;
    while (i < s.size() && i < offset) units += unitsAt(s, i);
    return units;
}

std::string substringWithRange(std::string_view s, Range range) {
    if (range.location == kNotFound) return {};
    const std::size_t begin = utf8OffsetOfIndex(s, range.location);
    const std::size_t endIndex =
        range.length > kNotFound - range.location ? kNotFound : range.location + range.length;
    const std::size_t end = utf8OffsetOfIndex(s, endIndex);
    if (end <= begin) return {};
    return std::string(s.substr(begin, end - begin));
}

std::string substringFromIndex(std::string_view s, std::size_t index) {
    return std::string(s.substr(utf8OffsetOfIndex(s, index)));
}

std::string substringToIndex(std::string_view s, std::size_t index) {
    return std::string(s.substr(0, utf8OffsetOfIndex(s, index)));
}

// --- Trimming and case --------------------------------------------------------------------

std::string trimming(std::string_view s, const CharacterSet& set) {
    std::size_t begin = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t c = utf8::decode(s, i);
        if (c == utf8::kInvalid || !set.contains(c)) {
            begin = start;
            break;
        }
        begin = i;
    }
    if (begin >= s.size()) return {};
    std::size_t end = begin;
    i = begin;
    while (i < s.size()) {
        const char32_t c = utf8::decode(s, i);
        if (c == utf8::kInvalid || !set.contains(c)) end = i;
    }
    return std::string(s.substr(begin, end - begin));
}

std::string trimmingWhitespaceAndNewlines(std::string_view s) {
    return trimming(s, CharacterSet::whitespacesAndNewlines());
}

bool consistsOf(std::string_view s, const CharacterSet& set) {
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = utf8::decode(s, i);
        if (c == utf8::kInvalid || !set.contains(c)) return false;
    }
    return true;
}

std::string lowercase(std::string_view s, std::string_view locale) {
    // ASCII text under the root rules: only A-Z change (most file names; a sort of a listing
    // lowercases every name).
    if (locale.empty() && std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString u = toIcu(s);
    u.toLower(locale.empty() ? icu::Locale::getRoot() : localeFor(locale));
    return fromIcu(u);
}

std::string uppercase(std::string_view s, std::string_view locale) {
    icu::UnicodeString u = toIcu(s);
    u.toUpper(locale.empty() ? icu::Locale::getRoot() : localeFor(locale));
    return fromIcu(u);
}

std::string caseFolded(std::string_view s) {
    return fromUtf16(foldedUtf16(s));
}

// --- Search ------------------------------------------------------------------------------

bool hasPrefixCaseInsensitive(std::string_view s, std::string_view prefix) {
    return rangeOfString(s, prefix, CompareOptions::CaseInsensitive | CompareOptions::Anchored).found();
}

bool hasSuffixCaseInsensitive(std::string_view s, std::string_view suffix) {
    return rangeOfString(
               s, suffix,
               CompareOptions::CaseInsensitive | CompareOptions::Anchored | CompareOptions::Backwards)
        .found();
}

bool containsStringCaseInsensitive(std::string_view s, std::string_view target) {
    return rangeOfString(s, target, CompareOptions::CaseInsensitive).found();
}

Range rangeOfString(std::string_view s, std::string_view target, CompareOptions options) {
    if (target.empty() || s.empty()) return {};
    const bool backwards = hasOption(options, CompareOptions::Backwards);
    const bool anchored = hasOption(options, CompareOptions::Anchored);

    if (!hasOption(options, CompareOptions::CaseInsensitive)) {
        std::size_t pos;
        if (anchored) {
            if (backwards) {
                pos = s.ends_with(target) ? s.size() - target.size() : std::string_view::npos;
            } else {
                pos = s.starts_with(target) ? 0 : std::string_view::npos;
            }
        } else {
            pos = backwards ? s.rfind(target) : s.find(target);
        }
        if (pos == std::string_view::npos) return {};
        const std::size_t location = indexOfUtf8Offset(s, pos);
        return {location, utf16Length(target)};
    }

    const FoldedText hay = foldWithOrigins(s);
    const std::u16string needle = foldedUtf16(target);
    const std::size_t n = hay.text.size();
    const std::size_t m = needle.size();
    if (m == 0 || m > n) return {};
    auto matchAt = [&](std::size_t start) -> Range {
        if (!hay.starts[start]) return {};
        if (hay.text.compare(start, m, needle) != 0) return {};
        const std::size_t endUnit = start + m;
        if (endUnit < n && !hay.starts[endUnit]) return {};  // ends inside one folded character
        const std::size_t from = hay.origin[start];
        const std::size_t to = endUnit < n ? hay.origin[endUnit] : hay.originalLength;
        return {from, to - from};
    };
    if (anchored) return matchAt(backwards ? n - m : 0);
    if (backwards) {
        for (std::size_t start = n - m + 1; start-- > 0;) {
            Range r = matchAt(start);
            if (r.found()) return r;
        }
        return {};
    }
    for (std::size_t start = 0; start + m <= n; ++start) {
        Range r = matchAt(start);
        if (r.found()) return r;
    }
    return {};
}

// --- Comparison --------------------------------------------------------------------------

int compare(std::string_view a, std::string_view b, CompareOptions options) {
    const bool numeric = hasOption(options, CompareOptions::Numeric);
    if (hasOption(options, CompareOptions::CaseInsensitive)) {
        return compareUnits(foldedUtf16(a), foldedUtf16(b), numeric);
    }
    return compareUnits(toUtf16(a), toUtf16(b), numeric);
}

int localizedCompare(std::string_view a, std::string_view b, std::string_view locale) {
    return collate(a, b, locale, CollationKind::Standard);
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, std::string_view locale) {
    return collate(a, b, locale, CollationKind::CaseInsensitive);
}

int localizedStandardCompare(std::string_view a, std::string_view b, std::string_view locale) {
    return collate(a, b, locale, CollationKind::FileNames);
}

// --- Splitting and replacing --------------------------------------------------------------

std::vector<std::string> componentsSeparatedBy(std::string_view s, std::string_view separator) {
    std::vector<std::string> parts;
    if (separator.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = s.find(separator, start);
        if (pos == std::string_view::npos) break;
        parts.emplace_back(s.substr(start, pos - start));
        start = pos + separator.size();
    }
    parts.emplace_back(s.substr(start));
    return parts;
}

std::vector<std::string> componentsSeparatedByCharacters(std::string_view s, const CharacterSet& separators) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = i;
        const char32_t c = utf8::decode(s, i);
        if (c != utf8::kInvalid && separators.contains(c)) {
            parts.emplace_back(s.substr(start, at - start));
            start = i;
        }
    }
    parts.emplace_back(s.substr(start));
    return parts;
}

std::string componentsJoinedBy(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out.append(separator);
        out.append(parts[k]);
    }
    return out;
}

std::string replacingOccurrences(std::string_view s, std::string_view target, std::string_view replacement) {
    if (target.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = s.find(target, start);
        if (pos == std::string_view::npos) break;
        out.append(s.substr(start, pos - start));
        out.append(replacement);
        start = pos + target.size();
    }
    out.append(s.substr(start));
    return out;
}

// --- Collation keys (CollationKey.h) -------------------------------------------------------

namespace {

std::string collationKey(std::string_view text, std::string_view locale, CollationKind kind) {
    const icu::Collator* coll = collatorFor(locale, kind);
    // Without a collator the comparisons fall back to the bytes; so do the keys.
    if (!coll) return std::string(text);
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string key(std::max<std::size_t>(64, text.size() * 4), '\0');
    int32_t length = coll->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = coll->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    }
    // The key ends in a NUL byte of its own, which orders nothing.
    key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return key;
}

}  // namespace

std::string localizedCompareKey(std::string_view text, std::string_view locale) {
    return collationKey(text, locale, CollationKind::Standard);
}

std::string localizedCaseInsensitiveCompareKey(std::string_view text, std::string_view locale) {
    return collationKey(text, locale, CollationKind::CaseInsensitive);
}

}  // namespace ns
