// The text helpers with the platform's string semantics, over names and texts from the server:
// UTF-16 counting, substrings that never split a character, splitting and joining, comparisons
// that order consistently, case mappings that keep text UTF-8.
#include <string_view>

#include "fuzz/FuzzTarget.h"
#include "platform/foundation/NSString.h"

namespace {

// Reduces a comparison's result to -1, 0 or 1, so that two calls can be compared by direction
// alone: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

// Takes one byte as an index and two texts, and checks the helpers against each other rather than
// against stored answers. Counting, cutting and splitting run on any bytes; comparing, case
// mapping, trimming and the range search run only when both texts are valid UTF-8.
CC_FUZZ_TARGET(ns_string) {
    fuzz::Input in(data, size);
    const std::size_t k = in.byte();
    const std::string s = in.field();
    const std::string t = in.rest();

    const std::size_t length = ns::utf16Length(s);
    FUZZ_CHECK(ns::toUtf16(s).size() == length, "utf16Length disagrees with toUtf16");
    const bool valid = fuzz::isValidUtf8(s) && fuzz::isValidUtf8(t);
    // Only valid text has to survive the round trip; for other bytes the next check asks merely
    // that the result is UTF-8.
    if (fuzz::isValidUtf8(s)) FUZZ_CHECK(ns::fromUtf16(ns::toUtf16(s)) == s, "UTF-16 round trip changed text");
    FUZZ_CHECK(fuzz::isValidUtf8(ns::fromUtf16(ns::toUtf16(s))), "fromUtf16 gave text that is not UTF-8");

    // The indexes are one from the start, one from the end and one past the end. The min keeps the
    // unsigned subtraction from wrapping: length 3 with k 5 gives 5, 0 and 4.
    for (std::size_t index : {k, length - std::min(length, k), length + 1}) {
        const std::string head = ns::substringToIndex(s, index);
        const std::string tail = ns::substringFromIndex(s, index);
        FUZZ_CHECK(head + tail == s, "substrings do not add up");
        // The head may be shorter than asked, since an index can fall between the two UTF-16 units
        // of one character.
        FUZZ_CHECK(ns::utf16Length(head) <= index, "substringToIndex is too long");
        (void)ns::characterAtIndex(s, index);
        // The index counts UTF-16 units but the offset counts bytes, so the bound is the byte
        // size, even for an index past the end.
        FUZZ_CHECK(ns::utf8OffsetOfIndex(s, index) <= s.size(), "offset past the end");
        (void)ns::substringWithRange(s, ns::Range{index, k});
    }

    if (!t.empty()) {
        // Holds only if empty pieces are kept: "a,,b" split at "," must give "a", "" and "b" to
        // join back the same.
        FUZZ_CHECK(ns::componentsJoinedBy(ns::componentsSeparatedBy(s, t), t) == s, "split and join differ");
        FUZZ_CHECK(ns::replacingOccurrences(s, t, t) == s, "replacing by itself changed the text");
    }

    if (valid) {
        for (auto options : {ns::CompareOptions::None, ns::CompareOptions::CaseInsensitive,
                             ns::CompareOptions::Numeric, ns::CompareOptions::CaseInsensitive | ns::CompareOptions::Numeric}) {
            // Swapping the arguments must flip the sign or keep 0; a sort using an order without
            // this could give inconsistent results.
            FUZZ_CHECK(sign(ns::compare(s, t, options)) == -sign(ns::compare(t, s, options)),
                       "compare is not antisymmetric");
            FUZZ_CHECK(ns::compare(s, s, options) == 0, "a text differs from itself");
        }
        FUZZ_CHECK(sign(ns::localizedStandardCompare(s, t, "ja")) == -sign(ns::localizedStandardCompare(t, s, "ja")),
                   "localizedStandardCompare is not antisymmetric");
        FUZZ_CHECK(sign(ns::localizedCaseInsensitiveCompare(s, t, "en")) ==
                       -sign(ns::localizedCaseInsensitiveCompare(t, s, "en")),
                   "localizedCaseInsensitiveCompare is not antisymmetric");

        FUZZ_CHECK(fuzz::isValidUtf8(ns::lowercase(s)), "lowercase not UTF-8");
        FUZZ_CHECK(fuzz::isValidUtf8(ns::uppercase(s, "tr")), "uppercase not UTF-8");
        FUZZ_CHECK(fuzz::isValidUtf8(ns::caseFolded(s)), "caseFolded not UTF-8");
        const std::string trimmed = ns::trimmingWhitespaceAndNewlines(s);
        // Text made only of whitespace passes, because an empty string is found at position 0.
        FUZZ_CHECK(s.find(trimmed) != std::string::npos, "trimming is no part of the text");

        for (auto options : {ns::CompareOptions::None, ns::CompareOptions::Backwards}) {
            const ns::Range found = ns::rangeOfString(s, t, options);
            if (found.found()) {
                FUZZ_CHECK(found.end() <= length, "found range past the end");
                // The match must equal the searched text byte for byte, so the range has to be in
                // the same units that substringWithRange takes.
                FUZZ_CHECK(ns::substringWithRange(s, found) == t, "found range holds another text");
            }
        }
    }
    (void)ns::hasPrefixCaseInsensitive(s, t);
    (void)ns::containsStringCaseInsensitive(s, t);
    return 0;
}
